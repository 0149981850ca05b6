#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <fstream>
#include <system_error>

#include "ui/kit/picture_check.h"
#include "ui/kit/qt_file_images.h"

namespace wexl::ui {

bool file_holds_picture(const std::filesystem::path& path, std::uintmax_t max_bytes) {
  // Only a regular file is opened: a FIFO in its place would wait for a writer.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > max_bytes) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // One byte past the bound tells a file that grew since its size was read.
  QByteArray bytes(static_cast<qsizetype>(max_bytes + 1), '\0');
  in.read(bytes.data(), bytes.size());
  if (in.bad() || static_cast<std::uintmax_t>(in.gcount()) > max_bytes) return false;
  bytes.truncate(static_cast<qsizetype>(in.gcount()));

  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  if (!declares_bounded_size(reader)) return false;
  QImage image = reader.read();
  return !image.isNull() && image.width() <= kMaxFileImageSide &&
         image.height() <= kMaxFileImageSide;
}

}  // namespace wexl::ui
