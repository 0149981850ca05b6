// Shared variables through the real binary and daemon: `env set` from standard input and from
// its own environment, the value kept in secrets.json only, and the checks of the variable
// operations with their exact texts.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cli/daemon_cli_fixture.h"
#include "support/pty_child.h"

namespace wexl::testing {
namespace {

namespace stdfs = std::filesystem;

// The value is searched for byte for byte in every output and file, so it must not occur in any
// text the commands print otherwise.
constexpr const char* kSecret = "s3cr3t-VALUE-9f2";

class EnvOps : public DaemonCli {
 protected:
  // secrets.json sits directly in the private root, beside state.db.
  stdfs::path secrets() const { return home_.root() / "secrets.json"; }

  // Reads secrets.json as one JSON object and returns the string member of that name. It returns
  // std::nullopt when the file does not parse or the name is absent.
  std::optional<std::string> stored(const std::string& name) {
    auto json = json::from_json<json::Value>(read_file(secrets()));
    if (!json) return std::nullopt;
    for (const auto& member : json->members) {
      if (member.name == name) return member.value.string;
    }
    return std::nullopt;
  }

  // Every byte the daemon wrote besides the secrets file: database, its log, the event log.
  std::string everything_but_secrets() {
    std::string all;
    // Walks the whole root recursively, including the user home beneath it. Only secrets.json is
    // skipped.
    for (const auto& entry : stdfs::recursive_directory_iterator(home_.root())) {
      if (!entry.is_regular_file() || entry.path() == secrets()) continue;
      all += read_file(entry.path());
    }
    return all;
  }
};

TEST_F(EnvOps, SetFromStandardInputKeepsTheValueInTheSecretsFileOnly) {
  // The name is given with surrounding blanks and the value ends in "\r\n\n". The checks below
  // expect the name trimmed and the stored value to end before that first carriage return.
  auto run = wexl({"--json", "env", "set", " API_TOKEN ", "--idempotency-key", "e1"},
                  std::string(kSecret) + "\r\n\n");
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  auto envelope = read_envelope(run);
  auto var = std::get<response_data::EnvVar>(*envelope.data).value;
  EXPECT_EQ(var.name, "API_TOKEN");
  EXPECT_EQ(var.source, EnvSource::keyring_file);
  EXPECT_TRUE(var.value_present);
  EXPECT_EQ(stored("API_TOKEN"), kSecret);
  struct stat st {};
  ASSERT_EQ(::stat(secrets().c_str(), &st), 0);
  // Only the owner's read and write bits may be set on the secrets file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A replay with the same value rewrites nothing and logs nothing.
  int64_t seq = last_seq();
  // The modification time is compared after the replay to show the file was not written again.
  auto mtime = stdfs::last_write_time(secrets());
  // Replays with the name now written without blanks and the same key.
  auto again = wexl({"--json", "env", "set", "API_TOKEN", "--idempotency-key", "e1"}, kSecret);
  EXPECT_EQ(again.exit_code, 0) << again.out;
  EXPECT_EQ(last_seq(), seq);
  EXPECT_EQ(stdfs::last_write_time(secrets()), mtime);
  // The replay adds no second idempotency row for scope env_set and key e1.
  EXPECT_EQ(idempotency_rows("env_set", "e1"), 1);
  // Another value under the same key is a conflict, and the stored value stays.
  auto conflict = wexl({"--json", "env", "set", "API_TOKEN", "--idempotency-key", "e1"}, "other");
  // Assumes the refusal carries an error, since error is dereferenced without a check.
  EXPECT_EQ(read_envelope(conflict).error->code, ErrorCode::idempotency_conflict);
  EXPECT_EQ(stored("API_TOKEN"), kSecret);

  // From the command's own environment, blanks at the end kept.
  auto from_env = wexl({"--json", "env", "set", "OTHER_TOKEN", "--from-env", "--scope", "agents"},
                       "", {{"OTHER_TOKEN", std::string(kSecret) + "  "}});
  EXPECT_EQ(from_env.exit_code, 0) << from_env.out;
  // Trailing blanks are kept here, while trailing line ends from standard input were dropped
  // above.
  EXPECT_EQ(stored("OTHER_TOKEN"), std::string(kSecret) + "  ");

  // No printed output, not even the conflict refusal, may echo the value.
  for (const auto& out : {run.out, run.err, again.out, conflict.out, from_env.out}) {
    EXPECT_EQ(out.find(kSecret), std::string::npos) << out;
  }
  EXPECT_EQ(everything_but_secrets().find(kSecret), std::string::npos)
      << "the value reached the database, its log or another file";
  // Two shared variables, API_TOKEN and OTHER_TOKEN, are recorded with the keyring_file source.
  EXPECT_EQ(count("SELECT count(*) FROM shared_env_vars WHERE source LIKE '%keyring_file%'"), 2);
}

// Every case must fail with exit 1 and invalid_argument. The final socket check shows that no
// daemon answered the socket afterwards.
TEST_F(EnvOps, SetRefusesBeforeTalkingToTheDaemon) {
  struct Case {
    std::vector<std::string> args;
    std::string stdin_text;
    std::map<std::string, std::optional<std::string>> env;
    std::string message;
  } cases[] = {
      {{"env", "set", "PATH"},
       "x",
       {},
       "environment variable 'PATH' is reserved and cannot be shared"},
      {{"env", "set", "9LIVES"},
       "x",
       {},
       "invalid environment variable name '9LIVES': expected [A-Za-z_][A-Za-z0-9_]*"},
      {{"env", "set", "EMPTY"}, "\n\n", {}, "value for 'EMPTY' must not be empty"},
      {{"env", "set", "BLANK", "--from-env"},
       "",
       {{"BLANK", ""}},
       "value for 'BLANK' must not be empty"},
      {{"env", "set", "MISSING", "--from-env"},
       "",
       {{"MISSING", std::nullopt}},
       "environment variable 'MISSING' is not set in this shell"},
  };
  for (const auto& c : cases) {
    auto args = c.args;
    // --json is prepended so the refusal can be read back as an envelope.
    args.insert(args.begin(), "--json");
    auto run = wexl(args, c.stdin_text, c.env);
    EXPECT_EQ(run.exit_code, 1);
    auto envelope = read_envelope(run);
    ASSERT_TRUE(envelope.error.has_value());
    EXPECT_EQ(envelope.error->message, c.message);
    EXPECT_EQ(envelope.error->code, ErrorCode::invalid_argument);
  }
  EXPECT_FALSE(socket_answers(home_.socket_path())) << "no daemon was started";
}

TEST_F(EnvOps, SetRefusesToReadATerminal) {
  std::string error;
  // Runs wexl through env with a pseudo-terminal as its standard input and without --from-env,
  // which `env set` must refuse.
  auto child =
      PtyChild::spawn({"env", "WEXL_HOME=" + home_.root().string(), "HOME=" + user_home().string(),
                       wexl_binary(), "--json", "env", "set", "TOKEN"},
                      &error);
  ASSERT_NE(child, nullptr) << error;
  // The process must print the refusal and then end with status 1.
  EXPECT_TRUE(child->read_until("from an interactive TTY", 10000)) << child->output();
  auto status = child->wait(10000);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(WEXITSTATUS(*status), 1);
  EXPECT_NE(child->output().find("refusing to read 'TOKEN' from an interactive TTY without "
                                 "--from-env"),
            std::string::npos);
  EXPECT_FALSE(socket_answers(home_.socket_path())) << "no daemon was started";
}

TEST_F(EnvOps, ShareUpdateRemove) {
  // These refusals come before any variable exists: reserved names, a lone blank as name, and
  // unknown names for update and rm.
  EXPECT_EQ(refusal({"env", "share", "WEXL_SESSION_ID"}).message,
            "environment variable 'WEXL_SESSION_ID' is reserved and cannot be shared");
  EXPECT_EQ(refusal({"env", "share", " "}).message,
            "environment variable name must be 1..=128 ASCII identifier characters");
  EXPECT_EQ(refusal({"env", "update", "NOPE", "--disable"}).message, "shared env 'NOPE' not found");
  EXPECT_EQ(refusal({"env", "rm", "NOPE"}).message, "shared env 'NOPE' not found");

  // Stores TOKEN from standard input without --json, so its value exists before it is shared.
  ASSERT_EQ(wexl({"env", "set", "TOKEN"}, kSecret).exit_code, 0);
  // Sharing a stored name drops the stored value.
  auto shared = answer<response_data::EnvVar>({"env", "share", "TOKEN", "--scope", "shells"});
  // The "shells" scope word reads back as shells_only, and the variable no longer has a stored
  // value.
  EXPECT_EQ(shared.value.source, EnvSource::host_env);
  EXPECT_FALSE(shared.value.value_present);
  EXPECT_EQ(shared.value.scope, EnvScope::shells_only);
  EXPECT_EQ(stored("TOKEN"), std::nullopt);

  auto updated = answer<response_data::EnvVar>({"env", "update", "TOKEN", "--disable"});
  EXPECT_FALSE(updated.value.enabled);
  EXPECT_EQ(updated.value.scope, EnvScope::shells_only) << "an absent scope is kept";

  // Two removals under the same key must log one event: the second is a replay that returns the
  // same Deleted id.
  int64_t seq = last_seq();
  auto removed = answer<response_data::Deleted>({"env", "rm", "TOKEN", "--idempotency-key", "r"});
  EXPECT_EQ(removed.id, "TOKEN");
  EXPECT_EQ(answer<response_data::Deleted>({"env", "rm", "TOKEN", "--idempotency-key", "r"}).id,
            "TOKEN");
  EXPECT_EQ(last_seq(), seq + 1);
  // After removal no shared variable is listed.
  EXPECT_TRUE(answer<response_data::EnvVars>({"env", "ls"}).value.empty());
}

}  // namespace
}  // namespace wexl::testing
