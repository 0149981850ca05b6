/*
 * Backs the link clock with the monotonic steady clock and real sleeps of the calling thread.
 */
#include "ui/app/link_clock.h"

#include <thread>

namespace wexl::ui {
namespace {

class SystemLinkClock : public LinkClock {
 public:
  TimePoint now() override { return std::chrono::steady_clock::now(); }
  void sleep_for(std::chrono::milliseconds pause) override { std::this_thread::sleep_for(pause); }
};

}  // namespace

std::shared_ptr<LinkClock> system_link_clock() {
  // Made on the first call; every later call returns that same instance.
  static auto clock = std::make_shared<SystemLinkClock>();
  return clock;
}

}  // namespace wexl::ui
