/*
 * Turns the WEXL_LOG filter into one spdlog level and installs a stderr logger named "wexl" as
 * spdlog's default. parse_log_filter splits the filter on commas, trims each directive and checks
 * its level word against a fixed table through level_named. init_logging reads the two environment
 * variables, picks a coloured or plain sink and falls back to warn when the filter is absent or
 * rejected.
 */
#include "cli/logging.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <array>
#include <cstdlib>
#include <string>

namespace wexl::cli {
namespace {

struct LevelName {
  std::string_view name;
  spdlog::level::level_enum level;
};

// "error" maps to spdlog's err; spdlog's critical level has no spelling here, so "critical" is
// rejected.
constexpr std::array<LevelName, 6> kLevels{{{"trace", spdlog::level::trace},
                                            {"debug", spdlog::level::debug},
                                            {"info", spdlog::level::info},
                                            {"warn", spdlog::level::warn},
                                            {"error", spdlog::level::err},
                                            {"off", spdlog::level::off}}};

// Compares a lowercased copy, so "DEBUG" and "Debug" match; words not in kLevels, such as
// "warning", give nullopt.
std::optional<spdlog::level::level_enum> level_named(std::string_view text) {
  std::string lower(text);
  // Casting through unsigned char keeps std::tolower defined for bytes above 127.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& l : kLevels) {
    if (l.name == lower) return l.level;
  }
  return std::nullopt;
}

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

// Traced: "warn,wexl=trace" sets warn, then trace; "other=debug" is valid but leaves level unset,
// giving warn; "wexl=loud" gives nullopt.
std::optional<spdlog::level::level_enum> parse_log_filter(std::string_view filter) {
  std::optional<spdlog::level::level_enum> level;
  bool any = false;
  while (true) {
    // With no comma left, comma is npos and substr takes the rest of the filter.
    size_t comma = filter.find(',');
    std::string_view item = trim_ascii(filter.substr(0, comma));
    if (!item.empty()) {
      any = true;
      size_t eq = item.find('=');
      if (eq == std::string_view::npos) {
        auto bare = level_named(item);
        if (!bare) return std::nullopt;
        level = bare;
      } else {
        std::string_view target = trim_ascii(item.substr(0, eq));
        auto for_target = level_named(trim_ascii(item.substr(eq + 1)));
        if (target.empty() || !for_target) return std::nullopt;
        // Any target beginning with "wexl" counts, including "wexl_daemon".
        if (target.starts_with("wexl")) level = for_target;
      }
    }
    if (comma == std::string_view::npos) break;
    filter.remove_prefix(comma + 1);
  }
  // A filter of only commas or spaces has no directive and is rejected.
  if (!any) return std::nullopt;
  return level.value_or(spdlog::level::warn);
}

void init_logging() {
  const char* filter = std::getenv("WEXL_LOG");
  auto level = filter ? parse_log_filter(filter) : std::nullopt;
  const char* no_color = std::getenv("NO_COLOR");
  // NO_COLOR set to an empty string still gives colour.
  bool plain = no_color && *no_color;
  auto logger = plain ? spdlog::stderr_logger_mt("wexl") : spdlog::stderr_color_mt("wexl");
  logger->set_level(level.value_or(spdlog::level::warn));
  spdlog::set_default_logger(logger);
}

}  // namespace wexl::cli
