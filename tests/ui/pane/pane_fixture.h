/*
 * Builds a TerminalPaneView entity inside a hand-run App and records every request the pane queues
 * for its session. RecordingQueue hands out a TerminalIoQueue callable that either appends the
 * request or, when accept is false, counts a refusal and returns false. The byte helpers turn test
 * strings into the spans and vectors that pushes and requests take. PaneFixture installs a frame
 * callback that counts notifies of its pane, then creates the pane. Tests feed bytes by stream
 * offset through push and reset, and read redraws through redrawn, which runs the foreground
 * executor before it reads and clears the count.
 */
#pragma once
// A pane on the real terminal model inside a hand-driven application, with a recording input
// queue that keeps the window queue's contract: it answers at once, never waits, and can be told
// to refuse.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "term/screen_text.h"
#include "ui/kit/entity.h"
#include "ui/pane/terminal_pane_view.h"

namespace wexl::ui::panetest {

struct RecordingQueue {
  std::vector<Request> queued;  // what was accepted, in order
  int refused = 0;              // how many puts were refused
  bool accept = true;

  // The callable captures this, so the queue must outlive every pane holding it; in PaneFixture,
  // pane is declared after io and so is destroyed first.
  TerminalIoQueue fn() {
    return [this](Request request) {
      if (!accept) {
        ++refused;
        return false;
      }
      queued.push_back(std::move(request));
      return true;
    };
  }
};

// Views the text's bytes without copying, so the span is valid only while the text's storage
// lives.
inline std::span<const uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

inline std::vector<uint8_t> byte_vector(std::string_view text) {
  return {text.begin(), text.end()};
}

inline Request write_of(const SessionId& id, std::string_view text) {
  return request::SessionWrite{id, byte_vector(text)};
}

inline Request resize_of(const SessionId& id, uint16_t cols, uint16_t rows) {
  return request::SessionResize{id, cols, rows};
}

class PaneFixture : public ::testing::Test {
 protected:
  // The callback is installed while pane is still empty, so the pane check covers any frame run
  // before emplace.
  explicit PaneFixture(PaneSettings settings = {}) {
    app.set_frame_callback([this](const std::vector<uint64_t>& notified) {
      for (uint64_t id : notified) {
        if (pane && id == pane->id()) ++redraws;
      }
    });
    pane.emplace(make_pane(settings));
  }

  // Every pane made here shares session and io, so requests from a second pane land in the same
  // queued list.
  Entity<TerminalPaneView> make_pane(const PaneSettings& settings) {
    return Entity<TerminalPaneView>::create(
        app, TerminalPaneView(session, "Shell in /work", io.fn(), settings));
  }

  const TerminalPaneView& view() const { return pane->read(); }

  // Returns what push_bytes_at_offset returns, which the daemon test treats as a gap calling for a
  // resync.
  bool push(std::string_view bytes, uint64_t end_offset) {
    return pane->update([&](TerminalPaneView& p, TerminalPaneView::Cx& cx) {
      return p.push_bytes_at_offset(as_bytes(bytes), end_offset, cx);
    });
  }
  bool reset(std::string_view tail, uint64_t end_offset) {
    return pane->update([&](TerminalPaneView& p, TerminalPaneView::Cx& cx) {
      return p.reset_with_tail(as_bytes(tail), end_offset, cx);
    });
  }
  void resize(uint16_t cols, uint16_t rows) {
    pane->update(
        [&](TerminalPaneView& p, TerminalPaneView::Cx& cx) { p.resize_grid(cols, rows, cx); });
  }
  void start_resync() {
    pane->update([](TerminalPaneView& p, TerminalPaneView::Cx&) { p.resyncing = true; });
  }
  // Whether the pane asked for a redraw since the last call.
  bool redrawn() {
    // Running the foreground executor first lets posted frame requests reach the callback before
    // the count is read.
    fg->run_until_idle();
    bool any = redraws > 0;
    redraws = 0;
    return any;
  }
  std::string screen() const {
    return view().terminal()->with(
        [](const term::Terminal& t) { return term::termtest::screen_text(t); });
  }

  // Declared before app, so both executors exist when app is constructed from them.
  std::shared_ptr<ManualExecutor> fg = std::make_shared<ManualExecutor>();
  std::shared_ptr<BackgroundExecutor> bg = std::make_shared<BackgroundExecutor>();
  App app{fg, bg};
  SessionId session = *SessionId::parse("ses_pane");
  RecordingQueue io;
  int redraws = 0;
  std::optional<Entity<TerminalPaneView>> pane;
};

}  // namespace wexl::ui::panetest
