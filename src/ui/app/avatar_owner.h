#pragma once
// Which account of the code-hosting service a project's git remote belongs to: its picture marks
// the project in the sidebar.

#include <optional>
#include <string>
#include <string_view>

namespace wexl::ui {

// The code-hosting service whose account pictures mark local projects, by its domain name.
inline constexpr std::string_view kAvatarHost = "github.com";

// Whether `name` can be an account of the service: 1 to 39 of a–z, 0–9 and "-", not beginning
// or ending with "-".
bool valid_avatar_owner(std::string_view name);

// The owner named by the `origin` remote `remote` (git's output, untrimmed), in lower case; none
// when the remote does not point at the service or names no valid account. The service's name
// counts at the start, after "://" or after a user name's "@" ("https://x@host/owner/repo",
// "git@host:owner/repo"); found anywhere else (a longer host name) it names nothing, and the
// colon form is tried only when the slash form is absent. Nothing else of the remote is kept:
// it may carry a token.
std::optional<std::string> avatar_owner(std::string_view remote);

}  // namespace wexl::ui
