// Host operations through the real binary and daemon: the checks of add, configure and remove
// with their exact texts, replay and conflict under one idempotency key, and probe, start, stop
// and directory listing on a connector target whose exec command is `sh` (and refused when the
// exec command never ran the listing).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/daemon_cli_fixture.h"

namespace wexl::testing {
namespace {

namespace stdfs = std::filesystem;

// Fixture for host commands run through the binary against the daemon; it adds connector targets
// and seeds session rows directly so that the refusals that depend on sessions can be reached
// without launching anything.
class HostOps : public DaemonCli {
 protected:
  // A connector target run through `sh` whose hooks leave marker files in `marks`.
  TargetSummary add_box(const std::string& alias, const std::vector<std::string>& extra = {}) {
    // The directory must exist before any hook runs, because the provision and teardown commands
    // `touch` files inside it and the listing test reads it; create_directories does nothing if it
    // is already there.
    stdfs::create_directories(marks());
    // Giving both --exec-cmd and --attach-cmd as `sh` meets the rule that a custom command target
    // needs both, and the hooks leave `up` and `down` markers so a test can tell whether a hook
    // ran.
    std::vector<std::string> args{"host",
                                  "add",
                                  alias,
                                  "--exec-cmd",
                                  "sh",
                                  "--attach-cmd",
                                  "sh",
                                  "--provision-cmd",
                                  "touch " + (marks() / "up").string(),
                                  "--teardown-cmd",
                                  "touch " + (marks() / "down").string()};
    // Extra flags are appended after the fixed ones, so callers can add --idempotency-key or
    // --name without repeating the connector flags.
    args.insert(args.end(), extra.begin(), extra.end());
    // Returns the target summary carried by the successful reply, so callers get the stored id and
    // availability.
    return answer<response_data::Target>(args).value;
  }

  // Markers live under the fixture home's root.
  stdfs::path marks() const { return home_.root() / "marks"; }

  // A session row on `target`, written beside the daemon as a launch would.
  void add_session(const HostId& target, SessionLifecycle lifecycle,
                   std::optional<std::string> tmux = std::nullopt) {
    // The row goes straight into the database file the daemon uses, through a writer handle opened
    // for this one commit.
    auto db = DaemonDb::open_writer(db_path()).value();
    // created_at_ms is fixed at 1. The lifecycle decides which rule a test reaches: an Exited
    // session still counts as a reference for connector changes and removal, while a Running one
    // also blocks `host down`.
    SessionSummary session{.id = SessionId::generate(),
                           .title = "shell",
                           .target_id = target,
                           .cwd = "/",
                           .compute_account_alias = "local:this-mac",
                           .kind = session_kind::Shell{},
                           .lifecycle = lifecycle,
                           .tmux_session = std::move(tmux),
                           .created_at_ms = 1};
    // ASSERT_TRUE in a void helper returns only from this helper, so a failed commit is reported
    // but the calling test keeps running.
    ASSERT_TRUE(db.commit_session_with_event(session, std::nullopt).has_value());
  }
};

TEST_F(HostOps, AddRefusalsCarryTheirExactTexts) {
  // A case with an empty message checks only the error code, as for the malformed aliases.
  struct Case {
    std::vector<std::string> args;
    ErrorCode code;
    std::string message;
  } cases[] = {
      {{"host", "add", "local"},
       ErrorCode::invalid_argument,
       "alias and display_name cannot collide with local host 'This Mac'"},
      {{"host", "add", " HST_LOCAL "},
       ErrorCode::invalid_argument,
       "alias and display_name cannot collide with local host 'This Mac'"},
      {{"host", "add", "box", "--name", "THIS MAC"},
       ErrorCode::invalid_argument,
       "alias and display_name cannot collide with local host 'This Mac'"},
      {{"host", "add", "box", "--name", "a\nb", "--exec-cmd", "x\ry", "--attach-cmd", "sh"},
       ErrorCode::invalid_argument,
       "display_name cannot contain NUL or newline characters"},
      {{"host", "add", "box", "--exec-cmd", "sh"},
       ErrorCode::invalid_argument,
       "custom command target requires both --exec-cmd and --attach-cmd"},
      {{"host", "add", "box", "--preset", "custom", "--exec-cmd", "sh"},
       ErrorCode::invalid_argument,
       "custom command target requires both --exec-cmd and --attach-cmd"},
      {{"host", "add", "bad/alias", "--exec-cmd", "sh", "--attach-cmd", "sh"},
       ErrorCode::invalid_argument,
       ""},
      {{"host", "add", "-evil"}, ErrorCode::invalid_argument, ""},
  };
  for (const auto& c : cases) {
    auto error = refusal(c.args);
    // args[2] is the alias or selector, which labels the failing case.
    EXPECT_EQ(error.code, c.code) << c.args[2];
    if (!c.message.empty()) {
      EXPECT_EQ(error.message, c.message) << c.args[2];
    }
  }
  // The one remaining target is the local host, so none of the refused adds wrote anything.
  EXPECT_EQ(snapshot().targets.size(), 1u) << "nothing was written";
}

TEST_F(HostOps, AddStoresPresetsAndDefaults) {
  // The docker preset's start command is replaced by the given --provision-cmd, while its stop
  // command is kept; a fresh target has no compute account and Unknown availability until it is
  // probed.
  auto docker = answer<response_data::Target>(
      {"host", "add", "web", "--preset", "docker", "--provision-cmd", "echo start"});
  auto* command = std::get_if<target_kind::Command>(&docker.value.target);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->provision_cmd, "echo start");
  EXPECT_TRUE(command->teardown_cmd.has_value()) << "the preset's stop command stays";
  EXPECT_EQ(docker.value.compute_account_alias, std::nullopt);
  EXPECT_TRUE(std::holds_alternative<host_availability::Unknown>(docker.value.availability));

  // An aws preset gives the target the compute account "aws:default" and an id with the ssh prefix
  // built from the alias.
  auto aws = answer<response_data::Target>({"host", "add", "i-0abc", "--preset", "aws"});
  EXPECT_EQ(aws.value.compute_account_alias, "aws:default");
  EXPECT_EQ(aws.value.id.str(), "hst_ssh_i-0abc");
}

TEST_F(HostOps, ReplayAndConflictUnderOneKey) {
  add_box("box", {"--idempotency-key", "k1"});
  int64_t seq = last_seq();
  // The second add with the same key and identical arguments answers the first target again, logs
  // no event and keeps a single row in the host_add scope.
  auto again = add_box("box", {"--idempotency-key", "k1"});
  EXPECT_EQ(again.id.str(), "hst_cmd_box");
  EXPECT_EQ(last_seq(), seq) << "a replay logs no event";
  EXPECT_EQ(idempotency_rows("host_add", "k1"), 1);

  // The key is the same but the arguments differ (--name Other), so the call is refused as a
  // non-retryable conflict; the local host and box remain the only targets, and no event is
  // logged.
  auto conflict = refusal({"host", "add", "box", "--exec-cmd", "sh", "--attach-cmd", "sh", "--name",
                           "Other", "--idempotency-key", "k1"});
  EXPECT_EQ(conflict.code, ErrorCode::idempotency_conflict);
  EXPECT_FALSE(conflict.retryable);
  EXPECT_EQ(snapshot().targets.size(), 2u);
  EXPECT_EQ(last_seq(), seq);

  // The same key in another scope is another row.
  answer<response_data::Deleted>({"host", "rm", "box", "--idempotency-key", "k1"});
  EXPECT_EQ(idempotency_rows("host_rm", "k1"), 1);
  // The removal itself logs exactly one event past the earlier sequence number.
  EXPECT_EQ(last_seq(), seq + 1);
  // Replaying the removal after box is gone answers the stored result with the same id, and logs
  // no new event.
  auto replayed = answer<response_data::Deleted>({"host", "rm", "box", "--idempotency-key", "k1"});
  EXPECT_EQ(replayed.id, "hst_cmd_box");
  EXPECT_EQ(last_seq(), seq + 1);
}

TEST_F(HostOps, AliasCollisionAndConnectorChangeUnderSessions) {
  auto box = add_box("box");
  // Another connector for the same alias is fine while no session ever used the host.
  answer<response_data::Target>(
      {"host", "add", "box", "--exec-cmd", "sh -s", "--attach-cmd", "sh"});
  // Even an exited session counts as a reference, so from here on a different connector is
  // refused.
  add_session(box.id, session_lifecycle::Exited{0});
  auto refused = refusal({"host", "add", "box", "--exec-cmd", "bash", "--attach-cmd", "sh"});
  EXPECT_EQ(refused.message, "cannot overwrite connector for 'box' while sessions reference it");
  EXPECT_EQ(refused.hint, "Close active sessions first: wexl session close <ses_id>");
  // The unchanged connector passes.
  answer<response_data::Target>(
      {"host", "add", "box", "--exec-cmd", "sh -s", "--attach-cmd", "sh"});

  // Two aliases whose slugs give one id collide, and so does one alias under two prefixes.
  auto dotted = answer<response_data::Target>(
      {"host", "add", "a.b", "--exec-cmd", "sh", "--attach-cmd", "sh"});
  // Drops the "hst_cmd_" prefix from the id. The ASSERT_NE below proves the slug differs from
  // "a.b", so it is a separate alias that maps onto the same id.
  std::string slug = dotted.value.id.str().substr(std::string("hst_cmd_").size());
  ASSERT_NE(slug, "a.b");
  auto collide = refusal({"host", "add", slug, "--exec-cmd", "sh", "--attach-cmd", "sh"});
  EXPECT_EQ(collide.message, "another target already collides with alias '" + slug + "'");
  // Without exec and attach commands this add would make an ssh target, yet it is still refused
  // because the alias 'a.b' is already held by the command target.
  auto ssh_same = refusal({"host", "add", "a.b"});
  EXPECT_EQ(ssh_same.message, "another target already collides with alias 'a.b'");
}

TEST_F(HostOps, ConfigureChecks) {
  auto box = add_box("box", {"--name", "Box"});
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"host", "config", "hst_local", "--name", "Mine"},
       "only default_cwd may be configured on local host hst_local"},
      {{"host", "config", "local", "--exec-cmd", "sh"},
       "target 'This Mac' is not a CLI/container command target; command templates cannot be "
       "edited"},
      {{"host", "config", "box", "--name", "local"},
       "display_name cannot collide with local host 'This Mac'"},
      {{"host", "config", "box", "--exec-cmd", "  "}, "exec_cmd cannot be empty"},
      {{"host", "config", "box", "--attach-cmd", ""}, "attach_cmd cannot be empty"},
      {{"host", "config", "nowhere", "--name", "x"}, "target 'nowhere' not found"},
  };
  // Each case is labelled by its selector; only the messages are checked.
  for (const auto& c : cases) EXPECT_EQ(refusal(c.args).message, c.message) << c.args[2];

  // The lowercase display name selects the local host, and default_cwd is the one field the local
  // host accepts.
  auto cwd = answer<response_data::Target>({"host", "config", "this mac", "--default-cwd", "/srv"});
  EXPECT_EQ(cwd.value.default_cwd, "/srv");

  add_session(box.id, session_lifecycle::Running{});
  auto renamed = refusal({"host", "config", "box", "--name", "Renamed", "--exec-cmd", "bash"});
  EXPECT_EQ(renamed.message,
            "cannot change exec_cmd or attach_cmd on 'Renamed' while sessions reference it");
  EXPECT_EQ(renamed.hint, "Close sessions first: wexl session close <ses_id>");
  // targets.back() is box here, the last target added.
  EXPECT_EQ(snapshot().targets.back().display_name, "Box") << "nothing written";

  // The same exec command and hook changes pass while sessions use the host.
  auto same = answer<response_data::Target>({"host", "config", "box", "--exec-cmd", " sh ",
                                             "--clear-provision-cmd", "--compute-account", "  "});
  auto* command = std::get_if<target_kind::Command>(&same.value.target);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->provision_cmd, std::nullopt);
  EXPECT_EQ(same.value.compute_account_alias, std::nullopt);
}

TEST_F(HostOps, RemoveChecks) {
  // The id, the display name in lowercase and "LOCAL" all resolve to the local host.
  for (const char* selector : {"hst_local", "this mac", "LOCAL"}) {
    EXPECT_EQ(refusal({"host", "rm", selector}).message, "cannot remove local host hst_local");
  }
  auto box = add_box("box");
  add_session(box.id, session_lifecycle::Exited{0});
  auto refused = refusal({"host", "rm", "box"});
  EXPECT_EQ(refused.message, "host 'box' still has 1 session(s)");
  EXPECT_EQ(refused.hint, "Close them first: wexl session close <ses_id>");
  // The selector is trimmed before lookup, so the message names 'ghost'.
  EXPECT_EQ(refusal({"host", "rm", " ghost "}).message, "target 'ghost' not found");
}

TEST_F(HostOps, ProbeUpDownAndListingThroughSh) {
  auto box = add_box("box");
  // The exec command `sh` runs the probe, so the host is marked Available.
  auto probed = answer<response_data::Target>({"host", "probe", "box"});
  EXPECT_TRUE(std::holds_alternative<host_availability::Available>(probed.value.availability));

  std::ofstream(marks() / "file.txt") << "x";
  stdfs::create_directories(marks() / "repo" / ".git");
  // A `target:path` argument lists the path on that target.
  auto listing = answer<response_data::DirEntries>({"fs", "ls", "box:" + marks().string()});
  EXPECT_EQ(listing.target_id, box.id);
  EXPECT_EQ(listing.path, marks().string());
  // The directory comes before the file even though "file.txt" sorts first by name, and the .git
  // directory inside it marks it as a repository.
  ASSERT_EQ(listing.entries.size(), 2u);
  EXPECT_EQ(listing.entries[0].name, "repo");
  EXPECT_TRUE(listing.entries[0].is_git_repo);
  EXPECT_EQ(listing.entries[1].name, "file.txt");

  auto up = answer<response_data::Target>({"host", "up", "box", "--idempotency-key", "u1"});
  EXPECT_TRUE(stdfs::exists(marks() / "up"));
  EXPECT_TRUE(std::holds_alternative<host_availability::Available>(up.value.availability));
  // The marker is removed so the replay below can show that the hook did not run again.
  stdfs::remove(marks() / "up");
  int64_t seq = last_seq();
  auto replay = answer<response_data::Target>({"host", "up", "box", "--idempotency-key", "u1"});
  EXPECT_EQ(replay.value, up.value);
  EXPECT_FALSE(stdfs::exists(marks() / "up")) << "a replay runs no hook";
  EXPECT_EQ(last_seq(), seq);
  EXPECT_EQ(idempotency_rows("host_up", "u1"), 1);

  // An exited session whose tmux name is empty does not block stopping; the teardown hook runs,
  // and the host is stored as Unreachable with the reason "stopped".
  add_session(box.id, session_lifecycle::Exited{0}, "");
  auto down = answer<response_data::Target>({"host", "down", "box", "--idempotency-key", "d1"});
  EXPECT_TRUE(stdfs::exists(marks() / "down"));
  EXPECT_EQ(down.value.availability, HostAvailability(host_availability::Unreachable{"stopped"}));

  add_session(box.id, session_lifecycle::Running{});
  auto busy = refusal({"host", "down", "box", "--idempotency-key", "d2"});
  EXPECT_EQ(busy.message, "cannot stop target 'box' while 1 active session(s) are open");
  // The running session causes the refusal before the hook runs, so key d2 leaves no idempotency
  // row.
  EXPECT_EQ(idempotency_rows("host_down", "d2"), 0) << "a refusal before the hook leaves no row";

  auto no_hook = refusal({"host", "up", "local"});
  EXPECT_EQ(no_hook.message, "target 'This Mac' has no provision_cmd configured");
  EXPECT_EQ(no_hook.hint,
            "Configure one: wexl host config local --provision-cmd \"<start command>\"");
}

// `cat` echoes the listing script back instead of running it, and `sh -c 'echo hello'` ignores its
// input; both are refused as I/O errors quoting the start of what the command printed.
TEST_F(HostOps, AListingTheTargetsCommandNeverRanIsRefusedWithWhatItPrinted) {
  struct Case {
    const char* alias;
    const char* exec_cmd;
    std::string printed;
  } cases[] = {
      {"echoer", "cat", "it printed \"{ p='/tmp'; case \"$p\" in"},
      {"greeter", "sh -c 'echo hello'", "it printed \"hello\""},
  };
  for (const Case& c : cases) {
    answer<response_data::Target>(
        {"host", "add", c.alias, "--exec-cmd", c.exec_cmd, "--attach-cmd", "sh"});
    auto listing = refusal({"fs", "ls", std::string(c.alias) + ":/tmp"});
    EXPECT_EQ(listing.code, ErrorCode::io) << c.alias;
    // The message is matched as a substring, so text around it may vary.
    EXPECT_NE(listing.message.find("remote command on '" + std::string(c.alias) +
                                   "' failed (exit None): the target's command did not run the "
                                   "directory listing; " +
                                   c.printed),
              std::string::npos)
        << listing.message;
  }
}

TEST_F(HostOps, FailedProbeMarksTheHostUnreachable) {
  // The command prints a blank line on standard output, writes the padded reason on standard
  // error, and exits 7.
  answer<response_data::Target>({"host", "add", "dead", "--exec-cmd",
                                 "sh -c 'echo; echo \"  no such box  \" >&2; exit 7'",
                                 "--attach-cmd", "sh"});
  auto probed = answer<response_data::Target>({"host", "probe", "dead"});
  auto* unreachable = std::get_if<host_availability::Unreachable>(&probed.value.availability);
  ASSERT_NE(unreachable, nullptr);
  // The reason is trimmed of its surrounding spaces, and the stored target keeps the same
  // availability.
  EXPECT_EQ(unreachable->reason, "no such box");
  auto stored = snapshot().targets.back();
  EXPECT_EQ(stored.availability, probed.value.availability);

  auto listing = refusal({"fs", "ls", "dead:/tmp"});
  // A later listing on the dead host reports the same transport reason.
  EXPECT_NE(listing.message.find("no such box"), std::string::npos) << listing.message;

  // A failed start hook answers the transport's error and leaves a retry free to run again.
  answer<response_data::Target>({"host", "add", "flaky", "--exec-cmd", "sh", "--attach-cmd", "sh",
                                 "--provision-cmd", "exit 3"});
  auto failed = refusal({"host", "up", "flaky", "--idempotency-key", "f1"});
  // The hook exits 3, so the call fails with an error other than in_progress, and the key is not
  // left stuck as in progress.
  EXPECT_NE(failed.code, ErrorCode::in_progress);
  answer<response_data::Target>({"host", "config", "flaky", "--provision-cmd", "true"});
  // Once the hook is changed to `true`, the same key runs again and succeeds, while still holding
  // only one row.
  auto retried = answer<response_data::Target>({"host", "up", "flaky", "--idempotency-key", "f1"});
  EXPECT_TRUE(std::holds_alternative<host_availability::Available>(retried.value.availability))
      << "the pending row lets the same key and selector run the hook again";
  EXPECT_EQ(idempotency_rows("host_up", "f1"), 1);
}

}  // namespace
}  // namespace wexl::testing
