/*
 * Checks that a StructuredError renders as text with its code's display name in brackets, its
 * message, and its hint when there is one. It also checks that every error code writes to compact
 * JSON under its wire name and reads back equal, both with and without a hint.
 */
#include <gtest/gtest.h>

#include "proto/error_json.h"
#include "proto/json_codec.h"

namespace wexl {
namespace {

TEST(StructuredErrorText, DisplayNameMessageAndHint) {
  EXPECT_EQ(error_text({ErrorCode::not_found, "no session 'x'", false, std::nullopt}),
            "[NotFound] no session 'x'");
  EXPECT_EQ(error_text({ErrorCode::not_found, "no account", false, "run wexl account ls"}),
            "[NotFound] no account (hint: run wexl account ls)");
  EXPECT_EQ(error_text({ErrorCode::io, "broken pipe", true, std::nullopt}), "[Io] broken pipe");
}

TEST(StructuredErrorJson, EveryCodeRoundTripsWithAndWithoutHint) {
  for (size_t i = 0; i < kErrorCodeWireNames.size(); ++i) {
    // Index i is cast to an ErrorCode, so the test expects kErrorCodeWireNames[i] to be the wire
    // name of code i.
    auto code = static_cast<ErrorCode>(i);
    for (auto hint : {std::optional<std::string>(), std::optional<std::string>("h")}) {
      StructuredError error{code, "message", i % 2 == 0, hint};
      std::string written = json::to_json(error);
      std::string expected =
          "{\"code\":\"" + std::string(kErrorCodeWireNames[i]) +
          "\",\"message\":\"message\",\"retryable\":" + (i % 2 == 0 ? "true" : "false") +
          (hint ? ",\"hint\":\"h\"" : "") + "}";
      EXPECT_EQ(written, expected);
      EXPECT_EQ(json::from_json<StructuredError>(written).value(), error);
    }
  }
}

}  // namespace
}  // namespace wexl
