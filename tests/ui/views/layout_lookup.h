#pragma once
// Finding an element's laid-out box, with the lines its text was drawn in, in a frame.

#include <string>

#include "ui/kit/layout.h"

namespace wexl::ui {

// The box of the first element with `id` under `e` (laid out as `b`), or null.
inline const LayoutBox* laid_out_box(const Element& e, const LayoutBox& b, const std::string& id) {
  if (e.id == id) return &b;
  for (size_t i = 0; i < e.children.size() && i < b.children.size(); ++i) {
    if (const LayoutBox* found = laid_out_box(e.children[i], b.children[i], id)) return found;
  }
  return nullptr;
}

// Whether `inner` lies wholly inside `outer`, to half a pixel.
inline bool inside(const Rect& inner, const Rect& outer) {
  return inner.x >= outer.x - 0.5f && inner.y >= outer.y - 0.5f &&
         inner.right() <= outer.right() + 0.5f && inner.bottom() <= outer.bottom() + 0.5f;
}

}  // namespace wexl::ui
