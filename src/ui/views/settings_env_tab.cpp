// The settings modal's Environment tab: the form that shares a variable from the Mac's own
// environment or stores a typed value, one-click chips for names found in the Mac's environment,
// and the shared variables one row each. Every list here is the daemon's; the tab changes none.

#include <string>
#include <string_view>
#include <vector>

#include "ui/app/env_form_ops.h"
#include "ui/app/env_scope.h"
#include "ui/app/settings_requests.h"
#include "ui/views/frame_listeners.h"
#include "ui/views/settings_env.h"
#include "ui/views/settings_field.h"
#include "ui/views/settings_tabs.h"
#include "ui/views/view_style.h"

namespace wexl::ui::settings {
namespace {

void submit_env_form(WorkspaceView& view, WindowCore&, WorkspaceView::Cx& cx) {
  view.submit_env_var(cx);
}

// The detected names not shared yet, in the order they were detected.
std::vector<std::string_view> env_suggestions(const std::vector<std::string>& detected,
                                              const std::vector<SharedEnvVar>& shared) {
  std::vector<std::string_view> out;
  for (const std::string& name : detected) {
    bool taken = false;
    for (const SharedEnvVar& var : shared) taken = taken || var.name == name;
    if (!taken) out.push_back(name);
  }
  return out;
}

// The 28 px buttons at the end of the input row.
Style env_form_button(const Theme& theme, float padding, size_t border, size_t background,
                      size_t label) {
  return {.display = Display::Flex,
          .shrink = 0,
          .height = px(28),
          .padding = sides_xy(padding, 0),
          .justify = Justify::Center,
          .align = Align::Center,
          .border = all_sides(1),
          .border_color = word(theme, border),
          .radius = 5,
          .background = word(theme, background),
          .text = {.color = word(theme, label), .size = 12, .line_height = 12},
          .cursor = Cursor::PointingHand};
}

Element env_input_row(const WorkspaceView& view, const Theme& theme, WindowCore& window,
                      WorkspaceView::Cx& cx) {
  const SettingsState& s = view.settings;
  WeakEntity<WorkspaceView> weak = cx.weak_handle();

  Element name = render_text_field(
      view, theme, window,
      {.id = "env-name-input",
       .buffer = &SettingsState::env_name_input,
       .focus = &SettingsState::env_name_focus,
       .paste = PasteRule::Trimmed,
       .placeholder = "VARIABLE_NAME",
       .tab_to = [](const WorkspaceView& v) { return std::optional(v.settings.env_value_focus); },
       .submit = submit_env_form},
      cx);
  Element value = render_text_field(
      view, theme, window,
      {.id = "env-value-input",
       .buffer = &SettingsState::env_value_input,
       .focus = &SettingsState::env_value_focus,
       .paste = PasteRule::TrailingBreaks,
       .placeholder = "Empty = share $VAR from Mac, or paste secret…",
       .masked = true,
       .tab_to = [](const WorkspaceView& v) { return std::optional(v.settings.env_name_focus); },
       .submit = submit_env_form},
      cx);

  Element scope =
      div(env_form_button(theme, 8, 7, 0, 9), text(std::string(env_scope_label(s.env_scope_draft))))
          .with_id("env-scope-draft")
          .with_hover({.background = word(theme, 4)});
  scope.on_mouse_down(
      MouseButton::Left,
      press_updates(weak, true, [](WorkspaceView& v, WindowCore&, WorkspaceView::Cx& vcx) {
        cycle_env_scope_draft(v, vcx);
      }));

  // Active while there is a name to send; the label tells whether a typed value goes with it.
  const bool active = !trimmed(s.env_name_input).empty();
  Element share =
      div(active ? env_form_button(theme, 12, 11, 12, 11) : env_form_button(theme, 12, 7, 3, 10),
          text(s.env_value_input.empty() ? "Share" : "Save"))
          .with_id("btn-share-env")
          .with_hover({.background = word(theme, active ? 6 : 4)});
  share.on_mouse_down(MouseButton::Left, press_updates(weak, true, submit_env_form));

  return div({.display = Display::Flex, .gap_x = 6, .align = Align::Center},
             div({.shrink = 0, .width = px(156)}, std::move(name)),
             div({.grow = 1, .shrink = 1, .basis = px(0), .min_width = px(0)}, std::move(value)),
             std::move(scope), std::move(share));
}

Element env_form_card(const WorkspaceView& view, const Theme& theme, WindowCore& window,
                      WorkspaceView::Cx& cx) {
  return div({.display = Display::Flex,
              .direction = FlexDirection::Column,
              .shrink = 0,
              .padding = all_sides(12),
              .gap_y = 8,
              .border = {0, 0, 1, 0},
              .border_color = word(theme, 7),
              .background = word(theme, 2)},
             text("Shared into sessions across This Mac and SSH hosts via private exec env "
                  "(never stored in SQLite or tmux env).",
                  {.text = {.color = word(theme, 10), .size = 12, .line_height = 15}}),
             env_input_row(view, theme, window, cx));
}

// A chip per detected name not shared yet; a press shares it under the form's scope as it is
// at the press. The chip stays until the daemon's event says the name is shared.
Element env_detected_section(const Theme& theme, const std::vector<std::string_view>& names,
                             WorkspaceView::Cx& cx) {
  WeakEntity<WorkspaceView> weak = cx.weak_handle();
  Element chips = div({.display = Display::Flex, .wrap = true, .gap_x = 6, .gap_y = 6});
  for (size_t k = 0; k < names.size(); ++k) {
    Style look = env_chip_style(theme, 0, 9);
    look.text.line_height = 12;
    Element chip = div(std::move(look), label_text("+ " + std::string(names[k])))
                       .with_id("env-suggest-" + std::to_string(k))
                       .with_hover({.background = word(theme, 4)});
    chip.on_mouse_down(MouseButton::Left,
                       press_updates(weak, true,
                                     [name = std::string(names[k])](WorkspaceView& v, WindowCore&,
                                                                    WorkspaceView::Cx& vcx) {
                                       v.share_detected_env_var(name, vcx);
                                     }));
    chips.child(std::move(chip));
  }
  // With the scroll area's 6 px gap, 12 px to what comes below.
  return div({.display = Display::Flex,
              .direction = FlexDirection::Column,
              .shrink = 0,
              .margin = {0, 0, 6, 0},
              .gap_y = 6},
             text("Detected on This Mac (1-click share):",
                  {.text = {.color = word(theme, 10), .size = 11}}),
             std::move(chips));
}

Element env_empty_state(const Theme& theme) {
  return div({.display = Display::Flex,
              .direction = FlexDirection::Column,
              .shrink = 0,
              .padding = sides_xy(0, 24),
              .gap_y = 4,
              .align = Align::Center},
             text("No shared environment variables configured yet.",
                  {.text = {.color = word(theme, 9), .size = 12}}),
             text("Add a name above or run `wexl env share GITHUB_TOKEN` / "
                  "`wexl env set MY_KEY --from-env`.",
                  {.text = {.color = word(theme, 10), .size = 11}}));
}

}  // namespace

Element render_env_tab(const WorkspaceView& view, const Theme& theme, WindowCore& window,
                       WorkspaceView::Cx& cx) {
  const std::vector<SharedEnvVar>& shared = view.link.snapshot.shared_env;
  // The rows are the scroll area's own children, 6 px apart, and the area clips both ways, so
  // that a frame paints only the rows in view. The detected chips keep 12 px to what follows.
  Element scroll = div({.display = Display::Flex,
                        .direction = FlexDirection::Column,
                        .grow = 1,
                        .shrink = 1,
                        .basis = px(0),
                        .min_height = px(0),
                        .padding = all_sides(16),
                        .gap_y = 6,
                        .overflow_x = Overflow::Hidden,
                        .overflow_y = Overflow::Scroll})
                       .with_id("settings-env-scroll");
  std::vector<std::string_view> names =
      env_suggestions(view.link.snapshot.detected_env_names, shared);
  if (!names.empty()) scroll.child(env_detected_section(theme, names, cx));
  if (shared.empty()) scroll.child(env_empty_state(theme));
  for (size_t i = 0; i < shared.size(); ++i) scroll.child(render_env_row(theme, shared[i], i, cx));

  return div({.display = Display::Flex,
              .direction = FlexDirection::Column,
              .grow = 1,
              .shrink = 1,
              .basis = px(0),
              .min_height = px(0)},
             env_form_card(view, theme, window, cx), std::move(scroll));
}

}  // namespace wexl::ui::settings
