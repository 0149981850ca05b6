// Reader behaviour that a fixture line cannot show: nesting depth, raw control bytes, bytes
// that are no UTF-8, and very long input.

#include <gtest/gtest.h>

#include <string>

#include "proto/json_codec.h"
#include "tests/proto/json_test_types.h"

namespace wexl {
namespace {

// Gives depth opening brackets followed by as many closing ones, so 3 yields "[[[]]]". Each
// bracket adds one nesting level.
std::string nested_arrays(size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// Collapses any result into "ok" or the error's full text, which carries the "at line L column C"
// suffix that the expected strings compare.
std::string error_of(const auto& result) { return result ? "ok" : result.error().text(); }

// The 128th opening bracket is the one refused, and it sits at column 128 of the single-line
// input.
TEST(JsonDepth, BufferedValuesStopAtTheHundredTwentyEighthBracket) {
  EXPECT_EQ(error_of(json::from_json<json::Value>(nested_arrays(127))), "ok");
  EXPECT_EQ(error_of(json::from_json<json::Value>(nested_arrays(128))),
            "recursion limit exceeded at line 1 column 128");
}

TEST(JsonDepth, TaggedMembersAreBufferedAndCountTheEnclosingObject) {
  // The tagged object is one level, so 126 arrays inside it make 127 and 127 make 128.
  auto with_extra = [](size_t depth) {
    return R"({"kind":"shell","x":)" + nested_arrays(depth) + "}";
  };
  EXPECT_EQ(error_of(json::from_json<testing::Kind>(with_extra(126))), "ok");
  // The prefix {"kind":"shell","x": is 20 characters, so the 127th inner bracket is at column 20 +
  // 127 = 147. With 130 arrays, reading stops at that same bracket.
  EXPECT_EQ(error_of(json::from_json<testing::Kind>(with_extra(127))),
            "recursion limit exceeded at line 1 column 147");
  EXPECT_EQ(error_of(json::from_json<testing::Kind>(with_extra(130))),
            "recursion limit exceeded at line 1 column 147");
}

// zz is no field of Probe, so its 130 levels are passed over without meeting the depth limit that
// a buffered value hits.
TEST(JsonDepth, SkippedMembersAreOnlyScanned) {
  std::string deep = R"({"a":1,"e":"ses_x","zz":)" + nested_arrays(130) + "}";
  EXPECT_EQ(error_of(json::from_json<testing::Probe>(deep)), "ok");
  // Two million open brackets in a skipped member: no stack is spent on them.
  std::string huge = R"({"a":1,"e":"ses_x","zz":)" + std::string(2 << 20, '[');
  auto result = json::from_json<testing::Probe>(huge);
  ASSERT_FALSE(result);
  // The unclosed input fails only at its end, so the message is compared without the position.
  EXPECT_EQ(result.error().message, "EOF while parsing a list");
}

TEST(JsonDepth, TwoMegabytesOfBracketsAsAnyValueFailCleanly) {
  auto result = json::from_json<json::Value>(std::string(2 << 20, '['));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "recursion limit exceeded at line 1 column 128");
}

TEST(JsonStrings, RawControlBytesAndBadUtf8AreRefused) {
  struct Case {
    std::string input;
    std::string error;
  } cases[] = {
      {std::string("\"a\x01\""),
       "control character (\\u0000-\\u001F) found while parsing a string "
       "at line 1 column 3"},
      {std::string("\"a\nb\""),
       "control character (\\u0000-\\u001F) found while parsing a string "
       "at line 2 column 0"},
      {std::string("\"\xff\""), "invalid unicode code point at line 1 column 3"},
      {std::string("\"\xed\xa0\x80\""), "invalid unicode code point at line 1 column 5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(json::from_json<std::string>(c.input)), c.error) << c.input;
  }
  // The escaped form of a control byte is accepted and yields a NUL character.
  EXPECT_EQ(*json::from_json<std::string>("\"\\u0000\""), std::string(1, '\0'));
}

TEST(JsonStrings, FoundTextEscapesQuotesBackslashesAndControls) {
  auto result = json::from_json<uint32_t>(R"("q\"b\\n\nt\u0001")");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, R"(invalid type: string "q\"b\\n\nt\u{1}", expected u32)");
}

TEST(JsonBuffered, ReadingFromAValueGivesNoPosition) {
  json::Value value = *json::from_json<json::Value>(R"({"kind":{"k":1}})");
  // members[0].value is the buffered {"k":1}. Because it is read from a Value, the error text has
  // no line and column.
  auto result = json::from_value<testing::Mode>(value.members[0].value);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(),
            "unknown variant `k`, expected one of `idle`, `running`, "
            "`needs_input`");
  struct Case {
    std::string input;
    std::string error;
  } cases[] = {
      {"{}", "invalid value: map, expected map with a single key"},
      {R"({"idle":null,"running":null})", "invalid value: map, expected map with a single key"},
      {"5", "invalid type: integer `5`, expected string or map"},
      {R"({"idle":1})", "invalid type: integer `1`, expected unit"},
      {R"({"idle":{}})", "ok"},
      {R"({"idle":null})", "ok"},
  };
  // Mode reads from a string, or from a map with exactly one key whose value is null or an empty
  // object. Any other shape names what was found.
  for (const auto& c : cases) {
    auto buffered = *json::from_json<json::Value>(c.input);
    EXPECT_EQ(error_of(json::from_value<testing::Mode>(buffered)), c.error) << c.input;
  }
}

}  // namespace
}  // namespace wexl
