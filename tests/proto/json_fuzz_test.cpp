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
