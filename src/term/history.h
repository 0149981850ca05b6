#pragma once
// The lines that went off the top of the screen, kept compact: a row keeps only its cells up to
// the last one that is not a default blank, its characters as UTF-8 and its colours and
// attributes as runs, so that a line of text costs about its text rather than a full row of
// cells. A compact row does not know its width: it is read back at the width of its grid.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace wexl::term {

struct Row;
struct WorkCount;

class CompactRow {
 public:
  // Keeps the cells of `row` up to its last one that is not a default blank, and its wrap;
  // `scratch` is room to lay them out in, kept between calls.
  void assign(const Row& row, std::vector<uint8_t>& scratch);
  // The row at `cols` cells: the cells kept, then default blanks.
  void decode(uint16_t cols, Row& out) const;

  // Cells kept: the row's text ends there.
  uint16_t cells() const { return cells_; }
  bool wrapped() const { return wrapped_; }
  // A line of this one row, as a re-wrap keeps it when its text fits.
  void end_line() { wrapped_ = wide_gap_ = false; }
  // Bytes of memory the row holds besides its own fixed size.
  size_t heap_bytes() const { return capacity_; }

 private:
  // Room for `size` bytes of data, reusing what the row has when it is about the right size.
  uint8_t* reserve(size_t size);

  // data_ holds runs_ style runs (count, foreground, background, flags) and then the text.
  std::unique_ptr<uint8_t[]> data_;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
  uint16_t cells_ = 0;
  uint16_t runs_ = 0;  // 0: every cell kept has the default colours and no attributes
  bool wrapped_ = false;
  bool wide_gap_ = false;
};

// The history lines, oldest first. It holds what it is given: the grid keeps it to its limit.
class History {
 public:
  size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  // Line i, 0 being the oldest.
  const CompactRow& at(size_t i) const { return rows_[i]; }
  CompactRow& at(size_t i) { return rows_[i]; }
  const CompactRow& newest() const { return rows_.back(); }

  // Keeps `row` as the newest line.
  void push(const Row& row, WorkCount& work);
  void push(CompactRow&& row);
  // Drops the oldest line and keeps `row` as the newest, reusing the dropped line's memory.
  void replace_oldest(const Row& row, WorkCount& work);
  // Takes the newest line out, read back at `cols` cells.
  void pop_newest(uint16_t cols, Row& out);
  void drop_oldest(size_t n);
  void clear();

  // Bytes the history holds: its lines and what they point to.
  size_t bytes() const;

 private:
  std::deque<CompactRow> rows_;
  size_t heap_bytes_ = 0;  // the sum of the lines' heap_bytes()
  std::vector<uint8_t> scratch_;
};

}  // namespace wexl::term
