// What the folder picker shows of paths and places, on crafted inputs: breadcrumbs on this
// machine and elsewhere, the up button's directory, a recent folder's shown path and "Saved"
// mark, and the provider chips with their labels for several target lists.

#include "ui/app/picker_paths.h"

#include <gtest/gtest.h>

#include "support/process_util.h"

namespace wexl::ui::picker_paths_test {
namespace {

using palette::Breadcrumb;
using palette::ProviderChip;

// Dereferences the parse result without a check, so only ids that parse may be passed.
HostId hid(const char* id) { return *HostId::parse(id); }

// Home collapses to "~" only on this machine's host id; elsewhere the same path is split from "/".
// Each crumb pairs a label with the path it stands for.
TEST(PickerPaths, Breadcrumbs) {
  const std::optional<std::string> ana = "/Users/ana";
  struct Case {
    const char* name;
    HostId host;
    std::string path;
    std::optional<std::string> home;
    std::vector<Breadcrumb> want;
  };
  // "/Users/anabel" shows that home must match up to a separator, not as a bare prefix. Doubled
  // and trailing slashes make no empty crumbs, and any run of leading tildes gives a single "~"
  // root whose crumb paths keep "~".
  const Case cases[] = {
      {"under home here",
       local_host_id(),
       "/Users/ana/Code",
       ana,
       {{"~", "/Users/ana"}, {"Code", "/Users/ana/Code"}}},
      {"home itself", local_host_id(), "/Users/ana", ana, {{"~", "/Users/ana"}}},
      {"home with a trailing slash", local_host_id(), "/Users/ana/", ana, {{"~", "/Users/ana"}}},
      {"same path on an ssh host",
       hid("hst_box"),
       "/Users/ana/Code",
       ana,
       {{"/", "/"}, {"Users", "/Users"}, {"ana", "/Users/ana"}, {"Code", "/Users/ana/Code"}}},
      {"tilde path, doubled and trailing slashes",
       hid("hst_box"),
       "~/src//app/",
       ana,
       {{"~", "~"}, {"src", "~/src"}, {"app", "~/src/app"}}},
      {"every leading tilde skipped", local_host_id(), "~~/x", ana, {{"~", "~"}, {"x", "~/x"}}},
      {"root", local_host_id(), "/", ana, {{"/", "/"}}},
      {"a longer name is not under home",
       local_host_id(),
       "/Users/anabel",
       ana,
       {{"/", "/"}, {"Users", "/Users"}, {"anabel", "/Users/anabel"}}},
      {"no home",
       local_host_id(),
       "/Users/ana",
       std::nullopt,
       {{"/", "/"}, {"Users", "/Users"}, {"ana", "/Users/ana"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(palette::breadcrumbs(c.host, c.path, c.home), c.want);
  }
}

// The path is normalised before its last component is dropped, and the result never climbs above
// "/" or "~". For example, "/a/./b/c/.." becomes "/a/b", whose parent is "/a", and "/a/../b"
// becomes "/b", whose parent is "/".
TEST(PickerPaths, ParentPath) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b", "/a"},        {"/a/b/", "/a"}, {"/a", "/"},        {"/", "/"},
      {"~/x", "~"},          {"~", "~"},      {"~/x/y//", "~/x"}, {"/a/../b", "/"},
      {"/a/./b/c/..", "/a"}, {"/..", "/"},    {"~/..", "~"},      {"//a//b", "/a"},
  };
  for (const auto& [path, parent] : cases) {
    EXPECT_EQ(palette::parent_path(path), parent) << path;
  }
}

// A recent folder is shown with "~" only when its host is this machine and its path is home or
// under it at a separator. Thus "/Users/meg/x" stays as it is, and an ssh host's "/Users/me/code"
// does too.
TEST(PickerPaths, RecentShownPathAndSaved) {
  const std::optional<std::string> me = "/Users/me";
  struct Case {
    RecentFolderEntry entry;
    std::string shown;
  };
  const Case cases[] = {
      {{local_host_id(), "/Users/me/code/app"}, "~/code/app"},
      {{local_host_id(), "/Users/me"}, "~"},
      {{local_host_id(), "/Users/meg/x"}, "/Users/meg/x"},
      {{hid("hst_box"), "/Users/me/code"}, "/Users/me/code"},
      {{local_host_id(), "/srv"}, "/srv"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(palette::shown_recent_path(c.entry, me), c.shown) << c.entry.path;
    // With no home known, every entry's path is shown unchanged.
    EXPECT_EQ(palette::shown_recent_path(c.entry, std::nullopt), c.entry.path);
  }

  // Every folder gets the same id, so being saved must be decided by host and cwd, not by id.
  auto folder = [](std::optional<HostId> host, std::string cwd) {
    FolderSummary f;
    f.id = *FolderId::parse("fld_a");
    f.target_id = std::move(host);
    f.cwd = std::move(cwd);
    return f;
  };
  const std::vector<FolderSummary> folders{folder(std::nullopt, "/w/app"),
                                           folder(hid("hst_box"), "/srv/api")};
  // A folder with no target counts as being on this machine.
  EXPECT_TRUE(palette::recent_is_saved(folders, {local_host_id(), "/w/app"}));
  EXPECT_TRUE(palette::recent_is_saved(folders, {hid("hst_box"), "/srv/api"}));
  EXPECT_FALSE(palette::recent_is_saved(folders, {hid("hst_box"), "/w/app"}));
  EXPECT_FALSE(palette::recent_is_saved(folders, {local_host_id(), "/srv/api"}));
  // The paths are compared exactly: a trailing slash makes it a different folder.
  EXPECT_FALSE(palette::recent_is_saved(folders, {local_host_id(), "/w/app/"}));
}

// An empty HOME, or one holding the byte 0xff (which cannot appear in UTF-8), gives no home at
// all.
TEST(PickerPaths, HomeFromTheEnvironment) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"/home/me", "/home/me"}, {"", std::nullopt}, {"/home/\xff", std::nullopt}};
  for (const auto& [value, want] : cases) {
    wexl::testing::ScopedEnv env("HOME", value);
    EXPECT_EQ(palette::home_env(), want) << value;
  }
}

// The display name is the id. The alias alone decides the brand: "aws-" aliases count as AWS, and
// the rest as SSH.
TargetSummary ssh(const char* id, std::string alias) {
  TargetSummary t;
  t.id = hid(id);
  t.display_name = id;
  t.target = target_kind::Ssh{std::move(alias), std::nullopt};
  return t;
}
// The exec line decides the brand: docker, kubectl and orb commands map to their own chips, and
// anything else is Custom.
TargetSummary command(const char* id, std::string exec) {
  TargetSummary t;
  t.id = hid(id);
  t.display_name = id;
  t.target = target_kind::Command{id, std::move(exec), "sh", std::nullopt, std::nullopt};
  return t;
}

// The This Mac chip always comes first, even with no targets, and listing the local target adds
// nothing to it. A count " · N" appears only when a brand has more than one host. In these cases
// the flag is set exactly where the count shows. The chips keep a fixed brand order whatever the
// targets' order.
TEST(PickerPaths, ProviderChips) {
  TargetSummary mac;
  mac.id = local_host_id();
  mac.target = target_kind::Local{};
  struct Case {
    const char* name;
    std::vector<TargetSummary> targets;
    std::vector<ProviderChip> want;
  };
  const Case cases[] = {
      {"nothing configured", {}, {{ProviderBrand::Local, "This Mac", false}}},
      {"only the mac", {mac}, {{ProviderBrand::Local, "This Mac", false}}},
      {"three aws hosts",
       {ssh("hst_a1", "aws-a1"), mac, ssh("hst_a2", "aws-a2"), ssh("hst_a3", "aws-a3")},
       {{ProviderBrand::Local, "This Mac", false}, {ProviderBrand::Aws, "AWS · 3", true}}},
      {"fixed order whatever the list's",
       {command("hst_c", "my-tunnel"), command("hst_d", "docker exec -i box sh"),
        ssh("hst_s1", "box1"), ssh("hst_s2", "box2"), command("hst_o", "orb -m vm sh"),
        command("hst_k", "kubectl exec -i pod -- sh"), ssh("hst_a", "aws-one")},
       {{ProviderBrand::Local, "This Mac", false},
        {ProviderBrand::Aws, "AWS", false},
        {ProviderBrand::Ssh, "SSH · 2", true},
        {ProviderBrand::Docker, "Docker", false},
        {ProviderBrand::Kubernetes, "K8s", false},
        {ProviderBrand::OrbStack, "OrbStack", false},
        {ProviderBrand::Custom, "Custom", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(palette::provider_chips(c.targets), c.want);
  }
}

}  // namespace
}  // namespace wexl::ui::picker_paths_test
