#include "ui/kit/window_core.h"

#include <algorithm>

namespace wexl::ui {

namespace {

// Narrows `clip` to the box on each axis whose overflow is not visible.
Rect child_clip(const Rect& clip, const Element& e, const LayoutBox& b) {
  Rect r = clip;
  if (e.style.overflow_x != Overflow::Visible) {
    float l = std::max(r.x, b.bounds.x), rt = std::min(r.right(), b.bounds.right());
    r.x = l;
    r.width = std::max(0.0f, rt - l);
  }
  if (e.style.overflow_y != Overflow::Visible) {
    float t = std::max(r.y, b.bounds.y), bt = std::min(r.bottom(), b.bounds.bottom());
    r.y = t;
    r.height = std::max(0.0f, bt - t);
  }
  return r;
}

bool collect_hits(const Element& e, const LayoutBox& b, const std::string& path, Point p,
                  const Rect& clip, std::vector<Hit>& out) {
  if (b.hidden) return false;
  Rect inner = child_clip(clip, e, b);
  for (size_t i = e.children.size(); i-- > 0;) {
    if (i >= b.children.size()) continue;
    if (collect_hits(e.children[i], b.children[i], path + "/" + std::to_string(i), p, inner, out)) {
      out.push_back({&e, &b, path});
      return true;
    }
  }
  if (clip.contains(p) && b.bounds.contains(p)) {
    out.push_back({&e, &b, path});
    return true;
  }
  return false;
}

bool find_path(const Element& e, const FocusHandle& h, std::vector<const Element*>& path) {
  path.push_back(&e);
  if (e.focus == h) return true;
  for (const auto& c : e.children) {
    if (c.style.display != Display::None && find_path(c, h, path)) return true;
  }
  path.pop_back();
  return false;
}

// The boxes from the root down to the element tracking `h`, as find_path finds the elements.
bool find_box_path(const Element& e, const LayoutBox& b, const FocusHandle& h,
                   std::vector<std::pair<const Element*, const LayoutBox*>>& path) {
  if (b.hidden) return false;
  path.emplace_back(&e, &b);
  if (e.focus == h) return true;
  for (size_t i = 0; i < e.children.size() && i < b.children.size(); ++i) {
    if (e.children[i].style.display != Display::None &&
        find_box_path(e.children[i], b.children[i], h, path)) {
      return true;
    }
  }
  path.pop_back();
  return false;
}

// The marked caret under `e`, leaving out the subtrees of other focus places (other fields):
// an element tracking a handle is searched only when it is `on_path`.
const LayoutBox* find_caret(const Element& e, const LayoutBox& b,
                            const std::vector<const Element*>& on_path) {
  if (b.hidden) return nullptr;
  if (e.caret) return &b;
  for (size_t i = 0; i < e.children.size() && i < b.children.size(); ++i) {
    const Element& c = e.children[i];
    if (c.focus && std::find(on_path.begin(), on_path.end(), &c) == on_path.end()) continue;
    if (const LayoutBox* found = find_caret(c, b.children[i], on_path)) return found;
  }
  return nullptr;
}

// Tells every element that asks its laid-out box; true when one of them changed with it.
bool tell_laid_out(const Element& e, const LayoutBox& b) {
  if (b.hidden) return false;
  bool changed = e.laid_out && e.laid_out(b.bounds);
  for (size_t i = 0; i < e.children.size() && i < b.children.size(); ++i) {
    changed = tell_laid_out(e.children[i], b.children[i]) || changed;
  }
  return changed;
}

void damage_file_image(const Element& e, const LayoutBox& b, const std::string& path, Damage& out) {
  if (b.hidden) return;
  if (e.kind == ElementKind::ImageFile && e.content == path) out.add(b.bounds);
  for (size_t i = 0; i < e.children.size() && i < b.children.size(); ++i) {
    damage_file_image(e.children[i], b.children[i], path, out);
  }
}

const LayoutBox* find_id(const Element& e, const LayoutBox& b, const std::string& id) {
  if (b.hidden) return nullptr;
  if (e.id == id) return &b;
  for (size_t i = 0; i < e.children.size() && i < b.children.size(); ++i) {
    if (const LayoutBox* found = find_id(e.children[i], b.children[i], id)) return found;
  }
  return nullptr;
}

// How far one line of wheel movement scrolls a container.
constexpr float kScrollLinePx = 16;

constexpr Rect kEverywhere{-1e9f, -1e9f, 2e9f, 2e9f};

}  // namespace

WindowCore::WindowCore(const TextMeasurer& measurer) : measurer_(measurer) {}

void WindowCore::refresh() {
  full_build_ = true;
  if (invalidate_) invalidate_();
}

void WindowCore::refresh_views(const std::vector<uint64_t>& entities) {
  for (uint64_t id : entities) {
    if (!view_paths_.contains(id)) {
      refresh();
      return;
    }
    if (std::find(dirty_views_.begin(), dirty_views_.end(), id) == dirty_views_.end()) {
      dirty_views_.push_back(id);
    }
  }
  if (!entities.empty() && invalidate_) invalidate_();
}

void WindowCore::repaint_file_image(const std::string& path) {
  if (!root_) return;
  damage_file_image(*root_, box_, path, damage_);
  if (!damage_.empty() && invalidate_) invalidate_();
}

void WindowCore::set_content_size(Size size) {
  if (size == size_) return;
  size_ = size;
  refresh();
}

void WindowCore::set_appearance(Appearance a) {
  if (a == appearance_) return;
  appearance_ = a;
  refresh();
}

void WindowCore::build_frame() {
  full_build_ = true;
  update_frame();
}

void WindowCore::update_frame() {
  if (dispatching_ > 0 || !render_) return;
  if (full_build_ || !root_) {
    build_all();
  } else {
    // A view built again may notify itself (its grid was resized): that waits for the next
    // frame.
    std::vector<uint64_t> views = std::exchange(dirty_views_, {});
    for (uint64_t view : views) {
      if (full_build_) break;
      build_view(view);
    }
    if (full_build_) build_all();
  }
  for (auto& fn : std::exchange(when_built_, {})) fn(*this);
}

void WindowCore::build_all() {
  full_build_ = false;
  dirty_views_.clear();
  auto old_root = std::move(root_);
  LayoutBox old_box = std::move(box_);
  HoverState old_hover = std::move(painted_hover_);
  // A second build when an element's content follows its box and the box changed (a terminal
  // pane's grid); a change that still follows waits for the next frame.
  for (int pass = 0; pass < 2; ++pass) {
    root_ = std::make_unique<Element>(render_(*this));
    box_ = compute_layout(*root_, size_, measurer_, scroll_lookup());
    if (!tell_laid_out(*root_, box_)) break;
  }
  update_hover();
  painted_hover_ = hover_;
  view_paths_.clear();
  std::vector<size_t> path;
  index_views(*root_, path);
  if (!old_root) {
    damage_all();
    return;
  }
  diff_frames({*old_root, old_box, old_hover}, {*root_, box_, hover_}, measurer_, damage_);
}

void WindowCore::index_views(const Element& e, std::vector<size_t>& path) {
  if (e.view != 0 && e.rebuild) view_paths_[e.view] = path;
  for (size_t i = 0; i < e.children.size(); ++i) {
    path.push_back(i);
    index_views(e.children[i], path);
    path.pop_back();
  }
}

void WindowCore::build_view(uint64_t view) {
  auto at = view_paths_.find(view);
  if (at == view_paths_.end()) return;
  Element* e = root_.get();
  LayoutBox* box = &box_;
  const LayoutBox* parent = nullptr;
  std::string tree_path;
  for (size_t i : at->second) {
    if (i >= e->children.size() || i >= box->children.size()) {
      full_build_ = true;
      return;
    }
    parent = box;
    e = &e->children[i];
    box = &box->children[i];
    tree_path += "/" + std::to_string(i);
  }
  if (box->hidden) return;
  Element fresh = e->rebuild(*this);
  fresh.view = e->view;
  fresh.rebuild = e->rebuild;
  LayoutBox fresh_box = relayout_in_place(fresh, *box, parent ? parent->text : ResolvedText{},
                                          tree_path, measurer_, scroll_lookup());
  Element old = std::exchange(*e, std::move(fresh));
  LayoutBox old_box = std::exchange(*box, std::move(fresh_box));
  HoverState old_hover = std::exchange(painted_hover_, {});
  update_hover();
  painted_hover_ = hover_;
  diff_frames({old, old_box, old_hover, e}, {*e, *box, hover_}, measurer_, damage_);
  std::vector<size_t> path = at->second;
  for (auto it = view_paths_.begin(); it != view_paths_.end();) {
    // Views nested inside the rebuilt one are found again below.
    bool inside =
        it->second.size() > path.size() && std::equal(path.begin(), path.end(), it->second.begin());
    it = inside ? view_paths_.erase(it) : std::next(it);
  }
  for (size_t i = 0; i < e->children.size(); ++i) {
    path.push_back(i);
    index_views(e->children[i], path);
    path.pop_back();
  }
}

Point WindowCore::scroll_offset(const std::string& key) const {
  auto it = scroll_places_.find(key);
  return it == scroll_places_.end() ? Point{} : it->second.offset;
}

ScrollLookup WindowCore::scroll_lookup() {
  return [this](const std::string& key, const std::string& subject, const RevealRequest* reveal) {
    return scroll_for_frame(key, subject, reveal);
  };
}

Point WindowCore::scroll_for_frame(const std::string& key, const std::string& subject,
                                   const RevealRequest* reveal) {
  // A place kept for another subject means nothing to this one, nor does the child that subject
  // last revealed: the container starts again as if first shown.
  if (auto it = scroll_places_.find(key);
      it != scroll_places_.end() && it->second.subject != subject) {
    scroll_places_.erase(it);
    revealed_.erase(key);
  }
  if (!reveal) {
    revealed_.erase(key);
    return scroll_offset(key);
  }
  auto [it, asked_anew] = revealed_.try_emplace(key, reveal->id);
  if (!asked_anew && it->second == reveal->id) return scroll_offset(key);
  it->second = reveal->id;
  // The least movement that shows the child whole.
  Point at = scroll_offset(key);
  at = {std::clamp(at.x, reveal->from.x, reveal->to.x),
        std::clamp(at.y, reveal->from.y, reveal->to.y)};
  scroll_places_[key] = {at, subject};
  return at;
}

std::optional<Rect> WindowCore::bounds_of(const std::string& id) const {
  if (!root_) return std::nullopt;
  if (const LayoutBox* b = find_id(*root_, box_, id)) return b->bounds;
  return std::nullopt;
}

std::vector<Hit> WindowCore::hit_test(Point p) const {
  std::vector<Hit> hits;
  if (root_) collect_hits(*root_, box_, "", p, kEverywhere, hits);
  return hits;
}

void WindowCore::update_hover() {
  HoverState next;
  Cursor cursor = Cursor::Default;
  bool cursor_set = false;
  if (mouse_) {
    for (const Hit& h : hit_test(*mouse_)) {
      next.elements.insert(h.element);
      if (!h.element->group.empty()) next.groups.insert(h.element->group);
      if (!cursor_set && h.element->hover && h.element->hover->cursor) {
        cursor = *h.element->hover->cursor;
        cursor_set = true;
      }
      if (!cursor_set && h.element->style.cursor) {
        cursor = *h.element->style.cursor;
        cursor_set = true;
      }
    }
  }
  hover_ = std::move(next);
  cursor_ = cursor;
}

void WindowCore::dispatch_mouse(std::vector<MouseListener> Element::*list, const MouseEvent& e,
                                const std::vector<Hit>& path) {
  EventContext cx(*this);
  for (const Hit& h : path) {
    for (const MouseListener& l : h.element->*list) {
      if (l.button && *l.button != e.button) continue;
      if (l.first_click_only && e.click_count > 1) return;
      l.fn(e, cx);
      if (cx.stopped()) return;
    }
  }
}

void WindowCore::mouse_down(const MouseEvent& e) {
  mouse_ = e.position;
  down_at_ = e.position;
  auto path = hit_test(e.position);
  ++dispatching_;
  auto requests = focus_requests_;
  dispatch_mouse(&Element::mouse_down, e, path);
  // A press on an element that tracks a focus handle focuses it, unless a listener chose where
  // the focus goes (also when its choice had the focus already). A press never moves the focus
  // outwards: on chrome around the focused element (a header, a label, a background), whose
  // nearest focus place holds the focus inside it, the keys stay where they go.
  if (focus_requests_ == requests) {
    for (const Hit& h : path) {
      if (h.element->focus) {
        if (!contains_focused(*h.element->focus)) focus(*h.element->focus);
        break;
      }
    }
  }
  --dispatching_;
}

void WindowCore::mouse_up(const MouseEvent& e) {
  mouse_ = e.position;
  auto path = hit_test(e.position);
  ++dispatching_;
  dispatch_mouse(&Element::mouse_up, e, path);
  if (down_at_) {
    // A click: released over an element that the press also fell on.
    std::vector<Hit> clicked;
    for (const Hit& h : path) {
      if (h.box->bounds.contains(*down_at_)) clicked.push_back(h);
    }
    dispatch_mouse(&Element::click, e, clicked);
  }
  down_at_.reset();
  --dispatching_;
}

void WindowCore::mouse_move(Point position, Modifiers modifiers) {
  mouse_ = position;
  auto path = hit_test(position);
  ++dispatching_;
  MouseEvent e{MouseButton::Left, position, 0, modifiers};
  EventContext cx(*this);
  for (const Hit& h : path) {
    for (const MouseListener& l : h.element->mouse_move) {
      l.fn(e, cx);
      if (cx.stopped()) break;
    }
    if (cx.stopped()) break;
  }
  --dispatching_;
  auto old_elements = hover_.elements;
  auto old_groups = hover_.groups;
  auto old_cursor = cursor_;
  update_hover();
  if (old_elements != hover_.elements || old_groups != hover_.groups || old_cursor != cursor_) {
    refresh();
  }
}

void WindowCore::scroll(const ScrollEvent& e) {
  mouse_ = e.position;
  auto path = hit_test(e.position);
  ++dispatching_;
  EventContext cx(*this);
  for (const Hit& h : path) {
    for (const ScrollFn& fn : h.element->scroll) {
      fn(e, cx);
      if (cx.stopped()) break;
    }
    if (cx.stopped()) break;
  }
  --dispatching_;
  if (cx.stopped()) return;
  // Otherwise the innermost scrolling container that can still move takes the wheel.
  for (const Hit& h : path) {
    const Style& s = h.element->style;
    const LayoutBox& b = *h.box;
    Point max{std::max(0.0f, b.content.width - b.bounds.width),
              std::max(0.0f, b.content.height - b.bounds.height)};
    Point next = b.scroll;
    float unit = e.unit == ScrollUnit::Lines ? kScrollLinePx : 1.0f;
    if (s.overflow_x == Overflow::Scroll) {
      next.x = std::clamp(b.scroll.x - e.delta.x * unit, 0.0f, max.x);
    }
    if (s.overflow_y == Overflow::Scroll) {
      next.y = std::clamp(b.scroll.y - e.delta.y * unit, 0.0f, max.y);
    }
    if (next == b.scroll) continue;
    scroll_places_[scroll_key(*h.element, h.path)] = {next, h.element->scroll_subject};
    refresh();
    return;
  }
}

// Keys go where the focus is now. A press that opened a field and focused it may still wait for
// its frame when the next keys arrive in the same batch of input (a busy machine hands over
// several events at once): the tree is brought up to date first, or those keys would miss the
// field and reach whatever held the focus in the old frame.
void WindowCore::catch_up_before_keys() {
  if (frame_dirty()) update_frame();
}

bool WindowCore::key_down(const KeyEvent& e) {
  catch_up_before_keys();
  if (!root_) return false;
  auto path = focus_path();
  if (path.empty()) path.push_back(root_.get());
  ++dispatching_;
  EventContext cx(*this);
  for (const Element* el : path) {
    for (const KeyFn& fn : el->key_down_capture) {
      if (!cx.stopped()) fn(e, cx);
    }
  }
  for (auto it = path.rbegin(); it != path.rend() && !cx.stopped(); ++it) {
    for (const KeyFn& fn : (*it)->key_down) {
      if (!cx.stopped()) fn(e, cx);
    }
  }
  --dispatching_;
  return cx.stopped();
}

bool WindowCore::takes_text() const {
  for (const Element* e : focus_path()) {
    if (!e->text_input.empty()) return true;
  }
  return false;
}

bool WindowCore::text_input(const TextInputEvent& e) {
  catch_up_before_keys();
  auto path = focus_path();
  ++dispatching_;
  EventContext cx(*this);
  for (auto it = path.rbegin(); it != path.rend() && !cx.stopped(); ++it) {
    for (const TextInputFn& fn : (*it)->text_input) {
      if (!cx.stopped()) fn(e, cx);
    }
  }
  --dispatching_;
  return cx.stopped();
}

void WindowCore::set_preedit(std::string text) {
  if (text == preedit_) return;
  preedit_ = std::move(text);
  refresh();
}

std::optional<Rect> WindowCore::text_caret_rect() const {
  std::vector<std::pair<const Element*, const LayoutBox*>> path;
  if (!root_ || !focused_ || !find_box_path(*root_, box_, *focused_, path)) return std::nullopt;
  std::vector<const Element*> on_path;
  for (const auto& [element, box] : path) on_path.push_back(element);
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    const auto [element, box] = *it;
    if (element->text_input.empty()) continue;
    if (const LayoutBox* caret = find_caret(*element, *box, on_path)) return caret->bounds;
    return box->bounds;
  }
  return std::nullopt;
}

void WindowCore::focus(const FocusHandle& handle) {
  ++focus_requests_;
  if (focused_ == handle) return;
  auto old = focused_;
  focused_ = handle;
  focus_changed(old);
}

void WindowCore::blur() {
  ++focus_requests_;
  if (!focused_) return;
  auto old = focused_;
  focused_.reset();
  focus_changed(old);
}

void WindowCore::focus_changed(std::optional<FocusHandle> old) {
  preedit_.clear();
  EventContext cx(*this);
  if (old) {
    if (const Element* e = find_tracking(*old); e && e->on_blur) e->on_blur(cx);
  }
  if (focused_) {
    if (const Element* e = find_tracking(*focused_); e && e->on_focus) e->on_focus(cx);
  }
  refresh();
}

const Element* WindowCore::find_tracking(const FocusHandle& h) const {
  std::vector<const Element*> path;
  if (root_ && find_path(*root_, h, path)) return path.back();
  return nullptr;
}

std::vector<const Element*> WindowCore::focus_path() const {
  std::vector<const Element*> path;
  if (root_ && focused_ && find_path(*root_, *focused_, path)) return path;
  return {};
}

bool WindowCore::contains_focused(const FocusHandle& handle) const {
  for (const Element* e : focus_path()) {
    if (e->focus == handle) return true;
  }
  return false;
}

}  // namespace wexl::ui
