#pragma once

// QLineEdit's context menu for a box that keeps part of its text outside
// QLineEdit (sendbox/long_text_line_edit.h).
//
// A box that lets QLineEdit hold its text shows QLineEdit's own menu, with
// only its Paste redirected; a box that holds its text itself shows a menu
// built like it from the box's state: QLineEdit's entries in its order,
// with its texts (Qt's translation of them), shortcuts and theme icons, each
// enabled as QLineEdit enables it.

#include <QtGlobal>
#include <functional>

QT_BEGIN_NAMESPACE
class QLineEdit;
class QMenu;
class QWidget;
QT_END_NAMESPACE

namespace quorvel {

// What the entries of the menu depend on.
struct LineEditMenuState {
  bool writable = true;  // not read-only: undo, redo, cut, paste and delete are offered
  bool can_undo = false;
  bool can_redo = false;
  bool selected = false;
  bool normal_echo = true;  // the echo mode lets the selection be cut and copied
  bool can_paste = false;   // the clipboard brings text
  bool can_select_all = false;  // there is text and not all of it is selected
};

// What the entries do.
struct LineEditMenuActions {
  std::function<void()> undo;
  std::function<void()> redo;
  std::function<void()> cut;
  std::function<void()> copy;
  std::function<void()> paste;
  std::function<void()> remove;  // the entry "Delete": removes the selection
  std::function<void()> select_all;
};

// A new menu, a child of `parent`, whose entries run `actions` while
// `parent` lives.
QMenu* NewLineEditMenu(QWidget* parent, const LineEditMenuState& state, const LineEditMenuActions& actions);

// Makes the Paste entry of `menu`, made by edit->createStandardContextMenu(),
// run `paste` instead of QLineEdit::paste(). The entry is told by its
// connection to QLineEdit::paste(), not by its text, which follows the
// translation; a menu without it stays as it is.
void RedirectPaste(QMenu* menu, QLineEdit* edit, std::function<void()> paste);

}  // namespace quorvel
