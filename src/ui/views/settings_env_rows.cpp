// One row of the Environment tab's list. The row never sees a value: what it says about one
// comes from the variable's source and whether the daemon holds a value for it.

#include <string>

#include "ui/app/env_form_ops.h"
#include "ui/app/env_scope.h"
#include "ui/assets/brand_icons.h"
#include "ui/views/frame_listeners.h"
#include "ui/views/settings_env.h"
#include "ui/views/view_style.h"

namespace wexl::ui::settings {
namespace {

// What a row says about the value, and the button that gives it one; none where the Mac's own
// value is there to share.
struct EnvPresence {
  // The source this entry describes, matched against the variable's source.
  EnvSource source;
  // Matched against the variable's value_present flag.
  bool present;
  // The status line shown under the name.
  const char* text;
  // The label of the value button, or nullptr when the row gets no value button.
  const char* button;
};

// Holds one entry for each pairing of host_env and keyring_file with a present or missing value. A
// lookup must match both the source and the present flag.
constexpr EnvPresence kEnvPresence[] = {
    {EnvSource::host_env, true, "Mac env · ● Set", nullptr},
    {EnvSource::host_env, false, "Mac env · ○ Unset", "Set value"},
    {EnvSource::keyring_file, true, "Stored (0600) · ●••••••", "Rotate"},
    {EnvSource::keyring_file, false, "Stored (0600) · ○ Missing", "Set value"},
};

// Finds the entry by a linear search. A source missing from the table falls back to entry 1, so
// such a row reads "Mac env · ○ Unset" and gets a "Set value" button.
const EnvPresence& env_presence_of(const SharedEnvVar& var) {
  for (const EnvPresence& p : kEnvPresence) {
    if (p.source == var.source && p.present == var.value_present) return p;
  }
  return kEnvPresence[1];
}

// A press sends the opposite of the state that was drawn, so pressing a checked box sends false.
// The name is captured by value, so the listener does not refer to `var` after this render.
Element env_toggle(const Theme& theme, const SharedEnvVar& var, const std::string& id,
                   WeakEntity<WorkspaceView> weak) {
  Style s = centred_square(18, 4);
  // The minimum width keeps the 18 px box from being squeezed by a long name beside it in the flex
  // row.
  s.min_width = px(18);
  s.border = all_sides(1);
  s.border_color = word(theme, var.enabled ? 11 : 7);
  s.background = word(theme, var.enabled ? 12 : 3);
  s.text = {.color = word(theme, 11), .size = 11};
  Element box = div(s).with_id(id);
  // Only an enabled variable shows the check; a disabled one leaves the box empty.
  if (var.enabled) box.child(text("✓"));
  box.on_mouse_down(MouseButton::Left, press_updates(std::move(weak), true,
                                                     [name = var.name, enabled = !var.enabled](
                                                         WorkspaceView& v, WindowCore&, auto& cx) {
                                                       v.set_env_var_enabled(name, enabled, cx);
                                                     }));
  return box;
}

// The name uses word 8 when the variable is enabled and word 10 when it is not. The status colour
// follows the presence entry: word 13 when a value is present and word 14 when it is not.
Element env_name_and_presence(const Theme& theme, const SharedEnvVar& var,
                              const EnvPresence& presence) {
  // With nowrap and hidden overflow, a long name stays on one line and is clipped.
  Element name = div({.shrink = 0,
                      .min_height = px(0),
                      .overflow_x = Overflow::Hidden,
                      .overflow_y = Overflow::Hidden,
                      .text = {.color = word(theme, var.enabled ? 8 : 10),
                               .size = 12,
                               .line_height = 14,
                               .weight = 600,
                               .nowrap = true}},
                     label_text(var.name));
  Element status = text(
      presence.text,
      {.shrink = 0,
       .min_height = px(0),
       .text = {.color = word(theme, presence.present ? 13 : 14), .size = 11, .line_height = 13}});
  return div({.display = Display::Flex,
              .direction = FlexDirection::Column,
              .min_width = px(0),
              .gap_y = 2},
             std::move(name), std::move(status));
}

}  // namespace

// The chip style shared by a row's value and scope chips and by the tab's detected-name chips.
// Callers choose the background and label words, while the border always uses word 7.
Style env_chip_style(const Theme& theme, size_t background, size_t label) {
  return {.display = Display::Flex,
          .shrink = 0,
          .height = px(22),
          .min_width = px(0),
          .padding = sides_xy(8, 0),
          .align = Align::Center,
          .border = all_sides(1),
          .border_color = word(theme, 7),
          .radius = 4,
          .background = word(theme, background),
          .text = {.color = word(theme, label), .size = 11},
          .cursor = Cursor::PointingHand};
}

// Every control's id ends in the row index, so the first row holds env-toggle-0, env-setval-0,
// env-scope-0 and env-rm-0. The presence entry is looked up once and used for both the status text
// and the value button.
Element render_env_row(const Theme& theme, const SharedEnvVar& var, size_t index,
                       WorkspaceView::Cx& cx) {
  WeakEntity<WorkspaceView> weak = cx.weak_handle();
  const std::string n = std::to_string(index);
  const EnvPresence& presence = env_presence_of(var);

  // The left block grows, and can shrink to 0 width, so a long name is clipped there instead of
  // pushing the actions out of the row.
  Element left = div({.display = Display::Flex,
                      .grow = 1,
                      .shrink = 1,
                      .basis = px(0),
                      .min_width = px(0),
                      .gap_x = 8,
                      .align = Align::Center},
                     env_toggle(theme, var, "env-toggle-" + n, weak),
                     env_name_and_presence(theme, var, presence));

  Element actions = div({.display = Display::Flex,
                         .shrink = 0,
                         .min_width = px(0),
                         .gap_x = 4,
                         .align = Align::Center});
  // The value button appears only when the presence entry has a label. A Mac variable whose value
  // is present gets none.
  if (presence.button) {
    actions.child(div(env_chip_style(theme, 5, 8), text(presence.button))
                      .with_id("env-setval-" + n)
                      .with_hover({.background = word(theme, 6)})
                      .on_mouse_down(MouseButton::Left,
                                     press_updates(weak, true,
                                                   [name = var.name](WorkspaceView& v,
                                                                     WindowCore& window, auto& cx) {
                                                     // The window is passed to begin_env_value along with
                                                     // the variable's name.
                                                     begin_env_value(v, name, window, cx);
                                                   })));
  }
  // The chip shows the current scope's label. A press sends next_env_scope(var.scope), which is
  // computed when the row is drawn, so two presses before the daemon's event both send that same
  // scope.
  actions.child(
      div(env_chip_style(theme, 3, 9), text(std::string(env_scope_label(var.scope))))
          .with_id("env-scope-" + n)
          .with_hover({.background = word(theme, 4)})
          .on_mouse_down(MouseButton::Left,
                         press_updates(weak, true,
                                       [name = var.name, next = next_env_scope(var.scope)](
                                           WorkspaceView& v, WindowCore&, auto& cx) {
                                         v.set_env_var_scope(name, next, cx);
                                       })));
  // The remove button is hooked up through on_remove_press rather than on_mouse_down, and a press
  // sends only the variable's name.
  actions.child(
      div(centred_square(22, 4), icon_svg("icons/x.svg", theme.words[10], 12))
          .with_id("env-rm-" + n)
          .with_hover({.background = word(theme, 5)})
          .on_remove_press(
              MouseButton::Left,
              press_updates(weak, true, [name = var.name](WorkspaceView& v, WindowCore&, auto& cx) {
                v.remove_env_var(name, cx);
              })));

  // Nothing in a row ever shrinks below its content, so no minimum is measured: each one costs a
  // layout of the row more, and the tab lays out every row in every frame.
  return div({.display = Display::Flex,
              .shrink = 0,
              .min_height = px(0),
              .padding = sides_xy(12, 8),
              .gap_x = 8,
              .justify = Justify::SpaceBetween,
              .align = Align::Center,
              .border = all_sides(1),
              .border_color = word(theme, 7),
              .radius = 6,
              .background = word(theme, 0)},
             std::move(left), std::move(actions));
}

}  // namespace wexl::ui::settings
