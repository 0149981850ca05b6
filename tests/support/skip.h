#pragma once
// Skipping a test whose component cannot start (no sshd, no tmux, no executable). Where skips
// are not allowed (CI sets WEXL_TEST_NO_SKIPS=1) the same statement fails the test instead, so a
// broken environment cannot pass for a green run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace wexl::testing {

inline ::testing::TestPartResult::Type skip_or_failure() {
  const char* strict = std::getenv("WEXL_TEST_NO_SKIPS");
  bool no_skips = strict && *strict && std::strcmp(strict, "0") != 0;
  return no_skips ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}

}  // namespace wexl::testing

// Used like GTEST_SKIP(): `WEXL_SKIP() << "why";` returns from the test body or SetUp.
#define WEXL_SKIP() \
  return GTEST_MESSAGE_("Skipped", ::wexl::testing::skip_or_failure())
