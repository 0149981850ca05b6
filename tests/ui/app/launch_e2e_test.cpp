// Launches relayed to the real window under a private X server: `wexl pane split` reaches the
// window through its daemon, and the window launches beside the focused session (or in a tab of
// its own), with a stand-in `claude` on PATH that records how it was started.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "support/process_util.h"
#include "support/temp_dir.h"
#include "support/window_harness.h"

namespace wexl::testing {
namespace {

class LaunchEndToEnd : public XvfbSuite {
 protected:
  // A `claude` that writes its arguments (one a line, after a first line "ran") and then waits
  // like an interactive program.
  void put_stand_in_claude() {
    auto script = bin.path() / "claude";
    wexl::testing::write_file(script, "#!/bin/sh\n"
                                      "{ echo ran; for a in \"$@\"; do echo \"$a\"; done; } > '" +
                                          claude_log().string() +
                                          "'\n"
                                          "exec sleep 600\n");
    ::chmod(script.c_str(), 0755);
  }
  std::filesystem::path claude_log() const { return bin.path() / "claude.args"; }

  // Starts the window and waits until it is subscribed to its daemon.
  void open_window(WindowHarness& w) {
    ASSERT_TRUE(w.launch());
    ASSERT_TRUE(w.find_window()) << w.log();
    ASSERT_TRUE(wait_until([&] { return w.ui_subscribed(); }, 60000)) << w.log();
  }
  static nlohmann::json sessions(const WindowHarness& w) {
    WexlRun run = w.cli({"--json", "session", "ls"});
    if (run.exit_code != 0) return nlohmann::json::array();
    auto doc = nlohmann::json::parse(run.out, nullptr, false);
    if (doc.is_discarded() || !doc["data"].is_object()) return nlohmann::json::array();
    return doc["data"]["value"];
  }
  static bool split(const WindowHarness& w, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"--json", "pane", "split"};
    argv.insert(argv.end(), args.begin(), args.end());
    WexlRun run = w.cli(argv);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    return run.exit_code == 0;
  }
  static bool wait_for_sessions(const WindowHarness& w, size_t count, nlohmann::json& out) {
    return wait_until(
        [&] {
          out = sessions(w);
          return out.size() >= count;
        },
        60000);
  }

  TempDir bin;
  // Terminals start the login shell named by SHELL; the runner's own may be unset or absent.
  ScopedEnv shell{"SHELL", "/bin/sh"};
  ScopedEnv path{"PATH", bin.path().string() + ":" + env_or("PATH", "/usr/bin:/bin")};
};

TEST_F(LaunchEndToEnd, PaneSplitLaunchesAShellAtHomeThenBesideTheFocusedSession) {
  WindowHarness w(*display);
  open_window(w);

  ASSERT_TRUE(split(w, {}));
  nlohmann::json listed;
  ASSERT_TRUE(wait_for_sessions(w, 1, listed)) << w.log();
  ASSERT_EQ(listed.size(), 1u) << listed.dump();
  EXPECT_EQ(listed[0]["target_id"], "hst_local");
  EXPECT_EQ(listed[0]["cwd"], w.home().string());
  EXPECT_EQ(listed[0]["compute_account_alias"], "local:this-mac");
  EXPECT_FALSE(listed[0].contains("model_account_alias")) << listed[0].dump();

  // The new session is focused now: the next split opens beside it, where it runs.
  ASSERT_TRUE(split(w, {"--direction", "down"}));
  ASSERT_TRUE(wait_for_sessions(w, 2, listed)) << w.log();
  ASSERT_EQ(listed.size(), 2u) << listed.dump();
  EXPECT_EQ(listed[1]["cwd"], listed[0]["cwd"]);
  EXPECT_EQ(listed[1]["target_id"], listed[0]["target_id"]);

  // Docking an existing session launches nothing; a later plain split is the third session.
  ASSERT_TRUE(split(w, {listed[0]["id"].get<std::string>()}));
  ASSERT_TRUE(split(w, {}));
  ASSERT_TRUE(wait_for_sessions(w, 3, listed)) << w.log();
  EXPECT_EQ(listed.size(), 3u) << listed.dump();

  // A session elsewhere, focused through the daemon: the split runs where that session runs.
  TempDir elsewhere;
  WexlRun made = w.cli({"--json", "term", "new", "--cwd", elsewhere.path().string()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  auto id = nlohmann::json::parse(made.out)["data"]["value"]["id"].get<std::string>();
  ASSERT_EQ(w.cli({"--json", "pane", "focus", id}).exit_code, 0);
  ASSERT_TRUE(split(w, {}));
  ASSERT_TRUE(wait_for_sessions(w, 5, listed)) << w.log();
  size_t there = 0;
  for (const auto& s : listed) there += s["cwd"] == elsewhere.path().string();
  EXPECT_EQ(there, 2u) << listed.dump();
}

TEST_F(LaunchEndToEnd, PaneSplitWithAgentStartsTheLastProfile) {
  put_stand_in_claude();
  WindowHarness w(*display);
  open_window(w);

  ASSERT_TRUE(split(w, {"--agent"}));
  nlohmann::json listed;
  ASSERT_TRUE(wait_for_sessions(w, 1, listed)) << w.log();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["model_account_alias"], "claude:default") << listed[0].dump();
  EXPECT_EQ(listed[0]["compute_account_alias"], "local:this-mac");
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(claude_log()); }, 60000));
  std::string first_line;
  ASSERT_TRUE(wait_until(
      [&] {
        std::ifstream in(claude_log());
        std::getline(in, first_line);
        return first_line == "ran";
      },
      30000));
}

TEST_F(LaunchEndToEnd, WithoutTheAgentProgramNoSessionIsMade) {
  WindowHarness w(*display);  // no stand-in: `claude` is nowhere on PATH
  open_window(w);

  ASSERT_TRUE(split(w, {"--agent"}));
  // A plain split afterwards is the marker: once its session shows, the agent launch has long
  // been answered by the same daemon.
  ASSERT_TRUE(split(w, {}));
  nlohmann::json listed;
  ASSERT_TRUE(wait_for_sessions(w, 1, listed)) << w.log();
  for (const auto& s : sessions(w)) {
    EXPECT_FALSE(s.contains("model_account_alias")) << s.dump();
  }
}

}  // namespace
}  // namespace wexl::testing
