// The delete-project confirmation: a 388 px card centred over the dimmed window.

#include "ui/views/delete_project_dialog.h"

#include <fmt/format.h>

#include <cstdlib>
#include <string_view>

#include "proto/utf8.h"
#include "ui/assets/brand_icons.h"
#include "ui/views/frame_listeners.h"
#include "ui/views/view_style.h"

namespace wexl::ui {
namespace {

// Remove's own colours, the same in every theme of a variant.
constexpr uint32_t kRemoveDark = 0x2B1418, kRemoveDarkHover = 0x3B181E;
// The light pair is used when theme.dark is false, and each Hover value is Remove's background
// only while the pointer is over it.
constexpr uint32_t kRemoveLight = 0xFEF2F2, kRemoveLightHover = 0xFEE2E2;

// Copies HOME, or gives none when it is unset; a set but empty HOME becomes an empty string, which
// shorten_home_path then leaves unused.
std::optional<std::string> home_from_env() {
  const char* home = std::getenv("HOME");
  if (!home) return std::nullopt;
  return std::string(home);
}

// Keeps the caller's colours in `style` and overwrites only shape, size, text size and cursor, so
// Cancel and Remove differ only in colour.
Element dialog_button(std::string id, std::string label, Style style, HoverStyle hover) {
  style.display = Display::Flex;
  style.justify = Justify::Center;
  style.align = Align::Center;
  style.height = px(28);
  style.padding = sides_xy(12, 0);
  style.radius = 5;
  style.border = all_sides(1);
  style.text.size = 12;
  style.text.line_height = 12;
  style.cursor = Cursor::PointingHand;
  return div(std::move(style), text(std::move(label))).with_id(std::move(id)).with_hover(hover);
}

}  // namespace

std::string shorten_home_path(const std::string& path, const HostId& host,
                              const std::optional<std::string>& home) {
  // The path comes back unchanged for any host other than the local one, or when HOME is missing
  // or not valid UTF-8.
  if (host != local_host_id() || !home || !is_valid_utf8(*home)) return path;
  std::string_view h = *home;
  while (!h.empty() && h.back() == '/') h.remove_suffix(1);
  // Trailing slashes are dropped first, so "/home/alice/" compares as "/home/alice", and a HOME of
  // "/" empties to nothing and shortens nothing.
  if (h.empty() || !path.starts_with(h)) return path;
  std::string_view rest = std::string_view(path).substr(h.size());
  // What follows the home prefix must be empty or start a new component; "/home/alice2/x" under
  // HOME "/home/alice" leaves "2/x" and is kept whole.
  if (!rest.empty() && rest.front() != '/') return path;
  // "/home/alice" becomes "~", and "/home/alice/src/app" becomes "~/src/app".
  return fmt::format("~{}", rest);
}

// Zero sessions leaves out the closing clause and one uses the singular; any other count is
// formatted in, so 3 gives "closes its 3 open sessions".
std::string delete_project_description(size_t sessions) {
  if (sessions == 0) {
    return "Removes this folder from your Projects sidebar. Files on disk are never modified.";
  }
  if (sessions == 1) {
    return "Removes this folder from your Projects sidebar and closes its 1 open session. Files "
           "on disk are never modified.";
  }
  return fmt::format(
      "Removes this folder from your Projects sidebar and closes its {} open sessions. Files on "
      "disk are never modified.",
      sessions);
}

bool confirms_delete(const KeyEvent& key) {
  const Modifiers& m = key.modifiers;
  // The key is compared by its name "enter", and modifier flags other than the three tested are
  // ignored.
  return key.key == "enter" && !m.control && !m.alt && !m.platform;
}

Element render_delete_project_modal(const WorkspaceView& view, const Theme& theme,
                                    WorkspaceView::Cx& cx) {
  // Must only run while the overlays hold a PendingProjectDelete, since the lookup result is
  // dereferenced without a check.
  const PendingProjectDelete& pending = *view.overlays.get<PendingProjectDelete>();
  const auto& w = theme.words;
  WeakView weak = cx.weak_handle();

  // The name label may shrink to zero width and clips on one line, so a long project name cannot
  // widen the fixed-width card.
  Element header = div(
      {.display = Display::Flex, .padding = {14, 16, 8, 16}, .gap_x = 8, .align = Align::Center},
      icon_svg("icons/trash.svg", w[15], 15),
      label_text(
          fmt::format("Remove \"{}\"?", pending.name),
          {.grow = 1,
           .min_width = px(0),
           .overflow_x = Overflow::Hidden,
           .text = {
               .color = rgb(w[8]), .size = 14, .line_height = 18, .weight = 600, .nowrap = true}}));

  // The description counts the pending delete's session ids; the path under it is shortened, set
  // in Menlo on one line and clipped when too long.
  Element body = div({.display = Display::Flex,
                      .direction = FlexDirection::Column,
                      .padding = {0, 16, 12, 16},
                      .gap_y = 6},
                     text(delete_project_description(pending.session_ids.size()),
                          {.text = {.color = rgb(w[9]), .size = 12.5f, .line_height = 18}})
                         .with_id("delete-project-description"),
                     label_text(shorten_home_path(pending.path, pending.host, home_from_env()),
                                {.overflow_x = Overflow::Hidden,
                                 .text = {.color = rgb(w[10]),
                                          .size = 11,
                                          .line_height = 14,
                                          .family = "Menlo",
                                          .nowrap = true}})
                         .with_id("delete-project-path"));

  Element cancel = dialog_button(
      "btn-cancel-delete-project", "Cancel",
      {.border_color = rgb(w[7]), .background = rgb(w[0]), .text = {.color = rgb(w[9])}},
      {.background = rgb(w[4])});
  // Cancel drops the pending delete and stops the press, so the press never reaches the card or
  // the backdrop behind it.
  cancel.on_mouse_down(MouseButton::Left,
                       press_runs(weak, true, WindowAction{.op = WindowOp::DropPendingDelete}));
  Element remove =
      dialog_button("btn-confirm-delete-project", "Remove",
                    {.border_color = rgb(w[15]),
                     .background = rgb(theme.dark ? kRemoveDark : kRemoveLight),
                     .text = {.color = rgb(w[15]), .weight = 600}},
                    {.background = rgb(theme.dark ? kRemoveDarkHover : kRemoveLightHover)});
  // Remove runs DeleteProject and also stops the press; its fill comes from the kRemove constants
  // by theme.dark, not from the palette.
  remove.on_remove_press(MouseButton::Left,
                         press_runs(weak, true, WindowAction{.op = WindowOp::DeleteProject}));

  // The buttons sit at the right end, Cancel before Remove, under a 1 px top rule.
  Element footer = div({.display = Display::Flex,
                        .padding = {10, 16, 10, 16},
                        .gap_x = 8,
                        .justify = Justify::End,
                        .align = Align::Center,
                        .border = {1, 0, 0, 0},
                        .border_color = rgb(w[7])},
                       std::move(cancel), std::move(remove));

  Element card = div({.display = Display::Flex,
                      .direction = FlexDirection::Column,
                      .width = px(388),
                      .border = all_sides(1),
                      .border_color = rgb(w[7]),
                      .radius = 10,
                      .background = rgb(w[3])},
                     std::move(header), std::move(body), std::move(footer))
                     .with_id("confirm-delete-project-modal")
                     .track_focus(view.delete_confirm_focus);
  // The card tracks delete_confirm_focus, so keys reach this listener while the card has the
  // focus; Enter runs DeleteProject and stops there, and any other key gets nullopt and travels
  // on.
  card.on_key_down(key_runs(weak, [](const WorkspaceView&, const KeyEvent& key) {
    return confirms_delete(key) ? std::optional(WindowAction{.op = WindowOp::DeleteProject})
                                : std::nullopt;
  }));
  // Presses inside the card stop here; otherwise they would bubble to the backdrop and cancel the
  // delete.
  card.on_mouse_down(MouseButton::Left, press_stops());

  // Placed absolutely with all insets at zero, the backdrop covers the whole window and centres
  // the card in it.
  Element backdrop = div({.display = Display::Flex,
                          .justify = Justify::Center,
                          .align = Align::Center,
                          .position = Position::Absolute,
                          .inset = {px(0), px(0), px(0), px(0)},
                          .background = rgba(w[17])},
                         std::move(card))
                         .with_id("delete-project-backdrop");
  // A press on the dimmed area outside the card cancels the delete and is not stopped, so outer
  // listeners still see it.
  backdrop.on_mouse_down(MouseButton::Left,
                         press_runs(weak, false, WindowAction{.op = WindowOp::DropPendingDelete}));
  return backdrop;
}

}  // namespace wexl::ui
