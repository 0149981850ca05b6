// The display labels of hosts and accounts, the filter rule and the typed text of a key press.

#include <gtest/gtest.h>

#include "ui/app/display_labels.h"
#include "ui/app/text_match.h"

namespace wexl::ui {
namespace {

// The table pins the provider label rule: a known lowercase provider prefix takes its brand name,
// and an account of "default" or an empty one drops the suffix. Other accounts follow after " · ",
// and only the first colon splits, so "agy:team:a" keeps "team:a". An id without a colon is
// returned unchanged, and "Claude:x" shows that an unknown prefix is kept as written.
TEST(DisplayLabels, ProviderLabels) {
  struct Case {
    const char* id;
    const char* label;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"claude:default", "Claude"},
           {"claude:", "Claude"},
           {"claude", "claude"},
           {"codex:work", "Codex · work"},
           {"foo:bar", "foo · bar"},
           {"agy:team:a", "Antigravity · team:a"},
           {"antigravity:default", "Antigravity"},
           {"Claude:x", "Claude · x"},
       }) {
    // Streaming the id names the failing row, because the loop runs every case inside one test.
    EXPECT_EQ(sidebar::provider_display_name(c.id), c.label) << c.id;
  }
}

// Only "local:this-mac" gets a friendly local name. An "ssh:" prefix is stripped even down to an
// empty label, while aws and plim keep a branded prefix with an empty name ("AWS · "). The prefix
// match is case-sensitive, so "Ssh:box" falls through unchanged.
TEST(DisplayLabels, TargetLabels) {
  struct Case {
    const char* id;
    const char* label;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"local:this-mac", "This Mac"},
           {"local:other", "local:other"},
           {"ssh:", ""},
           {"ssh:box", "box"},
           {"aws:", "AWS · "},
           {"aws:dev", "AWS · dev"},
           {"plim:", "Plim · "},
           {"Ssh:box", "Ssh:box"},
       }) {
    EXPECT_EQ(sidebar::target_display_name(c.id), c.label) << c.id;
  }
}

// "hst_local" is named "Local Mac" although no target in the list carries that id. When two
// targets share an id the first one wins, and an unknown id is echoed back as its own label.
TEST(DisplayLabels, HostLabelsTakeTheFirstTargetWithTheId) {
  auto host = HostId::parse("hst_box").value();
  std::vector<TargetSummary> targets(2);
  targets[0].id = host;
  targets[0].display_name = "Box one";
  targets[1].id = host;
  targets[1].display_name = "Box two";
  EXPECT_EQ(host_display_name(targets, "hst_local"), "Local Mac");
  EXPECT_EQ(host_display_name(targets, "hst_box"), "Box one");
  EXPECT_EQ(host_display_name(targets, "hst_gone"), "hst_gone");
}

// Blank and whitespace-only queries (space, tab, U+00A0) match everything. Order matters ("ab"
// against "ba"). Each query character needs its own text character, so "oo" fails against "on" but
// passes against "one o". Only ASCII capitals fold, so "É" is not lowered to "é".
TEST(TextMatch, FuzzyMatchesIsASubsequenceOfCharacters) {
  struct Case {
    const char* text;
    const char* query;
    bool matches;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"anything", "", true},
           {"anything", " \t\u00a0", true},
           {"a_b_c", "abc", true},
           {"AnotherBigCase", "abc", true},
           {"ab", "ba", false},
           {"one o", "oo", true},
           {"on", "oo", false},
           {"Terminal shell zsh bash", "  zsh ", true},
           {"ÉCOLE", "é", false},  // only ASCII capitals fold
           {"école", "é", true},
       }) {
    EXPECT_EQ(palette::fuzzy_matches(c.text, c.query), c.matches) << c.text << " / " << c.query;
  }
}

// A platform or control modifier gives no text, and so do named keys (enter, tab, escape,
// backspace, up) even when they carry text. "space" types " " even with empty key text, alt keeps
// its composed text, and a non-ASCII key with no text types the key itself.
TEST(TextMatch, KeystrokePrintableText) {
  struct Case {
    KeyEvent key;
    std::optional<std::string> typed;
  };
  Modifiers cmd{.platform = true};
  Modifiers ctrl{.control = true};
  Modifiers alt{.alt = true};
  Modifiers shift{.shift = true};
  std::vector<Case> cases = {
      {{"a", "a", cmd}, std::nullopt},
      {{"c", "\x03", ctrl}, std::nullopt},
      {{"space", " ", {}}, " "},
      {{"space", "", shift}, " "},
      {{"a", "A", shift}, "A"},
      {{"enter", "\r", {}}, std::nullopt},
      {{"tab", "\t", {}}, std::nullopt},
      {{"escape", "\x1b", {}}, std::nullopt},
      {{"backspace", "\x7f", {}}, std::nullopt},
      {{"up", "", {}}, std::nullopt},
      {{"e", "´", alt}, "´"},
      {{"é", "", {}}, "é"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(palette::keystroke_printable_text(c.key), c.typed) << c.key.key;
  }
}

// Backspace takes one whole character however many bytes it has, and nothing from nothing.
TEST(TextMatch, PopCodePointRemovesOneWholeCharacter) {
  // UTF-8 widths: "é" is 2 bytes, "€" is 3 and U+1F600 is 4, so each pop removes a different
  // number of bytes.
  const std::pair<std::string, std::string> cases[] = {
      {"ab", "a"}, {"caf\u00e9", "caf"}, {"x\u20ac", "x"}, {"hi\U0001F600", "hi"}, {"", ""}};
  // Binding by value copies each pair out of the const array so that pop_code_point can change
  // `before`.
  for (auto [before, after] : cases) {
    palette::pop_code_point(before);
    EXPECT_EQ(before, after);
  }
}

}  // namespace
}  // namespace wexl::ui
