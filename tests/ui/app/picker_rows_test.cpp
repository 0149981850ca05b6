// The folder picker's rows on crafted inputs: which recent folders show (gone hosts, the cap of
// five without a filter, the selected provider), files never being rows, the host list of a
// provider and when it gives way to the folders again, and the short name of a folder.

#include "ui/app/picker_rows.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/process_util.h"
#include "ui/app/text_match.h"

namespace wexl::ui::picker_rows_test {
namespace {

using palette::PickerInputs;
using wexl::testing::ScopedEnv;

// Dereferences the parse result unchecked, so only ids that parse may be passed.
HostId hid(const char* id) { return *HostId::parse(id); }

// An "aws-" alias puts the host under AWS. The hostname is matched by the host filter, as "10.0"
// finds db below. The cwd becomes the host's start directory, and without one the start directory
// is "~".
TargetSummary ssh_target(const char* id, std::string name, std::string alias,
                         std::optional<std::string> hostname = std::nullopt,
                         std::optional<std::string> cwd = std::nullopt) {
  TargetSummary t;
  t.id = hid(id);
  t.display_name = std::move(name);
  t.target = target_kind::Ssh{std::move(alias), std::move(hostname)};
  t.default_cwd = std::move(cwd);
  return t;
}

TargetSummary local_target() {
  TargetSummary t;
  t.id = local_host_id();
  t.display_name = "This Mac";
  t.target = target_kind::Local{};
  return t;
}

// The path is always under "/w/", while the row's match uses only the name.
DirEntryInfo entry(std::string name, bool is_dir = true, bool git = false) {
  return DirEntryInfo{name, "/w/" + name, is_dir, git};
}

// Two AWS hosts (by their aliases), one SSH box, and this machine.
struct Crafted {
  // The order web, db decides the order of Host rows. Only web has a start directory, so db's
  // shows as "~".
  std::vector<TargetSummary> targets{
      local_target(), ssh_target("hst_web", "web", "aws-web", std::nullopt, "/srv/web"),
      ssh_target("hst_db", "db", "aws-db", "10.0.0.5"), ssh_target("hst_box", "box", "box")};
  std::vector<RecentFolderEntry> recent;
  FolderPickerState picker{FocusHandle()};
  PickerInputs in() const { return {targets, recent, picker}; }
};

using picker_row::Directory;
using picker_row::Host;
using picker_row::Recent;

Recent local_recent(std::string path) { return Recent{local_host_id(), std::move(path)}; }

struct RowCase {
  const char* name;
  // Each case changes a fresh default Crafted, so no case sees another's edits.
  std::function<void(Crafted&)> craft;
  std::vector<PickerRowAction> rows;
};

TEST(PickerRows, RowsOfEachCase) {
  const RowCase cases[] = {
      {"recent folders first, at most five without a filter, then only the directories",
       [](Crafted& c) {
         // Seven recents are made but only the first five show, since there is no filter.
         for (int i = 0; i < 7; ++i)
           c.recent.push_back({local_host_id(), "/r" + std::to_string(i)});
         // The file is dropped, and the git flag carries over into the Directory row.
         c.picker.entries = {entry("app", true, true), entry("notes.txt", false), entry("lib")};
       },
       {local_recent("/r0"), local_recent("/r1"), local_recent("/r2"), local_recent("/r3"),
        local_recent("/r4"), Directory{"/w/app", true}, Directory{"/w/lib", false}}},
      {"with a filter every match shows, of any provider",
       [](Crafted& c) {
         // The provider is AWS, yet with a filter the local and box recents still show.
         c.picker.brand = ProviderBrand::Aws;
         for (int i = 0; i < 6; ++i)
           c.recent.push_back({local_host_id(), "/p" + std::to_string(i)});
         c.recent.push_back({hid("hst_box"), "/p6"});
         c.recent.push_back({local_host_id(), "/other"});
         // The padded query still matches, so the spaces around it don't count. All six local
         // matches show, past the cap of five.
         c.picker.query = "  p  ";
         c.picker.entries = {entry("pkg"), entry("src")};
       },
       {local_recent("/p0"), local_recent("/p1"), local_recent("/p2"), local_recent("/p3"),
        local_recent("/p4"), local_recent("/p5"), Recent{hid("hst_box"), "/p6"},
        Directory{"/w/pkg"}}},
      {"a folder on a removed host is hidden, this machine's shows without a target record",
       [](Crafted& c) {
         // Erasing the local target still leaves "/y" shown, while "hst_gone" has no record and is
         // hidden.
         c.targets.erase(c.targets.begin());
         c.recent = {{hid("hst_gone"), "/x"}, {local_host_id(), "/y"}};
       },
       {local_recent("/y")}},
      {"without a filter, a provider other than This Mac shows only its own folders",
       [](Crafted& c) {
         c.picker.brand = ProviderBrand::Aws;
         c.recent = {{local_host_id(), "/l"}, {hid("hst_db"), "/a"}, {hid("hst_box"), "/b"}};
       },
       {Recent{hid("hst_db"), "/a"}}},
      {"This Mac shows the folders of every provider",
       [](Crafted& c) {
         c.recent = {{local_host_id(), "/l"}, {hid("hst_db"), "/a"}, {hid("hst_box"), "/b"}};
       },
       {local_recent("/l"), Recent{hid("hst_db"), "/a"}, Recent{hid("hst_box"), "/b"}}},
      {"the filter matches the host's label, not only the path",
       [](Crafted& c) {
         // "/srv/app2" contains no "box" and its host label doesn't either, so only box's folder
         // matches.
         c.recent = {{hid("hst_box"), "/srv/app"}, {local_host_id(), "/srv/app2"}};
         c.picker.query = "box";
       },
       {Recent{hid("hst_box"), "/srv/app"}}},
      {"a directory matches by its name only",
       [](Crafted& c) {
         // "/key/zz" has "key" only in its path, not its name, so it is left out.
         c.picker.entries = {DirEntryInfo{"zz", "/key/zz", true, false}, entry("key")};
         c.picker.query = "key";
       },
       {Directory{"/w/key"}}},
      {"a provider of two hosts with the list asked for: the hosts with their start directories",
       [](Crafted& c) {
         c.picker.brand = ProviderBrand::Aws;
         // With the list asked for and two AWS hosts, only Host rows show: the recent folder and
         // directory entries are left out.
         c.picker.show_hosts = true;
         c.recent = {{hid("hst_db"), "/a"}};
         c.picker.entries = {entry("src")};
       },
       {Host{hid("hst_web"), "/srv/web"}, Host{hid("hst_db"), "~"}}},
      {"the host list is filtered by name and transport",
       [](Crafted& c) {
         c.picker.brand = ProviderBrand::Aws;
         c.picker.show_hosts = true;
         // No name contains "10.0"; db matches through its hostname.
         c.picker.query = "10.0";
       },
       {Host{hid("hst_db"), "~"}}},
      {"after Switch on one of the provider's hosts the rows stay folders",
       [](Crafted& c) {
         c.picker.brand = ProviderBrand::Aws;
         c.picker.show_hosts = true;
         // Picking one of the provider's hosts hides the host list again.
         c.picker.host = hid("hst_web");
         c.recent = {{hid("hst_db"), "/a"}};
         c.picker.entries = {entry("src")};
       },
       {Recent{hid("hst_db"), "/a"}, Directory{"/w/src"}}},
      {"a provider of one host never lists hosts",
       [](Crafted& c) {
         // SSH has only box, so the list request is ignored.
         c.picker.brand = ProviderBrand::Ssh;
         c.picker.show_hosts = true;
         c.picker.entries = {entry("src")};
       },
       {Directory{"/w/src"}}},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    Crafted crafted;
    c.craft(crafted);
    EXPECT_EQ(palette::picker_row_actions(crafted.in()), c.rows);
  }
}

// Without the list showing, the query is ignored and both AWS hosts come back in target order.
// Choosing a host hides the list and lifts the filter again.
TEST(PickerRows, TheProviderHostsAreFilteredOnlyWhileTheirListShows) {
  Crafted c;
  c.picker.brand = ProviderBrand::Aws;
  c.picker.query = "web";
  auto names = [&] {
    std::vector<std::string> out;
    for (const TargetSummary* t : palette::filtered_provider_hosts(c.in())) {
      out.push_back(t->display_name);
    }
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"web", "db"}));
  c.picker.show_hosts = true;
  EXPECT_TRUE(palette::host_list_visible(c.in()));
  EXPECT_EQ(names(), (std::vector<std::string>{"web"}));
  c.picker.host = hid("hst_db");
  EXPECT_FALSE(palette::host_list_visible(c.in()));
  EXPECT_EQ(names(), (std::vector<std::string>{"web", "db"}));
}

// A local target without a default cwd starts at HOME, and an ssh one without it starts at "~". A
// set default_cwd wins in either case.
TEST(PickerRows, StartDirectoriesAndHostLabels) {
  ScopedEnv home("HOME", "/home/tester");
  Crafted c;
  EXPECT_EQ(palette::host_default_dir(c.targets[0]), "/home/tester");
  EXPECT_EQ(palette::host_default_dir(c.targets[1]), "/srv/web");
  EXPECT_EQ(palette::host_default_dir(c.targets[2]), "~");
  c.targets[0].default_cwd = "/Users/me/code";
  EXPECT_EQ(palette::host_default_dir(c.targets[0]), "/Users/me/code");

  // This machine's label is "This Mac" even with no targets listed. An unknown id falls back to
  // its own text.
  EXPECT_EQ(palette::picker_host_label(c.targets, local_host_id()), "This Mac");
  EXPECT_EQ(palette::picker_host_label({}, local_host_id()), "This Mac");
  EXPECT_EQ(palette::picker_host_label(c.targets, hid("hst_box")), "box");
  EXPECT_EQ(palette::picker_host_label(c.targets, hid("hst_gone")), "hst_gone");
}

// Trailing separators and "." components are skipped to find the last name. When that last name is
// "..", or no name is left, the input comes back unchanged.
TEST(PathDisplayName, TheLastNamedComponentOrThePathUnchanged) {
  const std::pair<const char*, const char*> cases[] = {
      {"/Users/me/code/", "code"},
      {"/Users/me/code", "code"},
      {"code", "code"},
      {"/a//b//", "b"},
      {"/a/b/.", "b"},
      {"/a/./b", "b"},
      {"~", "~"},
      {"~/src", "src"},
      {"/", "/"},
      {"//", "//"},
      {".", "."},
      {"./", "./"},
      {"..", ".."},
      {"/a/..", "/a/.."},
      {"", ""},
      {"/tmp/é", "é"},
  };
  for (auto [path, name] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(palette::path_display_name(path), name);
  }
}

}  // namespace
}  // namespace wexl::ui::picker_rows_test
