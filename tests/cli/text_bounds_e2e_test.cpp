// Stored texts bounded at the door, through the real binary and daemon: a title, name, directory
// or command over its bound is refused before anything is stored, one at its bound is kept
// whole; records stored before the bounds existed are listed cut to them by every list, the
// snapshot and a subscription, and can still be removed by id, before and after a restart.

#include <gtest/gtest.h>

#include <chrono>

#include "cli/daemon_cli_fixture.h"
#include "daemon/store/discovery.h"
#include "proto/frame_io.h"
#include "proto/text.h"
#include "proto/text_bounds.h"
#include "support/temp_dir.h"

namespace wexl::testing {
namespace {

using namespace std::chrono_literals;
using TextBounds = DaemonCli;

// A text of `size` bytes: `lead`, then control bytes, which travel as six bytes each in JSON.
std::string long_text(const std::string& lead, size_t size, char filler) {
  // `size` counts the lead as well. For example, long_text("T1", 131000, '\x01') is the two lead
  // bytes followed by 130,998 filler bytes, so every result is exactly `size` bytes long.
  return lead + std::string(size - lead.size(), filler);
}

std::string over_bound_message(const std::string& field, const std::string& value, size_t limit) {
  // The refusal text each bounded field must produce: the field name, an excerpt of the value, the
  // value's full byte count and the bound it passed. The count is value.size(), so a control byte
  // counts as one byte here, not as its JSON escape.
  return field + " '" + text::excerpt(value) + "' is " + std::to_string(value.size()) +
         " bytes, over the " + std::to_string(limit) + " byte limit";
}

// The over-bound texts below are each one byte past their bound, except the title. The title is
// 131,000 bytes and is checked against the far smaller name bound.
TEST_F(TextBounds, OverBoundRequestsAreRefusedAndTheBoundItselfIsKept) {
  // SHELL is pinned only for this first command. Its listing must succeed before any refusal is
  // checked, so a failure further down is about a refusal and not about setup.
  std::map<std::string, std::optional<std::string>> shell{{"SHELL", "/bin/sh"}};
  ASSERT_EQ(wexl({"session", "ls"}, "", shell).exit_code, 0);
  // The account claude:b must exist, because the login-session request and `account config
  // claude:b` below both name it. With it present, their only fault is the over-long text.
  answer<response_data::Account>(
      {"account", "add", "--kind", "model", "--provider", "claude", "--alias", "claude:b"});
  // Taken before any refused request and compared part by part afterwards, to show that no refusal
  // stored anything.
  const WorkspaceSnapshot before = snapshot();

  const std::string home = user_home().string();
  const std::string title = long_text("T1", 131000, '\x01');
  const std::string name = long_text("N", kMaxNameBytes + 1, '\x1b');
  const std::string path = long_text("/", kMaxPathBytes + 1, '\x1b');
  const std::string command = long_text("cat ", kMaxCommandBytes + 1, '\x02');
  // A compute account of 100,000 bytes with escapes and line feeds in it.
  std::string account = "aws:";
  while (account.size() < 100000) account += "\x1b[2J\n";
  // Each appended piece is five bytes, so the loop stops at 100,004 bytes (4 + 5 × 20,000). The
  // resize trims the value to exactly 100,000.
  account.resize(100000);
  // One refused request. `field`, `value` and `limit` are exactly what the refusal message must
  // name.
  struct Case {
    std::vector<std::string> args;  // empty: `request` goes to the daemon as it is
    std::optional<Request> request;
    std::string field;
    std::string value;
    size_t limit;
  } cases[] = {
      {{"term", "new", "--cwd", home, "--title", title}, {}, "title", title, kMaxNameBytes},
      {{"term", "new", "--cwd", path}, {}, "cwd", path, kMaxPathBytes},
      {{"term", "new", "--cwd", home, "--compute-account", account},
       {},
       "compute_account",
       account,
       kMaxNameBytes},
      {{"agent", "new", "--cwd", home, "--model-account", "claude:default", "--compute-account",
        account},
       {},
       "compute_account",
       account,
       kMaxNameBytes},
      {{},
       request::AgentNew{"local", home, "claude:default", {}, {}, {}, name, "hi"},
       "title",
       name,
       kMaxNameBytes},
      {{},
       request::AccountLoginSession{"claude:b", std::nullopt, path},
       "cwd",
       path,
       kMaxPathBytes},
      {{"folder", "new", "--name", name}, {}, "name", name, kMaxNameBytes},
      {{"folder", "new", "--name", "f", "--cwd", path}, {}, "cwd", path, kMaxPathBytes},
      {{"host", "add", "h1", "--preset", "custom", "--exec-cmd", "cat", "--attach-cmd", "cat",
        "--name", name},
       {},
       "display_name",
       name,
       kMaxNameBytes},
      {{"host", "add", "h1", "--preset", "custom", "--exec-cmd", command, "--attach-cmd", "cat"},
       {},
       "exec_cmd",
       command,
       kMaxCommandBytes},
      {{"host", "add", "h1", "--preset", "custom", "--exec-cmd", "cat", "--attach-cmd", command},
       {},
       "attach_cmd",
       command,
       kMaxCommandBytes},
      {{}, request::HostAdd{.alias = name}, "alias", name, kMaxNameBytes},
      {{},
       request::HostAdd{.alias = "h1", .preset = TargetPreset::docker, .target_arg = name},
       "target_arg",
       name,
       kMaxNameBytes},
      {{},
       request::HostAdd{.alias = "h1", .default_cwd = path},
       "default_cwd",
       path,
       kMaxPathBytes},
      {{"host", "config", "local", "--default-cwd", path}, {}, "default_cwd", path, kMaxPathBytes},
      {{},
       request::HostConfigure{.selector = "local", .provision_cmd = command},
       "provision_cmd",
       command,
       kMaxCommandBytes},
      {{"account", "add", "--kind", "model", "--provider", "claude", "--alias", "claude:x",
        "--detail", path},
       {},
       "detail",
       path,
       kMaxPathBytes},
      {{"account", "add", "--kind", "model", "--provider", "claude", "--alias", "claude:x",
        "--login-cmd", command},
       {},
       "login_cmd",
       command,
       kMaxCommandBytes},
      {{"account", "config", "claude:b", "--login-cmd", command},
       {},
       "login_cmd",
       command,
       kMaxCommandBytes},
  };
  // Requests built directly never pass through the command-line parser, so those cases show that
  // the daemon itself enforces each bound.
  for (const auto& c : cases) {
    // The trace names the request's op or the first two command words, which narrows a failure
    // down to its command family.
    SCOPED_TRACE(c.args.empty() ? std::string(request_op(*c.request))
                                : c.args[0] + " " + c.args[1]);
    StructuredError error;
    if (c.request) {
      auto answered = raw(*c.request);
      // The daemon must answer with an error and never a value; the error is kept for the shared
      // checks below.
      ASSERT_FALSE(answered.has_value());
      error = answered.error();
    } else {
      error = refusal(c.args);
    }
    EXPECT_EQ(error.code, ErrorCode::invalid_argument);
    EXPECT_EQ(error.message, over_bound_message(c.field, c.value, c.limit));
    // Even the 131,000-byte title and the 100,000-byte account must give a short message, since
    // only an excerpt of the value is quoted.
    EXPECT_LT(error.message.size(), 1000u);
  }
  // A shared value over its bound is refused without being quoted: it is a secret.
  const std::string secret = "s3cr3t" + std::string(kMaxEnvValueBytes, 'v');
  // The value travels on standard input rather than as an argument.
  Envelope refused_value = call({"env", "set", "BIG_TOKEN"}, secret);
  ASSERT_TRUE(refused_value.error);
  EXPECT_EQ(refused_value.error->code, ErrorCode::invalid_argument);
  // Unlike the other refusals, this message gives only sizes, with no field name and no excerpt.
  EXPECT_EQ(refused_value.error->message, "value is " + std::to_string(secret.size()) +
                                              " bytes, over the " +
                                              std::to_string(kMaxEnvValueBytes) + " byte limit");
  // The marker must appear nowhere in the stored secrets, so not even part of the refused value
  // was written.
  EXPECT_EQ(read_file(home_.root() / "secrets.json").find("s3cr3t"), std::string::npos);

  // Every refusal must leave the shared values, sessions, folders, targets and accounts exactly as
  // they were before.
  WorkspaceSnapshot after = snapshot();
  EXPECT_EQ(after.shared_env, before.shared_env);
  EXPECT_EQ(after.sessions, before.sessions);
  EXPECT_EQ(after.folders, before.folders);
  EXPECT_EQ(after.targets, before.targets);
  EXPECT_EQ(after.accounts, before.accounts);

  // At the bound: stored and listed whole.
  const std::string title_at = long_text("T", kMaxNameBytes, '\x01');
  // At the bound exactly: each text is precisely its bound long and must be kept byte for byte.
  const std::string name_at = long_text("N", kMaxNameBytes, '\x1b');
  const std::string path_at = long_text("/", kMaxPathBytes, 'p');
  const std::string command_at = long_text("cat ", kMaxCommandBytes, 'c');
  // One session carries two bounded texts at once, its title and its compute account, both at the
  // name bound.
  auto session = answer<response_data::Session>(
      {"term", "new", "--cwd", home, "--title", title_at, "--compute-account", name_at});
  EXPECT_EQ(session.value.title, title_at);
  EXPECT_EQ(session.value.compute_account_alias, name_at);
  // A value of exactly kMaxEnvValueBytes bytes is accepted where the value six bytes longer was
  // refused.
  EXPECT_TRUE(call({"env", "set", "BIG_TOKEN"}, std::string(kMaxEnvValueBytes, 'v')).ok);
  auto folder =
      answer<response_data::Folder>({"folder", "new", "--name", name_at, "--cwd", path_at});
  EXPECT_EQ(folder.value.name, name_at);
  EXPECT_EQ(folder.value.cwd, path_at);
  auto host = answer<response_data::Target>({"host", "add", "h1", "--preset", "custom",
                                             "--exec-cmd", command_at, "--attach-cmd", "cat",
                                             "--name", name_at, "--default-cwd", path_at});
  EXPECT_EQ(host.value.display_name, name_at);
  // A custom preset stores a Command target, so the exec command is read from that alternative.
  EXPECT_EQ(std::get<target_kind::Command>(host.value.target).exec_cmd, command_at);
  // The snapshot confirms the title was stored whole, not only echoed back in the answer.
  WorkspaceSnapshot stored = snapshot();
  EXPECT_EQ(stored.sessions.size(), 1u);
  EXPECT_EQ(stored.sessions.at(0).title, title_at);
  // Closing the shell leaves no live session behind when the test ends.
  EXPECT_EQ(call({"session", "close", session.value.id.str()}).ok, true);
}

// A folder named after its directory takes the directory's last name, or the whole path when it
// has none, cut to the name bound between two characters; the directory itself is kept whole.
TEST_F(TextBounds, AFolderNameTakenFromALongDirectoryIsCutBetweenCharacters) {
  // repeat builds a text from many copies of one multi-byte character. A cut made purely by byte
  // count would then land inside a character unless the name is backed up to a character edge.
  auto repeat = [](const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
  };
  // In the first case the last name is 2,000 one-byte characters, so the cut falls exactly at the
  // bound.
  struct Case {
    std::string cwd, name;
  } cases[] = {
      {"/" + std::string(2000, 'd'), std::string(kMaxNameBytes, 'd')},
      // Three bytes a character: 341 of them fill 1,023 bytes, the 342nd would pass the bound.
      {"/tmp/" + repeat("\u5de5", 700), repeat("\u5de5", 341)},
      // Nothing names the directory: the whole path, cut after "/" and 511 two-byte characters.
      {"/" + repeat("\u00e9", 1500) + "/..", "/" + repeat("\u00e9", 511)},
  };
  // The name must equal the expected cut and stay within the bound, the directory must be kept
  // whole, and the snapshot must read back the same name.
  for (const Case& c : cases) {
    // The first eight bytes of the directory are enough to tell the cases apart in a failure
    // trace.
    SCOPED_TRACE(c.cwd.substr(0, 8));
    auto folder = answer<response_data::Folder>({"folder", "new", "--cwd", c.cwd});
    EXPECT_EQ(folder.value.name, c.name);
    EXPECT_LE(folder.value.name.size(), kMaxNameBytes);
    EXPECT_EQ(folder.value.cwd, c.cwd);
    const WorkspaceSnapshot now = snapshot();
    // The folder is looked up by id in a fresh snapshot, so the stored name is checked and not
    // only the creation answer.
    auto stored = std::ranges::find(now.folders, folder.value.id, &FolderSummary::id);
    ASSERT_NE(stored, now.folders.end());
    EXPECT_EQ(stored->name, c.name);
  }
}

// Writes the long records an older daemon accepted straight into the store, before the daemon
// of this build first opens it.
struct LegacyRecords {
  // What store_legacy_records wrote. Sessions and targets are kept as built; folders and accounts
  // are kept as the store handed them back, so later comparisons use the stored form.
  std::vector<SessionSummary> sessions;
  std::vector<FolderSummary> folders;
  std::vector<TargetSummary> targets;
  std::vector<AccountSummary> accounts;
};

// Opens the store as a writer directly, with no daemon involved. It writes three sessions, two
// folders, three command hosts and one model account, each with texts of 131,000 bytes. It uses
// EXPECT rather than ASSERT because gtest's fatal assertions only work in functions returning
// void. On a failed open it returns empty records, which the caller's size checks catch.
LegacyRecords store_legacy_records(const std::filesystem::path& db_path, const std::string& cwd) {
  LegacyRecords made;
  auto db = DaemonDb::open_writer(db_path);
  EXPECT_TRUE(db.has_value());
  if (!db) return made;
  for (int n = 1; n <= 3; ++n) {
    // Running shells on the local host with creation times 1,001 to 1,003. The leads T1 to T3 keep
    // the three titles distinct.
    SessionSummary s{
        .id = SessionId::generate(),
        .title = long_text("T" + std::to_string(n), 131000, '\x01'),
        .target_id = local_host_id(),
        .cwd = cwd,
        .compute_account_alias = "local:this-mac",
        .kind = session_kind::Shell{},
        .lifecycle = session_lifecycle::Running{},
        .created_at_ms = 1000 + n,
    };
    EXPECT_TRUE(db->commit_session_with_event(s, std::nullopt).has_value());
    made.sessions.push_back(s);
  }
  for (int n = 1; n <= 2; ++n) {
    // Name and directory are both 131,000 bytes. The leads F1/F2 and /1, /2 keep the two folders
    // apart.
    FolderSummary f{FolderId::generate(), long_text("F" + std::to_string(n), 131000, '\x1b'),
                    local_host_id(), long_text("/" + std::to_string(n), 131000, '\x1b'), n};
    auto stored = db->upsert_folder(f);
    EXPECT_TRUE(stored.has_value());
    if (stored) made.folders.push_back(*stored);
  }
  for (int n = 1; n <= 3; ++n) {
    std::string alias = "h" + std::to_string(n);
    // The id is derived from the alias with the command-host prefix, so each id is tied to the
    // alias h1, h2 or h3.
    TargetSummary t{
        .id = discovery::host_id_from_alias(discovery::kCommandHostPrefix, alias),
        .display_name = long_text("N" + std::to_string(n), 131000, '\x02'),
        .target = target_kind::Command{alias, long_text("cat ", 131000, '\x02'), "cat"},
        .availability = host_availability::Unknown{},
    };
    EXPECT_TRUE(db->upsert_target(t, true).has_value());
    made.targets.push_back(t);
  }
  // A single account whose detail and login command are both 131,000 bytes, while its alias stays
  // short.
  AccountSummary a{.id = AccountId::generate(),
                   .kind = AccountKind::model,
                   .provider = AccountProvider::claude,
                   .alias = "claude:long",
                   .detail = long_text("/", 131000, '\x1b'),
                   .login_cmd = long_text("login ", 131000, '\x1b')};
  auto account = db->upsert_account(a);
  EXPECT_TRUE(account.has_value());
  if (account) made.accounts.push_back(*account);
  return made;
}

// Every text of the listed records within its bound, and each a prefix of what is stored.
void expect_cut(const WorkspaceSnapshot& shown, const LegacyRecords& stored) {
  // Every legacy text here has a one-byte filler and an ASCII lead. Cutting at a byte count
  // therefore also cuts between characters, and a plain substr gives the expected listing. Each
  // record is found by id; a missing one ends the check at once.
  for (const auto& s : stored.sessions) {
    auto it = std::ranges::find(shown.sessions, s.id, &SessionSummary::id);
    ASSERT_NE(it, shown.sessions.end());
    EXPECT_EQ(it->title, s.title.substr(0, kMaxNameBytes));
  }
  for (const auto& f : stored.folders) {
    auto it = std::ranges::find(shown.folders, f.id, &FolderSummary::id);
    ASSERT_NE(it, shown.folders.end());
    EXPECT_EQ(it->name, f.name.substr(0, kMaxNameBytes));
    // cwd, detail and login_cmd are optional in these records, hence the dereference before
    // cutting.
    EXPECT_EQ(it->cwd, f.cwd->substr(0, kMaxPathBytes));
  }
  for (const auto& t : stored.targets) {
    auto it = std::ranges::find(shown.targets, t.id, &TargetSummary::id);
    ASSERT_NE(it, shown.targets.end());
    EXPECT_EQ(it->display_name, t.display_name.substr(0, kMaxNameBytes));
    EXPECT_EQ(std::get<target_kind::Command>(it->target).exec_cmd,
              std::get<target_kind::Command>(t.target).exec_cmd.substr(0, kMaxCommandBytes));
  }
  for (const auto& a : stored.accounts) {
    auto it = std::ranges::find(shown.accounts, a.id, &AccountSummary::id);
    ASSERT_NE(it, shown.accounts.end());
    EXPECT_EQ(it->detail, a.detail->substr(0, kMaxPathBytes));
    EXPECT_EQ(it->login_cmd, a.login_cmd->substr(0, kMaxCommandBytes));
  }
}

TEST_F(TextBounds, LongRecordsStoredEarlierAreListedCutAndRemovable) {
  // The home root must exist before the store is written into it; no daemon has opened the store
  // yet.
  std::filesystem::create_directories(home_.root());
  LegacyRecords legacy = store_legacy_records(db_path(), user_home().string());
  ASSERT_EQ(legacy.folders.size(), 2u);
  ASSERT_EQ(legacy.accounts.size(), 1u);
  // What the store holds would not fit one line whole: the fixture shows the fault.
  WorkspaceSnapshot whole = snapshot();
  // This check establishes that the listings below cannot pass without cutting.
  EXPECT_GT(json::to_stored_json(whole).size(), kMaxFrameLineBytes);

  // Checks every way of listing against the records in `present`. The text and --json listings of
  // each family must succeed and name every id, and the text listing must stay under one frame
  // line. Both the snapshot request and a subscription's first snapshot must show the cut texts.
  auto lists_answer = [&](const LegacyRecords& present) {
    for (std::string family : {"session", "folder", "host", "account"}) {
      SCOPED_TRACE(family);
      auto text = wexl({family, "ls"});
      EXPECT_EQ(text.exit_code, 0) << text.err;
      EXPECT_LT(text.out.size(), kMaxFrameLineBytes);
      auto json = wexl({"--json", family, "ls"});
      EXPECT_EQ(json.exit_code, 0) << json.err;
      std::vector<std::string> ids;
      if (family == "session") {
        for (const auto& s : present.sessions) ids.push_back(s.id.str());
      } else if (family == "folder") {
        for (const auto& f : present.folders) ids.push_back(f.id.str());
      } else if (family == "host") {
        for (const auto& t : present.targets) ids.push_back(t.id.str());
      } else {
        for (const auto& a : present.accounts) ids.push_back(a.id.str());
      }
      for (const auto& id : ids) {
        EXPECT_NE(text.out.find(id), std::string::npos) << id;
        EXPECT_NE(json.out.find(id), std::string::npos) << id;
      }
    }
    auto shown = raw(request::Snapshot{});
    ASSERT_TRUE(shown.has_value()) << shown.error().message;
    expect_cut(std::get<response_data::Snapshot>(*shown).value, present);

    // A separate connection for the subscription, with a 5-second limit so a stalled reply fails
    // instead of hanging the test.
    auto client = DaemonClient::connect_only(WexlPaths::from_root(home_.root()));
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->set_rpc_timeout(5000ms));
    // subscribe takes the client by move; `first` is the snapshot the stream starts from.
    auto stream = DaemonClient::subscribe(*std::move(client), true, 0);
    ASSERT_TRUE(stream) << stream.error().message;
    expect_cut(stream->first, present);
  };
  lists_answer(legacy);

  // The store keeps each text whole.
  EXPECT_EQ(count("SELECT length(CAST(title AS BLOB)) FROM sessions WHERE id = ?1",
                  {legacy.sessions[0].id.str()}),
            131000);
  // The fixture's snapshot still equals the one taken before any listing, so listing cut nothing
  // in the store.
  EXPECT_EQ(snapshot().folders, whole.folders);

  // Removal by id, then a restart.
  EXPECT_TRUE(call({"session", "close", legacy.sessions[0].id.str()}).ok);
  EXPECT_TRUE(call({"folder", "rm", legacy.folders[0].id.str()}).ok);
  EXPECT_TRUE(call({"host", "rm", legacy.targets[0].id.str()}).ok);
  EXPECT_TRUE(call({"account", "rm", legacy.accounts[0].id.str()}).ok);
  // left mirrors the store after the four removals: one record of each family gone, and the only
  // account gone.
  LegacyRecords left = legacy;
  left.sessions.erase(left.sessions.begin());
  left.folders.erase(left.folders.begin());
  left.targets.erase(left.targets.begin());
  left.accounts.clear();
  WorkspaceSnapshot remaining = snapshot();
  EXPECT_EQ(remaining.sessions.size(), 2u);
  EXPECT_EQ(remaining.folders.size(), 1u);
  // Exactly two targets, the legacy hosts not removed, must still hold names longer than 1,000
  // bytes.
  EXPECT_EQ(std::ranges::count_if(remaining.targets,
                                  [](const auto& t) { return t.display_name.size() > 1000; }),
            2);

  // The daemon's pid is read from the lock file and adopted, so stop_all stops it too. The
  // listings that follow are the after-restart check.
  if (auto pid = home_.pid_from_lock()) home_.adopt(*pid);
  home_.stop_all();
  lists_answer(left);
  // After the restart the remaining folder is still stored whole.
  EXPECT_EQ(snapshot().folders.at(0), left.folders.at(0));
}

}  // namespace
}  // namespace wexl::testing
