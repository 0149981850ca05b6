#include "ui/app/serial_file_writer.h"

#include <mutex>
#include <system_error>

#include "daemon/store/atomic_file.h"

namespace wexl::ui {

struct SerialFileWriter::State {
  explicit State(std::filesystem::path p) : path(std::move(p)) {}
  const std::filesystem::path path;
  mutable std::mutex mu;  // guards pending, running
  // The newest save not yet started: a text, or none to delete the file.
  std::optional<std::optional<std::string>> pending;
  bool running = false;  // a job is writing or about to take `pending`
};

SerialFileWriter::SerialFileWriter(std::filesystem::path path)
    : state_(std::make_shared<State>(std::move(path))) {}

const std::filesystem::path& SerialFileWriter::path() const { return state_->path; }

bool SerialFileWriter::busy() const {
  std::lock_guard lock(state_->mu);
  return state_->running || state_->pending;
}

void SerialFileWriter::save(BackgroundExecutor& background, std::optional<std::string> text) {
  {
    std::lock_guard lock(state_->mu);
    state_->pending = std::move(text);
    if (state_->running) return;  // the running job takes the newest text when it is done
    state_->running = true;
  }
  background.spawn([state = state_] {
    for (;;) {
      std::optional<std::string> next;
      {
        std::lock_guard lock(state->mu);
        if (!state->pending) {
          state->running = false;
          return;
        }
        next = std::move(*state->pending);
        state->pending.reset();
      }
      write_window_file(state->path, next);
    }
  });
}

void write_window_file(const std::filesystem::path& path, const std::optional<std::string>& text) {
  std::error_code ec;
  if (!text) {
    std::filesystem::remove(path, ec);
    return;
  }
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  (void)replace_file_atomically(path, *text);
}

}  // namespace wexl::ui
