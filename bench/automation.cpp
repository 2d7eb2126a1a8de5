// The automation window under load, the window's thread measured:
//
//   1. 100 answer rules (80 HEX with wildcards, 15 text, 5 expressions) over
//      a stream of Modbus-like frames: the CPU time the rules take per MB,
//      which is their cost relative to a 1 MB/s receive rate (target
//      <= 10%); in the core alone, and through the window's Received().
//   2. A script that echoes every line it receives, with a device on a
//      pseudo-terminal sending 1000 lines/s: the lines echoed, and the gaps
//      a 5 ms timer of the window's event loop sees (target p99 <= 16 ms).
//   3. A script "while true do end": the same timer's gaps (target p99 <=
//      20 ms); and one that prints without end.
// A bare 5 ms timer with no load shows the machine's own noise first.
//
// Run on demand: bench_automation [seconds per run, default 10]
// (QT_QPA_PLATFORM=offscreen is used when no platform is set.)

#include <poll.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <thread>

#include "automation/answer_rule_model.h"
#include "automation/answer_rules.h"
#include "automation/automation_host.h"
#include "automation/automation_window.h"
#include "automation/script_editor.h"
#include "bench_support.h"
#include "engine/crc16_text.h"
#include "serial/serial_port.h"

namespace {

using quorvel::bench::Gaps;

// Reads CPU time used by the calling thread only, so the device thread in EchoLines and any other
// thread are left out; whole seconds plus nanoseconds divided by 1e9.
double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Builds the rules in a fixed order (80 HEX, then 15 text, then 5 expressions), each appended to
// the vector.
std::vector<quorvel::AnswerRule> HundredRules() {
  std::vector<quorvel::AnswerRule> rules;
  char text[64];
  for (int k = 1; k <= 80; ++k) {
    quorvel::AnswerRule rule;
    std::snprintf(text, sizeof text, "%02X 03 ?? ?? 00 %02X ?? ??", k, k % 40);
    rule.match = text;
    rule.reply = "01 03 02 00 00";
    rule.crc = quorvel::ReplyCrc::kLowFirst;
    rules.push_back(rule);
  }
  for (int k = 1; k <= 15; ++k) {
    quorvel::AnswerRule rule;
    rule.match_form = quorvel::MatchForm::kText;
    // The doubled backslashes put the two-character sequences \r and \n into the match text, not
    // CR and LF bytes.
    std::snprintf(text, sizeof text, "AT+CMD%d\\r\\n", k);
    rule.match = text;
    rule.reply_form = quorvel::ReplyForm::kText;
    rule.reply = "OK\\r\\n";
    rules.push_back(rule);
  }
  // The first expression has the same shape as the "T=<number>\r\n" lines that Stream mixes in.
  for (const char* expression : {"T=\\d+\\r\\n", "ERR(OR)?:\\d{2}", "[A-Z]{3}\\x00\\x01", "\\x02.{4}\\x03",
                                 "(SET|GET) [a-z]+=\\d+;"}) {
    quorvel::AnswerRule rule;
    rule.match_form = quorvel::MatchForm::kRegex;
    rule.match = expression;
    rule.reply = "06";
    rules.push_back(rule);
  }
  return rules;
}

// Modbus reads of addresses 1..120 with their CRC, answers of 37
// registers, and now and then a line of text: about one match per frame.
std::string Stream(std::size_t size) {
  // A fixed seed makes every run measure the same byte stream.
  std::mt19937 random(1);
  std::string stream;
  while (stream.size() < size) {
    // Addresses run from 1 to 120, but the HEX rules name only 1 to 80, so reads from 81 to 120
    // match none of them.
    const auto address = static_cast<char>(1 + random() % 120);
    std::string frame;
    // Half the frames are six-byte reads, a quarter are answers, and a quarter are text lines.
    switch (random() % 4) {
      case 0:
      case 1:
        frame = {address, '\x03', '\x10', '\x00', '\x00', static_cast<char>(random() % 40)};
        break;
      case 2: {
        frame = {address, '\x03', '\x4A'};
        // 0x4A is 74 data bytes, which is the 37 two-byte registers.
        for (int k = 0; k < 74; ++k) frame.push_back(static_cast<char>(random()));
        break;
      }
      case 3:
        // Text lines get no CRC: continue skips the append below.
        frame = "T=" + std::to_string(random() % 100) + "\r\n";
        stream += frame;
        continue;
    }
    // The CRC is appended low byte first, then high byte.
    const std::uint16_t crc = quorvel::Crc16Bytes(frame);
    frame.push_back(static_cast<char>(crc & 0xFF));
    frame.push_back(static_cast<char>(crc >> 8));
    stream += frame;
  }
  // This cuts the last frame where it falls, so the stream is exactly `size` bytes and may end
  // partway through a frame.
  stream.resize(size);
  return stream;
}

// Counts each reply the rules send. With no port it reports success; with a port it forwards the
// bytes. The other host calls do nothing, report failure, or give back the fallback setting.
class QuietHost : public quorvel::AutomationHost {
 public:
  quorvel::SerialPort* port = nullptr;
  long long replies = 0;
  bool SendBytes(std::string_view bytes) override {
    ++replies;
    return port == nullptr || port->PortSendBytes(bytes);
  }
  void SetDtr(bool) override {}
  void SetRts(bool) override {}
  bool PulseReset() override { return false; }
  bool SendBreak(int) override { return false; }
  void WriteLogLine(std::string_view) override {}
  std::string ReadSetting(std::string_view, std::string_view, std::string_view fallback) override {
    return std::string(fallback);
  }
  void WriteSetting(std::string_view, std::string_view, std::string_view) override {}
};

void RulesCost() {
  // 16 MB fed in 4096-byte pieces, which is the size one read hands over.
  constexpr std::size_t kMegabyte = 1 << 20;
  constexpr int kMegabytes = 16;
  constexpr std::size_t kRead = 4096;
  const std::string stream = Stream(kMegabyte * kMegabytes);

  quorvel::AnswerRules rules;
  // Inserting at Size() appends, so the rules keep the order HundredRules gave them.
  for (const quorvel::AnswerRule& rule : HundredRules()) rules.Insert(rules.Size(), rule);
  double start = ThreadCpuSeconds();
  std::size_t matches = 0;
  for (std::size_t pos = 0; pos < stream.size(); pos += kRead) {
    matches += rules.Received(std::string_view(stream).substr(pos, kRead), 0);
    // TakeDue runs after every piece, so its cost is part of the time measured.
    rules.TakeDue(0);
  }
  // Seconds of CPU per MB. Against a 1 MB/s stream, ×1000 gives ms and ×100 gives percent: 0.02 s
  // per MB prints 20 ms and 2%.
  double per_mb = (ThreadCpuSeconds() - start) / kMegabytes;
  std::printf("100 rules, core:    %6.2f ms per MB = %5.2f%% of a 1 MB/s stream  (%zu matches per MB)\n",
              per_mb * 1000, per_mb * 100, matches / kMegabytes);

  QuietHost host;
  quorvel::AutomationWindow window(host, nullptr);
  for (const quorvel::AnswerRule& rule : HundredRules()) {
    window.RuleModel().InsertRule(window.RuleModel().rowCount(), rule);
  }
  start = ThreadCpuSeconds();
  for (std::size_t pos = 0; pos < stream.size(); pos += kRead) {
    window.Received(std::string_view(stream).substr(pos, kRead));
  }
  // Runs the events that Received posted, so their work is counted before the clock is read.
  QApplication::processEvents();
  per_mb = (ThreadCpuSeconds() - start) / kMegabytes;
  std::printf("100 rules, window:  %6.2f ms per MB = %5.2f%% of a 1 MB/s stream  (%lld replies per MB)\n",
              per_mb * 1000, per_mb * 100, host.replies / kMegabytes);
}

// Same as IdleGaps, but it runs under whatever load is active; the ticker notes gaps only while
// the loop runs, and the single shot ends the loop after `seconds`.
Gaps Watch(double seconds) {
  Gaps gaps;
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
  quorvel::bench::GapTicker ticker(gaps);
  loop.exec();
  return gaps;
}

// Finds the editor and the run button by object name and clicks the button, so the script starts
// as it would for a user.
void RunScript(quorvel::AutomationWindow& window, const char* script) {
  window.findChild<quorvel::ScriptEditor*>(QStringLiteral("脚本编辑框"))->setPlainText(QString::fromLatin1(script));
  window.findChild<QPushButton*>(QStringLiteral("按钮_运行脚本"))->click();
}

void EchoLines(double seconds) {
  quorvel::bench::PinnedPty pty;
  // The port gets the settings folder, the directory of ConfigPath(), in which PinnedPty links
  // ports/COM1 to the pseudo-terminal.
  quorvel::SerialPort port(QFileInfo(QString::fromStdString(pty.ConfigPath())).path());
  port.SetLineSettings(quorvel::LineSettings{1, 115200, 8, quorvel::StopBits::kOne, quorvel::Parity::kNone});
  if (!port.PortOpen()) {
    std::printf("echo: cannot open the pseudo-terminal\n");
    return;
  }
  QuietHost host;
  host.port = &port;
  quorvel::AutomationWindow window(host, nullptr);
  window.show();
  // Bytes from the port reach the window's Received, where the script's expect sees them.
  QObject::connect(&port, &quorvel::SerialPort::bytesReceived, &window, [&window](const QByteArray& bytes) {
    window.Received(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  });
  // Each line that arrives within 1000 ms is sent back through QuietHost::SendBytes to the port,
  // and so to the master end.
  RunScript(window,
            "while true do\n"
            "  local line = expect('[^\\n]*\\n', 1000)\n"
            "  if line then send(line) end\n"
            "end\n");

  // The device: a line every millisecond, and the echoes counted.
  std::atomic<bool> stop{false};
  std::atomic<long long> sent{0};
  std::atomic<long long> echoed{0};
  // Deadlines move forward by exactly 1 ms from the previous one, so lateness does not add up.
  // Between writes the thread reads echoes until the deadline; when it is late, poll gets 0 and
  // returns at once.
  std::thread device([&] {
    const int master = pty.Master();
    auto next = std::chrono::steady_clock::now();
    char buffer[4096];
    while (!stop) {
      next += std::chrono::milliseconds(1);
      const std::string line = "line " + std::to_string(sent.load()) + " 0123456789 ABCDEFGHIJ\r\n";
      // Only a complete write counts as sent; sent's value also numbers the next line.
      if (::write(master, line.data(), line.size()) == static_cast<ssize_t>(line.size())) ++sent;
      for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
        pollfd fd{master, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(std::max<long long>(0, left.count()))) <= 0) break;
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        // Counting '\n' bytes counts each echoed line once, even when a read splits it.
        for (ssize_t k = 0; k < got; ++k) echoed += buffer[k] == '\n' ? 1 : 0;
      }
    }
  });
  // Only the window's thread is measured; the device thread is not.
  const double cpu_before = ThreadCpuSeconds();
  Gaps gaps = Watch(seconds);
  const double cpu = ThreadCpuSeconds() - cpu_before;
  // The device stops only after the watch, and is joined before its counters are printed.
  stop = true;
  device.join();
  std::printf("echo script:        %lld lines sent, %lld echoed (%.0f lines/s)  gaps p99 %5.2f ms, worst %6.2f ms  CPU %4.1f%%\n",
              sent.load(), echoed.load(), static_cast<double>(echoed.load()) / seconds, gaps.Percentile(99),
              gaps.Worst(), 100 * cpu / seconds);
  // The script is stopped while the port is still open.
  window.StopScript();
  port.PortClose();
}

void EndlessLoop(double seconds, const char* name, const char* script) {
  QuietHost host;
  quorvel::AutomationWindow window(host, nullptr);
  window.show();
  RunScript(window, script);
  Gaps gaps = Watch(seconds);
  // ScriptRunning tells whether the endless script was still alive after `seconds`.
  std::printf("%-20srunning %s  gaps p99 %5.2f ms, worst %6.2f ms\n", name, window.ScriptRunning() ? "yes" : "no",
              gaps.Percentile(99), gaps.Worst());
  window.StopScript();
}

}  // namespace

int main(int argc, char* argv[]) {
  // Uses an offscreen platform unless one is already set, so the bench runs without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  // atof gives 0 for an argument that is not a number, which makes every watched run zero seconds
  // long.
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  quorvel::bench::PrintMachineNoise(2);
  RulesCost();
  EchoLines(seconds);
  EndlessLoop(seconds, "while true do end:", "while true do end");
  EndlessLoop(seconds, "endless print:", "local i = 0 while true do i = i + 1 print(i) end");
  return 0;
}
