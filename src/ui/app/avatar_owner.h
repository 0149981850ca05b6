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
// when the remote does not point at the service or names no valid account. The owner is the
// first part of the remote's path, in the URL form "scheme://[user[:password]@]host[:port]/owner/
// repo", the scp form "[user@]host:owner/repo" and the bare "host/owner/repo"; the host must be
// the service itself (not a longer name), and a port is never taken for the owner. Nothing else
// of the remote is kept: it may carry a token.
std::optional<std::string> avatar_owner(std::string_view remote);

}  // namespace wexl::ui
