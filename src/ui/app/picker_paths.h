#pragma once
// What the folder picker shows of paths and places: the browsed path as breadcrumbs, the
// directory the up button goes to, a recent folder's path as shown and whether it is a saved
// project, and the provider chips above the list. All pure; the home directory is an argument.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "proto/ids.h"
#include "proto/model_folder.h"
#include "proto/model_target.h"
#include "ui/app/workspace_records.h"
#include "ui/assets/provider_brand.h"

namespace wexl::ui::palette {

// HOME when it is set, not empty and valid UTF-8; read from the environment on each call.
std::optional<std::string> home_env();

// One breadcrumb: what it reads and the directory a press on it lists.
struct Breadcrumb {
  std::string label;
  std::string path;
  bool operator==(const Breadcrumb&) const = default;
};
// The breadcrumbs of `path` on `host`: "~" for the home directory on this machine, "~" for a
// path written from "~", else "/"; then one per non-empty component.
std::vector<Breadcrumb> breadcrumbs(const HostId& host, std::string_view path,
                                    const std::optional<std::string>& home);

// The directory above `path`, "." and ".." resolved first: "/" at and above the root, "~" at
// and above "~".
std::string parent_path(std::string_view path);

// A recent folder's path as its row shows it: on this machine the home directory reads "~" and
// what is under it "~/…"; anything else as stored.
std::string shown_recent_path(const RecentFolderEntry& entry,
                              const std::optional<std::string>& home);
// Whether some folder has the entry's directory on the entry's host (no target: this machine).
bool recent_is_saved(const std::vector<FolderSummary>& folders, const RecentFolderEntry& entry);

// One provider chip: its brand, its text, and whether it carries a chevron (two hosts or more).
struct ProviderChip {
  ProviderBrand brand;
  std::string label;
  bool chevron = false;
  bool operator==(const ProviderChip&) const = default;
};
// This Mac always, then each other provider that has targets, in the picker's fixed order.
std::vector<ProviderChip> provider_chips(const std::vector<TargetSummary>& targets);

}  // namespace wexl::ui::palette
