/*
 * Tests LogCursor, which keeps an anchor and a caret over the bytes stored in a LogLayout and
 * turns key moves, presses, drags and edits into new positions and changes to the store. Fixture
 * builds a layout whose width function makes every byte one cell wide, so columns equal byte
 * counts. It then fills the layout and runs its pending wrapping to the end before any test moves
 * the cursor. Each test sets a selection, calls one cursor operation and checks the anchor, the
 * caret, the selected bytes or the returned Edit. In these texts a Chinese character takes two
 * byte positions, and one move steps over both.
 */
#include <QtTest>

#include "gbk_literal.h"
#include "log/log_cursor.h"

using quorvel::LogCursor;
using quorvel::LogLayout;
using quorvel::LogPos;
using quorvel::StyleId;
using quorvel::test::G;

namespace {

constexpr quorvel::LogUnits kCell = quorvel::kUnitsPerPixel;

// Every byte is one cell wide.
quorvel::LogUnits CellWidths(StyleId, std::string_view character) {
  return static_cast<quorvel::LogUnits>(character.size()) * kCell;
}

// A layout `cells` wide holding `stored`, fully wrapped, with a cursor.
struct Fixture {
  explicit Fixture(const std::string& stored, int cells = 40) : layout(CellWidths), cursor(layout) {
    layout.SetWidth(cells * kCell);
    layout.Insert(0, stored, 0);
    // Wrapping runs in steps of 1 << 16 until ProcessPending reports no more work, so every row
    // exists before the cursor maps positions to rows.
    while (layout.ProcessPending(1 << 16)) {
    }
  }
  std::string Selected() const {
    // The ends are read through SelectionFrom and SelectionTo, so a backward drag reads the same
    // bytes as a forward one.
    return layout.Store().StoredText(cursor.SelectionFrom(), cursor.SelectionTo());
  }
  std::string Text() const { return layout.Store().StoredText(0, layout.Store().Size()); }

  // The layout is declared before the cursor because members are built in declaration order and
  // the cursor is built from the layout.
  LogLayout layout;
  LogCursor cursor;
};

}  // namespace

class TestLogCursor : public QObject {
  Q_OBJECT

 private slots:
  void wordAt_data();
  void wordAt();
  void keys_data();
  void keys();
  void verticalKeysKeepTheirColumn();
  void dragSelectsWholeWords_data();
  void dragSelectsWholeWords();
  void doubleClickThenDragExtendsByWords();
  void clickPastAWrappedRowStaysOnThatRow();
  void editsAtTheCaret_data();
  void editsAtTheCaret();
  void programWritesGoAtTheEnd_data();
  void programWritesGoAtTheEnd();
  void receivedHexIsKeptAsBytes();
  void typedTextTakesTheStyleAtTheCaret();
};

void TestLogCursor::wordAt_data() {
  QTest::addColumn<std::string>("text");
  QTest::addColumn<int>("pos");
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("to");
  QTest::addRow("hex byte") << std::string("0A 1B 2C") << 4 << 3 << 5;
  QTest::addRow("space run") << std::string("0A   1B") << 3 << 2 << 5;
  QTest::addRow("punctuation apart from letters") << std::string("ab,;cd") << 2 << 2 << 4;
  // Position 4 is the boundary between 中 [2, 4) and 文 [4, 6), yet both belong to one run of
  // Chinese, [2, 6).
  QTest::addRow("chinese run") << G(u8"AB中文CD") << 4 << 2 << 6;
  QTest::addRow("line break alone") << std::string("ab\ncd") << 2 << 2 << 3;
  // Position 5 is the end of the text; the word before it, [3, 5), is taken.
  QTest::addRow("end of text takes the last word") << std::string("ab cd") << 5 << 3 << 5;
}

void TestLogCursor::wordAt() {
  QFETCH(std::string, text);
  QFETCH(int, pos);
  QFETCH(int, from);
  QFETCH(int, to);
  Fixture f(text);
  QCOMPARE(f.cursor.WordAt(pos), std::make_pair(LogPos(from), LogPos(to)));
}

void TestLogCursor::keys_data() {
  QTest::addColumn<int>("anchor");
  QTest::addColumn<int>("caret");
  QTest::addColumn<int>("move");
  QTest::addColumn<bool>("extend");
  QTest::addColumn<int>("new_anchor");
  QTest::addColumn<int>("new_caret");
  using M = LogCursor::Move;
  // On "AAAA BBBB\nCC " ... 12 cells wide: lines start at 0 and 10.
  QTest::addRow("right") << 1 << 1 << int(M::kRight) << false << 2 << 2;
  QTest::addRow("shift+right extends") << 1 << 1 << int(M::kRight) << true << 1 << 2;
  // With a selection and no extend, Left collapses it to its lower end and Right, in the next row,
  // to its upper end, whichever way the selection runs.
  QTest::addRow("right collapses a selection to its end") << 1 << 3 << int(M::kLeft) << false << 1 << 1;
  QTest::addRow("left collapses to the selection's start") << 3 << 1 << int(M::kRight) << false << 3 << 3;
  // In "AAAA BBBB\nCC中文" the break is at 9 and the second line starts at 10. 中 is [12, 14), 文 is
  // [14, 16) and the text ends at 16; Left from 14 skips both bytes of 中.
  QTest::addRow("left over a double-byte character") << 14 << 14 << int(M::kLeft) << false << 12 << 12;
  QTest::addRow("word right skips the spaces after") << 0 << 0 << int(M::kWordRight) << false << 5 << 5;
  QTest::addRow("word left") << 7 << 7 << int(M::kWordLeft) << false << 5 << 5;
  // End stops at the break's offset 9, not after it, so the caret stays on the first line.
  QTest::addRow("end stops before the line break") << 2 << 2 << int(M::kEnd) << false << 9 << 9;
  QTest::addRow("home") << 12 << 12 << int(M::kHome) << false << 10 << 10;
  QTest::addRow("top and bottom") << 5 << 5 << int(M::kBottom) << true << 5 << 16;
  QTest::addRow("up on the first row goes to the start") << 3 << 3 << int(M::kUp) << false << 0 << 0;
  QTest::addRow("down on the last row goes to the end") << 11 << 11 << int(M::kDown) << false << 16 << 16;
}

void TestLogCursor::keys() {
  QFETCH(int, anchor);
  QFETCH(int, caret);
  QFETCH(int, move);
  QFETCH(bool, extend);
  QFETCH(int, new_anchor);
  QFETCH(int, new_caret);
  Fixture f("AAAA BBBB\nCC" + G(u8"中文"), 12);
  f.cursor.Select(anchor, caret);
  f.cursor.MoveBy(static_cast<LogCursor::Move>(move), extend, 5);
  QCOMPARE(f.cursor.Anchor(), LogPos(new_anchor));
  QCOMPARE(f.cursor.Caret(), LogPos(new_caret));
}

void TestLogCursor::verticalKeysKeepTheirColumn() {
  // Rows "0123456789", "01", "0123456789": down from column 7 passes the
  // short row at its end and comes back to column 7.
  Fixture f("0123456789\n01\n0123456789");
  f.cursor.Select(7, 7);
  f.cursor.MoveBy(LogCursor::Move::kDown, false, 1);
  // Row starts are 0, 11 and 14; column 7 on the two-character row clamps to that row's end, 13.
  QCOMPARE(f.cursor.Caret(), LogPos(13));
  f.cursor.MoveBy(LogCursor::Move::kDown, false, 1);
  // Back on a long row, the remembered column 7 returns: 14 + 7 = 21.
  QCOMPARE(f.cursor.Caret(), LogPos(21));
  f.cursor.MoveBy(LogCursor::Move::kPageUp, true, 5);
  QCOMPARE(f.cursor.Caret(), LogPos(7));  // a page past the first row stops on it
  QCOMPARE(f.cursor.Anchor(), LogPos(21));
  f.cursor.MoveBy(LogCursor::Move::kPageUp, true, 5);
  QCOMPARE(f.cursor.Caret(), LogPos(0));  // on the first row: its start
}

void TestLogCursor::dragSelectsWholeWords_data() {
  QTest::addColumn<int>("press");
  QTest::addColumn<int>("drag");
  QTest::addColumn<std::string>("selected");
  // While the drag stays inside the pressed word it selects by characters. Once it leaves that
  // word, both ends snap out to whole words, giving [0, 8) in either direction.
  QTest::addRow("within one word, by characters") << 0 << 1 << std::string("0");
  QTest::addRow("forward into another word") << 1 << 7 << std::string("0A 1B 2C");
  QTest::addRow("backward into another word") << 7 << 1 << std::string("0A 1B 2C");
  QTest::addRow("back into the first word again") << 1 << 0 << std::string("0");
}

void TestLogCursor::dragSelectsWholeWords() {
  QFETCH(int, press);
  QFETCH(int, drag);
  QFETCH(std::string, selected);
  Fixture f("0A 1B 2C 3D");
  f.cursor.Press(press, false, false);
  f.cursor.DragTo(drag, false);
  f.cursor.Release();
  QCOMPARE(f.Selected(), selected);
  f.cursor.DragTo(10, false);  // no button: nothing changes
  QCOMPARE(f.Selected(), selected);
}

void TestLogCursor::doubleClickThenDragExtendsByWords() {
  Fixture f("0A 1B 2C 3D");
  // DoubleClick(4) selects the word around 4, [3, 5). Later drags keep that word and move the
  // other end to a word edge: to 8 going forward, to 0 going back.
  f.cursor.DoubleClick(4);
  QCOMPARE(f.Selected(), std::string("1B"));
  f.cursor.DragTo(7, false);
  QCOMPARE(f.Selected(), std::string("1B 2C"));
  f.cursor.DragTo(0, false);
  QCOMPARE(f.Selected(), std::string("0A 1B"));
}

void TestLogCursor::clickPastAWrappedRowStaysOnThatRow() {
  Fixture f("0A 1B 2C 3D ", 6);  // rows "0A 1B ", "2C 3D "
  // Rows are [0, 6) and [6, 12). A point far right of row 0 maps to 6, which is also row 1's
  // start, so at_row_end tells the two apart.
  const auto [pos, at_row_end] = f.cursor.PosInRow(0, 100 * kCell);
  QCOMPARE(pos, LogPos(6));
  QVERIFY(at_row_end);
  // Pressing with at_row_end keeps the caret on row 0; one Right from there moves it onto row 1.
  f.cursor.Press(pos, at_row_end, false);
  QCOMPARE(f.cursor.CaretRow(), LogPos(0));
  f.cursor.MoveBy(LogCursor::Move::kRight, false, 1);
  QCOMPARE(f.cursor.CaretRow(), LogPos(1));
  QCOMPARE(f.cursor.XOf(6, 8), std::int64_t(2 * kCell));
}

void TestLogCursor::editsAtTheCaret_data() {
  QTest::addColumn<int>("anchor");
  QTest::addColumn<int>("caret");
  QTest::addColumn<QString>("edit");  // "<text>", "backspace" or "delete"
  QTest::addColumn<std::string>("text");
  QTest::addColumn<int>("new_caret");
  // On "AB中CD": the character 中 is [2, 4).
  QTest::addRow("insert at the caret") << 2 << 2 << "xy" << G(u8"ABxy中CD") << 4;
  // Replacing [1, 5), "B中C", with "-" leaves "A-D" and puts the caret after the inserted text, at
  // 2.
  QTest::addRow("replace the selection") << 1 << 5 << "-" << std::string("A-D") << 2;
  // Backspace at 4 removes the whole two-byte 中, [2, 4), not a single byte.
  QTest::addRow("backspace a double-byte character") << 4 << 4 << "backspace" << std::string("ABCD") << 2;
  QTest::addRow("delete a double-byte character") << 2 << 2 << "delete" << std::string("ABCD") << 2;
  QTest::addRow("backspace a selection") << 0 << 2 << "backspace" << G(u8"中CD") << 0;
  QTest::addRow("backspace at the start") << 0 << 0 << "backspace" << G(u8"AB中CD") << 0;
}

void TestLogCursor::editsAtTheCaret() {
  QFETCH(int, anchor);
  QFETCH(int, caret);
  QFETCH(QString, edit);
  QFETCH(std::string, text);
  QFETCH(int, new_caret);
  Fixture f(G(u8"AB中CD"));
  f.cursor.Select(anchor, caret);
  LogCursor::Edit done;
  if (edit == "backspace" || edit == "delete") {
    done = f.cursor.DeleteChar(edit == "backspace");
  } else {
    done = f.cursor.ReplaceSelection(edit.toStdString());
  }
  QCOMPARE(f.Text(), text);
  QCOMPARE(f.cursor.Caret(), LogPos(new_caret));
  QVERIFY(!f.cursor.HasSelection());
  // The Edit's sizes must add up to the change in length; for the replace row, (5 - 1) - 1 = 3 = 6
  // - 3.
  QCOMPARE(done.erased_to - done.erased_from - done.inserted,
           static_cast<LogPos>(G(u8"AB中CD").size() - text.size()));
}

void TestLogCursor::programWritesGoAtTheEnd_data() {
  QTest::addColumn<std::string>("text");
  QTest::addColumn<int>("anchor");
  QTest::addColumn<int>("caret");
  QTest::addColumn<QString>("write");  // "text", "hex" or "styled"
  QTest::addColumn<std::string>("appended");
  QTest::addColumn<int>("new_anchor");
  QTest::addColumn<int>("new_caret");
  // "0123456789", then "ZZ" or the bytes 5A 5A ("5A 5A "), or "[t] " + "ZZ".
  QTest::addRow("a caret at the end follows it") << std::string("0123456789") << 10 << 10 << "text"
                                                 << std::string("ZZ") << 12 << 12;
  // Each write goes at the end wherever the caret is. A caret at the end follows it to 12, while
  // any other caret and every selection keep their offsets, even a selection that reaches the end.
  QTest::addRow("a caret in the middle stays") << std::string("0123456789") << 0 << 0 << "text" << std::string("ZZ")
                                               << 0 << 0;
  QTest::addRow("a selection stays selected") << std::string("0123456789") << 1 << 4 << "hex"
                                              << std::string("5A 5A ") << 1 << 4;
  QTest::addRow("a backward selection stays") << std::string("0123456789") << 7 << 2 << "styled"
                                              << std::string("[t] ZZ") << 7 << 2;
  QTest::addRow("a selection up to the end does not grow")
      << std::string("0123456789") << 3 << 10 << "hex" << std::string("5A 5A ") << 3 << 10;
  QTest::addRow("select all does not grow") << std::string("0123456789") << 0 << 10 << "text" << std::string("ZZ")
                                            << 0 << 10;
  // A lone lead byte at the end pairs with the first byte written after it:
  // a selection edge between them moves back before the pair.
  QTest::addRow("an edge inside a pair moves before it")
      << std::string("AB\xB0") << 0 << 3 << "text" << std::string("\xA1") << 0 << 2;
}

void TestLogCursor::programWritesGoAtTheEnd() {
  QFETCH(std::string, text);
  QFETCH(int, anchor);
  QFETCH(int, caret);
  QFETCH(QString, write);
  QFETCH(std::string, appended);
  QFETCH(int, new_anchor);
  QFETCH(int, new_caret);
  Fixture f(text);
  // Intern gives an id for each TextStyle; these ids are used as the written styles and checked
  // against the Edit below.
  const StyleId rx = f.layout.Intern(quorvel::TextStyle{"x", 11, 0, 0, 0xFF0000});
  const StyleId stamp = f.layout.Intern(quorvel::TextStyle{"x", 11, 0, 0, 0xA0A0A0});
  f.cursor.Select(anchor, caret);
  const std::string selected = f.Selected();
  LogCursor::Edit edit;
  if (write == "hex") {
    edit = f.cursor.AppendHexAtEnd("ZZ", rx);
  } else if (write == "styled") {
    edit = f.cursor.AppendStyledAtEnd({{"[t] ", stamp}, {"ZZ", rx}});
  } else {
    edit = f.cursor.AppendAtEnd(appended, rx);
  }
  QCOMPARE(f.Text(), text + appended);
  QCOMPARE(f.cursor.Anchor(), LogPos(new_anchor));
  QCOMPARE(f.cursor.Caret(), LogPos(new_caret));
  if (new_anchor == anchor && new_caret == caret) QCOMPARE(f.Selected(), selected);
  // The Edit records an insertion at the old end with no erasure. For the hex rows the count is
  // the six bytes of "5A 5A ", and first_style is the stamp's style for the styled write.
  QCOMPARE(edit.inserted_at, static_cast<LogPos>(text.size()));
  QCOMPARE(edit.inserted, static_cast<LogPos>(appended.size()));
  QCOMPARE(edit.erased_to, edit.erased_from);
  QCOMPARE(edit.last_style, rx);
  QCOMPARE(edit.first_style, write == "styled" ? stamp : rx);
  QCOMPARE(f.layout.Store().StyleAt(f.layout.Store().Size() - 1), rx);
}

void TestLogCursor::receivedHexIsKeptAsBytes() {
  Fixture f("RX ", 400);
  f.cursor.Select(1, 2);
  std::string bytes(30000, '\0');
  // i * 7 truncated to char runs through every byte value, since 7 and 256 share no factor.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  const LogCursor::Edit edit = f.cursor.AppendHexAtEnd(bytes, 0);
  // Each byte is shown as two hex digits and a space: 30,000 * 3 = 90,000.
  QCOMPARE(edit.inserted, LogPos(90000));
  QCOMPARE(f.Text(), "RX " + quorvel::HexGroups(bytes));
  // The selection over "X" survives the write. The memory bound below is 30,000 * 12 / 10 = 36,000
  // bytes, far under the 90,000 bytes of shown text.
  QCOMPARE(f.Selected(), std::string("X"));
  // One byte kept for three of text, and a little for the chunks' books.
  QVERIFY2(f.layout.Store().MemoryUsage() < bytes.size() * 12 / 10,
           qPrintable(QString::number(f.layout.Store().MemoryUsage())));
}

void TestLogCursor::typedTextTakesTheStyleAtTheCaret() {
  Fixture f("");
  const StyleId rx = f.layout.Intern(quorvel::TextStyle{"x", 11, 0, 0, 0xFF0000});
  f.cursor.ReplaceSelection("ab");
  f.cursor.SetInsertStyle(rx);
  f.cursor.ReplaceSelection("cd");
  // "ab" got style 0 and "cd" got rx. A caret takes the style of the character before it, so at 1
  // it is the style of 'a' and at 3 the style of 'c'.
  f.cursor.Select(1, 1);
  QCOMPARE(f.cursor.InsertStyle(), StyleId(0));
  f.cursor.Select(3, 3);
  QCOMPARE(f.cursor.InsertStyle(), rx);
  f.cursor.Select(0, 0);  // at the start: the first character's style
  QCOMPARE(f.cursor.InsertStyle(), StyleId(0));
}

QTEST_APPLESS_MAIN(TestLogCursor)
#include "tst_log_cursor.moc"
