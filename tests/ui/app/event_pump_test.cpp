// The event pump on a hand-driven executor: what one tick takes, in which order, what it
// resyncs and reports, and that an idle tick leaves the view alone.

#include "ui/app/event_pump.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/test_ids.h"
#include "tests/ui/app/link_test_util.h"

namespace wexl::ui {
namespace {

using testing::sid;

using wexl::testing::RecordingSink;

daemon_event::PtyOutput output(const SessionId& session, size_t bytes, uint64_t end = 0) {
  return {session, end, std::vector<uint8_t>(bytes, 'x')};
}

struct PumpFixture {
  PumpFixture() {
    spawn_event_pump(
        executor, channels, [this] { return dropped_input.load(); }, wexl::testing::sink_access(sink));
  }
  void tick() { executor->advance(kPumpPeriod); }
  size_t output_events() const {
    return std::ranges::count_if(sink->events, [](const DaemonEvent& e) {
      return std::holds_alternative<daemon_event::PtyOutput>(e);
    });
  }

  std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
  std::shared_ptr<EventChannels> channels = std::make_shared<EventChannels>();
  EventStreamCallbacks put = channels->callbacks(channels);
  std::atomic<uint64_t> dropped_input{0};
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
};

TEST(EventPump, OutputIsAppliedWithin64KiBATickTheCrossingEventIncluded) {
  struct Case {
    const char* name;
    size_t events;
    size_t bytes_each;
    std::vector<size_t> applied_after_each_tick;
  };
  const Case cases[] = {
      {"100 KiB in 4 KiB events", 25, 4096, {16, 25}},
      {"one 100 KiB event", 1, 100 * 1024, {1}},
      {"a crossing event", 3, 40000, {2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PumpFixture pump;
    for (size_t i = 0; i < c.events; ++i) {
      ASSERT_TRUE(pump.put.on_event(output(sid("ses_a"), c.bytes_each, i + 1)));
    }
    for (size_t applied : c.applied_after_each_tick) {
      pump.tick();
      EXPECT_EQ(pump.output_events(), applied);
    }
    for (size_t i = 0; i < pump.sink->events.size(); ++i) {
      EXPECT_EQ(std::get<daemon_event::PtyOutput>(pump.sink->events[i]).end_offset, i + 1);
    }
  }
}

TEST(EventPump, ControlItemsComeFirstAndInOrder) {
  PumpFixture pump;
  ASSERT_TRUE(pump.put.on_event(output(sid("ses_a"), 10)));
  ASSERT_TRUE(pump.put.on_status(std::string("Daemon disconnected — reconnecting…")));
  ASSERT_TRUE(pump.put.on_status(std::nullopt));
  ASSERT_TRUE(pump.put.on_snapshot(WorkspaceSnapshot{.seq = 7}));
  ASSERT_TRUE(pump.put.on_event(daemon_event::SessionClosed{sid("ses_a")}));
  pump.tick();
  EXPECT_EQ(pump.sink->statuses, (std::vector<std::optional<std::string>>{
                                     "Daemon disconnected — reconnecting…", std::nullopt}));
  ASSERT_EQ(pump.sink->events.size(), 3u);
  EXPECT_EQ(std::get<WorkspaceSnapshot>(pump.sink->events[0]).seq, 7);
  EXPECT_TRUE(std::holds_alternative<daemon_event::SessionClosed>(pump.sink->events[1]));
  EXPECT_TRUE(std::holds_alternative<daemon_event::PtyOutput>(pump.sink->events[2]));
  EXPECT_EQ(pump.sink->updates, 1);
}

TEST(EventPump, AFullOutputChannelGivesOneResyncPerSessionWithAnIdlePane) {
  PumpFixture pump;
  pump.sink->panes = {sid("ses_a"), sid("ses_b")};
  pump.sink->resyncing = {sid("ses_b")};
  for (int i = 0; i < 2100; ++i) ASSERT_TRUE(pump.put.on_event(output(sid("ses_a"), 1)));
  ASSERT_TRUE(pump.put.on_event(output(sid("ses_b"), 1)));  // pane already resyncing
  ASSERT_TRUE(pump.put.on_event(output(sid("ses_c"), 1)));  // no pane
  pump.tick();
  EXPECT_EQ(pump.sink->resyncs, (std::vector<SessionId>{sid("ses_a")}));
  EXPECT_EQ(pump.output_events(), 2048u);
  pump.tick();
  EXPECT_EQ(pump.sink->resyncs.size(), 1u);
}

TEST(EventPump, ARiseOfDroppedInputIsReportedOnce) {
  PumpFixture pump;
  pump.dropped_input = 3;
  pump.tick();
  pump.tick();
  EXPECT_EQ(pump.sink->statuses,
            (std::vector<std::optional<std::string>>{std::string(kInputDroppedStatus)}));
  EXPECT_EQ(pump.sink->drops_reported, 3u);
  pump.dropped_input = 4;
  pump.tick();
  EXPECT_EQ(pump.sink->statuses.size(), 2u);
}

TEST(EventPump, AnIdleTickTouchesNothingAndAGoneViewEndsThePumpAndTheStream) {
  PumpFixture pump;
  for (int i = 0; i < 5; ++i) pump.tick();
  EXPECT_EQ(pump.sink->updates, 0);

  pump.sink.reset();
  pump.tick();
  EXPECT_FALSE(pump.put.on_status(std::nullopt));
  EXPECT_FALSE(pump.put.on_event(output(sid("ses_a"), 1)));
  EXPECT_EQ(pump.executor->run_until_idle(), 0u);
  pump.executor->advance(std::chrono::milliseconds(100));  // nothing is scheduled any more
}

}  // namespace
}  // namespace wexl::ui
