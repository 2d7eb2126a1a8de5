#pragma once

// A single-line box that stays quick with a text of any length.
//
// Up to kPlainLimit characters the box is QLineEdit and nothing else:
// QLineEdit holds the text, edits and undoes, paints, serves input methods
// and shows its own context menu. Past that the text would cost too much
// there: QLineEdit keeps it twice (the string and its text layout) and lays
// all of it out again for every edit, so 100 MB took seconds for every
// keystroke and 2.6 GB. A longer text is kept by the box itself, as GBK bytes
// in a LineEditModel (engine/line_edit_model.h), and QLineEdit's own text is
// empty: a keystroke edits one chunk of the text, and only the characters
// that fit the box are measured and painted. The box turns long when its
// text grows past kPlainLimit characters and short again, back to
// QLineEdit, when it shrinks to kPlainLimit or fewer, keeping the cursor and
// the selection. A paste, a drop, a middle-click paste or SetText() of a big
// text never passes through QLineEdit on the way.
//
// A long text's characters are GBK characters (CharLengthAt), one index
// each; the GBK bytes of a paste (the program's own type
// "application/x-quorvel-gbk") are kept exactly, other text is converted
// from the clipboard's UTF-8. The long box handles typing, Backspace and
// Delete (with Ctrl by word), moves by character and word and to either end
// with and without Shift, select all, copy, cut, paste (and the system's
// selection with the middle button), undo and redo (as LineEditModel says),
// the mouse (press, drag, double click for a word, triple click for all,
// Shift+click), drops, input methods and the context menu with QLineEdit's
// entries and texts. Each crossing of the limit starts a new undo history,
// except that a paste or drop that makes a short text long can be undone.
// Not in a long text: input masks, validators, echo modes other than
// Normal, a completer, dragging the selection out, and an input method's
// own selections.
//
// A long text shows a little differently from QLineEdit: every character is
// drawn by itself at the sum of the advances before it, so characters that
// would join or combine do not, a tab or another control character is as
// wide as a space, and a character narrower than a pixel takes one. An input
// method's unfinished text is drawn over the characters after the cursor. A
// double click selects the run of letters and digits, of other visible
// characters, or of spaces under the pointer, and no room is kept for side
// widgets (actions, the clear button).
//
// QLineEdit's text(), cursorPosition(), selectedText(), setSelection() and
// the like are not virtual and see nothing of a long text: read and write
// through GbkText(), SetGbkText(), Text(), SetText(), CursorIndex() and the
// others below, which work in both modes. QLineEdit::setText() still
// replaces the text in both modes, except that emptying a long box with it
// (or with clear()) goes unnoticed, QLineEdit's own text being empty
// already. Signals: contentChanged() after every change of the text in both
// modes; textChanged() and textEdited() only while the text is short (a
// long text is not handed out as a QString at every change);
// cursorPositionChanged(), selectionChanged(), returnPressed() and
// editingFinished() in both.
//
// The box runs its text left to right whatever its characters: QLineEdit
// would otherwise look for the text's direction by scanning it for its first
// strong character every time it places the cursor. The program's texts are
// hexadecimal digits and Chinese.

#include <QBasicTimer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPoint>
#include <QRect>
#include <QString>
#include <memory>
#include <string>
#include <string_view>

#include "platform/font_advances.h"

QT_BEGIN_NAMESPACE
class QMenu;
class QMimeData;
QT_END_NAMESPACE

namespace quorvel {

class GbkTextBuffer;
class LineAdvances;
class LineEditModel;

class LongTextLineEdit : public QLineEdit {
  Q_OBJECT

 public:
  // Up to this many characters the box is QLineEdit. QLineEdit paints
  // 16,384 characters in about 1.5 ms.
  static constexpr int kPlainLimit = 16384;

  explicit LongTextLineEdit(QWidget* parent = nullptr);
  explicit LongTextLineEdit(const QString& text, QWidget* parent = nullptr);
  ~LongTextLineEdit() override;

  // The whole text as GBK bytes: one copy of a long text; ToGbk(text()) of
  // a short one.
  std::string GbkText() const;
  // The whole text anew, the cursor at its end, as QLineEdit::setText; long
  // when it has more than kPlainLimit characters. A long text keeps its
  // bytes exactly; a short one goes to QLineEdit as FromGbk(gbk).
  void SetGbkText(std::string_view gbk);
  void SetText(const QString& text);
  // The whole text as a QString; for a long text that is a big conversion.
  QString Text() const;
  int CharacterCount() const;

  // Whether the text is longer than kPlainLimit and the box holds it.
  bool IsLong() const { return model_ != nullptr; }
  // The index of the character shown first at the left edge of a long text;
  // 0 while the text is not long.
  int FirstShownIndex() const { return static_cast<int>(first_shown_); }

  // The cursor and the selection in either mode, in characters, as
  // QLineEdit's cursorPosition(), setCursorPosition(), hasSelectedText(),
  // selectionStart(), selectionEnd(), setSelection() and selectedText().
  int CursorIndex() const;
  void SetCursorIndex(int index);
  bool HasSelection() const;
  int SelectionStartIndex() const;  // -1 without a selection
  int SelectionEndIndex() const;    // -1 without a selection
  void Select(int start, int length);
  QString SelectedText() const;

  // What the keys and the context menu do, in either mode.
  void Paste(QClipboard::Mode mode = QClipboard::Clipboard);
  void SelectAllText();

  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 signals:
  // The text changed, in either mode.
  void contentChanged();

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
  // The cursor and the selection as the signals last told them.
  struct Caret {
    int cursor = 0;
    int start = -1;  // -1 and -1 without a selection
    int end = -1;
    bool operator==(const Caret&) const = default;
  };

  // The long text's characters on the line, each as wide as the font has
  // it (engine/line_advances.h).
  LineAdvances Advances() const;

  Line TextLine() const;
  // The position between characters nearest to `x`, also beyond the box's
  // edges; and the character under `x`.
  qint64 PositionAt(int x) const;
  qint64 CharacterAt(int x) const;
  // QLineEdit's cursor rectangle for position `index`.
  QRect CursorBox(qint64 index) const;
  bool CaretShown() const;
  void PaintLong();
  // The characters [from, to) of a long text, one QChar each.
  QString ShownText(qint64 from, qint64 to) const;

  // Moves the first shown character just enough for the cursor to be in
  // view, and the text to fill the box up to its end.
  void KeepCursorInView();
  void UpdateBlinking();

  // The mode changes. BecomeLong takes QLineEdit's text, cursor and
  // selection; BecomeShort gives them back.
  void BecomeLong();
  void BecomeShort();
  void SetLongText(GbkTextBuffer text);
  void SetShortText(const QString& text);
  void OnPlainTextChanged(const QString& text);
  // Runs `edit` on the long text, then tells what changed and shows it
  // (sendbox/long_text_line_edit_internal.h).
  template <typename Edit>
  void InLong(Edit&& edit);
  void Settle(bool text_changed);
  Caret CaretNow() const;
  // Emits selectionChanged() and cursorPositionChanged() for what changed
  // since they were last emitted.
  void Announce();

  void KeyPressLong(QKeyEvent* event);
  // Pastes what `mime` brings as a step of its own.
  void PasteFrom(const QMimeData* mime);
  // For a short text: true when `mime` brings more than QLineEdit should
  // take, and then it was pasted without it.
  bool PastedBig(const QMimeData* mime);
  // Makes the text long if it is not, and replaces the selection.
  void PasteGbk(GbkTextBuffer text);
  void CopySelection() const;
  void CutSelection();
  // Hands the selection to the system's selection clipboard, where there is one.
  void OfferSelection() const;
  // The context menu of a long text (sendbox/line_edit_menu.h).
  QMenu* LongContextMenu();

  std::unique_ptr<LineEditModel> model_;  // the long text; none while short
  qint64 first_shown_ = 0;
  Caret announced_;
  QString preedit_;  // an input method's unfinished text, shown at the cursor
  QBasicTimer blink_;
  bool caret_on_ = true;
  bool drop_caret_ = false;  // where dragged text would go
  QPoint press_point_;
  QElapsedTimer triple_click_clock_;
  QPoint triple_click_point_;

  FontAdvances advances_;
};

}  // namespace quorvel
