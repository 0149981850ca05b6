// The window's request client: retries and pauses against a scripted daemon with a recorded
// clock, the connection pool, and the real daemon (start on demand, a restart under pooled
// connections, a keyed launch sent again).

#include "ui/app/ui_rpc_client.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "support/daemon_home.h"
#include "support/process_util.h"
#include "support/temp_dir.h"
#include "support/test_ids.h"
#include "support/wexl_run.h"
#include "tests/ui/app/line_server.h"
#include "tests/ui/app/link_test_util.h"

namespace wexl::ui {
namespace {

using testing::sid;

using namespace std::chrono_literals;
using wexl::testing::LineServer;
using wexl::testing::RecordingClock;
using wexl::testing::ServerReply;

using Pauses = std::vector<std::chrono::milliseconds>;

// A line server on the socket of a fresh temporary root, plus clients built for it. Member order
// matters: dir is declared before paths and paths before server, so the initializers find an
// existing directory and socket path. The one clock is shared by every client made here, so its
// recorded pauses cover all their calls.
struct ScriptedDaemon {
  explicit ScriptedDaemon(wexl::testing::ServerScript script)
      : paths(WexlPaths::from_root(dir.path())), server(paths.socket_path, std::move(script)) {}
  // The first option is empty here, whereas RealDaemon passes the wexl binary. The recording clock
  // records each pause instead of sleeping through it.
  UiRpcClient client() const { return UiRpcClient(paths, UiRpcOptions{std::nullopt, clock}); }

  wexl::testing::TempDir dir;
  WexlPaths paths;
  std::shared_ptr<RecordingClock> clock = std::make_shared<RecordingClock>();
  LineServer server;
};

// A successful answer to any frame, for scripts that only need the calls to succeed.
ServerReply pong(const RequestFrame& frame) {
  return wexl::testing::answer(frame, response_data::Pong{1, 1});
}

// Every connection is closed without an answer. A plain read and a keyed write are each sent 4
// times, with pauses doubling from 150 ms. An acknowledging read and an unkeyed write are sent
// once, with no pause. Every frame carries the call's key, or none.
TEST(UiRpcClientCall, TransportFailuresAreRetriedOnlyWhenTheRequestAllowsIt) {
  struct Case {
    const char* name;
    Request request;
    bool keyed;
    size_t attempts;
    Pauses pauses;
  };
  const Case cases[] = {
      {"read", request::SessionRead{sid("ses_01"), 10, false}, false, 4, {150ms, 300ms, 600ms}},
      {"acknowledging read", request::SessionRead{sid("ses_01"), 10, true}, false, 1, {}},
      {"write", request::SessionWrite{sid("ses_01"), {'a'}}, false, 1, {}},
      {"keyed write", request::SessionWrite{sid("ses_01"), {'a'}}, true, 4, {150ms, 300ms, 600ms}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDaemon daemon([](const RequestFrame&, int) {
      return ServerReply{ServerReply::Kind::close, ""};
    });
    std::optional<IdempotencyKey> key;
    if (c.keyed) key = IdempotencyKey::generate();
    auto result = daemon.client().call(c.request, key);
    ASSERT_FALSE(result);
    // The same retryable disconnect comes back whether or not the client retried, so retrying
    // depends on the request and not on the error.
    EXPECT_EQ(result.error(),
              make_error(ErrorCode::disconnected, "reviv closed the connection", true));
    auto received = daemon.server.received();
    EXPECT_EQ(received.size(), c.attempts);
    for (const auto& frame : received) EXPECT_EQ(frame.idempotency_key, key);
    EXPECT_EQ(daemon.clock->pauses(), c.pauses);
  }
}

// The two closes cost pauses of 150 and 300 ms. After that, each in_progress answer is waited out
// with a growing pause, the fifth being 2000 ms, until about 150 s have gone by since the first
// in_progress answer.
TEST(UiRpcClientCall, InProgressIsWaitedOutFor150sWithoutCountingAsAttempts) {
  // The first two attempts break; then the daemon answers in_progress for ever.
  std::atomic<int> seen{0};
  ScriptedDaemon daemon([&](const RequestFrame& frame, int) {
    if (++seen <= 2) return ServerReply{ServerReply::Kind::close, ""};
    return wexl::testing::error_answer(frame, ErrorCode::in_progress, "launch under way");
  });
  auto result =
      daemon.client().call(request::TermNew{"hst_local", "/"}, IdempotencyKey::generate());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, ErrorCode::in_progress);
  EXPECT_EQ(result.error().message, "launch under way");

  auto pauses = daemon.clock->pauses();
  ASSERT_GE(pauses.size(), 6u);
  EXPECT_EQ(Pauses(pauses.begin(), pauses.begin() + 5),
            (Pauses{150ms, 300ms, 600ms, 1200ms, 2000ms}));
  // The limit counts from the first in_progress answer, which came after 450 ms of pauses.
  std::chrono::milliseconds waited_out{0};
  // Indexes 0 and 1 are the pauses after the two closes (150 + 300 = 450 ms); the rest follow
  // in_progress answers. Their sum must reach 150 s while the sum without the last stays below it,
  // so the client gives up right after the limit is crossed.
  for (size_t i = 2; i < pauses.size(); ++i) waited_out += pauses[i];
  EXPECT_GE(waited_out, 150s);
  EXPECT_LT(waited_out - pauses.back(), 150s);
  // One request per pause, plus the first one.
  EXPECT_EQ(daemon.server.received().size(), pauses.size() + 1);

  // A request that may not be retried waits out in_progress all the same.
  ScriptedDaemon other([](const RequestFrame& frame, int) {
    return wexl::testing::error_answer(frame, ErrorCode::in_progress);
  });
  auto write = other.client().call(request::SessionWrite{sid("ses_01"), {'a'}});
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error().code, ErrorCode::in_progress);
  // More than 70 pauses shows that a write, which is never resent after a transport failure, is
  // still sent again on in_progress. The exact count is left open.
  EXPECT_GT(other.clock->pauses().size(), 70u);
}

// A daemon error marked retryable is returned as it came, hint included, after a single request
// and with no pause.
TEST(UiRpcClientCall, DaemonErrorsComeBackAsTheyCame) {
  ScriptedDaemon daemon([](const RequestFrame& frame, int) {
    ResponseFrame answer{kSchemaVersion, frame.request_id, false, std::nullopt,
                         make_error(ErrorCode::sqlite, "database is locked", true, "try later")};
    return ServerReply{ServerReply::Kind::answer, frame_line(answer)};
  });
  auto result = daemon.client().call(request::SessionList{});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), make_error(ErrorCode::sqlite, "database is locked", true, "try later"));
  EXPECT_TRUE(daemon.clock->pauses().empty());
  EXPECT_EQ(daemon.server.received().size(), 1u);
}

// Five concurrent calls force five connections, but the pool keeps only four when they finish. The
// fifth is closed by the client, and the server sees this as one hang-up. Later calls reuse pooled
// connections.
TEST(UiRpcClientPool, KeepsAtMostFourIdleConnections) {
  // The daemon answers only once five requests are held at the same time, so five connections
  // are open at once.
  std::mutex mu;
  std::condition_variable all_in;
  int waiting = 0;
  // Each handler waits until five requests are being held. notify_all on each arrival wakes the
  // earlier handlers to recheck the count, and all five are released when it reaches 5.
  ScriptedDaemon daemon([&](const RequestFrame& frame, int) {
    std::unique_lock lock(mu);
    ++waiting;
    all_in.notify_all();
    all_in.wait(lock, [&] { return waiting >= 5; });
    return pong(frame);
  });
  auto client = daemon.client();
  std::vector<std::thread> callers;
  for (int i = 0; i < 5; ++i) {
    callers.emplace_back([&] { EXPECT_TRUE(client.call(request::Ping{})); });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(client.idle_connections(), 4u);
  EXPECT_TRUE(wexl::testing::wait_until([&] { return daemon.server.hung_up_by_client() == 1; }, 10000));

  // Pooled connections are reused: four more calls open nothing new.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(client.call(request::Ping{}));
  EXPECT_EQ(client.idle_connections(), 4u);
  EXPECT_EQ(daemon.server.hung_up_by_client(), 1);
}

// A real daemon in a private home, started by the tests or by the client itself.
class RealDaemon : public ::testing::Test {
 protected:
  // With the wexl binary in the options, the client can start a daemon itself when none answers.
  UiRpcClient client(std::shared_ptr<LinkClock> clock = nullptr) {
    return UiRpcClient(paths_, UiRpcOptions{wexl::testing::wexl_binary(), std::move(clock)});
  }
  pid_t start() {
    // Terminals start the login shell named by SHELL; the runner's own may be unset or absent.
    auto pid = home_.start_daemon(wexl::testing::wexl_binary(), {.env = {"SHELL=/bin/sh"}});
    EXPECT_TRUE(pid);
    return pid.value_or(-1);
  }
  // Stops every daemon in the home and starts a fresh one, leaving stale any connection pooled
  // before the restart.
  void restart() {
    home_.stop_all();
    start();
  }

  wexl::testing::DaemonHome home_;
  WexlPaths paths_ = WexlPaths::from_root(home_.root());
};

// No daemon is started beforehand. The call starts one; its pid is read from the lock file and
// handed to the home. The Pong must report that same pid, and the used connection must be back in
// the pool.
TEST_F(RealDaemon, CallStartsAMissingDaemonAndPoolsItsConnection) {
  auto ui = client();
  auto pong = ui.call(request::Ping{});
  auto pid = home_.pid_from_lock();
  ASSERT_TRUE(pid);
  home_.adopt(*pid);
  ASSERT_TRUE(pong) << error_text(pong.error());
  EXPECT_EQ(std::get<response_data::Pong>(*pong).pid, static_cast<uint32_t>(*pid));
  EXPECT_EQ(ui.idle_connections(), 1u);
}

// After a restart, both clients hold a stale pooled connection. SessionList is retried once after
// 150 ms and succeeds, leaving one connection pooled. SessionWrite is not retried: it fails as a
// retryable disconnect with no hint and no pause, and nothing is pooled.
TEST_F(RealDaemon, AStalePooledConnectionIsRetriedOnlyForRetryableRequests) {
  start();
  auto reader_clock = std::make_shared<RecordingClock>();
  auto writer_clock = std::make_shared<RecordingClock>();
  auto reader = client(reader_clock);
  auto writer = client(writer_clock);
  ASSERT_TRUE(reader.call(request::Ping{}));
  ASSERT_TRUE(writer.call(request::Ping{}));
  restart();

  auto listed = reader.call(request::SessionList{});
  ASSERT_TRUE(listed) << error_text(listed.error());
  EXPECT_EQ(reader_clock->pauses(), (Pauses{150ms}));
  EXPECT_EQ(reader.idle_connections(), 1u);

  auto written = writer.call(request::SessionWrite{sid("ses_01"), {'a'}});
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, ErrorCode::disconnected);
  EXPECT_TRUE(written.error().retryable);
  EXPECT_FALSE(written.error().hint);
  EXPECT_TRUE(writer_clock->pauses().empty());
  EXPECT_EQ(writer.idle_connections(), 0u);
}

// The first TermNew's connection goes stale with the restart, and the same call is sent again with
// the same key. The test requires the second answer to carry the session id of the first.
TEST_F(RealDaemon, AKeyedLaunchSentAgainAfterATransportFailureGivesTheSameSession) {
  start();
  auto ui = client(std::make_shared<RecordingClock>());
  auto key = IdempotencyKey::generate();
  Request launch = request::TermNew{"hst_local", home_.root().string()};
  auto first = ui.call(launch, key);
  ASSERT_TRUE(first) << error_text(first.error());
  restart();  // the pooled connection is stale now
  auto again = ui.call(launch, key);
  ASSERT_TRUE(again) << error_text(again.error());
  EXPECT_EQ(std::get<response_data::Session>(*again).value.id,
            std::get<response_data::Session>(*first).value.id);
}

}  // namespace
}  // namespace wexl::ui
