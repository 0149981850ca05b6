#pragma once
// A command line run by /bin/sh, for tests of the runner, and the time a call took.

#include <chrono>
#include <string>
#include <utility>

#include "ssh/child.h"

namespace wexl::ssh::transport {

inline ChildCommand sh(std::string script) {
  return ChildCommand{"/bin/sh", {"-c", std::move(script)}, {}};
}

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace wexl::ssh::transport
