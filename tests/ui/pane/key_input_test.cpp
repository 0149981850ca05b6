// Every edge of the key and paste encoders, against the modes a model reports.

#include "ui/pane/key_input.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace wexl::ui::key_input {
namespace {

// One table row: the key name and typed text as a KeyEvent carries them, the modifiers held,
// whether cursor-key application mode is on, and the expected bytes, where nullopt means the
// encoder must produce nothing.
struct KeyCase {
  const char* key;
  const char* text;
  Modifiers mods;
  bool app_cursor;
  std::optional<std::string> expect;
};

// Designated initializers leave every unnamed flag false, so kCtrl has alt, shift and platform
// off.
constexpr Modifiers kNone{};
constexpr Modifiers kCtrl{.control = true};
constexpr Modifiers kAlt{.alt = true};
constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kCtrlAlt{.control = true, .alt = true};
constexpr Modifiers kCtrlShift{.control = true, .shift = true};
constexpr Modifiers kAltShift{.alt = true, .shift = true};
constexpr Modifiers kAll{.control = true, .alt = true, .shift = true};
constexpr Modifiers kCmd{.platform = true};

// Builds the failure message so a failing row names all of its inputs; the bools print as 0 or 1
// through to_string.
std::string describe(const KeyCase& c) {
  return std::string(c.key) + " text '" + c.text + "' ctrl " + std::to_string(c.mods.control) +
         " alt " + std::to_string(c.mods.alt) + " shift " + std::to_string(c.mods.shift) + " cmd " +
         std::to_string(c.mods.platform) + " app " + std::to_string(c.app_cursor);
}

// Only cursor_keys is set on a fresh Modes, so every other mode keeps its default. The whole
// optional is compared, so a nullopt row fails if any bytes come out, even empty ones.
void run(const KeyCase& c) {
  term::Modes modes;
  modes.set(term::Mode::cursor_keys, c.app_cursor);
  KeyEvent key{c.key, c.text, c.mods};
  EXPECT_EQ(encode_keystroke(key, modes), c.expect) << describe(c);
}

// The modifier parameter is 1 plus shift 1, alt 2 and control 4: kCtrl gives 5, kAltShift gives 4,
// kCtrlAlt on delete gives 7 and kAll gives 8. With any modifier the CSI 1;m form is used even in
// application mode, and home and end never take the ESC O form.
TEST(EncodeKeystroke, CursorAndEditingKeysWithTheModifierParameter) {
  const KeyCase cases[] = {
      {"up", "", kNone, false, "\x1b[A"},
      {"up", "", kNone, true, "\x1bOA"},
      {"down", "", kNone, true, "\x1bOB"},
      {"right", "", kNone, true, "\x1bOC"},
      {"left", "", kNone, false, "\x1b[D"},
      {"left", "", kNone, true, "\x1bOD"},
      {"up", "", kCtrl, false, "\x1b[1;5A"},
      {"up", "", kCtrl, true, "\x1b[1;5A"},  // modifiers leave application mode aside
      {"up", "", kShift, false, "\x1b[1;2A"},
      {"up", "", kAlt, true, "\x1b[1;3A"},
      {"up", "", kAll, false, "\x1b[1;8A"},
      {"down", "", kCtrlShift, false, "\x1b[1;6B"},
      {"right", "", kAltShift, false, "\x1b[1;4C"},
      {"home", "", kNone, false, "\x1b[H"},
      {"home", "", kNone, true, "\x1b[H"},  // never ESC O H
      {"end", "", kNone, true, "\x1b[F"},
      {"end", "", kCtrl, false, "\x1b[1;5F"},
      {"pageup", "", kNone, false, "\x1b[5~"},
      {"pageup", "", kShift, false, "\x1b[5;2~"},
      {"pagedown", "", kNone, true, "\x1b[6~"},
      {"pagedown", "", kAll, false, "\x1b[6;8~"},
      {"delete", "", kNone, false, "\x1b[3~"},
      {"delete", "", kCtrlAlt, false, "\x1b[3;7~"},
  };
  for (const KeyCase& c : cases) run(c);
}

// Control maps a letter of either case to its code minus 0x60 (a to 0x01, z to 0x1a). Space and @
// map to NUL, - and _ to 0x1f, 6 and ^ to 0x1e. Alt adds a leading ESC. Keys with no control code,
// such as enter, digits other than 6, or f1, give nullopt.
TEST(EncodeKeystroke, ControlCombinations) {
  const KeyCase cases[] = {
      {"a", "", kCtrl, false, "\x01"},
      {"A", "", kCtrl, false, "\x01"},
      {"a", "", kCtrlShift, false, "\x01"},  // shift is ignored under control
      {"z", "", kCtrl, false, "\x1a"},
      {"c", "", kCtrlAlt, false, std::string("\x1b\x03")},
      {"space", "", kCtrl, false, std::string(1, '\0')},
      {" ", "", kCtrl, false, std::string(1, '\0')},
      {"@", "", kCtrl, false, std::string(1, '\0')},
      {"-", "", kCtrl, false, "\x1f"},
      {"_", "", kCtrl, false, "\x1f"},
      {"6", "", kCtrl, false, "\x1e"},
      {"^", "", kCtrl, false, "\x1e"},
      {"[", "", kCtrl, false, "\x1b"},
      {"\\", "", kCtrl, false, "\x1c"},
      {"]", "", kCtrl, false, "\x1d"},
      {"space", "", kCtrlAlt, false, std::string("\x1b\0", 2)},
      {"enter", "", kCtrl, false, std::nullopt},
      {"tab", "", kCtrl, false, std::nullopt},
      {"escape", "", kCtrl, false, std::nullopt},
      {"backspace", "", kCtrl, false, std::nullopt},
      {"5", "", kCtrl, false, std::nullopt},
      {".", "", kCtrl, false, std::nullopt},
      {"f1", "", kCtrl, false, std::nullopt},
  };
  for (const KeyCase& c : cases) run(c);
}

// Alt adds ESC before a key's own character or an empty text, but composed text that differs from
// the key is sent as it is. The ESC-prefixed rows split "\x1b" "b" into two literals because a hex
// escape is greedy: "\x1bb" would parse as a single escape.
TEST(EncodeKeystroke, NamedKeysAltAndTypedText) {
  const KeyCase cases[] = {
      {"tab", "", kNone, false, "\t"},
      {"tab", "", kShift, false, "\x1b[Z"},
      {"tab", "", kAltShift, false, "\x1b[Z"},
      {"tab", "", kAlt, false, "\x1b\t"},
      {"enter", "", kNone, false, "\r"},
      {"enter", "", kShift, false, "\r"},
      {"enter", "", kAlt, false, "\x1b\r"},
      {"space", " ", kNone, false, " "},
      {"space", "", kAlt, false, "\x1b "},
      {"escape", "", kNone, false, "\x1b"},
      {"escape", "", kAlt, false, "\x1b\x1b"},
      {"backspace", "", kNone, false, "\x7f"},
      {"backspace", "", kAlt, false, "\x1b\x7f"},
      {"a", "A", kShift, false, "A"},
      {"x", "", kNone, false, "x"},  // a one-character name stands for itself
      {"b", "b", kAlt, false,
       "\x1b"
       "b"},
      {"x", "", kAlt, false,
       "\x1b"
       "x"},
      {"e", "\xc3\xa9", kAlt, false, "\xc3\xa9"},  // composed with option: sent as it is
      {"s", "\xc3\x9f", kAltShift, false, "\xc3\x9f"},
      {"\xc3\xa9", "", kNone, false, "\xc3\xa9"},  // one character, two bytes
      {"f5", "", kNone, false, std::nullopt},
      {"f12", "", kAlt, false, std::nullopt},
      {"insert", "", kNone, false, std::nullopt},
      {"", "", kNone, false, std::nullopt},
  };
  for (const KeyCase& c : cases) run(c);
}

// The key name doubles as its typed text, and every mix with platform set must give nullopt.
TEST(EncodeKeystroke, PlatformModifierGivesNothing) {
  for (const char* key : {"v", "up", "enter", "a", "tab", "escape", "c"}) {
    for (Modifiers m : {kCmd, Modifiers{.control = true, .platform = true},
                        Modifiers{.alt = true, .shift = true, .platform = true}}) {
      run({key, key, m, false, std::nullopt});
    }
  }
}

// Both CRLF and lone LF become CR, while a lone CR stays, so "\r\r\n\n" gives three CRs. In
// bracketed mode the text is wrapped in ESC[200~ and ESC[201~ and its ESC bytes are dropped, so a
// pasted end marker loses its ESC and cannot close the bracket early. Plain mode keeps ESC.
TEST(EncodePaste, LineEndsBracketsAndEscapes) {
  term::Modes plain, bracketed;
  bracketed.set(term::Mode::bracketed_paste, true);
  struct Case {
    std::string text;
    // Held by reference to plain or bracketed, both of which outlive the array.
    const term::Modes& modes;
    std::string expect;
  } cases[] = {
      {"a\r\nb\nc", plain, "a\rb\rc"},
      {"a\r\nb\nc", bracketed, "\x1b[200~a\rb\rc\x1b[201~"},
      {"x\x1b[201~rm -rf\n", bracketed, "\x1b[200~x[201~rm -rf\r\x1b[201~"},
      {"x\x1by", plain, "x\x1by"},
      {"\r\r\n\n", plain, "\r\r\r"},
      {"", plain, ""},
      {"", bracketed, "\x1b[200~\x1b[201~"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode_paste(c.text, c.modes), c.expect) << c.text;
  }
  // An empty bracketed paste still sends both six-byte markers: 6 + 6 = 12.
  EXPECT_EQ(encode_paste("", bracketed).size(), 12u);
}

}  // namespace
}  // namespace wexl::ui::key_input
