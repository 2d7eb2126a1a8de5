/*
 * Tests a streaming parser that turns received bytes into numbered lines of per-series values.
 * Given passes every read to the parser and writes each line it delivers as text, naming series
 * through the parser's SeriesName, so each expectation is a plain string. The parse cases cover
 * label forms, delimiters, number syntax, line endings and noise. Each case must give the same
 * text when the bytes arrive whole, split into two reads at any point, or one byte at a time. The
 * other tests cover the line-length and series limits, Interrupt and Clear.
 */
#include <QtTest>

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "gbk_literal.h"
#include "plotter/plot_line_parser.h"

using quorvel::PlotLine;
using quorvel::PlotLineParser;
using quorvel::PlotValue;
using quorvel::test::G;

namespace {

// What a parser gave, a line each: "3: temp=23.5 1=12\n" (the line's
// number, then each value's series name and value).
class Given {
 public:
  // Keeps a reference, so the parser must outlive this Given.
  explicit Given(PlotLineParser& parser) : parser_(parser) {}

  void Feed(std::string_view bytes) {
    // The callback runs once for each line the parser completes. text_ grows across Feed calls, so
    // split reads add to one record.
    parser_.Feed(bytes, [this](const PlotLine& line) {
      text_ += std::to_string(line.number) + ":";
      for (const PlotValue& value : line.values) {
        char number[32];
        // to_chars without a format gives the shortest round-trip form, so 1.5e3 prints as "1500"
        // and -0 keeps its sign as "-0".
        const auto end = std::to_chars(number, number + sizeof number, value.value).ptr;
        // Bare values get names from the parser too, by position, so the first bare number shows
        // as "1=...".
        text_ += " " + parser_.SeriesName(value.series) + "=" + std::string(number, end);
      }
      text_ += "\n";
    });
  }
  const std::string& Text() const { return text_; }

 private:
  PlotLineParser& parser_;
  std::string text_;
};

// A single Feed of all the bytes; the split-read results in parse are compared against this.
std::string ParseWhole(const std::string& bytes) {
  PlotLineParser parser;
  Given given(parser);
  given.Feed(bytes);
  return given.Text();
}

// A line of `fields` labelled fields "s0:0,s1:1,...".
std::string LabelledLine(int first, int fields) {
  std::string line;
  // LabelledLine(0, 2) gives "s0:0,s1:1,\n"; the trailing comma is a delimiter and adds no value.
  for (int i = first; i < first + fields; ++i) line += "s" + std::to_string(i) + ":" + std::to_string(i) + ",";
  return line + "\n";
}

}  // namespace

class TestPlotLineParser : public QObject {
  Q_OBJECT

 private slots:
  void parse_data();
  void parse();
  void lineLongerThanTheLimitIsDroppedWhole_data();
  void lineLongerThanTheLimitIsDroppedWhole();
  void seriesBeyondTheLimitAreSkippedAndCounted();
  void interruptedStreamDropsTheCutLine();
  void clearRestartsNamesAndNumbers();
};

void TestPlotLineParser::parse_data() {
  QTest::addColumn<std::string>("bytes");
  QTest::addColumn<std::string>("lines");  // as Given writes them

  QTest::addRow("labels with colons") << std::string("temp:23.5,hum:41\n") << std::string("1: temp=23.5 hum=41\n");
  QTest::addRow("labels with equals signs") << std::string("a=1;b=-2\n") << std::string("1: a=1 b=-2\n");
  QTest::addRow("blanks around the label's mark")
      << std::string("temp: 23.5 hum :41 wind = 3\n") << std::string("1: temp=23.5 hum=41 wind=3\n");
  // The comma ends the label "a" before it has a value, so 5 is bare and takes position 1.
  QTest::addRow("a comma parts a label from its value")
      << std::string("a:,5\n") << std::string("1: 1=5\n");
  QTest::addRow("bare numbers by position") << std::string("12 -3 0.5\n") << std::string("1: 1=12 2=-3 3=0.5\n");
  QTest::addRow("every delimiter, repeated") << std::string(" 1\t2;3,,4 ;\t5\n")
                                             << std::string("1: 1=1 2=2 3=3 4=4 5=5\n");
  // Labelled values take no position: t and x are skipped in the count, so 5 and 6 become 1 and 2.
  QTest::addRow("labelled and bare mixed") << std::string("t:1 5 x=2 6\n") << std::string("1: t=1 1=5 x=2 2=6\n");
  QTest::addRow("words take no position") << std::string("V 3.3 I 0.2 ok\n") << std::string("1: 1=3.3 2=0.2\n");
  QTest::addRow("GBK names") << G(u8"温度:23.5,湿度=41\n") << G(u8"1: 温度=23.5 湿度=41\n");
  QTest::addRow("signs, fractions and exponents")
      << std::string("+1.5e3 -2E-2 .5 5. 7e+1 -0\n") << std::string("1: 1=1500 2=-0.02 3=0.5 4=5 5=70 6=-0\n");
  // nan and infinities are not plotted but still use positions 2, 4 and 5, so 6 stays 6.
  QTest::addRow("nan and infinities keep their position")
      << std::string("1 nan 3 -INF Infinity 6\n") << std::string("1: 1=1 3=3 6=6\n");
  QTest::addRow("too large or too small for a double keeps its position")
      << std::string("1e400 -1e400 1e-400 4\n") << std::string("1: 4=4\n");
  QTest::addRow("labelled values that are no numbers")
      << std::string("a:nan b:1e400 c:x d:0x10 e:2\n") << std::string("1: e=2\n");
  // Only "1,5" gives values, split by the comma. The malformed tokens take no position, unlike
  // nan.
  QTest::addRow("no decimal number") << std::string("0x10 12abc 1e 1.2.3 --1 + . e5 1,5\n")
                                     << std::string("1: 1=1 2=5\n");
  QTest::addRow("a label without a name") << std::string(":5 =6 7\n") << std::string("1: 1=7\n");
  // 8 takes position 1, named "1". 7 would be position 2, but the label "2:9" already gave series
  // "2" its value, so 7 is dropped.
  QTest::addRow("a series takes the first value of a line")
      << std::string("a:1 a:2 2:9 8 7\n") << std::string("1: a=1 2=9 1=8\n");
  QTest::addRow("a line without numbers gives nothing but is counted")
      << std::string("hello world\n12\n") << std::string("2: 1=12\n");
  QTest::addRow("empty lines are counted") << std::string("\n\n5\n") << std::string("3: 1=5\n");
  QTest::addRow("CR LF ends one line") << std::string("1\r\n2\r\n") << std::string("1: 1=1\n2: 1=2\n");
  QTest::addRow("CR alone ends a line") << std::string("1\r2\r") << std::string("1: 1=1\n2: 1=2\n");
  QTest::addRow("LF CR ends two lines") << std::string("1\n\r2\n") << std::string("1: 1=1\n3: 1=2\n");
  QTest::addRow("CR CR LF ends two lines") << std::string("1\r\r\n2\n") << std::string("1: 1=1\n3: 1=2\n");
  QTest::addRow("a line not ended yet gives nothing") << std::string("1\n2 3") << std::string("1: 1=1\n");
  // The length is given explicitly because the bytes hold a 0, which would otherwise end the
  // string early.
  QTest::addRow("binary noise between lines")
      << std::string("\x01\xff\x80:\x00=9\n4\n", 10) << std::string("2: 1=4\n");
}

// Every cut of the bytes into two reads, and a byte a read, gives what the
// whole gives.
void TestPlotLineParser::parse() {
  QFETCH(std::string, bytes);
  QFETCH(std::string, lines);
  QCOMPARE(ParseWhole(bytes), lines);
  // cut runs from 0 to size, so it includes an empty first read and an empty second read. A CR LF
  // split across the reads must still be one ending.
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    PlotLineParser parser;
    Given given(parser);
    given.Feed(std::string_view(bytes).substr(0, cut));
    given.Feed(std::string_view(bytes).substr(cut));
    QVERIFY2(given.Text() == lines, qPrintable(QStringLiteral("cut at %1").arg(cut)));
  }
  PlotLineParser parser;
  Given given(parser);
  // One byte per Feed forces the parser to hold every partial line and partial number between
  // reads.
  for (const char byte : bytes) given.Feed(std::string_view(&byte, 1));
  QCOMPARE(given.Text(), lines);
}

void TestPlotLineParser::lineLongerThanTheLimitIsDroppedWhole_data() {
  QTest::addColumn<int>("length");  // of the long line, before its end
  QTest::addColumn<bool>("kept");
  // Cast to int because the data column is int.
  const int limit = static_cast<int>(PlotLineParser::kMaxLineBytes);
  // length counts only the bytes before the CR LF, so a line of exactly kMaxLineBytes is kept.
  QTest::addRow("at the limit") << limit << true;
  QTest::addRow("a byte over it") << limit + 1 << false;
  QTest::addRow("a megabyte") << (1 << 20) << false;
}

// The long line is numbers, so that any part of it kept would show; the
// lines around it must come through whatever the reads.
void TestPlotLineParser::lineLongerThanTheLimitIsDroppedWhole() {
  QFETCH(int, length);
  QFETCH(bool, kept);
  std::string long_line(static_cast<std::size_t>(length), ' ');
  long_line.replace(0, 4, "777 ");
  // Both replacements are the same length as what they cover, so the line stays exactly length
  // bytes long.
  long_line.replace(long_line.size() - 3, 3, " 88");
  const std::string bytes = "1\n" + long_line + "\r\n3\n";
  const std::string lines = kept ? "1: 1=1\n2: 1=777 2=88\n3: 1=3\n" : "1: 1=1\n3: 1=3\n";
  // With 7-byte reads, the over-long line is found while it is still arriving rather than after
  // its end.
  for (const std::size_t read : {bytes.size(), std::size_t{1000}, std::size_t{7}}) {
    PlotLineParser parser;
    Given given(parser);
    std::size_t most_held = 0;
    for (std::size_t at = 0; at < bytes.size(); at += read) {
      given.Feed(std::string_view(bytes).substr(at, read));
      // Checked after every read, so the parser must stop holding bytes once a line passes the
      // limit.
      most_held = std::max(most_held, parser.HeldBytes());
    }
    QCOMPARE(given.Text(), lines);
    QCOMPARE(parser.DroppedLines(), kept ? 0u : 1u);
    QVERIFY(most_held <= PlotLineParser::kMaxLineBytes);
  }
}

void TestPlotLineParser::seriesBeyondTheLimitAreSkippedAndCounted() {
  PlotLineParser parser;
  Given given(parser);
  // Series s0 to s63 fill indices 0 to 63, and the one field past the limit is skipped. SeriesName
  // returning "s63" shows kMaxSeries is 64.
  given.Feed(LabelledLine(0, PlotLineParser::kMaxSeries + 1));
  QCOMPARE(parser.SeriesCount(), PlotLineParser::kMaxSeries);
  QCOMPARE(parser.SkippedValues(), 1u);
  QCOMPARE(parser.SeriesName(PlotLineParser::kMaxSeries - 1), std::string("s63"));

  // Known names still take values; every new one is skipped.
  given.Feed("s0:5 new:1 7 s63:2\n");
  QVERIFY(given.Text().ends_with("2: s0=5 s63=2\n"));
  // "new" and the bare 7 (position name "1", never seen) are both new names, so the skipped count
  // goes from 1 to 3.
  QCOMPARE(parser.SkippedValues(), 3u);
  QCOMPARE(parser.SeriesCount(), PlotLineParser::kMaxSeries);
}

void TestPlotLineParser::interruptedStreamDropsTheCutLine() {
  PlotLineParser parser;
  Given given(parser);
  given.Feed("1\n2 3");
  // The held "2 3" and the bytes up to the next line end ("4") are both discarded and share line
  // number 2. DroppedLines stays 0.
  parser.Interrupt();
  given.Feed("4\n5\n");
  QCOMPARE(given.Text(), std::string("1: 1=1\n3: 1=5\n"));
  QCOMPARE(parser.DroppedLines(), 0u);
}

void TestPlotLineParser::clearRestartsNamesAndNumbers() {
  PlotLineParser parser;
  Given given(parser);
  given.Feed("a:1\nb:2\nc:");
  parser.Clear();
  QCOMPARE(parser.SeriesCount(), 0);
  given.Feed("3\nb:4\n");
  QCOMPARE(given.Text(), std::string("1: a=1\n2: b=2\n1: c=3\n2: b=4\n"));
  QCOMPARE(parser.SeriesName(0), std::string("c"));
}

// No QApplication is needed, since these tests create no widgets.
QTEST_APPLESS_MAIN(TestPlotLineParser)
#include "tst_plot_line_parser.moc"
