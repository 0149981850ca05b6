#pragma once
// The clock of the daemon link's waits: the pauses between request attempts and between
// connection attempts of the event stream. Tests replace it to check pause sequences without
// spending them.

#include <chrono>
#include <memory>

namespace wexl::ui {

class LinkClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~LinkClock() = default;
  virtual TimePoint now() = 0;
  virtual void sleep_for(std::chrono::milliseconds pause) = 0;
};

// The monotonic system clock with real sleeps.
std::shared_ptr<LinkClock> system_link_clock();

}  // namespace wexl::ui
