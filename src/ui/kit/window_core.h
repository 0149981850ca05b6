#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "ui/kit/element.h"
#include "ui/kit/folder_chooser.h"
#include "ui/kit/frame_damage.h"
#include "ui/kit/layout.h"

namespace wexl::ui {

// The system's appearance as the window reports it. Platforms without vibrancy report the plain
// forms only.
enum class Appearance : uint8_t { Light, VibrantLight, Dark, VibrantDark };

// Elements and hover groups under the pointer in the current frame.
struct HoverState {
  std::unordered_set<const Element*> elements;
  std::unordered_set<std::string> groups;
};

// One element under a point, with its laid-out box and its place in the tree.
struct Hit {
  const Element* element;
  const LayoutBox* box;
  std::string path;
};

// The platform-free half of a window: builds each frame from the root view's render function,
// lays it out, and routes mouse, wheel and key events through the frame's listeners; tracks
// focus, hover and scroll offsets. The platform window feeds it events and paints its frames.
class WindowCore {
 public:
  using RenderFn = std::function<Element(WindowCore&)>;

  explicit WindowCore(const TextMeasurer& measurer);

  void set_render(RenderFn fn) { render_ = std::move(fn); }
  // Called when the window needs to be drawn again; the platform schedules a frame.
  void set_invalidate(std::function<void()> fn) { invalidate_ = std::move(fn); }
  // The whole tree is built again at the next frame.
  void refresh();
  // The entities notified since the last frame: when each is a view of the current frame, only
  // those views are built again; otherwise the whole tree is.
  void refresh_views(const std::vector<uint64_t>& entities);
  // Whether update_frame has anything to build, and whether that is the whole tree.
  bool frame_dirty() const { return full_build_pending() || !dirty_views_.empty(); }
  bool full_build_pending() const { return full_build_ || !root_; }

  Size content_size() const { return size_; }
  void set_content_size(Size size);
  Appearance appearance() const { return appearance_; }
  void set_appearance(Appearance a);

  // The system clipboard's text, if it holds text; the platform installs the reader.
  std::optional<std::string> read_clipboard_text() const {
    return clipboard_ ? clipboard_() : std::nullopt;
  }
  void set_clipboard_reader(std::function<std::optional<std::string>()> fn) {
    clipboard_ = std::move(fn);
  }

  // The system's folder chooser; the platform installs it, tests put in their own.
  FolderChooser* folder_chooser() const { return folder_chooser_.get(); }
  void set_folder_chooser(std::shared_ptr<FolderChooser> chooser) {
    folder_chooser_ = std::move(chooser);
  }

  // Builds the element tree and its layout again, and adds where the new frame paints
  // differently to the damage. Not done while an event is being dispatched: the listeners of the
  // current frame stay valid until dispatch ends.
  void build_frame();
  // The same for only what was marked since the last frame: the views notified alone, or the
  // whole tree after a refresh; nothing when nothing was marked.
  void update_frame();
  // Runs `fn` once the frame being built is laid out, with that frame in place: for a choice
  // that depends on what the new frame draws (whether the focused element is still there).
  // Asked outside a build, it runs after the next one.
  void when_built(std::function<void(WindowCore&)> fn) { when_built_.push_back(std::move(fn)); }
  // The picture of the file `path` became ready: the image_file elements showing it are painted
  // again, their frame unchanged.
  void repaint_file_image(const std::string& path);
  // The window rectangles to paint since the last take; an unchanged frame adds none.
  std::vector<Rect> take_damage() { return damage_.take(); }
  // The whole window is to be painted (it was exposed or resized).
  void damage_all() { damage_.add({0, 0, size_.width, size_.height}); }
  const Element* root() const { return root_.get(); }
  const LayoutBox& root_box() const { return box_; }
  const HoverState& hover() const { return hover_; }
  Cursor cursor() const { return cursor_; }

  // Focus.
  void focus(const FocusHandle& handle);
  void blur();
  std::optional<FocusHandle> focused() const { return focused_; }
  bool is_focused(const FocusHandle& handle) const { return focused_ == handle; }
  // True when the element tracking `handle` is the focused element or one of its ancestors.
  bool contains_focused(const FocusHandle& handle) const;
  // The elements from the root down to the one tracking the focused handle.
  std::vector<const Element*> focus_path() const;

  // Input methods. The window takes text while an element on the focus path has a text-input
  // listener; committed text goes along that path, innermost first, until one stops it. The
  // pre-edit text (what the input method is still composing) belongs to the focused element
  // and is dropped when the focus moves; views that take text draw it after their own.
  bool takes_text() const;
  // Returns true when a listener stopped the text.
  bool text_input(const TextInputEvent& e);
  void set_preedit(std::string text);
  const std::string& preedit() const { return preedit_; }
  // Where the caret of the element taking text was laid out (its marked caret, else the element
  // itself); none while no element takes text.
  std::optional<Rect> text_caret_rect() const;

  // Where the first element with this id was laid out in the current frame.
  std::optional<Rect> bounds_of(const std::string& id) const;

  // The elements under a point, topmost first, each followed by its ancestors.
  std::vector<Hit> hit_test(Point p) const;

  void mouse_down(const MouseEvent& e);
  void mouse_up(const MouseEvent& e);
  void mouse_move(Point position, Modifiers modifiers);
  void scroll(const ScrollEvent& e);
  // Returns true when a listener stopped the key.
  bool key_down(const KeyEvent& e);

  Point scroll_offset(const std::string& key) const;

 private:
  void catch_up_before_keys();
  void update_hover();
  void build_all();
  void build_view(uint64_t view);
  void index_views(const Element& e, std::vector<size_t>& path);
  void dispatch_mouse(std::vector<MouseListener> Element::*list, const MouseEvent& e,
                      const std::vector<Hit>& path);
  void focus_changed(std::optional<FocusHandle> old);
  const Element* find_tracking(const FocusHandle& h) const;
  // The offset a scrolling container is laid out at in the frame being built: its origin when it
  // shows another subject than it was scrolled under. Scrolls its revealed child into view when
  // that child asks for the first time.
  Point scroll_for_frame(const std::string& key, const std::string& subject,
                         const RevealRequest* reveal);
  ScrollLookup scroll_lookup();

  const TextMeasurer& measurer_;
  RenderFn render_;
  std::function<void()> invalidate_;
  std::function<std::optional<std::string>()> clipboard_;
  std::shared_ptr<FolderChooser> folder_chooser_;
  Size size_{1280, 820};
  Appearance appearance_ = Appearance::Light;

  std::unique_ptr<Element> root_;
  LayoutBox box_;
  bool full_build_ = true;
  std::vector<uint64_t> dirty_views_;
  std::vector<std::function<void(WindowCore&)>> when_built_;
  // Where each view's root sits in the current tree, by child index from the root.
  std::map<uint64_t, std::vector<size_t>> view_paths_;
  Damage damage_;
  HoverState hover_;
  HoverState painted_hover_;  // as the last built frame was painted
  Cursor cursor_ = Cursor::Default;
  std::optional<Point> mouse_;
  std::optional<Point> down_at_;
  std::optional<FocusHandle> focused_;
  std::string preedit_;
  uint64_t focus_requests_ = 0;  // calls of focus() and blur(), whether they changed anything
  // Where a scrolling container was moved to, and the subject it showed then.
  struct ScrollPlace {
    Point offset;
    std::string subject;
  };
  // By scrolling container that the wheel or a reveal moved: one entry for each key, whatever
  // subjects it has shown.
  std::map<std::string, ScrollPlace> scroll_places_;
  // By scrolling container: the id of the child it last revealed, while one still asks.
  std::map<std::string, std::string> revealed_;
  int dispatching_ = 0;
};

}  // namespace wexl::ui
