// The folder picker's section controls: a provider chip, "Switch" on the current-host bar,
// "Connect…" and the × of a recent folder.

#include <algorithm>

#include "ui/app/picker_rows.h"
#include "ui/app/workspace_view.h"

namespace wexl::ui {

// A provider with several hosts shows their list (a second press on the provider the picker
// already browses hides it again); a provider with one host goes straight to it.
void WorkspaceView::press_provider_chip(ProviderBrand brand, WindowCore& window, Cx& cx) {
  FolderPickerState& picker = folder_picker;
  std::vector<const TargetSummary*> hosts = palette::provider_hosts(link.snapshot.targets, brand);
  std::optional<ProviderBrand> before = picker.brand;
  picker.brand = brand;
  picker.selected = 0;
  window.focus(picker.filter_focus);
  if (brand != ProviderBrand::Local && hosts.size() >= 2) {
    bool browsing_one =
        std::ranges::any_of(hosts, [&](const TargetSummary* t) { return t->id == picker.host; });
    picker.show_hosts = browsing_one && before == brand ? !picker.show_hosts : true;
    cx.notify();
    return;
  }
  picker.show_hosts = false;
  if (hosts.empty() || hosts.front()->id == picker.host) {
    cx.notify();
    return;
  }
  picker_switch_host(hosts.front()->id, palette::host_default_dir(*hosts.front()), cx);
}

void WorkspaceView::show_picker_hosts(WindowCore& window, Cx& cx) {
  folder_picker.show_hosts = true;
  window.focus(folder_picker.filter_focus);
  cx.notify();
}

// The picker gives way to the settings on their Targets tab; the status line stays.
void WorkspaceView::connect_target_from_picker(WindowCore& window, Cx& cx) {
  folder_picker.show_hosts = false;
  if (!overlays.open(SettingsOpen{})) {
    overlays.close(OverlayKind::FolderPicker);
    restore_focus(window);
    cx.notify();
    return;
  }
  settings.tab = SettingsTab::targets;
  focus_on(FocusTarget::SettingsModal, window);
  cx.notify();
}

// The first press of a double click on a repository has already browsed into it, so the second
// lands on the repository's own listing (a row of it, or the loading line): it opens the
// repository, not what now lies under the pointer.
void WorkspaceView::press_picker_directory(const std::optional<DirEntryInfo>& row, int clicks,
                                           WindowCore& window, Cx& cx) {
  FolderPickerState& picker = folder_picker;
  if (clicks >= 2 && picker.entered_repository == picker.path) {
    choose_picker_folder(picker.host, picker.path, window, cx);
    return;
  }
  if (!row) return;
  if (clicks >= 2 && row->is_git_repo) {
    choose_picker_folder(picker.host, row->path, window, cx);
    return;
  }
  picker_load_directory(row->path, cx);
  if (row->is_git_repo) picker.entered_repository = row->path;
}

void WorkspaceView::forget_recent_folder(const RecentFolderEntry& entry, Cx& cx) {
  if (std::erase(projects.recent_folders, entry) == 0) return;
  save_recent_folders();
  cx.notify();
}

}  // namespace wexl::ui
