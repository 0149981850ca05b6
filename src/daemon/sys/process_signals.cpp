/*
 * Puts signal dispositions and masks into a known state: the daemon's own at start, and a clean
 * one for each program it launches by fork and exec or by posix_spawn.
 */
#include "daemon/sys/process_signals.h"

namespace wexl {
namespace {

// No flags and an empty handler mask; a failing call is ignored, so a signal that refuses the
// change keeps its old disposition.
void set_disposition(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
}

// Signals the C library keeps for itself refuse the change, as do SIGKILL and SIGSTOP.
void all_to_default() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) set_disposition(sig, SIG_DFL);
  }
}

}  // namespace

void ignore_sigpipe() { set_disposition(SIGPIPE, SIG_IGN); }

void set_daemon_signals() {
  // Defaults come first and SIGPIPE is ignored last, so the reset does not undo the ignore.
  all_to_default();
  sigset_t none;
  sigemptyset(&none);
  ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
  ignore_sigpipe();
}

// After fork only the calling thread exists, so sigprocmask sets the mask of the whole child.
void reset_signals_in_child() {
  all_to_default();
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

void reset_signals_on_spawn(posix_spawnattr_t& attr) {
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  // These sets take effect only because the matching flags are ORed into the attribute's existing
  // flags below.
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  short flags = 0;
  posix_spawnattr_getflags(&attr, &flags);
  posix_spawnattr_setflags(
      &attr, static_cast<short>(flags | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
}

}  // namespace wexl
