/*
 * One table holds each scope's label and the scope after it, so a label and its place in the cycle
 * cannot drift apart.
 */
#include "ui/app/env_scope.h"

#include <array>

namespace wexl::ui {
namespace {

struct ScopeRow {
  EnvScope scope;
  std::string_view label;
  EnvScope next;
};

constexpr std::array<ScopeRow, 3> kScopes{{
    {EnvScope::all_sessions, "All", EnvScope::agents_only},
    {EnvScope::agents_only, "Agents", EnvScope::shells_only},
    {EnvScope::shells_only, "Shells", EnvScope::all_sessions},
}};

const ScopeRow& row_of(EnvScope scope) {
  for (const ScopeRow& row : kScopes) {
    if (row.scope == scope) return row;
  }
  // A scope missing from the table falls back to the first row, labelled "All", whose next scope
  // is agents only.
  return kScopes.front();
}

}  // namespace

std::string_view env_scope_label(EnvScope scope) { return row_of(scope).label; }

EnvScope next_env_scope(EnvScope scope) { return row_of(scope).next; }

}  // namespace wexl::ui
