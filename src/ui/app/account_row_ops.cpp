/*
 * Handles the Accounts tab's presses by changing the view's settings state, moving the window's
 * focus and asking for a redraw with cx.notify. The editor opens and closes through
 * begin_edit_account and cancel_edit_account, and each close sends the focus back to the card.
 * Saving defers to save_account_edit, which reads the editor's fields and sends the request. A
 * login first closes the settings and then asks the view to launch a session.
 */
#include "ui/app/account_row_ops.h"

#include <fmt/format.h>

#include <utility>

#include "proto/rpc_request.h"
#include "ui/app/env_form_ops.h"

namespace wexl::ui {

void choose_profile_provider(WorkspaceView& view, AccountProvider provider, WindowCore& window,
                             WorkspaceView::Cx& cx) {
  // The provider is only remembered here; add_account_profile reads it when the name is submitted.
  view.settings.new_profile_provider = provider;
  window.focus(view.settings.profile_name_focus);
  cx.notify();
}

void make_default_agent_profile(WorkspaceView& view, const std::string& alias,
                                WorkspaceView::Cx& cx) {
  view.last_agent_profile = alias;
  cx.notify();
}

void toggle_account_editor(WorkspaceView& view, const AccountSummary& account, WindowCore& window,
                           WorkspaceView::Cx& cx) {
  // Pressing Configure on the account already being edited acts as Cancel, so the one chip both
  // opens and closes the editor.
  if (view.settings.editing_account == account.alias) {
    cancel_account_editor(view, window, cx);
    return;
  }
  view.settings.begin_edit_account(account);
  window.focus(view.settings.account_login_cmd_focus);
  cx.notify();
}

void cancel_account_editor(WorkspaceView& view, WindowCore& window, WorkspaceView::Cx& cx) {
  view.settings.cancel_edit_account();
  window.focus(view.settings.modal_focus);
  cx.notify();
}

// The focus leaves the fields before the request goes, so keys typed while it runs reach the
// card's filter and not a field that the answer is about to close.
void submit_account_editor(WorkspaceView& view, AccountSave how, WindowCore& window,
                           WorkspaceView::Cx& cx) {
  // With both inputs cleared, save_account_edit sends two empty texts.
  if (how == AccountSave::ResetToDefault) {
    view.settings.account_login_cmd_input.clear();
    view.settings.account_auth_env_input.clear();
  }
  window.focus(view.settings.modal_focus);
  view.save_account_edit(cx);
}

void start_account_login(WorkspaceView& view, const std::string& alias, WindowCore& window,
                         WorkspaceView::Cx& cx) {
  // The settings close before the launch request goes; the login targets the active host's name
  // and the view's current directory.
  view.close_settings(window, cx);
  request::AccountLoginSession login{
      .selector = alias, .target = view.projects.active_host.str(), .cwd = view.current_dir()};
  view.send_launch_request(Request{std::move(login)}, fmt::format("Login · {}", alias),
                           std::nullopt, cx);
}

void set_account_key(WorkspaceView& view, const std::string& variable, WindowCore& window,
                     WorkspaceView::Cx& cx) {
  // The tab switches here; begin_env_value then fills in the variable and moves the focus.
  view.settings.tab = SettingsTab::environment;
  begin_env_value(view, variable, window, cx);
}

}  // namespace wexl::ui
