#pragma once
// Helpers of the store tests: a shell command's output, SQL applied straight through SQLite, and
// sample records.

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "proto/model.h"
#include "support/process_util.h"
#include "support/temp_dir.h"

namespace wexl::testing {

// Standard output of `sh -c command`; the exit status in `status` when given.
std::string shell_output(const std::string& command, int* status = nullptr);
std::string shell_quote(const std::string& text);

// Runs SQL on a database file through a connection of its own; fails the test on error.
void exec_sql(const std::filesystem::path& db, const std::string& sql);
// The text of the first column of the first row of `sql`, or nullopt.
std::optional<std::string> query_text(const std::filesystem::path& db, const std::string& sql);

// A file of the store's SQL fixtures, found through the source directory the test runner names.
std::filesystem::path store_fixture(const std::string& name);
unsigned file_mode(const std::filesystem::path& path);

SessionSummary sample_session(std::string id, int64_t created_at_ms);
TargetSummary sample_ssh_target(std::string id, std::string name);
AccountSummary sample_account(std::string id, std::string alias);

}  // namespace wexl::testing
