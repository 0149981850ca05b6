#pragma once
// The settings modal's memory: the text of its inputs, which edit form is open, the status line,
// the tab and the small choices of the add forms. One lives in the root view for the whole life
// of the window; the modal reads and writes it, and closing the modal clears only the edit forms,
// the secret value and the status.

#include <optional>
#include <string>

#include "proto/ids.h"
#include "proto/model_account.h"
#include "proto/model_env.h"
#include "proto/model_pane.h"
#include "proto/model_preset.h"
#include "proto/model_target.h"
#include "ui/kit/focus.h"

namespace wexl::ui {

// The modal's status line; an error is drawn in the theme's error colour.
struct SettingsStatus {
  std::string text;
  bool is_error = false;
  bool operator==(const SettingsStatus&) const = default;
};

struct SettingsState {
  SettingsTab tab = SettingsTab::accounts;

  // Keyboard focus: the card itself, focused when the modal opens, then one handle per input,
  // named after its buffer.
  FocusHandle modal_focus;
  FocusHandle account_login_cmd_focus;
  FocusHandle account_auth_env_focus;
  FocusHandle profile_name_focus;
  FocusHandle target_exec_focus;
  FocusHandle target_attach_focus;
  FocusHandle target_provision_focus;
  FocusHandle target_teardown_focus;
  FocusHandle target_cwd_focus;
  FocusHandle new_target_alias_focus;
  FocusHandle new_target_focus;
  FocusHandle new_target_exec_focus;
  FocusHandle new_target_attach_focus;
  FocusHandle env_name_focus;
  FocusHandle env_value_focus;

  std::optional<SettingsStatus> status;

  // Add-target form.
  TargetPreset new_target_preset = TargetPreset::ssh;
  std::string new_target_input;
  std::string new_target_alias_input;
  std::string new_target_exec_input;
  std::string new_target_attach_input;

  // Target edit form.
  std::optional<HostId> editing_target;
  std::string target_exec_input;
  std::string target_attach_input;
  std::string target_provision_input;
  std::string target_teardown_input;
  std::string target_cwd_input;

  // Add-profile form.
  std::string profile_name_input;
  AccountProvider new_profile_provider = AccountProvider::claude;

  // Account edit form: the alias of the account under edit.
  std::optional<std::string> editing_account;
  std::string account_login_cmd_input;
  std::string account_auth_env_input;

  // Environment tab.
  std::string env_name_input;
  std::string env_value_input;
  EnvScope env_scope_draft = EnvScope::all_sessions;

  // Opens the edit form on `target`: its directory, and for a command target its four commands.
  void begin_edit_target(const TargetSummary& target);
  void cancel_edit_target();
  // Opens the edit form on `account`: its login command and key variable.
  void begin_edit_account(const AccountSummary& account);
  void cancel_edit_account();
};

}  // namespace wexl::ui
