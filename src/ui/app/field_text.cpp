/*
 * Cleans text bound for single-line fields and cuts what they draw; each walk steps by whole
 * scalar values through text::next_char, so a cut never splits a multi-byte character.
 */
#include "ui/app/field_text.h"

#include "proto/text.h"

namespace wexl::ui {
namespace {

// The byte length of the first `count` scalar values of `s`, or of all of `s` when it has fewer.
size_t prefix_bytes(std::string_view s, size_t count) {
  size_t i = 0;
  for (size_t n = 0; n < count && i < s.size(); ++n) text::next_char(s, i);
  return i;
}

}  // namespace

std::string pasted_text(std::string_view clipboard, PasteRule rule) {
  switch (rule) {
    case PasteRule::OneLine: {
      std::string out;
      // Trimming comes before the drop, so spaces around an inner break survive: "a \n b" becomes
      // "a  b".
      for (char c : text::trim(clipboard)) {
        if (c != '\0' && c != '\n' && c != '\r') out.push_back(c);
      }
      return out;
    }
    case PasteRule::Trimmed:
      return std::string(text::trim(clipboard));
    case PasteRule::TrailingBreaks: {
      // Only the trailing CR and LF go: "pw \r\n" leaves "pw ".
      size_t end = clipboard.size();
      while (end > 0 && (clipboard[end - 1] == '\n' || clipboard[end - 1] == '\r')) --end;
      return std::string(clipboard.substr(0, end));
    }
  }
  return {};
}

std::string committed_text(std::string_view commit) {
  std::string out;
  out.reserve(commit.size());
  for (size_t i = 0; i < commit.size();) {
    size_t start = i;
    // Each scalar's bytes are copied whole, or skipped whole when it is a control character.
    if (!text::is_control(text::next_char(commit, i))) out.append(commit.substr(start, i - start));
  }
  return out;
}

std::string field_shown_text(std::string_view text, bool masked) {
  if (!masked) return std::string(text.substr(0, prefix_bytes(text, kFieldShownScalars)));
  std::string bullets;
  size_t i = 0;
  for (size_t n = 0; n < kFieldMaskScalars && i < text.size(); ++n) {
    text::next_char(text, i);
    // One bullet per scalar up to the cap: a 30-scalar secret shows 24 bullets, an empty one none.
    bullets += "•";
  }
  return bullets;
}

}  // namespace wexl::ui
