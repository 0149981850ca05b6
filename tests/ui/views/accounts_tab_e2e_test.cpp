// The Accounts tab of the real `wexl` window under a private X server, opened with
// `wexl pane settings --tab accounts` and driven with xdotool: a profile added from the form, an
// account's login command saved, reset and the account removed, "Set Key" and "Log in", each
// checked through the command line against the same daemon. Controls are found in screenshots
// by the theme's words: the card is 640 × 540 in the middle of the 1280 × 820 window, account
// cards are word-0 boxes on the card's word 3, the add form is word 2 at the card's bottom.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/process_util.h"
#include "support/window_harness.h"
#include "tests/ui/views/theme_by_background.h"
#include "ui/theme/theme_sets.h"

namespace wexl::testing::accounts_tab_e2e {
namespace {

// The settings card and the columns the scans run down.
constexpr int kCardLeft = 320, kCardTop = 140, kCardRight = 960, kCardBottom = 680;
constexpr int kFrameColumn = kCardLeft + 5;  // the card's own padding: bars, status, add form
constexpr int kRowColumn = kCardLeft + 25;   // inside account cards, clear of their corners
// Right of every account's name and left of every chip bar: the bar ends 12 px inside the card.
constexpr int kChipsLeft = 640, kChipsRight = 930;

struct Span {
  int left, right;
  int centre() const { return (left + right) / 2; }
};

// Runs of pixels other than `ground` along one row, right exclusive. Runs less than `join`
// apart are one: a box's rounded corner or its label may show the ground's colour for a pixel.
std::vector<Span> runs_along(const WindowShot& shot, int y, int x0, int x1, uint32_t ground,
                             int join = 3) {
  std::vector<Span> runs;
  for (int x = x0; x < x1; ++x) {
    if (shot.at(x, y) == ground) continue;
    int end = x;
    while (end < x1 && shot.at(end, y) != ground) ++end;
    if (!runs.empty() && x - runs.back().right < join) {
      runs.back().right = end;
    } else {
      runs.push_back({x, end});
    }
    x = end;
  }
  return runs;
}

// An account card's border rows, its top one and its bottom one.
struct CardRows {
  int top, bottom;
};

class AccountsTabEndToEnd : public XvfbSuite {
 protected:
  void SetUp() override {
    XvfbSuite::SetUp();
    if (HasFatalFailure()) return;
    w = std::make_unique<WindowHarness>(*display);
    // A stand-in login program, and no agent program that the daemon would list as an account.
    std::filesystem::create_directories(w->home() / "bin");
    std::ofstream(w->home() / "bin" / "wexl-stand-in-login") << "#!/bin/sh\necho logging in\n"
                                                             << "exec cat\n";
    std::filesystem::permissions(w->home() / "bin" / "wexl-stand-in-login",
                                 std::filesystem::perms::owner_all);
    path.emplace("PATH", (w->home() / "bin").string() + ":/usr/local/bin:/usr/bin:/bin");

    auto found = w->open();
    ASSERT_TRUE(found) << w->log();
    win = *found;
    ASSERT_TRUE(wait_until([&] { return theme_known(); }, kWindowWaitMs)) << w->log();
    ASSERT_TRUE(w->cli({"pane", "settings", "--tab", "accounts"}).exit_code == 0);
    ASSERT_TRUE(
        wait_until([&] { return shot_has(kFrameColumn, kCardBottom - 4, word(2)); }, kWindowWaitMs))
        << seen(kFrameColumn, kCardBottom - 4, word(2)) << w->log();
  }

  // What a failed wait saw at (x, y) against what it waited for, and the theme it assumed.
  std::string seen(int x, int y, uint32_t wanted) {
    auto p = w->pixel(win, x, y);
    auto g = w->geometry(win);
    return fmt::format("at ({}, {}) saw {:06x}, waited for {:06x}; theme {} ({:06x} at 700,700); "
                       "window {}x{}\n",
                       x, y, p.value_or(0), wanted,
                       words == ui::dark_theme().words ? "dark" : "light",
                       w->pixel(win, 700, 700).value_or(0), g ? g->width : -1, g ? g->height : -1);
  }

  // The pane area tells the theme before anything covers it.
  bool theme_known() {
    const ui::Theme* t = ui::theme_by_background(w->pixel(win, 700, 700));
    if (t) words = t->words;
    return t != nullptr;
  }
  uint32_t word(size_t n) const { return words[n]; }
  bool shot_has(int x, int y, uint32_t colour) { return w->pixel(win, x, y) == colour; }

  WindowShot shot() {
    std::optional<WindowShot> s;
    EXPECT_TRUE(wait_until([&] { return (s = w->capture(win)).has_value(); }, kWindowWaitMs));
    return s.value_or(WindowShot{});
  }

  // The status line: the one word-0 run down the card's own padding.
  std::optional<Span> status_rows(const WindowShot& s) {
    for (int y = kCardTop + 1; y < kCardBottom; ++y) {
      if (s.at(kFrameColumn, y) != word(0)) continue;
      int end = y;
      while (end < kCardBottom && s.at(kFrameColumn, end) == word(0)) ++end;
      return Span{y, end};
    }
    return std::nullopt;
  }
  // The add form's top border: above the word-2 run that ends the card.
  int add_form_top(const WindowShot& s) {
    int y = kCardBottom - 2;
    while (y > kCardTop && s.at(kFrameColumn, y) == word(2)) --y;
    return y;
  }
  // The tab bar: the first word-2 run down the card's padding.
  Span tab_bar_rows(const WindowShot& s) {
    int y = kCardTop + 1;
    while (y < kCardBottom && s.at(kFrameColumn, y) != word(2)) ++y;
    int end = y;
    while (end < kCardBottom && s.at(kFrameColumn, end) == word(2)) ++end;
    return {y, end};
  }
  // The first row of the scrolling list: the card's own word 3 below the bars and the status.
  int scroll_top(const WindowShot& s) {
    int y = tab_bar_rows(s).right;
    while (y < kCardBottom && s.at(kFrameColumn, y) != word(3)) ++y;
    return y;
  }
  // The account cards from the top: a border row over word 0, down to the last row before two
  // rows of the card's own word 3. A row may be a blend where the layout's edge is fractional.
  std::vector<CardRows> cards(const WindowShot& s) {
    std::vector<CardRows> found;
    const int end = add_form_top(s);
    auto at = [&](int y) { return s.at(kRowColumn, y); };
    for (int y = scroll_top(s); y + 1 < end; ++y) {
      if (at(y) == word(3) || at(y + 1) != word(0)) continue;
      int b = y + 1;
      while (b + 1 < end && !(at(b) == word(3) && at(b + 1) == word(3))) ++b;
      found.push_back({y, b - 1});
      y = b;
    }
    return found;
  }
  // Whether the card shows its editor: word-2 rows under its header.
  bool editing(const WindowShot& s, const CardRows& card) {
    for (int y = card.top; y < card.bottom; ++y) {
      if (s.at(kRowColumn, y) == word(2)) return true;
    }
    return false;
  }
  // A card's chips with a background, from the left, along a row above their labels: Default,
  // Configure, and Log in or Set Key (× has none).
  std::vector<Span> chips(const WindowShot& s, const CardRows& card) {
    return runs_along(s, card.top + 16, kChipsLeft, kChipsRight, word(0));
  }
  static int chip_middle(const CardRows& card) { return card.top + 24; }

  void click(int x, int y) { ASSERT_TRUE(w->click(win, x, y)); }

  nlohmann::json accounts() {
    auto doc = nlohmann::json::parse(w->cli({"--json", "account", "ls"}).out, nullptr, false);
    if (doc.is_discarded() || !doc.value("ok", false)) return nlohmann::json::array();
    return doc["data"]["value"];
  }
  std::optional<nlohmann::json> account(const std::string& alias) {
    for (const auto& a : accounts()) {
      if (a.value("alias", "") == alias) return a;
    }
    return std::nullopt;
  }

  std::unique_ptr<WindowHarness> w;
  std::optional<ScopedEnv> path;
  std::string win;
  std::array<uint32_t, 18> words{};
};

TEST_F(AccountsTabEndToEnd, AddConfigureResetAndRemoveAProfile) {
  // The add form's provider chips, right-aligned: Claude, Codex, Antigravity, AWS, Plim.
  WindowShot s = shot();
  int add_top = add_form_top(s);
  auto provider_chips = runs_along(s, add_top + 16, kCardLeft + 13, kCardRight - 13, word(2));
  ASSERT_GE(provider_chips.size(), 5u);
  Span codex = provider_chips[provider_chips.size() - 4];
  click(codex.centre(), add_top + 25);
  ASSERT_TRUE(w->type(win, "work"));
  ASSERT_TRUE(w->key(win, "Return"));
  ASSERT_TRUE(wait_until([&] { return account("codex:work").has_value(); }, kWindowWaitMs));
  EXPECT_EQ(account("codex:work")->value("kind", ""), "model");

  // "Added profile 'codex:work'. …" in the status line's green.
  std::optional<Span> status;
  ASSERT_TRUE(wait_until(
      [&] {
        s = shot();
        status = status_rows(s);
        return status && !cards(s).empty();
      },
      kWindowWaitMs));
  bool green = false;
  for (int y = status->left; y < status->right && !green; ++y) {
    for (int x = kCardLeft + 1; x < kCardRight - 1 && !green; ++x) green = s.at(x, y) == word(13);
  }
  EXPECT_TRUE(green);

  // The model section holds codex:work alone: the first card. Configure, then a login command.
  std::vector<CardRows> rows = cards(s);
  ASSERT_GE(chips(s, rows[0]).size(), 3u);
  click(chips(s, rows[0])[1].centre(), chip_middle(rows[0]));
  ASSERT_TRUE(w->type(win, "corp-sso login"));
  ASSERT_TRUE(w->key(win, "Return"));
  ASSERT_TRUE(wait_until(
      [&] {
        auto a = account("codex:work");
        return a && a->value("login_cmd", "") == "corp-sso login";
      },
      kWindowWaitMs));

  // The saved editor closes; Configure again, then Reset Default clears the command.
  ASSERT_TRUE(wait_until(
      [&] {
        s = shot();
        rows = cards(s);
        return !rows.empty() && !editing(s, rows[0]);
      },
      kWindowWaitMs));
  click(chips(s, rows[0])[1].centre(), chip_middle(rows[0]));
  std::vector<Span> buttons;
  ASSERT_TRUE(wait_until(
      [&] {
        s = shot();
        rows = cards(s);
        if (rows.empty() || !editing(s, rows[0])) return false;
        // Save and Reset Default have backgrounds, Cancel between them none.
        buttons = runs_along(s, rows[0].bottom - 33, kChipsLeft, kChipsRight, word(2));
        return buttons.size() >= 2;
      },
      kWindowWaitMs));
  click(buttons[buttons.size() - 2].centre(), rows[0].bottom - 24);
  ASSERT_TRUE(wait_until(
      [&] {
        auto a = account("codex:work");
        return a && !a->contains("login_cmd");
      },
      kWindowWaitMs));

  // ×, right of the login chip, removes the account.
  ASSERT_TRUE(wait_until(
      [&] {
        s = shot();
        rows = cards(s);
        return !rows.empty() && !editing(s, rows[0]) && chips(s, rows[0]).size() == 3;
      },
      kWindowWaitMs));
  click(chips(s, rows[0]).back().right + 4 + 11, chip_middle(rows[0]));
  EXPECT_TRUE(wait_until([&] { return !account("codex:work").has_value(); }, kWindowWaitMs));
}

TEST_F(AccountsTabEndToEnd, SetKeyOpensTheEnvironmentTabAndLogInStartsTheLoginSession) {
  ASSERT_EQ(w->cli({"account", "add", "--kind", "model", "--provider", "claude", "--alias",
                    "claude:api", "--auth-env", "ANTHROPIC_API_KEY"})
                .exit_code,
            0);
  ASSERT_EQ(w->cli({"account", "add", "--kind", "model", "--provider", "claude", "--alias",
                    "claude:corp", "--login-cmd", "wexl-stand-in-login"})
                .exit_code,
            0);
  // claude:api, claude:corp, then the compute section's local:this-mac.
  WindowShot s;
  std::vector<CardRows> rows;
  ASSERT_TRUE(wait_until(
      [&] {
        s = shot();
        rows = cards(s);
        return rows.size() >= 3;
      },
      kWindowWaitMs));

  // The tab bar's labels are runs of ink on word 2; the active tab's is drawn on word 6. How
  // many runs follow it tells which tab it is: Environment is followed by General alone.
  Span bar = tab_bar_rows(s);
  struct ActiveTab {
    int left = -1;
    size_t after = 0;
  };
  auto active_tab = [&](const WindowShot& shot) {
    int y = (bar.left + bar.right) / 2;
    auto runs = runs_along(shot, y, kCardLeft + 1, kCardRight - 1, word(2), 10);
    for (size_t i = 0; i < runs.size(); ++i) {
      if (shot.at(runs[i].left + 1, y) == word(6))
        return ActiveTab{runs[i].left, runs.size() - i - 1};
    }
    return ActiveTab{};
  };
  ASSERT_LE(std::abs(active_tab(s).left - (kCardLeft + 17)), 1);  // Accounts, the first

  // Set Key: a key variable and no login of its own.
  click(chips(s, rows[0]).back().centre(), chip_middle(rows[0]));
  EXPECT_TRUE(wait_until([&] { return active_tab(shot()).after == 1; }, kWindowWaitMs));

  // Back on Accounts, "Log in" on claude:corp closes the modal and starts its login session.
  ASSERT_EQ(w->cli({"pane", "settings", "--tab", "accounts"}).exit_code, 0);
  ASSERT_TRUE(wait_until(
      [&] {
        s = shot();
        rows = cards(s);
        return std::abs(active_tab(s).left - (kCardLeft + 17)) <= 1 && rows.size() >= 3;
      },
      kWindowWaitMs));
  click(chips(s, rows[1]).back().centre(), chip_middle(rows[1]));
  auto login_session = [&] {
    auto doc = nlohmann::json::parse(w->cli({"--json", "session", "ls"}).out, nullptr, false);
    if (doc.is_discarded() || !doc.value("ok", false)) return false;
    for (const auto& session : doc["data"]["value"]) {
      if (session.value("title", "") == "Login · claude:corp") return true;
    }
    return false;
  };
  EXPECT_TRUE(wait_until(login_session, kWindowWaitMs)) << w->log();
  // The backdrop is gone: the card's frame shows what is under it again.
  EXPECT_TRUE(
      wait_until([&] { return !shot_has(kFrameColumn, kCardBottom - 4, word(2)); }, kWindowWaitMs));
}

}  // namespace
}  // namespace wexl::testing::accounts_tab_e2e
