// Values the user gave, quoted back in errors by the real executable: the command line's own
// refusals show them escaped and cut, and the daemon's errors cut them, so no typed byte drives
// the terminal and no pasted page makes a page-long error.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_tree.h"
#include "daemon_cli_fixture.h"
#include "proto/json_value.h"
#include "proto/text.h"
#include "proto/utf8.h"
#include "support/raw_socket.h"
#include "support/temp_dir.h"

namespace wexl::testing {
namespace {

// What in `shown` would act on a terminal or reorder its line: a control character other than
// the screen's own line feeds, a C1 character, a bidi or other format character, a line or
// paragraph separator, or bytes that are no UTF-8. Empty when there is nothing.
std::string raw_fault(std::string_view shown) {
  if (!is_valid_utf8(shown)) return "invalid UTF-8";
  for (size_t i = 0; i < shown.size();) {
    char32_t c = text::next_char(shown, i);
    if (c == '\n') continue;
    if (text::is_control(c) || text::is_format_char(c) || c == 0x2028 || c == 0x2029) {
      return fmt::format("U+{:04X} at byte {}", static_cast<uint32_t>(c), i);
    }
  }
  return "";
}

// The message of a JSON error envelope, or empty.
std::string envelope_message(const std::string& out) {
  auto value = json::from_json<json::Value>(out);
  if (!value) return "";
  for (const auto& member : value->members) {
    if (member.name != "error") continue;
    for (const auto& field : member.value.members) {
      if (field.name == "message") return field.value.string;
    }
  }
  return "";
}

struct Hostile {
  const char* name;
  std::string value;
  std::string shown;  // what the refusal must show in its place
};

const std::vector<Hostile>& hostile_values() {
  static const std::vector<Hostile> values = {
      {"title sequence", "A\x1b]0;x\aB", "A\\u{1b}]0;x\\u{7}B"},
      {"bell", "A\aB", "A\\u{7}B"},
      {"line breaks", "A\r\nB", "A\\r\\nB"},
      // Octal escapes end after three digits, so the letters after them stay letters.
      {"C1 CSI", "A\302\23331mB", "A\\u{9b}31mB"},
      {"right-to-left override", "A\u202EB", "A\\u{202e}B"},
      {"invalid UTF-8", "A\377\376B", "A\uFFFD\uFFFDB"},
      {"all of them", "A\x1b[31m\a\r\n\302\233\u202E\377B",
       "A\\u{1b}[31m\\u{7}\\r\\n\\u{9b}\\u{202e}\uFFFDB"},
      {"3,000 characters", std::string(3000, 'a'), std::string(100, 'a') + "\u2026"},
      {"3,000 escape characters", std::string(3000, '\x1b'), "\\u{1b}\\u{1b}\u2026"},
  };
  return values;
}

using Args = std::vector<std::string>;

struct ParseCase {
  const char* name;
  Args (*args)(const std::string& value);
  bool quotes = true;  // whether the refusal quotes the value at all
  long lines = 5;      // the screen's own line feeds
};

// Every way the parser refuses a word: typed values, unexpected words, unknown subcommands.
const ParseCase kParseCases[] = {
    {"session id",
     [](const std::string& v) {
       return Args{"session", "show", v};
     }},
    {"session close",
     [](const std::string& v) {
       return Args{"session", "close", v};
     }},
    {"message id",
     [](const std::string& v) {
       return Args{"mail", "ack", v};
     }},
    {"unexpected argument",
     [](const std::string& v) {
       return Args{"session", "ls", v};
     }},
    {"unexpected option",
     [](const std::string& v) {
       return Args{"session", "write", "ses_01ABC", "--zz" + v};
     }},
    {"count",
     [](const std::string& v) {
       return Args{"read", "ses_01ABC", "--tail", "12" + v};
     }},
    {"size",
     [](const std::string& v) {
       return Args{"session", "resize", "ses_01ABC", "--rows", "1", "--cols", "1" + v};
     }},
    {"unrecognized subcommand", [](const std::string& v) { return Args{"zz" + v}; }},
    {"unrecognized subcommand of a group",
     [](const std::string& v) {
       return Args{"host", "zz" + v};
     }},
    {"help of a subcommand",
     [](const std::string& v) {
       return Args{"help", "zz" + v};
     }},
    {"help option",
     [](const std::string& v) {
       return Args{"help", "-" + v};
     }},
    {"parent",
     [](const std::string& v) {
       return Args{"agent", "new", "--cwd", "/", "--model-account", "m", "--parent", v};
     }},
    {"attached parent",
     [](const std::string& v) {
       return Args{"term", "new", "--cwd", "/", "--parent=" + v};
     }},
    {"value of a flag",
     [](const std::string& v) {
       return Args{"session", "ls", "--tree=" + v};
     }},
    {"word list",
     [](const std::string& v) {
       return Args{"host", "add", "x", "--preset", v};
     },
     true, 6},
    {"missing value",
     [](const std::string& v) {
       return Args{"folder", "new", "--name", "-z" + v};
     },
     false},
};

// The screen of a command line the parser refuses.
std::string refusal(const Args& args) {
  auto parsed = cli::parse_command_line(args);
  EXPECT_FALSE(parsed.has_value());
  return parsed ? std::string() : parsed.error().text;
}

// The checks of one refusal screen (`json`: the message of an envelope, the screen trimmed).
void expect_safe_screen(const ParseCase& c, const Hostile& hostile, const std::string& screen,
                        bool json) {
  EXPECT_TRUE(screen.starts_with("error: ")) << screen;
  EXPECT_EQ(raw_fault(screen), "") << screen;
  // The screen's own lines only: the error, the usage line, the pointer to --help.
  long lines = std::count(screen.begin(), screen.end(), '\n');
  EXPECT_EQ(lines, json ? c.lines - 1 : c.lines) << screen;
  if (c.quotes) {
    EXPECT_NE(screen.find(hostile.shown), std::string::npos) << screen;
  }
  EXPECT_LT(screen.size(), 400u) << screen;
}

TEST(QuotedValues, EveryRefusalOfTheParserShowsTheValueEscapedAndCut) {
  for (const auto& c : kParseCases) {
    for (const auto& hostile : hostile_values()) {
      SCOPED_TRACE(fmt::format("{} with {}", c.name, hostile.name));
      auto parsed = cli::parse_command_line(c.args(hostile.value));
      ASSERT_FALSE(parsed.has_value());
      EXPECT_TRUE(parsed.error().is_error());
      expect_safe_screen(c, hostile, parsed.error().text, false);
    }
  }
}

class QuotedValuesOfTheExecutable : public ::testing::Test {
 protected:
  WexlRun wexl(const Args& args) {
    return run_wexl(args, {{"WEXL_HOME", (home_.path() / "home").string()},
                           {"WEXL_SESSION_ID", std::nullopt},
                           {"WEXL_LOG", std::nullopt}});
  }

  TempDir home_;
};

// What reaches the terminal: standard error of the real executable, and with --json the
// envelope, which carries the same text (escaped and cut) as its message.
TEST_F(QuotedValuesOfTheExecutable, NothingTypedReachesStandardErrorRawOrWhole) {
  const std::vector<Hostile>& values = hostile_values();
  const Hostile* tried[] = {&values[6], &values[8]};  // every kind at once, and a long one
  for (const auto& c : kParseCases) {
    for (const Hostile* hostile : tried) {
      SCOPED_TRACE(fmt::format("{} with {}", c.name, hostile->name));
      Args args = c.args(hostile->value);
      WexlRun run = wexl(args);
      EXPECT_EQ(run.exit_code, 2);
      EXPECT_TRUE(run.out.empty());
      expect_safe_screen(c, *hostile, run.err, false);

      if (hostile != &values[8]) continue;  // the envelope carries the same text: one is enough
      args.insert(args.begin(), "--json");
      WexlRun json = wexl(args);
      EXPECT_EQ(json.exit_code, 1);
      EXPECT_EQ(raw_fault(json.out), "") << json.out;
      expect_safe_screen(c, *hostile, envelope_message(json.out), true);
      EXPECT_LT(json.out.size(), 500u) << json.out;
    }
  }
}

// A number too large for its option is named in the reason only when it shows whole; a long one
// is quoted once, cut.
TEST(QuotedValues, AnOverlongNumberIsQuotedOnceCut) {
  std::string screen =
      refusal({"session", "resize", "ses_01ABC", "--rows", "1", "--cols", std::string(3000, '9')});
  EXPECT_NE(screen.find("invalid value '" + std::string(120, '9') +
                        "\u2026' for '--cols <COLS>': the number is not in 0..=65535\n"),
            std::string::npos)
      << screen;
  EXPECT_LT(screen.size(), 400u);
  EXPECT_NE(refusal({"read", "ses_01ABC", "--tail", "99999999999999999999"})
                .find("'99999999999999999999' for '--tail <TAIL>': 99999999999999999999 is not in "
                      "0..=18446744073709551615\n"),
            std::string::npos);
}

// A word shown otherwise than typed gets no tip: typed back, the shown form would be another word.
TEST(QuotedValues, TipsAreGivenOnlyForWordsShownAsTyped) {
  std::string plain = refusal({"session", "write", "ses_01ABC", "--zz"});
  EXPECT_NE(plain.find("tip: to pass '--zz' as a value, use '-- --zz'"), std::string::npos)
      << plain;
  std::string escaped = refusal({"session", "write", "ses_01ABC", "--z\x1bz"});
  EXPECT_NE(escaped.find("unexpected argument '--z\\u{1b}z' found"), std::string::npos) << escaped;
  EXPECT_EQ(escaped.find("tip:"), std::string::npos) << escaped;
  std::string long_value = refusal({"folder", "new", "--name", "-z" + std::string(3000, 'a')});
  EXPECT_EQ(long_value.find("tip:"), std::string::npos) << long_value;
  std::string short_value = refusal({"folder", "new", "--name", "-z"});
  EXPECT_NE(short_value.find("tip: to pass '-z' as the value, use '--name=-z'"), std::string::npos)
      << short_value;
}

// A quoted value reads as its line in a listing does: an emoji's joiner, a flag's tags and a
// heart's selector stay with their neighbours; what draws nothing alone is escaped in both.
TEST(QuotedValues, AQuotedValueShowsAsTheLineShowsIt) {
  const std::string coder = "\U0001F469\u200D\U0001F4BB";
  EXPECT_NE(refusal({"session", "show", coder}).find("invalid value '" + coder + "'"),
            std::string::npos)
      << refusal({"session", "show", coder});
  for (const std::string& value : std::vector<std::string>{
           coder, "\u2764\uFE0F\u200D\U0001F525", "\U0001F1EF\U0001F1F5\u0915\u094D\u200D\u0937",
           "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F", "snap\uFE0F6",
           "de\u034Fploy\u3164", "sn\u200Dap6"}) {
    SCOPED_TRACE(value);
    std::string screen = refusal({"session", "show", value});
    EXPECT_NE(screen.find("'" + text::escape_for_line(value) + "'"), std::string::npos) << screen;
  }
}

struct DaemonCase {
  const char* name;
  std::vector<std::string> args;
};

// Errors of the daemon (and of the commands that run in the command line itself) that quote a
// value the user gave: each is short, with the value cut.
class QuotedValuesOfTheDaemon : public DaemonCli {};

TEST_F(QuotedValuesOfTheDaemon, ErrorsQuotingALongValueAreShort) {
  const std::string a1000(1000, 'a');
  const std::vector<DaemonCase> cases = {
      {"host alias with a blank", {"host", "add", "x y" + a1000}},
      {"host alias of a connector",
       {"host", "add", "x y" + a1000, "--preset", "custom", "--exec-cmd", "cat", "--attach-cmd",
        "cat"}},
      {"container name", {"host", "add", "c", "--preset", "docker", "--target-arg", "x y" + a1000}},
      {"login of an unknown account", {"account", "login", "zz" + a1000}},
      {"unknown target", {"host", "show", a1000}},
      {"unknown target to start", {"host", "up", a1000}},
      {"unknown folder", {"folder", "rm", a1000}},
      {"unknown model account", {"agent", "new", "--cwd", "/", "--model-account", a1000}},
      {"missing working directory", {"term", "new", "--cwd", "/no-such-" + a1000}},
      {"unknown recipient", {"mail", "send", "--from", "ses_01ABC", "--to", a1000, "hi"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto args = c.args;
    WexlRun human = wexl(args);
    EXPECT_EQ(human.exit_code, 1) << human.err;
    EXPECT_TRUE(human.err.starts_with("error: ")) << human.err;
    EXPECT_NE(human.err.find("\u2026"), std::string::npos) << human.err;
    EXPECT_LT(human.err.size(), 400u) << human.err;

    args.insert(args.begin(), "--json");
    WexlRun json = wexl(args);
    EXPECT_EQ(json.exit_code, 1);
    std::string message = envelope_message(json.out);
    EXPECT_NE(message.find("\u2026"), std::string::npos) << json.out;
    EXPECT_LT(json.out.size(), 500u) << json.out;
  }
}

// A request the command line never sends: an unknown operation name of 100,000 characters is
// quoted back cut.
TEST_F(QuotedValuesOfTheDaemon, TheWireQuotesAnUnknownOperationCut) {
  ASSERT_TRUE(call({"host", "ls"}).ok);
  RawSocket socket(home_.root() / "reviv.sock");
  ASSERT_TRUE(socket.valid());
  std::string op(100000, 'q');
  ASSERT_TRUE(socket.send(R"({"schema_version":1,"request_id":7,"idempotency_key":null,)"
                          R"("request":{"op":")" +
                          op + "\"}}\n"));
  auto line = socket.read_line();
  ASSERT_TRUE(line.has_value());
  EXPECT_NE(line->find(std::string(120, 'q') + "\u2026"), std::string::npos)
      << line->substr(0, 400);
  EXPECT_LT(line->size(), 1000u) << line->substr(0, 400);
}

}  // namespace
}  // namespace wexl::testing
