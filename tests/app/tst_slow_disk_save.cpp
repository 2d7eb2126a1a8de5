// Saving the log to a slow disk. QSaveFile's commit waits for the disk
// (fdatasync); this test makes that wait 3 s by putting its own fdatasync
// and fsync in front of the C library's (the executable exports them), and
// checks that the window goes on meanwhile, with a progress window up, and
// that the file is whole afterwards.

#include <dlfcn.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "app/main_window.h"
#include "log/log_view.h"
#include "modal_helpers.h"

namespace {

std::atomic<int> sync_delay_ms{0};
std::atomic<int> syncs{0};

void SlowDisk() {
  const int ms = sync_delay_ms.load();
  if (ms <= 0) return;
  ++syncs;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fdatasync(int fd) {
  static const auto real = Next<int (*)(int)>("fdatasync");
  SlowDisk();
  return real(fd);
}

extern "C" int fsync(int fd) {
  static const auto real = Next<int (*)(int)>("fsync");
  SlowDisk();
  return real(fd);
}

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
  sync_delay_ms = 3000;
  clock.start();
  pulse.start(5);
  QTimer::singleShot(0, &w, [&] { QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("按钮_保存")), Qt::LeftButton); });
  // The click runs the save; this returns once it is over.
  QTRY_VERIFY_WITH_TIMEOUT(syncs.load() > 0 && QFile::exists(target), 20000);
  QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() == nullptr, 20000);
  const qint64 took = clock.elapsed();
  pulse.stop();
  sync_delay_ms = 0;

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
