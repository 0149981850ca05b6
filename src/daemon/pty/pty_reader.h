#pragma once
// The reader thread of a session: drains the master into the output ring, reports each chunk
// and every bell, notices when the child is gone, and reports the exit code once as its last act.

#include <cstdint>
#include <memory>

#include "daemon/pty/pty_shared.h"
#include "daemon/pty/pty_sink.h"
#include "proto/ids.h"

namespace wexl {

struct PtyReaderArgs {
  SessionId session_id;
  uint64_t token = 0;
  std::shared_ptr<PtyEventSink> sink;
  std::shared_ptr<PtyShared> shared;
};

void run_pty_reader(PtyReaderArgs args);

}  // namespace wexl
