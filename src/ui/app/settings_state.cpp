/*
 * Opens and closes the settings modal's two edit forms. Beginning an edit copies the record's
 * values into the input buffers, with absent optional values as empty text, and clears the status
 * line. Cancelling empties the buffers and the edit marker but keeps the status.
 */
#include "ui/app/settings_state.h"

namespace wexl::ui {

void SettingsState::begin_edit_target(const TargetSummary& target) {
  editing_target = target.id;
  target_cwd_input = target.default_cwd.value_or("");
  if (const auto* command = std::get_if<target_kind::Command>(&target.target)) {
    target_exec_input = command->exec_cmd;
    target_attach_input = command->attach_cmd;
    target_provision_input = command->provision_cmd.value_or("");
    target_teardown_input = command->teardown_cmd.value_or("");
  } else {
    // A target that is not a command target has no commands, so the buffers are emptied instead of
    // keeping the previous target's text.
    target_exec_input.clear();
    target_attach_input.clear();
    target_provision_input.clear();
    target_teardown_input.clear();
  }
  status.reset();
}

void SettingsState::cancel_edit_target() {
  editing_target.reset();
  target_exec_input.clear();
  target_attach_input.clear();
  target_provision_input.clear();
  target_teardown_input.clear();
  target_cwd_input.clear();
}

void SettingsState::begin_edit_account(const AccountSummary& account) {
  editing_account = account.alias;
  account_login_cmd_input = account.login_cmd.value_or("");
  account_auth_env_input = account.auth_env.value_or("");
  status.reset();
}

void SettingsState::cancel_edit_account() {
  editing_account.reset();
  account_login_cmd_input.clear();
  account_auth_env_input.clear();
}

}  // namespace wexl::ui
