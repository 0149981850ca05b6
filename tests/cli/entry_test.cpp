// The real `wexl` binary against a real daemon in a private state directory: role choice,
// printing, exit statuses and the one error report.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/daemon_home.h"
#include "support/wexl_run.h"

namespace wexl::testing {
namespace {

// Runs the binary with a fixed environment and no --json added, so each test passes --json itself
// where it wants the envelope.
class Entry : public ::testing::Test {
 protected:
  Entry() { std::filesystem::create_directories(user_home()); }
  ~Entry() override {
    // The daemon's pid, read from the lock file, is handed to home_.adopt so it is dealt with when
    // the test ends.
    if (auto pid = home_.pid_from_lock()) home_.adopt(*pid);
  }

  std::filesystem::path user_home() const { return home_.root() / "user"; }

  // WEXL_LOG and WEXL_SESSION_ID are given as std::nullopt, so values from the calling shell do
  // not reach the binary.
  WexlRun wexl(const std::vector<std::string>& args) {
    return run_wexl(args, {{"WEXL_HOME", home_.root().string()},
                           {"HOME", user_home().string()},
                           {"PATH", "/usr/bin:/bin"},
                           {"WEXL_LOG", std::nullopt},
                           {"WEXL_SESSION_ID", std::nullopt},
                           {"NO_COLOR", "1"}});
  }

  DaemonHome home_;
};

// The first call finds no daemon and must still answer. The socket must still answer after the
// client has exited. The local target's default_cwd is the test's HOME.
TEST_F(Entry, HostListStartsTheDaemonAndPrintsTheEnvelope) {
  auto run = wexl({"--json", "host", "ls"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "{\n"
            "  \"schema_version\": 1,\n"
            "  \"ok\": true,\n"
            "  \"data\": {\n"
            "    \"type\": \"targets\",\n"
            "    \"value\": [\n"
            "      {\n"
            "        \"id\": \"hst_local\",\n"
            "        \"display_name\": \"This Mac\",\n"
            "        \"target\": {\n"
            "          \"kind\": \"local\"\n"
            "        },\n"
            "        \"compute_account_alias\": \"local:this-mac\",\n"
            "        \"availability\": {\n"
            "          \"state\": \"available\"\n"
            "        },\n"
            "        \"default_cwd\": \"" +
                user_home().string() +
                "\"\n"
                "      }\n"
                "    ]\n"
                "  },\n"
                "  \"error\": null\n"
                "}\n");
  EXPECT_TRUE(socket_answers(home_.socket_path()));

  // Without --json the same target prints as one tab-separated line.
  auto human = wexl({"host", "ls"});
  EXPECT_EQ(human.exit_code, 0);
  EXPECT_EQ(human.out,
            "hst_local\t[LOCAL]\tThis Mac\tavailable\tThis Mac (direct PTY)\t"
            "compute=local:this-mac\tcwd=" +
                user_home().string() + "\n");

  // An empty session list prints nothing at all and exits 0.
  auto empty = wexl({"session", "ls"});
  EXPECT_EQ(empty.exit_code, 0);
  EXPECT_EQ(empty.out, "");
}

TEST_F(Entry, ExitStatusesAndErrorReports) {
  // Each case checks only prefixes of the two outputs; an empty prefix accepts any output, because
  // substr(0, 0) is always empty.
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out_starts;
    std::string err_starts;
  } cases[] = {
      {{"--version"}, 0, "wexl 0.1.0\n", ""},
      {{"--json", "--help"}, 0, "", ""},
      {{"bogus"}, 2, "", "error: unrecognized subcommand 'bogus'"},
      {{"--json=1", "bogus"}, 2, "", "error:"},
      {{"--json", "bogus"},
       1,
       "{\n  \"schema_version\": 1,\n  \"ok\": false,\n  \"data\": null,\n  \"error\": {\n"
       "    \"code\": \"invalid_argument\",\n    \"message\": \"error: unrecognized subcommand "
       "'bogus'",
       ""},
      {{"folder", "new"}, 1, "", "error: [InvalidArgument] pass at least one of --name or --cwd\n"},
      {{"host", "show", " nothere "}, 1, "", "error: [NotFound] target 'nothere' not found\n"},
      {{"--json", "host", "show", "nothere"},
       1,
       "{\n  \"schema_version\": 1,\n  \"ok\": false,\n  \"data\": null,\n  \"error\": {\n"
       "    \"code\": \"not_found\",\n    \"message\": \"target 'nothere' not found\",\n"
       "    \"retryable\": false\n  }\n}\n",
       ""},
  };
  for (const auto& c : cases) {
    auto run = wexl(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args.back() << run.err;
    // substr of a shorter output returns the whole output, which then differs from the longer
    // expected prefix.
    EXPECT_EQ(run.out.substr(0, c.out_starts.size()), c.out_starts) << c.args.back();
    EXPECT_EQ(run.err.substr(0, c.err_starts.size()), c.err_starts) << c.args.back();
    // Only cases whose first word is exactly "--json" are checked here, so the "--json=1" case is
    // excluded; for these, a failure is reported on standard output alone.
    if (c.exit_code != 0 && c.args.front() == "--json") {
      EXPECT_EQ(run.err, "");
    }
  }
}

TEST_F(Entry, HostShowResolvesTheLocalWords) {
  // The display name "This Mac" is matched in another letter case and resolves to the local
  // target's id.
  auto run = wexl({"host", "show", "THIS MAC"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, 10), "hst_local\t");
}

TEST(EntryWithoutHome, EveryRoleNeedsAStateDirectory) {
  // With both WEXL_HOME and HOME unset there is no state directory, and the run ends with an Io
  // error and exit 1.
  auto run = run_wexl({"skill", "show"}, {{"WEXL_HOME", std::nullopt}, {"HOME", std::nullopt}});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err.substr(0, 12), "error: [Io] ");

  // An empty WEXL_HOME is refused by name before any daemon is looked for.
  auto empty = run_wexl({"host", "ls"}, {{"WEXL_HOME", ""}, {"HOME", "/nonexistent"}});
  EXPECT_EQ(empty.exit_code, 1);
  EXPECT_EQ(empty.err,
            "error: [InvalidArgument] WEXL_HOME is set but empty: it must name a directory\n");
  // The same empty-home refusal under --json arrives as an envelope on standard output.
  auto json = run_wexl({"--json", "skill", "show"}, {{"WEXL_HOME", ""}});
  EXPECT_EQ(json.exit_code, 1);
  EXPECT_NE(json.out.find("\"code\": \"invalid_argument\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"retryable\": false"), std::string::npos) << json.out;
}

}  // namespace
}  // namespace wexl::testing
