#include "ui/kit/text_measure.h"

#include <algorithm>

namespace wexl::ui {

namespace {

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

size_t utf8_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Starts a line with `word`; a word wider than the line is broken between characters, every
// full piece becoming a line of its own and the rest staying in `line`.
void start_line(std::string_view word, const FontSpec& font, float max_width, const TextMeasurer& m,
                std::string& line, std::vector<std::string>& out) {
  line.clear();
  size_t i = 0;
  while (i < word.size()) {
    size_t n = std::min(utf8_length(static_cast<unsigned char>(word[i])), word.size() - i);
    std::string candidate = line + std::string(word.substr(i, n));
    if (!line.empty() && m.width(candidate, font) > max_width) {
      out.push_back(std::move(line));
      line = std::string(word.substr(i, n));
    } else {
      line = std::move(candidate);
    }
    i += n;
  }
}

void wrap_paragraph(std::string_view para, const FontSpec& font, float max_width,
                    const TextMeasurer& m, std::vector<std::string>& out) {
  std::string line;
  bool first = true;
  for (std::string_view word : split(para, ' ')) {
    if (first) {
      start_line(word, font, max_width, m, line, out);
      first = false;
      continue;
    }
    std::string candidate = line + " " + std::string(word);
    if (m.width(candidate, font) <= max_width) {
      line = std::move(candidate);
    } else {
      out.push_back(std::move(line));
      start_line(word, font, max_width, m, line, out);
    }
  }
  out.push_back(std::move(line));
}

}  // namespace

std::vector<std::string> wrap_text(std::string_view text, const FontSpec& font,
                                   std::optional<float> max_width, bool nowrap,
                                   const TextMeasurer& measurer) {
  std::vector<std::string> lines;
  for (std::string_view para : split(text, '\n')) {
    if (nowrap || !max_width || measurer.width(para, font) <= *max_width) {
      lines.emplace_back(para);
    } else {
      wrap_paragraph(para, font, *max_width, measurer, lines);
    }
  }
  return lines;
}

float longest_word_width(std::string_view text, const FontSpec& font,
                         const TextMeasurer& measurer) {
  float widest = 0;
  for (std::string_view para : split(text, '\n')) {
    for (std::string_view word : split(para, ' ')) {
      widest = std::max(widest, measurer.width(word, font));
    }
  }
  return widest;
}

}  // namespace wexl::ui
