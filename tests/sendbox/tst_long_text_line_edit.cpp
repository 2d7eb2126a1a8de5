/*
 * Tests LongTextLineEdit, a QLineEdit subclass that holds texts longer than kPlainLimit itself and
 * draws, scrolls and edits them there, using plain QLineEdit as the measure of correct behaviour.
 * Pair puts the box and an identically styled QLineEdit in one window. ShowFromFirstShownIn loads
 * the box's visible slice, with its cursor and selection, into a QLineEdit, so that widget's
 * pixels and cursorPositionAt say where the box's characters should be. Apply turns short step
 * strings into key presses, so data rows can script the same keys for either widget.
 * GbkClipboardData and SendBox cover the clipboard paths and the GBK bytes the box keeps. The
 * pixel arithmetic assumes every pattern character has the same advance, which initTestCase checks
 * before anything else runs.
 */
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyleHints>
#include <QtTest>
#include <algorithm>
#include <climits>
#include <string>

#include "gbk_literal.h"
#include "platform/gbk_codec.h"
#include "sendbox/long_text_line_edit.h"

using quorvel::LongTextLineEdit;
using quorvel::test::G;

namespace {

// Texts longer than this are held by the box itself (IsLong); the rows use kLimit plus a margin
// for long texts and 1000 or 100 characters for short ones.
constexpr int kLimit = LongTextLineEdit::kPlainLimit;
// The program's edit-box skin: a one-pixel border, no padding.
constexpr char kSkin[] = "QLineEdit { border: 1px solid rgb(198, 197, 215); background: white; padding: 0px; }";
// Both boxes are this size; Fitting and every click position depend on it, and kBoxHeight / 2 is
// the vertical middle used for all clicks.
constexpr int kBoxWidth = 200;
constexpr int kBoxHeight = 24;

// Words of letters and digits, of other characters, and spaces:
// "ab12,;; ab12,;; ...".
QString Pattern(int length) {
  // The loop can overshoot by up to one 8-character unit before truncate, hence the extra 8
  // reserved; Pattern(10) is "ab12,;; ab".
  QString text;
  text.reserve(length + 8);
  while (text.size() < length) text += QStringLiteral("ab12,;; ");
  text.truncate(length);
  return text;
}

// Evaluates "n", "k", numbers and "+"/"-" between them: "n-k-1".
int Eval(const QString& expression, int n, int k) {
  // Each match is one optionally signed term; characters that match no term are skipped, and a
  // missing sign counts as plus.
  static const QRegularExpression term(QStringLiteral("([+-]?)(n|k|\\d+)"));
  int value = 0;
  for (const QRegularExpressionMatch& m : term.globalMatch(expression)) {
    const QString name = m.captured(2);
    // With n = 9000 and k = 24, "n-k-1" adds 9000, subtracts 24 and subtracts 1, giving 8975.
    const int v = name == QLatin1String("n") ? n : name == QLatin1String("k") ? k : name.toInt();
    value += m.captured(1) == QLatin1String("-") ? -v : v;
  }
  return value;
}

// The cursor and the selection of the box, in either mode, or of a plain
// QLineEdit: QLineEdit's own accessors see nothing of a long text.
LongTextLineEdit* AsBox(QLineEdit* edit) { return qobject_cast<LongTextLineEdit*>(edit); }
int SelectionStart(QLineEdit* edit) {
  return AsBox(edit) ? AsBox(edit)->SelectionStartIndex() : edit->selectionStart();
}
int SelectionEnd(QLineEdit* edit) { return AsBox(edit) ? AsBox(edit)->SelectionEndIndex() : edit->selectionEnd(); }
// The box is moved through its index setters, because for a long text QLineEdit holds none of the
// characters the index refers to.
void SetCursor(QLineEdit* edit, int index) {
  if (AsBox(edit)) {
    AsBox(edit)->SetCursorIndex(index);
  } else {
    edit->setCursorPosition(index);
  }
}
void SetSelection(QLineEdit* edit, int start, int length) {
  if (AsBox(edit)) {
    AsBox(edit)->Select(start, length);
  } else {
    edit->setSelection(start, length);
  }
}

// The box and a QLineEdit set up the same way, one above the other, in a
// window of their own. The QLineEdit's text runs left to right, as the box's
// does, by the key that sets that.
struct Pair {
  // Both edits get the same skin, font, size and unlimited maximum length, so their grabs can be
  // compared pixel for pixel; without setMaxLength(INT_MAX), QLineEdit's default maximum of 32767
  // characters would cut the long texts.
  explicit Pair(int length) : text(Pattern(length)) {
    box = new LongTextLineEdit(&window);
    plain = new QLineEdit(&window);
    for (QLineEdit* edit : {static_cast<QLineEdit*>(box), plain}) {
      edit->setStyleSheet(QString::fromLatin1(kSkin));
      QFont font;
      font.setFamilies({QStringLiteral("Noto Sans Mono CJK SC")});
      font.setPixelSize(16);
      edit->setFont(font);
      edit->setMaxLength(INT_MAX);
      edit->resize(kBoxWidth, kBoxHeight);
    }
    QKeyEvent left_to_right(QEvent::KeyPress, Qt::Key_Direction_L, Qt::NoModifier);
    QApplication::sendEvent(plain, &left_to_right);
    // The QLineEdit sits 40 pixels below the box, in a window 80 pixels high that holds both.
    plain->move(0, 40);
    window.resize(kBoxWidth + 20, 80);
    // The box gets its text through its own SetText so a long text goes to its own store; the
    // QLineEdit gets it through setText.
    box->SetText(text);
    plain->setText(text);
  }

  // Focus can only be set once the window is active; returns false if activation times out, and
  // callers wrap it in QVERIFY.
  bool ShowWithFocusIn(QLineEdit* edit) {
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) return false;
    edit->setFocus();
    return edit->hasFocus();
  }

  // The number of whole characters shown with room for the caret: the
  // skin's border and QLineEdit's two-pixel margins take 6 pixels.
  int Fitting() const {
    // Fits the largest k with k * advance < room, so a caret still has space after the last
    // character; with an 8-pixel advance the room is 200 - 6 = 194, and k is 24, since 192 < 194
    // but 200 is not.
    const qreal advance = QFontMetricsF(box->font()).horizontalAdvance(QLatin1Char('a'));
    const qreal room = kBoxWidth - 2 - 4;
    int k = 0;
    while ((k + 1) * advance < room) ++k;
    return k;
  }

  // A QLineEdit showing the box's characters from the first shown one, with
  // the box's cursor and selection; unscrolled, it is where the box's
  // characters are meant to be.
  void ShowFromFirstShownIn(QLineEdit* oracle) const {
    // QLineEdit scrolls when it paints, from where it was; a text that fits
    // takes it back to the start.
    oracle->setText(QString());
    oracle->grab();
    const int first = box->FirstShownIndex();
    // Loads 300 characters, far more than fit, so the slice fills the QLineEdit and a selection
    // can run past its right edge.
    oracle->setText(text.mid(first, 300));
    oracle->setCursorPosition(0);
    oracle->grab();
    if (box->HasSelection()) {
      // The selection is clamped to the slice, so a selection that starts left of the first shown
      // character begins at the QLineEdit's index 0.
      const int start = std::max(box->SelectionStartIndex() - first, 0);
      const int end = std::min(box->SelectionEndIndex() - first, 300);
      // A cursor at the selection start means the selection was made leftwards; a negative length
      // from the end reproduces that, e.g. start 5 and end 15 gives setSelection(15, -10) with the
      // cursor left at 5.
      if (box->CursorIndex() == box->SelectionStartIndex()) {
        oracle->setSelection(end, start - end);
      } else {
        oracle->setSelection(start, end - start);
      }
    } else {
      // With no selection, only the cursor is placed, as an offset into the slice.
      oracle->setCursorPosition(box->CursorIndex() - first);
    }
    // Painting once more lets the QLineEdit settle its scroll before anyone grabs or queries it.
    oracle->grab();
  }

  // Where QLineEdit puts the cursor for a click at `x` on the box's shown
  // characters.
  int OraclePositionAt(int x) {
    // Overwrites the QLineEdit's text, cursor and scroll, so callers must be done with it as a
    // side-by-side copy before calling this.
    ShowFromFirstShownIn(plain);
    plain->setCursorPosition(0);
    plain->grab();
    // The slice's cursor index plus the first shown index gives the index in the whole text.
    return box->FirstShownIndex() + plain->cursorPositionAt(QPoint(x, kBoxHeight / 2));
  }

  QWidget window;
  QString text;
  LongTextLineEdit* box;
  QLineEdit* plain;
};

// A step is a verb with an optional count after a space; "right k+1" with k = 24 presses Right 25
// times, and a step without a count runs once.
void Apply(QLineEdit* edit, const QString& step, int n, int k) {
  const QString verb = step.section(QLatin1Char(' '), 0, 0);
  const int count = step.contains(QLatin1Char(' ')) ? Eval(step.section(QLatin1Char(' '), 1), n, k) : 1;
  for (int i = 0; i < count; ++i) {
    if (verb == QLatin1String("home")) {
      QTest::keyClick(edit, Qt::Key_Home);
    } else if (verb == QLatin1String("end")) {
      QTest::keyClick(edit, Qt::Key_End);
    } else if (verb == QLatin1String("left")) {
      QTest::keyClick(edit, Qt::Key_Left);
    } else if (verb == QLatin1String("right")) {
      QTest::keyClick(edit, Qt::Key_Right);
    } else if (verb == QLatin1String("shift+left")) {
      QTest::keyClick(edit, Qt::Key_Left, Qt::ShiftModifier);
    } else if (verb == QLatin1String("shift+right")) {
      QTest::keyClick(edit, Qt::Key_Right, Qt::ShiftModifier);
    } else if (verb == QLatin1String("shift+home")) {
      QTest::keyClick(edit, Qt::Key_Home, Qt::ShiftModifier);
    } else if (verb == QLatin1String("shift+end")) {
      QTest::keyClick(edit, Qt::Key_End, Qt::ShiftModifier);
    } else if (verb == QLatin1String("word")) {
      // Word selection uses the platform's standard key sequences, so the box and the QLineEdit
      // get the same keys whatever the bindings are.
      QTest::keySequence(edit, QKeySequence::SelectNextWord);
    } else if (verb == QLatin1String("back-word")) {
      QTest::keySequence(edit, QKeySequence::SelectPreviousWord);
    } else if (verb == QLatin1String("all")) {
      QTest::keySequence(edit, QKeySequence::SelectAll);
    } else if (verb == QLatin1String("copy")) {
      QTest::keySequence(edit, QKeySequence::Copy);
    } else if (verb == QLatin1String("backspace")) {
      QTest::keyClick(edit, Qt::Key_Backspace);
    } else if (verb == QLatin1String("type")) {
      QTest::keyClicks(edit, QStringLiteral("x"));
    } else {
      // An unknown verb records a failure and returns from Apply, without running the remaining
      // repetitions.
      QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
  }
}

// The clipboard's data as the log offers it: the exact GBK bytes in the
// program's own type, and text/plain made only when asked, which is counted.
class GbkClipboardData : public QMimeData {
 public:
  // Takes the GBK bytes as given; formats lists both types, so a reader can choose either one.
  explicit GbkClipboardData(QByteArray gbk) : gbk_(std::move(gbk)) {}
  QStringList formats() const override {
    return {QStringLiteral("text/plain"), QStringLiteral("application/x-quorvel-gbk")};
  }
  // Mutable because retrieveData is const; it lets the test prove the program's type was read
  // without any text being decoded.
  mutable int text_reads = 0;

 protected:
  QVariant retrieveData(const QString& type, QMetaType) const override {
    // The program's type returns the stored bytes untouched and uncounted; types other than these
    // two return an empty QVariant.
    if (type == QLatin1String("application/x-quorvel-gbk")) return gbk_;
    if (type != QLatin1String("text/plain")) return {};
    ++text_reads;
    // Only the text/plain request decodes the bytes and increments text_reads.
    return quorvel::FromGbk(std::string_view(gbk_.constData(), static_cast<std::size_t>(gbk_.size())));
  }

 private:
  QByteArray gbk_;
};

// A box alone as the main window has it, shown and focused.
struct SendBox {
  // One box, 502 pixels wide in a 520-pixel window, with no QLineEdit beside it, for tests that
  // check the text rather than the pixels.
  SendBox() {
    box = new LongTextLineEdit(&window);
    box->setStyleSheet(QString::fromLatin1(kSkin));
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans Mono CJK SC")});
    font.setPixelSize(16);
    box->setFont(font);
    box->setMaxLength(INT_MAX);
    box->resize(502, kBoxHeight);
    window.resize(520, 40);
  }
  bool ShowWithFocus() {
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) return false;
    box->setFocus();
    return box->hasFocus();
  }
  QWidget window;
  LongTextLineEdit* box;
};

}  // namespace

// QtTest runs each _data slot to fill the rows of the slot that follows it; the slots run in
// declaration order.
class TestLongTextLineEdit : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cursorStaysInView_data();
  void cursorStaysInView();
  void paintsWhatQLineEditPaintsFromTheFirstShownCharacter_data();
  void paintsWhatQLineEditPaintsFromTheFirstShownCharacter();
  void clickPutsTheCursorOnTheCharacterShown_data();
  void clickPutsTheCursorOnTheCharacterShown();
  void dragSelectsFromPressToPointer_data();
  void dragSelectsFromPressToPointer();
  void droppedTextGoesWhereItIsDropped();
  void doubleClickSelectsTheWordUnderThePointer_data();
  void doubleClickSelectsTheWordUnderThePointer();
  void keyboardSelectsAsQLineEditDoes_data();
  void keyboardSelectsAsQLineEditDoes();
  void everythingIsSelectedBy_data();
  void everythingIsSelectedBy();
  void unfinishedInputIsShownAtTheCursor();
  void textRunsLeftToRight();
  void hugePasteKeepsEveryByteThroughTheKeysAfterIt_data();
  void hugePasteKeepsEveryByteThroughTheKeysAfterIt();
  void pasteIntoAShortTextMakesItLongWithoutQLineEdit_data();
  void pasteIntoAShortTextMakesItLongWithoutQLineEdit();
  void shorteningHandsTheTextBackToQLineEdit();
  void undoingAPasteThatMadeTheTextLongRestoresTheSelection_data();
  void undoingAPasteThatMadeTheTextLongRestoresTheSelection();
  void doubleByteCharactersStayWholeAtTheStoresChunkEnds_data();
  void doubleByteCharactersStayWholeAtTheStoresChunkEnds();
};

// Pair(1) is built only for its font setup; each pattern character and the typed "x" must share
// 'a's advance, or the column and pixel arithmetic below would be wrong.
void TestLongTextLineEdit::initTestCase() {
  // The expectations count whole characters of one advance.
  const QFontMetricsF metrics(Pair(1).box->font());
  for (QChar c : QStringLiteral("ab12,;; x")) {
    QCOMPARE(metrics.horizontalAdvance(c), metrics.horizontalAdvance(QLatin1Char('a')));
  }
  // More than 10 fitting characters leave room for the rows that scroll by k and click several
  // characters in.
  QVERIFY(Pair(1).Fitting() > 10);
}

void TestLongTextLineEdit::cursorStaysInView_data() {
  QTest::addColumn<int>("length");
  QTest::addColumn<QStringList>("steps");  // see Apply; counts may use n (length) and k (characters that fit)
  QTest::addColumn<QString>("first");      // the first shown index expected
  // kLimit + 1000 makes every row long except the one given 100.
  const int n = kLimit + 1000;
  // End comes first so that Home has a scroll to undo.
  QTest::addRow("home shows the start") << n << QStringList{"end", "home"} << "0";
  QTest::addRow("end shows the last characters and the caret") << n << QStringList{"end"} << "n-k";
  QTest::addRow("a text one over the limit") << kLimit + 1 << QStringList{"end"} << "n-k";
  QTest::addRow("cursor at the right edge scrolls nothing") << n << QStringList{"home", "right k"} << "0";
  // With k = 24, the cursor at 25 is one past the right edge, so the view moves one character and
  // index 1 is shown first.
  QTest::addRow("cursor one past the right edge scrolls one") << n << QStringList{"home", "right k+1"} << "1";
  QTest::addRow("cursor at the left edge scrolls nothing") << n << QStringList{"end", "left k"} << "n-k";
  // Past the left edge, the cursor's own character becomes the first shown, n-k-1.
  QTest::addRow("cursor one past the left edge scrolls to it") << n << QStringList{"end", "left k+1"} << "n-k-1";
  // After Backspace the text has n - 1 characters, and the view still ends at the caret rather
  // than leaving blank room.
  QTest::addRow("deleting at the end keeps the box filled") << n << QStringList{"end", "backspace"} << "n-1-k";
  QTest::addRow("typing at the end scrolls one") << n << QStringList{"end", "type"} << "n+1-k";
  QTest::addRow("selecting to the end follows the cursor") << n << QStringList{"home", "shift+end"} << "n-k";
  QTest::addRow("select all puts the cursor at the end") << n << QStringList{"home", "all"} << "n-k";
  QTest::addRow("a text under the limit is not scrolled by the box") << 100 << QStringList{"end"} << "0";
}

void TestLongTextLineEdit::cursorStaysInView() {
  QFETCH(int, length);
  QFETCH(QStringList, steps);
  QFETCH(QString, first);
  Pair pair(length);
  QVERIFY(pair.ShowWithFocusIn(pair.box));
  const int k = pair.Fitting();
  // Apply gets the original length as n, so the "type" row expects n+1-k after its one inserted
  // character.
  for (const QString& step : steps) Apply(pair.box, step, length, k);
  QCOMPARE(pair.box->FirstShownIndex(), Eval(first, length, k));
  // The caret check applies only to long texts, where the box computes the cursor rectangle
  // itself.
  if (pair.box->IsLong()) {
    // Input methods place their window at the cursor.
    const QRect caret = pair.box->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QVERIFY2(pair.box->rect().contains(caret.center()), qPrintable(QString::number(caret.center().x())));
  }
}

void TestLongTextLineEdit::paintsWhatQLineEditPaintsFromTheFirstShownCharacter_data() {
  QTest::addColumn<int>("length");
  QTest::addColumn<int>("cursor");        // from the end, so that it sets the first shown; -1: the end
  QTest::addColumn<QPoint>("selection");  // start and length, then; no length: none
  QTest::addColumn<bool>("focused");
  const int n = kLimit + 500;
  // Under the limit the QLineEdit holds the same whole text, so the two grabs are compared
  // directly with no slice.
  QTest::addRow("under the limit the box is QLineEdit") << 1000 << -1 << QPoint() << false;
  QTest::addRow("under the limit with a selection") << 1000 << -1 << QPoint(40, 30) << false;
  QTest::addRow("the start") << n << 0 << QPoint() << false;
  QTest::addRow("the end") << n << -1 << QPoint() << false;
  QTest::addRow("a selection in view") << n << 0 << QPoint(20, 10) << true;
  QTest::addRow("a selection made leftwards") << n << 0 << QPoint(30, -10) << true;
  // The selection starts at 7990, ten characters before the cursor, so it begins left of the first
  // shown character and must be drawn clipped.
  QTest::addRow("a selection from out of view") << n << 8000 << QPoint(7990, 20) << true;
  QTest::addRow("the caret") << n << 9 << QPoint() << true;
}

void TestLongTextLineEdit::paintsWhatQLineEditPaintsFromTheFirstShownCharacter() {
  QFETCH(int, length);
  QFETCH(int, cursor);
  QFETCH(QPoint, selection);
  QFETCH(bool, focused);
  Pair pair(length);
  if (focused) QVERIFY(pair.ShowWithFocusIn(pair.box));
  // Cursor and selection are applied identically to both; the box's slice is then copied into the
  // QLineEdit only when the box is long.
  for (QLineEdit* edit : {static_cast<QLineEdit*>(pair.box), pair.plain}) {
    SetCursor(edit, cursor < 0 ? length : cursor);
    if (selection.y() != 0) SetSelection(edit, selection.x(), selection.y());
  }
  const QImage shown = pair.box->grab().toImage();
  if (pair.box->IsLong()) pair.ShowFromFirstShownIn(pair.plain);
  // Focus is moved to the QLineEdit so both grabs are taken focused, with the same caret and
  // selection colours.
  if (focused) pair.plain->setFocus();
  QCOMPARE(shown, pair.plain->grab().toImage());
}

void TestLongTextLineEdit::clickPutsTheCursorOnTheCharacterShown_data() {
  QTest::addColumn<int>("length");
  QTest::addColumn<int>("cursor");  // before the click; -1: the end
  QTest::addColumn<int>("x");
  QTest::addColumn<bool>("shift");
  const int n = kLimit + 500;
  QTest::addRow("under the limit, at the end") << 1000 << -1 << 50 << false;
  QTest::addRow("under the limit, shift+click") << 1000 << 3 << 90 << true;
  // Three pixels of border and margin, five characters of 8 pixels, and 2 pixels into the sixth is
  // its left half; the +6 row is its right half. The expected index comes from QLineEdit in both
  // cases.
  QTest::addRow("left half of a character") << n << 0 << 3 + 8 * 5 + 2 << false;
  QTest::addRow("right half of a character") << n << 0 << 3 + 8 * 5 + 6 << false;
  QTest::addRow("scrolled to the end") << n << -1 << 77 << false;
  QTest::addRow("scrolled to the middle") << n << 9000 << 150 << false;
  // x = 0 is on the border, left of every character.
  QTest::addRow("on the border") << n << 9000 << 0 << false;
  QTest::addRow("shift+click selects from the cursor") << n << 9000 << 40 << true;
}

void TestLongTextLineEdit::clickPutsTheCursorOnTheCharacterShown() {
  QFETCH(int, length);
  QFETCH(int, cursor);
  QFETCH(int, x);
  QFETCH(bool, shift);
  Pair pair(length);
  QVERIFY(pair.ShowWithFocusIn(pair.box));
  const int before = cursor < 0 ? length : cursor;
  const Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
  pair.box->SetCursorIndex(before);
  pair.box->grab();  // QLineEdit scrolls when it paints
  int expected = 0;
  // A long box is checked against the slice in the QLineEdit; a short one against a real click,
  // with the same modifiers, on the QLineEdit holding the whole text.
  if (pair.box->IsLong()) {
    expected = pair.OraclePositionAt(x);
  } else {
    pair.plain->setCursorPosition(before);
    pair.plain->grab();
    QTest::mouseClick(pair.plain, Qt::LeftButton, modifiers, QPoint(x, kBoxHeight / 2));
    expected = pair.plain->cursorPosition();
  }
  QTest::mouseClick(pair.box, Qt::LeftButton, modifiers, QPoint(x, kBoxHeight / 2));
  QCOMPARE(pair.box->CursorIndex(), expected);
  // A shift-click keeps the cursor position from before the click as the anchor, so the selection
  // spans both positions in either order.
  if (shift) {
    QCOMPARE(pair.box->SelectionStartIndex(), std::min(before, expected));
    QCOMPARE(pair.box->SelectionEndIndex(), std::max(before, expected));
  } else {
    QVERIFY(!pair.box->HasSelection());
  }
  // A click must never change the text.
  QCOMPARE(pair.box->Text(), pair.text);
}

void TestLongTextLineEdit::dragSelectsFromPressToPointer_data() {
  QTest::addColumn<int>("cursor");  // before the drag
  QTest::addColumn<int>("from_x");
  QTest::addColumn<QPoint>("to");
  QTest::addColumn<QString>("selected");  // "oracle": from the press to the pointer as QLineEdit places them
  QTest::addRow("rightwards in view") << 0 << 20 << QPoint(120, 12) << "oracle";
  QTest::addRow("leftwards in view") << 9000 << 150 << QPoint(30, 12) << "oracle";
  QTest::addRow("past the right edge") << 9000 << 100 << QPoint(kBoxWidth + 40, 12) << "oracle";
  // Left of the first shown character QLineEdit as an unscrolled oracle
  // knows nothing: the nearest character boundary, 33 pixels to the left.
  QTest::addRow("past the left edge") << 9000 << 100 << QPoint(-30, 12) << "4 back";
  // Moving far above or below the line selects to the start or the end where the platform supports
  // quick selection; otherwise the row is skipped.
  QTest::addRow("far below the line selects to the end") << 9000 << 100 << QPoint(100, 60) << "to end";
  QTest::addRow("far above the line selects to the start") << 9000 << 100 << QPoint(100, -40) << "to start";
}

void TestLongTextLineEdit::dragSelectsFromPressToPointer() {
  QFETCH(int, cursor);
  QFETCH(int, from_x);
  QFETCH(QPoint, to);
  QFETCH(QString, selected);
  const int n = kLimit + 500;
  Pair pair(n);
  QVERIFY(pair.ShowWithFocusIn(pair.box));
  pair.box->SetCursorIndex(cursor);
  // Recorded before the OraclePositionAt calls; those change only the QLineEdit, never the box.
  const int first_before = pair.box->FirstShownIndex();
  const int pressed_at = pair.OraclePositionAt(from_x);
  int pointer_at = pair.OraclePositionAt(to.x());
  if (selected == QLatin1String("to end")) pointer_at = n;
  if (selected == QLatin1String("to start")) pointer_at = 0;
  if (selected == QLatin1String("4 back")) pointer_at = first_before - 4;
  if (QGuiApplication::styleHints()->mouseQuickSelectionThreshold() <= 0 && selected.startsWith(QLatin1String("to "))) {
    QSKIP("the platform has no quick selection");
  }

  const QPoint from(from_x, kBoxHeight / 2);
  QTest::mousePress(pair.box, Qt::LeftButton, {}, from);
  // The move event is built by hand with the left button held, so the box sees a drag between the
  // press and the release.
  QMouseEvent move(QEvent::MouseMove, QPointF(to), pair.box->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(pair.box, &move);
  QTest::mouseRelease(pair.box, Qt::LeftButton, {}, to);

  QCOMPARE(pair.box->CursorIndex(), pointer_at);
  QCOMPARE(pair.box->SelectionStartIndex(), std::min(pressed_at, pointer_at));
  QCOMPARE(pair.box->SelectionEndIndex(), std::max(pressed_at, pointer_at));
  // The view follows the pointer out of the box.
  if (pointer_at > first_before + pair.Fitting()) QVERIFY(pair.box->FirstShownIndex() > first_before);
  // A drag left of the view scrolls so the pointer's index becomes the first shown character.
  if (pointer_at < first_before) QCOMPARE(pair.box->FirstShownIndex(), pointer_at);
}

// Runs without showing the window: the drag enter alone must move the cursor to the drop point.
void TestLongTextLineEdit::droppedTextGoesWhereItIsDropped() {
  Pair pair(kLimit + 500);
  pair.box->SetCursorIndex(9000);
  const QPoint at(43, kBoxHeight / 2);
  const int expected = pair.OraclePositionAt(at.x());
  QMimeData dragged;
  dragged.setText(QStringLiteral("XY"));
  QDragEnterEvent enter(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(pair.box, &enter);
  QVERIFY(enter.isAccepted());
  QCOMPARE(pair.box->CursorIndex(), expected);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(pair.box, &drop);
  // The dropped "XY" is inserted at that cursor position, and the rest of the text is unchanged.
  QCOMPARE(pair.box->Text(), QString(pair.text).insert(expected, QStringLiteral("XY")));
}

void TestLongTextLineEdit::doubleClickSelectsTheWordUnderThePointer_data() {
  QTest::addColumn<int>("cursor");  // before; the first shown character
  QTest::addColumn<int>("column");  // the character under the pointer, from the first shown
  QTest::addColumn<QString>("word");
  QTest::addColumn<int>("start");  // of the word, from the first shown; -1: not checked
  // The text is "ab12,;; ab12,;; ...".
  QTest::addRow("letters and digits") << 0 << 2 << "ab12" << 0;
  QTest::addRow("other characters") << 0 << 5 << ",;;" << 4;
  QTest::addRow("spaces") << 0 << 7 << " " << 7;
  // 9000 is a multiple of 8, so index 9003 is the "2" of a word that starts at 9000, left of the
  // view; the whole word must still be selected.
  QTest::addRow("a word begun out of view") << 9003 << 0 << "ab12" << -1;
}

void TestLongTextLineEdit::doubleClickSelectsTheWordUnderThePointer() {
  QFETCH(int, cursor);
  QFETCH(int, column);
  QFETCH(QString, word);
  QFETCH(int, start);
  Pair pair(kLimit + 500);
  QVERIFY(pair.ShowWithFocusIn(pair.box));
  // From the end, the cursor moved left out of view is shown first.
  pair.box->SetCursorIndex(cursor);
  const int first = pair.box->FirstShownIndex();
  QCOMPARE(first, cursor);
  const qreal advance = QFontMetricsF(pair.box->font()).horizontalAdvance(QLatin1Char('a'));
  // Three pixels of border and margin, then the middle of the character at `column`.
  const QPoint at(3 + qRound(advance * column + advance / 2), kBoxHeight / 2);
  QTest::mouseDClick(pair.box, Qt::LeftButton, {}, at);
  QCOMPARE(pair.box->SelectedText(), word);
  if (start >= 0) QCOMPARE(pair.box->SelectionStartIndex(), first + start);
  // The clicked character lies inside the selection, even when the word's start is not checked.
  QVERIFY(pair.box->SelectionStartIndex() <= first + column && first + column < pair.box->SelectionEndIndex());

  // A third click soon after selects the whole text.
  QTest::mousePress(pair.box, Qt::LeftButton, {}, at);
  QTest::mouseRelease(pair.box, Qt::LeftButton, {}, at);
  QCOMPARE(pair.box->SelectedText(), pair.text);
}

void TestLongTextLineEdit::keyboardSelectsAsQLineEditDoes_data() {
  QTest::addColumn<int>("length");
  QTest::addColumn<int>("cursor");
  QTest::addColumn<QStringList>("keys");
  const int n = kLimit + 500;
  QTest::addRow("shift+right") << n << 100 << QStringList{"shift+right 3"};
  QTest::addRow("shift+left") << n << 100 << QStringList{"shift+left 3"};
  QTest::addRow("back over the anchor") << n << 100 << QStringList{"shift+right 2", "shift+left 4"};
  QTest::addRow("back to nothing selected") << n << 100 << QStringList{"shift+right", "shift+left"};
  // -1 starts the cursor at the end, where Shift+Right has nowhere to go.
  QTest::addRow("shift+right at the end") << n << -1 << QStringList{"shift+right"};
  QTest::addRow("shift+home") << n << 100 << QStringList{"shift+home"};
  QTest::addRow("shift+end after shift+left") << n << 100 << QStringList{"shift+left 2", "shift+end"};
  QTest::addRow("word by word") << n << 101 << QStringList{"word 3"};
  QTest::addRow("back word by word") << n << 101 << QStringList{"back-word 3"};
  QTest::addRow("select all") << n << 100 << QStringList{"all"};
  QTest::addRow("a plain move ends the selection") << n << 100 << QStringList{"shift+right 3", "right"};
  QTest::addRow("under the limit") << 1000 << 100 << QStringList{"shift+right 3", "word"};
}

void TestLongTextLineEdit::keyboardSelectsAsQLineEditDoes() {
  QFETCH(int, length);
  QFETCH(int, cursor);
  QFETCH(QStringList, keys);
  Pair pair(length);
  QVERIFY(pair.ShowWithFocusIn(pair.box));
  const int at = cursor < 0 ? length : cursor;
  // The same keys go to both widgets; each must emit selectionChanged whenever its selection's
  // start or end actually changed.
  for (QLineEdit* edit : {static_cast<QLineEdit*>(pair.box), pair.plain}) {
    SetCursor(edit, at);
    QSignalSpy moved(edit, &QLineEdit::cursorPositionChanged);
    QSignalSpy selection(edit, &QLineEdit::selectionChanged);
    for (const QString& key : keys) {
      const int start_before = SelectionStart(edit);
      const int end_before = SelectionEnd(edit);
      selection.clear();
      // No row uses k, so 0 is passed for it.
      Apply(edit, key, length, 0);
      const bool changed = SelectionStart(edit) != start_before || SelectionEnd(edit) != end_before;
      if (changed) QVERIFY(!selection.isEmpty());
    }
    // The spy lives only for one loop pass, so its (old, new) cursor pairs are kept in a dynamic
    // property and compared after the loop.
    edit->setProperty("moves", QVariant::fromValue(QList<QVariant>(moved.begin(), moved.end())));
  }
  QCOMPARE(pair.box->SelectionStartIndex(), pair.plain->selectionStart());
  QCOMPARE(pair.box->SelectionEndIndex(), pair.plain->selectionEnd());
  QCOMPARE(pair.box->CursorIndex(), pair.plain->cursorPosition());
  QCOMPARE(pair.box->property("moves"), pair.plain->property("moves"));

  // What is selected is what is copied.
  QGuiApplication::clipboard()->clear();
  Apply(pair.box, QStringLiteral("copy"), length, 0);
  QCOMPARE(QGuiApplication::clipboard()->text(), pair.box->SelectedText());
}

void TestLongTextLineEdit::everythingIsSelectedBy_data() {
  QTest::addColumn<QString>("action");
  QTest::addRow("the Tab key into the box") << "tab";
  QTest::addRow("the context menu's Select All") << "menu";
}

void TestLongTextLineEdit::everythingIsSelectedBy() {
  QFETCH(QString, action);
  const int n = kLimit + 500;
  Pair pair(n);
  // Focus starts in the QLineEdit, so the box's focus below is a real change.
  QVERIFY(pair.ShowWithFocusIn(pair.plain));
  pair.box->SetCursorIndex(100);
  if (action == QLatin1String("tab")) {
    pair.plain->setFocus(Qt::OtherFocusReason);
    // Focus gained through Tab selects everything, as QLineEdit does.
    pair.box->setFocus(Qt::TabFocusReason);
  } else {
    pair.box->setFocus();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), pair.box->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(pair.box, &event);
    QMenu* menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
    QAction* select_all = nullptr;
    for (QAction* item : menu->actions()) {
      // startsWith because the menu text can carry a shortcut after the label.
      if (item->text().startsWith(QLineEdit::tr("Select All"))) select_all = item;
    }
    QVERIFY(select_all != nullptr);
    select_all->trigger();
    menu->close();
  }
  QCOMPARE(pair.box->SelectedText(), pair.text);
  QCOMPARE(pair.box->CursorIndex(), n);
  // After selecting all, the cursor is at the end, so the view shows the last k characters.
  QCOMPARE(pair.box->FirstShownIndex(), n - pair.Fitting());
}

void TestLongTextLineEdit::unfinishedInputIsShownAtTheCursor() {
  Pair pair(kLimit + 500);
  QVERIFY(pair.ShowWithFocusIn(pair.box));
  pair.box->SetCursorIndex(0);
  const QImage before = pair.box->grab().toImage();
  QInputMethodEvent composing(QStringLiteral("xx"), {});
  QApplication::sendEvent(pair.box, &composing);
  const QImage during = pair.box->grab().toImage();
  // "ab" under the cursor gives way to an underlined "xx"; further right
  // nothing changes.
  const int right_of_it = 3 + 2 * 8 + 2;
  QVERIFY(before.copy(0, 0, right_of_it, kBoxHeight) != during.copy(0, 0, right_of_it, kBoxHeight));
  QCOMPARE(before.copy(right_of_it, 0, kBoxWidth - right_of_it, kBoxHeight),
           during.copy(right_of_it, 0, kBoxWidth - right_of_it, kBoxHeight));
  // Composing text is only drawn; the text itself stays as it was until it is committed.
  QCOMPARE(pair.box->Text(), pair.text);

  QInputMethodEvent done;
  done.setCommitString(QStringLiteral("x"));
  QApplication::sendEvent(pair.box, &done);
  QCOMPARE(pair.box->Text(), QStringLiteral("x") + pair.text);
  // The committed character moved the rest one character right.
  QCOMPARE(pair.box->grab().toImage().copy(right_of_it, 0, 150, kBoxHeight),
           before.copy(right_of_it - 8, 0, 150, kBoxHeight));
}

void TestLongTextLineEdit::textRunsLeftToRight() {
  // Hebrew would start at the right edge of a QLineEdit left to itself.
  LongTextLineEdit box(QStringLiteral("\u05e9\u05dc\u05d5\u05dd"));
  box.resize(kBoxWidth, kBoxHeight);
  // Painting with the cursor at 0, a caret left of the middle shows the text is aligned left to
  // right.
  box.setCursorPosition(0);
  box.grab();  // QLineEdit aligns its text when it paints
  QVERIFY(box.inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() < kBoxWidth / 2);
}

void TestLongTextLineEdit::hugePasteKeepsEveryByteThroughTheKeysAfterIt_data() {
  QTest::addColumn<bool>("gbk");
  QTest::addRow("the program's GBK type") << true;
  QTest::addRow("text/plain") << false;
}

void TestLongTextLineEdit::hugePasteKeepsEveryByteThroughTheKeysAfterIt() {
  QFETCH(bool, gbk);
#ifdef QUORVEL_SANITIZED
  // Slowed down many times, the sanitizer build checks the outcome only.
  constexpr std::size_t kBytes = 4'000'000;
#else
  constexpr std::size_t kBytes = 100'000'000;
#endif
  // Hexadecimal digits with a Chinese word between them: 22 characters, 23 bytes.
  const QString unit = QStringLiteral("01 03 10 00 00 25 宋体 ");
  // The bytes are made from the same characters as unit, so unit.size() characters correspond to
  // unit_gbk.size() bytes.
  const std::string unit_gbk = G(u8"01 03 10 00 00 25 宋体 ");
  std::string pasted;
  pasted.reserve(kBytes);
  while (pasted.size() + unit_gbk.size() <= kBytes) pasted += unit_gbk;
  const auto units = static_cast<int>(pasted.size() / unit_gbk.size());

  SendBox send;
  QVERIFY(send.ShowWithFocus());
  LongTextLineEdit* box = send.box;
  GbkClipboardData* offered = nullptr;
  if (gbk) {
    // The clipboard takes ownership of the mime data; the raw pointer is kept only to read
    // text_reads while the clipboard still holds it.
    offered = new GbkClipboardData(QByteArray(pasted.data(), static_cast<qsizetype>(pasted.size())));
    QGuiApplication::clipboard()->setMimeData(offered);
  } else {
    auto* data = new QMimeData;
    // The text/plain row hands over decoded text, so the box must encode it back to GBK itself.
    data->setText(quorvel::FromGbk(pasted));
    QGuiApplication::clipboard()->setMimeData(data);
  }

  box->SetText(QStringLiteral("AB"));
  // The paste goes between "A" and "B", so the cursor ends one past the pasted characters.
  box->SetCursorIndex(1);
  QTest::keySequence(box, QKeySequence::Paste);
  QVERIFY(box->IsLong());
  QCOMPARE(box->CursorIndex(), 1 + units * static_cast<int>(unit.size()));
  // The program's own type is taken as its bytes, with no text made of them.
  if (offered) QCOMPARE(offered->text_reads, 0);

  // Typed, taken back, the caret moved and a click: the text is the pasted
  // one again. (How long each takes is bench_send_box's.)
  for (int i = 0; i < 3; ++i) QTest::keyClick(box, Qt::Key_X);
  for (int i = 0; i < 3; ++i) QTest::keyClick(box, Qt::Key_Backspace);
  QTest::keyClick(box, Qt::Key_Left);
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(250, 12));
  QVERIFY(box->IsLong());
  QCOMPARE(box->CharacterCount(), 2 + units * static_cast<int>(unit.size()));
  const std::string held = box->GbkText();
  QCOMPARE(held.size(), pasted.size() + 2);
  QCOMPARE(held.front(), 'A');
  QCOMPARE(held.back(), 'B');
  // The bytes between "A" and "B" must equal the pasted bytes exactly.
  QVERIFY(std::string_view(held).substr(1, pasted.size()) == pasted);

}

void TestLongTextLineEdit::pasteIntoAShortTextMakesItLongWithoutQLineEdit_data() {
  QTest::addColumn<QString>("way");
  QTest::addColumn<int>("at");  // where the text goes into "AB"
  QTest::addRow("Ctrl+V") << "ctrl+v" << 1;
  QTest::addRow("Shift+Insert") << "shift+insert" << 1;
  QTest::addRow("the context menu's Paste") << "menu" << 1;
  // A drop at x = 300, well past the end of "AB", inserts at 2.
  QTest::addRow("a drop after the text") << "drop" << 2;
  // -1 means SetText replaces "AB" entirely; that row has no undo check.
  QTest::addRow("the program's SetText") << "set" << -1;
}

void TestLongTextLineEdit::pasteIntoAShortTextMakesItLongWithoutQLineEdit() {
  QFETCH(QString, way);
  QFETCH(int, at);
  const QString big = Pattern(kLimit + 3000);
  SendBox send;
  QVERIFY(send.ShowWithFocus());
  LongTextLineEdit* box = send.box;
  box->SetText(QStringLiteral("AB"));
  box->SetCursorIndex(1);
  auto* data = new QMimeData;
  data->setText(big);
  QGuiApplication::clipboard()->setMimeData(data);
  // textChanged shows every text QLineEdit itself held; contentChanged must report the box's
  // change.
  QSignalSpy plain_changes(box, &QLineEdit::textChanged);
  QSignalSpy changes(box, &LongTextLineEdit::contentChanged);

  if (way == QLatin1String("ctrl+v")) {
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
  } else if (way == QLatin1String("shift+insert")) {
    QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
  } else if (way == QLatin1String("menu")) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), box->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(box, &event);
    QMenu* menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
    QAction* paste = nullptr;
    for (QAction* item : menu->actions()) {
      if (item->text().startsWith(QLineEdit::tr("&Paste"))) paste = item;
    }
    QVERIFY(paste != nullptr);
    paste->trigger();
    menu->close();
  } else if (way == QLatin1String("drop")) {
    const QPoint at(300, kBoxHeight / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &drop);
  } else {
    box->SetText(big);
  }

  const QString expected = at < 0 ? big : QStringLiteral("AB").insert(at, big);
  QVERIFY(box->IsLong());
  QCOMPARE(box->Text(), expected);
  // The cursor ends right after the inserted text, or at the end of the text set by SetText.
  QCOMPARE(box->CursorIndex(), at < 0 ? expected.size() : at + big.size());
  QVERIFY(!changes.isEmpty());
  // QLineEdit never held the long text.
  for (const QList<QVariant>& change : plain_changes) QVERIFY(change.at(0).toString().size() <= kLimit);

  // Undone, the paste leaves the short text as it was, in QLineEdit again.
  if (at < 0) return;
  QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
  QVERIFY(!box->IsLong());
  QCOMPARE(box->text(), QStringLiteral("AB"));
}

void TestLongTextLineEdit::shorteningHandsTheTextBackToQLineEdit() {
  SendBox send;
  QVERIFY(send.ShowWithFocus());
  LongTextLineEdit* box = send.box;
  box->SetText(Pattern(kLimit + 10));
  QVERIFY(box->IsLong());
  // Selects from kLimit - 5 to the end of the kLimit + 10 characters; Backspace leaves kLimit - 5,
  // which is under the limit.
  box->Select(kLimit - 5, 15);
  QTest::keyClick(box, Qt::Key_Backspace);
  QVERIFY(!box->IsLong());
  // QLineEdit's own accessors see the text again, and it edits and undoes.
  QCOMPARE(box->text(), Pattern(kLimit - 5));
  QCOMPARE(box->cursorPosition(), kLimit - 5);
  QTest::keyClicks(box, QStringLiteral("xy"));
  QCOMPARE(box->text(), Pattern(kLimit - 5) + QStringLiteral("xy"));
  // Undo removes only the typed "xy", so QLineEdit's undo history starts from the text it was
  // handed back.
  QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(box->text(), Pattern(kLimit - 5));
}

void TestLongTextLineEdit::undoingAPasteThatMadeTheTextLongRestoresTheSelection_data() {
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("length");  // negative: made leftwards
  // Both rows select "world" in "hello world": the second from 11 back to 6, leaving the cursor at
  // 6.
  QTest::addRow("selected rightwards") << 6 << 5;
  QTest::addRow("selected leftwards") << 11 << -5;
}

void TestLongTextLineEdit::undoingAPasteThatMadeTheTextLongRestoresTheSelection() {
  QFETCH(int, start);
  QFETCH(int, length);
  SendBox send;
  QVERIFY(send.ShowWithFocus());
  LongTextLineEdit* box = send.box;
  box->SetText(QStringLiteral("hello world"));
  box->setSelection(start, length);
  auto* data = new QMimeData;
  data->setText(Pattern(kLimit + 100));
  QGuiApplication::clipboard()->setMimeData(data);
  QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
  QVERIFY(box->IsLong());
  // The paste replaces "world" and turns the text long.
  QCOMPARE(box->Text(), QStringLiteral("hello ") + Pattern(kLimit + 100));
  QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
  QVERIFY(!box->IsLong());
  QCOMPARE(box->text(), QStringLiteral("hello world"));
  QCOMPARE(box->selectedText(), QStringLiteral("world"));
  // start + length is 11 for the rightward row and 6 for the leftward one, so the selection's
  // direction is restored too.
  QCOMPARE(box->cursorPosition(), start + length);
}

void TestLongTextLineEdit::doubleByteCharactersStayWholeAtTheStoresChunkEnds_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<int>("from");  // the characters [from, to) become `inserted`
  QTest::addColumn<int>("to");
  QTest::addColumn<QString>("inserted");
  // The text is "A" and then 宋 after 宋, each starting on an odd byte: the
  // store's chunks end between two of them, after character 8191 (of
  // 16 KiB chunks), where the cursor stands.
  QTest::addRow("typing") << "type" << 8192 << 8192 << "体";
  QTest::addRow("Backspace") << "backspace" << 8191 << 8192 << "";
  QTest::addRow("Delete") << "delete" << 8192 << 8193 << "";
  // Characters 8194 to 8197 are replaced by the four copied from 8190.
  QTest::addRow("copying and pasting over a selection") << "copy" << 8194 << 8198 << "宋宋宋宋";
}

void TestLongTextLineEdit::doubleByteCharactersStayWholeAtTheStoresChunkEnds() {
  QFETCH(QString, action);
  QFETCH(int, from);
  QFETCH(int, to);
  QFETCH(QString, inserted);
  // 3 * kLimit / 2 two-byte characters plus "A" make the text long.
  constexpr int kSongs = 3 * kLimit / 2;
  // The one-byte "A" first puts every two-byte character after it on an odd byte offset.
  std::string text = "A";
  for (int i = 0; i < kSongs; ++i) text += "\xCB\xCE";
  SendBox send;
  QVERIFY(send.ShowWithFocus());
  LongTextLineEdit* box = send.box;
  // The bytes are given directly, with no text conversion.
  box->SetGbkText(text);
  box->SetCursorIndex(8192);
  if (action == QLatin1String("type")) {
    // The character is sent as a key event's text under Key_unknown, since no key code stands for
    // it.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("体"));
    QApplication::sendEvent(box, &press);
  } else if (action == QLatin1String("backspace")) {
    QTest::keyClick(box, Qt::Key_Backspace);
  } else if (action == QLatin1String("delete")) {
    QTest::keyClick(box, Qt::Key_Delete);
  } else {
    // Four characters across the chunks' end, copied; pasted over four others.
    box->Select(8190, 4);
    QTest::keySequence(box, QKeySequence::Copy);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    // The copy puts the four characters' exact bytes in the program's type and their text in
    // text/plain.
    QCOMPARE(copied->data(QStringLiteral("application/x-quorvel-gbk")), QByteArray("\xCB\xCE\xCB\xCE\xCB\xCE\xCB\xCE"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("宋宋宋宋"));
    box->Select(from, to - from);
    QTest::keySequence(box, QKeySequence::Paste);
  }
  // Character i >= 1 starts at byte 2i - 1.
  std::string expected = text;
  // For Backspace, from 8191 and to 8192: two bytes are removed at byte 16381.
  expected.replace(2 * from - 1, 2 * (to - from), quorvel::ToGbk(inserted));
  QCOMPARE(box->GbkText(), expected);
}

// QTEST_MAIN creates the QApplication that the widgets, clipboard and focus handling need.
QTEST_MAIN(TestLongTextLineEdit)
#include "tst_long_text_line_edit.moc"
