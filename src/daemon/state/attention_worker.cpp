// The attention worker, thread "wexl-attn-persist": writes the latest attention mark of each
// session to the database and announces the ones that changed. It holds the state only weakly,
// so it never keeps a finished daemon alive, and coalesces bursts: marks that arrive between
// two passes are written once, with the latest value. The state owns the thread and joins it.

#include <spdlog/spdlog.h>

#include <condition_variable>
#include <system_error>
#include <thread>

#include "daemon/pty/pty.h"
#include "daemon/state/state.h"
#include "daemon/sys/pty_platform.h"

namespace wexl {

// The worker's wake-up queue: at most one wake-up waits, and it carries no data.
struct AttentionWake {
  std::mutex mutex;  // guards pending, sender_open and receiver_open
  std::condition_variable changed;
  bool pending = false;
  bool sender_open = true;
  bool receiver_open = true;

  void wake() {
    {
      std::lock_guard lock(mutex);
      if (!receiver_open) return;
      pending = true;
    }
    changed.notify_one();
  }
  void close_sender() {
    {
      std::lock_guard lock(mutex);
      sender_open = false;
    }
    changed.notify_one();
  }
  // False once the sender has gone and no wake-up is left.
  bool wait() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return pending || !sender_open; });
    if (!pending) return false;
    pending = false;
    return true;
  }
};

void run_attention_worker(std::weak_ptr<DaemonState> weak, std::shared_ptr<AttentionWake> wake) {
  while (wake->wait()) {
    auto state = weak.lock();
    if (!state) break;
    state->persist_attention_marks();
  }
  std::lock_guard lock(wake->mutex);
  wake->receiver_open = false;
}

DaemonState::~DaemonState() {
  if (attention_tx_) attention_tx_->close_sender();
  if (!attention_thread_.joinable()) return;
  // The worker may hold the last reference for a moment, and so run this destructor itself.
  if (attention_thread_.get_id() == std::this_thread::get_id()) {
    attention_thread_.detach();
  } else {
    attention_thread_.join();
  }
}

void DaemonState::shutdown() {
  PtyMap live;
  lock_ptys()->swap(live);
  for (auto& [session_id, handle] : live) reap_child(handle->child_slot());
  live.clear();
  join_session_threads();
  // No session is left to set a mark: the worker, if it started, ends once its sender closes.
  std::call_once(attention_started_, [] {});
  if (attention_tx_) attention_tx_->close_sender();
  if (attention_thread_.joinable()) attention_thread_.join();
}

void DaemonState::start_attention_worker() {
  std::weak_ptr<DaemonState> weak = weak_from_this();
  auto wake = std::make_shared<AttentionWake>();
  try {
    attention_thread_ = std::thread([weak, wake] {
      platform::set_current_thread_name("wexl-attn-persist");
      run_attention_worker(weak, wake);
    });
  } catch (const std::system_error&) {
    spdlog::warn("could not spawn attention worker; attention marks will not persist");
    std::lock_guard lock(wake->mutex);
    wake->receiver_open = false;
  }
  attention_tx_ = std::move(wake);
}

void DaemonState::set_attention(SessionId session_id, uint64_t token, AttentionState state) {
  {
    std::lock_guard lock(attention_mutex_);
    attention_[std::move(session_id)] = {token, state};
  }
  std::call_once(attention_started_, [this] { start_attention_worker(); });
  // None after a shutdown that came first: the mark is not written.
  if (attention_tx_) attention_tx_->wake();
}

void DaemonState::persist_attention_marks() {
  std::map<SessionId, std::pair<uint64_t, AttentionState>> marks;
  {
    std::lock_guard lock(attention_mutex_);
    marks.swap(attention_);
  }
  for (const auto& [session_id, mark] : marks) {
    const auto& [token, attention] = mark;
    {
      auto ptys = lock_ptys();
      auto live = ptys->find(session_id);
      if (live != ptys->end() && live->second->token() != token) continue;
    }
    auto db = lock_db();
    auto changed = db->update_session_attention(session_id, attention);
    if (!changed || !*changed) continue;
    auto session = db->get_session(session_id);
    if (!session || !*session) continue;
    emit_event(*db, DaemonEvent(**session));
  }
}

}  // namespace wexl
