#include "ui/pane/key_input.h"

#include <fmt/format.h>

#include <cctype>

namespace wexl::ui::key_input {
namespace {

constexpr char kEsc = '\x1b';

// Keys that carry the modifier parameter: the final byte, and the number of the tilde form.
struct CursorKey {
  std::string_view name;
  char final;
  int number;        // 0: CSI [1 ; m] final; otherwise CSI number [; m] ~
  bool application;  // ESC O final without modifiers in application cursor mode
};

constexpr CursorKey kCursorKeys[] = {
    {"up", 'A', 0, true},      {"down", 'B', 0, true},      {"right", 'C', 0, true},
    {"left", 'D', 0, true},    {"home", 'H', 0, false},     {"end", 'F', 0, false},
    {"pageup", '~', 5, false}, {"pagedown", '~', 6, false}, {"delete", '~', 3, false},
};

std::string cursor_key(const CursorKey& k, int m, const term::Modes& modes) {
  if (k.number != 0) {
    return m == 1 ? fmt::format("\x1b[{}~", k.number) : fmt::format("\x1b[{};{}~", k.number, m);
  }
  if (m > 1) return fmt::format("\x1b[1;{}{}", m, k.final);
  if (k.application && modes.has(term::Mode::cursor_keys)) return fmt::format("\x1bO{}", k.final);
  return fmt::format("\x1b[{}", k.final);
}

// The control byte of a key held with control, or nothing.
std::optional<char> control_byte(std::string_view key) {
  if (key == "space") return '\0';
  if (key.size() != 1) return std::nullopt;
  const char c = key[0];
  if (std::isalpha(static_cast<unsigned char>(c))) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)) - 96);
  }
  switch (c) {
    case ' ':
    case '@':
      return '\0';
    case '-':
    case '_':
      return '\x1f';
    case '6':
    case '^':
      return '\x1e';
    case '[':
      return '\x1b';
    case '\\':
      return '\x1c';
    case ']':
      return '\x1d';
    default:
      return std::nullopt;
  }
}

// Keys with a fixed byte when control is not held.
struct PlainKey {
  std::string_view name;
  char byte;
};
constexpr PlainKey kPlainKeys[] = {
    {"tab", '\t'}, {"enter", '\r'}, {"space", ' '}, {"escape", kEsc}, {"backspace", '\x7f'},
};

// Characters in a UTF-8 text (lead bytes counted).
size_t char_count(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::optional<std::string> encode_keystroke(const KeyEvent& key, const term::Modes& modes) {
  const Modifiers& mods = key.modifiers;
  if (mods.platform) return std::nullopt;

  const int m = 1 + (mods.shift ? 1 : 0) + (mods.alt ? 2 : 0) + (mods.control ? 4 : 0);
  for (const CursorKey& k : kCursorKeys) {
    if (key.key == k.name) return cursor_key(k, m, modes);
  }

  if (mods.control) {
    auto byte = control_byte(key.key);
    if (!byte) return std::nullopt;
    return mods.alt ? std::string{kEsc, *byte} : std::string(1, *byte);
  }

  for (const PlainKey& k : kPlainKeys) {
    if (key.key != k.name) continue;
    if (k.name == "tab" && mods.shift) return "\x1b[Z";
    return mods.alt ? std::string{kEsc, k.byte} : std::string(1, k.byte);
  }

  const std::string& text = key.text.empty() ? key.key : key.text;
  if (text.empty()) return std::nullopt;
  if (mods.alt && text.size() == 1) return std::string{kEsc, text[0]};
  // A name such as "f5" or "insert" is not text.
  if (key.text.empty() && char_count(text) != 1) return std::nullopt;
  return text;
}

std::string encode_paste(std::string_view text, const term::Modes& modes) {
  const bool bracketed = modes.has(term::Mode::bracketed_paste);
  std::string out;
  out.reserve(text.size() + (bracketed ? 12 : 0));
  if (bracketed) out += "\x1b[200~";
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += '\r';
      ++i;
    } else if (c == '\n') {
      out += '\r';
    } else if (c != kEsc || !bracketed) {
      out += c;
    }
  }
  if (bracketed) out += "\x1b[201~";
  return out;
}

}  // namespace wexl::ui::key_input
