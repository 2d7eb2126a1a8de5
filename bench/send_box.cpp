// A text of megabytes pasted into the send box 编辑框_发送, then edited, on a
// shown main window.
//
// The clipboard gets N million characters of "01 03 10 00 00 25 宋体 " over
// and over, as text/plain (what any other program puts there); the box,
// emptied and focused, takes Ctrl+V. Then, with the cursor at the end of
// the pasted text: typing 'x', Backspace, Left and a left click inside the
// box, three times each; the text is the pasted one again afterwards, which
// a select all and copy (untimed) checks against the clipboard's text.
// Each action is timed as bench_support.h's TimeAction says (call, first
// paint of the box, settled: the last paint after which 250 ms passed
// without one); the caret does not blink, so that only the action paints.
// For the edits the best and the worst of the three are shown.
//
// Memory, from the kernel's peak (VmHWM): at the start, with the peak set
// back to the resident size; after the clipboard holds the text (its own
// copy counts); after the paste settled; after the edits. The paste's cost
// per character is the peak's growth over the filled clipboard.
//
// Run on demand, one size per process: bench_send_box [million characters,
// default 10] [gbk] (QT_QPA_PLATFORM=offscreen is used when no platform is
// set). With "gbk" the clipboard holds the program's own type, the exact
// GBK bytes a copy from the send box or the log puts there, instead of
// text/plain.

#include <malloc.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "app/main_window.h"
#include "platform/gbk_clipboard.h"
#include "platform/gbk_codec.h"

namespace {

using quorvel::bench::ResetPeak;
using quorvel::bench::StatusBytes;
using quorvel::bench::TimeAction;
using quorvel::bench::Timing;

constexpr int kLimitMs = 600000;  // an old box took minutes for 100 million characters
constexpr int kRepeats = 3;

QString PasteText(qsizetype characters) {
  const QString unit = QStringLiteral("01 03 10 00 00 25 宋体 ");
  QString text;
  text.reserve(characters + unit.size());
  while (text.size() < characters) text += unit;
  text.truncate(characters);
  return text;
}

// The text's length in UTF-8, counted without making a copy of it.
long long Utf8Bytes(const QString& text) {
  long long bytes = 0;
  for (const QChar c : text) bytes += c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : 3;
  return bytes;
}

double Megabytes(long long bytes) { return static_cast<double>(bytes) / 1e6; }

// The moment the action was over: its return or its last paint, whichever
// came later.
double SeenMs(const Timing& t) { return std::max(t.call_ms, t.settled_ms); }

void PrintTiming(const char* name, const Timing& t) {
  char settled[32] = "still painting";
  if (t.settled_ms >= 0) std::snprintf(settled, sizeof settled, "%.1f ms", t.settled_ms);
  std::printf("  %-22s call %9.1f ms  frame %9.1f ms  settled %14s  paints %3d  5 ms timer worst %8.1f ms\n", name,
              t.call_ms, t.frame_ms, settled, t.paints, t.gaps.Worst());
  std::fflush(stdout);
}

// Times `action` kRepeats times and shows the best and the worst.
void TimeRepeated(const char* name, QWidget* box, const std::function<void(int)>& action) {
  std::vector<Timing> runs;
  for (int i = 0; i < kRepeats; ++i) runs.push_back(TimeAction({box}, [&] { action(i); }, kLimitMs));
  const auto by_seen = [](const Timing& a, const Timing& b) { return SeenMs(a) < SeenMs(b); };
  const Timing& best = *std::min_element(runs.begin(), runs.end(), by_seen);
  const Timing& worst = *std::max_element(runs.begin(), runs.end(), by_seen);
  std::printf("  %-22s best: call %8.1f ms, settled %8.1f ms; worst: call %8.1f ms, settled %8.1f ms, "
              "5 ms timer worst %8.1f ms\n",
              name, best.call_ms, best.settled_ms, worst.call_ms, worst.settled_ms, worst.gaps.Worst());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QApplication::setCursorFlashTime(0);
  const double millions = argc > 1 ? std::atof(argv[1]) : 10;
  const bool gbk = argc > 2 && std::string(argv[2]) == "gbk";
  const auto characters = static_cast<qsizetype>(millions * 1e6);

  quorvel::bench::PrintMachineNoise(2);
  QTemporaryDir dir;
  quorvel::MainWindow window(dir.filePath(QStringLiteral("peizhi.ini")).toStdString());
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) std::fprintf(stderr, "the window was not exposed\n");
  window.activateWindow();
  if (!QTest::qWaitForWindowActive(&window)) std::fprintf(stderr, "the window did not become active\n");
  auto* box = window.findChild<QLineEdit*>(QStringLiteral("编辑框_发送"));
  box->setFocus();
  box->clear();
  TimeAction({box}, [] {});

  malloc_trim(0);
  ResetPeak();
  const long long peak_start = StatusBytes("VmHWM:");
  // Kept to compare with at the end; it shares its characters with the
  // clipboard's copy.
  const QString pasted = PasteText(characters);
  if (gbk) {
    QGuiApplication::clipboard()->setMimeData(new quorvel::GbkMimeData(quorvel::ToGbk(pasted)));
  } else {
    auto* mime = new QMimeData;
    mime->setText(pasted);
    QGuiApplication::clipboard()->setMimeData(mime);
  }
  const long long peak_filled = StatusBytes("VmHWM:");
  std::printf("paste of %lld characters (%.1f MB as UTF-8) of \"01 03 10 00 00 25 宋体 \" as %s\n",
              static_cast<long long>(characters), Megabytes(Utf8Bytes(pasted)),
              gbk ? quorvel::kGbkMimeType : "text/plain");
  std::fflush(stdout);

  PrintTiming("paste (Ctrl+V)", TimeAction({box}, [&] { QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier); },
                                           kLimitMs));
  const long long peak_pasted = StatusBytes("VmHWM:");

  TimeRepeated("type 'x'", box, [&](int) { QTest::keyClick(box, Qt::Key_X); });
  TimeRepeated("Backspace", box, [&](int) { QTest::keyClick(box, Qt::Key_Backspace); });
  TimeRepeated("Left", box, [&](int) { QTest::keyClick(box, Qt::Key_Left); });
  TimeRepeated("click in the box", box, [&](int i) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() * (i + 1) / (kRepeats + 2), box->height() / 2));
  });
  const long long peak_edited = StatusBytes("VmHWM:");

  std::printf("  %-22s at the start %.1f MB; clipboard filled %.1f MB (+%.1f); pasted %.1f MB (+%.1f over the "
              "filled clipboard = %.2f bytes per character); after the edits %.1f MB\n",
              "peak memory (VmHWM)", Megabytes(peak_start), Megabytes(peak_filled), Megabytes(peak_filled - peak_start),
              Megabytes(peak_pasted), Megabytes(peak_pasted - peak_filled),
              static_cast<double>(peak_pasted - peak_filled) / static_cast<double>(characters), Megabytes(peak_edited));

  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
  const QString copied = QGuiApplication::clipboard()->text();
  std::printf("  %-22s %lld characters, %s the pasted text\n", "the box holds", static_cast<long long>(copied.size()),
              copied == pasted ? "equal to" : "DIFFERENT FROM");
  std::fflush(stdout);
  return 0;
}
