// The event pump on a hand-driven executor: turns run when something arrives and never
// otherwise, what one turn takes and in which order, what it resyncs and reports, and a paced
// flood that reaches a real pane byte for byte.

#include "ui/app/event_pump.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/test_ids.h"
#include "tests/term/screen_text.h"
#include "tests/ui/app/link_test_util.h"
#include "ui/kit/entity.h"
#include "ui/pane/terminal_pane_view.h"

namespace wexl::ui {
namespace {

using testing::sid;

using wexl::testing::RecordingSink;

daemon_event::PtyOutput output(const SessionId& session, size_t bytes, uint64_t end = 0) {
  return {session, end, std::vector<uint8_t>(bytes, 'x')};
}

bool is_output(const DaemonEvent& e) { return std::holds_alternative<daemon_event::PtyOutput>(e); }

// The pump hung on its channels; turns are run by hand, one at a time or until none is left.
struct PumpFixture {
  PumpFixture() {
    std::weak_ptr<RecordingSink> weak = sink;
    pump = spawn_event_pump(
        executor, channels, [this] { return dropped_input.load(); },
        SinkAccess{[weak] { return !weak.expired(); },
                   [this, weak](const std::function<void(EventSink&)>& apply) {
                     auto s = weak.lock();
                     if (!s) return false;
                     ++s->updates;
                     const size_t before = s->events.size();
                     apply(*s);
                     turns.push_back({before, s->events.size()});
                     return true;
                   }});
  }
  // Runs every turn the doorbell posted, and the turns those post, until none is left.
  size_t run() { return executor->run_until_idle(); }
  size_t output_events() const { return std::ranges::count_if(sink->events, is_output); }

  std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
  std::shared_ptr<EventChannels> channels = std::make_shared<EventChannels>();
  EventStreamCallbacks put = channels->callbacks(channels);
  std::atomic<uint64_t> dropped_input{0};
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::vector<std::pair<size_t, size_t>> turns;  // the events each update applied: [from, to)
  std::shared_ptr<EventPump> pump;
};

TEST(EventPump, NothingArrivingRunsNoTurnAndOneArrivalRunsOneAtOnce) {
  PumpFixture pump;
  EXPECT_EQ(pump.run(), 0u);
  pump.executor->advance(std::chrono::hours(1));  // no timer is waiting either
  EXPECT_EQ(pump.pump->turns(), 0u);

  // However many arrive before the UI thread is free, they ring for one turn.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(pump.put.on_event(output(sid("ses_a"), 10, i + 1)));
  EXPECT_EQ(pump.run(), 1u);
  EXPECT_EQ(pump.output_events(), 5u);
  EXPECT_EQ(pump.pump->turns(), 1u);

  pump.executor->advance(std::chrono::hours(1));
  EXPECT_EQ(pump.pump->turns(), 1u);
  EXPECT_EQ(pump.sink->updates, 1);
}

TEST(EventPump, OutputIsAppliedWithin64KiBATurnTheCrossingEventIncluded) {
  struct Case {
    const char* name;
    size_t events;
    size_t bytes_each;
    std::vector<size_t> applied_by_turn;
  };
  const Case cases[] = {
      {"100 KiB in 4 KiB events", 25, 4096, {16, 9}},
      {"one 100 KiB event", 1, 100 * 1024, {1}},
      {"a crossing event", 3, 40000, {2, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PumpFixture pump;
    for (size_t i = 0; i < c.events; ++i) {
      ASSERT_TRUE(pump.put.on_event(output(sid("ses_a"), c.bytes_each, i + 1)));
    }
    pump.run();  // each turn that leaves output waiting posts the next
    std::vector<size_t> applied;
    for (auto [from, to] : pump.turns) applied.push_back(to - from);
    EXPECT_EQ(applied, c.applied_by_turn);
    for (size_t i = 0; i < pump.sink->events.size(); ++i) {
      EXPECT_EQ(std::get<daemon_event::PtyOutput>(pump.sink->events[i]).end_offset, i + 1);
    }
  }
}

TEST(EventPump, ControlItemsComeFirstInEveryTurnAndInOrder) {
  PumpFixture pump;
  ASSERT_TRUE(pump.put.on_event(output(sid("ses_a"), 10)));
  ASSERT_TRUE(pump.put.on_status(std::string("Daemon disconnected — reconnecting…")));
  ASSERT_TRUE(pump.put.on_status(std::nullopt));
  ASSERT_TRUE(pump.put.on_snapshot(WorkspaceSnapshot{.seq = 7}));
  ASSERT_TRUE(pump.put.on_event(daemon_event::SessionClosed{sid("ses_a")}));
  pump.run();
  EXPECT_EQ(pump.sink->statuses, (std::vector<std::optional<std::string>>{
                                     "Daemon disconnected — reconnecting…", std::nullopt}));
  ASSERT_EQ(pump.sink->events.size(), 3u);
  EXPECT_EQ(std::get<WorkspaceSnapshot>(pump.sink->events[0]).seq, 7);
  EXPECT_TRUE(std::holds_alternative<daemon_event::SessionClosed>(pump.sink->events[1]));
  EXPECT_TRUE(is_output(pump.sink->events[2]));
  EXPECT_EQ(pump.sink->updates, 1);

  // A flood with control items arriving between turns: each turn applies its control items
  // before any of its output, and the output keeps its order across turns.
  PumpFixture flood;
  uint64_t end = 0;
  for (int round = 0; round < 20; ++round) {
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(flood.put.on_event(output(sid("ses_a"), 4096, ++end)));
    ASSERT_TRUE(flood.put.on_event(daemon_event::SessionClosed{sid("ses_b")}));
    flood.executor->run_until_idle();
  }
  ASSERT_GT(flood.turns.size(), 20u);
  uint64_t expected_end = 0;
  for (auto [from, to] : flood.turns) {
    bool output_seen = false;
    for (size_t i = from; i < to; ++i) {
      const DaemonEvent& e = flood.sink->events[i];
      if (is_output(e)) {
        output_seen = true;
        EXPECT_EQ(std::get<daemon_event::PtyOutput>(e).end_offset, ++expected_end);
      } else {
        EXPECT_FALSE(output_seen) << "a control item after output in one turn";
      }
    }
  }
  EXPECT_EQ(expected_end, end);
}

TEST(EventPump, AFullOutputChannelGivesOneResyncPerSessionWithAPane) {
  PumpFixture pump;
  pump.sink->panes = {sid("ses_a"), sid("ses_b")};
  pump.sink->resyncing = {sid("ses_b")};
  // Nothing runs the UI thread while these arrive: the window has fallen behind.
  for (int i = 0; i < 2100; ++i) ASSERT_TRUE(pump.put.on_event(output(sid("ses_a"), 1)));
  ASSERT_TRUE(pump.put.on_event(output(sid("ses_b"), 1)));  // pane already resyncing
  ASSERT_TRUE(pump.put.on_event(output(sid("ses_c"), 1)));  // no pane
  pump.run();
  EXPECT_EQ(pump.sink->resyncs, (std::vector<SessionId>{sid("ses_a")}));
  // The resync in flight learns of the loss, so it fetches again.
  EXPECT_EQ(pump.sink->lost_while_resyncing, (std::vector<SessionId>{sid("ses_b")}));
  EXPECT_EQ(pump.output_events(), 2048u);
  ASSERT_TRUE(pump.put.on_event(output(sid("ses_a"), 1)));
  pump.run();
  EXPECT_EQ(pump.sink->resyncs.size(), 1u);
}

TEST(EventPump, ARiseOfDroppedInputIsReportedOnceAtTheNextTurn) {
  PumpFixture pump;
  pump.dropped_input = 3;
  ASSERT_TRUE(pump.put.on_event(output(sid("ses_a"), 1)));
  pump.run();
  ASSERT_TRUE(pump.put.on_event(output(sid("ses_a"), 1)));
  pump.run();
  EXPECT_EQ(pump.sink->statuses,
            (std::vector<std::optional<std::string>>{std::string(kInputDroppedStatus)}));
  EXPECT_EQ(pump.sink->drops_reported, 3u);
  pump.dropped_input = 4;
  ASSERT_TRUE(pump.put.on_status(std::nullopt));
  pump.run();
  EXPECT_EQ(pump.sink->statuses.size(), 3u);  // the status that arrived, then the report
  EXPECT_EQ(pump.sink->statuses.back(), std::string(kInputDroppedStatus));
}

TEST(EventPump, AGoneViewEndsThePumpAndTheStreamAtTheNextArrival) {
  PumpFixture pump;
  pump.sink.reset();
  EXPECT_TRUE(pump.put.on_status(std::nullopt));  // rings; the turn finds the view gone
  pump.run();
  EXPECT_FALSE(pump.put.on_status(std::nullopt));
  EXPECT_FALSE(pump.put.on_event(output(sid("ses_a"), 1)));
  EXPECT_EQ(pump.run(), 0u);
  pump.executor->advance(std::chrono::milliseconds(100));  // nothing is scheduled any more
}

// Feeds output into one real pane, as the window's sink does.
class PaneSink : public EventSink {
 public:
  explicit PaneSink(Entity<TerminalPaneView> pane) : pane_(std::move(pane)) {}
  void set_status(std::optional<std::string>) override {}
  void apply_daemon_event(DaemonEvent event) override {
    auto* out = std::get_if<daemon_event::PtyOutput>(&event);
    if (!out) return;
    if (out->end_offset != last_end_ + out->bytes.size()) ++gaps;
    last_end_ = out->end_offset;
    bool gap = pane_.update([&](TerminalPaneView& p, TerminalPaneView::Cx& cx) {
      return p.push_bytes_at_offset(out->bytes, out->end_offset, cx);
    });
    if (gap) ++resyncs;
  }
  bool wants_resync(const SessionId&) override { return true; }
  void resync_pane(const SessionId&) override { ++resyncs; }
  uint64_t input_drops_reported() override { return 0; }
  void set_input_drops_reported(uint64_t) override {}

  int gaps = 0;
  int resyncs = 0;

 private:
  Entity<TerminalPaneView> pane_;
  uint64_t last_end_ = 0;
};

TEST(EventPump, TwentyMegabytesOfPacedOutputReachThePaneWhole) {
  auto executor = std::make_shared<ManualExecutor>();
  App app(executor, std::make_shared<BackgroundExecutor>());
  const SessionId session = sid("ses_flood");
  auto pane = Entity<TerminalPaneView>::create(
      app,
      TerminalPaneView(session, "Shell", [](Request) { return true; }, {.cols = 100, .rows = 30}));
  auto sink = std::make_shared<PaneSink>(pane);
  auto channels = std::make_shared<EventChannels>();
  auto pump = spawn_event_pump(
      executor, channels, [] { return uint64_t{0}; },
      SinkAccess{[] { return true; },
                 [sink](const std::function<void(EventSink&)>& apply) {
                   apply(*sink);
                   return true;
                 }});
  auto put = channels->callbacks(channels);
  term::termtest::TestTerm reference(100, 30);

  // Lines of varying length with colour, in chunks that do not respect line ends; each round
  // fills a quarter of the channel's slots, so every round takes the pump many turns.
  constexpr size_t kTotal = 20u << 20;
  constexpr size_t kChunk = 4000;
  std::string pending;
  uint64_t offset = 0;
  uint64_t line = 0;
  size_t rounds = 0;
  while (offset < kTotal) {
    for (size_t slot = 0; slot < EventChannels::kOutputSlots / 4 && offset < kTotal; ++slot) {
      while (pending.size() < kChunk) {
        ++line;
        pending += "\x1b[3" + std::to_string(line % 8) + "m" + std::to_string(line) + "\x1b[0m " +
                   std::string(line % 90, char('a' + line % 26)) + "\r\n";
      }
      std::string chunk = pending.substr(0, kChunk);
      pending.erase(0, kChunk);
      offset += chunk.size();
      reference.feed(chunk);
      ASSERT_TRUE(put.on_event(daemon_event::PtyOutput{
          session, offset, std::vector<uint8_t>(chunk.begin(), chunk.end())}));
    }
    executor->run_until_idle();
    ++rounds;
  }
  EXPECT_GT(pump->turns(), rounds * 8);  // a round is more than one turn's budget
  EXPECT_EQ(sink->gaps, 0);
  EXPECT_EQ(sink->resyncs, 0);
  EXPECT_TRUE(channels->take_dropped().empty());
  const TerminalPaneView& view = pane.read();
  EXPECT_EQ(view.applied_offset(), offset);
  EXPECT_FALSE(view.resyncing);
  auto pane_lines =
      view.terminal()->with([](const term::Terminal& t) { return term::termtest::all_lines(t); });
  auto expected = term::termtest::all_lines(reference.term);
  EXPECT_EQ(pane_lines.size(), expected.size());
  EXPECT_TRUE(pane_lines == expected);
  EXPECT_EQ(executor->run_until_idle(), 0u);
}

}  // namespace
}  // namespace wexl::ui
