// A target row's Browse: the settings modal gives way to the folder picker on that target.

#include <algorithm>

#include "ui/app/home_dir.h"
#include "ui/app/workspace_view.h"

namespace wexl::ui {

void WorkspaceView::browse_target(const HostId& target, WindowCore& window, Cx& cx) {
  // Until some view draws the picker the settings stay as they are.
  if (!overlays.can_open(OverlayKind::FolderPicker)) return;
  const auto& targets = link.snapshot.targets;
  auto found = std::ranges::find(targets, target, &TargetSummary::id);
  const TargetSummary* record = found == targets.end() ? nullptr : &*found;
  std::string start;
  if (record && record->default_cwd) {
    start = *record->default_cwd;
  } else if (target == local_host_id()) {
    start = home_directory();
  } else {
    start = "~";  // the far side's own home
  }

  // The settings close as their close button closes them, except that the status line stays
  // for their next opening and the focus goes to the picker, not back.
  settings.cancel_edit_account();
  settings.cancel_edit_target();
  settings.env_value_input.clear();
  overlays.open(FolderPickerOpen{});
  folder_picker.show_hosts = false;
  folder_picker.brand = record ? std::optional(ProviderBrand::for_target(*record)) : std::nullopt;
  folder_picker.host = target;
  folder_picker.query.clear();
  folder_picker.selected = 0;
  folder_picker.error.reset();
  focus_on(overlays.focus_on_open(OverlayKind::FolderPicker), window);
  picker_load_directory(std::move(start), cx);
}

}  // namespace wexl::ui
