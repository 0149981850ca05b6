#pragma once
// The search path given to every child started outside a terminal session, and the `ssh`
// program found on it.

#include <string>

namespace wexl::ssh::transport {

// `PATH` (or a fixed default) with the per-user and package-manager bin directories appended
// where they are missing.
std::string augmented_env_path();

// The first `ssh` regular file on the augmented search path, else "/usr/bin/ssh".
std::string resolve_ssh_binary();

}  // namespace wexl::ssh::transport
