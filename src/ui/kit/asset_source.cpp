/*
 * Reads assets from files below root_: load refuses absolute paths and ".." segments before
 * reading a whole file in binary, and list walks the tree recursively.
 */
#include "ui/kit/asset_source.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace wexl::ui {

std::optional<AssetBytes> DirectoryAssetSource::load(const std::string& path) const {
  if (path.empty() || path.front() == '/') return std::nullopt;
  size_t start = 0;
  // Visits each slash-separated segment, including an empty one after a trailing slash. Only a
  // segment that is exactly ".." is refused, so "icons/../x.svg" fails while "a..b.svg" passes.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) return std::nullopt;
    start = end + 1;
  }
  std::ifstream in(root_ + "/" + path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return AssetBytes::owned(std::move(bytes).str());
}

std::vector<std::string> DirectoryAssetSource::list(std::string_view prefix) const {
  namespace fs = std::filesystem;
  std::vector<std::string> paths;
  std::error_code ec;
  fs::recursive_directory_iterator it(root_, ec), end;
  // Any filesystem error ends the walk, and the paths found so far are still returned; the prefix
  // is compared against the forward-slash relative path.
  for (; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string rel = it->path().lexically_relative(root_).generic_string();
    if (rel.starts_with(prefix)) paths.push_back(std::move(rel));
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace wexl::ui
