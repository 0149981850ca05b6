#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ui/kit/events.h"
#include "ui/kit/focus.h"
#include "ui/kit/style.h"

namespace wexl::ui {

enum class ElementKind : uint8_t { Div, Text, Svg, Image, ImageFile, CellGrid };

// One run of neighbouring terminal cells that share a style.
struct CellRun {
  std::string text;  // one character per cell; a wide character covers two cells
  Rgba fg;
  std::optional<Rgba> bg;
  bool bold = false;
  friend bool operator==(const CellRun&, const CellRun&) = default;
};

// A terminal screen painted cell by cell on a fixed grid.
struct CellGrid {
  float cell_width = 8;
  float line_height = 16;
  float font_size = 13;
  std::string family = "Menlo";
  std::vector<std::vector<CellRun>> rows;
  // Whether the two are drawn with the same metrics and font, whatever their rows hold.
  bool same_metrics(const CellGrid& o) const {
    return cell_width == o.cell_width && line_height == o.line_height && font_size == o.font_size &&
           family == o.family;
  }
};

class WindowCore;

using MouseFn = std::function<void(const MouseEvent&, EventContext&)>;
using ScrollFn = std::function<void(const ScrollEvent&, EventContext&)>;
using KeyFn = std::function<void(const KeyEvent&, EventContext&)>;
using TextInputFn = std::function<void(const TextInputEvent&, EventContext&)>;
using FocusFn = std::function<void(EventContext&)>;
// Told the element's border box once the frame is laid out; true when what the element shows
// depends on that box and changed with it, so the frame is built once more.
using LayoutFn = std::function<bool(const Rect&)>;

struct MouseListener {
  std::optional<MouseButton> button;  // unset: every button
  MouseFn fn;
  // Acts on the first press of a click sequence only; a later press of the sequence goes no
  // further.
  bool first_click_only = false;
};

// One node of the element tree. The tree is plain data rebuilt by the root view every frame;
// the listeners it carries live only as long as that frame.
struct Element {
  ElementKind kind = ElementKind::Div;
  std::string id;
  Style style;
  std::optional<HoverStyle> hover;
  std::string group;  // the hover group this element names
  std::vector<std::pair<std::string, HoverStyle>> group_hover;
  std::string content;  // the text, or the asset path of an svg or image
  std::optional<Rgba> tint;
  std::shared_ptr<const CellGrid> grid;
  std::optional<FocusHandle> focus;  // keys reach this element while the handle holds focus
  // The root of a view's own subtree: `view` names the view (its entity) and `rebuild` renders
  // that subtree again alone, for a frame in which nothing but that view changed. Such a view
  // fills the box its parent gives it, whatever it holds.
  uint64_t view = 0;
  std::function<Element(WindowCore&)> rebuild;
  // An element inside a scrolling container (at any depth, but not inside a nested one) that the
  // container scrolls into view in the first frame it asks so, under its id (a different id asks
  // anew); the user may scroll it away after. The first such element in tree order is shown.
  bool reveal = false;
  // What a scrolling container shows (a session's mailbox, say), when one container shows one
  // thing after another under the same id: the container keeps its offset while it shows the same
  // subject, and starts at its origin when laid out showing another. Empty names none.
  std::string scroll_subject;

  std::vector<MouseListener> mouse_down, mouse_up, mouse_move, click;
  std::vector<ScrollFn> scroll;
  std::vector<KeyFn> key_down, key_down_capture;
  // An element with a text-input listener takes text: while it or a child holds the focus the
  // window turns the platform's input methods on and hands their committed text here.
  std::vector<TextInputFn> text_input;
  // The caret of the element that takes text, where the input method places its candidates.
  bool caret = false;
  FocusFn on_focus, on_blur;
  LayoutFn laid_out;

  std::vector<Element> children;

#define WEXL_UI_BUILDER(NAME, PARAMS, BODY) \
  Element& NAME PARAMS& {                   \
    BODY;                                   \
    return *this;                           \
  }                                         \
  Element&& NAME PARAMS&& {                 \
    BODY;                                   \
    return std::move(*this);                \
  }
  WEXL_UI_BUILDER(with_id, (std::string v), id = std::move(v))
  WEXL_UI_BUILDER(with_group, (std::string v), group = std::move(v))
  WEXL_UI_BUILDER(with_hover, (HoverStyle v), hover = std::move(v))
  WEXL_UI_BUILDER(with_group_hover, (std::string g, HoverStyle v),
                  group_hover.emplace_back(std::move(g), std::move(v)))
  WEXL_UI_BUILDER(track_focus, (FocusHandle h), focus = h)
  WEXL_UI_BUILDER(reveal_in_scroll, (), reveal = true)
  WEXL_UI_BUILDER(with_scroll_subject, (std::string v), scroll_subject = std::move(v))
  WEXL_UI_BUILDER(child, (Element c), children.push_back(std::move(c)))
  WEXL_UI_BUILDER(on_mouse_down, (MouseButton b, MouseFn f),
                  mouse_down.push_back({b, std::move(f)}))
  // The press of a control that removes or closes something: it acts once per click sequence.
  // The rest of a double click does nothing, not even reach the elements below, so the row that
  // moved under the pointer after the first press is not removed too.
  WEXL_UI_BUILDER(on_remove_press, (MouseButton b, MouseFn f),
                  mouse_down.push_back({b, std::move(f), true}))
  WEXL_UI_BUILDER(on_mouse_up, (MouseButton b, MouseFn f), mouse_up.push_back({b, std::move(f)}))
  WEXL_UI_BUILDER(on_mouse_move, (MouseFn f), mouse_move.push_back({std::nullopt, std::move(f)}))
  WEXL_UI_BUILDER(on_click, (MouseButton b, MouseFn f), click.push_back({b, std::move(f)}))
  WEXL_UI_BUILDER(on_scroll, (ScrollFn f), scroll.push_back(std::move(f)))
  WEXL_UI_BUILDER(on_key_down, (KeyFn f), key_down.push_back(std::move(f)))
  WEXL_UI_BUILDER(capture_key_down, (KeyFn f), key_down_capture.push_back(std::move(f)))
  WEXL_UI_BUILDER(on_text_input, (TextInputFn f), text_input.push_back(std::move(f)))
  WEXL_UI_BUILDER(mark_caret, (), caret = true)
  WEXL_UI_BUILDER(on_focus_in, (FocusFn f), on_focus = std::move(f))
  WEXL_UI_BUILDER(on_focus_out, (FocusFn f), on_blur = std::move(f))
  WEXL_UI_BUILDER(on_laid_out, (LayoutFn f), laid_out = std::move(f))
#undef WEXL_UI_BUILDER
};

Element div(Style style = {}, std::vector<Element> children = {});

// The same with the children as arguments, which moves them in; a braced list of children is
// copied, and copying whole subtrees at every level of a deep tree adds up each frame.
template <typename... Children>
requires(sizeof...(Children) > 0 && (std::is_same_v<std::remove_cvref_t<Children>, Element> &&
                                     ...)) Element div(Style style, Children&&... children) {
  Element e = div(std::move(style));
  e.children.reserve(sizeof...(Children));
  (e.children.push_back(std::forward<Children>(children)), ...);
  return e;
}
Element text(std::string text, Style style = {});
// An SVG asset drawn in one colour: every painted pixel takes the tint, keeping its coverage.
Element svg(std::string path, Rgba tint, Style style = {});
// A PNG, JPEG, WebP or GIF asset (the first frame), or an svg in its own colours, drawn to fill
// the element's box.
Element image(std::string path, Style style = {});
// A picture file on disk (PNG, JPEG, WebP or GIF, the first frame), drawn to fill the element's
// content box; `path` is the file's path. The element has no size of its own: its style gives it
// one. The UI thread never reads the file: it is decoded in the background at the drawn size,
// and until its picture is ready the element draws only its own background (then the window
// repaints it). A file that cannot be read, is no picture, or declares more than 1024 × 1024
// pixels draws nothing. A file is read once per drawn size while the window lives; a change on
// disk afterwards is not seen.
Element image_file(std::string path, Style style = {});
Element cell_grid(std::shared_ptr<const CellGrid> grid, Style style = {});

}  // namespace wexl::ui
