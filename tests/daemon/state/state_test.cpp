// The shared daemon state: the bookkeeping sets and their guards, publishing to subscribers,
// and the attention worker that writes marks to the database.

#include "daemon/state/state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "daemon/pty/pty.h"
#include "tests/daemon/pty_probe.h"
#include "tests/daemon/state_fixture.h"
#include "tests/daemon/store_test_util.h"

namespace wexl {
namespace {

using testing::DirectSubscriber;
using testing::insert_session;
using testing::StateFixture;

// A sink that ignores every report, for handles whose reports a test does not look at.
struct NullSink : PtyEventSink {
  void on_output(PtyOutputChunk) override {}
  void on_attention(const SessionId&, uint64_t, AttentionState) override {}
  void on_exit(const SessionId&, uint64_t, int32_t) override {}
};

std::shared_ptr<PtyHandle> spawn_sleeper(const SessionId& id, uint64_t token) {
  PtySpawnSpec spec;
  spec.program = "/bin/sleep";
  spec.args = {"30"};
  spec.cwd = "/";
  auto handle = PtyHandle::spawn(id, token, spec, true, std::make_shared<NullSink>());
  if (!handle) return nullptr;
  return std::make_shared<PtyHandle>(*std::move(handle));
}

// The output frames queued for `subscriber`, in order, until none comes for 100 ms.
std::vector<daemon_event::PtyOutput> drain_output(DirectSubscriber& subscriber) {
  std::vector<daemon_event::PtyOutput> got;
  while (auto frame = subscriber.next_output(100)) {
    got.push_back(std::get<daemon_event::PtyOutput>(std::move(frame->payload)));
  }
  return got;
}

std::string text_of(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// A frame of `size` bytes of `fill` of session `s`'s output, ending at `end`.
EventFrame output_frame(const SessionId& s, uint64_t end, size_t size = 1, uint8_t fill = 'x') {
  return EventFrame{0,
                    DaemonEvent(daemon_event::PtyOutput{s, end, std::vector<uint8_t>(size, fill)})};
}

AttentionState stored_attention(DaemonState& state, const SessionId& id) {
  auto db = state.lock_db();
  auto session = db->get_session(id);
  EXPECT_TRUE(session && *session);
  return (session && *session) ? (*session)->attention : AttentionState::idle;
}

TEST(DaemonState, OperationMarksAreKeyedByScopeAndKey) {
  StateFixture fixture;
  auto& state = *fixture.state();
  EXPECT_TRUE(state.try_mark_launching("term_new", "k1"));
  EXPECT_FALSE(state.try_mark_launching("term_new", "k1"));
  EXPECT_TRUE(state.try_mark_launching("agent_new", "k1"));
  state.clear_launching("term_new", "k1");
  EXPECT_TRUE(state.try_mark_launching("term_new", "k1"));
  state.clear_launching("term_new", "absent");
}

TEST(DaemonState, GuardsRemoveOnlyTheirOwnEntries) {
  StateFixture fixture;
  auto state = fixture.state();
  auto host_a = *HostId::parse("hst_ssh_a");
  auto host_b = *HostId::parse("hst_ssh_b");
  {
    auto first = state->register_pending_create(
        {*SessionId::parse("ses_one"), std::nullopt, host_a, "/tmp"});
    {
      auto second = state->register_pending_create(
          {*SessionId::parse("ses_two"), std::nullopt, host_b, "/tmp"});
      EXPECT_TRUE(state->has_pending_create_for(host_a));
      EXPECT_TRUE(state->has_pending_create_for(host_b));
    }
    EXPECT_TRUE(state->has_pending_create_for(host_a));
    EXPECT_FALSE(state->has_pending_create_for(host_b));
  }
  EXPECT_FALSE(state->has_pending_create_for(host_a));

  {
    auto guard = state->begin_teardown(host_a);
    EXPECT_TRUE(state->is_host_tearing_down(host_a));
    EXPECT_FALSE(state->is_host_tearing_down(host_b));
  }
  EXPECT_FALSE(state->is_host_tearing_down(host_a));
}

TEST(DaemonState, FullControlQueueDisconnectsOnlyThatSubscriber) {
  StateFixture fixture;
  auto& state = *fixture.state();
  DirectSubscriber stuck(state, true);
  DirectSubscriber reading(state);
  EXPECT_TRUE(state.has_ui_subscriber());

  auto event = DaemonEvent(daemon_event::EnvVarRemoved{"NAME"});
  for (int i = 0; i < 256; ++i) {
    state.publish_event(EventFrame{i + 1, event});
    ASSERT_TRUE(reading.next_control(1000));
  }
  state.publish_event(EventFrame{257, event});
  auto frame = reading.next_control(1000);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->seq, 257);
  EXPECT_FALSE(state.has_ui_subscriber());

  // The stuck subscriber still gets what its queue held, then learns that it was dropped.
  int delivered = 0;
  while (stuck.next_control(100)) ++delivered;
  EXPECT_EQ(delivered, 256);
  EventFrame rest;
  EXPECT_EQ(stuck.control->try_receive(rest), ReceiveStatus::disconnected);
}

// Output of two sessions queued for a subscriber that reads only when the test drains it.
class QueuedOutput : public ::testing::Test {
 protected:
  StateFixture fixture;
  DaemonState& state = *fixture.state();
  DirectSubscriber slow{state, true};
  const SessionId a = *SessionId::parse("ses_a");
  const SessionId b = *SessionId::parse("ses_b");
};

// A flood is read in small pieces; queued, each piece that follows on from the session's last
// queued frame joins it (up to 16 KiB), so a full queue holds far more than its count of reads.
TEST_F(QueuedOutput, FollowingOnFromTheLastQueuedFrameJoinsIt) {
  state.publish_output(output_frame(a, 10, 10, 'a'));
  state.publish_output(output_frame(a, 15, 5, 'b'));  // follows on: joins
  state.publish_output(output_frame(b, 5, 5, 'c'));   // another session
  state.publish_output(output_frame(b, 9, 2, 'd'));   // a gap before it (5..7)
  // Joins, to the limit; then one byte over it.
  state.publish_output(output_frame(b, 7 + kMergedOutputBytes, kMergedOutputBytes - 2, 'e'));
  state.publish_output(output_frame(b, 8 + kMergedOutputBytes, 1, 'f'));

  auto got = drain_output(slow);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].session_id, a);
  EXPECT_EQ(got[0].end_offset, 15u);
  EXPECT_EQ(text_of(got[0].bytes), std::string(10, 'a') + std::string(5, 'b'));
  EXPECT_EQ(text_of(got[1].bytes), std::string(5, 'c'));
  EXPECT_EQ(got[2].end_offset, 7 + kMergedOutputBytes);
  EXPECT_EQ(text_of(got[2].bytes), std::string(2, 'd') + std::string(kMergedOutputBytes - 2, 'e'));
  EXPECT_EQ(text_of(got[3].bytes), "f");

  // A full queue still takes output that joins its last frame.
  for (uint64_t i = 1; i <= kOutputQueueCapacity; ++i) {
    state.publish_output(output_frame(a, 100 * i, 1, 'x'));
  }
  state.publish_output(output_frame(a, 100 * kOutputQueueCapacity + 3, 3, 'y'));
  got = drain_output(slow);
  ASSERT_EQ(got.size(), kOutputQueueCapacity);
  EXPECT_EQ(text_of(got.back().bytes), "xyyy");
}

TEST_F(QueuedOutput, RefusedByAFullQueueLeavesEachSessionsNewestFrameForAfterTheDrain) {
  // Frames with gaps between them, so that none is added to the one before.
  for (uint64_t i = 1; i <= kOutputQueueCapacity; ++i) state.publish_output(output_frame(a, 2 * i));
  // Refused: of each session only the newest is kept; a session's later queued frame would
  // show the gap by itself, so it replaces what was kept.
  state.publish_output(output_frame(a, 1000));
  state.publish_output(output_frame(b, 7));
  state.publish_output(output_frame(a, 1001));
  state.publish_output(output_frame(b, 8));
  EXPECT_TRUE(state.has_ui_subscriber());  // output never disconnects

  auto ends = [&] {
    std::vector<std::pair<SessionId, uint64_t>> got;
    for (const auto& o : drain_output(slow)) got.emplace_back(o.session_id, o.end_offset);
    return got;
  };
  auto got = ends();
  ASSERT_EQ(got.size(), kOutputQueueCapacity + 2);
  EXPECT_EQ(got[kOutputQueueCapacity], std::make_pair(a, uint64_t(1001)));
  EXPECT_EQ(got[kOutputQueueCapacity + 1], std::make_pair(b, uint64_t(8)));

  // Room again: a frame queued for a session drops the refused one it follows.
  for (uint64_t i = 1; i <= kOutputQueueCapacity; ++i) state.publish_output(output_frame(a, 2 * i));
  state.publish_output(output_frame(b, 20));
  ASSERT_TRUE(slow.next_output(100));
  state.publish_output(output_frame(b, 21));
  got = ends();
  ASSERT_EQ(got.size(), kOutputQueueCapacity);
  EXPECT_EQ(got.back(), std::make_pair(b, uint64_t(21)));
}

TEST(DaemonState, SubscriberWhoseReceiverIsGoneIsRemovedSilently) {
  StateFixture fixture;
  auto& state = *fixture.state();
  { DirectSubscriber gone(state, true); }
  EXPECT_TRUE(state.has_ui_subscriber());
  state.publish_event(EventFrame{0, DaemonEvent(daemon_event::EnvVarRemoved{"X"})});
  EXPECT_FALSE(state.has_ui_subscriber());
}

TEST(DaemonState, EmittedEventsAreLoggedAndNumbered) {
  StateFixture fixture;
  auto& state = *fixture.state();
  DirectSubscriber subscriber(state);
  for (int i = 1; i <= 3; ++i) {
    auto db = state.lock_db();
    state.emit_event(*db, DaemonEvent(daemon_event::EnvVarRemoved{"N"}));
  }
  for (int i = 1; i <= 3; ++i) {
    auto frame = subscriber.next_control();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->seq, i);
  }
  auto db = state.lock_db();
  auto snapshot = db->load_snapshot();
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->seq, 3);
}

TEST(DaemonState, AttentionMarksAreCoalescedAndOnlyChangesAnnounced) {
  StateFixture fixture;
  auto state = fixture.state();
  auto a = testing::sample_session("ses_attn_a", 1);
  auto b = testing::sample_session("ses_attn_b", 2);
  insert_session(*state, a);
  insert_session(*state, b);
  DirectSubscriber subscriber(*state);

  {
    // While the worker cannot write, two marks of one session leave only the latest.
    auto db = state->lock_db();
    state->set_attention(b.id, 0, AttentionState::needs_input);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    state->set_attention(a.id, 0, AttentionState::needs_input);
    state->set_attention(a.id, 0, AttentionState::idle);
  }
  auto frame = subscriber.next_control();
  ASSERT_TRUE(frame);
  auto* updated = std::get_if<SessionSummary>(&frame->payload);
  ASSERT_NE(updated, nullptr);
  EXPECT_EQ(updated->id, b.id);
  EXPECT_EQ(updated->attention, AttentionState::needs_input);
  EXPECT_GT(frame->seq, 0);
  // a's latest mark equals what is stored: no write, no event.
  EXPECT_FALSE(subscriber.next_control(300));
  EXPECT_EQ(stored_attention(*state, a.id), AttentionState::idle);

  // The same value again changes nothing.
  state->set_attention(b.id, 0, AttentionState::needs_input);
  EXPECT_FALSE(subscriber.next_control(300));
}

// What its owner calls before it goes: no session, session thread or attention worker is left
// running once shutdown returns, not even a session whose child would be given time to end.
TEST(DaemonState, ShutdownStopsEverySessionAndJoinsTheThreadsOfAll) {
  StateFixture fixture;
  auto state = fixture.state();
  auto session = testing::sample_session("ses_shutdown", 1);
  insert_session(*state, session);
  std::vector<pid_t> children;
  for (bool kill_on_drop : {true, false}) {
    PtySpawnSpec spec;
    spec.program = "/bin/sleep";
    spec.args = {"30"};
    spec.cwd = "/";
    auto handle =
        PtyHandle::spawn(testing::sid(kill_on_drop ? "ses_killed" : "ses_lingering"),
                         state->next_pty_token(), spec, kill_on_drop, std::make_shared<NullSink>());
    ASSERT_TRUE(handle);
    {
      std::lock_guard lock(handle->child_slot().mutex);
      children.push_back(handle->child_slot().child->pid);
    }
    state->lock_ptys()->emplace(testing::sid(kill_on_drop ? "ses_killed" : "ses_lingering"),
                                std::make_shared<PtyHandle>(*std::move(handle)));
  }
  state->set_attention(session.id, 0, AttentionState::needs_input);
  // Thread names are cut to 15 bytes, and each thread names itself once it runs.
  const char* attention_worker = "wexl-attn-persi";
  ASSERT_TRUE(testing::wait_until([&] {
    return testing::session_thread_count() == 4 && testing::threads_named(attention_worker) == 1;
  }));

  state->shutdown();
  EXPECT_TRUE(state->lock_ptys()->empty());
  EXPECT_EQ(testing::session_thread_count(), 0);
  EXPECT_EQ(testing::threads_named(attention_worker), 0);
  for (pid_t child : children) {
    EXPECT_TRUE(testing::wait_until([&] { return !testing::process_exists(child); }))
        << "child " << child << " was not killed and reaped";
  }
}

TEST(DaemonState, AttentionOfAReplacedTerminalIsNotWritten) {
  StateFixture fixture;
  auto state = fixture.state();
  auto session = testing::sample_session("ses_attn_pty", 1);
  insert_session(*state, session);
  auto handle = spawn_sleeper(session.id, 5);
  ASSERT_TRUE(handle);
  state->lock_ptys()->emplace(session.id, handle);
  DirectSubscriber subscriber(*state);

  state->set_attention(session.id, 4, AttentionState::needs_input);
  EXPECT_FALSE(subscriber.next_control(300));
  EXPECT_EQ(stored_attention(*state, session.id), AttentionState::idle);

  state->set_attention(session.id, 5, AttentionState::needs_input);
  auto frame = subscriber.next_control();
  ASSERT_TRUE(frame);
  EXPECT_EQ(std::get<SessionSummary>(frame->payload).attention, AttentionState::needs_input);
  EXPECT_EQ(stored_attention(*state, session.id), AttentionState::needs_input);

  auto removed = state->lock_ptys()->extract(session.id);
  reap_child(removed.mapped()->child_slot());
}

}  // namespace
}  // namespace wexl
