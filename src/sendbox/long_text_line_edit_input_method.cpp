/*
 * Handles focus, input methods and the context menu. Each passes straight to QLineEdit while the
 * text is short; for a long text, it does what QLineEdit would do through model_ and InLong.
 * Input-method events become model edits plus a stored preedit_ string. Queries are answered from
 * a window of kInputMethodReach characters on either side of the cursor, so an input method is
 * never handed the whole text.
 */
#include "sendbox/long_text_line_edit.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMenu>
#include <algorithm>

#include "engine/line_edit_model.h"
#include "platform/gbk_clipboard.h"
#include "platform/gbk_codec.h"
#include "sendbox/line_edit_menu.h"
#include "sendbox/long_text_line_edit_internal.h"

namespace quorvel {
namespace {

// How many characters on either side of the cursor an input method is
// shown of a long text, and how much of a selection.
constexpr qint64 kInputMethodReach = 256;
// A longer selection is reported to the input method as empty rather than converted whole.
constexpr qint64 kInputMethodSelection = 4096;

}  // namespace

// ---- Focus and input methods ----

void LongTextLineEdit::focusInEvent(QFocusEvent* event) {
  // QLineEdit selects everything when the focus comes by the keyboard,
  // unless something is selected already.
  const Qt::FocusReason reason = event->reason();
  if (model_ && !model_->HasSelection() &&
      (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)) {
    SelectAllText();
  }
  QLineEdit::focusInEvent(event);
  UpdateBlinking();
}

void LongTextLineEdit::focusOutEvent(QFocusEvent* event) {
  // QLineEdit lets go of the selection unless a popup or another window
  // took the focus.
  const Qt::FocusReason reason = event->reason();
  if (model_ && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
    // Moving to the cursor drops the selection and leaves the cursor where it is.
    InLong([](LineEditModel& model) { model.MoveTo(model.Cursor()); });
  }
  QLineEdit::focusOutEvent(event);
  UpdateBlinking();
  update();
}

void LongTextLineEdit::inputMethodEvent(QInputMethodEvent* event) {
  if (!model_) {
    QLineEdit::inputMethodEvent(event);
    return;
  }
  if (isReadOnly()) {
    event->ignore();
    return;
  }
  const QString commit = event->commitString();
  // input is true when the event brings something to enter, and then a selection is replaced; a
  // repeat of the same preedit with nothing committed leaves the selection alone.
  const bool input = !commit.isEmpty() || event->preeditString() != preedit_ || event->replacementLength() > 0;
  // Stored before the edit, so the paint that follows InLong already draws the new preedit.
  preedit_ = event->preeditString();
  InLong([&](LineEditModel& model) {
    if (input && model.HasSelection()) model.Delete();
    if (event->replacementLength() > 0) {
      // replacementStart is relative to the cursor: cursor 10, start -2, length 2 removes
      // characters 8 and 9 before the commit is typed.
      const qint64 from = model.Cursor() + event->replacementStart();
      model.Select(from, from + event->replacementLength());
      model.Delete();
    }
    if (!commit.isEmpty()) model.Type(ToGbk(commit));
  });
  update();
}

QVariant LongTextLineEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (!model_) return QLineEdit::inputMethodQuery(query);
  // A window of the text around the cursor stands for the whole.
  const qint64 cursor = model_->Cursor();
  // With the cursor at 100 in 1,000 characters, the window runs from 0 to 356 and the cursor
  // position reported is 100.
  const qint64 from = std::max<qint64>(cursor - kInputMethodReach, 0);
  const qint64 to = std::min<qint64>(cursor + kInputMethodReach, model_->CharCount());
  switch (query) {
    case Qt::ImCursorRectangle:
      return CursorBox(cursor);
    case Qt::ImAnchorRectangle:
      return CursorBox(model_->Anchor());
    case Qt::ImSurroundingText:
      return ShownText(from, to);
    case Qt::ImCursorPosition:
      return static_cast<int>(cursor - from);
    case Qt::ImAnchorPosition:
      // An anchor outside the window is reported at the window's nearer edge.
      return static_cast<int>(std::clamp<qint64>(model_->Anchor(), from, to) - from);
    case Qt::ImTextBeforeCursor:
      return ShownText(from, cursor);
    case Qt::ImTextAfterCursor:
      return ShownText(cursor, to);
    case Qt::ImCurrentSelection:
      if (model_->SelectionEnd() - model_->SelectionStart() > kInputMethodSelection) return QString();
      // The selection is read from the whole text, not the window, so it may reach past the
      // surrounding text.
      return ShownText(model_->SelectionStart(), model_->SelectionEnd());
    case Qt::ImMaximumTextLength:
      return maxLength();
    default:
      return QLineEdit::inputMethodQuery(query);
  }
}

// ---- The context menu ----

void LongTextLineEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = nullptr;
  if (model_) {
    menu = LongContextMenu();
  } else {
    // QLineEdit's own menu, but a big paste goes past it.
    menu = createStandardContextMenu();
    // Only the Paste entry changes, so a big clipboard text goes through Paste and PastedBig
    // instead of into QLineEdit.
    RedirectPaste(menu, this, [this] { Paste(); });
  }
  // popup returns at once, so the menu deletes itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

QMenu* LongTextLineEdit::LongContextMenu() {
  LineEditMenuState state;
  state.writable = !isReadOnly();
  state.can_undo = model_->CanUndo();
  state.can_redo = model_->CanRedo();
  state.selected = model_->HasSelection();
  state.normal_echo = echoMode() == QLineEdit::Normal;
  state.can_paste = CarriesText(QGuiApplication::clipboard()->mimeData());
  // all is true when the selection spans the whole text, and then Select All is offered disabled.
  const bool all = model_->SelectionStart() == 0 && model_->SelectionEnd() == model_->CharCount();
  state.can_select_all = model_->CharCount() > 0 && !all;
  LineEditMenuActions actions;
  // Each action goes through InLong or the box's own methods, so a long edit is settled and may
  // turn the text short.
  actions.undo = [this] { InLong([](LineEditModel& model) { model.Undo(); }); };
  actions.redo = [this] { InLong([](LineEditModel& model) { model.Redo(); }); };
  actions.cut = [this] { CutSelection(); };
  actions.copy = [this] { CopySelection(); };
  actions.paste = [this] { Paste(); };
  actions.remove = [this] { InLong([](LineEditModel& model) { model.RemoveSelection(); }); };
  actions.select_all = [this] { SelectAllText(); };
  return NewLineEditMenu(this, state, actions);
}

}  // namespace quorvel
