// What the user can do with a huge log, each of which should finish within a
// second (or show progress and keep the window painting), timed on a shown
// main window whose log holds N megabytes of received bytes.
//
// 1. Fill, each in a fresh window: (a) random bytes through AppendHex in
//    hexadecimal display, (b) printable ASCII lines ending in CR LF through
//    Append in text display; 4096-byte batches, each with
//    SetStyle(RxStyle) and ScrollToEnd and a turn of the event loop, as
//    the receive path does. The batches are made once and used over and
//    over, so the bench itself holds about a megabyte of source data. The
//    figures: the fill time and the memory the log takes per received byte
//    (resident growth at the end, and the peak, over the shown window).
// 2. On each full log: select all (Ctrl+A), the radix tip, copy (Ctrl+C, with
//    the peak memory growth against the copied text), save (the file's size
//    checked against the log's text), switching the display to text and back
//    to hexadecimal, the window 100 px wider and back, Ctrl+Home and Ctrl+End,
//    finding a text the log does not hold (typed into the find bar: the
//    time until "not found" and until the matches are counted), and clear (which pauses 100 ms by design; the time includes it).
//    Each action runs inside the window's event loop, with a 5 ms timer
//    beside it; it is timed from just before it starts:
//      call     until the action (the key click, the button click or the
//               call) returned;
//      frame    until the first paint of the log's viewport (for the radix
//               tip: of the tip) ended, counting paints inside the action;
//      settled  until the last such paint after which 250 ms passed without
//               one (the view's work in the background paints every frame
//               while it lasts); "-" when none came.
//    The caret's blinking paints are not counted. The timer's gaps (99th
//    percentile and worst) show how long the window could not paint; copy
//    and save run in one go on the window's thread, so their worst gap is
//    their own duration.
// 3. Sending 10 MB of hexadecimal text: (a) NormalizeHexText, Crc16HexText
//    and PackHexText over it; (b) the manual send through the window, the
//    text put into 编辑框_发送 and 按钮_发送 clicked, COM1 a pseudo-terminal
//    pinned in the settings folder whose far end a thread reads: the time
//    until the click returned and until the far end had every byte, and how
//    many bytes it got against how many the text holds.
//
// Run on demand: bench_heavy_actions [megabytes, default 300] [hex|text|send]
// (QT_QPA_PLATFORM=offscreen is used when no platform is set.) Progress of
// the fills goes to stderr, the figures to stdout.

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "app/main_window.h"
#include "engine/crc16_text.h"
#include "engine/hex_frame.h"
#include "log/log_view.h"
#include "platform/balloon_tip.h"
#include "tools/radix_tip_balloon.h"

namespace {

using quorvel::bench::Gaps;
using quorvel::bench::ResetPeak;
using quorvel::bench::StatusBytes;
using quorvel::bench::TimeAction;
using quorvel::bench::Timing;
using quorvel::bench::kSettleLimitMs;

constexpr std::size_t kBatchBytes = 4096;  // what one receive event hands the log
constexpr int kBatchKinds = 256;           // distinct batches, used in turn
constexpr double kBoundMs = 1000;          // what any action may take
constexpr double kTipBoundMs = 50;         // what the radix tip may take
constexpr std::size_t kSendTextBytes = 10000000;

void PrintTiming(const char* name, Timing t, double bound_ms = kBoundMs, const std::string& more = {}) {
  char frame[32] = "-";
  if (t.frame_ms >= 0) std::snprintf(frame, sizeof frame, "%.1f", t.frame_ms);
  char settled[48];
  if (t.settled_ms >= 0) {
    std::snprintf(settled, sizeof settled, "%.1f", t.settled_ms);
  } else {
    std::snprintf(settled, sizeof settled, "painting at %d s", kSettleLimitMs / 1000);
  }
  const double seen = std::max(t.call_ms, t.frame_ms);
  const double worst = t.gaps.Worst();
  std::printf("  %-26s call %9.1f ms  frame %9s ms  settled %9s ms  paints %5d  5 ms timer p99 %7.1f worst %8.1f ms "
              "(ending at %.0f ms)%s%s\n",
              name, t.call_ms, frame, settled, t.paints, t.gaps.Percentile(99), worst, t.gaps.worst_ends_ms,
              seen > bound_ms ? "  OVER" : "", more.c_str());
  std::fflush(stdout);
}

// Random bytes, cut into batches.
std::vector<std::string> RandomBatches() {
  std::mt19937 random(12345);
  std::vector<std::string> batches(kBatchKinds, std::string(kBatchBytes, '\0'));
  for (std::string& batch : batches) {
    for (char& byte : batch) byte = static_cast<char>(random() & 0xFF);
  }
  return batches;
}

// Printable ASCII lines of 20 to 100 bytes, each ending in CR LF, as many
// whole lines as fit into a batch, so that no batch splits a CR LF.
std::vector<std::string> LineBatches() {
  std::mt19937 random(777);
  std::vector<std::string> batches(kBatchKinds);
  for (std::string& batch : batches) {
    for (;;) {
      const std::size_t length = 20 + random() % 81;
      if (batch.size() + length + 2 > kBatchBytes) break;
      for (std::size_t i = 0; i < length; ++i) batch += static_cast<char>(0x20 + random() % 95);
      batch += "\r\n";
    }
  }
  return batches;
}

// Hex text of random two-digit groups separated by single spaces.
std::string HexSendText(std::size_t size) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::mt19937 random(4242);
  std::string text;
  text.reserve(size + 3);
  while (text.size() + 3 <= size) {
    const unsigned byte = random() & 0xFF;
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
    text += ' ';
  }
  text.pop_back();  // no space at the end
  return text;
}

enum class Fill { kHex, kText };

class Bench {
 public:
  void FillAndAct(Fill fill, std::size_t size) {
    const bool hex = fill == Fill::kHex;
    std::printf("%s, %zu bytes received\n",
                hex ? "hexadecimal display, random bytes through AppendHex"
                    : "text display, printable CR LF lines through Append",
                size);
    malloc_trim(0);
    quorvel::MainWindow window(pty_.ConfigPath());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) std::fprintf(stderr, "the window was not exposed\n");
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) std::fprintf(stderr, "the window did not become active\n");
    if (!hex) window.findChild<QRadioButton*>(QStringLiteral("单选框_ASCII显示"))->click();
    auto* log = window.findChild<quorvel::LogView*>(QStringLiteral("超级编辑框1"));
    TimeAction({log->viewport()}, [] {});

    // 1. The fill.
    const std::vector<std::string> batches = hex ? RandomBatches() : LineBatches();
    const quorvel::TextStyle rx = window.State().RxStyle;
    malloc_trim(0);
    const long long rss_before = StatusBytes("VmRSS:");
    ResetPeak();
    QElapsedTimer clock;
    clock.start();
    std::size_t filled = 0;
    std::size_t next_report = 0;
    for (std::size_t i = 0; filled < size; ++i) {
      const std::string& batch = batches[i % batches.size()];
      // Text goes in whole batches, so that the end never splits a CR LF.
      const std::string_view piece = hex ? std::string_view(batch).substr(0, size - filled) : std::string_view(batch);
      log->SetStyle(rx);
      if (hex) {
        log->AppendHex(piece);
      } else {
        log->Append(piece);
      }
      log->ScrollToEnd();
      filled += piece.size();
      QCoreApplication::processEvents();
      if (filled >= next_report) {
        std::fprintf(stderr, "  filling: %.1f of %.1f MB, %.1f s\n", static_cast<double>(filled) / 1e6,
                     static_cast<double>(size) / 1e6,
                     static_cast<double>(clock.elapsed()) / 1000);
        next_report += size / 20;
      }
    }
    const double fill_s = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    const Timing after_fill = TimeAction({log->viewport()}, [] {});
    const long long rss_growth = StatusBytes("VmRSS:") - rss_before;
    const long long peak_growth = StatusBytes("VmHWM:") - rss_before;
    std::printf("  %-26s %.2f s = %.1f MB/s; then settled in %.1f ms\n", "fill", fill_s,
                static_cast<double>(filled) / 1e6 / fill_s, after_fill.settled_ms);
    std::printf("  %-26s resident +%.1f MB = %.3f bytes per received byte; peak +%.1f MB = %.3f\n", "memory of the log",
                static_cast<double>(rss_growth) / 1e6, static_cast<double>(rss_growth) / static_cast<double>(filled),
                static_cast<double>(peak_growth) / 1e6, static_cast<double>(peak_growth) / static_cast<double>(filled));
    const long long expected_text = hex ? 3 * static_cast<long long>(filled) : static_cast<long long>(filled);

    // 2. The actions on the full log.
    log->setFocus();
    QTest::qWait(50);

    PrintTiming("select all (Ctrl+A)",
                TimeAction({log->viewport()}, [&] { QTest::keyClick(log, Qt::Key_A, Qt::ControlModifier); }));
    const long long text_size = log->SelectedTextSize();
    std::printf("  %-26s %lld bytes (%s the %lld written)\n", "selected text", text_size,
                text_size == expected_text ? "equal to" : "DIFFERENT FROM", expected_text);

    auto* tip = window.findChild<quorvel::BalloonTip*>(QStringLiteral("气球提示框1"));
    QCursor::setPos(log->viewport()->mapToGlobal(log->viewport()->rect().center()));
    const Timing tip_timing = TimeAction({tip}, [&] { quorvel::ShowRadixTip(*log, *tip); });
    PrintTiming("radix tip", tip_timing, kTipBoundMs, tip->IsShown() ? "" : "  (no tip shown)");

    malloc_trim(0);
    const long long rss_before_copy = StatusBytes("VmRSS:");
    ResetPeak();
    const Timing copy = TimeAction({log->viewport()}, [&] { QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier); });
    const long long copy_peak = StatusBytes("VmHWM:") - rss_before_copy;
    char copy_memory[160];
    std::snprintf(copy_memory, sizeof copy_memory, "  peak +%.1f MB = %.2f x the copied text%s",
                  static_cast<double>(copy_peak) / 1e6,
                  static_cast<double>(copy_peak) / static_cast<double>(std::max(1LL, text_size)),
                  copy_peak > 2 * text_size ? " OVER 2x" : "");
    PrintTiming("copy (Ctrl+C)", copy, kBoundMs, copy_memory);
    QGuiApplication::clipboard()->clear();
    malloc_trim(0);

    QTemporaryDir save_dir;
    const QString save_path = save_dir.filePath(QStringLiteral("log.txt"));
    window.SetSavePathChooser([&](QWidget*) { return save_path; });
    const long long rss_before_save = StatusBytes("VmRSS:");
    ResetPeak();
    const Timing save = TimeAction({log->viewport()}, [&] { window.LogSave(); });
    const long long save_peak = StatusBytes("VmHWM:") - rss_before_save;
    const qint64 file_size = QFileInfo(save_path).size();
    char save_more[200];
    std::snprintf(save_more, sizeof save_more, "  file %lld bytes, %s the log's text; peak +%.1f MB",
                  static_cast<long long>(file_size), file_size == text_size ? "equal to" : "DIFFERENT FROM",
                  static_cast<double>(save_peak) / 1e6);
    PrintTiming("save (LogSave)", save, kBoundMs, save_more);
    QFile::remove(save_path);
    malloc_trim(0);

    auto* text_display = window.findChild<QRadioButton*>(QStringLiteral("单选框_ASCII显示"));
    auto* hex_display = window.findChild<QRadioButton*>(QStringLiteral("单选框_16显示"));
    PrintTiming("display: text (click)", TimeAction({log->viewport()}, [&] { text_display->click(); }));
    PrintTiming("display: hex (click)", TimeAction({log->viewport()}, [&] { hex_display->click(); }));

    const QSize size_before = window.size();
    PrintTiming("window 100 px wider",
                TimeAction({log->viewport()}, [&] { window.resize(size_before.width() + 100, size_before.height()); }));
    PrintTiming("window back", TimeAction({log->viewport()}, [&] { window.resize(size_before); }));

    PrintTiming("Ctrl+Home", TimeAction({log->viewport()}, [&] {
                  QTest::keyClick(log, Qt::Key_Home, Qt::ControlModifier);
                }));
    std::printf("  %-26s scroll bar at %d of %d\n", "", log->verticalScrollBar()->value(),
                log->verticalScrollBar()->maximum());
    PrintTiming("Ctrl+End", TimeAction({log->viewport()}, [&] {
                  QTest::keyClick(log, Qt::Key_End, Qt::ControlModifier);
                }));
    std::printf("  %-26s scroll bar at %d of %d\n", "", log->verticalScrollBar()->value(),
                log->verticalScrollBar()->maximum());

    // Find a text the log does not hold, typed into the find bar (Ctrl+F):
    // the find from the top and the count both go over the whole log, in
    // slices, while the 5 ms timer runs.
    window.findChild<QAction*>(QStringLiteral("动作_查找"))->trigger();
    auto* find_box = window.findChild<QLineEdit*>(QStringLiteral("查找框"));
    QElapsedTimer find_clock;
    double not_found_ms = -1;
    double counted_ms = -1;
    long long counted = -1;
    QEventLoop find_loop;
    auto over = [&] {
      if (not_found_ms >= 0 && counted_ms >= 0) find_loop.quit();
    };
    const QMetaObject::Connection on_done =
        QObject::connect(log, &quorvel::LogView::findDone, [&](quorvel::LogView::FindOutcome outcome) {
          if (outcome == quorvel::LogView::kFindNotFound) not_found_ms = static_cast<double>(find_clock.nsecsElapsed()) / 1e6;
          over();
        });
    const QMetaObject::Connection on_count =
        QObject::connect(log, &quorvel::LogView::findCounted, [&](qint64 matches, bool complete) {
          if (!complete) return;
          counted = matches;
          counted_ms = static_cast<double>(find_clock.nsecsElapsed()) / 1e6;
          over();
        });
    Gaps find_gaps;
    QTimer::singleShot(kSettleLimitMs, &find_loop, &QEventLoop::quit);
    {
      const quorvel::bench::GapTicker ticker(find_gaps);
      find_clock.start();
      QTest::keyClicks(find_box, QStringLiteral("QZQZQZQZ"));
      find_loop.exec();
    }
    QObject::disconnect(on_done);
    QObject::disconnect(on_count);
    std::printf("  %-26s \"not found\" at %.1f ms, all %lld matches counted at %.1f ms; 5 ms timer p99 %.1f worst %.1f ms%s\n",
                "find: not in the log", not_found_ms, counted, counted_ms, find_gaps.Percentile(99), find_gaps.Worst(),
                not_found_ms < 0 || not_found_ms > kBoundMs ? "  OVER" : "");
    std::fflush(stdout);
    QTest::keyClick(find_box, Qt::Key_Escape);

    auto* clear = window.findChild<QPushButton*>(QStringLiteral("清除显示按钮"));
    const Timing cleared = TimeAction({log->viewport()}, [&] { clear->click(); });
    malloc_trim(0);
    char clear_more[160];
    std::snprintf(clear_more, sizeof clear_more, "  (includes its 100 ms pause); resident after it +%.1f MB",
                  static_cast<double>(StatusBytes("VmRSS:") - rss_before) / 1e6);
    PrintTiming("clear (click)", cleared, kBoundMs, clear_more);
  }

  void Send() {
    const std::string text = HexSendText(kSendTextBytes);
    std::printf("sending %zu bytes of hexadecimal text\n", text.size());

    // (a) The frame engine alone.
    QElapsedTimer clock;
    clock.start();
    const std::string normal = quorvel::NormalizeHexText(text);
    const double normalize_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    clock.restart();
    const std::string crc = quorvel::Crc16HexText(text, false);
    const double crc_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    clock.restart();
    const std::string bytes = quorvel::PackHexText(normal + " " + crc);
    const double pack_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    std::printf("  %-26s %.1f ms\n  %-26s %.1f ms (%s)\n  %-26s %.1f ms (%zu bytes)\n  %-26s %.1f ms%s\n",
                "NormalizeHexText", normalize_ms, "Crc16HexText", crc_ms, crc.c_str(), "PackHexText", pack_ms,
                bytes.size(), "together", normalize_ms + crc_ms + pack_ms,
                normalize_ms + crc_ms + pack_ms > kBoundMs ? "  OVER" : "");
    std::fflush(stdout);

    // (b) The manual send through the window, CRC on as the window starts.
    quorvel::MainWindow window(pty_.ConfigPath());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) std::fprintf(stderr, "the window was not exposed\n");
    auto* log = window.findChild<quorvel::LogView*>(QStringLiteral("超级编辑框1"));
    auto* send_box = window.findChild<QLineEdit*>(QStringLiteral("编辑框_发送"));
    const QString send_text = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    PrintTiming("text into the send box", TimeAction({send_box, log->viewport()}, [&] { send_box->setText(send_text); }));
    std::printf("  %-26s %lld of %zu characters\n", "the send box holds", static_cast<long long>(send_box->text().size()),
                text.size());

    window.findChild<QPushButton*>(QStringLiteral("按钮_打开串口"))->click();
    if (!window.Port().PortIsOpen()) {
      std::printf("  COM1 did not open\n");
      return;
    }
    std::atomic<long long> received{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
      char buffer[65536];
      while (!stop) {
        pollfd fd{pty_.Master(), POLLIN, 0};
        if (::poll(&fd, 1, 50) <= 0) continue;
        const ssize_t got = ::read(pty_.Master(), buffer, sizeof buffer);
        if (got > 0) received += got;
      }
    });
    // A message box would wait for the user: note its text and close it.
    QString message;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        message = box->text();
        box->accept();
      }
    });
    closer.start(20);

    const auto expected = static_cast<long long>(bytes.size());
    auto* send_button = window.findChild<QPushButton*>(QStringLiteral("按钮_发送"));
    QElapsedTimer since_click;
    double arrived_ms = -1;
    const Timing click = TimeAction({log->viewport()}, [&] {
      since_click.start();
      send_button->click();
    });
    // The port writes from the event loop: run it until every byte is over,
    // or until nothing more has come for 3 s.
    long long seen = received;
    QElapsedTimer since_progress;
    since_progress.start();
    while (since_progress.elapsed() < 3000) {
      if (received >= expected) {
        arrived_ms = static_cast<double>(since_click.nsecsElapsed()) / 1e6;
        break;
      }
      QTest::qWait(5);
      if (received != seen) {
        seen = received;
        since_progress.restart();
      }
    }
    stop = true;
    reader.join();
    closer.stop();
    PrintTiming("send (click)", click);
    if (arrived_ms >= 0) {
      std::printf("  %-26s all %lld bytes after %.1f ms%s\n", "far end", expected, arrived_ms,
                  arrived_ms > kBoundMs ? "  (over 1 s)" : "");
    } else {
      std::printf("  %-26s %lld of the %lld bytes the text holds (nothing more for 3 s)\n", "far end",
                  static_cast<long long>(received), expected);
    }
    if (!message.isEmpty()) std::printf("  %-26s \"%s\"\n", "message box", message.toUtf8().constData());
    std::fflush(stdout);
  }

 private:
  quorvel::bench::PinnedPty pty_;
};

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 300;
  const std::string only = argc > 2 ? argv[2] : "";
  const auto size = static_cast<std::size_t>(megabytes * 1e6);

  quorvel::bench::PrintMachineNoise(2);
  Bench bench;
  if (only.empty() || only == "hex") bench.FillAndAct(Fill::kHex, size);
  if (only.empty() || only == "text") bench.FillAndAct(Fill::kText, size);
  if (only.empty() || only == "send") bench.Send();
  return 0;
}
