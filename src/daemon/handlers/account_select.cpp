/*
 * Finds an account by trimmed id or alias, answering not_found with a hint to list accounts, and
 * strips the aws: prefix from an alias.
 */
#include "daemon/handlers/account_select.h"

#include <fmt/format.h>

#include "proto/text.h"

namespace wexl::state {

std::expected<AccountSummary, StructuredError> find_account(
    const std::vector<AccountSummary>& accounts, std::string_view selector) {
  std::string_view wanted = text::trim(selector);
  for (const auto& account : accounts) {
    if (account.id.str() == wanted || account.alias == wanted) return account;
  }
  return std::unexpected(make_error(
      ErrorCode::not_found, fmt::format("account '{}' not found", text::excerpt(wanted)), false,
      std::string("Run `wexl account ls --json` to list available "
                  "accounts.")));
}

std::optional<std::string> strip_aws_prefix(std::string_view alias) {
  if (!alias.starts_with("aws:")) return std::nullopt;
  // The prefix is four characters, so "aws:dev" gives "dev" and "aws:" gives an empty string.
  return std::string(alias.substr(4));
}

}  // namespace wexl::state
