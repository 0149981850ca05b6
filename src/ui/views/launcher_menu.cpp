// The launcher menu's drawing and listeners.

#include "ui/views/launcher_menu.h"

#include <fmt/format.h>

#include <algorithm>

#include "proto/text.h"
#include "ui/app/text_match.h"
#include "ui/assets/brand_icons.h"
#include "ui/views/frame_listeners.h"
#include "ui/views/view_style.h"

namespace wexl::ui {
namespace {

// Minimum distance in px that launcher_menu_origin keeps between the card and the window's edges.
constexpr float kEdge = 8;
// Shared by the quick terminal button and by rows that have no brand icon.
constexpr const char* kTerminalIcon = "icons/terminal.svg";

// The launcher's location as it was drawn: where its quick terminal starts.
struct Place {
  HostId host;
  std::string dir;
  std::optional<FolderId> folder;
};

// A 26 px square with radius 5 holding a 14.5 px icon in word 9; hovering shades it with word 5.
Element quick_button(std::string id, const char* icon, const Theme& theme) {
  return div(centred_square(26, 5), icon_svg(icon, theme.words[9], 14.5f))
      .with_id(std::move(id))
      .with_hover({.background = word(theme, 5)});
}

Element quick_row(const LauncherMenu& menu, const Theme& theme, const WeakView& weak) {
  // The location is copied out of the menu because the listener runs later and calls
  // close_launcher before using it. A reference into the menu would not serve after the menu has
  // closed.
  Place place{menu.host, menu.dir, menu.folder};
  Element term = quick_button("launcher-quick-term", kTerminalIcon, theme);
  // Every quick action closes the launcher first and then acts. The true argument stops the press
  // from travelling on.
  term.on_mouse_down(MouseButton::Left,
                     press_updates(weak, true, [place](WorkspaceView& v, WindowCore& w, auto& cx) {
                       v.close_launcher(w, cx);
                       v.new_terminal_at(place.host, place.dir, place.folder, cx);
                     }));
  Element split = quick_button("launcher-quick-split", "icons/split-right.svg", theme);
  split.on_mouse_down(MouseButton::Left,
                      press_updates(weak, true, [](WorkspaceView& v, WindowCore& w, auto& cx) {
                        v.close_launcher(w, cx);
                        // Splits whichever session the tab strip has focused, to the right.
                        v.split_session(v.tab_strip.focused(), SplitDirection::right, true, cx);
                      }));
  Element folder = quick_button("launcher-quick-folder", "icons/folder-plus.svg", theme);
  folder.on_mouse_down(MouseButton::Left,
                       press_updates(weak, true, [](WorkspaceView& v, WindowCore& w, auto& cx) {
                         v.close_launcher(w, cx);
                         v.open_folder_picker(w, cx);
                       }));
  Element settings = quick_button("launcher-quick-settings", "icons/settings.svg", theme);
  settings.on_mouse_down(MouseButton::Left,
                         press_updates(weak, true, [](WorkspaceView& v, WindowCore& w, auto& cx) {
                           v.close_launcher(w, cx);
                           // nullopt opens settings without picking a tab, whereas the footer
                           // entry opens the accounts tab.
                           v.show_settings(std::nullopt, w, cx);
                         }));

  // Terminal, split and folder sit on the left. Settings sits on the right, behind a 1 × 16 px
  // divider.
  Element left = div({.display = Display::Flex, .gap_x = 4, .align = Align::Center},
                     std::move(term), std::move(split), std::move(folder));
  Element right =
      div({.display = Display::Flex, .gap_x = 6, .align = Align::Center},
          div({.shrink = 0, .width = px(1), .height = px(16), .background = word(theme, 7)}),
          std::move(settings));
  return div({.display = Display::Flex,
              .shrink = 0,
              .height = px(34),
              .padding = sides_xy(8, 0),
              .justify = Justify::SpaceBetween,
              .align = Align::Center,
              .border = {0, 0, 1, 0},
              .border_color = word(theme, 7)},
             std::move(left), std::move(right));
}

Element search_row(const LauncherMenu& menu, const Theme& theme) {
  // There is no input element. The text shown comes from the query that the key and text-input
  // handlers build up. An empty query shows the placeholder in the dimmer word 10; otherwise the
  // query itself is shown in word 8.
  bool empty = menu.query.empty();
  return div({.display = Display::Flex,
              .shrink = 0,
              .height = px(36),
              .padding = sides_xy(12, 0),
              .align = Align::Center,
              .overflow_x = Overflow::Hidden,
              .overflow_y = Overflow::Hidden,
              .border = {0, 0, 1, 0},
              .border_color = word(theme, 7),
              .text = {.size = 12.5f, .line_height = 16, .nowrap = true}},
             text(empty ? std::string("Search open tabs, agents…") : menu.query,
                  {.text = {.color = word(theme, empty ? 10 : 8)}}));
}

// A 12 px hint in word 10 that never shrinks, so it stays whole when a label is clipped.
Element hint(const char* label, const Theme& theme) {
  return text(label,
              {.shrink = 0, .text = {.color = word(theme, 10), .size = 12, .line_height = 12}});
}

// The left part of a row: its icon and label, clipped.
Element row_title(Element icon, const std::string& label, const Theme& theme) {
  // shrink 1 together with min_width 0 lets the title give up width. A long label is clipped
  // instead of pushing the hint and the star out of the row.
  return div(
      {.display = Display::Flex,
       .shrink = 1,
       .min_width = px(0),
       .gap_x = 10,
       .align = Align::Center,
       .overflow_x = Overflow::Hidden,
       .overflow_y = Overflow::Hidden},
      std::move(icon),
      label_text(
          label,
          {.text = {.color = word(theme, 8), .size = 13, .line_height = 16, .nowrap = true}}));
}

// The right part of a launch row: its hint and its star, which shows while the pointer is over
// the row's hover group `group`.
Element launch_row_end(const WorkspaceView& view, const launcher::LaunchRow& row, size_t i,
                       const std::string& group, const Theme& theme, const WeakView& weak) {
  // The view holds a single starred choice; a row counts as starred when its kind equals that
  // choice.
  StarredSessionChoice kind = starred_kind(row);
  bool starred = view.starred_session == kind;
  Element right = div({.display = Display::Flex, .shrink = 0, .gap_x = 6, .align = Align::Center});
  // A starred row shows ⌘T. An unstarred row without a profile shows ⇧⌘T. An unstarred row with a
  // profile shows no hint.
  if (starred) {
    right.child(hint("⌘T", theme));
  } else if (!row.profile) {
    right.child(hint("⇧⌘T", theme));
  }
  Element star_icon = icon_svg(starred ? "icons/star-filled.svg" : "icons/star.svg",
                               theme.words[starred ? 14 : 10], 13);
  // An unstarred star stays at opacity 0 until the pointer enters the row's hover group. A starred
  // one is always visible, filled, in word 14.
  if (!starred) {
    star_icon.style.opacity = 0;
    star_icon.with_group_hover(group, {.opacity = 1});
  }
  Element star = div(centred_square(22, 4), std::move(star_icon))
                     .with_id(fmt::format("launcher-star-{}", i))
                     .with_hover({.background = word(theme, 4)});
  // The true stops the press so it does not also reach the row's own listener, which activates the
  // entry.
  star.on_mouse_down(MouseButton::Left,
                     press_updates(weak, true, [kind](WorkspaceView& v, WindowCore&, auto& cx) {
                       v.toggle_starred_session(kind, cx);
                     }));
  right.child(std::move(star));
  return right;
}

Element row_element(const WorkspaceView& view, const LauncherEntry& entry, size_t i,
                    bool highlighted, const Theme& theme, const WeakView& weak) {
  // The highlighted row uses word 5 and the rest use word 3. Hover also gives word 5, so a hovered
  // row and the keyboard highlight look alike.
  Element row = div({.display = Display::Flex,
                     .shrink = 0,
                     .height = px(32),
                     .padding = sides_xy(10, 0),
                     .gap_x = 8,
                     .justify = Justify::SpaceBetween,
                     .align = Align::Center,
                     .radius = 6,
                     .background = word(theme, highlighted ? 5 : 3),
                     .cursor = Cursor::PointingHand})
                    .with_id(fmt::format("launcher-row-{}", i))
                    .with_hover({.background = word(theme, 5)});
  Element right;
  // Launch rows get the hint-and-star end and join a hover group named by their index. Every other
  // entry is an open tab: it shows its agent's provider icon or the terminal glyph, and a "Tab"
  // hint.
  if (const auto* launch = std::get_if<launcher::LaunchRow>(&entry)) {
    // The same name goes to launch_row_end and to with_group; if they differed, the star would
    // never show on hover.
    std::string group = fmt::format("launcher-row-grp-{}", i);
    right = launch_row_end(view, *launch, i, group, theme, weak);
    row.with_group(std::move(group));
    Element icon = launch->brand ? render_provider_icon(*launch->brand, theme, 15.5f)
                                 : icon_svg(kTerminalIcon, theme.words[8], 15);
    row.child(row_title(std::move(icon), launch->label, theme));
  } else {
    const auto& tab = std::get<launcher::SessionRow>(entry);
    const auto* agent = std::get_if<session_kind::Agent>(&tab.kind);
    Element icon = agent
                       ? render_provider_icon(ProviderBrand::for_agent(agent->agent_cli), theme, 15)
                       : icon_svg(kTerminalIcon, theme.words[8], 15);
    row.child(row_title(std::move(icon), tab.title, theme));
    right = hint("Tab", theme);
  }
  row.child(std::move(right));
  // The entry is copied into the listener, so a press does not depend on the rows vector of this
  // render.
  row.on_mouse_down(MouseButton::Left,
                    press_updates(weak, true, [entry](WorkspaceView& v, WindowCore& w, auto& cx) {
                      v.activate_launcher_entry(entry, w, cx);
                    }));
  return row;
}

Element row_list(const WorkspaceView& view, const std::vector<LauncherEntry>& rows, size_t selected,
                 const Theme& theme, const WeakView& weak) {
  // Grows up to 264 px, then scrolls vertically.
  Element list = div({.display = Display::Flex,
                      .direction = FlexDirection::Column,
                      .shrink = 1,
                      .max_height = px(264),
                      .padding = all_sides(6),
                      .gap_y = 2,
                      .overflow_x = Overflow::Hidden,
                      .overflow_y = Overflow::Scroll})
                     .with_id("launcher-menu-list");
  // With no rows, the list holds only the message, and nothing is highlighted.
  if (rows.empty()) {
    list.child(text("No matching tabs or agents",
                    {.padding = sides_xy(10, 8),
                     .text = {.color = word(theme, 10), .size = 12, .line_height = 16}}));
    return list;
  }
  // Clamps a selection that lies past the end: with 3 rows and selected 7, row 2 is highlighted.
  // rows.size() - 1 cannot wrap here because the list is not empty.
  size_t highlighted = std::min(selected, rows.size() - 1);
  for (size_t i = 0; i < rows.size(); ++i) {
    list.child(row_element(view, rows[i], i, i == highlighted, theme, weak));
  }
  return list;
}

Element footer(const Theme& theme, const WeakView& weak) {
  Element account =
      div({.display = Display::Flex,
           .height = px(30),
           .padding = sides_xy(10, 0),
           .gap_x = 10,
           .align = Align::Center,
           .radius = 6,
           .text = {.color = word(theme, 9), .size = 12.5f, .line_height = 16},
           .cursor = Cursor::PointingHand},
          icon_svg("icons/settings.svg", theme.words[9], 14.5f), text("Account settings…"))
          .with_id("launcher-account-settings")
          .with_hover({.background = word(theme, 5), .text_color = word(theme, 8)});
  account.on_mouse_down(MouseButton::Left,
                        press_updates(weak, true, [](WorkspaceView& v, WindowCore& w, auto& cx) {
                          v.close_launcher(w, cx);
                          // Opens settings directly on the accounts tab.
                          v.show_settings(SettingsTab::accounts, w, cx);
                        }));
  return div({.shrink = 0,
              .padding = all_sides(6),
              .border = {1, 0, 0, 0},
              .border_color = word(theme, 7)},
             std::move(account));
}

// Paste into the query: one line, without the blanks around it.
std::string pasted_query_text(std::string_view clip) {
  std::string out;
  // Blanks are trimmed from the ends first, then NULs and line breaks are dropped from the middle.
  // So "  ab\ncd  " becomes "abcd".
  for (char c : text::trim(clip)) {
    if (c != '\0' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

}  // namespace

Point launcher_menu_origin(Point anchor, size_t rows, float width, float height) {
  // Estimated card height: 34 px per row, counting at most 8 rows, plus 112 px for the fixed
  // parts, capped at 380. With 3 rows that is 3·34+112 = 214; with 10 rows 8·34+112 = 384, which
  // caps to 380.
  float assumed = std::min(static_cast<float>(std::min<size_t>(rows, 8)) * 34 + 112, 380.0f);
  // Taking the max with kEdge keeps each upper bound at or above kEdge, so std::clamp gets lo ≤ hi
  // even in a window smaller than the card. The card then sits 8 px in and overflows.
  float max_x = std::max(width - kLauncherWidth - kEdge, kEdge);
  float max_y = std::max(height - assumed - kEdge, kEdge);
  // Example: a 1280 × 820 window, 3 rows and the anchor at (1200, 700). max_x = 1280−286−8 = 986
  // and max_y = 820−214−8 = 598, so the card goes to (986, 598).
  return {std::clamp(anchor.x, kEdge, max_x), std::clamp(anchor.y, kEdge, max_y)};
}

bool handle_launcher_key(WorkspaceView& view, const KeyEvent& key, WindowCore& window,
                         WorkspaceView::Cx& cx) {
  // With no launcher open, no key is handled here.
  const LauncherMenu* menu = view.overlays.get<LauncherMenu>();
  if (!menu) return false;
  const Modifiers& m = key.modifiers;
  // With the platform modifier, only V (paste) is taken. Other platform chords, and a paste when
  // the clipboard has no text, travel on to the window.
  if (m.platform) {
    if (key.key != "v") return false;
    std::optional<std::string> clip = window.read_clipboard_text();
    if (!clip) return false;
    view.set_launcher_query(menu->query + pasted_query_text(*clip), cx);
    return true;
  }
  // Control chords always travel on to the window.
  if (m.control) return false;

  // Fetched fresh, so moves and Enter work on the rows as currently filtered.
  const std::vector<LauncherEntry> rows = view.launcher_entries();
  const size_t n = rows.size();
  // Up and Shift+Tab move up; Tab and Down move down. Shift+Down is neither, so it falls through.
  const bool up = key.key == "up" || (key.key == "tab" && m.shift);
  const bool down = (key.key == "tab" && !m.shift) || (key.key == "down" && !m.shift);
  if (up || down) {
    // Adding n−1 modulo n steps back without going below zero. With 4 rows, Up from 0 gives 3 and
    // Down from 3 gives 0. Navigation keys are consumed even when there are no rows.
    if (n > 0) view.set_launcher_selection((menu->selected + (up ? n - 1 : 1)) % n, cx);
    return true;
  }
  if (key.key == "backspace") {
    std::string query = menu->query;
    // Backspace is always consumed, and the query is set again even if popping left it unchanged.
    palette::pop_code_point(query);
    view.set_launcher_query(std::move(query), cx);
    return true;
  }
  if (key.key == "enter") {
    // Clamped the same way row_list clamps its highlight, so Enter activates the row drawn
    // highlighted.
    if (n > 0) view.activate_launcher_entry(rows[std::min(menu->selected, n - 1)], window, cx);
    return true;
  }
  // Any other key that yields printable text is appended to the query; keys that yield none return
  // false.
  if (auto typed = palette::keystroke_printable_text(key)) {
    view.set_launcher_query(menu->query + *typed, cx);
    return true;
  }
  return false;
}

Element render_launcher_menu(const WorkspaceView& view, const Theme& theme, float width,
                             float height, WorkspaceView::Cx& cx) {
  // Dereferenced without a check, so this must only be called while a LauncherMenu overlay exists.
  const LauncherMenu& menu = *view.overlays.get<LauncherMenu>();
  WeakView weak = cx.weak_handle();
  std::vector<LauncherEntry> rows = view.launcher_entries();
  // The origin is computed from the same rows the list draws, so the height estimate follows the
  // filter.
  Point at = launcher_menu_origin(menu.origin, rows.size(), width, height);

  // Placed absolutely inside the full-window backdrop, with top and left taken from the clamped
  // origin and right and bottom left auto.
  Element card = div({.display = Display::Flex,
                      .direction = FlexDirection::Column,
                      .width = px(kLauncherWidth),
                      .position = Position::Absolute,
                      .inset = {px(at.y), auto_len(), auto_len(), px(at.x)},
                      .overflow_x = Overflow::Hidden,
                      .overflow_y = Overflow::Hidden,
                      .border = all_sides(1),
                      .border_color = word(theme, 7),
                      .radius = 10,
                      .background = word(theme, 3)},
                     search_row(menu, theme), quick_row(menu, theme, weak),
                     row_list(view, rows, menu.selected, theme, weak), footer(theme, weak))
                     .with_id("launcher-menu-card")
                     .track_focus(view.launcher_focus);
  card.on_key_down(key_updates(weak, handle_launcher_key));
  // Typed text is appended only if the launcher is still open when the event is handled.
  card.on_text_input(text_updates(weak, [](WorkspaceView& v, const std::string& typed, auto& vcx) {
    if (const LauncherMenu* open = v.overlays.get<LauncherMenu>()) {
      v.set_launcher_query(open->query + typed, vcx);
    }
  }));
  // The card stops its own presses so they never reach the backdrop, whose listeners would close
  // the launcher.
  card.on_mouse_down(MouseButton::Left, press_stops());
  card.on_mouse_down(MouseButton::Right, press_stops());

  Element backdrop =
      div({.position = Position::Absolute, .inset = {px(0), px(0), px(0), px(0)}}, std::move(card))
          .with_id("launcher-menu-backdrop");
  // The backdrop covers the whole window, so any left or right press outside the card closes the
  // launcher. These presses are not stopped (false).
  auto close = [](WorkspaceView& v, WindowCore& w, auto& cx) { v.close_launcher(w, cx); };
  backdrop.on_mouse_down(MouseButton::Left, press_updates(weak, false, close));
  backdrop.on_mouse_down(MouseButton::Right, press_updates(weak, false, close));
  return backdrop;
}

}  // namespace wexl::ui
