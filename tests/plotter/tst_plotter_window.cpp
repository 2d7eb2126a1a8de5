/*
 * Drives the plotter window end to end through a pseudo-terminal. Rig writes bytes at the master
 * side, drains the slave side whenever the socket notifier fires, and hands each read to
 * PlotterWindow::Received with a clock the test sets, but only while the window is visible. Each
 * test then flushes the chart and inspects its series, axes and legend markers, plus the buttons
 * and labels found by object name and the window's parser and store. The cases cover series
 * naming, CSV export through replaceable chooser and writer functions, the 64-series limit, pause,
 * clear, switching the key axis, hiding a curve, and closing the window mid-line.
 */
#include <fcntl.h>
#include <unistd.h>

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QPushButton>
#include <QSet>
#include <QSocketNotifier>
#include <QValueAxis>
#include <QXYSeries>
#include <QtTest>
#include <memory>
#include <string>
#include <string_view>

#include "gbk_literal.h"
#include "platform/gbk_codec.h"
#include "plotter/plotter_window.h"
#include "pty_pair.h"

using quorvel::PlotterWindow;
using quorvel::test::G;
using quorvel::test::PtyPair;

namespace {

constexpr qint64 kStart = 1'700'000'000'000;  // 2023-11-14, msecs since the epoch
constexpr int kArriveMs = 30'000;             // for bytes to cross the pseudo-terminal

// The window fed as the main window feeds it: the device writes at the
// master side of a pseudo-terminal; what the program's side reads goes to
// the window while it is open, with the time the test sets.
class Rig {
 public:
  Rig() {
    // The CR LF cases need the bytes to arrive unaltered by the terminal, which is what raw mode
    // is for.
    pty_.MakeRaw();
    // Non-blocking, so Read can drain until read() returns -1 instead of stalling the event loop.
    fcntl(pty_.Slave(), F_SETFL, fcntl(pty_.Slave(), F_GETFL) | O_NONBLOCK);
    notifier_ = std::make_unique<QSocketNotifier>(pty_.Slave(), QSocketNotifier::Read);
    // Read runs from the event loop, which Send's qWaitFor keeps spinning.
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Read(); });
    window.resize(900, 560);
    window.show();
  }

  // Tests check this first; without an exposed window, isVisible would be false and Read would
  // hand nothing on.
  bool IsValid() { return pty_.IsValid() && QTest::qWaitForWindowExposed(&window); }

  // Writes the bytes as the device and waits until the program's side has
  // read them.
  bool Send(std::string_view bytes) {
    // read_ counts every byte read, including bytes not handed on while the window is closed, so
    // Send also waits correctly then.
    const std::size_t target = read_ + bytes.size();
    // Returns false if the write fails or the bytes have not arrived within kArriveMs.
    return pty_.WriteMaster(bytes) && QTest::qWaitFor([&] { return read_ >= target; }, kArriveMs);
  }

  QChart* Chart() { return window.findChild<QChartView*>(QStringLiteral("曲线图"))->chart(); }
  QXYSeries* Series(int curve) { return qobject_cast<QXYSeries*>(Chart()->series().at(curve)); }
  QStringList Names() {
    QStringList names;
    for (QAbstractSeries* series : Chart()->series()) names << series->name();
    return names;
  }
  QPushButton* Button(const char* name) { return window.findChild<QPushButton*>(QString::fromUtf8(name)); }
  QString Status() { return window.findChild<QLabel*>(QStringLiteral("标签_曲线状态"))->text(); }
  // The horizontal axis is a date-time axis when keyed by time and a value axis when keyed by line
  // number. The first case gives milliseconds since the epoch, the second rounded line numbers.
  QPair<qint64, qint64> KeyRange() {
    const QAbstractAxis* axis = Chart()->axes(Qt::Horizontal).first();
    if (const auto* time = qobject_cast<const QDateTimeAxis*>(axis)) {
      return {time->min().toMSecsSinceEpoch(), time->max().toMSecsSinceEpoch()};
    }
    const auto* count = qobject_cast<const QValueAxis*>(axis);
    return {qRound64(count->min()), qRound64(count->max())};
  }

  // Read at every notifier activation, so a value set before Send stamps the lines of that Send.
  qint64 clock = kStart;  // handed with each read
  // The window is declared after the pseudo-terminal and before the
  // notifier, so that it goes after the notifier and before the terminal.
  PtyPair pty_;
  PlotterWindow window;

 private:
  void Read() {
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(pty_.Slave(), buffer, sizeof buffer);
      // 0 or -1 (no more data on the non-blocking descriptor) ends the draining loop.
      if (got <= 0) return;
      read_ += static_cast<std::size_t>(got);
      // While the window is closed, bytes are counted but never reach the parser.
      if (window.isVisible()) window.Received(std::string_view(buffer, static_cast<std::size_t>(got)), clock);
    }
  }

  std::size_t read_ = 0;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

class TestPlotterWindow : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void linesBecomeNamedSeries_data();
  void linesBecomeNamedSeries();
  void csvEqualsWhatWasReceived();
  void seriesBeyondSixtyFourAreSkippedAndTold();
  void pauseKeepsTheTimeShownWhileLinesCome();
  void clearDropsCurvesAndRestartsLineNumbers();
  void lineNumberAxisPlotsByLine();
  void hiddenCurveLeavesTheValueAxis();
  void closingDropsTheLineItCut();
};

// The tests close the window as a user does; that must not end the program.
void TestPlotterWindow::initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

void TestPlotterWindow::linesBecomeNamedSeries_data() {
  QTest::addColumn<QList<QByteArray>>("writes");  // of the device, each waited for
  QTest::addColumn<QStringList>("names");
  QTest::addColumn<QList<double>>("last");  // value of each series
  QTest::addColumn<QList<int>>("points");   // of each series
  QTest::addColumn<qint64>("lines");
  QTest::addRow("labelled") << QList<QByteArray>{"temp:23.5,hum:41\r\n", "temp:24,hum:40.5\r\n"}
                            << QStringList{"temp", "hum"} << QList<double>{24, 40.5} << QList<int>{2, 2}
                            << qint64{2};
  QTest::addRow("bare numbers") << QList<QByteArray>{"12 -3 0.5\n1 2 3\n"} << QStringList{"1", "2", "3"}
                                << QList<double>{1, 2, 3} << QList<int>{2, 2, 2} << qint64{2};
  // The names arrive as GBK bytes and must come out as Unicode series names.
  QTest::addRow("GBK names") << QList<QByteArray>{QByteArray::fromStdString(G(u8"温度:23.5;湿度=41\n"))}
                             << QStringList{QStringLiteral("温度"), QStringLiteral("湿度")} << QList<double>{23.5, 41}
                             << QList<int>{1, 1} << qint64{1};
  // The CR ends one write and its LF starts the next, yet this still gives two lines, not four.
  QTest::addRow("CR LF cut between writes") << QList<QByteArray>{"a:1\r", "\na:2\r", "\n"} << QStringList{"a"}
                                            << QList<double>{2} << QList<int>{2} << qint64{2};
  // Cuts fall inside the number 3.3 and between a label and its value.
  QTest::addRow("a line cut anywhere") << QList<QByteArray>{"v=3", ".3 i:", "0.1 7", "\n"}
                                       << QStringList{"v", "i", "1"} << QList<double>{3.3, 0.1, 7}
                                       << QList<int>{1, 1, 1} << qint64{1};
  // lines is 3 because every ended line is counted, including the text and noise lines that give
  // no values.
  QTest::addRow("text and noise around the numbers")
      << QList<QByteArray>{"boot ok\n", QByteArray("\x01\x02\xff garbage\n", 12), "v=3.3 i:0.1 7\n"}
      << QStringList{"v", "i", "1"} << QList<double>{3.3, 0.1, 7} << QList<int>{1, 1, 1} << qint64{3};
}

void TestPlotterWindow::linesBecomeNamedSeries() {
  QFETCH(QList<QByteArray>, writes);
  QFETCH(QStringList, names);
  QFETCH(QList<double>, last);
  QFETCH(QList<int>, points);
  QFETCH(qint64, lines);
  Rig rig;
  QVERIFY(rig.IsValid());
  for (const QByteArray& bytes : writes) QVERIFY(rig.Send(bytes.toStdString()));
  // Flushed before reading the QChart series, so everything received shows in them.
  rig.window.Chart()->Flush();
  QCOMPARE(rig.Names(), names);
  for (int curve = 0; curve < names.size(); ++curve) {
    QCOMPARE(rig.Series(curve)->count(), points[curve]);
    QCOMPARE(rig.Series(curve)->points().last().y(), last[curve]);
  }
  QCOMPARE(rig.window.Parser().Lines(), lines);
}

// The device's lines come in reads of different times; the file holds each
// line's time and exactly the values written.
void TestPlotterWindow::csvEqualsWhatWasReceived() {
  Rig rig;
  QVERIFY(rig.IsValid());
  // The expected file is built in UTF-8, while the device sends GBK (ToGbk below).
  QString expected = QStringLiteral("时间,temp,电压\r\n");
  for (int read = 0; read < 5; ++read) {
    // The ten lines of each read share one clock, 250 ms apart from the next read's, so all ten
    // rows show the same time.
    rig.clock = kStart + read * 250;
    const QString time = QDateTime::fromMSecsSinceEpoch(rig.clock).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    QString written;
    for (int i = 0; i < 10; ++i) {
      const int n = read * 10 + i;
      // For n = 12 this gives "32.4". The digit after the point is 1 to 9, never 0, so the CSV's
      // shortest form equals the written text.
      const QString temp = QStringLiteral("%1.%2").arg(20 + n).arg(n % 9 + 1);
      const QString volts = QString::number(-n);
      written += QStringLiteral("temp:%1 电压=%2\r\n").arg(temp, volts);
      expected += QStringLiteral("%1,%2,%3\r\n").arg(time, temp, volts);
    }
    QVERIFY(rig.Send(quorvel::ToGbk(written)));
  }

  QString written_path;
  std::string written_bytes;
  // Replaced so the export writes nothing to disk; the test captures the path and bytes instead.
  rig.window.SetCsvWriter([&](const QString& path, std::string bytes) {
    written_path = path;
    written_bytes = std::move(bytes);
  });
  // An empty path means the choice was cancelled, so the writer must not be called.
  rig.window.SetCsvChooser([](QWidget*) { return QString(); });  // cancelled
  QTest::mouseClick(rig.Button("按钮_导出曲线CSV"), Qt::LeftButton);
  QVERIFY(written_path.isEmpty());

  rig.window.SetCsvChooser([](QWidget*) { return QStringLiteral("/somewhere/曲线.csv"); });
  QTest::mouseClick(rig.Button("按钮_导出曲线CSV"), Qt::LeftButton);
  QCOMPARE(written_path, QStringLiteral("/somewhere/曲线.csv"));
  // The file starts with the UTF-8 byte order mark.
  QCOMPARE(written_bytes, "\xEF\xBB\xBF" + expected.toStdString());
}

void TestPlotterWindow::seriesBeyondSixtyFourAreSkippedAndTold() {
  Rig rig;
  QVERIFY(rig.IsValid());
  std::string line;
  for (int i = 0; i < 70; ++i) line += "s" + std::to_string(i) + ":" + std::to_string(i) + ",";
  QVERIFY(rig.Send(line + "\n"));
  // s63 is a known name and takes -1. s64 is new after the limit and is skipped.
  QVERIFY(rig.Send("s63:-1 s64:1\n"));
  rig.window.Chart()->Flush();
  QCOMPARE(rig.Chart()->series().size(), 64);
  QCOMPARE(rig.Names().last(), QStringLiteral("s63"));
  QCOMPARE(rig.Series(63)->points().last().y(), -1.0);
  QSet<QRgb> colours;
  // All 64 curves must get different colours.
  for (int curve = 0; curve < 64; ++curve) colours.insert(rig.Series(curve)->color().rgb());
  QCOMPARE(colours.size(), 64);
  // QTRY because the label may update after this point. The 7 is s64 to s69 from the first line
  // plus s64 from the second.
  QTRY_COMPARE(rig.Status(), QStringLiteral("曲线64条；曲线已满64条，新名称的7个数值未绘制"));
}

void TestPlotterWindow::pauseKeepsTheTimeShownWhileLinesCome() {
  Rig rig;
  QVERIFY(rig.IsValid());
  QVERIFY(rig.Send("1\n"));
  rig.window.Chart()->Flush();
  // A single line at kStart shows the 60 000 ms that end at it.
  const QPair<qint64, qint64> shown{kStart - 60'000, kStart};
  QCOMPARE(rig.KeyRange(), shown);

  QTest::mouseClick(rig.Button("按钮_暂停曲线"), Qt::LeftButton);
  QCOMPARE(rig.Button("按钮_暂停曲线")->text(), QStringLiteral("继续"));
  rig.clock = kStart + 5000;
  QVERIFY(rig.Send("2\n"));
  rig.window.Chart()->Flush();
  // While paused the view stays put, though the store still keeps the new line.
  QCOMPARE(rig.KeyRange(), shown);
  QCOMPARE(rig.window.Store().KeptLines(), 2u);

  QTest::mouseClick(rig.Button("按钮_暂停曲线"), Qt::LeftButton);
  rig.window.Chart()->Flush();
  // Resuming moves the view to end at the newest line's time.
  QCOMPARE(rig.KeyRange(), qMakePair(kStart + 5000 - 60'000, kStart + 5000));
  QCOMPARE(rig.Series(0)->count(), 2);
}

void TestPlotterWindow::clearDropsCurvesAndRestartsLineNumbers() {
  Rig rig;
  QVERIFY(rig.IsValid());
  QVERIFY(rig.Send("a:1 b:2\na:3\n"));
  QTest::mouseClick(rig.Button("按钮_清空曲线"), Qt::LeftButton);
  QCOMPARE(rig.Chart()->series().size(), 0);
  QCOMPARE(rig.window.Store().KeptLines(), 0u);
  QCOMPARE(rig.Status(), QStringLiteral("曲线0条"));

  auto* key_box = rig.window.findChild<QComboBox*>(QStringLiteral("横轴"));
  // After Clear, the first line received is number 1, so b's point lands at 1.
  key_box->setCurrentIndex(key_box->findText(QStringLiteral("行号")));
  QVERIFY(rig.Send("b:5\n"));
  rig.window.Chart()->Flush();
  QCOMPARE(rig.Names(), QStringList{"b"});
  QCOMPARE(rig.Series(0)->points(), QList<QPointF>{QPointF(1, 5)});
}

void TestPlotterWindow::lineNumberAxisPlotsByLine() {
  Rig rig;
  QVERIFY(rig.IsValid());
  QVERIFY(rig.Send("5\n\nnothing\n7\n"));
  auto* key_box = rig.window.findChild<QComboBox*>(QStringLiteral("横轴"));
  key_box->setCurrentIndex(key_box->findText(QStringLiteral("行号")));
  QVERIFY(!rig.window.Chart()->Paused());  // the new axis is no zoom
  rig.window.Chart()->Flush();
  QCOMPARE(rig.Series(0)->points(), (QList<QPointF>{{1, 5}, {4, 7}}));
  QCOMPARE(rig.KeyRange().first, qint64{1});

  key_box->setCurrentIndex(key_box->findText(QStringLiteral("时间")));
  rig.window.Chart()->Flush();
  // Back on time, both points sit at kStart because the clock was not changed.
  QCOMPARE(rig.Series(0)->points(), (QList<QPointF>{{kStart, 5}, {kStart, 7}}));
}

void TestPlotterWindow::hiddenCurveLeavesTheValueAxis() {
  Rig rig;
  QVERIFY(rig.IsValid());
  // The large curve pushes the value axis above 1000.
  QVERIFY(rig.Send("small:1 large:1000\nsmall:2 large:1001\n"));
  rig.window.Chart()->Flush();
  auto* values = qobject_cast<QValueAxis*>(rig.Chart()->axes(Qt::Vertical).first());
  QVERIFY(values->max() > 1000);

  const QList<QLegendMarker*> markers = rig.Chart()->legend()->markers(rig.Series(1));
  QCOMPARE(markers.size(), 1);
  // Emitting clicked on the marker stands in for a user's click.
  emit markers.first()->clicked();
  QVERIFY(!rig.window.Chart()->CurveShown(1));
  QVERIFY(markers.first()->isVisible());  // to be clicked again
  rig.window.Chart()->Flush();
  // With the large curve hidden, the axis fits only the small values, 1 and 2.
  QVERIFY2(values->max() < 10, qPrintable(QString::number(values->max())));

  emit markers.first()->clicked();
  QVERIFY(rig.window.Chart()->CurveShown(1));
  rig.window.Chart()->Flush();
  QVERIFY(values->max() > 1000);
}

// Closed, the window is handed nothing: the half line it held must not be
// joined to what comes after it is opened again.
void TestPlotterWindow::closingDropsTheLineItCut() {
  Rig rig;
  QVERIFY(rig.IsValid());
  // The window holds "2 3" as an unfinished line when it is closed.
  QVERIFY(rig.Send("1\n2 3"));
  rig.window.close();
  // Read while closed, so these bytes never reach the parser.
  QVERIFY(rig.Send("9 9\n"));
  rig.window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
  // The held "2 3" and the "4" up to the next line end are discarded. Only "1" and "5 6" are kept,
  // so series 0 ends at 5 and two lines are kept.
  QVERIFY(rig.Send("4\n5 6\n"));
  rig.window.Chart()->Flush();
  QCOMPARE(rig.Names(), (QStringList{"1", "2"}));
  QCOMPARE(rig.Series(0)->points().size(), 2);
  QCOMPARE(rig.Series(0)->points().last().y(), 5.0);
  QCOMPARE(rig.window.Store().KeptLines(), 2u);
}

// QTEST_MAIN creates the application object that the widgets and the event loop need.
QTEST_MAIN(TestPlotterWindow)
#include "tst_plotter_window.moc"
