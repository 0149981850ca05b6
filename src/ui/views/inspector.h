#pragma once
// The session inspector: the focused session's fields, its mailbox and the terminate button.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "proto/model_mail.h"
#include "proto/model_session.h"
#include "ui/app/workspace_view.h"
#include "ui/kit/element.h"
#include "ui/theme/theme.h"

namespace wexl::ui {

inline constexpr float kInspectorWidth = 260;

Element render_inspector(const WorkspaceView& view, const Theme& theme,
                         const SessionSummary& session, WorkspaceView::Cx& cx);

// A label above its value, both 12 px; a long value is clipped, never wrapped out of the panel.
Element render_inspector_field(uint32_t value_colour, uint32_t label_colour, std::string_view label,
                               std::string value);

// The session's mail, newest in list order first: the messages to or from it, walked from the
// end of `messages` and stopping after 25.
std::vector<const MailMessage*> inspector_mailbox(const std::vector<MailMessage>& messages,
                                                  const SessionId& session);

// One card of the mailbox, with its Ack button while it is unread.
Element render_mail_card(const WorkspaceView& view, const Theme& theme, const MailMessage& message,
                         const SessionId& session, WorkspaceView::Cx& cx);

}  // namespace wexl::ui
