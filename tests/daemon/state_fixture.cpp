/*
 * Gives each test its own DaemonState over a temporary directory, with a writable database, an SSH
 * transport directory and a secrets file; any failure to build them throws. `connect` serves each
 * client on a thread over a socket pair, and `DirectSubscriber` registers queues straight in the
 * state so a test can read them itself. On destruction, the connection threads are joined first,
 * and only then is the state shut down.
 */
#include "tests/daemon/state_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include "daemon/server/connection.h"

namespace wexl::testing {

StateFixture::StateFixture() {
  auto db = DaemonDb::open_writer(dir_.path() / "state.db");
  if (!db) throw std::runtime_error(db.error().message());
  auto ssh = SshTransport::create(dir_.path() / "ssh");
  if (!ssh) throw std::runtime_error(ssh.error().message());
  auto secrets = EnvSecretStore::load(dir_.path() / "secrets.json");
  if (!secrets) throw std::runtime_error(secrets.error().message);
  state_ = std::make_shared<DaemonState>(*std::move(db), *std::move(ssh), dir_.path(),
                                         *std::move(secrets));
}

StateFixture::~StateFixture() {
  // Each join returns only after `handle_connection` ends, which needs its client to be gone; a
  // client still alive here would block the destructor.
  for (auto& thread : connections_) thread.join();
  // The sessions' threads and the attention worker end here, while the directory still exists:
  // none of them is left to run while the program exits.
  state_->shutdown();
}

DaemonClient StateFixture::connect(bool small_buffers) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    throw std::runtime_error("socketpair failed");
  }
  if (small_buffers) {
    int size = 4096;
    for (int fd : fds) {
      ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
      ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    }
  }
  // The served end is duplicated so that reading and writing each own a separate descriptor,
  // closed on its own. CLOEXEC keeps both out of programs that children later exec.
  int writer = ::fcntl(fds[1], F_DUPFD_CLOEXEC, 0);
  if (writer < 0) throw std::runtime_error("dup failed");
  // The thread holds its own reference to the state, so the state outlives any connection still
  // being served.
  connections_.emplace_back([state = state_, fd = fds[1], writer] {
    handle_connection(state, UniqueFd(fd), UniqueFd(writer));
  });
  auto client = DaemonClient::from_socket(UniqueFd(fds[0]));
  if (!client) throw std::runtime_error(client.error().message);
  return *std::move(client);
}

// Control and output have separate bounded queues. The id is taken before the entry is added, and
// the receivers stay here for the test to read; dropping them leaves a sender that the state
// removes on its next publish.
DirectSubscriber::DirectSubscriber(DaemonState& state, bool is_ui) {
  auto [control_tx, control_rx] = make_event_queue(kControlQueueCapacity);
  auto [output_tx, output_rx] = make_event_queue(kOutputQueueCapacity);
  id = state.next_subscriber_id();
  state.add_subscriber(Subscriber{std::move(control_tx), std::move(output_tx), id, is_ui});
  control.emplace(std::move(control_rx));
  output.emplace(std::move(output_rx));
}

namespace {
std::optional<EventFrame> receive(EventReceiver& receiver, int timeout_ms) {
  EventFrame frame;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // A timeout and a disconnected sender both come back as none; only a delivered frame is
  // returned.
  if (receiver.receive_until(frame, deadline) == ReceiveStatus::frame) return frame;
  return std::nullopt;
}
}  // namespace

std::optional<EventFrame> DirectSubscriber::next_control(int timeout_ms) {
  return receive(*control, timeout_ms);
}

std::optional<EventFrame> DirectSubscriber::next_output(int timeout_ms) {
  return receive(*output, timeout_ms);
}

void insert_session(DaemonState& state, const SessionSummary& session) {
  auto db = state.lock_db();
  // On failure the assertion returns from this function and marks the test failed, without
  // stopping the caller.
  ASSERT_TRUE(db->commit_session_with_event(session, std::nullopt));
}

}  // namespace wexl::testing
