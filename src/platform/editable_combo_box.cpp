#include "platform/editable_combo_box.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <algorithm>

namespace quorvel {
namespace {

// QLineEdit's own default maximum length.
constexpr int kNoLimit = 32767;

}  // namespace

EditableComboBox::EditableComboBox(QWidget* parent) : QComboBox(parent) {
  // The box turns the end of an editing (Enter, or the focus leaving) into an
  // activation when the text matches an item. Slots run in the order they
  // were connected: ours around the box's own, made in setLineEdit, mark
  // that span.
  auto* edit = new QLineEdit(this);
  auto mark = [this] { finishing_edit_ = true; };
  auto unmark = [this] { finishing_edit_ = false; };
  connect(edit, &QLineEdit::returnPressed, this, mark);
  connect(edit, &QLineEdit::editingFinished, this, mark);
  setEditable(true);
  setLineEdit(edit);
  connect(edit, &QLineEdit::returnPressed, this, unmark);
  connect(edit, &QLineEdit::editingFinished, this, unmark);
  setInsertPolicy(QComboBox::NoInsert);
  setCompleter(nullptr);
  connect(this, &QComboBox::activated, this, [this] {
    if (!finishing_edit_) emit itemChosen();
  });
  connect(edit, &QLineEdit::textChanged, this, &EditableComboBox::TightenLengthLimit);
}

// The line edit's maximum length is what limits every kind of input (keys,
// input methods, paste, drop) alike, but Qt cuts the program's texts to it
// too. So it stays at the typing limit, is raised just enough for a longer
// text the program shows, and comes down again as soon as the text allows.
void EditableComboBox::SetTypingLimit(int characters) {
  typing_limit_ = std::max(0, characters);
  QLineEdit* edit = lineEdit();
  edit->setMaxLength(std::max(typing_limit_ > 0 ? typing_limit_ : kNoLimit, static_cast<int>(edit->text().size())));
}

void EditableComboBox::ShowText(const QString& text) {
  QLineEdit* edit = lineEdit();
  // Raised to hold both texts, so that the one shown now is not cut on the
  // way; the change of text lowers it again.
  const int needed = std::max(static_cast<int>(text.size()), static_cast<int>(edit->text().size()));
  if (typing_limit_ > 0 && edit->maxLength() < needed) edit->setMaxLength(needed);
  setEditText(text);
  TightenLengthLimit();
}

void EditableComboBox::TightenLengthLimit() {
  if (typing_limit_ <= 0) return;
  QLineEdit* edit = lineEdit();
  const int fitting = std::max(typing_limit_, static_cast<int>(edit->text().size()));
  if (edit->maxLength() <= fitting) return;
  // Setting the limit sets the text anew, which moves the cursor to the end.
  const int cursor = edit->cursorPosition();
  edit->setMaxLength(fitting);
  edit->setCursorPosition(cursor);
}

void EditableComboBox::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  // By now the focus is where it went. The box's own list is a window of its
  // own, and so is another program's window: neither is a leaving.
  const QWidget* now = QApplication::focusWidget();
  if (now != nullptr && now != this && now->window() == window() && !isAncestorOf(now)) emit left();
}

}  // namespace quorvel
