#include "tests/ui/app/scripted_view.h"

#include "ui/kit/root_view.h"
#include "tests/ui/view_teardown.h"

namespace wexl::ui::testing {

using wexl::testing::ServerReply;

SessionSummary session(const char* id, std::string title, std::string cwd, HostId target,
                       SessionLifecycle lifecycle, AttentionState attention) {
  SessionSummary s;
  s.id = sid(id);
  s.title = std::move(title);
  s.cwd = std::move(cwd);
  s.target_id = std::move(target);
  s.compute_account_alias = "local:this-mac";
  s.kind = session_kind::Shell{};
  s.lifecycle = lifecycle;
  s.attention = attention;
  return s;
}

WorkspaceTab tab(std::vector<const char*> sessions, const char* focused) {
  SplitNode root = SplitNode::leaf(sid(sessions.front()));
  for (size_t i = 1; i < sessions.size(); ++i) {
    root = SplitNode::split(SplitDirection::right, 0.5f, std::move(root),
                            SplitNode::leaf(sid(sessions[i])));
  }
  return WorkspaceTab{std::move(root), sid(focused ? focused : sessions.front())};
}

ScriptedViewTest::ScriptedViewTest() : paths(WexlPaths::from_root(state.path())) {
  // Frames are drawn as the window draws them, so panes are sized to it before they attach.
  window.set_content_size(kWindowSize);
  app.set_frame_callback([this](const std::vector<uint64_t>& ids) {
    notified.insert(notified.end(), ids.begin(), ids.end());
    if (draw_frames) window.build_frame();
  });
  server.emplace(paths.socket_path,
                 [this](const RequestFrame& frame, int) { return reply(frame); });
}

ScriptedViewTest::~ScriptedViewTest() {
  // The server's end closes the held subscription, which ends the event thread.
  close_view([this] { server.reset(); });
}

Entity<WorkspaceView>& ScriptedViewTest::make_view() {
  WorkspaceFixture::make_view({.paths = paths});
  set_root_view(window, *view);
  // The start task folds in the picture the machine gives before the daemon answers, as a
  // snapshot. The tests apply their events after it, and after the scripted daemon's own first
  // snapshot, which holds nothing: what the machine happens to hold is not in the lists.
  EXPECT_TRUE(run_until([&] { return v().window_files.loaded; }));
  act([](WorkspaceView& w, auto& cx) { w.apply_daemon_event(WorkspaceSnapshot{}, cx); });
  settle();
  notified.clear();
  return *view;
}

void ScriptedViewTest::script(Script s) {
  std::lock_guard lock(mu_);
  script_ = std::move(s);
}

std::vector<RequestFrame> ScriptedViewTest::frames_of(std::string_view name) const {
  std::vector<RequestFrame> out;
  for (const auto& frame : server->received()) {
    if (request_op(frame.request) == name) out.push_back(frame);
  }
  return out;
}

bool ScriptedViewTest::run_until(const std::function<bool()>& done) {
  // A request whose answer the view ignores posts nothing, so the condition is polled too.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (true) {
    fg->run_until(done, std::chrono::milliseconds(5));
    if (done()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
  }
}

ServerReply ScriptedViewTest::reply(const RequestFrame& frame) {
  {
    std::lock_guard lock(mu_);
    if (script_) {
      if (auto r = script_(frame)) return *r;
    }
  }
  if (std::holds_alternative<request::Subscribe>(frame.request)) {
    return ServerReply{ServerReply::Kind::hold, ""};
  }
  if (auto* attach = std::get_if<request::SessionAttach>(&frame.request)) {
    response_data::SessionOutput out;
    out.session_id = attach->session_id;
    out.bytes.assign(tail.begin(), tail.end());
    out.stream_offset = tail.size();
    return wexl::testing::answer(frame, out);
  }
  return wexl::testing::answer(frame, response_data::Ack{"ok"});
}

}  // namespace wexl::ui::testing
