// Saving a big log to a slow disk, on a shown main window: whether the
// window goes on painting while the file is written and synced, and whether
// a progress window is up meanwhile.
//
// The log gets N megabytes of text lines with LogView::SetWholeText; the save
// is a click on 按钮_保存 with a path chooser that answers a temporary path.
// While the save runs, every sync first sleeps QUORVEL_BENCH_SYNC_MS
// (default 3000; slow_disk.h): a disk that takes that long to take the file.
// QUORVEL_BENCH_SAVE_DIR, when set, is where the file goes (a really slow
// disk's folder; set QUORVEL_BENCH_SYNC_MS=0 there).
//
// A 5 ms timer runs beside the save; the figures: the save's time until the
// file is there whole and no progress window is up, the click's own time,
// the timer's longest gap (and when it ended) and 99th percentile, when a
// visible QProgressDialog was first and last seen at a tick, and the syncs.
//
// Run on demand: bench_slow_save [megabytes, default 300]
// (QT_QPA_PLATFORM=offscreen is used when no platform is set.)

#include <malloc.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_support.h"
#include "slow_disk.h"
#include "app/main_window.h"
#include "log/log_view.h"

namespace {

using quorvel::bench::Gaps;

// Lines as a device might send them, numbered so that none repeats.
std::string LogText(std::size_t size) {
  std::string text;
  text.reserve(size + 64);
  for (int i = 0; text.size() < size; ++i) {
    text += "01 03 10 00 00 25 D1 80 \r\n";
    text += std::to_string(i);
    text += "\r\n";
  }
  text.resize(size);
  return text;
}

bool ProgressShown() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (qobject_cast<QProgressDialog*>(top) != nullptr && top->isVisible()) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 300;
  const auto size = static_cast<std::size_t>(megabytes * 1e6);
  bool delay_given = false;
  const int delay_given_ms = qEnvironmentVariableIntValue("QUORVEL_BENCH_SYNC_MS", &delay_given);
  const int sync_delay_ms = delay_given ? delay_given_ms : 3000;
  const QString save_dir_given = qEnvironmentVariable("QUORVEL_BENCH_SAVE_DIR");

  quorvel::bench::PrintMachineNoise(2);
  QTemporaryDir dir;
  quorvel::MainWindow window(dir.filePath(QStringLiteral("peizhi.ini")).toStdString());
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) std::fprintf(stderr, "the window was not exposed\n");
  auto* log = window.findChild<quorvel::LogView*>(QStringLiteral("超级编辑框1"));
  {
    const std::string text = LogText(size);
    log->SetWholeText(text);
  }
  malloc_trim(0);
  quorvel::bench::TimeAction({log->viewport()}, [] {});

  QTemporaryDir save_dir(save_dir_given.isEmpty() ? QDir::tempPath() + QStringLiteral("/quorvel-bench-XXXXXX")
                                                  : save_dir_given + QStringLiteral("/quorvel-bench-XXXXXX"));
  const QString target = save_dir.filePath(QStringLiteral("日志.txt"));
  window.SetSavePathChooser([&](QWidget*) { return target; });
  std::printf("saving a log of %zu bytes to %s, each sync %d ms slower\n", size,
              qPrintable(QFileInfo(save_dir.path()).absolutePath()), sync_delay_ms);
  std::fflush(stdout);

  Gaps gaps;
  QElapsedTimer clock;
  QElapsedTimer since_tick;
  double worst_gap = 0;
  double click_returned_ms = -1;
  double progress_first_ms = -1;
  double progress_last_ms = -1;
  double done_ms = -1;
  int boxes = 0;
  QString box_text;
  QEventLoop loop;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const double gap = static_cast<double>(since_tick.nsecsElapsed()) / 1e6;
    if (gap > worst_gap) {
      worst_gap = gap;
      gaps.worst_ends_ms = now;
    }
    gaps.ms.push_back(gap);
    since_tick.restart();
    const bool progress = ProgressShown();
    if (progress) {
      if (progress_first_ms < 0) progress_first_ms = now;
      progress_last_ms = now;
    }
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box != nullptr && box->isVisible()) {
      ++boxes;
      box_text = box->text();
      box->accept();
    }
    if (click_returned_ms >= 0 && done_ms < 0 && !progress && QApplication::activeModalWidget() == nullptr &&
        QFileInfo(target).size() == static_cast<qint64>(size)) {
      done_ms = now;
      loop.quit();
    }
    if (now > 600000) loop.quit();
  });
  auto* save_button = window.findChild<QPushButton*>(QStringLiteral("按钮_保存"));
  QTimer::singleShot(0, &loop, [&] {
    quorvel::test::SetSyncDelayMs(sync_delay_ms);
    clock.start();
    since_tick.start();
    ticker.start(5);
    QTest::mouseClick(save_button, Qt::LeftButton);
    click_returned_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  });
  loop.exec();
  quorvel::test::SetSyncDelayMs(-1);

  const double p99 = gaps.Percentile(99);
  if (done_ms >= 0) {
    std::printf("  %-24s %.1f ms until the file was whole and no progress window up\n", "save", done_ms);
  } else {
    std::printf("  %-24s NOT DONE after 600 s (file %lld bytes)\n", "save",
                static_cast<long long>(QFileInfo(target).size()));
  }
  std::printf("  %-24s %.1f ms\n", "click returned after", click_returned_ms);
  std::printf("  %-24s worst %.1f ms (ending at %.0f ms), 99th percentile %.1f ms, %zu ticks\n", "5 ms timer gaps",
              gaps.Worst(), gaps.worst_ends_ms, p99, gaps.ms.size());
  if (progress_first_ms >= 0) {
    std::printf("  %-24s first seen at %.1f ms, last at %.1f ms\n", "progress window", progress_first_ms,
                progress_last_ms);
  } else {
    std::printf("  %-24s never seen\n", "progress window");
  }
  std::printf("  %-24s %d\n", "syncs", quorvel::test::SlowSyncs());
  if (boxes > 0) std::printf("  %-24s %d, \"%s\"\n", "message boxes", boxes, box_text.toUtf8().constData());
  std::fflush(stdout);
  return 0;
}
