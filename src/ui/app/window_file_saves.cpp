// The window's own files: one serial writer each, and the saves held until the start task has
// read them.

#include "ui/app/window_file_saves.h"

namespace wexl::ui {

WindowFiles::WindowFiles(BackgroundExecutor& background,
                         const std::filesystem::path& recent_folders,
                         const std::filesystem::path& pinned_projects,
                         const std::filesystem::path& starred_session)
    : background(&background),
      recent_folders(recent_folders),
      pinned_projects(pinned_projects),
      starred_session(starred_session) {}

}  // namespace wexl::ui
