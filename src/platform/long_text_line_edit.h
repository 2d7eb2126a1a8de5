#pragma once

// A single-line box that stays quick with a text of any length.
//
// QLineEdit lays out and shapes its whole text for every paint and every
// click, and again for every step of a keyboard selection: with ten megabytes
// of hexadecimal digits in it, each repaint takes a second, and the caret
// blinks twice a second. Up to kPlainLimit characters this box is QLineEdit
// and nothing else. Beyond that it paints only the characters that fit, each
// measured on its own, from a first shown character that it moves just enough
// to keep the cursor in view, as QLineEdit scrolls; it maps the mouse onto
// those characters itself and selects with the keyboard in cheaper steps to
// the same result. Editing, the other keys, the clipboard, undo, the context
// menu and the signals stay QLineEdit's, so an edit of a long text still
// costs one layout of it by QLineEdit.
//
// A long text shows a little differently: every character is drawn by itself
// at the sum of the advances before it, so characters that would join or
// combine do not, a tab is as wide as a space, and a character narrower than
// a pixel takes one. An input method's unfinished text is drawn over the
// characters after the cursor. A double click selects the run of letters and
// digits, of other visible characters, or of spaces under the pointer; the
// selection cannot be dragged out of a long text, and no room is kept for
// side widgets (actions, the clear button). QLineEdit's cursorPositionAt()
// and cursorRect() answer from QLineEdit's own scrolling, which a long text
// does not use.
//
// The box runs its text left to right whatever its characters: QLineEdit
// would otherwise look for the text's direction by scanning it for its first
// strong character every time it places the cursor, which over ten million
// digits and spaces, having none, costs 30 ms each time. The program's texts
// are hexadecimal digits and Chinese.

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QHash>
#include <QKeySequence>
#include <QLineEdit>
#include <QPoint>
#include <QRect>
#include <QString>
#include <array>

namespace quorvel {

class LongTextLineEdit : public QLineEdit {
  Q_OBJECT

 public:
  // Up to this many characters the box paints and is clicked as QLineEdit.
  // QLineEdit paints 16,384 characters in about 1.5 ms.
  static constexpr int kPlainLimit = 16384;

  explicit LongTextLineEdit(QWidget* parent = nullptr);
  explicit LongTextLineEdit(const QString& text, QWidget* parent = nullptr);

  // Whether the text is longer than kPlainLimit and the box paints it itself.
  bool IsLong() const;

  // The index of the character shown first at the left edge of a long text;
  // 0 while the text is not long.
  int FirstShownIndex() const { return first_shown_; }

  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Where the characters of a long text go inside the box.
  struct Line {
    QRect clip;       // the text area: the contents less the text margins
    qreal left = 0;   // x of the first shown character's left edge
    qreal width = 0;  // the room for characters and the caret
    int top = 0;      // top of a line of text
    int height = 0;   // the font's height
    qreal baseline = 0;
  };

  Line TextLine() const;
  // The width of the character starting at `index` of `text`.
  qreal Advance(const QString& text, int index) const;
  // The x offset of position `index` from the first shown character,
  // walking no further than `limit` pixels either way.
  qreal OffsetOf(const QString& text, int index, qreal limit) const;
  // The position between characters nearest to `x`, also beyond the box's
  // edges; and the character under `x`.
  int PositionAt(int x) const;
  int CharacterAt(int x) const;
  // QLineEdit's cursor rectangle for position `index`.
  QRect CursorBox(int index) const;
  bool CaretShown() const;

  // Moves the first shown character just enough for the cursor to be in
  // view, and the text to fill the box up to its end.
  void KeepCursorInView();
  void UpdateBlinking();

  // The end of the selection away from the cursor; the cursor without one.
  int SelectionAnchor() const;
  void ExtendSelectionTo(int position);
  // Extends the selection as far as QLineEdit's cursor movement `move` goes.
  void ExtendSelectionAlong(QKeySequence::StandardKey move);
  void SelectAllText();
  void SelectWordAt(int index);
  // Hands the selection to the system's selection clipboard, where there is one.
  void OfferSelection() const;

  int first_shown_ = 0;
  QString preedit_;  // an input method's unfinished text, shown at the cursor
  QBasicTimer blink_;
  bool caret_on_ = true;
  bool drop_caret_ = false;  // where dragged text would go
  QPoint press_point_;
  QElapsedTimer triple_click_clock_;
  QPoint triple_click_point_;

  QFontMetricsF metrics_;
  mutable std::array<qreal, 128> ascii_advances_{};  // 0 until measured
  mutable QHash<char32_t, qreal> other_advances_;
};

}  // namespace quorvel
