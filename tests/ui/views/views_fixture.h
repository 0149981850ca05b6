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

#include "tests/ui/workspace_fixture.h"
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

class ViewsFixture : public ::testing::Test, public WorkspaceFixture {
 protected:
  using Render = std::function<Element(WorkspaceView&, WindowCore&, WorkspaceView::Cx&)>;

  ViewsFixture() {
    set_window_action_probe([this](const WindowAction& a) { calls.push_back(call_of(a)); });
  }
  ~ViewsFixture() override {
    set_window_action_probe(nullptr);
    close_view();
  }

  // With `paths`, the view talks to the daemon of that state directory.
  Entity<WorkspaceView>& make_view(std::optional<WexlPaths> paths = std::nullopt) {
    TestViewOptions options{.paths = paths};
    if (paths) options.daemon.reset();
    WorkspaceFixture::make_view(std::move(options));
    await_start();
    // The start's other background work (the project probes among it) ends before the test
    // begins: a result applied later would redraw in the middle of what the test counts.
    EXPECT_TRUE(bg->wait_idle(std::chrono::seconds(120)));
    fg->run_until_idle();
    act([](WorkspaceView& v, auto&) { v.appearance.theme = dark_theme(); });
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

  const Theme& theme() const { return v().appearance.theme; }
  uint32_t word(size_t n) const { return theme().words[n]; }

  std::vector<Call> calls;
};

}  // namespace wexl::ui::viewtest
