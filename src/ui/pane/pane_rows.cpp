/*
 * Builds a pane's drawable rows from its model. Each visible cell's colours are resolved through
 * the theme, the cursor block or inverse is applied, and neighbouring cells of equal style are
 * merged into runs. read_pane_screen does all reading inside one locked call. It compares each
 * row's model version with PaneRowCache, reusing rows whose content and cursor state did not
 * change, then refills the cache with every row.
 */
#include "ui/pane/pane_rows.h"

#include <optional>
#include <string>

#include "ui/theme/palette.h"

namespace wexl::ui {
namespace {

// The model names only the sixteen palette colours and the two defaults.
theme::AnsiColor ansi_color(const term::Color& c) {
  using Kind = term::Color::Kind;
  switch (c.kind) {
    case Kind::rgb:
      // Packs the channels as 0xRRGGBB; for example, red 0x12, green 0x34, blue 0x56 gives
      // 0x123456.
      return theme::AnsiColor::direct((uint32_t(c.red()) << 16) | (uint32_t(c.green()) << 8) |
                                      c.blue());
    case Kind::indexed:
      return theme::AnsiColor::indexed(c.index());
    case Kind::named:
      break;
  }
  switch (c.name()) {
    case term::NamedColor::foreground:
      return theme::AnsiColor::named(theme::NamedAnsiColor::foreground);
    case term::NamedColor::background:
      return theme::AnsiColor::named(theme::NamedAnsiColor::background);
    default:
      // The remaining names are cast across by value, so both enumerations must number the palette
      // entries alike.
      return theme::AnsiColor::named(static_cast<theme::NamedAnsiColor>(c.name()));
  }
}

// Standard UTF-8: for example, U+00E9 becomes 0xC3 0xA9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

struct CursorCell {
  // A value of -1 means no cursor block is drawn.
  int line = -1, col = -1;
};

CursorCell cursor_cell(const term::Terminal& t) {
  // There is no block when the cursor is hidden or the view is scrolled back.
  if (!t.modes().has(term::Mode::show_cursor) || t.display_offset() != 0) return {};
  term::Point p = t.cursor();
  auto row = t.visible_row(p.line);
  // On the right half of a wide character, the cursor moves to its left cell, because spacer cells
  // are never drawn.
  if (p.col > 0 && size_t(p.col) < row.size() && row[size_t(p.col)].wide_spacer()) --p.col;
  return {p.line, p.col};
}

void append(std::vector<StyledRun>& runs, char32_t ch, Rgba fg, std::optional<Rgba> bg, bool bold) {
  // A new run starts when the colour, background or weight differs; two absent backgrounds count
  // as equal.
  if (runs.empty() || runs.back().fg != fg || runs.back().bg != bg || runs.back().bold != bold) {
    runs.push_back({std::string(), fg, bg, bold});
  }
  append_utf8(runs.back().text, ch);
}

}  // namespace

PaneScreen read_pane_screen(const PaneTerminal& term, const Theme& theme, bool has_keys,
                            size_t rows, PaneRowCache* cache) {
  PaneScreen out;
  out.rows.resize(rows);
  const Rgba default_bg = rgb(theme.words[0]);
  std::vector<uint64_t> versions(rows, 0);
  int cursor_line = -1;
  // Rows the cache may give: same colours, same size.
  const bool reuse =
      cache && cache->theme == theme && cache->has_keys == has_keys && cache->rows.size() == rows;
  term.with([&](const term::Terminal& t) {
    out.display_offset = t.display_offset();
    const CursorCell cursor = cursor_cell(t);
    cursor_line = cursor.line;
    // Rows past the model's height stay empty and keep version 0.
    const size_t shown = std::min<size_t>(rows, t.rows());
    for (size_t r = 0; r < shown; ++r) {
      versions[r] = t.visible_row_version(int(r));
      // Both the current cursor line and the cached one are read again, so a row the cursor left
      // loses its block.
      const bool cursor_here = int(r) == cursor.line || int(r) == (cache ? cache->cursor_line : -1);
      if (reuse && !cursor_here && cache->versions[r] == versions[r]) {
        out.rows[r] = cache->rows[r];
        continue;
      }
      if (cache) ++cache->rows_read;
      std::vector<StyledRun>& runs = out.rows[r];
      auto cells = t.visible_row(int(r));
      for (size_t c = 0; c < cells.size(); ++c) {
        const term::Cell& cell = cells[c];
        // A wide character yields a single character, and its spacer cell adds nothing.
        if (cell.wide_spacer()) continue;
        Rgba fg = theme::resolve_ansi_color(ansi_color(cell.fg), true, theme);
        Rgba bg = theme::resolve_ansi_color(ansi_color(cell.bg), false, theme);
        // The cursor block overrides inverse rather than combining with it.
        if (int(r) == cursor.line && int(c) == cursor.col) {
          fg = rgb(theme.words[has_keys ? 0 : 9]);
          bg = rgb(theme.words[has_keys ? 16 : 6]);
        } else if (cell.inverse()) {
          std::swap(fg, bg);
        }
        // An empty cell draws as a space. The default background becomes absent, so such runs
        // paint nothing of their own.
        append(runs, cell.ch == 0 ? U' ' : cell.ch, fg,
               bg == default_bg ? std::nullopt : std::optional<Rgba>(bg), cell.bold());
      }
    }
  });
  for (auto& runs : out.rows) {
    // An empty row gets one blank run, so no row comes back without runs.
    if (runs.empty()) runs.push_back({" ", rgb(theme.words[8]), std::nullopt, false});
  }
  if (cache) {
    // The cache takes reused rows too, so the next call compares against this whole frame.
    cache->rows = out.rows;
    cache->versions = std::move(versions);
    cache->cursor_line = cursor_line;
    cache->has_keys = has_keys;
    cache->theme = theme;
  }
  return out;
}

}  // namespace wexl::ui
