// Renewing an expired AWS SSO login from the sidebar. The login runs in the window's own process
// on the background executor; the profile is passed as its own argument, never through a shell.

#include <fmt/format.h>

#include "daemon/store/account_login.h"
#include "proto/error.h"
#include "ui/app/workspace_view.h"

namespace wexl::ui {

void WorkspaceView::reauth_aws_sso(const std::string& profile, Cx& cx) {
  if (!sso_logins_running.insert(profile).second) return;
  status_message = fmt::format("Opening AWS SSO login for '{}'…", profile);
  cx.notify();
  run_in_background_then(
      cx.app(), cx.weak_handle(), [profile] { return accounts::run_aws_sso_login(profile, false); },
      [profile](WorkspaceView& w, Cx& cx, std::expected<void, StructuredError> result) {
        w.sso_logins_running.erase(profile);
        if (result) {
          w.status_message.reset();
        } else {
          w.status_message = error_text(result.error());
        }
        cx.notify();
      });
}

}  // namespace wexl::ui
