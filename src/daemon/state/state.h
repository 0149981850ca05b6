#pragma once
// DaemonState: everything the daemon's threads share, each part behind a mutex of its own, and
// the publishing of events to subscribers.
//
// Lock order: `db_mutex_` is the outer lock. No thread takes it while holding any other lock of
// this record; while holding it a thread takes at most one other lock at a time and releases it
// before taking the next. No operation holds two of the other locks at once.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "daemon/pty/pty.h"
#include "daemon/state/direct_lane.h"
#include "daemon/state/event_queue.h"
#include "daemon/store/db.h"
#include "daemon/store/env_store.h"
#include "proto/ids.h"
#include "proto/rpc_event.h"
#include "proto/rpc_frame.h"
#include "ssh/transport.h"

namespace wexl {

inline constexpr size_t kControlQueueCapacity = 256;
inline constexpr size_t kOutputQueueCapacity = 512;
// The most terminal output a frame may carry to go past the queues (see direct_lane.h).
inline constexpr size_t kDirectLaneMaxBytes = 1024;

// One subscriber of the event stream: the sending ends of its queues. Removing the entry drops
// them, which tells the subscriber's connection thread to finish.
struct Subscriber {
  EventSender control;  // every published event but terminal output
  EventSender output;   // pty_output events
  uint64_t id = 0;
  bool is_ui = false;
  // Output written straight to the connection while nothing is queued for it; none: always
  // queued.
  std::shared_ptr<DirectLane> lane;
};

// A session being created whose row is not written yet.
struct PendingCreate {
  SessionId session_id;
  std::optional<FolderId> folder_id;
  HostId target_id;
  std::string cwd;
};

// Exclusive access to one guarded part of the state for as long as the value lives.
template <class T>
class Locked {
 public:
  Locked(std::mutex& mutex, T& value) : lock_(mutex), value_(&value) {}
  T& operator*() const { return *value_; }
  T* operator->() const { return value_; }

 private:
  std::unique_lock<std::mutex> lock_;
  T* value_;
};

class DaemonState;
struct AttentionWake;

class PendingCreateGuard {
 public:
  PendingCreateGuard(std::shared_ptr<DaemonState> state, SessionId session_id)
      : state_(std::move(state)), session_id_(std::move(session_id)) {}
  PendingCreateGuard(PendingCreateGuard&&) noexcept = default;
  PendingCreateGuard& operator=(PendingCreateGuard&&) = delete;
  ~PendingCreateGuard();

 private:
  std::shared_ptr<DaemonState> state_;
  SessionId session_id_;
};

class HostTeardownGuard {
 public:
  HostTeardownGuard(std::shared_ptr<DaemonState> state, HostId host_id)
      : state_(std::move(state)), host_id_(std::move(host_id)) {}
  HostTeardownGuard(HostTeardownGuard&&) noexcept = default;
  HostTeardownGuard& operator=(HostTeardownGuard&&) = delete;
  ~HostTeardownGuard();

 private:
  std::shared_ptr<DaemonState> state_;
  HostId host_id_;
};

using PtyMap = std::map<SessionId, std::shared_ptr<PtyHandle>>;
using LoginSessionMap = std::map<SessionId, AccountId>;

class DaemonState : public std::enable_shared_from_this<DaemonState> {
 public:
  DaemonState(DaemonDb db, SshTransport ssh, std::filesystem::path home, EnvSecretStore secrets);
  ~DaemonState();
  DaemonState(const DaemonState&) = delete;
  DaemonState& operator=(const DaemonState&) = delete;

  Locked<DaemonDb> lock_db() { return {db_mutex_, db_}; }
  // The database's record of sessions whose mark input would not change; it has a mutex of its
  // own, so it is read without the database lock.
  QuietSessions& quiet_sessions() { return *quiet_sessions_; }
  Locked<PtyMap> lock_ptys() { return {ptys_mutex_, ptys_}; }
  Locked<EnvSecretStore> lock_secrets() { return {secrets_mutex_, secrets_}; }
  Locked<LoginSessionMap> lock_login_sessions() { return {login_mutex_, login_sessions_}; }

  const SshTransport& ssh() const { return ssh_; }
  const std::filesystem::path& home() const { return home_; }

  uint64_t next_pty_token() { return next_pty_token_.fetch_add(1); }
  uint64_t next_subscriber_id() { return next_subscriber_id_.fetch_add(1); }

  // Subscribers. Publishing puts a copy of the frame into every control queue without waiting;
  // a subscriber whose queue is full is disconnected, one whose connection is gone removed.
  void add_subscriber(Subscriber subscriber);
  void remove_subscriber(uint64_t id);
  void publish_event(EventFrame frame);
  // Hands one pty_output frame to every output queue; a full queue costs that subscriber this
  // frame only.
  void publish_output(const EventFrame& frame);
  // Appends `event` to the event log through `db` (locked by the caller) and publishes it with
  // its sequence number, or 0 when the append failed.
  void emit_event(DaemonDb& db, const DaemonEvent& event);
  bool has_ui_subscriber();

  // Operations under way, keyed by (scope, idempotency key).
  bool try_mark_launching(std::string_view scope, std::string_view key);
  void clear_launching(std::string_view scope, std::string_view key);

  bool is_host_tearing_down(const HostId& host);
  // Adds `host` to the hosts being torn down until the guard is dropped.
  HostTeardownGuard begin_teardown(HostId host);

  bool has_pending_create_for(const HostId& target);
  // Whether a session being created lies in `folder`, by its folder id or its place.
  bool has_pending_create_in(const FolderSummary& folder);
  PendingCreateGuard register_pending_create(PendingCreate create);

  // Records the latest attention mark of a session and wakes the worker that writes it.
  void set_attention(SessionId session_id, uint64_t token, AttentionState state);

  // The end of a session's process: its lifecycle in the database, the end of a login, and
  // their events. Every failure inside is dropped.
  void apply_session_exit(const SessionId& session_id, bool tmux_backed, bool login_session,
                          int32_t exit_code);

  // Stops every live session, waits for the threads of all sessions, then stops and joins the
  // attention worker: what the owner of the state calls before it goes (a test's fixture at
  // teardown). The owner joins the connection threads first. The daemon process itself never
  // calls it: it ends only by a signal, which runs no exit-time destruction under its threads.
  void shutdown();

 private:
  friend class PendingCreateGuard;
  friend class HostTeardownGuard;
  friend void run_attention_worker(std::weak_ptr<DaemonState>, std::shared_ptr<AttentionWake>);

  void start_attention_worker();
  // One pass of the attention worker over every mark taken since the last one.
  void persist_attention_marks();
  std::mutex db_mutex_;  // guards db_ (the outer lock)
  DaemonDb db_;
  const std::shared_ptr<QuietSessions> quiet_sessions_;
  const SshTransport ssh_;
  const std::filesystem::path home_;
  std::mutex secrets_mutex_;  // guards secrets_
  EnvSecretStore secrets_;
  std::mutex login_mutex_;  // guards login_sessions_
  LoginSessionMap login_sessions_;
  std::mutex ptys_mutex_;  // guards ptys_
  PtyMap ptys_;
  std::mutex subscribers_mutex_;  // guards subscribers_
  std::vector<Subscriber> subscribers_;
  std::mutex launching_mutex_;  // guards launching_
  std::set<std::pair<std::string, std::string>> launching_;
  std::mutex pending_mutex_;  // guards pending_creates_
  std::vector<PendingCreate> pending_creates_;
  std::mutex teardown_mutex_;  // guards tearing_down_
  std::set<HostId> tearing_down_;
  std::mutex attention_mutex_;  // guards attention_
  std::map<SessionId, std::pair<uint64_t, AttentionState>> attention_;
  std::once_flag attention_started_;
  std::shared_ptr<AttentionWake> attention_tx_;  // set once, by the first set_attention
  // "wexl-attn-persist": joined by shutdown, else by the destructor (which lets it go when it
  // runs on that thread itself; the worker then only returns).
  std::thread attention_thread_;
  std::atomic<uint64_t> next_pty_token_{1};
  std::atomic<uint64_t> next_subscriber_id_{1};
};

}  // namespace wexl
