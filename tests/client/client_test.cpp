// The daemon client against a scripted peer on a socket pair: the exact request lines, which
// answers it accepts, and how a broken exchange surfaces.

#include "client/client.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "client/line_reader.h"
#include "proto/frame_io.h"

namespace wexl {
namespace {

// The daemon's side of one connection: answers each request line with the next scripted reply
// (sent as given, newline added; kHangUp closes instead), records what it read, then closes.
const std::string kHangUp = "\x01hang up";

// The destructor's join waits until the thread's reads end. That happens when the script is spent
// or the client's end closes, so each test declares its client after the peer, which destroys the
// client first.
class ScriptedPeer {
 public:
  explicit ScriptedPeer(std::vector<std::string> replies, bool stay_silent_after = false) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
      throw std::runtime_error("socketpair");
    client_fd_ = UniqueFd(fds[0]);
    thread_ = std::thread([this, fd = fds[1], replies = std::move(replies), stay_silent_after] {
      // The thread's end is duplicated so the reader owns one descriptor while replies go out
      // through the other. Both close when the thread returns, and that closing is the hang-up the
      // client sees.
      auto writer = UniqueFd(::dup(fd));
      LineReader reader{UniqueFd(fd)};
      std::string line;
      for (const auto& reply : replies) {
        // Lines up to 4 MiB are read; a failed read or the end of the stream ends the script
        // early.
        auto n = reader.read_line(line, 4 << 20);
        if (!n || *n == 0) return;
        received.push_back(line);
        // The request is recorded before a kHangUp closes, so the test knows the client's line
        // arrived.
        if (reply == kHangUp) return;
        if (!send_line(writer.get(), reply + "\n")) return;
      }
      // A silent peer keeps reading and recording without ever replying, which leaves the client
      // waiting for an answer.
      if (stay_silent_after) {
        while (true) {
          auto n = reader.read_line(line, 4 << 20);
          if (!n || *n == 0) return;
          received.push_back(line);
        }
      }
    });
  }
  ~ScriptedPeer() { thread_.join(); }

  // Hands over the client end; call it once per peer, since the descriptor is moved out.
  DaemonClient client() { return *DaemonClient::from_socket(std::move(client_fd_)); }

  std::vector<std::string> received;  // read only after the client is gone

 private:
  UniqueFd client_fd_;
  std::thread thread_;
};

std::string pong(uint64_t id) {
  // Double braces are literal braces in fmt; the request id is the only part that varies.
  return fmt::format(
      "{{\"schema_version\":1,\"request_id\":{},\"ok\":true,\"data\":{{\"type\":\"pong\","
      "\"value\":{{\"pid\":1,\"schema_version\":1}}}}}}",
      id);
}

TEST(DaemonClient, RequestLinesCarryCountingIdsAndTheKeyOnlyWhenGiven) {
  ScriptedPeer peer({pong(1), pong(2)});
  {
    auto client = peer.client();
    auto first = client.round_trip(request::Ping{});
    ASSERT_TRUE(first) << first.error().message;
    // Request ids start at 1 and count up per client.
    EXPECT_EQ(first->request_id, 1u);
    auto second = client.round_trip(request::Ping{}, *IdempotencyKey::parse("key-1"));
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(second->request_id, 2u);
  }
  ASSERT_EQ(peer.received.size(), 2u);
  EXPECT_EQ(peer.received[0],
            "{\"schema_version\":1,\"request_id\":1,\"request\":{\"op\":\"ping\"}}\n");
  // The idempotency key appears only when one is passed, placed between the request id and the
  // request.
  EXPECT_EQ(peer.received[1],
            "{\"schema_version\":1,\"request_id\":2,\"idempotency_key\":\"key-1\",\"request\":{"
            "\"op\":\"ping\"}}\n");
}

TEST(DaemonClient, WhichAnswersAreAccepted) {
  const std::string refused_line =
      "{\"schema_version\":1,\"request_id\":0,\"ok\":false,\"error\":{\"code\":\"invalid_"
      "argument\","
      "\"message\":\"invalid RPC JSON: expected value at line 1 column 1\",\"retryable\":false}}";
  ScriptedPeer peer(
      {pong(1), pong(2), pong(3), pong(4), refused_line,
       "{\"schema_version\":1,\"request_id\":0,\"ok\":true,\"data\":{\"type\":\"ack\","
       "\"value\":{\"id\":\"x\"}}}",
       "{\"schema_version\":2,\"request_id\":7,\"ok\":true,\"data\":{\"type\":\"ack\","
       "\"value\":{\"id\":\"x\"}}}",
       pong(99)});
  auto client = peer.client();
  // Four plain answers use up ids 1 to 4, so the scripted replies below line up with ids 5 to 8.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(client.round_trip(request::Ping{}));

  // An ok:false answer with id 0 is accepted as the daemon's refusal, and its code and message
  // come through unchanged.
  auto refused = client.call(request::Ping{});  // id 5, answered with id 0 and ok false
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, ErrorCode::invalid_argument);
  EXPECT_EQ(refused.error().message, "invalid RPC JSON: expected value at line 1 column 1");

  // An ok:true answer carrying id 0 is not accepted; it is reported as a mismatch.
  auto zero_ok = client.round_trip(request::Ping{});  // id 6
  ASSERT_FALSE(zero_ok);
  EXPECT_EQ(zero_ok.error().message, "reviv reply mismatch (schema 1 / request 0, expected 1 / 6)");
  auto other_schema = client.round_trip(request::Ping{});  // id 7
  ASSERT_FALSE(other_schema);
  EXPECT_EQ(other_schema.error().message,
            "reviv reply mismatch (schema 2 / request 7, expected 1 / 7)");
  auto other_id = client.call(request::Ping{});  // id 8, answered for 99
  ASSERT_FALSE(other_id);
  // A mismatch surfaces as a disconnected error marked retryable.
  EXPECT_EQ(other_id.error(),
            make_error(ErrorCode::disconnected,
                       "reviv reply mismatch (schema 1 / request 99, expected 1 / 8)", true));
}

TEST(DaemonClient, BrokenExchangesBecomeDisconnected) {
  {
    ScriptedPeer peer({"{\"schema_version\":1,\"request_id\":1}", kHangUp});
    auto client = peer.client();
    auto answer = client.round_trip(request::Ping{});
    ASSERT_FALSE(answer);
    // A reply missing `ok` fails to parse with the generic bad_message code, and the next call
    // then finds the connection closed.
    EXPECT_EQ(answer.error().message, "missing field `ok` at line 1 column 35");
    EXPECT_EQ(answer.error().code, std::make_error_code(std::errc::bad_message));
    auto closed = client.call(request::Ping{});
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error(),
              make_error(ErrorCode::disconnected, "reviv closed the connection", true));
  }
  {
    // An answer line over 2 MiB is not read to its end: the connection counts as broken.
    ScriptedPeer peer({std::string(2 * 1024 * 1024 + 10, ' ') + pong(1)});
    auto client = peer.client();
    auto answer = client.round_trip(request::Ping{});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, "reviv sent a frame line over the 2 MiB limit");
    // After the over-long line the connection is not usable: the next exchange fails too.
    EXPECT_FALSE(client.round_trip(request::Ping{}));
  }
}

TEST(DaemonClient, AFailedExchangeTellsWhetherTheRequestLeft) {
  {
    // The peer was gone before the write: nothing left, so sending again does nothing twice.
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    ::close(fds[1]);
    auto client = DaemonClient::from_socket(UniqueFd(fds[0]));
    ASSERT_TRUE(client);
    auto answer = client->exchange(request::Ping{});
    ASSERT_FALSE(answer);
    // Nothing could be written to the closed peer, so both flags are false and the error is the
    // broken-pipe system error.
    EXPECT_FALSE(answer.error().request_written);
    EXPECT_FALSE(answer.error().request_complete);
    EXPECT_EQ(answer.error().error.code, std::make_error_code(std::errc::broken_pipe));
  }
  {
    // The peer read the request, then hung up: it may have acted on it.
    ScriptedPeer peer({kHangUp});
    auto client = peer.client();
    auto answer = client.exchange(request::Ping{});
    ASSERT_FALSE(answer);
    // The peer consumed the whole line before hanging up, so both flags are true although no
    // answer came.
    EXPECT_TRUE(answer.error().request_written);
    EXPECT_TRUE(answer.error().request_complete);
    EXPECT_EQ(answer.error().error.message, "reviv closed the connection");
  }
}

TEST(DaemonClient, TimeoutsEndAWaitAndZeroIsRefused) {
  ScriptedPeer peer({}, true);
  auto client = peer.client();
  // A zero timeout is rejected with invalid_argument.
  auto zero = client.set_rpc_timeout(std::chrono::milliseconds(0));
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error().code, std::make_error_code(std::errc::invalid_argument));
  ASSERT_TRUE(client.set_rpc_timeout(std::chrono::milliseconds(100)));
  auto before = std::chrono::steady_clock::now();
  // The silent peer never answers, so the 100 ms limit ends the wait; the 2-second check leaves
  // room for a slow machine.
  auto answer = client.call(request::Ping{});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().code, ErrorCode::disconnected);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
}

TEST(DaemonClient, SubscriptionNeedsASnapshotAndEndsOnALineThatIsNoEvent) {
  {
    ScriptedPeer peer({pong(1)});
    // A pong answering the subscribe request is not a snapshot, so the subscription fails.
    auto subscribed = DaemonClient::subscribe(peer.client(), true, 0);
    ASSERT_FALSE(subscribed);
    EXPECT_EQ(subscribed.error(),
              make_error(ErrorCode::io, "expected Snapshot response on Subscribe", true));
  }
  {
    // All these lines go out as one reply: the snapshot at seq 4, one event at seq 5, then an
    // empty line. The empty line is no event, so the stream ends there and the seq 6 event is
    // never delivered.
    std::string snapshot_and_events =
        "{\"schema_version\":1,\"request_id\":1,\"ok\":true,\"data\":{\"type\":\"snapshot\","
        "\"value\":{\"seq\":4,\"targets\":[],\"accounts\":[],\"folders\":[],\"sessions\":[]}}}\n"
        "{\"seq\":5,\"payload\":{\"event\":\"env_var_removed\",\"name\":\"A\"}}\n"
        "\n"
        "{\"seq\":6,\"payload\":{\"event\":\"env_var_removed\",\"name\":\"B\"}}";
    ScriptedPeer peer({snapshot_and_events});
    auto subscribed = DaemonClient::subscribe(peer.client(), false, 0);
    ASSERT_TRUE(subscribed) << error_text(subscribed.error());
    EXPECT_EQ(subscribed->first.seq, 4);
    auto first = subscribed->second.next_event();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (EventFrame{5, daemon_event::EnvVarRemoved{"A"}}));
    EXPECT_FALSE(subscribed->second.next_event());
  }
}

TEST(LineReader, GrowingTheBufferKeepsWhatWasReadAhead) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  UniqueFd writer(fds[1]);
  LineReader reader{UniqueFd(fds[0])};
  // A line of three buffers' worth is sent with two short lines ahead of it in one send. The
  // reader therefore pulls bytes past the current line into its buffer.
  const std::string longer(3 * LineReader::kBufferBytes, 'x');
  ASSERT_TRUE(send_line(writer.get(), "one\ntwo\n" + longer + "\nend"));
  // Closing the writer makes the last line end without a newline, and the read after it reports 0
  // at the end of the stream.
  writer.reset();

  std::string line;
  // read_line returns the line's length including its newline, which is 4 for "one\n".
  ASSERT_EQ(reader.read_line(line, 1 << 20), 4u);
  EXPECT_EQ(line, "one\n");
  // Growing to a size below the current buffer is ignored. Growing to four buffers must keep the
  // bytes already read ahead, which the next reads check in order.
  reader.grow_buffer(LineReader::kBufferBytes / 2);  // smaller: changes nothing
  reader.grow_buffer(4 * LineReader::kBufferBytes);
  ASSERT_TRUE(reader.read_line(line, 1 << 20));
  EXPECT_EQ(line, "two\n");
  ASSERT_TRUE(reader.read_line(line, 1 << 20));
  EXPECT_EQ(line, longer + "\n");
  ASSERT_TRUE(reader.read_line(line, 1 << 20));
  EXPECT_EQ(line, "end");
  EXPECT_EQ(reader.read_line(line, 1 << 20), 0u);
}

}  // namespace
}  // namespace wexl
