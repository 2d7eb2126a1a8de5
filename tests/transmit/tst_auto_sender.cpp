/*
 * Tests the automatic sender by building its controls over a port that only records writes, then
 * driving it by toggle clicks, direct Tick calls or its real timer. Each test then checks the
 * link's writes, the log, the transmit count, the indicator and the button states. The sender
 * shares the item list, the current index and the counters with the bench, and the tests read them
 * back after each step. The bench creates every widget and binds the interval and loop options
 * before it constructs the sender, which receives all of them. A toggle click reads the list box
 * both when starting and when stopping, while ticks use the list already taken.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "gbk_literal.h"
#include "modal_helpers.h"
#include "log/log_view.h"
#include "log/text_style.h"
#include "receive/traffic_counters.h"
#include "platform/balloon_tip.h"
#include "platform/click_label.h"
#include "platform/period_timer.h"
#include "platform/shape_indicator.h"
#include "sendbox/long_text_line_edit.h"
#include "transmit/auto_sender.h"

using quorvel::AutoSender;
using quorvel::kNoFill;
using quorvel::test::G;
using quorvel::test::HexDump;
using Items = std::vector<std::string>;

// Lets QTest data columns and QFETCH carry std::string, which the "logged" column of
// tickSendsTheChosenText needs.
Q_DECLARE_METATYPE(std::string)

namespace {

// The fill the indicator shows on every other tick while running; it is compared against
// FillColour as it stands.
constexpr std::uint32_t kYellow = 0x0000FFFF;
// The transmit and list styles get different colours, so the log's StyleAt can show which lines
// are sent frames and which are copied list lines.
constexpr std::uint32_t kTxColour = 0x008000;
constexpr std::uint32_t kListColour = 0x808080;

// An interval whose first tick comes long after a test is over: the tests
// that set it make the ticks themselves.
const QString kHandTicks = QStringLiteral("600000");

// A serial link that records what is written: "bytes 01 03" or "text ABCD"
// (GBK shown as hex) per write.
struct FakePort {
  // What the is-open callback reports; tests set it false to make the sender try opening first.
  bool open = true;
  bool opens = true;  // TogglePort opens a closed port
  // Counts toggle calls, so a test can assert the sender never touched an already open port, or
  // touched a closed one exactly once.
  int toggles = 0;
  // One entry per write, in order; an empty byte write still appears, as "bytes ".
  QStringList writes;

  // The four callables are, in order, the open query, the open/close toggle, the text write and
  // the byte write. Both writes report success, so no send fails here. The lambdas capture this,
  // so the port must outlive the sender.
  quorvel::PortAccess Access() {
    return {[this] { return open; },
            [this] {
              ++toggles;
              // An open port closes; a closed port opens only when opens is set, which models a
              // port that fails to open.
              open = open ? false : opens;
            },
            [this](std::string_view text) {
              // Text is dumped as its bytes, so "AB CD" sent in text mode without spaces records
              // "text 41 42 43 44".
              writes << QStringLiteral("text ") + QString::fromStdString(HexDump(std::string(text)));
              return true;
            },
            [this](std::string_view bytes) {
              writes << QStringLiteral("bytes ") + QString::fromStdString(HexDump(std::string(bytes)));
              return true;
            }};
  }
};

// The automatic sender's controls in a window laid out like the main
// window's lower group, over a fake link.
struct Bench {
  Bench() {
    window.setGeometry(100, 80, 727, 500);
    group = new QGroupBox(&window);
    // The group's offset matters: emptyListShowsTheHint expects the tip to point at this corner
    // plus 50 in each direction.
    group->setGeometry(2, 427, 718, 61);
    list = new QPlainTextEdit(group);
    copy_label = new quorvel::ClickLabel(QStringLiteral("↑"), group);
    interval = new QComboBox(group);
    interval->setEditable(true);
    interval->addItems({"200", "300", "400", "500", "600", "800", "900"});
    // The edit text, not a listed item, sets the period, so a bench left as built ticks every 20
    // ms, as runsThroughTheListOnceOrInALoop expects.
    interval->setEditText(QStringLiteral("20"));
    loop = new QCheckBox(QStringLiteral("循环"), group);
    indicator = new quorvel::ShapeIndicator(group);
    toggle = new QPushButton(QStringLiteral("自动发送"), group);
    // Ticks overwrite this text with the chosen item, which the tick tests compare.
    send_text = new quorvel::LongTextLineEdit(QStringLiteral("01 03 10 00 00 25"), &window);
    options.crc = false;
    send_button = new QPushButton(QStringLiteral("发送"), &window);
    open_button = new QPushButton(QStringLiteral("打开串口"), &window);
    save_button = new QPushButton(QStringLiteral("保存"), &window);
    log = new quorvel::LogView(&window);
    log->setGeometry(1, 45, 583, 379);
    timer = new quorvel::PeriodTimer(&window);
    tip = new quorvel::BalloonTip(&window);
    tx_style.colour = kTxColour;
    list_style.colour = kListColour;
    // Ties the interval box and the loop box to auto_options, which the sender gets by pointer.
    quorvel::BindAutoSendOptions(interval, loop, auto_options, &window);
    // Built last, once every control it is handed exists. It also receives the port callables, the
    // shared list, index and counters, and the two log styles.
    sender = std::make_unique<AutoSender>(
        quorvel::AutoSendControls{list, copy_label, indicator, toggle, timer, send_text, &options, &auto_options,
                                  send_button, open_button, save_button, group, log, tip},
        port.Access(), send_list, send_index, counters, tx_style, list_style, &window);
  }

  // The sender reads this box only when the toggle is clicked, not at each tick.
  void SetList(const QString& text) { list->setPlainText(text); }
  // Both helpers exist because a mix of enabled and disabled buttons makes each of them false.
  bool ButtonsEnabled() const {
    return send_button->isEnabled() && open_button->isEnabled() && save_button->isEnabled();
  }
  bool ButtonsDisabled() const {
    return !send_button->isEnabled() && !open_button->isEnabled() && !save_button->isEnabled();
  }

  // Declared before sender, so it is destroyed after the sender whose callables point into it.
  FakePort port;
  Items send_list;
  int send_index = 0;
  quorvel::TrafficCounters counters;
  quorvel::TextStyle tx_style;
  quorvel::TextStyle list_style;
  // Owns the widgets as their parent. Because sender is declared later, it is destroyed before the
  // window deletes them.
  QWidget window;
  QGroupBox* group;
  QPlainTextEdit* list;
  quorvel::ClickLabel* copy_label;
  QComboBox* interval;
  QCheckBox* loop;
  quorvel::ShapeIndicator* indicator;
  QPushButton* toggle;
  quorvel::LongTextLineEdit* send_text;
  quorvel::SendOptions options;  // hexadecimal without a CRC unless a test says otherwise
  quorvel::AutoSendOptions auto_options;  // what interval and loop show
  QPushButton* send_button;
  QPushButton* open_button;
  QPushButton* save_button;
  quorvel::LogView* log;
  quorvel::PeriodTimer* timer;
  quorvel::BalloonTip* tip;
  std::unique_ptr<AutoSender> sender;
};

// Collects the visible message boxes among the top-level widgets, so the watcher can count how
// many warnings are up at once.
QList<QMessageBox*> OpenBoxes() {
  QList<QMessageBox*> boxes;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) boxes << box;
  }
  return boxes;
}

}  // namespace

class TestAutoSender : public QObject {
  Q_OBJECT

 private slots:
  void startAndStopByClick();
  void runsThroughTheListOnceOrInALoop_data();
  void runsThroughTheListOnceOrInALoop();
  void indicatorFlipsAtEachTick();
  void closedPortIsOpenedFirst_data();
  void closedPortIsOpenedFirst();
  void intervalIsTheTypedText_data();
  void intervalIsTheTypedText();
  void tickSendsTheChosenText_data();
  void tickSendsTheChosenText();
  void oddLengthWarnsOnceAtATimeAndHoldsTheIndex();
  void emptyListShowsTheHint_data();
  void emptyListShowsTheHint();
  void emptiedListKeepsTheRunningSenderGoing();
  void copyListToLog();
};

void TestAutoSender::startAndStopByClick() {
  Bench b;
  // The blank middle line becomes an empty item, and the trailing newline adds none: three items.
  b.SetList(QStringLiteral("01 03\n\n02 03\n"));
  // With this interval the timer never fires during the test, so the Tick calls below are the only
  // ticks.
  b.interval->setEditText(kHandTicks);

  b.toggle->click();
  QCOMPARE(b.toggle->text(), QStringLiteral("停止发送"));
  QVERIFY(b.sender->IsRunning());
  QVERIFY(b.ButtonsDisabled());
  QCOMPARE(b.send_list, (Items{"01 03", "", "02 03"}));
  // Starting sets the index to 1, and each tick adds one.
  QCOMPARE(b.send_index, 1);

  b.sender->Tick();
  QCOMPARE(b.send_index, 2);
  // The list changes while running; the next check shows that only the stopping click picks it up.
  b.SetList(QStringLiteral("09"));
  b.toggle->click();
  QCOMPARE(b.toggle->text(), QStringLiteral("自动发送"));
  QVERIFY(!b.sender->IsRunning());
  QVERIFY(b.ButtonsEnabled());
  QCOMPARE(b.indicator->FillColour(), kNoFill);
  QCOMPARE(b.timer->Period(), 0);
  // The stopping click takes the list too; the index stays.
  QCOMPARE(b.send_list, (Items{"09"}));
  QCOMPARE(b.send_index, 2);
  // The port was already open, so neither start nor stop toggled it.
  QCOMPARE(b.port.toggles, 0);
}

void TestAutoSender::runsThroughTheListOnceOrInALoop_data() {
  QTest::addColumn<bool>("loop");
  QTest::addRow("once: stops after the last item") << false;
  QTest::addRow("loop: the first item comes round again") << true;
}

void TestAutoSender::runsThroughTheListOnceOrInALoop() {
  QFETCH(bool, loop);
  Bench b;
  b.options.crc = false;
  b.loop->setChecked(loop);
  b.SetList(QStringLiteral("01\n02\n03"));
  b.toggle->click();
  // The untouched bench text "20" gives a real 20 ms period; this test relies on the timer, not
  // hand ticks.
  QCOMPARE(b.timer->Period(), 20);

  if (loop) {
    // In a loop the fourth write repeats the first item, so the index wraps after the last one.
    QTRY_VERIFY_WITH_TIMEOUT(b.port.writes.size() >= 4, 10000);
    QVERIFY(b.sender->IsRunning());
    QCOMPARE(b.port.writes.mid(0, 4), (QStringList{"bytes 01", "bytes 02", "bytes 03", "bytes 01"}));
    b.toggle->click();
  } else {
    // Without a loop the sender stops on its own after the third write.
    QTRY_VERIFY_WITH_TIMEOUT(!b.sender->IsRunning(), 10000);
    QCOMPARE(b.port.writes, (QStringList{"bytes 01", "bytes 02", "bytes 03"}));
    // Each sent item is logged between a leading and a trailing CRLF, and the count is in bytes:
    // three one-byte items give 3.
    QCOMPARE(b.log->WholeText(), std::string("\r\n01\r\n\r\n02\r\n\r\n03\r\n"));
    QCOMPARE(b.counters.TxCount(), 3);
  }
  QCOMPARE(b.toggle->text(), QStringLiteral("自动发送"));
  QCOMPARE(b.indicator->FillColour(), kNoFill);
  QCOMPARE(b.timer->Period(), 0);
  QVERIFY(b.ButtonsEnabled());
}

void TestAutoSender::indicatorFlipsAtEachTick() {
  Bench b;
  b.loop->setChecked(true);
  b.SetList(QStringLiteral("01\n02"));
  b.interval->setEditText(kHandTicks);
  b.toggle->click();
  // Right after start the indicator has no fill; the first tick fills it, and each later tick
  // flips it back.
  QCOMPARE(b.indicator->FillColour(), kNoFill);
  const std::uint32_t expected[] = {kYellow, kNoFill, kYellow};
  for (std::uint32_t colour : expected) {
    b.sender->Tick();
    QCOMPARE(b.indicator->FillColour(), colour);
  }
  b.toggle->click();
  QCOMPARE(b.indicator->FillColour(), kNoFill);
}

void TestAutoSender::closedPortIsOpenedFirst_data() {
  QTest::addColumn<bool>("opens");
  QTest::addRow("the port opens: running") << true;
  QTest::addRow("the port stays closed: idle") << false;
}

void TestAutoSender::closedPortIsOpenedFirst() {
  QFETCH(bool, opens);
  Bench b;
  b.port.open = false;
  b.port.opens = opens;
  b.SetList(QStringLiteral("01"));
  b.toggle->click();
  // A click on a closed port toggles it once before starting, whether or not it opens.
  QCOMPARE(b.port.toggles, 1);
  QCOMPARE(b.sender->IsRunning(), opens);
  // When the open fails the sender stays idle, its timer does not start and the buttons stay
  // enabled.
  QCOMPARE(b.ButtonsEnabled(), !opens);
  QCOMPARE(b.timer->IsRunning(), opens);
  QCOMPARE(b.send_list, (Items{"01"}));  // taken before the open
}

void TestAutoSender::intervalIsTheTypedText_data() {
  QTest::addColumn<QString>("typed");
  // Worked cases: "20ms" gives 20 because the trailing unit is ignored, and full-width "３０" gives
  // 30.
  QTest::addColumn<int>("period");  // 0: refused
  QTest::addRow("number and unit") << "20ms" << 20;
  QTest::addRow("full-width digits") << "３０" << 30;
  QTest::addRow("letters: refused") << "abc" << 0;
  QTest::addRow("zero: refused") << "0" << 0;
  QTest::addRow("negative: refused") << "-5" << 0;
  QTest::addRow("empty: refused") << "" << 0;
}

// The period is the integer value of the text in the box, not the chosen
// item. An interval that holds no positive number would never tick: the
// start is refused with a message before the port is touched.
void TestAutoSender::intervalIsTheTypedText() {
  QFETCH(QString, typed);
  QFETCH(int, period);
  Bench b;
  b.port.open = false;
  // A listed item is chosen first, so the test shows that the typed text wins over the selection.
  b.interval->setCurrentIndex(3);  // "500" was chosen, then a value typed
  b.interval->setEditText(typed);
  b.SetList(QStringLiteral("01"));
  {
    // Records each message box the click raises as "title|text". A refused start raises exactly
    // one, and a valid start raises none.
    quorvel::test::MessageBoxCatcher boxes;
    b.toggle->click();
    QCOMPARE(boxes.Seen(), period > 0 ? QStringList() : QStringList{QStringLiteral("提示|发送间隔无效！")});
  }
  QCOMPARE(b.timer->Period(), period);
  QCOMPARE(b.timer->IsRunning(), period > 0);
  QCOMPARE(b.sender->IsRunning(), period > 0);
  QCOMPARE(b.ButtonsDisabled(), period > 0);
  // A valid period opens the closed port with one toggle; a refused one leaves it closed and
  // untouched.
  QCOMPARE(b.port.toggles, period > 0 ? 1 : 0);
  QCOMPARE(b.port.open, period > 0);
  if (period > 0) {
    b.toggle->click();
    QVERIFY(!b.sender->IsRunning());
    QVERIFY(b.ButtonsEnabled());
  } else {
    QCOMPARE(b.toggle->text(), QStringLiteral("自动发送"));
    QVERIFY(b.ButtonsEnabled());
    QCOMPARE(b.indicator->FillColour(), kNoFill);
  }
}

// One tick of a single-item list in hexadecimal (with or without CRC) or
// text mode: the send box, what goes out, the count and the log.
void TestAutoSender::tickSendsTheChosenText_data() {
  QTest::addColumn<QString>("list");
  QTest::addColumn<bool>("text_mode");
  QTest::addColumn<bool>("with_crc");
  QTest::addColumn<bool>("crc_reversed");
  QTest::addColumn<QString>("box");
  QTest::addColumn<QString>("written");
  QTest::addColumn<int>("counted");
  QTest::addColumn<std::string>("logged");

  // Worked case: the item's hex part before the arrow goes to the send box with its trailing
  // space, giving 8 bytes. Without a CRC the log shows the whole item, arrow included.
  QTest::addRow("module line without CRC: 8 bytes, the whole item logged")
      << "01 03 10 00 00 25 D1 80  → 1" << false << false << false << "01 03 10 00 00 25 D1 80 "
      << "bytes 01 03 10 00 00 25 D1 80" << 8 << G(u8"\r\n01 03 10 00 00 25 D1 80  → 1\r\n");
  // The same item with a CRC appends two bytes, giving 10 counted bytes, and the log shows the
  // sent frame, not the item.
  QTest::addRow("module line with CRC: 10 bytes, the frame logged")
      << "01 03 10 00 00 25 D1 80  → 1" << false << true << false << "01 03 10 00 00 25 D1 80 "
      << "bytes 01 03 10 00 00 25 D1 80 6C FC" << 10 << std::string("\r\n01 03 10 00 00 25 D1 80 6C FC\r\n");
  // Reversing the CRC swaps its two bytes, so "D1 80" becomes "80 D1".
  QTest::addRow("CRC low byte first") << "01 03 10 00 00 25" << false << true << true << "01 03 10 00 00 25"
                                      << "bytes 01 03 10 00 00 25 80 D1" << 8
                                      << std::string("\r\n01 03 10 00 00 25 80 D1\r\n");
  QTest::addRow("left-arrow line: 4 bytes") << "EA 05 05 BC  ← 5" << false << false << false << "EA 05 05 BC "
                                            << "bytes EA 05 05 BC" << 4 << G(u8"\r\nEA 05 05 BC  ← 5\r\n");
  // Unspaced hex is parsed into the same six bytes, and the log shows the frame spaced out.
  QTest::addRow("hex typed without spaces is logged normalised with CRC")
      << "0103100000 25" << false << true << false << "0103100000 25" << "bytes 01 03 10 00 00 25 D1 80" << 8
      << std::string("\r\n01 03 10 00 00 25 D1 80\r\n");
  QTest::addRow("empty item with CRC: 00 FF FF") << "\n" << false << true << false << "" << "bytes 00 FF FF" << 3
                                                 << std::string("\r\n FF FF\r\n");
  QTest::addRow("empty item without CRC: nothing") << "\n" << false << false << false << "" << "bytes " << 0
                                                   << std::string("\r\n\r\n");
  // In text mode every space is stripped before the text goes out as GBK bytes, and the count is
  // those bytes; the log keeps the spaces.
  QTest::addRow("text sent without spaces, counted, logged with them")
      << "AB CD" << true << false << false << "AB CD" << "text 41 42 43 44" << 4 << std::string("\r\nAB CD\r\n");
  // "01 → 2" gives five bytes, so the arrow takes two; in text mode the arrow does not cut the
  // item.
  QTest::addRow("text: short item with arrow taken whole")
      << "01 → 2" << true << false << false << "01 → 2" << "text 30 31 A1 FA 32" << 5 << G(u8"\r\n01 → 2\r\n");
  QTest::addRow("text: ideographic space removed too")
      << "中　文 A" << true << false << false << "中　文 A" << "text D6 D0 CE C4 41" << 5 << G(u8"\r\n中　文 A\r\n");
}

void TestAutoSender::tickSendsTheChosenText() {
  QFETCH(QString, list);
  QFETCH(bool, text_mode);
  QFETCH(bool, with_crc);
  QFETCH(bool, crc_reversed);
  QFETCH(QString, box);
  QFETCH(QString, written);
  QFETCH(int, counted);
  QFETCH(std::string, logged);
  Bench b;
  // Replaces the options whole, so mode, CRC and CRC order all come from the row.
  b.options = {text_mode ? quorvel::SendMode::kText : quorvel::SendMode::kHex, with_crc, crc_reversed};
  b.interval->setEditText(kHandTicks);
  b.SetList(list);
  b.toggle->click();
  QVERIFY(b.sender->IsRunning());

  b.sender->Tick();
  QCOMPARE(b.send_text->text(), box);
  QCOMPARE(b.port.writes, QStringList{written});
  QCOMPARE(b.counters.TxCount(), counted);
  QCOMPARE(b.log->WholeText(), logged);
  QCOMPARE(b.log->StyleAt(1).colour, kTxColour);
  // A one-item list without loop is done after its tick.
  QVERIFY(!b.sender->IsRunning());
}

// While the warning of a tick is up, ticks that fall due are dropped rather
// than opening boxes on top of it; after it closes, the next tick tries the
// same item again.
void TestAutoSender::oddLengthWarnsOnceAtATimeAndHoldsTheIndex() {
  Bench b;
  b.options.crc = false;
  // "01 0" has an odd number of hex digits, which raises the length warning; "02" after it is
  // never reached.
  b.SetList(QStringLiteral("01 0\n02"));

  QStringList seen;
  int most_open = 0;
  // Stays true only if the indicator has the same fill when each box closes as when it opened.
  bool indicator_held = true;
  std::uint32_t colour_at_open = 0;
  QElapsedTimer up_for;
  QTimer watcher;
  // Polls every 5 ms. On a box's first sighting it starts a clock and notes the fill. On the first
  // box only, it queues three Tick calls that run inside the box's own event loop.
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    const QList<QMessageBox*> boxes = OpenBoxes();
    most_open = std::max(most_open, static_cast<int>(boxes.size()));
    if (boxes.isEmpty()) return;
    if (!up_for.isValid()) {
      up_for.start();
      colour_at_open = b.indicator->FillColour();
      // Ticks delivered while the first box is up, as a timer may deliver them.
      if (seen.isEmpty()) {
        for (int i = 0; i < 3; ++i) QTimer::singleShot(0, b.sender.get(), &AutoSender::Tick);
      }
      return;
    }
    // Kept up over several periods of the timer.
    if (up_for.elapsed() < 150) return;
    up_for.invalidate();
    indicator_held = indicator_held && b.indicator->FillColour() == colour_at_open;
    // Records the box as "title|text", then accepts it so the sender can tick again.
    seen << boxes.first()->windowTitle() + QLatin1Char('|') + boxes.first()->text();
    boxes.first()->accept();
  });
  watcher.start(5);

  b.toggle->click();
  // A second warning shows the held index retried the same bad item after the first box closed.
  QTRY_VERIFY_WITH_TIMEOUT(seen.size() >= 2, 20000);
  b.toggle->click();
  QVERIFY(!b.sender->IsRunning());

  // Neither the queued nor the timer ticks ever raised a second box on top of the first.
  QCOMPARE(most_open, 1);
  QVERIFY(indicator_held);
  QCOMPARE(seen.first(), QStringLiteral("警告|数据输入长度错误"));
  // The index never moved past the bad item, and nothing was written, counted or logged.
  QCOMPARE(b.send_index, 1);
  QCOMPARE(b.send_text->text(), QStringLiteral("01 0"));
  QVERIFY(b.port.writes.isEmpty());
  QCOMPARE(b.counters.TxCount(), 0);
  QCOMPARE(b.log->WholeText(), std::string());
}

void TestAutoSender::emptyListShowsTheHint_data() {
  QTest::addColumn<QString>("list");
  QTest::addColumn<bool>("running");
  QTest::addRow("empty, idle") << "" << false;
  // Ordinary and ideographic spaces alone count as an empty list.
  QTest::addRow("ascii and ideographic spaces, idle") << "  　 " << false;
  QTest::addRow("empty, running") << "" << true;
}

void TestAutoSender::emptyListShowsTheHint() {
  QFETCH(QString, list);
  QFETCH(bool, running);
  Bench b;
  // Shown and exposed because the tip's point is given in frame geometry, which needs a real
  // window.
  b.window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&b.window));
  if (running) {
    b.interval->setEditText(kHandTicks);
    b.SetList(QStringLiteral("01"));
    b.toggle->click();
  }
  b.SetList(list);

  b.toggle->click();
  QVERIFY(b.tip->IsShown());
  QCOMPARE(b.tip->Text(), QStringLiteral("请输入要自动发送的数据，一行为一条数据！"));
  const QPoint frame = b.window.frameGeometry().topLeft();
  QCOMPARE(b.tip->PointedAt(), frame + QPoint(2 + 50, 427 + 50));
  QCOMPARE(b.sender->IsRunning(), running);
  // A running sender keeps the list it started with; an idle one takes the empty list.
  QCOMPARE(b.send_list, running ? Items{"01"} : Items{});
  QCOMPARE(b.port.toggles, 0);
}

void TestAutoSender::emptiedListKeepsTheRunningSenderGoing() {
  Bench b;
  b.options.crc = false;
  b.interval->setEditText(kHandTicks);
  b.SetList(QStringLiteral("01\n02"));
  b.toggle->click();
  // A blank list while running makes the stop click show the tip instead of stopping.
  b.SetList(QStringLiteral(" "));
  b.toggle->click();
  QVERIFY(b.tip->IsShown());
  QVERIFY(b.sender->IsRunning());
  // The next tick still sends the first item of the list taken at start.
  b.sender->Tick();
  QCOMPARE(b.port.writes, QStringList{"bytes 01"});

  b.tip->HideTip();
  // One visible character makes the list non-empty, so this click stops the sender and stores the
  // line with its leading space.
  b.SetList(QStringLiteral(" x"));
  b.toggle->click();
  QVERIFY(!b.sender->IsRunning());
  QVERIFY(!b.tip->IsShown());
  QCOMPARE(b.send_list, Items{" x"});
}

void TestAutoSender::copyListToLog() {
  Bench b;
  b.window.show();
  b.window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&b.window));
  // Focus starts elsewhere, so the later hasFocus check shows the copy moved focus to the log.
  b.send_text->setFocus();
  const QSize log_size = b.log->size();

  // Releasing the label with an empty list shows the tip and leaves the log alone.
  QTest::mouseRelease(b.copy_label, Qt::LeftButton);
  QVERIFY(b.tip->IsShown());  // nothing to copy
  QCOMPARE(b.log->WholeText(), std::string());
  b.tip->HideTip();

  b.log->Append("01", b.tx_style);
  b.SetList(QStringLiteral("A\nB"));
  QTest::mouseRelease(b.copy_label, Qt::LeftButton);
  // List lines follow the earlier log text, each after a CRLF, with no CRLF at the end.
  QCOMPARE(b.log->WholeText(), std::string("01\r\nA\r\nB"));
  QCOMPARE(b.log->StyleAt(2).colour, kListColour);
  QCOMPARE(b.log->StyleAt(5).colour, kListColour);
  // Copying does not resize the log.
  QCOMPARE(b.log->size(), log_size);
  QTRY_VERIFY(b.log->hasFocus());
  QVERIFY(!b.tip->IsShown());
  // Copying neither starts the sender nor writes to the port.
  QVERIFY(!b.sender->IsRunning());
  QVERIFY(b.port.writes.isEmpty());
}

// QTEST_MAIN creates the QApplication that the widgets and topLevelWidgets need; the moc include
// supplies the Q_OBJECT code for the class defined in this file.
QTEST_MAIN(TestAutoSender)
#include "tst_auto_sender.moc"
