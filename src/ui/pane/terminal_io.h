#pragma once
// The way a pane reaches its session: a non-blocking put of one `session_write` or
// `session_resize` request into the window's terminal input queue. It answers true when the
// request was queued and false when it was dropped (queue full or closed); it never waits, so
// it may be called with a pane's model lock held.

#include <functional>

#include "proto/rpc_request.h"

namespace wexl::ui {

using TerminalIoQueue = std::function<bool(Request)>;

}  // namespace wexl::ui
