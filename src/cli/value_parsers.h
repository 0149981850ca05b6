#pragma once
// Checks one typed value of the command line and stores it in its typed form.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "cli/arg_matches.h"
#include "cli/arg_table.h"

namespace wexl::cli {

// A whole number in decimal digits with an optional leading "+", at most `max`. Leading zeros are
// decimal too (no octal or hexadecimal forms). The error is the reason, without the value.
std::expected<uint64_t, std::string> parse_decimal(std::string_view text, uint64_t max);

// The value of `arg` from its text, or the complete refusal text ("invalid value 'x' for
// '--kind <KIND>'" and the reason or the list of accepted words).
std::expected<ArgValue, std::string> parse_value(const ArgSpec& arg, std::string_view text);

}  // namespace wexl::cli
