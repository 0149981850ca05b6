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

void wrap_paragraph(std::string_view para, const FontSpec& font, float max_width,
                    const TextMeasurer& m, std::vector<std::string>& out) {
  std::string line;
  for (std::string_view word : split(para, ' ')) {
    if (line.empty()) {
      line = word;
      continue;
    }
    std::string candidate = line + " " + std::string(word);
    if (m.width(candidate, font) <= max_width) {
      line = std::move(candidate);
    } else {
      out.push_back(std::move(line));
      line = word;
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
