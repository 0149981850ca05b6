/*
 * Implements the daemon state's publishing and its small registries. Events go to every
 * subscriber's control queue and output frames to every output queue, with short output first
 * offered to the subscriber's direct lane. A subscriber whose queue fails is erased under the
 * subscribers lock, which closes its senders. Launch marks, hosts being torn down and pending
 * creates each sit under a mutex of their own, and the last two are undone by guards.
 */
#include "daemon/state/state.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "proto/json_codec.h"

namespace wexl {

DaemonState::DaemonState(DaemonDb db, SshTransport ssh, std::filesystem::path home,
                         EnvSecretStore secrets)
    : db_(std::move(db)),
      quiet_sessions_(db_.quiet_sessions()),
      ssh_(std::move(ssh)),
      home_(std::move(home)),
      secrets_(std::move(secrets)) {}

void DaemonState::add_subscriber(Subscriber subscriber) {
  std::lock_guard lock(subscribers_mutex_);
  subscribers_.push_back(std::move(subscriber));
}

void DaemonState::remove_subscriber(uint64_t id) {
  std::vector<Subscriber> removed;  // their queues close after the lock is released
  std::lock_guard lock(subscribers_mutex_);
  // stable_partition keeps the order of the remaining subscribers and moves every entry with this
  // id to the end, or none if the id is unknown.
  auto keep = std::stable_partition(subscribers_.begin(), subscribers_.end(),
                                    [&](const Subscriber& s) { return s.id != id; });
  std::move(keep, subscribers_.end(), std::back_inserter(removed));
  subscribers_.erase(keep, subscribers_.end());
}

void DaemonState::publish_event(EventFrame frame) {
  std::lock_guard lock(subscribers_mutex_);
  std::erase_if(subscribers_, [&](Subscriber& subscriber) {
    switch (subscriber.control.try_send(frame)) {
      case SendOutcome::sent:
        return false;
      case SendOutcome::full:
        // The event is not retried: the subscriber is erased, its senders close, and its
        // connection thread sees the queue end.
        spdlog::warn("control queue full; disconnecting subscriber (subscriber={})", subscriber.id);
        return true;
      case SendOutcome::closed:
        return true;
    }
    return false;
  });
}

void DaemonState::publish_output(const EventFrame& frame) {
  std::string line;  // made once, when a lane first takes the frame
  auto make_line = [&]() -> std::string_view {
    // The line is encoded lazily and shared: when three lanes take the frame it is built once, and
    // when none does it is never built.
    if (line.empty()) append_frame_line(line, frame);
    return line;
  };
  // Only a short frame (an echo, a prompt) takes the lane: bulk output is left to the send
  // loops, which batch it on their own threads while the reader goes on reading.
  const auto* output = std::get_if<daemon_event::PtyOutput>(&frame.payload);
  const bool short_frame = output && output->bytes.size() <= kDirectLaneMaxBytes;
  std::lock_guard lock(subscribers_mutex_);
  std::erase_if(subscribers_, [&](Subscriber& subscriber) {
    if (short_frame && subscriber.lane &&
        subscriber.lane->try_write(make_line, [&] {
          return subscriber.control.empty() && subscriber.output.empty();
        })) {
      return false;
    }
    // A full output queue keeps the subscriber; only a closed one removes it.
    return subscriber.output.try_send(frame) == SendOutcome::closed;
  });
}

void DaemonState::emit_event(DaemonDb& db, const DaemonEvent& event) {
  // The caller holds the database lock here, so publishing takes the subscribers lock inside it,
  // as the lock order allows.
  int64_t seq = db.append_event(event).value_or(0);
  publish_event(EventFrame{seq, event});
}

bool DaemonState::has_ui_subscriber() {
  std::lock_guard lock(subscribers_mutex_);
  return std::ranges::any_of(subscribers_, [](const Subscriber& s) { return s.is_ui; });
}

bool DaemonState::try_mark_launching(std::string_view scope, std::string_view key) {
  std::lock_guard lock(launching_mutex_);
  // emplace gives false when the pair is already marked, so only one caller gets true until the
  // mark is cleared.
  return launching_.emplace(std::string(scope), std::string(key)).second;
}

void DaemonState::clear_launching(std::string_view scope, std::string_view key) {
  std::lock_guard lock(launching_mutex_);
  launching_.erase({std::string(scope), std::string(key)});
}

bool DaemonState::is_host_tearing_down(const HostId& host) {
  std::lock_guard lock(teardown_mutex_);
  return tearing_down_.contains(host);
}

HostTeardownGuard DaemonState::begin_teardown(HostId host) {
  {
    std::lock_guard lock(teardown_mutex_);
    tearing_down_.insert(host);
  }
  // shared_from_this needs the state to be owned by a shared_ptr. The guard's copy keeps the state
  // alive until the guard drops.
  return HostTeardownGuard(shared_from_this(), std::move(host));
}

HostTeardownGuard::~HostTeardownGuard() {
  if (!state_) return;
  std::lock_guard lock(state_->teardown_mutex_);
  state_->tearing_down_.erase(host_id_);
}

bool DaemonState::has_pending_create_for(const HostId& target) {
  std::lock_guard lock(pending_mutex_);
  return std::ranges::any_of(pending_creates_,
                             [&](const PendingCreate& p) { return p.target_id == target; });
}

bool DaemonState::has_pending_create_in(const FolderSummary& folder) {
  std::lock_guard lock(pending_mutex_);
  return std::ranges::any_of(pending_creates_, [&](const PendingCreate& p) {
    return contains_location(folder, p.folder_id, p.target_id, p.cwd);
  });
}

PendingCreateGuard DaemonState::register_pending_create(PendingCreate create) {
  SessionId id = create.session_id;
  {
    std::lock_guard lock(pending_mutex_);
    pending_creates_.push_back(std::move(create));
  }
  return PendingCreateGuard(shared_from_this(), std::move(id));
}

PendingCreateGuard::~PendingCreateGuard() {
  if (!state_) return;
  std::lock_guard lock(state_->pending_mutex_);
  std::erase_if(state_->pending_creates_,
                [&](const PendingCreate& p) { return p.session_id == session_id_; });
}

}  // namespace wexl
