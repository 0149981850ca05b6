/*
 * Decides whether a request may be retried without a key by which alternative it holds, and hands
 * out the growing pauses that one call draws from.
 */
#include "ui/app/rpc_retry.h"

#include <algorithm>
#include <variant>

namespace wexl::ui {
namespace {

// Merges the lambdas into one visitor, so std::visit calls the overload that matches the request's
// alternative.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};

}  // namespace

bool retryable_without_key(const Request& request) {
  // The generic catch-all makes any request type not listed here non-retryable; a SessionRead
  // qualifies only when its ack is unset.
  return std::visit(Overloaded{
                        [](const request::Ping&) { return true; },
                        [](const request::Snapshot&) { return true; },
                        [](const request::HostList&) { return true; },
                        [](const request::HostProbe&) { return true; },
                        [](const request::HostShow&) { return true; },
                        [](const request::FsList&) { return true; },
                        [](const request::AccountList&) { return true; },
                        [](const request::EnvList&) { return true; },
                        [](const request::FolderList&) { return true; },
                        [](const request::SessionList&) { return true; },
                        [](const request::SessionShow&) { return true; },
                        [](const request::SessionAttach&) { return true; },
                        [](const request::SessionRead& read) { return !read.ack; },
                        [](const auto&) { return false; },
                    },
                    request);
}

// Returns the stored pause, then doubles it up to 2000 ms: 150, 300, 600, 1200, then 2000 from
// there on.
std::chrono::milliseconds RetryPause::next() {
  auto pause = pause_;
  pause_ = std::min(pause_ * 2, std::chrono::milliseconds(2000));
  return pause;
}

}  // namespace wexl::ui
