#pragma once
// The cache of account pictures in the state directory: one file per owner, named by the owner
// and the picture's type, shared by every project of that owner and kept for good.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wexl::ui {

// The picture types the cache keeps, in the order a lookup tries them.
inline constexpr std::string_view kAvatarImageTypes[] = {"png", "jpg", "webp", "gif"};

// The type of the picture in the file ("png", "jpg", "webp" or "gif") told by its first twelve
// bytes; none for an unreadable file, one below 64 bytes (no real picture is that small), or
// other content.
std::optional<std::string> detect_avatar_image_type(const std::filesystem::path& path);

// The most bytes a picture may have, downloaded or cached; the service's are a few KiB.
inline constexpr std::uintmax_t kMaxAvatarBytes = 262144;

// The type of a picture the cache keeps: its first bytes name the type, and it decodes whole
// within kMaxAvatarBytes and the drawing's bound on each side. None for anything else, such as
// noise behind a picture's signature, a truncated picture or one declaring a huge size.
std::optional<std::string> check_avatar_picture(const std::filesystem::path& path);

// The owner's cached picture in `dir`: the first of "<owner>.png", ".jpg", ".webp", ".gif" that
// passes check_avatar_picture as the type its name says; none when no such file is there. A
// candidate that fails is removed, so the next probe downloads the picture again.
std::optional<std::filesystem::path> find_project_avatar(const std::filesystem::path& dir,
                                                         std::string_view owner);

}  // namespace wexl::ui
