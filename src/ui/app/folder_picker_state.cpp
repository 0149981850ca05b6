/*
 * Starts a picker on this machine's home directory and local host, with the given filter focus.
 */
#include "ui/app/folder_picker_state.h"

#include "ui/app/home_dir.h"

namespace wexl::ui {

FolderPickerState::FolderPickerState(FocusHandle filter_focus)
    : path(home_directory()), filter_focus(filter_focus), host(local_host_id()) {}

}  // namespace wexl::ui
