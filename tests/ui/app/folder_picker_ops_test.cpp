// The folder picker's operations against a scripted daemon: the listing generation (a slow old
// answer never overwrites a newer listing, an answer after closing changes nothing), what a
// listing sets, starting a target before listing again, and the system's folder chooser.

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "tests/ui/app/line_server.h"
#include "tests/ui/app/view_fixture.h"
#include "tests/ui/view_teardown.h"

namespace wexl::ui {
namespace {

using namespace std::chrono_literals;
using wexl::testing::LineServer;
using wexl::testing::ServerReply;
using wexl::testing::TempDir;

// The name is the text after the last '/', so "/second/repo" gives "repo"; with no '/' at all,
// rfind returns npos and npos + 1 wraps to 0, so the whole path becomes the name.
DirEntryInfo dir_entry(std::string path, bool git = false) {
  return DirEntryInfo{path.substr(path.rfind('/') + 1), path, true, git};
}

// Stands in for the system chooser: it records each request and keeps only the latest callback, so
// a test answers by calling `pending` itself whenever it likes. A second `choose` before that call
// replaces the earlier callback.
class FolderChooserFake : public FolderChooser {
 public:
  void choose(const FolderChooserRequest& request, Done done) override {
    asked.push_back(request);
    pending = std::move(done);
  }
  std::vector<FolderChooserRequest> asked;
  Done pending;
};

// Every test starts from a view whose window files have loaded. Teardown releases all held
// listings before closing the view and stopping the server, so that no script call is left blocked
// on `released` while the server shuts down.
class PickerOps : public ::testing::Test, public ViewFixture {
 protected:
  PickerOps() {
    make_view(state.path());
    until([&] { return v().window_files.loaded; });
  }
  ~PickerOps() override {
    release_all();
    close_view([this] { server.stop(); });
  }

  // fs_list answers: the path listed, with one entry; a path in `held` waits for release.
  ServerReply script(const RequestFrame& frame, int) {
    // The event thread's subscription is held open and never answered. Only the picker's requests
    // get replies.
    if (std::holds_alternative<request::Subscribe>(frame.request)) {
      return ServerReply{ServerReply::Kind::hold, ""};
    }
    if (auto* list = std::get_if<request::FsList>(&frame.request)) {
      {
        std::unique_lock lock(mu);
        // The wait also ends on `stopping`, so `release_all` frees every blocked listing at once
        // without emptying `held`.
        released.wait(lock, [&] { return !held.contains(list->path) || stopping; });
      }
      if (list->path == "/bad") {
        return wexl::testing::error_answer(frame, ErrorCode::not_found, "no such directory");
      }
      // "/alias" is answered as "/real", so a test can tell whether the picker shows the path from
      // the answer or the one it asked for.
      std::string answered = list->path == "/alias" ? "/real" : list->path;
      return wexl::testing::answer(
          frame, response_data::DirEntries{
                     *HostId::parse(list->target),
                     answered,
                     {dir_entry(answered + "/repo", true), dir_entry(answered + "/plain")}});
    }
    // A failed provision is an io error with the text "down"; a success is a bare Pong.
    if (std::get_if<request::HostProvision>(&frame.request)) {
      if (provision_fails) return wexl::testing::error_answer(frame, ErrorCode::io, "down");
      return wexl::testing::answer(frame, response_data::Pong{});
    }
    // The folder summary echoes the request's target and cwd under a fixed id, so a test can read
    // back which host and folder were chosen.
    if (auto* create = std::get_if<request::FolderCreate>(&frame.request)) {
      FolderSummary f;
      f.id = *FolderId::parse("fld_chosen");
      f.name = "chosen";
      f.target_id = *HostId::parse(*create->target);
      f.cwd = create->cwd;
      return wexl::testing::answer(frame, response_data::Folder{f});
    }
    return wexl::testing::error_answer(frame, ErrorCode::invalid_argument, "unexpected");
  }
  // Wakes every waiter; each one rechecks only its own path, so the other held paths stay blocked.
  void release(const std::string& path) {
    std::lock_guard lock(mu);
    held.erase(path);
    released.notify_all();
  }
  void release_all() {
    std::lock_guard lock(mu);
    stopping = true;
    released.notify_all();
  }
  // Counts every frame of type R received so far on all connections; each bool adds 0 or 1.
  template <typename R>
  size_t requests_of() const {
    size_t n = 0;
    for (const RequestFrame& f : server.received()) n += std::holds_alternative<R>(f.request);
    return n;
  }

  // The newest request of type R. Not simply the last one received: the event thread's
  // subscription runs on its own connection and may arrive after any of the picker's requests.
  template <typename R>
  R last_of() const {
    std::vector<RequestFrame> frames = server.received();
    auto it = std::ranges::find_if(frames.rbegin(), frames.rend(), [](const RequestFrame& f) {
      return std::holds_alternative<R>(f.request);
    });
    // With no such request the expectation fails, and a default R is returned so that the test can
    // still finish.
    EXPECT_NE(it, frames.rend());
    return it == frames.rend() ? R{} : std::get<R>(it->request);
  }

  std::mutex mu;  // guards held, stopping
  std::condition_variable released;
  std::set<std::string> held;
  bool stopping = false;
  std::atomic<bool> provision_fails = false;
  // Declared after `mu`, `held` and `stopping`, so those already exist when the server's thread
  // first calls `script`.
  LineServer server{state.path() / "reviv.sock",
                    [this](const RequestFrame& f, int c) { return script(f, c); }};
};

// "/first" is held, so its answer comes back after the answer for "/second". Both listings are
// sent, but only the newer one may set the picker's path and rows.
TEST_F(PickerOps, OfTwoQuickLoadsTheSlowerFirstAnswerIsDropped) {
  held = {"/first"};
  act([](WorkspaceView& w, WorkspaceView::Cx& cx) {
    w.overlays.open(FolderPickerOpen{});
    w.picker_load_directory("/first", cx);
    w.picker_load_directory("/second", cx);
  });
  ASSERT_TRUE(until([&] { return !v().folder_picker.loading; }));
  EXPECT_EQ(v().folder_picker.path, "/second");
  release("/first");
  ASSERT_TRUE(settle());
  EXPECT_EQ(requests_of<request::FsList>(), 2u);
  EXPECT_EQ(v().folder_picker.path, "/second");
  ASSERT_EQ(v().folder_picker.entries.size(), 2u);
  EXPECT_EQ(v().folder_picker.entries[0].path, "/second/repo");
  // Only the entry marked as a git repo reaches `git_repo_dirs`, and only from the listing that
  // was kept.
  EXPECT_EQ(v().projects.git_repo_dirs, (std::set<std::string>{"/second/repo"}));
}

// The picker closes in the same step that sends the listing, so its answer always arrives after
// the close.
TEST_F(PickerOps, AnAnswerAfterClosingChangesNothing) {
  held = {"/slow"};
  act([](WorkspaceView& w, WorkspaceView::Cx& cx) {
    w.overlays.open(FolderPickerOpen{});
    w.picker_load_directory("/slow", cx);
    w.overlays.close(OverlayKind::FolderPicker);
  });
  release("/slow");
  ASSERT_TRUE(settle());
  EXPECT_EQ(requests_of<request::FsList>(), 1u);
  EXPECT_TRUE(v().folder_picker.loading);  // as it was until the next request
  EXPECT_TRUE(v().folder_picker.entries.empty());
  EXPECT_TRUE(v().projects.git_repo_dirs.empty());
}

// Loading a directory clears the query and the selection and sets `loading` right away; the checks
// inside `act` run before any answer can arrive.
TEST_F(PickerOps, AListingSetsTheAnswersPathAndAFailureShowsItsText) {
  act([](WorkspaceView& w, WorkspaceView::Cx& cx) {
    w.overlays.open(FolderPickerOpen{});
    w.folder_picker.selected = 3;
    w.folder_picker.query = "re";
    w.picker_load_directory("/alias", cx);
    EXPECT_EQ(w.folder_picker.query, "");
    EXPECT_EQ(w.folder_picker.selected, 0u);
    EXPECT_TRUE(w.folder_picker.loading);
  });
  ASSERT_TRUE(until([&] { return !v().folder_picker.loading; }));
  EXPECT_EQ(v().folder_picker.path, "/real");
  EXPECT_FALSE(v().folder_picker.error);

  act([](WorkspaceView& w, WorkspaceView::Cx& cx) { w.picker_load_directory("/bad", cx); });
  ASSERT_TRUE(until([&] { return !v().folder_picker.loading; }));
  // The error text is the code's name in brackets followed by the daemon's message.
  EXPECT_EQ(v().folder_picker.error, "[NotFound] no such directory");
  EXPECT_TRUE(v().folder_picker.entries.empty());
}

// The host switch sends one listing of "/home". The first start then fails, which leaves the two
// rows shown and sends no second listing.
TEST_F(PickerOps, StartAndListKeepsTheRowsAndAFailedStartSendsNoListing) {
  act([](WorkspaceView& w, WorkspaceView::Cx& cx) {
    w.overlays.open(FolderPickerOpen{});
    w.picker_switch_host(*HostId::parse("hst_ssh_box"), "/home", cx);
  });
  ASSERT_TRUE(until([&] { return !v().folder_picker.loading; }));
  EXPECT_FALSE(v().folder_picker.brand);  // no target record for the host
  EXPECT_EQ(v().folder_picker.host, *HostId::parse("hst_ssh_box"));

  provision_fails = true;
  act([](WorkspaceView& w, WorkspaceView::Cx& cx) {
    w.folder_picker.selected = 1;
    w.picker_start_target(cx);
  });
  ASSERT_TRUE(until([&] { return !v().folder_picker.loading; }));
  EXPECT_EQ(v().folder_picker.error, error_text(make_error(ErrorCode::io, "down", false)));
  EXPECT_EQ(v().folder_picker.entries.size(), 2u);  // the shown rows stay
  EXPECT_EQ(requests_of<request::HostProvision>(), 1u);
  EXPECT_EQ(requests_of<request::FsList>(), 1u);
  // Provisioning carries an idempotency key and listing does not; each frame of either type is
  // checked.
  for (const RequestFrame& f : server.received()) {
    if (std::holds_alternative<request::HostProvision>(f.request)) {
      EXPECT_TRUE(f.idempotency_key);
    }
    if (std::holds_alternative<request::FsList>(f.request)) {
      EXPECT_FALSE(f.idempotency_key);
    }
  }

  // After a successful start the picker lists the same path again and keeps the selection at 1.
  // The test expects `git_repo_dirs`, cleared just before, to still be empty.
  provision_fails = false;
  act([](WorkspaceView& w, WorkspaceView::Cx& cx) {
    w.projects.git_repo_dirs.clear();
    w.picker_start_target(cx);
  });
  ASSERT_TRUE(until([&] { return !v().folder_picker.loading; }));
  EXPECT_FALSE(v().folder_picker.error);
  EXPECT_EQ(v().folder_picker.selected, 1u);
  EXPECT_TRUE(v().projects.git_repo_dirs.empty());
  EXPECT_EQ(requests_of<request::FsList>(), 2u);
  EXPECT_EQ(last_of<request::FsList>().path, "/home");
}

// The path comes from `host_dirs` for the active host. The brand is Local because the snapshot
// holds a record for the local target, unlike the ssh host in the previous test.
TEST_F(PickerOps, OpeningThePickerUsesTheActiveHostAndClosesTheOtherOverlays) {
  act([](WorkspaceView& w, WorkspaceView::Cx&) {
    TargetSummary local;
    local.id = local_host_id();
    w.link.snapshot.targets = {local};
    w.projects.host_dirs[local_host_id()] = "/start";
    w.overlays.open(SettingsOpen{});
    w.overlays.open(LauncherMenu{});
    w.overlays.open(ProjectMenu{local_host_id(), "/x", "x", std::nullopt});
  });
  act([&](WorkspaceView& w, WorkspaceView::Cx& cx) { w.open_folder_picker(window, cx); });
  EXPECT_TRUE(v().overlays.is_open(OverlayKind::FolderPicker));
  EXPECT_FALSE(v().overlays.is_open(OverlayKind::Settings));
  EXPECT_FALSE(v().overlays.is_open(OverlayKind::Launcher));
  EXPECT_FALSE(v().overlays.get<ProjectMenu>());
  EXPECT_EQ(v().folder_picker.brand, std::optional<ProviderBrand>(ProviderBrand::Local));
  EXPECT_TRUE(window.is_focused(v().folder_picker.filter_focus));
  ASSERT_TRUE(until([&] { return !v().folder_picker.loading; }));
  EXPECT_EQ(v().folder_picker.path, "/start");
}

// The chooser's result always opens on the local host, even though the picker was set to an ssh
// host. Asking the system chooser closes the picker but leaves `show_hosts` as it was.
TEST_F(PickerOps, TheSystemChooserOpensItsFolderOnThisMachine) {
  auto chooser = std::make_shared<FolderChooserFake>();
  window.set_folder_chooser(chooser);
  act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
    w.overlays.open(FolderPickerOpen{});
    w.folder_picker.host = *HostId::parse("hst_ssh_box");
    w.folder_picker.show_hosts = true;
    w.choose_folder_with_system_dialog(window, cx);
  });
  EXPECT_FALSE(v().overlays.is_open(OverlayKind::FolderPicker));
  EXPECT_TRUE(v().folder_picker.show_hosts);
  ASSERT_EQ(chooser->asked.size(), 1u);
  EXPECT_EQ(chooser->asked[0].prompt, "Add Project Folder");
  EXPECT_TRUE(chooser->asked[0].directories);
  EXPECT_FALSE(chooser->asked[0].files);
  EXPECT_FALSE(chooser->asked[0].multiple);

  // Cancelled, or a path with no text form: nothing is opened.
  std::exchange(chooser->pending, nullptr)({});
  act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
    w.choose_folder_with_system_dialog(window, cx);
  });
  // The literal is split after "\xff" because 'e' is a hex digit: written as one piece, the escape
  // would swallow the following "e".
  std::exchange(chooser->pending, nullptr)(
      {std::string("/tmp/chos\xff"
                   "en")});
  ASSERT_TRUE(settle());
  EXPECT_EQ(requests_of<request::FolderCreate>(), 0u);
  EXPECT_TRUE(v().projects.recent_folders.empty());

  act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
    w.choose_folder_with_system_dialog(window, cx);
  });
  // Only the first of two chosen paths is used, which gives exactly one FolderCreate, for
  // "/tmp/chosen".
  std::exchange(chooser->pending, nullptr)({"/tmp/chosen", "/tmp/second"});
  ASSERT_TRUE(until([&] { return v().projects.current_folder.has_value(); }));
  EXPECT_EQ(requests_of<request::FolderCreate>(), 1u);
  const auto req = last_of<request::FolderCreate>();
  EXPECT_EQ(req.target, "hst_local");
  EXPECT_EQ(req.cwd, "/tmp/chosen");
  EXPECT_EQ(v().projects.recent_folders.front(),
            (RecentFolderEntry{local_host_id(), "/tmp/chosen"}));

  // An answer that comes after the view is gone does nothing.
  act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
    w.choose_folder_with_system_dialog(window, cx);
  });
  // The callback is taken out before the view closes and called afterwards; the FolderCreate count
  // must stay at 1.
  FolderChooser::Done late = std::exchange(chooser->pending, nullptr);
  release_all();
  close_view([this] { server.stop(); });
  late({"/tmp/late"});
  EXPECT_EQ(requests_of<request::FolderCreate>(), 1u);
}

}  // namespace
}  // namespace wexl::ui
