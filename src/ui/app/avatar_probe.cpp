// The avatar probe: git work tree test, the origin remote's owner, then the cache or a download.

#include "ui/app/avatar_probe.h"

#include <system_error>

#include "ssh/child.h"
#include "ui/app/avatar_cache.h"

namespace wexl::ui {
namespace {

// A git that hangs (a network file system, a lock, a prompt) is killed at this limit and counts
// as no answer.
constexpr uint64_t kGitSeconds = 5;

// git's answer to a question about `dir`, when it started, ended in time and exited with 0.
std::optional<std::string> ask_git(const std::string& dir, std::vector<std::string> question) {
  std::vector<std::string> args{"-C", dir};
  args.insert(args.end(), question.begin(), question.end());
  ChildCommand command{
      "git", std::move(args), {{"GIT_TERMINAL_PROMPT", "0"}, {"GIT_OPTIONAL_LOCKS", "0"}}};
  auto run = ssh::transport::output_with_deadline(command, std::nullopt, kGitSeconds);
  if (!run || !*run || !(*run)->success()) return std::nullopt;
  return std::move((*run)->out);
}

bool is_work_tree(const std::string& dir) {
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::path(dir) / ".git", ec)) return true;
  return ask_git(dir, {"rev-parse", "--is-inside-work-tree"}).has_value();
}

std::optional<std::string> owner_picture(const std::string& dir,
                                         const std::filesystem::path& avatars_dir,
                                         const AvatarSource& source) {
  std::optional<std::string> remote = ask_git(dir, {"config", "--get", "remote.origin.url"});
  if (!remote) return std::nullopt;
  std::optional<std::string> owner = avatar_owner(*remote);
  if (!owner) return std::nullopt;
  auto found = find_project_avatar(avatars_dir, *owner);
  if (!found) found = download_avatar(avatars_dir, *owner, source);
  if (!found) found = find_project_avatar(avatars_dir, *owner);
  if (!found) return std::nullopt;
  return found->string();
}

}  // namespace

std::vector<AvatarProbeEntry> probe_project_avatars(const std::vector<std::string>& dirs,
                                                    const std::filesystem::path& avatars_dir,
                                                    const AvatarSource& source) {
  std::vector<AvatarProbeEntry> entries;
  for (const std::string& dir : dirs) {
    if (!is_work_tree(dir)) continue;
    entries.push_back({dir, owner_picture(dir, avatars_dir, source)});
  }
  return entries;
}

}  // namespace wexl::ui
