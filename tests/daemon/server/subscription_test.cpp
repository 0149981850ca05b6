// Event subscriptions over real connections of an in-process daemon state: the snapshot and the
// events after it arrive exactly once, a subscriber that stops reading loses only its own
// subscription, and a hang-up removes the subscriber.

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <thread>
#include <vector>

#include "daemon/handlers/dispatcher.h"
#include "proto/text_bounds.h"
#include "tests/daemon/state_fixture.h"
#include "tests/daemon/store_test_util.h"

namespace wexl {
namespace {

using testing::StateFixture;

// An event whose session is numbered by its title; `bulk` control bytes in its directory make
// it some six times as long on the wire.
DaemonEvent numbered_event(int i, size_t bulk = 0) {
  auto session = testing::sample_session("ses_events", 1);
  session.title = std::to_string(i) + std::string(16, 'x');
  if (bulk > 0) session.cwd = std::string(bulk, '\x01');
  return DaemonEvent(session);
}

int event_number(const EventFrame& frame) {
  return std::stoi(std::get<SessionSummary>(frame.payload).title);
}

// Captures the log lines written while it lives.
class LogCapture {
 public:
  LogCapture() : previous_(spdlog::default_logger()) {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(lines_);
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", sink));
  }
  ~LogCapture() { spdlog::set_default_logger(previous_); }
  std::string text() {
    spdlog::default_logger()->flush();
    return lines_.str();
  }

 private:
  std::ostringstream lines_;
  std::shared_ptr<spdlog::logger> previous_;
};

TEST(Subscription, SnapshotThenEveryLaterEventExactlyOnceWithoutGap) {
  StateFixture fixture;
  auto state = fixture.state();
  constexpr int kEvents = 300;
  std::atomic<int> emitted{0};
  std::thread publisher([&] {
    for (int i = 1; i <= kEvents; ++i) {
      {
        auto db = state->lock_db();
        state->emit_event(*db, numbered_event(i));
      }
      emitted = i;
      if (i % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });

  // Subscribers arrive while events are being logged.
  std::vector<std::pair<int64_t, std::vector<int64_t>>> seen;
  std::vector<std::thread> readers;
  std::mutex seen_mutex;  // guards seen
  for (int start : {0, 40, 120, 250}) {
    while (emitted < start) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto subscribed = DaemonClient::subscribe(fixture.connect(), false, 0);
    ASSERT_TRUE(subscribed) << error_text(subscribed.error());
    readers.emplace_back(
        [&, sub = std::make_shared<std::pair<WorkspaceSnapshot, EventSubscription>>(
                *std::move(subscribed))] {
          std::vector<int64_t> seqs;
          int64_t last = sub->first.seq;
          while (last < kEvents) {
            auto frame = sub->second.next_event();
            if (!frame) break;
            seqs.push_back(frame->seq);
            last = frame->seq;
          }
          std::lock_guard lock(seen_mutex);
          seen.emplace_back(sub->first.seq, std::move(seqs));
        });
  }
  publisher.join();
  for (auto& reader : readers) reader.join();

  ASSERT_EQ(seen.size(), 4u);
  for (const auto& [snapshot_seq, seqs] : seen) {
    SCOPED_TRACE(snapshot_seq);
    ASSERT_EQ(seqs.size(), static_cast<size_t>(kEvents - snapshot_seq));
    for (size_t i = 0; i < seqs.size(); ++i) EXPECT_EQ(seqs[i], snapshot_seq + 1 + int64_t(i));
  }
}

TEST(Subscription, StuckSubscriberIsDisconnectedWhileOthersKeepReceiving) {
  LogCapture log;
  StateFixture fixture;
  auto state = fixture.state();
  auto stuck = DaemonClient::subscribe(fixture.connect(true), false, 0);
  ASSERT_TRUE(stuck);
  auto reading = DaemonClient::subscribe(fixture.connect(), true, 0);
  ASSERT_TRUE(reading);

  // Large events fill the stuck client's socket within a few frames; its control queue then
  // fills, and the next publish drops it. How many events that takes depends on how many the
  // send loop had gathered into its batch (up to 512 KiB) before its write blocked, so events go
  // on until the drop is logged. The reading subscriber is kept pace with.
  const std::string dropped = "control queue full; disconnecting subscriber (subscriber=1)";
  int published = 0;
  while (log.text().find(dropped) == std::string::npos) {
    ASSERT_LT(published, 2000) << "the stuck subscriber was never dropped\n" << log.text();
    ++published;
    state->publish_event(EventFrame{0, numbered_event(published, kMaxPathBytes)});
    auto frame = reading->second.next_event();
    ASSERT_TRUE(frame) << "reading subscriber lost at event " << published;
    ASSERT_EQ(event_number(*frame), published);
  }
  EXPECT_TRUE(state->has_ui_subscriber());

  // The stuck client now reads on: a prefix of the events in order, then the end of the stream.
  int expected = 1;
  while (auto frame = stuck->second.next_event()) {
    ASSERT_EQ(event_number(*frame), expected);
    ++expected;
  }
  // At least the full queue that the drop found: what was queued still goes out. Exactly that
  // when the send loop had not run before the queue filled (a loaded machine).
  EXPECT_GE(expected - 1, static_cast<int>(kControlQueueCapacity));
  EXPECT_LE(expected, published);  // the event that found the queue full never reached it
}

TEST(Subscription, HangUpRemovesTheSubscriber) {
  StateFixture fixture;
  auto state = fixture.state();
  {
    auto subscribed = DaemonClient::subscribe(fixture.connect(), true, 0);
    ASSERT_TRUE(subscribed);
    EXPECT_TRUE(state->has_ui_subscriber());
  }
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (state->has_ui_subscriber() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_FALSE(state->has_ui_subscriber());
}

TEST(Subscription, UnloggedEventsAreAlwaysDeliveredAndOutputFollowsControl) {
  StateFixture fixture;
  auto state = fixture.state();
  {
    auto db = state->lock_db();
    state->emit_event(*db, numbered_event(1));
  }
  auto subscribed = DaemonClient::subscribe(fixture.connect(), false, 1000);
  ASSERT_TRUE(subscribed);
  EXPECT_EQ(subscribed->first.seq, 1);
  // A queued copy of an event the snapshot holds would be skipped; seq 0 never is.
  state->publish_event(EventFrame{1, numbered_event(1)});
  state->publish_event(EventFrame{0, numbered_event(2)});
  state->publish_output(
      EventFrame{0, daemon_event::PtyOutput{*SessionId::parse("ses_o"), 3, {1, 2, 3}}});
  auto first = subscribed->second.next_event();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->seq, 0);
  EXPECT_EQ(event_number(*first), 2);
  auto second = subscribed->second.next_event();
  ASSERT_TRUE(second);
  EXPECT_TRUE(std::holds_alternative<daemon_event::PtyOutput>(second->payload));
}

TEST(Dispatcher, AnswersItsOwnOperationsAndFramesEveryOutcome) {
  StateFixture fixture;
  auto state = fixture.state();
  auto run = [&](Request request, uint64_t id = 9) {
    return handle_request(state, RequestFrame{1, id, std::nullopt, std::move(request)});
  };

  auto subscribe = run(request::Subscribe{});
  EXPECT_EQ(subscribe.request_id, 9u);
  EXPECT_FALSE(subscribe.ok);
  EXPECT_EQ(subscribe.error,
            make_error(ErrorCode::invalid_argument, "unexpected subscribe frame", false));
  EXPECT_FALSE(subscribe.data);

  {
    // Ping needs no lock.
    auto db = state->lock_db();
    auto pong = run(request::Ping{}, 4);
    EXPECT_TRUE(pong.ok);
    EXPECT_EQ(pong.request_id, 4u);
  }

  // One account of each kind, so that the kind filter has something to keep and to drop.
  auto model = testing::sample_account("acc_model", "claude:work");
  AccountSummary compute;
  compute.id = *AccountId::parse("acc_compute");
  compute.kind = AccountKind::compute;
  compute.provider = AccountProvider::ssh;
  compute.alias = "ssh:box";
  {
    auto db = state->lock_db();
    ASSERT_TRUE(db->upsert_account(model));
    ASSERT_TRUE(db->upsert_account(compute));
  }
  auto accounts = [&](std::optional<AccountKind> kind) {
    auto answer = run(request::AccountList{kind});
    EXPECT_TRUE(answer.ok);
    EXPECT_FALSE(answer.error);
    std::vector<std::string> ids;
    if (!answer.data) return ids;
    for (const auto& a : std::get<response_data::Accounts>(*answer.data).value) {
      ids.push_back(a.id.str());
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  EXPECT_EQ(accounts(AccountKind::model), std::vector<std::string>{"acc_model"});
  EXPECT_EQ(accounts(AccountKind::compute), std::vector<std::string>{"acc_compute"});
  EXPECT_EQ(accounts(std::nullopt), (std::vector<std::string>{"acc_compute", "acc_model"}));

  auto login = run(request::AccountLoginSession{"nobody:here"}, 11);
  EXPECT_FALSE(login.ok);
  EXPECT_EQ(login.request_id, 11u);
  EXPECT_FALSE(login.data);
  ASSERT_TRUE(login.error);
  EXPECT_EQ(login.error->code, ErrorCode::not_found);
  EXPECT_EQ(login.error->message, "account 'nobody:here' not found");
}

// Output goes straight to an idle subscriber's connection and through the queue while its send
// loop is busy (where consecutive frames may join); bursts of frames of mixed sizes, interleaved
// with control events, take both ways and must arrive whole, in order and without a gap. Each
// burst waits for the one before to be read, so no queue ever overflows whatever the machine's
// speed.
TEST(Subscription, OutputArrivesInOrderWhetherWrittenStraightOrQueued) {
  StateFixture fixture;
  auto state = fixture.state();
  auto subscribed = DaemonClient::subscribe(fixture.connect(), true, 0);
  ASSERT_TRUE(subscribed);
  const SessionId session = *SessionId::parse("ses_o");
  constexpr int kBursts = 60, kFramesPerBurst = 100;

  std::string published;
  std::vector<uint64_t> burst_ends;
  std::vector<std::vector<uint8_t>> frames;
  for (int burst = 0; burst < kBursts; ++burst) {
    for (int i = 0; i < kFramesPerBurst; ++i) {
      frames.emplace_back(1 + (burst * 37 + i * 101) % 3000,
                          static_cast<uint8_t>('a' + (burst + i) % 26));
      published.append(frames.back().begin(), frames.back().end());
    }
    burst_ends.push_back(published.size());
  }

  std::atomic<uint64_t> read_bytes{0};
  std::atomic<bool> stop{false};
  std::thread publisher([&] {
    uint64_t offset = 0;
    for (int burst = 0; burst < kBursts; ++burst) {
      while (burst > 0 && read_bytes < burst_ends[burst - 1] && !stop) std::this_thread::yield();
      for (int i = 0; i < kFramesPerBurst; ++i) {
        const auto& bytes = frames[burst * kFramesPerBurst + i];
        offset += bytes.size();
        state->publish_output(EventFrame{0, daemon_event::PtyOutput{session, offset, bytes}});
        if (i % 25 == 0) state->publish_event(EventFrame{0, numbered_event(burst * 4 + i / 25)});
      }
    }
  });

  std::string received;
  int next_event = 0, output_frames = 0;
  while (received.size() < published.size()) {
    auto frame = subscribed->second.next_event();
    if (!frame) break;
    if (auto* output = std::get_if<daemon_event::PtyOutput>(&frame->payload)) {
      if (output->end_offset - output->bytes.size() != received.size()) {
        ADD_FAILURE() << "a gap or a reorder at offset " << received.size();
        break;
      }
      received.append(output->bytes.begin(), output->bytes.end());
      read_bytes = received.size();
      // Now and then the reader falls behind, so that frames queue up behind the send loop.
      if (++output_frames % 150 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } else {
      EXPECT_EQ(event_number(*frame), next_event++);
    }
  }
  stop = true;
  publisher.join();
  EXPECT_TRUE(received == published) << "output changed on the way";
}

}  // namespace
}  // namespace wexl
