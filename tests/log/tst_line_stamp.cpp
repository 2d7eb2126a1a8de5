/*
 * Table-driven tests for LineStamp, which formats a millisecond count as a bracketed time of day
 * plus a space, and LineStarts, which lists the offsets where a new line's first character sits in
 * written text. Each slot takes one row of its _data table through QFETCH and compares the
 * helper's result with that row's expected value.
 */
#include <QtTest>
#include <cstdint>
#include <string>
#include <vector>

#include "log/line_stamp.h"

using quorvel::LineStamp;
using quorvel::LineStarts;

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<std::size_t>)

class TestLineStamp : public QObject {
  Q_OBJECT

 private slots:
  void stampText_data();
  void stampText();
  void lineStarts_data();
  void lineStarts();
};

void TestLineStamp::stampText_data() {
  QTest::addColumn<qint64>("ms_of_day");
  QTest::addColumn<std::string>("expected");
  QTest::addRow("midnight") << qint64(0) << std::string("[00:00:00.000] ");
  // ((13 * 60 + 4) * 60 + 5) * 1000 + 67 = 47,045,067 ms; hours to seconds are padded to two
  // digits, milliseconds to three.
  QTest::addRow("each field in its place") << qint64(((13 * 60 + 4) * 60 + 5) * 1000 + 67)
                                           << std::string("[13:04:05.067] ");
  QTest::addRow("the last millisecond of the day") << qint64(86'399'999) << std::string("[23:59:59.999] ");
  // The count is taken modulo a day both ways: 86,400,001 is 1 ms past midnight, and -1 is the
  // day's last millisecond.
  QTest::addRow("past the day wraps") << qint64(86'400'000 + 1) << std::string("[00:00:00.001] ");
  QTest::addRow("before the day wraps back") << qint64(-1) << std::string("[23:59:59.999] ");
}

void TestLineStamp::stampText() {
  QFETCH(qint64, ms_of_day);
  QFETCH(std::string, expected);
  QCOMPARE(LineStamp(ms_of_day), expected);
}

void TestLineStamp::lineStarts_data() {
  QTest::addColumn<std::string>("text");
  QTest::addColumn<bool>("at_line_start");
  QTest::addColumn<std::vector<std::size_t>>("expected");
  using Starts = std::vector<std::size_t>;
  QTest::addRow("text at a line start") << std::string("AB") << true << Starts{0};
  QTest::addRow("text going on a line") << std::string("AB") << false << Starts{};
  QTest::addRow("CR LF is one break") << std::string("A\r\nB") << false << Starts{3};
  QTest::addRow("lone CR and lone LF") << std::string("A\rB\nC") << false << Starts{2, 4};
  QTest::addRow("LF CR is two breaks") << std::string("A\n\rB") << false << Starts{3};
  QTest::addRow("empty lines get nothing") << std::string("A\r\n\r\nB") << true << Starts{0, 5};
  QTest::addRow("a break at the end starts nothing yet") << std::string("A\r\n") << false << Starts{};
  QTest::addRow("a sent line: CR LF, the frame, CR LF") << std::string("\r\n01 02\r\n") << true << Starts{2};
  // With at_line_start true, a leading LF is taken as ending a CR from the previous write, so no
  // empty line starts at 0 and the only start is 1.
  QTest::addRow("LF ending a CR of an earlier write") << std::string("\nB") << true << Starts{1};
  QTest::addRow("GBK bytes after a break") << std::string("\r\n\xB6\xC1") << false << Starts{2};
  QTest::addRow("nothing") << std::string() << true << Starts{};
}

void TestLineStamp::lineStarts() {
  QFETCH(std::string, text);
  QFETCH(bool, at_line_start);
  QFETCH(std::vector<std::size_t>, expected);
  QCOMPARE(LineStarts(text, at_line_start), expected);
}

QTEST_APPLESS_MAIN(TestLineStamp)
#include "tst_line_stamp.moc"
