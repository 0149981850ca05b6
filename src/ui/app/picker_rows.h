#pragma once
// The folder picker's rows: the selected provider's hosts, the recent folders and the listed
// directories as the filter narrows them, and the one flat list of keyboard rows made from them,
// which the picker's drawing shows in the same order so that `selected` marks the same row on
// screen. All pure; they read the view's targets, its recent folders and the picker's state.

#include <string>
#include <variant>
#include <vector>

#include "proto/ids.h"
#include "proto/model_snapshot.h"
#include "proto/model_target.h"
#include "ui/app/folder_picker_state.h"
#include "ui/app/workspace_records.h"
#include "ui/assets/provider_brand.h"

namespace wexl::ui {

class WorkspaceView;

namespace picker_row {
// A host of the selected provider: Enter switches the picker to it and lists `path`.
struct Host {
  HostId host;
  std::string path;
  bool operator==(const Host&) const = default;
};
// A recent folder: Enter opens it as the project.
struct Recent {
  HostId host;
  std::string path;
  bool operator==(const Recent&) const = default;
};
// A listed directory: Enter browses into it, or opens it with ⌘ or when it is a repository.
struct Directory {
  std::string path;
  bool is_git_repo = false;
  bool operator==(const Directory&) const = default;
};
}  // namespace picker_row

using PickerRowAction = std::variant<picker_row::Host, picker_row::Recent, picker_row::Directory>;

namespace palette {

// What the rows are made from; `picker_inputs` takes it from the view.
struct PickerInputs {
  const std::vector<TargetSummary>& targets;
  const std::vector<RecentFolderEntry>& recent_folders;  // newest first
  const FolderPickerState& picker;
};
PickerInputs picker_inputs(const WorkspaceView& view);

// The targets of `brand`, in target-list order.
std::vector<const TargetSummary*> provider_hosts(const std::vector<TargetSummary>& targets,
                                                 ProviderBrand brand);
// Whether the rows are the selected provider's hosts: the user asked for them, the provider has
// two or more, and the picker browses none of them.
bool host_list_visible(const PickerInputs& in);
// The provider's hosts; while the list is visible only those whose display name and transport
// the filter matches.
std::vector<const TargetSummary*> filtered_provider_hosts(const PickerInputs& in);
// The recent folders whose target still exists (or is this machine): without a filter at most
// five, of the selected provider unless that is This Mac; with one, any provider matched on
// name, path and host label.
std::vector<const RecentFolderEntry*> filtered_recent_folders(const PickerInputs& in);
// The listed directories whose name the filter matches; files are never rows.
std::vector<const DirEntryInfo*> filtered_dir_entries(const PickerInputs& in);
// Where browsing a host starts: its default directory, this machine's home, else "~".
std::string host_default_dir(const TargetSummary& target);
// "This Mac" for this machine; else the target's display name; else the id itself.
std::string picker_host_label(const std::vector<TargetSummary>& targets, const HostId& host);
// The keyboard rows: the hosts while their list is visible, else the recent folders followed by
// the directories.
std::vector<PickerRowAction> picker_row_actions(const PickerInputs& in);

}  // namespace palette
}  // namespace wexl::ui
