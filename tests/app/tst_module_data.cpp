/*
 * Tests the module-answer table window: how it is opened and reused, how ModuleDataModel formats,
 * colours and batches rows, the plot of selected registers and its refusals, and the CSV export.
 * Unit-style tests fill an AnswerHistory with answers built by Answer(), pass them to the window
 * or model, and call Flush or Reload before reading the table. The end-to-end test puts a Relay
 * between the window's COM1 pseudo-terminal and the slave's pseudo-terminal, so that one answer
 * can be damaged in flight. It then checks table cells, counters and the export against the values
 * DeviceRegisters gives. Timers stand in for the user inside modal menus and dialogs.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <string>

#include "answers/answer_history.h"
#include "answers/module_data_model.h"
#include "answers/module_data_window.h"
#include "answers/module_plot.h"
#include "app/module_answers.h"
#include "gbk_literal.h"
#include "log/log_view.h"
#include "modal_helpers.h"
#include "modbus_reference.h"
#include "platform/shape_indicator.h"
#include "sendbox/long_text_line_edit.h"
#include "serial_window.h"
#include "tools/module_window.h"

// The modules' answers in the window 模块数据: opened from the log's menu and
// from the module window, and, end to end, the module window's polls going
// out through the automatic sender to the libmodbus device of tests/e2e and
// its answers in the table and in the exported file.

using quorvel::ModuleDataModel;
using quorvel::test::G;
using quorvel::test::PtyPair;
using quorvel::test::SerialWindow;

namespace {

// Joins the program's line (the master side of the window's COM1) with the
// device's line (a second pseudo-terminal), byte for byte both ways. Armed,
// it flips one data byte of the next answer, so that its CRC no longer
// matches.
class Relay {
 public:
  // Both notifiers watch the master ends for reading. Each request from the program resets the
  // answer byte count, so the offset checked on the device side counts from the start of the
  // answer to that request.
  Relay(PtyPair& program, PtyPair& device)
      : program_(program),
        device_(device),
        from_program_(program.Master(), QSocketNotifier::Read),
        from_device_(device.Master(), QSocketNotifier::Read) {
    QObject::connect(&from_program_, &QSocketNotifier::activated, [this] {
      const std::string bytes = Read(program_);
      answer_bytes_ = 0;
      device_.WriteMaster(bytes);
    });
    QObject::connect(&from_device_, &QSocketNotifier::activated, [this] {
      std::string bytes = Read(device_);
      // Offsets run on across reads, so byte 5 of an answer is found even when the answer arrives
      // over several notifications. The flip disarms itself, so exactly one byte of one answer
      // changes.
      constexpr std::size_t kFlipped = 5;  // a register byte
      for (char& byte : bytes) {
        if (corrupt_next_ && answer_bytes_ == kFlipped) {
          // XOR 0x01 changes only the lowest bit (0x10 becomes 0x11), which is enough to break the
          // answer's CRC.
          byte = static_cast<char>(byte ^ 0x01);
          corrupt_next_ = false;
        }
        ++answer_bytes_;
      }
      program_.WriteMaster(bytes);
    });
  }

  // Called before the request goes out; the count restarts at 0 when it does, so the flip lands in
  // that request's answer.
  void CorruptNextAnswer() { corrupt_next_ = true; }

 private:
  // Drains the master end until read returns 0 or less, appending up to 4096 bytes per call.
  static std::string Read(PtyPair& pty) {
    std::string bytes;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pty.Master(), buffer, sizeof buffer)) > 0;) bytes.append(buffer, std::size_t(got));
    return bytes;
  }

  // Held by reference, so both PtyPairs must outlive the Relay.
  PtyPair& program_;
  PtyPair& device_;
  QSocketNotifier from_program_;
  QSocketNotifier from_device_;
  // Bytes of the current answer passed on so far; reset by each request from the program.
  std::size_t answer_bytes_ = 0;
  bool corrupt_next_ = false;
};

QString Cell(const QTableView* table, int row, int column) {
  // data() with no role reads the display text, as the table shows it.
  return table->model()->index(row, column).data().toString();
}

// The row as the table shows it: module, state, then the registers given.
QStringList RowText(const QTableView* table, int row, int registers) {
  // RowText(table, 0, 3) gives five cells: module, state and registers 1 to 3.
  QStringList cells;
  for (int column : {ModuleDataModel::kModuleColumn, ModuleDataModel::kStateColumn}) cells << Cell(table, row, column);
  for (int k = 0; k < registers; ++k) cells << Cell(table, row, ModuleDataModel::kFirstRegisterColumn + k);
  return cells;
}

// The device's 37 registers: 0x1000 + k holds k * 0x0101.
QStringList DeviceRegisters(int count) {
  // count 3 gives "0", "257", "514".
  QStringList values;
  for (int k = 0; k < count; ++k) values << QString::number(k * 0x0101);
  return values;
}

quorvel::ModuleAnswer Answer(int module, quorvel::AnswerState state, std::vector<std::uint16_t> registers) {
  // Only kind kA, module number, state and registers are set; every other field keeps its default.
  quorvel::ModuleAnswer answer;
  answer.module = {quorvel::ModuleKind::kA, module};
  answer.check.state = state;
  answer.check.registers = std::move(registers);
  return answer;
}

}  // namespace

class TestModuleData : public QObject {
  Q_OBJECT

 private slots:
  void sameWindowFromTheLogMenuAndTheModuleWindow();
  void registerFormat_data();
  void registerFormat();
  void failedRowIsColoured();
  void manyAnswersReachTheViewsOnceAFrame();
  void plotOfPickedRegisters();
  void plotRefused_data();
  void plotRefused();
  void devicePolledThroughTheAutomaticSender();
  void stateColumnShowsEveryStateWhole();
  void failedExportSaysWhy();
};

void TestModuleData::sameWindowFromTheLogMenuAndTheModuleWindow() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  w.Window().show();
  auto* open = w.Find<QAction>("动作_模块数据");
  QVERIFY(open != nullptr);
  // The log's context menu offers it: picked there, it opens the window.
  QStringList menu_texts;
  // Polls every 5 ms for a popup holding the module-data action, records its texts, closes it and
  // triggers the action as a pick in the menu would.
  QTimer pick;
  QObject::connect(&pick, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr || !menu->actions().contains(open)) return;
    for (QAction* action : menu->actions()) menu_texts << action->text();
    menu->close();
    open->trigger();
  });
  pick.start(5);
  auto* log = w.Find<quorvel::LogView>("超级编辑框1");
  // The context-menu event is sent straight to the log's viewport, which raises the log's menu.
  QContextMenuEvent right_click(QContextMenuEvent::Mouse, QPoint(20, 20), log->mapToGlobal(QPoint(20, 20)));
  QApplication::sendEvent(log->viewport(), &right_click);
  pick.stop();
  QVERIFY(menu_texts.contains(QStringLiteral("模块数据...")));
  auto* data_window = w.Find<QWidget>("模块数据窗口");
  QVERIFY(data_window != nullptr);
  QVERIFY(data_window->isVisible());
  QVERIFY(data_window->isWindow());
  QCOMPARE(data_window->windowTitle(), QStringLiteral("模块数据"));
  QVERIFY(data_window->findChild<QTableView*>(QStringLiteral("模块数据表")) != nullptr);
  data_window->close();
  // Triggering again after closing must show the same window, not create a second one.
  open->trigger();
  QCOMPARE(w.Window().findChildren<quorvel::ModuleDataWindow*>().size(), 1);
  QVERIFY(data_window->isVisible());
  data_window->close();

  // From the module window's context menu, which leaves it open; the user
  // may work in it meanwhile.
  struct BlockWatch : QObject {
    bool blocked = false;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::WindowBlocked) blocked = true;
      if (event->type() == QEvent::WindowUnblocked) blocked = false;
      return false;
    }
  } block_watch;
  data_window->installEventFilter(&block_watch);
  // Both flags start at their failing values, so the checks fail if the timer never met the module
  // window.
  bool blocked_over_module_window = true;
  bool module_window_was_up = false;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    // Acts once the module window is the active modal. It opens the data window from the module
    // window's action, records whether the data window is blocked at that moment, and rejects the
    // module window to end its modal run.
    auto* module_window = qobject_cast<quorvel::ModuleWindow*>(QApplication::activeModalWidget());
    if (module_window == nullptr) return;
    module_window_was_up = true;
    module_window->findChild<QAction*>(QStringLiteral("动作_打开模块数据"))->trigger();
    QVERIFY(module_window->isVisible());
    blocked_over_module_window = block_watch.blocked;
    module_window->reject();
  });
  user.start(5);
  // A right-button release on the automatic-send indicator brings up the module window here.
  QTest::mouseRelease(w.Find<quorvel::ShapeIndicator>("外形框_自动发送"), Qt::RightButton);
  user.stop();
  QVERIFY(module_window_was_up);
  QVERIFY(!blocked_over_module_window);
  QVERIFY(data_window->isVisible());
  QCOMPARE(w.Window().findChildren<quorvel::ModuleDataWindow*>().size(), 1);
}

void TestModuleData::registerFormat_data() {
  QTest::addColumn<int>("format_row");
  QTest::addColumn<QStringList>("cells");
  // 0xFFFE reads 65534 unsigned, 0xFFFE in hex and -2 as signed 16-bit; 0x1234 is 4660 both
  // unsigned and signed.
  QTest::addRow("unsigned") << 0 << QStringList{"0", "4660", "65534"};
  QTest::addRow("hexadecimal") << 1 << QStringList{"0x0000", "0x1234", "0xFFFE"};
  QTest::addRow("signed 16-bit") << 2 << QStringList{"0", "4660", "-2"};
}

void TestModuleData::registerFormat() {
  QFETCH(int, format_row);
  QFETCH(QStringList, cells);
  quorvel::AnswerHistory history;
  quorvel::ModuleDataWindow window(history, nullptr);
  history.Add(Answer(17, quorvel::AnswerState::kGood, {0x0000, 0x1234, 0xFFFE}));
  // Answered hands the answer to the model and Flush pushes it to the view, so the row exists
  // before the format changes.
  window.Answered(history.Find({quorvel::ModuleKind::kA, 17})->last);
  window.Model().Flush();
  auto* box = window.findChild<QComboBox*>(QStringLiteral("组合框_寄存器格式"));
  box->setCurrentIndex(format_row);
  // setCurrentIndex does not emit activated, which QComboBox sends only for a user's choice, so
  // the signal is emitted here to run the window's reformatting.
  emit box->activated(format_row);
  auto* table = window.findChild<QTableView*>(QStringLiteral("模块数据表"));
  QCOMPARE(RowText(table, 0, 3), QStringList({"17", "正常"}) + cells);
}

void TestModuleData::failedRowIsColoured() {
  quorvel::AnswerHistory history;
  ModuleDataModel model(history);
  history.Add(Answer(1, quorvel::AnswerState::kGood, {1}));
  history.Add(Answer(2, quorvel::AnswerState::kTimeout, {}));
  // Changed queues each module and Flush applies the queue, giving two rows.
  model.Changed({quorvel::ModuleKind::kA, 1});
  model.Changed({quorvel::ModuleKind::kA, 2});
  model.Flush();
  QCOMPARE(model.rowCount(), 2);
  // Only the failed row carries a background, checked in both the module column and the first
  // register column.
  QVERIFY(!model.index(0, 0).data(Qt::BackgroundRole).isValid());
  QVERIFY(model.index(1, 0).data(Qt::BackgroundRole).isValid());
  QVERIFY(model.index(1, ModuleDataModel::kFirstRegisterColumn).data(Qt::BackgroundRole).isValid());
}

void TestModuleData::manyAnswersReachTheViewsOnceAFrame() {
  quorvel::AnswerHistory history;
  ModuleDataModel model(history);
  for (int module = 0; module < 500; ++module) {
    history.Add(Answer(module, quorvel::AnswerState::kGood, {1, 2}));
    model.Changed({quorvel::ModuleKind::kA, module});
  }
  model.Flush();
  QSignalSpy changed(&model, &ModuleDataModel::dataChanged);
  QSignalSpy inserted(&model, &ModuleDataModel::rowsInserted);
  // A full round of 500 answers, then the frames after it.
  for (int module = 499; module >= 0; --module) {
    history.Add(Answer(module, quorvel::AnswerState::kGood, {3, 4}));
    model.Changed({quorvel::ModuleKind::kA, module});
  }
  // The 500 updates reach the view only later. Right after them there is no dataChanged; after a
  // 100 ms wait there is exactly one, from row 0 to row 499, even though the updates went in
  // reverse order. No row is inserted, because all 500 rows already exist.
  QCOMPARE(changed.size(), 0);
  QTest::qWait(100);
  QCOMPARE(changed.size(), 1);
  QCOMPARE(inserted.size(), 0);
  QCOMPARE(changed.front().at(0).toModelIndex().row(), 0);
  QCOMPARE(changed.front().at(1).toModelIndex().row(), 499);
  // Row 250's second register now shows the new value 4 in place of 2.
  QCOMPARE(model.index(250, ModuleDataModel::kFirstRegisterColumn + 1).data().toString(), QStringLiteral("4"));
}

void TestModuleData::plotOfPickedRegisters() {
  quorvel::AnswerHistory history;
  quorvel::ModuleDataWindow window(history, nullptr);
  const qint64 start = QDateTime::currentMSecsSinceEpoch();
  // Each answer is dated start plus its second count times 1000 ms, and an empty register list
  // turns it into a timeout. Every answer goes both into the history and to the window.
  auto answer = [&](int module, int second, std::vector<std::uint16_t> registers) {
    quorvel::ModuleAnswer a = Answer(module, quorvel::AnswerState::kGood, std::move(registers));
    a.sent_ms = start + second * 1000;
    if (a.check.registers.empty()) a.check.state = quorvel::AnswerState::kTimeout;
    history.Add(a);
    window.Answered(a);
  };
  for (int second = 0; second < 3; ++second) {
    answer(1, second, {10, 11});
    answer(2, second, {20, 21});
  }
  answer(2, 3, {});  // a timeout adds no point
  window.Model().Flush();
  window.show();
  auto* table = window.findChild<QTableView*>(QStringLiteral("模块数据表"));
  const int first = ModuleDataModel::kFirstRegisterColumn;
  // Selects register 2 of row 0, register 1 of row 1 and the state cell of row 1. The state cell
  // is not a register, so two curves are expected.
  table->selectionModel()->select(table->model()->index(0, first + 1), QItemSelectionModel::Select);
  table->selectionModel()->select(table->model()->index(1, first), QItemSelectionModel::Select);
  table->selectionModel()->select(table->model()->index(1, ModuleDataModel::kStateColumn), QItemSelectionModel::Select);
  window.findChild<QPushButton*>(QStringLiteral("按钮_绘制曲线"))->click();

  auto* plot = window.findChild<quorvel::ModulePlot*>(QStringLiteral("模块曲线"));
  QVERIFY(plot != nullptr);
  QVERIFY(plot->isVisible());
  QCOMPARE(plot->CurveCount(), 2);
  // The answers kept so far, then each new one.
  QCOMPARE(plot->KeptPoints(0), 3);
  QCOMPARE(plot->KeptPoints(1), 3);
  // A new answer from module 1 extends only curve 0, from 3 to 4 points.
  answer(1, 4, {12, 13});
  QCOMPARE(plot->KeptPoints(0), 4);
  QCOMPARE(plot->KeptPoints(1), 3);
  // The history keeps what the plot's span shows.
  plot->SetSpanSeconds(60);
  // The span set on the plot is expected in the history's SpanSeconds once the next answer has
  // been added.
  answer(1, 5, {12, 13});
  QCOMPARE(history.SpanSeconds(), 60);
}

void TestModuleData::plotRefused_data() {
  QTest::addColumn<int>("selected_registers");
  QTest::addColumn<QString>("message");
  QTest::addRow("nothing selected") << 0 << QStringLiteral("提示|请先在表中选中要绘制的寄存器！");
  QTest::addRow("more cells than curves") << quorvel::ModulePlot::kMaxCurves + 1
                                          << QStringLiteral("提示|最多绘制32条曲线！");
}

void TestModuleData::plotRefused() {
  QFETCH(int, selected_registers);
  QFETCH(QString, message);
  quorvel::AnswerHistory history;
  quorvel::ModuleDataWindow window(history, nullptr);
  history.Add(Answer(1, quorvel::AnswerState::kGood, std::vector<std::uint16_t>(37, 5)));
  // Reload reads the whole history into the model, since no Answered call is made here.
  window.Model().Reload();
  auto* table = window.findChild<QTableView*>(QStringLiteral("模块数据表"));
  // The module cell is always selected, so the first row has a selection but no register. The
  // second row selects kMaxCurves + 1 registers, one more than the plot allows.
  table->selectionModel()->select(table->model()->index(0, ModuleDataModel::kModuleColumn), QItemSelectionModel::Select);
  for (int k = 0; k < selected_registers; ++k) {
    table->selectionModel()->select(table->model()->index(0, ModuleDataModel::kFirstRegisterColumn + k),
                                    QItemSelectionModel::Select);
  }
  quorvel::test::MessageBoxCatcher boxes;
  window.findChild<QPushButton*>(QStringLiteral("按钮_绘制曲线"))->click();
  QCOMPARE(boxes.Seen(), QStringList{message});
  // A refused plot must not be created at all.
  QVERIFY(window.findChild<quorvel::ModulePlot*>() == nullptr);
}

void TestModuleData::devicePolledThroughTheAutomaticSender() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  PtyPair device_line;
  QVERIFY(device_line.IsValid());
  QProcess slave;
  // The slave process serves the slave end of the second pseudo-terminal; the Relay then joins it
  // to the window's COM1, so every frame passes through the Relay.
  QVERIFY(quorvel::test::StartModbusRtuSlave(slave, QStringLiteral(MODBUS_RTU_SLAVE), device_line.SlavePath()));
  Relay relay(w.Device(), device_line);

  quorvel::SettingsStore& settings = w.Window().State().Settings;
  // Sets the module range to 1..3 before the module window is opened, which gives the three
  // automatic polls checked below.
  settings.WriteSetting("MoKuai", G(u8"地址起"), "1");
  settings.WriteSetting("MoKuai", G(u8"地址终"), "3");
  w.Window().show();
  auto* crc = w.Find<QCheckBox>("CRC选择框");
  w.Find<QCheckBox>("CRC反")->setChecked(true);  // the device checks the Modbus order
  w.Find<QAction>("动作_模块数据")->trigger();
  auto* data_window = w.Find<quorvel::ModuleDataWindow>("模块数据窗口");
  auto* table = data_window->findChild<QTableView*>(QStringLiteral("模块数据表"));
  const quorvel::AnswerHistory& history = w.Find<quorvel::ModuleAnswers>("moduleAnswers")->History();
  auto polls = [&](int module) {
    const quorvel::ModuleRecord* record = history.Find({quorvel::ModuleKind::kA, module});
    // polls(m) is 0 until module m has a record in the history.
    return record == nullptr ? 0 : record->polls;
  };

  // By hand: module 1 for its four channels, the answer corrupted on its way.
  crc->setChecked(true);
  auto* send_edit = w.Find<quorvel::LongTextLineEdit>("编辑框_发送");
  auto* send = w.Find<QPushButton>("按钮_发送");
  // Armed before this send, so the flip lands in its answer; 0x16 = 22 registers gives the 44 data
  // bytes.
  relay.CorruptNextAnswer();
  send_edit->SetText(QStringLiteral("01 03 10 00 00 16"));
  send->click();
  // 3 + 44 + 2 bytes.
  QTRY_COMPARE_WITH_TIMEOUT(w.Window().State().Counters.RxCount(), 49, 10000);
  // Module 254 (address byte 01 with 01 after the register address): the
  // device refuses to read 0x125 registers, exception 03.
  send_edit->SetText(QStringLiteral("01 03 10 00 01 25"));
  send->click();
  // An exception answer is 5 bytes (address, function, code and a 2-byte CRC), so RxCount goes
  // from 49 to 54.
  QTRY_COMPARE_WITH_TIMEOUT(w.Window().State().Counters.RxCount(), 49 + 5, 10000);

  // The module window's frames for modules 1 to 3, once round.
  QTimer user;
  // Inside the modal module window: generate the frames, add them to the automatic sender, then
  // close the window.
  QObject::connect(&user, &QTimer::timeout, [&] {
    auto* module_window = qobject_cast<quorvel::ModuleWindow*>(QApplication::activeModalWidget());
    if (module_window == nullptr) return;
    module_window->findChild<QPushButton*>(QStringLiteral("按钮_生成"))->click();
    module_window->findChild<QPushButton*>(QStringLiteral("按钮_加入"))->click();
    module_window->findChild<QPushButton*>(QStringLiteral("按钮_关闭"))->click();
  });
  user.start(5);
  QTest::mouseRelease(w.Find<quorvel::ShapeIndicator>("外形框_自动发送"), Qt::RightButton);
  user.stop();
  // 300 ms between frames and 选择框_循环 unticked, so the list goes out once.
  w.Find<QComboBox>("组合框_毫秒")->setEditText(QStringLiteral("300"));
  w.Find<QCheckBox>("选择框_循环")->setChecked(false);
  w.Find<QPushButton>("按钮_自动发送")->click();
  // Module 3's wait ends with the interval after the last tick.
  QTRY_COMPARE_WITH_TIMEOUT(polls(3), 1, 10000);

  // Rows are expected in module order, 1, 2, 3 and 254, although 254 answered second. Module 1 is
  // good with all 37 registers, 2 and 3 timed out, and 254 carries exception 3.
  QTRY_COMPARE(table->model()->rowCount(), 4);
  QCOMPARE(RowText(table, 0, 37), QStringList({"1", "正常"}) + DeviceRegisters(37));
  QCOMPARE(RowText(table, 1, 0), QStringList({"2", "超时"}));
  QCOMPARE(RowText(table, 2, 0), QStringList({"3", "超时"}));
  QCOMPARE(RowText(table, 3, 0), QStringList({"254", "异常码 3"}));
  // A timeout leaves the response time empty; module 1's response time is a number of at least 0.
  QCOMPARE(Cell(table, 1, ModuleDataModel::kResponseColumn), QString());
  QVERIFY(Cell(table, 0, ModuleDataModel::kResponseColumn).toInt() >= 0);
  // Module 1: two polls, one good, one with a broken CRC.
  const int counts = ModuleDataModel::kFirstRegisterColumn + 37;
  QCOMPARE(table->model()->headerData(counts, Qt::Horizontal).toString(), QStringLiteral("轮询"));
  QCOMPARE(Cell(table, 0, counts), QStringLiteral("2"));
  QCOMPARE(table->model()->headerData(counts + 1, Qt::Horizontal).toString(), QStringLiteral("正常"));
  QCOMPARE(Cell(table, 0, counts + 1), QStringLiteral("1"));
  QCOMPARE(table->model()->headerData(counts + 3, Qt::Horizontal).toString(), QStringLiteral("CRC错误"));
  QCOMPARE(Cell(table, 0, counts + 3), QStringLiteral("1"));
  // The device answers with Modbus's CRC, low byte first; the modules that
  // never answered well do not tell.
  const int crc_order = counts + ModuleDataModel::kCountColumns;
  QCOMPARE(table->model()->headerData(crc_order, Qt::Horizontal).toString(), QStringLiteral("CRC顺序"));
  QCOMPARE(Cell(table, 0, crc_order), QStringLiteral("低字节在前"));
  QCOMPARE(Cell(table, 1, crc_order), QString());

  // The export holds the same, in the order of the polls.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("answers.csv"));
  data_window->SetCsvPathChooser([&](QWidget*) { return path; });
  data_window->findChild<QPushButton*>(QStringLiteral("按钮_导出CSV"))->click();
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray csv = file.readAll();
  // The file starts with the UTF-8 byte order mark, which mid(3) strips before decoding. Lines end
  // in CRLF, so the split leaves an empty last entry.
  QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
  QStringList lines = QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"));
  QCOMPARE(lines.size(), 6 + 1);  // the head, five answers, the empty end
  QCOMPARE(lines.takeLast(), QString());
  QStringList head = lines.takeFirst().split(QLatin1Char(','));
  QCOMPARE(head.mid(0, 5), QStringList({"时间", "模块", "状态", "响应时间(ms)", "寄存器1"}));
  // 4 fixed columns plus 37 registers make 41 fields.
  QCOMPARE(head.size(), 4 + 37);
  QStringList modules_and_states;
  // Every answer line needs a parseable millisecond timestamp. Good lines carry the device
  // registers from field 4 on, and timeouts have an empty response time.
  for (const QString& line : lines) {
    const QStringList fields = line.split(QLatin1Char(','));
    QVERIFY2(QDateTime::fromString(fields[0], QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).isValid(), qPrintable(line));
    modules_and_states << fields[1] + QLatin1Char(' ') + fields[2];
    if (fields[2] == QStringLiteral("正常")) QCOMPARE(fields.mid(4), DeviceRegisters(37));
    if (fields[2] == QStringLiteral("超时")) QCOMPARE(fields[3], QString());
  }
  // Lines follow poll order: the damaged manual answer, the exception, then the automatic round of
  // modules 1, 2 and 3.
  QCOMPARE(modules_and_states, QStringList({"1 CRC错误", "254 异常码 3", "1 正常", "2 超时", "3 超时"}));

  // The slave is stopped and waited for so that it does not outlive the test.
  slave.terminate();
  QVERIFY(slave.waitForFinished(10000));
}

// The longest state, 功能码错误, and an exception code of three digits fit
// their column whole.
void TestModuleData::stateColumnShowsEveryStateWhole() {
  quorvel::AnswerHistory history;
  int number = 1;
  // Two answers with the widest state texts: a function error with code -1, and an exception with
  // the three-digit code 255.
  for (const auto [state, code] : {std::pair{quorvel::AnswerState::kFunctionError, -1},
                                   std::pair{quorvel::AnswerState::kException, 255}}) {
    quorvel::ModuleAnswer answer;
    answer.module = quorvel::ModuleId{quorvel::ModuleKind::kA, number++};
    answer.check.state = state;
    answer.check.exception_code = code;
    history.Add(answer);
  }
  // The window is built after the answers are in the history, and row 0 is read with no Flush or
  // Reload, so answers present at construction must already be shown.
  quorvel::ModuleDataWindow window(history, nullptr);
  window.show();
  auto* table = window.findChild<QTableView*>(QStringLiteral("模块数据表"));
  QCOMPARE(table->model()->index(0, ModuleDataModel::kStateColumn).data().toString(), QStringLiteral("功能码错误"));
  const int width = table->columnWidth(ModuleDataModel::kStateColumn);
  // QTableView redeclares sizeHintForColumn as protected. The cast reaches QAbstractItemView's
  // public declaration, and the virtual call still runs QTableView's version.
  const int needed = static_cast<QAbstractItemView*>(table)->sizeHintForColumn(ModuleDataModel::kStateColumn);
  QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));
}

// An export that cannot be written says "导出失败！" and why.
void TestModuleData::failedExportSaysWhy() {
  quorvel::AnswerHistory history;
  quorvel::ModuleDataWindow window(history, nullptr);
  QTemporaryDir dir;
  // The chosen path lies in a folder that does not exist, so the write fails and the box is
  // expected to give that reason after 导出失败！.
  window.SetCsvPathChooser([&](QWidget*) { return dir.filePath(QStringLiteral("missing/answers.csv")); });
  quorvel::test::MessageBoxCatcher boxes;
  window.findChild<QPushButton*>(QStringLiteral("按钮_导出CSV"))->click();
  QCOMPARE(boxes.Seen(), QStringList{QStringLiteral("错误|导出失败！文件夹不存在")});
}

QTEST_MAIN(TestModuleData)
#include "tst_module_data.moc"
