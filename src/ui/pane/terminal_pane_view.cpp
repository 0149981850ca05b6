#include "ui/pane/terminal_pane_view.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "ui/pane/pty_reply_listener.h"

namespace wexl::ui {

TerminalPaneView::TerminalPaneView(SessionId session_id, std::string label, TerminalIoQueue io,
                                   const PaneSettings& settings)
    : theme(settings.theme),
      font_size(std::clamp(settings.font_size, kMinPaneFontSize, kMaxPaneFontSize)),
      io_(std::move(io)),
      label_(std::move(label)),
      session_id_(std::move(session_id)),
      cols_(settings.cols),
      rows_(settings.rows),
      grid_fitted_(settings.grid_fitted) {
  term_ = new_model();
}

std::shared_ptr<PaneTerminal> TerminalPaneView::new_model() const {
  return std::make_shared<PaneTerminal>(cols_, rows_, PtyReplyListener{io_, session_id_});
}

bool TerminalPaneView::queue(Request request) const { return io_ && io_(std::move(request)); }

void TerminalPaneView::feed(std::span<const uint8_t> bytes, bool replayed) {
  if (bytes.empty()) return;
  auto advance = [&](term::Terminal& t) { parser_.advance(t, bytes); };
  if (replayed) {
    term_->replaying(advance);
  } else {
    term_->with(advance);
  }
  has_output_ = true;
}

TerminalPaneView::Applied TerminalPaneView::apply_at_offset(std::span<const uint8_t> bytes,
                                                            uint64_t end_offset, bool replayed) {
  const uint64_t n = bytes.size();
  // Only an addressed chunk can be checked, and only against an offset the pane knows: offset 0
  // after a reset is a real position (a just re-attached remote stream starts there).
  if (end_offset != 0 && applied_offset_) {
    const uint64_t applied = *applied_offset_;
    if (end_offset <= applied) return Applied::stale;
    const uint64_t start = n > end_offset ? 0 : end_offset - n;
    if (applied < start) return Applied::gap;
    bytes = bytes.subspan(std::min<uint64_t>(applied - start, n));
  }
  feed(bytes, replayed);
  if (end_offset != 0) {
    applied_offset_ = end_offset;  // past the checks above it is ahead of any known offset
  } else if (!applied_offset_) {
    applied_offset_ = n;
  }
  return Applied::applied;
}

void TerminalPaneView::hold(std::span<const uint8_t> bytes, uint64_t end_offset) {
  const uint64_t n = bytes.size();
  const uint64_t room = std::numeric_limits<uint64_t>::max() - queued_bytes_;
  queued_bytes_ += std::min(n, room);
  // The newest output is what continues a tail fetched later, so the oldest is let go first.
  // Trimming a chunk's front keeps its end offset true.
  if (bytes.size() > kResyncHoldLimit) bytes = bytes.last(kResyncHoldLimit);
  pending_.push_back({std::vector<uint8_t>(bytes.begin(), bytes.end()), end_offset});
  held_bytes_ += bytes.size();
  while (held_bytes_ > kResyncHoldLimit) {
    PendingChunk& oldest = pending_.front();
    const size_t excess = held_bytes_ - kResyncHoldLimit;
    if (oldest.bytes.size() <= excess) {
      held_bytes_ -= oldest.bytes.size();
      pending_.pop_front();
    } else {
      oldest.bytes.erase(oldest.bytes.begin(), oldest.bytes.begin() + ptrdiff_t(excess));
      held_bytes_ -= excess;
    }
  }
}

bool TerminalPaneView::push_bytes_at_offset(std::span<const uint8_t> bytes, uint64_t end_offset,
                                            Cx& cx) {
  if (bytes.empty()) return false;
  if (resyncing) {
    hold(bytes, end_offset);
    return false;
  }
  switch (apply_at_offset(bytes, end_offset, false)) {
    case Applied::stale:
      return false;
    case Applied::gap:
      resyncing = true;
      return true;
    case Applied::applied:
      break;
  }
  cx.notify();
  return false;
}

bool TerminalPaneView::reset_with_tail(std::span<const uint8_t> tail, uint64_t end_offset, Cx& cx) {
  term_ = new_model();
  row_cache_ = {};
  parser_ = term::Parser{};
  resyncing = false;
  std::deque<PendingChunk> held = std::move(pending_);
  pending_.clear();
  held_bytes_ = 0;
  queued_bytes_ = 0;
  has_output_ = false;

  // A tail cut out of a longer stream may start inside an escape sequence or a UTF-8
  // character; drawing that fragment would leave junk no live terminal showed.
  if (end_offset > tail.size()) {
    auto newline = std::find(tail.begin(), tail.end(), uint8_t('\n'));
    tail = newline == tail.end() ? tail.last(0) : tail.subspan(size_t(newline - tail.begin()) + 1);
  }
  feed(tail, true);
  applied_offset_ = end_offset;  // also for an empty tail: the stream continues from here

  bool again = false;
  for (const PendingChunk& chunk : held) {
    if (chunk.bytes.empty()) continue;
    if (apply_at_offset(chunk.bytes, chunk.end_offset, true) == Applied::gap) {
      again = true;
      break;
    }
  }
  again = std::exchange(output_lost_, false) || again;
  resyncing = again;
  cx.notify();
  return again;
}

void TerminalPaneView::resize_grid(uint16_t cols, uint16_t rows, Cx& cx) {
  cols = std::max(cols, kMinGridCols);
  rows = std::max(rows, kMinGridRows);
  if (cols == cols_ && rows == rows_) return;
  term_->with([&](term::Terminal& t) { t.resize(cols, rows); });
  cols_ = cols;
  rows_ = rows;
  resize_owed = !queue(request::SessionResize{session_id_, cols, rows});
  cx.notify();
}

void TerminalPaneView::send_input(std::vector<uint8_t> bytes) {
  if (bytes.empty()) return;
  // The bytes may depend on the size, so a refused size change goes first.
  if (resize_owed) resize_owed = !queue(request::SessionResize{session_id_, cols_, rows_});
  (void)queue(request::SessionWrite{session_id_, std::move(bytes)});
}

void TerminalPaneView::after_first_fit(std::function<void()> task, Cx& cx) {
  after_first_fit_ = std::move(task);
  if (grid_fitted_) note_fitted(cx);
}

void TerminalPaneView::note_fitted(Cx& cx) {
  grid_fitted_ = true;
  // Posted: the frame that fits the grid is drawing the pane's owner, which cannot change now.
  if (after_first_fit_) cx.app().foreground()->post(std::exchange(after_first_fit_, {}));
}

void TerminalPaneView::discard_held_output() {
  output_lost_ = false;
  pending_.clear();
  held_bytes_ = 0;
  queued_bytes_ = 0;
}

}  // namespace wexl::ui
