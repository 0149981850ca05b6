#pragma once
// The text rules of the window's single-line fields, which edit only at the end of their text:
// what a paste adds under each field's rule, what Backspace removes, what committed input-method
// text adds, and how much of a long text a field needs to draw.

#include <cstdint>
#include <string>
#include <string_view>

namespace wexl::ui {

// How a paste is cleaned before it is appended.
enum class PasteRule : uint8_t {
  // Unicode white space trimmed at both ends, then every NUL, LF and CR dropped: a command line.
  OneLine,
  // White space trimmed at both ends; inner line breaks stay.
  Trimmed,
  // Only CR and LF removed from the end, repeatedly; a secret value keeps its blanks.
  TrailingBreaks,
};

std::string pasted_text(std::string_view clipboard, PasteRule rule);

// Committed input-method text without its control characters (C0, DEL and C1).
std::string committed_text(std::string_view commit);

// A field never draws more than this many scalar values of its text: far more than its widest
// box shows at its font, so what is cut is always clipped anyway, and a huge paste costs a frame
// no more than a short one.
inline constexpr size_t kFieldShownScalars = 512;
// A masked field shows one bullet per scalar value of its text, at most this many.
inline constexpr size_t kFieldMaskScalars = 24;

// What a field draws for `text`: its start, up to kFieldShownScalars scalar values, or with
// `masked` the bullets that stand for it.
std::string field_shown_text(std::string_view text, bool masked);

}  // namespace wexl::ui
