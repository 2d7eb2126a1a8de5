/*
 * Checks LineEditModel, the cursor, selection, editing and undo state of a single-line editor over
 * a GbkTextBuffer, against the behaviour its rows name after QLineEdit. Rows build the model from
 * a QString converted to GBK. Each row then makes one move, or runs a script of edit words through
 * Run, and compares the text, anchor and cursor, all counted in characters. Other tests place
 * edits at a chunk's end in a long double-byte text and select runs of one kind for double clicks.
 * The last tests check that the undo history stays within kHistoryBytes.
 */
#include <QtTest>
#include <string>

#include "engine/line_edit_model.h"
#include "gbk_literal.h"

using quorvel::GbkTextBuffer;
using quorvel::LineEditModel;
using quorvel::test::G;
using Move = LineEditModel::Move;

// Lets Move be stored in a QTest data column and read back with QFETCH.
Q_DECLARE_METATYPE(LineEditModel::Move)

namespace {

std::string Gbk(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return G(reinterpret_cast<const char8_t*>(utf8.constData()));
}

// Runs a script of edits, one per item: "type TEXT", "paste TEXT", "bs",
// "del", "word-bs", "word-del", "remove", "undo", "redo", "move I",
// "select ANCHOR CURSOR". Texts are written as UTF-8 and typed as GBK.
void Run(LineEditModel& model, const QStringList& script) {
  for (const QString& step : script) {
    const QString verb = step.section(QLatin1Char(' '), 0, 0);
    // section splits at the first space only, so rest keeps any later spaces: "type a b" types "a
    // b".
    const QString rest = step.section(QLatin1Char(' '), 1);
    if (verb == QLatin1String("type")) {
      model.Type(Gbk(rest));
    } else if (verb == QLatin1String("paste")) {
      model.Paste(GbkTextBuffer(Gbk(rest)));
    } else if (verb == QLatin1String("bs")) {
      model.Backspace();
    } else if (verb == QLatin1String("del")) {
      model.Delete();
    } else if (verb == QLatin1String("word-bs")) {
      model.DeleteWordBackward();
    } else if (verb == QLatin1String("word-del")) {
      model.DeleteWordForward();
    } else if (verb == QLatin1String("remove")) {
      model.RemoveSelection();
    } else if (verb == QLatin1String("undo")) {
      model.Undo();
    } else if (verb == QLatin1String("redo")) {
      model.Redo();
    } else if (verb == QLatin1String("move")) {
      model.MoveTo(rest.toLongLong());
    } else if (verb == QLatin1String("select")) {
      // The anchor comes first and the cursor second, so "select 6 2" leaves the cursor to the
      // left of the anchor.
      model.Select(rest.section(QLatin1Char(' '), 0, 0).toLongLong(), rest.section(QLatin1Char(' '), 1, 1).toLongLong());
    } else {
      // QFAIL returns from Run only: the steps after an unknown word are skipped and the failure
      // is recorded.
      QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
  }
}

// A text whose double-byte characters start on odd bytes, so that the
// chunks' ends fall just before one: "A" then 宋 after 宋.
std::string ShiftedSong(int characters) {
  std::string text = "A";
  // The text is 2 * characters + 1 bytes long.
  for (int i = 0; i < characters; ++i) text += "\xCB\xCE";
  return text;
}

}  // namespace

class TestLineEditModel : public QObject {
  Q_OBJECT

 private slots:
  void movesAsQLineEdit_data();
  void movesAsQLineEdit();
  void editsAndUndoAsQLineEdit_data();
  void editsAndUndoAsQLineEdit();
  void doubleByteCharactersStayWholeAtChunkEnds_data();
  void doubleByteCharactersStayWholeAtChunkEnds();
  void doubleClickRunOfOneKind_data();
  void doubleClickRunOfOneKind();
  void historyKeepsNoMoreThanItsBound();
  void aRemovalBeyondTheBoundCannotBeUndone();
  void anUndoBeyondTheBoundLeavesNothingToRedo();
};

void TestLineEditModel::movesAsQLineEdit_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<qint64>("anchor");
  QTest::addColumn<qint64>("cursor");
  QTest::addColumn<Move>("move");
  QTest::addColumn<bool>("extend");
  QTest::addColumn<bool>("collapse");
  QTest::addColumn<qint64>("expected_anchor");
  QTest::addColumn<qint64>("expected_cursor");
  // Character positions: ab12 is 0..4, ",;;" is 4..7, a space sits at 7, ab12 again at 8..12, and
  // so on up to 18. Letters and digits form words, and ASCII punctuation stops a word.
  const QString pattern = QStringLiteral("ab12,;; ab12,;; ab");
  QTest::addRow("next word: to a separator") << pattern << 1LL << 1LL << Move::kNextWord << false << false << 4LL << 4LL;
  // From 4 the move passes ",;; " and stops at the start of the next word, 8.
  QTest::addRow("next word: over separators and spaces")
      << pattern << 4LL << 4LL << Move::kNextWord << false << false << 8LL << 8LL;
  QTest::addRow("next word at the end stays") << pattern << 18LL << 18LL << Move::kNextWord << false << false << 18LL << 18LL;
  QTest::addRow("previous word: back over spaces and separators")
      << pattern << 8LL << 8LL << Move::kPreviousWord << false << false << 4LL << 4LL;
  QTest::addRow("previous word: to the word's start")
      << pattern << 4LL << 4LL << Move::kPreviousWord << false << false << 0LL << 0LL;
  QTest::addRow("previous word at the start stays")
      << pattern << 0LL << 0LL << Move::kPreviousWord << false << false << 0LL << 0LL;
  // A full-width comma is no separator; the ideographic space is a space.
  const QString chinese = QStringLiteral("中文，测试　abc");
  // The first five characters count as one word because the full-width comma is no separator; the
  // move also passes the ideographic space and lands on a, at 6.
  QTest::addRow("next word over Chinese") << chinese << 0LL << 0LL << Move::kNextWord << false << false << 6LL << 6LL;
  QTest::addRow("next word after the ideographic space")
      << chinese << 6LL << 6LL << Move::kNextWord << false << false << 9LL << 9LL;
  QTest::addRow("previous word over the ideographic space")
      << chinese << 9LL << 9LL << Move::kPreviousWord << false << false << 6LL << 6LL;
  QTest::addRow("a tab is a space") << QStringLiteral("a\tb") << 0LL << 0LL << Move::kNextWord << false << false << 2LL << 2LL;
  QTest::addRow("extending by word keeps the anchor")
      << pattern << 1LL << 1LL << Move::kNextWord << true << false << 1LL << 4LL;
  QTest::addRow("next character") << pattern << 3LL << 3LL << Move::kNextChar << false << false << 4LL << 4LL;
  QTest::addRow("next character at the end stays") << pattern << 18LL << 18LL << Move::kNextChar << false << false << 18LL << 18LL;
  // Without collapsing, next character moves on from the cursor (5) to 6 and drops the selection.
  QTest::addRow("next character from a selection, one on")
      << pattern << 2LL << 5LL << Move::kNextChar << false << false << 6LL << 6LL;
  // With collapsing, the move stops at the selection's end, 5, even though the cursor was at its
  // start.
  QTest::addRow("next character from a selection, collapsing to its end")
      << pattern << 5LL << 2LL << Move::kNextChar << false << true << 5LL << 5LL;
  QTest::addRow("previous character from a selection, collapsing to its start")
      << pattern << 2LL << 5LL << Move::kPreviousChar << false << true << 2LL << 2LL;
  // Extending takes precedence over collapsing: the anchor stays at 5 and the cursor steps left to
  // 4.
  QTest::addRow("extending by character over the anchor")
      << pattern << 5LL << 5LL << Move::kPreviousChar << true << true << 5LL << 4LL;
  QTest::addRow("start") << pattern << 7LL << 7LL << Move::kStart << false << false << 0LL << 0LL;
  QTest::addRow("end, extending") << pattern << 7LL << 7LL << Move::kEnd << true << false << 7LL << 18LL;
}

void TestLineEditModel::movesAsQLineEdit() {
  QFETCH(QString, text);
  QFETCH(qint64, anchor);
  QFETCH(qint64, cursor);
  QFETCH(Move, move);
  QFETCH(bool, extend);
  QFETCH(bool, collapse);
  QFETCH(qint64, expected_anchor);
  QFETCH(qint64, expected_cursor);
  LineEditModel model(GbkTextBuffer(Gbk(text)));
  model.SetCollapseOnMove(collapse);
  model.Select(anchor, cursor);
  model.MoveBy(move, extend);
  QCOMPARE(qint64(model.Anchor()), expected_anchor);
  QCOMPARE(qint64(model.Cursor()), expected_cursor);
}

void TestLineEditModel::editsAndUndoAsQLineEdit_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("script");
  QTest::addColumn<QString>("expected");
  QTest::addColumn<qint64>("anchor");
  QTest::addColumn<qint64>("cursor");
  // The script leaves "abd". The typing, the backspace and the second typing are three undo steps,
  // undone one at a time in the next three rows.
  const QStringList typed{"type abc", "bs", "type d"};
  QTest::addRow("typing after a backspace is a step of its own")
      << QString() << typed + QStringList{"undo"} << "ab" << 2LL << 2LL;
  QTest::addRow("the backspace is the step before it")
      << QString() << typed + QStringList{"undo", "undo"} << "abc" << 3LL << 3LL;
  QTest::addRow("the first typing is the first step")
      << QString() << typed + QStringList{"undo", "undo", "undo"} << "" << 0LL << 0LL;
  QTest::addRow("typing over a selection undoes with the selection back")
      << "hello world" << QStringList{"select 2 5", "type X", "undo"} << "hello world" << 2LL << 5LL;
  QTest::addRow("redo puts the cursor after what was typed")
      << "hello world" << QStringList{"select 2 5", "type X", "undo", "redo"} << "heX world" << 3LL << 3LL;
  // The model starts with its cursor at the end of the text. move 5 puts it after "hello", and
  // backspaces in a row undo as one step.
  QTest::addRow("backspaces in a row undo at once")
      << "hello world" << QStringList{"move 5", "bs", "bs", "undo"} << "hello world" << 5LL << 5LL;
  QTest::addRow("deletes in a row undo at once")
      << "hello world" << QStringList{"move 5", "del", "del", "del", "undo"} << "hello world" << 5LL << 5LL;
  QTest::addRow("a selection made leftwards comes back leftwards")
      << "hello world" << QStringList{"select 6 2", "del", "undo"} << "hello world" << 6LL << 2LL;
  QTest::addRow("a paste is a step of its own")
      << QString() << QStringList{"type a", "paste bc", "type d", "undo", "undo"} << "a" << 1LL << 1LL;
  // Positions count characters, so after pasting two double-byte characters the cursor is at 2.
  QTest::addRow("a paste replaces the selection")
      << "hello world" << QStringList{"select 0 5", "paste 你好"} << "你好 world" << 2LL << 2LL;
  // ab, then the cursor moved to 1 and c typed, gives acb. The move closed the first step, so undo
  // removes only the c.
  QTest::addRow("a move ends the step") << QString() << QStringList{"type ab", "move 1", "type c", "undo"} << "ab"
                                        << 1LL << 1LL;
  QTest::addRow("a new edit leaves nothing to redo")
      << QString() << QStringList{"type ab", "undo", "type c", "redo"} << "c" << 1LL << 1LL;
  QTest::addRow("word backspace removes the word before")
      << "ab12,;; ab" << QStringList{"word-bs"} << "ab12,;; " << 8LL << 8LL;
  // Undo selects the removed word again, with the anchor at its end (10) and the cursor at its
  // start (8).
  QTest::addRow("word backspace undone selects the word again")
      << "ab12,;; ab" << QStringList{"word-bs", "undo"} << "ab12,;; ab" << 10LL << 8LL;
  // From 4, the removal runs over ",;; " up to the start of the next word.
  QTest::addRow("word delete removes up to the next word")
      << "ab12,;; ab" << QStringList{"move 4", "word-del"} << "ab12ab" << 4LL << 4LL;
  // The removal and the typing are separate steps, so undo takes back only the x.
  QTest::addRow("a removed selection stands alone")
      << "hello" << QStringList{"select 1 3", "remove", "type x", "undo"} << "hlo" << 1LL << 1LL;
  QTest::addRow("backspace takes a double-byte character whole")
      << "宋体" << QStringList{"bs"} << "宋" << 1LL << 1LL;
  QTest::addRow("double-byte typing undone")
      << "宋" << QStringList{"type 体字", "undo"} << "宋" << 1LL << 1LL;
  QTest::addRow("undo with nothing to undo changes nothing") << "ab" << QStringList{"undo", "redo"} << "ab" << 2LL << 2LL;
}

void TestLineEditModel::editsAndUndoAsQLineEdit() {
  QFETCH(QString, text);
  QFETCH(QStringList, script);
  QFETCH(QString, expected);
  QFETCH(qint64, anchor);
  QFETCH(qint64, cursor);
  LineEditModel model(GbkTextBuffer(Gbk(text)));
  Run(model, script);
  QCOMPARE(model.Text().Text(), Gbk(expected));
  QCOMPARE(qint64(model.Anchor()), anchor);
  QCOMPARE(qint64(model.Cursor()), cursor);
}

void TestLineEditModel::doubleByteCharactersStayWholeAtChunkEnds_data() {
  QTest::addColumn<qint64>("at");  // the cursor, in characters
  QTest::addColumn<QStringList>("script");
  QTest::addColumn<qint64>("from");  // in characters: the text from..to is replaced
  QTest::addColumn<qint64>("to");
  QTest::addColumn<QString>("inserted");
  // "A" and then 宋 starting on odd bytes: a chunk of 16384 bytes ends
  // after character 8191, just before 宋 number 8192.
  const qint64 end = GbkTextBuffer::kChunkBytes / 2;
  QTest::addRow("typing at a chunk's end") << end << QStringList{"type 体"} << end << end << "体";
  QTest::addRow("backspace at a chunk's end") << end << QStringList{"bs"} << end - 1 << end << "";
  QTest::addRow("delete at a chunk's end") << end << QStringList{"del"} << end << end + 1 << "";
  // Characters 8190 to 8194 straddle the chunk's end; one x replaces four double-byte characters.
  QTest::addRow("a selection across a chunk's end replaced")
      << end << QStringList{"select 8190 8194", "type x"} << 8190LL << 8194LL << "x";
  // After the undo the text equals the original, written here as an empty replacement at the
  // cursor.
  QTest::addRow("undo across a chunk's end")
      << end << QStringList{"select 8190 8194", "type x", "undo"} << end << end << "";
}

void TestLineEditModel::doubleByteCharactersStayWholeAtChunkEnds() {
  QFETCH(qint64, at);
  QFETCH(QStringList, script);
  QFETCH(qint64, from);
  QFETCH(qint64, to);
  QFETCH(QString, inserted);
  // "A" followed by 3 * kChunkBytes / 2 double-byte characters gives 3 * kChunkBytes + 1 bytes,
  // which is more than three chunks.
  const std::string text = ShiftedSong(3 * static_cast<int>(GbkTextBuffer::kChunkBytes) / 2);
  LineEditModel model(GbkTextBuffer{text});
  // What is selected across the chunk's end is copied whole.
  model.Select(8190, 8195);
  QCOMPARE(model.SelectedText(), std::string("\xCB\xCE\xCB\xCE\xCB\xCE\xCB\xCE\xCB\xCE"));
  // Each script starts from a cursor at character at.
  model.MoveTo(at);
  Run(model, script);
  // Character i >= 1 is 宋 at byte 2i - 1.
  std::string expected = text;
  // Maps a character index to its byte: 0 for "A" and 2i - 1 for the rest. The character count
  // maps to 2 * count - 1, which is the text's size.
  const auto byte = [](qint64 index) { return static_cast<std::size_t>(index == 0 ? 0 : 2 * index - 1); };
  expected.replace(byte(from), byte(to) - byte(from), Gbk(inserted));
  QCOMPARE(model.Text().Text(), expected);
  // Every edit at the chunk's end must leave the chunks consistent with each other.
  QVERIFY(model.Text().IsConsistent());
}

void TestLineEditModel::doubleClickRunOfOneKind_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<qint64>("index");
  QTest::addColumn<qint64>("start");
  QTest::addColumn<qint64>("end");
  const QString pattern = QStringLiteral("ab12,;; ab12");
  // Runs in this pattern: ab12 is 0..4, ",;;" is 4..7, the space is 7..8 and ab12 is 8..12; the
  // whole run around index is selected.
  QTest::addRow("letters and digits") << pattern << 2LL << 0LL << 4LL;
  QTest::addRow("other characters") << pattern << 5LL << 4LL << 7LL;
  QTest::addRow("spaces") << pattern << 7LL << 7LL << 8LL;
  // An index past the end selects the last run, 8..12.
  QTest::addRow("past the end: the last run") << pattern << 99LL << 8LL << 12LL;
  // The classifier below calls a full-width comma other, the rest letters.
  QTest::addRow("Chinese letters") << QStringLiteral("宋体ab，x") << 1LL << 0LL << 4LL;
  QTest::addRow("a full-width comma") << QStringLiteral("宋体ab，x") << 4LL << 4LL << 5LL;
}

void TestLineEditModel::doubleClickRunOfOneKind() {
  QFETCH(QString, text);
  QFETCH(qint64, index);
  QFETCH(qint64, start);
  QFETCH(qint64, end);
  LineEditModel model(GbkTextBuffer(Gbk(text)));
  // The classifier returns 2 for the one two-byte character it names and 1 for every other
  // character. The expected runs still keep ASCII punctuation and spaces apart from letters, which
  // this classifier alone would not do.
  model.SelectRunAt(index, [](std::string_view c) { return c == "\xA3\xAC" ? 2 : 1; });
  QCOMPARE(qint64(model.SelectionStart()), start);
  QCOMPARE(qint64(model.SelectionEnd()), end);
  // The selection starts at the run's start, and the cursor is left at the run's end.
  QCOMPARE(qint64(model.Cursor()), end);
}

void TestLineEditModel::historyKeepsNoMoreThanItsBound() {
  // Nine removals of a megabyte each: the bound keeps the newest seven.
  constexpr std::int64_t kMegabyte = 1 << 20;
  LineEditModel model(GbkTextBuffer(std::string(10 * kMegabyte, 'a')));
  for (int i = 0; i < 9; ++i) {
    model.Select(0, kMegabyte);
    model.RemoveSelection();
    // The bound must hold after every removal, not only at the end, so older steps are dropped as
    // new ones arrive.
    QVERIFY(model.HistoryBytes() <= LineEditModel::kHistoryBytes);
  }
  int undone = 0;
  while (model.CanUndo()) {
    model.Undo();
    ++undone;
  }
  // Each kept step costs its removed megabyte plus kStepBytes, so the number of undos is how many
  // such steps fit in kHistoryBytes.
  QCOMPARE(undone, static_cast<int>(LineEditModel::kHistoryBytes / (kMegabyte + LineEditModel::kStepBytes)));
  // Nine removals leave one megabyte of text, and each undo puts one megabyte back.
  QCOMPARE(model.CharCount(), (1 + undone) * kMegabyte);
}

void TestLineEditModel::aRemovalBeyondTheBoundCannotBeUndone() {
  LineEditModel model;
  model.Type("x");
  QVERIFY(model.CanUndo());
  // The paste alone is one byte larger than the bound.
  model.Paste(GbkTextBuffer(std::string(LineEditModel::kHistoryBytes + 1, 'a')));
  model.SelectAll();
  model.Backspace();
  // The removal is larger than the bound, so it cannot be kept. The test expects the whole history
  // to be emptied, including the earlier undoable typing of x.
  QVERIFY(!model.CanUndo());
  QCOMPARE(model.HistoryBytes(), std::int64_t{0});
  QCOMPARE(model.CharCount(), std::int64_t{0});
}

void TestLineEditModel::anUndoBeyondTheBoundLeavesNothingToRedo() {
  LineEditModel model;
  // The paste stays undoable even though its text exceeds the bound.
  model.Paste(GbkTextBuffer(std::string(LineEditModel::kHistoryBytes + 1, 'a')));
  QVERIFY(model.CanUndo());
  model.Undo();
  QCOMPARE(model.CharCount(), std::int64_t{0});
  // The pasted bytes exceed the bound, so after the undo the test expects nothing to redo and the
  // history still within the bound.
  QVERIFY(!model.CanRedo());
  QVERIFY(model.HistoryBytes() <= LineEditModel::kHistoryBytes);
}

// Runs the slots without creating an application object.
QTEST_APPLESS_MAIN(TestLineEditModel)
#include "tst_line_edit_model.moc"
