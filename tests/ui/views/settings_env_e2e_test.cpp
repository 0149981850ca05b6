// The settings modal's Environment tab in the real `wexl` window under a private X server, typed
// into with xdotool and pasted into from xclip: a typed value lands in the private secrets file
// only and shows as bullets only; a row's toggle, scope chip and × change the variable; closing
// keeps the name and forgets the value; a name the daemon found in its own environment is shared
// by one click on its chip.
//
// The form row is found in a screenshot by its colours (the description above it wraps by the
// font), and the list below it sits at the fixed sizes of the tab.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "daemon/store/env_store.h"
#include "support/process_util.h"
#include "support/window_harness.h"
#include "ui/theme/theme_sets.h"

namespace wexl::testing::envtab {
namespace {

// The 640 × 540 card centred in the 1280 × 820 window, inside its 1 px border.
constexpr int kCardLeft = 321, kCardTop = 140;
// The form's inputs: the name's 156 px from the form's 12 px padding, a 6 px gap, the value.
constexpr int kNameLeft = kCardLeft + 12, kNameRight = kNameLeft + 156 - 1;
constexpr int kValueLeft = kNameRight + 1 + 6;
// From the inputs' top: their 28 px, the form's 12 px padding and border, the list's 16 px
// padding; each row 47 px high (borders, 8 px padding, name and presence lines) with 6 px apart.
constexpr int kFirstRowBelowInputs = 28 + 12 + 1 + 16;
constexpr int kRowStep = 47 + 6;
// In a row: the toggle's 18 px after the list's padding, the row's border and padding, and
// the scope chip that ends 4 px before the 22 px ×, which ends at the row's padding.
constexpr int kToggleLeft = kCardLeft + 16 + 1 + 12, kToggleX = kToggleLeft + 9;
constexpr int kRowInnerRight = kCardLeft + 638 - 16 - 1 - 12;
constexpr int kRemoveX = kRowInnerRight - 11, kScopeX = kRowInnerRight - 22 - 4 - 6;
// A detected chip: below the 11 px label (line height 11 × 1.618) and a 6 px gap.
constexpr float kChipBelowList = 16 + 11 * 1.618f + 6 + 11;

uint32_t word(const ui::Theme& theme, size_t n) { return theme.words[n]; }

class EnvTabEndToEnd : public XvfbSuite {
 protected:
  EnvTabEndToEnd() {
    // Only what a test exports is found in the daemon's environment.
    for (const std::string& name : env_store::detect_curated_host_env_names()) {
      cleared.emplace_back(std::make_unique<ScopedEnv>(name, std::nullopt));
    }
  }
  ~EnvTabEndToEnd() override {
    if (clipboard) terminate_process(*clipboard);
  }

  static nlohmann::json data(const WexlRun& run) {
    auto j = nlohmann::json::parse(run.out, nullptr, false);
    if (j.is_discarded() || !j.value("ok", false)) return nullptr;
    return j["data"]["value"];
  }
  // The shared variable of that name as `env ls` lists it; null when it is not listed.
  nlohmann::json listed(const std::string& name) {
    nlohmann::json vars = data(w.cli({"--json", "env", "ls"}));
    if (!vars.is_array()) return nullptr;
    for (const auto& v : vars) {
      if (v.value("name", "") == name) return v;
    }
    return nullptr;
  }
  // On a miss, what the daemon lists and the window's log go to the test's output.
  bool listed_until(const std::string& name, const std::function<bool(const nlohmann::json&)>& ok) {
    if (wait_until([&] { return ok(listed(name)); }, kWindowWaitMs)) return true;
    std::cerr << "listed: " << w.cli({"--json", "env", "ls"}).out << "\nwindow log:\n"
              << w.log() << "\n";
    return false;
  }

  // Opens the window on the Environment tab and finds its form.
  void open_tab() {
    auto found = w.open();
    ASSERT_TRUE(found) << w.log();
    win = *found;
    ASSERT_TRUE(data(w.cli({"--json", "pane", "settings", "--tab", "environment"})) != nullptr);
    ASSERT_TRUE(wait_until([&] { return find_form(); }, kWindowWaitMs)) << w.log();
  }

  // The form row in a screenshot: the name input's side borders around its background, the
  // gap of the form's background, then the value input's border. Sets `theme` and `inputs_top`.
  bool find_form() {
    auto shot = w.capture(win);
    if (!shot) return false;
    for (const ui::Theme* t : {&ui::light_theme(), &ui::dark_theme()}) {
      auto border = [&](uint32_t p) { return p == word(*t, 7) || p == word(*t, 11); };
      std::optional<int> first;
      int last = 0;
      for (int y = kCardTop + 40; y < kCardTop + 400; ++y) {
        bool row = border(shot->at(kNameLeft, y)) && shot->at(kNameLeft + 3, y) == word(*t, 0) &&
                   shot->at(kNameRight - 3, y) == word(*t, 0) && border(shot->at(kNameRight, y)) &&
                   shot->at(kNameRight + 3, y) == word(*t, 2) && border(shot->at(kValueLeft, y)) &&
                   shot->at(kValueLeft + 3, y) == word(*t, 0);
        if (row && !first) first = y;
        if (row) last = y;
        if (!row && first) break;
      }
      // The rows between the inputs' rounded corners; the inputs are 28 px high around them.
      if (first && last - *first >= 10 && last - *first <= 25) {
        theme = t;
        inputs_top = (*first + last + 1) / 2 - 14;
        return true;
      }
    }
    return false;
  }
  int name_y() const { return inputs_top + 14; }
  // Waits until the window has applied the answer to a save: the form stands where the answer's
  // status line puts it (below `without_status`, or at `at`) and its name input is emptied (its
  // placeholder's colour there, the typed text's not). The daemon stores the variable before the
  // window hears back, and until then the form moves: the save clears the status line, the
  // answer shows it again.
  bool answer_applied(int without_status, std::optional<int> at = std::nullopt) {
    return wait_until(
        [&] {
          if (!find_form()) return false;
          if (at ? inputs_top != *at : inputs_top <= without_status) return false;
          auto shot = w.capture(win);
          if (!shot) return false;
          bool placeholder = false;
          for (int x = kNameLeft + 6; x < kNameRight - 6; ++x) {
            for (int y = inputs_top + 2; y < inputs_top + 26; ++y) {
              if (shot->at(x, y) == word(*theme, 8)) return false;
              placeholder = placeholder || shot->at(x, y) == word(*theme, 10);
            }
          }
          return placeholder;
        },
        kWindowWaitMs);
  }
  int row_y(int i) const { return inputs_top + kFirstRowBelowInputs + kRowStep * i + 23; }

  bool click(int x, int y) { return w.click(win, x, y); }
  bool pixel_is(int x, int y, uint32_t want) {
    return wait_until([&] { return w.pixel(win, x, y) == want; }, kWindowWaitMs);
  }

  // The blobs of ink in the value input, left to right: each one's width and height.
  struct Blob {
    int width = 0, top = 1 << 20, bottom = -1;
  };
  std::vector<Blob> value_ink() {
    std::vector<Blob> blobs;
    auto shot = w.capture(win);
    if (!shot) return blobs;
    const uint32_t background = word(*theme, 0);
    bool inside = false;
    for (int x = kValueLeft + 4; x < kValueLeft + 300; ++x) {  // inside the 10 px padding
      Blob column;
      for (int y = inputs_top + 2; y < inputs_top + 26; ++y) {
        if (shot->at(x, y) == background) continue;
        column.top = std::min(column.top, y);
        column.bottom = std::max(column.bottom, y);
      }
      if (column.bottom < 0) {
        inside = false;
        continue;
      }
      if (!inside) blobs.push_back({});
      inside = true;
      Blob& b = blobs.back();
      ++b.width;
      b.top = std::min(b.top, column.top);
      b.bottom = std::max(b.bottom, column.bottom);
    }
    return blobs;
  }

  // Serves `text` as the clipboard, as a copy in another program would.
  void copy(const std::string& text) {
    if (clipboard) terminate_process(*clipboard);
    auto file = w.home() / "clip.txt";
    std::ofstream(file, std::ios::binary) << text;
    clipboard = spawn_process({"xclip", "-selection", "clipboard", "-quiet", "-i", file.string()},
                              {{"DISPLAY", display->name()}}, (w.home() / "xclip.log").string());
    ASSERT_TRUE(clipboard);
    ASSERT_TRUE(wait_until(
        [&] {
          auto out = run_process(
              {"sh", "-c",
               "DISPLAY=" + display->name() + " xclip -selection clipboard -o 2>/dev/null"},
              10000);
          return out.output == text;
        },
        kWindowWaitMs));
  }

  std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::vector<std::unique_ptr<ScopedEnv>> cleared;
  WindowHarness w{*display};
  std::string win;
  const ui::Theme* theme = nullptr;
  int inputs_top = 0;
  std::optional<pid_t> clipboard;
};

TEST_F(EnvTabEndToEnd, ATypedValueIsStoredPrivatelyShownAsBulletsAndTheRowsControlsChangeIt) {
  open_tab();
  ASSERT_FALSE(HasFatalFailure());
  const int without_status = inputs_top;
  const std::string value = "Hx7Tq9Lk";  // tall glyphs all: none could pass for a bullet
  ASSERT_TRUE(click(kNameLeft + 60, name_y()));
  ASSERT_TRUE(w.type(win, "MY_KEY"));
  ASSERT_TRUE(w.key(win, "Tab"));
  ASSERT_TRUE(w.type(win, value));

  // One small dot per character, then the caret: the value itself is never drawn.
  std::vector<Blob> ink;
  ASSERT_TRUE(wait_until(
      [&] {
        ink = value_ink();
        return ink.size() == value.size() + 1;
      },
      kWindowWaitMs))
      << ink.size();
  for (size_t i = 0; i < value.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LE(ink[i].width, 6);
    EXPECT_LE(ink[i].bottom - ink[i].top + 1, 6);
  }

  ASSERT_TRUE(w.key(win, "Return"));
  ASSERT_TRUE(listed_until("MY_KEY", [](const nlohmann::json& v) {
    return v.is_object() && v["source"] == "keyring_file" && v["value_present"] == true &&
           v["scope"] == "all_sessions";
  }));
  const auto secrets = w.state().root() / "secrets.json";
  auto stored = nlohmann::json::parse(slurp(secrets), nullptr, false);
  ASSERT_TRUE(stored.is_object());
  EXPECT_EQ(stored.value("MY_KEY", ""), value);
  struct stat st {};
  ASSERT_EQ(::stat(secrets.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ProcessResult dump = run_process({"sqlite3", (w.state().root() / "state.db").string(), ".dump"});
  ASSERT_TRUE(dump.exited_zero()) << dump.output;
  EXPECT_NE(dump.output.find("MY_KEY"), std::string::npos);  // the variable is there…
  EXPECT_EQ(dump.output.find(value), std::string::npos);     // …its value is not

  // A pasted value: the clipboard's trailing line break is not part of it.
  const std::string pasted = "pa ste-d";
  copy(pasted + "\r\n");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(answer_applied(without_status));  // the status line moved the form down
  const int with_status = inputs_top;
  ASSERT_TRUE(click(kNameLeft + 60, name_y()));
  ASSERT_TRUE(w.type(win, "NEXT_KEY"));
  ASSERT_TRUE(w.key(win, "Tab"));
  ASSERT_TRUE(w.key(win, "super+v"));
  ASSERT_TRUE(w.key(win, "Return"));
  ASSERT_TRUE(listed_until("NEXT_KEY", [](const nlohmann::json& v) { return v.is_object(); }));
  ASSERT_TRUE(wait_until(
      [&] {
        auto s = nlohmann::json::parse(slurp(secrets), nullptr, false);
        return s.is_object() && s.value("NEXT_KEY", "") == pasted;
      },
      kWindowWaitMs))
      << slurp(secrets);

  // The rows, in name order: MY_KEY, NEXT_KEY.
  ASSERT_TRUE(answer_applied(without_status, with_status));
  ASSERT_TRUE(pixel_is(kToggleLeft + 2, row_y(0), word(*theme, 12)));
  ASSERT_TRUE(click(kToggleX, row_y(0)));
  ASSERT_TRUE(listed_until(
      "MY_KEY", [](const nlohmann::json& v) { return v.is_object() && v["enabled"] == false; }));
  EXPECT_TRUE(pixel_is(kToggleLeft + 2, row_y(0), word(*theme, 3)));
  ASSERT_TRUE(click(kScopeX, row_y(0)));
  ASSERT_TRUE(listed_until("MY_KEY", [](const nlohmann::json& v) {
    return v.is_object() && v["scope"] == "agents_only";
  }));
  ASSERT_TRUE(click(kRemoveX, row_y(0)));
  ASSERT_TRUE(listed_until("MY_KEY", [](const nlohmann::json& v) { return v.is_null(); }));
  EXPECT_TRUE(listed("NEXT_KEY").is_object());

  // Closing keeps the typed name and forgets the typed value: submitted after reopening, the
  // name goes alone and is shared from the Mac's environment.
  ASSERT_TRUE(click(kNameLeft + 60, name_y()));
  ASSERT_TRUE(w.type(win, "KEPT_NAME"));
  ASSERT_TRUE(w.key(win, "Tab"));
  ASSERT_TRUE(w.type(win, "forgotten"));
  ASSERT_TRUE(wait_until([&] { return value_ink().size() == 10; }, kWindowWaitMs));
  // A focused field keeps ⌘, to itself; a press on the card's header takes the focus first.
  ASSERT_TRUE(click(kCardLeft + 200, kCardTop + 20));
  ASSERT_TRUE(w.key(win, "super+comma"));
  ASSERT_TRUE(wait_until([&] { return !find_form(); }, kWindowWaitMs));
  ASSERT_TRUE(w.key(win, "super+comma"));
  ASSERT_TRUE(wait_until([&] { return find_form(); }, kWindowWaitMs));
  ASSERT_TRUE(click(kNameLeft + 60, name_y()));
  ASSERT_TRUE(w.key(win, "Return"));
  ASSERT_TRUE(listed_until("KEPT_NAME", [](const nlohmann::json& v) {
    return v.is_object() && v["source"] == "host_env" && v["value_present"] == false;
  }));
  EXPECT_EQ(slurp(secrets).find("forgotten"), std::string::npos);
}

TEST_F(EnvTabEndToEnd, ADetectedNameIsSharedWithOneClickAndItsChipGoesWithTheEvent) {
  ScopedEnv token("GITHUB_TOKEN", "ghp_e2e_detected");
  open_tab();
  ASSERT_FALSE(HasFatalFailure());
  const int list_top = inputs_top + kFirstRowBelowInputs - 16;
  const int chip_y = int(list_top + kChipBelowList);
  // The chip: its left border, then its background.
  ASSERT_TRUE(pixel_is(kCardLeft + 16, chip_y, word(*theme, 7)));
  ASSERT_TRUE(pixel_is(kCardLeft + 19, chip_y, word(*theme, 0)));
  ASSERT_TRUE(click(kCardLeft + 30, chip_y));
  ASSERT_TRUE(listed_until("GITHUB_TOKEN", [](const nlohmann::json& v) {
    return v.is_object() && v["source"] == "host_env" && v["value_present"] == true &&
           v["enabled"] == true && v["scope"] == "all_sessions";
  }));
  // The section is gone and the variable's row took its place at the top of the list.
  EXPECT_TRUE(pixel_is(kToggleLeft + 2, inputs_top + kFirstRowBelowInputs + 23, word(*theme, 12)));
  EXPECT_EQ(slurp(w.state().root() / "secrets.json").find("ghp_e2e_detected"), std::string::npos);
}

}  // namespace
}  // namespace wexl::testing::envtab
