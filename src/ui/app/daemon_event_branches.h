#pragma once
// The larger branches of applying a daemon event, each in the file of what it changes. They run
// on the UI thread inside the view's update, like `WorkspaceView::apply_daemon_event`.

#include "ui/app/workspace_view.h"

namespace wexl::ui::events {

inline constexpr std::string_view kAttachKeepsDropping =
    "SSH attach keeps dropping. Select the tab to retry.";
// A dropped attach of the focused session is retried at most once in this long.
inline constexpr std::chrono::seconds kAttachRetrySpacing{10};
// The view keeps the newest this many messages.
inline constexpr size_t kMessagesKept = 200;
// The status line of a snapshot that left older mail with the daemon.
std::string older_mail_status(uint64_t older);

void session_updated(WorkspaceView& view, SessionSummary session, WorkspaceView::Cx& cx);
void session_closed(WorkspaceView& view, const SessionId& session, WorkspaceView::Cx& cx);
void pty_output(WorkspaceView& view, const daemon_event::PtyOutput& output, WorkspaceView::Cx& cx);
void apply_snapshot(WorkspaceView& view, WorkspaceSnapshot next, WorkspaceView::Cx& cx);

// The list changes of targets, accounts, variables, folders and messages.
void target_updated(WorkspaceView& view, TargetSummary target);
void target_removed(WorkspaceView& view, const HostId& target);
void account_updated(WorkspaceView& view, AccountSummary account);
void account_removed(WorkspaceView& view, const daemon_event::AccountRemoved& removed);
void env_var_updated(WorkspaceView& view, SharedEnvVar var);
void env_var_removed(WorkspaceView& view, const std::string& name);
void folder_updated(WorkspaceView& view, FolderSummary folder);
void folder_removed(WorkspaceView& view, const FolderId& folder);
void mail_updated(WorkspaceView& view, MailMessage message);

// Whether the view's session list holds the session.
bool knows_session(const WorkspaceView& view, const SessionId& session);
// A local session that has exited: nothing left to attach to.
bool is_exited_local(const SessionSummary& session);

}  // namespace wexl::ui::events
