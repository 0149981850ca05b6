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

// Both ends of a pipe, close-on-exec from the moment they exist (where the system allows), so
// that a fork on another thread never inherits them; with `nonblocking`, both ends are too.
struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};
std::expected<Pipe, int> open_cloexec_pipe(bool nonblocking = false);

// Moves `fd` to a close-on-exec descriptor above 2, so that a child's standard streams can be
// set up without clobbering it. Descriptors already above 2 are returned unchanged.
std::expected<UniqueFd, int> move_above_stdio(UniqueFd fd);

// Closes every descriptor from `first` up, for a process that must keep only what it opens
// itself. Uses close_range where the kernel has it, else the listing of /proc/self/fd (or, where
// neither exists, every number below the descriptor limit). Not for a forked child.
void close_descriptors_from(int first);

// Marks every descriptor from `first` up close-on-exec, so an exec'd program receives none of
// them even if a descriptor was opened without the flag. Safe between fork and exec; a kernel
// without close_range leaves the descriptors as they are (the daemon opens all with the flag).
void mark_cloexec_from(int first);

// The process's environment block, NAME=VALUE entries ended by a null pointer.
char** process_environ();

// A D-Bus session bus address that refuses every connection at once (the window's
// kRefusingSessionBusAddress). The window sets it for its whole life when there is no bus to
// find, so that the D-Bus library does not launch one; it is never a bus a child could use, so
// it is not passed on to the daemon and its sessions.
inline constexpr std::string_view kRefusingSessionBus = "DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null";

// Names the calling thread; Linux keeps at most 15 bytes of the name, so longer names are cut.
void set_current_thread_name(std::string_view name);

}  // namespace wexl::platform
