#pragma once
// The few calls around pseudo-terminals and processes whose form differs between Linux and
// macOS. Every function reports failure as an errno value.

#include <expected>
#include <string>
#include <string_view>

#include "daemon/sys/unique_fd.h"

namespace wexl::platform {

// A freshly opened pseudo-terminal master (granted and unlocked, close-on-exec, not the
// caller's controlling terminal) and the path of its slave side.
struct PtyMaster {
  UniqueFd master;
  std::string slave_path;
};

std::expected<PtyMaster, int> open_pty_master();

// Both ends of a pipe, close-on-exec.
struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};
std::expected<Pipe, int> open_cloexec_pipe();

// Moves `fd` to a close-on-exec descriptor above 2, so that a child's standard streams can be
// set up without clobbering it. Descriptors already above 2 are returned unchanged.
std::expected<UniqueFd, int> move_above_stdio(UniqueFd fd);

// The process's environment block, NAME=VALUE entries ended by a null pointer.
char** process_environ();

// Names the calling thread; Linux keeps at most 15 bytes of the name, so longer names are cut.
void set_current_thread_name(std::string_view name);

}  // namespace wexl::platform
