// The settings modal's Accounts tab in the real window frame on the offscreen platform, with
// crafted accounts: what each card says and which chips it offers, the two sections and their
// row numbers, the add form's provider chips, name field and button, and the account editor's
// fields, focus and buttons. Nothing here reaches a daemon: what the presses send is tested
// against a scripted one (account_presses_test.cpp).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/ui/views/frame_fixture.h"
#include "ui/views/account_row.h"

namespace wexl::ui::accounts_tab {
namespace {

// The platform modifier, which the comments below call ⌘.
constexpr Modifiers kCmd{.platform = true};

// With only an alias set, an Acc is a Claude model account in the unknown state, with no login
// command and no key variable of its own.
struct Acc {
  std::string alias;
  AccountKind kind = AccountKind::model;
  AccountProvider provider = AccountProvider::claude;
  LoginState state = LoginState::unknown;
  std::optional<std::string> login_cmd = std::nullopt;
  std::optional<std::string> auth_env = std::nullopt;
};

// Copies only these six fields; the rest of the summary keeps its defaults.
AccountSummary account(const Acc& a) {
  AccountSummary s;
  s.alias = a.alias;
  s.kind = a.kind;
  s.provider = a.provider;
  s.login_state = a.state;
  s.login_cmd = a.login_cmd;
  s.auth_env = a.auth_env;
  return s;
}

Acc compute(std::string alias, AccountProvider provider) {
  return {.alias = std::move(alias), .kind = AccountKind::compute, .provider = provider};
}

class AccountsTabTest : public FrameTest {
 protected:
  // The tab is selected before the modal opens, so the modal opens on Accounts with an empty list.
  AccountsTabTest() {
    act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
      w.link.snapshot.accounts.clear();
      w.settings.tab = SettingsTab::accounts;
      w.open_settings(window, cx);
    });
  }

  // Replaces the whole list in the snapshot and keeps the given order. Nothing is drawn until the
  // next frame is built.
  void set_accounts(const std::vector<Acc>& list) {
    act([&](WorkspaceView& w, auto&) {
      w.link.snapshot.accounts.clear();
      for (const Acc& a : list) w.link.snapshot.accounts.push_back(account(a));
    });
  }

  // Sends a key to whatever holds the focus, with the text the layout produced for it.
  bool type(std::string name, Modifiers m = {}, std::string typed = "") {
    // Builds a frame first so the focus and handlers match the current state. Then it runs queued
    // foreground work and builds again, so the next query sees the key's effect. Returns whether
    // something stopped the key.
    window.build_frame();
    bool stopped =
        window.key_down(KeyEvent{.key = std::move(name), .text = std::move(typed), .modifiers = m});
    fg->run_until_idle();
    window.build_frame();
    return stopped;
  }

  // Every text of the card that shows `alias`, in drawing order; empty when no card does.
  std::vector<std::string> card_texts(const std::string& alias) {
    window.build_frame();
    // Each child of the scroll area counts as a section, and each child of a section as a card.
    // The first card with a text exactly equal to `alias` is chosen.
    const Element* scroll = find(*window.root(), "settings-accounts-scroll");
    if (!scroll) return {};
    for (const Element& section : scroll->children) {
      for (const Element& card : section.children) {
        std::vector<std::string> t;
        collect(card, t);
        if (std::ranges::find(t, alias) != t.end()) return t;
      }
    }
    return {};
  }
  // Visits a node before its children and takes the children in order, which gives drawing order.
  static void collect(const Element& e, std::vector<std::string>& out) {
    if (e.kind == ElementKind::Text) out.push_back(e.content);
    for (const Element& c : e.children) collect(c, out);
  }
  bool has_text(const std::string& alias, const std::string& t) {
    auto all = card_texts(alias);
    return std::ranges::find(all, t) != all.end();
  }

  // Where the first text `content` was laid out.
  std::optional<Rect> text_box(const std::string& content) {
    window.build_frame();
    return text_box_in(*window.root(), window.root_box(), content);
  }
  static std::optional<Rect> text_box_in(const Element& e, const LayoutBox& b,
                                         const std::string& content) {
    // Walks the element tree and the layout tree together, pairing children by index. It stops at
    // the shorter list when the two trees differ.
    if (e.kind == ElementKind::Text && e.content == content) return b.bounds;
    for (size_t i = 0; i < e.children.size() && i < b.children.size(); ++i) {
      if (auto r = text_box_in(e.children[i], b.children[i], content)) return r;
    }
    return std::nullopt;
  }
  // Whether some pixel of `area` has `colour`, up to blending's rounding.
  bool shows_colour(const Rect& area, uint32_t colour) {
    window.build_frame();
    RgbaImage frame = renderer.render(window);
    // Alpha is masked off, and `near` absorbs rounding, so blended edge pixels still count.
    for (int y = int(area.y); y < int(area.bottom()); ++y) {
      for (int x = int(area.x); x < int(area.right()); ++x) {
        if (near(frame.at(x, y) & 0xffffff, colour)) return true;
      }
    }
    return false;
  }
  // The colour of the text in `area`: of the pixels least like the background `ground`, the
  // one of `candidates` nearest to them. Thin strokes never reach their full colour, but their
  // strongest pixels still lean to it.
  uint32_t ink(const Rect& area, uint32_t ground, const std::vector<uint32_t>& candidates) {
    window.build_frame();
    RgbaImage frame = renderer.render(window);
    // Sums the three channels' absolute differences. For example, 0x204060 and 0x000000 are 0x20 +
    // 0x40 + 0x60 = 224 apart.
    auto distance = [](uint32_t a, uint32_t b) {
      int d = 0;
      for (int s : {16, 8, 0}) d += std::abs(int((a >> s) & 0xff) - int((b >> s) & 0xff));
      return d;
    };
    // Starts from the ground, so an area of plain background returns the candidate nearest the
    // ground. On ties the earlier pixel is kept.
    uint32_t strongest = ground;
    for (int y = int(area.y); y < int(area.bottom()); ++y) {
      for (int x = int(area.x); x < int(area.right()); ++x) {
        uint32_t p = frame.at(x, y) & 0xffffff;
        if (distance(p, ground) > distance(strongest, ground)) strongest = p;
      }
    }
    // Picks the candidate nearest the strongest pixel; among equally near ones, the first.
    return *std::ranges::min_element(candidates, {},
                                     [&](uint32_t c) { return distance(c, strongest); });
  }
  // Entry `n` of the current appearance's word palette, so its value changes with set_appearance.
  uint32_t word(size_t n) const { return v().appearance.theme.words[n]; }
  // The colour inside a box's border, away from its text and its corners, with the pointer
  // elsewhere.
  uint32_t fill_of(const std::string& id) {
    // Moving the pointer to the corner keeps hover from tinting the box. Sampling 3 px in, at half
    // height, stays inside the border and clear of the rounded corners.
    window.mouse_move({1, 1}, {});
    Rect b = bounds(id);
    return pixel(b.x + 3, b.y + b.height / 2);
  }
  // Every text under the element with `id`, in drawing order.
  std::vector<std::string> texts_of(const std::string& id) {
    window.build_frame();
    std::vector<std::string> out;
    if (const Element* e = find(*window.root(), id)) collect(*e, out);
    return out;
  }
  // The one text a field shows: its content or its placeholder.
  std::string field_text(const std::string& id) {
    auto t = texts_of(id);
    // A field with no text or several texts yields a "(n texts)" marker, so the comparison fails
    // with a count instead of reading a missing element.
    return t.size() == 1 ? t[0] : "(" + std::to_string(t.size()) + " texts)";
  }
  uint32_t border_of(const std::string& id) {
    Rect b = bounds(id);
    // Samples the middle of the top edge, where the border is drawn.
    return pixel(b.x + b.width / 2, b.y);
  }

  const SettingsState& settings() const { return v().settings; }
  bool is_open() const { return v().overlays.is_open(OverlayKind::Settings); }
};

// Model accounts are numbered from 0 and compute accounts from 100, each in list order. The rows
// below are assigned that way: claude:default 0 through claude:own 6, and local 100 through
// ssh:own 104.
TEST_F(AccountsTabTest, EachCardTellsNameDetailAndItsChips) {
  struct Case {
    Acc account;
    size_t row;
    std::string label, detail;
    std::optional<std::string> default_chip, login_chip;
    bool configure, remove;
  };
  const std::string key = "ANTHROPIC_API_KEY";
  // In these cases local:this-mac offers no chips at all. Only it and the two ":default" accounts
  // lack a remove chip, and only local and the ssh accounts lack a login chip.
  const Case cases[] = {
      {compute("local:this-mac", AccountProvider::local), 100, "This Mac", "Local OS user",
       std::nullopt, std::nullopt, false, false},
      {{.alias = "claude:default", .state = LoginState::logged_in},
       0,
       "Claude",
       "Login: claude auth login",
       "Default ✓",
       "Log in",
       true,
       false},
      {{.alias = "claude:work"},
       1,
       "Claude · work",
       "Login: claude auth login · isolated profile",
       "Default",
       "Log in",
       true,
       true},
      {compute("aws:dev", AccountProvider::aws), 101, "AWS · dev",
       "Login: aws sso login --profile dev", std::nullopt, "Log in", true, true},
      {compute("plim:default", AccountProvider::plim), 102, "Plim · default", "Login: plim login",
       std::nullopt, "Log in", true, false},
      {compute("ssh:box", AccountProvider::ssh), 103, "box", "Local OS user", std::nullopt,
       std::nullopt, true, true},
      // A key variable wins the detail line; without a login of its own the chip sets the key.
      {{.alias = "claude:api", .auth_env = key},
       2,
       "Claude · api",
       "Auth: $ANTHROPIC_API_KEY",
       "Default",
       "Set Key",
       true,
       true},
      {{.alias = "claude:corp", .login_cmd = "  corp-sso login ", .auth_env = key},
       3,
       "Claude · corp",
       "Auth: $ANTHROPIC_API_KEY",
       "Default",
       "Log in",
       true,
       true},
      // Blanks are no login command: the provider's own shows, and the key still needs setting.
      {{.alias = "codex:blank", .provider = AccountProvider::codex, .login_cmd = " \t "},
       4,
       "Codex · blank",
       "Login: codex login · isolated profile",
       "Default",
       "Log in",
       true,
       true},
      {{.alias = "claude:blankkey", .login_cmd = "   ", .auth_env = key},
       5,
       "Claude · blankkey",
       "Auth: $ANTHROPIC_API_KEY",
       "Default",
       "Set Key",
       true,
       true},
      {{.alias = "claude:own", .login_cmd = " corp-sso login "},
       6,
       "Claude · own",
       "Login: corp-sso login · isolated profile",
       "Default",
       "Log in",
       true,
       true},
      {compute("ssh:own", AccountProvider::ssh), 104, "own", "Local OS user", std::nullopt,
       std::nullopt, true, true},
  };
  std::vector<Acc> list;
  for (const Case& c : cases) list.push_back(c.account);
  set_accounts(list);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.account.alias);
    // The first text is the label and the second is the alias, ahead of the detail and the chips.
    auto texts = card_texts(c.account.alias);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], c.label);
    EXPECT_EQ(texts[1], c.account.alias);
    EXPECT_TRUE(has_text(c.account.alias, c.detail));
    const std::string n = std::to_string(c.row);
    // text_of yields nullopt for an absent chip, which is how the cases with no chip are checked.
    EXPECT_EQ(text_of("acc-default-" + n), c.default_chip);
    EXPECT_EQ(text_of("acc-login-" + n), c.login_chip);
    EXPECT_EQ(shown("acc-cfg-" + n), c.configure);
    EXPECT_EQ(shown("acc-rm-" + n), c.remove);
  }
}

TEST_F(AccountsTabTest, LoginStatesShowTheirMarkInTheirColour) {
  struct Case {
    LoginState state;
    std::string mark;
    size_t colour;
  };
  // The third field indexes the theme's word palette; each state's mark is expected in its own
  // entry.
  const Case cases[] = {{LoginState::logged_in, "● Logged in", 13},
                        {LoginState::logged_out, "○ Logged out", 15},
                        {LoginState::expired, "● Expired", 14},
                        {LoginState::unknown, "○ Ready", 10}};
  // Both appearances are run because word() reads the palette of the appearance set just before.
  for (Appearance appearance : {Appearance::Dark, Appearance::Light}) {
    window.set_appearance(appearance);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.mark);
      set_accounts({{.alias = "claude:default", .state = c.state}});
      EXPECT_TRUE(has_text("claude:default", c.mark));
      auto box = text_box(c.mark);
      ASSERT_TRUE(box);
      std::vector<uint32_t> colours;
      // All four state colours are candidates, so the mark's ink must be closer to its own colour
      // than to any other state's.
      for (const Case& any : cases) colours.push_back(word(any.colour));
      // Word 0 is taken as the card's background.
      EXPECT_EQ(ink(*box, word(0), colours), word(c.colour));
    }
  }
}

TEST_F(AccountsTabTest, SectionsKeepTheListsOrderAndNumberTheirRows) {
  // Given in the order model, compute, model. The sections regroup the accounts but keep their
  // order: claude:a 0, codex:b 1, aws:x 100.
  set_accounts({{.alias = "claude:a"},
                compute("aws:x", AccountProvider::aws),
                {.alias = "codex:b", .provider = AccountProvider::codex}});
  EXPECT_EQ(text_of("acc-default-0"), "Default");
  EXPECT_TRUE(has_text("claude:a", "Claude · a"));
  // Row 0 is claude:a, row 1 codex:b, row 100 aws:x: a press names the account by its row.
  press("acc-cfg-100");
  EXPECT_EQ(settings().editing_account, "aws:x");
  press("acc-cfg-1");
  EXPECT_EQ(settings().editing_account, "codex:b");
  // Closes the editor the presses opened before the layout checks below.
  act([](WorkspaceView& w, auto&) { w.settings.cancel_edit_account(); });
  // There are only two model rows, so row 2 has no chips, and compute rows never get a default
  // chip.
  EXPECT_FALSE(shown("acc-cfg-2"));
  EXPECT_FALSE(shown("acc-default-100"));

  // Model rows, then the compute title, then the compute rows.
  Rect models = *text_box("Model Subscriptions");
  Rect computes = *text_box("Compute Profiles");
  EXPECT_LT(models.y, bounds("acc-cfg-0").y);
  EXPECT_LT(bounds("acc-cfg-0").y, bounds("acc-cfg-1").y);
  EXPECT_LT(bounds("acc-cfg-1").y, computes.y);
  EXPECT_LT(computes.y, bounds("acc-cfg-100").y);
  // With a model row present, the empty message is not drawn.
  EXPECT_FALSE(text_box("No model CLIs discovered yet. Add a subscription profile below."));
}

TEST_F(AccountsTabTest, EmptySectionsKeepTheirTitlesAndOnlyTheModelOneSaysSo) {
  const std::string empty = "No model CLIs discovered yet. Add a subscription profile below.";
  // The empty message stays under the model title whether or not the compute section has rows.
  for (bool with_compute : {false, true}) {
    SCOPED_TRACE(with_compute);
    set_accounts(with_compute ? std::vector<Acc>{compute("local:this-mac", AccountProvider::local)}
                              : std::vector<Acc>{});
    auto model_title = text_box("Model Subscriptions");
    auto empty_text = text_box(empty);
    auto compute_title = text_box("Compute Profiles");
    ASSERT_TRUE(model_title && empty_text && compute_title);
    EXPECT_LT(model_title->y, empty_text->y);
    EXPECT_LT(empty_text->y, compute_title->y);
    EXPECT_EQ(bool(text_box("This Mac")), with_compute);
  }
  // The tab's description line is drawn in every state above.
  EXPECT_TRUE(
      text_box("Manage shared subscriptions, isolated profiles, and how each account authenticates "
               "across This Mac and SSH hosts."));
}

// Thirty model rows overflow the scroll area; the add form sits outside it.
TEST_F(AccountsTabTest, ManyAccountsScrollAboveTheAddFormWhichStaysInTheCard) {
  std::vector<Acc> many;
  for (int i = 0; i < 30; ++i) many.push_back({.alias = "claude:p" + std::to_string(i)});
  set_accounts(many);
  Rect card = bounds("settings-modal");
  Rect scroll = bounds("settings-accounts-scroll");
  Rect add = bounds("btn-add-subscription");
  EXPECT_LE(add.bottom(), card.bottom());
  EXPECT_LT(scroll.bottom(), add.y);
  // The last row is below the scroll area until the area is scrolled.
  EXPECT_GT(bounds("acc-cfg-29").y, scroll.bottom());
  Point inside{scroll.x + 40, scroll.y + 40};
  // Forty notches of -120 are enough to reach the bottom. A frame is built after each one so the
  // next event hits the current layout.
  for (int i = 0; i < 40; ++i) {
    window.scroll({.position = inside, .delta = {0, -120}});
    window.build_frame();
  }
  Rect last = bounds("acc-cfg-29");
  EXPECT_GE(last.y, scroll.y);
  EXPECT_LE(last.bottom(), scroll.bottom());
}

TEST_F(AccountsTabTest, TheDefaultChipMovesTheMarkAndIsSentNowhere) {
  set_accounts({{.alias = "claude:default"},
                {.alias = "codex:default", .provider = AccountProvider::codex}});
  // With no default chosen yet, the first model account is taken as the profile.
  ASSERT_EQ(v().last_agent_profile, "claude:default");
  EXPECT_EQ(text_of("acc-default-0"), "Default ✓");
  // The marked chip has border word 11 and fill word 12; unmarked chips are filled with word 3.
  EXPECT_EQ(border_of("acc-default-0"), word(11));
  EXPECT_EQ(fill_of("acc-default-0"), word(12));
  EXPECT_EQ(fill_of("acc-default-1"), word(3));
  press("acc-default-1");
  EXPECT_EQ(v().last_agent_profile, "codex:default");
  EXPECT_EQ(text_of("acc-default-0"), "Default");
  EXPECT_EQ(text_of("acc-default-1"), "Default ✓");
  EXPECT_EQ(fill_of("acc-default-1"), word(12));
  // The press only moves the mark: the modal stays open and no status line appears.
  EXPECT_TRUE(is_open());
  EXPECT_FALSE(settings().status);
}

TEST_F(AccountsTabTest, ProviderChipsChooseThePlaceholderAndFocusTheName) {
  ASSERT_EQ(settings().new_profile_provider, AccountProvider::claude);
  EXPECT_EQ(field_text("set-add-profile-input"), "Profile name (e.g. work -> claude:work)");
  EXPECT_EQ(border_of("add-prov-claude"), word(11));
  EXPECT_EQ(border_of("add-prov-agy"), word(7));
  struct Case {
    const char* chip;
    AccountProvider provider;
    const char* example;
  };
  // Each chip sets the provider and changes the placeholder's example to that provider's prefix;
  // Antigravity's prefix is "agy".
  const Case cases[] = {{"add-prov-agy", AccountProvider::antigravity, "agy:work"},
                        {"add-prov-plim", AccountProvider::plim, "plim:work"},
                        {"add-prov-aws", AccountProvider::aws, "aws:work"},
                        {"add-prov-codex", AccountProvider::codex, "codex:work"},
                        {"add-prov-claude", AccountProvider::claude, "claude:work"}};
  // From the card first, then with the name field already focused, which it keeps.
  ASSERT_TRUE(window.is_focused(v().settings.modal_focus));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chip);
    press(c.chip);
    EXPECT_EQ(settings().new_profile_provider, c.provider);
    EXPECT_EQ(field_text("set-add-profile-input"),
              std::string("Profile name (e.g. work -> ") + c.example + ")");
    EXPECT_TRUE(window.is_focused(v().settings.profile_name_focus));
    EXPECT_EQ(border_of(c.chip), word(11));
    EXPECT_EQ(fill_of(c.chip), word(12));
    EXPECT_TRUE(is_open());
  }
  // Focused and empty: the caret comes before the placeholder.
  Rect input = bounds("set-add-profile-input");
  // When the field is focused and empty, the caret is drawn in word 11, 11 px in from the left,
  // ahead of the placeholder.
  EXPECT_EQ(pixel(input.x + 11, input.y + input.height / 2), word(11));
}

TEST_F(AccountsTabTest, TheNameFieldAppendsRemovesAndPastesAtItsEnd) {
  press("set-add-profile-input");
  ASSERT_TRUE(window.is_focused(v().settings.profile_name_focus));
  // The field takes the text the layout produced, é, not the key's name.
  type("e", {.alt = true}, "\u00e9");
  EXPECT_EQ(settings().profile_name_input, "\u00e9");
  type("backspace");
  EXPECT_EQ(settings().profile_name_input, "");
  // Clearing the notifications lets the next check see whether backspace on an empty field still
  // asks for a redraw.
  notified.clear();
  type("backspace");  // empty: nothing to remove, drawn all the same
  EXPECT_FALSE(redraws().empty());

  type("x", {}, "x");
  // A paste trims surrounding whitespace and appends the rest: "  dev\n" becomes "dev".
  window.set_clipboard_reader([] { return std::optional<std::string>("  dev\n"); });
  EXPECT_TRUE(type("v", kCmd));
  EXPECT_EQ(settings().profile_name_input, "xdev");
  window.set_clipboard_reader([] { return std::optional<std::string>(" a\nb "); });
  // Inner newlines are kept: " a\nb " appends "a\nb".
  type("v", kCmd);
  EXPECT_EQ(settings().profile_name_input, "xdeva\nb");

  // Every key ends at the field: ⌘, neither types nor closes the modal.
  EXPECT_TRUE(type(",", kCmd, ","));
  EXPECT_TRUE(is_open());
  EXPECT_EQ(settings().profile_name_input, "xdeva\nb");
}

TEST_F(AccountsTabTest, TheAddButtonLooksReadyForAnyCharacterEvenBlanks) {
  // With an empty name, the button shows the idle border (word 7) and fill (word 3).
  EXPECT_EQ(border_of("btn-add-subscription"), word(7));
  EXPECT_EQ(fill_of("btn-add-subscription"), word(3));
  act([](WorkspaceView& w, auto&) { w.settings.profile_name_input = "   "; });
  // Any character at all, even only blanks, switches the button to the ready border (word 11) and
  // fill (word 12).
  EXPECT_EQ(border_of("btn-add-subscription"), word(11));
  EXPECT_EQ(fill_of("btn-add-subscription"), word(12));
  // Blanks only: the name is missing, and the field keeps what it holds.
  press("btn-add-subscription");
  ASSERT_TRUE(settings().status);
  EXPECT_EQ(settings().status->text, "Enter a profile name (for example: work or personal).");
  EXPECT_TRUE(settings().status->is_error);
  EXPECT_EQ(settings().profile_name_input, "   ");
  EXPECT_TRUE(shown("settings-status"));
  // Enter in the field is the same press.
  act([](WorkspaceView& w, auto&) { w.settings.status.reset(); });
  press("set-add-profile-input");
  EXPECT_TRUE(type("enter"));
  ASSERT_TRUE(settings().status);
  EXPECT_EQ(settings().status->text, "Enter a profile name (for example: work or personal).");
  EXPECT_TRUE(is_open());
}

TEST_F(AccountsTabTest, ConfigureOpensClosesAndMovesTheEditor) {
  set_accounts({{.alias = "claude:a", .login_cmd = "corp-sso login"},
                {.alias = "claude:b", .auth_env = "B_KEY"}});
  EXPECT_EQ(border_of("acc-cfg-0"), word(7));
  press("acc-cfg-0");
  EXPECT_EQ(settings().editing_account, "claude:a");
  // The login field is filled from the account's own command.
  EXPECT_EQ(settings().account_login_cmd_input, "corp-sso login");
  // Focus moves to the login command field.
  EXPECT_TRUE(window.is_focused(v().settings.account_login_cmd_focus));
  EXPECT_TRUE(shown("acc-edit-login-cmd"));
  EXPECT_EQ(border_of("acc-cfg-0"), word(11));
  // The active configure chip has border word 11 and fill word 6.
  EXPECT_EQ(fill_of("acc-cfg-0"), word(6));
  // The card under edit has its border in word 11, right of the chip bar's padding.
  Rect rm = bounds("acc-rm-0");
  // A strip 14 px wide, starting 1 px right of the remove chip and as tall as it, where the edited
  // card's border is drawn.
  const Rect edge{rm.right() + 1, rm.y, 14, rm.height};
  EXPECT_TRUE(shows_colour(edge, word(11)));

  // The typed x goes into the login field.
  type("x", {}, "x");  // unsaved, dropped when the editor moves
  press("acc-cfg-1");
  EXPECT_EQ(settings().editing_account, "claude:b");
  // Both inputs reload from claude:b, which has no login command but has a key variable.
  EXPECT_EQ(settings().account_login_cmd_input, "");
  EXPECT_EQ(settings().account_auth_env_input, "B_KEY");
  EXPECT_EQ(border_of("acc-cfg-0"), word(7));
  EXPECT_FALSE(shows_colour(edge, word(11)));
  Rect second = bounds("acc-cfg-1");
  // The editor is drawn below the row being edited.
  EXPECT_GT(bounds("acc-edit-login-cmd").y, second.y);

  // Pressing configure on the account already being edited closes the editor, clears its inputs
  // and returns focus to the card.
  press("acc-cfg-1");
  EXPECT_FALSE(settings().editing_account);
  EXPECT_EQ(settings().account_auth_env_input, "");
  EXPECT_FALSE(shown("acc-edit-login-cmd"));
  EXPECT_TRUE(window.is_focused(v().settings.modal_focus));
  EXPECT_TRUE(is_open());
}

TEST_F(AccountsTabTest, TheEditorsPlaceholderNamesTheProvidersLogin) {
  struct Case {
    Acc account;
    std::string placeholder;
  };
  // The placeholder is "Default: " plus the provider's login. ssh has none, so a custom example
  // shows instead; aws takes its profile from the alias, here "dev".
  const Case cases[] = {
      {{.alias = "codex:work", .provider = AccountProvider::codex}, "Default: codex login"},
      {compute("ssh:box", AccountProvider::ssh),
       "Default: Custom login command (e.g. corp-sso login)"},
      {compute("aws:dev", AccountProvider::aws), "Default: aws sso login --profile dev"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account.alias);
    set_accounts({c.account});
    // A single model account sits at row 0; a single compute account at row 100.
    press(c.account.kind == AccountKind::model ? "acc-cfg-0" : "acc-cfg-100");
    EXPECT_EQ(field_text("acc-edit-login-cmd"), c.placeholder);
    EXPECT_EQ(field_text("acc-edit-auth-env"),
              "Optional API key env var (e.g. ANTHROPIC_API_KEY) — leave empty for OAuth");
    EXPECT_TRUE(text_box("Interactive Login Command (Tab switches fields)"));
    EXPECT_TRUE(text_box("API Key Environment Variable (optional)"));
    // Closes the editor so the next case starts from a card with no editor open.
    act([&](WorkspaceView& w, auto&) { w.settings.cancel_edit_account(); });
  }
}

TEST_F(AccountsTabTest, EditorKeysSwitchFieldsPasteAndStopAtTheField) {
  set_accounts({{.alias = "claude:work"}});
  press("acc-cfg-0");
  type("a", {}, "a");
  // Tab and Shift-Tab both move to the other field, since there are only two.
  type("tab");
  EXPECT_TRUE(window.is_focused(v().settings.account_auth_env_focus));
  type("tab", {.shift = true});  // Shift goes the same way: back to the other field
  EXPECT_TRUE(window.is_focused(v().settings.account_login_cmd_focus));
  // Surrounding blanks and newlines are trimmed and the rest is appended: "a" + "corp\nsso".
  window.set_clipboard_reader([] { return std::optional<std::string>(" corp\nsso  \n"); });
  type("v", kCmd);
  EXPECT_EQ(settings().account_login_cmd_input, "acorp\nsso");
  // Backspace removes the last character.
  type("backspace");
  EXPECT_EQ(settings().account_login_cmd_input, "acorp\nss");

  // ⌘, types nothing and leaves the modal open; on the card it closes it.
  EXPECT_TRUE(type(",", kCmd, ","));
  EXPECT_TRUE(is_open());
  EXPECT_EQ(settings().account_login_cmd_input, "acorp\nss");
  press("acc-edit-auth-env");
  EXPECT_TRUE(window.is_focused(v().settings.account_auth_env_focus));
  type("K", {.shift = true}, "K");
  EXPECT_EQ(settings().account_auth_env_input, "K");
  type(",", kCmd, ",");
  EXPECT_TRUE(is_open());
  press("acc-edit-cancel");
  EXPECT_FALSE(settings().editing_account);
  EXPECT_EQ(settings().account_login_cmd_input, "");
  EXPECT_TRUE(window.is_focused(v().settings.modal_focus));
  // Once focus is back on the card, ⌘, closes the modal, where in the fields it did not.
  type(",", kCmd);
  EXPECT_FALSE(is_open());
}

TEST_F(AccountsTabTest, SetKeyOpensTheEnvironmentTabOnAnEmptyFocusedValue) {
  set_accounts({{.alias = "claude:api", .auth_env = "ANTHROPIC_API_KEY"}});
  act([](WorkspaceView& w, auto&) {
    // Values left over from earlier environment edits.
    w.settings.env_name_input = "OTHER";
    w.settings.env_value_input = "left over";
  });
  ASSERT_EQ(text_of("acc-login-0"), "Set Key");
  press("acc-login-0");
  EXPECT_TRUE(is_open());
  EXPECT_EQ(settings().tab, SettingsTab::environment);
  // The name is filled from the account's key variable, and the old value is dropped, not carried
  // over.
  EXPECT_EQ(settings().env_name_input, "ANTHROPIC_API_KEY");
  EXPECT_EQ(settings().env_value_input, "");
  EXPECT_TRUE(window.is_focused(v().settings.env_value_focus));
}

// Precedence: the key variable, then a non-blank, trimmed login command of the account's own, then
// the provider's login, then "Local OS user". In these cases and the card cases, "isolated
// profile" follows only model accounts whose alias does not end in ":default".
TEST(AccountDetailLine, KeyVariableThenOwnLoginThenProviderLoginThenNone) {
  struct Case {
    Acc account;
    std::string line;
  };
  const Case cases[] = {
      {{.alias = "claude:default"}, "Login: claude auth login"},
      {{.alias = "agy:work", .provider = AccountProvider::antigravity},
       "Login: agy · isolated profile"},
      {{.alias = "codex:x", .provider = AccountProvider::codex, .login_cmd = "\tmy login\n"},
       "Login: my login · isolated profile"},
      {{.alias = "codex:x", .provider = AccountProvider::codex, .auth_env = "OPENAI_API_KEY"},
       "Auth: $OPENAI_API_KEY"},
      {compute("aws:dev", AccountProvider::aws), "Login: aws sso login --profile dev"},
      {{.alias = "plim:default",
        .kind = AccountKind::compute,
        .provider = AccountProvider::plim,
        .login_cmd = " "},
       "Login: plim login"},
      {compute("local:this-mac", AccountProvider::local), "Local OS user"},
      {{.alias = "ssh:box",
        .kind = AccountKind::compute,
        .provider = AccountProvider::ssh,
        .login_cmd = "kinit"},
       "Login: kinit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The detail line is computed straight from the summary, without a window.
    EXPECT_EQ(settings::account_detail_line(account(c.account)), c.line);
  }
}

}  // namespace
}  // namespace wexl::ui::accounts_tab
