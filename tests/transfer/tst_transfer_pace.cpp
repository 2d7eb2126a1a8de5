// The line's window and the progress figures, on a clock of the test's own.

#include <QtTest>
#include <algorithm>
#include <utility>
#include <vector>

#include "transfer/line_window.h"
#include "transfer/progress_meter.h"

using namespace quorvel;

using Samples = std::vector<std::pair<qint64, quint64>>;  // (ms, bytes)
Q_DECLARE_METATYPE(Samples)

class TestTransferPace : public QObject {
  Q_OBJECT

 private slots:
  void windowFollowsTheLine_data();
  void windowFollowsTheLine();
  void rateAndTimeLeft_data();
  void rateAndTimeLeft();
};

void TestTransferPace::windowFollowsTheLine_data() {
  QTest::addColumn<double>("bytes_per_ms");  // what the line sends
  QTest::addColumn<int>("look_ms");          // how often the window is asked
  QTest::addColumn<qulonglong>("window");    // the window it settles at
  QTest::addRow("115200 baud: the least window") << 11.52 << 5 << qulonglong(LineWindow::kMinBytes);
  QTest::addRow("1 MB/s: 50 ms of it") << 1000.0 << 5 << 50000ULL;
  QTest::addRow("10 MB/s, looked at every 16 ms") << 10000.0 << 16 << 500000ULL;
  QTest::addRow("100 MB/s: the most") << 100000.0 << 5 << qulonglong(LineWindow::kMaxBytes);
}

void TestTransferPace::windowFollowsTheLine() {
  QFETCH(double, bytes_per_ms);
  QFETCH(int, look_ms);
  QFETCH(qulonglong, window);
  LineWindow line_window;
  std::uint64_t handed = 0;
  double sent = 0;
  int dry_looks = 0;  // looks after the first second that found the line idle
  for (std::int64_t now = 0; now <= 3000; now += look_ms) {
    const auto queued = static_cast<std::uint64_t>(static_cast<double>(handed) - sent);
    if (now > 1000 && queued == 0) ++dry_looks;
    handed += line_window.Room(handed, queued, now);
    // The line sends until the next look, as much as is queued.
    sent = std::min(static_cast<double>(handed), sent + bytes_per_ms * look_ms);
  }
  QCOMPARE(dry_looks, 0);
  // The measure over a span rounds; within 2 % of the line's rate.
  QVERIFY2(line_window.Size() >= window * 98 / 100 && line_window.Size() <= window * 102 / 100,
           qPrintable(QStringLiteral("window %1").arg(line_window.Size())));
}

void TestTransferPace::rateAndTimeLeft_data() {
  QTest::addColumn<Samples>("samples");
  QTest::addColumn<quint64>("total");
  QTest::addColumn<double>("rate");
  QTest::addColumn<qint64>("ms_left");
  QTest::addRow("steady") << Samples{{0, 0}, {1000, 11520}} << quint64(23040) << 11520.0 << qint64(1000);
  QTest::addRow("the rate of the last seconds")
      << Samples{{0, 0}, {1000, 50000}, {5000, 50000}, {6000, 60000}} << quint64(80000) << 2000.0 << qint64(10000);
  QTest::addRow("no time yet") << Samples{{0, 0}} << quint64(100) << 0.0 << qint64(-1);
  QTest::addRow("no total") << Samples{{0, 0}, {500, 100}} << quint64(0) << 200.0 << qint64(-1);
  QTest::addRow("a stall") << Samples{{0, 0}, {1000, 0}} << quint64(100) << 0.0 << qint64(-1);
  QTest::addRow("a lower count starts again")
      << Samples{{0, 0}, {1000, 5000}, {2000, 100}, {3000, 1100}} << quint64(2100) << 1000.0 << qint64(1000);
  QTest::addRow("all there") << Samples{{0, 0}, {1000, 100}} << quint64(100) << 100.0 << qint64(0);
}

void TestTransferPace::rateAndTimeLeft() {
  QFETCH(Samples, samples);
  QFETCH(quint64, total);
  QFETCH(double, rate);
  QFETCH(qint64, ms_left);
  ProgressMeter meter;
  meter.Restart(samples.front().first);
  for (const auto& [ms, bytes] : samples) meter.Update(bytes, ms);
  QCOMPARE(meter.BytesPerSecond(), rate);
  QCOMPARE(meter.MsLeft(total), ms_left);
}

QTEST_APPLESS_MAIN(TestTransferPace)
#include "tst_transfer_pace.moc"
