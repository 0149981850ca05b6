#pragma once
// A child process on a real pseudo-terminal, for tests that drive interactive programs (an ssh
// attach to tmux, a connector's attach command). The child is killed and reaped at the end.

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wexl::testing {

class PtyChild {
 public:
  // Starts `argv` (argv[0] looked up on PATH) on a new 80x24 terminal; null with `error` set
  // when that fails.
  static std::unique_ptr<PtyChild> spawn(const std::vector<std::string>& argv, std::string* error);
  ~PtyChild();
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  // Reads until everything read so far contains `needle`, or `timeout_ms` passed.
  bool read_until(std::string_view needle, int timeout_ms);
  const std::string& output() const { return output_; }
  bool write(std::string_view bytes);
  // Sends tmux's detach keys (C-b d) until the attached client ends, within `timeout_ms`; a
  // client still busy with its start-up queries may miss the first ones.
  bool detach_tmux(int timeout_ms);
  // Waits for the child to end (reading its output meanwhile); its wait status, or none.
  std::optional<int> wait(int timeout_ms);
  pid_t pid() const { return pid_; }

 private:
  PtyChild(pid_t pid, int master) : pid_(pid), master_(master) {}
  void read_available(int timeout_ms);

  pid_t pid_;
  int master_;
  bool reaped_ = false;
  std::string output_;
};

}  // namespace wexl::testing
