// The settings modal's Environment tab over the real root view on the offscreen platform, with
// crafted lists of shared and detected variables: the chips offered, the empty state, each row's
// words, colours and ids, the masked value, and what the form's keys and presses change. What
// the presses send is tested against a scripted daemon (tests/ui/app/env_presses_test.cpp).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/views/frame_fixture.h"

namespace wexl::ui::envtab {
namespace {

// The platform modifier alone: paste() sends "v" with it, and the blank-name test also presses
// Enter with it.
constexpr Modifiers kCmd{.platform = true};

// Builds one shared variable with defaults: from the host environment, value present, enabled and
// shared with all sessions. Tests override only the trailing arguments, in order: source,
// presence, enabled, scope.
SharedEnvVar var(std::string name, EnvSource source = EnvSource::host_env, bool present = true,
                 bool enabled = true, EnvScope scope = EnvScope::all_sessions) {
  return {.name = std::move(name),
          .source = source,
          .scope = scope,
          .enabled = enabled,
          .value_present = present};
}

class EnvTabTest : public FrameTest {
 protected:
  // Every test starts with the modal already open on the Environment tab, before any lists are
  // set.
  EnvTabTest() { open(); }

  // The tab is chosen before open_settings runs, so the modal opens straight onto Environment.
  // KeysEditTheFocusedInputAtItsEnd calls this again to reopen the modal after Escape closes it.
  void open() {
    act([&](WorkspaceView& w, WorkspaceView::Cx& cx) {
      w.settings.tab = SettingsTab::environment;
      w.open_settings(window, cx);
    });
  }
  // Replaces both lists in the snapshot wholesale; nothing is merged with an earlier call. An
  // empty `shared` gives the empty state, and `detected` defaults to no chips.
  void lists(std::vector<SharedEnvVar> shared, std::vector<std::string> detected = {}) {
    act([&](WorkspaceView& w, auto&) {
      w.link.snapshot.shared_env = std::move(shared);
      w.link.snapshot.detected_env_names = std::move(detected);
    });
  }
  // Writes the buffer through the member pointer and bypasses key handling, so no trimming, caret
  // or focus change applies. This sets up what is drawn without going through typing.
  void type_into(std::string SettingsState::*buffer, std::string text) {
    act([&](WorkspaceView& w, auto&) { w.settings.*buffer = std::move(text); });
  }
  const SettingsState& s() const { return v().settings; }

  // Every text under the element with `id`, in drawing order.
  std::vector<std::string> texts_of(const std::string& id) {
    // Rebuilds the frame so the element tree reflects state changed since the last build.
    window.build_frame();
    std::vector<std::string> out;
    // collect returns at once on a null element, so an id with no element yields an empty list.
    collect(find(*window.root(), id), out);
    return out;
  }
  static void collect(const Element* e, std::vector<std::string>& out) {
    if (!e) return;
    // Only Text elements add content. Children are visited depth first in child order, which is
    // the drawing order the callers compare against.
    if (e->kind == ElementKind::Text) out.push_back(e->content);
    for (const Element& c : e->children) collect(&c, out);
  }
  std::vector<std::string> all_texts() { return texts_of(""); }
  // The match is exact and looks only inside the scrolling list; a text that merely contains `t`
  // does not count.
  bool shows_text(const std::string& t) {
    for (const std::string& shown : texts_of("settings-env-scroll")) {
      if (shown == t) return true;
    }
    return false;
  }
  // The colour a text is drawn in: its own, else the nearest ancestor's on the way to `id`.
  std::optional<uint32_t> text_colour(const std::string& id, const std::string& content) {
    window.build_frame();
    std::optional<Rgba> colour;
    // Fails when the text is not under `id`, or when no element on the path to it sets a colour.
    if (!colour_on_path(find(*window.root(), id), content, colour) || !colour) return std::nullopt;
    // Keeps the low 24 bits of the ARGB word and drops the alpha, so the result compares with the
    // 24-bit theme words.
    return to_argb32(*colour) & 0xffffff;
  }
  static bool colour_on_path(const Element* e, const std::string& content,
                             std::optional<Rgba>& colour) {
    if (!e) return false;
    // Saved so that a subtree which does not hold the text cannot leak its colour. For example, a
    // sibling that sets word 10 is undone before the next sibling, whose own word 8 then applies.
    std::optional<Rgba> outer = colour;
    // An element's own text colour overrides the one inherited from its ancestors.
    if (e->style.text.color) colour = e->style.text.color;
    if (e->kind == ElementKind::Text && e->content == content) return true;
    for (const Element& c : e->children) {
      if (colour_on_path(&c, content, colour)) return true;
    }
    // The text was not under this element, so the caller's colour is restored before its next
    // child is tried.
    colour = outer;
    return false;
  }
  // A colour word of the theme currently applied, indexed as the view code indexes it.
  uint32_t word(size_t n) const { return v().appearance.theme.words[n]; }
  // A point inside the element's border, away from its corners and its centred content.
  uint32_t inside(const std::string& id) {
    Rect b = bounds(id);
    // Two pixels in from the left edge, at half height. For the 18 px toggle that is (x+2, y+9):
    // past the 1 px border, clear of the rounded corners and of the centred tick.
    return pixel(b.x + 2, b.y + b.height / 2);
  }
  uint32_t border_top(const std::string& id) {
    Rect b = bounds(id);
    // The top edge at mid-width, where the 1 px border is drawn.
    return pixel(b.x + b.width / 2, b.y);
  }
  bool type_key(std::string name, Modifiers m = {}, std::string typed = "") {
    // A frame is built before the key so that focus and handlers are current, and after it so that
    // checks see the result. The return value is whether the window stopped the key.
    window.build_frame();
    bool stopped =
        window.key_down({.key = std::move(name), .text = std::move(typed), .modifiers = m});
    window.build_frame();
    return stopped;
  }
  void paste(std::string clip) {
    // The reader hands back the same text on every call; the Cmd+V that follows is what makes the
    // view read it.
    window.set_clipboard_reader([clip] { return std::optional<std::string>(clip); });
    type_key("v", kCmd);
  }
};

TEST_F(EnvTabTest, DetectedNamesNotSharedYetBecomeChipsNumberedAmongThemselves) {
  struct Case {
    const char* name;
    std::vector<std::string> detected;
    std::vector<std::string> shared;
    std::vector<std::string> chips;
  };
  const Case cases[] = {
      {"one of two shared", {"GH_TOKEN", "HF_TOKEN"}, {"HF_TOKEN"}, {"+ GH_TOKEN"}},
      {"all shared", {"GH_TOKEN", "HF_TOKEN"}, {"GH_TOKEN", "HF_TOKEN"}, {}},
      {"none detected", {}, {"HF_TOKEN"}, {}},
      // Detected order, not the list's; a shared name in between does not leave a gap in the ids.
      {"order kept", {"ZED", "HF_TOKEN", "AWS_PROFILE"}, {"HF_TOKEN"}, {"+ ZED", "+ AWS_PROFILE"}},
      // Names are compared byte for byte.
      {"case counts", {"gh_token", "GH_TOKEN "}, {"GH_TOKEN"}, {"+ gh_token", "+ GH_TOKEN "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SharedEnvVar> shared;
    for (const std::string& n : c.shared) shared.push_back(var(n));
    // Each case replaces both lists, so nothing carries over from the previous case.
    lists(shared, c.detected);
    for (size_t k = 0; k < c.chips.size(); ++k) {
      // Ids count chips only. In "order kept", ZED is 0 and AWS_PROFILE is 1, because the shared
      // HF_TOKEN is skipped without using an index.
      EXPECT_EQ(text_of("env-suggest-" + std::to_string(k)), c.chips[k]);
    }
    // The id one past the last expected chip must not be shown, which proves there are no extra
    // chips.
    EXPECT_FALSE(shown("env-suggest-" + std::to_string(c.chips.size())));
    // The label goes with the last chip.
    EXPECT_EQ(shows_text("Detected on This Mac (1-click share):"), !c.chips.empty());
  }
  // The chips wrap onto a second line rather than widen the card.
  std::vector<std::string> many;
  for (int i = 0; i < 12; ++i) many.push_back("A_RATHER_LONG_NAME_" + std::to_string(i));
  lists({}, many);
  // Twelve 21-character names cannot fit on one line of the card, so the last chip must sit lower
  // than the first and still end inside the list.
  Rect first = bounds("env-suggest-0"), last = bounds("env-suggest-11");
  EXPECT_GT(last.y, first.y);
  EXPECT_LE(last.right(), bounds("settings-env-scroll").right());
}

TEST_F(EnvTabTest, TheEmptyStateShowsOnlyWhileNothingIsShared) {
  const std::string line1 = "No shared environment variables configured yet.";
  const std::string line2 =
      "Add a name above or run `wexl env share GITHUB_TOKEN` / `wexl env set MY_KEY --from-env`.";
  lists({});
  // The list holds exactly these two lines and nothing else, drawn in words 9 and 10.
  EXPECT_EQ(texts_of("settings-env-scroll"), (std::vector<std::string>{line1, line2}));
  EXPECT_EQ(text_colour("settings-env-scroll", line1), word(9));
  EXPECT_EQ(text_colour("settings-env-scroll", line2), word(10));

  // One shared variable and one detected name are enough to replace the empty state with a row and
  // a chip.
  lists({var("ONE")}, {"TWO"});
  EXPECT_FALSE(shows_text(line1));
  EXPECT_FALSE(shows_text(line2));
  EXPECT_TRUE(shown("env-toggle-0"));
  EXPECT_EQ(text_of("env-suggest-0"), "+ TWO");
}

TEST_F(EnvTabTest, EachRowSaysWhereItsValueComesFromAndOffersSetValueOrRotate) {
  struct Case {
    EnvSource source;
    bool present;
    std::string presence;
    size_t presence_word;
    std::optional<std::string> button;
  };
  const Case cases[] = {
      {EnvSource::host_env, true, "Mac env · ● Set", 13, std::nullopt},
      {EnvSource::host_env, false, "Mac env · ○ Unset", 14, "Set value"},
      {EnvSource::keyring_file, true, "Stored (0600) · ●••••••", 13, "Rotate"},
      {EnvSource::keyring_file, false, "Stored (0600) · ○ Missing", 14, "Set value"},
  };
  std::vector<SharedEnvVar> shared;
  // Names VAR_0 to VAR_3 pair each source with a present and an absent value.
  for (size_t i = 0; i < std::size(cases); ++i) {
    shared.push_back(var("VAR_" + std::to_string(i), cases[i].source, cases[i].present));
  }
  lists(shared);
  const Rect first = bounds("env-toggle-0");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.presence);
    const std::string n = std::to_string(i);
    EXPECT_EQ(text_colour("settings-env-scroll", c.presence), word(c.presence_word));
    // text_of yields no value when the element is missing. So a host variable whose value is
    // present expects no value button at all, rather than an empty one.
    EXPECT_EQ(text_of("env-setval-" + n), c.button);
    EXPECT_EQ(text_of("env-scope-" + n), "All");
    EXPECT_TRUE(shown("env-rm-" + n));
    // One row each, in list order: 47 px high (borders, padding, the two lines), 6 px apart.
    EXPECT_EQ(bounds("env-toggle-" + n).y, first.y + 53 * float(i));
    if (c.button) {
      // The value button comes first among the actions.
      EXPECT_LT(bounds("env-setval-" + n).right(), bounds("env-scope-" + n).x);
    }
    EXPECT_LT(bounds("env-scope-" + n).right(), bounds("env-rm-" + n).x);
  }
}

TEST_F(EnvTabTest, ADisabledRowHasAnEmptyToggleAndAMutedName) {
  lists({var("OFF", EnvSource::host_env, true, false, EnvScope::shells_only),
         var("ON", EnvSource::keyring_file, true, true, EnvScope::agents_only)});
  // A disabled toggle holds no text, while an enabled one holds the tick.
  EXPECT_EQ(texts_of("env-toggle-0"), std::vector<std::string>{});
  EXPECT_EQ(texts_of("env-toggle-1"), std::vector<std::string>{"✓"});
  EXPECT_EQ(inside("env-toggle-0"), word(3));
  EXPECT_EQ(inside("env-toggle-1"), word(12));
  EXPECT_EQ(text_colour("settings-env-scroll", "OFF"), word(10));
  EXPECT_EQ(text_colour("settings-env-scroll", "ON"), word(8));
  EXPECT_EQ(text_colour("env-toggle-1", "✓"), word(11));
  // The rest of the row as for an enabled one.
  EXPECT_EQ(text_colour("settings-env-scroll", "Mac env · ● Set"), word(13));
  EXPECT_EQ(text_of("env-scope-0"), "Shells");
  EXPECT_EQ(text_of("env-scope-1"), "Agents");
  Rect toggle = bounds("env-toggle-0");
  EXPECT_EQ(toggle.width, 18);
  EXPECT_EQ(toggle.height, 18);
}

TEST_F(EnvTabTest, TheDetectedChipsKeepTwelvePixelsToTheFirstRow) {
  lists({var("A")}, {"B"});
  // The row's top border and padding and the toggle centred in the two lines (29 px).
  const float row_top = bounds("env-toggle-0").y - 1 - 8 - (29 - 18) / 2.0f;
  EXPECT_EQ(row_top - bounds("env-suggest-0").bottom(), 12);
  // Below the list top: its 16 px padding, the label's 11 px text at line height 11 × 1.618 ≈ 17.8
  // px, then a 6 px gap.
  EXPECT_EQ(bounds("env-suggest-0").y, bounds("settings-env-scroll").y + 16 + 11 * 1.618f + 6);
}

TEST_F(EnvTabTest, TheThirdRowsControlsCarryItsPosition) {
  // C is stored without a value, so its row offers a value button; this way all four controls of
  // row 2 can be checked.
  lists({var("A"), var("B"), var("C", EnvSource::keyring_file, false)});
  for (const char* id : {"env-toggle-2", "env-setval-2", "env-scope-2", "env-rm-2"}) {
    SCOPED_TRACE(id);
    // Each control with index 2 must lie below row 1, which proves the id follows the row's
    // position.
    EXPECT_GT(bounds(id).y, bounds("env-scope-1").bottom());
  }
  EXPECT_FALSE(shown("env-setval-0"));  // a Mac value that is there
  EXPECT_FALSE(shown("env-toggle-3"));
}

TEST_F(EnvTabTest, ALongNameIsClippedAndTheActionsKeepTheirPlace) {
  // 300 characters are far wider than the card, so the name must be clipped for the actions to
  // stay in place.
  lists({var(std::string(300, 'N'), EnvSource::keyring_file, true)});
  Rect row_end = bounds("env-rm-0"), scroll = bounds("settings-env-scroll");
  EXPECT_LE(row_end.right(), scroll.right() - 16 - 12);
  EXPECT_EQ(bounds("env-rm-0").width, 22);
  EXPECT_GT(bounds("env-setval-0").width, 40);
  // The name's text stops short of the actions: the pixels just left of them are the row's.
  Rect setval = bounds("env-setval-0");
  for (float dx : {2.0f, 5.0f}) {
    // Two and five pixels left of the value button, slightly above its middle, must still be the
    // row's background word 0. That shows the long name is not drawn up to the button.
    EXPECT_EQ(pixel(setval.x - dx, setval.y + setval.height / 2 - 4), word(0));
  }
}

TEST_F(EnvTabTest, TheValueIsMaskedOneBulletPerCharacterUpToTwentyFour) {
  auto bullets = [](size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += "•";
    return out;
  };
  struct Case {
    const char* name;
    std::string value;
    size_t shown;
  };
  // 30 characters are capped at 24 bullets. "éàü" is three characters in six UTF-8 bytes and gives
  // three bullets, so the count is by character, not by byte.
  const Case cases[] = {
      {"thirty characters", std::string(30, 'k'), 24},
      {"three characters in six bytes", "\u00e9\u00e0\u00fc", 3},
      {"blanks are characters", "  ", 2},
      {"twenty-four", std::string(24, 'z'), 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    type_into(&SettingsState::env_value_input, c.value);
    EXPECT_EQ(texts_of("env-value-input"), std::vector<std::string>{bullets(c.shown)});
    EXPECT_EQ(text_colour("env-value-input", bullets(c.shown)), word(8));
    // No text anywhere in the window may contain the raw value.
    for (const std::string& t : all_texts()) EXPECT_EQ(t.find(c.value), std::string::npos) << t;
  }
  // Focused, the bullets are followed by the caret; empty, the placeholder shows.
  window.focus(s().env_value_focus);
  type_into(&SettingsState::env_value_input, "");
  EXPECT_EQ(texts_of("env-value-input"),
            std::vector<std::string>{"Empty = share $VAR from Mac, or paste secret…"});
  EXPECT_EQ(texts_of("env-name-input"), std::vector<std::string>{"VARIABLE_NAME"});
  type_into(&SettingsState::env_name_input, "MY_KEY");
  EXPECT_EQ(texts_of("env-name-input"), std::vector<std::string>{"MY_KEY"});
}

TEST_F(EnvTabTest, TheFormRowHasAFixedNameAndAFlexibleValue) {
  Rect name = bounds("env-name-input"), value = bounds("env-value-input");
  Rect scope = bounds("env-scope-draft"), share = bounds("btn-share-env");
  // The name input keeps 156 px while the value input takes the remaining width. The scope chip
  // and the Share button follow at 6 px gaps and end at the card's 1 px border plus 12 px of
  // padding.
  EXPECT_EQ(name.width, 156);
  EXPECT_EQ(name.height, 28);
  EXPECT_EQ(value.x, name.right() + 6);
  EXPECT_EQ(scope.x, value.right() + 6);
  EXPECT_EQ(share.x, scope.right() + 6);
  EXPECT_EQ(share.right(), bounds("settings-modal").right() - 1 - 12);
  EXPECT_EQ(scope.height, 28);
  EXPECT_EQ(share.height, 28);
  // The form card's background and its border below.
  Rect scroll = bounds("settings-env-scroll");
  // Just above the list is the form's bottom border (word 7), above that the form's background
  // (word 2), and below it the list's background (word 3).
  EXPECT_EQ(pixel(scroll.x + 4, scroll.y - 1), word(7));
  EXPECT_EQ(pixel(scroll.x + 4, scroll.y - 4), word(2));
  EXPECT_EQ(pixel(scroll.x + 4, scroll.y + 4), word(3));
}

TEST_F(EnvTabTest, TheShareButtonLooksActiveForANameAndSaysSaveForAnyValue) {
  struct Case {
    const char* name;
    const char* value;
    bool active;
    const char* label;
  };
  // Active means the name is not blank after trimming: "   " is inactive and " MY_KEY " is active.
  // The label says Save for any value that is not empty, even " ", and even when the name is
  // empty.
  const Case cases[] = {
      {"", "", false, "Share"},      {"   ", "", false, "Share"},     {"MY_KEY", "", true, "Share"},
      {"MY_KEY", "x", true, "Save"}, {" MY_KEY ", " ", true, "Save"}, {"", "secret", false, "Save"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.name + "' / '" + c.value + "'");
    type_into(&SettingsState::env_name_input, c.name);
    type_into(&SettingsState::env_value_input, c.value);
    EXPECT_EQ(text_of("btn-share-env"), c.label);
    EXPECT_EQ(inside("btn-share-env"), word(c.active ? 12 : 3));
    EXPECT_EQ(border_top("btn-share-env"), word(c.active ? 11 : 7));
    EXPECT_EQ(text_colour("btn-share-env", c.label), word(c.active ? 11 : 10));
  }
}

TEST_F(EnvTabTest, TheScopeChipCyclesThroughTheThreeScopes) {
  EXPECT_EQ(text_of("env-scope-draft"), "All");
  // Each press moves one step, All → Agents → Shells → All, so three presses return to
  // all_sessions and the modal stays open throughout.
  for (const char* label : {"Agents", "Shells", "All"}) {
    press("env-scope-draft");
    EXPECT_EQ(text_of("env-scope-draft"), label);
  }
  EXPECT_EQ(s().env_scope_draft, EnvScope::all_sessions);
  EXPECT_TRUE(v().overlays.is_open(OverlayKind::Settings));
}

TEST_F(EnvTabTest, TabAndShiftTabMoveBetweenTheTwoInputs) {
  press("env-name-input");
  ASSERT_TRUE(window.is_focused(s().env_name_focus));
  struct Step {
    Modifiers m;
    FocusHandle SettingsState::*lands;
  };
  // With only two inputs, Tab and Shift+Tab both land on the other input, and each press is
  // reported as handled.
  for (const Step& step : {Step{{}, &SettingsState::env_value_focus},
                           Step{{.shift = true}, &SettingsState::env_name_focus},
                           Step{{.shift = true}, &SettingsState::env_value_focus},
                           Step{{}, &SettingsState::env_name_focus}}) {
    EXPECT_TRUE(type_key("tab", step.m));
    EXPECT_TRUE(window.is_focused(s().*step.lands));
  }
  press("env-value-input");
  EXPECT_TRUE(window.is_focused(s().env_value_focus));
}

TEST_F(EnvTabTest, KeysEditTheFocusedInputAtItsEnd) {
  press("env-name-input");
  // Shifted letters carry their text; the backspace then drops "K" before "k" is typed.
  for (const char* k : {"M", "Y", "_", "K"}) type_key(k, {.shift = true}, k);
  type_key("backspace");
  type_key("k", {}, "k");
  EXPECT_EQ(s().env_name_input, "MY_k");
  // A paste into the name trims blanks and line breaks at both ends.
  paste("  NAME \n");
  EXPECT_EQ(s().env_name_input, "MY_kNAME");

  type_key("tab");
  type_key("a", {}, "a");
  paste("secret\r\n");
  EXPECT_EQ(s().env_value_input, "asecret");
  EXPECT_EQ(text_of("btn-share-env"), "Save");
  // A paste into the value drops only its trailing CR/LF run. The leading tab and the inner and
  // trailing spaces stay.
  paste("\tin ner \r\n\r\n");  // only the line breaks at the end go
  EXPECT_EQ(s().env_value_input, "asecret\tin ner ");
  type_key("backspace");
  type_key("e", {.alt = true}, "\u00e9");
  // Backspace removes the whole two-byte "é", not one byte of it.
  type_key("backspace");
  EXPECT_EQ(s().env_value_input, "asecret\tin ner");

  // Escape and the arrows leave both inputs alone; Escape closes the modal.
  for (const char* k : {"left", "right", "up", "down"}) EXPECT_TRUE(type_key(k));
  EXPECT_EQ(s().env_value_input, "asecret\tin ner");
  type_key("escape");
  EXPECT_FALSE(v().overlays.is_open(OverlayKind::Settings));
  EXPECT_EQ(s().env_name_input, "MY_kNAME");
  EXPECT_EQ(s().env_value_input, "");  // closing forgets the value, not the name

  // Backspace on an empty input changes nothing but still redraws.
  open();
  press("env-value-input");
  // Drains any pending redraws so the next call reports only what the backspace caused.
  redraws();
  EXPECT_TRUE(type_key("backspace"));
  EXPECT_FALSE(redraws().empty());
  EXPECT_EQ(s().env_value_input, "");
}

TEST_F(EnvTabTest, EnterWithABlankNameShowsTheErrorAndKeepsBothInputs) {
  press("env-name-input");
  type_key("space", {}, " ");
  type_key("tab");
  type_key("x", {}, "x");
  // A blank name fails the same way whether Enter is bare, shifted or sent with the platform
  // modifier.
  for (Modifiers m : {Modifiers{}, Modifiers{.shift = true}, kCmd}) {
    EXPECT_TRUE(type_key("enter", m));
    EXPECT_EQ(text_of("settings-status"), "Enter an environment variable name.");
  }
  press("btn-share-env");
  EXPECT_EQ(text_of("settings-status"), "Enter an environment variable name.");
  // Neither input is cleared on the error, not even the all-blank name.
  EXPECT_EQ(s().env_name_input, " ");
  EXPECT_EQ(s().env_value_input, "x");
}

TEST_F(EnvTabTest, SetValueAndRotateReadyTheFormForThatNameAndSendNothing) {
  lists({var("MAC_ONLY", EnvSource::host_env, false, true, EnvScope::shells_only),
         var("STORED", EnvSource::keyring_file, true, true, EnvScope::agents_only)});
  // A status and a draft scope are set beforehand to show that the buttons leave both untouched.
  act([&](WorkspaceView& w, auto&) {
    w.settings.status = SettingsStatus{"kept", false};
    w.settings.env_scope_draft = EnvScope::all_sessions;
  });
  struct Case {
    const char* id;
    const char* name;
  };
  for (const Case& c : {Case{"env-setval-0", "MAC_ONLY"}, Case{"env-setval-1", "STORED"}}) {
    SCOPED_TRACE(c.id);
    type_into(&SettingsState::env_name_input, "TYPED");
    type_into(&SettingsState::env_value_input, "half a secret");
    // The name input is focused first, so the check that focus lands on the value input shows the
    // press moved it.
    window.focus(s().env_name_focus);
    press(c.id);
    EXPECT_EQ(s().env_name_input, c.name);
    EXPECT_EQ(s().env_value_input, "");
    EXPECT_TRUE(window.is_focused(s().env_value_focus));
    EXPECT_EQ(s().env_scope_draft, EnvScope::all_sessions);
    EXPECT_EQ(text_of("settings-status"), "kept");
    EXPECT_EQ(texts_of("env-value-input"),
              std::vector<std::string>{"Empty = share $VAR from Mac, or paste secret…"});
  }
}

TEST_F(EnvTabTest, TwoHundredRowsScrollInsideTheCard) {
  std::vector<SharedEnvVar> shared;
  // 200 rows of 53 px each far exceed the card's height.
  for (int i = 0; i < 200; ++i) shared.push_back(var("VAR_" + std::to_string(1000 + i)));
  lists(shared);
  Rect scroll = bounds("settings-env-scroll"), card = bounds("settings-modal");
  // The card stays at its fixed 540 px with the list inside it, and the last row's control is
  // still built.
  EXPECT_LE(scroll.bottom(), card.bottom());
  EXPECT_EQ(bounds("settings-modal").height, 540);
  EXPECT_TRUE(shown("env-rm-199"));
}

}  // namespace
}  // namespace wexl::ui::envtab
