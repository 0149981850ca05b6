/*
 * Tests whole-workspace loading through two paths: load_snapshot on an open writer, and the static
 * read_cold_snapshot, which reads the file by path. Cases cover a missing file, schema-version
 * checks, older layouts read as they are, a single undecodable row, ordering and the 200-message
 * window, and values derived from the environment and the secrets file. The last test shows how an
 * open transaction on the writer is seen by each reader. Several tests compare the two readers'
 * results directly.
 */
#include <gtest/gtest.h>

#include "daemon/store/db.h"
#include "daemon/store_test_util.h"
#include "support/temp_dir.h"

namespace wexl {
namespace {

using testing::exec_sql;
using testing::ScopedEnv;
using testing::TempDir;

// Fixture holding one writer for the test. db_ is an optional because the writer only comes from
// the factory's result; a failed open aborts the test in SetUp.
class Snapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = DaemonDb::open_writer(path_);
    ASSERT_TRUE(opened) << opened.error().message();
    db_.emplace(std::move(*opened));
  }
  TempDir dir_;
  // This initializer uses dir_, so dir_ has to stay declared first.
  std::filesystem::path path_ = dir_.path() / "state.db";
  std::optional<DaemonDb> db_;
};

TEST(ColdSnapshot, MissingFileIsAnEmptySnapshotAndCreatesNothing) {
  TempDir dir;
  auto snapshot = DaemonDb::read_cold_snapshot(dir.path() / "state.db");
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(*snapshot, WorkspaceSnapshot{});
  // The directory stays empty, so the cold reader does not create the database file.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(ColdSnapshot, SchemaVersionIsChecked) {
  TempDir dir;
  auto path = dir.path() / "state.db";
  ASSERT_TRUE(DaemonDb::open_writer(path));
  // The writer's own connection is closed by now, and exec_sql edits the file directly.
  exec_sql(path, "UPDATE schema_meta SET version = 2;");
  auto refused = DaemonDb::read_cold_snapshot(path);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "unsupported schema version 2 (expected 1)");
  // Without the row the snapshot loads.
  exec_sql(path, "DELETE FROM schema_meta;");
  // With no schema_meta row there is no version to check, and the load goes ahead.
  EXPECT_TRUE(DaemonDb::read_cold_snapshot(path));
  // A missing schema_meta table is an error of its own.
  exec_sql(path, "DROP TABLE schema_meta;");
  auto missing = DaemonDb::read_cold_snapshot(path);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, DbError::Kind::sqlite);
}

// The cold reader never migrates: it reads the older layouts as they are.
TEST(ColdSnapshot, ReadsOlderLayoutsWithoutMigrating) {
  TempDir dir;
  auto path = dir.path() / "state.db";
  exec_sql(path, testing::read_file(testing::store_fixture("store_legacy_layout.sql")));
  auto snapshot = DaemonDb::read_cold_snapshot(path);
  ASSERT_TRUE(snapshot) << snapshot.error().message();
  // These counts and values come from the legacy fixture file.
  EXPECT_EQ(snapshot->seq, 2);
  ASSERT_EQ(snapshot->folders.size(), 2u);
  EXPECT_EQ(snapshot->folders[0].name, "alpha");
  EXPECT_FALSE(snapshot->folders[0].target_id);
  EXPECT_FALSE(snapshot->folders[0].cwd);
  ASSERT_EQ(snapshot->accounts.size(), 1u);
  EXPECT_EQ(snapshot->accounts[0].detail, "/usr/local/bin/claude");
  EXPECT_TRUE(snapshot->messages.empty());
  EXPECT_TRUE(snapshot->shared_env.empty());
  ASSERT_EQ(snapshot->sessions.size(), 2u);
  EXPECT_EQ(snapshot->sessions[1].lifecycle, SessionLifecycle(session_lifecycle::Exited{0}));
  // The folders table still has only its three old columns after the read, so the file was not
  // altered.
  EXPECT_EQ(
      testing::query_text(path, "SELECT group_concat(name) FROM pragma_table_info('folders')"),
      "id,name,sort_order");

  // login_cmd without auth_env: the older query, both login fields absent.
  auto partial_path = dir.path() / "partial.db";
  exec_sql(partial_path, testing::read_file(testing::store_fixture("store_partial_layout.sql")));
  auto partial = DaemonDb::read_cold_snapshot(partial_path);
  ASSERT_TRUE(partial) << partial.error().message();
  ASSERT_EQ(partial->accounts.size(), 1u);
  // This layout has login_cmd but not auth_env, so the reader uses the older account query and
  // both login fields come back absent.
  EXPECT_FALSE(partial->accounts[0].login_cmd);
  EXPECT_EQ(partial->accounts[0].login_state, LoginState::logged_out);
  // folders with target_id but no cwd: the older query too.
  ASSERT_EQ(partial->folders.size(), 1u);
  // folders has target_id but no cwd, so the older folder query is used and target_id is absent
  // too.
  EXPECT_FALSE(partial->folders[0].target_id);
}

TEST_F(Snapshot, OneBadRowFailsTheWholeLoad) {
  struct Case {
    std::string sql;
    DbError::Kind kind;
  };
  // One case per table. The account kind is not JSON-quoted, and the session's target id 'local'
  // lacks its prefix. The target JSON has trailing text, and a folder's sort order is text in an
  // integer column. The kinds listed are json, invalid_id, json and sqlite.
  Case cases[] = {
      {"INSERT INTO accounts (id, kind, provider, alias, auth_mode, login_state) VALUES "
       "('acc_x', 'compute', '\"local\"', 'x', '\"byok\"', '\"unknown\"')",
       DbError::Kind::json},
      {"INSERT INTO sessions VALUES ('ses_x', 't', NULL, NULL, 'local', '/', 'a', NULL, "
       "'{\"kind\":\"shell\"}', '{\"state\":\"running\"}', '\"idle\"', NULL, 1)",
       DbError::Kind::invalid_id},
      {"INSERT INTO targets VALUES ('hst_x', 'x', '{\"kind\":\"local\"} x', NULL, "
       "'{\"state\":\"unknown\"}', NULL, 0)",
       DbError::Kind::json},
      {"INSERT INTO folders VALUES ('fld_x', 'x', NULL, NULL, 'first')", DbError::Kind::sqlite},
  };
  // Each bad row must fail both the writer's load and the cold load with the same kind. All four
  // tables are then emptied so the next case starts clean.
  for (const auto& c : cases) {
    exec_sql(path_, c.sql);
    auto loaded = db_->load_snapshot();
    ASSERT_FALSE(loaded) << c.sql;
    EXPECT_EQ(loaded.error().kind, c.kind) << c.sql << ": " << loaded.error().message();
    auto cold = DaemonDb::read_cold_snapshot(path_);
    ASSERT_FALSE(cold);
    EXPECT_EQ(cold.error().kind, c.kind);
    exec_sql(
        path_,
        "DELETE FROM accounts; DELETE FROM sessions; DELETE FROM targets; DELETE FROM folders;");
  }
  // An id error is reported as a corrupt identifier, naming the missing prefix.
  EXPECT_EQ(DbError(IdError{IdError::Kind::missing_prefix, "hst_"}).message(),
            "corrupt identifier in DB: identifier must start with 'hst_'");
}

TEST_F(Snapshot, OrderingAndTheMailWindow) {
  auto zed = testing::sample_ssh_target("hst_ssh_a", "Aardvark");
  ASSERT_TRUE(db_->seed_target(zed));
  TargetSummary local{local_host_id(),
                      "Zzz This Mac",
                      target_kind::Local{},
                      "local:this-mac",
                      host_availability::Available{},
                      std::nullopt};
  // The local host's name would sort after "Aardvark", yet it comes first in the snapshot.
  ASSERT_TRUE(db_->seed_target(local));
  for (int i = 0; i < 250; ++i) {
    MailMessage m;
    m.id = *MessageId::parse("msg_" + std::to_string(1000 + i));
    m.to_session_id = *SessionId::parse("ses_inbox");
    m.body = "hi";
    // Stamps run from 5000 down to 4751, so the newest 200 span 4801 to 5000 and are returned in
    // ascending order.
    m.created_at_ms = 5000 - i;  // inserted newest first
    ASSERT_TRUE(db_->insert_message(m, std::nullopt));
  }
  ASSERT_TRUE(db_->commit_session_with_event(testing::sample_session("ses_b", 20), std::nullopt));
  ASSERT_TRUE(db_->commit_session_with_event(testing::sample_session("ses_a", 10), std::nullopt));
  auto snapshot = DaemonDb::read_cold_snapshot(path_);
  ASSERT_TRUE(snapshot) << snapshot.error().message();
  ASSERT_EQ(snapshot->targets.size(), 2u);
  EXPECT_EQ(snapshot->targets[0].id, local_host_id());
  ASSERT_EQ(snapshot->messages.size(), 200u);
  EXPECT_EQ(snapshot->messages.front().created_at_ms, 4801);
  EXPECT_EQ(snapshot->messages.back().created_at_ms, 5000);
  ASSERT_EQ(snapshot->sessions.size(), 2u);
  EXPECT_EQ(snapshot->sessions[0].id.str(), "ses_a");
  // seq is 2 from the two session commits; the inserted messages add no events.
  EXPECT_EQ(snapshot->seq, 2);
  // The writer's load and the cold load agree exactly.
  EXPECT_EQ(*db_->load_snapshot(), *snapshot);
}

TEST_F(Snapshot, DerivedPresenceAndLoginState) {
  ScopedEnv set_key("WEXL_TEST_KEY_SET", "sk-1");
  ScopedEnv empty_key("WEXL_TEST_KEY_EMPTY", "");
  ScopedEnv gh("GH_TOKEN", "t");
  ScopedEnv gemini("GEMINI_API_KEY", "g");
  ScopedEnv hf("HF_TOKEN", "");
  // An empty optional unsets the variable for the scope of the guard.
  ScopedEnv github("GITHUB_TOKEN", std::nullopt);
  // secrets.json sits beside state.db, which is where the writer looks for its secrets file.
  dir_.write("secrets.json", R"({"FILE_KEY":"v","EMPTY_FILE_KEY":"","__wexl_salt":"abc"})");

  auto with_env = [](std::string id, std::string alias, std::string env, LoginState state) {
    auto a = testing::sample_account(std::move(id), std::move(alias));
    a.auth_env = std::move(env);
    a.login_state = state;
    return a;
  };
  ASSERT_TRUE(
      db_->upsert_account(with_env("acc_a", "a", "WEXL_TEST_KEY_SET", LoginState::unknown)));
  ASSERT_TRUE(
      db_->upsert_account(with_env("acc_b", "b", "WEXL_TEST_KEY_SET", LoginState::logged_out)));
  ASSERT_TRUE(db_->upsert_account(with_env("acc_c", "c", "FILE_KEY", LoginState::unknown)));
  ASSERT_TRUE(
      db_->upsert_account(with_env("acc_d", "d", "WEXL_TEST_KEY_EMPTY", LoginState::unknown)));
  ASSERT_TRUE(db_->upsert_shared_env_var("WEXL_TEST_KEY_SET", EnvSource::host_env,
                                         EnvScope::all_sessions, true));
  ASSERT_TRUE(db_->upsert_shared_env_var("WEXL_TEST_KEY_EMPTY", EnvSource::host_env,
                                         EnvScope::agents_only, false));
  ASSERT_TRUE(
      db_->upsert_shared_env_var("FILE_KEY", EnvSource::keyring_file, EnvScope::shells_only, true));
  ASSERT_TRUE(db_->upsert_shared_env_var("EMPTY_FILE_KEY", EnvSource::keyring_file,
                                         EnvScope::all_sessions, true));

  // Both loaders are checked in turn, and each snapshot is copied into the loop variable.
  for (auto snapshot : {*db_->load_snapshot(), *DaemonDb::read_cold_snapshot(path_)}) {
    ASSERT_EQ(snapshot.accounts.size(), 4u);
    // Derived login state: a non-empty auth variable lifts unknown to logged_in, from the
    // environment (acc_a) or the secrets file (acc_c). An explicit logged_out (acc_b) stays as it
    // is, and an empty variable (acc_d) leaves unknown.
    EXPECT_EQ(snapshot.accounts[0].login_state, LoginState::logged_in);
    EXPECT_EQ(snapshot.accounts[1].login_state, LoginState::logged_out);
    EXPECT_EQ(snapshot.accounts[2].login_state, LoginState::logged_in);
    EXPECT_EQ(snapshot.accounts[3].login_state, LoginState::unknown);
    ASSERT_EQ(snapshot.shared_env.size(), 4u);
    std::map<std::string, bool> present;
    for (const auto& var : snapshot.shared_env) present[var.name] = var.value_present;
    // An empty value counts as not present for both the host environment and the secrets file.
    EXPECT_EQ(present, (std::map<std::string, bool>{{"EMPTY_FILE_KEY", false},
                                                    {"FILE_KEY", true},
                                                    {"WEXL_TEST_KEY_EMPTY", false},
                                                    {"WEXL_TEST_KEY_SET", true}}));
    // Only set, non-empty variables are listed: the empty HF_TOKEN and the unset GITHUB_TOKEN are
    // left out.
    EXPECT_EQ(snapshot.detected_env_names,
              (std::vector<std::string>{"GH_TOKEN", "GEMINI_API_KEY"}));
  }
}

TEST_F(Snapshot, LoadInsideAnOpenTransactionSeesItAndLeavesItOpen) {
  ASSERT_TRUE(sqlite::exec(db_->connection(), "BEGIN IMMEDIATE"));
  ASSERT_TRUE(db_->seed_target(testing::sample_ssh_target("hst_ssh_devbox", "devbox")));
  // This load runs on the connection that holds the open transaction, so it sees the uncommitted
  // target.
  auto snapshot = db_->load_snapshot();
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->targets.size(), 1u);
  // The load neither commits nor ends the caller's transaction.
  EXPECT_FALSE(sqlite::in_autocommit(db_->connection()));
  // A cold reader sees the last committed state only.
  EXPECT_TRUE(DaemonDb::read_cold_snapshot(path_)->targets.empty());
  ASSERT_TRUE(sqlite::exec(db_->connection(), "ROLLBACK"));
  // After the rollback the seeded target is gone from the writer's view as well.
  EXPECT_TRUE(db_->load_snapshot()->targets.empty());
}

}  // namespace
}  // namespace wexl
