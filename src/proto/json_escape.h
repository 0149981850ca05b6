#pragma once
// How the writer spells each byte: inside a JSON string (most bytes as themselves; quotes,
// backslashes and control bytes escaped) and as an element of a byte array (its decimal digits
// and a comma). The writer copies from these tables and an answer's budget adds up their
// lengths, so what a text is measured to take is what it is written as.

#include <cstddef>
#include <cstdint>

#include "proto/utf8.h"

namespace wexl::json {

// The spelling of every byte of a valid UTF-8 text inside a JSON string.
struct StringBytes {
  char text[256][6];
  uint8_t length[256];
  constexpr StringBytes() : text{}, length{} {
    constexpr char kHex[] = "0123456789abcdef";
    // The characters JSON escapes with one letter; the other control bytes take \u00XX.
    constexpr char kShort[][2] = {{'"', '"'},  {'\\', '\\'}, {'\b', 'b'}, {'\t', 't'},
                                  {'\n', 'n'}, {'\f', 'f'},  {'\r', 'r'}};
    for (int c = 0; c < 256; ++c) {
      if (c < 0x20) {
        const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]};
        for (int i = 0; i < 6; ++i) text[c][i] = escaped[i];
        length[c] = 6;
      } else {
        text[c][0] = static_cast<char>(c);
        length[c] = 1;
      }
    }
    for (const auto& [c, letter] : kShort) {
      auto at = static_cast<uint8_t>(c);
      text[at][0] = '\\';
      text[at][1] = letter;
      length[at] = 2;
    }
  }
};
inline constexpr StringBytes kStringBytes;

// The decimal text of every byte followed by a comma, and its length without the comma.
struct ArrayBytes {
  char text[256][4];
  uint8_t length[256];
  constexpr ArrayBytes() : text{}, length{} {
    for (int b = 0; b < 256; ++b) {
      int n = 0;
      if (b >= 100) text[b][n++] = static_cast<char>('0' + b / 100);
      if (b >= 10) text[b][n++] = static_cast<char>('0' + b / 10 % 10);
      text[b][n++] = static_cast<char>('0' + b % 10);
      text[b][n] = ',';
      length[b] = static_cast<uint8_t>(n);
    }
  }
};
inline constexpr ArrayBytes kArrayBytes;

// What byte `c` of a valid UTF-8 text takes inside a JSON string.
constexpr size_t string_byte_size(uint8_t c) { return kStringBytes.length[c]; }

// What byte `b` takes in a byte array, with the comma that follows every element but the last.
constexpr size_t array_element_size(uint8_t b) { return kArrayBytes.length[b] + size_t{1}; }

// What a sequence that is no UTF-8 takes inside a JSON string: the replacement character.
constexpr size_t replaced_sequence_size() {
  size_t size = 0;
  for (char c : kReplacementCharacter) size += string_byte_size(static_cast<uint8_t>(c));
  return size;
}

}  // namespace wexl::json
