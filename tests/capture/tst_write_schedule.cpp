/*
 * Checks WriteSchedule's deadlines by replaying a short event script, then asking at one instant
 * whether a write, a sync or a look at the path is due, and when the earliest deadline falls. The
 * rows show a write due 100 ms after the first bytes queued since the last take. They show a sync
 * due a second after the previous one once something was written, and a look at the path every
 * second. Times are milliseconds from a zero point, so scripts and expected values read as plain
 * numbers.
 */
#include <QtTest>
#include <chrono>

#include "capture/write_schedule.h"

using quorvel::WriteSchedule;

namespace {

// Maps a millisecond count onto the schedule's clock, counted from its default-constructed zero
// point.
WriteSchedule::Time At(qint64 ms) { return WriteSchedule::Time{} + std::chrono::milliseconds(ms); }

// Replays `events`, separated by spaces, on a schedule started at 0 ms:
// "q@N" bytes queued at N ms, "t" taken, "w" written, "s@N" synced at N ms,
// "c@N" the path looked at at N ms.
WriteSchedule Replay(const QString& events) {
  WriteSchedule schedule(At(0));
  for (const QString& event : events.split(u' ', Qt::SkipEmptyParts)) {
    // An event with no '@' gives an empty section, which toLongLong reads as 0; those events
    // ignore the time anyway.
    const qint64 ms = event.section(u'@', 1).toLongLong();
    switch (event.at(0).toLatin1()) {
      case 'q': schedule.Queued(At(ms)); break;
      case 't': schedule.Taken(); break;
      case 'w': schedule.Written(); break;
      case 's': schedule.Synced(At(ms)); break;
      case 'c': schedule.Checked(At(ms)); break;
      // A mistyped script stops the run rather than quietly dropping an event.
      default: qFatal("unknown event");
    }
  }
  return schedule;
}

}  // namespace

class TestWriteSchedule : public QObject {
  Q_OBJECT

 private slots:
  void due_data();
  void due();
};

void TestWriteSchedule::due_data() {
  QTest::addColumn<QString>("events");
  QTest::addColumn<qint64>("now");
  QTest::addColumn<bool>("write");
  QTest::addColumn<bool>("sync");
  QTest::addColumn<bool>("check");
  QTest::addColumn<qint64>("next");
  QTest::addRow("idle: the look at the path comes first") << "" << qint64(999) << false << false << false
                                                          << qint64(1000);
  QTest::addRow("idle: the look a second after the last") << "c@1000" << qint64(2000) << false << false << true
                                                          << qint64(2000);
  // The second queue at 290 does not move the deadline, which stays 100 ms after the first: 200 +
  // 100 = 300.
  QTest::addRow("a write 100 ms after the first bytes queued") << "q@200 q@290" << qint64(300) << true << false
                                                               << false << qint64(300);
  QTest::addRow("no write before") << "q@200" << qint64(299) << false << false << false << qint64(300);
  QTest::addRow("taken bytes need no write") << "q@200 t" << qint64(400) << false << false << false
                                             << qint64(1000);
  // The take cleared the earlier deadline, so the bytes queued at 350 are due at 450.
  QTest::addRow("bytes queued after the take wait anew") << "q@200 t q@350" << qint64(400) << false << false
                                                         << false << qint64(450);
  QTest::addRow("no sync within a second of the start") << "q@0 t w" << qint64(999) << false << false << false
                                                        << qint64(1000);
  // The start counts as the last sync and the last look, so at 1000 both the sync and the look at
  // the path are due.
  QTest::addRow("a sync a second after the last") << "q@0 t w" << qint64(1000) << false << true << true
                                                  << qint64(1000);
  QTest::addRow("nothing written since the sync: no sync") << "q@0 t w s@1000 c@1000" << qint64(1900) << false
                                                           << false << false << qint64(2000);
  QTest::addRow("written soon after a sync: waits the second") << "s@1000 c@1000 q@1200 t w" << qint64(1500)
                                                               << false << false << false << qint64(2000);
  // The last sync was at the start, so its deadline of 1000 is long past and the sync is due now.
  // NextDue reports that earliest deadline even though it lies before now.
  QTest::addRow("written after a quiet time: synced at once") << "c@5000 q@5000 t w" << qint64(5100) << false
                                                              << true << false << qint64(1000);
}

void TestWriteSchedule::due() {
  QFETCH(QString, events);
  QFETCH(qint64, now);
  QFETCH(bool, write);
  QFETCH(bool, sync);
  QFETCH(bool, check);
  QFETCH(qint64, next);
  const WriteSchedule schedule = Replay(events);
  QCOMPARE(schedule.WriteDue(At(now)), write);
  QCOMPARE(schedule.SyncDue(At(now)), sync);
  QCOMPARE(schedule.CheckDue(At(now)), check);
  // NextDue takes no time and gives the earliest pending deadline as a point on the clock.
  QCOMPARE(schedule.NextDue(), At(next));
}

QTEST_APPLESS_MAIN(TestWriteSchedule)
#include "tst_write_schedule.moc"
