// Benchmark of applying daemon events to the root view (not a test): one snapshot of 200
// sessions in 20 folders applied to a view that already shows them, and switching between 20
// tabs whose panes exist. The view's daemon cannot start, so attaches fail in the background
// and do not count. Usage: ui_events_bench [rounds]

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/bench_report.h"
#include "support/temp_dir.h"
#include "ui/app/workspace_view.h"

namespace wexl::ui {
namespace {

using Clock = std::chrono::steady_clock;

WorkspaceSnapshot snapshot_of(int sessions, int folders) {
  WorkspaceSnapshot snap;
  for (int f = 0; f < folders; ++f) {
    FolderSummary folder;
    folder.id = *FolderId::parse("fld_" + std::to_string(f));
    folder.name = "project " + std::to_string(f);
    folder.cwd = "/work/project" + std::to_string(f);
    snap.folders.push_back(folder);
  }
  for (int i = 0; i < sessions; ++i) {
    SessionSummary s;
    s.id = *SessionId::parse("ses_" + std::to_string(i));
    s.title = "shell " + std::to_string(i);
    s.folder_id = snap.folders[i % folders].id;
    s.target_id = local_host_id();
    s.cwd = *snap.folders[i % folders].cwd;
    s.compute_account_alias = "local:this-mac";
    s.kind = session_kind::Shell{};
    s.lifecycle = session_lifecycle::Running{};
    snap.sessions.push_back(s);
  }
  return snap;
}

int run(int rounds) {
  wexl::testing::TempDir state;
  auto fg = std::make_shared<ManualExecutor>();
  App app(fg, std::make_shared<BackgroundExecutor>());
  WorkspaceOptions options;
  options.client.daemon_executable = "/bin/false";
  auto view = WorkspaceView::create(app, WexlPaths::from_root(state.path()), options);
  auto apply = [&](DaemonEvent e) {
    view.update([&](WorkspaceView& v, WorkspaceView::Cx& cx) { v.apply_daemon_event(e, cx); });
  };

  WorkspaceSnapshot snap = snapshot_of(200, 20);
  apply(snap);
  std::vector<double> snapshot_us;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    apply(snap);
    snapshot_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    fg->run_until_idle();
  }
  wexl::testing::print_distribution("snapshot of 200 sessions", snapshot_us, "us");

  // Twenty tabs with their panes made, then switching among them. The UI thread's queue is not
  // run meanwhile, so the failed attaches do not take the panes away.
  std::vector<SessionId> shown;
  for (int i = 0; i < 20; ++i) shown.push_back(snap.sessions[i].id);
  for (const auto& id : shown) {
    view.update([&](WorkspaceView& v, WorkspaceView::Cx& cx) { v.select_session(id, cx); });
  }
  std::vector<double> switch_us;
  for (int r = 0; r < rounds; ++r) {
    const SessionId& id = shown[r % shown.size()];
    auto start = Clock::now();
    view.update([&](WorkspaceView& v, WorkspaceView::Cx& cx) { v.select_session(id, cx); });
    switch_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  wexl::testing::print_distribution("select_session among 20 warm tabs (no drawing)", switch_us,
                                    "us");
  fg->advance(std::chrono::milliseconds(16));
  return 0;
}

}  // namespace
}  // namespace wexl::ui

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  return wexl::ui::run(std::max(rounds, 10));
}
