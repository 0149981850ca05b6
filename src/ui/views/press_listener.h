#pragma once
// The press listener of a settings control: the press ends at the control, and what it does runs
// in one update of the root view while that view still lives.

#include <utility>

#include "ui/app/workspace_view.h"
#include "ui/kit/element.h"
#include "ui/kit/entity.h"

namespace wexl::ui {

// `act(view, window, cx)` on a left-button press; the press goes no further either way.
template <typename Act>
MouseFn press_acts(WeakEntity<WorkspaceView> weak, Act act) {
  return [weak = std::move(weak), act = std::move(act)](const MouseEvent&, EventContext& ev) {
    ev.stop_propagation();
    auto strong = weak.upgrade();
    if (!strong) return;
    strong->update([&](WorkspaceView& view, WorkspaceView::Cx& cx) { act(view, ev.window(), cx); });
  };
}

}  // namespace wexl::ui
