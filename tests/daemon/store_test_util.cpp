/*
 * Implements the store tests' helpers: it runs a shell command through popen and collects its
 * output, quotes text for such commands, applies or queries SQL through SQLite connections of its
 * own, reads permission bits, builds sample records with fixed field values, and finds fixture
 * files under the source directory. Failures are reported through gtest (ADD_FAILURE, ASSERT,
 * EXPECT) rather than thrown, so the caller gets an empty or default value and the test is marked
 * failed.
 */
#include "daemon/store_test_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace wexl::testing {

std::string shell_output(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "popen failed for " << command;
    return out;
  }
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  int rc = ::pclose(pipe);
  // pclose gives a raw wait status; a command ended by a signal has no exit code, so -1 is
  // reported for it.
  if (status != nullptr) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // Each single quote closes the quoted run, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'. Empty text gives ''.
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

void exec_sql(const std::filesystem::path& db, const std::string& sql) {
  sqlite3* conn = nullptr;
  // ASSERT in a void function returns from exec_sql when the open fails, so the statement is never
  // run.
  ASSERT_EQ(sqlite3_open(db.c_str(), &conn), SQLITE_OK);
  char* message = nullptr;
  int rc = sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, &message);
  EXPECT_EQ(rc, SQLITE_OK) << (message != nullptr ? message : "");
  sqlite3_free(message);
  sqlite3_close(conn);
}

std::optional<std::string> query_text(const std::filesystem::path& db, const std::string& sql) {
  sqlite3* conn = nullptr;
  // Opened read-only, so a missing database file is not created; the handle is closed even on
  // failure, since the open can leave one allocated.
  if (sqlite3_open_v2(db.c_str(), &conn, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(conn);
    return std::nullopt;
  }
  std::optional<std::string> out;
  sqlite3_stmt* stmt = nullptr;
  // Only the first row is stepped: a prepare error, no row, or a NULL first column each give
  // nullopt.
  if (sqlite3_prepare_v2(conn, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
    // Copied into the string before finalize, which invalidates the pointer that
    // sqlite3_column_text returned.
    out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  }
  sqlite3_finalize(stmt);
  sqlite3_close(conn);
  return out;
}

unsigned file_mode(const std::filesystem::path& path) {
  struct stat st;
  // Gives 0 when stat fails, for example on a missing path. stat follows symlinks. The mask keeps
  // the permission, setuid, setgid and sticky bits: a directory's 040700 gives 0700.
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

SessionSummary sample_session(std::string id, int64_t created_at_ms) {
  SessionSummary s;
  // The id must parse, since the result is dereferenced without a check.
  s.id = *SessionId::parse(id);
  s.title = "work";
  s.target_id = local_host_id();
  s.cwd = "/tmp";
  s.compute_account_alias = "local:this-mac";
  s.kind = session_kind::Shell{};
  s.lifecycle = session_lifecycle::Running{};
  s.attention = AttentionState::idle;
  s.created_at_ms = created_at_ms;
  return s;
}

TargetSummary sample_ssh_target(std::string id, std::string name) {
  TargetSummary t;
  t.id = *HostId::parse(id);
  t.display_name = std::move(name);
  t.target = target_kind::Ssh{"devbox", std::string("10.0.0.5")};
  t.availability = host_availability::Unknown{};
  return t;
}

AccountSummary sample_account(std::string id, std::string alias) {
  AccountSummary a;
  a.id = *AccountId::parse(id);
  a.kind = AccountKind::model;
  a.provider = AccountProvider::claude;
  a.alias = std::move(alias);
  a.auth_mode = AuthMode::byok;
  a.login_state = LoginState::unknown;
  return a;
}

std::filesystem::path store_fixture(const std::string& name) {
  const char* source = std::getenv("WEXL_SOURCE_DIR");
  // An empty variable counts as unset; the failure is recorded and an empty path is returned.
  if (source == nullptr || *source == '\0') {
    ADD_FAILURE() << "WEXL_SOURCE_DIR is not set: run the test through ctest";
    return {};
  }
  return std::filesystem::path(source) / "tests" / "daemon" / "store" / "fixtures" / name;
}

}  // namespace wexl::testing
