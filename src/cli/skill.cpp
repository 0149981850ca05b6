/*
 * Carries out `skill show` and `skill install`. Show prints the built-in guide either raw or as
 * the `skill_markdown` member of the JSON envelope. Install resolves the path from HOME, creates
 * the missing directories, replaces the file through replace_file_atomically, and only then prints
 * where the guide went. Every failure here becomes a retryable io error.
 */
#include "cli/skill.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "cli/print.h"
#include "daemon/store/atomic_file.h"
#include "proto/json_writer.h"
#include "proto/text.h"

namespace wexl::cli {
namespace {

namespace stdfs = std::filesystem;

StructuredError io_failure(const std::string& message) {
  return make_error(ErrorCode::io, message, true);
}

// The guide as the envelope's data: one member holding `text` under `member`.
std::expected<void, StructuredError> print_member(std::string_view member, std::string_view text) {
  DataWriter data = [&](json::Writer& w) {
    w.begin_object();
    w.key(member);
    w.string(text);
    w.end_object();
  };
  return print_envelope(data);
}

std::expected<int, StructuredError> show(bool json) {
  auto printed =
      json ? print_member("skill_markdown", skill_markdown()) : write_stdout(skill_markdown());
  if (!printed) return std::unexpected(printed.error());
  return 0;
}

std::expected<int, StructuredError> install(bool json) {
  // getenv may return null when HOME is unset; skill_install_path turns that into the "HOME not
  // set" error.
  auto path = skill_install_path(std::getenv("HOME"));
  if (!path) return std::unexpected(path.error());
  if (auto written = install_skill(*path); !written) return std::unexpected(written.error());
  auto printed = json ? print_member("installed_path", path->string())
                      : write_stdout("installed " + text::escape_for_line(path->string()) + "\n");
  if (!printed) return std::unexpected(printed.error());
  return 0;
}

}  // namespace

std::expected<stdfs::path, StructuredError> skill_install_path(const char* home) {
  // An empty HOME would put the guide under the working directory.
  if (home == nullptr || *home == '\0') return std::unexpected(io_failure("HOME not set"));
  return stdfs::path(home) / ".agents" / "skills" / "wexl" / "SKILL.md";
}

std::expected<void, StructuredError> install_skill(const stdfs::path& path) {
  std::error_code error;
  // The error_code overload reports failure instead of throwing, and directories that already
  // exist are not an error.
  stdfs::create_directories(path.parent_path(), error);
  if (error) return std::unexpected(io_failure(error.message()));

  // Written beside and renamed over, so an interrupted install never leaves half a guide.
  if (auto replaced = replace_file_atomically(path, skill_markdown()); !replaced) {
    return std::unexpected(io_failure(replaced.error().message));
  }
  return {};
}

std::expected<int, StructuredError> run_skill(const SkillCommand& command, bool json) {
  // Every variant other than SkillShow runs the install path.
  if (std::holds_alternative<SkillShow>(command)) return show(json);
  return install(json);
}

}  // namespace wexl::cli
