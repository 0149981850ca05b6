#pragma once
// Whether a file from outside (a downloaded picture, a cache file) is a picture this window can
// draw, decided by decoding it whole within bounds. Plain C++ so callers outside the kit need no
// Qt.

#include <cstdint>
#include <filesystem>

namespace wexl::ui {

// The largest picture a file may declare, on each side; a bigger one is neither decoded for
// drawing nor kept.
inline constexpr int kMaxFileImageSide = 1024;

// True when `path` is a regular file of at most `max_bytes` bytes that decodes whole as a
// picture of at most kMaxFileImageSide pixels on each side. Reads at most `max_bytes` bytes and
// decodes at most a bounded picture; any thread.
bool file_holds_picture(const std::filesystem::path& path, std::uintmax_t max_bytes);

}  // namespace wexl::ui
