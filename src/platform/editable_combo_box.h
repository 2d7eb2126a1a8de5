#pragma once

// An editable drop-down list whose events are the user's own: an item chosen
// from the list (or with the arrow keys), and the input focus leaving it.
//
// QComboBox also reports a typed text that matches an item as an activation
// when the editing finishes (the focus leaving, Enter); here typed text stays
// text and is never a choice. Typed text is never added as an item nor
// completed from the items.
//
// A typing limit bounds what the user types, pastes or drops into the box,
// never a text the program shows: a stored "1000" in a box limited to three
// characters is shown as "1000", and the user can shorten it but not make it
// longer.

#include <QComboBox>

namespace quorvel {

class EditableComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit EditableComboBox(QWidget* parent = nullptr);

  // The user's input may make the text at most `characters` long; 0 sets
  // no limit of the box's own.
  void SetTypingLimit(int characters);

  // Shows `text` whole in the edit field, also beyond the typing limit.
  // Every text the program puts into the field goes through here.
  void ShowText(const QString& text);

 signals:
  // An item was chosen; the box shows it already.
  void itemChosen();
  // The focus went to another control of the box's window. Opening the
  // box's own list, or another window becoming active, is no leaving.
  void left();

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // Lowers the line edit's length limit to the typing limit, or to the
  // text's length while a longer text the program showed is there.
  void TightenLengthLimit();

  bool finishing_edit_ = false;  // the line edit is ending its editing
  int typing_limit_ = 0;
};

}  // namespace quorvel
