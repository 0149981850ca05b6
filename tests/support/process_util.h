#pragma once
// Small process helpers for tests: run a command to its end under a bounded wait, set
// environment variables for one scope, and reap every descendant a test leaves behind.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace wexl::testing {

struct ProcessResult {
  int status = -1;     // raw wait status; -1 when the command could not start or timed out
  std::string output;  // standard output and standard error together
  bool exited_zero() const;
};

// The null-ended array of C strings that exec takes, pointing into `strings`, which must outlive
// it. Made before a fork: a child of a process with other threads must not allocate (the
// sanitizers' allocator may be locked by a thread the fork left behind, and the child would wait
// for it forever).
std::vector<char*> c_strings(const std::vector<std::string>& strings);

// Runs `argv` (argv[0] looked up on PATH) with no input; kills it after `timeout_ms`.
ProcessResult run_process(const std::vector<std::string>& argv, int timeout_ms = 60000);

// Whether `pid` is wholly gone: there is no such process, or no thread of it is left running
// (each is a zombie or dead). Its main thread alone being a zombie is not enough: the others
// (one may sit in a disk sync) still hold its descriptors, a daemon's listening socket and lock
// among them. A process whose exit nobody has collected yet counts as gone, which a loaded
// machine or a slow container init can leave for a long time (signal 0 still reaches it).
bool process_ended(pid_t pid);

// Waits up to `timeout_ms` for `pid` to be wholly gone; true then. A child of ours is reaped
// (which the kernel allows only once its last thread has ended); any other process is waited
// for until `process_ended` holds. Every wait for a stopped process to be gone comes here.
bool wait_for_exit(pid_t pid, int timeout_ms, int* status = nullptr);

// Ends `pid`: SIGTERM, a bounded wait, then SIGKILL and a final reap.
void terminate_process(pid_t pid, int grace_ms = 2000);

// The variable's value, or `fallback` when it is unset.
std::string env_or(const char* name, const std::string& fallback);

// Sets (or, with nullopt, removes) one variable; the old value comes back at scope end.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// The processes a script left running on purpose, by the pids it appended to `file`; killed when
// the scope ends, whatever the test did.
struct LeftBehind {
  std::vector<pid_t> pids() const;
  ~LeftBehind();
  std::filesystem::path file;
};

// A shell command line that records its pid in `left.file`, then writes a line to standard
// output every 100 ms and, once each line is written, appends one to `count`: a process left
// running that keeps writing, and ends at its next line once its output loses every reader.
std::string steady_writer(const LeftBehind& left, const std::filesystem::path& count);

// The lines in `file`; 0 when it cannot be read.
size_t line_count(const std::filesystem::path& file);

// Kills `pid` and the rest of its process group (a shell left behind and the command it waits
// for), unless that group is this process's own.
void kill_with_group(pid_t pid);

// Makes this process the reaper of its orphaned descendants (daemonized tmux servers, ssh
// control masters, background jobs of scripts), so a test can end them by id when it finishes.
class DescendantSweeper {
 public:
  DescendantSweeper();
  ~DescendantSweeper() { sweep(); }
  DescendantSweeper(const DescendantSweeper&) = delete;
  DescendantSweeper& operator=(const DescendantSweeper&) = delete;

  // Kills and reaps every child process of this process (repeating for grandchildren that are
  // handed over as their parents die), within a few seconds at most.
  void sweep();
};

// Polls `condition` every 20 ms until it holds or `timeout_ms` passed.
template <class F>
bool wait_until(F condition, int timeout_ms);
// The same with a limit of a minute by default, for conditions that take a loaded machine long.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace wexl::testing

template <class Pred>
bool wexl::testing::eventually(Pred pred, std::chrono::milliseconds limit) {
  return wait_until(pred, static_cast<int>(limit.count()));
}

template <class F>
bool wexl::testing::wait_until(F condition, int timeout_ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
