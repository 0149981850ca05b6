#pragma once
// The window's live view of one session, without its drawing: a terminal model fed with the
// session's output in stream-offset order, rebuilt from a fetched tail after a gap, the grid
// size the session's pseudo-terminal must have, and the path of input and replies back to the
// session. The pane is an Entity<TerminalPaneView>; its redraw is the entity's notify. Everything
// here runs on the UI thread; only the model is shared, behind its own lock.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "proto/ids.h"
#include "term/parser.h"
#include "ui/kit/element.h"
#include "ui/kit/entity.h"
#include "ui/kit/focus.h"
#include "ui/kit/window_core.h"
#include "ui/pane/pane_rows.h"
#include "ui/pane/pane_terminal.h"
#include "ui/pane/terminal_io.h"
#include "ui/theme/theme.h"

namespace wexl::ui {

// Output held back while a pane resyncs, with the stream offset just past its last byte.
struct PendingChunk {
  std::vector<uint8_t> bytes;
  uint64_t end_offset = 0;
};

// What the creator hands a new pane.
struct PaneSettings {
  float font_size = 13.0f;
  Theme theme;
  uint16_t cols = 120;
  uint16_t rows = 36;
  // Whether cols and rows are the grid the window gives the pane rather than a guess made
  // before the pane was first drawn.
  bool grid_fitted = false;
};

// At most this much of the newest output is held while a pane resyncs.
inline constexpr size_t kResyncHoldLimit = 0x80000;
inline constexpr float kMinPaneFontSize = 9.0f;
inline constexpr float kMaxPaneFontSize = 28.0f;
// The smallest grid a pane asks its session for.
inline constexpr uint16_t kMinGridCols = 20;
inline constexpr uint16_t kMinGridRows = 5;

class TerminalPaneView {
 public:
  using Cx = Context<TerminalPaneView>;

  // The model starts at max(cols, 2) by max(rows, 1); `cols` and `rows` are kept as given.
  TerminalPaneView(SessionId session_id, std::string label, TerminalIoQueue io,
                   const PaneSettings& settings);

  // Applies the part of a chunk that is new to the pane. True exactly when the chunk starts past
  // what the pane has applied: nothing is applied and the pane is left resyncing. A chunk with
  // end offset 0 is unaddressed and applied whole. While resyncing, the chunk is held instead.
  bool push_bytes_at_offset(std::span<const uint8_t> bytes, uint64_t end_offset, Cx& cx);
  // Rebuilds the model at the current grid from a tail ending at `end_offset`, then replays the
  // held output. A tail that does not reach back to the stream's start is read from its first
  // line boundary on, since it may begin inside an escape sequence or a character. Replayed
  // output is not answered: only live output gets the terminal's replies. True when another
  // resync is needed: the held output does not continue the tail, or output was lost meanwhile.
  bool reset_with_tail(std::span<const uint8_t> tail, uint64_t end_offset, Cx& cx);
  // Sizes the grid (at least 20 by 5) and tells the session when the size changed.
  void resize_grid(uint16_t cols, uint16_t rows, Cx& cx);
  // Sends keys or a paste to the session, preceded by a size change the queue refused before.
  void send_input(std::vector<uint8_t> bytes);
  // The pane's element tree for this frame: first sizes the grid to the pane's box of the last
  // layout (telling the session when it changed), then draws the visible screen with the pane's
  // key, press and wheel listeners attached. The layout tells the pane its new box.
  Element render(WindowCore& window, Cx& cx);
  // Where the layout put the pane: fits the grid to that box; true when the grid changed.
  bool place(const Rect& box, Cx& cx);
  // Output of the session was lost on its way to the pane while a resync was in flight: the
  // tail being fetched may end before what was lost and nothing would fetch it again, so the
  // resync takes one more round.
  void note_output_lost() {
    if (resyncing) output_lost_ = true;
  }
  // Drops the output held for a resync that ended without a tail.
  void discard_held_output();
  // Whether the grid was sized to the window at least once. Until then `cols` and `rows` are
  // the creator's guess, which must not reach the session.
  bool grid_fitted() const { return grid_fitted_; }
  // Runs `task` on the UI thread after the frame that first sizes the grid to the window (at
  // once, posted, when that has happened already). One task waits at most; a later one
  // replaces it.
  void after_first_fit(std::function<void()> task, Cx& cx);

  const SessionId& session_id() const { return session_id_; }
  const std::string& label() const { return label_; }
  const FocusHandle& focus_handle() const { return focus_handle_; }
  // The model, shared with whoever draws or scrolls it.
  const std::shared_ptr<PaneTerminal>& terminal() const { return term_; }
  uint16_t cols() const { return cols_; }
  uint16_t rows() const { return rows_; }
  // The stream offset just past the last byte applied; none until the pane learns one.
  std::optional<uint64_t> applied_offset() const { return applied_offset_; }
  // Whether any output was applied since creation or the last reset; until then the pane
  // shows its label.
  bool has_output() const { return has_output_; }
  const std::deque<PendingChunk>& pending() const { return pending_; }
  // The rows drawn last, read again from the model only where it changed.
  const PaneRowCache& row_cache() const { return row_cache_; }
  // Bytes offered while resyncing, dropped ones included (saturating).
  uint64_t queued_bytes() const { return queued_bytes_; }

  // Written by the controller and the views directly.
  Theme theme;
  float font_size;
  float scroll_remainder = 0.0f;  // wheel movement not yet turned into whole lines
  bool resyncing = false;         // output is held until a tail has been applied
  bool resize_owed = false;       // the queue refused the last size change
  bool is_focused_pane = true;
  bool in_split = false;

 private:
  enum class Applied { stale, gap, applied };

  // Resizes the grid to what fits the box at the font size; true when it changed.
  bool fit_box(Cx& cx);

  std::shared_ptr<PaneTerminal> new_model() const;
  Element render_content(WindowCore& window, Cx& cx);
  // Steps shared by live output and replay: skips what was applied, refuses a gap, feeds the
  // rest and advances the offset. Does not redraw.
  Applied apply_at_offset(std::span<const uint8_t> bytes, uint64_t end_offset, bool replayed);
  void feed(std::span<const uint8_t> bytes, bool replayed);
  void note_fitted(Cx& cx);
  void hold(std::span<const uint8_t> bytes, uint64_t end_offset);
  bool queue(Request request) const;

  TerminalIoQueue io_;
  std::string label_;
  term::Parser parser_;  // owned by the pane, outside the model's lock
  std::deque<PendingChunk> pending_;
  size_t held_bytes_ = 0;  // bytes in pending_, at most kResyncHoldLimit
  bool output_lost_ = false;  // output was lost during the resync in flight
  FocusHandle focus_handle_;
  SessionId session_id_;
  std::shared_ptr<PaneTerminal> term_;
  PaneRowCache row_cache_;  // of term_; emptied with it
  std::optional<uint64_t> applied_offset_;
  uint64_t queued_bytes_ = 0;
  uint16_t cols_;
  uint16_t rows_;
  std::optional<Size> box_;  // where the last layout put the pane
  bool has_output_ = false;
  bool grid_fitted_ = false;
  std::function<void()> after_first_fit_;
};

}  // namespace wexl::ui
