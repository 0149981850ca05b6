/*
 * Exercises BellScanner on byte chunks, checking that it reports a bell for a chunk only when a
 * BEL stands outside an operating system command such as a window title. A command ends at BEL, at
 * ESC backslash or at ESC BEL. The scanner's state carries from one scan to the next, so a title
 * split across reads still hides its closing bell. Each case feeds its chunks to one scanner in
 * order and compares one report per chunk.
 */
#include "daemon/pty/bell_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wexl {
namespace {

// One scanner serves every chunk in turn, so the result shows how state left by one chunk changes
// the report for the next. The result holds one entry per chunk.
std::vector<bool> scan_chunks(const std::vector<std::string>& chunks) {
  BellScanner scanner;
  std::vector<bool> bells;
  for (const auto& chunk : chunks) {
    bells.push_back(
        scanner.scan(std::span(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size())));
  }
  return bells;
}

struct Case {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<bool> bells;
};

// Several bells in one chunk still give a single true. In "ESC BEL ends a command", the ESC BEL
// pair closes the title, so the bell in the next chunk counts.
TEST(BellScannerTest, FindsBellsOutsideOperatingSystemCommands) {
  const Case cases[] = {
      {"lone bell", {"\a"}, {true}},
      {"plain text", {"hello\r\n"}, {false}},
      {"bell in text", {"done\a\r\n"}, {true}},
      {"several bells are one report", {"\a\a\a"}, {true}},
      {"window title ended by BEL", {"\x1b]0;title\a"}, {false}},
      {"window title ended by ST", {"\x1b]2;title\x1b\\"}, {false}},
      {"bell after a title", {"\x1b]0;t\a\a"}, {true}},
      {"bell right after a lone ESC", {"\x1b\a"}, {false}},
      {"bell after an ordinary escape sequence", {"\x1b[1m\a"}, {true}},
      {"title split across chunks", {"\x1b]0;ti", "tle\a"}, {false, false}},
      {"split right after ESC", {"\x1b", "]0;title\a"}, {false, false}},
      {"split inside the ST terminator", {"\x1b]0;title\x1b", "\\\a"}, {false, true}},
      {"ESC BEL ends a command", {"\x1b]0;x\x1b\a", "\a"}, {false, true}},
      {"repeated ESC inside a command", {"\x1b]0;x\x1b\x1b\x1b\\", "\a"}, {false, true}},
      {"ESC then other byte stays in the command", {"\x1b]0;x\x1bq\a", "\a"}, {false, true}},
      {"bell after a finished title in the next chunk", {"\x1b]0;t\a", "\a"}, {false, true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scan_chunks(c.chunks), c.bells) << c.name;
  }
}

// The ESC ] prefix with no terminator leaves the scanner inside the command after the call
// returns.
TEST(BellScannerTest, StateCarriesOverBetweenChunks) {
  BellScanner scanner;
  std::string start = "\x1b]0;";
  scanner.scan(std::span(reinterpret_cast<const uint8_t*>(start.data()), start.size()));
  EXPECT_EQ(scanner.state(), BellScanner::State::command);
}

}  // namespace
}  // namespace wexl
