// Downloading an owner's picture into the cache with curl, bounded in time, size, protocol and
// redirects, and kept only when it decodes as a picture within bounds.

#include <spdlog/spdlog.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <system_error>
#include <vector>

#include "ssh/child.h"
#include "ui/app/avatar_cache.h"
#include "ui/app/avatar_probe.h"

namespace wexl::ui {
namespace {

namespace fs = std::filesystem;

// curl ends itself after its own limit; past this one it is killed.
constexpr int kCurlSeconds = 5;
constexpr uint64_t kCurlKillSeconds = kCurlSeconds + 2;

// Raised for every download, so concurrent downloads of one owner never share a file.
std::atomic<uint64_t> download_counter{0};

// A download's temporary file, removed when the handle goes unless it was kept.
class PartialFile {
 public:
  explicit PartialFile(fs::path path) : path_(std::move(path)) {}
  ~PartialFile() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  const fs::path& path() const { return path_; }
  void keep() { path_.clear(); }

 private:
  fs::path path_;
};

std::string curl_program(const AvatarSource& source) {
  if (source.curl) return *source.curl;
  std::error_code ec;
  return fs::is_regular_file("/usr/bin/curl", ec) ? "/usr/bin/curl" : "curl";
}

// The arguments of one download. "-q" first keeps the user's curl configuration (headers,
// credentials, --insecure) out of this automatic request; only HTTPS is spoken, also after a
// redirect, and a server that sends no length is bounded by the size check after the run.
std::vector<std::string> curl_arguments(const fs::path& into, const std::string& url) {
  return {"-q",
          "-fsSL",
          "--proto",
          "=https",
          "--proto-redir",
          "=https",
          "--max-redirs",
          "3",
          "--max-time",
          std::to_string(kCurlSeconds),
          "--max-filesize",
          std::to_string(kMaxAvatarBytes),
          "-o",
          into.string(),
          url};
}

}  // namespace

std::optional<fs::path> download_avatar(const fs::path& avatars_dir, const std::string& owner,
                                        const AvatarSource& source) {
  std::error_code ec;
  fs::create_directories(avatars_dir, ec);
  if (ec) return std::nullopt;
  fs::permissions(avatars_dir, fs::perms::owner_all, fs::perm_options::replace, ec);

  PartialFile partial(avatars_dir / (".tmp." + owner + "." + std::to_string(::getpid()) + "." +
                                     std::to_string(++download_counter)));
  ChildCommand command{
      curl_program(source),
      curl_arguments(partial.path(), source.base_url + "/" + owner + ".png?size=64"),
      {}};
  auto run = ssh::transport::output_with_deadline(command, std::nullopt, kCurlKillSeconds);
  if (!run || !*run || !(*run)->success()) {
    spdlog::debug("avatar: no picture downloaded for {} ({})", owner,
                  !run    ? "curl did not start"
                  : !*run ? "curl overran"
                          : "curl failed");
    return std::nullopt;
  }
  std::optional<std::string> type = check_avatar_picture(partial.path());
  if (!type) {
    spdlog::debug("avatar: the download for {} is no picture within bounds", owner);
    return std::nullopt;
  }
  fs::path final_path = avatars_dir / (owner + "." + *type);
  fs::rename(partial.path(), final_path, ec);
  if (ec) return std::nullopt;
  partial.keep();
  return final_path;
}

}  // namespace wexl::ui
