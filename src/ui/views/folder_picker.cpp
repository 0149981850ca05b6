// The folder picker's frame: a 600 × 510 card centred over the dimmed window. The filter input
// is a drawn imitation of a text field: the keys reach the picker through the focus the
// backdrop tracks, and the caret always stands at the end of what is typed.

#include "ui/views/folder_picker.h"

#include <fmt/format.h>

#include "ui/app/picker_rows.h"
#include "ui/assets/brand_icons.h"
#include "ui/views/frame_listeners.h"
#include "ui/views/picker_sections.h"
#include "ui/views/view_style.h"

namespace wexl::ui {
namespace {

// Shown while nothing is typed and the list is not of hosts.
constexpr const char* kSearchPlaceholder =
    "Search recent & folders, or type a path (/mnt/nvme, ~/Code)…";

// The text colour is palette word 10 while the query is empty and 8 once something is typed; the
// placeholder or the query follows the search icon.
Element filter_input(const WorkspaceView& view, const Theme& theme, bool host_list) {
  const std::string& typed = view.folder_picker.query;
  Element input = div({.display = Display::Flex,
                       .height = px(34),
                       .padding = sides_xy(12, 0),
                       .gap_x = 8,
                       .align = Align::Center,
                       .overflow_x = Overflow::Hidden,
                       .overflow_y = Overflow::Hidden,
                       .border = all_sides(1),
                       .border_color = word(theme, 11),
                       .radius = 7,
                       .background = word(theme, 0),
                       .text = {.color = word(theme, typed.empty() ? 10 : 8),
                                .size = 12,
                                .line_height = 14,
                                .nowrap = true},
                       .cursor = Cursor::IBeam},
                      icon_svg("icons/search.svg", theme.words[11], 13.5f))
                      .with_id("picker-filter-input");
  if (typed.empty()) {
    // When no brand is chosen, the host-list placeholder names the Local brand by its label().
    ProviderBrand provider = view.folder_picker.brand.value_or(ProviderBrand::Local);
    // While the query is empty the caret stands before the placeholder; once text is typed the
    // caret follows it, so it always marks the end of the query.
    input.child(text_caret(theme, false));
    input.child(text(host_list ? fmt::format("Filter {} hosts or pick one below…", provider.label())
                               : std::string(kSearchPlaceholder)));
  } else {
    // shrink 0 keeps the typed text at its full width, and the input clips whatever passes its
    // edge instead of squeezing the text.
    input.child(text(typed, {.shrink = 0}));
    input.child(text_caret(theme, true));
  }
  return input;
}

// Opens the system folder dialog; the press is stopped so the card does not refocus the filter and
// the backdrop does not close the picker under it.
Element finder_button(const Theme& theme, WeakView weak) {
  return div({.display = Display::Flex,
              .height = px(26),
              .padding = sides_xy(10, 0),
              .gap_x = 6,
              .align = Align::Center,
              .border = all_sides(1),
              .border_color = word(theme, 7),
              .radius = 6,
              .background = word(theme, 0),
              .text = {.color = word(theme, 9), .size = 12, .line_height = 12},
              .cursor = Cursor::PointingHand},
             icon_svg("icons/folder.svg", theme.words[9], 12.5f), text("Finder…"))
      .with_id("btn-native-mac-picker")
      .with_hover({.background = word(theme, 4), .text_color = word(theme, 8)})
      .on_mouse_down(MouseButton::Left,
                     press_updates(std::move(weak), true,
                                   [](WorkspaceView& v, WindowCore& window, WorkspaceView::Cx& cx) {
                                     v.choose_folder_with_system_dialog(window, cx);
                                   }));
}

// Closes the picker and stops the press, so the backdrop's close listener does not run a second
// time.
Element close_button(const Theme& theme, WeakView weak) {
  return div(centred_square(26, 5), icon_svg("icons/x.svg", theme.words[9], 13.5f))
      .with_id("btn-picker-close")
      .with_hover({.background = word(theme, 5)})
      .on_mouse_down(MouseButton::Left,
                     press_updates(std::move(weak), true,
                                   [](WorkspaceView& v, WindowCore& window, WorkspaceView::Cx& cx) {
                                     v.close_folder_picker(window, cx);
                                   }));
}

// Stacks the 42 px title row and its two buttons over the filter section, under a bottom rule that
// separates them from the provider row.
Element header(const WorkspaceView& view, const Theme& theme, bool host_list,
               const WeakView& weak) {
  Element title_row =
      div({.display = Display::Flex,
           .height = px(42),
           .padding = sides_xy(16, 0),
           .justify = Justify::SpaceBetween,
           .align = Align::Center},
          text("Open Project Folder",
               {.text = {.color = word(theme, 8), .size = 14, .line_height = 18, .weight = 600}}),
          div({.display = Display::Flex, .gap_x = 6, .align = Align::Center},
              finder_button(theme, weak), close_button(theme, weak)));
  Element filter_section = div({.padding = {0, 14, 12, 14}}, filter_input(view, theme, host_list));
  return div({.display = Display::Flex,
              .direction = FlexDirection::Column,
              .border = {0, 0, 1, 0},
              .border_color = word(theme, 7)},
             std::move(title_row), std::move(filter_section));
}

}  // namespace

Element render_folder_picker(const WorkspaceView& view, const Theme& theme,
                             const WindowCore& window, WorkspaceView::Cx& cx) {
  WeakView weak = cx.weak_handle();
  // Decided once: the placeholder, the sections and the keys all follow this one value.
  const bool host_list = palette::host_list_visible(palette::picker_inputs(view));

  // Overflow is clipped on both axes, so whatever the header, provider row and folder list cannot
  // fit is cut at the card's edge.
  Element card =
      div({.display = Display::Flex,
           .direction = FlexDirection::Column,
           .width = px(600),
           .height = px(510),
           .overflow_x = Overflow::Hidden,
           .overflow_y = Overflow::Hidden,
           .border = all_sides(1),
           .border_color = word(theme, 7),
           .radius = 12,
           .background = word(theme, 3)},
          header(view, theme, host_list, weak))
          .with_id("folder-picker-card")
          .on_mouse_down(
              MouseButton::Left,
              press_updates(weak, true,
                            [](WorkspaceView& v, WindowCore& window, WorkspaceView::Cx& cx) {
                              // Any press in the card returns the focus to filter_focus, which the
                              // backdrop tracks, so typing keeps reaching the picker after a
                              // click; notify redraws, and the stop keeps the backdrop from
                              // closing the picker.
                              window.focus(v.folder_picker.filter_focus);
                              cx.notify();
                            }));
  // Below the header come the provider row and then the folder list, which gets the same host_list
  // value and the window for its scroll position.
  card.child(render_picker_providers(view, theme, weak));
  card.child(render_picker_folder_list(view, theme, weak, host_list, window));

  // The backdrop tracks filter_focus, not the drawn input, so the key and text listeners below
  // receive typing while the picker is open.
  Element backdrop = div({.display = Display::Flex,
                          .justify = Justify::Center,
                          .align = Align::Center,
                          .position = Position::Absolute,
                          .inset = {px(0), px(0), px(0), px(0)},
                          .background = rgba(theme.words[17])},
                         std::move(card))
                         .with_id("folder-picker-backdrop")
                         .track_focus(view.folder_picker.filter_focus);
  // A press outside the card closes the picker and is left to propagate.
  backdrop.on_mouse_down(
      MouseButton::Left,
      press_updates(weak, false, [](WorkspaceView& v, WindowCore& window, WorkspaceView::Cx& cx) {
        v.close_folder_picker(window, cx);
      }));
  // picker_key_down returns whether it used the key, and only then is the key stopped, so keys it
  // ignores travel on to outer listeners.
  backdrop.on_key_down([weak](const KeyEvent& key, EventContext& ec) {
    auto strong = weak.upgrade();
    // Once the view is gone, the key is neither handled nor stopped.
    if (!strong) return;
    bool consumed = strong->update([&](WorkspaceView& v, WorkspaceView::Cx& cx) {
      return v.picker_key_down(key, ec.window(), cx);
    });
    if (consumed) ec.stop_propagation();
  });
  // Committed text, stripped of control characters, is appended through picker_type_text;
  // text_updates stops every text event here, even one left empty after stripping.
  backdrop.on_text_input(
      text_updates(weak, [](WorkspaceView& v, const std::string& typed, WorkspaceView::Cx& vcx) {
        v.picker_type_text(typed, vcx);
      }));
  return backdrop;
}

}  // namespace wexl::ui
