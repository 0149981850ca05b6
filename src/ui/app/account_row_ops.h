#pragma once
// What the Accounts tab's presses do to the window itself: the add form's provider, the default
// agent profile, the account editor opening, closing and saving, and an account's login chip.
// The requests to the daemon are the account operations of the root view; these only move the
// focus and the forms around them.

#include <string>

#include "proto/model_account.h"
#include "ui/app/workspace_view.h"
#include "ui/kit/window_core.h"

namespace wexl::ui {

// A provider chip of the add form: the next profile's provider, and the name field focused.
void choose_profile_provider(WorkspaceView& view, AccountProvider provider, WindowCore& window,
                             WorkspaceView::Cx& cx);

// The Default chip: the profile new agent sessions use. Kept by this window only.
void make_default_agent_profile(WorkspaceView& view, const std::string& alias,
                                WorkspaceView::Cx& cx);

// Configure: closes the editor when it is open on `account` (focus to the card), else opens it
// there with the stored values, replacing one open elsewhere (focus to the login command).
void toggle_account_editor(WorkspaceView& view, const AccountSummary& account, WindowCore& window,
                           WorkspaceView::Cx& cx);

// Cancel: the editor closes and forgets what was typed; the focus goes back to the card.
void cancel_account_editor(WorkspaceView& view, WindowCore& window, WorkspaceView::Cx& cx);

// Save and Enter send what the editor holds; Reset Default empties both fields first, so the
// account goes back to its provider's login and to no key variable.
enum class AccountSave : uint8_t { AsTyped, ResetToDefault };
void submit_account_editor(WorkspaceView& view, AccountSave how, WindowCore& window,
                           WorkspaceView::Cx& cx);

// "Log in": the modal closes and a login session for the account opens in a tab of its own, on
// the active host in its current directory.
void start_account_login(WorkspaceView& view, const std::string& alias, WindowCore& window,
                         WorkspaceView::Cx& cx);

// "Set Key": the Environment tab with the variable's name filled in and an empty value field
// focused, so the key is typed straight into it.
void set_account_key(WorkspaceView& view, const std::string& variable, WindowCore& window,
                     WorkspaceView::Cx& cx);

}  // namespace wexl::ui
