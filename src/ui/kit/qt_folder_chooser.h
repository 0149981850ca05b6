#pragma once
// The folder chooser of the Qt platform: Qt's own file dialog, shown window-modal with `open`
// rather than `exec`, so the UI thread keeps running its one event loop.

#include <memory>

#include "ui/kit/folder_chooser.h"

class QWidget;

namespace wexl::ui {

// `parent` is the window the dialog belongs to; it must outlive the chooser.
std::shared_ptr<FolderChooser> make_qt_folder_chooser(QWidget* parent);

}  // namespace wexl::ui
