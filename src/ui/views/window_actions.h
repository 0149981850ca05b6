#pragma once
// What a window-wide key, Escape or a press on the frame, a pane or the inspector decides to do,
// kept apart from doing it: the handlers first name one action, then `run_window_action` carries
// it out through the controller's operations. Tests read the decision directly where the
// operation's effect lies elsewhere.

#include <functional>
#include <optional>
#include <string>

#include "proto/ids.h"
#include "ui/app/workspace_view.h"
#include "ui/kit/events.h"
#include "ui/kit/geometry.h"

namespace wexl::ui {

enum class WindowOp : uint8_t {
  Quit,
  OpenSettings,
  CloseSettings,
  ToggleTheme,
  ResetFontSize,
  AdjustFontSize,      // `delta`
  FocusSidebarFilter,  // shows the sidebar first when hidden
  OpenFolderPicker,
  ToggleSidebar,
  NewTerminalHere,
  CloseLauncher,
  NewSession,    // `host`, `dir`, `folder`, `forced`, `at`
  CloseSession,  // `session`
  ToggleSwarmBar,
  ToggleInspector,
  DetachSession,   // `session`
  SplitFocused,    // `direction`, `terminal`
  CyclePaneFocus,  // `backward`
  SwitchTab,       // `backward`
  SelectSession,   // `session`, then the focus restored: a press on a tab or a pane
  RestoreFocus,
  SplitSession,  // `session`, `direction`, `terminal`: a pane's split buttons
  DropPendingDelete,
  CloseProjectMenu,
  Escape,               // `escape`: the step the overlay model chose
  TogglePinnedProject,  // `key`
  AskDeleteProject,
  DeleteProject,
  AckMail,  // `message`
};

struct WindowAction {
  WindowOp op;
  std::optional<SessionId> session;
  HostId host = local_host_id();
  std::string dir;
  std::optional<FolderId> folder;
  bool forced = false;
  Point at;
  float delta = 0;
  SplitDirection direction = SplitDirection::right;
  bool terminal = true;
  bool backward = false;
  std::string key;  // a project key "{host}:{path}"
  std::optional<MessageId> message;
  EscapeStep escape = EscapeStep::None;
};

// The shortcut rows of the window, first match deciding; none: the key is not handled and
// travels on.
std::optional<WindowAction> decode_window_key(const WorkspaceView& view, const KeyEvent& key);
// The overlay that Escape closes, topmost first; none: Escape travels on to the focused element.
std::optional<WindowAction> decode_overlay_escape(const WorkspaceView& view, const KeyEvent& key);

// ⌘, and the sidebar's settings button: closes the open settings modal, else opens it.
WindowAction settings_toggle_action(const WorkspaceView& view);

// The new-session request as ⌘T and the "+" button make it: the active host, its directory and
// the current folder, with the launcher menu anchored at `at`.
WindowAction new_session_action(const WorkspaceView& view, bool forced, Point at);

// Carries out one action on the view; redraws as the action requires.
void run_window_action(WorkspaceView& view, const WindowAction& action, WindowCore& window,
                       WorkspaceView::Cx& cx);

// Sees every action just before it runs, on the UI thread. For tests, which check what was
// decided where the operation's own effect is not visible in the view; none by default.
void set_window_action_probe(std::function<void(const WindowAction&)> probe);

// How ⌘Q ends the application; the window role installs it, without it ⌘Q does nothing more
// than being handled.
void set_quit_handler(std::function<void()> quit);

}  // namespace wexl::ui
