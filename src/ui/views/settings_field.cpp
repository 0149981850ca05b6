/*
 * Builds the settings modal's single-line text field and turns its keys and text input into edits
 * of the view. render_text_field reads the field's buffer and focus handle through member pointers
 * into view.settings, draws the text, the IME composition and the caret, and attaches press, key
 * and text-input listeners. Each listener upgrades a weak handle to the view and edits it inside
 * update, so a listener that fires after the view is gone does nothing. Keys go through apply_key,
 * which edits the buffer and reports whether a redraw is needed.
 */
#include "ui/views/settings_field.h"

#include <memory>

#include "ui/app/text_match.h"
#include "ui/views/view_style.h"

namespace wexl::ui::settings {
namespace {

using WeakView = WeakEntity<WorkspaceView>;

// One key applied to the field; true when the view is to be drawn again.
bool apply_key(const TextField& field, WorkspaceView& view, const KeyEvent& key, WindowCore& window,
               WorkspaceView::Cx& cx) {
  // A reference into the live settings, so every branch below edits the view's own string; the
  // member pointer picks which one.
  std::string& buffer = view.settings.*field.buffer;
  if (key.key == "enter") {
    if (field.submit) field.submit(view, window, cx);
    return false;  // the submit draws what it changed
  }
  if (key.key == "tab") {
    // An unset tab_to and one that returns no handle both end here, with no focus change and no
    // redraw.
    std::optional<FocusHandle> next = field.tab_to ? field.tab_to(view) : std::nullopt;
    if (!next) return false;
    window.focus(*next);
    return true;
  }
  // Checked before the printable-text fallback, so ⌘V pastes rather than typing "v"; when the
  // clipboard holds no text, nothing changes and nothing is redrawn.
  if (key.modifiers.platform && key.key == "v") {
    std::optional<std::string> clip = window.read_clipboard_text();
    if (!clip) return false;
    buffer += pasted_text(*clip, field.paste);
    return true;
  }
  // Only the end of the buffer is edited, since the field has no cursor; on an empty buffer this
  // still asks for a redraw.
  if (key.key == "backspace") {
    palette::pop_code_point(buffer);
    return true;
  }
  // Keys with no printable text return false: no edit and no redraw, though the key listener has
  // already stopped them.
  std::optional<std::string> typed = palette::keystroke_printable_text(key);
  if (!typed) return false;
  buffer += *typed;
  return true;
}

}  // namespace

Element render_text_field(const WorkspaceView& view, const Theme& theme, const WindowCore& window,
                          TextField field, WorkspaceView::Cx& cx) {
  const FocusHandle handle = view.settings.*field.focus;
  const bool focused = window.is_focused(handle);
  const std::string& buffer = view.settings.*field.buffer;
  // Only the focused field shows the window's composition, so the same preedit never appears in
  // two fields.
  const std::string composing = focused ? window.preedit() : std::string();

  Element inner = div({.display = Display::Flex,
                       .grow = 1,
                       .shrink = 1,
                       .basis = px(0),
                       .min_width = px(0),
                       .align = Align::Center,
                       .overflow_x = Overflow::Hidden,
                       .overflow_y = Overflow::Hidden,
                       .text = {.size = 12, .line_height = 14, .nowrap = true}});
  // With text or a composition the caret follows them; with neither, it comes before the
  // placeholder.
  if (!buffer.empty() || !composing.empty()) {
    if (!buffer.empty()) {
      inner.child(text(field_shown_text(buffer, field.masked),
                       {.shrink = 0, .text = {.color = word(theme, 8)}}));
    }
    if (!composing.empty()) {
      inner.child(preedit_text(field_shown_text(composing, field.masked), theme));
    }
    if (focused) inner.child(text_caret(theme, true, 13));
  } else {
    if (focused) inner.child(text_caret(theme, false, 13));
    inner.child(text(field.placeholder, {.shrink = 0, .text = {.color = word(theme, 10)}}));
  }

  Element box = div({.display = Display::Flex,
                     .height = px(28),
                     .padding = sides_xy(10, 0),
                     .align = Align::Center,
                     .border = all_sides(1),
                     .border_color = word(theme, focused ? 11 : 7),
                     .radius = 5,
                     .background = word(theme, 0),
                     .cursor = Cursor::IBeam},
                    std::move(inner))
                    .with_id(field.id)
                    .track_focus(handle);
  // A field that receives the focus (Tab, a press, a form opening) is scrolled into view.
  if (focused) box.reveal_in_scroll();

  WeakView weak = cx.weak_handle();
  box.on_mouse_down(MouseButton::Left, [weak, handle](const MouseEvent&, EventContext& ev) {
    // Stopped: the card behind would take the focus back.
    ev.stop_propagation();
    if (auto v = weak.upgrade()) {
      v->update([&](WorkspaceView&, WorkspaceView::Cx& vcx) {
        ev.window().focus(handle);
        vcx.notify();
      });
    }
  });
  // One shared copy of the field, with its std::function members, is held by the key listener
  // however often that listener is copied.
  auto shared = std::make_shared<const TextField>(std::move(field));
  box.on_key_down([weak, shared](const KeyEvent& key, EventContext& ev) {
    // Stopped before any other step, even when the view is gone or the key changes nothing, so no
    // key passes a focused field.
    ev.stop_propagation();
    auto v = weak.upgrade();
    if (!v) return;
    v->update([&](WorkspaceView& w, WorkspaceView::Cx& vcx) {
      if (apply_key(*shared, w, key, ev.window(), vcx)) vcx.notify();
    });
  });
  // The move above copies the member pointer, so field.buffer still names the same SettingsState
  // string.
  box.on_text_input([weak, buffer = field.buffer](const TextInputEvent& e, EventContext& ev) {
    ev.stop_propagation();
    if (auto v = weak.upgrade()) {
      v->update([&](WorkspaceView& w, WorkspaceView::Cx& vcx) {
        // Committed text always appends and always redraws, whatever the key listener did for the
        // same keystroke.
        w.settings.*buffer += committed_text(e.text);
        vcx.notify();
      });
    }
  });
  return box;
}

}  // namespace wexl::ui::settings
