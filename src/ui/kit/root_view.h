#pragma once

#include <utility>

#include "ui/kit/entity.h"
#include "ui/kit/window_core.h"

namespace wexl::ui {

// Makes an entity the window's root view: every frame calls `V::render(window, context)` inside
// an update of the entity and uses the element tree it returns. The window keeps the entity
// alive; listeners in the tree reach the view again through weak handles.
template <typename V>
void set_root_view(WindowCore& window, Entity<V> root) {
  window.set_render([root = std::move(root)](WindowCore& w) {
    return root.update([&](V& view, Context<V>& cx) { return view.render(w, cx); });
  });
}

}  // namespace wexl::ui
