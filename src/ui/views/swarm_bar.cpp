// The peer message bar's drawing and listeners.

#include "ui/views/swarm_bar.h"

#include "proto/text.h"
#include "ui/app/text_match.h"
#include "ui/assets/brand_icons.h"
#include "ui/views/frame_listeners.h"
#include "ui/views/view_style.h"

namespace wexl::ui {
namespace {

// The look the chip, the toggle and Send share: 24 px high, rounded, bordered, 12 px text.
Style control(const Theme& theme, float padding, uint32_t background) {
  return {.display = Display::Flex,
          .shrink = 0,
          .height = px(24),
          .padding = sides_xy(padding, 0),
          .gap_x = 4,
          .justify = Justify::Center,
          .align = Align::Center,
          .border = all_sides(1),
          .border_color = word(theme, 7),
          .radius = 5,
          .background = rgb(background),
          .text = {.size = 12, .line_height = 12, .nowrap = true},
          .cursor = Cursor::PointingHand};
}

// Steps once with text::next_char and checks that the whole key was consumed. "v" gives true,
// "tab" and "enter" give false, and an empty key gives false, which separates character keys from
// named ones.
bool is_one_character(std::string_view key) {
  if (key.empty()) return false;
  size_t i = 0;
  text::next_char(key, i);
  return i == key.size();
}

// The draft row has a zero minimum width and hidden overflow, and its text does not shrink. A long
// draft is therefore clipped rather than squeezed, and the row can narrow below its text width.
Element draft_text(const PeerBar& bar, const Theme& theme, bool focused) {
  Element row = div({.display = Display::Flex,
                     .grow = 1,
                     .shrink = 1,
                     .basis = px(0),
                     .min_width = px(0),
                     .align = Align::Center,
                     .overflow_x = Overflow::Hidden,
                     .overflow_y = Overflow::Hidden,
                     .text = {.size = 12, .line_height = 14, .nowrap = true}});
  // An empty draft puts the caret before the placeholder; otherwise the caret follows the text.
  if (bar.message.empty()) {
    if (focused) row.child(text_caret(theme, false));
    row.child(text("Tell peers… (Tab switches target, Enter sends, Esc closes)",
                   {.shrink = 0, .text = {.color = word(theme, 10)}}));
  } else {
    row.child(text(bar.message, {.shrink = 0, .text = {.color = word(theme, 8)}}));
    if (focused) row.child(text_caret(theme, true));
  }
  return row;
}

}  // namespace

bool handle_swarm_draft_key(WorkspaceView& view, const KeyEvent& key, WindowCore& window,
                            WorkspaceView::Cx& cx) {
  // `draft` refers to the live message, so every new value is built as a separate string before
  // set_swarm_draft receives it.
  const std::string& draft = view.overlays.peer_bar().message;
  // With the platform key held, only "v" (paste the trimmed clipboard) is handled. Any other
  // single character returns false so window shortcuts run. Platform-modified named keys such as
  // "enter" fall through to the branches below.
  if (key.modifiers.platform && is_one_character(key.key)) {
    if (key.key != "v") return false;  // ⌘ with a character types nothing
    if (auto clip = window.read_clipboard_text()) {
      view.set_swarm_draft(draft + std::string(text::trim(*clip)), cx);
    }
    return true;
  }
  // Tab cycles the target, Enter sends, and Escape closes the bar; each counts as handled.
  if (key.key == "tab") {
    view.cycle_swarm_target(cx);
  } else if (key.key == "enter") {
    view.send_swarm_message(window, cx);
  } else if (key.key == "escape") {
    view.close_swarm_bar(window, cx);
  } else if (key.key == "backspace") {
    // Backspace works on a copy, because `draft` is a const reference into the bar's state.
    // pop_code_point removes one whole code point.
    std::string shorter = draft;
    palette::pop_code_point(shorter);
    view.set_swarm_draft(std::move(shorter), cx);
  } else if (auto typed = palette::keystroke_printable_text(key)) {
    view.set_swarm_draft(draft + *typed, cx);
  } else {
    return false;
  }
  return true;
}

// Every listener reaches the view through the same weak handle, via the press_updates, key_updates
// and text_updates wrappers. The chip and the input share focus_draft, so after the target
// changes, typing continues in the draft.
Element render_swarm_bar(const WorkspaceView& view, const Theme& theme, WindowCore& window,
                         WorkspaceView::Cx& cx) {
  const PeerBar& bar = view.overlays.peer_bar();
  const auto& w = theme.words;
  WeakView weak = cx.weak_handle();
  const bool focused = window.is_focused(view.swarm_focus);
  auto focus_draft = [](WorkspaceView& v, WindowCore& win, WorkspaceView::Cx& vcx) {
    win.focus(v.swarm_focus);
    vcx.notify();
  };

  Style chip_style = control(theme, 8, w[0]);
  chip_style.text.color = word(theme, 8);
  Element chip = div(std::move(chip_style), label_text("To: " + view.current_swarm_target().label),
                     icon_svg("icons/chevron-down.svg", w[9], 12))
                     .with_id("swarm-target-cycle")
                     .with_hover({.background = word(theme, 4)});
  // Cycles the recipient, then moves focus into the draft so the keyboard follows the click.
  chip.on_mouse_down(
      MouseButton::Left,
      press_updates(weak, true, [focus_draft](WorkspaceView& v, WindowCore& win, auto& vcx) {
        v.cycle_swarm_target(vcx);
        focus_draft(v, win, vcx);
      }));

  Element input = div({.display = Display::Flex,
                       .grow = 1,
                       .shrink = 1,
                       .basis = px(0),
                       .height = px(24),
                       .padding = sides_xy(8, 0),
                       .align = Align::Center,
                       .overflow_x = Overflow::Hidden,
                       .overflow_y = Overflow::Hidden,
                       .border = all_sides(1),
                       .border_color = word(theme, focused ? 11 : 7),
                       .radius = 5,
                       .background = word(theme, 0),
                       .cursor = Cursor::IBeam},
                      draft_text(bar, theme, focused))
                      .with_id("swarm-draft-input")
                      .track_focus(view.swarm_focus);
  input.on_mouse_down(MouseButton::Left, press_updates(weak, true, focus_draft));
  // Routes the input's keys through handle_swarm_draft_key, so key handling lives in one function.
  input.on_key_down(key_updates(weak, handle_swarm_draft_key));
  // Appends to the message as it is when the text arrives, not to the `bar` captured at render.
  input.on_text_input(text_updates(weak, [](WorkspaceView& v, const std::string& typed, auto& vcx) {
    v.set_swarm_draft(v.overlays.peer_bar().message + typed, vcx);
  }));

  Style toggle_style = control(theme, 8, w[0]);
  // The toggle's label and text colour both follow send_as_input.
  toggle_style.text.color = word(theme, bar.send_as_input ? 11 : 9);
  Element toggle =
      div(std::move(toggle_style), text(bar.send_as_input ? "Send as input" : "Send to inbox"))
          .with_id("swarm-mode-toggle")
          .with_hover({.background = word(theme, 4)});
  toggle.on_mouse_down(MouseButton::Left,
                       press_updates(weak, true, [](WorkspaceView& v, WindowCore& win, auto& vcx) {
                         v.toggle_swarm_send_mode(win, vcx);
                       }));

  Style send_style = control(theme, 10, w[12]);
  send_style.text.color = word(theme, 11);
  Element send = div(std::move(send_style), text("Send"))
                     .with_id("swarm-send-btn")
                     .with_hover({.background = word(theme, 6)});
  send.on_mouse_down(MouseButton::Left,
                     press_updates(weak, true, [](WorkspaceView& v, WindowCore& win, auto& vcx) {
                       v.send_swarm_message(win, vcx);
                     }));

  // One pixel on top matches the bottom border, so the controls sit on whole pixels, centred
  // in the full 36 px, and their borders stay sharp.
  return div({.display = Display::Flex,
              .shrink = 0,
              .width = full(),
              .height = px(36),
              .padding = {1, 10, 0, 10},
              .gap_x = 8,
              .align = Align::Center,
              .border = {0, 0, 1, 0},
              .border_color = word(theme, 7),
              .background = word(theme, 3)},
             std::move(chip), std::move(input), std::move(toggle), std::move(send))
      .with_id("swarm-message-bar");
}

}  // namespace wexl::ui
