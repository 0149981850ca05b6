// Reads every row of the wire conformance fixture: a type, an input text, and either the
// canonical compact text ("= ...") or the exact error text with its position ("! ...").
// "<LF>" in an input stands for a line feed.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "proto/error_json.h"
#include "proto/json_codec.h"
#include "proto/model.h"
#include "proto/rpc_frame.h"
#include "tests/proto/json_test_types.h"

namespace wexl {
namespace {

using Outcome = std::function<std::string(std::string_view)>;

// Builds the checker for one fixture type. It reads the input with codec C; on failure it returns
// "! " plus the error text. On success it writes compact text, reads that back, requires an equal
// value and returns "= " plus the written text. A written form that does not read back equal gives
// a "?" outcome, which fails against the row's expected text.
template <class T, class C = json::Codec<T>>
Outcome reads_as() {
  return [](std::string_view input) -> std::string {
    auto value = json::from_json<T, C>(input);
    if (!value) return "! " + value.error().text();
    std::string written = json::to_json<T, C>(*value);
    // Whatever is written must read back as the same value.
    auto again = json::from_json<T, C>(written);
    if (!again || !(*again == *value)) return "? written form does not read back: " + written;
    return "= " + written;
  };
}

// A function-local static, built once on the first call, that maps a fixture's first column to its
// checker. One C++ type can appear under two names with different codecs, as u64 and usize do.
const std::map<std::string, Outcome>& outcomes() {
  static const std::map<std::string, Outcome> table{
      {"u8", reads_as<uint8_t>()},
      {"u16", reads_as<uint16_t>()},
      {"u32", reads_as<uint32_t>()},
      {"u64", reads_as<uint64_t>()},
      {"usize", reads_as<uint64_t, json::UsizeCodec>()},
      {"i32", reads_as<int32_t>()},
      {"i64", reads_as<int64_t>()},
      {"bool", reads_as<bool>()},
      {"string", reads_as<std::string>()},
      {"strings", reads_as<std::vector<std::string>>()},
      {"bytes", reads_as<std::vector<uint8_t>>()},
      {"session_id", reads_as<SessionId>()},
      {"host_id?", reads_as<std::optional<HostId>>()},
      {"key", reads_as<IdempotencyKey>()},
      {"any", reads_as<json::Value>()},
      {"Probe", reads_as<testing::Probe>()},
      {"Mode", reads_as<testing::Mode>()},
      {"Kind", reads_as<testing::Kind>()},
      {"Holder", reads_as<testing::Holder>()},
      {"Event", reads_as<testing::Event>()},
      {"Envelope", reads_as<testing::Envelope>()},
      {"Payload", reads_as<testing::Payload>()},
      {"StructuredError", reads_as<StructuredError>()},
      {"ErrorCode", reads_as<ErrorCode>()},
      {"TargetSummary", reads_as<TargetSummary>()},
      {"TargetKind", reads_as<TargetKind>()},
      {"HostAvailability", reads_as<HostAvailability>()},
      {"TargetEvent", reads_as<testing::TargetEvent>()},
      {"TargetPreset", reads_as<TargetPreset>()},
      {"SessionSummary", reads_as<SessionSummary>()},
      {"SessionKind", reads_as<SessionKind>()},
      {"SessionLifecycle", reads_as<SessionLifecycle>()},
      {"AttentionState", reads_as<AttentionState>()},
      {"AccountSummary", reads_as<AccountSummary>()},
      {"SharedEnvVar", reads_as<SharedEnvVar>()},
      {"FolderSummary", reads_as<FolderSummary>()},
      {"MailMessage", reads_as<MailMessage>()},
      {"DirEntryInfo", reads_as<DirEntryInfo>()},
      {"WorkspaceSnapshot", reads_as<WorkspaceSnapshot>()},
      {"SplitDirection", reads_as<SplitDirection>()},
      {"SettingsTab", reads_as<SettingsTab>()},
      {"Request", reads_as<Request>()},
      {"ResponseData", reads_as<ResponseData>()},
      {"DaemonEvent", reads_as<DaemonEvent>()},
      {"RequestFrame", reads_as<RequestFrame>()},
      {"ResponseFrame", reads_as<ResponseFrame>()},
      {"EventFrame", reads_as<EventFrame>()},
  };
  return table;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement is never rescanned: "a<LF>b<LF>"
  // becomes "a\nb\n".
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

class Conformance : public ::testing::TestWithParam<std::string> {};

TEST_P(Conformance, EveryFixtureRow) {
  // WEXL_TEST_DIR is a macro fixed when the test is built, not read from the environment.
  std::string path = std::string(WEXL_TEST_DIR) + "/fixtures/" + GetParam();
  std::ifstream file(path);
  ASSERT_TRUE(file) << path;
  std::string line;
  int rows = 0;
  for (int number = 1; std::getline(file, line); ++number) {
    // Blank and '#' lines are skipped but still counted, so number stays the file's line number in
    // failure messages.
    if (line.empty() || line[0] == '#') continue;
    // A row with no tab leaves tab1 at npos; npos + 1 wraps to 0, the second search also finds
    // nothing, and the assertion below fails the row.
    size_t tab1 = line.find('\t');
    size_t tab2 = line.find('\t', tab1 + 1);
    ASSERT_NE(tab2, std::string::npos) << "fixture line " << number << " needs three columns";
    std::string type = line.substr(0, tab1);
    std::string input = replace_all(line.substr(tab1 + 1, tab2 - tab1 - 1), "<LF>", "\n");
    // The expected column is the rest of the line, so it may itself hold tabs.
    std::string expected = line.substr(tab2 + 1);
    auto outcome = outcomes().find(type);
    ASSERT_NE(outcome, outcomes().end()) << "fixture line " << number << ": unknown type " << type;
    EXPECT_EQ(outcome->second(input), expected) << "fixture line " << number << ": " << input;
    ++rows;
  }
  // A fixture that is empty or holds only comments fails rather than passing with nothing checked.
  EXPECT_GT(rows, 0);
}

// Each file runs as its own test instance, named by the text before its first underscore:
// "wire_conformance.txt" gives "wire".
INSTANTIATE_TEST_SUITE_P(Fixtures, Conformance,
                         ::testing::Values("wire_conformance.txt", "model_conformance.txt",
                                           "rpc_conformance.txt"),
                         [](const auto& info) {
                           return info.param.substr(0, info.param.find('_'));
                         });

}  // namespace
}  // namespace wexl
