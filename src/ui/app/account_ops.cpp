// The Accounts tab's operations: adding a profile from the name field and the provider chip,
// saving an account's login settings, and removing an account. They write the forms and the
// status line only; the list of accounts follows the daemon's events.

#include <fmt/format.h>

#include "ui/app/profile_alias.h"
#include "ui/app/settings_requests.h"

namespace wexl::ui {
namespace {

// A name that holds a colon is taken as a whole alias; any other gets the chip's prefix. The
// kind and provider always come from the chip.
request::AccountAdd account_add_for(const std::string& name, AccountProvider provider) {
  std::string alias = name.find(':') != std::string::npos
                          ? name
                          : fmt::format("{}:{}", profile_alias_prefix(provider), name);
  return request::AccountAdd{
      .kind = profile_kind(provider), .provider = provider, .alias = std::move(alias)};
}

}  // namespace

// The name field empties as soon as the request goes, so a second quick "+ Add" finds it empty
// and sends nothing twice.
void WorkspaceView::add_account_profile(Cx& cx) {
  std::string name = trimmed(settings.profile_name_input);
  if (name.empty()) {
    settings.status = SettingsStatus{"Enter a profile name (for example: work or personal).", true};
    cx.notify();
    return;
  }
  request::AccountAdd add = account_add_for(name, settings.new_profile_provider);
  settings.profile_name_input.clear();
  settings.status.reset();
  cx.notify();
  send_settings_request(
      cx, link.client, std::move(add), fresh_request_key(),
      [](WorkspaceView& v, const ResponseData& answer) {
        const auto* added = std::get_if<response_data::Account>(&answer);
        if (!added) return;
        v.settings.status = SettingsStatus{
            fmt::format("Added profile '{}'. Click Log in to authenticate.", added->value.alias),
            false};
      });
}

// Both fields are always sent, empty ones as empty texts: that is how "Reset Default" returns an
// account to its provider's login command and to no key variable.
void WorkspaceView::save_account_edit(Cx& cx) {
  if (!settings.editing_account) return;
  request::AccountConfigure configure{.selector = *settings.editing_account,
                                      .login_cmd = trimmed(settings.account_login_cmd_input),
                                      .auth_env = trimmed(settings.account_auth_env_input)};
  settings.status.reset();
  cx.notify();
  // A success closes whichever edit form is open by then, and names the account it saved.
  send_settings_request(cx, link.client, std::move(configure), fresh_request_key(),
                        [](WorkspaceView& v, const ResponseData& answer) {
                          const auto* saved = std::get_if<response_data::Account>(&answer);
                          if (!saved) return;
                          v.settings.cancel_edit_account();
                          v.settings.status = SettingsStatus{
                              fmt::format("Saved login settings for '{}'.", saved->value.alias),
                              false};
                        });
}

// The account's own edit form closes at once; the row goes when the daemon's event says so.
void WorkspaceView::remove_account(const std::string& alias, Cx& cx) {
  if (settings.editing_account == alias) {
    settings.cancel_edit_account();
    cx.notify();
  }
  send_quiet_settings_request(cx, link.client, request::AccountRemove{alias});
}

}  // namespace wexl::ui
