// The whole receive pipeline under load: a pseudo-terminal pinned as COM1,
// the serial adapter, the receive decoder, the log view and the main window,
// shown. A thread writes to the terminal's far end as fast as it takes
// bytes; the figures are the sustained rate, the CPU time the window's
// thread spends per megabyte, the gaps a 5 ms timer of the window's event
// loop sees (99th percentile and worst), the peak memory per received byte
// and the bytes lost, found by comparing the log's whole text with what was
// sent. The same timer alone, with no load, shows the machine's own noise.
//
// Run on demand: bench_receive [megabytes per run, default 50] [hex|lines|gbk|stamped|capture|network]
// (QT_QPA_PLATFORM=offscreen is used when no platform is set.)
//   1. hexadecimal display without line wrap, random bytes: the log must be
//      "%02X " of every byte sent;
//   2. printable ASCII lines ending in CR LF in text display: the log must
//      be the text itself;
//   3. GBK text with LF line breaks in text display: the log must be the
//      text, its LF line breaks read back as CR LF;
//   4. the lines of 2 with time stamps on: the log must be the text with one
//      stamp at the start of every line.
//   capture: 1, 2 and 3 each without and then with a raw capture to a file
//      running (the file must be the bytes sent), and 2 with a capture as
//      shown (the file without its marker lines must be the log's text);
//      the time the stop of the capture takes is shown too.
//   network: 1 and 2 on COM1, then each through Debian's ser2net on
//      127.0.0.1 serving a pseudo-terminal, over RFC 2217 and over raw TCP,
//      as the port after COM30; the writer writes that terminal's far end,
//      as fast as it can, and for 1 once more at 15 MB/s.

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "bench_support.h"
#include "app/capture_actions.h"
#include "app/main_window.h"
#include "app/window_settings.h"
#include "log/log_view.h"
#include "platform/gbk_codec.h"
#include "ser2net_server.h"
#include "settings/settings_store.h"

namespace {

using quorvel::bench::Gaps;
using quorvel::bench::ResetPeak;
using quorvel::bench::StatusBytes;

// CPU seconds the calling thread has used.
double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string RandomBytes(std::size_t size) {
  std::mt19937 random(12345);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

// GBK text: ASCII and Chinese characters, a line break about every 60 bytes.
std::string GbkText(std::size_t size) {
  const std::string chinese = quorvel::ToGbk(QStringLiteral("串口调试接收数据帧校验温度通道模块地址读写寄存器"));
  const std::string ascii = "0123456789 ABCDEF abcdef,.;:=+-*/()[]";
  std::mt19937 random(54321);
  std::string text;
  text.reserve(size + 2);
  std::size_t line = 0;
  while (text.size() < size) {
    if (line >= 60 && random() % 8 == 0) {
      text += '\n';
      line = 0;
    } else if (random() % 2 == 0) {
      const std::size_t i = (random() % (chinese.size() / 2)) * 2;
      text.append(chinese, i, 2);
      line += 2;
    } else {
      text += ascii[random() % ascii.size()];
      ++line;
    }
  }
  return text;  // may end one byte past `size`, with a whole character
}

// Printable ASCII lines of 20 to 100 bytes, each ending in CR LF.
std::string CrLfLines(std::size_t size) {
  std::mt19937 random(777);
  std::string text;
  text.reserve(size + 128);
  while (text.size() < size) {
    const std::size_t length = 20 + random() % 81;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(0x20 + random() % 95);
    text += "\r\n";
  }
  return text;
}

enum class RxMode { kHex, kText, kStampedText };
enum class Capture { kNone, kRaw, kShown };

struct Figures {
  double seconds = 0;
  double cpu_seconds = 0;  // of the window's thread
  Gaps gaps;
  long long peak_bytes = 0;  // above the resident size after the first megabyte
  long long counted = 0;     // bytes received after the first megabyte
  long long received = 0;
  long long lost = 0;        // bytes sent that the log does not show as sent
  long long stamps = -1;     // with stamps on: the stamps the log holds
  long long lines = 0;       // and the lines they should start
  Capture capture = Capture::kNone;
  bool file_complete = false;  // the capture's file holds what it should
  double stop_ms = 0;          // the capture's stop took this long
  long long dropped = 0;       // the capture dropped, by its lamp
};

// The file without its marker lines.
std::string WithoutMarkers(const std::string& file) {
  std::string out;
  out.reserve(file.size());
  for (std::size_t from = 0; from < file.size();) {
    std::size_t end = file.find("\r\n", from);
    end = end == std::string::npos ? file.size() : end + 2;
    if (file.compare(from, 5, "==== ") != 0) out.append(file, from, end - from);
    from = end;
  }
  return out;
}

std::string ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

class Bench {
 public:
  // Through `server` when given, on COM1 otherwise; the device writes as
  // fast as it can, or at `pace` bytes a second when that is above 0.
  Figures Run(const std::string& sent, RxMode display, Capture capture = Capture::kNone,
              quorvel::test::Ser2netServer* server = nullptr, double pace = 0) {
    const bool stamped = display == RxMode::kStampedText;
    const bool text_display = display != RxMode::kHex;
    Figures figures;
    figures.capture = capture;
    const QString capture_path = QDir(capture_dir_.path()).filePath(QStringLiteral("capture.bin"));
    QFile::remove(capture_path);
    // Memory the previous run freed goes back to the system.
    malloc_trim(0);
    {
      namespace ws = quorvel::window_settings;
      const quorvel::SettingsStore settings(pty_.ConfigPath());
      settings.WriteSetting(ws::kNetworkSection, "1", server ? quorvel::NetworkAddressText(server->Address()) : "");
      settings.WriteSetting(ws::kPortSection, ws::kPort, server ? "30" : "0");
      const int device = server ? server->Pty().Master() : pty_.Master();
      quorvel::MainWindow window(pty_.ConfigPath());
      window.show();
      if (text_display) window.findChild<QRadioButton*>(QStringLiteral("单选框_ASCII显示"))->click();
      if (stamped) window.findChild<QAction*>(QStringLiteral("动作_时间戳"))->trigger();
      auto* capture_actions = window.findChild<quorvel::CaptureActions*>(QStringLiteral("captureActions"));
      if (capture != Capture::kNone) {
        quorvel::CaptureChoice choice;
        choice.path = capture_path;
        choice.form = capture == Capture::kRaw ? quorvel::CaptureForm::kRaw : quorvel::CaptureForm::kShown;
        capture_actions->SetChoiceAsker([choice](const quorvel::CaptureChoice&, QWidget*) { return choice; });
        window.findChild<QAction*>(QStringLiteral("动作_开始记录"))->trigger();
        if (!capture_actions->Session().Running()) {
          std::fprintf(stderr, "the capture did not start\n");
          std::exit(1);
        }
      }
      window.findChild<QPushButton*>(QStringLiteral("按钮_打开串口"))->click();
      // A port on another machine connects in the background.
      quorvel::test::WaitFor([&] { return window.Port().PortIsOpen(); }, 6000);
      if (!window.Port().PortIsOpen()) {
        std::fprintf(stderr, "the port did not open\n");
        std::exit(1);
      }
      QApplication::processEvents();

      const auto total = static_cast<long long>(sent.size());
      QElapsedTimer since_tick;
      QTimer ticker;
      ticker.setTimerType(Qt::PreciseTimer);
      QObject::connect(&ticker, &QTimer::timeout, [&] {
        figures.gaps.ms.push_back(since_tick.nsecsElapsed() / 1e6);
        since_tick.restart();
      });
      // Memory is counted from the first megabyte on: by then the window,
      // its fonts and glyphs are loaded, which costs the same at any size.
      constexpr long long kWarmUp = 1000000;
      long long rss_warm = 0;
      long long received_warm = -1;
      QEventLoop loop;
      QTimer done;
      QObject::connect(&done, &QTimer::timeout, [&] {
        const long long received = window.State().Counters.RxCount();
        if (received_warm < 0 && received >= kWarmUp) {
          received_warm = received;
          ResetPeak();
          rss_warm = StatusBytes("VmRSS:");
        }
        if (received >= total) loop.quit();
      });

      QElapsedTimer clock;
      clock.start();
      const double cpu_before = ThreadCpuSeconds();
      since_tick.start();
      ticker.start(5);
      done.start(20);
      std::thread writer([device, &sent, pace] {
        const auto start = std::chrono::steady_clock::now();
        std::size_t at = 0;
        while (at < sent.size()) {
          if (pace > 0) {
            std::this_thread::sleep_until(start + std::chrono::duration<double>(static_cast<double>(at) / pace));
          }
          const std::size_t piece = pace > 0 ? 16384 : 65536;
          const ssize_t written = ::write(device, sent.data() + at, std::min<std::size_t>(piece, sent.size() - at));
          if (written > 0) at += static_cast<std::size_t>(written);
        }
      });
      loop.exec();
      figures.seconds = clock.nsecsElapsed() / 1e9;
      figures.cpu_seconds = ThreadCpuSeconds() - cpu_before;
      ticker.stop();
      writer.join();

      figures.received = window.State().Counters.RxCount();
      // Before the log's text is copied out for the comparison.
      figures.peak_bytes = StatusBytes("VmHWM:") - rss_warm;
      figures.counted = figures.received - received_warm;
      std::string log = window.findChild<quorvel::LogView*>(QStringLiteral("超级编辑框1"))->WholeText();
      if (stamped) {
        figures.lines = std::count(sent.begin(), sent.end(), '\n');
        figures.stamps = RemoveStamps(log);
      }
      figures.lost = text_display ? LostInText(sent, log) : LostInHex(sent, log);
      if (capture != Capture::kNone) {
        const QString lamp = window.findChild<QLabel*>(QStringLiteral("记录灯"))->text();
        const qsizetype dropped_at = lamp.indexOf(QStringLiteral("已丢弃 "));
        if (dropped_at >= 0) figures.dropped = lamp.mid(dropped_at + 4).section(QLatin1Char(' '), 0, 0).toLongLong();
        QElapsedTimer stop_clock;
        stop_clock.start();
        window.findChild<QAction*>(QStringLiteral("动作_停止记录"))->trigger();
        figures.stop_ms = stop_clock.nsecsElapsed() / 1e6;
        const std::string file = ReadFile(capture_path);
        if (capture == Capture::kRaw) {
          figures.file_complete = file == sent;
        } else {
          // The log's text, stamps and all, before they were taken out.
          figures.file_complete = WithoutMarkers(file) ==
                                  window.findChild<quorvel::LogView*>(QStringLiteral("超级编辑框1"))->WholeText();
        }
        QFile::remove(capture_path);
      }
    }
    return figures;
  }

 private:
  // Takes every "[HH:MM:SS.mmm] " at the start of a line out of `log` and
  // returns how many there were.
  static long long RemoveStamps(std::string& log) {
    constexpr std::size_t kStamp = 15;
    auto is_stamp = [&](std::size_t at) {
      return at + kStamp <= log.size() && log[at] == '[' && log[at + 3] == ':' && log[at + 6] == ':' &&
             log[at + 9] == '.' && log[at + 13] == ']' && log[at + 14] == ' ';
    };
    std::string kept;
    kept.reserve(log.size());
    long long stamps = 0;
    for (std::size_t at = 0; at < log.size();) {
      if ((at == 0 || log[at - 1] == '\n') && is_stamp(at)) {
        ++stamps;
        at += kStamp;
        continue;
      }
      kept += log[at++];
    }
    log.swap(kept);
    return stamps;
  }

  // The bytes whose "%02X " group is missing or wrong.
  static long long LostInHex(const std::string& sent, const std::string& log) {
    static const char kDigits[] = "0123456789ABCDEF";
    long long lost = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
      const auto byte = static_cast<unsigned char>(sent[i]);
      const std::size_t at = i * 3;
      if (at + 3 > log.size() || log[at] != kDigits[byte >> 4] || log[at + 1] != kDigits[byte & 0xF] ||
          log[at + 2] != ' ') {
        ++lost;
      }
    }
    if (log.size() != sent.size() * 3) {
      std::printf("  log holds %zu bytes, expected %zu\n", log.size(), sent.size() * 3);
    }
    return lost;
  }

  // The bytes of the text not read back in place (LF as CR LF).
  static long long LostInText(const std::string& sent, const std::string& log) {
    std::string expected;
    expected.reserve(sent.size() + sent.size() / 30);
    for (std::size_t i = 0; i < sent.size(); ++i) {
      if (sent[i] == '\n' && (i == 0 || sent[i - 1] != '\r')) expected += '\r';
      expected += sent[i];
    }
    if (expected == log) return 0;
    const auto mismatch = std::mismatch(expected.begin(), expected.end(), log.begin(), log.end());
    std::printf("  log differs from byte %td on (log %zu bytes, expected %zu)\n", mismatch.first - expected.begin(),
                log.size(), expected.size());
    return static_cast<long long>(expected.end() - mismatch.first);
  }

  quorvel::bench::PinnedPty pty_;
  QTemporaryDir capture_dir_;
};

void Report(const char* name, Figures f) {
  const double megabytes = f.received / 1e6;
  std::printf("%s\n", name);
  std::printf("  received         %lld bytes in %.2f s\n", f.received, f.seconds);
  std::printf("  sustained rate   %.2f MB/s\n", megabytes / f.seconds);
  std::printf("  window thread    %.4f CPU s per MB\n", f.cpu_seconds / megabytes);
  std::printf("  5 ms timer gaps  99th percentile %.1f ms, worst %.1f ms\n", f.gaps.Percentile(99), f.gaps.Worst());
  std::printf("  peak memory      %.1f MB over the first megabyte, %.2f bytes per byte received after it\n",
              f.peak_bytes / 1e6, f.counted > 0 ? static_cast<double>(f.peak_bytes) / f.counted : 0.0);
  std::printf("  bytes lost       %lld\n", f.lost);
  if (f.stamps >= 0) std::printf("  time stamps      %lld for %lld lines\n", f.stamps, f.lines);
  if (f.capture != Capture::kNone) {
    std::printf("  capture (%s)    file %s, %lld bytes dropped, stopped in %.1f ms\n",
                f.capture == Capture::kRaw ? "raw" : "shown", f.file_complete ? "complete" : "INCOMPLETE", f.dropped,
                f.stop_ms);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 50;
  const std::string only = argc > 2 ? argv[2] : "";
  const auto size = static_cast<std::size_t>(megabytes * 1e6);

  quorvel::bench::PrintMachineNoise(3);
  Bench bench;
  if (only.empty() || only == "hex") {
    const std::string bytes = RandomBytes(size);
    Report("hexadecimal display, random bytes, no line wrap", bench.Run(bytes, RxMode::kHex));
  }
  if (only.empty() || only == "lines") {
    const std::string text = CrLfLines(size);
    Report("printable CR LF lines in text display", bench.Run(text, RxMode::kText));
  }
  if (only.empty() || only == "gbk") {
    const std::string text = GbkText(size);
    Report("GBK text with LF line breaks in text display", bench.Run(text, RxMode::kText));
  }
  if (only.empty() || only == "stamped") {
    const std::string text = CrLfLines(size);
    Report("printable CR LF lines in text display, time stamps on", bench.Run(text, RxMode::kStampedText));
  }
  if (only == "capture") {
    const std::string bytes = RandomBytes(size);
    Report("hexadecimal display, random bytes, no line wrap", bench.Run(bytes, RxMode::kHex));
    Report("  the same, raw capture running", bench.Run(bytes, RxMode::kHex, Capture::kRaw));
    const std::string lines = CrLfLines(size);
    Report("printable CR LF lines in text display", bench.Run(lines, RxMode::kText));
    Report("  the same, raw capture running", bench.Run(lines, RxMode::kText, Capture::kRaw));
    Report("  the same, capture as shown running", bench.Run(lines, RxMode::kText, Capture::kShown));
    const std::string gbk = GbkText(size);
    Report("GBK text with LF line breaks in text display", bench.Run(gbk, RxMode::kText));
    Report("  the same, raw capture running", bench.Run(gbk, RxMode::kText, Capture::kRaw));
  }
  if (only == "network") {
    const std::string bytes = RandomBytes(size);
    const std::string lines = CrLfLines(size);
    Report("hexadecimal display, random bytes, no line wrap, COM1", bench.Run(bytes, RxMode::kHex));
    Report("printable CR LF lines in text display, COM1", bench.Run(lines, RxMode::kText));
    // ser2net's buffer from the device to the network holds 64 bytes unless
    // set; the line then limits ser2net itself to about 11 MB/s.
    const QString large_buffers = QStringLiteral("    dev-to-net-bufsize: 65536\n");
    for (const auto kind : {quorvel::NetworkAddress::kRfc2217, quorvel::NetworkAddress::kTcp}) {
      quorvel::test::Ser2netServer server(kind, {}, QStringLiteral("9600n81"), large_buffers);
      if (!server.Start()) {
        std::fprintf(stderr, "ser2net did not start\n");
        return 1;
      }
      const bool rfc2217 = kind == quorvel::NetworkAddress::kRfc2217;
      Report(rfc2217 ? "  hexadecimal display through ser2net, RFC 2217" : "  hexadecimal display through ser2net, raw TCP",
             bench.Run(bytes, RxMode::kHex, Capture::kNone, &server));
      Report(rfc2217 ? "  CR LF lines through ser2net, RFC 2217" : "  CR LF lines through ser2net, raw TCP",
             bench.Run(lines, RxMode::kText, Capture::kNone, &server));
      // On one machine the device and ser2net take the processors the
      // window needs; a device held to 15 MB/s leaves them to it.
      Report(rfc2217 ? "  hexadecimal display through ser2net, RFC 2217, device at 15 MB/s"
                     : "  hexadecimal display through ser2net, raw TCP, device at 15 MB/s",
             bench.Run(bytes, RxMode::kHex, Capture::kNone, &server, 15e6));
    }
  }
  return 0;
}
