/*
 * Checks FrameThrottle. It turns any number of Request calls into at most one run of its callback
 * per frame of kFrameMs. Depending on FirstRun, the first request runs inside Request itself or
 * once pending events are handled. Requests that come during a frame merge into one later run that
 * sees the state as it is at that point. A throttle that has been destroyed runs nothing more.
 */
#include <QElapsedTimer>
#include <QtTest>
#include <memory>

#include "platform/frame_throttle.h"

using quorvel::FrameThrottle;
using quorvel::kFrameMs;

// Registering FirstRun lets it be a column of the data table.
Q_DECLARE_METATYPE(FrameThrottle::FirstRun)

// What is checked is which runs come and what they see; times only with
// generous margins.
class TestFrameThrottle : public QObject {
  Q_OBJECT

 private slots:
  void firstRequestRuns_data();
  void firstRequestRuns();
  void requestsWithinAFrameRunOnceWithTheLatestState();
  void requestAfterAnIdleFrameRunsAtOnce();
  void requestFromTheCallbackRunsAFrameLater();
  void noRunAfterTheThrottleIsGone();
};

void TestFrameThrottle::firstRequestRuns_data() {
  QTest::addColumn<FrameThrottle::FirstRun>("first_run");
  QTest::addColumn<int>("runs_in_request");
  QTest::addRow("in the request") << FrameThrottle::FirstRun::kInRequest << 1;
  QTest::addRow("after the events") << FrameThrottle::FirstRun::kAfterEvents << 0;
}

void TestFrameThrottle::firstRequestRuns() {
  QFETCH(FrameThrottle::FirstRun, first_run);
  QFETCH(int, runs_in_request);
  int runs = 0;
  FrameThrottle throttle([&] { ++runs; }, first_run);
  throttle.Request();
  QCOMPARE(runs, runs_in_request);
  // In the kAfterEvents row the run comes only while QTRY_COMPARE processes events. The wait that
  // follows shows that one request gives exactly one run.
  QTRY_COMPARE(runs, 1);
  QTest::qWait(4 * kFrameMs);
  QCOMPARE(runs, 1);
}

void TestFrameThrottle::requestsWithinAFrameRunOnceWithTheLatestState() {
  int state = 0;
  std::vector<int> seen;
  QElapsedTimer clock;
  std::vector<qint64> at;
  FrameThrottle throttle([&] {
    seen.push_back(state);
    at.push_back(clock.elapsed());
  });
  clock.start();
  for (int i = 1; i <= 100; ++i) {
    state = i;
    throttle.Request();
  }
  QTRY_COMPARE(seen.size(), std::size_t{2});
  QTest::qWait(4 * kFrameMs);
  // The first of the 100 requests runs at once and sees 1. The other 99 merge into one run that
  // sees 100.
  QCOMPARE(seen, (std::vector<int>{1, 100}));
  QVERIFY2(at[1] - at[0] >= kFrameMs / 2, qPrintable(QString::number(at[1] - at[0])));
}

void TestFrameThrottle::requestAfterAnIdleFrameRunsAtOnce() {
  int runs = 0;
  FrameThrottle throttle([&] { ++runs; });
  throttle.Request();
  QTest::qWait(4 * kFrameMs);
  // After a whole idle frame, Request runs the callback at once, with no waiting.
  throttle.Request();
  QCOMPARE(runs, 2);
}

void TestFrameThrottle::requestFromTheCallbackRunsAFrameLater() {
  int runs = 0;
  std::unique_ptr<FrameThrottle> throttle;
  throttle = std::make_unique<FrameThrottle>([&] {
    // A request made inside the callback is not run again from within that call; it waits for a
    // later frame.
    if (++runs == 1) throttle->Request();
  });
  throttle->Request();
  QCOMPARE(runs, 1);
  QTRY_COMPARE(runs, 2);
}

void TestFrameThrottle::noRunAfterTheThrottleIsGone() {
  int runs = 0;
  auto throttle = std::make_unique<FrameThrottle>([&] { ++runs; });
  throttle->Request();
  throttle->Request();
  // Destroying the throttle cancels the run still pending from the second request.
  throttle.reset();
  QTest::qWait(4 * kFrameMs);
  QCOMPARE(runs, 1);
}

QTEST_GUILESS_MAIN(TestFrameThrottle)
#include "tst_frame_throttle.moc"
