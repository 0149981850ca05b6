// Terminal input: cutting long writes, parking a session that answers backpressure, never
// sending a write twice, never letting later input overtake a write whose answer is late, and
// a paste reaching a real shell whole and in order.

#include "ui/app/input_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <numeric>
#include <thread>

#include "support/daemon_home.h"
#include "support/process_util.h"
#include "support/temp_dir.h"
#include "support/test_ids.h"
#include "support/wexl_run.h"
#include "tests/ui/app/line_server.h"
#include "ui/app/input_delivery.h"
#include "ui/app/ui_rpc_client.h"

namespace wexl::ui {
namespace {

using testing::sid;

using namespace std::chrono_literals;
using wexl::testing::ServerReply;

// Each byte falls between '!' and 'z', so no control byte or newline reaches the shell. For
// example, i = 0 gives '!' and i = 1 gives '('. The i / 91 term shifts the sequence every 91
// bytes, so it does not simply repeat every 90.
std::vector<uint8_t> pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>('!' + (i * 7 + i / 91) % 90);
  return bytes;
}

// std::get throws if any chunk is not a SessionWrite, so a non-write chunk fails the test instead
// of being skipped.
std::vector<size_t> write_sizes(const std::vector<Request>& requests) {
  std::vector<size_t> sizes;
  for (const auto& r : requests) sizes.push_back(std::get<request::SessionWrite>(r).bytes.size());
  return sizes;
}

// For example, 200000 = 3 × 65536 + 3392. Exactly 65536 bytes stays one chunk, while 65537 leaves
// a 1-byte tail.
TEST(SplitTerminalIo, WritesAreCutInto64KiBChunksInOrder) {
  struct Case {
    size_t bytes;
    std::vector<size_t> chunks;
  };
  // An empty write still gives one empty chunk, rather than no request at all.
  const Case cases[] = {
      {200000, {65536, 65536, 65536, 3392}},
      {65536, {65536}},
      {65537, {65536, 1}},
      {0, {0}},
  };
  for (const auto& c : cases) {
    auto data = pattern(c.bytes);
    auto chunks = split_terminal_io(request::SessionWrite{sid("ses_a"), data});
    EXPECT_EQ(write_sizes(chunks), c.chunks) << c.bytes;
    std::vector<uint8_t> joined;
    for (const auto& p : chunks) {
      const auto& w = std::get<request::SessionWrite>(p);
      EXPECT_EQ(w.session_id, sid("ses_a"));
      joined.insert(joined.end(), w.bytes.begin(), w.bytes.end());
    }
    EXPECT_EQ(joined, data);
  }
  // A request that is not a write passes through whole, as a single request.
  EXPECT_EQ(split_terminal_io(request::SessionResize{sid("ses_a"), 80, 24}).size(), 1u);
}

// What a scripted daemon received, as "A:w65536" (session A, write of 65536 bytes) or "A:r".
std::string describe(const RequestFrame& frame) {
  // substr(4) strips the "ses_" prefix, so "ses_a" is written as "a" and the labels are lowercase.
  if (auto* w = std::get_if<request::SessionWrite>(&frame.request)) {
    return w->session_id.str().substr(4) + ":w" + std::to_string(w->bytes.size());
  }
  if (auto* r = std::get_if<request::SessionResize>(&frame.request)) {
    return r->session_id.str().substr(4) + ":r";
  }
  return "other";
}

// Members are built in order: the temp directory, the paths inside it, the server on their socket,
// and the client last. This way the socket exists before the client can connect.
struct ScriptedInput {
  explicit ScriptedInput(wexl::testing::ServerScript script)
      : paths(WexlPaths::from_root(dir.path())), server(paths.socket_path, std::move(script)) {}
  // The done handle is taken before the client is reset, because afterwards the client can no
  // longer be asked for it. The destructor then waits up to 20 s for the input thread to finish.
  ~ScriptedInput() {
    auto done = client->input_thread_done();
    client.reset();
    EXPECT_TRUE(done->wait(20s));
  }
  std::vector<std::string> received() const {
    std::vector<std::string> out;
    for (const auto& frame : server.received()) out.push_back(describe(frame));
    return out;
  }
  // Waits up to 20000 ms for at least n frames in total, counting frames of every kind from every
  // connection.
  bool received_count(size_t n) {
    return wexl::testing::wait_until([&] { return server.received().size() >= n; }, 20000);
  }

  wexl::testing::TempDir dir;
  WexlPaths paths;
  wexl::testing::LineServer server;
  std::optional<UiRpcClient> client = UiRpcClient(paths);
};

ServerReply ok(const RequestFrame& frame) {
  return wexl::testing::answer(frame, response_data::Ack{"ok"});
}

// Two queued writes leave as six chunks, in order, with no gap between the two pastes. The first
// four chunks join back into the 200000-byte paste.
TEST(InputThread, APasteLeavesAsConsecutive64KiBWrites) {
  ScriptedInput input([](const RequestFrame& frame, int) { return ok(frame); });
  EXPECT_TRUE(
      input.client->enqueue_terminal_io(request::SessionWrite{sid("ses_a"), pattern(200000)}));
  EXPECT_TRUE(
      input.client->enqueue_terminal_io(request::SessionWrite{sid("ses_a"), pattern(65537)}));
  ASSERT_TRUE(input.received_count(6));
  EXPECT_EQ(input.received(), (std::vector<std::string>{"a:w65536", "a:w65536", "a:w65536",
                                                        "a:w3392", "a:w65536", "a:w1"}));
  std::vector<uint8_t> joined;
  auto frames = input.server.received();
  for (size_t i = 0; i < 4; ++i) {
    const auto& w = std::get<request::SessionWrite>(frames[i].request);
    joined.insert(joined.end(), w.bytes.begin(), w.bytes.end());
  }
  EXPECT_EQ(joined, pattern(200000));
  EXPECT_EQ(input.client->dropped_input(), 0u);
}

// A's write is refused with backpressure until `hold_a` clears, while B's writes are answered at
// once. The wait needs B's second write and at least three retries of A's write before A is
// released.
TEST(InputThread, AParkedSessionKeepsItsOrderWhileOthersFlow) {
  std::atomic<bool> hold_a{true};
  ScriptedInput input([&](const RequestFrame& frame, int) {
    auto* w = std::get_if<request::SessionWrite>(&frame.request);
    if (w && w->session_id == sid("ses_a") && hold_a) {
      return wexl::testing::error_answer(frame, ErrorCode::backpressure, "input queue full");
    }
    return ok(frame);
  });
  auto& client = *input.client;
  ASSERT_TRUE(client.enqueue_terminal_io(request::SessionWrite{sid("ses_a"), {'1'}}));
  ASSERT_TRUE(client.enqueue_terminal_io(request::SessionResize{sid("ses_a"), 100, 30}));
  ASSERT_TRUE(client.enqueue_terminal_io(request::SessionWrite{sid("ses_b"), {'x'}}));
  ASSERT_TRUE(client.enqueue_terminal_io(request::SessionWrite{sid("ses_b"), {'y', 'z'}}));
  ASSERT_TRUE(wexl::testing::wait_until(
      [&] {
        auto got = input.received();
        return std::ranges::count(got, "b:w2") == 1 && std::ranges::count(got, "a:w1") >= 3;
      },
      10000));
  hold_a = false;
  ASSERT_TRUE(
      wexl::testing::wait_until([&] { return std::ranges::count(input.received(), "a:r") == 1; }, 10000));

  auto got = input.received();
  std::vector<std::string> a_requests;
  std::ranges::copy_if(got, std::back_inserter(a_requests),
                       [](const std::string& s) { return s.starts_with("a:"); });
  ASSERT_GE(a_requests.size(), 3u);
  EXPECT_EQ(a_requests.back(), "a:r");  // the resize waited behind the held write
  // Every A request before the resize must be a retry of the same 1-byte write; nothing else of
  // A's may slip in between.
  EXPECT_TRUE(std::all_of(a_requests.begin(), a_requests.end() - 1,
                          [](const std::string& s) { return s == "a:w1"; }));
  auto b_done = std::ranges::find(got, "b:w2");
  auto a_resize = std::ranges::find(got, "a:r");
  EXPECT_LT(b_done, a_resize);  // B flowed while A was parked
  EXPECT_EQ(client.dropped_input(), 0u);
}

// A is refused every time. Its write, its resize and its second write are each counted as dropped,
// for a total of 3, and the last of them is given up no sooner than 2 s after the input was
// queued.
TEST(InputThread, ASessionWithoutProgressFor2sIsGivenUpRequestByRequest) {
  ScriptedInput input([&](const RequestFrame& frame, int) {
    auto* w = std::get_if<request::SessionWrite>(&frame.request);
    if (w && w->session_id == sid("ses_b")) return ok(frame);
    return wexl::testing::error_answer(frame, ErrorCode::backpressure, "input queue full");
  });
  auto& client = *input.client;
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(client.enqueue_terminal_io(request::SessionWrite{sid("ses_a"), {'1'}}));
  ASSERT_TRUE(client.enqueue_terminal_io(request::SessionResize{sid("ses_a"), 100, 30}));
  ASSERT_TRUE(client.enqueue_terminal_io(request::SessionWrite{sid("ses_a"), {'2', '3'}}));
  ASSERT_TRUE(client.enqueue_terminal_io(request::SessionWrite{sid("ses_b"), {'x'}}));
  ASSERT_TRUE(wexl::testing::wait_until([&] { return client.dropped_input() == 3; }, 20000));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 2s);
  auto got = input.received();
  EXPECT_EQ(std::ranges::count(got, "b:w1"), 1);
  EXPECT_EQ(std::ranges::count(got, "a:r"), 0);   // never sent ahead of the held write
  EXPECT_GE(std::ranges::count(got, "a:w1"), 5);  // retried with growing pauses meanwhile
}

// The three cases differ in what is resent after a connection breaks. A write the daemon read
// before hanging up is not resent; a resize read the same way is resent, which gives two copies.
// None of the cases counts anything as dropped.
TEST(InputThread, ABrokenConnectionResendsOnlyWhatNeverLeft) {
  // Request n (counted over all connections) is answered as the table says.
  struct Case {
    const char* name;
    Request second;
    ServerReply::Kind first_reply;   // how the first request's connection ends
    ServerReply::Kind second_reply;  // the first time the second request arrives
    size_t copies_of_second;
    uint64_t dropped;
  };
  const Case cases[] = {
      // It may have been acted on: neither sent again nor counted as dropped.
      {"write read then hung up", request::SessionWrite{sid("ses_a"), {'2', '2'}},
       ServerReply::Kind::answer, ServerReply::Kind::close, 1, 0},
      {"write to a peer already gone", request::SessionWrite{sid("ses_a"), {'2', '2'}},
       ServerReply::Kind::answer_then_close, ServerReply::Kind::answer, 1, 0},
      {"resize read then hung up", request::SessionResize{sid("ses_a"), 90, 20},
       ServerReply::Kind::answer, ServerReply::Kind::close, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> seen{0};
    ScriptedInput input([&](const RequestFrame& frame, int) {
      int n = ++seen;
      ServerReply reply = ok(frame);
      if (n == 1) reply.kind = c.first_reply;
      if (n == 2) reply.kind = c.second_reply;
      return reply;
    });
    auto& client = *input.client;
    ASSERT_TRUE(client.enqueue_terminal_io(request::SessionWrite{sid("ses_a"), {'1'}}));
    ASSERT_TRUE(input.received_count(1));
    // Waiting for the server to close the first connection makes sure the second request leaves on
    // a new connection, not on the one that is going away.
    if (c.first_reply == ServerReply::Kind::answer_then_close) {
      ASSERT_TRUE(wexl::testing::wait_until([&] { return input.server.closed_by_server() == 1; }, 10000));
    }
    ASSERT_TRUE(client.enqueue_terminal_io(c.second));
    ASSERT_TRUE(client.enqueue_terminal_io(request::SessionWrite{sid("ses_a"), {'3'}}));
    // Both '1' and '3' are 1-byte writes, so two "a:w1" labels mean the last request has arrived
    // and nothing is left in flight.
    ASSERT_TRUE(wexl::testing::wait_until(
        [&] { return std::ranges::count(input.received(), "a:w1") == 2; }, 10000));  // '1', '3'
    auto got = input.received();
    // A throwaway frame runs the expected request through the same format the server's frames are
    // described in.
    auto second = describe(RequestFrame{1, 1, std::nullopt, c.second});
    EXPECT_EQ(static_cast<size_t>(std::ranges::count(got, second)), c.copies_of_second);
    EXPECT_EQ(client.dropped_input(), c.dropped);
  }
}

// The input loop on a thread of its own against a scripted daemon that holds the answer to the
// first write of session A until released, with a short answer time-out and a small lane.
// `processed` records the writes the daemon acted on, in the order it acted, as "a:1".
class HeldAnswer {
 public:
  // A's lane parks at most 4 requests, and a request with no answer for 1000 ms lets other
  // sessions move on.
  static constexpr InputThreadLimits kLimits{.parked_requests = 4,
                                             .answer_timeout = std::chrono::milliseconds(1000)};

  // Only the first arrival of "a:1" is held, through `held_once_`, so a resend is answered at
  // once. A held refusal is not recorded in `processed_`, because the daemon did not act on it.
  explicit HeldAnswer(ServerReply::Kind held_reply, bool held_refused)
      : paths_(WexlPaths::from_root(dir_.path())),
        server_(paths_.socket_path,
                [this, held_reply, held_refused](const RequestFrame& frame, int) {
                  std::string what = bytes_of(frame);
                  ServerReply reply = ok(frame);
                  if (what == "a:1" && !held_once_.exchange(true)) {
                    std::unique_lock lock(mu_);
                    released_cv_.wait(lock, [&] { return released_; });
                    if (held_refused) {
                      return wexl::testing::error_answer(frame, ErrorCode::backpressure, "full");
                    }
                    reply.kind = held_reply;
                  }
                  std::lock_guard lock(mu_);
                  processed_.push_back(what);
                  return reply;
                }),
        thread_([this] {
          run_input_loop(queue_, {paths_, std::nullopt}, dropped_, kLimits);
        }) {}

  // Releasing first lets a script call blocked on the hold return. Closing the queue then ends the
  // loop, so the join can finish.
  ~HeldAnswer() {
    release();
    queue_.close();
    thread_.join();
  }

  // A failed ASSERT here returns only from `type`; the calling test goes on running.
  void type(const char* session, char byte) {
    ASSERT_TRUE(queue_.try_put(request::SessionWrite{sid(session), {static_cast<uint8_t>(byte)}}));
  }
  void release() {
    std::lock_guard lock(mu_);
    released_ = true;
    released_cv_.notify_all();
  }
  std::vector<std::string> processed() {
    std::lock_guard lock(mu_);
    return processed_;
  }
  // Counts every arrival, resends included, whereas `processed` holds only what the daemon acted
  // on.
  size_t times_received(const std::string& what) const {
    auto frames = server_.received();
    return std::ranges::count_if(frames,
                                 [&](const RequestFrame& f) { return bytes_of(f) == what; });
  }
  uint64_t dropped() const { return dropped_.load(); }

 private:
  // Labels a write as session and content, for example "a:1"; multi-byte writes are kept as their
  // text.
  static std::string bytes_of(const RequestFrame& frame) {
    auto* w = std::get_if<request::SessionWrite>(&frame.request);
    if (!w) return "other";
    return w->session_id.str().substr(4) + ":" + std::string(w->bytes.begin(), w->bytes.end());
  }

  wexl::testing::TempDir dir_;
  WexlPaths paths_;
  std::mutex mu_;  // guards released_, processed_
  std::condition_variable released_cv_;
  bool released_ = false;
  std::vector<std::string> processed_;
  std::atomic<bool> held_once_{false};
  wexl::testing::LineServer server_;
  InputQueue queue_;
  std::atomic<uint64_t> dropped_{0};
  std::thread thread_;
};

// In every case the daemon must act on A's input exactly once per accepted write, in typing order.
// Only a late refusal leads to a second copy of the held write.
TEST(InputThread, InputFollowingAnUnansweredWriteWaitsForItsFateAndIsNeverReordered) {
  struct Case {
    const char* name;
    ServerReply::Kind held_reply;  // how the held exchange ends once released
    bool held_refused;             // the late answer is `backpressure`: the write is sent again
    size_t copies_of_held;
  };
  const Case cases[] = {
      {"late answer", ServerReply::Kind::answer, false, 1},
      {"hung up without answer", ServerReply::Kind::close, false, 1},
      {"late refusal", ServerReply::Kind::answer, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeldAnswer daemon(c.held_reply, c.held_refused);
    daemon.type("ses_a", '1');
    // B waits behind A's exchange until its answer time-out, then flows on another connection.
    daemon.type("ses_b", 'x');
    ASSERT_TRUE(wexl::testing::wait_until(
        [&] { return std::ranges::count(daemon.processed(), "b:x") == 1; }, 20000));
    // A's later input waits in its lane of 4; what does not fit never leaves and is counted.
    for (char byte : {'2', '3', '4', '5', '6', '7'}) daemon.type("ses_a", byte);
    ASSERT_TRUE(wexl::testing::wait_until([&] { return daemon.dropped() == 2; }, 20000));
    EXPECT_EQ(daemon.times_received("a:2"), 0u);  // nothing overtook the held write
    daemon.release();
    ASSERT_TRUE(wexl::testing::wait_until(
        [&] { return std::ranges::count(daemon.processed(), "a:5") == 1; }, 20000));

    std::vector<std::string> a_processed;
    std::ranges::copy_if(daemon.processed(), std::back_inserter(a_processed),
                         [](const std::string& s) { return s.starts_with("a:"); });
    EXPECT_EQ(a_processed, (std::vector<std::string>{"a:1", "a:2", "a:3", "a:4", "a:5"}));
    EXPECT_EQ(daemon.times_received("a:1"), c.copies_of_held);
    for (const char* later : {"a:2", "a:3", "a:4", "a:5"}) {
      EXPECT_EQ(daemon.times_received(later), 1u) << later;
    }
    for (const char* never : {"a:6", "a:7"}) EXPECT_EQ(daemon.times_received(never), 0u);
    EXPECT_EQ(daemon.dropped(), 2u);
  }
}

// A real daemon runs /bin/sh with HOME set to a temp directory. The file "expected" holds the same
// 200000 bytes as the paste, for `cmp` to compare.
TEST(InputThread, APasteReachesARealShellWholeAndInOrder) {
  wexl::testing::DaemonHome home;
  wexl::testing::TempDir work;
  ASSERT_TRUE(home.start_daemon(wexl::testing::wexl_binary(),
                                {.env = {"SHELL=/bin/sh", "HOME=" + work.path().string()}}));
  auto paths = WexlPaths::from_root(home.root());
  std::optional<UiRpcClient> client = UiRpcClient(paths, {wexl::testing::wexl_binary(), nullptr});
  auto launched =
      client->call(request::TermNew{"hst_local", work.path().string()}, IdempotencyKey::generate());
  ASSERT_TRUE(launched) << error_text(launched.error());
  SessionId session = std::get<response_data::Session>(*launched).value.id;

  auto paste = pattern(200000);
  auto expected_file = work.write("expected", std::string(paste.begin(), paste.end()));
  auto output_has = [&](const std::string& marker) {
    auto read = client->call(request::SessionRead{session, 65536, false});
    return read &&
           std::get<response_data::SessionOutput>(*read).text.find(marker) != std::string::npos;
  };
  auto type = [&](const std::string& text) {
    return client->enqueue_terminal_io(
        request::SessionWrite{session, std::vector<uint8_t>(text.begin(), text.end())});
  };
  // The markers are printed joined, so the echo of the typed line never matches them.
  ASSERT_TRUE(type("stty raw -echo -iexten; echo READY''_1; head -c 200000 | cmp - '" +
                   expected_file.string() + "' && echo SAME''_OK || echo DIFF''_BAD\n"));
  ASSERT_TRUE(wexl::testing::wait_until([&] { return output_has("READY_1"); }, 20000));
  // The whole paste goes in one enqueue, so it is the input thread that cuts it into chunks.
  ASSERT_TRUE(client->enqueue_terminal_io(request::SessionWrite{session, paste}));
  ASSERT_TRUE(
      wexl::testing::wait_until([&] { return output_has("SAME_OK") || output_has("DIFF_BAD"); }, 30000));
  EXPECT_TRUE(output_has("SAME_OK"));
  EXPECT_EQ(client->dropped_input(), 0u);

  // Same shutdown as ScriptedInput: take the done handle, reset the client, then wait for the
  // input thread to end.
  auto done = client->input_thread_done();
  client.reset();
  EXPECT_TRUE(done->wait(20s));
}

}  // namespace
}  // namespace wexl::ui
