#pragma once
// The window's icons, brand marks and logo, compiled into the executable and served to the
// renderer by path. Nothing is read from disk.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/kit/asset_source.h"

namespace wexl::ui {

// Holds nothing itself: every instance serves the same process-wide set. The colour variants
// of the logo and of four brand marks are made from one template each on their first load and
// kept for the rest of the process.
class WexlAssets : public AssetSource {
 public:
  // The bytes of the file whose path is exactly `path` (case-sensitive, no leading "/"),
  // without a copy; any other path is no asset.
  std::optional<AssetBytes> load(const std::string& path) const override;
  // Always all 35 paths in their fixed order, whatever the prefix.
  std::vector<std::string> list(std::string_view prefix) const override;

  // How many times the templated file at `path` has been built in this process (0 or 1);
  // for tests and diagnostics.
  static int builds_of(std::string_view path);
};

}  // namespace wexl::ui
