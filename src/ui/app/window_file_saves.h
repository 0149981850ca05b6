#pragma once
// The view's side of its own files: one serial writer per file, and the saves asked for before
// the start task has read the files. Those are held, not written: a write then would run beside
// the start task's read and could truncate the user's lists before they were read. Once the
// start task has merged the files into the view, each held file is written once.

#include "ui/app/serial_file_writer.h"

namespace wexl::ui {

struct WindowFiles {
  WindowFiles(BackgroundExecutor& background, const std::filesystem::path& recent_folders,
              const std::filesystem::path& pinned_projects,
              const std::filesystem::path& starred_session);

  // The executor outlives the view: the application owns both.
  BackgroundExecutor* background;
  SerialFileWriter recent_folders;
  SerialFileWriter pinned_projects;
  SerialFileWriter starred_session;

  // The start task has delivered the files; until then saves are only marked as held.
  bool loaded = false;
  bool recent_folders_held = false;
  bool pinned_projects_held = false;
  bool starred_session_held = false;
  // Daemon locations arrived before the files were read; they are noted after the file's
  // entries, so that a full file keeps every line.
  bool locations_held = false;
};

}  // namespace wexl::ui
