// The settings modal's frame: a 640 px card centred over the dimmed window.

#include "ui/views/settings_modal.h"

#include <fmt/format.h>

#include <string_view>

#include "ui/assets/brand_icons.h"
#include "ui/views/frame_listeners.h"
#include "ui/views/settings_tabs.h"
#include "ui/views/view_style.h"

namespace wexl::ui::settings {
namespace {

// A tab of the bar and its element id; the label comes from tab_label on every frame, because two
// labels carry live counts.
struct TabRow {
  SettingsTab tab;
  const char* id;
};

// The bar's buttons, left to right.
constexpr TabRow kTabs[] = {
    {SettingsTab::accounts, "set-tab-accounts"},
    {SettingsTab::targets, "set-tab-targets"},
    {SettingsTab::environment, "set-tab-env"},
    {SettingsTab::general, "set-tab-general"},
};

// A zero count gives the bare name; counted("Targets", 3) gives "Targets · 3".
std::string counted(std::string_view name, size_t count) {
  if (count == 0) return std::string(name);
  return fmt::format("{} · {}", name, count);
}

Element header(const Theme& theme, WeakView weak) {
  Element title =
      div({.display = Display::Flex, .gap_x = 8, .align = Align::Center},
          text("Settings",
               {.text = {.color = word(theme, 8), .size = 14, .line_height = 16, .weight = 600}}),
          text("⌘,", {.text = {.color = word(theme, 10), .size = 12, .line_height = 12}}));
  // The close button runs CloseSettings through press_runs, the same window operation a press on
  // the backdrop runs.
  Element close = div(centred_square(24, 5), icon_svg("icons/x.svg", theme.words[9], 13.5f))
                      .with_id("btn-close-settings")
                      .with_hover({.background = word(theme, 4)});
  close.on_mouse_down(MouseButton::Left,
                      press_runs(weak, true, WindowAction{.op = WindowOp::CloseSettings}));
  return div({.display = Display::Flex,
              .shrink = 0,
              .height = px(40),
              .padding = sides_xy(16, 0),
              .justify = Justify::SpaceBetween,
              .align = Align::Center,
              .border = {0, 0, 1, 0},
              .border_color = word(theme, 7)},
             std::move(title), std::move(close));
}

Element tab_bar(const WorkspaceView& view, const Theme& theme, WeakView weak) {
  Element bar = div({.display = Display::Flex,
                     .shrink = 0,
                     .padding = sides_xy(16, 8),
                     .gap_x = 4,
                     .align = Align::Center,
                     .border = {0, 0, 1, 0},
                     .border_color = word(theme, 7),
                     .background = word(theme, 2)});
  for (const TabRow& row : kTabs) {
    // The active tab is read from view.settings.tab on every frame, so the highlight follows
    // select_settings_tab without state of its own.
    const bool active = view.settings.tab == row.tab;
    Element button = div({.display = Display::Flex,
                          .height = px(26),
                          .padding = sides_xy(12, 0),
                          .justify = Justify::Center,
                          .align = Align::Center,
                          .radius = 5,
                          .background = word(theme, active ? 6 : 2),
                          .text = {.color = word(theme, active ? 8 : 9),
                                   .size = 12,
                                   .line_height = 14,
                                   .weight = active ? 600 : 400},
                          .cursor = Cursor::PointingHand},
                         text(tab_label(row.tab, view)))
                         .with_id(row.id)
                         .with_hover({.background = word(theme, active ? 6 : 4)});
    button.on_mouse_down(MouseButton::Left,
                         [weak, tab = row.tab](const MouseEvent&, EventContext& ev) {
                           // Stopped so the card's press listener, which focuses the modal, does
                           // not also run for the same press.
                           ev.stop_propagation();
                           if (auto v = weak.upgrade()) {
                             v->update([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
                               w.select_settings_tab(tab, ev.window(), cx);
                             });
                           }
                         });
    bar.child(std::move(button));
  }
  return bar;
}

// The colour is chosen by is_error; the line is drawn only while a status is set.
Element status_line(const SettingsStatus& status, const Theme& theme) {
  return div({.shrink = 0,
              .padding = sides_xy(16, 6),
              .border = {0, 0, 1, 0},
              .border_color = word(theme, 7),
              .background = word(theme, 0)},
             status_text(status.text, {.text = {.color = word(theme, status.is_error ? 15 : 13),
                                                .size = 12,
                                                .line_height = 14}}))
      .with_id("settings-status");
}

// Only the active tab's renderer runs, so the lists of the others are not walked.
Element active_tab(const WorkspaceView& view, const Theme& theme, WindowCore& window,
                   WorkspaceView::Cx& cx) {
  // Each of the four tabs has a case; the empty div after the switch is returned only for a value
  // outside the enum.
  switch (view.settings.tab) {
    case SettingsTab::accounts:
      return render_accounts_tab(view, theme, window, cx);
    case SettingsTab::targets:
      return render_targets_tab(view, theme, window, cx);
    case SettingsTab::environment:
      return render_env_tab(view, theme, window, cx);
    case SettingsTab::general:
      // General gets only the two appearance values and no window, since it has no text fields.
      return render_general_tab(view.appearance.theme_mode, theme, cx,
                                view.appearance.terminal_font_size);
  }
  return div();
}

}  // namespace

std::string tab_label(SettingsTab tab, const WorkspaceView& view) {
  switch (tab) {
    case SettingsTab::accounts:
      return "Accounts";
    case SettingsTab::targets:
      return counted("Targets", view.link.snapshot.targets.size());
    case SettingsTab::environment:
      return counted("Environment", view.link.snapshot.shared_env.size());
    case SettingsTab::general:
      return "General";
  }
  return {};
}

bool card_passes_key(const KeyEvent& key) {
  // Only single characters pass, so named keys such as "enter" are stopped. Shift is not checked,
  // so ⌘L passes as well as ⇧⌘L. For example, ⌘= passes on to the window, while ⌘V and a plain "q"
  // are stopped.
  static constexpr std::string_view kPassing = "+,-0=_lq";
  return key.modifiers.platform && key.key.size() == 1 &&
         kPassing.find(key.key[0]) != std::string_view::npos;
}

Element render_settings_modal(const WorkspaceView& view, const Theme& theme, WindowCore& window,
                              WorkspaceView::Cx& cx) {
  WeakView weak = cx.weak_handle();
  // The General tab sizes the card to its content; the other tabs get a fixed 540 px, which gives
  // their scrolling lists a bounded height.
  const bool general = view.settings.tab == SettingsTab::general;

  Element card = div({.display = Display::Flex,
                      .direction = FlexDirection::Column,
                      .width = px(640),
                      .height = general ? auto_len() : px(540),
                      .overflow_x = Overflow::Hidden,
                      .overflow_y = Overflow::Hidden,
                      .border = all_sides(1),
                      .border_color = word(theme, 7),
                      .radius = 8,
                      .background = word(theme, 3)},
                     header(theme, weak), tab_bar(view, theme, weak))
                     .with_id("settings-modal")
                     .track_focus(view.settings.modal_focus);
  // The status line goes between the tab bar and the tab's content, and only while a status is
  // set.
  if (view.settings.status) card.child(status_line(*view.settings.status, theme));
  card.child(active_tab(view, theme, window, cx));

  // A press that no child stopped focuses the modal, which takes the focus away from any text
  // field.
  card.on_mouse_down(MouseButton::Left, [weak](const MouseEvent&, EventContext& ev) {
    ev.stop_propagation();  // the backdrop never sees a press inside the card
    if (auto v = weak.upgrade()) {
      v->update([&](WorkspaceView& w, WorkspaceView::Cx& vcx) {
        w.focus_on(FocusTarget::SettingsModal, ev.window());
        vcx.notify();
      });
    }
  });
  // Text fields stop their own keys, so this catches keys while the modal or a non-field child has
  // the focus; everything but the passing shortcuts stops here, so no window shortcut acts behind
  // the modal.
  card.on_key_down([](const KeyEvent& key, EventContext& ev) {
    if (!card_passes_key(key)) ev.stop_propagation();
  });

  // An absolute overlay on all four sides, dimmed, with the card centred in it.
  Element backdrop = div({.display = Display::Flex,
                          .justify = Justify::Center,
                          .align = Align::Center,
                          .position = Position::Absolute,
                          .inset = {px(0), px(0), px(0), px(0)},
                          .background = rgba(theme.words[17])},
                         std::move(card))
                         .with_id("settings-backdrop");
  // Only presses outside the card reach here, because the card stops its own; each one closes the
  // settings.
  backdrop.on_mouse_down(MouseButton::Left,
                         press_runs(weak, false, WindowAction{.op = WindowOp::CloseSettings}));
  return backdrop;
}

}  // namespace wexl::ui::settings
