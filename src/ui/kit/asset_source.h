#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wexl::ui {

// The immutable bytes of one asset. Either a view of bytes that live for the whole process
// (compiled in), handed out without a copy, or bytes read at load time and shared by every
// holder of this value.
class AssetBytes {
 public:
  // Bytes that outlive every user, such as a constant compiled into the executable.
  static AssetBytes borrowed(std::string_view bytes) { return AssetBytes(bytes, nullptr); }
  static AssetBytes owned(std::string bytes) {
    auto held = std::make_shared<const std::string>(std::move(bytes));
    std::string_view view = *held;
    return AssetBytes(view, std::move(held));
  }

  std::string_view view() const { return view_; }
  const char* data() const { return view_.data(); }
  size_t size() const { return view_.size(); }

 private:
  AssetBytes(std::string_view view, std::shared_ptr<const std::string> held)
      : view_(view), held_(std::move(held)) {}

  std::string_view view_;
  std::shared_ptr<const std::string> held_;  // null for borrowed bytes
};

// Where svg and image elements get their bytes, by path. The application installs one; the
// window's embedded set is one, a directory on disk another. Shared by the whole application,
// so both operations may be called from several threads at once.
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // The bytes of the asset at `path`, or nothing when there is none; never an error.
  virtual std::optional<AssetBytes> load(const std::string& path) const = 0;
  // The paths this source serves that begin with `prefix`, as far as the source can tell.
  virtual std::vector<std::string> list(std::string_view prefix) const = 0;
};

// Serves files below a directory; paths that climb out of it are refused.
class DirectoryAssetSource : public AssetSource {
 public:
  explicit DirectoryAssetSource(std::string root) : root_(std::move(root)) {}
  std::optional<AssetBytes> load(const std::string& path) const override;
  // Regular files below the directory, as paths relative to it, sorted.
  std::vector<std::string> list(std::string_view prefix) const override;

 private:
  std::string root_;
};

}  // namespace wexl::ui
