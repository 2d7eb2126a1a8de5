/*
 * Above kPlainLimit characters, the box takes over painting, mouse mapping, caret blinking,
 * keyboard selection steps and input-method rectangles from QLineEdit, while the text, the cursor
 * and the selection stay in QLineEdit. Every long-text path measures one character at a time
 * through Advance, which caches widths per character until a font change clears them. Positions
 * are counted from first_shown_, which KeepCursorInView moves after each change of cursor, text,
 * size, font or style. The constructor fixes the layout direction, filters the blink timer of
 * QLineEdit's helper object and connects the signals that keep first_shown_ current. Most
 * overrides hand a short text straight to QLineEdit.
 */
#include "platform/long_text_line_edit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTimerEvent>
#include <algorithm>
#include <optional>

namespace quorvel {
namespace {

// QLineEdit's own margins around its line of text, in pixels.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;

// The keyboard selections and the cursor movements they extend the
// selection along, in the order QLineEdit tries them.
struct SelectingKey {
  QKeySequence::StandardKey select;
  QKeySequence::StandardKey move;
};
constexpr SelectingKey kSelectingKeys[] = {
    {QKeySequence::SelectStartOfLine, QKeySequence::MoveToStartOfLine},
    {QKeySequence::SelectStartOfBlock, QKeySequence::MoveToStartOfBlock},
    {QKeySequence::SelectEndOfLine, QKeySequence::MoveToEndOfLine},
    {QKeySequence::SelectEndOfBlock, QKeySequence::MoveToEndOfBlock},
    {QKeySequence::SelectNextChar, QKeySequence::MoveToNextChar},
    {QKeySequence::SelectPreviousChar, QKeySequence::MoveToPreviousChar},
    {QKeySequence::SelectNextWord, QKeySequence::MoveToNextWord},
    {QKeySequence::SelectPreviousWord, QKeySequence::MoveToPreviousWord},
};

// True only for a high surrogate followed by a low one; a lone surrogate counts as one unit, so
// walks stay on character boundaries and never step past the end.
bool IsPairAt(const QString& text, int index) {
  return index + 1 < text.size() && text[index].isHighSurrogate() && text[index + 1].isLowSurrogate();
}

// A surrogate pair is one character; every other UTF-16 unit is one.
int NextIndex(const QString& text, int index) { return index + (IsPairAt(text, index) ? 2 : 1); }
// Steps back two units only when the two before index form a pair: with a pair at 1 and 2, index 3
// gives 1; index 1 always gives 0.
int PreviousIndex(const QString& text, int index) { return index - (index >= 2 && IsPairAt(text, index - 2) ? 2 : 1); }

// Letters and digits, other visible characters, spaces: a double click
// selects a run of one kind.
int KindOf(QChar c) {
  // The three kinds never overlap, so the run SelectWordAt finds always contains the clicked
  // character.
  if (c.isSpace()) return 0;
  return c.isLetterOrNumber() ? 1 : 2;
}

}  // namespace

LongTextLineEdit::LongTextLineEdit(QWidget* parent) : LongTextLineEdit(QString(), parent) {}

// metrics_ measures with the font the box has at construction; changeEvent renews it when the font
// changes.
LongTextLineEdit::LongTextLineEdit(const QString& text, QWidget* parent) : QLineEdit(parent), metrics_(font()) {
  // The direction keys are QLineEdit's one way to fix the direction of its
  // text layout; with it fixed, placing the cursor no longer scans the text.
  QKeyEvent left_to_right(QEvent::KeyPress, Qt::Key_Direction_L, Qt::NoModifier);
  // Sent straight to QLineEdit's handler, bypassing this class's keyPressEvent, so the direction
  // is fixed before any text is set.
  QLineEdit::keyPressEvent(&left_to_right);
  setText(text);
  // QLineEdit blinks its caret from its helper object, which at every blink
  // places the cursor in its layout of the whole text: 1.3 ms at the end of
  // ten megabytes, twice a second. Without the helper nothing is filtered.
  for (QObject* child : children()) {
    // Matched by class name through the meta-object; any other child is left unfiltered.
    if (child->inherits("QWidgetLineControl")) child->installEventFilter(this);
  }
  connect(this, &QLineEdit::cursorPositionChanged, this, &LongTextLineEdit::KeepCursorInView);
  connect(this, &QLineEdit::textChanged, this, &LongTextLineEdit::KeepCursorInView);
  // setText ran before the connections, so this call sets first_shown_ and the blink timer for the
  // initial text.
  KeepCursorInView();
}

// Counts displayText, the text as shown: 16,384 characters are painted by QLineEdit, 16,385 by
// this box.
bool LongTextLineEdit::IsLong() const { return displayText().size() > kPlainLimit; }

LongTextLineEdit::Line LongTextLineEdit::TextLine() const {
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  const QMargins margins = textMargins();
  // The same style rectangle QLineEdit lays its text in, less the text margins, then inset by
  // QLineEdit's own margins below.
  const QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(margins);
  const QFontMetrics fm = fontMetrics();
  Line line;
  line.clip = r;
  line.left = r.x() + kHorizontalMargin;
  line.width = r.width() - 2 * kHorizontalMargin;
  line.height = fm.height();
  const Qt::Alignment vertical = alignment() & Qt::AlignVertical_Mask;
  if (vertical == Qt::AlignTop) {
    line.top = r.y() + kVerticalMargin;
  } else if (vertical == Qt::AlignBottom) {
    line.top = r.y() + r.height() - fm.height() - kVerticalMargin;
  } else {
    // Centred, with odd leftovers going below: a 20-pixel rectangle and a 15-pixel font give top =
    // y + 3.
    line.top = r.y() + (r.height() - fm.height() + 1) / 2;
  }
  line.baseline = line.top + fm.ascent();
  return line;
}

qreal LongTextLineEdit::Advance(const QString& text, int index) const {
  const QChar c = text[index];
  // A character no wider than nothing still takes a pixel, so that every
  // walk over the shown characters ends within the box's width in pixels.
  if (c.unicode() < ascii_advances_.size()) {
    // ASCII widths live in a flat array where 0 means not yet measured; the max with 1 keeps a
    // measured width from ever reading as 0.
    qreal& known = ascii_advances_[c.unicode()];
    if (known == 0) known = std::max<qreal>(1, metrics_.horizontalAdvance(c == u'\t' ? QChar(u' ') : c));
    return known;
  }
  // Beyond ASCII, a surrogate pair is measured and keyed as its whole code point; a lone surrogate
  // is keyed by its own unit.
  const bool pair = IsPairAt(text, index);
  const char32_t code = pair ? QChar::surrogateToUcs4(c, text[index + 1]) : c.unicode();
  auto known = other_advances_.constFind(code);
  if (known == other_advances_.constEnd()) {
    known = other_advances_.insert(code, std::max<qreal>(1, metrics_.horizontalAdvance(text.mid(index, pair ? 2 : 1))));
  }
  return *known;
}

// Walks forward from first_shown_ summing advances for a later index, backward subtracting for an
// earlier one, and stops once past limit, so the cost follows the box width and not the text
// length.
qreal LongTextLineEdit::OffsetOf(const QString& text, int index, qreal limit) const {
  qreal offset = 0;
  int i = std::clamp(first_shown_, 0, static_cast<int>(text.size()));
  while (i < index && offset <= limit) {
    offset += Advance(text, i);
    i = NextIndex(text, i);
  }
  while (i > index && -offset <= limit) {
    i = PreviousIndex(text, i);
    offset -= Advance(text, i);
  }
  // A position far out of view gets one pixel beyond the limit: with limit 300, an index thousands
  // of characters ahead gives 301.
  return std::clamp(offset, -limit - 1, limit + 1);
}

int LongTextLineEdit::PositionAt(int x) const {
  const QString text = displayText();
  const Line line = TextLine();
  const qreal target = x - line.left;
  int i = std::clamp(first_shown_, 0, static_cast<int>(text.size()));
  qreal offset = 0;
  if (target >= 0) {
    while (i < text.size()) {
      const qreal advance = Advance(text, i);
      // Rounds to the nearer edge: with 8-pixel characters and target 13, the first character ends
      // at 8, the second's midpoint is 12, so the walk breaks at the third and returns
      // first_shown_ + 2.
      if (target < offset + advance / 2) break;
      offset += advance;
      i = NextIndex(text, i);
    }
  } else {
    while (i > 0) {
      const int before = PreviousIndex(text, i);
      const qreal advance = Advance(text, before);
      // Mirrors the forward walk for points left of the text's start, as when a drag goes past the
      // left edge.
      if (-target <= -offset + advance / 2) break;
      offset -= advance;
      i = before;
    }
  }
  return i;
}

// Unlike PositionAt it returns the character whose span holds x, never text.size(): the clamp to
// size - 1 and the NextIndex check keep the result on a character.
int LongTextLineEdit::CharacterAt(int x) const {
  const QString text = displayText();
  // An empty text gives 0, which SelectWordAt then ignores.
  if (text.isEmpty()) return 0;
  const qreal target = x - TextLine().left;
  int i = std::clamp(first_shown_, 0, static_cast<int>(text.size()) - 1);
  qreal offset = 0;
  while (target >= offset + Advance(text, i) && NextIndex(text, i) < text.size()) {
    offset += Advance(text, i);
    i = NextIndex(text, i);
  }
  while (target < offset && i > 0) {
    i = PreviousIndex(text, i);
    offset -= Advance(text, i);
  }
  return i;
}

QRect LongTextLineEdit::CursorBox(int index) const {
  const Line line = TextLine();
  const qreal x = line.left + OffsetOf(displayText(), index, line.width);
  // QLineEdit's cursor rectangle reaches 5 pixels to the left of the caret.
  const int caret_width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
  // The rectangle spans from 5 pixels left of the caret to 4 pixels past its width, and one pixel
  // below the line, so a blink repaint covers the rounded caret.
  return QRect(qRound(x) - 5, line.top, caret_width + 9, line.height + 1);
}

bool LongTextLineEdit::CaretShown() const {
  // A drag over the box shows where the drop goes, whatever the focus, blink phase or read-only
  // state.
  if (drop_caret_) return true;
  if (!caret_on_ || !hasFocus() || isReadOnly()) return false;
  if (!hasSelectedText()) return true;
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  return style()->styleHint(QStyle::SH_BlinkCursorWhenTextSelected, &panel, this) != 0;
}

void LongTextLineEdit::paintEvent(QPaintEvent* event) {
  if (!IsLong()) {
    QLineEdit::paintEvent(event);
    return;
  }
  QPainter painter(this);
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
  const Line line = TextLine();
  painter.setClipRect(line.clip);

  const QPalette& colours = palette();
  const QString text = displayText();
  const int selection_start = hasSelectedText() ? selectionStart() : 0;
  // Without a selection both bounds are 0, and no index satisfies i >= 0 and i < 0.
  const int selection_end = hasSelectedText() ? selectionEnd() : 0;
  const int cursor = cursorPosition();
  const qreal right = line.clip.x() + line.clip.width();
  std::optional<qreal> caret_x;
  qreal x = line.left;
  // After a text set with the signals blocked the first shown character may
  // be past the end until the cursor moves.
  int i = std::clamp(first_shown_, 0, static_cast<int>(text.size()));
  // Stops at the first character starting at or past the clip's right edge; since every advance is
  // at least one pixel, the loop runs at most the clip's width.
  while (i < text.size() && x < right) {
    // caret_x stays empty when the cursor is before first_shown_ or past the drawn characters, and
    // then neither caret nor unfinished text is drawn.
    if (i == cursor) caret_x = x;
    const int next = NextIndex(text, i);
    const qreal advance = Advance(text, i);
    const bool selected = i >= selection_start && i < selection_end;
    if (selected) painter.fillRect(QRectF(x, line.top, advance, line.height), colours.highlight());
    // Spaces draw nothing but their selection fill.
    if (!text[i].isSpace()) {
      painter.setPen(selected ? colours.highlightedText().color() : colours.text().color());
      painter.drawText(QPointF(x, line.baseline), text.mid(i, next - i));
    }
    x += advance;
    i = next;
  }
  // Catches a cursor just after the last drawn character, including at the end of the text.
  if (i == cursor) caret_x = x;
  if (!caret_x) return;

  if (!preedit_.isEmpty()) {
    // Over whatever follows the cursor: the unfinished text, underlined.
    qreal width = 0;
    for (int k = 0; k < preedit_.size(); k = NextIndex(preedit_, k)) width += Advance(preedit_, k);
    painter.fillRect(QRectF(*caret_x, line.top, width, line.height), colours.base());
    painter.setPen(colours.text().color());
    qreal px = *caret_x;
    for (int k = 0; k < preedit_.size(); k = NextIndex(preedit_, k)) {
      painter.drawText(QPointF(px, line.baseline), preedit_.mid(k, NextIndex(preedit_, k) - k));
      px += Advance(preedit_, k);
    }
    painter.drawLine(QPointF(*caret_x, line.baseline + 1), QPointF(px, line.baseline + 1));
    // The caret then sits after the unfinished text.
    caret_x = px;
  }

  if (CaretShown()) {
    // As QTextLayout draws a caret: inverting what is under it where the
    // paint engine can.
    if (painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes)) {
      painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    }
    const int caret_width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    // Height is the cached font's ascent plus descent, not the line height.
    painter.fillRect(QRectF(*caret_x, line.top, caret_width, metrics_.ascent() + metrics_.descent()), colours.text());
  }
}

void LongTextLineEdit::KeepCursorInView() {
  if (!IsLong()) {
    // A short text is painted by QLineEdit, so the start resets and any unfinished text is
    // dropped.
    first_shown_ = 0;
    preedit_.clear();
    UpdateBlinking();
    return;
  }
  const QString text = displayText();
  const int end = text.size();
  const int cursor = std::clamp(cursorPosition(), 0, end);
  const qreal room = TextLine().width;
  // Whether the characters from `from` to `to` leave room for the caret.
  const auto fits = [&](int from, int to) {
    qreal width = 0;
    for (int i = from; i < to; i = NextIndex(text, i)) {
      width += Advance(text, i);
      // A run exactly as wide as the box does not fit, leaving the caret its pixels.
      if (width >= room) return false;
    }
    return true;
  };
  // The first character from which everything up to `to` fits.
  const auto first_fitting = [&](int to) {
    qreal width = 0;
    int from = to;
    while (from > 0) {
      const int before = PreviousIndex(text, from);
      width += Advance(text, before);
      if (width >= room) break;
      from = before;
    }
    return from;
  };
  int first = std::clamp(first_shown_, 0, end);
  // A start inside a surrogate pair moves to the pair's first unit, so every walk from it stays on
  // boundaries.
  if (first > 0 && first < end && text[first].isLowSurrogate() && text[first - 1].isHighSurrogate()) --first;
  // Cursor before the view: it becomes the first character shown.
  if (cursor < first) {
    first = cursor;
  } else if (!fits(first, cursor)) {
    // Cursor past the right edge: with room 100, 10-pixel characters, first 30 and cursor 50, the
    // walk back breaks at ten characters and gives 41, showing 41 to 49 and the caret at 90.
    first = first_fitting(cursor);
  } else if (first > 0 && fits(first, end)) {
    // Everything to the end fits: the start is pulled back so the text fills the box, as after
    // deleting near the end.
    first = first_fitting(end);
  }
  if (first != first_shown_) {
    first_shown_ = first;
    update();
  }
  UpdateBlinking();
}

void LongTextLineEdit::UpdateBlinking() {
  // Every call turns the caret on, so a key or click restarts the blink visible.
  caret_on_ = true;
  const int flash = QApplication::cursorFlashTime();
  // The timer toggles the caret every half period; a period under 2 ms, 0 included, stops it and
  // the caret stays on.
  if (IsLong() && hasFocus() && !isReadOnly() && flash >= 2) {
    blink_.start(flash / 2, this);
  } else {
    blink_.stop();
  }
}

bool LongTextLineEdit::eventFilter(QObject* watched, QEvent* event) {
  // A long text blinks the caret of its own painting instead. The helper's
  // other timers serve password echoes and keypad navigation.
  if (watched != this && event->type() == QEvent::Timer && IsLong() && echoMode() == QLineEdit::Normal) return true;
  return QLineEdit::eventFilter(watched, event);
}

void LongTextLineEdit::timerEvent(QTimerEvent* event) {
  if (event->timerId() != blink_.timerId()) {
    QLineEdit::timerEvent(event);
    return;
  }
  caret_on_ = !caret_on_;
  // Repaints only the caret's rectangle, or the whole box while unfinished text is shown, since
  // the caret then sits after that text.
  update(preedit_.isEmpty() ? CursorBox(cursorPosition()) : rect());
}

int LongTextLineEdit::SelectionAnchor() const {
  if (!hasSelectedText()) return cursorPosition();
  return cursorPosition() == selectionStart() ? selectionEnd() : selectionStart();
}

void LongTextLineEdit::ExtendSelectionTo(int position) {
  const int anchor = SelectionAnchor();
  // A negative length selects backward so the cursor lands at position: anchor 10 and position 4
  // give setSelection(10, -6).
  setSelection(anchor, position - anchor);
}

void LongTextLineEdit::SelectAllText() {
  const int length = static_cast<int>(text().size());
  // Counts text(), which setSelection indexes; an empty text selects nothing.
  if (length > 0) setSelection(0, length);
}

void LongTextLineEdit::SelectWordAt(int index) {
  const QString text = displayText();
  if (text.isEmpty()) return;
  // Clamped onto the last character, so a position past the end selects the final run.
  index = std::clamp(index, 0, static_cast<int>(text.size()) - 1);
  const int kind = KindOf(text[index]);
  int start = index;
  while (start > 0 && KindOf(text[start - 1]) == kind) --start;
  int end = index + 1;
  while (end < text.size() && KindOf(text[end]) == kind) ++end;
  setSelection(start, end - start);
}

void LongTextLineEdit::OfferSelection() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Only normal echo mode offers text, so a masked text is not put on the selection clipboard.
  if (clipboard->supportsSelection() && hasSelectedText() && echoMode() == QLineEdit::Normal) {
    clipboard->setText(selectedText(), QClipboard::Selection);
  }
}

// QLineEdit extends a selection by laying the whole text out anew for each
// step. Here its own cursor movement takes the step from an unselected
// cursor, and the selection is set around it; the signals are told the
// outcome only.
void LongTextLineEdit::ExtendSelectionAlong(QKeySequence::StandardKey move) {
  const QList<QKeySequence> bindings = QKeySequence::keyBindings(move);
  if (bindings.isEmpty()) return;
  // Only the first key of the first binding is replayed, without the selecting modifier, as a
  // plain move.
  const QKeyCombination step_key = bindings.first()[0];
  const int anchor = SelectionAnchor();
  const int cursor_before = cursorPosition();
  const int start_before = selectionStart();
  const int end_before = selectionEnd();
  {
    // Blocks signals so intermediate moves reach no listener and do not re-run KeepCursorInView;
    // the signals below report only the net change.
    const QSignalBlocker quiet(this);
    // Setting the cursor drops the selection, so QLineEdit's move starts from a plain cursor.
    setCursorPosition(cursor_before);
    QKeyEvent step(QEvent::KeyPress, step_key.key(), step_key.keyboardModifiers());
    QLineEdit::keyPressEvent(&step);
    setSelection(anchor, cursorPosition() - anchor);
  }
  if (selectionStart() != start_before || selectionEnd() != end_before) emit selectionChanged();
  if (cursorPosition() != cursor_before) emit cursorPositionChanged(cursor_before, cursorPosition());
  OfferSelection();
}

void LongTextLineEdit::keyPressEvent(QKeyEvent* event) {
  if (IsLong()) {
    // Handled here because QLineEdit's selectAll lays out the whole text.
    if (event->matches(QKeySequence::SelectAll)) {
      SelectAllText();
      OfferSelection();
      event->accept();
      return;
    }
    for (const SelectingKey& key : kSelectingKeys) {
      if (event->matches(key.select)) {
        ExtendSelectionAlong(key.move);
        UpdateBlinking();
        event->accept();
        return;
      }
    }
  }
  QLineEdit::keyPressEvent(event);
  // Blinking restarts after any other key, including one that just made the text long.
  if (IsLong()) UpdateBlinking();
}

void LongTextLineEdit::mousePressEvent(QMouseEvent* event) {
  if (!IsLong()) {
    QLineEdit::mousePressEvent(event);
    return;
  }
  // A right press leaves cursor and selection alone; the menu comes from contextMenuEvent.
  if (event->button() == Qt::RightButton) return;
  const QPoint at = event->position().toPoint();
  press_point_ = at;
  // A press soon after a double click and near it is a triple click and selects everything.
  if (triple_click_clock_.isValid() && !triple_click_clock_.hasExpired(QApplication::doubleClickInterval()) &&
      (at - triple_click_point_).manhattanLength() < QApplication::startDragDistance()) {
    SelectAllText();
    return;
  }
  const int position = PositionAt(at.x());
  if (event->modifiers() & Qt::ShiftModifier) {
    ExtendSelectionTo(position);
  } else {
    setCursorPosition(position);
  }
  UpdateBlinking();
}

void LongTextLineEdit::mouseMoveEvent(QMouseEvent* event) {
  if (!IsLong()) {
    QLineEdit::mouseMoveEvent(event);
    return;
  }
  if (!(event->buttons() & Qt::LeftButton)) return;
  const QPoint at = event->position().toPoint();
  // As QLineEdit: dragging well below the line selects to its end, well
  // above it to its start.
  const int threshold = QGuiApplication::styleHints()->mouseQuickSelectionThreshold();
  // A threshold of 0 turns quick selection off, leaving the pointer's x to decide.
  if (threshold > 0 && at.y() > press_point_.y() + threshold) {
    ExtendSelectionTo(static_cast<int>(text().size()));
  } else if (threshold > 0 && at.y() + threshold < press_point_.y()) {
    ExtendSelectionTo(0);
  } else {
    ExtendSelectionTo(PositionAt(at.x()));
  }
}

void LongTextLineEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (!IsLong()) {
    QLineEdit::mouseReleaseEvent(event);
    return;
  }
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Without a selection clipboard a release does nothing.
  if (!clipboard->supportsSelection()) return;
  if (event->button() == Qt::LeftButton) {
    OfferSelection();
  } else if (event->button() == Qt::MiddleButton && !isReadOnly()) {
    deselect();
    // Pastes at the current cursor, not at the pointer.
    insert(clipboard->text(QClipboard::Selection));
  }
}

void LongTextLineEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!IsLong()) {
    QLineEdit::mouseDoubleClickEvent(event);
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  SelectWordAt(CharacterAt(at.x()));
  // Starts the window within which mousePressEvent treats the next press as a triple click.
  triple_click_clock_.start();
  triple_click_point_ = at;
}

void LongTextLineEdit::dragMoveEvent(QDragMoveEvent* event) {
  if (!IsLong()) {
    QLineEdit::dragMoveEvent(event);
    return;
  }
  if (isReadOnly() || !event->mimeData()->hasFormat(QStringLiteral("text/plain"))) return;
  event->acceptProposedAction();
  // The cursor follows the pointer so the drop lands where the caret is drawn.
  setCursorPosition(PositionAt(qRound(event->position().x())));
  drop_caret_ = true;
  update();
}

// Entering takes the same path, so the first position already shows the drop caret.
void LongTextLineEdit::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void LongTextLineEdit::dragLeaveEvent(QDragLeaveEvent* event) {
  drop_caret_ = false;
  QLineEdit::dragLeaveEvent(event);
}

void LongTextLineEdit::dropEvent(QDropEvent* event) {
  if (!IsLong()) {
    QLineEdit::dropEvent(event);
    return;
  }
  drop_caret_ = false;
  const QString dropped = event->mimeData()->text();
  // Only a null text is refused; an empty one still goes through insert.
  if (dropped.isNull() || isReadOnly()) {
    event->ignore();
    return;
  }
  // A long text never starts a drag of its own, so what comes is inserted
  // where it is dropped, as QLineEdit inserts what comes from elsewhere.
  setCursorPosition(PositionAt(qRound(event->position().x())));
  event->acceptProposedAction();
  insert(dropped);
}

void LongTextLineEdit::focusInEvent(QFocusEvent* event) {
  // QLineEdit selects everything when the focus comes by the keyboard,
  // unless something is selected already.
  const Qt::FocusReason reason = event->reason();
  // Selecting first with the cheap SelectAllText means QLineEdit's handler finds a selection and
  // does not select all itself; a box with an input mask is left to QLineEdit.
  if (IsLong() && inputMask().isEmpty() && !hasSelectedText() &&
      (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)) {
    SelectAllText();
  }
  QLineEdit::focusInEvent(event);
  UpdateBlinking();
}

void LongTextLineEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  UpdateBlinking();
  // A full repaint removes a caret that was shown.
  update();
}

void LongTextLineEdit::inputMethodEvent(QInputMethodEvent* event) {
  QLineEdit::inputMethodEvent(event);
  // Unfinished text is kept only for a long text, which paints it itself.
  preedit_ = IsLong() ? event->preeditString() : QString();
  if (IsLong()) update();
}

QVariant LongTextLineEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (IsLong()) {
    // Input methods place their windows by these rectangles, which follow this box's scrolling
    // rather than QLineEdit's.
    if (query == Qt::ImCursorRectangle) return CursorBox(cursorPosition());
    if (query == Qt::ImAnchorRectangle) return CursorBox(SelectionAnchor());
  }
  return QLineEdit::inputMethodQuery(query);
}

void LongTextLineEdit::contextMenuEvent(QContextMenuEvent* event) {
  if (!IsLong()) {
    QLineEdit::contextMenuEvent(event);
    return;
  }
  QMenu* menu = createStandardContextMenu();
  if (menu == nullptr) return;
  // The menu's "Select All" is QLineEdit::selectAll, which lays the text out.
  for (QAction* action : menu->actions()) {
    // Matched by the translated text before any tab-separated shortcut; other actions keep
    // QLineEdit's handlers.
    if (action->text().section(u'\t', 0, 0) == QLineEdit::tr("Select All")) {
      // Drops every slot of this box on the action, so only the cheap select-all below runs.
      disconnect(action, &QAction::triggered, this, nullptr);
      connect(action, &QAction::triggered, this, [this] {
        SelectAllText();
        OfferSelection();
      });
    }
  }
  // The menu deletes itself when closed, since popup returns at once.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void LongTextLineEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  // A new width changes the room, so the start is recomputed.
  KeepCursorInView();
}

void LongTextLineEdit::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    metrics_ = QFontMetricsF(font());
    // Cached widths belong to the old font and are cleared with it.
    ascii_advances_.fill(0);
    other_advances_.clear();
  }
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) KeepCursorInView();
}

}  // namespace quorvel
