#pragma once
// The press listener of the folder picker's buttons and rows: it reaches the root view through
// a weak handle, does nothing once the view is gone, and runs one operation.

#include <utility>

#include "ui/views/frame_listeners.h"

namespace wexl::ui {

// A press that runs `op(view, window, cx)`; with `stop` the press goes no further.
template <typename Op>
MouseFn picker_press(WeakView weak, bool stop, Op op) {
  return [weak = std::move(weak), stop, op = std::move(op)](const MouseEvent&, EventContext& ec) {
    if (stop) ec.stop_propagation();
    auto strong = weak.upgrade();
    if (!strong) return;
    strong->update([&](WorkspaceView& v, WorkspaceView::Cx& cx) { op(v, ec.window(), cx); });
  };
}

}  // namespace wexl::ui
