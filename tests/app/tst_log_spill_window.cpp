// The main window keeping a long flood in bounded memory: 400 MB received in
// hexadecimal display with [日志] 内存上限MB=64, through a pseudo-terminal:
// the memory stays within the budget, the log reads as without one, and a
// clear gives the memory back.

#include <unistd.h>

#include <QAction>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <thread>

#include "app/log_capacity.h"
#include "engine/hex_frame.h"
#include "platform/gbk_codec.h"
#include "serial_window.h"
#include "settings/settings_store.h"

using quorvel::LogView;
using quorvel::test::SerialWindow;

namespace {

// Built with AddressSanitizer the program is many times slower and bigger:
// the flood is smaller there, and its memory is not bounded.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
constexpr std::size_t kTotal = std::size_t{kSanitized ? 48 : 400} << 20;
constexpr std::size_t kPiece = std::size_t{1} << 20;
// What the device says first, found nowhere else in the stream.
const std::string kFirst = "\xDE\xAD\xBE\xEF\x5A\xA5\x00\xFF";

// Piece `n` of the stream: Modbus answers with registers that change
// slowly, and every fourth a few bytes of noise: a fifth of the stream
// does not compress, so the compressed part passes 64 MB and spills.
std::string Piece(std::size_t n) {
  std::string out;
  out.reserve(kPiece + 64);
  if (n == 0) out = kFirst;
  std::uint32_t noise = static_cast<std::uint32_t>(n) * 2654435761u + 1;
  for (std::uint32_t i = static_cast<std::uint32_t>(n) << 16; out.size() < kPiece; ++i) {
    const char frame[] = {0x01, 0x03, 0x04, static_cast<char>(i >> 12), static_cast<char>(i >> 4), 0x00,
                          static_cast<char>(i % 7), static_cast<char>(i * 31), static_cast<char>(i >> 3)};
    out.append(frame, sizeof(frame));
    if (i % 4 == 0) {
      for (int k = 0; k < 8; ++k) {
        noise = noise * 1103515245u + 12345u;
        out.push_back(static_cast<char>(0x10 + (noise >> 24) % 0xE0));  // never DE AD ...
      }
    }
  }
  out.resize(kPiece);
  return out;
}

long long RssBytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
  }
  return 0;
}

}  // namespace

class TestLogSpillWindow : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void aFloodStaysInItsBudgetAndReadsAsWithout();

 private:
  QTemporaryDir cache_;
};

void TestLogSpillWindow::initTestCase() {
  // The spill file goes to a cache folder of the test's own.
  qputenv("XDG_CACHE_HOME", QFile::encodeName(cache_.path()));
}

void TestLogSpillWindow::aFloodStaysInItsBudgetAndReadsAsWithout() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  {
    quorvel::SettingsStore settings;
    settings.SetConfigPath(QDir(w.Folder()).filePath(QStringLiteral("peizhi.ini")).toStdString());
    settings.WriteSetting(quorvel::log_capacity::kSection, quorvel::log_capacity::kMemoryMb, "64");
  }
  w.Restart();
  w.Window().show();
  QVERIFY(QTest::qWaitForWindowExposed(&w.Window()));
  auto* log = w.Find<LogView>("超级编辑框1");
  w.Find<QPushButton>("按钮_打开串口")->click();
  QVERIFY(w.Window().Port().PortIsOpen());
  QTest::qWait(200);
  const long long program = RssBytes();

  std::atomic<bool> failed{false};
  std::thread device([&] {
    for (std::size_t n = 0; n < kTotal / kPiece && !failed; ++n) {
      if (!w.Device().WriteMaster(Piece(n))) failed = true;
    }
  });
  // The event loop runs freely meanwhile: a wait that sleeps between looks
  // would hold the reads back.
  long long peak = 0;
  QEventLoop loop;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    peak = std::max(peak, RssBytes());
    if (failed || w.Window().State().Counters.RxCount() >= static_cast<std::int64_t>(kTotal)) loop.quit();
  });
  look.start(20);
  loop.exec();
  const bool all = w.Window().State().Counters.RxCount() >= static_cast<std::int64_t>(kTotal);
  device.join();
  QVERIFY(!failed);
  QVERIFY(all);
  const LogView::Holding holding = log->Holds();
  QCOMPARE(holding.text, static_cast<qint64>(3 * kTotal));
  if (!kSanitized) {
    QVERIFY2(holding.on_disk > 0, "nothing went to disk");
    constexpr long long kSlack = 96 << 20;
    QVERIFY2(peak < program + (64 << 20) + kSlack,
             qPrintable(QStringLiteral("peak %1 MB, program %2 MB").arg(peak >> 20).arg(program >> 20)));
  }

  // The top shows the first bytes received.
  log->verticalScrollBar()->setValue(0);
  QTRY_VERIFY(!log->CharacterRect(0).isEmpty());
  log->Select(0, 3 * static_cast<qint64>(kFirst.size()));
  QCOMPARE(log->SelectedText(), quorvel::HexGroups(kFirst));

  // Find reaches them from the end.
  log->Select(3 * static_cast<qint64>(kTotal), 3 * static_cast<qint64>(kTotal));
  QSignalSpy done(log, &LogView::findDone);
  log->SetFindText(quorvel::HexGroups(kFirst.substr(0, 6)));
  log->FindNext();
  QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty(), 120000);
  QCOMPARE(done.first().first().value<LogView::FindOutcome>(), LogView::kFindWrapped);
  QCOMPARE(log->CurrentMatch().first, qint64(0));
  log->EndFind();

  // Saved, it is every byte's "%02X " group, as without a budget.
  const QString path = QDir(w.Folder()).filePath(QStringLiteral("saved.txt"));
  w.Window().SetSavePathChooser([&](QWidget*) { return path; });
  w.Window().LogSave();
  QFile saved(path);
  QVERIFY(saved.open(QIODevice::ReadOnly));
  QCOMPARE(saved.size(), static_cast<qint64>(3 * kTotal));
  for (std::size_t n = 0; n < kTotal / kPiece; ++n) {
    const QByteArray got = saved.read(static_cast<qint64>(3 * kPiece));
    const std::string expected = quorvel::HexGroups(Piece(n));
    if (got.toStdString() != expected) QFAIL(qPrintable(QStringLiteral("saved file differs in megabyte %1").arg(n)));
  }
  saved.close();
  QFile::remove(path);

  // 清除 gives the memory back: what the log held, and what its compressing
  // thread allocated for it.
  w.Find<QPushButton>("清除显示按钮")->click();
  QCOMPARE(log->Holds().text, qint64(0));
  QTest::qWait(200);
  const long long cleared = RssBytes();
  qInfo("resident: program %lld MB, peak %lld MB, after the clear %lld MB", program >> 20, peak >> 20, cleared >> 20);
  if (!kSanitized) {
    constexpr long long kBack = 32 << 20;
    QVERIFY2(cleared < program + kBack,
             qPrintable(QStringLiteral("after the clear %1 MB, program %2 MB").arg(cleared >> 20).arg(program >> 20)));
  }
}

QTEST_MAIN(TestLogSpillWindow)
#include "tst_log_spill_window.moc"
