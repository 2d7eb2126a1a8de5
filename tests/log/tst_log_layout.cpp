/*
 * Checks that LogLayout wraps rows the same way a wrap from scratch does. Widths come from a
 * measure function and are set in multiples of kCell. Each test feeds the layout with Insert,
 * AppendHex, Erase or SetStyle, and drains deferred work with Finish. It then reads the rows back
 * from the layout's LogStore as one string joined by '|'. FreshRows builds the reference by
 * copying the same bytes and styles into a new layout. Other cases check which work is done at
 * once and which waits, and how frozen segments behave after the width changes.
 */
#include <QtTest>
#include <random>

#include "gbk_literal.h"
#include "log/log_layout.h"
#include "log/memory_storage.h"

using quorvel::LogLayout;
using quorvel::LogPos;
using quorvel::LogStore;
using quorvel::StyleId;
using quorvel::TextStyle;
using quorvel::test::G;

namespace {

// Width of one cell in the measure's units; widths given to SetWidth are cell counts times this,
// so 5 cells is 320.
constexpr std::int32_t kCell = 64;

// Style 0 gives every byte one cell; other styles are twice as wide.
std::int32_t CellWidths(StyleId style, std::string_view character) {
  // Example: a two-byte character measures 128 in style 0 and 256 in style 1.
  return static_cast<std::int32_t>(character.size()) * kCell * (style == 0 ? 1 : 2);
}

// A proportional font: every byte value has a width of its own, from half a
// cell to two cells and a half; a pair is as wide as its two bytes.
std::int32_t ProportionalWidths(StyleId style, std::string_view character) {
  std::int32_t width = 0;
  // Worked numbers: 'A' (65) gives 65 % 5 = 0, so 1 * 32 = 32; byte 0x04 gives 4, so 5 * 32 = 160.
  for (const char c : character) width += (1 + static_cast<unsigned char>(c) % 5) * kCell / 2;
  return width * (style == 0 ? 1 : 2);
}

// Each row runs from RowStart(r) to RowEnd of that start, and a line break stays in its row. So
// "AB\nCD\n" reads "AB\n|CD\n|", where the empty last row adds a bare trailing '|'.
std::string Rows(const LogLayout& layout) {
  const LogStore& store = layout.Store();
  std::string rows;
  for (LogPos r = 0; r < store.RowCount(); ++r) {
    const LogPos start = store.RowStart(r);
    if (r > 0) rows += '|';
    rows += store.StoredText(start, store.RowEnd(start));
  }
  return rows;
}

// Calls ProcessPending with a budget of 65536 per call until it returns false, so afterwards no
// deferred wrapping remains.
void Finish(LogLayout& layout) {
  while (layout.ProcessPending(1 << 16)) {
  }
}

// The rows a layout gets when it wraps `layout`'s text from scratch. The
// text goes in at another width and is wrapped again at the width asked, so
// that appends (wrapped on the spot) and a rewrap check each other.
std::string FreshRows(const LogLayout& layout, quorvel::LogWidths::Measure measure = CellWidths) {
  // The reference layout uses the same measure, so any difference in rows comes from the wrapping
  // itself and not from widths.
  LogLayout fresh(std::move(measure));
  fresh.SetWidth(layout.Width() + 3 * kCell);
  const LogStore& store = layout.Store();
  fresh.Reset({}, 0);
  // Copies the store in runs of equal style, so each Insert carries one style; bytes styled 0,0,1
  // go in as [0,2) in style 0, then [2,3) in style 1.
  for (LogPos pos = 0; pos < store.Size();) {
    const StyleId style = store.StyleAt(pos);
    LogPos end = pos + 1;
    while (end < store.Size() && store.StyleAt(end) == style) ++end;
    fresh.Insert(pos, store.StoredText(pos, end), style);
    pos = end;
  }
  // Narrowing from width + 3 cells to the asked width forces every row through a rewrap before the
  // rows are read.
  fresh.SetWidth(layout.Width());
  Finish(fresh);
  return Rows(fresh);
}

}  // namespace

class TestLogLayout : public QObject {
  Q_OBJECT

 private slots:
  void aNewWidthLeavesFrozenRowsUntilTheyAreShown();
  void wrapping_data();
  void wrapping();
  void appendsOneAtATimeMatchAFreshWrap();
  void randomAppendsMatchAFreshWrap_data();
  void randomAppendsMatchAFreshWrap();
  void aMiddleEditInAShortLineIsWrappedAtOnce();
  void editsAnywhereConvergeToAFreshWrap();
  void aNewWidthWrapsWhatIsShownFirst();
};

void TestLogLayout::wrapping_data() {
  QTest::addColumn<std::string>("text");
  QTest::addColumn<int>("cells");
  QTest::addColumn<std::string>("rows");
  // With 5 cells, "01 02 " is six bytes, but its trailing space may hang past the edge, so it
  // stays one row; at 6 cells the same split is an exact fit.
  QTest::addRow("hex bytes, spaces hang") << std::string("01 02 03 04 ") << 5 << std::string("01 02 |03 04 ");
  QTest::addRow("exact fit") << std::string("01 02 03 04 ") << 6 << std::string("01 02 |03 04 ");
  // A word wider than the row is cut at the width: 10 letters at 4 cells give 4, 4 and 2.
  QTest::addRow("long word cut") << std::string("ABCDEFGHIJ") << 4 << std::string("ABCD|EFGH|IJ");
  QTest::addRow("chinese breaks between characters") << G(u8"中文字符") << 5 << G(u8"中文|字符");
  QTest::addRow("chinese after a word") << G(u8"ABC中") << 4 << G(u8"ABC|中");
  QTest::addRow("line breaks") << std::string("AB\nCD\n") << 10 << std::string("AB\n|CD\n|");
  // The lone lead byte before the line break counts as one cell, so "AB", the lead byte and "\n"
  // fit in 3 cells.
  QTest::addRow("lone lead byte is one cell") << std::string("AB\xB0\nCD") << 3 << std::string("AB\xB0\n|CD");
  QTest::addRow("space run then word") << std::string("AB      CD") << 4 << std::string("AB      |CD");
  // Tabs hang at a row's end like spaces, so a row can carry more bytes than it has cells.
  QTest::addRow("tabs hang like spaces") << std::string("AB\t\tCD\tEF") << 4 << std::string("AB\t\t|CD\t|EF");
  QTest::addRow("0x80 and 0xFF are single bytes") << std::string("\x80\xFF\x80\xFF\x80") << 2
                                                  << std::string("\x80\xFF|\x80\xFF|\x80");
  // The lead byte is not paired with CR, so "A" and the lead byte fill both cells and CR starts
  // the next row.
  QTest::addRow("a lead before CR stays alone") << std::string("A\xB0\rB") << 2 << std::string("A\xB0|\rB");
}

void TestLogLayout::wrapping() {
  QFETCH(std::string, text);
  QFETCH(int, cells);
  QFETCH(std::string, rows);
  LogLayout layout(CellWidths);
  // Every case uses style 0, so each byte is one cell wide.
  layout.SetWidth(cells * kCell);
  layout.Insert(0, text, 0);
  Finish(layout);
  QCOMPARE(Rows(layout), rows);
}

void TestLogLayout::appendsOneAtATimeMatchAFreshWrap() {
  LogLayout layout(CellWidths);
  // Every third step below uses style 1, so rows mix widths of one and two cells per byte.
  layout.SetWidth(40 * kCell);
  const std::string pieces[] = {"0A ", "FF ", G(u8"收到"), "\n", "1B "};
  for (int i = 0; i < 3000; ++i) {
    const auto style = static_cast<StyleId>(i % 3 == 0 ? 1 : 0);
    if (i % 4 == 1) {
      // Received bytes kept for their hexadecimal text wrap as that text.
      layout.AppendHex(std::string(1 + i % 3, static_cast<char>(i)), style);
    } else {
      // Usually alternates the first two pieces. When i * 7 is a multiple of 23, any of the five
      // can come; i = 23 gives 23 % 5 = 3, the line break.
      const std::string& piece = pieces[(i * 7) % 23 == 0 ? (i % 5) : (i % 2)];
      layout.Insert(layout.Store().Size(), piece, style);
    }
    // Each append at the end must be wrapped where it lands, so none may leave work pending.
    QVERIFY(layout.LastEditAppendedInPlace());
  }
  QVERIFY(!layout.HasPendingWork());
  QCOMPARE(Rows(layout), FreshRows(layout));
}

void TestLogLayout::randomAppendsMatchAFreshWrap_data() {
  QTest::addColumn<int>("seed");
  QTest::addColumn<int>("cells");
  QTest::addColumn<int>("longest");  // the longest single append
  QTest::addColumn<bool>("proportional");
  QTest::addRow("short appends, narrow") << 1 << 7 << 40 << false;
  QTest::addRow("appends over many chunks, pairs cut by their edges") << 2 << 33 << 9000 << false;
  // At one cell every row takes as little as it can, which tests cutting at each character.
  QTest::addRow("one cell wide") << 3 << 1 << 300 << false;
  QTest::addRow("proportional font") << 4 << 19 << 600 << true;
  QTest::addRow("proportional font, one cell wide") << 5 << 1 << 60 << true;
}

void TestLogLayout::randomAppendsMatchAFreshWrap() {
  QFETCH(int, seed);
  QFETCH(int, cells);
  QFETCH(int, longest);
  QFETCH(bool, proportional);
  // Layout and reference share the measure, so proportional rows are checked against proportional
  // rows.
  const quorvel::LogWidths::Measure measure = proportional ? ProportionalWidths : CellWidths;
  LogLayout layout(measure);
  layout.SetWidth(cells * kCell);
  std::mt19937 random(static_cast<unsigned>(seed));
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // Words, spaces, tabs, line breaks, pairs, lone leads and the odd bytes
  // 0x80 and 0xFF, in two styles of different widths.
  const std::string pieces[] = {"AB", "C", " ", "\t", "\n", "\r\n", G(u8"中"), "\xB0", "\x80", "\xFF", "WORDWORDWORDWORD"};
  for (int i = 0; i < 400; ++i) {
    const auto style = static_cast<StyleId>(pick(4) == 0 ? 1 : 0);
    // One step in five appends 1 to longest / 3 + 1 random bytes. At three shown bytes per byte,
    // the hex text comes out near `longest`.
    if (pick(5) == 0) {
      std::string bytes(1 + pick(longest / 3 + 1), '\0');
      for (char& byte : bytes) byte = static_cast<char>(pick(256));
      layout.AppendHex(bytes, style);
      continue;
    }
    std::string text;
    // Pieces are added until the length is reached, so the text can overshoot by up to the 16
    // bytes of the longest piece.
    const int length = 1 + pick(longest);
    while (static_cast<int>(text.size()) < length) text += pieces[pick(std::size(pieces))];
    layout.Insert(layout.Store().Size(), text, style);
  }
  Finish(layout);
  QCOMPARE(Rows(layout), FreshRows(layout, measure));
}

void TestLogLayout::aMiddleEditInAShortLineIsWrappedAtOnce() {
  LogLayout layout(CellWidths);
  layout.SetWidth(12 * kCell);
  std::string text;
  // 2000 lines of 21 bytes each; at 12 cells each line wraps into rows of four and three groups.
  for (int line = 0; line < 2000; ++line) text += "01 02 03 04 05 06 07\n";
  layout.Insert(0, text, 0);
  Finish(layout);
  layout.Insert(21 * 1000 + 3, "AA BB CC DD ", 0);
  // Only the edited line had to be wrapped again: nothing is left for later.
  QVERIFY(!layout.LastEditAppendedInPlace());
  QVERIFY(!layout.HasPendingWork());
  QCOMPARE(Rows(layout), FreshRows(layout));
}

void TestLogLayout::editsAnywhereConvergeToAFreshWrap() {
  LogLayout layout(CellWidths);
  layout.SetWidth(30 * kCell);
  // A fixed seed makes each run take the same edits.
  std::mt19937 random(7);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int round = 0; round < 40; ++round) {
    for (int step = 0; step < 25; ++step) {
      const LogStore& store = layout.Store();
      const LogPos size = store.Size();
      const int action = pick(10);
      if (action == 0) {
        // One time in ten appends up to 2000 bytes, otherwise up to 30.
        std::string bytes(1 + pick(pick(10) == 0 ? 2000 : 30), '\0');
        for (char& byte : bytes) byte = static_cast<char>(pick(256));
        layout.AppendHex(bytes, static_cast<StyleId>(pick(2)));
      } else if (action < 6 || size < 10) {
        std::string text;
        // One time in twenty the text is 3000 pieces long. Each piece is a line break with chance
        // 1/9; of the rest, a quarter are the double-byte character and the others "0A ".
        const int length = pick(20) == 0 ? 3000 : 1 + pick(30);
        for (int i = 0; i < length; ++i) text += pick(9) == 0 ? std::string("\n") : pick(4) == 0 ? G(u8"中") : "0A ";
        // Actions 0 and 1 append at the end, the others insert at a random character start; a
        // store under 10 bytes always gets an insert.
        const LogPos pos = action < 2 ? size : store.BoundaryAtOrAfter(pick(static_cast<int>(size) + 1));
        layout.Insert(pos, text, static_cast<StyleId>(pick(2)));
      } else if (action < 8) {
        const LogPos from = store.BoundaryAtOrAfter(pick(static_cast<int>(size)));
        // The erased range starts at a character start and spans under 200 bytes, clipped to the
        // end and moved forward to a boundary.
        const LogPos to = store.BoundaryAtOrAfter(std::min<LogPos>(size, from + pick(200)));
        layout.Erase(from, to);
      } else {
        const LogPos from = store.BoundaryAtOrAfter(pick(static_cast<int>(size)));
        const LogPos to = store.BoundaryAtOrAfter(std::min<LogPos>(size, from + pick(300)));
        layout.SetStyle(from, to, static_cast<StyleId>(pick(2)));
      }
    }
    // Every tenth round sets a new width of 20 to 49 cells before the check.
    if (round % 10 == 9) layout.SetWidth((20 + pick(30)) * kCell);
    Finish(layout);
    QCOMPARE(Rows(layout), FreshRows(layout));
  }
}

void TestLogLayout::aNewWidthWrapsWhatIsShownFirst() {
  LogLayout layout(CellWidths);
  layout.SetWidth(60 * kCell);
  std::string text;
  // 100000 groups of "5A " make one line of 300000 bytes.
  for (int i = 0; i < 100000; ++i) text += "5A ";  // one line of 300,000 bytes
  layout.Insert(0, text, 0);
  Finish(layout);
  // Ten groups take 30 cells; an eleventh would need "5A" to end at cell 32 > 31. So the line
  // becomes 300000 / 30 = 10000 rows.
  layout.SetWidth(31 * kCell);  // ten "5A " to a row
  QVERIFY(layout.HasPendingWork());
  const LogStore& store = layout.Store();
  const LogPos from = store.Size() - 1000;
  // Only the rows over the last 1000 bytes are wrapped now; the rest stays pending.
  layout.EnsureRows(from, store.Size());
  QVERIFY(layout.HasPendingWork());  // the rest waits
  // Starts at the row holding `from`, so every row checked lies in the part already wrapped for
  // the new width.
  const LogPos first = store.RowStartAtOrBefore(from);
  for (LogPos start = first; start < store.Size(); start = store.RowEnd(start)) {
    QCOMPARE(store.StoredText(start, store.RowEnd(start)).size(), std::size_t(30));
  }
  Finish(layout);
  QCOMPARE(store.RowCount(), LogPos(10000));
  QCOMPARE(Rows(layout), FreshRows(layout));
}

// The rows of frozen segments stand as they are after a change of width;
// where the view needs them they are wrapped for the new width.
void TestLogLayout::aNewWidthLeavesFrozenRowsUntilTheyAreShown() {
  quorvel::MemoryStorage storage;
  LogLayout layout(CellWidths);
  // The callback returns the same text for any marker or size.
  layout.SetColdStorage(&storage, [](LogStore::Marker, LogPos) { return std::string("lost\n"); });
  layout.SetSegmentChunks(2, 4);
  layout.SetWidth(40 * kCell);
  std::mt19937 random(3);
  for (int i = 0; i < 3000; ++i) {
    std::string line;
    // Each line is 1 to 30 words of 1 to 7 'a's, each word followed by a space.
    for (int w = static_cast<int>(random() % 30); w >= 0; --w) line += std::string(1 + random() % 7, 'a') + ' ';
    layout.Insert(layout.Store().Size(), line + "\n", 0);
  }
  Finish(layout);
  while (auto job = layout.PrepareFreeze({}, 2000)) QVERIFY(layout.CompleteFreeze(job->id, std::move(job->raw)));
  const std::size_t frozen = layout.Store().Hold().segments;
  QVERIFY(frozen > 10);
  const std::string text = layout.Store().StoredText(0, layout.Store().Size());

  // The width change with Finish after it thaws nothing, and the text stays the same byte for
  // byte.
  layout.SetWidth(25 * kCell);
  Finish(layout);
  QCOMPARE(layout.Store().Hold().segments, frozen);
  QCOMPARE(layout.Store().StoredText(0, layout.Store().Size()), text);
  LogLayout fresh(CellWidths);
  fresh.SetWidth(25 * kCell);
  fresh.Insert(0, text, 0);
  Finish(fresh);
  // The rows are an estimate meanwhile, near what they will be, in order.
  const double ratio = static_cast<double>(layout.Store().RowCount()) / static_cast<double>(fresh.Store().RowCount());
  QVERIFY2(ratio > 0.85 && ratio < 1.15, qPrintable(QString::number(ratio)));
  LogPos last_start = 0;
  // Samples every 37th row: starts must not go backwards, and RowOf must map each start to its row
  // or one next to it.
  for (LogPos row = 0; row < layout.Store().RowCount(); row += 37) {
    const LogPos start = layout.Store().RowStart(row);
    QVERIFY(start >= last_start);
    QVERIFY(std::abs(layout.Store().RowOf(start) - row) <= 1);
    last_start = start;
  }

  // Shown in the middle: that segment is laid out anew.
  const LogPos middle = layout.Store().Size() / 2;
  const auto segment = layout.Store().FrozenAt(middle);
  QVERIFY(segment);
  // Asking for rows at one position thaws exactly the segment holding it, so one fewer segment
  // stays frozen.
  layout.EnsureRows(middle, middle);
  Finish(layout);
  QCOMPARE(layout.Store().Hold().segments, frozen - 1);
  // Its whole lines wrap as a fresh layout wraps them.
  const LogPos first_line = static_cast<LogPos>(text.find('\n', static_cast<std::size_t>(segment->first))) + 1;
  const LogPos last_line = static_cast<LogPos>(text.rfind('\n', static_cast<std::size_t>(segment->second - 1)));
  QVERIFY(first_line < last_line);
  auto starts = [&](const LogStore& store) {
    std::vector<LogPos> rows;
    // Collects the row starts from the row holding first_line through the last row that starts at
    // or before last_line.
    for (LogPos row = store.RowOf(first_line); store.RowStart(row) <= last_line; ++row) rows.push_back(store.RowStart(row));
    return rows;
  };
  QCOMPARE(starts(layout.Store()), starts(fresh.Store()));
  // Shown everywhere, the rows are what a fresh layout makes.
  layout.EnsureRows(0, layout.Store().Size());
  Finish(layout);
  QCOMPARE(layout.Store().Hold().segments, std::size_t(0));
  QCOMPARE(layout.Store().RowCount(), fresh.Store().RowCount());
}

QTEST_APPLESS_MAIN(TestLogLayout)
#include "tst_log_layout.moc"
