/*
 * Helpers for the sidebar tests: make_session and make_folder build summaries with freshly
 * generated ids, find_element and texts_in walk an element tree depth first, and SidebarTest
 * connects the window to the view. The constructor sets the assets, makes the view and awaits
 * start before it installs the render callback, which wraps render_sidebar in a full-size flex div
 * so that the sidebar fills the frame. Every query and input method builds a fresh frame first, so
 * bounds, elements and hit tests reflect any state changed since the last call.
 */
#include "tests/ui/views/sidebar_fixture.h"

#include "ui/assets/wexl_assets.h"
#include "ui/views/sidebar.h"
#include "tests/ui/view_teardown.h"

namespace wexl::ui::testing {

// Each call generates a new id, so two sessions with equal titles and directories still differ.
// The kind is Shell and the lifecycle Running; tests override single fields afterwards.
SessionSummary make_session(std::string title, std::string cwd, HostId target) {
  SessionSummary s;
  s.id = SessionId::generate();
  s.title = std::move(title);
  s.cwd = std::move(cwd);
  s.target_id = std::move(target);
  s.kind = session_kind::Shell{};
  s.lifecycle = session_lifecycle::Running{};
  return s;
}

FolderSummary make_folder(std::string name, std::optional<std::string> cwd,
                          std::optional<HostId> target) {
  return {.id = FolderId::generate(),
          .name = std::move(name),
          .target_id = std::move(target),
          .cwd = std::move(cwd)};
}

// Pre-order search: a node is checked before its children, so when ids repeat, the outermost and
// then the leftmost match wins.
const Element* find_element(const Element& root, const std::string& id) {
  if (root.id == id) return &root;
  for (const Element& c : root.children) {
    if (const Element* found = find_element(c, id)) return found;
  }
  return nullptr;
}

std::vector<std::string> texts_in(const Element& root) {
  std::vector<std::string> out;
  if (root.kind == ElementKind::Text) out.push_back(root.content);
  for (const Element& c : root.children) {
    auto more = texts_in(c);
    out.insert(out.end(), more.begin(), more.end());
  }
  return out;
}

SidebarTest::SidebarTest() {
  renderer.set_assets(std::make_shared<WexlAssets>());
  make_view();
  await_start();
  window.set_render([this](WindowCore& w) {
    return view->update([&](WorkspaceView& v, WorkspaceView::Cx& cx) {
      return div({.display = Display::Flex, .width = full(), .height = full()},
                 render_sidebar(v, v.appearance.theme, w, cx));
    });
  });
}

std::optional<Rect> SidebarTest::bounds(const std::string& id) {
  window.build_frame();
  return window.bounds_of(id);
}

const Element* SidebarTest::element(const std::string& id) {
  window.build_frame();
  return find_element(*window.root(), id);
}

void SidebarTest::press(const std::string& id, MouseButton button, Modifiers mods) {
  auto b = bounds(id);
  // A fatal assertion in a helper returns from press alone; the calling test goes on but is marked
  // failed.
  ASSERT_TRUE(b) << id;
  // The centre of the laid-out box: x 0 and width 264 give x 132.
  press_at({b->x + b->width / 2, b->y + b->height / 2}, button, mods);
}

void SidebarTest::press_at(Point at, MouseButton button, Modifiers mods) {
  window.build_frame();
  // A down followed by an up at the same point makes one complete click for the listeners.
  window.mouse_down({.button = button, .position = at, .modifiers = mods});
  window.mouse_up({.button = button, .position = at, .modifiers = mods});
}

bool SidebarTest::key(std::string name, std::string typed, Modifiers mods) {
  window.build_frame();
  return window.key_down({.key = std::move(name), .text = std::move(typed), .modifiers = mods});
}

}  // namespace wexl::ui::testing
