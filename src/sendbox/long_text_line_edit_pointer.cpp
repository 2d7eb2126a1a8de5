/*
 * Handles the mouse and drag-and-drop in long-text mode. It turns widget x positions into model
 * positions with PositionAt or CharacterAt and applies them to the LineEditModel through InLong.
 * Without a model, each handler defers to QLineEdit, except that a middle-click paste or drop
 * larger than kPlainLimit goes through PasteGbk. A double click selects a run of one kind of
 * character and opens a triple-click window, and a press within that window selects everything.
 * drop_caret_ is set while a drag moves over the widget and cleared on leave or drop.
 */
#include "sendbox/long_text_line_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyleHints>
#include <optional>

#include "engine/gbk_text_buffer.h"
#include "engine/line_edit_model.h"
#include "platform/gbk_clipboard.h"
#include "platform/gbk_codec.h"
#include "sendbox/long_text_line_edit_internal.h"

namespace quorvel {
namespace {

// Letters and digits, other visible characters, spaces: a double click
// selects a run of one kind.
int KindOf(QChar c) {
  // 'a' and '7' are kind 1, ',' is kind 2, and a space or tab is kind 0.
  if (c.isSpace()) return 0;
  return c.isLetterOrNumber() ? 1 : 2;
}

}  // namespace

// ---- The mouse ----

void LongTextLineEdit::mousePressEvent(QMouseEvent* event) {
  if (!model_) {
    QLineEdit::mousePressEvent(event);
    return;
  }
  // A right press neither moves the cursor nor changes the selection.
  if (event->button() == Qt::RightButton) return;
  const QPoint at = event->position().toPoint();
  // Kept for mouseMoveEvent's quick-selection threshold.
  press_point_ = at;
  // A press within the double-click interval of the last double click, and near its point, counts
  // as a triple click.
  if (triple_click_clock_.isValid() && !triple_click_clock_.hasExpired(QApplication::doubleClickInterval()) &&
      (at - triple_click_point_).manhattanLength() < QApplication::startDragDistance()) {
    SelectAllText();
    return;
  }
  const qint64 position = PositionAt(at.x());
  // With Shift held, the selection is extended to the pressed position.
  const bool extend = event->modifiers() & Qt::ShiftModifier;
  InLong([&](LineEditModel& model) { model.MoveTo(position, extend); });
}

void LongTextLineEdit::mouseMoveEvent(QMouseEvent* event) {
  if (!model_) {
    QLineEdit::mouseMoveEvent(event);
    return;
  }
  // Only a move with the left button held extends the selection.
  if (!(event->buttons() & Qt::LeftButton)) return;
  const QPoint at = event->position().toPoint();
  // As QLineEdit: dragging well below the line selects to its end, well
  // above it to its start.
  const int threshold = QGuiApplication::styleHints()->mouseQuickSelectionThreshold();
  qint64 position = 0;
  // With a threshold of 10 and a press at y 12, moving to y 25 selects to CharCount() and moving
  // to y 1 selects to 0. A threshold of 0 turns this off.
  if (threshold > 0 && at.y() > press_point_.y() + threshold) {
    position = model_->CharCount();
  } else if (threshold > 0 && at.y() + threshold < press_point_.y()) {
    position = 0;
  } else {
    position = PositionAt(at.x());
  }
  InLong([&](LineEditModel& model) { model.MoveTo(position, true); });
}

void LongTextLineEdit::mouseReleaseEvent(QMouseEvent* event) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Middle-click pasting happens only where the clipboard has a selection buffer, as on X11.
  const bool middle_paste = clipboard->supportsSelection() && event->button() == Qt::MiddleButton && !isReadOnly();
  if (!model_) {
    if (middle_paste && rect().contains(event->position().toPoint())) {
      // A big selection is pasted without QLineEdit, where it would go.
      const QMimeData* mime = clipboard->mimeData(QClipboard::Selection);
      const std::optional<PastedText> pasted = PastedOf(mime);
      // Only text over kPlainLimit bytes is handled here; smaller pastes are left to QLineEdit.
      if (pasted && pasted->bytes.size() > kPlainLimit) {
        deselect();
        PasteGbk(GbkOf(*pasted));
        return;
      }
    }
    QLineEdit::mouseReleaseEvent(event);
    return;
  }
  if (event->button() == Qt::LeftButton) {
    OfferSelection();
  } else if (middle_paste) {
    // Moving to the cursor without extending drops the selection, so the paste does not replace
    // it.
    InLong([](LineEditModel& model) { model.MoveTo(model.Cursor()); });
    Paste(QClipboard::Selection);
  }
}

void LongTextLineEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!model_) {
    QLineEdit::mouseDoubleClickEvent(event);
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  // This takes the character under the pointer, not the gap nearest to it as PositionAt would.
  const qint64 character = CharacterAt(at.x());
  InLong([&](LineEditModel& model) {
    model.SelectRunAt(character, [](std::string_view c) { return KindOf(FromGbkChar(c)); });
  });
  OfferSelection();
  // Opens the window in which a press near this point counts as a triple click.
  triple_click_clock_.start();
  triple_click_point_ = at;
}

// ---- Drag and drop ----

void LongTextLineEdit::dragMoveEvent(QDragMoveEvent* event) {
  if (!model_) {
    QLineEdit::dragMoveEvent(event);
    return;
  }
  // A read-only widget, or data without text, is not accepted here and gets no drop caret.
  if (isReadOnly() || !CarriesText(event->mimeData())) return;
  event->acceptProposedAction();
  // The model cursor follows the pointer, so the drop caret shows where the text will go.
  const qint64 position = PositionAt(qRound(event->position().x()));
  InLong([&](LineEditModel& model) { model.MoveTo(position); });
  drop_caret_ = true;
  update();
}

// Entering is handled as a first move.
void LongTextLineEdit::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void LongTextLineEdit::dragLeaveEvent(QDragLeaveEvent* event) {
  drop_caret_ = false;
  QLineEdit::dragLeaveEvent(event);
}

void LongTextLineEdit::dropEvent(QDropEvent* event) {
  drop_caret_ = false;
  const std::optional<PastedText> pasted = PastedOf(event->mimeData());
  if (!model_) {
    // Drops that are small, carry no usable text or land on a read-only widget are left to
    // QLineEdit.
    if (!pasted || pasted->bytes.size() <= kPlainLimit || isReadOnly()) {
      QLineEdit::dropEvent(event);
      return;
    }
    // Too big for QLineEdit: dropped where QLineEdit would drop it.
    setCursorPosition(cursorPositionAt(event->position().toPoint()));
  } else {
    if (!pasted || isReadOnly()) {
      event->ignore();
      return;
    }
    // A long text never starts a drag of its own, so what comes is inserted
    // where it is dropped, as QLineEdit inserts what comes from elsewhere.
    const qint64 position = PositionAt(qRound(event->position().x()));
    InLong([&](LineEditModel& model) { model.MoveTo(position); });
  }
  event->acceptProposedAction();
  // Both branches have put the cursor at the drop point, and the text is inserted there as GBK.
  PasteGbk(GbkOf(*pasted));
}

}  // namespace quorvel
