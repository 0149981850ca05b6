// The window's press and focus rules in the root view, offscreen, against a real daemon: keys
// typed after a press on chrome (a pane's header, the title bar, the inspector's text, the
// sidebar's background) reach the focused shell, read back from the daemon; a filter or a draft
// that has the keys keeps them, and the pane shows a cursor that typing does not reach, also when
// a snapshot arrives meanwhile; and every control that removes or closes something removes one
// item for a double click, read back from the daemon's lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/daemon_home.h"
#include "support/wexl_run.h"
#include "tests/ui/workspace_fixture.h"
#include "ui/kit/root_view.h"

namespace wexl::ui {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr Modifiers kCmd{.platform = true};

class PressRulesWithDaemon : public ::testing::Test, public WorkspaceFixture {
 protected:
  PressRulesWithDaemon() {
    std::filesystem::create_directories(home.root() / "user");
    wexl::testing::DaemonOptions options;
    options.env = {"SHELL=/bin/sh", "ENV=", "HOME=" + (home.root() / "user").string(),
                   "WEXL_LOG=warn"};
    EXPECT_TRUE(home.start_daemon(wexl::testing::wexl_binary(), options));
    make_view({.paths = WexlPaths::from_root(home.root())});
    await_start();
    // Frames are drawn as the window draws them: a pane attaches once a frame has sized it.
    app.set_frame_callback([this](const std::vector<uint64_t>&) { window.build_frame(); });
    set_root_view(window, *view);
    window.set_content_size({1280, 820});
    window.set_appearance(Appearance::Dark);
    window.build_frame();
  }
  ~PressRulesWithDaemon() override {
    close_view([this] { home.stop_all(); });
  }

  bool until(const std::function<bool()>& done) { return fg->run_until(done, 120s); }
  // Every request sent so far has been answered and what it posted applied.
  void settle() {
    for (int round = 0; round < 5; ++round) {
      ASSERT_TRUE(bg->wait_idle(120s));
      if (fg->run_until_idle() == 0) break;
    }
    window.build_frame();
  }

  // `wexl --json ...` against the test's daemon: the envelope's value, or null.
  json cli(std::vector<std::string> args) {
    args.insert(args.begin(), "--json");
    auto run = wexl::testing::run_wexl(
        args, {{"WEXL_HOME", home.root().string()}, {"WEXL_SESSION_ID", std::nullopt}});
    auto doc = json::parse(run.out, nullptr, false);
    if (doc.is_discarded() || !doc.value("ok", false)) return nullptr;
    return doc["data"]["value"];
  }
  template <typename R>
  void call(R request) {
    auto done = v().link.client.call(std::move(request));
    ASSERT_TRUE(done) << error_text(done.error());
  }
  SessionId shell() {
    auto made = v().link.client.call(
        request::TermNew{.target = local_host_id().str(), .cwd = (home.root() / "user").string()});
    EXPECT_TRUE(made) << error_text(made.error());
    return made ? std::get<response_data::Session>(*made).value.id : SessionId{};
  }
  // The session's pane is drawn, attached and showing output.
  bool shown(const SessionId& id) {
    return until([&] {
      auto it = v().panes.find(id);
      return it != v().panes.end() && !it->second.read().resyncing &&
             it->second.read().has_output();
    });
  }
  bool output_shows(const SessionId& id, const std::string& text) {
    return until([&] {
      json out = cli({"read", id.str(), "--tail", "4000"});
      return out.is_object() && out.value("text", "").find(text) != std::string::npos;
    });
  }
  std::string output(const SessionId& id) {
    json out = cli({"read", id.str(), "--tail", "4000"});
    return out.is_object() ? out.value("text", "") : "";
  }

  // Keys as the platform sends them for `text`.
  void type(const std::string& text) {
    for (char c : text) {
      KeyEvent k;
      if (c == '\n') {
        k.key = "enter";
      } else if (c == ' ') {
        k = {.key = "space", .text = " "};
      } else {
        k = {.key = std::string(1, char(std::tolower(static_cast<unsigned char>(c)))),
             .text = std::string(1, c)};
      }
      window.key_down(k);
    }
    fg->run_until_idle();
  }

  void press_at(Point at, int clicks = 1) {
    window.build_frame();
    window.mouse_move(at, {});
    window.mouse_down({MouseButton::Left, at, clicks, {}});
    window.mouse_up({MouseButton::Left, at, clicks, {}});
    fg->run_until_idle();
    window.build_frame();
  }
  std::optional<Rect> box(const std::string& id) {
    window.build_frame();
    return window.bounds_of(id);
  }
  static Point centre(const Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }
  void press(const std::string& id) {
    auto b = box(id);
    ASSERT_TRUE(b) << id;
    press_at(centre(*b));
  }
  // Where the first text element reading `content` was laid out.
  std::optional<Rect> text_box(const std::string& content) {
    window.build_frame();
    std::optional<Rect> found;
    std::function<void(const Element&, const LayoutBox&)> walk = [&](const Element& e,
                                                                     const LayoutBox& b) {
      if (found || b.hidden) return;
      if (e.kind == ElementKind::Text && e.content == content) found = b.bounds;
      for (size_t i = 0; i < e.children.size() && i < b.children.size(); ++i) {
        walk(e.children[i], b.children[i]);
      }
    };
    walk(*window.root(), window.root_box());
    return found;
  }
  // Pixels inside the box of `id` in the word 6 of a cursor block that typing does not reach
  // (the cursor of the pane that has the keys is word 16, which is also the text's colour).
  int unkeyed_cursor_pixels(const std::string& id) {
    auto b = box(id);
    if (!b) return -1;
    RgbaImage img = renderer.render(window);
    const uint32_t cursor = 0xFF000000u | v().appearance.theme.words[6];
    int n = 0;
    for (int y = int(b->y); y < int(b->bottom()); ++y) {
      for (int x = int(b->x); x < int(b->right()); ++x) n += img.at(x, y) == cursor;
    }
    return n;
  }

  wexl::testing::DaemonHome home;
};

// Two shells side by side, the first one focused and its pane holding the keys.
struct Split {
  SessionId left, right;
};

class ChromePresses : public PressRulesWithDaemon {
 protected:
  Split split_of_two() {
    Split s{shell(), shell()};
    EXPECT_TRUE(until([&] { return v().link.snapshot.sessions.size() == 2; }));
    WorkspaceFixture::act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
      w.select_session(s.right, cx);
      w.split_into_active_tab(s.left, SplitDirection::right, cx);
      w.appearance.inspector_visible = true;
    });
    EXPECT_TRUE(shown(s.left) && shown(s.right));
    press("pane-leaf-" + s.left.str());  // into its terminal
    EXPECT_EQ(v().tab_strip.focused(), s.left);
    EXPECT_TRUE(window.is_focused(v().panes.at(s.left).read().focus_handle()));
    return s;
  }
};

TEST_F(ChromePresses, KeysTypedAfterAPressOnChromeReachTheFocusedShell) {
  Split s = split_of_two();
  ASSERT_FALSE(HasFailure());
  type("echo o\"\"ne\n");
  ASSERT_TRUE(output_shows(s.left, "\none")) << output(s.left);

  struct Place {
    const char* name;
    std::function<std::optional<Point>()> at;
  };
  const std::string leaf = "pane-leaf-" + s.left.str();
  const Place places[] = {
      {"the focused pane's header",
       [&]() -> std::optional<Point> {
         auto b = box(leaf);
         return b ? std::optional(Point{b->x + 60, b->y + 12}) : std::nullopt;
       }},
      {"the title bar's empty end",
       [&]() -> std::optional<Point> {
         auto b = box("title-bar");
         return b ? std::optional(Point{b->right() - 20, b->y + b->height / 2}) : std::nullopt;
       }},
      {"a label of the inspector",
       [&]() -> std::optional<Point> {
         auto b = text_box("Path");
         return b ? std::optional(centre(*b)) : std::nullopt;
       }},
      {"the sidebar's background",
       [&]() -> std::optional<Point> {
         auto b = box("sidebar-projects-scroll");
         return b ? std::optional(Point{b->x + b->width / 2, b->bottom() - 10}) : std::nullopt;
       }},
  };
  int n = 0;
  for (const Place& p : places) {
    SCOPED_TRACE(p.name);
    std::optional<Point> at = p.at();
    ASSERT_TRUE(at);
    press_at(*at);
    const std::string word = "mark" + std::to_string(++n);
    type("echo " + word.substr(0, 2) + "\"\"" + word.substr(2) + "\n");
    EXPECT_TRUE(output_shows(s.left, "\n" + word)) << output(s.left);
    EXPECT_EQ(output(s.right).find(word), std::string::npos);
  }
}

TEST_F(ChromePresses, WithTheFilterFocusedThePaneDrawsTheCursorTypingDoesNotReach) {
  Split s = split_of_two();
  ASSERT_FALSE(HasFailure());
  const std::string leaf = "pane-leaf-" + s.left.str();
  EXPECT_EQ(unkeyed_cursor_pixels(leaf), 0);

  press("sidebar-search");
  ASSERT_TRUE(window.is_focused(v().sidebar_filter_focus));
  EXPECT_GT(unkeyed_cursor_pixels(leaf), 40);

  press(leaf);  // the terminal takes the keys back
  EXPECT_EQ(unkeyed_cursor_pixels(leaf), 0);
}

// A snapshot (as after the daemon came back) selects the focused session again; the text input
// that has the keys keeps them, and nothing typed reaches a shell.
TEST_F(PressRulesWithDaemon, ASnapshotLeavesTheKeysWithTheDraftOrTheFilter) {
  SessionId id = shell();
  ASSERT_TRUE(until([&] { return !v().link.snapshot.sessions.empty(); }));
  WorkspaceFixture::act([&](WorkspaceView& w, WorkspaceView::Cx& cx) { w.select_session(id, cx); });
  ASSERT_TRUE(shown(id));
  press("pane-leaf-" + id.str());

  struct Case {
    const char* name;
    std::function<void()> focus_input;
    std::function<std::string()> typed;
    const char* mark;  // echoed by the shell afterwards
  };
  const Case cases[] = {
      {"the peer bar's draft",
       [&] {
         window.key_down({.key = "j", .modifiers = kCmd});
         press("swarm-draft-input");
       },
       [&] { return v().overlays.peer_bar().message; }, "after-draft"},
      {"the sidebar filter", [&] { press("sidebar-search"); }, [&] { return v().sidebar_filter; },
       "after-filter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.focus_input();
    type("msg1");
    WorkspaceFixture::act([](WorkspaceView& w, WorkspaceView::Cx& cx) {
      w.apply_daemon_event(DaemonEvent(WorkspaceSnapshot(w.link.snapshot)), cx);
    });
    settle();
    type("PEER-B");
    EXPECT_EQ(c.typed(), "msg1PEER-B");

    // Back in the shell, Enter and then a command: whatever had reached it would run first.
    WorkspaceFixture::act([](WorkspaceView& w, WorkspaceView::Cx& cx) {
      w.overlays.peer_bar() = PeerBar{};
      w.sidebar_filter.clear();
      cx.notify();
    });
    press("pane-leaf-" + id.str());
    const std::string mark = c.mark;
    type("\necho " + mark.substr(0, 2) + "\"\"" + mark.substr(2) + "\n");
    ASSERT_TRUE(output_shows(id, "\n" + mark)) << output(id);
    EXPECT_EQ(output(id).find("PEER-B"), std::string::npos) << output(id);
    EXPECT_EQ(output(id).find("msg1"), std::string::npos) << output(id);
  }
}

// Every control that removes or closes something, with three items: the first press of a double
// click removes the first item; its second press, landing on the control of the item that took
// the first one's place, removes nothing. A new single click then removes one more.
class RemovingControls : public PressRulesWithDaemon {
 protected:
  struct Control {
    const char* name;
    std::function<void()> make;     // three items
    std::function<void()> open;     // shows their controls
    std::function<size_t()> count;  // the items as the daemon (or the window's file) lists them
    std::function<std::vector<std::string>()> ids;  // the controls' ids, one or more per item
    // The items the window draws; none: as many as `ids` has controls drawn.
    std::function<size_t()> drawn;
  };

  // The control drawn first (topmost, then leftmost) among `ids`.
  std::optional<Point> first_drawn(const std::vector<std::string>& ids) {
    std::optional<Rect> best;
    for (const std::string& id : ids) {
      auto b = box(id);
      if (b && (!best || b->y < best->y || (b->y == best->y && b->x < best->x))) best = b;
    }
    return best ? std::optional(centre(*best)) : std::nullopt;
  }
  size_t drawn(const Control& c) {
    window.build_frame();
    if (c.drawn) return c.drawn();
    size_t n = 0;
    for (const std::string& id : c.ids()) n += window.bounds_of(id).has_value();
    return n;
  }
  size_t listed(const std::vector<std::string>& group,
                const std::function<bool(const json&)>& keep) {
    json list = cli(group);
    size_t n = 0;
    if (list.is_array()) {
      for (const json& item : list) n += keep(item);
    }
    return n;
  }
  size_t live_sessions() {
    return listed({"session", "ls"},
                  [](const json& s) { return s["lifecycle"]["state"] == "running"; });
  }
  void three_shells() {
    for (int i = 0; i < 3; ++i) shell();
    ASSERT_TRUE(until([&] { return v().link.snapshot.sessions.size() == 3; }));
  }
  void open_settings(SettingsTab tab) {
    WorkspaceFixture::act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
      w.open_settings(window, cx);
      w.settings.tab = tab;
      cx.notify();
    });
  }
  std::vector<std::string> session_ids(const char* prefix) {
    std::vector<std::string> out;
    for (const auto& s : v().link.snapshot.sessions) out.push_back(prefix + s.id.str());
    return out;
  }
  static std::vector<std::string> numbered(const char* prefix, size_t n) {
    std::vector<std::string> out;
    for (size_t i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
    return out;
  }
};

TEST_F(RemovingControls, ADoubleClickRemovesOneItemAndASingleClickOne) {
  const Control controls[] = {
      {"a sidebar session row's ×", [&] { three_shells(); }, [] {}, [&] { return live_sessions(); },
       [&] { return session_ids("row-x-"); }},
      {"a tab's ×", [&] { three_shells(); }, [] {}, [&] { return live_sessions(); },
       [&] {
         std::vector<std::string> out;
         const auto& tabs = v().tab_strip.tabs();
         for (size_t i = 0; i < tabs.size(); ++i) {
           out.push_back("tab-x-" + std::to_string(i) + "-" + tabs[i].focused.str());
         }
         return out;
       }},
      {"a split pane's close button",
       [&] {
         three_shells();
         WorkspaceFixture::act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
           const auto& s = w.link.snapshot.sessions;
           SessionId a = s[0].id, b = s[1].id, c = s[2].id;
           w.select_session(a, cx);
           w.split_into_active_tab(b, SplitDirection::down, cx);
           w.split_into_active_tab(c, SplitDirection::down, cx);
         });
       },
       [] {}, [&] { return live_sessions(); }, [&] { return session_ids("pane-close-"); }},
      {"the inspector's Terminate Session", [&] { three_shells(); },
       [&] {
         WorkspaceFixture::act([](WorkspaceView& w, WorkspaceView::Cx& cx) {
           w.select_session(w.link.snapshot.sessions.front().id, cx);
           w.appearance.inspector_visible = true;
           cx.notify();
         });
       },
       [&] { return live_sessions(); },
       [] { return std::vector<std::string>{"insp-kill-session"}; },
       [&] { return v().link.snapshot.sessions.size(); }},
      {"a target's ×",
       [&] {
         for (const char* alias : {"box-1", "box-2", "box-3"})
           call(request::HostAdd{.alias = alias});
       },
       [&] { open_settings(SettingsTab::targets); },
       [&] {
         return listed({"host", "ls"},
                       [](const json& h) { return h.value("id", "") != "hst_local"; });
       },
       [&] { return numbered("tgt-rm-", 8); }},
      {"an environment variable's ×",
       [&] {
         for (const char* name : {"VAR_A", "VAR_B", "VAR_C"}) call(request::EnvShare{.name = name});
       },
       [&] { open_settings(SettingsTab::environment); },
       [&] {
         return listed({"env", "ls"}, [](const json&) { return true; });
       },
       [&] { return numbered("env-rm-", 3); }},
      {"an account's ×",
       [&] {
         for (const char* alias : {"claude:a1", "claude:a2", "claude:a3"}) {
           call(request::AccountAdd{.kind = AccountKind::model,
                                    .provider = AccountProvider::claude,
                                    .alias = alias,
                                    .auth_env = "KEY_A"});
         }
       },
       [&] { open_settings(SettingsTab::accounts); },
       [&] {
         return listed({"account", "ls"},
                       [](const json& a) { return a.value("alias", "").starts_with("claude:a"); });
       },
       [&] { return numbered("acc-rm-", 12); }},
      {"a recent folder's ×", [] {},
       [&] {
         window.key_down({.key = "o", .modifiers = kCmd});
         WorkspaceFixture::act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
           for (const char* dir : {"r1", "r2", "r3"}) {
             w.projects.recent_folders.push_back({local_host_id(), "/tmp/" + std::string(dir)});
           }
           cx.notify();
         });
       },
       [&] { return v().projects.recent_folders.size(); },
       [&] { return numbered("recent-rm-", 3); }},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name);
    c.make();
    c.open();
    size_t before = 0;
    ASSERT_TRUE(until([&] {
      before = c.count();
      return before >= 3 && drawn(c) >= 3 && first_drawn(c.ids());
    }));
    const size_t drawn_before = drawn(c);

    press_at(*first_drawn(c.ids()), 1);
    ASSERT_TRUE(until([&] { return c.count() == before - 1; }));
    // Once the window shows the removal, the second press lands on the next item's control.
    ASSERT_TRUE(until([&] { return drawn(c) == drawn_before - 1; }));
    std::optional<Point> next = first_drawn(c.ids());
    ASSERT_TRUE(next);
    press_at(*next, 2);
    settle();
    EXPECT_EQ(c.count(), before - 1);

    press_at(*first_drawn(c.ids()), 1);
    EXPECT_TRUE(until([&] { return c.count() <= before - 2; }));
    settle();
    EXPECT_EQ(c.count(), before - 2);

    // The next control starts from nothing.
    WorkspaceFixture::act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
      w.close_settings(window, cx);
      if (w.overlays.is_open(OverlayKind::FolderPicker)) w.close_folder_picker(window, cx);
      w.appearance.inspector_visible = false;
      cx.notify();
    });
    for (const auto& s : v().link.snapshot.sessions) call(request::SessionClose{s.id});
    settle();
    ASSERT_TRUE(until([&] { return v().link.snapshot.sessions.empty(); }));
  }
}

}  // namespace
}  // namespace wexl::ui
