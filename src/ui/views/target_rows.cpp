// A target's card in the settings modal's Targets tab.

#include "ui/views/target_rows.h"

#include <fmt/format.h>

#include <variant>

#include "proto/model_preset.h"
#include "ui/assets/brand_icons.h"
#include "ui/views/frame_listeners.h"
#include "ui/views/settings_controls.h"
#include "ui/views/view_style.h"

namespace wexl::ui::settings {
namespace {

using Cx = WorkspaceView::Cx;

// The three looks differ only in their theme words: kStartLook is used for Start, kEditingLook for
// Configure while this card's form is open, and kPlainLook for every other button.
constexpr ButtonWords kPlainLook{7, 3, 4, 9};
constexpr ButtonWords kStartLook{7, 5, 6, 8};
constexpr ButtonWords kEditingLook{11, 6, 6, 8};

// A labelled button of the bar, named `tgt-{stem}-{index}`.
Element action_button(const char* stem, size_t index, const char* label, ButtonWords look,
                      const Theme& theme) {
  // The id comes from the card's position, not the target's id. For example, stem "up" on the
  // third card (index 2) gives "tgt-up-2", so a card's ids follow its place in the list.
  return row_button(label, look, theme).with_id(fmt::format("tgt-{}-{}", stem, index));
}

// The chip's text comes from kind_badge. With shrink 0 the chip keeps its full width when the
// title line runs short of room, and the line's hidden overflow clips it instead.
Element kind_chip(const TargetSummary& target, const Theme& theme) {
  return div({.shrink = 0,
              .padding = sides_xy(6, 1),
              .border = all_sides(1),
              .border_color = word(theme, 7),
              .radius = 3,
              .background = word(theme, 5),
              .text = {.color = word(theme, 9), .size = 9.5f, .line_height = 11}},
             text(std::string(kind_badge(target))));
}

// Builds the left part of the card header: the provider badge, then a column with the title line
// (name, kind chip, reachability mark) above the detail line from target_detail.
Element identity(const TargetSummary& target, const Theme& theme) {
  // Maps the availability to a text and a theme word. For example, an Available target gets "●
  // Ready" in word 13, which colours only the mark and not the name.
  TargetMark mark = target_mark(target.availability);
  // The name does not shrink: a long one pushes the chip and the mark out of the clipped line.
  Element title = div(
      {.display = Display::Flex,
       .min_width = px(0),
       .gap_x = 6,
       .align = Align::Center,
       .overflow_x = Overflow::Hidden,
       .overflow_y = Overflow::Hidden,
       .text = {.nowrap = true}},
      label_text(target.display_name,
                 {.shrink = 0,
                  .text = {.color = word(theme, 8), .size = 12, .line_height = 14, .weight = 600}}),
      kind_chip(target, theme),
      label_text(
          mark.text,
          {.shrink = 0, .text = {.color = word(theme, mark.word), .size = 11, .line_height = 13}}));
  // The detail line is a single unwrapped line clipped at the column's edge; min_width 0 lets it
  // become narrower than its text.
  Element detail =
      div({.min_width = px(0),
           .overflow_x = Overflow::Hidden,
           .overflow_y = Overflow::Hidden,
           .text = {.color = word(theme, 9), .size = 11, .line_height = 14, .nowrap = true}},
          label_text(target_detail(target)));
  // With basis 0, grow and shrink 1 and min_width 0, the column takes exactly the width left after
  // the badge, so long texts are clipped rather than widening the card.
  Element column = div({.display = Display::Flex,
                        .direction = FlexDirection::Column,
                        .grow = 1,
                        .shrink = 1,
                        .basis = px(0),
                        .min_width = px(0),
                        .gap_y = 2},
                       std::move(title), std::move(detail));
  // The same flex settings let the identity take all the header width that the button bar leaves,
  // since the bar has shrink 0 and keeps its width.
  return div({.display = Display::Flex,
              .grow = 1,
              .shrink = 1,
              .basis = px(0),
              .min_width = px(0),
              .gap_x = 10,
              .align = Align::Center},
             render_provider_badge(ProviderBrand::for_target(target), theme), std::move(column));
}

// The buttons depend on the kind and the hooks only, never on reachability, and none is ever
// disabled: Start shows on a running target too, and every press sends one more request.
Element button_bar(const WorkspaceView& view, const Theme& theme, const TargetSummary& target,
                   size_t index, Cx& cx) {
  // The local host gets neither the Probe button nor the remove button.
  const bool local = target.id == local_host_id();
  // Only decides whether Configure is drawn with kEditingLook; the press itself compares the ids
  // again when it runs.
  const bool editing = view.settings.editing_target == target.id;
  // This is null for any kind other than Command, which keeps Start and Stop hidden on such
  // targets whatever else they hold.
  const auto* command = std::get_if<target_kind::Command>(&target.target);
  // The id is copied as text into each request closure, so a press acts on the target the card was
  // drawn for, not on whatever target later takes this index.
  const std::string id = target.id.str();
  // Every listener below captures this weak handle, not the view itself.
  WeakEntity<WorkspaceView> weak = cx.weak_handle();

  Element bar = div({.display = Display::Flex, .shrink = 0, .gap_x = 4, .align = Align::Center});
  // The buttons that send one request about the target, by its id.
  struct RequestButton {
    // The middle part of the button's id: "down" gives "tgt-down-{index}".
    const char* stem;
    const char* label;
    ButtonWords look;
    // The root view's operation, called on the live view at press time with the target's id text
    // and the press's context.
    void (WorkspaceView::*op)(const std::string&, Cx&);
    // A button that is not shown is left out of the bar entirely, never drawn disabled.
    bool shown;
  };
  // Array order is bar order, followed by Browse, Configure and remove. For example, a non-local
  // command target with a provision command but no teardown command gets Start, Probe, Browse,
  // Configure and remove.
  const RequestButton requests[] = {
      {"up", "Start", kStartLook, &WorkspaceView::start_target,
       command && command->provision_cmd.has_value()},
      {"down", "Stop", kPlainLook, &WorkspaceView::stop_target,
       command && command->teardown_cmd.has_value()},
      {"probe", "Probe", kPlainLook, &WorkspaceView::probe_target, !local},
  };
  // Each closure captures its own copy of the member pointer, so the loop variable can end before
  // the press.
  for (const RequestButton& b : requests) {
    if (!b.shown) continue;
    bar.child(action_button(b.stem, index, b.label, b.look, theme)
                  .on_mouse_down(MouseButton::Left,
                                 press_updates(weak, true,
                                               [id, op = b.op](WorkspaceView& w, WindowCore&,
                                                               Cx& cx) { (w.*op)(id, cx); })));
  }
  // Browse shows on every card, the local one included, and unlike the request buttons it also
  // passes the window to the operation.
  bar.child(action_button("browse", index, "Browse", kPlainLook, theme)
                .on_mouse_down(
                    MouseButton::Left,
                    press_updates(weak, true,
                                  [host = target.id](WorkspaceView& w, WindowCore& window, Cx& cx) {
                                    w.browse_target(host, window, cx);
                                  })));
  // Configure opens the form on this target with the record as drawn, or closes it when it is
  // already this target's; an edit open on another target is dropped.
  bar.child(
      action_button("cfg", index, "Configure", editing ? kEditingLook : kPlainLook, theme)
          .on_mouse_down(
              MouseButton::Left,
              press_updates(weak, true, [target](WorkspaceView& w, WindowCore& window, Cx& cx) {
                SettingsState& s = w.settings;
                // A second press on the Configure button of the card already under edit closes the
                // form and gives focus back to the modal.
                if (s.editing_target == target.id) {
                  s.cancel_edit_target();
                  window.focus(s.modal_focus);
                } else {
                  // Opens the form from the record captured when the card was drawn, replacing any
                  // edit open on another target.
                  s.begin_edit_target(target);
                  bool command = std::holds_alternative<target_kind::Command>(target.target);
                  // Focus goes to the form's first field: the exec field for a command target,
                  // whose commands come first, and the directory field otherwise.
                  window.focus(command ? s.target_exec_focus : s.target_cwd_focus);
                }
                // Needed in both branches, so that the card redraws with or without its form.
                cx.notify();
              })));
  // Only non-local targets can be removed from their card.
  if (!local) {
    // No confirmation: the card goes when the daemon's event says the target is gone. An edit
    // open on it closes at once, so no form is left behind for a target on its way out.
    Element remove = div(centred_square(22, 4), icon_svg("icons/x.svg", theme.words[10], 12))
                         .with_id(fmt::format("tgt-rm-{}", index))
                         .with_hover({.background = word(theme, 5)});
    remove.on_remove_press(
        MouseButton::Left,
        press_updates(weak, true, [host = target.id](WorkspaceView& w, WindowCore&, Cx& cx) {
          // The edit is cancelled before the removal request goes out. A redraw is requested only
          // when that cancel changed the state.
          if (w.settings.editing_target == host) {
            w.settings.cancel_edit_target();
            cx.notify();
          }
          w.remove_target(host.str(), cx);
        }));
    bar.child(std::move(remove));
  }
  return bar;
}

}  // namespace

TargetMark target_mark(const HostAvailability& availability) {
  // Checks the variants in turn; a kind none of them matches falls through to "○ Unprobed" at the
  // end.
  if (std::holds_alternative<host_availability::Available>(availability)) return {"● Ready", 13};
  if (const auto* down = std::get_if<host_availability::Unreachable>(&availability)) {
    // Only the exact reason a stop hook leaves behind reads as stopped.
    if (down->reason == "stopped") return {"○ Stopped", 10};
    // Any other reason, an empty one included, reads as Offline; a non-empty reason is shown on
    // the detail line instead.
    return {"● Offline", 15};
  }
  if (const auto* sso = std::get_if<host_availability::SsoExpired>(&availability)) {
    // The SSO profile is put into the mark: profile "dev" gives "● SSO (dev)".
    return {fmt::format("● SSO ({})", sso->profile), 14};
  }
  return {"○ Unprobed", 10};
}

std::string target_detail(const TargetSummary& target) {
  std::string line = transport_summary(target);
  const auto* down = std::get_if<host_availability::Unreachable>(&target.availability);
  // A reason is appended only when it is non-empty and not "stopped", and then it takes the place
  // of the directory. For example, reason "timeout" gives "{summary} · timeout" even when a
  // default directory is set.
  if (down && !down->reason.empty() && down->reason != "stopped") {
    return fmt::format("{} · {}", line, down->reason);
  }
  // Without an appended reason, the default directory follows the summary when one is set;
  // otherwise the summary stands alone.
  if (target.default_cwd) return fmt::format("{} · {}", line, *target.default_cwd);
  return line;
}

Element render_target_rows(const WorkspaceView& view, const Theme& theme, WindowCore& window,
                           const TargetSummary& target, size_t index, WorkspaceView::Cx& cx) {
  // The same test as in button_bar; here it picks the border word and decides whether the form is
  // shown.
  const bool editing = view.settings.editing_target == target.id;
  Element header = div({.display = Display::Flex,
                        .padding = sides_xy(12, 8),
                        .gap_x = 8,
                        .justify = Justify::SpaceBetween,
                        .align = Align::Center},
                       identity(target, theme), button_bar(view, theme, target, index, cx));
  Element card = div({.display = Display::Flex,
                      .direction = FlexDirection::Column,
                      .shrink = 0,
                      .border = all_sides(1),
                      .border_color = word(theme, editing ? 11 : 7),
                      .radius = 6,
                      .background = word(theme, 0)},
                     std::move(header));
  // The form goes below the header, inside the same bordered card, and only on the target under
  // edit.
  if (editing) card.child(render_target_editor(view, theme, window, target, cx));
  return card;
}

}  // namespace wexl::ui::settings
