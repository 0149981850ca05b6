/*
 * Changes only the Environment tab's local form state and redraws; nothing is sent to the daemon.
 */
#include "ui/app/env_form_ops.h"

#include "ui/app/env_scope.h"
#include "ui/app/secret_wipe.h"

namespace wexl::ui {

void cycle_env_scope_draft(WorkspaceView& view, WorkspaceView::Cx& cx) {
  view.settings.env_scope_draft = next_env_scope(view.settings.env_scope_draft);
  cx.notify();
}

void begin_env_value(WorkspaceView& view, const std::string& name, WindowCore& window,
                     WorkspaceView::Cx& cx) {
  view.settings.env_name_input = name;
  // The value is wiped before the focus moves, so a value typed for another name never carries
  // over.
  wipe_secret(view.settings.env_value_input);
  window.focus(view.settings.env_value_focus);
  cx.notify();
}

}  // namespace wexl::ui
