// Saving the log to a slow disk. QSaveFile's commit waits for the disk
// (fdatasync); this test makes that wait 3 s (slow_disk.h), and
// checks that the window goes on meanwhile, with a progress window up, and
// that the file is whole afterwards.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <string>

#include "app/main_window.h"
#include "log/log_view.h"
#include "modal_helpers.h"
#include "slow_disk.h"

namespace {

}  // namespace

class TestSlowDiskSave : public QObject {
  Q_OBJECT

 private slots:
  void windowGoesOnWhileTheDiskCatchesUp();
};

void TestSlowDiskSave::windowGoesOnWhileTheDiskCatchesUp() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  quorvel::MainWindow w(dir.filePath(QStringLiteral("peizhi.ini")).toStdString());
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  std::string log;
  for (int i = 0; log.size() < 4'000'000; ++i) log += "01 03 10 00 00 25 D1 80 \r\n" + std::to_string(i) + "\r\n";
  w.findChild<quorvel::LogView*>(QStringLiteral("超级编辑框1"))->SetWholeText(log);
  const QString target = dir.filePath(QStringLiteral("日志.txt"));
  w.SetSavePathChooser([&](QWidget*) { return target; });

  // The event loop's pulse: the longest time between two turns of a 5 ms timer.
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 longest_gap = 0;
  bool progress_seen = false;
  QTimer pulse;
  pulse.callOnTimeout([&] {
    const qint64 now = clock.elapsed();
    longest_gap = std::max(longest_gap, now - last);
    last = now;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->objectName() == QStringLiteral("busyProgress") && top->isVisible()) progress_seen = true;
    }
  });
  quorvel::test::MessageBoxCatcher boxes;
  quorvel::test::SetSyncDelayMs(3000);
  clock.start();
  pulse.start(5);
  QTimer::singleShot(0, &w, [&] { QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("按钮_保存")), Qt::LeftButton); });
  // The click runs the save; this returns once it is over.
  QTRY_VERIFY_WITH_TIMEOUT(quorvel::test::SlowSyncs() > 0 && QFile::exists(target), 20000);
  QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() == nullptr, 20000);
  const qint64 took = clock.elapsed();
  pulse.stop();
  quorvel::test::SetSyncDelayMs(-1);

  QVERIFY2(took >= 3000, qPrintable(QString::number(took)));
  QVERIFY2(longest_gap < 300, qPrintable(QStringLiteral("longest gap %1 ms").arg(longest_gap)));
  QVERIFY(progress_seen);
  QVERIFY(boxes.Seen().isEmpty());
  QFile saved(target);
  QVERIFY(saved.open(QIODevice::ReadOnly));
  QCOMPARE(saved.size(), static_cast<qint64>(log.size()));
  QVERIFY(saved.readAll() == QByteArray::fromStdString(log));
}

QTEST_MAIN(TestSlowDiskSave)
#include "tst_slow_disk_save.moc"
