#include "proto/utf8.h"

namespace wexl {
namespace {

// How many bytes of `bytes` form a valid prefix of a sequence (at least 1), for the
// replacement of a bad sequence by one U+FFFD.
size_t bad_sequence_length(std::string_view bytes) {
  auto b = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  uint8_t lead = b(0);
  size_t need;
  uint8_t lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  size_t i = 1;
  for (; i < need && i < bytes.size(); ++i) {
    uint8_t c = b(i);
    uint8_t min = i == 1 ? lo : 0x80;
    uint8_t max = i == 1 ? hi : 0xBF;
    if (c < min || c > max) break;
  }
  return i;
}

}  // namespace

size_t utf8_sequence_length(std::string_view bytes) {
  if (bytes.empty()) return 0;
  uint8_t lead = static_cast<uint8_t>(bytes[0]);
  if (lead < 0x80) return 1;
  size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  size_t valid = bad_sequence_length(bytes);
  return valid == need ? need : 0;
}

bool is_valid_utf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    size_t n = utf8_sequence_length(bytes.substr(i));
    if (n == 0) return false;
    i += n;
  }
  return true;
}

void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    size_t n = utf8_sequence_length(bytes.substr(i));
    if (n > 0) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out += kReplacementCharacter;
      i += bad_sequence_length(bytes.substr(i));
    }
  }
  return out;
}

size_t utf8_unit_length(std::string_view bytes) {
  if (bytes.empty()) return 0;
  size_t n = utf8_sequence_length(bytes);
  return n > 0 ? n : bad_sequence_length(bytes);
}

size_t utf8_unit_start(std::string_view bytes, size_t end) {
  auto continues = [&](size_t i) { return (static_cast<uint8_t>(bytes[i]) & 0xC0) == 0x80; };
  size_t last = end - 1;
  // Any byte but a continuation byte begins a unit. A continuation byte belongs to the nearest
  // such byte before it when that byte's unit reaches `end`, else it is a unit of its own.
  if (!continues(last)) return last;
  for (size_t back = 1; back <= 3 && back <= last; ++back) {
    size_t lead = last - back;
    if (continues(lead)) continue;
    return utf8_unit_length(bytes.substr(lead)) == end - lead ? lead : last;
  }
  return last;
}

std::string_view utf8_prefix(std::string_view bytes, size_t max_bytes) {
  if (bytes.size() <= max_bytes) return bytes;
  size_t end = 0;
  while (end < bytes.size()) {
    size_t n = utf8_sequence_length(bytes.substr(end));
    if (n == 0) n = 1;  // a byte that starts no character stands alone
    if (end + n > max_bytes) break;
    end += n;
  }
  return bytes.substr(0, end);
}

}  // namespace wexl
