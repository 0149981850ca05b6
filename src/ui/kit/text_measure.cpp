#include "ui/kit/text_measure.h"

#include <algorithm>
#include <limits>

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
// full piece becoming a line of its own and the rest staying in `line`. Stops once `out` holds
// more than `limit` lines.
void start_line(std::string_view word, const FontSpec& font, float max_width, const TextMeasurer& m,
                size_t limit, std::string& line, std::vector<std::string>& out) {
  line.clear();
  size_t i = 0;
  while (i < word.size() && out.size() <= limit) {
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
                    const TextMeasurer& m, size_t limit, std::vector<std::string>& out) {
  std::string line;
  bool first = true;
  for (std::string_view word : split(para, ' ')) {
    if (out.size() > limit) return;
    if (first) {
      start_line(word, font, max_width, m, limit, line, out);
      first = false;
      continue;
    }
    std::string candidate = line + " " + std::string(word);
    if (m.width(candidate, font) <= max_width) {
      line = std::move(candidate);
    } else {
      out.push_back(std::move(line));
      start_line(word, font, max_width, m, limit, line, out);
    }
  }
  out.push_back(std::move(line));
}

// Ends `line` in "…": its longest start (blanks at its end dropped) that fits `max_width` with
// the "…" after it. Found by halving, so a line of any length takes a few measurements.
void end_with_ellipsis(std::string& line, const FontSpec& font, std::optional<float> max_width,
                       const TextMeasurer& m) {
  const std::string ellipsis = "\u2026";
  std::vector<size_t> cuts;  // the ends of the line's starts, shortest first
  for (size_t i = 0; i < line.size();) {
    i += std::min(utf8_length(static_cast<unsigned char>(line[i])), line.size() - i);
    cuts.push_back(i);
  }
  auto fits = [&](size_t end) {
    return !max_width || m.width(line.substr(0, end) + ellipsis, font) <= *max_width;
  };
  size_t lo = 0, hi = cuts.size();  // the first `lo` starts fit; none past `hi` does
  while (lo < hi) {
    size_t mid = (lo + hi + 1) / 2;
    if (fits(cuts[mid - 1])) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  line.resize(lo == 0 ? 0 : cuts[lo - 1]);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  line += ellipsis;
}

}  // namespace

std::vector<std::string> wrap_text(std::string_view text, const FontSpec& font,
                                   std::optional<float> max_width, bool nowrap,
                                   const TextMeasurer& measurer, size_t max_lines) {
  const size_t limit = max_lines > 0 ? max_lines : std::numeric_limits<size_t>::max() - 1;
  std::vector<std::string> lines;
  for (std::string_view para : split(text, '\n')) {
    if (lines.size() > limit) break;
    if (nowrap || !max_width || measurer.width(para, font) <= *max_width) {
      lines.emplace_back(para);
    } else {
      wrap_paragraph(para, font, *max_width, measurer, limit, lines);
    }
  }
  if (lines.size() > limit) {
    lines.resize(limit);
    end_with_ellipsis(lines.back(), font, max_width, measurer);
  }
  // A line that may not wrap but is held to a number of lines ends where its box does.
  if (nowrap && max_lines > 0 && max_width) {
    for (std::string& line : lines) {
      if (measurer.width(line, font) > *max_width)
        end_with_ellipsis(line, font, max_width, measurer);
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
