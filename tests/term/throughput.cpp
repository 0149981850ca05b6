// Measures how many megabytes per second of terminal output the model takes: a mix of
// coloured text, wide and accented characters, cursor addressing, erasing and scrolling, fed
// in 64 KiB chunks as a pane receives them; then how long a large screen takes to swallow
// short sequences that ask for a lot of work. Prints the figures; asserts nothing.
#include <fmt/format.h>

#include <chrono>
#include <string>

#include "term/parser.h"
#include "term/terminal.h"

namespace {

std::string mixed_output(size_t at_least) {
  std::string out;
  unsigned i = 0;
  while (out.size() < at_least) {
    ++i;
    out += fmt::format("\x1b[32mwexl pane #{}\x1b[0m \xe2\x80\x94 /workspace/repo-{}\r\n", i % 20,
                       i % 20);
    out += fmt::format(
        "\x1b[1;38;5;{}mbuild\x1b[0m step {} of 400: compiling src/term/grid.cpp "
        "with -O2 \x1b[38;2;{};{};200m[{}%]\x1b[m\r\n",
        i % 256, i % 400, i % 256, (i * 7) % 256, i % 100);
    out +=
        "caf\xc3\xa9 na\xc3\xafve \xe4\xb8\xad\xe6\x96\x87 \xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf "
        "plain ascii text that fills most of the line as logs do\r\n";
    if (i % 8 == 0) {
      // A status line redrawn in place, as progress bars and prompts do.
      out += fmt::format("\x1b[s\x1b[1;1H\x1b[7m status {:>6} \x1b[27m\x1b[K\x1b[u", i);
    }
    if (i % 32 == 0) {
      // A full-screen program's repaint with a scroll region.
      out += "\x1b[?1049h\x1b[H\x1b[2J\x1b[2;30r";
      for (int l = 0; l < 30; ++l) out += fmt::format("\x1b[{};1H~\x1b[K line {}", l + 1, l);
      out += "\x1b[5;1H\x1b[3L\x1b[10;1H\x1b[2M\x1b[r\x1b[?1049l";
    }
  }
  return out;
}

double megabytes_per_second(const std::string& data) {
  wexl::term::Terminal term(120, 36);
  wexl::term::Parser parser;
  constexpr size_t kChunk = 64 * 1024;
  const auto start = std::chrono::steady_clock::now();
  for (size_t at = 0; at < data.size(); at += kChunk) {
    parser.advance(term, std::string_view(data).substr(at, kChunk));
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return double(data.size()) / 1e6 / took.count();
}

// Seconds a 500x200 model with a full history takes to take `count` copies of `unit`.
double seconds_for(std::string_view unit, size_t count) {
  wexl::term::Terminal term(500, 200);
  wexl::term::Parser parser;
  std::string history;
  for (int i = 0; i < 10200; ++i) history += fmt::format("history line {}\r\n", i);
  parser.advance(term, history);
  std::string data;
  for (size_t i = 0; i < count; ++i) data += unit;
  const auto start = std::chrono::steady_clock::now();
  parser.advance(term, data);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

// Milliseconds a 120x36 model with a full history of long lines takes to be resized narrower
// and back, re-wrapping every line each time.
double resize_milliseconds() {
  wexl::term::Terminal term(120, 36);
  wexl::term::Parser parser;
  std::string lines;
  for (int i = 0; i < 10100; ++i) {
    lines += fmt::format("{:>5} a log line long enough to wrap at a narrow width {}\r\n", i,
                         std::string(size_t(i % 90), '.'));
  }
  parser.advance(term, lines);
  double best = 1e9;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    term.resize(80, 30);
    term.resize(120, 36);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count() / 2);
  }
  return best;
}

void print_hostile() {
  struct Pattern {
    const char* name;
    std::string_view unit;
    size_t count;
  };
  const Pattern patterns[] = {
      {"repeat (x CSI 65535 b)", "x\x1b[65535b", 2000},
      {"full reset (ESC c)",
       "\x1b"
       "c",
       1000},
      {"insert lines (CSI 65535 L)", "\x1b[H\x1b[65535L", 1000},
      {"delete lines (CSI 65535 M)", "\x1b[H\x1b[65535M", 1000},
      {"scroll up (CSI 65535 S)", "\x1b[65535S", 1000},
      {"alternate screen (CSI ?1049 h/l)", "\x1b[?1049h\x1b[?1049l", 200},
      {"erase display (CSI 2 J)", "\x1b[2J", 1000},
  };
  fmt::print("hostile sequences at 500x200 with a full history:\n");
  for (const Pattern& p : patterns) {
    fmt::print("  {:34} {:5} KB: {:.3f} s\n", p.name, p.unit.size() * p.count / 1000,
               seconds_for(p.unit, p.count));
  }
}

}  // namespace

int main() {
  const std::string mixed = mixed_output(64 * 1024 * 1024);
  std::string plain;
  while (plain.size() < mixed.size()) {
    plain += "plain ascii text that fills most of the line as logs do, 0123456789 abcdefghij\r\n";
  }
  double best_mixed = 0, best_plain = 0;
  for (int run = 0; run < 3; ++run) {
    best_mixed = std::max(best_mixed, megabytes_per_second(mixed));
    best_plain = std::max(best_plain, megabytes_per_second(plain));
  }
  fmt::print("terminal model throughput, 120x36, best of 3 runs over {} MiB:\n",
             mixed.size() >> 20);
  fmt::print("  mixed text and escape sequences: {:.1f} MB/s\n", best_mixed);
  fmt::print("  plain ASCII lines:               {:.1f} MB/s\n", best_plain);
  fmt::print("  resize with 10000 lines of history: {:.1f} ms\n", resize_milliseconds());
  print_hostile();
}
