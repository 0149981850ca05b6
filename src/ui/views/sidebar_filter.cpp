// The sidebar's filter field: what it shows focused and unfocused, and the keys it takes.

#include "proto/text.h"
#include "ui/app/field_text.h"
#include "ui/app/text_match.h"
#include "ui/assets/brand_icons.h"
#include "ui/views/sidebar_groups.h"
#include "ui/views/sidebar_parts.h"
#include "ui/views/view_style.h"

namespace wexl::ui {
namespace {

// The filter's keys while it has focus; returns false for a key that travels on.
bool filter_key(WorkspaceView& w, const KeyEvent& key, WindowCore& window, WorkspaceView::Cx& cx) {
  // The filter is copied so each branch can build the new text on the copy. w.sidebar_filter
  // itself changes only through set_sidebar_filter.
  std::string filter = w.sidebar_filter;
  // Platform key plus "v" pastes: the trimmed clipboard text is appended. The key counts as
  // handled even when the clipboard holds no text.
  if (key.modifiers.platform && key.key == "v") {
    if (auto clip = window.read_clipboard_text()) {
      w.set_sidebar_filter(filter.append(text::trim(*clip)), cx);
    }
    return true;
  }
  // Enter selects the first session that matches the current filter, if any, and leaves the field
  // either way. The filter text is kept.
  if (key.key == "enter") {
    if (const SessionSummary* s = first_filter_match(w.link.snapshot.sessions, filter)) {
      // The id is copied by value before select_session runs, so the call does not rely on a
      // pointer into w.link.snapshot.
      SessionId id = s->id;
      w.select_session(id, cx);
    }
    w.restore_focus(window);
    cx.notify();
  } else if (key.key == "escape") {
    w.set_sidebar_filter("", cx);
    w.restore_focus(window);
  } else if (key.key == "backspace") {
    palette::pop_code_point(filter);
    w.set_sidebar_filter(std::move(filter), cx);
  } else if (auto typed = palette::keystroke_printable_text(key)) {
    w.set_sidebar_filter(filter + *typed, cx);
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Focus decides the border, background and icon colour, the placeholder wording, what sits at the
// right end, and whether hover tints the field.
Element render_sidebar_filter(const WorkspaceView& view, const Theme& theme,
                              const WindowCore& window, WorkspaceView::Cx& cx) {
  const bool focused = window.is_focused(view.sidebar_filter_focus);
  // Input-method composition text is read only while this field has focus, so another field's
  // pending composition never shows here.
  const std::string composing = focused ? window.preedit() : std::string();
  auto weak = cx.weak_handle();
  Element area = div({.display = Display::Flex,
                      .grow = 1,
                      .shrink = 1,
                      .basis = px(0),
                      .align = Align::Center,
                      .overflow_x = Overflow::Hidden,
                      .overflow_y = Overflow::Hidden,
                      .text = {.size = 12, .line_height = 14, .nowrap = true}});
  // With text or a composition, the caret follows the filter and preedit text at the end. With
  // neither, the caret sits before the placeholder.
  if (!view.sidebar_filter.empty() || !composing.empty()) {
    if (!view.sidebar_filter.empty()) {
      area.child(text(view.sidebar_filter, {.text = {.color = word(theme, 8)}}));
    }
    if (!composing.empty()) area.child(preedit_text(composing, theme));
    if (focused) area.child(text_caret(theme, true));
  } else {
    if (focused) area.child(text_caret(theme, false));
    area.child(text(focused ? "Filter projects & sessions…" : "Search…",
                    {.text = {.color = word(theme, 10)}}));
  }
  // The right end shows a clear button while there is filter text; otherwise it shows a key hint,
  // "Esc" while focused and "⌘K" while not.
  Element end;
  if (!view.sidebar_filter.empty()) {
    end = div(centred_square(18, 4), icon_svg("icons/x.svg", theme.words[10], 12))
              .with_id("btn-clear-search")
              .with_hover({.background = word(theme, 6)})
              .on_mouse_down(MouseButton::Left, [weak](const MouseEvent&, EventContext& ev) {
                // Without stop_propagation, the click would bubble to the sidebar's listener. That
                // listener sees the filter focused and calls restore_focus, which would pull focus
                // straight back out of the field this handler just focused.
                ev.stop_propagation();
                if (auto v = weak.upgrade()) {
                  v->update([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
                    w.set_sidebar_filter("", cx);
                    ev.window().focus(w.sidebar_filter_focus);
                  });
                }
              });
  } else {
    end = text(focused ? "Esc" : "⌘K",
               {.shrink = 0, .text = {.color = word(theme, 10), .size = 10.5f, .line_height = 12}});
  }

  Element field = div({.display = Display::Flex,
                       .height = px(30),
                       .padding = {0, 10, 0, 10},
                       .margin = {6, 8, 6, 8},
                       .gap_x = 8,
                       .justify = Justify::SpaceBetween,
                       .align = Align::Center,
                       .border = all_sides(1),
                       .border_color = word(theme, focused ? 11 : 7),
                       .radius = 6,
                       .background = word(theme, focused ? 0 : 2),
                       .cursor = Cursor::IBeam},
                      icon_svg("icons/search.svg", theme.words[focused ? 11 : 10], 13.5f),
                      std::move(area), std::move(end))
                      .with_id("sidebar-search")
                      .track_focus(view.sidebar_filter_focus)
                      .on_mouse_down(MouseButton::Left,
                                     [weak](const MouseEvent&, EventContext& ev) {
                                       // Stops propagation for the same reason as the clear
                                       // button: the sidebar root's listener would otherwise undo
                                       // this focus.
                                       ev.stop_propagation();
                                       if (auto v = weak.upgrade()) {
                                         v->update([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
                                           ev.window().focus(w.sidebar_filter_focus);
                                           cx.notify();
                                         });
                                       }
                                     })
                      .on_text_input([weak](const TextInputEvent& e, EventContext& ev) {
                        ev.stop_propagation();
                        if (auto v = weak.upgrade()) {
                          v->update([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
                            w.set_sidebar_filter(w.sidebar_filter + committed_text(e.text), cx);
                          });
                        }
                      })
                      .on_key_down([weak](const KeyEvent& key, EventContext& ev) {
                        auto v = weak.upgrade();
                        if (!v) return;
                        bool handled = v->update([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
                          return filter_key(w, key, ev.window(), cx);
                        });
                        if (handled) ev.stop_propagation();
                      });
  // Hover tinting applies only when unfocused, so a focused field keeps its own background under
  // the pointer.
  if (!focused) field.with_hover({.background = word(theme, 4)});
  return field;
}

}  // namespace wexl::ui
