#pragma once
// Listeners of the frame's own elements: each reaches the root view through a weak handle, does
// nothing once the view is gone, and carries out one decided action.

#include <optional>
#include <utility>

#include "ui/app/field_text.h"
#include "ui/app/workspace_view.h"
#include "ui/kit/element.h"
#include "ui/kit/entity.h"
#include "ui/views/window_actions.h"

namespace wexl::ui {

using WeakView = WeakEntity<WorkspaceView>;

// Runs `decide(view, event)`'s action on a press; with `stop` the press goes no further.
template <typename Decide>
MouseFn press_runs(WeakView weak, bool stop, Decide decide) {
  return [weak = std::move(weak), stop, decide = std::move(decide)](const MouseEvent& e,
                                                                    EventContext& ec) {
    if (stop) ec.stop_propagation();
    auto strong = weak.upgrade();
    if (!strong) return;
    std::optional<WindowAction> action = decide(strong->read(), e);
    if (!action) return;
    strong->update([&](WorkspaceView& v, WorkspaceView::Cx& cx) {
      run_window_action(v, *action, ec.window(), cx);
    });
  };
}

// A press listener that runs a fixed action.
inline MouseFn press_runs(WeakView weak, bool stop, WindowAction action) {
  return press_runs(std::move(weak), stop,
                    [action = std::move(action)](const WorkspaceView&, const MouseEvent&) {
                      return std::optional<WindowAction>(action);
                    });
}

// A press listener that only keeps the press from reaching outer elements.
inline MouseFn press_stops() {
  return [](const MouseEvent&, EventContext& ec) { ec.stop_propagation(); };
}

// A press listener that runs `act(view, window, context)` on the view; with `stop` the press goes
// no further.
template <typename Act>
MouseFn press_updates(WeakView weak, bool stop, Act act) {
  return [weak = std::move(weak), stop, act = std::move(act)](const MouseEvent&, EventContext& ec) {
    if (stop) ec.stop_propagation();
    auto strong = weak.upgrade();
    if (!strong) return;
    strong->update([&](WorkspaceView& v, WorkspaceView::Cx& cx) { act(v, ec.window(), cx); });
  };
}

// A key listener of a field: `handle(view, key, window, context)` edits the view and returns
// whether the key was its own, which then goes no further.
template <typename Handle>
KeyFn key_updates(WeakView weak, Handle handle) {
  return
      [weak = std::move(weak), handle = std::move(handle)](const KeyEvent& key, EventContext& ec) {
        auto strong = weak.upgrade();
        if (!strong) return;
        bool handled = strong->update([&](WorkspaceView& v, WorkspaceView::Cx& cx) {
          return handle(v, key, ec.window(), cx);
        });
        if (handled) ec.stop_propagation();
      };
}

// A text listener of a field: input-method text once committed, without its control characters,
// goes to `append(view, text, context)` and no further.
template <typename Append>
TextInputFn text_updates(WeakView weak, Append append) {
  return [weak = std::move(weak), append = std::move(append)](const TextInputEvent& e,
                                                                EventContext& ec) {
    ec.stop_propagation();
    const std::string typed = committed_text(e.text);
    auto strong = weak.upgrade();
    if (typed.empty() || !strong) return;
    strong->update([&](WorkspaceView& v, WorkspaceView::Cx& cx) { append(v, typed, cx); });
  };
}

// A key listener that runs what `decide(view, key)` names and stops the key; a key it names
// nothing for travels on.
template <typename Decide>
KeyFn key_runs(WeakView weak, Decide decide) {
  return
      [weak = std::move(weak), decide = std::move(decide)](const KeyEvent& key, EventContext& ec) {
        auto strong = weak.upgrade();
        if (!strong) return;
        std::optional<WindowAction> action = decide(strong->read(), key);
        if (!action) return;
        ec.stop_propagation();
        strong->update([&](WorkspaceView& v, WorkspaceView::Cx& cx) {
          run_window_action(v, *action, ec.window(), cx);
        });
      };
}

}  // namespace wexl::ui
