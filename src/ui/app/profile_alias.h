#pragma once
// What the settings' add-profile form makes of a provider: the word before the name in a new
// profile's alias (the form's placeholder shows it too) and the kind of account it is.

#include <string_view>

#include "proto/model_account.h"

namespace wexl::ui {

std::string_view profile_alias_prefix(AccountProvider provider);
AccountKind profile_kind(AccountProvider provider);

}  // namespace wexl::ui
