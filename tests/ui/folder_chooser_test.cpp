// The Qt folder chooser on the offscreen platform: asking returns at once with the dialog shown
// (no nested event loop), and the answer arrives when the dialog is accepted or cancelled.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QWidget>
#include <filesystem>

#include "tests/ui/gui_app.h"
#include "ui/kit/qt_folder_chooser.h"

namespace wexl::ui {
namespace {

QFileDialog* open_dialog() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
  }
  return nullptr;
}

TEST(QtFolderChooser, AsksWithoutWaitingAndAnswersOnAcceptOrCancel) {
  gui_app();
  QWidget parent;
  auto chooser = make_qt_folder_chooser(&parent);
  auto dir =
      std::filesystem::temp_directory_path() / ("wexl-chooser-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);

  std::optional<std::vector<std::string>> answer;
  FolderChooserRequest ask{.prompt = "Add Project Folder"};
  chooser->choose(ask, [&](std::vector<std::string> chosen) { answer = std::move(chosen); });
  EXPECT_FALSE(answer);  // returned before any answer
  QFileDialog* dialog = open_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle().toStdString(), "Add Project Folder");
  EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
  EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
  dialog->setDirectory(QString::fromStdString(dir.parent_path().string()));
  dialog->selectFile(QString::fromStdString(dir.string()));
  QMetaObject::invokeMethod(dialog, "accept");
  QApplication::processEvents();
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, std::vector<std::string>{dir.string()});

  answer.reset();
  chooser->choose(ask, [&](std::vector<std::string> chosen) { answer = std::move(chosen); });
  dialog = open_dialog();
  ASSERT_NE(dialog, nullptr);
  dialog->reject();
  QApplication::processEvents();
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->empty());
  std::filesystem::remove(dir);
}

}  // namespace
}  // namespace wexl::ui
