/*
 * Queues what the event thread hands the pump: control items in an unbounded deque, and terminal
 * output in one capped at kOutputSlots, with overflow noted per session. Each accepted item rings,
 * and the atomic rung_ flag lets at most the first ring after a rearm reach the doorbell. Each
 * take drains its queue under that queue's own mutex. Close makes later puts fail and lets the
 * doorbell go.
 */
#include "ui/app/event_channels.h"

#include <algorithm>

namespace wexl::ui {

bool EventChannels::put_control(EventStreamItem item) {
  {
    std::lock_guard lock(control_mu_);
    if (closed_) return false;
    control_.push_back(std::move(item));
  }
  ring();
  return true;
}

bool EventChannels::offer_output(daemon_event::PtyOutput output) {
  {
    std::lock_guard lock(control_mu_);
    // control_mu_ is held only for the closed check and is released before output_mu_ is taken, so
    // the two locks are never held together here.
    if (closed_) return false;
  }
  {
    std::lock_guard lock(output_mu_);
    if (output_.size() < kOutputSlots) {
      output_.push_back(std::move(output));
    } else {
      // Taken inside output_mu_, as the lock order requires. The set keeps one entry per session
      // however many of its events are dropped.
      std::lock_guard dropped_lock(dropped_mu_);
      dropped_.insert(output.session_id);
    }
  }
  ring();
  return true;
}

void EventChannels::set_doorbell(std::function<void()> ring) {
  std::lock_guard lock(control_mu_);
  doorbell_ = std::move(ring);
}

void EventChannels::rearm() { rung_.store(false); }

void EventChannels::ring() {
  // exchange returns the old flag, so only the first ring since the last rearm goes on.
  if (rung_.exchange(true)) return;
  std::function<void()> doorbell;
  {
    std::lock_guard lock(control_mu_);
    if (closed_) return;
    if (!doorbell_) {
      rung_.store(false);  // no pump yet: the one hung later looks for itself
      return;
    }
    // The doorbell is copied so that it runs after control_mu_ is released, with no lock held.
    doorbell = doorbell_;
  }
  doorbell();
}

bool EventChannels::anything_waiting() {
  {
    std::lock_guard lock(control_mu_);
    if (!control_.empty()) return true;
  }
  {
    std::lock_guard lock(output_mu_);
    if (!output_.empty()) return true;
  }
  std::lock_guard lock(dropped_mu_);
  return !dropped_.empty();
}

bool EventChannels::output_waiting() {
  std::lock_guard lock(output_mu_);
  return !output_.empty();
}

EventStreamCallbacks EventChannels::callbacks(std::shared_ptr<EventChannels> self) {
  return EventStreamCallbacks{
      [self](std::optional<std::string> status) {
        return self->put_control(StatusLine{std::move(status)});
      },
      [self](WorkspaceSnapshot snapshot) {
        return self->put_control(DaemonEvent(std::move(snapshot)));
      },
      [self](DaemonEvent event) {
        if (auto* output = std::get_if<daemon_event::PtyOutput>(&event)) {
          return self->offer_output(std::move(*output));
        }
        return self->put_control(std::move(event));
      },
      [self] { return self->is_open(); },
  };
}

bool EventChannels::is_open() {
  std::lock_guard lock(control_mu_);
  return !closed_;
}

std::vector<EventStreamItem> EventChannels::take_control() {
  std::lock_guard lock(control_mu_);
  std::vector<EventStreamItem> items(std::make_move_iterator(control_.begin()),
                                     std::make_move_iterator(control_.end()));
  control_.clear();
  return items;
}

std::vector<daemon_event::PtyOutput> EventChannels::take_output(size_t budget) {
  std::vector<daemon_event::PtyOutput> taken;
  std::lock_guard lock(output_mu_);
  while (budget > 0 && !output_.empty()) {
    // With a budget of 100 and events of 60 and 70 bytes, the first leaves 40. The second is still
    // taken and brings the budget to 0, and the loop stops.
    budget -= std::min(budget, output_.front().bytes.size());
    taken.push_back(std::move(output_.front()));
    output_.pop_front();
  }
  return taken;
}

std::vector<SessionId> EventChannels::take_dropped() {
  std::set<SessionId> dropped;
  {
    std::lock_guard lock(dropped_mu_);
    dropped.swap(dropped_);
  }
  return {dropped.begin(), dropped.end()};
}

void EventChannels::close() {
  std::lock_guard lock(control_mu_);
  closed_ = true;
  control_.clear();
  doorbell_ = nullptr;
}

std::shared_ptr<const void> close_channels_on_release(const std::shared_ptr<EventChannels>& channels) {
  struct Closer {
    std::weak_ptr<EventChannels> channels;
    ~Closer() {
      // lock fails once the channels are already gone, and then nothing is closed.
      if (auto open = channels.lock()) open->close();
    }
  };
  // Made in place: a temporary Closer would close the channels as it went.
  auto closer = std::make_shared<Closer>();
  closer->channels = channels;
  return closer;
}

}  // namespace wexl::ui
