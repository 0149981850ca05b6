#pragma once
// WorkspaceView: the root view of the window and the owner of its state, held in parts that keep
// their own rules: the daemon link, the tab strip, the overlays, the projects and the
// appearance; beside them the terminal panes, the settings and picker state, and the focus
// handles. It lives in an entity and is read and changed on the UI thread only, inside updates
// followed by a notify. The controller's operations are its methods, each family in its own
// source file; views read a const view and change it only through them.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "daemon/store/paths.h"
#include "proto/ids.h"
#include "proto/model_pane.h"
#include "proto/model_snapshot.h"
#include "proto/rpc_event.h"
#include "proto/rpc_request.h"
#include "ui/app/appearance.h"
#include "ui/app/avatar_probe.h"
#include "ui/app/daemon_link.h"
#include "ui/app/folder_picker_state.h"
#include "ui/app/launcher_entry.h"
#include "ui/app/overlays.h"
#include "ui/app/projects.h"
#include "ui/app/settings_state.h"
#include "ui/app/swarm_targets.h"
#include "ui/app/tab_strip.h"
#include "ui/app/ui_rpc_client.h"
#include "ui/app/window_file_saves.h"
#include "ui/app/workspace_records.h"
#include "ui/kit/element.h"
#include "ui/kit/entity.h"
#include "ui/kit/focus.h"
#include "ui/kit/geometry.h"
#include "ui/kit/window_core.h"
#include "ui/pane/split_tree.h"
#include "ui/pane/terminal_pane_view.h"
#include "ui/theme/theme.h"

namespace wexl::ui {

// What the construction may be given besides the paths; the defaults are the window's own.
struct WorkspaceOptions {
  UiRpcOptions client;
  // Runs in the start task's background job before it reads anything; tests hold the read here.
  std::function<void()> before_start_read;
  // The overlays that may open: those some view draws. Tests of an overlay's operations open
  // the others too.
  OverlaySet overlays = kDrawnOverlays;
  // Where project avatars are downloaded from.
  AvatarSource avatar_source;
};

class WorkspaceView {
 public:
  using Cx = Context<WorkspaceView>;

  // Builds the view in its entity and starts what it runs: the client's input thread, the start
  // task, the event thread and the event pump. Touches no daemon, database, network or file.
  static Entity<WorkspaceView> create(App& app, WexlPaths paths, WorkspaceOptions options = {});

  // The window's drawing: applies the effective theme, moves a pending focus, and draws.
  Element render(WindowCore& window, Cx& cx);

  // Daemon events handed on by the event pump.
  void apply_daemon_event(DaemonEvent event, Cx& cx);

  // Events: the session list and the recent locations.
  void upsert_session(SessionSummary session, Cx& cx);
  void note_recent_locations(Cx& cx);

  // Tabs, splits and focus.
  void select_session(const SessionId& session, Cx& cx);
  void ensure_terminal_pane(const SessionId& session, Cx& cx);
  void cycle_pane_focus(bool backward, WindowCore& window, Cx& cx);
  // ⌃Tab and ⌃⇧Tab: the next or previous tab, with wrap-around.
  void switch_tab(bool backward, WindowCore& window, Cx& cx);
  void split_into_active_tab(const SessionId& session, SplitDirection direction, Cx& cx);
  void forget_session(const SessionId& session, Cx& cx);
  // Re-attaches the session and rebuilds its pane from the returned tail.
  void resync_pane(const SessionId& session, Cx& cx);

  // Where new sessions go.
  void set_location(HostId host, std::string dir, std::optional<FolderId> folder, Cx& cx);
  std::string current_dir() const;
  void open_launcher_at(HostId host, std::string dir, std::optional<FolderId> folder, float x,
                        float y, Cx& cx);
  void toggle_project_collapsed(const std::string& key, Cx& cx);

  // Launching sessions.
  void new_session(HostId host, std::string dir, std::optional<FolderId> folder, bool force_menu,
                   WindowCore& window, Point at, Cx& cx);
  void new_terminal_here(Cx& cx);
  // `agent_profile` none launches a terminal.
  void launch_session(HostId host, std::string dir, std::optional<FolderId> folder,
                      std::optional<std::string> agent_profile, Cx& cx);
  void new_terminal_at(HostId host, std::string dir, std::optional<FolderId> folder, Cx& cx);
  void split_session(std::optional<SessionId> origin, SplitDirection direction, bool terminal,
                     Cx& cx);
  void split_focused_session(SplitDirection direction, bool terminal, Cx& cx);
  // Sends one launch (also an account's login session) and places the new session when the
  // answer comes: in a tab of its own, or beside the split target's session.
  void send_launch_request(Request request, std::string label,
                           std::optional<SplitTarget> split_target, Cx& cx);

  // The launcher menu: its rows in display order, Enter on a row, and closing it.
  std::vector<LauncherEntry> launcher_entries() const;
  void activate_launcher_entry(LauncherEntry entry, WindowCore& window, Cx& cx);
  void close_launcher(WindowCore& window, Cx& cx);
  // Its typed query (the first row highlighted again) and its highlighted row.
  void set_launcher_query(std::string query, Cx& cx);
  void set_launcher_selection(size_t index, Cx& cx);
  // The star of a launch row: `kind` becomes what ⌘T starts, or stops being it; saved at once.
  void toggle_starred_session(StarredSessionChoice kind, Cx& cx);

  // The peer message bar (swarm_ops.cpp): the recipient targets offered now, the selected one
  // (the first when its key is no longer offered), Tab on the chip, opening and closing the bar,
  // its draft and send mode, and sending the draft to the target's sessions.
  std::vector<SwarmTarget> swarm_target_options() const;
  SwarmTarget current_swarm_target() const;
  void cycle_swarm_target(Cx& cx);
  void toggle_swarm_bar(WindowCore& window, Cx& cx);
  void close_swarm_bar(WindowCore& window, Cx& cx);
  void set_swarm_draft(std::string text, Cx& cx);
  // Flips between delivering to the inboxes and typing into the terminals; the draft gets the
  // focus.
  void toggle_swarm_send_mode(WindowCore& window, Cx& cx);
  void send_swarm_message(WindowCore& window, Cx& cx);

  // The inspector's Ack: marks the message read in the daemon.
  void ack_mail(const MessageId& message, Cx& cx);
  // The sidebar's filter text.
  void set_sidebar_filter(std::string text, Cx& cx);

  // Closing and detaching.
  void close_session(const SessionId& session, Cx& cx);
  void detach_session(const SessionId& session, WindowCore& window, Cx& cx);

  // Projects and the window's own files.
  void open_folder(HostId host, std::string path, Cx& cx);
  // Applies the folder record a `folder_create` answered: makes it current and selects its first
  // session, or opens the launcher there, or launches the starred kind there.
  void folder_opened(FolderSummary folder, Cx& cx);
  void save_recent_folders();
  void save_pinned_projects();
  void save_starred_session();
  // Called once the start task has merged the files: notes the daemon's locations that came
  // earlier, then writes each file whose save was held.
  void release_held_saves(Cx& cx);
  void refresh_project_avatars(Cx& cx);
  void delete_project(WindowCore& window, Cx& cx);

  // Folder picker.
  void open_folder_picker(WindowCore& window, Cx& cx);
  void picker_load_directory(std::string path, Cx& cx);
  void picker_switch_host(HostId host, std::string path, Cx& cx);
  // The "Start Target" button: starts the picker's host, then lists its directory again.
  void picker_start_target(Cx& cx);
  void choose_picker_folder(HostId host, std::string path, WindowCore& window, Cx& cx);
  // Closes the picker and asks the system's folder chooser; the chosen folder opens on this
  // machine.
  void choose_folder_with_system_dialog(WindowCore& window, Cx& cx);
  // The backdrop, the close button and Escape: closes the picker and its host list, drops the
  // listing under way, and gives the focus back.
  void close_folder_picker(WindowCore& window, Cx& cx);
  // A key pressed while the picker has the focus; false when the key travels on.
  bool picker_key_down(const KeyEvent& key, WindowCore& window, Cx& cx);
  // Text typed into the picker's filter: appended, and the first row highlighted.
  void picker_type_text(std::string_view typed, Cx& cx);
  // A target row's Browse: the settings close and the picker opens on that target at its
  // default directory (else the home directory here, "~" elsewhere).
  void browse_target(const HostId& target, WindowCore& window, Cx& cx);
  // The picker's section controls (picker_section_ops.cpp): a provider chip, "Switch" on the
  // current-host bar, "Connect…", and the × of a recent folder (every equal entry goes).
  void press_provider_chip(ProviderBrand brand, WindowCore& window, Cx& cx);
  void show_picker_hosts(WindowCore& window, Cx& cx);
  void connect_target_from_picker(WindowCore& window, Cx& cx);
  void forget_recent_folder(const RecentFolderEntry& entry, Cx& cx);
  // A press on the browser: on directory row `row` (none: below the rows), the press's
  // `clicks`-th click. A double click opens a repository, any other press on a row browses.
  void press_picker_directory(const std::optional<DirEntryInfo>& row, int clicks,
                              WindowCore& window, Cx& cx);

  // View toggles.
  void toggle_sidebar(Cx& cx);
  void toggle_inspector(Cx& cx);

  // The overlays (overlay_ops.cpp): each opening closes the overlay before it.
  // ⌘, and the sidebar's cog: opens the settings modal with its status cleared.
  void open_settings(WindowCore& window, Cx& cx);
  void close_settings(WindowCore& window, Cx& cx);
  // A press on a tab of the modal: shows it, clears the status line and takes the focus from
  // the inputs to the card.
  void select_settings_tab(SettingsTab tab, WindowCore& window, Cx& cx);
  // The launcher's settings buttons: the modal on `tab`, else on the tab it showed last, with
  // its status line kept.
  void show_settings(std::optional<SettingsTab> tab, WindowCore& window, Cx& cx);
  void open_project_menu(ProjectMenu menu, Cx& cx);
  void close_project_menu(Cx& cx);
  // "Delete project…" in the open project menu: the menu gives way to the confirmation.
  void ask_delete_project(WindowCore& window, Cx& cx);
  void drop_pending_delete(WindowCore& window, Cx& cx);
  // Carries out what Escape in the window does (`Overlays::escape`).
  void run_escape_step(EscapeStep step, WindowCore& window, Cx& cx);
  void toggle_pinned_project(const std::string& key, Cx& cx);
  // Puts the keyboard focus back where it belongs; does not redraw.
  void restore_focus(WindowCore& window) const;
  // Moves the keyboard focus to `target`'s handle.
  void focus_on(FocusTarget target, WindowCore& window) const;
  // Runs `aws sso login` for the profile in the background, once at a time per profile, and
  // reports in the status line.
  void reauth_aws_sso(const std::string& profile, Cx& cx);

  // The settings modal's target, account and shared-variable operations. Each reports in
  // `settings.status`; lists change only through the daemon's events.
  // Targets (target_ops.cpp): the add form, the edit form, and a row's actions by its id text.
  void add_target(Cx& cx);
  void save_target_edit(Cx& cx);
  void probe_target(const std::string& id, Cx& cx);
  void start_target(const std::string& id, Cx& cx);
  void stop_target(const std::string& id, Cx& cx);
  void remove_target(const std::string& id, Cx& cx);
  // Accounts (account_ops.cpp): the add-profile form, the edit form, a row's remove by alias.
  void add_account_profile(Cx& cx);
  void save_account_edit(Cx& cx);
  void remove_account(const std::string& alias, Cx& cx);
  // Shared variables (env_ops.cpp): the name and value fields, a detected name, and a row's
  // check box, scope chip and remove, with the values the row fixed when it was drawn.
  void submit_env_var(Cx& cx);
  void share_detected_env_var(const std::string& name, Cx& cx);
  void set_env_var_enabled(const std::string& name, bool enabled, Cx& cx);
  void set_env_var_scope(const std::string& name, EnvScope scope, Cx& cx);
  void remove_env_var(const std::string& name, Cx& cx);

  // Appearance and font size.
  // Stores `next` and pushes it into the panes whose copy differs; does not redraw the view.
  void apply_theme(const Theme& next, Cx& cx);
  // ⇧⌘L: the opposite of the effective variant, as an explicit choice.
  void toggle_appearance(WindowCore& window, Cx& cx);
  // The General tab's Auto, Light or Dark, applied at once.
  void set_theme_mode(ThemeMode mode, WindowCore& window, Cx& cx);
  void reset_terminal_font_size(Cx& cx);
  void adjust_terminal_font_size(float delta, Cx& cx);

  // The daemon link: the client and the daemon's lists.
  DaemonLink link;

  // Tabs, panes and focus of sessions.
  TabStrip tab_strip;
  std::map<SessionId, Entity<TerminalPaneView>> panes;
  std::set<SessionId> closed_sessions;
  std::map<SessionId, std::chrono::steady_clock::time_point> attach_retry_at;
  size_t pending_split_launches = 0;

  // Where new sessions go, and the sidebar's projects.
  Projects projects;
  std::string last_agent_profile = "claude:default";
  std::optional<StarredSessionChoice> starred_session;
  std::set<std::string> sso_logins_running;
  std::string sidebar_filter;

  // Keyboard focus, made in this order at construction.
  FocusHandle sidebar_filter_focus;
  FocusHandle swarm_focus;
  FolderPickerState folder_picker;
  FocusHandle launcher_focus;
  FocusHandle delete_confirm_focus;
  SettingsState settings;
  FocusHandle focus_handle;
  bool focus_pending = true;

  // The overlays and the peer message bar, with the rules among them.
  Overlays overlays;

  // The look, the font size and the side panels.
  ViewAppearance appearance;

  // Lines of text.
  std::optional<std::string> status_message;
  std::optional<std::string> launch_status;

  // The window's own files, under the state directory.
  std::filesystem::path starred_session_path;
  std::filesystem::path recent_folders_path;
  std::filesystem::path pinned_projects_path;
  std::filesystem::path avatars_dir;
  AvatarSource avatar_source;
  WindowFiles window_files;

 private:
  WorkspaceView(App& app, UiRpcClient client, const WexlPaths& paths, OverlaySet drawn);
  void place_launched_session(const SessionId& session, const SplitTarget& target, Cx& cx);
  void move_pending_focus(WindowCore& window) const;
  // The handle that holds the focus at `target`; none for `Unchanged`.
  std::optional<FocusHandle> handle_of(FocusTarget target) const;

  bool hosts_frame_traced_ = false;
};

}  // namespace wexl::ui
