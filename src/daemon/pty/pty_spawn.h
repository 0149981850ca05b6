#pragma once
// Starting a program on the slave side of a new pseudo-terminal: the child gets a session of its
// own with the terminal as controlling terminal and as its three standard streams.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "daemon/pty/pty_error.h"
#include "daemon/pty/pty_reaper.h"
#include "daemon/sys/unique_fd.h"

namespace wexl {

// What to run; only read while spawning.
struct PtySpawnSpec {
  std::string program;  // a name without "/" is looked up on the child's PATH
  std::vector<std::string> args;
  std::filesystem::path cwd;                             // must be an existing directory
  std::vector<std::string> env_remove;                   // removed from the inherited env
  std::vector<std::pair<std::string, std::string>> env;  // set in order, later ones win
  uint16_t cols = 80;
  uint16_t rows = 24;
};

// A started child and the non-blocking master side of its terminal.
struct SpawnedChild {
  UniqueFd master;
  ChildProcess child;
};

// Opens the pseudo-terminal, sets its size and starts the child. Every failure is an io error
// and leaves nothing behind.
std::expected<SpawnedChild, PtyError> spawn_on_pty(const PtySpawnSpec& spec);

// Sets the window size of a terminal; zero rows or columns become 1.
std::expected<void, PtyError> set_window_size(int fd, uint16_t cols, uint16_t rows);

}  // namespace wexl
