// Polling 500 modules through the automatic sender, with the modules'
// answers read, checked and shown: the main window on a pseudo-terminal
// pinned as COM1, the module window's frames for modules 1 to 500 in the
// automatic sender's list at a 10 ms interval, looping, and a thread on the
// terminal's far end that answers every poll at once with 37 registers.
//
// Two runs of the same length: the 模块数据 window closed, then open with
// its table and a plot of register 1 of modules 1 to 8.
// Each shows the answers per second, the received bytes per second, the
// gaps a 5 ms timer of the window's event loop sees (99th percentile and
// worst) and the CPU time of the window's thread. The same timer alone, with
// no load, shows the machine's own noise.
//
// Run on demand: bench_module_answers [seconds per run, default 10]
// (QT_QPA_PLATFORM=offscreen is used when no platform is set.)

#include <poll.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <array>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

#include "answers/module_data_model.h"
#include "answers/module_data_window.h"
#include "app/main_window.h"
#include "app/module_answers.h"
#include "bench_support.h"
#include "engine/crc16_text.h"
#include "platform/gbk_codec.h"
#include "tools/frame_generator.h"

namespace {

using quorvel::bench::Gaps;

constexpr int kModules = 500;
constexpr int kRegisters = 37;

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A module's answer to its poll: its address byte, 03, 74 bytes of
// registers and the CRC, Modbus's low byte first.
std::string Reply(unsigned char address) {
  std::string reply{static_cast<char>(address), '\x03', static_cast<char>(2 * kRegisters)};
  for (int k = 0; k < kRegisters; ++k) {
    reply.push_back(static_cast<char>(address));
    reply.push_back(static_cast<char>(k));
  }
  const std::uint16_t crc = quorvel::Crc16Bytes(reply);
  reply.push_back(static_cast<char>(crc & 0xFF));
  reply.push_back(static_cast<char>(crc >> 8));
  return reply;
}

// Answers every eight-byte poll that comes on `master` until `stop`.
void AnswerPolls(int master, const std::atomic<bool>& stop) {
  std::string replies[256];
  for (int address = 0; address < 256; ++address) replies[address] = Reply(static_cast<unsigned char>(address));
  std::string pending;
  char buffer[4096];
  while (!stop) {
    pollfd fd{master, POLLIN, 0};
    if (::poll(&fd, 1, 20) <= 0) continue;
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) continue;
    pending.append(buffer, static_cast<std::size_t>(got));
    std::string out;
    while (pending.size() >= 8) {
      out += replies[static_cast<unsigned char>(pending[0])];
      pending.erase(0, 8);
    }
    for (std::size_t done = 0; done < out.size();) {
      const ssize_t wrote = ::write(master, out.data() + done, out.size() - done);
      if (wrote > 0) done += static_cast<std::size_t>(wrote);
    }
  }
}

struct Figures {
  double answers_per_s = 0;
  double rx_bytes_per_s = 0;
  double cpu_s = 0;
  int rows = 0;
  int failed = 0;  // modules whose last answer was not 正常
  Gaps gaps;
};

Figures Run(quorvel::MainWindow& window, double seconds) {
  auto* answers = window.findChild<quorvel::ModuleAnswers*>(QStringLiteral("moduleAnswers"));
  const auto polls = [&] {
    std::int64_t total = 0;
    for (const auto& [module, record] : answers->History().Modules()) total += record.polls;
    return total;
  };
  Figures figures;
  const std::int64_t polls_before = polls();
  const std::int64_t rx_before = window.State().Counters.RxCount();
  const double cpu_before = ThreadCpuSeconds();
  {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    quorvel::bench::GapTicker ticker(figures.gaps);
    loop.exec();
  }
  figures.cpu_s = ThreadCpuSeconds() - cpu_before;
  figures.answers_per_s = static_cast<double>(polls() - polls_before) / seconds;
  figures.rx_bytes_per_s = static_cast<double>(window.State().Counters.RxCount() - rx_before) / seconds;
  if (answers->Window() != nullptr) figures.rows = answers->Window()->Model().rowCount();
  for (const auto& [module, record] : answers->History().Modules()) {
    if (record.last.check.state != quorvel::AnswerState::kGood) ++figures.failed;
  }
  return figures;
}

void Print(const char* name, Figures f, double seconds) {
  std::printf("%-28s %7.1f answers/s  %9.0f B/s received  gaps p99 %5.2f ms, worst %6.2f ms  CPU %4.1f%%",
              name, f.answers_per_s, f.rx_bytes_per_s, f.gaps.Percentile(99), f.gaps.Worst(),
              100 * f.cpu_s / seconds);
  if (f.rows > 0) std::printf("  rows %d", f.rows);
  std::printf("  failed %d", f.failed);
  std::printf("\n");
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;

  Gaps idle = quorvel::bench::IdleGaps(2);
  std::printf("idle 5 ms timer              gaps p99 %5.2f ms, worst %6.2f ms\n", idle.Percentile(99), idle.Worst());

  quorvel::bench::PinnedPty pty;
  quorvel::MainWindow window(pty.ConfigPath());
  window.show();
  std::atomic<bool> stop{false};
  std::thread peer(AnswerPolls, pty.Master(), std::cref(stop));

  // The module window's lines, as its "加入" leaves them: CRC low byte
  // first, the main window's CRC unticked.
  window.findChild<QCheckBox*>(QStringLiteral("CRC选择框"))->setChecked(false);
  window.findChild<QPlainTextEdit*>(QStringLiteral("编辑框_循环"))
      ->setPlainText(quorvel::FromGbkLines(
          quorvel::GenerateFrames(1, kModules, quorvel::ModuleKind::kA, quorvel::Channels::kNine, true)));
  window.findChild<QComboBox*>(QStringLiteral("组合框_毫秒"))->setEditText(QStringLiteral("10"));
  window.findChild<QCheckBox*>(QStringLiteral("选择框_循环"))->setChecked(true);
  window.findChild<QPushButton*>(QStringLiteral("按钮_自动发送"))->click();

  // A first round fills the history with every module.
  Run(window, kModules * 0.010 + 1);
  const Figures closed = Run(window, seconds);
  Print("模块数据 window closed", closed, seconds);

  window.findChild<QAction*>(QStringLiteral("动作_模块数据"))->trigger();
  auto* data_window = window.findChild<quorvel::ModuleDataWindow*>(QStringLiteral("模块数据窗口"));
  data_window->resize(1000, 700);
  // Register 1 of modules 1 to 8 in the plot.
  auto* table = data_window->findChild<QTableView*>(QStringLiteral("模块数据表"));
  QApplication::processEvents();
  for (int row = 0; row < 8; ++row) {
    table->selectionModel()->select(table->model()->index(row, quorvel::ModuleDataModel::kFirstRegisterColumn),
                                    QItemSelectionModel::Select);
  }
  data_window->PlotSelected();
  const Figures open = Run(window, seconds);
  Print("table and plot of 8 open", open, seconds);
  std::printf("received with the table and plot: %.1f%% of without\n", 100 * open.rx_bytes_per_s / closed.rx_bytes_per_s);

  window.findChild<QPushButton*>(QStringLiteral("按钮_自动发送"))->click();
  std::array<std::int64_t, quorvel::kAnswerStateCount> states{};
  for (const auto& [module, record] : window.findChild<quorvel::ModuleAnswers*>()->History().Modules()) {
    for (int k = 0; k < quorvel::kAnswerStateCount; ++k) states[k] += record.by_state[k];
  }
  std::printf("answers of all runs by state (正常, 超时, CRC, 长度, 地址, 异常, 功能):");
  for (std::int64_t count : states) std::printf(" %lld", static_cast<long long>(count));
  std::printf("\n");
  stop = true;
  peer.join();
  return 0;
}
