/*
 * Tests how a LogChunk keeps its style runs when text in it is inserted, erased or replaced; each
 * run is an offset where a style begins. Written and Read turn a run list into and out of a short
 * string such as "0A 4B", so each table row gives the runs before and after. SpliceRuns(from, to,
 * length, style) replaces [from, to) with length characters of one style and changes the chunk's
 * runs in place. SplicedRuns gives the same result without changing them.
 */
#include <QtTest>
#include <memory>
#include <sstream>
#include <string>

#include "log/log_chunk.h"

using quorvel::LogChunk;
using quorvel::StyleId;

namespace {

// Runs written as "0A 4B": an offset and a style letter each, A = style 0.
template <class RunT>
std::string Written(const std::vector<RunT>& runs) {
  std::string out;
  for (const RunT& run : runs) {
    if (!out.empty()) out += ' ';
    // The template serves both chunk runs and the runs SplicedRuns returns, whose offsets can pass
    // 65535; offset 7 with style 2 is written "7C".
    out += std::to_string(run.offset) + static_cast<char>('A' + run.style);
  }
  return out;
}

std::vector<LogChunk::Run> Read(const std::string& written) {
  std::vector<LogChunk::Run> runs;
  std::istringstream in(written);
  for (std::string run; in >> run;) {
    runs.push_back({static_cast<std::uint16_t>(std::stoi(run)), static_cast<StyleId>(run.back() - 'A')});
  }
  return runs;
}

}  // namespace

class TestLogChunk : public QObject {
  Q_OBJECT

 private slots:
  void spliceRuns_data();
  void spliceRuns();
  void splicedRunsReachBeyondAChunk();
};

void TestLogChunk::spliceRuns_data() {
  QTest::addColumn<QString>("runs");
  QTest::addColumn<int>("size");
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("to");
  QTest::addColumn<int>("length");
  QTest::addColumn<int>("style");
  QTest::addColumn<QString>("expected");

  // Trace: A covers [0, 10); two B characters at 4 give A [0, 4), then B [4, 6), and the rest of A
  // moves up by 2 to start at 6.
  QTest::addRow("an insertion inside a run splits it") << "0A" << 10 << 4 << 4 << 2 << 1 << "0A 4B 6A";
  QTest::addRow("an insertion at a run's start leaves that run its style") << "0A 5B" << 10 << 5 << 5 << 2 << 2 << "0A 5C 7B";
  QTest::addRow("an insertion in the style before it joins that run") << "0A 5B" << 10 << 5 << 5 << 2 << 0 << "0A 7B";
  QTest::addRow("an insertion at the end adds a last run") << "0A" << 10 << 10 << 10 << 3 << 1 << "0A 10B";
  QTest::addRow("an insertion into an empty chunk is its only run") << "" << 0 << 0 << 0 << 3 << 1 << "0B";
  // Erasing [2, 6): B's start at 4 falls inside the gap and moves to 2, and C's start moves back
  // by four, from 8 to 4.
  QTest::addRow("an erasure across a run's start moves it back") << "0A 4B 8C" << 12 << 2 << 6 << 0 << 0 << "0A 2B 4C";
  QTest::addRow("an erasure of a whole run joins its neighbours") << "0A 4B 8A" << 12 << 4 << 8 << 0 << 0 << "0A";
  QTest::addRow("an erasure to the end drops the runs there") << "0A 4B" << 10 << 2 << 10 << 0 << 0 << "0A";
  QTest::addRow("a restyle inside a run cuts it in three") << "0A" << 10 << 3 << 6 << 3 << 1 << "0A 3B 6A";
  QTest::addRow("a restyle in the neighbour's style joins it") << "0A 4B" << 10 << 4 << 10 << 6 << 0 << "0A";
  // [2, 5) becomes one C character at 2; the text after it, at 5, was B, so B resumes at 3.
  QTest::addRow("a replacement keeps the style of the text after it") << "0A 4B" << 10 << 2 << 5 << 1 << 2 << "0A 2C 3B";
}

void TestLogChunk::spliceRuns() {
  QFETCH(QString, runs);
  QFETCH(int, size);
  QFETCH(int, from);
  QFETCH(int, to);
  QFETCH(int, length);
  QFETCH(int, style);
  QFETCH(QString, expected);

  const auto chunk = std::make_unique<LogChunk>();
  chunk->runs = Read(runs.toStdString());
  chunk->size = static_cast<std::uint16_t>(size);
  chunk->SpliceRuns(from, to, length, static_cast<StyleId>(style));
  QCOMPARE(QString::fromStdString(Written(chunk->runs)), expected);
}

// An insertion too long for one chunk: the runs after it move by its whole
// length, which no chunk offset holds.
void TestLogChunk::splicedRunsReachBeyondAChunk() {
  const auto chunk = std::make_unique<LogChunk>();
  chunk->runs = Read("0A 4B");
  chunk->size = 10;
  QCOMPARE(Written(chunk->SplicedRuns(2, 2, 100000, 2)), std::string("0A 2C 100002A 100004B"));
  QCOMPARE(Written(chunk->runs), std::string("0A 4B"));
}

QTEST_APPLESS_MAIN(TestLogChunk)
#include "tst_log_chunk.moc"
