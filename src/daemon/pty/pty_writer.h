#pragma once
// The writer thread of a session: feeds queued input to the master until the queue's sender is
// closed, dropping input once the session is stopping.

#include <memory>

#include "daemon/pty/pty_shared.h"

namespace wexl {

void run_pty_writer(std::shared_ptr<PtyShared> shared);

}  // namespace wexl
