#pragma once

#include <optional>
#include <string>

namespace wexl::ui {

// Where svg and image elements get their bytes, by path. The application installs one; the
// window's embedded set is one, a directory on disk another.
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  virtual std::optional<std::string> load(const std::string& path) const = 0;
};

// Serves files below a directory; paths that climb out of it are refused.
class DirectoryAssetSource : public AssetSource {
 public:
  explicit DirectoryAssetSource(std::string root) : root_(std::move(root)) {}
  std::optional<std::string> load(const std::string& path) const override;

 private:
  std::string root_;
};

}  // namespace wexl::ui
