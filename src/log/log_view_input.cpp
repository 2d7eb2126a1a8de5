/*
 * Turns the user's mouse, keys, input method and context menu into LogCursor moves and edits on
 * the view's shared Impl. Each handler works on `d.cursor`. It then calls CaretChanged after a
 * move or UserEdited after an edit, or it restarts the blink and asks `frame` for a repaint, so
 * painting stays at most once per frame. A key press is checked in this order: the clipboard and
 * select-all shortcuts, then the table of standard move keys, then Backspace, Delete and Enter.
 * Only after that is it taken as typed text in GBK. Input method queries are answered from the
 * caret's row in the store.
 */
#include "log/log_view.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

#include "log/log_clipboard.h"
#include "log/log_view_impl.h"
#include "platform/gbk_codec.h"

namespace quorvel {
namespace {

// Caps what an ImCurrentSelection query decodes, counted from the selection's start, so a huge
// selection costs no more than this.
constexpr LogPos kImeSelectionLimit = 4096;  // bytes of a selection an input method is shown

}  // namespace

void LogView::mousePressEvent(QMouseEvent* event) {
  Impl& d = *impl_;
  // Only the left button moves the caret; other buttons go to the base class unchanged.
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  // The Shift state goes to Press as a flag, alongside the byte under the point and whether that
  // point is at a row's end.
  const auto [pos, at_row_end] = d.PosAt(event->position().toPoint());
  d.cursor.Press(pos, at_row_end, (event->modifiers() & Qt::ShiftModifier) != 0);
  d.CaretChanged();
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
  Impl& d = *impl_;
  // A move counts only while a press is selecting and the left button is still held; plain
  // hovering does nothing.
  if (!d.cursor.Selecting() || !(event->buttons() & Qt::LeftButton)) return;
  QPoint point = event->position().toPoint();
  // Dragging past the top or bottom scrolls a row at a time.
  QScrollBar* bar = verticalScrollBar();
  // After the one-row scroll the point is pulled back inside the viewport, so PosAt lands on the
  // top or bottom row on screen. Each further move event past the edge scrolls one more row; for
  // example, y = -20 scrolls up a row and picks a position on row 0 of the screen.
  if (point.y() < 0) {
    bar->setValue(bar->value() - 1);
    point.setY(0);
  } else if (point.y() >= viewport()->height()) {
    bar->setValue(bar->value() + 1);
    point.setY(viewport()->height() - 1);
  }
  const auto [pos, at_row_end] = d.PosAt(point);
  d.cursor.DragTo(pos, at_row_end);
  // The caret stays lit while dragging, and the repaint goes through the frame throttle rather
  // than happening at once.
  d.RestartBlink();
  d.frame.Request();
}

void LogView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mouseReleaseEvent(event);
    return;
  }
  impl_->cursor.Release();
  emit leftButtonReleased();
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event) {
  Impl& d = *impl_;
  // Double-clicks with other buttons are dropped, not passed to the base class.
  if (event->button() != Qt::LeftButton) return;
  d.cursor.DoubleClick(d.PosAt(event->position().toPoint()).first);
  d.RestartBlink();
  d.frame.Request();
}

void LogView::keyPressEvent(QKeyEvent* event) {
  Impl& d = *impl_;
  // These shortcuts are checked before the move table and the typed-text path, so a key such as
  // Ctrl+A is never inserted as text.
  if (event == QKeySequence::SelectAll) {
    SelectAll();
    return;
  }
  if (event == QKeySequence::Copy) {
    Copy();
    return;
  }
  if (event == QKeySequence::Cut) {
    Cut();
    return;
  }
  if (event == QKeySequence::Paste) {
    Paste();
    return;
  }

  using Move = LogCursor::Move;
  struct Binding {
    QKeySequence::StandardKey key;
    Move move;
    bool extend;
  };
  // Each plain move key and its Shift form map to the same Move and differ only in `extend`; the
  // first entry the event matches wins.
  static const Binding kBindings[] = {
      {QKeySequence::MoveToPreviousChar, Move::kLeft, false},
      {QKeySequence::MoveToNextChar, Move::kRight, false},
      {QKeySequence::MoveToPreviousWord, Move::kWordLeft, false},
      {QKeySequence::MoveToNextWord, Move::kWordRight, false},
      {QKeySequence::MoveToPreviousLine, Move::kUp, false},
      {QKeySequence::MoveToNextLine, Move::kDown, false},
      {QKeySequence::MoveToPreviousPage, Move::kPageUp, false},
      {QKeySequence::MoveToNextPage, Move::kPageDown, false},
      {QKeySequence::MoveToStartOfLine, Move::kHome, false},
      {QKeySequence::MoveToEndOfLine, Move::kEnd, false},
      {QKeySequence::MoveToStartOfDocument, Move::kTop, false},
      {QKeySequence::MoveToEndOfDocument, Move::kBottom, false},
      {QKeySequence::SelectPreviousChar, Move::kLeft, true},
      {QKeySequence::SelectNextChar, Move::kRight, true},
      {QKeySequence::SelectPreviousWord, Move::kWordLeft, true},
      {QKeySequence::SelectNextWord, Move::kWordRight, true},
      {QKeySequence::SelectPreviousLine, Move::kUp, true},
      {QKeySequence::SelectNextLine, Move::kDown, true},
      {QKeySequence::SelectPreviousPage, Move::kPageUp, true},
      {QKeySequence::SelectNextPage, Move::kPageDown, true},
      {QKeySequence::SelectStartOfLine, Move::kHome, true},
      {QKeySequence::SelectEndOfLine, Move::kEnd, true},
      {QKeySequence::SelectStartOfDocument, Move::kTop, true},
      {QKeySequence::SelectEndOfDocument, Move::kBottom, true},
  };
  for (const Binding& binding : kBindings) {
    if (event != binding.key) continue;
    // For page moves the view's top row moves by PageRows, clamped to [0, EndTopRow]; for example,
    // top 5 with a page of 20 on PageUp gives 0. UserScrolled then decides from the new top
    // whether the view follows the end again. Every other move covers 1.
    LogPos page = 1;
    if (binding.move == Move::kPageUp || binding.move == Move::kPageDown) {
      // The view scrolls by the page too.
      page = d.rows.PageRows();
      const LogPos step = binding.move == Move::kPageUp ? -page : page;
      d.rows.SetTop(std::clamp<LogPos>(d.rows.TopRow() + step, 0, d.rows.EndTopRow()));
      d.UserScrolled();
      d.SyncScrollBar();
    }
    // The cursor moves after the view has scrolled, by the same page count, so the caret keeps its
    // place on screen.
    d.cursor.MoveBy(binding.move, binding.extend, page);
    d.CaretChanged();
    return;
  }

  // DeleteChar(true) removes the character before the caret and DeleteChar(false) the one after;
  // Enter writes a single "\n" through ReplaceSelection, so it replaces any selection.
  switch (event->key()) {
    case Qt::Key_Backspace:
      d.UserEdited(d.cursor.DeleteChar(true));
      return;
    case Qt::Key_Delete:
      d.UserEdited(d.cursor.DeleteChar(false));
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      d.UserEdited(d.cursor.ReplaceSelection("\n"));
      return;
    default:
      break;
  }
  // Typed text is taken only without Ctrl or Alt and without control characters (below 0x20, or
  // 0x7F). Keys such as Tab or Escape therefore fall through to the base class.
  const QString text = event->text();
  if (!text.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
      std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; })) {
    d.UserEdited(d.cursor.ReplaceSelection(ToGbk(text)));
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void LogView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  impl_->RestartBlink();
  impl_->frame.Request();
}

void LogView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  impl_->blink_timer.stop();
  impl_->frame.Request();
}

void LogView::inputMethodEvent(QInputMethodEvent* event) {
  Impl& d = *impl_;
  // `-replacementStart()` is how many characters before the caret the input method replaces; they
  // are selected first, so the commit overwrites them.
  const bool replaces = event->replacementLength() > 0;
  // The input method takes back characters before the caret.
  if (replaces && event->replacementStart() < 0) d.cursor.SelectCharsBefore(-event->replacementStart());
  // A preedit-only update changes no text, only the shown preedit string. A replacement with
  // nothing to commit still deletes the selected characters, since an empty commit replaces them.
  if (!event->commitString().isEmpty() || (replaces && d.cursor.HasSelection())) {
    d.UserEdited(d.cursor.ReplaceSelection(LogStore::ToStored(ToGbk(event->commitString()))));
  }
  d.preedit = event->preeditString();
  event->accept();
  d.frame.Request();
}

QVariant LogView::inputMethodQuery(Qt::InputMethodQuery query) const {
  Impl& d = *impl_;
  const LogStore& store = d.Store();
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImHints:
      return static_cast<int>(Qt::ImhMultiLine);
    case Qt::ImCursorRectangle:
      // The caret rectangle is in viewport coordinates; the translation gives it in the widget's
      // own coordinates.
      return QRect(d.CaretRect()).translated(viewport()->pos());
    case Qt::ImFont:
      return d.glyphs.LookOf(d.cursor.InsertStyle()).font;
    case Qt::ImSurroundingText:
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition: {
      // The surrounding text is the caret's row without its trailing '\n'. Positions count UTF-16
      // units of that row decoded from GBK; for example, a caret after two double-byte GBK
      // characters (4 bytes) reports 2. The anchor is clamped into the row.
      const LogPos start = store.RowStart(d.cursor.CaretRow());
      LogPos end = store.RowEnd(start);
      if (end > start && store.ByteAt(end - 1) == '\n') --end;
      if (query == Qt::ImSurroundingText) return FromGbk(store.Text(start, end));
      const LogPos at = query == Qt::ImCursorPosition ? d.cursor.Caret() : std::clamp(d.cursor.Anchor(), start, end);
      return static_cast<int>(FromGbk(store.Text(start, std::min(at, end))).size());
    }
    case Qt::ImCurrentSelection: {
      const LogPos from = d.cursor.SelectionFrom();
      // At most kImeSelectionLimit bytes are decoded, starting at the selection's start.
      return FromGbk(store.Text(from, std::min(d.cursor.SelectionTo(), from + kImeSelectionLimit)));
    }
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

// The menu is built anew each time. Cut and Copy are enabled only with a selection, Paste only
// when the clipboard holds text, and Select All only for a non-empty log. The caller's actions
// follow after another separator, and exec blocks until the menu closes.
void LogView::contextMenuEvent(QContextMenuEvent* event) {
  Impl& d = *impl_;
  QMenu menu(this);
  const bool selected = d.cursor.HasSelection();
  menu.addAction(QStringLiteral(u"剪切(&T)"), this, &LogView::Cut)->setEnabled(selected);
  menu.addAction(QStringLiteral(u"复制(&C)"), this, &LogView::Copy)->setEnabled(selected);
  menu.addAction(QStringLiteral(u"粘贴(&P)"), this, &LogView::Paste)->setEnabled(ClipboardHasText());
  menu.addSeparator();
  menu.addAction(QStringLiteral(u"全选(&A)"), this, &LogView::SelectAll)->setEnabled(d.Store().Size() > 0);
  if (!d.menu_actions.isEmpty()) {
    menu.addSeparator();
    menu.addActions(d.menu_actions);
  }
  menu.exec(event->globalPos());
}

}  // namespace quorvel
