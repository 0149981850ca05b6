// The real window under a private X server with its real daemon: pane commands relayed through
// the daemon select and dock sessions, and a session closed from the command line hands the
// focus on. What a session's focus does is read back from the daemon: the focused session's
// finished turn is answered at once.

#include <gtest/gtest.h>

#include <regex>

#include "support/process_util.h"
#include "support/window_harness.h"

namespace wexl::testing {
namespace {

class EventsEndToEnd : public XvfbSuite {
 protected:
  void SetUp() override {
    XvfbSuite::SetUp();
    if (HasFatalFailure()) return;
    w.emplace(*display);
    ASSERT_TRUE(w->launch());
    window = w->find_window();
    ASSERT_TRUE(window) << w->log();
    ASSERT_TRUE(wait_until([&] { return w->ui_subscribed(); }, 120000)) << w->log();
  }

  std::string new_terminal() const {
    WexlRun run = w->cli({"--json", "term", "new", "--cwd", w->home().string()});
    std::smatch m;
    EXPECT_TRUE(std::regex_search(run.out, m, std::regex("\"(ses_[A-Za-z0-9_-]+)\"")))
        << run.out << run.err;
    return m.empty() ? "" : m[1].str();
  }
  std::string attention(const std::string& id) const {
    WexlRun run = w->cli({"--json", "session", "show", id});
    std::smatch m;
    if (!std::regex_search(run.out, m, std::regex("\"attention\": *\"([a-z_]+)\""))) return "";
    return m[1].str();
  }
  size_t session_count() const {
    std::string out = w->cli({"--json", "session", "ls"}).out;
    std::regex id("\"id\": *\"ses_");
    return std::distance(std::sregex_iterator(out.begin(), out.end(), id), std::sregex_iterator());
  }

  std::optional<WindowHarness> w;
  std::optional<std::string> window;
};

TEST_F(EventsEndToEnd, PaneFocusSelectsTheSessionAndAnswersItsAttention) {
  std::string id = new_terminal();
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(w->cli({"event", id, "turn-done"}).exit_code, 0);
  // Shown in a tab but not focused, the mark stays.
  EXPECT_EQ(attention(id), "unread_result");

  WexlRun focus = w->cli({"pane", "focus", id});
  ASSERT_EQ(focus.exit_code, 0) << focus.err;
  EXPECT_TRUE(wait_until([&] { return attention(id) == "idle"; }, 120000)) << attention(id);
}

TEST_F(EventsEndToEnd, PaneSplitDocksAnExistingSessionWithoutLaunchingOne) {
  std::string first = new_terminal();
  std::string second = new_terminal();
  ASSERT_FALSE(second.empty());
  ASSERT_EQ(w->cli({"pane", "focus", first}).exit_code, 0);
  ASSERT_EQ(session_count(), 2u);

  WexlRun split = w->cli({"pane", "split", second, "--direction", "down"});
  ASSERT_EQ(split.exit_code, 0) << split.err;
  // The docked session is focused: its finished turn is answered at once.
  ASSERT_EQ(w->cli({"event", second, "turn-done"}).exit_code, 0);
  EXPECT_TRUE(wait_until([&] { return attention(second) == "idle"; }, 120000));
  EXPECT_EQ(session_count(), 2u);
  EXPECT_TRUE(w->ui_subscribed()) << w->log();
}

TEST_F(EventsEndToEnd, ASessionClosedFromTheCommandLineHandsTheFocusToTheRemainingTab) {
  std::string id = new_terminal();
  std::string other = new_terminal();
  ASSERT_EQ(w->cli({"pane", "focus", id}).exit_code, 0);
  // A new terminal is "running", which focusing leaves alone: its finished turn, answered by
  // the window, shows that the focus arrived.
  ASSERT_EQ(w->cli({"event", id, "turn-done"}).exit_code, 0);
  ASSERT_TRUE(wait_until([&] { return attention(id) == "idle"; }, 120000));

  WexlRun close = w->cli({"session", "close", id});
  ASSERT_EQ(close.exit_code, 0) << close.err;
  EXPECT_TRUE(wait_until([&] { return session_count() == 1; }, 120000));
  // The focus went to the remaining tab: its finished turn is answered there.
  ASSERT_EQ(w->cli({"event", other, "turn-done"}).exit_code, 0);
  EXPECT_TRUE(wait_until([&] { return attention(other) == "idle"; }, 120000));

  EXPECT_TRUE(w->ui_subscribed()) << w->log();
}

}  // namespace
}  // namespace wexl::testing
