// A long soak through the real window: a pseudo-terminal pinned as COM1
// floods the shown main window, at full speed, with what devices send, and
// the log keeps it within its budgets (the default [日志] 内存上限MB and
// 磁盘上限MB unless given). The stream alternates every 64 MB between
//   hex:  Modbus polls and answers whose registers change slowly, in
//         hexadecimal display;
//   text: lines with the time and counters, in text display;
// each with a share of random bytes (2%).
// Printed: peak resident memory, what the log holds in memory, compressed
// and on disk, the ingest rate of each kind, the 99th-percentile gap of a
// 5 ms timer during the flood; then the first screen after a jump to the
// top, a find of a text written in the first second (and the worst gap
// meanwhile), the save of the whole log, and the clear with the resident
// memory after it.
//
// Run on demand: bench_soak [megabytes, default 8192] [memory budget MB]
// (QT_QPA_PLATFORM=offscreen is used when no platform is set; the spill file
// goes to a temporary folder on the disk of $TMPDIR). With SOAK_SMAPS set,
// the mappings with over 1 MB resident after the clear are listed.

#include <malloc.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "app/log_capacity.h"
#include "app/main_window.h"
#include "bench_support.h"
#include "engine/hex_frame.h"
#include "log/log_view.h"
#include "settings/settings_store.h"

namespace {

using quorvel::bench::Gaps;
using quorvel::bench::StatusBytes;

constexpr std::size_t kPhase = std::size_t{64} << 20;  // bytes of one kind before the other
constexpr std::size_t kPiece = std::size_t{1} << 20;
const std::string kFirst = "\xC0\xFF\xEE\x15\x50\x4B\x00\x01";  // the first bytes; nowhere else

// A device's Modbus traffic: a poll and its answer of 8 registers that
// change slowly, with 2% random bytes.
class HexDevice {
 public:
  std::string Piece(std::size_t size) {
    std::string out;
    out.reserve(size + 64);
    while (out.size() < size) {
      const char poll[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x08, 0x44, 0x0C};
      out.append(poll, sizeof(poll));
      out += std::string("\x01\x03\x10", 3);
      ++tick_;
      for (int r = 0; r < 8; ++r) {
        const std::uint32_t value = 1000 + r * 100 + (tick_ >> (6 + r)) % 50;
        out.push_back(static_cast<char>(value >> 8));
        out.push_back(static_cast<char>(value));
      }
      out.push_back(static_cast<char>(tick_ * 7));
      out.push_back(static_cast<char>(tick_ >> 3));
      if (random_() % 100 < 2) {
        for (int k = 0; k < 30; ++k) out.push_back(static_cast<char>(random_()));
      }
    }
    out.resize(size);
    return out;
  }

 private:
  std::uint32_t tick_ = 0;
  std::mt19937 random_{11};
};

// `value` in decimal, padded with `pad` to at least `digits` characters.
void PutNumber(std::string& out, unsigned value, int digits, char pad) {
  char text[16];
  int k = sizeof text;
  do {
    text[--k] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (static_cast<int>(sizeof text) - k < digits) text[--k] = pad;
  out.append(text + k, sizeof text - static_cast<std::size_t>(k));
}

// A device's text log: the time, counters and a state, one line each, with
// 2% random bytes. The line is
//   "[%02u:%02u:%02u.%03u] ch1=%5u ch2=%5u count=%08u %s\r\n"
// put together by hand: the device's own thread shares the machine's
// processors with the program measured, so it must cost next to nothing.
class TextDevice {
 public:
  std::string Piece(std::size_t size) {
    std::string out;
    out.reserve(size + 128);
    while (out.size() < size) {
      ++count_;
      const unsigned ms = count_ * 7;
      out += '[';
      PutNumber(out, ms / 3600000 % 24, 2, '0');
      out += ':';
      PutNumber(out, ms / 60000 % 60, 2, '0');
      out += ':';
      PutNumber(out, ms / 1000 % 60, 2, '0');
      out += '.';
      PutNumber(out, ms % 1000, 3, '0');
      out += "] ch1=";
      PutNumber(out, 2000 + count_ / 900 % 40, 5, ' ');
      out += " ch2=";
      PutNumber(out, 1500 + count_ / 1300 % 70, 5, ' ');
      out += " count=";
      PutNumber(out, count_, 8, '0');
      out += count_ % 97 == 0 ? " WARN\r\n" : " OK\r\n";
      if (random_() % 100 < 2) {
        for (int k = 0; k < 60; ++k) out.push_back(static_cast<char>(random_()));
      }
    }
    out.resize(size);
    return out;
  }

 private:
  unsigned count_ = 0;
  std::mt19937 random_{12};
};

double Seconds(const QElapsedTimer& clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e9; }

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir cache(QDir::tempPath() + QStringLiteral("/soak-XXXXXX"));
  qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
  QApplication application(argc, argv);
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 8192;
  const std::size_t total = static_cast<std::size_t>(megabytes * (1 << 20)) / kPiece * kPiece;
  const int budget_mb = argc > 2 ? std::atoi(argv[2]) : 0;

  quorvel::bench::PrintMachineNoise(3);
  quorvel::bench::PinnedPty pty;
  if (budget_mb > 0) {
    const quorvel::SettingsStore settings(pty.ConfigPath());
    settings.WriteSetting(quorvel::log_capacity::kSection, quorvel::log_capacity::kMemoryMb, std::to_string(budget_mb));
  }
  const long long rss_start = StatusBytes("VmRSS:");
  quorvel::MainWindow window(pty.ConfigPath());
  window.show();
  auto* log = window.findChild<quorvel::LogView*>(QStringLiteral("超级编辑框1"));
  auto* hex_button = window.findChild<QRadioButton*>(QStringLiteral("单选框_16显示"));
  auto* text_button = window.findChild<QRadioButton*>(QStringLiteral("单选框_ASCII显示"));
  auto* capacity = window.findChild<quorvel::LogCapacity*>(QStringLiteral("logCapacity"));
  window.findChild<QPushButton*>(QStringLiteral("按钮_打开串口"))->click();
  if (!window.Port().PortIsOpen()) {
    std::fprintf(stderr, "the port did not open\n");
    return 1;
  }
  QApplication::processEvents();
  const long long rss_before = StatusBytes("VmRSS:");
  const long long anon_before = StatusBytes("RssAnon:");
  const struct mallinfo2 heap_before = mallinfo2();
  std::printf("soak: %.0f MB received, memory budget %d MB, disk budget %d MB, program %.0f MB resident\n",
              static_cast<double>(total) / (1 << 20), capacity->MemoryMb(), capacity->DiskMb(),
              static_cast<double>(rss_before) / (1 << 20));
  std::fflush(stdout);
  (void)rss_start;

  // The flood. The display follows the kind of each phase; the writer
  // waits at each phase's end until the window has read it all.
  std::atomic<std::size_t> phase_done{0};
  std::atomic<std::size_t> phase_go{0};
  std::atomic<bool> failed{false};
  std::thread device([&] {
    HexDevice hex;
    TextDevice text;
    for (std::size_t at = 0, phase = 0; at < total && !failed; ++phase) {
      while (phase_go.load() < phase && !failed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const bool is_hex = phase % 2 == 0;
      for (std::size_t end = std::min(total, at + kPhase); at < end;) {
        std::string piece = is_hex ? hex.Piece(std::min(kPiece, end - at)) : text.Piece(std::min(kPiece, end - at));
        if (at == 0) piece.replace(0, kFirst.size(), kFirst);
        for (std::string_view rest = piece; !rest.empty();) {
          const ssize_t n = ::write(pty.Master(), rest.data(), rest.size());
          if (n > 0) rest.remove_prefix(static_cast<std::size_t>(n));
          if (n < 0 && errno != EAGAIN && errno != EINTR) {
            failed = true;
            return;
          }
        }
        at += piece.size();
      }
      phase_done = phase + 1;
    }
  });

  Gaps gaps;
  double hex_seconds = 0;
  double text_seconds = 0;
  std::size_t hex_bytes = 0;
  std::size_t text_bytes = 0;
  QElapsedTimer flood;
  flood.start();
  {
    quorvel::bench::GapTicker ticker(gaps);
    QEventLoop loop;
    QTimer watch;
    std::size_t phase = 0;
    QElapsedTimer phase_clock;
    phase_clock.start();
    hex_button->click();
    phase_go = 0;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      const auto received = static_cast<std::size_t>(window.State().Counters.RxCount());
      const std::size_t phase_end = std::min(total, (phase + 1) * kPhase);
      if (received < phase_end) return;
      const double seconds = Seconds(phase_clock);
      (phase % 2 == 0 ? hex_seconds : text_seconds) += seconds;
      (phase % 2 == 0 ? hex_bytes : text_bytes) += phase_end - phase * kPhase;
      ++phase;
      if (phase_end >= total) {
        loop.quit();
        return;
      }
      (phase % 2 == 0 ? hex_button : text_button)->click();
      phase_clock.restart();
      phase_go = phase;
      if (phase % 16 == 0) {
        const quorvel::LogView::Holding h = log->Holds();
        std::printf("  %6.0f MB in %5.0f s: resident %.0f MB, in memory %.0f MB, compressed %.0f MB, on disk %.0f MB\n",
                    static_cast<double>(received) / (1 << 20), Seconds(flood), StatusBytes("VmRSS:") / 1048576.0,
                    h.in_memory / 1048576.0, h.compressed / 1048576.0, h.on_disk / 1048576.0);
        std::fflush(stdout);
      }
    });
    watch.start(5);
    loop.exec();
  }
  const double flood_seconds = Seconds(flood);
  device.join();
  const quorvel::LogView::Holding held = log->Holds();
  const long long peak = StatusBytes("VmHWM:");
  const double received = static_cast<double>(window.State().Counters.RxCount());
  std::printf("flood: %.0f MB in %.1f s\n", received / (1 << 20), flood_seconds);
  std::printf("  peak resident      %.0f MB (%.0f MB over the program before the flood; goal <= budget + 150 MB)\n",
              peak / 1048576.0, (peak - rss_before) / 1048576.0);
  std::printf("  ingest             hex %.1f MB/s, text %.1f MB/s (goal >= 40)\n",
              hex_seconds > 0 ? hex_bytes / 1048576.0 / hex_seconds : 0.0,
              text_seconds > 0 ? text_bytes / 1048576.0 / text_seconds : 0.0);
  std::printf("  5 ms timer gaps    99th percentile %.1f ms, worst %.1f ms (goal p99 <= 16 ms)\n", gaps.Percentile(99),
              gaps.Worst());
  std::printf("  log holds          text %.0f MB; in memory %.1f MB, compressed in memory %.1f MB, on disk %.1f MB\n",
              held.text / 1048576.0, held.in_memory / 1048576.0, held.compressed / 1048576.0, held.on_disk / 1048576.0);
  std::printf("  kept per byte      %.3f bytes of memory and disk per byte received (goal <= 0.1)\n",
              static_cast<double>(held.in_memory + held.compressed + held.on_disk) / received);
  if (held.dropped > 0) std::printf("  dropped            %.0f MB at the disk budget\n", held.dropped / 1048576.0);
  std::fflush(stdout);

  // A jump to the top: the first frame painted after it.
  const quorvel::bench::Timing top =
      quorvel::bench::TimeAction({log->viewport()}, [&] { log->verticalScrollBar()->setValue(0); });
  std::printf("jump to the top      first frame %.1f ms, settled %.1f ms (goal <= 100 ms)\n", top.frame_ms,
              top.settled_ms);
  std::fflush(stdout);

  // Find what came in the first second, from the end backwards: the whole
  // log is searched.
  log->Select(held.text, held.text);
  QSignalSpy done(log, &quorvel::LogView::findDone);
  const quorvel::bench::Timing find = quorvel::bench::TimeAction(
      {log->viewport()},
      [&] {
        log->SetFindText(quorvel::HexGroups(kFirst));
        log->FindPrevious();
        QElapsedTimer clock;
        clock.start();
        while (done.isEmpty() && clock.elapsed() < 600000) QApplication::processEvents(QEventLoop::AllEvents, 5);
      },
      600000);
  std::printf("find in the first second  %.1f s, %s at %lld, worst gap %.1f ms (goal <= 60 s, gaps <= 50 ms)\n",
              find.call_ms / 1000, done.isEmpty() ? "NOT FOUND" : "found", log->CurrentMatch().first,
              find.gaps.Worst());
  log->EndFind();
  std::fflush(stdout);

  // Save the whole log, when the disk has room for it beside the spill file.
  const QString path = QDir(cache.path()).filePath(QStringLiteral("saved.txt"));
  if (QStorageInfo(cache.path()).bytesAvailable() < held.text + (qint64{2} << 30)) {
    std::printf("save                 skipped: the disk has no room for %.0f MB\n", held.text / 1048576.0);
  } else {
    window.SetSavePathChooser([&](QWidget*) { return path; });
    QElapsedTimer save_clock;
    save_clock.start();
    window.LogSave();
    const double save_seconds = Seconds(save_clock);
    const qint64 saved = QFileInfo(path).size();
    std::printf("save                 %.0f MB in %.1f s, %.0f MB/s (%s)\n", saved / 1048576.0, save_seconds,
                saved / 1048576.0 / save_seconds, saved == held.text ? "every byte" : "SIZE DIFFERS");
    QFile::remove(path);
  }
  std::fflush(stdout);

  // Clear.
  QElapsedTimer clear_clock;
  clear_clock.start();
  window.LogClear();
  const double clear_ms = static_cast<double>(clear_clock.nsecsElapsed()) / 1e6;
  QTest::qWait(500);
  std::printf("clear                %.0f ms; resident after %.0f MB, %.0f MB over before the flood (goal <= 50 MB)\n",
              clear_ms, StatusBytes("VmRSS:") / 1048576.0, (StatusBytes("VmRSS:") - rss_before) / 1048576.0);
  // Where what is left lies: the heap's own books against the pages.
  const struct mallinfo2 heap = mallinfo2();
  std::printf("  after the clear    anonymous %.0f MB, files %.0f MB; heap in use %.0f MB, free but kept %.0f MB"
              " (before the flood: anonymous %.0f MB, heap in use %.0f MB)\n",
              StatusBytes("RssAnon:") / 1048576.0, StatusBytes("RssFile:") / 1048576.0, heap.uordblks / 1048576.0,
              heap.fordblks / 1048576.0, anon_before / 1048576.0, heap_before.uordblks / 1048576.0);
  if (qEnvironmentVariableIsSet("SOAK_SMAPS")) {
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    smaps.open(QIODevice::ReadOnly);
    QByteArray head;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
      const qsizetype dash = line.indexOf('-');
      if (dash > 0 && dash < line.indexOf(' ')) head = line;  // "start-end perms offset device inode path"
      if (line.startsWith("Rss:")) {
        const long long kb = line.mid(4).trimmed().split(' ').first().toLongLong();
        if (kb > 1024) std::printf("    %6lld kB  %s\n", kb, head.constData());
      }
    }
  }
  return failed ? 1 : 0;
}
