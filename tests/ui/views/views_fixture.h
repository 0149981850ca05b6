#pragma once
// A root view on the offscreen platform whose frame is one of the builders under test, with the
// means to press, hover and sample pixels at the places the layout computed, and a record of the
// actions the listeners decided on. The view's client points at a daemon program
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
#include "ui/views/window_actions.h"
#include "tests/ui/view_teardown.h"

namespace wexl::ui::viewtest {

// A decided action as its operation's name and its arguments as texts, for compact expectations.
struct Call {
  std::string op;
  std::vector<std::string> args;
  bool operator==(const Call&) const = default;
};

inline Call call_of(const WindowAction& a) {
  const std::string session = a.session ? a.session->str() : "";
  switch (a.op) {
    case WindowOp::SplitSession:
      return {"split_session",
              {session, a.direction == SplitDirection::right ? "right" : "down",
               a.terminal ? "terminal" : "agent"}};
    case WindowOp::CloseSession:
      return {"close_session", {session}};
    case WindowOp::SelectSession:
      return {"select_session", {session}};
    case WindowOp::RestoreFocus:
      return {"restore_focus", {}};
    case WindowOp::ToggleInspector:
      return {"toggle_inspector", {}};
    case WindowOp::AckMail:
      return {"ack_mail", {a.message ? a.message->str() : ""}};
    default:
      return {"other", {std::to_string(static_cast<int>(a.op))}};
  }
}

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
    set_window_action_probe([this](const WindowAction& a) { calls.push_back(call_of(a)); });
  }
  ~ViewsFixture() override {
    set_window_action_probe(nullptr);
    window.set_render(nullptr);
    panes.clear();
    release_view(view, *fg, *bg);
  }

  // `options.client.daemon_executable` defaults to a program that cannot start.
  Entity<WorkspaceView>& make_view(std::optional<WexlPaths> paths = std::nullopt) {
    WorkspaceOptions options;
    if (!paths) options.client.daemon_executable = "/bin/false";
    view = WorkspaceView::create(app, paths.value_or(WexlPaths::from_root(state.path())), options);
    await_start();
    act([](WorkspaceView& v, auto&) { v.theme = dark_theme(); });
    return *view;
  }

  // The view's start reads the machine's picture in the background and applies it as a snapshot,
  // which drops every session, tab and pane it does not hold: a test arranges its state after.
  void await_start() {
    ASSERT_TRUE(
        fg->run_until([&] { return !v().snapshot.targets.empty(); }, std::chrono::seconds(30)));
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
  std::vector<Call> calls;
};

}  // namespace wexl::ui::viewtest
