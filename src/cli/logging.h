#pragma once
// Logging is set up before anything else runs: the level comes from WEXL_LOG ("warn" when it
// is unset or does not parse), lines go to standard error, coloured unless NO_COLOR is set to a
// non-empty value.

#include <spdlog/common.h>

#include <optional>
#include <string_view>

namespace wexl::cli {

// Reads a filter such as "debug", "wexl=info" or "warn,wexl=trace": comma-separated levels,
// each optionally given for a target; the last directive for us (bare or for "wexl…") wins.
// Directives for other targets are accepted and ignored. Nullopt when any directive is malformed.
std::optional<spdlog::level::level_enum> parse_log_filter(std::string_view filter);

void init_logging();

}  // namespace wexl::cli
