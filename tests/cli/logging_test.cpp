/*
 * Checks parse_log_filter: a bare level in any case sets the level, a wexl= directive overrides
 * it, other targets leave it at warn, and empty, unknown or malformed filters give no level.
 */
#include "cli/logging.h"

#include <gtest/gtest.h>

namespace wexl::cli {
namespace {

TEST(LogFilter, Directives) {
  using L = spdlog::level::level_enum;
  struct Case {
    std::string filter;
    std::optional<L> level;
  } cases[] = {
      {"warn", L::warn},       {"DEBUG", L::debug},      {"info,wexl=trace", L::trace},
      {"wexl=error", L::err},  {"hyper=debug", L::warn}, {"debug,hyper=trace", L::debug},
      {"off", L::off},         {"", std::nullopt},       {"loud", std::nullopt},
      {"wexl=", std::nullopt}, {"=info", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_log_filter(c.filter), c.level) << c.filter;
}

}  // namespace
}  // namespace wexl::cli
