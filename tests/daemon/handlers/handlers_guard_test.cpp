// The host, folder and shared-variable handlers in process, where a test can hold what a
// concurrent request would: a teardown under way, a launch under way, an operation mark, and a
// transaction that fails after the secrets file was written.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "daemon/handlers/handlers.h"
#include "daemon/state/state.h"
#include "support/process_util.h"
#include "tests/daemon/state_fixture.h"

namespace wexl::testing {
namespace {

// Requests go straight through operate against the fixture's state, with no socket. A test can
// therefore hold a guard, such as a teardown or a pending launch, while it sends another request.
class HandlerGuards : public ::testing::Test {
 protected:
  // With no key the request runs without any idempotency record; a given key is parsed and passed
  // in the context.
  template <class R>
  Outcome run(const R& request, std::optional<std::string> key = std::nullopt) {
    std::optional<IdempotencyKey> parsed;
    if (key) parsed = IdempotencyKey::parse(*key).value();
    OperationContext ctx{fixture_.state(), parsed};
    return operate(ctx, request);
  }

  // Adds host "box" with "true" as its provision and teardown commands, so those steps succeed at
  // once, and returns its target summary.
  TargetSummary add_box() {
    request::HostAdd add{.alias = "box",
                         .exec_cmd = "sh",
                         .attach_cmd = "sh",
                         .provision_cmd = "true",
                         .teardown_cmd = "true"};
    auto added = run(add);
    EXPECT_TRUE(added.has_value());
    return std::get<response_data::Target>(*added).value;
  }

  // Expects a failure. On an unexpected success it returns an empty string, so the caller's
  // comparison fails instead of reading an error that is not there.
  std::string message_of(const Outcome& outcome) {
    EXPECT_FALSE(outcome.has_value());
    return outcome ? std::string() : outcome.error().message;
  }

  DaemonState& state() { return *fixture_.state(); }

  // Installs a trigger that aborts every insert into events. Any handler that logs an event then
  // fails inside its transaction, after the steps that came before the log.
  void fail_event_log() {
    auto db = state().lock_db();
    ASSERT_TRUE(sqlite::exec(db->connection(),
                             "CREATE TRIGGER fail_events BEFORE INSERT ON events "
                             "BEGIN SELECT RAISE(ABORT, 'injected'); END")
                    .has_value());
  }

  StateFixture fixture_;
};

// While begin_teardown's guard lives, every other change to the host is refused as "currently
// stopping". A second teardown is refused as "already stopping" and retryable, and the idempotency
// row it began under key d1 is deleted.
TEST_F(HandlerGuards, TeardownUnderWayKeepsOtherHostChangesOut) {
  auto box = add_box();
  auto guard = state().begin_teardown(box.id);
  EXPECT_EQ(message_of(run(request::HostAdd{.alias = "box", .exec_cmd = "sh", .attach_cmd = "sh"})),
            "target 'box' is currently stopping");
  EXPECT_EQ(message_of(run(request::HostConfigure{.selector = "box", .default_cwd = "/"})),
            "target 'box' is currently stopping");
  EXPECT_EQ(message_of(run(request::HostRemove{"box"})), "target 'box' is currently stopping");
  EXPECT_EQ(message_of(run(request::HostProvision{"box"})), "target 'box' is currently stopping");
  auto second = run(request::HostTeardown{"box"}, "d1");
  EXPECT_EQ(message_of(second), "target 'box' is already stopping");
  EXPECT_TRUE(second.error().retryable);
  auto db = state().lock_db();
  auto rows = sqlite::Statement::prepare(db->connection(),
                                         "SELECT count(*) FROM idempotency_log WHERE key = 'd1'");
  ASSERT_TRUE(rows && rows->step().value());
  EXPECT_EQ(rows->integer(0).value(), 0) << "a refused teardown deletes the row it began";
}

// While this block holds a pending create, removing, configuring or tearing down the host is
// refused, and so is removing the folder. The configure refusal already names the new display
// name. Once the pending create is dropped at the block's end, the folder can be removed.
TEST_F(HandlerGuards, LaunchUnderWayAndOperationMark) {
  auto box = add_box();
  {
    auto pending = state().register_pending_create(
        PendingCreate{SessionId::generate(), std::nullopt, box.id, "/work"});
    auto removed = run(request::HostRemove{"box"});
    EXPECT_EQ(message_of(removed), "a session is still launching in host 'box'");
    EXPECT_EQ(removed.error().hint, "Retry after the launch finishes.");
    EXPECT_EQ(message_of(run(request::HostConfigure{
                  .selector = "box", .display_name = "Renamed", .exec_cmd = "bash"})),
              "a session is still launching in host 'Renamed'");
    EXPECT_EQ(message_of(run(request::HostTeardown{"box"})),
              "a session is still launching in host 'box'");
    // A refused teardown leaves the host without a teardown mark.
    EXPECT_FALSE(state().is_host_tearing_down(box.id)) << "the teardown mark ends with the request";

    auto folder =
        run(request::FolderCreate{std::nullopt, std::string("box"), std::string("/work")});
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(message_of(run(request::FolderRemove{"work"})),
              "a session is still launching in folder 'work'");
  }
  EXPECT_TRUE(run(request::FolderRemove{"work"}).has_value());

  // try_mark_launching reserves scope host_up under key k. A provision with that key is refused
  // while the mark stands and succeeds once clear_launching drops it.
  ASSERT_TRUE(state().try_mark_launching("host_up", "k"));
  EXPECT_EQ(message_of(run(request::HostProvision{"box"}, "k")),
            "operation 'host_up' with idempotency key 'k' is currently in progress");
  state().clear_launching("host_up", "k");
  EXPECT_TRUE(run(request::HostProvision{"box"}, "k").has_value());
}

// The first add publishes one event and its replay under key k publishes none, so the probe's
// event takes the very next seq. Listing a host already known available publishes nothing within
// the 200 wait.
TEST_F(HandlerGuards, OneEventPerChangeAndNoneOnReplay) {
  DirectSubscriber subscriber(state());
  request::HostAdd add{.alias = "box", .exec_cmd = "sh", .attach_cmd = "sh"};
  ASSERT_TRUE(run(add, "k").has_value());
  auto first = subscriber.next_control();
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(std::holds_alternative<TargetSummary>(first->payload));
  ASSERT_TRUE(run(add, "k").has_value());
  ASSERT_TRUE(run(request::HostProbe{"box"}).has_value());
  auto probe_event = subscriber.next_control();
  ASSERT_TRUE(probe_event.has_value());
  EXPECT_EQ(probe_event->seq, first->seq + 1) << "the replay published nothing";
  // A listing of a host already known available publishes nothing more.
  ASSERT_TRUE(run(request::FsList{"box", "/"}).has_value());
  EXPECT_FALSE(subscriber.next_control(200).has_value());
}

// With the trigger in place, EnvSet, EnvShare and EnvRemove each fail with a sqlite error. The
// store, in memory and reloaded from secrets.json, still holds the old TOKEN, and the new name
// FRESH is not left stored.
TEST_F(HandlerGuards, FailedTransactionPutsTheSecretBack) {
  ASSERT_TRUE(run(request::EnvSet{"TOKEN", "old"}).has_value());
  fail_event_log();
  auto failed = run(request::EnvSet{"TOKEN", "new"});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code, ErrorCode::sqlite);
  EXPECT_EQ(state().lock_secrets()->get("TOKEN"), "old");

  EXPECT_FALSE(run(request::EnvSet{"FRESH", "v"}).has_value());
  EXPECT_EQ(state().lock_secrets()->get("FRESH"), std::nullopt);

  EXPECT_FALSE(run(request::EnvShare{"TOKEN"}).has_value());
  EXPECT_FALSE(run(request::EnvRemove{"TOKEN"}).has_value());
  EXPECT_EQ(state().lock_secrets()->get("TOKEN"), "old");
  auto reloaded = EnvSecretStore::load(fixture_.dir() / "secrets.json").value();
  EXPECT_EQ(reloaded.get("TOKEN"), "old") << "the file itself holds the old value";
}

// The exec command touches `probing`, then loops until `removed` exists. The probe is therefore
// held mid-run while the test removes the host.
TEST_F(HandlerGuards, TargetRemovedWhileItsProbeRuns) {
  // The probe's command says when it runs and then waits until the target is gone.
  const auto started = fixture_.dir() / "probing";
  const auto gone = fixture_.dir() / "removed";
  const std::string slow = "touch '" + started.string() + "'; while [ ! -e '" + gone.string() +
                           "' ]; do sleep 0.05; done; sh";
  ASSERT_TRUE(
      run(request::HostAdd{.alias = "slow", .exec_cmd = slow, .attach_cmd = "sh"}).has_value());
  DirectSubscriber subscriber(state());
  Outcome probed;
  std::thread prober([&] { probed = run(request::HostProbe{"slow"}); });
  EXPECT_TRUE(testing::wait_until([&] { return std::filesystem::exists(started); }, 30000));
  auto removed = run(request::HostRemove{"slow"});
  // Creating the marker lets the probe's command finish, so the prober thread can be joined.
  std::ofstream(gone).put('\n');
  prober.join();
  ASSERT_TRUE(removed.has_value()) << "the probe holds no lock while it runs";
  EXPECT_EQ(message_of(probed), "target 'slow' was removed");
  EXPECT_EQ(probed.error().code, ErrorCode::not_found);
  // Only the removal is published; the probe that finds its target gone publishes nothing and
  // fails with not_found.
  auto only = subscriber.next_control();
  ASSERT_TRUE(only.has_value());
  EXPECT_TRUE(std::holds_alternative<daemon_event::TargetRemoved>(only->payload));
  EXPECT_FALSE(subscriber.next_control(200).has_value());
}

// The exec command prints an empty line to stdout and a message to stderr, then exits 1.
// Provisioning still succeeds, with the host recorded as unreachable and the stderr line as its
// reason.
TEST_F(HandlerGuards, StartedButUnreachableIsAnAnswer) {
  ASSERT_TRUE(run(request::HostAdd{.alias = "down",
                                   .exec_cmd = "echo; echo 'container is not running' >&2; exit 1",
                                   .attach_cmd = "sh",
                                   .provision_cmd = "true"})
                  .has_value());
  auto up = run(request::HostProvision{"down"}, "u");
  ASSERT_TRUE(up.has_value()) << up.error().message;
  EXPECT_EQ(std::get<response_data::Target>(*up).value.availability,
            HostAvailability(host_availability::Unreachable{"container is not running"}));
}

// A secret stored directly, with no shared-variable row, is still removed by EnvRemove, which
// trims the spaces around the name. A second removal finds neither and reports not found.
TEST_F(HandlerGuards, RemovingAStoredValueWithoutItsRow) {
  ASSERT_TRUE(state().lock_secrets()->set("ORPHAN", "v").has_value());
  auto removed = run(request::EnvRemove{" ORPHAN "});
  ASSERT_TRUE(removed.has_value());
  EXPECT_EQ(std::get<response_data::Deleted>(*removed).id, "ORPHAN");
  EXPECT_EQ(state().lock_secrets()->get("ORPHAN"), std::nullopt);
  EXPECT_EQ(message_of(run(request::EnvRemove{"ORPHAN"})), "shared env 'ORPHAN' not found");
}

}  // namespace
}  // namespace wexl::testing
