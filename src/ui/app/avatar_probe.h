#pragma once
// The avatar probe: for each local project directory, whether it is a git work tree and which
// cached or downloaded picture of its remote's owner marks it. Runs on a background thread; every
// outside program it starts is bounded in time.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ui/app/avatar_owner.h"

namespace wexl::ui {

// Where pictures are downloaded from. The window uses the defaults; tests point them at a
// stand-in program or a local server.
struct AvatarSource {
  // The curl program; none: /usr/bin/curl when that is a regular file, else curl on the search
  // path (decided when the download runs, off the UI thread).
  std::optional<std::string> curl;
  // The service's address; a picture is "<base>/<owner>.png?size=64".
  std::string base_url = "https://" + std::string(kAvatarHost);
};

// One probed directory that is a git work tree, with its owner's picture file when there is one.
struct AvatarProbeEntry {
  std::string dir;
  std::optional<std::string> avatar;
  friend bool operator==(const AvatarProbeEntry&, const AvatarProbeEntry&) = default;
};

// Probes `dirs` one after another: directories that are no work tree (or whose git did not answer
// in time) get no entry; the others get their owner's picture, from `avatars_dir` or downloaded
// into it, or none. Blocks while git and curl run.
std::vector<AvatarProbeEntry> probe_project_avatars(const std::vector<std::string>& dirs,
                                                    const std::filesystem::path& avatars_dir,
                                                    const AvatarSource& source = {});

// Downloads the owner's picture into `avatars_dir` as "<owner>.<type>" and returns its path;
// none when the download failed or its content does not pass check_avatar_picture (a picture
// of at most 256 KiB and 1024 pixels a side that decodes whole), in which case no file of this
// download is left.
std::optional<std::filesystem::path> download_avatar(const std::filesystem::path& avatars_dir,
                                                     const std::string& owner,
                                                     const AvatarSource& source);

}  // namespace wexl::ui
