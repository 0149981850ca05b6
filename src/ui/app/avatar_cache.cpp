/*
 * Tells and checks the type of cached owner pictures. The file's size and first twelve bytes give
 * a type, check_avatar_picture adds file_holds_picture's whole-file check, and find_project_avatar
 * tries each type in kAvatarImageTypes order, removing candidates that fail.
 */
#include "ui/app/avatar_cache.h"

#include <array>
#include <cstring>
#include <fstream>
#include <system_error>

#include "ui/kit/picture_check.h"

namespace wexl::ui {
namespace {

// Files smaller than this are turned away before they are opened.
constexpr std::uintmax_t kMinPictureBytes = 64;

// A read shorter than at plus the signature's length is a mismatch, so no byte beyond what was
// read is compared.
bool starts_with(const std::array<char, 12>& head, size_t n, std::string_view magic,
                 size_t at = 0) {
  return n >= at + magic.size() && std::memcmp(head.data() + at, magic.data(), magic.size()) == 0;
}

}  // namespace

std::optional<std::string> detect_avatar_image_type(const std::filesystem::path& path) {
  std::error_code ec;
  std::uintmax_t size = std::filesystem::file_size(path, ec);
  // A missing file or any other error of file_size also gives none.
  if (ec || size < kMinPictureBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::array<char, 12> head{};
  in.read(head.data(), head.size());
  // Only bad() fails here: a short file ends the read early but leaves gcount valid, and
  // starts_with bounds each test by it.
  if (in.bad()) return std::nullopt;
  const auto n = static_cast<size_t>(in.gcount());
  if (starts_with(head, n, "\x89PNG\r\n\x1a\n")) return "png";
  if (starts_with(head, n, "\xff\xd8\xff")) return "jpg";
  // Needs all twelve bytes: one signature at offset 0 and another at offset 8; the four bytes
  // between are not examined.
  if (n == 12 && starts_with(head, n, "RIFF") && starts_with(head, n, "WEBP", 8)) return "webp";
  if (starts_with(head, n, "GIF8")) return "gif";
  return std::nullopt;
}

std::optional<std::string> check_avatar_picture(const std::filesystem::path& path) {
  std::optional<std::string> type = detect_avatar_image_type(path);
  // The cheap signature test runs first; the decode runs only for a recognized type.
  if (!type || !file_holds_picture(path, kMaxAvatarBytes)) return std::nullopt;
  return type;
}

std::optional<std::filesystem::path> find_project_avatar(const std::filesystem::path& dir,
                                                         std::string_view owner) {
  for (std::string_view ext : kAvatarImageTypes) {
    std::filesystem::path candidate = dir / (std::string(owner) + "." + std::string(ext));
    // The type must match the name: a ".png" file holding a JPEG fails here and is removed below.
    if (check_avatar_picture(candidate) == ext) return candidate;
    // A file that is no picture of its name's type would be drawn as a blank square.
    std::error_code ec;
    // symlink_status judges a link as itself, so the link is removed and not its target;
    // directories, other kinds and errors are left alone.
    auto kind = std::filesystem::symlink_status(candidate, ec).type();
    if (kind == std::filesystem::file_type::regular ||
        kind == std::filesystem::file_type::symlink) {
      std::filesystem::remove(candidate, ec);
    }
  }
  return std::nullopt;
}

}  // namespace wexl::ui
