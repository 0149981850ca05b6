// The inspector's mailbox: which messages it shows, and one card per message.

#include <fmt/format.h>

#include <utility>

#include "ui/views/frame_listeners.h"
#include "ui/views/inspector.h"
#include "ui/views/view_style.h"

namespace wexl::ui {
namespace {

// The mailbox holds at most the 25 matching messages nearest the end of the list; older matches
// are not returned.
constexpr size_t kMailboxLimit = 25;

// The title of the first listed session with this id, else the id itself.
std::string session_label(const WorkspaceView& view, const SessionId& id) {
  // A linear scan over the snapshot. Only the first entry with the id is used, so a later
  // duplicate is never reached.
  for (const SessionSummary& s : view.link.snapshot.sessions) {
    if (s.id == id) return s.title;
  }
  // An id missing from the snapshot falls back to its own string form, so the card still names a
  // party.
  return id.str();
}

// Sends the acknowledgement and leaves the card as it is: the daemon's mail event marks it read.
Element ack_button(const Theme& theme, const MessageId& message, WeakEntity<WorkspaceView> weak) {
  // Padding is 2 px vertical and 8 px horizontal. The id carries the message id, so each card's
  // button gets its own id.
  Element button = div({.padding = {.top = 2, .right = 8, .bottom = 2, .left = 8},
                        .border = all_sides(1),
                        .border_color = rgb(theme.words[7]),
                        .radius = 4,
                        .background = rgb(theme.words[3]),
                        .cursor = Cursor::PointingHand},
                       text("Ack", {.text = {.color = rgb(theme.words[11]), .size = 12}}))
                       .with_id("insp-ack-" + message.str())
                       .with_hover({.background = rgb(theme.words[4])});
  // stop=true keeps the press from travelling on past the button. The action carries only the
  // message id, copied when the card is built.
  button.on_mouse_down(MouseButton::Left,
                       press_runs(std::move(weak), /*stop=*/true,
                                  WindowAction{.op = WindowOp::AckMail, .message = message}));
  return button;
}

}  // namespace

std::vector<const MailMessage*> inspector_mailbox(const std::vector<MailMessage>& messages,
                                                  const SessionId& session) {
  std::vector<const MailMessage*> out;
  // Walks the vector from the back and stops once 25 matches are collected, so the result lists
  // the last-stored messages first. With 30 matches, only the 25 nearest the end appear.
  for (auto it = messages.rbegin(); it != messages.rend() && out.size() < kMailboxLimit; ++it) {
    // A message matches when the session is its recipient or its sender. The result points into
    // `messages`, so that vector must outlive the result and stay unchanged while it is used.
    if (it->to_session_id == session || it->from_session_id == session) out.push_back(&*it);
  }
  return out;
}

Element render_mail_card(const WorkspaceView& view, const Theme& theme, const MailMessage& message,
                         const SessionId& session, WorkspaceView::Cx& cx) {
  // Direction is judged by the recipient alone, so a message a session sent to itself counts as
  // incoming.
  const bool incoming = message.to_session_id == session;
  // Only incoming messages can be unread; outgoing cards always read "read". An empty or zero
  // acked_at_ms keeps an incoming message unread.
  const bool unread = incoming && !message.acked_at_ms;
  // Incoming cards show "← sender", or "← user" when there is no sender session. Outgoing cards
  // show "→ recipient".
  std::string party = incoming
                          ? fmt::format("← {}", message.from_session_id
                                                    ? session_label(view, *message.from_session_id)
                                                    : std::string("user"))
                          : fmt::format("→ {}", session_label(view, message.to_session_id));

  // The party label of an unread card uses theme word 11 and a read one word 9; the status text is
  // always word 10.
  Element top = div(
      {.display = Display::Flex, .justify = Justify::SpaceBetween, .align = Align::Center},
      label_text(party,
                 {.text = {.color = rgb(theme.words[unread ? 11 : 9]), .size = 12, .weight = 600}}),
      text(unread ? "unread" : "read", {.text = {.color = rgb(theme.words[10]), .size = 12}}));
  // shrink 0 stops the flex parent from squeezing the card. An unread card's border takes word 11,
  // the same colour as its title.
  Element card =
      div({.display = Display::Flex,
           .direction = FlexDirection::Column,
           .shrink = 0,
           .padding = all_sides(8),
           .gap_y = 4,
           .border = all_sides(1),
           .border_color = rgb(theme.words[unread ? 11 : 7]),
           .radius = 4,
           .background = rgb(theme.words[0])},
          std::move(top),
          lines_text(message.body, {.text = {.color = rgb(theme.words[8]), .size = 12}}));
  // The Ack row is added only to unread cards. When the message becomes read, the next render
  // draws the card without it.
  if (unread) {
    card.child(div({.display = Display::Flex, .padding = {.top = 2}, .align = Align::Center},
                   ack_button(theme, message.id, cx.weak_handle())));
  }
  return card;
}

}  // namespace wexl::ui
