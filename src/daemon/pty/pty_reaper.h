#pragma once
// Children of pseudo-terminal sessions that their owner gives up are killed with SIGKILL and
// waited for on one process-wide thread, "wexl-pty-reaper", so that closing a session never
// waits for its process and no child is left a zombie.
//
// The reaper is never joined: it lives as long as the process and touches nothing that process
// exit destroys (its queue is never freed; it only signals and waits for process ids, and logs
// nothing).

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <optional>

namespace wexl {

// A started child: its pid and, once waited for, its raw wait status. A child whose status is
// known is never signalled or waited for again (its pid may already belong to another process).
struct ChildProcess {
  pid_t pid = -1;
  std::optional<int> status;
};

// The exit code of a wait status: the exit status, 128 plus the signal for a child a signal
// ended, 1 otherwise.
int32_t exit_code_of_status(int status);

// The child of one session, shared by its handle and its reader thread. Whoever takes the child
// out becomes responsible for waiting for it; an empty slot means someone already has.
struct ChildSlot {
  ChildSlot() = default;
  explicit ChildSlot(ChildProcess process) : child(std::move(process)) {}
  // A child still in the slot goes to the reaper, so dropping a slot never leaves a zombie.
  ~ChildSlot();
  ChildSlot(const ChildSlot&) = delete;
  ChildSlot& operator=(const ChildSlot&) = delete;

  std::mutex mutex;  // guards child and code_when_reaped
  std::optional<ChildProcess> child;
  // Set by reap_child: the exit code the session reports for a child taken from it, 137
  // (SIGKILL) unless the child had already ended with a code of its own.
  std::optional<int32_t> code_when_reaped;
};

// Takes the child out of `slot`, sends it SIGKILL unless it has already ended, and hands it to
// the reaper thread, which waits for it. Returns at once; does nothing on an empty slot.
void reap_child(ChildSlot& slot);

}  // namespace wexl
