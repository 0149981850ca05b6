#pragma once
// Reading a failed remote run: expired AWS SSO sessions, lost connections and ordinary command
// failures. Also the alias checks that every SSH and connector operation applies first.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ssh/ssh_error.h"

namespace wexl::ssh::transport {

// Classifies a non-zero run of `host` from its exit code (none when a signal ended it) and its
// error text; `aws_profile` names the profile when the text does not.
SshError classify_ssh_failure(std::string_view host, const std::optional<std::string>& aws_profile,
                              std::optional<int> code, std::string_view text);

// Non-empty, no leading "-", no white space or control characters.
std::expected<void, SshError> validate_ssh_alias(std::string_view alias);
// As validate_ssh_alias, and also at most 96 bytes and no "/".
std::expected<void, SshError> validate_target_alias(std::string_view alias);

}  // namespace wexl::ssh::transport
