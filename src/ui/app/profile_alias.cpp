/*
 * Maps each account provider to the prefix of a new profile's alias and to its account kind
 * through one constant table, which both public lookups scan in order.
 */
#include "ui/app/profile_alias.h"

#include <array>

namespace wexl::ui {
namespace {

struct ProviderRow {
  AccountProvider provider;
  AccountKind kind;
  std::string_view alias_prefix;
};

constexpr std::array<ProviderRow, 7> kProviders{{
    {AccountProvider::local, AccountKind::compute, "local"},
    {AccountProvider::ssh, AccountKind::compute, "ssh"},
    {AccountProvider::aws, AccountKind::compute, "aws"},
    {AccountProvider::plim, AccountKind::compute, "plim"},
    {AccountProvider::claude, AccountKind::model, "claude"},
    {AccountProvider::codex, AccountKind::model, "codex"},
    {AccountProvider::antigravity, AccountKind::model, "agy"},
}};

// A provider absent from the table falls back to the first row, so it gets the prefix "local" and
// counts as a compute account.
const ProviderRow& provider_row(AccountProvider provider) {
  for (const ProviderRow& row : kProviders) {
    if (row.provider == provider) return row;
  }
  return kProviders.front();
}

}  // namespace

std::string_view profile_alias_prefix(AccountProvider provider) {
  return provider_row(provider).alias_prefix;
}

AccountKind profile_kind(AccountProvider provider) { return provider_row(provider).kind; }

}  // namespace wexl::ui
