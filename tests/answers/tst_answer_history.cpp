/*
 * Tests AnswerHistory by feeding it ModuleAnswer values built by Answer and reading back the
 * ModuleRecord that Find returns for a module. The tests check that each module's kept history is
 * trimmed to the set span while its poll count keeps every Add. They check that the counts per
 * state are kept and that Add returns true only for the good answer. They also check that
 * ForEachInTimeOrder walks entries of several modules in the order they were added.
 */
#include <QtTest>

#include <string>
#include <vector>

#include "answers/answer_history.h"

using quorvel::AnswerState;
using quorvel::ModuleAnswer;
using quorvel::ModuleId;
using quorvel::ModuleKind;

namespace {

// Every answer is for module A `module`. A timeout gets response time -1 and every other state
// gets 8 ms, so only the state and registers vary between cases.
ModuleAnswer Answer(int module, std::int64_t ms, AnswerState state = AnswerState::kGood,
                    std::vector<std::uint16_t> registers = {1, 2}) {
  ModuleAnswer answer;
  answer.module = {ModuleKind::kA, module};
  answer.sent_ms = ms;
  answer.check.state = state;
  answer.check.registers = std::move(registers);
  answer.response_ms = state == AnswerState::kTimeout ? -1 : 8;
  return answer;
}

}  // namespace

class TestAnswerHistory : public QObject {
  Q_OBJECT

 private slots:
  void keepsOnlyTheSpan_data();
  void keepsOnlyTheSpan();
  void countsEachState();
  void exportsInPollOrder();
};

// `kept` counts both ends of the span: 600 s of answers one second apart is 600 intervals, so 601
// entries. For 60 s at 500 ms, it is 121.
void TestAnswerHistory::keepsOnlyTheSpan_data() {
  QTest::addColumn<int>("span_s");
  QTest::addColumn<int>("every_ms");
  QTest::addColumn<int>("hours");
  QTest::addColumn<int>("kept");
  QTest::addRow("an hour, every second") << 600 << 1000 << 1 << 601;
  QTest::addRow("a day, every second: no more than an hour") << 600 << 1000 << 24 << 601;
  QTest::addRow("a minute's span") << 60 << 500 << 1 << 121;
}

void TestAnswerHistory::keepsOnlyTheSpan() {
  QFETCH(int, span_s);
  QFETCH(int, every_ms);
  QFETCH(int, hours);
  QFETCH(int, kept);
  quorvel::AnswerHistory history;
  history.SetSpanSeconds(span_s);
  // One hour is 3 600 000 ms, so the loop adds answers from 0 through `end` inclusive.
  const std::int64_t end = std::int64_t{hours} * 3600 * 1000;
  for (std::int64_t ms = 0; ms <= end; ms += every_ms) history.Add(Answer(7, ms));
  const quorvel::ModuleRecord* record = history.Find({ModuleKind::kA, 7});
  QVERIFY(record != nullptr);
  QCOMPARE(record->history.size(), std::size_t(kept));
  QCOMPARE(record->history.back().time_ms, end);
  // polls counts every Add, trimmed or not: one hour every 1000 ms gives 3 600 000 / 1000 + 1 =
  // 3601, while the history keeps 601.
  QCOMPARE(record->polls, end / every_ms + 1);
}

void TestAnswerHistory::countsEachState() {
  quorvel::AnswerHistory history;
  QVERIFY(history.Add(Answer(1, 0)));
  // Every state other than kGood makes Add return false. The empty register lists leave
  // MaxRegisters at the two registers of the good answer.
  QVERIFY(!history.Add(Answer(1, 100, AnswerState::kTimeout, {})));
  QVERIFY(!history.Add(Answer(1, 200, AnswerState::kCrcError, {})));
  QVERIFY(!history.Add(Answer(1, 300, AnswerState::kTimeout, {})));
  const quorvel::ModuleRecord& record = *history.Find({ModuleKind::kA, 1});
  QCOMPARE(record.polls, 4);
  QCOMPARE(record.by_state[int(AnswerState::kGood)], 1);
  QCOMPARE(record.by_state[int(AnswerState::kTimeout)], 2);
  QCOMPARE(record.by_state[int(AnswerState::kCrcError)], 1);
  QCOMPARE(record.last.check.state, AnswerState::kTimeout);
  QCOMPARE(history.MaxRegisters(), std::size_t(2));
}

void TestAnswerHistory::exportsInPollOrder() {
  quorvel::AnswerHistory history;
  history.Add(Answer(2, 10));
  history.Add(Answer(1, 20));
  history.Add(Answer(2, 30));
  history.Add(Answer(1, 40));
  QStringList order;
  history.ForEachInTimeOrder([&](ModuleId module, const quorvel::HistoryEntry& entry) {
    order << QStringLiteral("%1@%2").arg(module.number).arg(entry.time_ms);
  });
  // Modules 2 and 1 interleave by time, so the walk is not grouped by module.
  QCOMPARE(order, (QStringList{"2@10", "1@20", "2@30", "1@40"}));
}

QTEST_APPLESS_MAIN(TestAnswerHistory)
#include "tst_answer_history.moc"
