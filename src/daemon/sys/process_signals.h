#pragma once
// Process-wide signal set-up shared by every role of the executable.

namespace wexl {

// Ignores SIGPIPE so that writing to a socket or pipe whose reader has gone fails with EPIPE
// instead of ending the process. The process entry calls this before starting any thread.
void ignore_sigpipe();

}  // namespace wexl
