// The writer's output: one line, escaped as the wire requires, valid JSON of the same value
// (checked with an independent parser), and the indented layout of the command line.

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "proto/error_json.h"
#include "proto/json_codec.h"
#include "tests/proto/json_test_types.h"

namespace wexl {
namespace {

TEST(JsonWriter, EscapesAndKeepsEveryValueOnOneLine) {
  EXPECT_EQ(json::to_json(std::string("a\nb\x01")), R"("a\nb\u0001")");
  EXPECT_EQ(json::to_json(std::string("/ caf\xc3\xa9 \x7f")), "\"/ caf\xc3\xa9 \x7f\"");
  std::string all_controls;
  // All 32 control bytes are written. The output must hold no raw newline and must parse back with
  // nlohmann::json to the same bytes.
  for (int c = 0; c < 0x20; ++c) all_controls += static_cast<char>(c);
  std::string written = json::to_json(all_controls);
  EXPECT_EQ(written.find('\n'), std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(written).get<std::string>(), all_controls);
  // The exact forms, escapes next to each other and at both ends of plain runs.
  EXPECT_EQ(written,
            R"("\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f)"
            R"(\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c\u001d)"
            R"(\u001e\u001f")");
  // Covers an escape right after an escaped backslash and right before a plain run.
  EXPECT_EQ(json::to_json(std::string("\"q\\\x1b[0m\"x")), R"("\"q\\\u001b[0m\"x")");
  EXPECT_EQ(json::to_json(std::string("")), R"("")");
}

// Each invalid byte or cut sequence becomes U+FFFD (bytes EF BF BD). A cut three-byte sequence
// gives one, an encoded surrogate three and an overlong form two.
TEST(JsonWriter, BadUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string input;
    std::string written;
  } cases[] = {
      {"a\xff"
       "b",
       "\"a\xef\xbf\xbd"
       "b\""},
      {"\xe2\x82", "\"\xef\xbf\xbd\""},  // a cut three-byte sequence: one U+FFFD
      {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // an encoded surrogate
      {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},                  // an overlong "/"
  };
  for (const auto& c : cases) {
    std::string written = json::to_json(c.input);
    EXPECT_EQ(written, c.written);
    EXPECT_NO_THROW(nlohmann::json::parse(written));
  }
}

TEST(JsonWriter, RecordsMatchAnIndependentParser) {
  testing::Probe probe{7, "b\"q", true, {"x", "y\n"}, *SessionId::parse("ses_p")};
  std::string written = json::to_json(probe);
  EXPECT_EQ(written, R"({"a":7,"b":"b\"q","c":true,"d":["x","y\n"],"e":"ses_p"})");
  auto parsed = nlohmann::json::parse(written);
  EXPECT_EQ(parsed["b"], "b\"q");
  EXPECT_EQ(parsed["d"][1], "y\n");
  // The unsigned and signed extremes are written in full. The minimum is spelled as an expression
  // because 9223372036854775808 does not fit an int64_t literal.
  EXPECT_EQ(nlohmann::json::parse(json::to_json(uint64_t{18446744073709551615u})).get<uint64_t>(),
            18446744073709551615u);
  EXPECT_EQ(json::to_json(int64_t{-9223372036854775807 - 1}), "-9223372036854775808");
}

TEST(JsonWriter, NumbersWithoutAJsonFormAreNull) {
  std::string out;
  json::Writer w(out);
  w.begin_array();
  w.floating(1.5);
  // A whole-number double still gets ".0". Infinity and NaN, which JSON cannot spell, are written
  // as null.
  w.floating(2);
  w.floating(std::numeric_limits<double>::infinity());
  w.floating(std::numeric_limits<double>::quiet_NaN());
  w.end_array();
  EXPECT_EQ(out, "[1.5,2.0,null,null]");
}

// The layout uses two spaces per level and ": " after each key. The adjacently tagged Payload is
// written as type and value members, and the error's nullopt fourth member is left out.
TEST(JsonWriter, IndentedLayout) {
  testing::Payload pong = testing::Pong{77, 1};
  EXPECT_EQ(json::to_json_indented(pong),
            "{\n  \"type\": \"pong\",\n  \"value\": {\n    \"pid\": 77,\n"
            "    \"schema_version\": 1\n  }\n}");
  testing::Payload empty = testing::Names{};
  EXPECT_EQ(json::to_json_indented(empty), "{\n  \"type\": \"targets\",\n  \"value\": []\n}");
  EXPECT_EQ(json::to_json_indented(std::vector<uint8_t>{104, 105}), "[\n  104,\n  105\n]");
  StructuredError error{ErrorCode::io, "m", true, std::nullopt};
  EXPECT_EQ(json::to_json_indented(error),
            "{\n  \"code\": \"io\",\n  \"message\": \"m\",\n  \"retryable\": true\n}");
}

TEST(JsonWriter, IndentedWriterContinuesAnOpenEnvelope) {
  // The envelope writer opens its object and writes members through the same writer.
  std::string out;
  json::Writer w(out, json::Writer::Layout::indented);
  w.begin_object();
  w.key("ok");
  w.boolean(true);
  w.key("data");
  // The codec writes at the writer's current depth, so the Payload's members come out indented by
  // four spaces inside data.
  json::Codec<testing::Payload>::write(w, testing::Pong{77, 1});
  w.key("error");
  w.null();
  w.end_object();
  EXPECT_EQ(out,
            "{\n  \"ok\": true,\n  \"data\": {\n    \"type\": \"pong\",\n    \"value\": {\n"
            "      \"pid\": 77,\n      \"schema_version\": 1\n    }\n  },\n  \"error\": null\n}");
}

}  // namespace
}  // namespace wexl
