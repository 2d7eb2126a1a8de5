/*
 * Finds or builds a file dialog kept as a named direct child of the parent's top-level widget,
 * prepares it for this call and runs it modally. Without a parent the dialog is built for this one
 * call and deleted when the function returns. ChooseSavePath supplies a builder for a non-native
 * save dialog and a preparer for caption, filters and suggested file, then returns the first
 * chosen path.
 */
#include "platform/kept_file_dialog.h"

#include <QWidget>
#include <memory>

namespace quorvel {

QStringList ExecKeptFileDialog(QWidget* parent, const QString& name,
                               const std::function<QFileDialog*(QWidget* owner)>& make,
                               const std::function<void(QFileDialog& dialog)>& prepare) {
  std::unique_ptr<QFileDialog> once;
  QFileDialog* dialog = nullptr;
  if (parent == nullptr) {
    once.reset(make(nullptr));
    dialog = once.get();
  } else {
    // The topmost widget above the parent: the main window, which lives as
    // long as the program; a window opened from it (a dialog, the module
    // window) may come and go.
    QWidget* owner = parent;
    while (owner->parentWidget() != nullptr) owner = owner->parentWidget();
    // Only direct children of the top-level widget are searched, and only by name, so every caller
    // passing the same name shares one dialog and the folder it last visited.
    dialog = owner->findChild<QFileDialog*>(name, Qt::FindDirectChildrenOnly);
    if (dialog == nullptr) {
      dialog = make(owner);
      dialog->setObjectName(name);
    }
  }
  // Runs on every call, for a found dialog as for a new one, so each call's caption, filters and
  // suggested file replace those of the last call.
  prepare(*dialog);
  if (dialog->exec() != QDialog::Accepted) return {};
  return dialog->selectedFiles();
}

QString ChooseSavePath(QWidget* parent, const QString& name, const QString& caption, const QString& suggested,
                       const QStringList& filters) {
  const QStringList files = ExecKeptFileDialog(
      parent, name,
      [](QWidget* owner) {
        auto* dialog = new QFileDialog(owner);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        return dialog;
      },
      [&](QFileDialog& dialog) {
        dialog.setWindowTitle(caption);
        dialog.setNameFilters(filters);
        dialog.selectFile(suggested);
      });
  return files.isEmpty() ? QString() : files.constFirst();
}

}  // namespace quorvel
