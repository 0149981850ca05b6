/*
 * Runs the real wexl binary against a daemon kept under a DaemonHome's private root and reads the
 * daemon's database beside it. read_envelope turns the JSON on standard output into an Envelope.
 * call prefixes --json, runs through wexl and checks that the exit status agrees with ok. answer
 * and refusal narrow a call to a success of one response type or to its error. raw sends one
 * request over the daemon client without the command line. last_seq, snapshot, count and
 * idempotency_rows read state.db under the same root.
 */
#pragma once
// The real `wexl` binary against a real daemon in a private state directory, with the answer
// envelope read back into typed values and the daemon's database inspected beside it.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/client.h"
#include "daemon/store/db.h"
#include "daemon/store/paths.h"
#include "proto/error_json.h"
#include "proto/json_codec.h"
#include "proto/rpc_response.h"
#include "support/daemon_home.h"
#include "support/wexl_run.h"

namespace wexl::testing {

// Fields are left empty when the member is missing or JSON null, so a failure envelope has no data
// and a success has no error.
struct Envelope {
  bool ok = false;
  std::optional<ResponseData> data;
  std::optional<StructuredError> error;
};

// Members are matched by name and any other member is ignored. Unparsable output records a test
// failure and returns the default envelope: ok is false and both optionals are empty.
inline Envelope read_envelope(const WexlRun& run) {
  auto value = json::from_json<json::Value>(run.out);
  EXPECT_TRUE(value.has_value()) << "not an envelope: " << run.out << run.err;
  Envelope envelope;
  if (!value) return envelope;
  for (const auto& member : value->members) {
    if (member.name == "ok") envelope.ok = member.value.boolean;
    if (member.name == "data" && member.value.kind != json::Value::Kind::null) {
      auto data = json::from_value<ResponseData>(member.value);
      EXPECT_TRUE(data.has_value()) << run.out;
      if (data) envelope.data = *data;
    }
    if (member.name == "error" && member.value.kind != json::Value::Kind::null) {
      auto error = json::from_value<StructuredError>(member.value);
      EXPECT_TRUE(error.has_value()) << run.out;
      if (error) envelope.error = *error;
    }
  }
  return envelope;
}

class DaemonCli : public ::testing::Test {
 protected:
  // The directory HOME will point at is created before any run.
  DaemonCli() { std::filesystem::create_directories(user_home()); }
  ~DaemonCli() override {
    // The daemon's pid, read from the lock file, is handed to home_.adopt when the fixture ends.
    if (auto pid = home_.pid_from_lock()) home_.adopt(*pid);
  }

  std::filesystem::path user_home() const { return home_.root() / "user"; }
  std::filesystem::path db_path() const { return home_.root() / "state.db"; }

  // Runs `wexl --json args…`; `env` is applied over the test's standard environment.
  WexlRun wexl(std::vector<std::string> args, const std::string& stdin_text = "",
               std::map<std::string, std::optional<std::string>> env = {}) {
    // The standard environment points WEXL_HOME and HOME into the private root and fixes PATH.
    // Entries given as std::nullopt mark variables as not set, as the --from-env cases in the env
    // tests show.
    std::map<std::string, std::optional<std::string>> full{
        {"WEXL_HOME", home_.root().string()}, {"HOME", user_home().string()},    {"PATH", path_},
        {"WEXL_LOG", std::nullopt},           {"WEXL_SESSION_ID", std::nullopt}, {"NO_COLOR", "1"}};
    // Caller entries override same-named defaults; for example, an env holding PATH replaces
    // path_.
    for (auto& [name, value] : env) full[name] = value;
    return run_wexl(args, full, stdin_text);
  }

  // The answer of `wexl --json args…`, which must end with the exit status `ok` implies.
  Envelope call(std::vector<std::string> args, const std::string& stdin_text = "",
                std::map<std::string, std::optional<std::string>> env = {}) {
    // --json goes first, ahead of the command words.
    args.insert(args.begin(), "--json");
    auto run = wexl(args, stdin_text, std::move(env));
    Envelope envelope = read_envelope(run);
    // A success must exit 0 and any failure 1, so a command that exits with another status fails
    // here even if its envelope is read.
    EXPECT_EQ(run.exit_code, envelope.ok ? 0 : 1) << run.out << run.err;
    return envelope;
  }

  template <class T>
  T answer(std::vector<std::string> args) {
    Envelope envelope = call(args);
    EXPECT_TRUE(envelope.ok) << (envelope.error ? envelope.error->message : "");
    // A missing or differently typed answer records a failure and returns a default T, so the test
    // continues rather than throwing from std::get.
    if (!envelope.data || !std::holds_alternative<T>(*envelope.data)) {
      ADD_FAILURE() << "unexpected answer to " << args.front();
      return T{};
    }
    return std::get<T>(*envelope.data);
  }

  StructuredError refusal(std::vector<std::string> args) {
    Envelope envelope = call(args);
    EXPECT_FALSE(envelope.ok);
    // With no error in the envelope, an empty StructuredError is returned so callers can still
    // read its fields.
    return envelope.error.value_or(StructuredError{});
  }

  // One request straight to the running daemon, for what the command line refuses itself.
  std::expected<ResponseData, StructuredError> raw(const Request& request) {
    // Connects without the command line. With no reachable daemon it fails the test and returns an
    // empty StructuredError.
    auto client = DaemonClient::connect_only(WexlPaths::from_root(home_.root()));
    EXPECT_TRUE(client.has_value()) << "no daemon is running";
    if (!client) return std::unexpected(StructuredError{});
    return client->call(request);
  }

  // The last logged event's sequence number.
  int64_t last_seq() {
    auto snapshot = DaemonDb::read_cold_snapshot(db_path());
    EXPECT_TRUE(snapshot.has_value());
    // -1 marks a database whose snapshot could not be read.
    return snapshot ? snapshot->seq : -1;
  }

  // value() throws when the snapshot cannot be read, so this accessor has no fallback.
  WorkspaceSnapshot snapshot() { return DaemonDb::read_cold_snapshot(db_path()).value(); }

  // One integer from a query with text parameters, on a read-only connection.
  int64_t count(const std::string& sql, const std::vector<std::string>& params = {}) {
    sqlite3* db = nullptr;
    // Opened read-only so a query can never change the daemon's state. Parameters bind to ?1, ?2,
    // … in order, and SQLITE_TRANSIENT makes SQLite copy each text.
    EXPECT_EQ(sqlite3_open_v2(db_path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
    for (size_t i = 0; i < params.size(); ++i) {
      sqlite3_bind_text(stmt, static_cast<int>(i + 1), params[i].c_str(), -1, SQLITE_TRANSIENT);
    }
    int64_t result = -1;
    // Only the first column of the first row is read. With no row or a failed step the result
    // stays -1.
    if (sqlite3_step(stmt) == SQLITE_ROW) result = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return result;
  }

  // Counts log rows for one scope and key; for example, a replayed `env set` under key e1 must
  // still leave one row for scope env_set.
  int64_t idempotency_rows(const std::string& scope, const std::string& key) {
    return count("SELECT count(*) FROM idempotency_log WHERE scope = ?1 AND key = ?2",
                 {scope, key});
  }

  DaemonHome home_;
  std::string path_ = "/usr/bin:/bin";
};

}  // namespace wexl::testing
