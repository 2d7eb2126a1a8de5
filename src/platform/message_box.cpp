#include "platform/message_box.h"

#include <QApplication>
#include <QMessageBox>

namespace quorvel {
namespace {

constexpr char kBoxName[] = "messageBox";

// The program's box with this text and title that is up, if any. The boxes
// are the state: nothing is kept beside them.
QMessageBox* ShownMessage(const QString& text, const QString& title) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (box != nullptr && box->objectName() == QLatin1String(kBoxName) && box->isVisible() && box->text() == text &&
        box->windowTitle() == title) {
      return box;
    }
  }
  return nullptr;
}

}  // namespace

void ShowMessage(QWidget* parent, const QString& text, const QString& title) {
  if (ShownMessage(text, title) != nullptr) return;
  QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
  box.setObjectName(QLatin1String(kBoxName));
  box.exec();
}

void CloseMessage(const QString& text, const QString& title) {
  if (QMessageBox* box = ShownMessage(text, title)) box->accept();
}

}  // namespace quorvel
