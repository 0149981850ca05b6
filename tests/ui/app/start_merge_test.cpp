// The start task and the window's files together: the cold snapshot or the discovery snapshot,
// the merge that keeps what the user did meanwhile, and the saves that come before the files
// were read, with the read held behind a gate. Nothing may be written before the read; the
// files end with the user's entries plus the new ones; quick saves leave the final state.

#include <gmock/gmock.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <future>
#include <sstream>

#include "daemon/store/paths.h"
#include "daemon/sys/unique_fd.h"
#include "support/daemon_home.h"
#include "support/test_ids.h"
#include "support/wexl_run.h"
#include "tests/ui/app/view_fixture.h"
#include "ui/app/start_task.h"
#include "ui/app/window_file_formats.h"

namespace wexl::ui {
namespace {

using testing::host;

using namespace std::chrono_literals;
using wexl::testing::TempDir;

FolderSummary folder(std::string_view id, std::optional<std::string> target, std::string cwd) {
  FolderSummary f;
  f.id = *FolderId::parse(id);
  f.name = cwd;
  if (target) f.target_id = host(*target);
  f.cwd = std::move(cwd);
  return f;
}

// A daemon's snapshot always lists this machine; the cold one is then not applied.
std::vector<TargetSummary> daemon_targets() {
  std::vector<TargetSummary> targets(1);
  targets[0].id = local_host_id();
  return targets;
}

// Records changes of the window's files inside a directory (the client makes folders of its own
// there).
class DirWatch {
 public:
  explicit DirWatch(const std::filesystem::path& dir)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_TRUE(fd_.valid());
    EXPECT_GE(::inotify_add_watch(
                  fd_.get(), dir.c_str(),
                  IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_DELETE | IN_OPEN | IN_CLOSE_WRITE),
              0);
  }
  // Names of the files changed (or opened) since the last call.
  std::vector<std::string> changed() {
    std::vector<std::string> names;
    alignas(inotify_event) char buf[8192];
    for (;;) {
      ssize_t n = ::read(fd_.get(), buf, sizeof buf);
      if (n <= 0) break;
      for (char* p = buf; p < buf + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        if (e->len > 0 &&
            (e->mask & (IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_DELETE | IN_CLOSE_WRITE))) {
          std::string name(e->name);
          if (name.starts_with("recent-folders.tsv") || name.starts_with("pinned-projects.tsv") ||
              name.starts_with("ui-starred-session")) {
            names.push_back(name);
          }
        }
        p += sizeof(inotify_event) + e->len;
      }
    }
    return names;
  }

 private:
  UniqueFd fd_;
};

class StartMerge : public ::testing::Test, public ViewFixture {};

TEST_F(StartMerge, SavesBeforeTheReadAreHeldAndThenMergedIntoOneWrite) {
  state.write("recent-folders.tsv", "hst_local\t/user/one\nhst_ssh_box\t/user/two\n");
  state.write("pinned-projects.tsv", "hst_local\t/pinned/old\n");
  state.write("ui-starred-session", "agent:claude:default\n");
  DirWatch watch(state.path());

  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  make_view(state.path(), "/bin/false", [opened] { opened.wait(); });

  // The daemon's snapshot with folders, a pin and a star, all before the files were read.
  act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
    w.link.snapshot.targets = daemon_targets();
    w.link.snapshot.folders = {folder("fld_a", std::nullopt, "/daemon/a"),
                               folder("fld_b", "hst_ssh_box", "/user/two")};
    w.note_recent_locations(cx);
    w.projects.pinned_projects.insert("hst_local:/pinned/new");
    w.save_pinned_projects();
    w.starred_session = starred::Terminal{};
    w.save_starred_session();
  });
  EXPECT_TRUE(v().projects.recent_folders.empty());  // noted after the file's entries
  EXPECT_FALSE(v().window_files.recent_folders.busy());
  EXPECT_FALSE(v().window_files.pinned_projects.busy());
  EXPECT_FALSE(v().window_files.starred_session.busy());
  EXPECT_EQ(watch.changed(), std::vector<std::string>{});

  gate.set_value();
  ASSERT_TRUE(until([&] { return v().window_files.loaded; }));
  ASSERT_TRUE(settle());

  EXPECT_EQ(read_window_file(state.path() / "recent-folders.tsv"),
            "hst_local\t/user/one\nhst_ssh_box\t/user/two\nhst_local\t/daemon/a\n");
  EXPECT_EQ(read_window_file(state.path() / "pinned-projects.tsv"),
            "hst_local\t/pinned/new\nhst_local\t/pinned/old\n");
  EXPECT_EQ(read_window_file(state.path() / "ui-starred-session"),
            "terminal\n");  // early star wins
  EXPECT_EQ(v().starred_session, (std::optional<StarredSessionChoice>(starred::Terminal{})));
  for (const auto& entry : std::filesystem::directory_iterator(state.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos);
  }
}

TEST_F(StartMerge, AFullFileKeepsEveryLineWhenTheDaemonsLocationsCameFirst) {
  std::string thirty;
  for (int i = 0; i < 30; ++i) thirty += "hst_local\t/p" + std::to_string(i) + "\n";
  state.write("recent-folders.tsv", thirty);
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  make_view(state.path(), "/bin/false", [opened] { opened.wait(); });
  act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
    w.link.snapshot.targets = daemon_targets();
    w.link.snapshot.folders = {folder("fld_a", std::nullopt, "/daemon/a")};
    w.note_recent_locations(cx);
  });
  gate.set_value();
  ASSERT_TRUE(until([&] { return v().window_files.loaded; }));
  ASSERT_TRUE(settle());
  EXPECT_EQ(v().projects.recent_folders.size(), 30u);
  EXPECT_EQ(v().projects.recent_folders.back().path, "/p29");
  EXPECT_EQ(read_window_file(state.path() / "recent-folders.tsv"), thirty);
}

TEST_F(StartMerge, LinesThatAreNotUtf8AreSkippedAndTheNextSavesKeepTheOthers) {
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "hst_local\t/p" + std::to_string(i) + "\n";
  state.write("recent-folders.tsv", twenty + "hst_local\t/caf\xe9\n");
  state.write("pinned-projects.tsv", "hst_local\t/\xe9t\xe9\nhst_local\t/kept\nno tab\n");
  std::ostringstream log;
  auto previous = spdlog::default_logger();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>(
      "capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(log)));
  make_view(state.path());
  ASSERT_TRUE(until([&] { return v().window_files.loaded; }));
  ASSERT_TRUE(settle());
  spdlog::set_default_logger(previous);
  EXPECT_EQ(v().projects.recent_folders.size(), 20u);

  act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
    w.open_folder(local_host_id(), "/opened", cx);
    w.projects.pinned_projects.insert("hst_local:/new");
    w.save_pinned_projects();
  });
  ASSERT_TRUE(settle());
  EXPECT_EQ(read_window_file(state.path() / "recent-folders.tsv"), "hst_local\t/opened\n" + twenty);
  EXPECT_EQ(read_window_file(state.path() / "pinned-projects.tsv"),
            "hst_local\t/kept\nhst_local\t/new\n");
  // Each file's skipped lines are logged once, by number and never by content.
  EXPECT_THAT(log.str(), ::testing::HasSubstr("recent-folders.tsv: skipped line(s) 21:"));
  EXPECT_THAT(log.str(), ::testing::HasSubstr("pinned-projects.tsv: skipped line(s) 1, 3:"));
  EXPECT_THAT(log.str(), ::testing::Not(::testing::HasSubstr("caf")));
  EXPECT_THAT(log.str(), ::testing::Not(::testing::HasSubstr("no tab")));
}

TEST_F(StartMerge, TheMergeKeepsWhatTheUserDidFirst) {
  make_view(state.path());
  ASSERT_TRUE(until([&] { return v().window_files.loaded; }));
  ASSERT_TRUE(settle());

  StartState loaded;
  for (int i = 0; i < 35; ++i) {
    loaded.recent_folders.push_back({local_host_id(), "/file/" + std::to_string(i)});
  }
  loaded.starred_session = starred::Agent{"codex:default"};
  loaded.pinned_projects = {"hst_local:/b", "hst_local:/c"};
  loaded.snapshot.targets.resize(1);
  loaded.snapshot.targets[0].id = host("hst_cold");
  act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
    w.projects.recent_folders = {{local_host_id(), "/file/3"}, {local_host_id(), "/mine"}};
    w.starred_session = starred::Terminal{};
    w.projects.pinned_projects = {"hst_local:/a", "hst_local:/b"};
    w.link.snapshot = {};  // the daemon's snapshot has not come
    merge_start_state(w, loaded, cx);
  });
  ASSERT_EQ(v().projects.recent_folders.size(), 30u);
  EXPECT_EQ(v().projects.recent_folders[0].path, "/file/3");
  EXPECT_EQ(v().projects.recent_folders[1].path, "/mine");
  EXPECT_EQ(v().projects.recent_folders[2].path, "/file/0");
  EXPECT_EQ(v().projects.recent_folders[5].path, "/file/4");  // the repeat of /file/3 was skipped
  EXPECT_EQ(v().starred_session, (std::optional<StarredSessionChoice>(starred::Terminal{})));
  EXPECT_EQ(v().projects.pinned_projects,
            (std::set<std::string>{"hst_local:/a", "hst_local:/b", "hst_local:/c"}));
  ASSERT_EQ(v().link.snapshot.targets.size(), 1u);
  EXPECT_EQ(v().link.snapshot.targets[0].id, host("hst_cold"));

  // A snapshot that came first (it has targets) is not replaced by the cold one.
  loaded.snapshot.targets[0].id = host("hst_later");
  act([&](WorkspaceView& w, WorkspaceView::Cx& cx) { merge_start_state(w, loaded, cx); });
  EXPECT_EQ(v().link.snapshot.targets[0].id, host("hst_cold"));
}

TEST_F(StartMerge, HundredQuickPinTogglesLeaveTheFinalSetAndNoTemporary) {
  make_view(state.path());
  ASSERT_TRUE(until([&] { return v().window_files.loaded; }));
  ASSERT_TRUE(settle());
  act([&](WorkspaceView& w, WorkspaceView::Cx&) {
    for (int i = 0; i < 100; ++i) {
      std::string key = "hst_local:/p" + std::to_string(i % 7);
      if (!w.projects.pinned_projects.erase(key)) w.projects.pinned_projects.insert(key);
      w.save_pinned_projects();
    }
  });
  std::set<std::string> final_set = v().projects.pinned_projects;
  ASSERT_TRUE(settle());
  EXPECT_EQ(parse_pinned_projects(read_window_file(state.path() / "pinned-projects.tsv")),
            final_set);
  for (const auto& entry : std::filesystem::directory_iterator(state.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();
  }

  // Clearing the star deletes its file through the same writer.
  act([&](WorkspaceView& w, WorkspaceView::Cx&) {
    w.starred_session = starred::Agent{"claude:x"};
    w.save_starred_session();
    w.starred_session.reset();
    w.save_starred_session();
  });
  ASSERT_TRUE(settle());
  EXPECT_FALSE(std::filesystem::exists(state.path() / "ui-starred-session"));
}

// A FIFO, an endless device, a directory or a huge file in a window file's place: the start
// task still finishes without holding more than the bound, so the saves held until then are
// written, and later saves too (but for a directory, which a file cannot replace).
TEST(StartWithHostileFiles, TheStartFinishesInBoundedMemoryAndLaterSavesAreWritten) {
  struct Hazard {
    const char* kind;
    std::function<void(const std::filesystem::path&)> make;
  };
  const Hazard hazards[] = {
      {"fifo", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"link to /dev/zero", [](const auto& p) { std::filesystem::create_symlink("/dev/zero", p); }},
      {"directory", [](const auto& p) { std::filesystem::create_directory(p); }},
      {"100 MB file",
       [](const auto& p) {
         std::ofstream{p};
         std::filesystem::resize_file(p, 100'000'000);
       }},
  };
  const char* names[] = {"recent-folders.tsv", "pinned-projects.tsv", "ui-starred-session"};
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  long peak_before = usage.ru_maxrss;
  for (const Hazard& hazard : hazards) {
    for (const char* name : names) {
      SCOPED_TRACE(std::string(hazard.kind) + " as " + name);
      TempDir state;
      ViewFixture f;
      hazard.make(state.path() / name);
      f.make_view(state.path(), "/bin/false");
      // Made while the start task may still be reading: held, then written once it is done.
      f.act([&](WorkspaceView& w, WorkspaceView::Cx&) {
        w.projects.pinned_projects.insert("hst_local:/early");
        w.save_pinned_projects();
      });
      ASSERT_TRUE(f.until([&] { return f.v().window_files.loaded; }));
      ASSERT_TRUE(f.settle());
      f.act([&](WorkspaceView& w, WorkspaceView::Cx&) {
        w.projects.recent_folders.insert(w.projects.recent_folders.begin(),
                                         {local_host_id(), "/later"});
        w.save_recent_folders();
        w.starred_session = starred::Terminal{};
        w.save_starred_session();
      });
      ASSERT_TRUE(f.settle());
      const std::pair<const char*, std::string> written[] = {
          {"pinned-projects.tsv", "hst_local\t/early\n"},
          {"recent-folders.tsv", "hst_local\t/later\n"},
          {"ui-starred-session", "terminal\n"},
      };
      for (const auto& [file, text] : written) {
        bool replaceable =
            std::string_view(hazard.kind) != "directory" || file != std::string(name);
        if (replaceable) {
          EXPECT_EQ(read_window_file(state.path() / file), text) << file;
        }
      }
    }
  }
  // A read without bounds of /dev/zero or /dev/urandom grows without end; twelve windows made
  // and dropped in a row cost tens of megabytes on their own where the address sanitizer holds
  // freed memory back (81 MiB seen on a loaded machine), so the bound is well above that.
  ::getrusage(RUSAGE_SELF, &usage);
  EXPECT_LT(usage.ru_maxrss - peak_before, 160 * 1024);  // KiB
}

TEST(StartRead, NoDatabaseOrAnotherSchemaGivesTheDiscoverySnapshot) {
  TempDir state;
  WexlPaths paths = WexlPaths::from_root(state.path());
  StartTaskInputs inputs{paths, state.path() / "ui-starred-session",
                         state.path() / "recent-folders.tsv", state.path() / "pinned-projects.tsv"};
  auto has_local = [](const StartState& s) {
    return std::ranges::any_of(s.snapshot.targets,
                               [](const TargetSummary& t) { return t.id == local_host_id(); });
  };
  EXPECT_TRUE(has_local(read_start_state(inputs)));

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(paths.db_path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE schema_meta(id INTEGER PRIMARY KEY, version INTEGER);"
                         "INSERT INTO schema_meta VALUES (1, 99);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  StartState other = read_start_state(inputs);
  EXPECT_TRUE(has_local(other));
  EXPECT_TRUE(other.snapshot.folders.empty());
}

TEST(StartRead, TheDaemonsDatabaseGivesItsFoldersAndTheFilesTheirValues) {
  wexl::testing::DaemonHome home;
  ASSERT_TRUE(home.start_daemon(wexl::testing::wexl_binary()));
  auto made =
      wexl::testing::run_wexl({"folder", "new", "--target", "hst_local", "--cwd", "/tmp/cold"},
                              {{"WEXL_HOME", home.root().string()}});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  home.stop_all();
  home.root();
  std::ofstream(home.root() / "ui-starred-session") << " agent: p \n";
  std::ofstream(home.root() / "recent-folders.tsv") << "hst_local\t/r\n";
  std::ofstream(home.root() / "pinned-projects.tsv") << "hst_local\t~\n";
  StartState s = read_start_state(
      StartTaskInputs{WexlPaths::from_root(home.root()), home.root() / "ui-starred-session",
                      home.root() / "recent-folders.tsv", home.root() / "pinned-projects.tsv"});
  EXPECT_TRUE(std::ranges::any_of(s.snapshot.folders,
                                  [](const FolderSummary& f) { return f.cwd == "/tmp/cold"; }));
  EXPECT_EQ(s.starred_session, (std::optional<StarredSessionChoice>(starred::Agent{"p"})));
  EXPECT_EQ(s.recent_folders, (std::vector<RecentFolderEntry>{{local_host_id(), "/r"}}));
  EXPECT_EQ(s.pinned_projects, (std::set<std::string>{"hst_local:~"}));
}

}  // namespace
}  // namespace wexl::ui
