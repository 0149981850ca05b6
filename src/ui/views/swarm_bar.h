#pragma once
// The peer message bar, 36 px between the title bar and the panes while it is open: the
// recipient chip, the draft input, the send-mode toggle and Send. Its draft, target and mode
// live in the root view (`Overlays::peer_bar`).

#include "ui/app/workspace_view.h"
#include "ui/kit/element.h"
#include "ui/kit/events.h"
#include "ui/theme/theme.h"

namespace wexl::ui {

Element render_swarm_bar(const WorkspaceView& view, const Theme& theme, WindowCore& window,
                         WorkspaceView::Cx& cx);

// The draft input's keys; false for a key that travels on to the window (⌘J, ⌘W and the
// other shortcuts).
bool handle_swarm_draft_key(WorkspaceView& view, const KeyEvent& key, WindowCore& window,
                            WorkspaceView::Cx& cx);

}  // namespace wexl::ui
