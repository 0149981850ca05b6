#pragma once
// The built-in agent guide: printed by `skill show`, written to ~/.agents/skills/wexl/SKILL.md
// by `skill install`. Neither contacts the daemon.

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "cli/parsed_command.h"
#include "proto/error.h"

namespace wexl::cli {

// The guide's Markdown, fixed at build time, ending with a line feed.
std::string_view skill_markdown();

// HOME/.agents/skills/wexl/SKILL.md; an io error "HOME not set" without HOME.
std::expected<std::filesystem::path, StructuredError> skill_install_path(const char* home);

// Writes the guide to `path`, creating missing directories and replacing any file there.
std::expected<void, StructuredError> install_skill(const std::filesystem::path& path);

// `skill show` and `skill install`: prints the text, the installed path or the envelope; the
// exit status is 0.
std::expected<int, StructuredError> run_skill(const SkillCommand& command, bool json);

}  // namespace wexl::cli
