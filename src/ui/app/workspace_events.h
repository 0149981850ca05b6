#pragma once
// How the event pump reaches the root view: through a weak handle, one update per turn.

#include "ui/app/event_pump.h"
#include "ui/kit/entity.h"

namespace wexl::ui {

class WorkspaceView;

SinkAccess workspace_sink_access(WeakEntity<WorkspaceView> view);

}  // namespace wexl::ui
