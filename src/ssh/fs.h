#pragma once
// Listing one directory for the folder picker: on this machine through the file system, on an
// SSH host or a connector target through one script whose reply is a NUL-separated record
// stream after the marker "WEXL_LS_START". Entries come directories first, marked when they
// hold a `.git` entry.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "proto/model_snapshot.h"
#include "ssh/ssh_error.h"
#include "ssh/transport.h"

namespace wexl::ssh {

// The directory as resolved (absolute, "~" expanded) and its visible entries.
using DirListing = std::pair<std::string, std::vector<DirEntryInfo>>;

namespace fs {

std::string listing_script(std::string_view path);

std::expected<DirListing, SshError> list_local_dir(std::string_view path);
std::expected<DirListing, SshError> list_remote_dir(const SshTransport& transport,
                                                    std::string_view alias,
                                                    const std::optional<std::string>& aws_profile,
                                                    std::string_view path);
std::expected<DirListing, SshError> list_command_dir(std::string_view label,
                                                     std::string_view exec_cmd,
                                                     const std::optional<std::string>& aws_profile,
                                                     std::string_view path);
// Reads a listing reply: what follows the marker (anything before it, a login greeting, is
// passed over), or a reply without the marker that has the listing's own form. Anything else
// fails as a command on `label` that did not run the listing, quoting the start of its output.
std::expected<DirListing, SshError> parse_listing_output(std::string_view label,
                                                         std::string_view requested_path,
                                                         std::string_view output);
// Directories first, then names compared in lower case; stable.
void sort_entries(std::vector<DirEntryInfo>& entries);

}  // namespace fs
}  // namespace wexl::ssh
