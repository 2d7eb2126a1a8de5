/*
 * Checks a row-geometry object that maps log positions to pixel rows and rectangles, and maps
 * points back to positions, over a layout whose character widths fall on half pixels. Each test
 * builds a Fixture and appends text through its cursor, so the geometry follows every edit. It may
 * then set a scroll top or a viewport height, and it compares one query with a table of expected
 * values. The viewport height is read through a callback, so a test may change it after the
 * geometry exists. Text sits behind a 3-pixel left margin, short rows are 14 pixels high and tall
 * ones 21.
 */
#include <QtTest>

#include "gbk_literal.h"
#include "log/row_geometry.h"

using quorvel::LogCursor;
using quorvel::LogLayout;
using quorvel::LogPos;
using quorvel::LogStore;
using quorvel::LogUnits;
using quorvel::PixelRect;
using quorvel::RowBox;
using quorvel::RowGeometry;
using quorvel::StyleId;
using quorvel::test::G;

// Lets PixelRect be a column type in the data-driven tables below.
Q_DECLARE_METATYPE(PixelRect)

namespace quorvel {
// Found by argument lookup in PixelRect's namespace, it gives QCOMPARE a readable value when two
// rectangles differ; QTest frees the qstrdup copy.
char* toString(const PixelRect& rect) {
  return qstrdup(QByteArray("PixelRect(") + QByteArray::number(rect.left) + ", " + QByteArray::number(rect.top) +
                 ", " + QByteArray::number(rect.width) + " x " + QByteArray::number(rect.height) + ")");
}
}  // namespace quorvel

namespace {

// Left margin in pixels: a row's first character starts at x = 3, and there is no margin above the
// first row.
constexpr int kMargin = 3;
constexpr RowBox kShort{10, 4};  // 14 pixels high
constexpr RowBox kTall{16, 5};   // 21 pixels high

// An ASCII character is 7.5 pixels wide, so that its edges fall between
// pixels; a double-byte character is 15.
LogUnits HalfPixelWidths(StyleId, std::string_view character) {
  // A two-byte character gets 15 pixels and any other 7.5, so ten one-byte characters fill the
  // 75-pixel width set in Fixture.
  return character.size() == 2 ? 15 * quorvel::kUnitsPerPixel : 15 * quorvel::kUnitsPerPixel / 2;
}

quorvel::TextStyle TallStyle() {
  quorvel::TextStyle style;
  style.size_pt = 20;
  return style;
}

// Rows ten ASCII characters wide in a viewport 45 pixels high: three short
// rows fit.
struct Fixture {
  // 75 pixels is exactly ten 7.5-pixel characters, so an eleventh wraps.
  Fixture() { layout.SetWidth(75 * quorvel::kUnitsPerPixel); }

  // Writes `text` at the caret in the short or the tall style.
  void Append(std::string_view text, bool tall = false) {
    cursor.SetInsertStyle(tall ? tall_style : LogStore::kDefaultStyle);
    // Passing each edit to Follow keeps the geometry's kept fit in step with the store;
    // endFitFollowsAppends checks it against a fresh geometry.
    rows.Follow(cursor.ReplaceSelection(LogStore::ToStored(text)));
  }
  // `count` lines of one letter, the one at `tall_line` in the tall style.
  void AppendLines(int count, int tall_line = -1) {
    // Every line but the last ends in a newline, so `count` lines give `count` rows, line k
    // starting at byte 2k.
    for (int line = 0; line < count; ++line) Append(line + 1 < count ? "a\n" : "a", line == tall_line);
  }
  // A geometry built from scratch over the current layout, to compare with the one that followed
  // the edits.
  RowGeometry Fresh() { return RowGeometry(layout, cursor, kMargin, box, [this] { return viewport_height; }); }

  // Read through the lambdas below at each query, so a test may set it after construction.
  int viewport_height = 45;
  // Members initialize in declaration order: the layout before the cursor, tall style and box that
  // use it, and `rows` last since it takes all of them.
  LogLayout layout{HalfPixelWidths};
  LogCursor cursor{layout};
  StyleId tall_style = layout.Intern(TallStyle());
  // The tall style maps to the 21-pixel box, every other style to the 14-pixel one.
  RowGeometry::StyleBox box = [this](StyleId style) { return style == tall_style ? kTall : kShort; };
  RowGeometry rows{layout, cursor, kMargin, box, [this] { return viewport_height; }};
};

}  // namespace

class TestRowGeometry : public QObject {
  Q_OBJECT

 private slots:
  void endTopRowFillsTheViewport_data();
  void endTopRowFillsTheViewport();
  void endFitFollowsAppends_data();
  void endFitFollowsAppends();
  void topToShow_data();
  void topToShow();
  void caretRect_data();
  void caretRect();
  void characterRect_data();
  void characterRect();
  void posAt_data();
  void posAt();
};

void TestRowGeometry::endTopRowFillsTheViewport_data() {
  QTest::addColumn<int>("lines");
  QTest::addColumn<int>("tall_line");
  QTest::addColumn<int>("viewport_height");
  QTest::addColumn<LogPos>("end_top_row");
  QTest::addColumn<LogPos>("rows_shown");
  // Ten 14-pixel rows in 45 pixels: three fit in 42, so the top row at the end is 10 - 3 = 7.
  QTest::addRow("three short rows fit") << 10 << -1 << 45 << LogPos{7} << LogPos{3};
  QTest::addRow("a row that fits exactly counts") << 10 << -1 << 42 << LogPos{7} << LogPos{3};
  // With row 9 tall, 21 + 14 = 35 fits and a third row would reach 49, so two rows show from row
  // 8.
  QTest::addRow("a tall last row leaves room for one more") << 10 << 9 << 45 << LogPos{8} << LogPos{2};
  QTest::addRow("a tall row above the end") << 10 << 8 << 45 << LogPos{8} << LogPos{2};
  QTest::addRow("fewer rows than fit") << 2 << -1 << 45 << LogPos{0} << LogPos{2};
  // Even when no row fits, the last row is shown alone.
  QTest::addRow("a viewport lower than a row") << 10 << -1 << 5 << LogPos{9} << LogPos{1};
}

void TestRowGeometry::endTopRowFillsTheViewport() {
  QFETCH(int, lines);
  QFETCH(int, tall_line);
  QFETCH(int, viewport_height);
  QFETCH(LogPos, end_top_row);
  QFETCH(LogPos, rows_shown);
  Fixture f;
  f.viewport_height = viewport_height;
  f.AppendLines(lines, tall_line);
  QCOMPARE(f.rows.EndTopRow(), end_top_row);
  QCOMPARE(f.rows.RowsShownAtEnd(), rows_shown);
}

// The fit at the end is kept across appends that do not change it; it must
// still be what a fresh look at the rows finds.
void TestRowGeometry::endFitFollowsAppends_data() {
  QTest::addColumn<std::string>("appended");
  QTest::addColumn<bool>("tall");
  QTest::addColumn<LogPos>("end_top_row");
  QTest::addColumn<LogPos>("rows_shown");
  QTest::addRow("short text on the last row") << std::string("b") << false << LogPos{7} << LogPos{3};
  // Tall text on row 9 makes that row 21 high, leaving room for only two rows, from row 8.
  QTest::addRow("tall text on the last row") << std::string("b") << true << LogPos{8} << LogPos{2};
  QTest::addRow("a new short row") << std::string("\nb") << false << LogPos{8} << LogPos{3};
  QTest::addRow("a new tall row") << std::string("\nb") << true << LogPos{9} << LogPos{2};
  // "a" plus twelve letters makes thirteen characters, more than the ten a row holds, so the last
  // line wraps into two rows and the end top row moves to 8.
  QTest::addRow("a wrapped row") << std::string("bcdefghijklm") << false << LogPos{8} << LogPos{3};
}

void TestRowGeometry::endFitFollowsAppends() {
  QFETCH(std::string, appended);
  QFETCH(bool, tall);
  QFETCH(LogPos, end_top_row);
  QFETCH(LogPos, rows_shown);
  Fixture f;
  f.AppendLines(10);
  QCOMPARE(f.rows.EndTopRow(), LogPos{7});
  f.Append(appended, tall);
  QCOMPARE(f.rows.EndTopRow(), end_top_row);
  QCOMPARE(f.rows.RowsShownAtEnd(), rows_shown);
  // The kept fit must match what a geometry measuring the rows anew finds.
  RowGeometry fresh = f.Fresh();
  QCOMPARE(fresh.EndTopRow(), end_top_row);
}

void TestRowGeometry::topToShow_data() {
  QTest::addColumn<int>("viewport_height");
  QTest::addColumn<LogPos>("top_row");
  QTest::addColumn<LogPos>("row");
  QTest::addColumn<LogPos>("new_top_row");  // -1: shown already
  // Top 2 in 45 pixels shows rows 2 to 4, so row 4 needs no scroll and the optional is empty.
  QTest::addRow("shown already") << 45 << LogPos{2} << LogPos{4} << LogPos{-1};
  QTest::addRow("above goes to the top") << 45 << LogPos{5} << LogPos{2} << LogPos{2};
  // Row 6 becomes the bottom of three rows, so the top is 6 - 2 = 4.
  QTest::addRow("below goes to the bottom") << 45 << LogPos{0} << LogPos{6} << LogPos{4};
  // At 40 pixels row 2 spans 28 to 42 and is cut; with it at the bottom only two rows fit, so the
  // top is 1.
  QTest::addRow("partly shown goes to the bottom") << 40 << LogPos{0} << LogPos{2} << LogPos{1};
  // A 14-pixel row cannot fit a 10-pixel viewport, so it is put at the top.
  QTest::addRow("a row higher than the viewport") << 10 << LogPos{0} << LogPos{3} << LogPos{3};
}

void TestRowGeometry::topToShow() {
  QFETCH(int, viewport_height);
  QFETCH(LogPos, top_row);
  QFETCH(LogPos, row);
  QFETCH(LogPos, new_top_row);
  Fixture f;
  f.viewport_height = viewport_height;
  f.AppendLines(10);
  f.rows.SetTop(top_row);
  QCOMPARE(f.rows.TopToShow(row).value_or(-1), new_top_row);
}

void TestRowGeometry::caretRect_data() {
  QTest::addColumn<std::string>("text");
  QTest::addColumn<LogPos>("top_row");
  QTest::addColumn<LogPos>("caret");
  QTest::addColumn<PixelRect>("rect");
  // Caret rectangles are one pixel wide and as high as their row.
  QTest::addRow("start of the log") << std::string("01 02") << LogPos{0} << LogPos{0} << PixelRect{3, 0, 1, 14};
  QTest::addRow("between pixels, in the one the place falls in")
      << std::string("01 02") << LogPos{0} << LogPos{1} << PixelRect{10, 0, 1, 14};
  // Position 2 follows the 15-pixel character, so x = 3 + 15 = 18.
  QTest::addRow("after a double-byte character") << G(u8"收A") << LogPos{0} << LogPos{2} << PixelRect{18, 0, 1, 14};
  // Five characters end at 3 + 37.5 = 40.5, in pixel 40.
  QTest::addRow("end of the log") << std::string("01 02") << LogPos{0} << LogPos{5} << PixelRect{40, 0, 1, 14};
  QTest::addRow("second line") << std::string("ab\ncd") << LogPos{0} << LogPos{4} << PixelRect{10, 14, 1, 14};
  // "01 02 03 " holds nine characters and "04" would pass ten, so the row breaks before it and
  // position 9 starts row 1 at the margin.
  QTest::addRow("a soft break starts the next row")
      << std::string("01 02 03 04") << LogPos{0} << LogPos{9} << PixelRect{3, 14, 1, 14};
  QTest::addRow("a scrolled view") << std::string("ab\ncd") << LogPos{1} << LogPos{4} << PixelRect{10, 0, 1, 14};
  // An empty rectangle stands for a caret outside the view.
  QTest::addRow("above the top") << std::string("ab\ncd") << LogPos{1} << LogPos{0} << PixelRect{};
  // Position 8 is on row 4, which starts at y = 56, below the 45-pixel viewport.
  QTest::addRow("below the viewport") << std::string("a\nb\nc\nd\ne") << LogPos{0} << LogPos{8} << PixelRect{};
}

void TestRowGeometry::caretRect() {
  QFETCH(std::string, text);
  QFETCH(LogPos, top_row);
  QFETCH(LogPos, caret);
  QFETCH(PixelRect, rect);
  Fixture f;
  f.Append(text);
  f.rows.SetTop(top_row);
  // An empty selection at `caret` puts the caret there.
  f.cursor.Select(caret, caret);
  QCOMPARE(f.rows.CaretRect(), rect);
}

void TestRowGeometry::characterRect_data() {
  QTest::addColumn<std::string>("text");
  QTest::addColumn<bool>("tall_first_line");
  QTest::addColumn<LogPos>("pos");
  QTest::addColumn<PixelRect>("rect");
  // The first character covers 3 to 10.5; each pixel it touches counts, so pixels 3 through 10
  // give a width of 8.
  QTest::addRow("first character") << std::string("01 02") << false << LogPos{0} << PixelRect{3, 0, 8, 14};
  QTest::addRow("an edge inside a pixel takes that pixel")
      << std::string("01 02") << false << LogPos{1} << PixelRect{10, 0, 8, 14};
  // The 15-pixel character covers 10.5 to 25.5, so pixels 10 through 25 give a width of 16.
  QTest::addRow("double-byte character") << G(u8"A收") << false << LogPos{1} << PixelRect{10, 0, 16, 14};
  // The newline takes zero width at x = 3 + 2 * 7.5 = 18.
  QTest::addRow("a line break takes no room") << std::string("ab\ncd") << false << LogPos{2} << PixelRect{18, 0, 0, 14};
  QTest::addRow("second line") << std::string("ab\ncd") << false << LogPos{3} << PixelRect{3, 14, 8, 14};
  // The tall first row pushes the second row down to y = 21.
  QTest::addRow("below a tall row") << std::string("cd") << true << LogPos{2} << PixelRect{3, 21, 8, 14};
  QTest::addRow("on a tall row") << std::string("cd") << true << LogPos{0} << PixelRect{3, 0, 8, 21};
  // Position 5 is past the last character, so there is nothing to bound.
  QTest::addRow("end of the log") << std::string("01 02") << false << LogPos{5} << PixelRect{};
  QTest::addRow("below the viewport") << std::string("a\nb\nc\nd\ne") << false << LogPos{8} << PixelRect{};
}

void TestRowGeometry::characterRect() {
  QFETCH(std::string, text);
  QFETCH(bool, tall_first_line);
  QFETCH(LogPos, pos);
  QFETCH(PixelRect, rect);
  Fixture f;
  // The tall "a\n" line comes first, so positions in `text` start at 2.
  if (tall_first_line) f.Append("a\n", true);
  f.Append(text);
  QCOMPARE(f.rows.CharacterRect(pos), rect);
}

void TestRowGeometry::posAt_data() {
  QTest::addColumn<std::string>("text");
  QTest::addColumn<int>("x");
  QTest::addColumn<int>("y");
  QTest::addColumn<LogPos>("pos");
  QTest::addColumn<bool>("at_row_end");
  // 'a' spans 3 to 10.5 with its middle at 6.75; x = 6 lies before the middle and x = 7 past it,
  // giving positions 0 and 1.
  QTest::addRow("left half of a character") << std::string("ab\ncd") << 6 << 5 << LogPos{0} << false;
  QTest::addRow("right half of a character") << std::string("ab\ncd") << 7 << 5 << LogPos{1} << false;
  QTest::addRow("in the margin") << std::string("ab\ncd") << 0 << 5 << LogPos{0} << false;
  QTest::addRow("last pixel of the first row") << std::string("ab\ncd") << 6 << 13 << LogPos{0} << false;
  QTest::addRow("first pixel of the second row") << std::string("ab\ncd") << 6 << 14 << LogPos{3} << false;
  QTest::addRow("below the last row") << std::string("ab\ncd") << 100 << 200 << LogPos{5} << false;
  // Past the end of a row ended by a newline, the answer is the newline's own position 2, not the
  // next line's start.
  QTest::addRow("past a line break") << std::string("ab\ncd") << 100 << 5 << LogPos{2} << false;
  // Position 9 is both the end of row 0 and the start of row 1; the true flag says the point was
  // taken at the end of row 0.
  QTest::addRow("past a soft break") << std::string("01 02 03 04") << 74 << 5 << LogPos{9} << true;
}

void TestRowGeometry::posAt() {
  QFETCH(std::string, text);
  QFETCH(int, x);
  QFETCH(int, y);
  QFETCH(LogPos, pos);
  QFETCH(bool, at_row_end);
  Fixture f;
  f.Append(text);
  QCOMPARE(f.rows.PosAt(x, y), std::make_pair(pos, at_row_end));
}

QTEST_APPLESS_MAIN(TestRowGeometry)
#include "tst_row_geometry.moc"
