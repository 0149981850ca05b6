#pragma once
// The Environment tab's own pieces: the row of one shared variable, and the press listener its
// controls share.

#include <cstddef>
#include <utility>

#include "proto/model_env.h"
#include "ui/app/workspace_view.h"
#include "ui/kit/element.h"
#include "ui/kit/entity.h"
#include "ui/theme/theme.h"

namespace wexl::ui::settings {

// `act(view, window, cx)` on a left-button press while the root view lives; the press goes no
// further either way.
template <typename Act>
MouseFn env_press(WeakEntity<WorkspaceView> weak, Act act) {
  return [weak = std::move(weak), act = std::move(act)](const MouseEvent&, EventContext& ev) {
    ev.stop_propagation();
    auto strong = weak.upgrade();
    if (!strong) return;
    strong->update([&](WorkspaceView& view, WorkspaceView::Cx& cx) { act(view, ev.window(), cx); });
  };
}

// The tab's 22 px chips: a detected name to share, and a row's value and scope buttons.
Style env_chip_style(const Theme& theme, size_t background, size_t label);

// One shared variable: its enable toggle, name, where its value comes from, and its actions.
// `index` is its place in the list and numbers the controls' ids. The controls send what the row
// showed when it was drawn; the row changes only with the daemon's event.
Element render_env_row(const Theme& theme, const SharedEnvVar& var, size_t index,
                       WorkspaceView::Cx& cx);

}  // namespace wexl::ui::settings
