/*
 * Each constructor starts from a default Element and sets its kind, with div keeping Div. It moves
 * in the style and puts text or a path into `content`; svg also sets the tint, and cell_grid the
 * shared grid.
 */
#include "ui/kit/element.h"

namespace wexl::ui {

Element div(Style style, std::vector<Element> children) {
  Element e;
  e.style = std::move(style);
  e.children = std::move(children);
  return e;
}

Element text(std::string text, Style style) {
  Element e;
  e.kind = ElementKind::Text;
  e.style = std::move(style);
  e.content = std::move(text);
  return e;
}

Element svg(std::string path, Rgba tint, Style style) {
  Element e;
  e.kind = ElementKind::Svg;
  e.style = std::move(style);
  e.content = std::move(path);
  e.tint = tint;
  return e;
}

Element image(std::string path, Style style) {
  Element e;
  e.kind = ElementKind::Image;
  e.style = std::move(style);
  e.content = std::move(path);
  return e;
}

// Differs from image only in its kind, which makes `content` a path on disk rather than an asset
// path.
Element image_file(std::string path, Style style) {
  Element e;
  e.kind = ElementKind::ImageFile;
  e.style = std::move(style);
  e.content = std::move(path);
  return e;
}

Element cell_grid(std::shared_ptr<const CellGrid> grid, Style style) {
  Element e;
  e.kind = ElementKind::CellGrid;
  e.style = std::move(style);
  e.grid = std::move(grid);
  return e;
}

}  // namespace wexl::ui
