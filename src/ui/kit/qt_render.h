#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/kit/asset_source.h"
#include "ui/kit/executor.h"
#include "ui/kit/text_measure.h"
#include "ui/kit/window_core.h"

class QPainter;

namespace wexl::ui {

// Pixels of a rendered frame, each 0xAARRGGBB, row by row.
struct RgbaImage {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// How pictures named by files (image_file elements) are decoded off the UI thread: `spawn` runs
// a job on a background thread, `foreground` brings its result back to the UI thread, where
// `ready` is told the file once its picture can be drawn (the window repaints the elements that
// show it).
struct FileDecoding {
  std::function<void(Task)> spawn;
  std::shared_ptr<ForegroundExecutor> foreground;
  std::function<void(const std::string& path)> ready;
};

// Measures and paints with Qt: fonts (a missing "Menlo" falls back to an installed monospace
// face), text runs, rounded and per-side borders, clipping, opacity, svg tinted with one colour
// (cached by path, size and colour), images (cached by path), pictures read from files (decoded
// off the UI thread as `decode_files_with` says, cached by file and drawn size) and terminal cell
// grids.
// Needs a running Qt GUI application (see Application); foreground thread only.
class Renderer : public TextMeasurer {
 public:
  explicit Renderer(std::shared_ptr<const AssetSource> assets = nullptr);
  ~Renderer() override;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  void set_assets(std::shared_ptr<const AssetSource> assets);
  // Without a decoding, image_file elements draw only their own background.
  void decode_files_with(FileDecoding decoding);
  // Waits until no picture file is being decoded; false on timeout.
  bool wait_for_decodes(std::chrono::milliseconds timeout) const;

  float width(std::string_view text, const FontSpec& font) const override;
  Size asset_size(const std::string& path) const override;

  // Paints the window's current frame (see WindowCore::build_frame); with `only`, just what
  // reaches into that rectangle (the painter is expected to clip to it).
  void paint(QPainter& painter, const WindowCore& window,
             std::optional<Rect> only = std::nullopt) const;
  // Paints the current frame into an image of the window's content size times `scale`.
  RgbaImage render(const WindowCore& window, float scale = 1) const;

  // How many tinted svg rasters and decoded images the caches hold.
  size_t cached_svgs() const;
  size_t cached_images() const;
  size_t cached_file_images() const;
  // How many terminal rows the glyph-run cache holds, and how many rows were shaped so far.
  size_t cached_glyph_rows() const;
  uint64_t shaped_glyph_rows() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace wexl::ui
