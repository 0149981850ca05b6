#pragma once
// A root view on the offscreen renderer for the frame's tests: its client points at a daemon
// program that cannot start, so nothing reaches a daemon. Every action the frame decides is
// recorded; keys, presses and wheel turns go through the window as the platform would send them.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/ui/view_teardown.h"
#include "tests/ui/views/pixel_math.h"
#include "tests/ui/workspace_fixture.h"
#include "ui/kit/root_view.h"
#include "ui/views/window_actions.h"

namespace wexl::ui {

// The modal tests sample colours under the dimmed backdrop.
using pixels::near;
using pixels::over_black;

class FrameTest : public ::testing::Test, public WorkspaceFixture {
 protected:
  // `overlays`: those that may open; all by default, so that the rules of the undrawn ones are
  // tested too.
  explicit FrameTest(OverlaySet overlays = kAllOverlays) {
    set_window_action_probe([this](const WindowAction& a) { actions.push_back(a); });
    set_quit_handler([this] { ++quits; });
    make_view({.overlays = overlays});
    await_start();
    set_root_view(window, *view);
    window.set_content_size({1280, 820});
    window.set_appearance(Appearance::Dark);
    window.build_frame();
  }

  ~FrameTest() override {
    set_window_action_probe(nullptr);
    set_quit_handler(nullptr);
    close_view();
  }

  // Changes the view, then draws a frame.
  template <typename F>
  void act(F&& f) {
    WorkspaceFixture::act([&](WorkspaceView& v, WorkspaceView::Cx& cx) { f(v, cx); });
    window.build_frame();
  }

  static SessionId sid(const char* id) { return *SessionId::parse(id); }

  // A listed shell session; with a directory the sidebar shows it in that project's group.
  void add_session(const char* id, std::string title, std::string cwd = "") {
    act([&](WorkspaceView& w, auto&) {
      SessionSummary s;
      s.id = sid(id);
      s.title = std::move(title);
      s.cwd = std::move(cwd);
      s.target_id = local_host_id();
      s.kind = session_kind::Shell{};
      w.link.snapshot.sessions.push_back(std::move(s));
    });
  }
  // A tab of the given panes, split to the right in order; the first is focused.
  void add_tab(std::vector<const char*> ids) {
    act([&](WorkspaceView& w, auto&) {
      SplitNode root = SplitNode::leaf(sid(ids[0]));
      for (size_t i = 1; i < ids.size(); ++i) {
        root.split_leaf(sid(ids[i - 1]), sid(ids[i]), SplitDirection::right);
      }
      w.tab_strip.add(WorkspaceTab{std::move(root), sid(ids[0])});
    });
  }

  // Sends a key through the window; whether a listener stopped it.
  bool key(std::string name, Modifiers m = {}) {
    window.build_frame();
    bool handled = window.key_down(KeyEvent{.key = std::move(name), .modifiers = m});
    window.build_frame();
    return handled;
  }
  std::vector<WindowAction> take_actions() { return std::exchange(actions, {}); }

  Rect bounds(const std::string& id) {
    window.build_frame();
    auto b = window.bounds_of(id);
    EXPECT_TRUE(b) << id;
    return b.value_or(Rect{});
  }
  bool shown(const std::string& id) {
    window.build_frame();
    return window.bounds_of(id).has_value();
  }
  void press(const std::string& id, MouseButton button = MouseButton::Left, Modifiers m = {},
             float dx = -1, float dy = -1) {
    Rect b = bounds(id);
    Point at{dx < 0 ? b.x + b.width / 2 : b.x + dx, dy < 0 ? b.y + b.height / 2 : b.y + dy};
    window.mouse_move(at, m);
    window.mouse_down(MouseEvent{.button = button, .position = at, .modifiers = m});
    window.mouse_up(MouseEvent{.button = button, .position = at, .modifiers = m});
    window.build_frame();
  }

  // The text of the element with `id` (its first text descendant), or none.
  std::optional<std::string> text_of(const std::string& id) {
    window.build_frame();
    const Element* e = find(*window.root(), id);
    while (e && e->kind != ElementKind::Text) e = e->children.empty() ? nullptr : &e->children[0];
    if (!e) return std::nullopt;
    return e->content;
  }
  static const Element* find(const Element& e, const std::string& id) {
    if (e.id == id) return &e;
    for (const Element& c : e.children) {
      if (const Element* f = find(c, id)) return f;
    }
    return nullptr;
  }

  std::vector<WindowAction> actions;
  int quits = 0;
};

}  // namespace wexl::ui
