#pragma once
// How requests name an account: by id or alias, and the AWS profile an account alias names.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "proto/error.h"
#include "proto/model.h"

namespace wexl::state {

// Trimmed, then the first account (in the given order) whose id or alias equals it exactly.
std::expected<AccountSummary, StructuredError> find_account(
    const std::vector<AccountSummary>& accounts, std::string_view selector);

// The rest of an alias after a leading "aws:" (possibly empty), else none.
std::optional<std::string> strip_aws_prefix(std::string_view alias);

}  // namespace wexl::state
