/*
 * Implements the folder chooser with a heap-allocated QFileDialog that deletes itself on close and
 * reports through the finished signal. choose returns at once, and done later receives the chosen
 * paths, or an empty list when the dialog is cancelled.
 */
#include "ui/kit/qt_folder_chooser.h"

#include <QFile>
#include <QFileDialog>
#include <QStringList>
#include <QWidget>

namespace wexl::ui {
namespace {

class QtFolderChooser : public FolderChooser {
 public:
  explicit QtFolderChooser(QWidget* parent) : parent_(parent) {}

  void choose(const FolderChooserRequest& request, Done done) override {
    auto* dialog = new QFileDialog(parent_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Qt's own dialog: the same on every desktop, and drivable in tests.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    QString prompt = QString::fromStdString(request.prompt);
    dialog->setWindowTitle(prompt);
    dialog->setLabelText(QFileDialog::Accept, prompt);
    // Only a request for directories without files shows directories alone; any request that
    // allows files picks existing files, one or many.
    if (request.directories && !request.files) {
      dialog->setFileMode(QFileDialog::Directory);
      dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
      dialog->setFileMode(request.multiple ? QFileDialog::ExistingFiles
                                           : QFileDialog::ExistingFile);
    }
    bool multiple = request.multiple;
    // The dialog is the connection's context object, so the connection ends when the dialog
    // deletes itself on close.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done, multiple](int code) {
      std::vector<std::string> chosen;
      if (code == QDialog::Accepted) {
        for (const QString& file : dialog->selectedFiles()) {
          // encodeName gives the path in the local file-system encoding, which is not necessarily
          // UTF-8.
          QByteArray bytes = QFile::encodeName(file);
          chosen.emplace_back(bytes.constData(), static_cast<size_t>(bytes.size()));
          // When multiple is false, the list keeps at most one path.
          if (!multiple) break;
        }
      }
      done(std::move(chosen));
    });
    dialog->open();
  }

 private:
  QWidget* parent_;
};

}  // namespace

std::shared_ptr<FolderChooser> make_qt_folder_chooser(QWidget* parent) {
  return std::make_shared<QtFolderChooser>(parent);
}

}  // namespace wexl::ui
