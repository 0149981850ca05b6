/*
 * Helpers for settings requests: trimming input, putting a daemon error on the settings status
 * line, and sending a request whose success stays silent.
 */
#include "ui/app/settings_requests.h"

#include "proto/text.h"

namespace wexl::ui {

std::string trimmed(std::string_view text) { return std::string(text::trim(text)); }

void show_settings_error(WorkspaceView& view, const StructuredError& error) {
  view.settings.status = SettingsStatus{error_text(error), true};
}

void send_quiet_settings_request(WorkspaceView::Cx& cx, UiRpcClient client, Request request) {
  // Each call makes its own key, so two sends are two separate actions to the daemon.
  spawn_request(cx.app(), cx.weak_handle(), std::move(client), std::move(request),
                fresh_request_key(),
                [](WorkspaceView& v, WorkspaceView::Cx& vcx, CallResult result) {
                  // Success changes nothing in the view; only a failure is shown, followed by a
                  // redraw.
                  if (result) return;
                  show_settings_error(v, result.error());
                  vcx.notify();
                });
}

}  // namespace wexl::ui
