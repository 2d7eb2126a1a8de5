/*
 * Tests LogSearch over a LogStore, run in steps of limited budget. Forward and Backward each
 * return a Step holding an optional match, a done flag and where to go on from. Count returns a
 * CountStep with the matches found in its stretch. The helpers loop these steps to collect every
 * result, and each case must give the same answer at every budget. Further cases cover matches
 * split across chunks or hex batches, text that arrives between steps, FindRun going round the end
 * once, and CountRun following a store that grows and is cleared.
 */
#include <QtTest>
#include <string>
#include <vector>

#include "gbk_literal.h"
#include "log/log_find.h"
#include "log/log_search.h"
#include "log/log_store.h"

using quorvel::CountRun;
using quorvel::FindRun;
using quorvel::LogPos;
using quorvel::LogSearch;
using quorvel::LogStore;
using quorvel::test::G;

// Registers these types so QFETCH can carry them in data rows.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<LogPos>)

namespace {

// A piece of the log: received bytes in hex display, or text.
struct Piece {
  // True sends the bytes through AppendHex, shown as hex groups; false inserts them as text after
  // ToStored.
  bool hex;
  std::string bytes;
};

void Fill(LogStore& store, const std::vector<Piece>& pieces) {
  for (const Piece& piece : pieces) {
    if (piece.hex) {
      store.AppendHex(piece.bytes, 0);
    } else {
      store.Insert(store.Size(), LogStore::ToStored(piece.bytes), 0);
    }
  }
}

// Every match start, stepping forward (or backward) through the whole log
// with at most `budget` starts a step, going on one past each match.
std::vector<LogPos> AllForward(const LogStore& store, const LogSearch& search, LogPos budget) {
  std::vector<LogPos> found;
  LogPos at = 0;
  for (int steps = 0; steps < 1'000'000; ++steps) {
    const LogSearch::Step step = search.Forward(store, at, store.Size(), budget);
    if (step.found) found.push_back(*step.found);
    if (step.done) break;
    at = step.next;
  }
  return found;
}

std::vector<LogPos> AllBackward(const LogStore& store, const LogSearch& search, LogPos budget) {
  std::vector<LogPos> found;
  LogPos at = store.Size();
  for (int steps = 0; steps < 1'000'000; ++steps) {
    // Walks from Size() down to 0. Each match goes to the front, so the result is ascending and
    // can be compared with the forward list.
    const LogSearch::Step step = search.Backward(store, at, 0, budget);
    if (step.found) found.insert(found.begin(), *step.found);
    if (step.done) break;
    at = step.next;
  }
  return found;
}

long long CountAll(const LogStore& store, const LogSearch& search, LogPos budget) {
  long long matches = 0;
  LogPos at = 0;
  for (int steps = 0; steps < 1'000'000; ++steps) {
    const LogSearch::CountStep step = search.Count(store, at, store.Size(), budget);
    // Adds up each step's matches until a step reports done.
    matches += step.matches;
    if (step.done) break;
    at = step.next;
  }
  return matches;
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<Piece>)

class TestLogSearch : public QObject {
  Q_OBJECT

 private slots:
  void findsEveryMatchInSteps_data();
  void findsEveryMatchInSteps();
  void matchesAcrossChunks();
  void textAddedBetweenStepsIsSearched();
  void findGoesRoundTheEndOnce_data();
  void findGoesRoundTheEndOnce();
  void countFollowsTheGrowingLog();
};

void TestLogSearch::findsEveryMatchInSteps_data() {
  QTest::addColumn<std::vector<Piece>>("log");
  QTest::addColumn<std::string>("needle");
  QTest::addColumn<std::vector<LogPos>>("starts");
  QTest::addColumn<long long>("count");  // not overlapping
  using Starts = std::vector<LogPos>;
  // Five bytes show as "01 03 10 01 03 ", three bytes a group, so "01 03" starts at 0 and at 9.
  QTest::addRow("hex display: bytes as groups")
      << std::vector<Piece>{{true, "\x01\x03\x10"}, {true, "\x01\x03"}} << std::string("01 03") << Starts{0, 9}
      << 2LL;
  // Two one-byte batches join into "01 03 ", so a needle ending in the group's space still matches
  // at 0.
  QTest::addRow("hex display: a group across two batches")
      << std::vector<Piece>{{true, "\x01"}, {true, "\x03"}} << std::string("01 03 ") << Starts{0} << 1LL;
  // The log's CR LF is stored as LF, so a needle typed with CR LF and one typed with LF both match
  // at 1.
  QTest::addRow("across a line break, typed as CR LF")
      << std::vector<Piece>{{false, "AB\r\nCD"}} << std::string("B\r\nC") << Starts{1} << 1LL;
  QTest::addRow("across a line break, typed as LF")
      << std::vector<Piece>{{false, "AB\r\nCD"}} << std::string("B\nC") << Starts{1} << 1LL;
  QTest::addRow("GBK text") << std::vector<Piece>{{false, G(u8"读写读写")}} << G(u8"写") << Starts{2, 6} << 2LL;
  // The lead byte and the first 'A' form one character, so only the 'A' at 2 can start a match.
  QTest::addRow("never on the trail byte of a character")
      << std::vector<Piece>{{false, "\xB0" "A" "A"}} << std::string("A") << Starts{2} << 1LL;
  // "aa" starts at 0, 1 and 2, but the count goes past each match, so it counts 0 and 2.
  QTest::addRow("overlapping starts, counted once each pair")
      << std::vector<Piece>{{false, "aaaa"}} << std::string("aa") << Starts{0, 1, 2} << 2LL;
  Starts every_group;
  for (LogPos at = 0; at < 3000; at += 3) every_group.push_back(at);
  // 1000 zero bytes show as 3000 bytes of "00 ", so "00" starts at every multiple of 3 below 3000.
  QTest::addRow("a match in every group") << std::vector<Piece>{{true, std::string(1000, '\0')}} << std::string("00")
                                          << every_group << 1000LL;
  QTest::addRow("not there") << std::vector<Piece>{{false, "abc"}} << std::string("abd") << Starts{} << 0LL;
  QTest::addRow("longer than the log") << std::vector<Piece>{{false, "ab"}} << std::string("abc") << Starts{} << 0LL;
  // An empty needle finds and counts nothing.
  QTest::addRow("empty needle") << std::vector<Piece>{{false, "abc"}} << std::string() << Starts{} << 0LL;
}

void TestLogSearch::findsEveryMatchInSteps() {
  QFETCH(std::vector<Piece>, log);
  QFETCH(std::string, needle);
  QFETCH(std::vector<LogPos>, starts);
  QFETCH(long long, count);
  LogStore store;
  Fill(store, log);
  const LogSearch search(needle);
  // Budgets of 1, 3 and 2^20 bytes a step must all give the same starts and count.
  for (const LogPos budget : {LogPos{1}, LogPos{3}, LogPos{1} << 20}) {
    QCOMPARE(AllForward(store, search, budget), starts);
    QCOMPARE(AllBackward(store, search, budget), starts);
    QCOMPARE(CountAll(store, search, budget), count);
  }
}

// A long log in many pieces: every match the store's text holds is found,
// wherever its chunks split it.
void TestLogSearch::matchesAcrossChunks() {
  LogStore store;
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    // Piece i is i % 37 'x's, and every 101st piece ends in NEEDLE, so piece 0 is the bare word.
    std::string piece = std::string(static_cast<std::size_t>(i % 37), 'x');
    if (i % 101 == 0) piece += "NEEDLE";
    store.Insert(store.Size(), piece, 0);
    text += piece;
  }
  std::vector<LogPos> expected;
  // The reference steps forward one byte past each hit in the plain string, the same rule the
  // forward helper uses.
  for (std::size_t at = text.find("NEEDLE"); at != std::string::npos; at = text.find("NEEDLE", at + 1)) {
    expected.push_back(static_cast<LogPos>(at));
  }
  QVERIFY(expected.size() > 100);
  const LogSearch search("NEEDLE");
  // Odd and large budgets cut the steps at many different places relative to the chunks.
  for (const LogPos budget : {LogPos{4093}, LogPos{65536}}) {
    QCOMPARE(AllForward(store, search, budget), expected);
    QCOMPARE(AllBackward(store, search, budget), expected);
    QCOMPARE(CountAll(store, search, budget), static_cast<long long>(expected.size()));
  }
}

// Each step reads the store as it is: a match that arrives after the search
// began is found when the search gets there.
void TestLogSearch::textAddedBetweenStepsIsSearched() {
  LogStore store;
  // 1000 bytes of 0x01 show as 3000 bytes of "01 " groups.
  store.AppendHex(std::string(1000, '\x01'), 0);
  const LogSearch search("0A 0B");
  // A budget of 100 covers only the start, so the first step finds nothing and is not done.
  LogSearch::Step step = search.Forward(store, 0, store.Size(), 100);
  QVERIFY(!step.found);
  QVERIFY(!step.done);
  store.AppendHex("\x0A\x0B", 0);
  LogPos at = step.next;
  while (!step.found && !step.done) {
    // Each step re-reads Size(), so the groups appended after the search began are searched too.
    step = search.Forward(store, at, store.Size(), 100);
    at = step.next;
  }
  // The new groups start right after the first 3000 bytes.
  QCOMPARE(step.found, std::optional<LogPos>(3000));
}

Q_DECLARE_METATYPE(FindRun::Direction)
Q_DECLARE_METATYPE(FindRun::State)

void TestLogSearch::findGoesRoundTheEndOnce_data() {
  QTest::addColumn<std::string>("log");
  QTest::addColumn<FindRun::Direction>("direction");
  QTest::addColumn<LogPos>("from");
  QTest::addColumn<FindRun::State>("state");
  QTest::addColumn<LogPos>("match");
  const auto fwd = FindRun::Direction::kForward;
  const auto back = FindRun::Direction::kBackward;
  const auto found = FindRun::State::kFound;
  const auto wrapped = FindRun::State::kFoundWrapped;
  const auto none = FindRun::State::kNotFound;
  const std::string three = "ab ab ab";  // matches at 0, 3, 6
  QTest::addRow("forward: a match at the start counts") << three << fwd << LogPos{0} << found << LogPos{0};
  QTest::addRow("forward: the next one") << three << fwd << LogPos{1} << found << LogPos{3};
  // From 7, no match starts at or after it, so the search goes round and finds 0, which is
  // reported as wrapped.
  QTest::addRow("forward: past the last, round to the first") << three << fwd << LogPos{7} << wrapped << LogPos{0};
  QTest::addRow("forward: from the end") << three << fwd << LogPos{8} << wrapped << LogPos{0};
  // Backward from 3 finds the match before it at 0, and not the one at 3.
  QTest::addRow("backward: the one before") << three << back << LogPos{3} << found << LogPos{0};
  QTest::addRow("backward: before the first, round to the last") << three << back << LogPos{0} << wrapped << LogPos{6};
  QTest::addRow("forward: the only match is behind") << std::string("xxxab") << fwd << LogPos{4} << wrapped
                                                     << LogPos{3};
  // Backward from the only match goes round the whole log and comes back to it, reported as
  // wrapped.
  QTest::addRow("backward: the only match is the current one") << std::string("xxxab") << back << LogPos{3}
                                                               << wrapped << LogPos{3};
  QTest::addRow("not there, either way") << three << fwd << LogPos{4} << none << LogPos{-1};
}

void TestLogSearch::findGoesRoundTheEndOnce() {
  QFETCH(std::string, log);
  QFETCH(FindRun::Direction, direction);
  QFETCH(LogPos, from);
  QFETCH(FindRun::State, state);
  QFETCH(LogPos, match);
  LogStore store;
  store.Insert(0, log, 0);
  // The not-found row searches for "ba", which "ab ab ab" does not hold.
  const LogSearch search(state == FindRun::State::kNotFound ? "ba" : "ab");
  for (const LogPos budget : {LogPos{1}, LogPos{1} << 20}) {
    FindRun run(search, direction, from);
    int steps = 0;
    while (run.Step(store, budget) == FindRun::State::kRunning) QVERIFY(++steps < 1000);
    QCOMPARE(run.Current(), state);
    if (state != FindRun::State::kNotFound) QCOMPARE(run.Match(), match);
  }
}

// The count goes on as text arrives, a match whose halves arrive apart
// included, and starts again when the log is cleared.
void TestLogSearch::countFollowsTheGrowingLog() {
  LogStore store;
  const LogSearch search("01 02");
  CountRun count(search);
  auto count_all = [&] {
    // Steps with a budget of 7 until Step returns true, giving up after 10000 steps, then asks
    // whether the count covers the store.
    for (int steps = 0; !count.Step(store, 7); ++steps) {
      if (steps > 10000) return false;
    }
    return count.Done(store);
  };
  // "01 02 03 01 " holds one match at 0.
  store.AppendHex("\x01\x02\x03\x01", 0);
  QVERIFY(count_all());
  QCOMPARE(count.Matches(), 1LL);
  // The text is now "01 02 03 01 02 01 02 ", with matches at 0, 9 and 15; the one at 9 starts in
  // the first batch and ends in the second.
  store.AppendHex("\x02\x01\x02", 0);
  // Right after the append, the count no longer covers the whole store.
  QVERIFY(!count.Done(store));
  QVERIFY(count_all());
  QCOMPARE(count.Matches(), 3LL);
  // After Clear the count starts over, so one new match gives 1 and not 4.
  store.Clear();
  store.AppendHex("\x01\x02", 0);
  QVERIFY(count_all());
  QCOMPARE(count.Matches(), 1LL);
}

QTEST_APPLESS_MAIN(TestLogSearch)
#include "tst_log_search.moc"
