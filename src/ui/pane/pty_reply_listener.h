#pragma once
// What a pane's terminal model says back to the session: its answers to the session's queries
// (device status, attributes, mode reports, text area size) become `session_write` requests in
// the terminal input queue. Whether the queue took them is not remembered; a lost reply is lost.

#include <string_view>

#include "proto/ids.h"
#include "ui/pane/terminal_io.h"

namespace wexl::ui {

struct PtyReplyListener {
  TerminalIoQueue io;
  SessionId session_id;

  // The model's write-back: called with the model's lock held, which is safe because the queue
  // never waits.
  void operator()(std::string_view bytes) const;
};

}  // namespace wexl::ui
