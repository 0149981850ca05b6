#pragma once
// One writer per window file: saves of a file run one at a time on the background executor and
// the latest text wins, so the file always ends with the newest state and two saves never
// overlap. Each write is a durable replacement (a temporary file beside it, flushed, renamed
// over it, mode 0600), so a crash leaves the old or the new file, never a cut one. The
// temporary file's name is fixed per process, which is one more reason writes of a file must
// not overlap. A save re-creates missing parent directories, the state directory included: an
// owner that removes that directory (a test's teardown) first waits until the background
// executor is idle.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "ui/kit/executor.h"

namespace wexl::ui {

class SerialFileWriter {
 public:
  explicit SerialFileWriter(std::filesystem::path path);

  // Replaces the file by `text`, or deletes it when `text` is none. A write already running
  // finishes first; of several saves queued meanwhile only the latest is carried out. Errors are
  // ignored: the next save writes the whole file again. Never waits.
  void save(BackgroundExecutor& background, std::optional<std::string> text);

  // True while a save is queued or running.
  bool busy() const;

  const std::filesystem::path& path() const;

  struct State;  // shared with the running job

 private:
  std::shared_ptr<State> state_;
};

// What a save does on the background executor: creates the parent directories, then replaces
// or deletes the file; every error ignored.
void write_window_file(const std::filesystem::path& path, const std::optional<std::string>& text);

}  // namespace wexl::ui
