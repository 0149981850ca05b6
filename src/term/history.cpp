#include "term/history.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "term/grid.h"

namespace wexl::term {
namespace {

constexpr uint8_t kHalves = kWide | kWideSpacer;

// The text of a cell is its character in UTF-8 (the model holds none above U+10FFFF), after a
// marker byte that no UTF-8 starts with when the cell is half of a wide character. The right
// half as the model makes it, with no character, is the marker alone.
constexpr uint8_t kHalfMarker = 0xF8;  // | the cell's halves flags >> 2, then the character
constexpr uint8_t kBareSpacer = 0xFF;

// A run: how many cells, then the colours and attributes they share.
constexpr size_t kRunBytes = 2 + 4 + 4 + 1;

// What a run shares: the colours and the attributes other than the halves of a wide character,
// packed so that comparing two cells is comparing two words and a byte.
struct Look {
  uint32_t fg = 0, bg = 0;
  uint8_t flags = 0;
  friend bool operator==(const Look&, const Look&) = default;
};

constexpr Look look_of(const Cell& c) {
  return {std::bit_cast<uint32_t>(c.fg), std::bit_cast<uint32_t>(c.bg),
          uint8_t(c.flags & ~kHalves)};
}

constexpr Look kDefaultLook = look_of(Cell{});

uint8_t* put_utf8(uint8_t* out, char32_t c) {
  if (c < 0x80) {
    *out++ = uint8_t(c);
  } else if (c < 0x800) {
    *out++ = uint8_t(0xC0 | (c >> 6));
    *out++ = uint8_t(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = uint8_t(0xE0 | (c >> 12));
    *out++ = uint8_t(0x80 | ((c >> 6) & 0x3F));
    *out++ = uint8_t(0x80 | (c & 0x3F));
  } else {
    *out++ = uint8_t(0xF0 | ((c >> 18) & 0x07));
    *out++ = uint8_t(0x80 | ((c >> 12) & 0x3F));
    *out++ = uint8_t(0x80 | ((c >> 6) & 0x3F));
    *out++ = uint8_t(0x80 | (c & 0x3F));
  }
  return out;
}

const uint8_t* get_utf8(const uint8_t* in, char32_t& c) {
  const uint8_t lead = *in++;
  if (lead < 0x80) {
    c = lead;
    return in;
  }
  const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  c = lead & (0x3F >> more);
  for (int i = 0; i < more; ++i) c = (c << 6) | (*in++ & 0x3F);
  return in;
}

uint8_t* put_cell_text(uint8_t* out, const Cell& c) {
  const uint8_t halves = c.flags & kHalves;
  if (halves == 0) return put_utf8(out, c.ch);
  if (halves == kWideSpacer && c.ch == 0) {
    *out++ = kBareSpacer;
    return out;
  }
  *out++ = uint8_t(kHalfMarker | (halves >> 2));
  return put_utf8(out, c.ch);
}

uint8_t* put_run(uint8_t* out, uint16_t count, const Look& look) {
  std::memcpy(out, &count, 2);
  std::memcpy(out + 2, &look.fg, 4);
  std::memcpy(out + 6, &look.bg, 4);
  out[10] = look.flags;
  return out + kRunBytes;
}

// A cell read as two words: its character and foreground, then its background and flags (the
// padding after them masked off). Comparing words is what keeps the history cheap to feed.
static_assert(std::endian::native == std::endian::little && sizeof(Cell) == 16 &&
              offsetof(Cell, fg) == 4 && offsetof(Cell, bg) == 8 && offsetof(Cell, flags) == 12);
struct Words {
  uint64_t chars_fg;
  uint64_t bg_flags;
};
constexpr uint64_t kBgFlagsMask = 0xFF'FFFF'FFFFull;

Words words_of(const Cell& c) {
  Words w;
  std::memcpy(&w.chars_fg, &c, 8);
  std::memcpy(&w.bg_flags, reinterpret_cast<const char*>(&c) + 8, 8);
  w.bg_flags &= kBgFlagsMask;
  return w;
}

// The words a run's cells share, less the character.
Words look_words(const Look& look) {
  return {uint64_t(look.fg) << 32, look.bg | (uint64_t(look.flags) << 32)};
}

#if defined(__SSE2__)
// Four cells at a time, compared as words under the mask of Words.

__m128i load_cell(const Cell* c) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(c)); }

bool four_match(const Cell* c, __m128i mask, __m128i want) {
  auto same = [&](int k) { return _mm_cmpeq_epi32(_mm_and_si128(load_cell(c + k), mask), want); };
  const __m128i all =
      _mm_and_si128(_mm_and_si128(same(0), same(1)), _mm_and_si128(same(2), same(3)));
  return _mm_movemask_epi8(all) == 0xFFFF;
}

__m128i words_vector(const Words& w) {
  return _mm_set_epi64x(static_cast<long long>(w.bg_flags), static_cast<long long>(w.chars_fg));
}
#endif

// Cells up to the last one that is not a default blank.
size_t used_cells(const Row& row) {
  const Words blank = words_of(Cell{});
  const Cell* cells = row.cells.data();
  size_t n = row.cells.size();
#if defined(__SSE2__)
  const __m128i mask = words_vector({~uint64_t(0), kBgFlagsMask});
  const __m128i want = words_vector(blank);
  while (n >= 4 && four_match(cells + n - 4, mask, want)) n -= 4;
#endif
  while (n > 0) {
    const Words w = words_of(cells[n - 1]);
    if (w.chars_fg != blank.chars_fg || w.bg_flags != blank.bg_flags) break;
    --n;
  }
  return n;
}

// Copies the characters of the cells from the start that are ASCII in the look `look` to
// `out`, and answers how many there were.
size_t take_ascii(const Cell* cells, size_t n, const Words& look, uint8_t* out) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i mask = words_vector({~uint64_t(0x7F), kBgFlagsMask});
  const __m128i want = words_vector(look);
  for (; i + 4 <= n && four_match(cells + i, mask, want); i += 4) {
    // The characters are the first word of each cell, each below 0x80: narrowed to bytes.
    const __m128i chars =
        _mm_unpacklo_epi64(_mm_unpacklo_epi32(load_cell(cells + i), load_cell(cells + i + 1)),
                           _mm_unpacklo_epi32(load_cell(cells + i + 2), load_cell(cells + i + 3)));
    const __m128i narrow = _mm_packs_epi32(chars, chars);
    const uint32_t bytes = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(narrow, narrow)));
    std::memcpy(out + i, &bytes, 4);
  }
#endif
  for (; i < n; ++i) {
    const Words w = words_of(cells[i]);
    if ((w.chars_fg & ~uint64_t(0x7F)) != look.chars_fg || w.bg_flags != look.bg_flags) break;
    out[i] = uint8_t(w.chars_fg);
  }
  return i;
}

}  // namespace

uint8_t* CompactRow::reserve(size_t size) {
  if (size > capacity_ || size * 2 + 32 < capacity_) {
    data_.reset(size ? new uint8_t[size] : nullptr);
    capacity_ = uint32_t(size);
  }
  size_ = uint32_t(size);
  return data_.get();
}

// Runs and text are laid out in `scratch` (room for a run and the longest text a cell has, for
// every cell) and then copied, so that the row takes exactly what it needs.
void CompactRow::assign(const Row& row, std::vector<uint8_t>& scratch) {
  const Cell* cells = row.cells.data();
  const size_t n = used_cells(row);
  cells_ = uint16_t(n);
  wrapped_ = row.wrapped;
  wide_gap_ = row.wide_gap;
  if (n == 0) {
    runs_ = 0;
    reserve(0);
    return;
  }
  constexpr size_t kMostText = 5;
  if (scratch.size() < n * (kRunBytes + kMostText)) scratch.resize(n * (kRunBytes + kMostText));
  uint8_t* const run_start = scratch.data();
  uint8_t* const text_start = run_start + n * kRunBytes;
  uint8_t* run_out = run_start;
  uint8_t* text_out = text_start;
  bool styled = false;
  Look current = look_of(cells[0]);
  Words current_words = look_words(current);
  size_t from = 0;
  size_t i = 0;
  while (i < n) {
    // Most cells are ASCII in the look of the one before: one tight loop takes them.
    const size_t taken = take_ascii(cells + i, n - i, current_words, text_out);
    i += taken;
    text_out += taken;
    if (i == n) break;
    const Look look = look_of(cells[i]);
    if (look != current) {
      run_out = put_run(run_out, uint16_t(i - from), current);
      styled = styled || current != kDefaultLook;
      current = look;
      current_words = look_words(look);
      from = i;
    }
    text_out = put_cell_text(text_out, cells[i]);
    ++i;
  }
  run_out = put_run(run_out, uint16_t(n - from), current);
  styled = styled || current != kDefaultLook;
  const size_t runs = styled ? size_t(run_out - run_start) / kRunBytes : 0;
  const size_t text = size_t(text_out - text_start);
  runs_ = uint16_t(runs);
  uint8_t* out = reserve(runs * kRunBytes + text);
  if (runs > 0) std::memcpy(out, run_start, runs * kRunBytes);
  if (text > 0) std::memcpy(out + runs * kRunBytes, text_start, text);
}

void CompactRow::decode(uint16_t cols, Row& out) const {
  out.cells.assign(cols, Cell{});
  out.wrapped = wrapped_;
  out.wide_gap = wide_gap_;
  const uint8_t* in = data_.get();
  const uint8_t* text = in + size_t(runs_) * kRunBytes;
  Look look = kDefaultLook;
  size_t run_left = runs_ ? 0 : cells_;
  const size_t n = std::min<size_t>(cells_, cols);
  for (size_t i = 0; i < n; ++i) {
    if (run_left == 0) {
      uint16_t count;
      std::memcpy(&count, in, 2);
      std::memcpy(&look.fg, in + 2, 4);
      std::memcpy(&look.bg, in + 6, 4);
      look.flags = in[10];
      in += kRunBytes;
      run_left = count;
    }
    --run_left;
    Cell& cell = out.cells[i];
    cell.fg = std::bit_cast<Color>(look.fg);
    cell.bg = std::bit_cast<Color>(look.bg);
    cell.flags = look.flags;
    if (*text == kBareSpacer) {
      ++text;
      cell.ch = 0;
      cell.flags |= kWideSpacer;
    } else if (*text >= kHalfMarker) {
      cell.flags |= uint8_t((*text++ & 0x03) << 2);
      text = get_utf8(text, cell.ch);
    } else {
      text = get_utf8(text, cell.ch);
    }
  }
}

void History::push(const Row& row, WorkCount& work) {
  rows_.emplace_back().assign(row, scratch_);
  heap_bytes_ += rows_.back().heap_bytes();
  work.cells += rows_.back().cells();
}

void History::push(CompactRow&& row) {
  heap_bytes_ += row.heap_bytes();
  rows_.push_back(std::move(row));
}

void History::replace_oldest(const Row& row, WorkCount& work) {
  CompactRow reused = std::move(rows_.front());
  rows_.pop_front();
  heap_bytes_ -= reused.heap_bytes();
  reused.assign(row, scratch_);
  work.cells += reused.cells();
  push(std::move(reused));
}

void History::pop_newest(uint16_t cols, Row& out) {
  rows_.back().decode(cols, out);
  heap_bytes_ -= rows_.back().heap_bytes();
  rows_.pop_back();
}

void History::drop_oldest(size_t n) {
  n = std::min(n, rows_.size());
  for (size_t i = 0; i < n; ++i) heap_bytes_ -= rows_[i].heap_bytes();
  rows_.erase(rows_.begin(), rows_.begin() + long(n));
}

void History::clear() {
  rows_.clear();
  rows_.shrink_to_fit();
  heap_bytes_ = 0;
}

size_t History::bytes() const {
  return sizeof(History) + rows_.size() * sizeof(CompactRow) + heap_bytes_;
}

}  // namespace wexl::term
