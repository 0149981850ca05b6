/*
 * Finds the service account behind a git remote text. avatar_owner trims and lowercases the text,
 * drops an optional scheme and any user part, requires the service's host, skips a port in the URL
 * form, and takes the path's first segment. valid_avatar_owner decides whether that segment can be
 * an account.
 */
#include "ui/app/avatar_owner.h"

#include <algorithm>
#include <string>

namespace wexl::ui {
namespace {

// The longest owner name valid_avatar_owner accepts.
constexpr size_t kMaxOwnerLength = 39;

// A space, or tab through carriage return; this trims the newline ending git's output.
bool ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string trimmed_lower(std::string_view text) {
  while (!text.empty() && ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && ascii_space(text.back())) text.remove_suffix(1);
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](char c) {
    // Only ASCII letters change; any other byte stays and owner_char later rejects it.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return out;
}

// A URL scheme: a letter, then letters, digits, "+", "-" and ".".
bool is_scheme(std::string_view s) {
  // The text is already lowercased, so only lowercase letters need testing.
  return !s.empty() && s.front() >= 'a' && s.front() <= 'z' && std::ranges::all_of(s, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
}

bool owner_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

}  // namespace

bool valid_avatar_owner(std::string_view name) {
  return !name.empty() && name.size() <= kMaxOwnerLength && name.front() != '-' &&
         name.back() != '-' && std::ranges::all_of(name, owner_char);
}

std::optional<std::string> avatar_owner(std::string_view remote) {
  const std::string text = trimmed_lower(remote);
  std::string_view rest(text);
  bool url = false;
  if (size_t scheme_end = rest.find("://");
      scheme_end != std::string_view::npos && is_scheme(rest.substr(0, scheme_end))) {
    rest.remove_prefix(scheme_end + 3);
    url = true;
  }
  // The user (and password) end at the last "@" before the path.
  size_t path_start = rest.find('/');
  if (size_t at = rest.substr(0, path_start).rfind('@'); at != std::string_view::npos) {
    rest.remove_prefix(at + 1);
  }
  // A longer host such as "github.company" passes this prefix test but fails the next character's
  // test below.
  if (!rest.starts_with(kAvatarHost)) return std::nullopt;
  rest.remove_prefix(kAvatarHost.size());
  if (url) {
    // "scheme://host[:port]/owner/...": a port is digits, and the owner follows the slash.
    if (rest.starts_with(':')) {
      rest.remove_prefix(1);
      while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') rest.remove_prefix(1);
    }
    // Example: "github.com:22/owner" leaves "/owner" after the port digits.
    if (!rest.starts_with('/')) return std::nullopt;
  } else if (!rest.starts_with('/') && !rest.starts_with(':')) {
    // "host/owner/..." or the scp form "host:owner/...", which has no port.
    return std::nullopt;
  }
  // Drops the "/" or ":" after the host or port.
  rest.remove_prefix(1);
  // Example: "owner/repo.git" gives "owner"; with no further slash the whole rest is taken.
  std::string owner(rest.substr(0, rest.find('/')));
  if (!valid_avatar_owner(owner)) return std::nullopt;
  return owner;
}

}  // namespace wexl::ui
