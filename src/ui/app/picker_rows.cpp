/*
 * Builds the folder picker's rows from the view's targets, recent folders and picker state
 * gathered into `PickerInputs`. `host_list_visible` chooses between two layouts: the provider's
 * hosts alone, or the recent folders followed by the listed directories. Each filter uses the
 * trimmed query. `picker_row_actions` joins these into the one list that the key handler indexes
 * with `selected`, so its order must match the drawing's.
 */
#include "ui/app/picker_rows.h"

#include <fmt/format.h>

#include <algorithm>

#include "proto/model_preset.h"
#include "proto/text.h"
#include "ui/app/home_dir.h"
#include "ui/app/text_match.h"
#include "ui/app/workspace_view.h"

namespace wexl::ui::palette {
namespace {

// The cap applies only when the filter is empty; a filtered list is unbounded.
constexpr size_t kRecentWithoutFilter = 5;

ProviderBrand provider_of(const FolderPickerState& picker) {
  // When no provider is chosen, the picker behaves as if This Mac were selected.
  return picker.brand.value_or(ProviderBrand(ProviderBrand::Local));
}

std::string_view filter_of(const FolderPickerState& picker) { return text::trim(picker.query); }

const TargetSummary* target_with(const std::vector<TargetSummary>& targets, const HostId& host) {
  auto it = std::ranges::find(targets, host, &TargetSummary::id);
  // Returns `nullptr` when the host is not among the targets, for example after the target has
  // been removed.
  return it == targets.end() ? nullptr : &*it;
}

}  // namespace

PickerInputs picker_inputs(const WorkspaceView& view) {
  // The result holds references into the view, so it must not outlive the view.
  return {view.link.snapshot.targets, view.projects.recent_folders, view.folder_picker};
}

std::vector<const TargetSummary*> provider_hosts(const std::vector<TargetSummary>& targets,
                                                 ProviderBrand brand) {
  std::vector<const TargetSummary*> out;
  for (const TargetSummary& t : targets) {
    if (ProviderBrand::for_target(t) == brand) out.push_back(&t);
  }
  return out;
}

bool host_list_visible(const PickerInputs& in) {
  if (!in.picker.show_hosts) return false;
  std::vector<const TargetSummary*> hosts = provider_hosts(in.targets, provider_of(in.picker));
  // Once the picker browses one of the provider's hosts, the list hides even though `show_hosts`
  // stays set.
  return hosts.size() >= 2 && std::ranges::none_of(hosts, [&](const TargetSummary* t) {
           return t->id == in.picker.host;
         });
}

std::vector<const TargetSummary*> filtered_provider_hosts(const PickerInputs& in) {
  std::vector<const TargetSummary*> hosts = provider_hosts(in.targets, provider_of(in.picker));
  std::string_view filter = filter_of(in.picker);
  // Without a filter, or while the host list is hidden, every host of the provider is returned.
  if (filter.empty() || !host_list_visible(in)) return hosts;
  std::erase_if(hosts, [&](const TargetSummary* t) {
    // A host matches on its display name and transport summary joined by a space.
    return !fuzzy_matches(fmt::format("{} {}", t->display_name, transport_summary(*t)), filter);
  });
  return hosts;
}

std::vector<const RecentFolderEntry*> filtered_recent_folders(const PickerInputs& in) {
  std::string_view filter = filter_of(in.picker);
  ProviderBrand provider = provider_of(in.picker);
  std::vector<const RecentFolderEntry*> out;
  for (const RecentFolderEntry& entry : in.recent_folders) {
    // Only accepted entries count toward the five, so entries skipped below do not use up the cap.
    if (filter.empty() && out.size() == kRecentWithoutFilter) break;
    const TargetSummary* target = target_with(in.targets, entry.host);
    // Entries on this machine need no target; other entries are dropped when their target is gone.
    if (!target && entry.host != local_host_id()) continue;  // its target is gone
    if (filter.empty()) {
      ProviderBrand brand =
          target ? ProviderBrand::for_target(*target) : ProviderBrand(ProviderBrand::Local);
      // With This Mac selected, unfiltered recent folders from every provider are shown.
      if (provider != ProviderBrand::Local && provider != brand) continue;
    } else {
      // A typed filter searches across all providers, matching the folder's display name, its full
      // path and its host label.
      std::string text = fmt::format("{} {} {}", path_display_name(entry.path), entry.path,
                                     picker_host_label(in.targets, entry.host));
      if (!fuzzy_matches(text, filter)) continue;
    }
    out.push_back(&entry);
  }
  return out;
}

std::vector<const DirEntryInfo*> filtered_dir_entries(const PickerInputs& in) {
  std::string_view filter = filter_of(in.picker);
  std::vector<const DirEntryInfo*> out;
  for (const DirEntryInfo& entry : in.picker.entries) {
    if (entry.is_dir && fuzzy_matches(entry.name, filter)) out.push_back(&entry);
  }
  return out;
}

std::string host_default_dir(const TargetSummary& target) {
  // An explicit default directory wins, even for this machine.
  if (target.default_cwd) return *target.default_cwd;
  if (target.id == local_host_id()) return home_directory();
  return "~";
}

std::string picker_host_label(const std::vector<TargetSummary>& targets, const HostId& host) {
  if (host == local_host_id()) return "This Mac";
  if (const TargetSummary* t = target_with(targets, host)) return t->display_name;
  // A host that is neither local nor a known target shows its raw id.
  return host.str();
}

std::vector<PickerRowAction> picker_row_actions(const PickerInputs& in) {
  std::vector<PickerRowAction> rows;
  // While the host list is visible it replaces the other rows entirely.
  if (host_list_visible(in)) {
    for (const TargetSummary* t : filtered_provider_hosts(in)) {
      rows.push_back(picker_row::Host{t->id, host_default_dir(*t)});
    }
    return rows;
  }
  for (const RecentFolderEntry* e : filtered_recent_folders(in)) {
    rows.push_back(picker_row::Recent{e->host, e->path});
  }
  // Directories follow the recent folders. With three recent rows and four directories, `selected`
  // 4 is the second directory.
  for (const DirEntryInfo* e : filtered_dir_entries(in)) {
    rows.push_back(picker_row::Directory{e->path, e->is_git_repo});
  }
  return rows;
}

}  // namespace wexl::ui::palette
