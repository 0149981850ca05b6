#pragma once
// A root view on the offscreen platform whose frame is one of the builders under test, with the
// means to press, hover and sample pixels at the places the layout computed, and a record of the
// controller operations the listeners decided on. The view's client points at a daemon program
// that cannot start unless a test hands it a real state directory.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tests/ui/gui_app.h"
#include "ui/kit/qt_render.h"
#include "ui/theme/theme_sets.h"
#include "ui/views/view_operations.h"

namespace wexl::ui::viewtest {

inline SessionId sid(const std::string& text) { return *SessionId::parse(text); }
inline MessageId mid(const std::string& text) { return *MessageId::parse(text); }

inline SessionSummary shell(const std::string& id, std::string title) {
  SessionSummary s;
  s.id = sid(id);
  s.title = std::move(title);
  s.target_id = local_host_id();
  s.cwd = "/work";
  s.compute_account_alias = "local:this-mac";
  s.kind = session_kind::Shell{};
  s.lifecycle = session_lifecycle::Running{};
  return s;
}

class ViewsFixture : public ::testing::Test {
 protected:
  using Render = std::function<Element(WorkspaceView&, WindowCore&, WorkspaceView::Cx&)>;

  ViewsFixture() {
    gui_app();  // the renderer needs a Qt application
    view_ops::observe([this](const view_ops::Call& call) { calls.push_back(call); });
  }
  ~ViewsFixture() override {
    view_ops::observe(nullptr);
    window.set_render(nullptr);
    panes.clear();
    view.reset();
    fg->advance(std::chrono::milliseconds(16));  // lets the event pump see the view gone
  }

  // `options.client.daemon_executable` defaults to a program that cannot start.
  Entity<WorkspaceView>& make_view(std::optional<WexlPaths> paths = std::nullopt) {
    WorkspaceOptions options;
    if (!paths) options.client.daemon_executable = "/bin/false";
    view = WorkspaceView::create(app, paths.value_or(WexlPaths::from_root(state.path())), options);
    act([](WorkspaceView& v, auto&) { v.theme = dark_theme(); });
    return *view;
  }

  // Draws `render` as the whole content of the window.
  void show(Render render) {
    window.set_render([this, render = std::move(render)](WindowCore& w) {
      return view->update([&](WorkspaceView& v, WorkspaceView::Cx& cx) {
        return div({.display = Display::Flex, .width = full(), .height = full()}, render(v, w, cx));
      });
    });
    window.build_frame();
  }

  Entity<TerminalPaneView> add_pane(const SessionId& session) {
    PaneSettings settings{.theme = dark_theme()};
    auto pane = Entity<TerminalPaneView>::create(
        app, TerminalPaneView(
                 session, "Shell", [](Request) { return true; }, settings));
    act([&](WorkspaceView& v, auto&) { v.panes.emplace(session, pane); });
    panes.push_back(pane);
    return pane;
  }
  const TerminalPaneView& pane_of(const SessionId& session) const {
    return v().panes.at(session).read();
  }

  template <typename F>
  void act(F&& f) {
    view->update([&](WorkspaceView& v, WorkspaceView::Cx& cx) { f(v, cx); });
  }
  const WorkspaceView& v() const { return view->read(); }

  Rect box(const std::string& id) {
    auto r = window.bounds_of(id);
    EXPECT_TRUE(r) << "no element " << id;
    return r.value_or(Rect{});
  }
  static Point centre(const Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

  void press(Point at) {
    window.mouse_down({MouseButton::Left, at});
    window.mouse_up({MouseButton::Left, at});
    fg->run_until_idle();
    window.build_frame();
  }
  void hover(Point at) { window.mouse_move(at, {}); }

  uint32_t pixel(float x, float y) {
    window.build_frame();
    return renderer.render(window).at(int(x), int(y)) & 0xffffff;
  }

  // The element with this id in the current frame.
  const Element* find(const std::string& id) const { return find_in(window.root(), id); }
  static const Element* find_in(const Element* e, const std::string& id) {
    if (!e) return nullptr;
    if (e->id == id) return e;
    for (const Element& c : e->children) {
      if (const Element* hit = find_in(&c, id)) return hit;
    }
    return nullptr;
  }
  // Every text under `e`, in drawing order.
  static std::vector<std::string> texts(const Element* e) {
    std::vector<std::string> out;
    collect(e, out);
    return out;
  }
  static void collect(const Element* e, std::vector<std::string>& out) {
    if (!e) return;
    if (e->kind == ElementKind::Text) out.push_back(e->content);
    for (const Element& c : e->children) collect(&c, out);
  }
  std::vector<std::string> all_texts() const { return texts(window.root()); }

  const Theme& theme() const { return v().theme; }
  uint32_t word(size_t n) const { return theme().words[n]; }

  wexl::testing::TempDir state;
  std::shared_ptr<ManualExecutor> fg = std::make_shared<ManualExecutor>();
  std::shared_ptr<BackgroundExecutor> bg = std::make_shared<BackgroundExecutor>();
  App app{fg, bg};
  Renderer renderer;
  WindowCore window{renderer};
  std::optional<Entity<WorkspaceView>> view;
  std::vector<Entity<TerminalPaneView>> panes;
  std::vector<view_ops::Call> calls;
};

}  // namespace wexl::ui::viewtest
