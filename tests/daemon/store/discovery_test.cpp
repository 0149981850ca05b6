/*
 * Tests how the daemon turns a home directory's SSH and AWS configuration and the programs on PATH
 * into targets and accounts, and how it stores them in the state database. The DiscoveryHome
 * fixture points HOME and PATH at a temporary tree. build_discovery_snapshot reads that tree into
 * an in-memory snapshot. DiscoverySeeding adds a writer database so that seed_discovery and
 * seed_ssh_targets store the same results. Other tests cover host identifiers built from aliases,
 * AWS profile parsing, private profile directories and the augmented PATH environment.
 */
#include "daemon/store/discovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "daemon/db_test_fixture.h"
#include "daemon/store/accounts.h"
#include "daemon/store_test_util.h"
#include "support/skip.h"
#include "support/temp_dir.h"

namespace wexl {
namespace {

using testing::file_mode;
using testing::query_text;
using testing::ScopedEnv;
using testing::TempDir;

// Letters, digits and hyphens pass through unchanged after the prefix. An alias with a dot or a
// space has it turned into an underscore and gets a four-character suffix. A 56-character alias
// fits unchanged, while a 60-character one is cut to 56 and also gets a suffix.
TEST(HostIds, SlugAndHash) {
  struct Case {
    std::string alias;
    std::string id;
  };
  Case cases[] = {
      {"devbox", "hst_ssh_devbox"},
      {"build-01", "hst_ssh_build-01"},
      {"my.host", "hst_ssh_my_host_d8d1"},
      {"web server", "hst_ssh_web_server_3540"},
      {std::string(60, 'a'), "hst_ssh_" + std::string(56, 'a') + "_e111"},
      {std::string(56, 'b'), "hst_ssh_" + std::string(56, 'b')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(discovery::host_id_from_alias(discovery::kSshHostPrefix, c.alias).str(), c.id)
        << c.alias;
  }
  // An empty alias still yields an identifier: the word "default" followed by a suffix.
  EXPECT_TRUE(discovery::host_id_from_alias(discovery::kCommandHostPrefix, "")
                  .str()
                  .starts_with("hst_cmd_default_"));
}

// Only bracketed "default" and "profile NAME" heads count. Whitespace around or inside the
// brackets, a trailing carriage return and a name with a space are all tolerated. A repeated
// profile keeps its first place, and sso-session, services, a nameless "[profile]" and an
// unbracketed line are ignored.
TEST(AwsProfiles, SectionHeadsInOrderWithoutRepeats) {
  std::string text =
      "[default]\nregion = x\n[profile dev]\r\n[ profile  prod ]\n[profile dev]\n"
      "[sso-session corp]\n[profile]\n  [profile my work]  \nprofile nope\n[services s]\n";
  EXPECT_EQ(accounts::parse_aws_config_profiles(text),
            (std::vector<std::string>{"default", "dev", "prod", "my work"}));
  EXPECT_TRUE(accounts::parse_aws_config_profiles("").empty());
}

// A fixture home with SSH and AWS configuration and a search path of stand-in programs.
class DiscoveryHome : public ::testing::Test {
 protected:
  // The Include sits at the top of the main file, so the hosts in conf.d come before the main
  // file's own hosts. The files are read in name order, 10-base before 20-work.
  void SetUp() override {
    dir_.write(
        "home/.ssh/config",
        "Include conf.d/*\n"
        "Host devbox\n  HostName 10.0.0.5\n"
        "Host i-*\n  ProxyCommand sh -c \"aws ssm start-session --target %h --profile 'dev'\"\n"
        "Host i-0abc\n"
        "Host my.host\n");
    dir_.write("home/.ssh/conf.d/10-base", "Host base\n  HostName base.example\n");
    dir_.write("home/.ssh/conf.d/20-work", "Host work\nHost devbox\n  HostName from-include\n");
    dir_.write("home/.aws/config",
               "[default]\n[profile dev]\n[profile dev.eu]\n[profile dev_eu]\n");
    // Stand-ins: only an executable regular file counts as a program.
    make_program("bin1/claude", false);                                // no execute bit
    std::filesystem::create_directories(dir_.path() / "bin2/claude");  // a directory
    make_program("bin3/claude", true);
    make_program("bin3/agy", true);
    // Only bin3 holds a usable program, and it is listed last. The lookup must pass over the
    // non-executable file in bin1 and the directory in bin2.
    path_ = std::make_unique<ScopedEnv>("PATH", (dir_.path() / "bin1").string() + ":" +
                                                    (dir_.path() / "bin2").string() + ":" +
                                                    (dir_.path() / "bin3").string());
  }
  // Returns nothing; the mode decides whether the lookup may accept the file.
  void make_program(const std::string& relative, bool executable) {
    auto path = dir_.write(relative, "#!/bin/sh\nexit 0\n");
    ::chmod(path.c_str(), executable ? 0755 : 0644);
  }
  // The lookup also finds programs in these fixed directories, so a real install there changes
  // what the tests see. The tests use this check to skip in that case.
  static bool on_fallback_path(const std::string& program) {
    for (auto dir : {"/usr/local/bin/", "/opt/homebrew/bin/"}) {
      if (std::filesystem::exists(std::string(dir) + program)) return true;
    }
    return false;
  }

  TempDir dir_;
  // dir_ is declared before this member and so is built first, which lets the HOME value use its
  // path.
  ScopedEnv home_{"HOME", (dir_.path() / "home").string()};
  // Created in SetUp, after the program files exist, rather than as a member initializer.
  std::unique_ptr<ScopedEnv> path_;
};

TEST_F(DiscoveryHome, ProgramsAreExecutableRegularFilesOnThePath) {
  EXPECT_EQ(accounts::find_binary_on_path("claude"), dir_.path() / "bin3/claude");
  if (on_fallback_path("codex")) WEXL_SKIP() << "a real codex is installed on the fallback path";
  EXPECT_FALSE(accounts::find_binary_on_path("codex"));
}

TEST_F(DiscoveryHome, SnapshotOfTargetsAndAccounts) {
  // No events have been logged, so the sequence number starts at zero.
  auto snapshot = discovery::build_discovery_snapshot();
  EXPECT_EQ(snapshot.seq, 0);
  std::vector<std::string> ids;
  for (const auto& t : snapshot.targets) ids.push_back(t.id.str());
  // The local machine comes first, then the SSH hosts in the order their files are read. The
  // wildcard pattern i-* gives no target of its own, and devbox appears once even though both
  // files define it.
  EXPECT_EQ(ids,
            (std::vector<std::string>{"hst_local", "hst_ssh_base", "hst_ssh_work", "hst_ssh_devbox",
                                      "hst_ssh_i-0abc", "hst_ssh_my_host_d8d1"}));
  const auto& local = snapshot.targets[0];
  EXPECT_EQ(local.display_name, "This Mac");
  EXPECT_EQ(local.default_cwd, (dir_.path() / "home").string());
  EXPECT_EQ(local.availability, HostAvailability(host_availability::Available{}));
  // The included file defines devbox first: its HostName wins over the main file's.
  EXPECT_EQ(snapshot.targets[3].target,
            TargetKind(target_kind::Ssh{"devbox", std::string("from-include")}));
  EXPECT_EQ(snapshot.targets[1].target,
            TargetKind(target_kind::Ssh{"base", std::string("base.example")}));
  // i-0abc matches the i-* block, whose ProxyCommand names profile 'dev'. That ties the host to
  // the aws:dev account and leaves its availability unknown.
  EXPECT_EQ(snapshot.targets[4].compute_account_alias, "aws:dev");
  EXPECT_EQ(snapshot.targets[4].availability, HostAvailability(host_availability::Unknown{}));

  std::vector<std::string> aliases;
  for (const auto& a : snapshot.accounts) aliases.push_back(a.alias + "=" + a.id.str());
  // dev.eu and dev_eu map to the same identifier. A snapshot keeps both; only seeding has to
  // choose between them.
  std::vector<std::string> expected{"local:this-mac=acc_local_this_mac",
                                    "aws:default=acc_aws_default",
                                    "aws:dev=acc_aws_dev",
                                    "aws:dev.eu=acc_aws_dev_eu",
                                    "aws:dev_eu=acc_aws_dev_eu",
                                    "claude:default=acc_claude_default",
                                    "agy:default=acc_agy_default"};
  // Any other agent program found on the machine would add an account and shift these indexes.
  if (on_fallback_path("plim") || on_fallback_path("codex"))
    WEXL_SKIP() << "real agent programs installed";
  EXPECT_EQ(aliases, expected);
  EXPECT_EQ(snapshot.accounts[0].login_state, LoginState::logged_in);
  EXPECT_EQ(snapshot.accounts[0].detail, "Current user on This Mac");
  EXPECT_EQ(snapshot.accounts[2].detail, "AWS profile 'dev'");
  EXPECT_EQ(snapshot.accounts[5].detail, (dir_.path() / "bin3/claude").string());
  EXPECT_EQ(snapshot.accounts[5].kind, AccountKind::model);
  EXPECT_EQ(snapshot.accounts[6].provider, AccountProvider::antigravity);
}

// With HOME unset, no SSH or AWS files can be found. The local target then has no default
// directory, but the local account is still listed first.
TEST(Discovery, WithoutHomeOnlyTheLocalMachine) {
  ScopedEnv home("HOME", std::nullopt);
  auto snapshot = discovery::build_discovery_snapshot();
  ASSERT_EQ(snapshot.targets.size(), 1u);
  EXPECT_FALSE(snapshot.targets[0].default_cwd);
  EXPECT_EQ(snapshot.accounts.front().alias, "local:this-mac");
}

// Opens a writer database inside the fixture's temporary tree. It is held in an optional because
// it can only be stored once open_writer has succeeded.
class DiscoverySeeding : public DiscoveryHome {
 protected:
  void SetUp() override {
    DiscoveryHome::SetUp();
    auto opened = DaemonDb::open_writer(dir_.path() / "state.db");
    ASSERT_TRUE(opened);
    db_.emplace(std::move(*opened));
  }
  std::optional<DaemonDb> db_;
};

// Two AWS profiles whose identifiers collide must not keep the daemon from starting: the
// second is skipped and everything else is seeded.
TEST_F(DiscoverySeeding, CollidingAccountIsSkippedAndTheRestSeeded) {
  // The snapshot has six targets, and all of them are stored.
  ASSERT_TRUE(discovery::seed_discovery(*db_));
  auto db_path = dir_.path() / "state.db";
  EXPECT_EQ(query_text(db_path, "SELECT count(*) FROM targets"), "6");
  // The first profile to claim acc_aws_dev_eu keeps it. Accounts listed after the collision, such
  // as the program account, are still seeded.
  EXPECT_EQ(query_text(db_path, "SELECT alias FROM accounts WHERE id = 'acc_aws_dev_eu'"),
            "aws:dev.eu");
  EXPECT_EQ(query_text(db_path, "SELECT count(*) FROM accounts WHERE alias = 'aws:dev_eu'"), "0");
  EXPECT_EQ(query_text(db_path, "SELECT count(*) FROM accounts WHERE alias = 'claude:default'"),
            "1");

  // Re-seeding keeps the user's name of a host and a stored login state.
  auto snapshot = db_->load_snapshot();
  // Index 1 of the stored snapshot is the host base, as the assertion that follows checks.
  auto devbox = snapshot->targets[1];
  ASSERT_EQ(devbox.id.str(), "hst_ssh_base");
  devbox.display_name = "My base";
  ASSERT_TRUE(db_->update_target_config(devbox));
  ASSERT_TRUE(db_->configure_account(*AccountId::parse("acc_claude_default"), std::nullopt,
                                     std::nullopt, LoginState::logged_in));
  // Running both seeding entry points again must update the discovered rows without overwriting
  // the name and login state the user set.
  ASSERT_TRUE(discovery::seed_ssh_targets(*db_));
  ASSERT_TRUE(discovery::seed_discovery(*db_));
  EXPECT_EQ(query_text(db_path, "SELECT display_name FROM targets WHERE id = 'hst_ssh_base'"),
            "My base");
  // The login state is stored as JSON text, hence the quotes.
  EXPECT_EQ(query_text(db_path, "SELECT login_state FROM accounts WHERE alias = 'claude:default'"),
            "\"logged_in\"");
}

TEST_F(DiscoverySeeding, OtherDatabaseErrorsAreReturned) {
  testing::exec_sql(dir_.path() / "state.db",
                    "CREATE TRIGGER no_targets BEFORE INSERT ON targets BEGIN SELECT RAISE(FAIL, "
                    "'disk says no'); END;");
  // Every insert into targets now fails through the trigger.
  auto seeded = discovery::seed_discovery(*db_);
  // RAISE(FAIL) is a constraint error too: per-row trouble is skipped, the start-up goes on.
  EXPECT_TRUE(seeded);
  testing::exec_sql(dir_.path() / "state.db", "DROP TRIGGER no_targets; DROP TABLE accounts;");
  // A missing table is not a per-row failure, so seeding stops and reports the SQLite message.
  auto broken = discovery::seed_discovery(*db_);
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().message().find("no such table"), std::string::npos);
}

TEST(ProfileDirs, CreatedPrivately) {
  TempDir dir;
  auto profiles = dir.path() / "state" / "profiles";
  // Creates each missing level of the nested profile path with owner-only permissions.
  auto made = accounts::ensure_local_profile_dir(profiles, "codex/work");
  ASSERT_TRUE(made);
  EXPECT_EQ(*made, profiles / "codex/work");
  for (const auto& p : {profiles, profiles / "codex", profiles / "codex/work"})
    EXPECT_EQ(file_mode(p), 0700u) << p;
  // A regular file stands where the base directory should be, so the directories cannot be made.
  // This is reported as a retryable I/O error.
  auto blocked = accounts::ensure_local_profile_dir(dir.write("file", "x"), "a");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().code, ErrorCode::io);
  EXPECT_TRUE(blocked.error().retryable);
}

TEST(SearchPath, AugmentedPathEnvironment) {
  ScopedEnv path("PATH", "/usr/bin:/bin");
  // Returns one pair that overrides PATH. The current value is kept in front and more directories
  // are added after a colon.
  auto env = accounts::augmented_path_env();
  ASSERT_EQ(env.size(), 1u);
  EXPECT_EQ(env[0].first, "PATH");
  EXPECT_TRUE(env[0].second.starts_with("/usr/bin:/bin:"));
  // With this PATH, no override is returned at all.
  ScopedEnv bad("PATH", "/usr/bin:/opt/\xff\xfe");
  EXPECT_TRUE(accounts::augmented_path_env().empty());
}

}  // namespace
}  // namespace wexl

namespace wexl {
namespace {

// An alias spelled like another alias's hashed identifier takes the same identifier: the later
// host is skipped rather than silently merged into the first.
TEST(Discovery, CollidingSshAliasIsSkipped) {
  // The dotted alias gets a suffixed identifier. The alias twin, which is that identifier without
  // its prefix, maps to the same identifier unchanged.
  TempDir dir;
  std::string taken = discovery::host_id_from_alias(discovery::kSshHostPrefix, "x.y").str();
  std::string twin = taken.substr(discovery::kSshHostPrefix.size());
  dir.write("home/.ssh/config",
            "Host x.y\n  HostName first\nHost " + twin + "\n  HostName second\n");
  ScopedEnv home("HOME", (dir.path() / "home").string());
  auto db = DaemonDb::open_writer(dir.path() / "state.db");
  ASSERT_TRUE(db);
  // Seeding keeps the first host and skips the second, so only one row remains and its HostName is
  // "first".
  ASSERT_TRUE(discovery::seed_ssh_targets(*db));
  auto snapshot = db->load_snapshot();
  ASSERT_EQ(snapshot->targets.size(), 1u);
  EXPECT_EQ(snapshot->targets[0].id.str(), taken);
  EXPECT_EQ(snapshot->targets[0].target, TargetKind(target_kind::Ssh{"x.y", std::string("first")}));
}

}  // namespace
}  // namespace wexl
