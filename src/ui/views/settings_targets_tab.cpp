// The settings modal's Targets tab: the list of target cards under a line that says what a
// target is, and below it the add card with a button per connector preset and the one-line
// form of the chosen preset.

#include <array>

#include "ui/app/settings_requests.h"
#include "ui/assets/brand_icons.h"
#include "ui/views/frame_listeners.h"
#include "ui/views/settings_controls.h"
#include "ui/views/settings_field.h"
#include "ui/views/settings_tabs.h"
#include "ui/views/target_rows.h"
#include "ui/views/view_style.h"

namespace wexl::ui::settings {
namespace {

using Cx = WorkspaceView::Cx;

// A preset button: its preset, element id, label, icon brand and the placeholder of the target
// field.
struct PresetRow {
  TargetPreset preset;
  const char* id;
  const char* label;
  ProviderBrand::Value brand;
  const char* placeholder;  // of the target field; the custom preset has none
};

// In button order.
constexpr std::array<PresetRow, 7> kPresets{{
    {TargetPreset::ssh, "add-tgt-ssh", "SSH", ProviderBrand::Ssh,
     "SSH alias or user@host (e.g. devbox-1)"},
    {TargetPreset::aws, "add-tgt-aws", "AWS", ProviderBrand::Aws,
     "EC2 instance ID or host (e.g. i-0123456789abcdef0)"},
    {TargetPreset::plim, "add-tgt-plim", "Plim", ProviderBrand::Plim,
     "Plim sandbox ID (e.g. sb_m4q7t2wz or current)"},
    {TargetPreset::docker, "add-tgt-docker", "Docker", ProviderBrand::Docker,
     "Docker container name (e.g. app-dev)"},
    {TargetPreset::kubernetes, "add-tgt-k8s", "K8s", ProviderBrand::Kubernetes,
     "Pod or namespace/pod (e.g. ml/trainer-0)"},
    {TargetPreset::orb_stack, "add-tgt-orb", "OrbStack", ProviderBrand::OrbStack,
     "OrbStack VM name (e.g. ubuntu)"},
    {TargetPreset::custom, "add-tgt-custom", "Custom", ProviderBrand::Custom, ""},
}};

// A linear search over seven rows; a preset missing from the table falls back to the first row,
// SSH, and its placeholder.
const PresetRow& preset_row(TargetPreset preset) {
  for (const PresetRow& row : kPresets) {
    if (row.preset == preset) return row;
  }
  return kPresets.front();
}

Element preset_button(const PresetRow& row, bool selected, const Theme& theme, Cx& cx) {
  Element button =
      choice_chip(row.id, render_provider_icon(row.brand, theme, 11.5f), row.label, selected, theme);
  // The texts stay: what was typed under one preset is there again under another.
  button.on_mouse_down(
      MouseButton::Left,
      press_updates(cx.weak_handle(), true,
                    [preset = row.preset](WorkspaceView& w, WindowCore& window, Cx& vcx) {
                      // Only the preset changes; the five input buffers stay as they are.
                      SettingsState& s = w.settings;
                      s.new_target_preset = preset;
                      // The focus moves to the first field of the form being switched to: alias
                      // for custom, otherwise the target field.
                      window.focus(preset == TargetPreset::custom ? s.new_target_alias_focus
                                                                  : s.new_target_focus);
                      // The redraw renders the other form, whose fields are bound to the handles
                      // that already exist in SettingsState.
                      vcx.notify();
                    }));
  return button;
}

// Every field of the form sends it on Enter, complete or not: the operation says what is missing.
TextField add_field(const char* id, std::string SettingsState::*buffer,
                    FocusHandle SettingsState::*focus, std::string placeholder,
                    FocusHandle SettingsState::*tab_to) {
  // Every field built here tabs to the handle named by the tab_to pointer, read from the settings
  // when Tab is pressed.
  return TextField{
      .id = id,
      .buffer = buffer,
      .focus = focus,
      .placeholder = std::move(placeholder),
      .tab_to = [tab_to](const WorkspaceView& w) -> std::optional<FocusHandle> {
        return w.settings.*tab_to;
      },
      .submit = [](WorkspaceView& w, WindowCore&, Cx& cx) { w.add_target(cx); },
  };
}

// The alias field is in both forms; where Tab leaves it depends on the preset when the key comes.
TextField alias_field(std::string placeholder) {
  // The Tab target add_field builds is overwritten below, while its submit on Enter is kept.
  TextField field =
      add_field("tgt-new-alias", &SettingsState::new_target_alias_input,
                &SettingsState::new_target_alias_focus, std::move(placeholder), nullptr);
  // Read when the key arrives, so the path follows the preset. For custom: alias → exec → attach →
  // alias. For the others: target → alias → target.
  field.tab_to = [](const WorkspaceView& w) -> std::optional<FocusHandle> {
    const SettingsState& s = w.settings;
    return s.new_target_preset == TargetPreset::custom ? s.new_target_exec_focus
                                                       : s.new_target_focus;
  };
  return field;
}

Element fixed_box(float width, Element field) {
  return div({.shrink = 0, .width = px(width)}, std::move(field));
}
Element flexible_box(Element field) {
  return div({.grow = 1, .shrink = 1, .basis = px(0), .min_width = px(0)}, std::move(field));
}

// Ready (the fields the preset needs are filled) only changes the colours: a press always
// submits, and the operation says what is missing.
bool form_ready(const SettingsState& s) {
  // Custom needs alias, exec and attach. Whitespace alone counts as empty, so an alias of "  "
  // leaves the form not ready.
  if (s.new_target_preset == TargetPreset::custom) {
    return !trimmed(s.new_target_alias_input).empty() &&
           !trimmed(s.new_target_exec_input).empty() && !trimmed(s.new_target_attach_input).empty();
  }
  // The other presets need only the target field; their alias is optional.
  return !trimmed(s.new_target_input).empty();
}

Element add_target_button(bool ready, const Theme& theme, Cx& cx) {
  // The ready flag only chooses the button's colours; the press below always calls add_target.
  Element button = add_button("btn-add-target", ready, theme);
  button.on_mouse_down(MouseButton::Left, press_updates(cx.weak_handle(), true,
                                                        [](WorkspaceView& w, WindowCore&, Cx& vcx) {
                                                          w.add_target(vcx);
                                                        }));
  return button;
}

Element form_row(const WorkspaceView& view, const Theme& theme, WindowCore& window, Cx& cx) {
  const SettingsState& s = view.settings;
  Element row = div({.display = Display::Flex, .gap_x = 6, .align = Align::Center});
  // Every field is rendered with the same view, theme, window and context as the row.
  auto field = [&](TextField f) {
    return render_text_field(view, theme, window, std::move(f), cx);
  };
  // The custom form is a fixed 112 px alias, then exec and attach sharing the rest equally.
  if (s.new_target_preset == TargetPreset::custom) {
    row.child(fixed_box(112, field(alias_field("Alias (e.g. modal-1)"))));
    row.child(flexible_box(
        field(add_field("tgt-new-exec", &SettingsState::new_target_exec_input,
                        &SettingsState::new_target_exec_focus, "Exec cmd (stdin sh -s)",
                        &SettingsState::new_target_attach_focus))));
    row.child(flexible_box(
        field(add_field("tgt-new-attach", &SettingsState::new_target_attach_input,
                        &SettingsState::new_target_attach_focus, "Attach cmd (TTY / {cmd})",
                        &SettingsState::new_target_alias_focus))));
  } else {
    // The preset forms are the target field, with the placeholder of the chosen preset, and then a
    // fixed 126 px alias.
    row.child(flexible_box(field(add_field(
        "tgt-new-primary", &SettingsState::new_target_input, &SettingsState::new_target_focus,
        preset_row(s.new_target_preset).placeholder, &SettingsState::new_target_alias_focus))));
    row.child(fixed_box(126, field(alias_field("Optional alias"))));
  }
  // The add button always ends the row, after either form.
  row.child(add_target_button(form_ready(s), theme, cx));
  return row;
}

Element add_card(const WorkspaceView& view, const Theme& theme, WindowCore& window, Cx& cx) {
  // Wrapping lets the seven chips flow onto further lines when the card is narrow.
  Element presets =
      div({.display = Display::Flex, .wrap = true, .gap_x = 4, .gap_y = 4, .align = Align::Center});
  for (const PresetRow& row : kPresets) {
    // Exactly one chip is selected when the current preset is in the table.
    presets.child(preset_button(row, row.preset == view.settings.new_target_preset, theme, cx));
  }
  Element header = div({.display = Display::Flex, .direction = FlexDirection::Column, .gap_y = 6},
                       text("Add Machine / Container / Sandbox",
                            {.text = {.color = word(theme, 9), .size = 12, .weight = 600}}),
                       std::move(presets));
  // The card does not shrink, so it keeps its full height at the bottom while the list above gives
  // up space and scrolls.
  return div({.display = Display::Flex,
              .direction = FlexDirection::Column,
              .shrink = 0,
              .padding = all_sides(12),
              .gap_y = 8,
              .border = {1, 0, 0, 0},
              .border_color = word(theme, 7),
              .background = word(theme, 2)},
             std::move(header), form_row(view, theme, window, cx));
}

}  // namespace

Element render_targets_tab(const WorkspaceView& view, const Theme& theme, WindowCore& window,
                           WorkspaceView::Cx& cx) {
  Element list =
      div({.display = Display::Flex,
           .direction = FlexDirection::Column,
           .grow = 1,
           .shrink = 1,
           .basis = px(0),
           .min_height = px(0),
           .padding = all_sides(16),
           .gap_y = 10,
           // Clipped both ways, so the cards scrolled out of sight are not painted.
           .overflow_x = Overflow::Hidden,
           .overflow_y = Overflow::Scroll},
          text("Connect to This Mac, SSH / AWS hosts, Plim sandboxes, Docker "
               "containers, Kubernetes pods, OrbStack VMs, or any custom CLI connector.",
               {.shrink = 0, .text = {.color = word(theme, 10), .size = 12, .line_height = 15}}))
          .with_id("settings-targets-scroll");
  // Each target is rendered with its index in the snapshot, in snapshot order.
  const auto& targets = view.link.snapshot.targets;
  for (size_t i = 0; i < targets.size(); ++i) {
    list.child(render_target_rows(view, theme, window, targets[i], i, cx));
  }
  // The list grows from a zero basis and can shrink below its content thanks to min_height 0; that
  // is what lets its vertical scroll take effect above the add card.
  return div({.display = Display::Flex,
              .direction = FlexDirection::Column,
              .grow = 1,
              .shrink = 1,
              .basis = px(0),
              .min_height = px(0)},
             std::move(list), add_card(view, theme, window, cx));
}

}  // namespace wexl::ui::settings
