/*
 * Sorts a failed remote run's error text into an expired AWS SSO session, a lost connection or a
 * plain command failure, and checks host aliases before they are used. classify_ssh_failure
 * lowercases the text once and tests the marker tables in a fixed order, so an SSO marker wins
 * over any sign of a lost connection. The ssh-specific tables count only when the exit code is
 * 255. The alias checks walk decoded code points, so multibyte white space and control characters
 * are caught as well as ASCII ones.
 */
#include "ssh/classify.h"

#include <array>

#include "ssh/text.h"

namespace wexl::ssh::transport {
namespace {

// These markers are matched against the lowercased text, so each one must itself be lower case to
// ever match.
constexpr std::array<std::string_view, 6> kSsoMarkers{
    "expiredtoken",
    "token has expired",
    "error loading sso token",
    "sso session associated with this profile has expired",
    "unauthorizedexception",
    "the sso session",
};

constexpr std::array<std::string_view, 5> kConnectionMarkers{
    "connection refused", "connection timed out", "kex_exchange_identification",
    "banner exchange",    "broken pipe",
};

// Markers that make an exit status of 255 a lost connection rather than the command's own.
constexpr std::array<std::string_view, 5> kSshLinePrefixes{"ssh:", "client_loop:", "kex_",
                                                           "mux_client", "control socket"};
constexpr std::array<std::string_view, 10> kSshTextMarkers{
    "closed by remote host", "connection closed by",
    "connection reset",      "could not resolve hostname",
    "permission denied (",   "host key verification failed",
    "no route to host",      "network is unreachable",
    "proxycommand",          "timeout, server",
};

template <size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& markers) {
  for (auto m : markers) {
    if (text::contains(text, m)) return true;
  }
  return false;
}

// Takes text that is already lowercased. A line counts when it starts with one of the prefixes
// once a trailing carriage return and leading blanks are dropped; failing that, a text marker
// anywhere in the whole text counts.
bool looks_like_ssh_stderr(std::string_view lower) {
  size_t start = 0;
  // The <= lets an empty text, or the empty line after a final newline, be looked at once; the
  // break below ends the loop.
  while (start <= lower.size()) {
    size_t end = lower.find('\n', start);
    std::string_view line = lower.substr(start, end == std::string_view::npos ? end : end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    size_t first = line.find_first_not_of(" \t\v\f\r");
    line = first == std::string_view::npos ? std::string_view() : line.substr(first);
    for (auto prefix : kSshLinePrefixes) {
      if (line.starts_with(prefix)) return true;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return contains_any(lower, kSshTextMarkers);
}

// The word after the first "--profile", stripped of punctuation that glues to it in messages.
std::optional<std::string> profile_in_text(std::string_view text) {
  auto words = text::split_whitespace(text);
  for (size_t i = 0; i < words.size(); ++i) {
    // Only the first exact "--profile" word is used: "--profile=x" is not matched here, and a
    // missing or punctuation-only next word gives none at once. Example: `retry with --profile
    // "dev",` gives dev.
    if (words[i] != "--profile") continue;
    if (i + 1 >= words.size()) return std::nullopt;
    std::string_view value = words[i + 1];
    constexpr std::string_view kStrip = ",.\"'";
    size_t b = value.find_first_not_of(kStrip);
    if (b == std::string_view::npos) return std::nullopt;
    size_t e = value.find_last_not_of(kStrip);
    return std::string(value.substr(b, e - b + 1));
  }
  return std::nullopt;
}

bool has_space_or_control(std::string_view alias) {
  for (char32_t cp : text::code_points(alias)) {
    if (text::is_unicode_whitespace(cp) || text::is_control(cp)) return true;
  }
  return false;
}

SshError invalid_alias(std::string_view alias) {
  return SshError{SshError::InvalidAlias{std::string(alias)}};
}

}  // namespace

SshError classify_ssh_failure(std::string_view host, const std::optional<std::string>& aws_profile,
                              std::optional<int> code, std::string_view text) {
  std::string lower = text::ascii_lower(text);
  if (contains_any(lower, kSsoMarkers)) {
    // The profile is read from the original text, not the lowercased one, so its case is kept. The
    // text comes first, then the configured profile, then "default".
    std::string profile = profile_in_text(text).value_or(aws_profile.value_or("default"));
    return SshError{SshError::SsoExpired{std::move(profile)}};
  }
  std::string detail(text::trim(text));
  // A 255 exit alone is not enough, since the remote command may exit with 255 itself; connection
  // markers decide whatever the code is.
  if ((code == 255 && looks_like_ssh_stderr(lower)) || contains_any(lower, kConnectionMarkers)) {
    return SshError{SshError::Disconnected{std::string(host), std::move(detail)}};
  }
  return command_failed(std::string(host), code, std::move(detail));
}

std::expected<void, SshError> validate_ssh_alias(std::string_view alias) {
  if (alias.empty() || alias.starts_with('-') || has_space_or_control(alias)) {
    return std::unexpected(invalid_alias(alias));
  }
  return {};
}

std::expected<void, SshError> validate_target_alias(std::string_view alias) {
  // The limit counts bytes, so an alias of multibyte characters reaches it with fewer characters;
  // these checks run before the code-point walk of validate_ssh_alias.
  if (alias.size() > 96 || alias.find('/') != std::string_view::npos) {
    return std::unexpected(invalid_alias(alias));
  }
  return validate_ssh_alias(alias);
}

}  // namespace wexl::ssh::transport
