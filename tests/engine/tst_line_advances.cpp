/*
 * Checks LineAdvances, which turns character positions in a GbkTextBuffer into horizontal
 * distances and back. It uses a fixed-width Advance so that every expected value can be added up
 * by hand. Each test builds the buffer from a QString converted to GBK and checks one query:
 * OffsetOf, PositionAt, CharacterAt or FirstToShow. Distances are measured from the first shown
 * position and are negative to the left of it.
 */
#include <QtTest>
#include <string>

#include "engine/gbk_text_buffer.h"
#include "engine/line_advances.h"
#include "gbk_literal.h"

using quorvel::GbkTextBuffer;
using quorvel::LineAdvances;
using quorvel::test::G;

namespace {

// Goes through UTF-8 into G, so data rows can be written as ordinary QStrings and still reach the
// buffer as GBK bytes.
std::string Gbk(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return G(reinterpret_cast<const char8_t*>(utf8.constData()));
}

// A single-byte character 8 wide, a double-byte one 16, as a monospaced
// font draws them: over "ab宋cd" the positions stand at 0 8 16 32 40 48.
double Advance(std::string_view gbk_char) { return gbk_char.size() == 2 ? 16 : 8; }

}  // namespace

class TestLineAdvances : public QObject {
  Q_OBJECT

 private slots:
  void offsetOfAPosition_data();
  void offsetOfAPosition();
  void positionNearestToAnOffset_data();
  void positionNearestToAnOffset();
  void characterUnderAnOffset_data();
  void characterUnderAnOffset();
  void firstToShowKeepsTheCursorInView_data();
  void firstToShowKeepsTheCursorInView();
};

void TestLineAdvances::offsetOfAPosition_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<qint64>("first");
  QTest::addColumn<qint64>("index");
  QTest::addColumn<double>("limit");
  QTest::addColumn<double>("offset");
  QTest::addRow("the first shown position") << "ab宋cd" << qint64{2} << qint64{2} << 100.0 << 0.0;
  // From position 1 to position 3 the walk passes b (8) and the double-byte character (16), giving
  // 24; the reverse direction gives the negative.
  QTest::addRow("rightwards over a double-byte character") << "ab宋cd" << qint64{1} << qint64{3} << 100.0 << 24.0;
  QTest::addRow("leftwards over a double-byte character") << "ab宋cd" << qint64{3} << qint64{1} << 100.0 << -24.0;
  QTest::addRow("the end of the text") << "ab宋cd" << qint64{0} << qint64{5} << 100.0 << 48.0;
  // Five characters reach 40, and the sixth passes the limit. The expected result is limit + 1
  // (41), not the full 96, so the measurement stops once it passes the limit.
  QTest::addRow("beyond the limit rightwards") << "abcdefghijklmnop" << qint64{0} << qint64{12} << 40.0 << 41.0;
  QTest::addRow("beyond the limit leftwards") << "abcdefghijklmnop" << qint64{12} << qint64{0} << 40.0 << -41.0;
}

void TestLineAdvances::offsetOfAPosition() {
  QFETCH(QString, text);
  QFETCH(qint64, first);
  QFETCH(qint64, index);
  QFETCH(double, limit);
  QFETCH(double, offset);
  const GbkTextBuffer buffer(Gbk(text));
  QCOMPARE(LineAdvances(buffer, Advance).OffsetOf(first, index, limit), offset);
}

void TestLineAdvances::positionNearestToAnOffset_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<qint64>("first");
  QTest::addColumn<double>("x");
  QTest::addColumn<qint64>("position");
  // The double-byte character spans 16 to 32, with 24 as its middle; a point exactly at the middle
  // goes to the later position, 3.
  QTest::addRow("left half of a double-byte character") << "ab宋cd" << qint64{0} << 23.9 << qint64{2};
  QTest::addRow("right half of a double-byte character") << "ab宋cd" << qint64{0} << 24.0 << qint64{3};
  QTest::addRow("past the end") << "ab宋cd" << qint64{0} << 100.0 << qint64{5};
  // With first = 3 at absolute 32, x = -7 lands at 25, in the right half, giving 3; x = -9 lands
  // at 23, in the left half, giving 2.
  QTest::addRow("left of the first shown, right half") << "ab宋cd" << qint64{3} << -7.0 << qint64{3};
  QTest::addRow("left of the first shown, left half") << "ab宋cd" << qint64{3} << -9.0 << qint64{2};
  QTest::addRow("past the start") << "ab宋cd" << qint64{3} << -100.0 << qint64{0};
  // An empty text has only position 0.
  QTest::addRow("an empty text") << "" << qint64{0} << 10.0 << qint64{0};
}

void TestLineAdvances::positionNearestToAnOffset() {
  QFETCH(QString, text);
  QFETCH(qint64, first);
  QFETCH(double, x);
  QFETCH(qint64, position);
  const GbkTextBuffer buffer(Gbk(text));
  QCOMPARE(LineAdvances(buffer, Advance).PositionAt(first, x), position);
}

void TestLineAdvances::characterUnderAnOffset_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<qint64>("first");
  QTest::addColumn<double>("x");
  QTest::addColumn<qint64>("character");
  // A character owns its left edge but not its right: 31.9 lies inside 16..32, while 32.0 belongs
  // to c.
  QTest::addRow("the right edge of a double-byte character") << "ab宋cd" << qint64{0} << 31.9 << qint64{2};
  QTest::addRow("the left edge of the next") << "ab宋cd" << qint64{0} << 32.0 << qint64{3};
  QTest::addRow("past the end: the last") << "ab宋cd" << qint64{0} << 100.0 << qint64{4};
  QTest::addRow("left of the first shown") << "ab宋cd" << qint64{3} << -1.0 << qint64{2};
  // first = 3 sits at 32, so -17 lands at 15, inside b (8..16), which is index 1.
  QTest::addRow("further left") << "ab宋cd" << qint64{3} << -17.0 << qint64{1};
  QTest::addRow("past the start: the first") << "ab宋cd" << qint64{3} << -100.0 << qint64{0};
  QTest::addRow("an empty text") << "" << qint64{0} << 10.0 << qint64{0};
}

void TestLineAdvances::characterUnderAnOffset() {
  QFETCH(QString, text);
  QFETCH(qint64, first);
  QFETCH(double, x);
  QFETCH(qint64, character);
  const GbkTextBuffer buffer(Gbk(text));
  QCOMPARE(LineAdvances(buffer, Advance).CharacterAt(first, x), character);
}

void TestLineAdvances::firstToShowKeepsTheCursorInView_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<qint64>("first");
  QTest::addColumn<qint64>("cursor");
  QTest::addColumn<qint64>("expected");
  // The room is 41: five single-byte characters and the caret, or two
  // double-byte ones.
  QTest::addRow("the cursor before the first shown is shown first") << "abcdefghij" << qint64{5} << qint64{2} << qint64{2};
  // Position 5 is 40 from position 0, which fits in 41. Position 6 would be 48, so the first shown
  // moves on by one to bring the cursor back to 40.
  QTest::addRow("the cursor at the right edge moves nothing") << "abcdefghij" << qint64{0} << qint64{5} << qint64{0};
  QTest::addRow("the cursor one past the edge moves one") << "abcdefghij" << qint64{0} << qint64{6} << qint64{1};
  // Each character is 16 wide: cursor 4 is 32 from first 2, but 48 from first 1.
  QTest::addRow("double-byte characters") << "宋宋宋宋" << qint64{0} << qint64{4} << qint64{2};
  // Position 10 is the end. From 5, the rest of the text is 40 wide, so the first shown moves back
  // from 8 to fill the room.
  QTest::addRow("the text's end in view fills the room") << "abcdefghij" << qint64{8} << qint64{9} << qint64{5};
  QTest::addRow("a text that fits is not moved") << "abc" << qint64{0} << qint64{3} << qint64{0};
  // A first shown beyond the text's ten characters gives the same result as the end filling the
  // room.
  QTest::addRow("a first shown past the end") << "abcdefghij" << qint64{20} << qint64{10} << qint64{5};
}

void TestLineAdvances::firstToShowKeepsTheCursorInView() {
  QFETCH(QString, text);
  QFETCH(qint64, first);
  QFETCH(qint64, cursor);
  QFETCH(qint64, expected);
  const GbkTextBuffer buffer(Gbk(text));
  // Every row uses a room 41 wide.
  QCOMPARE(LineAdvances(buffer, Advance).FirstToShow(first, cursor, 41), expected);
}

QTEST_APPLESS_MAIN(TestLineAdvances)
#include "tst_line_advances.moc"
