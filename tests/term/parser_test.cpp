#include "term/parser.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

namespace wexl::term {
namespace {

// Writes every action as text: P(c) print, X(b) execute, C(params|inter|final), E(inter|final).
class Recorder : public Performer {
 public:
  void print(char32_t c) override { log += fmt::format("P({:X})", uint32_t(c)); }
  void execute(uint8_t b) override { log += fmt::format("X({:02X})", b); }
  void csi_dispatch(const Params& p, std::string_view inter, char final) override {
    std::string params;
    for (size_t i = 0; i < p.size(); ++i) {
      if (i) params += ';';
      auto g = p.group(i);
      for (size_t j = 0; j < g.size(); ++j) params += fmt::format("{}{}", j ? ":" : "", g[j]);
    }
    log += fmt::format("C({}|{}|{})", params, inter, final);
  }
  void esc_dispatch(std::string_view inter, char final) override {
    log += fmt::format("E({}|{})", inter, final);
  }
  std::string log;
};

struct Case {
  std::string input;
  std::string actions;
};

// clang-format off
const Case kCases[] = {
    // printing and UTF-8
    {"ab", "P(61)P(62)"},
    {"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80", "P(E9)P(4E2D)P(1F600)"},
    {"\xff", "P(FFFD)"},
    {"\xc0\xaf", "P(FFFD)P(FFFD)"},                  // overlong lead bytes
    {"\xe4\xb8" "a", "P(FFFD)P(61)"},                 // cut short by ASCII
    {"\xed\xa0\x80", "P(FFFD)P(FFFD)P(FFFD)"},        // a surrogate
    {"\xe4\xb8\r", "P(FFFD)X(0D)"},                   // cut short by a control
    {"\xe4\xb8\x1b[m", "P(FFFD)C(||m)"},               // cut short by an escape
    {"\x7f" "a", "P(61)"},
    // controls
    {"\r\n\t\x07", "X(0D)X(0A)X(09)X(07)"},
    // escape sequences
    {"\x1b" "7\x1b" "8", "E(|7)E(|8)"},
    {"\x1b(0\x1b)B", "E((|0)E()|B)"},
    {"\x1b#8", "E(#|8)"},
    {"\x1b\x1b" "c", "E(|c)"},                        // a new ESC starts over
    // CSI parameters, private markers, intermediates, sub-parameters
    {"\x1b[m", "C(||m)"},
    {"\x1b[1;31m", "C(1;31||m)"},
    {"\x1b[;5H", "C(0;5||H)"},
    {"\x1b[5;H", "C(5;0||H)"},
    {"\x1b[?1049h", "C(1049|?|h)"},
    {"\x1b[>c", "C(|>|c)"},
    {"\x1b[?2004$p", "C(2004|?$|p)"},
    {"\x1b[!p", "C(|!|p)"},
    {"\x1b[38:2::255:128:0m", "C(38:2:0:255:128:0||m)"},
    {"\x1b[38:5:196;1m", "C(38:5:196;1||m)"},
    {"\x1b[4:m", "C(4:0||m)"},
    {"\x1b[99999A", "C(65535||A)"},                   // values saturate
    {"\x1b[1\r2A", "X(0D)C(12||A)"},                  // C0 inside CSI is executed
    {"\x1b[1?2A" "b", "P(62)"},                       // marker after a parameter: ignored
    {"\x1b[1 2A" "b", "P(62)"},                       // parameter after an intermediate
    {"\x1b[1\x18" "A", "X(18)P(41)"},                 // CAN cancels
    {"\x1b[1\x1b[2A", "C(2||A)"},                     // ESC restarts
    {"\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25;26;27;28;29;30;"
     "31;32;33m" "x",
     "P(78)"},                                        // too many parameters: dropped
    {"\x1b[1$$$p" "x", "P(78)"},                      // too many intermediates: dropped
    // strings are swallowed whole, whatever they hold
    {"\x1b]0;title \xe4\xb8\xad\x07" "a", "P(61)"},
    {"\x1b]2;t\x1b\\" "a", "E(|\\)P(61)"},
    {"\x1bP1$r0m\x1b\\" "a", "E(|\\)P(61)"},
    {"\x1bPq#0;2;0;0;0~-\x07" "zz\x1b\\", "E(|\\)"},  // BEL does not end a DCS
    {"\x1b_Gf=24\x1b\\" "a", "E(|\\)P(61)"},
    {"\x1b^pm\x18" "a", "X(18)P(61)"},
};
// clang-format on

TEST(Parser, TurnsBytesIntoActions) {
  for (const Case& c : kCases) {
    Parser parser;
    Recorder rec;
    parser.advance(rec, c.input);
    EXPECT_EQ(rec.log, c.actions) << fmt::format("{:?}", c.input);
    EXPECT_EQ(parser.state(), Parser::State::ground)
        << fmt::format("{:?}", c.input) << " (strings and sequences end in the ground state)";
  }
}

TEST(Parser, AnySplitIntoChunksGivesTheSameActions) {
  for (const Case& c : kCases) {
    // Every single cut point, and every byte on its own.
    for (size_t cut = 1; cut < c.input.size(); ++cut) {
      Parser parser;
      Recorder rec;
      parser.advance(rec, std::string_view(c.input).substr(0, cut));
      parser.advance(rec, std::string_view(c.input).substr(cut));
      EXPECT_EQ(rec.log, c.actions) << fmt::format("{:?} cut at {}", c.input, cut);
    }
    Parser parser;
    Recorder rec;
    for (char b : c.input) parser.advance(rec, std::string_view(&b, 1));
    EXPECT_EQ(rec.log, c.actions) << fmt::format("{:?} byte by byte", c.input);
  }
}

TEST(Parser, UnterminatedStringKeepsSwallowingAcrossChunks) {
  Parser parser;
  Recorder rec;
  parser.advance(rec, "\x1b]8;;http://example.com/");
  parser.advance(rec, std::string(10000, 'x'));
  EXPECT_EQ(parser.state(), Parser::State::osc_string);
  parser.advance(rec, "\x07ok");
  EXPECT_EQ(rec.log, "P(6F)P(6B)");
}

}  // namespace
}  // namespace wexl::term
