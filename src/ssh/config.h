#pragma once
// Reads the user's SSH configuration (~/.ssh/config and its includes) for the concrete host
// aliases, their HostName and, for hosts reached through AWS Systems Manager, the AWS profile of
// their ProxyCommand. It only reads and never reports errors: what cannot be read is left out.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace wexl::ssh::config {

struct SshHostEntry {
  std::string alias;
  std::optional<std::string> hostname;
  std::optional<std::string> aws_profile;

  bool operator==(const SshHostEntry&) const = default;
};

// The hosts of $HOME/.ssh/config with its includes; empty without HOME.
std::vector<SshHostEntry> discover_ssh_hosts();

// Appends what `file` and its includes define to `out`, each file loaded at most once.
void load_config_file(const std::filesystem::path& file, const std::filesystem::path& base_dir,
                      std::set<std::string>& loaded, std::vector<SshHostEntry>& out);

// The entries of one file's text (its Include lines are not followed).
std::vector<SshHostEntry> parse_ssh_config(std::string_view text);

// The AWS profile of a ProxyCommand that runs `aws ssm`, if it names one.
std::optional<std::string> extract_aws_profile(std::string_view proxy_command);

// The regular files (links followed) of `dir` whose names match `pattern`, sorted by name.
std::vector<std::filesystem::path> read_include_dir(const std::filesystem::path& dir,
                                                    std::string_view pattern);

// "*" any run, "?" one character, anything else itself; on whole texts.
bool wildcard_match(std::string_view pattern, std::string_view text);

}  // namespace wexl::ssh::config
