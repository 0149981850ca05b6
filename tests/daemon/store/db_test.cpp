#include "daemon/store/db.h"

#include <gtest/gtest.h>

#include <map>

#include "daemon/store_test_util.h"
#include "support/temp_dir.h"

namespace wexl {
namespace {

using testing::exec_sql;
using testing::file_mode;
using testing::query_text;
using testing::shell_output;
using testing::shell_quote;
using testing::TempDir;

// Asks the sqlite3 command-line tool, so the schema is checked by something other than us.
std::string cli(const std::filesystem::path& db, const std::string& sql) {
  // stderr is merged into the output, so a failing command shows its error text. A nonzero status
  // fails the test, but the output is still returned.
  int status = 0;
  std::string out = shell_output(
      "sqlite3 -batch " + shell_quote(db.string()) + " " + shell_quote(sql) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  return out;
}

// PRAGMA table_info rows: cid|name|type|notnull|default|pk.
const std::map<std::string, std::string> kExpectedColumns{
    {"schema_meta", "0|id|INTEGER|0||1\n1|version|INTEGER|1||0\n"},
    {"targets",
     "0|id|TEXT|0||1\n1|display_name|TEXT|1||0\n2|target_json|TEXT|1||0\n"
     "3|compute_account_alias|TEXT|0||0\n4|availability_json|TEXT|1||0\n5|default_cwd|TEXT|0||0\n"
     "6|is_manual|INTEGER|1|0|0\n"},
    {"accounts",
     "0|id|TEXT|0||1\n1|kind|TEXT|1||0\n2|provider|TEXT|1||0\n3|alias|TEXT|1||0\n"
     "4|auth_mode|TEXT|1||0\n5|login_state|TEXT|1||0\n6|detail|TEXT|0||0\n"
     "7|login_cmd|TEXT|0||0\n8|auth_env|TEXT|0||0\n"},
    {"shared_env_vars",
     "0|name|TEXT|0||1\n1|source|TEXT|1||0\n2|scope|TEXT|1||0\n3|enabled|INTEGER|1|1|0\n"
     "4|updated_at_ms|INTEGER|1||0\n"},
    {"folders",
     "0|id|TEXT|0||1\n1|name|TEXT|1||0\n2|target_id|TEXT|0||0\n3|cwd|TEXT|0||0\n"
     "4|sort_order|INTEGER|1|0|0\n"},
    {"sessions",
     "0|id|TEXT|0||1\n1|title|TEXT|1||0\n2|folder_id|TEXT|0||0\n3|parent_session_id|TEXT|0||0\n"
     "4|target_id|TEXT|1||0\n5|cwd|TEXT|1||0\n6|compute_account_alias|TEXT|1||0\n"
     "7|model_account_alias|TEXT|0||0\n8|kind_json|TEXT|1||0\n9|lifecycle_json|TEXT|1||0\n"
     "10|attention|TEXT|1||0\n11|tmux_session|TEXT|0||0\n12|created_at_ms|INTEGER|1||0\n"},
    {"idempotency_log",
     "0|scope|TEXT|1||1\n1|key|TEXT|1||2\n2|request_hash|TEXT|1||0\n3|status|TEXT|1||0\n"
     "4|resource_id|TEXT|0||0\n5|response_json|TEXT|0||0\n6|updated_at_ms|INTEGER|1||0\n"},
    {"events", "0|seq|INTEGER|0||1\n1|payload_json|TEXT|1||0\n2|created_at_ms|INTEGER|1||0\n"},
    {"messages",
     "0|id|TEXT|0||1\n1|from_session_id|TEXT|0||0\n2|to_session_id|TEXT|1||0\n"
     "3|idempotency_key|TEXT|0||0\n4|body|TEXT|1||0\n5|created_at_ms|INTEGER|1||0\n"
     "6|acked_at_ms|INTEGER|0||0\n"},
};

// Each table's table_info output must match exactly: column order, types, NOT NULL flags, defaults
// and primary-key positions, including idempotency_log's two-column key.
void expect_current_schema(const std::filesystem::path& db) {
  for (const auto& [table, columns] : kExpectedColumns) {
    EXPECT_EQ(cli(db, "PRAGMA table_info(" + table + ");"), columns) << table;
  }
  // The table list must be exactly these nine tables, apart from sqlite_sequence.
  EXPECT_EQ(cli(db,
                "SELECT name FROM sqlite_master WHERE type = 'table' AND name != 'sqlite_sequence' "
                "ORDER BY name;"),
            "accounts\nevents\nfolders\nidempotency_log\nmessages\nschema_meta\nsessions\n"
            "shared_env_vars\ntargets\n");
  // AUTOINCREMENT keeps its sequence table; the folder reference clears itself on delete.
  EXPECT_EQ(cli(db, "SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_sequence';"), "1\n");
  // Sessions reference folders with ON DELETE SET NULL.
  EXPECT_EQ(cli(db, "PRAGMA foreign_key_list(sessions);"),
            "0|0|folders|folder_id|id|NO ACTION|SET NULL|NONE\n");
  // seq|name|unique|origin|partial
  std::string indexes = cli(db, "PRAGMA index_list(messages);");
  // The dedup index is unique and partial; the inbox index is plain and full, over recipient,
  // acknowledgement time and creation time.
  EXPECT_NE(indexes.find("|idx_messages_dedup|1|c|1\n"), std::string::npos) << indexes;
  EXPECT_NE(indexes.find("|idx_messages_inbox|0|c|0\n"), std::string::npos) << indexes;
  EXPECT_EQ(cli(db, "SELECT name FROM pragma_index_info('idx_messages_inbox');"),
            "to_session_id\nacked_at_ms\ncreated_at_ms\n");
  EXPECT_EQ(cli(db, "SELECT id, version FROM schema_meta;"), "1|1\n");
}

TEST(DaemonDbOpen, FreshDatabaseHasTheExactSchemaWalAndMode0600) {
  TempDir dir;
  auto path = dir.path() / "state.db";
  {
    auto db = DaemonDb::open_writer(path);
    ASSERT_TRUE(db) << db.error().message();
    EXPECT_EQ(db->secrets_path(), dir.path() / "secrets.json");
    EXPECT_EQ(file_mode(path), 0600u);
  }
  // The closing brace above dropped the writer, so the CLI reads the file on its own; WAL mode is
  // recorded in the file itself.
  EXPECT_EQ(cli(path, "PRAGMA journal_mode;"), "wal\n");
  expect_current_schema(path);
  // The handle's own settings.
  auto db = DaemonDb::open_writer(path);
  ASSERT_TRUE(db);
  // synchronous 2 is SQLite's FULL level, and busy_timeout is in milliseconds. All three are
  // per-connection settings, so they are read from a fresh handle.
  for (auto [pragma, value] :
       {std::pair{"PRAGMA foreign_keys", "1"}, std::pair{"PRAGMA synchronous", "2"},
        std::pair{"PRAGMA busy_timeout", "2500"}}) {
    auto stmt = sqlite::Statement::prepare(db->connection(), pragma);
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(*stmt->step());
    EXPECT_EQ(std::to_string(*stmt->integer(0)), value) << pragma;
  }
}

TEST(DaemonDbOpen, ReopeningChangesNothingAndRestoresMode) {
  TempDir dir;
  auto path = dir.path() / "state.db";
  ASSERT_TRUE(DaemonDb::open_writer(path));
  // Version 0 and the loosened mode set up a reopen that must leave the schema alone but restore
  // the mode.
  exec_sql(path, "UPDATE schema_meta SET version = 0;");
  std::string before = cli(path, ".schema");
  std::filesystem::permissions(path, std::filesystem::perms(0644));
  ASSERT_TRUE(DaemonDb::open_writer(path));
  // The schema text is identical, so the reopen ran no migration.
  EXPECT_EQ(cli(path, ".schema"), before);
  EXPECT_EQ(file_mode(path), 0600u);
  // An older version number is left as it is.
  EXPECT_EQ(query_text(path, "SELECT version FROM schema_meta"), "0");
}

// A file written by a newer build is refused instead of written into.
TEST(DaemonDbOpen, NewerSchemaVersionIsRefusedWithoutWriting) {
  TempDir dir;
  auto path = dir.path() / "state.db";
  exec_sql(
      path,
      "CREATE TABLE schema_meta (id INTEGER PRIMARY KEY CHECK (id = 1), version INTEGER NOT NULL);"
      "INSERT INTO schema_meta VALUES (1, 2);");
  auto db = DaemonDb::open_writer(path);
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error().kind, DbError::Kind::schema_mismatch);
  EXPECT_EQ(db.error().message(), "unsupported schema version 2 (expected 1)");
  // The kind is schema_mismatch, but the structured code is still sqlite.
  EXPECT_EQ(db.error().to_structured().code, ErrorCode::sqlite);
  // Only the hand-made table exists, so the refused open created nothing.
  EXPECT_EQ(cli(path, "SELECT name FROM sqlite_master WHERE type = 'table';"), "schema_meta\n");
}

TEST(DaemonDbOpen, UnopenablePathIsASqliteError) {
  TempDir dir;
  // The parent directory does not exist, so the open itself fails.
  auto db = DaemonDb::open_writer(dir.path() / "missing-dir" / "state.db");
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error().kind, DbError::Kind::sqlite);
  EXPECT_TRUE(db.error().message().starts_with("SQLite error: "));
}

TEST(DaemonDbMigrations, OldestLayoutIsBroughtUpToDate) {
  TempDir dir;
  auto path = dir.path() / "state.db";
  exec_sql(path, testing::read_file(testing::store_fixture("store_legacy_layout.sql")));
  auto db = DaemonDb::open_writer(path);
  ASSERT_TRUE(db) << db.error().message();
  // After opening, the legacy file has the same schema as a fresh database.
  expect_current_schema(path);
  // Folders keep id, name and order and get no place; sessions still name their folders.
  EXPECT_EQ(
      cli(path,
          "SELECT id, name, quote(target_id), quote(cwd), sort_order FROM folders ORDER BY id;"),
      "fld_alpha|alpha|NULL|NULL|1\nfld_beta|beta|NULL|NULL|2\n");
  EXPECT_EQ(cli(path, "SELECT id, folder_id FROM sessions ORDER BY id;"),
            "ses_one|fld_alpha\nses_two|fld_beta\n");
  EXPECT_EQ(cli(path, "SELECT alias, quote(login_cmd), quote(auth_env) FROM accounts;"),
            "claude:default|NULL|NULL\n");
  auto snapshot = db->load_snapshot();
  ASSERT_TRUE(snapshot) << snapshot.error().message();
  EXPECT_EQ(snapshot->seq, 2);
  ASSERT_EQ(snapshot->folders.size(), 2u);
  EXPECT_EQ(snapshot->folders[0].name, "alpha");
  // Foreign keys are on after the migrations: deleting a folder clears the session's reference.
  exec_sql(path, "PRAGMA foreign_keys = ON; DELETE FROM folders WHERE id = 'fld_alpha';");
  EXPECT_EQ(query_text(path, "SELECT quote(folder_id) FROM sessions WHERE id = 'ses_one'"), "NULL");
}

TEST(DaemonDbMigrations, PartialLayoutAddsOnlyWhatIsMissing) {
  TempDir dir;
  auto path = dir.path() / "state.db";
  exec_sql(path, testing::read_file(testing::store_fixture("store_partial_layout.sql")));
  // Migration here only adds what is missing.
  ASSERT_TRUE(DaemonDb::open_writer(path));
  // A folders table with target_id is not rebuilt, even without cwd.
  EXPECT_EQ(cli(path, "SELECT group_concat(name, ',') FROM pragma_table_info('folders');"),
            "id,name,target_id,sort_order\n");
  EXPECT_EQ(cli(path, "SELECT group_concat(name, ',') FROM pragma_table_info('accounts');"),
            "id,kind,provider,alias,auth_mode,login_state,detail,login_cmd,auth_env\n");
  // The existing login_cmd survives and the added auth_env starts as NULL.
  EXPECT_EQ(cli(path, "SELECT login_cmd, quote(auth_env) FROM accounts;"), "codex login|NULL\n");
  // The missing tables and indexes come from the schema batch.
  EXPECT_EQ(cli(path,
                "SELECT count(*) FROM sqlite_master WHERE name IN "
                "('messages', 'shared_env_vars', 'idempotency_log', 'idx_messages_dedup', "
                "'idx_messages_inbox');"),
            "5\n");
}

TEST(DaemonDbProbes, TableAndColumnExistence) {
  TempDir dir;
  auto db = DaemonDb::open_writer(dir.path() / "state.db");
  ASSERT_TRUE(db);
  EXPECT_TRUE(*table_exists(db->connection(), "messages"));
  EXPECT_FALSE(*table_exists(db->connection(), "nothing"));
  EXPECT_TRUE(*column_exists(db->connection(), "accounts", "auth_env"));
  // Column names are compared exactly, so a different case does not match.
  EXPECT_FALSE(*column_exists(db->connection(), "accounts", "AUTH_ENV"));
  EXPECT_FALSE(*column_exists(db->connection(), "nothing", "id"));
  EXPECT_TRUE(has_target_id_column({"id", "target_id"}));
  // The check needs an exact "target_id" entry; a longer name or an upper-case one does not count.
  EXPECT_FALSE(has_target_id_column({"id", "target_id2", "TARGET_ID"}));
}

TEST(DbError, EveryVariantIsARetryableSqliteErrorWithItsText) {
  struct Case {
    DbError error;
    std::string text;
  };
  Case cases[] = {
      {DbError(sqlite::SqliteError{SQLITE_BUSY, "database is locked"}),
       "SQLite error: database is locked"},
      {DbError(json::JsonError{"expected value", json::Position{1, 1}}),
       "JSON codec error: expected value at line 1 column 1"},
      {DbError(IdError{IdError::Kind::missing_prefix, "hst_"}),
       "corrupt identifier in DB: identifier must start with 'hst_'"},
      {DbError(os_error(ENOENT)), "I/O error: No such file or directory"},
      {DbError::wal_unavailable("delete"),
       "SQLite failed to enable WAL journal mode (got 'delete')"},
      {DbError::schema_mismatch(2, 1), "unsupported schema version 2 (expected 1)"},
  };
  // Every variant maps to the sqlite code, is retryable, has no hint, and uses its message() as
  // the structured message.
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.message(), c.text);
    auto structured = c.error.to_structured();
    EXPECT_EQ(structured.code, ErrorCode::sqlite);
    EXPECT_TRUE(structured.retryable);
    EXPECT_FALSE(structured.hint);
    EXPECT_EQ(structured.message, c.text);
  }
  // debug() gives a struct-like dump of the found and expected versions.
  EXPECT_EQ(DbError::schema_mismatch(3, 1).debug(), "SchemaMismatch { found: 3, expected: 1 }");
}

TEST(DbClock, NowIsMillisecondsSinceTheEpoch) {
  int64_t now = db::now_unix_ms();
  // The bounds rule out other units: a seconds count would fall far below the lower bound, and a
  // microseconds count far above the upper one.
  EXPECT_GT(now, int64_t{1'600'000'000'000});
  EXPECT_LT(now, int64_t{4'000'000'000'000});
}

}  // namespace
}  // namespace wexl
