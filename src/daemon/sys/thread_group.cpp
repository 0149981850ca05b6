#include "daemon/sys/thread_group.h"

#include "daemon/sys/pty_platform.h"

namespace wexl {

bool ThreadGroup::spawn(std::string name, std::function<void()> body) {
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::thread thread;
  try {
    thread = std::thread([name = std::move(name), body = std::move(body), ended]() mutable {
      platform::set_current_thread_name(name);
      body();
      // What the body captured goes before the mark, so a thread marked ended is about to
      // return and touches nothing more.
      body = nullptr;
      ended->store(true, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    return false;
  }
  std::lock_guard lock(mutex_);
  join_ended_locked();
  members_.push_back(Member{std::move(thread), std::move(ended)});
  return true;
}

void ThreadGroup::join_ended_locked() {
  for (auto it = members_.begin(); it != members_.end();) {
    if (it->ended->load(std::memory_order_acquire)) {
      it->thread.join();
      it = members_.erase(it);
    } else {
      ++it;
    }
  }
}

void ThreadGroup::join_all() {
  // Threads may start more threads of the group while it waits: taken in rounds until none is
  // left.
  for (;;) {
    std::list<Member> taken;
    {
      std::lock_guard lock(mutex_);
      taken.swap(members_);
    }
    if (taken.empty()) return;
    for (auto& member : taken) member.thread.join();
  }
}

size_t ThreadGroup::size() const {
  std::lock_guard lock(mutex_);
  return members_.size();
}

}  // namespace wexl
