/*
 * Keeps the accept loop's spare descriptor open on /dev/null, and limits accept-error logging to
 * one line a second, counting the failures skipped in between.
 */
#include "daemon/server/accept_guard.h"

#include <fcntl.h>
#include <spdlog/spdlog.h>

namespace wexl::server {
namespace {

constexpr auto kLogInterval = std::chrono::seconds(1);

}  // namespace

AcceptGuard::AcceptGuard() { restore_spare(); }

void AcceptGuard::log_failure(std::string_view message) {
  auto now = std::chrono::steady_clock::now();
  // Example: failures at 0, 0.3 and 0.7 s log once and count 2; one at 1.1 s logs with "2 more not
  // logged" and resets the count.
  if (logged_any_ && now - last_logged_ < kLogInterval) {
    ++suppressed_;
    return;
  }
  if (suppressed_ > 0) {
    spdlog::warn("accept error on reviv.sock: {} ({} more not logged)", message, suppressed_);
  } else {
    spdlog::warn("accept error on reviv.sock: {}", message);
  }
  logged_any_ = true;
  last_logged_ = now;
  suppressed_ = 0;
}

void AcceptGuard::log_recovery() {
  // Nothing is written when no failure was skipped.
  if (suppressed_ == 0) return;
  spdlog::warn("accept on reviv.sock works again ({} more errors not logged)", suppressed_);
  suppressed_ = 0;
}

bool AcceptGuard::release_spare() {
  if (!spare_.valid()) return false;
  spare_.reset();
  return true;
}

void AcceptGuard::restore_spare() {
  // Does nothing while a spare is held; if open fails the spare stays invalid and release_spare
  // answers false.
  if (!spare_.valid()) spare_.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
}

bool out_of_descriptors(const OsError& error) {
  return error.code == std::errc::too_many_files_open ||
         error.code == std::errc::too_many_files_open_in_system;
}

}  // namespace wexl::server
