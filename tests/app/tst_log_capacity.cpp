// The dialog 日志容量 from the log's menu: the budgets it shows and writes.

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QSpinBox>
#include <QtTest>

#include "app/log_capacity.h"
#include "modal_helpers.h"
#include "platform/gbk_codec.h"
#include "serial_window.h"
#include "settings/settings_store.h"

using quorvel::LogCapacity;
using quorvel::test::SerialWindow;
using quorvel::test::WhenModal;

namespace {

// Reads a budget key from the window's live settings under the log-capacity section. It returns
// "-" when the key is unwritten, matching the "-" values in the data rows.
std::string Budget(SerialWindow& w, const std::string& key) {
  return w.Window().State().Settings.ReadSetting(quorvel::log_capacity::kSection, key, "-");
}

// Writes through a separate SettingsStore aimed at peizhi.ini in the window's folder. The tests
// therefore restart the window before reading the budgets back.
void WriteBudget(SerialWindow& w, const std::string& key, const std::string& value) {
  quorvel::SettingsStore settings;
  settings.SetConfigPath(QDir(w.Folder()).filePath(QStringLiteral("peizhi.ini")).toStdString());
  settings.WriteSetting(quorvel::log_capacity::kSection, key, value);
}

}  // namespace

class TestLogCapacity : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void budgetsComeFromTheSettings_data();
  void budgetsComeFromTheSettings();
  void theDialogWritesOnlyWhatTheUserChanged_data();
  void theDialogWritesOnlyWhatTheUserChanged();

 private:
  QTemporaryDir cache_;
};

// Runs once before all tests, so SpillFolder resolves to quorvel under the temporary cache
// directory (checked in budgetsComeFromTheSettings) and no files leave it.
void TestLogCapacity::initTestCase() { qputenv("XDG_CACHE_HOME", QFile::encodeName(cache_.path())); }

void TestLogCapacity::budgetsComeFromTheSettings_data() {
  QTest::addColumn<QString>("memory");
  QTest::addColumn<QString>("disk");
  QTest::addColumn<int>("memory_mb");
  QTest::addColumn<int>("disk_mb");  // -1: the default, a quarter of the free space, at most 20480
  QTest::addRow("none: the defaults") << QString() << QString() << 512 << -1;
  QTest::addRow("both set") << "1024" << "300" << 1024 << 300;
  // The empty disk string is never written, so the disk budget keeps its default. The memory value
  // of 10 is raised to the floor of 64.
  QTest::addRow("under 64 is 64") << "10" << "" << 64 << -1;
}

void TestLogCapacity::budgetsComeFromTheSettings() {
  QFETCH(QString, memory);
  QFETCH(QString, disk);
  QFETCH(int, memory_mb);
  QFETCH(int, disk_mb);
  SerialWindow w;
  QVERIFY(w.IsValid());
  if (!memory.isEmpty()) WriteBudget(w, quorvel::log_capacity::kMemoryMb, memory.toStdString());
  if (!disk.isEmpty()) WriteBudget(w, quorvel::log_capacity::kDiskMb, disk.toStdString());
  w.Restart();
  auto* capacity = w.Window().findChild<LogCapacity*>(QStringLiteral("logCapacity"));
  QVERIFY(capacity);
  QCOMPARE(capacity->MemoryMb(), memory_mb);
  // The default disk budget depends on the free space, so only its range of 1 to 20480 is checked.
  if (disk_mb >= 0) {
    QCOMPARE(capacity->DiskMb(), disk_mb);
  } else {
    QVERIFY(capacity->DiskMb() >= 1 && capacity->DiskMb() <= 20480);
  }
  QCOMPARE(LogCapacity::SpillFolder(), QDir(cache_.path()).filePath(QStringLiteral("quorvel")));
}

void TestLogCapacity::theDialogWritesOnlyWhatTheUserChanged_data() {
  QTest::addColumn<int>("memory");  // set in the dialog; 0: left as shown
  QTest::addColumn<int>("disk");
  QTest::addColumn<bool>("accept");
  QTest::addColumn<QString>("memory_written");  // "-": not written
  QTest::addColumn<QString>("disk_written");
  QTest::addRow("memory changed") << 128 << 0 << true << "128" << "-";
  QTest::addRow("disk changed") << 0 << 700 << true << "-" << "700";
  QTest::addRow("nothing changed") << 0 << 0 << true << "-" << "-";
  // Both spin boxes are changed before rejecting; nothing may be written, so a cancel discards the
  // edits.
  QTest::addRow("cancelled") << 256 << 900 << false << "-" << "-";
}

void TestLogCapacity::theDialogWritesOnlyWhatTheUserChanged() {
  QFETCH(int, memory);
  QFETCH(int, disk);
  QFETCH(bool, accept);
  QFETCH(QString, memory_written);
  QFETCH(QString, disk_written);
  SerialWindow w;
  QVERIFY(w.IsValid());
  auto* action = w.Find<QAction>("动作_日志容量");
  QVERIFY(action);
  QCOMPARE(action->parent(), &w.Window());
  QString title;
  QStringList figures;
  // Runs on the dialog the action opens. It records the dialog's object name and the five figure
  // labels, with "?" for a label that is not found. It then sets only the spin boxes whose row
  // value is non-zero, and accepts or rejects.
  WhenModal answer([&](QWidget* modal) {
    auto* dialog = qobject_cast<QDialog*>(modal);
    title = modal->objectName();
    for (const char* name : {"已接收", "日志大小", "内存中", "已压缩", "磁盘上"}) {
      auto* label = modal->findChild<QLabel*>(QString::fromUtf8(name));
      figures << (label ? label->text() : QStringLiteral("?"));
    }
    auto* memory_box = modal->findChild<QSpinBox*>(QStringLiteral("内存上限MB"));
    auto* disk_box = modal->findChild<QSpinBox*>(QStringLiteral("磁盘上限MB"));
    if (memory > 0) memory_box->setValue(memory);
    if (disk > 0) disk_box->setValue(disk);
    if (accept) {
      dialog->accept();
    } else {
      dialog->reject();
    }
  });
  action->trigger();
  QCOMPARE(title, QStringLiteral("日志容量"));
  QCOMPARE(figures.size(), 5);
  // With nothing received yet, the first figure reads "0 字节".
  QCOMPARE(figures.first(), QStringLiteral("0 字节"));
  QVERIFY(!figures.contains(QStringLiteral("?")));
  // Comparing against "-" shows that an accepted dialog writes only the values the user changed.
  QCOMPARE(QString::fromStdString(Budget(w, quorvel::log_capacity::kMemoryMb)), memory_written);
  QCOMPARE(QString::fromStdString(Budget(w, quorvel::log_capacity::kDiskMb)), disk_written);
  auto* capacity = w.Window().findChild<LogCapacity*>(QStringLiteral("logCapacity"));
  // An accepted change also reaches the live LogCapacity without a restart.
  if (accept && memory > 0) QCOMPARE(capacity->MemoryMb(), memory);
  if (accept && disk > 0) QCOMPARE(capacity->DiskMb(), disk);
}

QTEST_MAIN(TestLogCapacity)
#include "tst_log_capacity.moc"
