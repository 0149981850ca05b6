/*
 * Caches pictures decoded from disk by file and pixel size, decoding each missing one in a job
 * started through the FileDecoding's spawn. get records a pending entry on the UI thread. The job
 * decodes off that thread and posts the result back through the foreground executor, which fills
 * the entry and calls ready so the caller can draw again. A counter of running jobs, shared with
 * every job, lets wait_idle block until all decodes have finished and posted their results.
 */
#include "ui/kit/qt_file_images.h"

#include <QImageReader>
#include <condition_variable>
#include <map>
#include <mutex>
#include <tuple>

namespace wexl::ui {

namespace {

// More entries than this drop the finished ones; a picture drawn again is decoded again.
constexpr size_t kMaxFileImages = 512;

}  // namespace

struct FileImageCache::State {
  using Key = std::tuple<std::string, int, int>;  // file, width, height
  struct Entry {
    bool pending = true;
    QImage image;  // null while pending or when the file gave none
  };
  // How many decodes are running; shared with the jobs.
  struct Running {
    std::mutex mu;  // guards count
    std::condition_variable quiet;
    size_t count = 0;
  };

  // UI thread only.
  FileDecoding decoding;
  std::map<Key, Entry> entries;
  std::shared_ptr<Running> running = std::make_shared<Running>();
};

bool declares_bounded_size(QImageReader& reader) {
  QSize declared = reader.size();
  return declared.isValid() && declared.width() <= kMaxFileImageSide &&
         declared.height() <= kMaxFileImageSide;
}

QImage decode_file_image(const std::string& path, QSize size) {
  QImageReader reader(QString::fromStdString(path));
  if (!declares_bounded_size(reader)) return {};
  reader.setScaledSize(size);
  QImage image = reader.read();
  if (image.isNull()) return {};
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

FileImageCache::FileImageCache() : state_(std::make_shared<State>()) {}
FileImageCache::~FileImageCache() = default;

void FileImageCache::set_decoding(FileDecoding decoding) { state_->decoding = std::move(decoding); }

const QImage* FileImageCache::get(const std::string& path, QSize size) {
  // An empty size returns null without adding an entry, so a box of zero width or height never
  // starts a decode.
  if (size.isEmpty()) return nullptr;
  State::Key key{path, size.width(), size.height()};
  if (auto it = state_->entries.find(key); it != state_->entries.end()) {
    // A finished entry with a null image keeps answering null and is never retried; a pending
    // entry also answers null.
    return it->second.image.isNull() ? nullptr : &it->second.image;
  }
  const FileDecoding& decoding = state_->decoding;
  if (!decoding.spawn || !decoding.foreground) return nullptr;
  if (state_->entries.size() >= kMaxFileImages) {
    // Only finished entries are dropped, so pending jobs still find their key; while many decodes
    // run, the map can grow past the limit.
    std::erase_if(state_->entries, [](const auto& e) { return !e.second.pending; });
  }
  state_->entries.emplace(key, State::Entry{});
  std::shared_ptr<State::Running> running = state_->running;
  {
    std::lock_guard lock(running->mu);
    // The job is counted before it is spawned, so wait_idle cannot see zero between the spawn and
    // the start of the job.
    ++running->count;
  }
  // The job holds the cache only weakly: a cache gone meanwhile drops the picture.
  std::weak_ptr<State> weak = state_;
  decoding.spawn([weak, key, size, running, fg = decoding.foreground] {
    QImage image = decode_file_image(std::get<0>(key), size);
    // The result is posted before the count drops, so when wait_idle returns true every result has
    // been posted, though not necessarily run yet.
    fg->post([weak, key, image] {
      auto s = weak.lock();
      if (!s) return;
      auto it = s->entries.find(key);
      // An entry erased by the trim in the meantime drops the result.
      if (it == s->entries.end()) return;
      it->second.pending = false;
      it->second.image = image;
      if (!image.isNull() && s->decoding.ready) s->decoding.ready(std::get<0>(key));
    });
    std::lock_guard lock(running->mu);
    --running->count;
    running->quiet.notify_all();
  });
  return nullptr;
}

bool FileImageCache::wait_idle(std::chrono::milliseconds timeout) const {
  State::Running& running = *state_->running;
  std::unique_lock lock(running.mu);
  return running.quiet.wait_for(lock, timeout, [&] { return running.count == 0; });
}

size_t FileImageCache::size() const { return state_->entries.size(); }

}  // namespace wexl::ui
