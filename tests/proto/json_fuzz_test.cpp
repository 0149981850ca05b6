// A bounded random-input run of the readers: mutations of the conformance fixture's inputs are
// read as every kind of value. Nothing may crash or trip a sanitizer, and whatever reads must
// write a text that reads back as the same value.

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "proto/error_json.h"
#include "proto/json_codec.h"
#include "proto/model.h"
#include "proto/rpc_frame.h"
#include "tests/proto/json_test_types.h"

namespace wexl {
namespace {

std::vector<std::string> seed_inputs() {
  std::vector<std::string> seeds;
  for (const char* name :
       {"wire_conformance.txt", "model_conformance.txt", "rpc_conformance.txt"}) {
    std::ifstream file(std::string(WEXL_TEST_DIR) + "/fixtures/" + name);
    std::string line;
    while (std::getline(file, line)) {
      if (line.empty() || line[0] == '#') continue;
      size_t tab1 = line.find('\t');
      size_t tab2 = line.find('\t', tab1 + 1);
      if (tab2 != std::string::npos) seeds.push_back(line.substr(tab1 + 1, tab2 - tab1 - 1));
    }
  }
  return seeds;
}

std::string mutate(std::string text, std::mt19937& rng, const std::vector<std::string>& seeds) {
  static const std::string alphabet = "{}[]\",:\\0123456789-+.eEtrufalsn \n\x01\xff\xc3\xa9u";
  int edits = 1 + static_cast<int>(rng() % 4);
  for (int i = 0; i < edits; ++i) {
    size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
    switch (rng() % 5) {
      case 0:
        text.insert(at, 1, alphabet[rng() % alphabet.size()]);
        break;
      case 1:
        if (at < text.size()) text.erase(at, 1);
        break;
      case 2:
        if (at < text.size()) text[at] = alphabet[rng() % alphabet.size()];
        break;
      case 3:
        text.insert(at, seeds[rng() % seeds.size()]);
        break;
      case 4:
        text = text.substr(0, at);
        break;
    }
  }
  return text;
}

template <class T>
void read_and_check(const std::string& input) {
  auto value = json::from_json<T>(input);
  if (!value) {
    EXPECT_FALSE(value.error().message.empty());
    return;
  }
  std::string written = json::to_json(*value);
  auto again = json::from_json<T>(written);
  ASSERT_TRUE(again) << input << " -> " << written << ": " << again.error().text();
  EXPECT_TRUE(*again == *value) << input << " -> " << written;
}

// Reads `input` as T with tagged values streamed or all buffered: the outcome as one text.
template <class T>
std::string outcome(const std::string& input, bool streaming) {
  try {
    json::TextReader r(input);
    r.set_streaming(streaming);
    T value = json::Codec<T>::read(r);
    r.finish();
    return "= " + json::to_json(value);
  } catch (json::JsonError& error) {
    return "! " + error.text();
  }
}

template <class T>
void streamed_matches_buffered(const std::string& input) {
  EXPECT_EQ(outcome<T>(input, true), outcome<T>(input, false)) << input;
}

// Streaming a tagged value whose tag comes first must change nothing a peer can see: the same
// value, or the same error text at the same line and column, as buffering it.
TEST(JsonFuzz, StreamedTaggedValuesReadAsBufferedOnes) {
  auto seeds = seed_inputs();
  ASSERT_FALSE(seeds.empty());
  std::mt19937 rng(20261214);
  for (int round = 0; round < 8000; ++round) {
    std::string input = mutate(seeds[rng() % seeds.size()], rng, seeds);
    streamed_matches_buffered<testing::Event>(input);
    streamed_matches_buffered<testing::Kind>(input);
    streamed_matches_buffered<SessionSummary>(input);
    streamed_matches_buffered<WorkspaceSnapshot>(input);
    streamed_matches_buffered<RequestFrame>(input);
    streamed_matches_buffered<EventFrame>(input);
    streamed_matches_buffered<Request>(input);
    streamed_matches_buffered<DaemonEvent>(input);
    if (HasFailure()) return;
  }
}

// Shapes where reading straight from the text and reading buffered members differ: the
// streamed reader must notice and give the buffered outcome.
TEST(JsonFuzz, StreamedReaderFallsBackWhereBufferingDiffers) {
  std::string deep = std::string(130, '[') + std::string(130, ']');
  const std::string session =
      R"("id":"ses_a","title":"t","target_id":"hst_local","cwd":"/","compute_account_alias":"c",)"
      R"("lifecycle":{"state":"running"},"created_at_ms":1)";
  for (
      const std::string& input : std::vector<std::string>{
          // tags given by index and name enumerations as empty objects, inside the members
          R"({"event":"session_updated",)" + session + R"(,"kind":{"kind":1},"attention":"idle"})",
          R"({"event":"session_updated",)" + session +
              R"(,"kind":{"kind":"shell"},"attention":{"idle":{}}})",
          // a nested tag that is not its object's first member
          R"({"event":"session_updated",)" + session +
              R"(,"kind":{"agent_cli":"codex","model_account_id":"acc_x","kind":"agent"},"attention":"idle"})",
          // skipped members: nesting, number range, strings as a buffer would check them
          R"({"op":"ping","x":)" + deep + "}",
          R"({"op":"ping","x":1e400})",
          R"({"op":"ping","x":"\udc00"})",
          R"({"op":"ping","op":"ping"})",
          // byte strings in and out of the compact form
          R"({"event":"pty_output","session_id":"ses_a","end_offset":3,"bytes":[0,104,255]})",
          R"({"event":"pty_output","session_id":"ses_a","end_offset":3,"bytes":[ 0, 104 ,255 ]})",
          R"({"event":"pty_output","session_id":"ses_a","end_offset":3,"bytes":[0,104,256]})",
          R"({"event":"pty_output","session_id":"ses_a","end_offset":3,"bytes":[00]})",
          R"({"event":"pty_output","session_id":"ses_a","end_offset":3,"bytes":[1,]})",
          R"({"event":"pty_output","session_id":"ses_a","end_offset":3,"bytes":[1.0]})",
          R"({"event":"pty_output","session_id":"ses_a","end_offset":3,"bytes":[1]]})",
          R"({"event":"pty_output","session_id":"ses_a","end_offset":3,"bytes":[]})",
          R"({"event":"pty_output","session_id":"ses_a","bytes":[1]})",
          R"({"event":"pty_output","session_id":"ses_a","end_offset":3,"bytes":[1],"end_offset":3})",
      }) {
    streamed_matches_buffered<DaemonEvent>(input);
    streamed_matches_buffered<Request>(input);
    streamed_matches_buffered<EventFrame>(R"({"seq":0,"payload":)" + input + "}");
    streamed_matches_buffered<RequestFrame>(R"({"schema_version":1,"request_id":2,"request":)" +
                                            input + "}");
  }
}

TEST(JsonFuzz, MutatedInputsNeverCrashAndRoundTrip) {
  auto seeds = seed_inputs();
  ASSERT_FALSE(seeds.empty());
  std::mt19937 rng(20261213);
  for (int round = 0; round < 20000; ++round) {
    std::string input = mutate(seeds[rng() % seeds.size()], rng, seeds);
    read_and_check<json::Value>(input);
    read_and_check<testing::Probe>(input);
    read_and_check<testing::Kind>(input);
    read_and_check<testing::Event>(input);
    read_and_check<testing::Envelope>(input);
    read_and_check<testing::Payload>(input);
    read_and_check<testing::Mode>(input);
    read_and_check<StructuredError>(input);
    read_and_check<std::vector<uint8_t>>(input);
    read_and_check<std::string>(input);
    read_and_check<int64_t>(input);
    read_and_check<TargetSummary>(input);
    read_and_check<SessionSummary>(input);
    read_and_check<WorkspaceSnapshot>(input);
    read_and_check<MailMessage>(input);
    read_and_check<RequestFrame>(input);
    read_and_check<ResponseFrame>(input);
    read_and_check<EventFrame>(input);
    read_and_check<Request>(input);
    read_and_check<DaemonEvent>(input);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace wexl
