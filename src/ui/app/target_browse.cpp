// A target row's Browse: the settings modal gives way to the folder picker on that target.

#include <algorithm>

#include "ui/app/home_dir.h"
#include "ui/app/workspace_view.h"

namespace wexl::ui {

void WorkspaceView::browse_target(const HostId& target, WindowCore& window, Cx& cx) {
  // Until some view draws the picker the settings stay as they are.
  if (!overlays.can_open(OverlayKind::FolderPicker)) return;
  // The target's default directory, else the home directory here or the far side's own.
  std::string start = target == local_host_id() ? home_directory() : "~";
  const auto& targets = link.snapshot.targets;
  auto found = std::ranges::find(targets, target, &TargetSummary::id);
  if (found != targets.end() && found->default_cwd) start = *found->default_cwd;

  // The settings close as their close button closes them, except that the status line stays
  // for their next opening and the focus goes to the picker, not back.
  settings.cancel_edit_account();
  settings.cancel_edit_target();
  settings.env_value_input.clear();
  overlays.open(FolderPickerOpen{});
  focus_on(overlays.focus_on_open(OverlayKind::FolderPicker), window);
  picker_switch_host(target, std::move(start), cx);
}

}  // namespace wexl::ui
