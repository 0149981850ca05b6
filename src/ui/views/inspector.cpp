// The inspector panel: where the focused session runs and under which account, its directory,
// terminal and parent, its mailbox, and the button that terminates it.

#include "ui/views/inspector.h"

#include <fmt/format.h>

#include <utility>

#include "ui/app/display_labels.h"
#include "ui/assets/brand_icons.h"
#include "ui/views/frame_listeners.h"
#include "ui/views/view_style.h"

namespace wexl::ui {
namespace {

// Shown in place of the mail cards when the session has no messages.
constexpr const char* kEmptyMailboxText = "Send messages via wexl tell or ⌘J.";

// Joins target and account with " · "; the target is the first snapshot target whose id matches
// the session's target_id, or "This Mac" when none does.
std::string target_account_text(const WorkspaceView& view, const SessionSummary& session) {
  std::string target = "This Mac";
  for (const TargetSummary& t : view.link.snapshot.targets) {
    if (t.id == session.target_id) {
      target = t.display_name;
      break;
    }
  }
  // A model account alias, when the session has one, is used instead of the compute account alias;
  // each goes through its own sidebar display-name helper.
  std::string account = session.model_account_alias
                            ? sidebar::provider_display_name(*session.model_account_alias)
                            : sidebar::target_display_name(session.compute_account_alias);
  return fmt::format("{} · {}", target, account);
}

// Gives the title of the first snapshot session with this id, or the id's string form when the
// parent is not in the snapshot.
std::string parent_text(const WorkspaceView& view, const SessionId& parent) {
  for (const SessionSummary& s : view.link.snapshot.sessions) {
    if (s.id == parent) return s.title;
  }
  return parent.str();
}

// Heading row with the title at the left and the close button at the right.
Element header(const Theme& theme, WeakEntity<WorkspaceView> weak) {
  Element close = div({.display = Display::Flex,
                       .width = px(24),
                       .height = px(24),
                       .justify = Justify::Center,
                       .align = Align::Center,
                       .radius = 5,
                       .cursor = Cursor::PointingHand},
                      icon_svg("icons/x.svg", theme.words[9], 14))
                      .with_id("btn-close-inspector")
                      .with_hover({.background = rgb(theme.words[4])});
  // The close button toggles the inspector and lets the press travel on.
  close.on_mouse_down(MouseButton::Left, press_runs(std::move(weak), /*stop=*/false,
                                                    WindowAction{.op = WindowOp::ToggleInspector}));
  return div(
      {.display = Display::Flex, .justify = Justify::SpaceBetween, .align = Align::Center},
      text("Session",
           {.text = {.color = rgb(theme.words[8]), .size = 12, .line_height = 14, .weight = 600}}),
      std::move(close));
}

// The outer box and the list both grow from a zero basis, so the mailbox takes the panel's
// leftover height and the list scrolls inside it instead of pushing the terminate button out of
// the panel.
Element mailbox(const WorkspaceView& view, const Theme& theme, const SessionSummary& session,
                WorkspaceView::Cx& cx) {
  Element list = div({.display = Display::Flex,
                      .direction = FlexDirection::Column,
                      .grow = 1,
                      .shrink = 1,
                      .basis = pct(0),
                      .gap_y = 6,
                      .overflow_y = Overflow::Scroll})
                     .with_id("insp-mailbox-scroll")
                     // Each session's mailbox opens at its newest message, wherever another
                     // session's was left.
                     .with_scroll_subject(session.id.str());
  // inspector_mailbox picks this session's messages out of the snapshot's whole message list.
  std::vector<const MailMessage*> entries =
      inspector_mailbox(view.link.snapshot.messages, session.id);
  // Cards follow the order that inspector_mailbox returns.
  for (const MailMessage* m : entries) {
    list.child(render_mail_card(view, theme, *m, session.id, cx));
  }
  if (entries.empty()) {
    list.child(text(kEmptyMailboxText, {.text = {.color = rgb(theme.words[10]), .size = 12}}));
  }
  return div({.display = Display::Flex,
              .direction = FlexDirection::Column,
              .grow = 1,
              .shrink = 1,
              .basis = pct(0),
              .padding = {.top = 8},
              .border = {.top = 1},
              .border_color = rgb(theme.words[7])},
             text("Messages", {.text = {.color = rgb(theme.words[10]), .size = 12, .weight = 600}}),
             std::move(list));
}

// shrink 0 keeps the button's 28 px height when the mailbox fills the panel, and a press runs
// CloseSession for this session's id without stopping the press.
Element terminate_button(const Theme& theme, const SessionId& session,
                         WeakEntity<WorkspaceView> weak) {
  Element button =
      div({.display = Display::Flex,
           .shrink = 0,
           .height = px(28),
           .padding = {.right = 12, .left = 12},
           .justify = Justify::Center,
           .align = Align::Center,
           .border = all_sides(1),
           .border_color = rgb(theme.words[7]),
           .radius = 5,
           .background = rgb(theme.words[5]),
           .cursor = Cursor::PointingHand},
          text("Terminate Session",
               {.text = {.color = rgb(theme.words[15]), .size = 12, .line_height = 12}}))
          .with_id("insp-kill-session")
          .with_hover({.background = rgb(theme.words[6])});
  button.on_remove_press(MouseButton::Left, press_runs(std::move(weak), /*stop=*/false,
                                                       WindowAction{.op = WindowOp::CloseSession,
                                                                    .session = session}));
  return button;
}

}  // namespace

// Stacks the label over the value, 2 px apart, each in the caller's colour.
Element render_inspector_field(uint32_t value_colour, uint32_t label_colour, std::string_view label,
                               std::string value) {
  return div({.display = Display::Flex, .direction = FlexDirection::Column, .gap_y = 2},
             text(std::string(label), {.text = {.color = rgb(label_colour), .size = 12}}),
             label_text(value, {.overflow_x = Overflow::Hidden,
                                .overflow_y = Overflow::Hidden,
                                .text = {.color = rgb(value_colour), .size = 12}}));
}

// Lays out a fixed-width, full-height column with a left rule: header, Target · Account, Path,
// Terminal, Parent when there is one, the mailbox, then the terminate button.
Element render_inspector(const WorkspaceView& view, const Theme& theme,
                         const SessionSummary& session, WorkspaceView::Cx& cx) {
  // The same two palette words colour every field's value and label.
  const uint32_t value = theme.words[9], label = theme.words[10];
  Element panel = div({.display = Display::Flex,
                       .direction = FlexDirection::Column,
                       .shrink = 0,
                       .width = px(kInspectorWidth),
                       .height = full(),
                       .padding = all_sides(12),
                       .gap_y = 10,
                       .border = {.left = 1},
                       .border_color = rgb(theme.words[7]),
                       .background = rgb(theme.words[3])});
  panel.child(header(theme, cx.weak_handle()));
  panel.child(
      render_inspector_field(value, label, "Target · Account", target_account_text(view, session)));
  panel.child(render_inspector_field(value, label, "Path", session.cwd));
  // A session without a tmux session name shows "Local PTY".
  panel.child(
      render_inspector_field(value, label, "Terminal", session.tmux_session.value_or("Local PTY")));
  // The Parent row appears only for a session that has a parent id.
  if (session.parent_session_id) {
    panel.child(render_inspector_field(value, label, "Parent",
                                       parent_text(view, *session.parent_session_id)));
  }
  panel.child(mailbox(view, theme, session, cx));
  // The header and the button each take their own weak handle, so their listeners do nothing once
  // the view is gone.
  panel.child(terminate_button(theme, session.id, cx.weak_handle()));
  return panel;
}

}  // namespace wexl::ui
