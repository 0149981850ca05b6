#include "proto/text.h"

#include <fmt/format.h>
#include <utf8proc.h>

#include <algorithm>
#include <cstdint>

#include "proto/unicode_tables.h"
#include "proto/utf8.h"

namespace wexl::text {

bool is_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

char32_t next_char(std::string_view s, size_t& i) {
  size_t n = utf8_sequence_length(s.substr(i));
  if (n == 0) {
    ++i;
    return 0xFFFD;
  }
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  char32_t c;
  switch (n) {
    case 1:
      c = b(0);
      break;
    case 2:
      c = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
      break;
    case 3:
      c = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
      break;
    default:
      c = ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
  i += n;
  return c;
}

std::string_view trim(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    size_t next = begin;
    if (!is_whitespace(next_char(s, next))) break;
    begin = next;
  }
  // The end is found from the back while the last byte is ASCII: such a byte is a character
  // of its own however the bytes before it decode, so a long text (a frame line of megabytes)
  // is not decoded whole. Only a text that ends in a multi-byte character is scanned forward.
  size_t end = s.size();
  while (end > begin) {
    auto last = static_cast<unsigned char>(s[end - 1]);
    if (last >= 0x80) break;
    if (!is_whitespace(last)) return s.substr(begin, end - begin);
    --end;
  }
  std::string_view rest = s.substr(0, end);
  size_t kept = begin;
  for (size_t i = begin; i < rest.size();) {
    if (!is_whitespace(next_char(rest, i))) kept = i;
  }
  return s.substr(begin, kept - begin);
}

bool has_whitespace_or_control(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    char32_t c = next_char(s, i);
    if (is_whitespace(c) || is_control(c)) return true;
  }
  return false;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::equal(a, b, {}, lower, lower);
}

bool is_format_char(char32_t c) {
  return utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_CF;
}

namespace {

constexpr char32_t kZeroWidthNonJoiner = 0x200C, kZeroWidthJoiner = 0x200D;
constexpr char32_t kBlackFlag = 0x1F3F4, kCancelTag = 0xE007F;

// The bytes of the tags that make the black flag ending at `i` a subdivision flag (England's,
// Scotland's, Wales'): three to six tag letters or digits and the cancel tag; else 0. Tags
// anywhere else are invisible and could carry a hidden text.
size_t subdivision_flag_tags(std::string_view s, size_t i) {
  size_t letters = 0;
  for (size_t at = i; at < s.size();) {
    char32_t c = next_char(s, at);
    if (c == kCancelTag) return letters >= 3 ? at - i : 0;
    bool tag_letter = (c >= 0xE0030 && c <= 0xE0039) || (c >= 0xE0061 && c <= 0xE007A);
    if (!tag_letter || ++letters > 6) return 0;
  }
  return 0;
}

// Format characters that draw a sign of their own over the digits after them (the Arabic number
// signs and their kin): they are seen, so they are kept.
bool is_visible_format_char(char32_t c) {
  return utf8proc_get_property(static_cast<utf8proc_int32_t>(c))->boundclass ==
         UTF8PROC_BOUNDCLASS_PREPEND;
}

// Characters that draw nothing where they stand: the format characters but those above, and the
// rest of Unicode's Default_Ignorable_Code_Point (the combining grapheme joiner, the Hangul
// fillers, the Khmer inherent vowels, the variation selectors, the code points reserved for
// more of them).
bool draws_nothing(char32_t c) {
  if (is_format_char(c)) return !is_visible_format_char(c);
  return is_default_ignorable(c);
}

// The shown text of an escape, built piece by piece and cut, when it must be, before the first
// piece that would pass `limit` shown characters.
class Shown {
 public:
  Shown(size_t capacity, size_t limit) : limit_(limit) { out_.reserve(capacity); }

  // A character shown as itself (with what belongs to it, such as a flag's tags): one shown
  // character. False once the text is cut.
  bool keep(std::string_view bytes) { return add(bytes, 1); }
  bool escape(char32_t c) { return add(fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(c)), 0); }
  // A short ASCII escape such as \t: as many shown characters as it has.
  bool escape(std::string_view ascii) { return add(ascii, 0); }

  std::string take() && { return std::move(out_); }

 private:
  // `width` 0: an ASCII piece that shows each of its bytes.
  bool add(std::string_view piece, size_t width) {
    if (width == 0) width = piece.size();
    if (cut_ || shown_ + width > limit_) {
      if (!cut_) out_ += "\u2026";
      cut_ = true;
      return false;
    }
    out_.append(piece);
    shown_ += width;
    return true;
  }

  std::string out_;
  size_t shown_ = 0;
  size_t limit_;
  bool cut_ = false;
};

// The one escape of every form: `breaks` keeps line feeds (a CR LF pair as one) and tabs;
// `limit` cuts after that many shown characters.
std::string escape(std::string_view raw, bool breaks, size_t limit) {
  Shown shown(std::min(raw.size(), limit), limit);
  // Whether the last character was shown as itself, is not ASCII and is no joiner: only after
  // such a character (a letter of a joining script, an emoji) can a joiner change what is seen.
  bool joinable = false;
  // The last character shown as itself when nothing but it stands since: the one character a
  // variation selector can pick a form of.
  char32_t base = 0;
  for (size_t i = 0; i < raw.size();) {
    size_t start = i;
    char32_t c = next_char(raw, i);
    bool was_joinable = joinable;
    char32_t before = base;
    joinable = false;
    base = 0;
    bool going = true;
    if (c >= 0x20 && c < 0x7F) {
      going = shown.keep(raw.substr(start, 1));
      base = c;
    } else if (c == 0xFFFD && i - start == 1) {
      // A byte that starts no character (0x9b would be a terminal's CSI in 8-bit mode).
      going = shown.keep("\uFFFD");
    } else if (breaks && (c == '\n' || c == '\t')) {
      going = shown.keep(raw.substr(start, 1));
    } else if (breaks && c == '\r' && raw.substr(i).starts_with('\n')) {
      ++i;
      going = shown.keep("\n");
    } else if (c == '\t') {
      going = shown.escape("\\t");
    } else if (c == '\n') {
      going = shown.escape("\\n");
    } else if (c == '\r') {
      going = shown.escape("\\r");
    } else if (c == kZeroWidthJoiner || c == kZeroWidthNonJoiner) {
      // Emoji sequences and the Indic and Persian scripts need them; between ASCII letters, at
      // the start or after an escape they change nothing but what two texts compare as.
      going = was_joinable ? shown.keep(raw.substr(start, i - start)) : shown.escape(c);
    } else if (is_variation_selector(c)) {
      // Kept only where it picks the form of the character before it (a heart drawn as an emoji,
      // the "1" of a keycap, a variant of an ideograph); after any other ("snap", U+FE0F, "6")
      // it draws nothing. The pair joins as the character alone would.
      if (before != 0 && is_variation_sequence(before, c)) {
        going = shown.keep(raw.substr(start, i - start));
        joinable = was_joinable;
      } else {
        going = shown.escape(c);
      }
    } else if (c == kBlackFlag) {
      size_t tags = subdivision_flag_tags(raw, i);
      i += tags;
      going = shown.keep(raw.substr(start, i - start));
      joinable = true;
      if (tags == 0) base = c;
    } else if (is_control(c) || c == 0x2028 || c == 0x2029 || draws_nothing(c)) {
      going = shown.escape(c);
    } else {
      going = shown.keep(raw.substr(start, i - start));
      joinable = c >= 0x80;
      base = c;
    }
    if (!going) break;
  }
  return std::move(shown).take();
}

}  // namespace

std::string escape_for_line(std::string_view raw) { return escape(raw, false, SIZE_MAX); }

std::string escape_for_lines(std::string_view raw) { return escape(raw, true, SIZE_MAX); }

std::string excerpt_for_line(std::string_view value, size_t max_scalars) {
  return escape(value, false, max_scalars);
}

std::string excerpt(std::string_view value, size_t max_scalars) {
  size_t i = 0;
  for (size_t n = 0; n < max_scalars && i < value.size(); ++n) next_char(value, i);
  if (i >= value.size()) return std::string(value);
  return std::string(value.substr(0, i)) + "\u2026";
}

}  // namespace wexl::text
