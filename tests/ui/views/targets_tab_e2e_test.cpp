// The settings modal's Targets tab in the real `wexl` window under a private X server, driven
// with xdotool and checked against the command line: adding an SSH and a custom target, editing
// a target's directory and start hook, a refused save, Browse giving way to the folder picker,
// removing a target, and a form that keeps drawing what is typed while the daemon is stopped.
// Places come from the modal's fixed sizes (a 640 × 540 card centred in the window, the add card
// at its bottom); the rows and buttons, whose places depend on the text, are found in the
// screenshots by their colours.

#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/process_util.h"
#include "support/window_harness.h"
#include "tests/ui/views/ink_check.h"
#include "tests/ui/views/theme_by_background.h"
#include "ui/theme/theme_sets.h"

namespace wexl::testing {
namespace {

class TargetsTabEndToEnd : public XvfbSuite {
 protected:
  static constexpr int kCardWidth = 640, kCardHeight = 540;

  // A flat run of one colour along a screenshot's row: [from, to).
  struct Span {
    int from, to;
    uint32_t colour;
    int centre() const { return (from + to) / 2; }
  };

  void SetUp() override {
    XvfbSuite::SetUp();
    if (HasFatalFailure()) return;
    w = std::make_unique<WindowHarness>(*display);
    auto found = w->open();
    ASSERT_TRUE(found) << w->log();
    win = *found;
    auto g = w->geometry(win);
    ASSERT_TRUE(g);
    card_x = (g->width - kCardWidth) / 2;
    card_y = (g->height - kCardHeight) / 2;
    // The pane area is word 0 of the theme the window chose.
    ASSERT_TRUE(wait_until(
        [&] {
          theme = ui::theme_by_background(w->pixel(win, g->width - 20, g->height - 20));
          return theme != nullptr;
        },
        kWindowWaitMs));
    open_settings();
  }

  uint32_t word(size_t n) const { return theme->words[n]; }

  void open_settings() {
    ASSERT_TRUE(wait_until(
        [&] {
          return w->cli({"pane", "settings", "--tab", "targets"}).exit_code == 0;
        },
        kWindowWaitMs));
    // The card's header in word 3.
    ASSERT_TRUE(wait_until([&] { return w->pixel(win, card_x + 320, card_y + 8) == word(3); },
                           kWindowWaitMs))
        << w->log();
  }

  // The form row of the add card, 12 px above the card's bottom border.
  int form_top() const { return card_y + kCardHeight - 1 - 12 - 28; }
  int form_y() const { return form_top() + 14; }
  void click(int x, int y) { ASSERT_TRUE(w->click(win, x, y)); }
  void keys(const std::string& k) { ASSERT_TRUE(w->key(win, k)); }
  void type(const std::string& t) { ASSERT_TRUE(w->type(win, t)); }

  WindowShot shot() {
    std::optional<WindowShot> s;
    EXPECT_TRUE(wait_until([&] { return (s = w->capture(win)).has_value(); }, kWindowWaitMs));
    return s.value_or(WindowShot{});
  }
  // The pixels of the first 200 px of the target field's inside.
  std::vector<uint32_t> primary_field(const WindowShot& s) const {
    std::vector<uint32_t> out;
    for (int y = form_y() - 8; y < form_y() + 8; ++y) {
      for (int x = card_x + 16; x < card_x + 216; ++x) out.push_back(s.at(x, y));
    }
    return out;
  }
  bool primary_field_becomes(const std::vector<uint32_t>& want) {
    return wait_until([&] { return primary_field(shot()) == want; }, kWindowWaitMs);
  }
  bool primary_field_leaves(const std::vector<uint32_t>& was) {
    return wait_until([&] { return primary_field(shot()) != was; }, kWindowWaitMs);
  }
  // Clicks the unfocused, empty target field and returns how it looks focused and empty. The
  // click's frame may reach the screen after a shot taken at once, so this waits until the
  // caret has changed the field.
  std::vector<uint32_t> focus_empty_primary_field() {
    const std::vector<uint32_t> unfocused = primary_field(shot());
    click(card_x + 60, form_y());
    EXPECT_TRUE(primary_field_leaves(unfocused)) << "the field did not take the focus";
    return primary_field(shot());
  }

  // Flat runs at least `min` long of one of `colours` along row y, between x0 and x1.
  static std::vector<Span> runs(const WindowShot& s, int y, int x0, int x1,
                                const std::vector<uint32_t>& colours, int min) {
    std::vector<Span> out;
    for (int x = x0; x < x1;) {
      uint32_t c = s.at(x, y);
      int end = x;
      while (end < x1 && s.at(end, y) == c) ++end;
      if (end - x >= min && std::ranges::find(colours, c) != colours.end()) {
        out.push_back({x, end, c});
      }
      x = end;
    }
    return out;
  }
  // The preset buttons, left to right: what is not the add card's word 2 along a line just
  // below their top border.
  std::vector<Span> presets(const WindowShot& s) const {
    std::vector<Span> out;
    int y = form_top() - 8 - 24 + 3;
    for (int x = card_x + 13; x < card_x + kCardWidth - 13;) {
      int end = x;
      bool card = s.at(x, y) == word(2);
      while (end < card_x + kCardWidth - 13 && (s.at(end, y) == word(2)) == card) ++end;
      if (!card) out.push_back({x, end, 0});
      x = end;
    }
    return out;
  }
  // The rows of the status line: word 0 across the card's whole width, under the tab bar.
  std::optional<Span> status_line(const WindowShot& s) const {
    int y = card_y + 41;
    while (y < card_y + 200 && s.at(card_x + 5, y) != word(0)) ++y;
    int end = y;
    while (end < card_y + 200 && s.at(card_x + 5, end) == word(0)) ++end;
    if (end - y < 10) return std::nullopt;
    return Span{y, end, word(0)};
  }
  // The middle of each whole target card's header row, top to bottom: runs of word 0 just
  // inside the cards' left edge, where the list's own padding (word 3) is beside them.
  std::vector<int> row_headers(const WindowShot& s) const {
    std::vector<int> out;
    const int x = card_x + 1 + 16 + 4, y_end = form_top() - 75;
    for (int y = card_y + 84; y < y_end;) {
      int end = y;
      bool card = s.at(x, y) == word(0) && s.at(card_x + 8, y) == word(3);
      while (end < y_end && (s.at(x, end) == word(0) && s.at(card_x + 8, end) == word(3)) == card)
        ++end;
      if (card && end - y >= 44 && end < y_end) out.push_back(y + 23);
      y = end;
    }
    return out;
  }
  // The labelled buttons of the row whose header's middle is `header`, left to right (also one
  // under the pointer, in its hover colour); the × follows the last one.
  std::vector<Span> row_buttons(const WindowShot& s, int header) const {
    return runs(s, header + 8, card_x + 60, card_x + kCardWidth - 18,
                {word(3), word(4), word(5), word(6)}, 20);
  }

  // The last row's buttons once `rows` rows are drawn and the last has `buttons` labelled
  // buttons, its Configure (the last) in the editing look or not as `editing` says. The daemon
  // may have stored a save before the window has its answer, which closes the edit form.
  // A wheel notch sent to bring the newest card up may reach the screen only after a later
  // shot, moving the row away from where that shot saw it: the row counts once two shots in a
  // row show it in one place.
  struct LastRow {
    int header = 0;
    std::vector<Span> buttons;
  };
  std::optional<LastRow> last_row(size_t rows, size_t buttons, bool editing = false) {
    std::optional<LastRow> found, seen;
    wait_until(
        [&] {
          WindowShot s = shot();
          auto headers = row_headers(s);
          if (headers.size() < rows) {
            // The newest card may be below the list's end: the wheel brings it up.
            w->click(win, card_x + 100, card_y + 160, 5);
            seen.reset();
            return false;
          }
          auto b = row_buttons(s, headers.back());
          if (b.size() != buttons || (b.back().colour == word(6)) != editing) {
            seen.reset();
            return false;
          }
          LastRow now{headers.back(), std::move(b)};
          const bool steady = seen && seen->header == now.header &&
                              seen->buttons.size() == now.buttons.size() &&
                              seen->buttons.back().from == now.buttons.back().from;
          seen = now;
          if (steady) found = std::move(now);
          return steady;
        },
        kWindowWaitMs);
    return found;
  }

  static nlohmann::json data(const WexlRun& run) {
    auto j = nlohmann::json::parse(run.out, nullptr, false);
    if (j.is_discarded() || !j.value("ok", false)) return nullptr;
    return j["data"]["value"];
  }
  bool listed(const std::string& name) {
    auto targets = data(w->cli({"--json", "host", "ls"}));
    if (!targets.is_array()) return false;
    for (const auto& t : targets) {
      if (t.value("display_name", "") == name) return true;
    }
    return false;
  }
  static const nlohmann::json* member(const nlohmann::json& j, const std::string& key) {
    if (j.is_object()) {
      if (auto it = j.find(key); it != j.end()) return &*it;
    }
    if (j.is_structured()) {
      for (const auto& child : j) {
        if (const auto* hit = member(child, key)) return hit;
      }
    }
    return nullptr;
  }
  // The member `key` anywhere in `host show`'s record of the target, or null.
  nlohmann::json shown(const std::string& target, const std::string& key) {
    auto record = data(w->cli({"--json", "host", "show", target}));
    const auto* m = member(record, key);
    return m ? *m : nullptr;
  }

  std::unique_ptr<WindowHarness> w;
  std::string win;
  int card_x = 0, card_y = 0;
  const ui::Theme* theme = nullptr;
};

// The tab's sequence is split in two tests: on a loaded machine the whole of it came near
// ctest's limit.
TEST_F(TargetsTabEndToEnd, AddTwoTargetsFromTheFormBrowseOneAndRemoveIt) {
  // An SSH target by Enter in the target field; the form empties once the daemon has it.
  const std::vector<uint32_t> empty = focus_empty_primary_field();
  type("devbox-1");
  ASSERT_TRUE(primary_field_leaves(empty));
  keys("Return");
  ASSERT_TRUE(wait_until([&] { return listed("devbox-1"); }, kWindowWaitMs)) << w->log();
  EXPECT_TRUE(primary_field_becomes(empty));

  // A custom target: alias, Tab, exec, Tab, attach, Enter.
  std::vector<Span> chips;
  ASSERT_TRUE(wait_until([&] { return (chips = presets(shot())).size() == 7; }, kWindowWaitMs));
  click(chips.back().centre(), form_top() - 8 - 12);
  type("cli1");
  keys("Tab");
  type("sh -s");
  keys("Tab");
  type("sh");
  keys("Return");
  ASSERT_TRUE(wait_until([&] { return listed("cli1"); }, kWindowWaitMs)) << w->log();
  EXPECT_EQ(shown("cli1", "exec_cmd"), "sh -s");
  EXPECT_EQ(shown("cli1", "attach_cmd"), "sh");

  // Browse: the settings give way to the folder picker, a card 40 px narrower than theirs, so
  // their card's left edge now shows the dimmed window while the picker's card is beside it.
  auto row = last_row(3, 3);
  ASSERT_TRUE(row);
  click(row->buttons[1].centre(), row->header);
  const int middle = card_y + kCardHeight / 2;
  EXPECT_TRUE(wait_until(
      [&] {
        WindowShot s = shot();
        return s.at(card_x + 5, middle) != word(3) && s.at(card_x + 20 + 5, middle) == word(3);
      },
      kWindowWaitMs));
  keys("Escape");  // the picker closes
  EXPECT_TRUE(
      wait_until([&] { return shot().at(card_x + 20 + 5, middle) != word(3); }, kWindowWaitMs));
  open_settings();

  // ×, right of Configure: the daemon forgets the target.
  row = last_row(3, 3);
  ASSERT_TRUE(row);
  click(row->buttons.back().to + 1 + 4 + 11, row->header);
  EXPECT_TRUE(wait_until([&] { return !listed("cli1"); }, kWindowWaitMs));
  EXPECT_TRUE(listed("devbox-1"));
}

TEST_F(TargetsTabEndToEnd, EditADirectoryAndAStartHookAndARefusedSaveKeepsTheForm) {
  // The targets the test above adds with the form, added here with the command line.
  ASSERT_EQ(w->cli({"host", "add", "devbox-1"}).exit_code, 0);
  ASSERT_EQ(w->cli({"host", "add", "cli1", "--preset", "custom", "--exec-cmd", "sh -s",
                    "--attach-cmd", "sh"})
                .exit_code,
            0);

  // Configure on it, Tab to the directory, type one, Enter.
  auto row = last_row(3, 3);  // Probe, Browse, Configure
  ASSERT_TRUE(row);
  click(row->buttons.back().centre(), row->header);
  for (int i = 0; i < 4; ++i) keys("Tab");
  type("/tmp/work");
  keys("Return");
  ASSERT_TRUE(
      wait_until([&] { return shown("cli1", "default_cwd") == "/tmp/work"; }, kWindowWaitMs))
      << "default_cwd " << shown("cli1", "default_cwd") << "\n" << w->log();

  // A start hook, then emptied: the daemon drops it.
  row = last_row(3, 3);
  ASSERT_TRUE(row);
  click(row->buttons.back().centre(), row->header);
  keys("Tab");
  keys("Tab");
  type("true");
  keys("Return");
  ASSERT_TRUE(wait_until([&] { return shown("cli1", "provision_cmd") == "true"; }, kWindowWaitMs));
  row = last_row(3, 4);  // Start shows now
  ASSERT_TRUE(row);
  EXPECT_EQ(row->buttons.front().colour, word(5));
  click(row->buttons.back().centre(), row->header);
  keys("Tab");
  keys("Tab");
  for (int i = 0; i < 4; ++i) keys("BackSpace");
  keys("Return");
  ASSERT_TRUE(wait_until([&] { return shown("cli1", "provision_cmd").is_null(); }, kWindowWaitMs));
  EXPECT_EQ(shown("cli1", "default_cwd"), "/tmp/work");

  // An emptied exec command is refused: the error in its word, the form still open.
  row = last_row(3, 3);
  ASSERT_TRUE(row);
  click(row->buttons.back().centre(), row->header);
  for (int i = 0; i < 5; ++i) keys("BackSpace");
  keys("Return");
  EXPECT_TRUE(wait_until(
      [&] {
        WindowShot s = shot();
        auto line = status_line(s);
        return line && ui::drawn_in([&](int x, int y) { return s.at(x, y); }, card_x + 17,
                                    line->from, card_x + 400, line->to, word(15), word(0));
      },
      kWindowWaitMs));
  // Configure in its editing look: the form stays. The list keeps the focused field of the form
  // in view, so the first card may have scrolled away above it.
  EXPECT_TRUE(last_row(2, 3, true));
  EXPECT_EQ(shown("cli1", "exec_cmd"), "sh -s");
}

// "+ Add" and the typing after it never wait for the daemon: while it is stopped the field
// still shows each key, and once it runs again the answer arrives and empties the form.
TEST_F(TargetsTabEndToEnd, TheFormKeepsDrawingWhileTheDaemonIsStopped) {
  ASSERT_TRUE(wait_until([&] { return w->live_daemon_pid().has_value(); }, kWindowWaitMs));
  pid_t daemon = *w->live_daemon_pid();
  const std::vector<uint32_t> empty = focus_empty_primary_field();
  type("devbox-2");
  ASSERT_TRUE(primary_field_leaves(empty));

  ASSERT_EQ(::kill(daemon, SIGSTOP), 0);
  click(card_x + kCardWidth - 1 - 12 - 16, form_y());  // "+ Add"
  click(card_x + 60, form_y());
  const std::vector<uint32_t> before = primary_field(shot());
  bool typed = w->type(win, "zz") && primary_field_leaves(before);
  ::kill(daemon, SIGCONT);
  EXPECT_TRUE(typed);

  EXPECT_TRUE(wait_until([&] { return listed("devbox-2"); }, kWindowWaitMs)) << w->log();
  EXPECT_TRUE(primary_field_becomes(empty));
}

}  // namespace
}  // namespace wexl::testing
