// Launching, the launcher, closing and detaching on the offscreen platform. The view's client
// talks to a scripted daemon on a real socket, which records every request (with its key) and
// answers launches with a session made from the request; answers can be held back and released
// one at a time to look at the view between them.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/process_util.h"
#include "support/test_ids.h"
#include "tests/ui/app/line_server.h"
#include "tests/ui/workspace_fixture.h"
#include "ui/app/compute_account.h"
#include "ui/kit/root_view.h"
#include "tests/ui/view_teardown.h"

// fontconfig, under the renderer's text measuring, keeps its caches until exit; those are not
// ours to free. Weak, so that another file of this executable may carry the same list.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  // LeakSanitizer reads this hook at startup; each line of the returned list is one "leak:"
  // pattern matched against the stack of a reported allocation.
  return "leak:libfontconfig.so\n";
}

namespace wexl::ui {
namespace {

using testing::host;
using testing::sid;

using namespace std::chrono_literals;
using wexl::testing::LineServer;
using wexl::testing::ServerReply;

// Dereferences the parsed id directly, so callers pass literal fld_ ids.
FolderId fid(const char* id) { return *FolderId::parse(id); }

// The ssh host name equals the display name, the target is always Available and has no default
// cwd. With no alias, compute_account_for_host falls back to "ssh:<name>", as the
// ComputeAccountForHost test shows.
TargetSummary target(const char* id, const char* name, std::optional<std::string> alias = {}) {
  return TargetSummary{.id = host(id),
                       .display_name = name,
                       .target = target_kind::Ssh{name, std::nullopt},
                       .compute_account_alias = std::move(alias),
                       .availability = host_availability::Available{},
                       .default_cwd = std::nullopt};
}

// Every session made here is a running shell on "local:this-mac". The title, host, cwd and
// optional folder come from the caller.
SessionSummary session(const char* id, std::string title, const char* on, std::string cwd,
                       std::optional<FolderId> folder = std::nullopt) {
  return SessionSummary{.id = sid(id),
                        .title = std::move(title),
                        .folder_id = std::move(folder),
                        .target_id = host(on),
                        .cwd = std::move(cwd),
                        .compute_account_alias = "local:this-mac",
                        .kind = session_kind::Shell{},
                        .lifecycle = session_lifecycle::Running{}};
}

// Unwraps the parsed account id directly, so `id` must be a well-formed literal such as "acc_l".
AccountSummary account(const char* id, const char* alias, AccountKind kind,
                       AccountProvider provider) {
  return AccountSummary{
      .id = *AccountId::parse(id), .kind = kind, .provider = provider, .alias = alias};
}

// Launches, closes and detaches: the requests these tests look at. A placed session's pane also
// attaches and sends its size; that traffic is answered at once and not counted.
bool scripted_request(const Request& request) {
  // sent() and ScriptedLaunches::reply both use this filter, so whatever it excludes is neither
  // counted nor gated.
  return std::holds_alternative<request::TermNew>(request) ||
         std::holds_alternative<request::AgentNew>(request) ||
         std::holds_alternative<request::SessionClose>(request) ||
         std::holds_alternative<request::SessionDetach>(request);
}

// The daemon's answers to launches, closes and detaches, held back until released when `gated`.
class ScriptedLaunches {
 public:
  // The checks run in order. A Subscribe is held unanswered so the view never receives events, a
  // SessionAttach gets an empty output tail, and any other request outside scripted_request is
  // acked at once. Only launches, closes and detaches reach the answer queue.
  ServerReply reply(const RequestFrame& frame) {
    if (std::holds_alternative<request::Subscribe>(frame.request)) {
      return ServerReply{ServerReply::Kind::hold, ""};  // no events in these tests
    }
    if (auto* attach = std::get_if<request::SessionAttach>(&frame.request)) {
      // A new pane attaches: an empty tail.
      return wexl::testing::answer(frame,
                                   response_data::SessionOutput{.session_id = attach->session_id});
    }
    if (!scripted_request(frame.request)) return wexl::testing::answer(frame, response_data::Ack{});
    std::function<ServerReply(const RequestFrame&)> answer;
    {
      // The lock is held only while an answer is taken off the queue; the answer itself runs after
      // the lock is released.
      std::unique_lock lock(mu_);
      if (gated_) {
        // The predicate guards against spurious wakeups. queue and stop both notify_all, so every
        // waiting request thread rechecks the queue.
        released_.wait(lock, [&] { return !answers_.empty() || stopping_; });
        // On teardown, a request still waiting here gets a closed connection instead of blocking
        // the server forever.
        if (stopping_) return ServerReply{ServerReply::Kind::close, ""};
        // Answers are handed out first-in first-out, one for each scripted request. With two
        // requests waiting, which request gets which answer depends on thread order.
        answer = std::move(answers_.front());
        answers_.erase(answers_.begin());
      } else if (!answers_.empty()) {
        answer = std::move(answers_.front());
        answers_.erase(answers_.begin());
      }
    }
    // For example, a queued failing(...) answer is used once and the next ungated launch gets
    // made_session again.
    return answer ? answer(frame) : made_session(frame);
  }

  // The next answer is `answer`; with `gated`, answers wait until one is queued.
  void queue(std::function<ServerReply(const RequestFrame&)> answer) {
    std::lock_guard lock(mu_);
    answers_.push_back(std::move(answer));
    released_.notify_all();
  }
  // Gating affects only requests that arrive after the change; answers queued earlier stay in the
  // queue either way.
  void set_gated(bool gated) {
    std::lock_guard lock(mu_);
    gated_ = gated;
  }
  // stopping_ is never cleared, so after stop every gated request is answered with a close.
  void stop() {
    std::lock_guard lock(mu_);
    stopping_ = true;
    released_.notify_all();
  }

  // A session made where the launch asked for it, numbered in launch order.
  static ServerReply made_session(const RequestFrame& frame) {
    // The counter is static and shared by every test in this process, so ids keep rising across
    // tests (ses_made1, ses_made2, …). It is atomic because replies can run on more than one
    // server thread.
    static std::atomic<int> made{0};
    auto id = "ses_made" + std::to_string(++made);
    // Target and cwd are copied from the request, so a test that reads the view can tell where a
    // launch ran.
    if (auto* term = std::get_if<request::TermNew>(&frame.request)) {
      auto s = session(id.c_str(), "Terminal", term->target.c_str(), term->cwd);
      return wexl::testing::answer(frame, response_data::Session{s});
    }
    if (auto* agent = std::get_if<request::AgentNew>(&frame.request)) {
      auto s = session(id.c_str(), "Claude", agent->target.c_str(), agent->cwd);
      return wexl::testing::answer(frame, response_data::Session{s});
    }
    // Closes, detaches and any other request fall through to a plain Ack.
    return wexl::testing::answer(frame, response_data::Ack{});
  }

 private:
  // One mutex, with one condition variable for the waits.
  std::mutex mu_;  // guards answers_, gated_, stopping_
  std::condition_variable released_;
  // The pending answers, consumed from the front.
  std::vector<std::function<ServerReply(const RequestFrame&)>> answers_;
  // When true, scripted requests block in reply until an answer is queued or stop is called.
  bool gated_ = false;
  // Set once by stop and never cleared.
  bool stopping_ = false;
};

// The view shows such an answer as "[Code] message", for example "[InvalidArgument] cwd is not a
// directory".
ServerReply failing(const RequestFrame& frame, ErrorCode code, std::string message) {
  return wexl::testing::error_answer(frame, code, std::move(message));
}

// Each test gets a fresh view whose client connects to a LineServer on the same socket path. Every
// reply is routed through `script`.
class LaunchOps : public ::testing::Test, public WorkspaceFixture {
 protected:
  // The order matters: build the view, make it the window's root, drain background and foreground
  // work, and only then seed the local host's directory. Tests therefore start from "/home/me"
  // with nothing left pending from startup.
  LaunchOps() {
    make_view({.paths = paths});
    set_root_view(window, *view);
    // Whatever the start task folds in arrives before the tests set up their state.
    EXPECT_TRUE(bg->wait_idle(30s));
    fg->run_until_idle();
    // current_dir() reads host_dirs for the active host, which is local here, so it starts as
    // "/home/me".
    act([](WorkspaceView& v, auto&) { v.projects.host_dirs[local_host_id()] = "/home/me"; });
  }

  // The script is stopped before the server so that any request thread still gated in reply
  // returns a close, letting the server shut down.
  ~LaunchOps() override {
    close_view([this] {
      script.stop();
      server.stop();
    });
  }

  // The launch, close and detach requests the daemon received, in order.
  std::vector<RequestFrame> sent() const {
    // server.received() also holds subscribes, attaches and size messages; only the four scripted
    // kinds are kept.
    std::vector<RequestFrame> out;
    for (auto& frame : server.received()) {
      if (scripted_request(frame.request)) out.push_back(frame);
    }
    return out;
  }
  // Runs foreground tasks until `done` holds, giving up after 30 seconds.
  bool settle(const std::function<bool()>& done) { return fg->run_until(done, 30s); }
  // launch_status is set while a launch is in flight and cleared once its answer is handled,
  // errors included.
  bool answered() {
    return settle([&] { return !v().launch_status; });
  }

  // The view and the server share this socket path, so the view's client reaches the scripted
  // server.
  WexlPaths paths = WexlPaths::from_root(state.path());
  ScriptedLaunches script;
  // The second handler argument is not used.
  LineServer server{paths.socket_path,
                    [this](const RequestFrame& frame, int) { return script.reply(frame); }};
};

// The alias of the matching target wins. A target without one gives "ssh:<display name>", except
// the local host, which gives "local:this-mac". An unknown host also gives "local:this-mac".
TEST(ComputeAccountForHost, AliasThenLocalThenSshNameThenLocal) {
  std::vector<TargetSummary> targets{
      target("hst_web", "web"),
      target("hst_aws", "box", "aws:prod"),
      target("hst_local", "Local"),
  };
  std::vector<TargetSummary> aliased_local{target("hst_local", "Local", "local:studio")};
  struct Case {
    const char* name;
    const std::vector<TargetSummary>& targets;
    const char* host;
    const char* expected;
  };
  // Each case points at a target list by reference: the shared three-target list, or a list where
  // the local host itself carries an alias.
  const Case cases[] = {
      {"ssh target without alias", targets, "hst_web", "ssh:web"},
      {"local host without alias", targets, "hst_local", "local:this-mac"},
      {"unknown host", targets, "hst_gone", "local:this-mac"},
      {"target with alias", targets, "hst_aws", "aws:prod"},
      {"local host with alias", aliased_local, "hst_local", "local:studio"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(workspace::compute_account_for_host(c.targets, host(c.host)), c.expected);
  }
}

TEST_F(LaunchOps, LocationOperationsAndTheLauncherOpening) {
  EXPECT_EQ(v().current_dir(), "/home/me");
  act([](WorkspaceView& v, auto& cx) {
    // set_location moves the active host, the current folder and that host's remembered directory
    // together.
    v.set_location(host("hst_web"), "/srv", fid("fld_a"), cx);
  });
  EXPECT_EQ(v().projects.active_host, host("hst_web"));
  EXPECT_EQ(v().projects.current_folder, fid("fld_a"));
  EXPECT_EQ(v().current_dir(), "/srv");
  // A location without a folder clears the current one; a host never visited is at "~".
  act([](WorkspaceView& v, auto& cx) {
    v.set_location(host("hst_web"), "/srv/b", std::nullopt, cx);
  });
  EXPECT_FALSE(v().projects.current_folder);
  // The host is changed directly, with no entry in host_dirs, so current_dir falls back to "~".
  act([](WorkspaceView& v, auto&) { v.projects.active_host = host("hst_new"); });
  EXPECT_EQ(v().current_dir(), "~");

  // Toggling the same key twice removes it again, so only "hst_web:/srv" remains collapsed.
  act([](WorkspaceView& v, auto& cx) {
    v.toggle_project_collapsed("hst_web:/srv", cx);
    v.toggle_project_collapsed("hst_local:/x", cx);
    v.toggle_project_collapsed("hst_local:/x", cx);
  });
  EXPECT_EQ(v().projects.collapsed_projects, (std::set<std::string>{"hst_web:/srv"}));

  // Four overlays are opened before the launcher opens. The checks show that open_launcher_at
  // closes the others, expands every collapsed project, resets the query and selection, sets
  // focus_pending and moves the location to the menu's place.
  act([](WorkspaceView& v, auto& cx) {
    v.overlays.open(SettingsOpen{});
    v.overlays.open(ProjectMenu{host("hst_web"), "/srv", "srv", std::nullopt});
    v.overlays.open(FolderPickerOpen{});
    v.overlays.open(LauncherMenu{.query = "old", .selected = 3});
    v.focus_pending = false;
    v.open_launcher_at(host("hst_web"), "/srv", fid("fld_s"), 100, 50, cx);
  });
  const WorkspaceView& w = v();
  EXPECT_TRUE(w.projects.collapsed_projects.empty());
  EXPECT_FALSE(w.overlays.is_open(OverlayKind::Settings));
  EXPECT_FALSE(w.overlays.get<ProjectMenu>());
  EXPECT_FALSE(w.overlays.is_open(OverlayKind::FolderPicker));
  EXPECT_TRUE(w.overlays.is_open(OverlayKind::Launcher));
  EXPECT_EQ(w.overlays.get<LauncherMenu>()->origin, (Point{100, 50}));
  EXPECT_EQ(w.overlays.get<LauncherMenu>()->host, host("hst_web"));
  EXPECT_EQ(w.overlays.get<LauncherMenu>()->dir, "/srv");
  EXPECT_EQ(w.overlays.get<LauncherMenu>()->folder, fid("fld_s"));
  EXPECT_EQ(w.overlays.get<LauncherMenu>()->query, "");
  EXPECT_EQ(w.overlays.get<LauncherMenu>()->selected, 0u);
  EXPECT_TRUE(w.focus_pending);
  EXPECT_EQ(w.projects.active_host, host("hst_web"));
  EXPECT_EQ(w.projects.current_folder, fid("fld_s"));
  EXPECT_EQ(w.projects.host_dirs.at(host("hst_web")), "/srv");

  // Focus moves only when a frame is built, which consumes focus_pending.
  window.build_frame();
  EXPECT_TRUE(window.is_focused(v().launcher_focus));
  // Closing the launcher hands focus back to the view's own handle.
  act([&](WorkspaceView& v, auto& cx) { v.close_launcher(window, cx); });
  EXPECT_FALSE(v().overlays.is_open(OverlayKind::Launcher));
  EXPECT_TRUE(window.is_focused(v().focus_handle));
}

// ⌘T calls new_session at the current location with the menu at (274, 42), or (84, 42) when
// the sidebar is hidden; a project row may force the menu.
TEST_F(LaunchOps, NewSessionOpensTheLauncherOrLaunchesTheStarredKind) {
  // `at` is the menu origin passed in, `expected` is empty when the menu should open instead of a
  // launch, and `label` is the launch_status shown while the launch is in flight.
  struct Case {
    const char* name;
    std::optional<StarredSessionChoice> starred;
    bool force_menu;
    Point at;
    std::optional<Request> expected;
    const char* label;
  };
  // The forced case uses (272, 44) rather than the usual points, so a match proves the origin
  // comes from the argument.
  const Case cases[] = {
      {"nothing starred", std::nullopt, false, {274, 42}, std::nullopt, ""},
      {"nothing starred, sidebar hidden", std::nullopt, false, {84, 42}, std::nullopt, ""},
      {"menu forced", starred::Terminal{}, true, {272, 44}, std::nullopt, ""},
      {"terminal starred",
       starred::Terminal{},
       false,
       {274, 42},
       request::TermNew{"hst_local", "/home/me/p", "local:this-mac", "fld_p"},
       "Terminal"},
      {"agent starred",
       starred::Agent{"codex:work"},
       false,
       {274, 42},
       request::AgentNew{"hst_local", "/home/me/p", "codex:work", "local:this-mac", "fld_p"},
       "Codex · work"},
  };
  // All cases share one server, so the count of scripted frames carries over from case to case.
  size_t before = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    act([&](WorkspaceView& v, auto& cx) {
      // A direct launch closes an open menu.
      v.overlays.open(std::monostate{});
      if (c.expected) v.overlays.open(LauncherMenu{});
      v.starred_session = c.starred;
      // Every case collapses the project first; the check after the call expects it expanded
      // whether a menu opened or a launch went out.
      v.projects.collapsed_projects = {"hst_local:/home/me/p"};
      v.new_session(local_host_id(), "/home/me/p", fid("fld_p"), c.force_menu, window, c.at, cx);
    });
    EXPECT_TRUE(v().projects.collapsed_projects.empty());
    if (!c.expected) {
      EXPECT_TRUE(v().overlays.is_open(OverlayKind::Launcher));
      EXPECT_EQ(v().overlays.get<LauncherMenu>()->origin, c.at);
      EXPECT_EQ(v().overlays.get<LauncherMenu>()->dir, "/home/me/p");
      EXPECT_EQ(v().overlays.get<LauncherMenu>()->folder, fid("fld_p"));
      EXPECT_TRUE(window.is_focused(v().launcher_focus));
      EXPECT_EQ(sent().size(), before);
      continue;
    }
    EXPECT_FALSE(v().overlays.is_open(OverlayKind::Launcher));
    // The label is visible right after the call, before any answer arrives.
    EXPECT_EQ(v().launch_status, c.label);
    ASSERT_TRUE(answered());
    auto frames = sent();
    ASSERT_EQ(frames.size(), before + 1);
    // TermNew fields are target, cwd, compute alias and folder; AgentNew adds the profile after
    // the cwd.
    EXPECT_EQ(frames.back().request, *c.expected);
    ASSERT_TRUE(frames.back().idempotency_key);
    // Window launches carry idempotency keys beginning with "ui_".
    EXPECT_TRUE(frames.back().idempotency_key->str().starts_with("ui_"));
    before = frames.size();
  }
  // The starred agent launch in the last case is what sets last_agent_profile.
  EXPECT_EQ(v().last_agent_profile, "codex:work");
}

TEST_F(LaunchOps, ALauncherLaunchMovesTheLocationAndASplitDoesNot) {
  act([](WorkspaceView& v, auto& cx) {
    v.link.snapshot.targets = {target("hst_web", "web")};
    v.link.snapshot.sessions = {session("ses_a", "a", "hst_web", "/srv/a", fid("fld_y"))};
    v.open_launcher_at(host("hst_web"), "/srv", fid("fld_x"), 274, 42, cx);
    // "term" narrows the rows to a single entry, which the assert below relies on.
    v.overlays.get<LauncherMenu>()->query = "term";
    // The active host moves while the menu is open; the launch stays where the menu was opened.
    v.set_location(local_host_id(), "/home/me", std::nullopt, cx);
  });
  auto rows = v().launcher_entries();
  ASSERT_EQ(rows.size(), 1u);
  // The launch goes to hst_web /srv in fld_x, where the menu was opened, and makes that the
  // location again. "ssh:web" comes from the alias-less target.
  act([&](WorkspaceView& v, auto& cx) { v.activate_launcher_entry(rows[0], window, cx); });
  EXPECT_FALSE(v().overlays.is_open(OverlayKind::Launcher));
  EXPECT_FALSE(v().overlays.get<LauncherMenu>());
  EXPECT_EQ(v().projects.active_host, host("hst_web"));
  EXPECT_EQ(v().projects.current_folder, fid("fld_x"));
  EXPECT_EQ(v().projects.host_dirs.at(host("hst_web")), "/srv");
  ASSERT_TRUE(answered());
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].request, Request(request::TermNew{"hst_web", "/srv", "ssh:web", "fld_x"}));

  // Splits: a listed origin lends its location, an unlisted one the current location; neither
  // makes it current, and both count as split launches until answered.
  script.set_gated(true);
  // The script is gated here, so both split requests stay unanswered and the counter can be read
  // at 2.
  act([](WorkspaceView& v, auto& cx) {
    v.set_location(local_host_id(), "/home/me", fid("fld_h"), cx);
    v.split_session(sid("ses_a"), SplitDirection::right, true, cx);
    v.split_session(sid("ses_unlisted"), SplitDirection::down, true, cx);
  });
  EXPECT_EQ(v().projects.active_host, local_host_id());
  EXPECT_EQ(v().projects.current_folder, fid("fld_h"));
  EXPECT_EQ(v().projects.host_dirs.at(host("hst_web")), "/srv");
  EXPECT_EQ(v().pending_split_launches, 2u);
  // One earlier launch plus two splits makes three frames. The two splits can arrive in either
  // order, so each is looked for with count.
  ASSERT_TRUE(wexl::testing::wait_until([&] { return sent().size() == 3; }, 30000));
  auto frames = sent();
  std::vector<Request> requests{frames[1].request, frames[2].request};
  EXPECT_TRUE(std::ranges::count(
      requests, Request(request::TermNew{"hst_web", "/srv/a", "ssh:web", "fld_y"})));
  EXPECT_TRUE(std::ranges::count(
      requests, Request(request::TermNew{"hst_local", "/home/me", "local:this-mac", "fld_h"})));
  // Two queued answers release the two held requests; each answer lowers the counter by one.
  script.queue(ScriptedLaunches::made_session);
  script.queue(ScriptedLaunches::made_session);
  ASSERT_TRUE(settle([&] { return v().pending_split_launches == 0; }));
}

TEST_F(LaunchOps, AnAgentSplitUsesTheLastProfileNotTheFocusedSessions) {
  act([](WorkspaceView& v, auto& cx) {
    auto agent = session("ses_a", "a", "hst_local", "/w");
    agent.kind = session_kind::Agent{};
    agent.model_account_alias = "codex:default";
    v.link.snapshot.sessions = {agent};
    v.tab_strip.set_focused(sid("ses_a"));
    v.last_agent_profile = "claude:work";
    // The false flag makes an agent split, unlike the terminal splits made with true elsewhere. It
    // uses last_agent_profile "claude:work" even though the focused session runs "codex:default".
    v.split_focused_session(SplitDirection::right, false, cx);
  });
  EXPECT_EQ(v().launch_status, "Claude · work");
  EXPECT_EQ(v().pending_split_launches, 1u);
  ASSERT_TRUE(answered());
  ASSERT_EQ(sent().size(), 1u);
  // A split that takes its location from a listed session without a folder sends an AgentNew with
  // no folder field.
  EXPECT_EQ(sent()[0].request,
            Request(request::AgentNew{"hst_local", "/w", "claude:work", "local:this-mac"}));

  // With nothing focused there is no split target: nothing is counted.
  act([](WorkspaceView& v, auto& cx) {
    v.tab_strip.set_focused(std::nullopt);
    v.split_focused_session(SplitDirection::down, true, cx);
  });
  EXPECT_EQ(v().pending_split_launches, 0u);
  // The first split is still answered here, so launch_status must end up clear.
  ASSERT_TRUE(answered());
}

TEST_F(LaunchOps, SplitLaunchesReleaseTheCounterOnEveryAnswerErrorsIncluded) {
  script.set_gated(true);
  act([](WorkspaceView& v, auto& cx) {
    v.status_message = "an older report";
    v.split_session(sid("ses_x"), SplitDirection::right, true, cx);
    v.split_session(sid("ses_y"), SplitDirection::down, true, cx);
  });
  EXPECT_FALSE(v().status_message);
  EXPECT_EQ(v().launch_status, "Terminal");
  EXPECT_EQ(v().pending_split_launches, 2u);

  script.queue(ScriptedLaunches::made_session);
  // The first answer releases one of the two counted splits.
  ASSERT_TRUE(settle([&] { return v().pending_split_launches == 1; }));
  EXPECT_FALSE(v().launch_status);  // the first answer clears the label

  // The second answer fails, yet the counter still reaches 0.
  script.queue([](const RequestFrame& f) {
    return failing(f, ErrorCode::invalid_argument, "cwd is not a directory");
  });
  ASSERT_TRUE(settle([&] { return v().pending_split_launches == 0; }));
  EXPECT_EQ(v().status_message, "[InvalidArgument] cwd is not a directory");
  EXPECT_FALSE(v().launch_status);
}

TEST_F(LaunchOps, AnswersWithoutASessionChangeNothingButTheStatus) {
  // An Ack answers the launch without any session.
  script.queue(
      [](const RequestFrame& f) { return wexl::testing::answer(f, response_data::Ack{}); });
  act([](WorkspaceView& v, auto& cx) { v.new_terminal_here(cx); });
  EXPECT_EQ(v().launch_status, "Terminal");
  ASSERT_TRUE(answered());
  EXPECT_FALSE(v().status_message);
  // With no session in the answer, no tab is made and nothing is focused.
  EXPECT_TRUE(v().tab_strip.tabs().empty());
  EXPECT_FALSE(v().tab_strip.focused());
}

TEST_F(LaunchOps, LauncherRowsFollowTheQuery) {
  act([](WorkspaceView& v, auto&) {
    // Only model accounts become launch rows; the compute account "local:this-mac" never does,
    // which the "this" case checks.
    v.link.snapshot.accounts = {
        account("acc_l", "local:this-mac", AccountKind::compute, AccountProvider::local),
        account("acc_c", "claude:default", AccountKind::model, AccountProvider::claude),
        account("acc_o", "codex:work", AccountKind::model, AccountProvider::codex),
    };
    v.link.snapshot.sessions = {session("ses_1", "build", "hst_local", "/src/wexl"),
                                session("ses_2", "lab", "hst_local", "/work/claude-lab")};
  });
  using launcher::LaunchRow;
  using launcher::SessionRow;
  // A LaunchRow holds its label, the profile alias and the brand; Codex is shown with the OpenAi
  // brand and Terminal has neither.
  const LauncherEntry claude = LaunchRow{"Claude", "claude:default", ProviderBrand::Claude};
  const LauncherEntry codex = LaunchRow{"Codex · work", "codex:work", ProviderBrand::OpenAi};
  const LauncherEntry terminal = LaunchRow{"Terminal", std::nullopt, std::nullopt};
  const LauncherEntry lab = SessionRow{"lab", session_kind::Shell{}, sid("ses_2")};
  struct Case {
    const char* query;
    std::vector<LauncherEntry> rows;
  };
  // Matching session rows come before launch rows. The Terminal row also matches shell names
  // ("zsh", "bash") and ignores case ("TERM"). "clau" and "work" match ses_2 through its cwd
  // "/work/claude-lab", not through its title.
  const Case cases[] = {
      {"", {claude, codex, terminal}},
      {"   ", {claude, codex, terminal}},
      {"zsh", {terminal}},
      {"bash", {terminal}},
      {"TERM", {terminal}},
      {" clau ", {lab, claude}},  // the cwd matches: the session comes first
      {"work", {lab, codex}},
      {"this", {}},  // compute accounts are no launch rows
      {"qqq", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    // Each case opens a fresh menu holding only the query, so no selection carries over from the
    // previous case.
    act([&](WorkspaceView& v, auto&) { v.overlays.open(LauncherMenu{.query = c.query}); });
    EXPECT_EQ(v().launcher_entries(), c.rows);
  }
}

TEST_F(LaunchOps, AFailedCloseLeavesEverythingAndShowsTheError) {
  // The pane's sender accepts every request; the pane is placed in `panes` so the test can check
  // that a failed close keeps it.
  auto pane = Entity<TerminalPaneView>::create(
      app, TerminalPaneView(
               sid("ses_a"), "Shell", [](Request) { return true; },
               PaneSettings{.font_size = 13, .theme = v().appearance.theme}));
  act([&](WorkspaceView& v, auto&) {
    v.link.snapshot.sessions = {session("ses_a", "a", "hst_local", "/w")};
    v.tab_strip.set_tabs({WorkspaceTab{SplitNode::leaf(sid("ses_a")), sid("ses_a")}});
    v.tab_strip.set_active(0);
    v.tab_strip.set_focused(sid("ses_a"));
    v.panes.emplace(sid("ses_a"), pane);
  });
  const auto before_tabs = v().tab_strip.tabs();
  script.queue([](const RequestFrame& f) {
    return failing(f, ErrorCode::disconnected, "reviv closed the connection");
  });
  act([](WorkspaceView& v, auto& cx) { v.close_session(sid("ses_a"), cx); });
  ASSERT_TRUE(settle([&] { return v().status_message.has_value(); }));
  // A disconnected error is reported with the same "[Code] message" form as other errors.
  EXPECT_EQ(v().status_message, "[Disconnected] reviv closed the connection");
  EXPECT_EQ(v().tab_strip.tabs(), before_tabs);
  EXPECT_TRUE(v().panes.contains(sid("ses_a")));
  EXPECT_EQ(v().tab_strip.focused(), sid("ses_a"));
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].request, Request(request::SessionClose{sid("ses_a")}));
  ASSERT_TRUE(sent()[0].idempotency_key);

  // Each attempt is its own action with its own key; a not_found answer clears the report.
  script.queue([](const RequestFrame& f) { return failing(f, ErrorCode::not_found, "gone"); });
  act([](WorkspaceView& v, auto& cx) { v.close_session(sid("ses_a"), cx); });
  ASSERT_TRUE(settle([&] { return !v().status_message; }));
  ASSERT_EQ(sent().size(), 2u);
  // A second user action gets a fresh idempotency key rather than reusing the first one.
  EXPECT_NE(sent()[1].idempotency_key, sent()[0].idempotency_key);
}

TEST_F(LaunchOps, DetachingDropsThePaneAtOnceAndMovesASplitSessionToATabOfItsOwn) {
  auto pane = Entity<TerminalPaneView>::create(
      app, TerminalPaneView(
               sid("ses_b"), "Shell", [](Request) { return true; },
               PaneSettings{.font_size = 13, .theme = v().appearance.theme}));
  // Tab 0 is a right split of a and b with b as its focus field, and tab 1 holds c alone. No
  // session is focused.
  act([&](WorkspaceView& v, auto& cx) {
    v.tab_strip.set_tabs(
        {WorkspaceTab{SplitNode::split(SplitDirection::right, 0.5f, SplitNode::leaf(sid("ses_a")),
                                       SplitNode::leaf(sid("ses_b"))),
                      sid("ses_b")},
         WorkspaceTab{SplitNode::leaf(sid("ses_c")), sid("ses_c")}});
    v.tab_strip.set_active(0);
    v.panes.emplace(sid("ses_b"), pane);
    // Not focused: only the tabs change, and nothing waits for the daemon.
    v.detach_session(sid("ses_b"), window, cx);
  });
  // a stays in tab 0 by itself, while b gets a new tab appended at the end (index 2) rather than
  // placed next to its old tab.
  ASSERT_EQ(v().tab_strip.tabs().size(), 3u);
  EXPECT_EQ(v().tab_strip.tabs()[0], (WorkspaceTab{SplitNode::leaf(sid("ses_a")), sid("ses_a")}));
  EXPECT_EQ(v().tab_strip.tabs()[2], (WorkspaceTab{SplitNode::leaf(sid("ses_b")), sid("ses_b")}));
  EXPECT_FALSE(v().panes.contains(sid("ses_b")));
  EXPECT_EQ(v().tab_strip.active(), 0u);
  // The detach request goes out after the tabs have already changed; the test waits only for it to
  // be sent.
  ASSERT_TRUE(wexl::testing::wait_until([&] { return sent().size() == 1; }, 30000));
  EXPECT_EQ(sent()[0].request, Request(request::SessionDetach{sid("ses_b")}));
  EXPECT_TRUE(sent()[0].idempotency_key);

  // Alone in its tab, a session keeps the tab.
  act([&](WorkspaceView& v, auto& cx) { v.detach_session(sid("ses_c"), window, cx); });
  EXPECT_EQ(v().tab_strip.tabs().size(), 3u);
  EXPECT_EQ(v().tab_strip.tabs()[1], (WorkspaceTab{SplitNode::leaf(sid("ses_c")), sid("ses_c")}));
}

// A session answer with a fixed id, for the tests that must know it in advance.
std::function<ServerReply(const RequestFrame&)> answering(const char* id) {
  // Captures the pointer; the callers pass string literals, which last for the whole program.
  return [id](const RequestFrame& f) {
    return wexl::testing::answer(f, response_data::Session{session(id, "new", "hst_local", "/w")});
  };
}

TEST_F(LaunchOps, ALaunchAnswerOpensTheSessionInATabOfItsOwnUnlessItWasClosed) {
  script.queue(answering("ses_new"));
  act([](WorkspaceView& v, auto& cx) { v.new_terminal_here(cx); });
  // The answer focuses the new session in a new tab, which is active.
  ASSERT_TRUE(settle([&] { return v().tab_strip.focused() == sid("ses_new"); }));
  ASSERT_EQ(v().tab_strip.tabs().size(), 1u);
  EXPECT_EQ(v().tab_strip.active(), 0u);
  EXPECT_TRUE(std::ranges::any_of(v().link.snapshot.sessions,
                                  [](const SessionSummary& s) { return s.id == sid("ses_new"); }));

  // The daemon reported the next one closed before the answer came: nothing of it shows.
  script.queue(answering("ses_gone"));
  act([](WorkspaceView& v, auto& cx) {
    // closed_sessions holds ids the view must drop, so this launch's answer adds no tab and no
    // snapshot entry.
    v.closed_sessions.insert(sid("ses_gone"));
    v.new_terminal_here(cx);
  });
  ASSERT_TRUE(answered());
  EXPECT_EQ(v().tab_strip.tabs().size(), 1u);
  EXPECT_EQ(v().tab_strip.focused(), sid("ses_new"));
  EXPECT_FALSE(std::ranges::any_of(
      v().link.snapshot.sessions, [](const SessionSummary& s) { return s.id == sid("ses_gone"); }));
}

TEST_F(LaunchOps, ASplitAnswerGoesBesideItsOriginInTheTabThatHoldsIt) {
  // X alone in the first tab, Y active in the second, and an event already gave the new session
  // a tab of its own before the answer. The answer is queued first: a launch that reached the
  // script before it would be answered with a session of another name.
  script.queue(answering("ses_new"));
  // ses_new already has tab 2 before the answer. The answer moves it beside ses_x in tab 0 and
  // removes its own tab, so three tabs become two and tab 0 becomes active.
  act([](WorkspaceView& v, auto& cx) {
    v.tab_strip.set_tabs({WorkspaceTab{SplitNode::leaf(sid("ses_x")), sid("ses_x")},
                          WorkspaceTab{SplitNode::leaf(sid("ses_y")), sid("ses_y")},
                          WorkspaceTab{SplitNode::leaf(sid("ses_new")), sid("ses_new")}});
    v.tab_strip.set_active(2);
    v.tab_strip.set_focused(sid("ses_y"));
    v.split_session(sid("ses_x"), SplitDirection::down, true, cx);
  });
  ASSERT_TRUE(settle([&] { return v().pending_split_launches == 0; }));
  ASSERT_EQ(v().tab_strip.tabs().size(), 2u);
  // The origin stays first and the new session second at half size, and the tab's focus field
  // names the new session.
  EXPECT_EQ(
      v().tab_strip.tabs()[0],
      (WorkspaceTab{SplitNode::split(SplitDirection::down, 0.5f, SplitNode::leaf(sid("ses_x")),
                                     SplitNode::leaf(sid("ses_new"))),
                    sid("ses_new")}));
  EXPECT_EQ(v().tab_strip.active(), 0u);
  EXPECT_EQ(v().tab_strip.focused(), sid("ses_new"));
  EXPECT_TRUE(v().panes.contains(sid("ses_new")));

  // An origin that left every tab meanwhile: the new session gets a tab of its own.
  script.set_gated(true);
  act([](WorkspaceView& v, auto& cx) {
    v.split_session(sid("ses_y"), SplitDirection::right, true, cx);
  });
  // The tab that holds ses_y (index 1) is removed while the split request is held.
  act([](WorkspaceView& v, auto&) {
    auto tabs = v.tab_strip.tabs();
    tabs.erase(tabs.begin() + 1);
    v.tab_strip.set_tabs(std::move(tabs));
    v.tab_strip.set_active(0);
  });
  // Releases the held split; with no tab holding its origin, the new session is appended as tab 1
  // and made active.
  script.queue(answering("ses_alone"));
  ASSERT_TRUE(settle([&] { return v().tab_strip.focused() == sid("ses_alone"); }));
  ASSERT_EQ(v().tab_strip.tabs().size(), 2u);
  EXPECT_EQ(v().tab_strip.tabs()[1],
            (WorkspaceTab{SplitNode::leaf(sid("ses_alone")), sid("ses_alone")}));
  EXPECT_EQ(v().tab_strip.active(), 1u);
}

TEST_F(LaunchOps, ClosingASessionTheDaemonForgotRemovesItSilently) {
  act([&](WorkspaceView& v, auto&) {
    v.link.snapshot.sessions = {session("ses_a", "a", "hst_local", "/w"),
                                session("ses_b", "b", "hst_local", "/w")};
    v.tab_strip.set_tabs({WorkspaceTab{SplitNode::leaf(sid("ses_a")), sid("ses_a")},
                          WorkspaceTab{SplitNode::leaf(sid("ses_b")), sid("ses_b")}});
    v.tab_strip.set_active(1);
    v.tab_strip.set_focused(sid("ses_b"));
    v.status_message = "an older report";
  });
  // A not_found answer to a close counts as already closed: the tab and the snapshot entry go, the
  // earlier report is cleared and focus moves to ses_a.
  script.queue(
      [](const RequestFrame& f) { return failing(f, ErrorCode::not_found, "no such session"); });
  act([](WorkspaceView& v, auto& cx) { v.close_session(sid("ses_b"), cx); });
  ASSERT_TRUE(settle([&] { return v().tab_strip.tabs().size() == 1; }));
  EXPECT_FALSE(v().status_message);
  EXPECT_EQ(v().tab_strip.focused(), sid("ses_a"));
  EXPECT_EQ(v().link.snapshot.sessions.size(), 1u);
}

TEST_F(LaunchOps, DetachingTheFocusedHalfOfASplitFocusesTheOtherHalf) {
  act([&](WorkspaceView& v, auto& cx) {
    v.tab_strip.set_tabs(
        {WorkspaceTab{SplitNode::split(SplitDirection::right, 0.5f, SplitNode::leaf(sid("ses_a")),
                                       SplitNode::leaf(sid("ses_b"))),
                      sid("ses_b")}});
    v.tab_strip.set_active(0);
    v.tab_strip.set_focused(sid("ses_b"));
    // b is both focused and the tab's focus field.
    v.detach_session(sid("ses_b"), window, cx);
  });
  ASSERT_EQ(v().tab_strip.tabs().size(), 2u);
  EXPECT_EQ(v().tab_strip.tabs()[0], (WorkspaceTab{SplitNode::leaf(sid("ses_a")), sid("ses_a")}));
  EXPECT_EQ(v().tab_strip.tabs()[1], (WorkspaceTab{SplitNode::leaf(sid("ses_b")), sid("ses_b")}));
  EXPECT_FALSE(v().panes.contains(sid("ses_b")));
  EXPECT_EQ(v().tab_strip.focused(), sid("ses_a"));
  EXPECT_EQ(v().tab_strip.active(), 0u);
  ASSERT_TRUE(v().panes.contains(sid("ses_a")));
  // Focus moves to the other half, whose pane exists after the detach, as the assert before this
  // checks.
  EXPECT_TRUE(window.is_focused(v().panes.at(sid("ses_a")).read().focus_handle()));

  // The session of a one-pane tab keeps its tab; with no other tab nothing is focused.
  act([&](WorkspaceView& v, auto& cx) {
    // Only b's tab is left, so after the detach there is no other session to focus.
    auto tabs = v.tab_strip.tabs();
    tabs.erase(tabs.begin());
    v.tab_strip.set_tabs(std::move(tabs));
    v.tab_strip.set_active(0);
    v.tab_strip.set_focused(sid("ses_b"));
    v.detach_session(sid("ses_b"), window, cx);
  });
  EXPECT_EQ(v().tab_strip.tabs().size(), 1u);
  EXPECT_FALSE(v().tab_strip.focused());
}

TEST_F(LaunchOps, ActivatingASessionRowFocusesItsPane) {
  act([&](WorkspaceView& v, auto& cx) {
    v.link.snapshot.sessions = {session("ses_a", "build", "hst_local", "/src")};
    v.open_launcher_at(local_host_id(), "/src", std::nullopt, 274, 42, cx);
    v.overlays.get<LauncherMenu>()->query = "build";
  });
  auto rows = v().launcher_entries();
  ASSERT_EQ(rows.size(), 1u);
  // Activating a session row focuses that session's pane and launches nothing.
  act([&](WorkspaceView& v, auto& cx) { v.activate_launcher_entry(rows[0], window, cx); });
  EXPECT_FALSE(v().overlays.is_open(OverlayKind::Launcher));
  EXPECT_EQ(v().tab_strip.focused(), sid("ses_a"));
  ASSERT_TRUE(v().panes.contains(sid("ses_a")));
  EXPECT_TRUE(window.is_focused(v().panes.at(sid("ses_a")).read().focus_handle()));
  // Any scripted traffic here must be something other than a TermNew.
  EXPECT_TRUE(sent().empty() || std::ranges::none_of(sent(), [](const RequestFrame& f) {
                return std::holds_alternative<request::TermNew>(f.request);
              }));
}

}  // namespace
}  // namespace wexl::ui
