#include "ui/kit/asset_source.h"

#include <fstream>
#include <sstream>

namespace wexl::ui {

std::optional<std::string> DirectoryAssetSource::load(const std::string& path) const {
  if (path.empty() || path.front() == '/') return std::nullopt;
  size_t start = 0;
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
  return bytes.str();
}

}  // namespace wexl::ui
