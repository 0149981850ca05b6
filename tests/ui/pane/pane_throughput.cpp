// Measures a pane on its own: how many bytes per second of `cat`-like output it applies through
// push_bytes_at_offset (in the 8 KiB chunks the daemon's reader delivers, each addressed by its
// end offset), and how long one reset from a 64 KiB tail takes. Prints the figures; asserts
// nothing. Run by hand on a release build.

#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <span>
#include <string>

#include "ui/kit/entity.h"
#include "ui/pane/terminal_pane_view.h"

namespace {

using namespace wexl;
using namespace wexl::ui;
using Clock = std::chrono::steady_clock;

// Source-file-like text as a terminal receives it from `cat` (newlines become CR LF), with
// some indentation, long lines that wrap and a few non-ASCII characters.
std::string cat_output(size_t size) {
  std::string out;
  out.reserve(size + 256);
  for (unsigned i = 0; out.size() < size; ++i) {
    switch (i % 6) {
      case 0:
        out += fmt::format("// section {}: caf\xc3\xa9 \xe2\x80\x94 na\xc3\xafve\r\n", i);
        break;
      case 1:
        out += fmt::format("static int value_{} = compute({}, \"text\");\r\n", i, i % 97);
        break;
      case 2:
        out += "    if (value > limit) { return handle_overflow(value, limit); }\r\n";
        break;
      case 3:
        out += std::string(150 + i % 40, 'x') + "\r\n";
        break;
      case 4:
        out += "\r\n";
        break;
      default:
        out += fmt::format("\tfor (size_t k = 0; k < {}; ++k) total += row[k];\r\n", i);
        break;
    }
  }
  out.resize(size);
  return out;
}

std::span<const uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

int main() {
  auto fg = std::make_shared<ManualExecutor>();
  auto bg = std::make_shared<BackgroundExecutor>();
  App app(fg, bg);
  app.set_frame_callback([](const std::vector<uint64_t>&) {});
  size_t queued = 0;
  TerminalIoQueue io = [&queued](Request) {
    ++queued;
    return true;
  };
  auto pane = Entity<TerminalPaneView>::create(
      app,
      TerminalPaneView(*SessionId::parse("ses_bench"), "bench", io, {.cols = 160, .rows = 48}));

  constexpr size_t kFeed = 100u * 1000 * 1000;
  constexpr size_t kChunk = 8192;
  const std::string feed = cat_output(kFeed);
  const auto start = Clock::now();
  pane.update([&](TerminalPaneView& p, TerminalPaneView::Cx& cx) {
    for (size_t at = 0; at < feed.size(); at += kChunk) {
      std::string_view chunk = std::string_view(feed).substr(at, kChunk);
      p.push_bytes_at_offset(bytes_of(chunk), at + chunk.size(), cx);
      if ((at / kChunk) % 64 == 0) fg->run_until_idle();  // frames requested meanwhile
    }
  });
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  fmt::print("apply: {} bytes in {:.3f} s = {:.1f} MB/s ({:.1f} MiB/s)\n", feed.size(), seconds,
             feed.size() / seconds / 1e6, feed.size() / seconds / (1024.0 * 1024.0));

  // Reset from a 64 KiB tail, as after a gap: a new model at the grid, the tail applied.
  const std::string tail = cat_output(64 * 1024);
  constexpr int kResets = 200;
  uint64_t offset = feed.size();
  const auto reset_start = Clock::now();
  for (int i = 0; i < kResets; ++i) {
    offset += tail.size();
    pane.update([&](TerminalPaneView& p, TerminalPaneView::Cx& cx) {
      p.resyncing = true;
      p.reset_with_tail(bytes_of(tail), offset, cx);
    });
  }
  const double reset_seconds = std::chrono::duration<double>(Clock::now() - reset_start).count();
  fmt::print("reset from a 64 KiB tail at 160x48: {:.3f} ms each (mean of {})\n",
             reset_seconds * 1000.0 / kResets, kResets);
  fmt::print("replies queued: {}\n", queued);
  return 0;
}
