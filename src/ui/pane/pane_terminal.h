#pragma once
// The terminal model of one pane behind its own mutex. The pane, its drawing and its input
// listeners share it; each holds the lock only while it feeds, resizes or reads the model.

#include <cstdint>
#include <mutex>
#include <utility>

#include "term/terminal.h"

namespace wexl::ui {

// Lines of history every pane keeps.
inline constexpr size_t kPaneScrollbackLines = 10000;

class PaneTerminal {
 public:
  // A model of max(cols, 2) by max(rows, 1) with the pane's configuration; `reply` receives
  // what the model writes back to the session while it is fed live output.
  PaneTerminal(uint16_t cols, uint16_t rows, term::ReplyFn reply);
  PaneTerminal(const PaneTerminal&) = delete;
  PaneTerminal& operator=(const PaneTerminal&) = delete;

  // Runs `f(terminal)` with the lock held. `f` must not lock anything else that could wait; the
  // reply listener it may trigger only puts into the non-blocking input queue.
  template <typename F>
  decltype(auto) with(F&& f) {
    std::lock_guard<std::mutex> lock(mu_);
    return std::forward<F>(f)(terminal_);
  }
  // The same, for output that is replayed rather than live (a tail and the output held while it
  // was fetched): whatever the model answers is dropped. Those queries were asked long ago and
  // either answered then or not at all; answering now would type into the session's input.
  template <typename F>
  decltype(auto) replaying(F&& f) {
    std::lock_guard<std::mutex> lock(mu_);
    replaying_ = true;
    struct Live {
      bool& flag;
      ~Live() { flag = false; }
    } live{replaying_};
    return std::forward<F>(f)(terminal_);
  }
  template <typename F>
  decltype(auto) with(F&& f) const {
    std::lock_guard<std::mutex> lock(mu_);
    return std::forward<F>(f)(static_cast<const term::Terminal&>(terminal_));
  }

 private:
  // Guards terminal_ and replaying_; the only lock of this model, taken last.
  mutable std::mutex mu_;
  bool replaying_ = false;  // the model's replies are dropped while set
  term::Terminal terminal_;
};

}  // namespace wexl::ui
