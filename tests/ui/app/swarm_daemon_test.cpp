// Peer messages from the window against a real daemon: "Folder Peers" sent as input from one of
// three idle shells of a folder types the text into each of them, and the daemon's mail lists
// one message per shell with no sender; a shell elsewhere gets nothing.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/daemon_home.h"
#include "support/process_util.h"
#include "support/wexl_run.h"
#include "tests/ui/app/view_fixture.h"

namespace wexl::ui {
namespace {

using namespace std::chrono_literals;
using wexl::testing::run_wexl;

class SwarmAgainstADaemon : public ::testing::Test, public ViewFixture {
 protected:
  SwarmAgainstADaemon() {
    // Terminals start the login shell named by SHELL; the runner's own may be unset or absent.
    EXPECT_TRUE(home.start_daemon(wexl::testing::wexl_binary(), {.env = {"SHELL=/bin/sh"}}));
    make_view(home.root());
  }
  ~SwarmAgainstADaemon() override {
    close_view([this] { home.stop_all(); });
  }

  // `wexl --json` against the test's daemon, as no session of its own.
  nlohmann::json cli(std::vector<std::string> args) {
    args.insert(args.begin(), "--json");
    auto run = run_wexl(args, {{"WEXL_HOME", home.root().string()}, {"WEXL_SESSION_ID", {}}});
    auto doc = nlohmann::json::parse(run.out, nullptr, false);
    if (doc.is_discarded() || !doc.value("ok", false)) return nullptr;
    return doc["data"]["value"];
  }
  SessionId shell(const std::string& cwd, std::optional<FolderId> folder) {
    auto made = v().link.client.call(
        request::TermNew{.target = local_host_id().str(),
                         .cwd = cwd,
                         .folder = folder ? std::optional(folder->str()) : std::nullopt});
    EXPECT_TRUE(made) << error_text(made.error());
    return made ? std::get<response_data::Session>(*made).value.id : SessionId{};
  }

  wexl::testing::DaemonHome home;
};

TEST_F(SwarmAgainstADaemon, FolderPeersAsInputReachEachShellOfTheFolderWithNoSender) {
  const std::string dir = home.root().string();
  auto folder = v().link.client.call(request::FolderCreate{.name = "proj", .cwd = dir});
  ASSERT_TRUE(folder) << error_text(folder.error());
  FolderId folder_id = std::get<response_data::Folder>(*folder).value.id;
  std::vector<SessionId> peers;
  for (int i = 0; i < 3; ++i) peers.push_back(shell(dir, folder_id));
  SessionId elsewhere = shell("/", std::nullopt);
  ASSERT_TRUE(until([&] { return v().link.snapshot.sessions.size() == 4; }));

  act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
    w.tab_strip.set_focused(peers[1]);
    w.overlays.peer_bar().target = "folder";
    w.overlays.peer_bar().send_as_input = true;
    w.set_swarm_draft("  echo peer-$((6*7))  ", cx);
    w.send_swarm_message(window, cx);
  });
  EXPECT_EQ(v().overlays.peer_bar().message, "");
  ASSERT_TRUE(settle());
  EXPECT_EQ(v().status_message, std::nullopt) << *v().status_message;

  auto messages = cli({"mail", "inbox", "--all"});
  ASSERT_TRUE(messages.is_array());
  std::vector<std::string> to;
  for (const auto& m : messages) {
    EXPECT_FALSE(m.contains("from_session_id")) << m.dump();
    EXPECT_EQ(m["body"], "echo peer-$((6*7))");
    to.push_back(m["to_session_id"]);
  }
  std::ranges::sort(to);
  std::vector<std::string> expected;
  for (const SessionId& s : peers) expected.push_back(s.str());
  std::ranges::sort(expected);
  EXPECT_EQ(to, expected);

  // Typed into each shell (pasted, not submitted): each shows the text. The shell elsewhere
  // shows none of it.
  for (const SessionId& s : peers) {
    SCOPED_TRACE(s.str());
    std::string text;
    EXPECT_TRUE(wexl::testing::eventually([&] {
      auto out = cli({"read", s.str(), "--tail", "4000"});
      text = out.is_object() ? out.value("text", std::string()) : "";
      return text.find("echo peer-$((6*7))") != std::string::npos;
    })) << text;
  }
  auto other = cli({"read", elsewhere.str(), "--tail", "4000"});
  ASSERT_TRUE(other.is_object());
  EXPECT_EQ(other.value("text", std::string()).find("peer-"), std::string::npos);
}

}  // namespace
}  // namespace wexl::ui
