#include "ui/app/start_task.h"

namespace wexl::ui {

// The cold snapshot and the readers of the window's files are not part of this build yet, so
// the task has nothing to read: the view waits for the daemon's snapshot.
void spawn_start_task(App&, WeakEntity<WorkspaceView>, StartTaskInputs) {}

}  // namespace wexl::ui
