#pragma once
// Pictures read from files on disk for image_file elements: decoded on a background thread at
// the size they are drawn, kept by file and size, and handed to the renderer on the UI thread.

#include <QImage>
#include <chrono>
#include <memory>
#include <string>

#include "ui/kit/picture_check.h"
#include "ui/kit/qt_render.h"

class QImageReader;

namespace wexl::ui {

// Whether the reader's picture declares a valid size of at most kMaxFileImageSide on each side,
// read from its header alone: a small file may declare a huge picture, which is never decoded.
bool declares_bounded_size(QImageReader& reader);

// Reads the picture in `path` scaled to `size`: a null image when the file cannot be read, is
// no picture, or declares more than kMaxFileImageSide pixels on a side. Any thread.
QImage decode_file_image(const std::string& path, QSize size);

// The decoded pictures; used on the UI thread, decodes run as the FileDecoding says.
class FileImageCache {
 public:
  FileImageCache();
  ~FileImageCache();
  FileImageCache(const FileImageCache&) = delete;
  FileImageCache& operator=(const FileImageCache&) = delete;

  void set_decoding(FileDecoding decoding);
  // The picture of `path` at `size` device pixels, or null: while it is being decoded (the first
  // ask starts that, when a decoding is set), or when it cannot be.
  const QImage* get(const std::string& path, QSize size);
  // Waits until no decode is running; false on timeout.
  bool wait_idle(std::chrono::milliseconds timeout) const;
  size_t size() const;

  struct State;  // shared with the decode jobs, which may outlive the cache

 private:
  std::shared_ptr<State> state_;
};

}  // namespace wexl::ui
