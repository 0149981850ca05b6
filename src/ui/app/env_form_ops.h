#pragma once
// The Environment tab's form moves that send nothing: the scope chip of the next variable, and a
// variable row's "Set value" / "Rotate", which readies the form for a new value of that name.

#include <string>

#include "ui/app/workspace_view.h"
#include "ui/kit/window_core.h"

namespace wexl::ui {

// The next variable's scope moves one step along the chips' cycle.
void cycle_env_scope_draft(WorkspaceView& view, WorkspaceView::Cx& cx);

// The name field takes `name`, whatever was typed there; the value field is emptied (its bytes
// overwritten) and takes the focus. The scope of the next variable and the status line stay.
void begin_env_value(WorkspaceView& view, const std::string& name, WindowCore& window,
                     WorkspaceView::Cx& cx);

}  // namespace wexl::ui
