// Opening folders and deleting projects against a real daemon in a temporary home: what the
// recent list and its file hold, what folder_create is sent, what the answer changes; which
// sessions and folders a deletion closes and removes, each once, and what it shows afterwards.

#include <signal.h>

#include <algorithm>
#include <fstream>

#include "support/daemon_home.h"
#include "support/test_ids.h"
#include "support/wexl_run.h"
#include "tests/ui/app/view_fixture.h"
#include "ui/app/project_delete_plan.h"
#include "ui/app/window_file_formats.h"

namespace wexl::ui {
namespace {

using testing::host;
using testing::sid;

using namespace std::chrono_literals;
using wexl::testing::TempDir;

TEST(ProjectDeletePlan, FoldersAndSessionsEachOnceInSendingOrder) {
  auto fid = [](const char* s) { return *FolderId::parse(s); };
  auto sid = [](const char* s) { return *SessionId::parse(s); };
  WorkspaceSnapshot snap;
  auto add_folder = [&](const char* id, std::optional<std::string> target, std::string cwd) {
    FolderSummary f;
    f.id = fid(id);
    if (target) f.target_id = host(*target);
    f.cwd = cwd;
    snap.folders.push_back(f);
  };
  auto add_session = [&](const char* id, std::optional<const char*> folder, std::string target,
                         std::string cwd) {
    SessionSummary s;
    s.id = sid(id);
    if (folder) s.folder_id = fid(*folder);
    s.target_id = host(target);
    s.cwd = cwd;
    snap.sessions.push_back(s);
  };
  add_folder("fld_untargeted", std::nullopt, "/p");
  add_folder("fld_other", "hst_local", "/q");
  add_folder("fld_local", "hst_local", "/p");
  add_folder("fld_remote", "hst_ssh_x", "/p");
  add_session("ses_inother", "fld_other", "hst_local", "/q");
  add_session("ses_inlocal", "fld_local", "hst_local", "/elsewhere");
  add_session("ses_at", std::nullopt, "hst_local", "/p");
  add_session("ses_remote", std::nullopt, "hst_ssh_x", "/p");

  PendingProjectDelete p{
      "p", "/p", {sid("ses_at"), sid("ses_listed")}, local_host_id(), fid("fld_local")};
  ProjectDeletePlan plan = plan_project_delete(snap, p);
  EXPECT_EQ(plan.folders, (std::vector<FolderId>{fid("fld_local"), fid("fld_untargeted")}));
  EXPECT_EQ(plan.sessions,
            (std::vector<SessionId>{sid("ses_at"), sid("ses_listed"), sid("ses_inlocal")}));

  // A location seen only through sessions: nothing but sessions to close.
  PendingProjectDelete only{"r", "/p", {}, host("hst_ssh_x"), std::nullopt};
  snap.folders.pop_back();
  plan = plan_project_delete(snap, only);
  EXPECT_TRUE(plan.folders.empty());
  EXPECT_EQ(plan.sessions, (std::vector<SessionId>{sid("ses_remote")}));
}

class ProjectOps : public ::testing::Test, public ViewFixture {
 protected:
  ProjectOps() {
    // Its terminals start the login shell; the default one may not be installed here.
    daemon_ = home.start_daemon(wexl::testing::wexl_binary(), {.env = {"SHELL=/bin/sh"}});
    EXPECT_TRUE(daemon_);
    make_view(home.root(), wexl::testing::wexl_binary());
    until([&] { return v().window_files.loaded; });
    settle();
    await_event_stream();
  }
  // Waits until the view's event stream has subscribed and applied what a subscription brings
  // first. Subscribing clears the status line, so on a loaded machine a late first subscription
  // could wipe the status an operation under test had just shown. The daemon refuses to ask a
  // window to close its settings until one is subscribed, and the request's event comes after
  // the subscription's snapshot, so once the view has closed them the clear is behind it too.
  void await_event_stream() {
    act([](WorkspaceView& w, WorkspaceView::Cx&) { w.overlays.open(SettingsOpen{}); });
    ASSERT_TRUE(until([&] { return client().call(request::PaneSettings{.open = false}).has_value(); }));
    ASSERT_TRUE(until([&] { return !v().overlays.is_open(OverlayKind::Settings); }));
  }
  // The view goes before the daemon (the members below go before the fixture's base).
  ~ProjectOps() override {
    close_view([this] { home.stop_all(); });
  }

  UiRpcClient client() const { return v().link.client; }
  WorkspaceSnapshot daemon_snapshot() {
    auto got = client().call(request::Snapshot{});
    EXPECT_TRUE(got) << (got ? "" : error_text(got.error()));
    return got ? std::get<response_data::Snapshot>(*got).value : WorkspaceSnapshot{};
  }
  // The daemon's picture, as the window would have it.
  // The view's own event stream applies the daemon's snapshot and events as they arrive: the
  // daemon's snapshot goes in once the stream has brought every session and folder it holds, so
  // that nothing older the stream still had on its way replaces it afterwards.
  void refresh_view_snapshot() {
    WorkspaceSnapshot snap = daemon_snapshot();
    auto has_all = [](const auto& want, const auto& have) {
      return std::ranges::all_of(want, [&](const auto& x) {
        return std::ranges::any_of(have, [&](const auto& y) { return y.id == x.id; });
      });
    };
    EXPECT_TRUE(until([&] {
      return has_all(snap.sessions, v().link.snapshot.sessions) &&
             has_all(snap.folders, v().link.snapshot.folders);
    }));
    act([&](WorkspaceView& w, WorkspaceView::Cx&) { w.link.snapshot = snap; });
  }
  FolderSummary make_folder(const std::filesystem::path& cwd) {
    auto made = client().call(request::FolderCreate{std::nullopt, "hst_local", cwd.string()},
                              IdempotencyKey::generate());
    EXPECT_TRUE(made) << (made ? "" : error_text(made.error()));
    return made ? std::get<response_data::Folder>(*made).value : FolderSummary{};
  }
  SessionId make_terminal(const std::filesystem::path& cwd) {
    request::TermNew term{"hst_local", cwd.string()};
    auto made = client().call(term, IdempotencyKey::generate());
    EXPECT_TRUE(made) << (made ? "" : error_text(made.error()));
    return made ? std::get<response_data::Session>(*made).value.id : SessionId{};
  }
  bool session_listed(const SessionId& id) {
    auto snap = daemon_snapshot();
    return std::ranges::any_of(snap.sessions, [&](const SessionSummary& s) { return s.id == id; });
  }
  size_t folders_at(const std::filesystem::path& cwd) {
    auto snap = daemon_snapshot();
    return std::ranges::count_if(snap.folders,
                                 [&](const FolderSummary& f) { return f.cwd == cwd.string(); });
  }
  void delete_now(PendingProjectDelete p) {
    act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
      w.overlays.open(std::move(p));
      w.delete_project(window, cx);
      EXPECT_FALSE(w.overlays.get<PendingProjectDelete>());
      w.delete_project(window, cx);  // a second Enter does nothing
    });
    ASSERT_TRUE(settle());
  }

  wexl::testing::DaemonHome home;
  std::optional<pid_t> daemon_;
  TempDir work;
};

TEST_F(ProjectOps, ALocationWithOnlySessionsClosesThemAndKeepsOtherFolders) {
  auto a = work.path() / "a";
  auto b = work.path() / "b";
  std::filesystem::create_directories(a);
  std::filesystem::create_directories(b);
  std::ofstream(a / "kept.txt") << "mine";
  SessionId s1 = make_terminal(a);
  SessionId s2 = make_terminal(a);
  make_folder(b);
  refresh_view_snapshot();
  act([&](WorkspaceView& w, WorkspaceView::Cx&) { w.status_message = "an older message"; });

  delete_now(PendingProjectDelete{"a", a.string(), {s1, s1}, local_host_id(), std::nullopt});
  EXPECT_FALSE(session_listed(s1));
  EXPECT_FALSE(session_listed(s2));
  EXPECT_EQ(folders_at(b), 1u);
  EXPECT_FALSE(v().status_message);  // success clears an older status
  EXPECT_TRUE(std::filesystem::exists(a / "kept.txt"));
}

TEST_F(ProjectOps, TwoFolderRecordsAtOnePlaceAreBothRemovedAndPinsDropped) {
  auto p = work.path() / "p";
  std::filesystem::create_directories(p);
  auto q = work.path() / "q";
  std::filesystem::create_directories(q);
  FolderSummary f1 = make_folder(p);
  // The daemon keeps one record per location; an older record at the same place is what a
  // window can still hold, so the view is told the second one is there too.
  FolderSummary f2 = make_folder(q);
  SessionId in_folder = make_terminal(p);
  refresh_view_snapshot();
  std::string key = project_key(local_host_id(), p.string());
  act([&](WorkspaceView& w, WorkspaceView::Cx&) {
    for (FolderSummary& f : w.link.snapshot.folders) {
      if (f.id == f2.id) f.cwd = p.string();
    }
    w.projects.current_folder = f2.id;
    w.projects.pinned_projects = {key, "hst_local:/other"};
    w.projects.collapsed_projects = {key};
    w.overlays.open(ProjectMenu{local_host_id(), p.string(), "p", f1.id});
  });

  delete_now(PendingProjectDelete{"p", p.string(), {}, local_host_id(), f1.id});
  EXPECT_EQ(folders_at(p), 0u);
  EXPECT_EQ(folders_at(q), 0u);
  EXPECT_FALSE(session_listed(in_folder));
  EXPECT_FALSE(v().projects.current_folder);
  EXPECT_TRUE(std::ranges::none_of(v().link.snapshot.folders, [&](const FolderSummary& f) {
    return f.id == f1.id || f.id == f2.id;
  }));
  EXPECT_FALSE(v().overlays.get<ProjectMenu>());
  EXPECT_TRUE(v().projects.collapsed_projects.empty());
  EXPECT_EQ(read_window_file(home.root() / "pinned-projects.tsv"), "hst_local\t/other\n");

  // An unpinned project leaves the pins' file alone; records already gone count as done.
  std::filesystem::remove(home.root() / "pinned-projects.tsv");
  act([&](WorkspaceView& w, WorkspaceView::Cx&) { w.status_message = "older"; });
  delete_now(PendingProjectDelete{"p", p.string(), {in_folder}, local_host_id(), f1.id});
  EXPECT_FALSE(std::filesystem::exists(home.root() / "pinned-projects.tsv"));
  EXPECT_FALSE(v().status_message);
}

TEST_F(ProjectOps, OpeningAFolderRecordsItTrimmedAndSendsItAsTyped) {
  auto dir = work.path() / "open me";
  std::filesystem::create_directories(dir);
  std::string typed = "  " + dir.string() + " ";
  act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
    w.projects.recent_folders = {{host("hst_ssh_box"), dir.string()},
                                 {local_host_id(), dir.string()}};
    w.status_message = "older";
    w.projects.collapsed_projects = {project_key(local_host_id(), dir.string())};
    w.open_folder(local_host_id(), typed, cx);
  });
  EXPECT_EQ(v().projects.recent_folders,
            (std::vector<RecentFolderEntry>{{local_host_id(), dir.string()},
                                            {host("hst_ssh_box"), dir.string()}}));
  EXPECT_EQ(v().projects.host_dirs.at(local_host_id()), typed);
  EXPECT_EQ(v().projects.active_host, local_host_id());
  ASSERT_TRUE(until(
      [&] { return v().projects.current_folder.has_value() || v().status_message != "older"; }));
  ASSERT_TRUE(settle());
  EXPECT_EQ(read_window_file(home.root() / "recent-folders.tsv"),
            "hst_local\t" + dir.string() + "\nhst_ssh_box\t" + dir.string() + "\n");
  ASSERT_TRUE(v().projects.current_folder) << v().status_message.value_or("");
  EXPECT_FALSE(v().status_message);
  auto held = std::ranges::find(v().link.snapshot.folders, *v().projects.current_folder,
                                &FolderSummary::id);
  ASSERT_NE(held, v().link.snapshot.folders.end());
  auto in_daemon = daemon_snapshot();
  auto sent =
      std::ranges::find(in_daemon.folders, *v().projects.current_folder, &FolderSummary::id);
  ASSERT_NE(sent, in_daemon.folders.end());
  EXPECT_EQ(*held, *sent);
  // The group of the answer's location shows expanded.
  if (held->cwd) {
    EXPECT_FALSE(
        v().projects.collapsed_projects.contains(project_key(local_host_id(), *held->cwd)));
  }
}

TEST_F(ProjectOps, OpeningAFolderWithASessionThereSelectsIt) {
  auto dir = work.path() / "busy";
  std::filesystem::create_directories(dir);
  SessionId there = make_terminal(dir);
  refresh_view_snapshot();
  act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
    w.open_folder(local_host_id(), dir.string(), cx);
  });
  ASSERT_TRUE(until([&] { return v().tab_strip.focused() == there; }))
      << v().status_message.value_or("");
  EXPECT_TRUE(v().projects.current_folder);
}

TEST_F(ProjectOps, TildeOrEmptyLeavesTheListAndAnErrorShowsItsText) {
  act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
    w.projects.recent_folders = {{local_host_id(), "/x"}};
    w.open_folder(local_host_id(), " ~ ", cx);
    w.open_folder(local_host_id(), "", cx);
  });
  EXPECT_EQ(v().projects.recent_folders.size(), 1u);
  ASSERT_TRUE(settle());
  EXPECT_FALSE(std::filesystem::exists(home.root() / "recent-folders.tsv"));

  act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
    w.open_folder(host("hst_nowhere"), "/srv/x", cx);
  });
  EXPECT_EQ(v().projects.active_host, host("hst_nowhere"));
  ASSERT_TRUE(until([&] { return v().status_message.has_value(); }));
  EXPECT_TRUE(v().status_message->starts_with("[")) << *v().status_message;
  EXPECT_EQ(v().projects.recent_folders.front(),
            (RecentFolderEntry{host("hst_nowhere"), "/srv/x"}));
  EXPECT_EQ(v().projects.host_dirs.at(host("hst_nowhere")), "/srv/x");
}

TEST_F(ProjectOps, The31stFolderDropsTheOldest) {
  act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
    for (int i = 0; i < 30; ++i)
      w.projects.recent_folders.push_back({local_host_id(), "/old/" + std::to_string(i)});
    w.open_folder(local_host_id(), "/new", cx);
  });
  ASSERT_TRUE(settle());
  auto lines = parse_recent_folders(read_window_file(home.root() / "recent-folders.tsv"));
  ASSERT_EQ(lines.size(), 30u);
  EXPECT_EQ(lines.front().path, "/new");
  EXPECT_EQ(lines.back().path, "/old/28");
}

TEST_F(ProjectOps, NoteRecentLocationsAppendsFoldersThenSessionsAndSavesOnlyAfterAnAddition) {
  auto a = work.path() / "a";
  std::filesystem::create_directories(a);
  make_folder(a);
  SessionId s = make_terminal(work.path());
  (void)s;
  refresh_view_snapshot();
  act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
    FolderSummary blank;
    blank.id = FolderId::generate();
    blank.cwd = "  ";
    FolderSummary tilde;
    tilde.id = FolderId::generate();
    tilde.cwd = "~";
    w.link.snapshot.folders.push_back(blank);
    w.link.snapshot.folders.push_back(tilde);
    w.note_recent_locations(cx);
  });
  ASSERT_TRUE(settle());
  EXPECT_EQ(v().projects.recent_folders,
            (std::vector<RecentFolderEntry>{{local_host_id(), a.string()},
                                            {local_host_id(), work.path().string()}}));
  EXPECT_EQ(read_window_file(home.root() / "recent-folders.tsv"),
            format_recent_folders(v().projects.recent_folders));
  std::filesystem::remove(home.root() / "recent-folders.tsv");
  act([&](WorkspaceView& w, WorkspaceView::Cx& cx) { w.note_recent_locations(cx); });
  ASSERT_TRUE(settle());
  EXPECT_FALSE(std::filesystem::exists(home.root() / "recent-folders.tsv"));
}

}  // namespace
}  // namespace wexl::ui
