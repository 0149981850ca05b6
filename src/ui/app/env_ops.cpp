// The Environment tab's operations: sharing a variable from the name and value fields, sharing a
// detected name, and a row's check box, scope chip and remove. Only a submit reports success;
// the list of variables follows the daemon's events.
//
// A typed value is the user's secret. It is copied for one request on the heap, which the
// background job alone holds and overwrites once the call has ended; the field keeps it until the
// daemon has stored it, so a refusal or a daemon out of reach loses nothing typed, and its storage
// is overwritten then. The frames the client encodes the request into are freed without being
// overwritten, so the wiping is best effort. Nothing here logs or shows a value.

#include <fmt/format.h>

#include <memory>

#include "ui/app/env_scope.h"
#include "ui/app/secret_wipe.h"
#include "ui/app/settings_requests.h"

namespace wexl::ui {
namespace {

// `env_set` with the value as typed (blanks count), or `env_share` when none was typed. The value
// is copied straight into the request's own storage, so no temporary holds it on the way.
std::unique_ptr<Request> submit_request(std::string name, const std::string& value,
                                        EnvScope scope) {
  if (value.empty()) {
    return std::make_unique<Request>(
        request::EnvShare{.name = std::move(name), .scope = scope, .enabled = true});
  }
  auto request = std::make_unique<Request>(std::in_place_type<request::EnvSet>);
  auto& set = std::get<request::EnvSet>(*request);
  set.name = std::move(name);
  set.value = value;
  set.scope = scope;
  set.enabled = true;
  return request;
}

}  // namespace

void WorkspaceView::submit_env_var(Cx& cx) {
  std::string name = trimmed(settings.env_name_input);
  if (name.empty()) {
    settings.status = SettingsStatus{"Enter an environment variable name.", true};
    cx.notify();
    return;
  }
  std::unique_ptr<Request> request =
      submit_request(name, settings.env_value_input, settings.env_scope_draft);
  settings.status.reset();
  cx.notify();
  spawn_request_job(
      cx.app(), cx.weak_handle(), link.client,
      [request = std::move(request), key = fresh_request_key()](const UiRpcClient& client) {
        CallResult answer = client.call(*request, key);
        if (auto* set = std::get_if<request::EnvSet>(request.get())) wipe_secret(set->value);
        return answer;
      },
      [name](WorkspaceView& v, Cx& vcx, CallResult result) {
        if (!result) {
          show_settings_error(v, result.error());
          vcx.notify();
          return;
        }
        // Stored: the form is emptied for the next variable, unless the user has begun another
        // name meanwhile.
        if (trimmed(v.settings.env_name_input) == name) {
          v.settings.env_name_input.clear();
          wipe_secret(v.settings.env_value_input);
        }
        if (const auto* shared = std::get_if<response_data::EnvVar>(&*result)) {
          v.settings.status = SettingsStatus{fmt::format("Sharing '{}' ({}).", shared->value.name,
                                                         env_scope_label(shared->value.scope)),
                                             false};
        }
        vcx.notify();
      });
}

void WorkspaceView::share_detected_env_var(const std::string& name, Cx& cx) {
  send_quiet_settings_request(
      cx, link.client,
      request::EnvShare{.name = name, .scope = settings.env_scope_draft, .enabled = true});
}

void WorkspaceView::set_env_var_enabled(const std::string& name, bool enabled, Cx& cx) {
  send_quiet_settings_request(cx, link.client,
                              request::EnvUpdate{.name = name, .enabled = enabled});
}

void WorkspaceView::set_env_var_scope(const std::string& name, EnvScope scope, Cx& cx) {
  send_quiet_settings_request(cx, link.client, request::EnvUpdate{.name = name, .scope = scope});
}

void WorkspaceView::remove_env_var(const std::string& name, Cx& cx) {
  send_quiet_settings_request(cx, link.client, request::EnvRemove{name});
}

}  // namespace wexl::ui
