// Which project directories the view probes for avatars, once each, and what it learns from the
// probe: real git work trees, the view's own cache directory, downloads that fail at once.

#include <gtest/gtest.h>

#include "support/test_ids.h"
#include "tests/ui/app/git_work_tree.h"
#include "tests/ui/app/view_fixture.h"

namespace wexl::ui {
namespace {

using testing::host;

class ProjectAvatars : public ::testing::Test, public ViewFixture {
 protected:
  // The view has to be started and settled before any folder or session is added.
  void SetUp() override {
    make_view(state.path());
    await_start();
    ASSERT_TRUE(settle());
  }

  // The counter gives each folder a distinct id. The folder goes straight into the view's
  // snapshot, with no daemon involved.
  void add_folder(std::optional<std::string> target, std::optional<std::string> cwd) {
    FolderSummary f;
    f.id = *FolderId::parse("fld_" + std::to_string(++made));
    f.name = "f";
    if (target) f.target_id = host(*target);
    f.cwd = std::move(cwd);
    act([&](WorkspaceView& v, auto&) { v.link.snapshot.folders.push_back(f); });
  }
  void add_session(std::string target, std::string cwd) {
    SessionSummary s;
    s.id = *SessionId::parse("ses_" + std::to_string(++made));
    s.target_id = host(target);
    s.cwd = std::move(cwd);
    act([&](WorkspaceView& v, auto&) { v.link.snapshot.sessions.push_back(s); });
  }
  // Settling lets the probes finish before anything is asserted.
  void refresh() {
    act([](WorkspaceView& v, WorkspaceView::Cx& cx) { v.refresh_project_avatars(cx); });
    ASSERT_TRUE(settle());
  }
  std::string dir(const std::string& name) const { return (work.path() / name).string(); }
  // Puts a picture of `owner` into the view's cache.
  std::string cache_picture(const std::string& owner) {
    auto file = v().avatars_dir / (owner + ".png");
    std::filesystem::create_directories(file.parent_path());
    // The picture is copied from the test data into the view's avatar cache under the owner's
    // name.
    std::filesystem::copy_file(std::string(WEXL_UI_TEST_DATA) + "/red.png", file);
    return file.string();
  }

  wexl::testing::TempDir work;
  int made = 0;
};

// Only directories on this machine are probed: an untargeted or "hst_local" folder, and a local
// session. Box's repo, a folder with no cwd, and an empty session cwd are not probed. A picture is
// taken only for an owner already in the cache, so "nobody" gets none.
TEST_F(ProjectAvatars, LocalFoldersAndSessionsAreProbedAndTheirPicturesTaken) {
  const std::string octo = cache_picture("octo");
  const std::string pictured = make_git_work_tree(dir("pictured"), "git@github.com:octo/a.git");
  const std::string no_remote = make_git_work_tree(dir("no-remote"));
  const std::string by_session = make_git_work_tree(dir("session"), "https://github.com/octo/b");
  const std::string uncached = make_git_work_tree(dir("uncached"), "https://github.com/nobody/c");
  const std::string remote_repo = make_git_work_tree(dir("remote"), "https://github.com/octo/d");
  std::filesystem::create_directories(dir("plain"));

  add_folder(std::nullopt, pictured);
  add_folder("hst_local", no_remote);
  add_folder("hst_local", dir("plain"));
  add_folder(std::nullopt, std::nullopt);
  add_folder("hst_box", remote_repo);
  add_session("hst_local", by_session);
  add_session("hst_local", uncached);
  add_session("hst_box", remote_repo);
  add_session("hst_local", "");
  // Cleared here so only this refresh's redraw is counted.
  notified.clear();
  refresh();

  const Projects& p = v().projects;
  EXPECT_EQ(p.avatar_probed,
            (std::set<std::string>{pictured, no_remote, dir("plain"), by_session, uncached}));
  EXPECT_EQ(p.git_repo_dirs, (std::set<std::string>{pictured, no_remote, by_session, uncached}));
  EXPECT_EQ(p.project_avatars,
            (std::map<std::string, std::string>{{pictured, octo}, {by_session, octo}}));
  EXPECT_NE(std::ranges::find(notified, view->id()), notified.end()) << "the view was redrawn";
}

// A directory already probed is remembered even when its answer was "not a repo". It later gains a
// work tree, yet only the new folder is looked at.
TEST_F(ProjectAvatars, ADirectoryIsProbedOnlyOnceWhileTheViewLives) {
  std::filesystem::create_directories(dir("later-repo"));
  add_folder(std::nullopt, dir("later-repo"));
  refresh();
  EXPECT_TRUE(v().projects.git_repo_dirs.empty());

  // It becomes a work tree with a cached owner: the view does not ask again, a new folder is.
  make_git_work_tree(dir("later-repo"), "https://github.com/octo/x");
  const std::string octo = cache_picture("octo");
  const std::string fresh = make_git_work_tree(dir("fresh"), "https://github.com/octo/y");
  add_folder(std::nullopt, fresh);
  refresh();
  EXPECT_EQ(v().projects.git_repo_dirs, std::set<std::string>{fresh});
  EXPECT_EQ(v().projects.project_avatars, (std::map<std::string, std::string>{{fresh, octo}}));
}

}  // namespace
}  // namespace wexl::ui
