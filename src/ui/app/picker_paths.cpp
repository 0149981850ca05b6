/*
 * Turns stored path strings into what the folder picker displays: breadcrumbs, the parent
 * directory the up button goes to, recent paths shortened under home, a check whether a recent
 * folder is saved, and the provider chips. `pieces` splits a path on slashes and drops empty
 * components. `under` tests whether one path lies below another by whole components. Neither
 * helper touches the filesystem; only `home_env` reads the environment.
 */
#include "ui/app/picker_paths.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "proto/utf8.h"
#include "ui/app/picker_rows.h"

namespace wexl::ui::palette {
namespace {

// The non-empty pieces of `text` between slashes.
std::vector<std::string_view> pieces(std::string_view text) {
  std::vector<std::string_view> out;
  size_t at = 0;
  // Running up to and including `size()` keeps the last piece after the final slash. For example,
  // "/a//b/" yields "a" and "b", and an empty text yields nothing.
  while (at <= text.size()) {
    size_t slash = std::min(text.find('/', at), text.size());
    if (slash > at) out.push_back(text.substr(at, slash - at));
    at = slash + 1;
  }
  return out;
}

bool under(std::string_view path, std::string_view dir) {
  // The character after the prefix must be '/', so "/home/ab" is not under "/home/a".
  return path == dir ||
         (path.starts_with(dir) && path.size() > dir.size() && path[dir.size()] == '/');
}

}  // namespace

std::optional<std::string> home_env() {
  const char* home = std::getenv("HOME");
  if (!home || !*home || !is_valid_utf8(home)) return std::nullopt;
  return std::string(home);
}

std::vector<Breadcrumb> breadcrumbs(const HostId& host, std::string_view path,
                                    const std::optional<std::string>& home) {
  std::vector<Breadcrumb> out;
  std::string running;
  std::string_view rest;
  // The home crumb is used only on this machine. The remainder starts at the slash after home, so
  // with home "/Users/u" the path "/Users/u/src" gives "~"→"/Users/u" then "src"→"/Users/u/src".
  if (host == local_host_id() && home && under(path, *home)) {
    out.push_back({"~", *home});
    running = *home;
    rest = path.substr(home->size());
  } else if (path.starts_with('~')) {
    out.push_back({"~", "~"});
    running = "~";
    // Every leading '~' is skipped, and a bare "~" leaves an empty remainder. For example, "~/a"
    // gives "~"→"~" then "a"→"~/a".
    rest = path.substr(std::min(path.find_first_not_of('~'), path.size()));
  } else {
    out.push_back({"/", "/"});
    // `running` starts empty here, so the first piece becomes "/a" rather than "//a".
    rest = path;
  }
  for (std::string_view p : pieces(rest)) {
    running = fmt::format("{}/{}", running, p);
    out.push_back({std::string(p), running});
  }
  return out;
}

std::string parent_path(std::string_view path) {
  // '~' is the root only when it stands alone or is followed by '/'. "~x/y" takes the "/" root and
  // keeps "~x" as a component.
  std::string root = path.starts_with('~') && (path.size() == 1 || path[1] == '/') ? "~" : "/";
  std::vector<std::string_view> parts;
  for (std::string_view p : pieces(root == "~" ? path.substr(1) : path)) {
    if (p == ".") continue;
    if (p == "..") {
      // A ".." at the root is dropped, so "/.." stays at the root.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(p);
  }
  // For example, "/a/b/../c" resolves to the parts a and c and returns "/a", while "~/a" has one
  // part and returns "~".
  if (parts.size() <= 1) return root;
  parts.pop_back();
  std::string out = root == "~" ? "~" : "";
  for (std::string_view p : parts) out += fmt::format("/{}", p);
  return out;
}

std::string shown_recent_path(const RecentFolderEntry& entry,
                              const std::optional<std::string>& home) {
  if (entry.host != local_host_id() || !home || !under(entry.path, *home)) return entry.path;
  // The substring keeps its leading slash, so with home "/Users/u" the path "/Users/u/x" reads
  // "~/x" and home itself reads "~".
  return "~" + entry.path.substr(home->size());
}

bool recent_is_saved(const std::vector<FolderSummary>& folders, const RecentFolderEntry& entry) {
  return std::ranges::any_of(folders, [&](const FolderSummary& f) {
    return f.cwd == entry.path && f.target_id.value_or(local_host_id()) == entry.host;
  });
}

std::vector<ProviderChip> provider_chips(const std::vector<TargetSummary>& targets) {
  static constexpr ProviderBrand::Value kOrder[] = {
      ProviderBrand::Local,    ProviderBrand::Aws,    ProviderBrand::Plim,
      ProviderBrand::Ssh,      ProviderBrand::Docker, ProviderBrand::Kubernetes,
      ProviderBrand::OrbStack, ProviderBrand::Custom};
  std::vector<ProviderChip> chips;
  for (ProviderBrand brand : kOrder) {
    size_t hosts = provider_hosts(targets, brand).size();
    // Local gets a chip even with no targets; any other provider needs at least one. With three
    // SSH targets, the chip reads the brand's label followed by " · 3" and carries a chevron.
    if (brand != ProviderBrand::Local && hosts == 0) continue;
    chips.push_back(
        {brand,
         hosts >= 2 ? fmt::format("{} · {}", brand.label(), hosts) : std::string(brand.label()),
         hosts >= 2});
  }
  return chips;
}

}  // namespace wexl::ui::palette
