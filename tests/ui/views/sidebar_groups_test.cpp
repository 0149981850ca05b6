// The sidebar's project groups from plain snapshots: folders and the sessions they take, groups
// of unfoldered sessions, the filter, subtitles of repeated names and the pinned split.

#include "ui/views/sidebar_groups.h"

#include <gtest/gtest.h>

#include "tests/ui/views/sidebar_fixture.h"

namespace wexl::ui {
namespace {

using wexl::ui::testing::make_folder;
using wexl::ui::testing::make_session;

// Turns a literal such as "hst_box" into a HostId by unwrapping the parse result.
HostId host(const char* id) { return *HostId::parse(id); }

std::vector<std::string> names(const std::vector<ProjectGroup>& groups) {
  std::vector<std::string> out;
  for (const ProjectGroup& g : groups) out.push_back(g.name);
  return out;
}

std::vector<std::string> titles(const ProjectGroup& group) {
  std::vector<std::string> out;
  for (const SessionSummary* s : group.sessions) out.push_back(s->title);
  return out;
}

// Joins the pinned list and the other list into one, pinned first, so order checks see the whole
// sidebar. The home directory is fixed at /home/me, which the home folder's path check relies on.
std::vector<ProjectGroup> all_groups(const WorkspaceSnapshot& snap, std::string_view filter = "",
                                     const std::set<std::string>& pinned = {}) {
  SidebarGroups g = build_project_groups(snap, filter, pinned, "/home/me");
  // Moving the pinned list first keeps it ahead of the others, as the sidebar shows them.
  std::vector<ProjectGroup> out = std::move(g.pinned);
  for (ProjectGroup& o : g.others) out.push_back(std::move(o));
  return out;
}

TEST(SidebarGroups, FoldersTakeTheirSessionsAndTheRestGroupByTargetAndDirectory) {
  WorkspaceSnapshot snap;
  snap.targets.push_back({.id = host("hst_box"),
                          .display_name = "Build box",
                          .target = target_kind::Ssh{"box"},
                          .availability = host_availability::Available{}});
  snap.folders.push_back(make_folder("app", "/src/app"));
  snap.folders.push_back(make_folder("home", std::nullopt));
  snap.folders.push_back(make_folder("remote", std::nullopt, host("hst_box")));
  SessionSummary by_id = make_session("named", "/elsewhere");
  // Naming the folder by id puts this session in "app" even though its directory is elsewhere.
  by_id.folder_id = snap.folders[0].id;
  // It has no folder id, but its directory and its local target match app's, so it joins app too.
  SessionSummary same_place = make_session("same place", "/src/app");
  SessionSummary other_host = make_session("other host", "/src/app", host("hst_box"));
  // The trailing slash still gives the group name "scratch", and the group's path keeps the slash.
  SessionSummary loose1 = make_session("loose 1", "/tmp/scratch/");
  SessionSummary loose2 = make_session("loose 2", "/tmp/scratch/");
  // The root directory has no last component, so its group is named "/".
  SessionSummary root = make_session("root", "/");
  snap.sessions = {by_id, same_place, other_host, loose1, loose2, root};

  // Order: the folders in snapshot order, then the unfoldered groups in the order their first
  // session appears.
  auto groups = all_groups(snap);
  ASSERT_EQ(names(groups),
            (std::vector<std::string>{"app", "home", "remote", "app", "scratch", "/"}));
  EXPECT_EQ(titles(groups[0]), (std::vector<std::string>{"named", "same place"}));
  EXPECT_EQ(groups[0].folder_id, snap.folders[0].id);
  // A folder without a directory is the home directory locally, "~" elsewhere, and takes only
  // sessions that name it.
  EXPECT_EQ(groups[1].path, "/home/me");
  EXPECT_TRUE(groups[1].sessions.empty());
  EXPECT_EQ(groups[2].path, "~");
  EXPECT_EQ(groups[2].host_label, "Build box");
  EXPECT_EQ(groups[1].host_label, "Local Mac");
  // The same directory on another target is a group of its own, named after the directory.
  EXPECT_EQ(titles(groups[3]), (std::vector<std::string>{"other host"}));
  EXPECT_EQ(groups[3].host_id, host("hst_box"));
  EXPECT_FALSE(groups[3].folder_id);
  EXPECT_EQ(titles(groups[4]), (std::vector<std::string>{"loose 1", "loose 2"}));
  EXPECT_EQ(groups[4].path, "/tmp/scratch/");
  EXPECT_EQ(titles(groups[5]), (std::vector<std::string>{"root"}));
}

// The cases show that matching ignores case ("WEB" hits website) and accepts letters in order
// ("dpl" hits deploy).
TEST(SidebarGroups, TheFilter) {
  WorkspaceSnapshot snap;
  snap.folders.push_back(make_folder("website", "/src/site"));
  snap.folders.push_back(make_folder("empty", "/src/empty"));
  snap.sessions = {make_session("deploy", "/src/site"), make_session("lint", "/src/site"),
                   make_session("notes", "/var/notes")};

  struct Case {
    const char* filter;
    std::vector<std::string> groups;
    std::vector<std::string> first_titles;
  };
  // Each case lists the groups that remain, in order, and the titles of the first group. The
  // folder "empty" has no sessions and its name matches none of these filters, so it shows only
  // when the filter is blank.
  for (const Case& c : std::initializer_list<Case>{
           // White space filters nothing.
           {"   ", {"website", "empty", "notes"}, {"deploy", "lint"}},
           // The folder's name matches: the group stays whole.
           {"WEB", {"website"}, {"deploy", "lint"}},
           // Only one session matches: the folder shows with that session alone.
           {"dpl", {"website"}, {"deploy"}},
           // A group of unfoldered sessions matches by its name, directory, host or titles.
           {"var", {"notes"}, {"notes"}},
           {"zzz", {}, {}},
       }) {
    auto groups = all_groups(snap, c.filter);
    EXPECT_EQ(names(groups), c.groups) << c.filter;
    // When no group remains, as with "zzz", there is no first group to inspect.
    if (!groups.empty()) {
      EXPECT_EQ(titles(groups[0]), c.first_titles) << c.filter;
    }
  }
}

// Only names that several groups share get a subtitle: the app folder at /Users/a/work/app gets
// "work", the session group at /Users/a/play/app gets "play", and solo gets none.
TEST(SidebarGroups, RepeatedNamesGetTheirParentDirectoryAsSubtitle) {
  WorkspaceSnapshot snap;
  snap.folders.push_back(make_folder("app", "/Users/a/work/app"));
  snap.folders.push_back(make_folder("solo", "/Users/a/solo"));
  snap.folders.push_back(make_folder("home", std::nullopt, *HostId::parse("hst_far")));
  snap.folders.push_back(make_folder("home", "/home"));
  snap.sessions = {make_session("s", "/Users/a/play/app")};

  auto groups = all_groups(snap);
  // The session group comes after all four folders and takes its name from the last component of
  // its directory.
  ASSERT_EQ(names(groups), (std::vector<std::string>{"app", "solo", "home", "home", "app"}));
  EXPECT_EQ(groups[0].subtitle, "work");
  EXPECT_EQ(groups[4].subtitle, "play");
  EXPECT_EQ(groups[1].subtitle, std::nullopt);
  // "~" and "/home" have no parent directory name.
  EXPECT_EQ(groups[2].subtitle, std::nullopt);
  EXPECT_EQ(groups[3].subtitle, std::nullopt);
}

// Pinned keys take the form host id, colon, path. "hst_x:/b" names another host, so the local
// folder b stays among the others. The set is sorted, so the order of the literal keys has no
// effect.
TEST(SidebarGroups, PinnedGroupsComeFirstInTheirOwnOrder) {
  WorkspaceSnapshot snap;
  snap.folders = {make_folder("a", "/a"), make_folder("b", "/b"), make_folder("c", "/c")};
  SidebarGroups g =
      build_project_groups(snap, "", {"hst_local:/c", "hst_local:/a", "hst_x:/b"}, "/h");
  EXPECT_EQ(names(g.pinned), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(names(g.others), (std::vector<std::string>{"b"}));
}

TEST(SidebarGroups, EnterPicksTheFirstMatchInWorkspaceOrder) {
  std::vector<SessionSummary> sessions = {make_session("build", "/src/one"),
                                          make_session("tests", "/src/two"),
                                          make_session("build again", "/src/two")};
  // "two" matches the directory of both later sessions, and the one that comes first in the vector
  // wins. Results are compared by address within the vector.
  EXPECT_EQ(first_filter_match(sessions, "two"), &sessions[1]);
  // Each word must match: only "build again", whose directory is /src/two, fits both "bld" and
  // "tw".
  EXPECT_EQ(first_filter_match(sessions, "bld tw"), &sessions[2]);
  // An empty filter matches every session, so the first one is returned.
  EXPECT_EQ(first_filter_match(sessions, ""), &sessions[0]);
  // Null when no session matches.
  EXPECT_EQ(first_filter_match(sessions, "nothing like it"), nullptr);
}

}  // namespace
}  // namespace wexl::ui
