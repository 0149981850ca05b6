#pragma once
// A daemon state of its own for in-process tests: a fresh database, SSH directory and secrets
// file in a temporary directory, and connection threads served over socket pairs.

#include <memory>
#include <thread>
#include <vector>

#include "client/client.h"
#include "daemon/state/event_queue.h"
#include "daemon/state/state.h"
#include "support/process_util.h"
#include "support/temp_dir.h"
#include "support/test_ids.h"

namespace wexl::testing {

class StateFixture {
 public:
  StateFixture();
  // Waits for every connection thread (clients must be gone first), then shuts the state down:
  // its sessions stopped, their threads and the attention worker joined.
  ~StateFixture();

  const std::shared_ptr<DaemonState>& state() const { return state_; }
  const std::filesystem::path& dir() const { return dir_.path(); }

  // A client whose connection is served by a "reviv-conn" thread of this state. With
  // `small_buffers` both socket buffers are shrunk, so that a client that stops reading
  // blocks the daemon's writes soon.
  DaemonClient connect(bool small_buffers = false);

 private:
  TempDir dir_;
  std::shared_ptr<DaemonState> state_;
  std::vector<std::thread> connections_;
};

// A subscriber entry registered straight in the state, without a connection: the test reads
// its queues itself.
struct DirectSubscriber {
  DirectSubscriber(DaemonState& state, bool is_ui = false);
  // The next control frame within `timeout_ms`, else none.
  std::optional<EventFrame> next_control(int timeout_ms = 30000);
  std::optional<EventFrame> next_output(int timeout_ms = 2000);

  uint64_t id;
  std::optional<EventReceiver> control;
  std::optional<EventReceiver> output;
};

// Stores a session row and its event in the state's database.
void insert_session(DaemonState& state, const SessionSummary& session);

}  // namespace wexl::testing
