/*
 * Tests LogStore: text going in with its line breaks made uniform and coming back with CR LF,
 * per-byte styles and their interning, where characters start around lead bytes and long runs of
 * high bytes, and rows built from line breaks and soft breaks. Two random tests compare the store
 * with a plain string model, or with a second store that freezes nothing. Freezing goes through
 * PrepareFreeze and then CompleteFreeze into a MemoryStorage. Losses the storage reports are
 * turned into marker lines by Reconcile.
 */
#include <QtTest>
#include <random>

#include "gbk_literal.h"
#include "log/log_store.h"
#include "log/memory_storage.h"

using quorvel::LogPos;
using quorvel::ColdLoss;
using quorvel::LogStore;
using quorvel::MemoryStorage;
using quorvel::StyleId;
using quorvel::TextStyle;
using quorvel::test::G;

namespace {

// Two calls with the same colour give equal styles, so interning them twice gives one id.
TextStyle Coloured(std::uint32_t colour) {
  TextStyle style;
  style.size_pt = 11;
  style.colour = colour;
  return style;
}

// Where characters start in `text` as the log reads it, walked from the
// start: one flag per position, the end included.
std::vector<bool> Boundaries(const std::string& text) {
  // The flags have one entry per byte plus one for the end. The walk starts at 0 and moves by
  // LogCharLength of each byte and the byte after it (-1 at the end). So whether a byte pairs
  // depends on every byte before it in its run.
  std::vector<bool> boundary(text.size() + 1, false);
  for (std::size_t i = 0; i <= text.size();) {
    boundary[i] = true;
    if (i == text.size()) break;
    const int next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : -1;
    i += static_cast<std::size_t>(quorvel::LogCharLength(static_cast<unsigned char>(text[i]), next));
  }
  return boundary;
}

// The styles of every byte, one character per byte: '0' + style id.
std::string StyleMap(const LogStore& store) {
  std::string map;
  // One digit per byte, which stays readable for style ids up to 9.
  for (LogPos pos = 0; pos < store.Size(); ++pos) map.push_back(static_cast<char>('0' + store.StyleAt(pos)));
  return map;
}

// Marker lines as the store's tests write them.
std::string MarkerLine(LogStore::Marker marker, LogPos bytes) {
  // kDropped gives "==== dropped N ====\n"; any other marker gives the "lost" form.
  return std::string(marker == LogStore::Marker::kDropped ? "==== dropped " : "==== lost ") + std::to_string(bytes) +
         " ====\n";
}

// A store that freezes runs of 2 to 8 chunks into `storage`.
void Freezing(LogStore& store, MemoryStorage& storage) {
  store.SetColdStorage(&storage, &MarkerLine);
  store.SetSegmentChunks(2, 8);
}

// Freezes every run it can in [0, Size() - keep).
int FreezeAll(LogStore& store, LogPos keep = 0) {
  // Each job starts where the last one ended and stops short of the last `keep` bytes. Only
  // completed freezes are counted, and the loop ends when PrepareFreeze offers nothing.
  int frozen = 0;
  for (LogPos from = 0;;) {
    auto job = store.PrepareFreeze(from, store.Size() - keep, 7);
    if (!job) return frozen;
    from = job->to;
    frozen += store.CompleteFreeze(job->id, std::move(job->raw)) ? 1 : 0;
  }
}

// Lines of text with a few Chinese characters, `lines` of them.
std::string Lines(int lines, int seed) {
  // Each line holds its number, one two-byte pair, a value and 0 to 39 'x's; the seed makes the
  // text repeatable.
  std::mt19937 random(static_cast<unsigned>(seed));
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += "line " + std::to_string(i) + " \xB0\xA1 value=" + std::to_string(random() % 100000);
    text += std::string(random() % 40, 'x') + "\n";
  }
  return text;
}

}  // namespace

class TestLogStore : public QObject {
  Q_OBJECT

 private slots:
  void toStored_data();
  void toStored();
  void insertion_data();
  void insertion();
  void replacingASelection();
  void styleRunsAfterSetStyle_data();
  void styleRunsAfterSetStyle();
  void insertedTextKeepsItsNeighboursStyles();
  void boundaries_data();
  void boundaries();
  void stepsNeverSplitADoubleByteCharacter();
  void boundariesInRunsOfHighBytesAcrossChunks();
  void invalidGbkRoundTrips_data();
  void invalidGbkRoundTrips();
  void rowsCountLineBreaksAndSoftBreaks();
  void softBreaksMoveWithTheText();
  void replaceSoftBreaksOnlyTouchesItsRange();
  void editsAcrossManyChunksMatchAPlainString();
  void frozenSegmentsReadAsAStoreWithoutThem();
  void freezeTakenBeforeAnEditIsVoid();
  void unreadableSegmentsBecomeOneMarkerLine_data();
  void unreadableSegmentsBecomeOneMarkerLine();
  void diskExcessDropsTheOldestPart();
  void clearForgetsEverySegment();
};

void TestLogStore::toStored_data() {
  QTest::addColumn<std::string>("gbk");
  QTest::addColumn<std::string>("stored");
  // Every form of line break is stored as one LF.
  QTest::addRow("CR LF") << std::string("a\r\nb") << std::string("a\nb");
  QTest::addRow("lone CR") << std::string("a\rb") << std::string("a\nb");
  QTest::addRow("lone LF") << std::string("a\nb") << std::string("a\nb");
  // LF then CR is two breaks, not one CR LF pair in the wrong order.
  QTest::addRow("LF CR is two breaks") << std::string("a\n\rb") << std::string("a\n\nb");
  // CR followed by CR LF gives two breaks: the first CR stands alone, and the CR LF pair counts
  // once.
  QTest::addRow("CR CR LF") << std::string("\r\r\n") << std::string("\n\n");
  // The lead byte is not paired with CR, so it stays as it was and only the break changes.
  QTest::addRow("lead byte before CR LF stays") << std::string("\xB0\r\n") << std::string("\xB0\n");
}

void TestLogStore::toStored() {
  QFETCH(std::string, gbk);
  QFETCH(std::string, stored);
  QCOMPARE(LogStore::ToStored(gbk), stored);
  // IsStoredForm is true exactly when ToStored would change nothing.
  QCOMPARE(LogStore::IsStoredForm(gbk), gbk == stored);
}

void TestLogStore::insertion_data() {
  QTest::addColumn<std::string>("initial");
  QTest::addColumn<qint64>("pos");
  QTest::addColumn<std::string>("inserted");
  QTest::addColumn<std::string>("text");
  QTest::addRow("into empty log") << std::string() << qint64(0) << std::string("01 ") << std::string("01 ");
  QTest::addRow("at the end") << std::string("01 ") << qint64(3) << std::string("02 ") << std::string("01 02 ");
  QTest::addRow("at the start") << std::string("02 ") << qint64(0) << std::string("01 ") << std::string("01 02 ");
  QTest::addRow("in the middle") << G(u8"发送收到") << qint64(4) << std::string("AB") << G(u8"发送AB收到");
  QTest::addRow("CR LF is read back") << std::string("A") << qint64(1) << std::string("\r\nB\r\n")
                                      << std::string("A\r\nB\r\n");
  QTest::addRow("lone CR reads back as CR LF") << std::string("A") << qint64(1) << std::string("\rB")
                                               << std::string("A\r\nB");
  QTest::addRow("lone LF reads back as CR LF") << std::string("A") << qint64(1) << std::string("\nB")
                                               << std::string("A\r\nB");
  QTest::addRow("line break between lines") << std::string("A\r\nC") << qint64(2) << std::string("B\r\n")
                                            << std::string("A\r\nB\r\nC");
}

void TestLogStore::insertion() {
  QFETCH(std::string, initial);
  QFETCH(qint64, pos);
  QFETCH(std::string, inserted);
  QFETCH(std::string, text);
  LogStore store;
  store.Insert(0, LogStore::ToStored(initial), 0);
  store.Insert(pos, LogStore::ToStored(inserted), 0);
  // Text reads each stored LF back as CR LF, and TextSize counts that form: "A\r\nB" is 4 while
  // Size() is 3.
  QCOMPARE(store.Text(0, store.Size()), text);
  QCOMPARE(store.TextSize(), static_cast<LogPos>(text.size()));
}

void TestLogStore::replacingASelection() {
  LogStore store;
  store.Insert(0, G(u8"01 02 03 "), 0);
  // Erases "02 " at [3, 6) and puts "FF " in its place.
  store.Erase(3, 6);
  store.Insert(3, "FF ", 0);
  QCOMPARE(store.Text(0, store.Size()), std::string("01 FF 03 "));
  // Text(3, 8) covers "FF 03" without the space after it.
  QCOMPARE(store.Text(3, 8), std::string("FF 03"));
}

void TestLogStore::styleRunsAfterSetStyle_data() {
  QTest::addColumn<qint64>("from");
  QTest::addColumn<qint64>("to");
  QTest::addColumn<std::string>("styles");
  // "0123456789" in style 1; style 2 is applied to [from, to).
  QTest::addRow("middle") << qint64(3) << qint64(6) << std::string("1112221111");
  QTest::addRow("start") << qint64(0) << qint64(2) << std::string("2211111111");
  QTest::addRow("end") << qint64(8) << qint64(10) << std::string("1111111122");
  QTest::addRow("whole") << qint64(0) << qint64(10) << std::string("2222222222");
  QTest::addRow("empty range") << qint64(4) << qint64(4) << std::string("1111111111");
}

void TestLogStore::styleRunsAfterSetStyle() {
  QFETCH(qint64, from);
  QFETCH(qint64, to);
  QFETCH(std::string, styles);
  LogStore store;
  const StyleId rx = store.Intern(Coloured(0xFF0000));
  const StyleId tx = store.Intern(Coloured(0x008000));
  // Ids handed out by Intern start at 1 here, in the order styles are first seen.
  QCOMPARE(rx, StyleId(1));
  QCOMPARE(tx, StyleId(2));
  // Interning an equal style again returns the id it already has.
  QCOMPARE(store.Intern(Coloured(0xFF0000)), rx);
  store.Insert(0, "0123456789", rx);
  // Only [from, to) changes style; an empty range changes nothing.
  store.SetStyle(from, to, tx);
  QCOMPARE(StyleMap(store), styles);
  QCOMPARE(store.Text(0, store.Size()), std::string("0123456789"));
}

void TestLogStore::insertedTextKeepsItsNeighboursStyles() {
  LogStore store;
  const StyleId rx = store.Intern(Coloured(0xFF0000));
  const StyleId tx = store.Intern(Coloured(0x008000));
  store.Insert(0, "aaaa", rx);
  // "bb" goes in at 2 in its own style, and "aa" around it keeps style 1: 112211.
  store.Insert(2, "bb", tx);
  store.Insert(6, "c", 0);
  QCOMPARE(StyleMap(store), std::string("1122110"));
  // Erasing [1, 3) takes one 'a' and one 'b', so the styles left are 1, 2, 1, 1, 0.
  store.Erase(1, 3);
  QCOMPARE(StyleMap(store), std::string("12110"));
  QCOMPARE(store.Text(0, store.Size()), std::string("abaac"));
}

void TestLogStore::boundaries_data() {
  QTest::addColumn<std::string>("text");
  QTest::addColumn<std::string>("map");  // '|' boundary before the byte, '.' inside a character
  QTest::addRow("ascii") << std::string("AB") << std::string("||");
  QTest::addRow("chinese between ascii") << G(u8"A中B") << std::string("||.|");
  QTest::addRow("run of chinese") << G(u8"中文字") << std::string("|.|.|.");
  // The lead byte takes the following 'A' as its trail, so they form one character.
  QTest::addRow("valid pair with ascii trail") << std::string("\xB0" "A") << std::string("|.");
  // A lead byte before a line break stays alone.
  QTest::addRow("lead byte before a line break") << std::string("\xB0\nA") << std::string("|||");
  QTest::addRow("lead byte at the end") << std::string("A\xB0") << std::string("||");
  // The bytes pair up from the left: two lead bytes, then the third with the space.
  QTest::addRow("lead byte takes a space as its trail") << std::string("\xB0\xB0\xB0" " ") << std::string("|.|.");
  // The first two lead bytes pair; the third is left alone before the line break.
  QTest::addRow("odd run before a line break") << std::string("\xB0\xB0\xB0\n") << std::string("|.||");
}

void TestLogStore::boundaries() {
  QFETCH(std::string, text);
  QFETCH(std::string, map);
  LogStore store;
  store.Insert(0, text, 0);
  std::string got;
  for (LogPos pos = 0; pos < store.Size(); ++pos) got.push_back(store.IsBoundary(pos) ? '|' : '.');
  QCOMPARE(got, map);
  // The end of the log always counts as a boundary.
  QVERIFY(store.IsBoundary(store.Size()));
}

void TestLogStore::stepsNeverSplitADoubleByteCharacter() {
  // Characters straddling chunk borders included: 3000 Chinese characters
  // after one ASCII byte put pairs across the 4096-byte chunk edge.
  std::string text = "A";
  // "A", 3000 pairs and "Z" make 6002 bytes with 3002 characters, so 3003 boundaries including the
  // end.
  for (int i = 0; i < 3000; ++i) text += G(u8"中");
  text += "Z";
  LogStore store;
  store.Insert(0, text, 0);
  std::vector<LogPos> forward{0};
  while (forward.back() < store.Size()) forward.push_back(store.NextBoundary(forward.back()));
  QCOMPARE(forward.size(), std::size_t(3003));
  // Skips the one-byte steps for "A" and "Z"; every step between them is 2.
  for (std::size_t i = 2; i + 1 < forward.size(); ++i) QCOMPARE(forward[i] - forward[i - 1], LogPos(2));
  std::vector<LogPos> backward{store.Size()};
  while (backward.back() > 0) backward.push_back(store.PrevBoundary(backward.back()));
  std::reverse(backward.begin(), backward.end());
  QCOMPARE(backward, forward);
  // Position 2 is inside the first pair, which runs from 1 to 3.
  QCOMPARE(store.BoundaryAtOrBefore(2), LogPos(1));
  QCOMPARE(store.BoundaryAtOrAfter(2), LogPos(3));
}

// A text of nothing but bytes of 0x80 or above for many chunks: where the
// characters start depends on every byte since the run began, and an edit
// early in the run moves them all.
void TestLogStore::boundariesInRunsOfHighBytesAcrossChunks() {
  LogStore store;
  std::string model;
  auto check = [&] {
    const std::vector<bool> boundary = Boundaries(model);
    for (std::size_t pos = 0; pos <= model.size(); ++pos) {
      if (store.IsBoundary(static_cast<LogPos>(pos)) != boundary[pos]) {
        QFAIL(qPrintable(QStringLiteral("boundary at %1 of %2").arg(pos).arg(model.size())));
      }
    }
  };
  auto insert = [&](LogPos pos, const std::string& text) {
    store.Insert(pos, text, 0);
    model.insert(static_cast<std::size_t>(pos), text);
  };
  std::string run;
  for (int i = 0; i < 12000; ++i) run += "\xB0\xA1";
  // "A" and then 24000 high bytes in pairs starting at odd positions.
  insert(0, "A" + run);
  check();
  // 5001 is odd, so one extra lead byte there moves every pair start after it by one.
  insert(5001, "\xB0");  // one lead byte more: every character after it shifts
  check();
  insert(store.Size(), "\xC1");  // a lone lead byte at the end
  check();
  // The line break ends the run, so the lead byte before it stays alone.
  insert(store.Size(), "\n" + run.substr(0, 9000));  // it stays alone before a line break
  check();
  store.Erase(3, 4);
  model.erase(3, 1);
  check();
  // Erasing 8900 bytes spans chunks and joins two parts of the run, which changes the pairing
  // after the join.
  store.Erase(100, 9000);  // across chunks
  model.erase(100, 8900);
  check();
}

void TestLogStore::invalidGbkRoundTrips_data() {
  QTest::addColumn<std::string>("gbk");
  QTest::addRow("0x80 and 0xFF") << std::string("\x80" "A\xFF" "B");
  QTest::addRow("lead byte with a space") << std::string("\xB0 01");
  QTest::addRow("lone lead byte at the end") << std::string("01 \xB0");
  QTest::addRow("lead byte before CR LF") << std::string("\xB0\r\nA");
  // The explicit length 4 keeps the NUL in the string.
  QTest::addRow("NUL and controls") << std::string("\x00\x01\x1B" "A", 4);
}

void TestLogStore::invalidGbkRoundTrips() {
  QFETCH(std::string, gbk);
  LogStore store;
  store.Insert(0, LogStore::ToStored(gbk), 0);
  // These inputs hold only CR LF breaks, so Text gives back exactly the bytes put in.
  QCOMPARE(store.Text(0, store.Size()), gbk);
}

void TestLogStore::rowsCountLineBreaksAndSoftBreaks() {
  LogStore store;
  // An empty store has one empty row.
  QCOMPARE(store.RowCount(), LogPos(1));
  store.Insert(0, "0123456789\nabc\n", 0);  // lines start at 0, 11 and 15
  store.AddSoftBreak(4);
  store.AddSoftBreak(8);
  QCOMPARE(store.RowCount(), LogPos(5));
  QCOMPARE(store.RowStart(0), LogPos(0));
  QCOMPARE(store.RowStart(1), LogPos(4));
  QCOMPARE(store.RowStart(2), LogPos(8));
  QCOMPARE(store.RowStart(3), LogPos(11));
  QCOMPARE(store.RowStart(4), LogPos(15));
  QCOMPARE(store.RowOf(3), LogPos(0));
  QCOMPARE(store.RowOf(4), LogPos(1));
  // Position 10 is the line break that ends the row starting at 8.
  QCOMPARE(store.RowOf(10), LogPos(2));  // the line break belongs to its row
  QCOMPARE(store.RowOf(11), LogPos(3));
  QCOMPARE(store.RowOf(15), LogPos(4));
  QCOMPARE(store.RowEnd(4), LogPos(8));
  QCOMPARE(store.RowEnd(8), LogPos(11));
  // The last row starts at 15 after the final break and is empty.
  QCOMPARE(store.RowEnd(15), LogPos(15));
  QCOMPARE(store.RowStartAtOrBefore(13), LogPos(11));
  QVERIFY(store.IsRowStart(8));
  QVERIFY(!store.IsRowStart(9));
  QCOMPARE(store.SoftBreakCount(), LogPos(2));
}

void TestLogStore::softBreaksMoveWithTheText() {
  LogStore store;
  store.Insert(0, "aaaa bbbb cccc", 0);
  store.AddSoftBreak(5);
  store.AddSoftBreak(10);
  // Two bytes go in before 10, so that break moves to 12 while the one at 5 stays.
  store.Insert(7, "XY", 0);  // inside the second row
  QVERIFY(store.HasSoftBreak(5));
  QVERIFY(store.HasSoftBreak(12));
  store.Erase(0, 2);
  QVERIFY(store.HasSoftBreak(3));
  QVERIFY(store.HasSoftBreak(10));
  // Erasing three more bytes moves the break from 3 to 0. The one from 10 lands on 7, so two rows
  // are left.
  store.Erase(0, 3);  // the break lands on the first byte: row 0 needs none
  QVERIFY(!store.HasSoftBreak(0));
  QCOMPARE(store.RowCount(), LogPos(2));
  QCOMPARE(store.RowStart(1), LogPos(7));
}

void TestLogStore::replaceSoftBreaksOnlyTouchesItsRange() {
  LogStore store;
  std::string text(10000, 'x');
  store.Insert(0, text, 0);
  for (LogPos p = 100; p < 10000; p += 100) store.AddSoftBreak(p);
  // Breaks at 3000 and 7000 themselves stay; the 39 between them give way to the three listed.
  store.ReplaceSoftBreaks(3000, 7000, {3050, 4999, 6999});
  std::vector<LogPos> rows;
  for (LogPos r = 0; r < store.RowCount(); ++r) rows.push_back(store.RowStart(r));
  std::vector<LogPos> expected;
  for (LogPos p = 0; p <= 3000; p += 100) expected.push_back(p);
  expected.insert(expected.end(), {3050, 4999, 6999});
  for (LogPos p = 7000; p < 10000; p += 100) expected.push_back(p);
  QCOMPARE(rows, expected);
  // RowOf must map each row start back to its index.
  for (std::size_t r = 0; r < expected.size(); ++r) QCOMPARE(store.RowOf(expected[r]), LogPos(r));
}

// Random edits against a plain string with a parallel style string, so that
// chunk splits, spills, merges, run bookkeeping and received bytes kept for
// their hexadecimal text all meet their model.
void TestLogStore::editsAcrossManyChunksMatchAPlainString() {
  LogStore store;
  const StyleId styles[] = {0, store.Intern(Coloured(0xFF0000)), store.Intern(Coloured(0x008000))};
  std::string model;
  std::string model_styles;
  std::mt19937 random(20261211);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int step = 0; step < 3000; ++step) {
    // Actions 0–1 append hex, 2–5 insert (2–3 at the end, 4–5 anywhere), 6–8 erase and 9 restyles;
    // an empty model always gets an insert.
    const int action = pick(10);
    const LogPos size = static_cast<LogPos>(model.size());
    if (action < 2) {
      std::string bytes;
      // One time in eight a batch is up to 5000 bytes, which crosses chunk edges.
      const int count = pick(8) == 0 ? 1 + pick(5000) : 1 + pick(40);
      for (int i = 0; i < count; ++i) bytes.push_back(static_cast<char>(pick(256)));
      const int s = pick(3);
      store.AppendHex(bytes, styles[s]);
      // The model adds the same hex text AppendHex shows, in the same style.
      const std::string text = quorvel::HexGroups(bytes);
      model += text;
      model_styles += std::string(text.size(), static_cast<char>('0' + styles[s]));
    } else if (action < 6 || size == 0) {
      const LogPos pos = action < 4 ? size : pick(static_cast<int>(size) + 1);
      const int length = pick(8) == 0 ? 1 + pick(9000) : 1 + pick(40);
      std::string text;
      // Picks from 'A', 'B', space, LF and the high bytes 0xB0 and 0xA1, so random pairs and lone
      // lead bytes both occur.
      for (int i = 0; i < length; ++i) text.push_back("AB \n\xB0\xA1"[pick(6)]);
      const int s = pick(3);
      store.Insert(pos, text, styles[s]);
      model.insert(static_cast<std::size_t>(pos), text);
      model_styles.insert(static_cast<std::size_t>(pos), std::string(text.size(), static_cast<char>('0' + styles[s])));
    } else if (action < 9) {
      const LogPos from = pick(static_cast<int>(size));
      // One erase in six spans up to 12000 bytes, over several chunks.
      const LogPos to = std::min<LogPos>(size, from + (pick(6) == 0 ? pick(12000) : pick(50)));
      store.Erase(from, to);
      model.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
      model_styles.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    } else {
      const LogPos from = pick(static_cast<int>(size));
      const LogPos to = std::min<LogPos>(size, from + pick(5000));
      const int s = pick(3);
      store.SetStyle(from, to, styles[s]);
      std::fill(model_styles.begin() + from, model_styles.begin() + to, static_cast<char>('0' + styles[s]));
    }
    QCOMPARE(store.Size(), static_cast<LogPos>(model.size()));
    // The full checks cost a read of the whole log, so they run every 50 steps and at the last
    // step.
    if (step % 50 == 0 || step == 2999) {
      QCOMPARE(store.StoredText(0, store.Size()), model);
      std::string text;
      // The expected text has each LF written as CR LF, the form WriteText and TextSize use.
      for (const char c : model) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
      std::string written;
      QVERIFY(store.WriteText(0, store.Size(), [&](std::string_view piece) {
        written += piece;
        return true;
      }));
      QCOMPARE(written, text);
      QCOMPARE(store.TextSize(), static_cast<LogPos>(text.size()));
      QCOMPARE(StyleMap(store), model_styles);
      const auto breaks = static_cast<LogPos>(std::count(model.begin(), model.end(), '\n'));
      QCOMPARE(store.LineBreakCount(), breaks);
      // No soft breaks are added here, so rows are line breaks plus one.
      QCOMPARE(store.RowCount(), breaks + 1);
      if (!model.empty()) {
        const LogPos from = pick(static_cast<int>(model.size()));
        const LogPos to = from + pick(static_cast<int>(model.size() - from) + 1);
        QCOMPARE(store.StoredText(from, to), model.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
        QCOMPARE(store.LineBreaksBefore(from), static_cast<LogPos>(std::count(model.begin(), model.begin() + from, '\n')));
        QCOMPARE(store.ByteAt(from), static_cast<unsigned char>(model[static_cast<std::size_t>(from)]));
        // Boundaries are worked out from the model by walking it from its start.
        const std::vector<bool> boundary = Boundaries(model);
        for (int k = 0; k < 20; ++k) {
          const auto pos = static_cast<std::size_t>(pick(static_cast<int>(model.size()) + 1));
          QCOMPARE(store.IsBoundary(static_cast<LogPos>(pos)), static_cast<bool>(boundary[pos]));
        }
      }
    }
  }
}

// Random edits, freezes and thaws on one store, the same edits on a store
// that freezes nothing: every read gives the same.
void TestLogStore::frozenSegmentsReadAsAStoreWithoutThem() {
  LogStore plain;
  LogStore store;
  MemoryStorage storage;
  Freezing(store, storage);
  const StyleId styles[] = {0, store.Intern(Coloured(0xFF0000)), store.Intern(Coloured(0x008000))};
  // Interning in the same order gives the plain store the same ids.
  for (int i = 1; i < 3; ++i) QCOMPARE(plain.Intern(Coloured(i == 1 ? 0xFF0000 : 0x008000)), styles[i]);
  std::mt19937 random(777);
  // A bound of 0 is treated as 1, so an empty store still gets position 0.
  auto pick = [&](LogPos n) { return static_cast<LogPos>(random() % static_cast<std::uint64_t>(std::max<LogPos>(n, 1))); };
  int froze = 0;
  int thawed = 0;
  auto both = [&](auto&& edit) {
    edit(plain);
    edit(store);
  };
  for (int step = 0; step < 400; ++step) {
    const LogPos size = plain.Size();
    const int action = static_cast<int>(pick(12));
    // Until the log reaches 40000 bytes, each step appends lines, so there is enough to freeze.
    if (action < 3 || size < 40000) {
      const std::string text = Lines(static_cast<int>(20 + pick(400)), step);
      const StyleId style = styles[pick(3)];
      both([&](LogStore& s) { s.Insert(s.Size(), text, style); });
    } else if (action < 5) {
      std::string bytes;
      for (LogPos i = pick(9000); i >= 0; --i) bytes.push_back(static_cast<char>(pick(256)));
      const StyleId style = styles[pick(3)];
      both([&](LogStore& s) { s.AppendHex(bytes, style); });
    } else if (action < 6) {
      // Not at a soft break: where one stays there is the chunks' business.
      LogPos pos = pick(size);
      if (plain.HasSoftBreak(pos)) ++pos;
      // The inserted text ends in a lead byte, which pairs with whatever byte follows it.
      const std::string text = Lines(static_cast<int>(1 + pick(3)), step) + "\xB0";
      both([&](LogStore& s) { s.Insert(pos, text, styles[1]); });
    } else if (action < 7) {
      const LogPos from = pick(size);
      const LogPos to = std::min(size, from + (pick(4) == 0 ? pick(60000) : pick(300)));
      both([&](LogStore& s) { s.Erase(from, to); });
    } else if (action < 8) {
      const LogPos from = pick(size);
      const LogPos to = std::min(size, from + pick(20000));
      const StyleId style = styles[pick(3)];
      both([&](LogStore& s) { s.SetStyle(from, to, style); });
    } else if (action < 9) {
      for (int k = 0; k < 20; ++k) {
        const LogPos pos = pick(size);
        // A soft break is only added where the byte before it is not a line break.
        if (pos > 0 && plain.ByteAt(pos - 1) != '\n') both([&](LogStore& s) { s.AddSoftBreak(pos); });
      }
      const LogPos from = pick(size);
      const LogPos to = std::min(size, from + pick(30000));
      std::vector<LogPos> breaks;
      // Break positions run from 1 to 50 past `from`, then every 1 to 3000 bytes, skipping any
      // right after a line break.
      for (LogPos p = from + 1 + pick(50); p < to; p += 1 + pick(3000)) {
        if (plain.ByteAt(p - 1) != '\n') breaks.push_back(p);
      }
      both([&](LogStore& s) { s.ReplaceSoftBreaks(from, to, breaks); });
    } else if (action < 11) {
      // Freezes either everything or all but the last 20000 bytes, on the freezing store only.
      froze += FreezeAll(store, pick(2) == 0 ? 0 : 20000);
    } else {
      const LogPos from = pick(size);
      // Thaws the segments over a random range and counts them.
      thawed += static_cast<int>(store.Thaw(from, from + pick(20000)).size());
    }
    // Size and row counts are checked every step; full reads run every 20th step.
    QCOMPARE(store.Size(), plain.Size());
    QCOMPARE(store.RowCount(), plain.RowCount());
    QCOMPARE(store.LineBreakCount(), plain.LineBreakCount());
    if (step % 20 != 19) continue;
    QCOMPARE(store.StoredText(0, store.Size()), plain.StoredText(0, plain.Size()));
    std::string written;
    QVERIFY(store.WriteText(0, store.Size(), [&](std::string_view piece) {
      written += piece;
      return true;
    }));
    QCOMPARE(written, plain.Text(0, plain.Size()));
    for (int k = 0; k < 300; ++k) {
      const LogPos pos = pick(plain.Size() + 1);
      QCOMPARE(store.IsBoundary(pos), plain.IsBoundary(pos));
      QCOMPARE(store.RowOf(pos), plain.RowOf(pos));
      QCOMPARE(store.HasSoftBreak(pos), plain.HasSoftBreak(pos));
      QCOMPARE(store.LineBreaksBefore(pos), plain.LineBreaksBefore(pos));
      if (pos < plain.Size()) {
        QCOMPARE(store.StyleAt(pos), plain.StyleAt(pos));
        QCOMPARE(store.ByteAt(pos), plain.ByteAt(pos));
        QCOMPARE(store.RowEnd(store.RowStartAtOrBefore(pos)), plain.RowEnd(plain.RowStartAtOrBefore(pos)));
      }
      const LogPos row = pick(plain.RowCount());
      QCOMPARE(store.RowStart(row), plain.RowStart(row));
      const LogPos offset = pick(plain.TextSize() + 1);
      QCOMPARE(store.PosOfTextOffset(offset), plain.PosOfTextOffset(offset));
    }
  }
  QVERIFY(froze > 20);
  QVERIFY(thawed > 5);
  // The storage lost nothing, so there are no losses to take and nothing to reconcile.
  QVERIFY(store.TakeLosses().empty());
  QVERIFY(store.Reconcile().empty());
}

// An edit before the end of the run taken leaves it in memory; one after
// it does not.
void TestLogStore::freezeTakenBeforeAnEditIsVoid() {
  LogStore store;
  MemoryStorage storage;
  Freezing(store, storage);
  store.Insert(0, Lines(2000, 1), 0);
  const std::string text = store.StoredText(0, store.Size());
  // The job covers chunks up to half the log.
  auto job = store.PrepareFreeze(0, store.Size() / 2, 7);
  QVERIFY(job);
  store.Insert(store.Size(), "after\n", 0);
  // The insert at job->to - 1 falls inside the run the job took, so completing it must fail and
  // nothing is frozen.
  store.Insert(job->to - 1, "X", 0);
  QVERIFY(!store.CompleteFreeze(job->id, std::move(job->raw)));
  QCOMPARE(store.Hold().segments, std::size_t(0));
  job = store.PrepareFreeze(0, store.Size() / 2, 7);
  QVERIFY(job);
  // An append past the run leaves the job valid.
  store.Insert(store.Size(), "later\n", 0);
  QVERIFY(store.CompleteFreeze(job->id, std::move(job->raw)));
  QCOMPARE(store.Hold().segments, std::size_t(1));
  QCOMPARE(storage.Count(), std::size_t(1));
  // Reads from job->to on give the same bytes whether the read starts at 0, through the segment,
  // or at job->to.
  QCOMPARE(store.StoredText(0, store.Size()).substr(job->to), store.StoredText(job->to, store.Size()));
  // Two taken before either is done: neither takes the other's chunks.
  const std::string all = store.StoredText(0, store.Size());
  auto first = store.PrepareFreeze(0, store.Size() - 1000, 7);
  auto second = store.PrepareFreeze(0, store.Size() - 1000, 7);
  QVERIFY(first && second);
  // The second job starts where the first one's chunks end, so the two do not overlap.
  QVERIFY(second->from >= first->to);
  QVERIFY(store.CompleteFreeze(first->id, std::move(first->raw)));
  QVERIFY(store.CompleteFreeze(second->id, std::move(second->raw)));
  QCOMPARE(store.StoredText(0, store.Size()), all);
}

void TestLogStore::unreadableSegmentsBecomeOneMarkerLine_data() {
  QTest::addColumn<std::vector<int>>("lost");
  QTest::addColumn<int>("lines");
  // Each number is the index of a segment in position order.
  QTest::addRow("one segment") << std::vector<int>{2} << 1;
  QTest::addRow("two in a row make one line") << std::vector<int>{2, 3} << 1;
  QTest::addRow("two apart make two lines") << std::vector<int>{1, 4} << 2;
  QTest::addRow("the first") << std::vector<int>{0} << 1;
}

// Reads give a stand-in of the same size until Reconcile puts the line in.
void TestLogStore::unreadableSegmentsBecomeOneMarkerLine() {
  QFETCH(std::vector<int>, lost);
  QFETCH(int, lines);
  LogStore store;
  MemoryStorage storage;
  Freezing(store, storage);
  store.Insert(0, Lines(10000, 2), 0);
  // Keeps the last 10000 bytes in memory and needs at least six segments.
  QVERIFY(FreezeAll(store, 10000) >= 6);
  const std::string before = store.StoredText(0, store.Size());
  // Where each segment lies, in order.
  std::vector<std::pair<LogPos, LogPos>> segments;
  // Jumps over each frozen segment to its end, otherwise moves one byte.
  for (LogPos pos = 0; pos < store.Size();) {
    const auto frozen = store.FrozenAt(pos);
    if (frozen) segments.push_back(*frozen);
    pos = frozen ? frozen->second : pos + 1;
  }
  // The storage marks these segments as cut short.
  for (const int order : lost) storage.Lose(static_cast<std::size_t>(order), ColdLoss::kCutShort);
  const LogPos size = store.Size();
  const LogPos rows = store.RowCount();
  // Before Reconcile, reads keep the log's size and its row count.
  const std::string read = store.StoredText(0, store.Size());
  QCOMPARE(static_cast<LogPos>(read.size()), size);
  QCOMPARE(store.RowCount(), rows);
  // TakeLosses reports one kCutShort for each lost segment.
  QCOMPARE(store.TakeLosses(), std::vector<ColdLoss>(lost.size(), ColdLoss::kCutShort));
  const std::vector<LogStore::Replacement> replaced = store.Reconcile();
  QCOMPARE(static_cast<int>(replaced.size()), lines);
  // The expected text: each run of lost segments one line; each
  // replacement counts positions after those before it.
  std::string expected = before;
  for (const LogStore::Replacement& r : replaced) {
    expected.replace(static_cast<std::size_t>(r.from), static_cast<std::size_t>(r.to - r.from),
                     MarkerLine(LogStore::Marker::kUnreadable, r.to - r.from));
  }
  QCOMPARE(store.StoredText(0, store.Size()), expected);
  LogPos lost_bytes = 0;
  for (const int order : lost) lost_bytes += segments[order].second - segments[order].first;
  LogPos replaced_bytes = 0;
  for (const auto& r : replaced) replaced_bytes += r.to - r.from;
  // The marker lines replace exactly the bytes of the lost segments.
  QCOMPARE(replaced_bytes, lost_bytes);
  // A second Reconcile has nothing left to do.
  QVERIFY(store.Reconcile().empty());
}

// The oldest part goes, segment by segment, and the log begins with one
// line for all that went.
void TestLogStore::diskExcessDropsTheOldestPart() {
  LogStore store;
  MemoryStorage storage;
  Freezing(store, storage);
  store.Insert(0, Lines(10000, 3), 0);
  QVERIFY(FreezeAll(store, 10000) >= 6);
  const std::string before = store.StoredText(0, store.Size());
  const auto first = store.FrozenAt(0);
  QVERIFY(first);
  // An excess of 1 is enough to drop the oldest segment.
  storage.SetDiskExcess(1);
  auto replaced = store.Reconcile();
  QCOMPARE(replaced.size(), std::size_t(1));
  QCOMPARE(replaced[0].from, LogPos(0));
  QCOMPARE(replaced[0].to, first->second);
  const std::string line = MarkerLine(LogStore::Marker::kDropped, first->second);
  // Example: if the first segment is [0, 50000), the text becomes "==== dropped 50000 ====\n"
  // followed by the bytes from 50000 on.
  QCOMPARE(store.StoredText(0, store.Size()), line + before.substr(static_cast<std::size_t>(first->second)));
  // A second drop: still one line, for both.
  const auto second = store.FrozenAt(static_cast<LogPos>(line.size()));
  QVERIFY(second);
  storage.SetDiskExcess(1);
  replaced = store.Reconcile();
  QCOMPARE(replaced.size(), std::size_t(1));
  // Both segments' sizes are added, and a single marker line covers the total.
  const LogPos dropped = first->second + (second->second - second->first);
  QCOMPARE(store.StoredText(0, store.Size()),
           MarkerLine(LogStore::Marker::kDropped, dropped) + before.substr(static_cast<std::size_t>(dropped)));
  // The store keeps the running total of dropped bytes.
  QCOMPARE(store.Hold().dropped_bytes, dropped);
}

void TestLogStore::clearForgetsEverySegment() {
  LogStore store;
  MemoryStorage storage;
  Freezing(store, storage);
  store.Insert(0, Lines(3000, 4), 0);
  QVERIFY(FreezeAll(store) > 0);
  QVERIFY(storage.Count() > 0);
  // Clearing the store also removes what it put into the storage.
  store.Clear();
  QCOMPARE(storage.Count(), std::size_t(0));
  QCOMPARE(store.Size(), LogPos(0));
  store.Insert(0, "again\n", 0);
  // The store can be used again after Clear, and the line break reads back as CR LF.
  QCOMPARE(store.Text(0, store.Size()), std::string("again\r\n"));
}

QTEST_APPLESS_MAIN(TestLogStore)
#include "tst_log_store.moc"
