/*
 * Records every PtyEventSink report under one mutex, both as an ordered event list and as one
 * string of all output, and wakes waiters through a condition variable after each report so that
 * their predicates re-check that shared state. The free functions probe the test process itself
 * through /proc: its descriptors, its threads by their comm names, its children by the parent
 * field of each stat file, and one process's state letter. wait_until covers conditions that have
 * no notification and must be polled.
 */
#include "daemon/pty_probe.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace wexl::testing {

void RecordingSink::on_output(PtyOutputChunk chunk) {
  {
    std::lock_guard lock(mutex_);
    // The bytes are appended to output_ before the event takes them by move, since the move leaves
    // chunk.bytes empty.
    output_.append(chunk.bytes.begin(), chunk.bytes.end());
    events_.push_back({SinkEvent::Kind::output, chunk.token, std::move(chunk.bytes),
                       chunk.end_offset, AttentionState::idle, 0,
                       std::chrono::steady_clock::now()});
  }
  // Notified after the lock is released, so a woken waiter can take the mutex at once. All waiters
  // are woken because each one checks its own predicate.
  changed_.notify_all();
}

void RecordingSink::on_attention(const SessionId&, uint64_t token, AttentionState state) {
  {
    std::lock_guard lock(mutex_);
    // Attention reports carry no bytes and offset 0, so only kind, token, state and time tell them
    // apart.
    events_.push_back(
        {SinkEvent::Kind::attention, token, {}, 0, state, 0, std::chrono::steady_clock::now()});
  }
  changed_.notify_all();
}

void RecordingSink::on_exit(const SessionId&, uint64_t token, int32_t exit_code) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back({SinkEvent::Kind::exit,
                       token,
                       {},
                       0,
                       AttentionState::idle,
                       exit_code,
                       std::chrono::steady_clock::now()});
    // Counted apart from events_ so that the wait_for_exit predicate is a comparison rather than a
    // scan.
    ++exit_count_;
  }
  changed_.notify_all();
}

bool RecordingSink::wait_for_output(const std::string& needle, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate is checked before any waiting, so output that already arrived returns true at
  // once. The needle is searched in all output so far, so it may span chunks.
  return changed_.wait_for(lock, timeout,
                           [&] { return output_.find(needle) != std::string::npos; });
}

std::optional<int32_t> RecordingSink::wait_for_exit(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Once an exit has been seen, the first exit event in order gives the code; later exits are not
  // reported here.
  if (!changed_.wait_for(lock, timeout, [&] { return exit_count_ > 0; })) return std::nullopt;
  for (const auto& event : events_) {
    if (event.kind == SinkEvent::Kind::exit) return event.exit_code;
  }
  return std::nullopt;
}

std::string RecordingSink::output() const {
  std::lock_guard lock(mutex_);
  return output_;
}

std::vector<SinkEvent> RecordingSink::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::optional<std::chrono::steady_clock::time_point> RecordingSink::exit_time() const {
  std::lock_guard lock(mutex_);
  for (const auto& event : events_) {
    if (event.kind == SinkEvent::Kind::exit) return event.at;
  }
  return std::nullopt;
}

bool wait_until(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The predicate runs before the deadline check and again after each sleep. It is therefore
    // called at least once even with a zero timeout, and its last call may come up to 10 ms past
    // the deadline.
    if (predicate()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int open_fd_count() {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (dirent* entry = ::readdir(dir)) {
    // Skips the "." and ".." entries.
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(dir);
  // The listing includes the descriptor opendir holds while reading, so one is taken off. An
  // opendir failure gives -1 instead.
  return count - 1;  // the directory's own descriptor
}

int thread_count_without_reaper() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    // Matched against the whole first line of comm, so only that exact thread name is left out.
    if (name != "wexl-pty-reaper") ++count;
  }
  return count;
}

int threads_named(std::string_view prefix) {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.starts_with(prefix)) ++count;
  }
  return count;
}

// Reader and writer threads are counted separately by prefix and then added.
int session_thread_count() { return threads_named("wexl-pty-r-") + threads_named("wexl-pty-w-"); }

namespace {

// The fields of /proc/<pid>/stat after the command name: state, then ppid.
bool read_stat(pid_t pid, char* state, pid_t* ppid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(file, text)) return false;
  // The command name sits in parentheses and may itself contain spaces or ')', so the last ')'
  // marks where the numeric fields begin.
  size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(text.substr(close + 1));
  // True only when both the state letter and the parent pid parsed.
  return static_cast<bool>(rest >> *state >> *ppid);
}

}  // namespace

std::vector<pid_t> child_pids() {
  std::vector<pid_t> children;
  const pid_t self = ::getpid();
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only all-digit entries of /proc are processes. The empty check comes first so that an empty
    // name is not taken as all digits.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t pid = std::atoi(name.c_str());
    char state = 0;
    pid_t ppid = 0;
    // A process that ends between the listing and this read has no stat to read and is skipped.
    if (read_stat(pid, &state, &ppid) && ppid == self) children.push_back(pid);
  }
  return children;
}

// A zombie still has a stat file with state 'Z', so it counts as existing.
bool process_exists(pid_t pid) { return process_state(pid) != 0; }

char process_state(pid_t pid) {
  char state = 0;
  pid_t ppid = 0;
  return read_stat(pid, &state, &ppid) ? state : 0;
}

}  // namespace wexl::testing
