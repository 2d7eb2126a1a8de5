// Saving to a slow disk. QSaveFile's commit waits for the disk (fdatasync),
// and so does Qt's file dialog when it is destroyed (it writes its state to
// QtProject.conf through QSettings); this test makes every sync take 3 s
// (slow_disk.h) and goes through the real buttons and their real dialogs,
// checking that no sync happens on the window's thread, that the window goes
// on meanwhile with a progress window up, and that the file is whole.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <string>

#include "answers/answer_history.h"
#include "answers/module_data_window.h"
#include "app/main_window.h"
#include "log/log_view.h"
#include "modal_helpers.h"
#include "slow_disk.h"

namespace {

// Answers every file dialog that comes up with `path`, typed into its name
// field as a user would, and counts them.
class FileDialogAnswer {
 public:
  explicit FileDialogAnswer(QString path) : path_(std::move(path)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible() || dialog == answered_) return;
      answered_ = dialog;
      ++answers_;
      dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path_);
      QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
    });
    timer_.start(5);
  }
  // A kept dialog comes up again: it may be answered again.
  void Next() { answered_ = nullptr; }
  int Answers() const { return answers_; }

 private:
  QString path_;
  QTimer timer_;
  QFileDialog* answered_ = nullptr;
  int answers_ = 0;
};

// Runs `click` with the disk slowed, until `done`; whether the event loop
// turned meanwhile and a progress window showed.
struct SlowRun {
  bool events_ran = false;
  bool progress_seen = false;
  qint64 took_ms = 0;
};

SlowRun RunOnSlowDisk(const std::function<void()>& click, const std::function<bool()>& done) {
  SlowRun run;
  bool clicking = false;
  QTimer pulse;
  pulse.callOnTimeout([&] {
    run.events_ran = run.events_ran || clicking;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->objectName() == QStringLiteral("busyProgress") && top->isVisible()) run.progress_seen = true;
    }
  });
  QElapsedTimer clock;
  quorvel::test::SetSyncDelayMs(3000);
  clock.start();
  pulse.start(5);
  QTimer::singleShot(0, [&] {
    clicking = true;
    click();
    clicking = false;
  });
  // The click runs the save; it is over once the file is there and the
  // progress window has gone.
  [&] { QTRY_VERIFY_WITH_TIMEOUT(done() && QApplication::activeModalWidget() == nullptr, 30000); }();
  run.took_ms = clock.elapsed();
  pulse.stop();
  quorvel::test::SetSyncDelayMs(-1);
  return run;
}

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestSlowDiskSave : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { quorvel::test::WatchThisThread(); }
  void logSaveNeverSyncsOnTheWindowsThread();
  void csvExportNeverSyncsOnTheWindowsThread();
};

void TestSlowDiskSave::logSaveNeverSyncsOnTheWindowsThread() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  quorvel::MainWindow w(dir.filePath(QStringLiteral("peizhi.ini")).toStdString());
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  std::string log;
  for (int i = 0; log.size() < 4'000'000; ++i) log += "01 03 10 00 00 25 D1 80 \r\n" + std::to_string(i) + "\r\n";
  w.findChild<quorvel::LogView*>(QStringLiteral("超级编辑框1"))->SetWholeText(log);
  auto* save = w.findChild<QPushButton*>(QStringLiteral("按钮_保存"));
  quorvel::test::MessageBoxCatcher boxes;
  const int syncs_before = quorvel::test::SyncsOnWatchedThread();

  // Twice: the dialog of the first save is the one the second shows.
  for (int round = 0; round < 2; ++round) {
    const QString target = dir.filePath(QStringLiteral("日志%1.txt").arg(round));
    FileDialogAnswer answer(target);
    const int slow_before = quorvel::test::SlowSyncs();
    const SlowRun run = RunOnSlowDisk([&] { QTest::mouseClick(save, Qt::LeftButton); },
                                      [&] { return QFile::exists(target); });
    QCOMPARE(answer.Answers(), 1);
    // The file's own commit waited for the disk, on the writer's thread.
    QVERIFY(quorvel::test::SlowSyncs() > slow_before);
    QVERIFY2(run.took_ms >= 3000, qPrintable(QString::number(run.took_ms)));
    QVERIFY(run.events_ran);
    QVERIFY(run.progress_seen);
    QCOMPARE(quorvel::test::SyncsOnWatchedThread(), syncs_before);
    QVERIFY(FileBytes(target) == QByteArray::fromStdString(log));
  }
  QVERIFY(boxes.Seen().isEmpty());
}

void TestSlowDiskSave::csvExportNeverSyncsOnTheWindowsThread() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  quorvel::AnswerHistory history;
  QWidget main_window;  // what keeps the dialog, as the main window does
  auto* data = new quorvel::ModuleDataWindow(history, &main_window);
  data->show();
  const QString target = dir.filePath(QStringLiteral("answers.csv"));
  FileDialogAnswer answer(target);
  quorvel::test::MessageBoxCatcher boxes;
  const int syncs_before = quorvel::test::SyncsOnWatchedThread();
  const SlowRun run = RunOnSlowDisk(
      [&] { QTest::mouseClick(data->findChild<QPushButton*>(QStringLiteral("按钮_导出CSV")), Qt::LeftButton); },
      [&] { return QFile::exists(target); });
  QCOMPARE(answer.Answers(), 1);
  QVERIFY(run.events_ran);
  QCOMPARE(quorvel::test::SyncsOnWatchedThread(), syncs_before);
  QVERIFY(FileBytes(target).startsWith("\xEF\xBB\xBF"));
  QVERIFY(boxes.Seen().isEmpty());
}

QTEST_MAIN(TestSlowDiskSave)
#include "tst_slow_disk_save.moc"
