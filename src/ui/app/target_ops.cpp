// The Targets tab's operations: adding a target from the add form, saving a target's edit form,
// and the actions of a target row. They write the forms and the status line only; the list of
// targets follows the daemon's events.

#include <fmt/format.h>

#include <array>
#include <expected>

#include "proto/model_preset.h"
#include "ui/app/settings_requests.h"

namespace wexl::ui {
namespace {

// How the add form's message names a preset; the custom preset has its own message.
std::string_view preset_name(TargetPreset preset) {
  static constexpr std::array<std::pair<TargetPreset, std::string_view>, 6> kNames{{
      {TargetPreset::ssh, "SSH"},
      {TargetPreset::aws, "AWS"},
      {TargetPreset::plim, "Plim"},
      {TargetPreset::docker, "Docker"},
      {TargetPreset::kubernetes, "K8s"},
      {TargetPreset::orb_stack, "OrbStack"},
  }};
  for (const auto& [p, name] : kNames) {
    if (p == preset) return name;
  }
  return "";
}

// The add form as a `host_add`, or the message that says what is missing. A custom target is
// named by its alias and reached by its two commands; any other preset is reached by its target,
// which also names it unless an alias is given. Fields of the other kind are not read.
std::expected<request::HostAdd, std::string> host_add_from(const SettingsState& form) {
  std::string alias = trimmed(form.new_target_alias_input);
  TargetPreset preset = form.new_target_preset;
  if (preset == TargetPreset::custom) {
    std::string exec = trimmed(form.new_target_exec_input);
    std::string attach = trimmed(form.new_target_attach_input);
    if (alias.empty() || exec.empty() || attach.empty()) {
      return std::unexpected("Custom targets require an alias, exec command, and attach command.");
    }
    return request::HostAdd{
        .alias = alias, .preset = preset, .exec_cmd = exec, .attach_cmd = attach};
  }
  std::string target = trimmed(form.new_target_input);
  if (target.empty()) {
    return std::unexpected(
        fmt::format("Enter a target for {} before adding.", preset_name(preset)));
  }
  if (alias.empty()) return request::HostAdd{.alias = target, .preset = preset};
  return request::HostAdd{.alias = alias, .preset = preset, .target_arg = target};
}

// The edit form as a `host_configure`. The commands go only to a target the daemon's list shows
// as a command target, and then all four, also when empty: the daemon decides what an empty one
// means. The directory is always sent.
request::HostConfigure host_configure_from(const SettingsState& form,
                                           const std::vector<TargetSummary>& targets) {
  request::HostConfigure req{.selector = form.editing_target->str(),
                             .default_cwd = trimmed(form.target_cwd_input)};
  bool command = false;
  for (const TargetSummary& t : targets) {
    if (t.id == *form.editing_target) {
      command = std::holds_alternative<target_kind::Command>(t.target);
      break;
    }
  }
  if (command) {
    req.exec_cmd = trimmed(form.target_exec_input);
    req.attach_cmd = trimmed(form.target_attach_input);
    req.provision_cmd = trimmed(form.target_provision_input);
    req.teardown_cmd = trimmed(form.target_teardown_input);
  }
  return req;
}

// A probe's answer as the status line shows it; none clears the line.
std::optional<SettingsStatus> probe_outcome(const TargetSummary& t) {
  const std::string& name = t.display_name;
  if (std::holds_alternative<host_availability::Available>(t.availability)) {
    return SettingsStatus{fmt::format("'{}' is reachable.", name), false};
  }
  if (const auto* down = std::get_if<host_availability::Unreachable>(&t.availability)) {
    return SettingsStatus{fmt::format("'{}': {}", name, down->reason), true};
  }
  if (const auto* sso = std::get_if<host_availability::SsoExpired>(&t.availability)) {
    return SettingsStatus{fmt::format("'{}' needs AWS SSO re-auth ({}).", name, sso->profile),
                          true};
  }
  return std::nullopt;
}

// Applies `f(view, target)` when the answer is a target; any other answer changes nothing.
template <typename F>
auto on_target(F f) {
  return [f = std::move(f)](WorkspaceView& view, const ResponseData& answer) {
    if (const auto* t = std::get_if<response_data::Target>(&answer)) f(view, t->value);
  };
}

void pending(WorkspaceView& view, std::string_view text, WorkspaceView::Cx& cx) {
  view.settings.status = SettingsStatus{std::string(text), false};
  cx.notify();
}

}  // namespace

void WorkspaceView::add_target(Cx& cx) {
  auto add = host_add_from(settings);
  if (!add) {
    settings.status = SettingsStatus{std::move(add.error()), true};
    cx.notify();
    return;
  }
  settings.status.reset();
  cx.notify();
  // The texts stay as typed until the daemon has taken the target, so a refusal loses nothing.
  send_settings_request(
      cx, link.client, std::move(*add), fresh_request_key(),
      on_target([](WorkspaceView& v, const TargetSummary& t) {
        SettingsState& s = v.settings;
        s.new_target_input.clear();
        s.new_target_alias_input.clear();
        s.new_target_exec_input.clear();
        s.new_target_attach_input.clear();
        s.status =
            SettingsStatus{fmt::format("Added target '{}' [{}]. Click Probe or Browse to connect.",
                                       t.display_name, kind_badge(t)),
                           false};
      }));
}

void WorkspaceView::save_target_edit(Cx& cx) {
  if (!settings.editing_target) return;
  request::HostConfigure configure = host_configure_from(settings, link.snapshot.targets);
  settings.status.reset();
  cx.notify();
  send_settings_request(cx, link.client, std::move(configure), fresh_request_key(),
                        on_target([](WorkspaceView& v, const TargetSummary& t) {
                          v.settings.cancel_edit_target();
                          v.settings.status = SettingsStatus{
                              fmt::format("Saved settings for '{}'.", t.display_name), false};
                        }));
}

// A probe reads and changes nothing, so it carries no key.
void WorkspaceView::probe_target(const std::string& id, Cx& cx) {
  pending(*this, "Probing target…", cx);
  send_settings_request(cx, link.client, request::HostProbe{id}, std::nullopt,
                        on_target([](WorkspaceView& v, const TargetSummary& t) {
                          v.settings.status = probe_outcome(t);
                        }));
}

void WorkspaceView::start_target(const std::string& id, Cx& cx) {
  pending(*this, "Starting target…", cx);
  send_settings_request(
      cx, link.client, request::HostProvision{id}, fresh_request_key(),
      on_target([](WorkspaceView& v, const TargetSummary& t) {
        v.settings.status = SettingsStatus{fmt::format("Started '{}'.", t.display_name), false};
      }));
}

void WorkspaceView::stop_target(const std::string& id, Cx& cx) {
  pending(*this, "Stopping target…", cx);
  send_settings_request(
      cx, link.client, request::HostTeardown{id}, fresh_request_key(),
      on_target([](WorkspaceView& v, const TargetSummary& t) {
        v.settings.status = SettingsStatus{fmt::format("Stopped '{}'.", t.display_name), false};
      }));
}

// The row goes when the daemon's event says the target is gone; until then nothing changes.
void WorkspaceView::remove_target(const std::string& id, Cx& cx) {
  send_settings_request(cx, link.client, request::HostRemove{id}, fresh_request_key(),
                        [](WorkspaceView&, const ResponseData&) {});
}

}  // namespace wexl::ui
