// Benchmark of the window's frame (not a test): twenty tabs of live terminal panes in a
// 1280×820 window on the offscreen platform; ⌃Tab, and a select_session of a warm tab, each
// timed to the painted frame (the frame built and drawn into an image), and a character echoed
// into the shown pane to its painted damage (only the changed view built again, only the damaged
// rectangles drawn); the settings modal's Targets tab with 100 targets; with the settings modal
// open, a character typed into a focused text field that holds 1 MiB, to the painted frame,
// beside the same with an empty field; the Environment tab with 200 shared variables, unchanged
// and after one variable's update event; the Accounts tab with 60 accounts, an unchanged frame
// and a key typed into its name field; then, with 200 sessions listed, a key typed into the
// launcher menu's query to the painted frame; then the folder picker open over a listing of
// 2,000 directories: a filter typed and erased key by key, and Down through the filtered rows,
// each to the painted frame; then the picker's frame with 30 recent folders and the 2,000
// directories all shown. The view's daemon cannot start, so nothing reaches a daemon.
// Usage: window_frame_bench [rounds]

#include <fmt/format.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/bench_report.h"
#include "support/temp_dir.h"
#include "ui/app/workspace_view.h"
#include "ui/kit/qt_app.h"
#include "ui/kit/qt_render.h"
#include "ui/kit/root_view.h"
#include "ui/pane/terminal_pane_view.h"
#include "ui/views/settings_field.h"

namespace wexl::ui {
namespace {

using Clock = std::chrono::steady_clock;

// The same frame built and painted again with nothing changed, `rounds` times: what any frame
// of that content costs, each figure's name after `label`.
void print_unchanged_frames(const std::string& label, WindowCore& window, Renderer& renderer,
                            int rounds) {
  std::vector<double> build_ms, paint_ms;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    window.build_frame();
    auto built = Clock::now();
    (void)renderer.render(window);
    build_ms.push_back(std::chrono::duration<double, std::milli>(built - start).count());
    paint_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - built).count());
  }
  wexl::testing::print_distribution((label + "an unchanged frame, built").c_str(), build_ms, "ms");
  wexl::testing::print_distribution((label + "an unchanged frame, painted").c_str(), paint_ms,
                                    "ms");
}

// The settings modal on its Targets tab with `count` targets, every card built on every frame:
// an unchanged frame built and painted, and a key typed into the add form to the painted frame.
// With none, what the modal over the window costs without the cards.
void bench_targets_tab(Entity<WorkspaceView>& view, WindowCore& window, Renderer& renderer,
                       int rounds, int count) {
  std::vector<TargetSummary> listed;
  view.update([&](WorkspaceView& v, WorkspaceView::Cx& cx) {
    listed = std::exchange(v.link.snapshot.targets, {});
    for (int i = 0; i < count; ++i) {
      TargetSummary t{.id = *HostId::parse("hst_bench" + std::to_string(i)),
                      .display_name = "target-" + std::to_string(i),
                      .availability = host_availability::Unreachable{"timeout"},
                      .default_cwd = "/srv/app"};
      if (i % 2 == 0) {
        t.target = target_kind::Ssh{"box-" + std::to_string(i), std::nullopt};
      } else {
        t.target = target_kind::Command{"c", "docker exec -i c sh -s", "docker exec -it c",
                                        "docker start c", "docker stop c"};
      }
      v.link.snapshot.targets.push_back(std::move(t));
    }
    v.settings.tab = SettingsTab::targets;
    v.settings.new_target_input.clear();
    v.open_settings(window, cx);
  });
  window.build_frame();
  (void)renderer.render(window);
  const std::string label = fmt::format("targets tab, {} targets: ", count);

  print_unchanged_frames(label, window, renderer, rounds);

  window.focus(view.read().settings.new_target_focus);
  std::vector<double> key_ms;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    window.key_down(KeyEvent{.key = "a", .text = "a"});
    window.build_frame();
    (void)renderer.render(window);
    key_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  wexl::testing::print_distribution((label + "a typed key to the painted frame").c_str(), key_ms,
                                    "ms");
  view.update([&](WorkspaceView& v, WorkspaceView::Cx& cx) {
    v.link.snapshot.targets = std::move(listed);
    v.settings.new_target_input.clear();
    v.close_settings(window, cx);
  });
}

// The settings open on the Accounts tab with 60 accounts, half model subscriptions and half
// compute profiles, one of them under edit: an unchanged frame built and painted, and a key typed
// into the add form's name field to the painted frame. Every frame builds each account's card.
template <typename Painted>
void time_accounts_tab(Entity<WorkspaceView>& view, WindowCore& window, Painted& painted,
                       int rounds) {
  view.update([&](WorkspaceView& v, WorkspaceView::Cx& cx) {
    for (int i = 0; i < 60; ++i) {
      AccountSummary a;
      const bool model = i % 2 == 0;
      a.kind = model ? AccountKind::model : AccountKind::compute;
      a.provider = model ? AccountProvider::claude : AccountProvider::aws;
      a.alias = (model ? "claude:profile" : "aws:profile") + std::to_string(i);
      a.login_state = LoginState(i % 4);
      if (i % 6 == 0) a.auth_env = "ANTHROPIC_API_KEY";
      v.link.snapshot.accounts.push_back(std::move(a));
    }
    v.settings.tab = SettingsTab::accounts;
    v.open_settings(window, cx);
    v.settings.begin_edit_account(v.link.snapshot.accounts[2]);
  });
  window.focus(view.read().settings.profile_name_focus);
  painted();
  std::vector<double> frame_ms, typed_ms;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    painted();
    frame_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  for (int r = 0; r < rounds; ++r) {
    KeyEvent key = r % 8 == 7 ? KeyEvent{.key = "backspace"} : KeyEvent{.key = "w", .text = "w"};
    auto start = Clock::now();
    window.key_down(key);
    painted();
    typed_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  wexl::testing::print_distribution(
      "an unchanged frame with the Accounts tab open, 60 accounts, built and painted", frame_ms,
      "ms");
  wexl::testing::print_distribution(
      "a key typed into the Accounts tab's name field to the painted frame, 60 accounts", typed_ms,
      "ms");
  view.update([&](WorkspaceView& v, WorkspaceView::Cx& cx) {
    v.close_settings(window, cx);
    v.link.snapshot.accounts.clear();
  });
}

// The r-th key of `text` typed up to its end and then erased, so that a query keeps changing.
KeyEvent typed_then_erased(const std::string& text, int r) {
  size_t step = r % (2 * text.size());
  if (step >= text.size()) return KeyEvent{.key = "backspace"};
  std::string c(1, text[step]);
  return KeyEvent{.key = c == " " ? "space" : c, .text = c};
}

int run(int rounds) {
  wexl::testing::TempDir state;
  auto fg = std::make_shared<ManualExecutor>();
  App app(fg, std::make_shared<BackgroundExecutor>());
  WorkspaceOptions options;
  options.client.daemon_executable = "/bin/false";
  std::optional<Entity<WorkspaceView>> view =
      WorkspaceView::create(app, WexlPaths::from_root(state.path()), options);
  // The start task's snapshot would replace the sessions made below.
  if (!fg->run_until([&] { return !view->read().link.snapshot.targets.empty(); },
                     std::chrono::seconds(60))) {
    std::fprintf(stderr, "the view's start task did not finish\n");
    return 1;
  }
  Renderer renderer;
  WindowCore window{renderer};
  set_root_view(window, *view);
  window.set_content_size({1280, 820});
  window.set_appearance(Appearance::Dark);

  std::vector<SessionId> shown;
  for (int i = 0; i < 20; ++i) {
    SessionSummary s;
    s.id = *SessionId::parse("ses_bench" + std::to_string(i));
    s.title = "shell " + std::to_string(i);
    s.target_id = local_host_id();
    s.cwd = "/tmp";
    s.kind = session_kind::Shell{};
    s.lifecycle = session_lifecycle::Running{};
    shown.push_back(s.id);
    view->update(
        [&](WorkspaceView& v, WorkspaceView::Cx&) { v.link.snapshot.sessions.push_back(s); });
  }
  // Each its own tab with its pane; the UI thread's queue is not run meanwhile, so the failed
  // attaches do not take the panes away.
  for (const auto& id : shown) {
    view->update([&](WorkspaceView& v, WorkspaceView::Cx& cx) { v.select_session(id, cx); });
  }
  auto painted = [&] {
    window.build_frame();
    auto image = renderer.render(window);
    return image.at(640, 410);
  };
  painted();

  print_unchanged_frames("", window, renderer, rounds);

  std::vector<double> switch_ms;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    window.key_down(KeyEvent{.key = "tab", .modifiers = Modifiers{.control = true}});
    painted();
    switch_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  wexl::testing::print_distribution("ctrl+tab to the painted frame, 20 tabs", switch_ms, "ms");

  std::vector<double> select_ms;
  for (int r = 0; r < rounds; ++r) {
    const SessionId& id = shown[(r * 7) % shown.size()];
    auto start = Clock::now();
    view->update([&](WorkspaceView& v, WorkspaceView::Cx& cx) { v.select_session(id, cx); });
    painted();
    select_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  wexl::testing::print_distribution("select_session of a warm tab to the painted frame, 20 tabs",
                                    select_ms, "ms");

  // One character of output into the shown pane, as the pump applies it, to the painted damage.
  // The frame request the pane's notify posts is answered by hand: running the UI thread's queue
  // would let the failed attaches take the panes away.
  QImage screen(1280, 820, QImage::Format_ARGB32_Premultiplied);
  size_t damaged_rows = 0;
  auto echo = [&](const char* bytes) {
    uint64_t pane_id = 0;
    view->update([&](WorkspaceView& v, WorkspaceView::Cx&) {
      auto it = v.panes.find(v.tab_strip.focused().value_or(shown.back()));
      if (it == v.panes.end()) return;
      pane_id = it->second.id();
      it->second.update([&](TerminalPaneView& p, TerminalPaneView::Cx& cx) {
        std::string text(bytes);
        p.resyncing = false;  // as if attached
        p.push_bytes_at_offset({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, 0, cx);
      });
    });
    window.refresh_views({pane_id});
    window.update_frame();
    QPainter p(&screen);
    for (const Rect& r : window.take_damage()) {
      ++damaged_rows;
      p.save();
      p.setClipRect(QRectF(r.x, r.y, r.width, r.height));
      renderer.paint(p, window, r);
      p.restore();
    }
  };
  echo("$ ");
  {
    QPainter p(&screen);
    renderer.paint(p, window);
  }
  std::vector<double> echo_ms;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    echo(r % 60 == 59 ? "\r\n" : "x");
    echo_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  wexl::testing::print_distribution("an echoed character to the painted damage", echo_ms, "ms");
  std::printf("damaged rectangles per echo: %.2f\n", double(damaged_rows) / (rounds + 1));
  bench_targets_tab(*view, window, renderer, rounds, 0);
  bench_targets_tab(*view, window, renderer, rounds, 100);

  // The frame with the settings open and a field on the card, its text 1 MiB or empty.
  settings::TextField field{.id = "bench-field",
                            .buffer = &SettingsState::env_name_input,
                            .focus = &SettingsState::env_name_focus};
  window.set_render([&](WindowCore& w) {
    return view->update([&](WorkspaceView& v, WorkspaceView::Cx& cx) {
      Element root = v.render(w, cx);
      root.child(div({.width = px(592),
                      .position = Position::Absolute,
                      .inset = {.top = px(400), .left = px(344)}},
                     settings::render_text_field(v, v.appearance.theme, w, field, cx)));
      return root;
    });
  });
  view->update([&](WorkspaceView& v, WorkspaceView::Cx& cx) {
    v.settings.tab = SettingsTab::environment;
    v.open_settings(window, cx);
  });
  for (size_t size : {size_t(1) << 20, size_t(0)}) {
    view->update(
        [&](WorkspaceView& v, WorkspaceView::Cx&) { v.settings.env_name_input.assign(size, 'x'); });
    window.focus(view->read().settings.env_name_focus);
    painted();
    std::vector<double> typed_ms;
    for (int r = 0; r < rounds; ++r) {
      auto start = Clock::now();
      window.key_down(KeyEvent{.key = "y", .text = "y"});
      painted();
      typed_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    wexl::testing::print_distribution(size ? "a key typed into a focused field of 1 MiB, painted"
                                           : "a key typed into an empty focused field, painted",
                                      typed_ms, "ms");
  }

  // The Environment tab with 200 shared variables (every kind of row) and five detected names
  // still to share: the frame with nothing changed, and one variable's update event, as the
  // daemon sends it after a row's toggle, to the painted frame.
  set_root_view(window, *view);
  view->update([&](WorkspaceView& v, WorkspaceView::Cx&) {
    v.settings.env_name_input.clear();
    for (int i = 0; i < 200; ++i) {
      v.link.snapshot.shared_env.push_back(
          {.name = "BENCH_VARIABLE_" + std::to_string(1000 + i),
           .source = i % 2 ? EnvSource::keyring_file : EnvSource::host_env,
           .scope = static_cast<EnvScope>(i % 3),
           .enabled = i % 5 != 0,
           .value_present = i % 3 != 0});
    }
    v.link.snapshot.detected_env_names = {"GITHUB_TOKEN", "HF_TOKEN", "NPM_TOKEN", "OPENAI_API_KEY",
                                          "GEMINI_API_KEY"};
  });
  painted();
  std::vector<double> env_build_ms, env_paint_ms, env_event_ms;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    window.build_frame();
    auto built = Clock::now();
    (void)renderer.render(window);
    env_build_ms.push_back(std::chrono::duration<double, std::milli>(built - start).count());
    env_paint_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - built).count());
  }
  for (int r = 0; r < rounds; ++r) {
    SharedEnvVar changed = view->read().link.snapshot.shared_env[size_t(r * 7) % 200];
    changed.enabled = !changed.enabled;
    auto start = Clock::now();
    view->update([&](WorkspaceView& v, WorkspaceView::Cx& cx) {
      v.apply_daemon_event(std::move(changed), cx);
    });
    painted();
    env_event_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  wexl::testing::print_distribution("the Environment tab, 200 variables, a frame built",
                                    env_build_ms, "ms");
  wexl::testing::print_distribution("the Environment tab, 200 variables, a frame painted",
                                    env_paint_ms, "ms");
  wexl::testing::print_distribution(
      "the Environment tab, 200 variables, a variable's update to the painted frame", env_event_ms,
      "ms");

  // Back to the window as it draws itself, the settings closed.
  set_root_view(window, *view);
  view->update([&](WorkspaceView& v, WorkspaceView::Cx& cx) { v.close_settings(window, cx); });

  time_accounts_tab(*view, window, painted, rounds);

  // The launcher open over 200 sessions, each key of a query typed and taken back timed to the
  // painted frame: every key filters the whole session list again, and the sidebar lists all of
  // them beside the card.
  for (int i = 20; i < 200; ++i) {
    SessionSummary s;
    s.id = *SessionId::parse("ses_bench" + std::to_string(i));
    s.title = "shell " + std::to_string(i);
    s.target_id = local_host_id();
    s.cwd = "/tmp/project" + std::to_string(i % 10);
    s.kind = session_kind::Shell{};
    s.lifecycle = session_lifecycle::Running{};
    view->update(
        [&](WorkspaceView& v, WorkspaceView::Cx&) { v.link.snapshot.sessions.push_back(s); });
  }
  view->update([&](WorkspaceView& v, WorkspaceView::Cx& cx) {
    v.new_session(local_host_id(), "/tmp", std::nullopt, true, window, {274, 42}, cx);
  });
  painted();
  std::vector<double> open_ms;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    painted();
    open_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  wexl::testing::print_distribution(
      "an unchanged frame with the launcher open, 200 sessions, built and painted", open_ms, "ms");
  const std::string query = "shell 1";
  std::vector<double> query_ms;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    window.key_down(typed_then_erased(query, r));
    painted();
    query_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  wexl::testing::print_distribution(
      "a key typed into the launcher's query to the painted frame, 200 sessions", query_ms, "ms");

  // The picker over a listing of 2,000 directories, shown as if it had answered; its own
  // listing request never does.
  view->update([&](WorkspaceView& v, WorkspaceView::Cx& cx) {
    v.open_folder_picker(window, cx);
    ++v.folder_picker.generation;
    v.folder_picker.loading = false;
    for (int i = 0; i < 2000; ++i) {
      std::string name = "project-" + std::to_string(i);
      v.folder_picker.entries.push_back(DirEntryInfo{name, "/home/me/" + name, true, i % 3 == 0});
    }
  });
  painted();
  const std::string typed = "proj-12";
  std::vector<double> filter_ms, down_ms;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    window.key_down(typed_then_erased(typed, r));
    painted();
    filter_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    start = Clock::now();
    window.key_down(KeyEvent{.key = "down"});
    painted();
    down_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  wexl::testing::print_distribution(
      "a filter key in the open picker to the painted frame, 2,000 directories", filter_ms, "ms");
  wexl::testing::print_distribution(
      "down in the open picker to the painted frame, 2,000 directories", down_ms, "ms");

  // All its sections at once: 30 recent folders and the 2,000 directories, which a filter
  // every one of them matches keeps (without one only five recent folders show); a frame drawn
  // with the highlight moved one row on, through the recent rows into the directories.
  view->update([&](WorkspaceView& v, WorkspaceView::Cx&) {
    for (int i = 0; i < 30; ++i) {
      v.projects.recent_folders.push_back(
          RecentFolderEntry{local_host_id(), "/home/me/work/project-r" + std::to_string(i)});
    }
    v.folder_picker.query = "pro";
    v.folder_picker.selected = 0;
  });
  painted();
  std::vector<double> sections_ms;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    view->update([&](WorkspaceView& v, WorkspaceView::Cx& cx) {
      v.folder_picker.selected = r % 60;
      cx.notify();
    });
    painted();
    sections_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  wexl::testing::print_distribution(
      "the picker's frame, 30 recent folders and 2,000 directories shown", sections_ms, "ms");

  window.set_render(nullptr);
  view.reset();
  fg->advance(std::chrono::milliseconds(16));
  return 0;
}

}  // namespace
}  // namespace wexl::ui

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  wexl::ui::Application application(argc, argv);
  int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  return wexl::ui::run(std::max(rounds, 10));
}
