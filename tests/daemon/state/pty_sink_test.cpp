// The daemon's sink of pseudo-terminal reports: output of a real local session reaching a
// subscriber as pty_output, the end of the process becoming a lifecycle change with its event,
// and reports of handles that are not (or no longer) registered.

#include <gtest/gtest.h>

#include <thread>

#include "daemon/state/daemon_pty_sink.h"
#include "tests/daemon/state_fixture.h"
#include "tests/daemon/store_test_util.h"

namespace wexl {
namespace {

using testing::DirectSubscriber;
using testing::StateFixture;
using testing::insert_session;

// Looks the session row up under the database lock, which is held until return; a failed lookup
// becomes none, otherwise the lookup's own result is returned as is.
std::optional<SessionSummary> stored_session(DaemonState& state, const SessionId& id) {
  auto db = state.lock_db();
  auto session = db->get_session(id);
  if (!session) return std::nullopt;
  return *session;
}

// Registers `id` in the map of live terminals under `token` with a long-running child.
struct RegisteredSleeper {
  // Spawns `/bin/sleep 30` with a sink that discards every report, then registers the handle in
  // the map of live terminals under `id`. If the spawn fails, nothing is registered.
  RegisteredSleeper(DaemonState& state, const SessionId& id, uint64_t token)
      : state(state), id(id) {
    struct Quiet : PtyEventSink {
      void on_output(PtyOutputChunk) override {}
      void on_attention(const SessionId&, uint64_t, AttentionState) override {}
      void on_exit(const SessionId&, uint64_t, int32_t) override {}
    };
    PtySpawnSpec spec;
    spec.program = "/bin/sleep";
    spec.args = {"30"};
    spec.cwd = "/";
    // The fourth argument is the kill-on-drop flag, as the shutdown test in the state tests names
    // it.
    auto handle = PtyHandle::spawn(id, token, spec, true, std::make_shared<Quiet>());
    if (handle) state.lock_ptys()->emplace(id, std::make_shared<PtyHandle>(*std::move(handle)));
  }
  // Extracts the entry so the map no longer holds the handle, then reaps its child. If the entry
  // is already gone, the node is empty and nothing is reaped.
  ~RegisteredSleeper() {
    auto removed = state.lock_ptys()->extract(id);
    if (removed) reap_child(removed.mapped()->child_slot());
  }
  DaemonState& state;
  SessionId id;
};

// Runs a real shell under a registered handle, then reads the subscription until both the last
// line and the exit summary have arrived, since they can come in either order.
TEST(DaemonPtySink, LocalOutputReachesSubscribersAndTheExitIsRecorded) {
  StateFixture fixture;
  auto state = fixture.state();
  auto session = testing::sample_session("ses_pty_run", 1);
  insert_session(*state, session);
  auto subscribed = DaemonClient::subscribe(fixture.connect(), false, 0);
  ASSERT_TRUE(subscribed);

  PtySpawnSpec spec;
  spec.program = "/bin/sh";
  // The 0.2 s delay gives the handle time to be emplaced below before the child exits; an exit
  // reported for an unregistered handle is not recorded (see the next test). The 300 lines give
  // several output chunks, and `exit 3` becomes `Exited{3}`.
  spec.args = {"-c",
               "sleep 0.2; i=1; while [ $i -le 300 ]; do echo line$i; i=$((i+1)); done; exit 3"};
  spec.cwd = "/";
  uint64_t token = state->next_pty_token();
  // A second flag of true, as in the remote-attach test, would turn this exit into `Disconnected`
  // instead of `Exited`. A first flag of false, as in the attention test, stops needs_input from
  // being announced.
  auto sink = std::make_shared<DaemonPtySink>(state, true, false, false);
  auto handle = PtyHandle::spawn(session.id, token, spec, true, sink);
  ASSERT_TRUE(handle);
  state->lock_ptys()->emplace(session.id, std::make_shared<PtyHandle>(*std::move(handle)));

  std::string output;
  uint64_t offset = 0;
  std::optional<SessionSummary> ended;
  // Control events go out ahead of queued output, so the exit may come before the last lines.
  while (!ended || output.find("line300\r\n") == std::string::npos) {
    auto frame = subscribed->second.next_event();
    ASSERT_TRUE(frame) << "stream ended early";
    if (auto* chunk = std::get_if<daemon_event::PtyOutput>(&frame->payload)) {
      // Output frames are unnumbered (seq 0); only control events carry a sequence number, checked
      // as above zero below.
      EXPECT_EQ(frame->seq, 0);
      EXPECT_EQ(chunk->session_id, session.id);
      // Each chunk must start where the last one ended. For example, a first chunk "line1\r\n" of
      // 7 bytes must have end_offset 7, and the next chunk of n bytes must end at 7 + n. The
      // terminal turns each `\n` into `\r\n`.
      ASSERT_EQ(chunk->end_offset, offset + chunk->bytes.size()) << "offsets must be contiguous";
      offset = chunk->end_offset;
      output.append(chunk->bytes.begin(), chunk->bytes.end());
    } else if (auto* updated = std::get_if<SessionSummary>(&frame->payload)) {
      EXPECT_GT(frame->seq, 0);
      ended = *updated;
    }
  }
  EXPECT_NE(output.find("line1\r\n"), std::string::npos);
  EXPECT_NE(output.find("line300\r\n"), std::string::npos);
  // Status 3 comes from the script's `exit 3`; the stored row is checked too, so the change was
  // written as well as announced.
  EXPECT_EQ(ended->lifecycle, SessionLifecycle(session_lifecycle::Exited{3}));
  auto stored = stored_session(*state, session.id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->lifecycle, SessionLifecycle(session_lifecycle::Exited{3}));

  // The child has already ended; extracting and reaping clears the registration before the fixture
  // shuts the state down.
  auto removed = state->lock_ptys()->extract(session.id);
  reap_child(removed.mapped()->child_slot());
}

TEST(DaemonPtySink, ReportsOfAnotherTokenAreIgnored) {
  StateFixture fixture;
  auto state = fixture.state();
  auto session = testing::sample_session("ses_pty_tok", 1);
  insert_session(*state, session);
  // The live handle holds token 7, so reports carrying token 6 are treated as coming from an
  // earlier terminal of the same session.
  RegisteredSleeper live(*state, session.id, 7);
  DirectSubscriber subscriber(*state);
  DaemonPtySink sink(state, true, false, false);

  // The fields are session, token, bytes and end_offset. Both the stale output and the stale exit
  // are dropped: nothing is published and the row stays Running.
  sink.on_output(PtyOutputChunk{session.id, 6, {'o', 'l', 'd'}, 3});
  sink.on_exit(session.id, 6, 1);
  // The 200 ms timeouts only bound how long the test waits to show that nothing arrives.
  EXPECT_FALSE(subscriber.next_output(200));
  EXPECT_FALSE(subscriber.next_control(200));
  EXPECT_EQ(stored_session(*state, session.id)->lifecycle,
            SessionLifecycle(session_lifecycle::Running{}));

  // The registered token, 7, is published unchanged.
  sink.on_output(PtyOutputChunk{session.id, 7, {'n', 'e', 'w'}, 3});
  auto frame = subscriber.next_output();
  ASSERT_TRUE(frame);
  EXPECT_EQ(std::get<daemon_event::PtyOutput>(frame->payload).bytes,
            (std::vector<uint8_t>{'n', 'e', 'w'}));

  // Output of a session whose handle is not registered yet is published; its exit is not
  // recorded (the launch re-checks it).
  auto other = *SessionId::parse("ses_pty_unregistered");
  // No handle is registered for `other`, so no token can be compared; its output still goes out,
  // while its exit produces no control event.
  sink.on_output(PtyOutputChunk{other, 9, {'x'}, 1});
  EXPECT_TRUE(subscriber.next_output());
  sink.on_exit(other, 9, 0);
  EXPECT_FALSE(subscriber.next_control(200));
}

TEST(DaemonPtySink, NeedsInputOnlyFromSinksThatReportIt) {
  StateFixture fixture;
  auto state = fixture.state();
  auto session = testing::sample_session("ses_pty_bell", 1);
  insert_session(*state, session);
  DirectSubscriber subscriber(*state);
  DaemonPtySink quiet(state, false, false, false);

  // With the first flag false, needs_input is not announced. Token 1 matches no registered handle,
  // yet the running mark below is still published.
  quiet.on_attention(session.id, 1, AttentionState::needs_input);
  EXPECT_FALSE(subscriber.next_control(300));
  quiet.on_attention(session.id, 1, AttentionState::running);
  auto frame = subscriber.next_control();
  ASSERT_TRUE(frame);
  EXPECT_EQ(std::get<SessionSummary>(frame->payload).attention, AttentionState::running);
}

TEST(DaemonPtySink, EndOfARemoteAttachDisconnectsTheSession) {
  StateFixture fixture;
  auto state = fixture.state();
  auto session = testing::sample_session("ses_pty_tmux", 1);
  insert_session(*state, session);
  RegisteredSleeper live(*state, session.id, 2);
  DirectSubscriber subscriber(*state);
  DaemonPtySink sink(state, true, true, false);

  // With the second flag true, the exit becomes `Disconnected` rather than `Exited{137}`; the
  // status is not kept.
  sink.on_exit(session.id, 2, 137);
  auto frame = subscriber.next_control();
  ASSERT_TRUE(frame);
  EXPECT_EQ(std::get<SessionSummary>(frame->payload).lifecycle,
            SessionLifecycle(session_lifecycle::Disconnected{}));
}

TEST(DaemonPtySink, SuccessfulLoginMarksTheAccountAndRevivesItsSsoTargets) {
  StateFixture fixture;
  auto state = fixture.state();
  auto account = testing::sample_account("acc_awsdev", "aws:dev");
  auto expired_dev = testing::sample_ssh_target("hst_ssh_dev", "dev box");
  expired_dev.availability = host_availability::SsoExpired{"dev"};
  auto expired_prod = testing::sample_ssh_target("hst_ssh_prod", "prod box");
  expired_prod.availability = host_availability::SsoExpired{"prod"};
  {
    auto db = state->lock_db();
    ASSERT_TRUE(db->upsert_account(account));
    ASSERT_TRUE(db->upsert_target(expired_dev, true));
    ASSERT_TRUE(db->upsert_target(expired_prod, true));
  }
  auto failed = testing::sample_session("ses_login_bad", 1);
  auto good = testing::sample_session("ses_login_ok", 2);
  insert_session(*state, failed);
  insert_session(*state, good);
  // Both sessions are mapped to the account as its login sessions.
  state->lock_login_sessions()->emplace(failed.id, account.id);
  state->lock_login_sessions()->emplace(good.id, account.id);
  DirectSubscriber subscriber(*state);

  // A non-zero status publishes only the session's own summary: the account and the targets stay
  // unchanged. The login mapping is removed all the same.
  state->apply_session_exit(failed.id, false, true, 1);
  auto frame = subscriber.next_control();
  ASSERT_TRUE(frame);
  EXPECT_TRUE(std::holds_alternative<SessionSummary>(frame->payload));
  EXPECT_FALSE(subscriber.next_control(200));
  EXPECT_FALSE(state->lock_login_sessions()->contains(failed.id));

  state->apply_session_exit(good.id, false, true, 0);
  std::vector<DaemonEvent> events;
  while (auto next = subscriber.next_control(300)) events.push_back(next->payload);
  // The three events arrive in this order: the session's exit, the account marked logged in, then
  // the one target whose expired profile, `dev`, matches the account alias `aws:dev`.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(std::get<SessionSummary>(events[0]).lifecycle,
            SessionLifecycle(session_lifecycle::Exited{0}));
  EXPECT_EQ(std::get<AccountSummary>(events[1]).login_state, LoginState::logged_in);
  auto revived = std::get<TargetSummary>(events[2]);
  EXPECT_EQ(revived.id, expired_dev.id);
  EXPECT_EQ(revived.availability, HostAvailability(host_availability::Unknown{}));

  auto db = state->lock_db();
  auto snapshot = db->load_snapshot();
  ASSERT_TRUE(snapshot);
  // `prod` gets no event, so the stored snapshot shows that its SsoExpired mark was left as it
  // was.
  for (const auto& target : snapshot->targets) {
    if (target.id == expired_prod.id) {
      EXPECT_EQ(target.availability, HostAvailability(host_availability::SsoExpired{"prod"}));
    }
  }
}

}  // namespace
}  // namespace wexl
