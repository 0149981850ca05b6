#pragma once
// Process-wide signal set-up shared by every role of the executable, and the clean signal state
// every program the daemon starts begins with.

#include <signal.h>
#include <spawn.h>

namespace wexl {

// Ignores SIGPIPE so that writing to a socket or pipe whose reader has gone fails with EPIPE
// instead of ending the process. The process entry calls this before starting any thread.
void ignore_sigpipe();

// The daemon's own signal handling, whatever its parent left (a script that ignores SIGINT, a
// `nohup`, a blocked mask): every signal at its default, nothing blocked, SIGPIPE ignored. Called
// before the daemon starts any thread, so that its threads inherit the empty mask.
void set_daemon_signals();

// For a forked child about to exec: every signal back to its default disposition and an empty
// mask, so that the program does not inherit what was ignored or blocked. Async-signal-safe.
void reset_signals_in_child();

// The same for a posix_spawn: asks for every signal at default and an empty mask (keeps the
// attribute's other flags).
void reset_signals_on_spawn(posix_spawnattr_t& attr);

}  // namespace wexl
