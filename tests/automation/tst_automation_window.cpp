/*
 * Drives AutomationWindow end to end against real peers and checks its script output, its answer
 * rules and what it stores in settings. PortHost is the AutomationHost the window calls. It sends
 * bytes through a quorvel::SerialPort and records control-line calls and log lines. It keeps
 * settings in a map and notes every write. Wire routes the port's bytesReceived signal first into
 * host.received and then into the window's Received, so a test polling received knows the window
 * has been handed those bytes. The far ends are a PtyLine, a SocatPair or ser2net, played by the
 * test or by a libmodbus process.
 */
#include <modbus.h>

#include <QAction>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "automation/answer_rule.h"
#include "automation/answer_rule_model.h"
#include "automation/automation_host.h"
#include "automation/automation_settings.h"
#include "automation/automation_window.h"
#include "automation/script_editor.h"
#include "gbk_literal.h"
#include "modbus_reference.h"
#include "platform/gbk_codec.h"
#include "pty_pair.h"
#include "serial/network_address.h"
#include "serial/serial_port.h"
#include "settings/settings_store.h"
#include "ser2net_server.h"

// The window 自动化窗口 against real peers: a port of the program on a
// pseudo-terminal, the libmodbus device of the whole-program tests (also
// through Debian's ser2net), and a master written with libmodbus.

using quorvel::AnswerRule;
using quorvel::AnswerRuleModel;
using quorvel::AutomationWindow;
using quorvel::test::G;
namespace keys = quorvel::automation_settings;

namespace {

// The window's host over the program's own serial port; settings in a map.
class PortHost : public quorvel::AutomationHost {
 public:
  // A null port makes SendBytes, PulseReset and SendBreak return false, so a PortHost built with
  // no argument stands for a closed port in the error and timer tests.
  explicit PortHost(quorvel::SerialPort* port = nullptr) : port_(port) {}

  // Returns false rather than sending when there is no port or it is not open; the "send while the
  // port is closed" row of errorNamesItsLine depends on this false.
  bool SendBytes(std::string_view bytes) override {
    return port_ != nullptr && port_->IsOpen() && port_->PortSendBytes(bytes);
  }
  // DTR and RTS are only recorded. The bool goes through QString::arg as an integer, so the
  // entries read "dtr 1" or "rts 0".
  void SetDtr(bool on) override { lines << QStringLiteral("dtr %1").arg(on); }
  void SetRts(bool on) override { lines << QStringLiteral("rts %1").arg(on); }
  bool PulseReset() override { return port_ != nullptr && port_->Control().PulseReset(); }
  // The duration is dropped because the port's SendBreak takes no argument.
  bool SendBreak(int) override { return port_ != nullptr && port_->Control().SendBreak(); }
  void WriteLogLine(std::string_view text) override { log.emplace_back(text); }
  // Looks up "section/key" in the map and returns a copy of the fallback when it is absent. Tests
  // fill settings before building a window so that it loads those values.
  std::string ReadSetting(std::string_view section, std::string_view key, std::string_view fallback) override {
    const auto found = settings.find(Key(section, key));
    return found == settings.end() ? std::string(fallback) : found->second;
  }
  // Stores the value and also appends "section/key=value" to writes. Tests use writes to show that
  // loading a window, or an edit that changes nothing, writes nothing.
  void WriteSetting(std::string_view section, std::string_view key, std::string_view value) override {
    settings[Key(section, key)] = value;
    writes.push_back(Key(section, key) + "=" + std::string(value));
  }

  static std::string Key(std::string_view section, std::string_view key) {
    return std::string(section) + "/" + std::string(key);
  }
  // Rules are stored from 1 upwards, so RuleKey(1) holds row 0 of the model.
  static std::string RuleKey(int n) { return Key(keys::kRulesSection, std::to_string(n)); }

  std::map<std::string, std::string> settings;
  std::vector<std::string> writes;
  std::vector<std::string> log;
  QStringList lines;
  // Every byte the port delivered, appended by Wire in the same call that hands the bytes to the
  // window.
  std::string received;

 private:
  quorvel::SerialPort* port_;
};

// A folder whose ports/COM1 is the near end of a pseudo-terminal; the test
// plays the device on the far end.
struct PtyLine {
  // Declared before port because members initialise in declaration order, and port is built from
  // this folder's path.
  QTemporaryDir folder;
  quorvel::test::PtyPair pty;
  // The port looks for its local ports under the folder, so Open links ports/COM1 to the slave
  // side of the pseudo-terminal.
  quorvel::SerialPort port{folder.path()};

  // Fails if the pair is invalid, cannot be made raw, or the folder or link cannot be created;
  // otherwise it opens COM1 at 115200 8N1. Raw mode stops the terminal from altering bytes such as
  // \r\n that the tests write and compare.
  bool Open() {
    if (!pty.IsValid() || !pty.MakeRaw() || !QDir(folder.path()).mkdir(QStringLiteral("ports"))) return false;
    if (!QFile::link(pty.SlavePath(), folder.filePath(QStringLiteral("ports/COM1")))) return false;
    // The first field picks the port: 1 is the local COM1, while kLocalPortCount + 1 picks the
    // first network port in the ser2net rows.
    port.SetLineSettings(quorvel::LineSettings{1, 115200, 8, quorvel::StopBits::kOne, quorvel::Parity::kNone});
    return port.PortOpen();
  }
};

// Hands what the port receives to the window, as the program does.
void Wire(quorvel::SerialPort& port, PortHost& host, AutomationWindow& window) {
  // The window is the receiver context, so the connection ends when the window is destroyed; host
  // is captured by reference and must live at least as long.
  QObject::connect(&port, &quorvel::SerialPort::bytesReceived, &window, [&host, &window](const QByteArray& bytes) {
    host.received.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    window.Received(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  });
}

// Widgets are found by object name; if a name changes, findChild returns null and these helpers
// dereference it.
QString Output(AutomationWindow& window) {
  return window.findChild<QPlainTextEdit*>(QStringLiteral("脚本输出"))->toPlainText();
}

// The script starts on the click; callers then poll ScriptRunning or Output, because the script
// runs in slices on the event loop.
void RunScript(AutomationWindow& window, const QString& script) {
  window.findChild<quorvel::ScriptEditor*>(QStringLiteral("脚本编辑框"))->setPlainText(script);
  window.findChild<QPushButton*>(QStringLiteral("按钮_运行脚本"))->click();
}

// Takes hex digits without separators, so "0103" gives the two bytes 0x01 0x03.
std::string Bytes(const char* hex) { return QByteArray::fromHex(hex).toStdString(); }

// Reads the kHits column as the table displays it, so tests check the live count the user sees.
qulonglong HitsOf(AutomationWindow& window, int row) {
  AnswerRuleModel& model = window.RuleModel();
  return model.data(model.index(row, AnswerRuleModel::kHits), Qt::DisplayRole).toULongLong();
}

// Only match, reply and delay are set. The rest keep AnswerRule's defaults, which the wildcard
// test shows are stored as "1|HEX|…|HEX|…|0|0|0".
AnswerRule HexRule(std::string match, std::string reply, int delay_ms = 0) {
  AnswerRule rule;
  rule.match = std::move(match);
  rule.reply = std::move(reply);
  rule.delay_ms = delay_ms;
  return rule;
}

}  // namespace

class TestAutomationWindow : public QObject {
  Q_OBJECT

 private slots:
  void scriptReadsTheRegistersOfTheModbusDevice_data();
  void scriptReadsTheRegistersOfTheModbusDevice();
  void rulesAnswerALibmodbusMaster();
  void endlessScriptLeavesTheWindowRunningAndStops();
  void floodOfPrintsKeepsTheNewestLines();
  void errorNamesItsLine_data();
  void errorNamesItsLine();
  void expectWaitsAcrossSplitReads();
  void ruleWithWildcardsAnswersASplitFrame();
  void delayedReplyComesAfterTheImmediateOne();
  void rulesAreKeptPastGapsAndRewrittenOnChange();
  void scriptFileIsOpenedSavedAndRemembered();
  void twoWindowsSharingTheSettingsKeepEachOthersRules();
};

void TestAutomationWindow::scriptReadsTheRegistersOfTheModbusDevice_data() {
  QTest::addColumn<int>("through");  // 0 the local port, else a ser2net kind + 1
  QTest::addRow("local port") << 0;
  // The Kind is stored plus one, so 0 can stand for the local port.
  QTest::addRow("ser2net, rfc2217") << int(quorvel::NetworkAddress::kRfc2217) + 1;
  QTest::addRow("ser2net, raw tcp") << int(quorvel::NetworkAddress::kTcp) + 1;
}

void TestAutomationWindow::scriptReadsTheRegistersOfTheModbusDevice() {
  QFETCH(int, through);
  if (through != 0 && QStandardPaths::findExecutable(QStringLiteral("ser2net")).isEmpty()) {
    QSKIP("ser2net is not installed");
  }
  QTemporaryDir folder;
  QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("ports")));
  const QString device_end = folder.filePath(QStringLiteral("device"));
  // Through the local port the program end is the link ports/COM1 the SerialPort scans. Through
  // ser2net it is a plain path that ser2net serves, and the port reaches it over the network.
  const QString program_end = folder.filePath(through == 0 ? QStringLiteral("ports/COM1") : QStringLiteral("served"));
  quorvel::test::SocatPair line(device_end, program_end);
  QVERIFY2(line.IsRunning(), "socat did not start");
  QProcess device;
  QVERIFY(quorvel::test::StartModbusRtuSlave(device, QStringLiteral(MODBUS_RTU_SLAVE), device_end));

  quorvel::SerialPort port(folder.path());
  std::unique_ptr<quorvel::test::Ser2netServer> server;
  if (through == 0) {
    port.SetLineSettings(quorvel::LineSettings{1, 9600, 8, quorvel::StopBits::kOne, quorvel::Parity::kNone});
    QVERIFY(port.PortOpen());
  } else {
    server = std::make_unique<quorvel::test::Ser2netServer>(static_cast<quorvel::NetworkAddress::Kind>(through - 1),
                                                            program_end);
    QVERIFY(server->Start());
    port.SetNetworkPorts({quorvel::NetworkAddressText(server->Address())});
    // Port numbers past kLocalPortCount select the network ports set just above, so
    // kLocalPortCount + 1 is the first and only one.
    port.SetLineSettings(quorvel::LineSettings{quorvel::kLocalPortCount + 1, 9600, 8, quorvel::StopBits::kOne, quorvel::Parity::kNone});
    QVERIFY(port.PortOpen());
    // Over the network the port may report itself open only later, so IsOpen is polled for up to
    // 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(port.IsOpen(), 10000);
  }
  PortHost host(&port);
  AutomationWindow window(host, nullptr);
  Wire(port, host, window);

  // Each round reads 0x25 = 37 holding registers of slave 1 from 0x1000, with the CRC appended low
  // byte first. The answer is 3 header bytes, 74 data bytes and 2 CRC bytes: 79 in all. Bytes
  // 78–79 are read little-endian and checked against crc16 of the first 77. Register k sits at
  // 1-based offset 4 + 2k.
  RunScript(window, QStringLiteral(
      "for round = 1, 10 do\n"
      "  send_hex('01 03 10 00 00 25', 'lo')\n"
      "  local answer = recv(5000, 79)\n"
      "  assert(answer and #answer == 79, 'no answer')\n"
      "  assert(string.unpack('<I2', answer, 78) == crc16(answer:sub(1, 77)), 'CRC')\n"
      "  local values = {}\n"
      "  for k = 0, 36 do values[#values + 1] = string.unpack('>I2', answer, 4 + 2 * k) end\n"
      "  print(round, table.concat(values, ' '))\n"
      "end\n"));
  // Ten round trips at 9600 baud, each allowed up to 5 s in recv, fit within the 60 s limit.
  QTRY_VERIFY_WITH_TIMEOUT(!window.ScriptRunning(), 60000);

  // Register 0x1000 + k of the device holds k * 0x0101.
  QStringList values;
  // Register k holds k * 0x0101; for example, k = 2 gives 514 and k = 36 gives 9252.
  for (int k = 0; k < 37; ++k) values << QString::number(k * 0x0101);
  QStringList expected;
  // print separates its arguments with a tab, so round 3 reads "3\t0 257 514 …".
  for (int round = 1; round <= 10; ++round) expected << QStringLiteral("%1\t").arg(round) + values.join(' ');
  // When a script ends normally, the window adds 脚本结束 as the last output line.
  expected << QStringLiteral("脚本结束");
  QTRY_COMPARE(Output(window), expected.join('\n'));
  // The port is closed before the device is stopped.
  port.PortClose();
  device.terminate();
  QVERIFY(device.waitForFinished(10000));
}

void TestAutomationWindow::rulesAnswerALibmodbusMaster() {
  QTemporaryDir folder;
  QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("ports")));
  const QString master_end = folder.filePath(QStringLiteral("master"));
  quorvel::test::SocatPair line(master_end, folder.filePath(QStringLiteral("ports/COM1")));
  QVERIFY2(line.IsRunning(), "socat did not start");

  quorvel::SerialPort port(folder.path());
  port.SetLineSettings(quorvel::LineSettings{1, 9600, 8, quorvel::StopBits::kOne, quorvel::Parity::kNone});
  QVERIFY(port.PortOpen());
  PortHost host(&port);
  // The program simulates slave 1 holding 0x1234 and 0x5678 at 0x1000.
  host.settings[PortHost::RuleKey(1)] = "1|HEX|01 03 10 00 00 02 ?? ??|HEX|01 03 04 12 34 56 78|0|0|2";
  // The window reads the rule from settings when it is constructed, so it starts with the one rule
  // seeded above.
  AutomationWindow window(host, nullptr);
  Wire(port, host, window);
  QCOMPARE(window.Rules().Size(), std::size_t(1));

  // done is atomic because the master thread sets it while the test thread polls it; result and
  // registers are read only after join.
  std::atomic<bool> done = false;
  int result = 0;
  uint16_t registers[2] = {};
  std::thread master([&] {
    // The master opens the other end of the socat pair with the same 9600 baud, no parity, 8 data
    // bits and 1 stop bit as the program's port.
    modbus_t* ctx = modbus_new_rtu(master_end.toLocal8Bit().constData(), 9600, 'N', 8, 1);
    if (ctx != nullptr && modbus_set_slave(ctx, 1) == 0 && modbus_connect(ctx) == 0) {
      modbus_set_response_timeout(ctx, 5, 0);
      // On success modbus_read_registers returns the number of registers read, here 2. The -2
      // below marks a setup failure apart from libmodbus's own -1.
      result = modbus_read_registers(ctx, 0x1000, 2, registers);
      modbus_close(ctx);
    } else {
      result = -2;
    }
    if (ctx != nullptr) modbus_free(ctx);
    done = true;
  });
  // The QTRY loop keeps the Qt event loop turning, which the port needs to deliver the request and
  // the window needs to answer it; a plain join here would wait forever.
  QTRY_VERIFY_WITH_TIMEOUT(done.load(), 30000);
  master.join();
  QCOMPARE(result, 2);
  QCOMPARE(registers[0], uint16_t(0x1234));
  QCOMPARE(registers[1], uint16_t(0x5678));
  // The request matched the seeded rule exactly once.
  QTRY_COMPARE(HitsOf(window, 0), qulonglong(1));
  port.PortClose();
}

void TestAutomationWindow::endlessScriptLeavesTheWindowRunningAndStops() {
  PortHost host;
  AutomationWindow window(host, nullptr);
  window.show();
  RunScript(window, QStringLiteral("while true do end"));
  // The click returns while the endless loop is still running, because the window runs the script
  // in slices.
  QVERIFY(window.ScriptRunning());

  // Other timers go on while it runs.
  int ticks = 0;
  // A 5 ms timer must fire at least 20 times while the loop runs, which shows the script does not
  // hold the event loop.
  QTimer ticker;
  connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(5);
  QTRY_VERIFY_WITH_TIMEOUT(ticks >= 20, 120000);
  QVERIFY(window.ScriptRunning());

  auto* stop = window.findChild<QPushButton*>(QStringLiteral("按钮_停止脚本"));
  QVERIFY(stop->isEnabled());
  // Stopping takes effect within the click: the script is no longer running and the buttons swap
  // their enabled states at once.
  stop->click();
  QVERIFY(!window.ScriptRunning());
  QVERIFY(!stop->isEnabled());
  QVERIFY(window.findChild<QPushButton*>(QStringLiteral("按钮_运行脚本"))->isEnabled());
  // The script printed nothing, so the output holds only the stop message.
  QTRY_COMPARE(Output(window), QStringLiteral("脚本已停止"));
}

void TestAutomationWindow::floodOfPrintsKeepsTheNewestLines() {
  PortHost host;
  AutomationWindow window(host, nullptr);
  RunScript(window, QStringLiteral("for i = 1, 30000 do print(i) end"));
  QTRY_VERIFY_WITH_TIMEOUT(!window.ScriptRunning(), 60000);
  auto* output = window.findChild<QPlainTextEdit*>(QStringLiteral("脚本输出"));
  // Of 30001 lines, the newest are kept in order, ending with the completion line.
  QTRY_VERIFY(output->toPlainText().endsWith(QStringLiteral("\n29999\n30000\n脚本结束")));
  // Older lines are dropped so the output holds at most 10000 blocks.
  QVERIFY(output->document()->blockCount() <= 10000);
}

void TestAutomationWindow::errorNamesItsLine_data() {
  QTest::addColumn<QString>("script");
  QTest::addColumn<QString>("output");
  QTest::addColumn<int>("line");
  // Each expected output is what the script printed, followed by 第N行： and Lua's message without
  // its chunk prefix; line is the row the editor marks.
  QTest::addRow("call of nil") << QStringLiteral("local x = 1\nprint(x)\nfoo()")
                               << QStringLiteral("1\n第3行：attempt to call a nil value (global 'foo')") << 3;
  QTest::addRow("syntax") << QStringLiteral("print(1)\nif x then\n") << QStringLiteral("第3行：'end' expected (to close 'if' at line 2) near <eof>") << 3;
  QTest::addRow("own error in Chinese") << QStringLiteral("\nerror('校验失败')") << QStringLiteral("第2行：校验失败") << 2;
  // With no port, SendBytes returns false and the window turns that into its closed-port error on
  // the send line.
  QTest::addRow("send while the port is closed") << QStringLiteral("print('a')\nsend_hex('01 02')")
                                                 << QStringLiteral("a\n第2行：串口未打开，无法发送") << 2;
}

void TestAutomationWindow::errorNamesItsLine() {
  QFETCH(QString, script);
  QFETCH(QString, output);
  QFETCH(int, line);
  PortHost host;  // no port: it is closed
  AutomationWindow window(host, nullptr);
  RunScript(window, script);
  QTRY_VERIFY(!window.ScriptRunning());
  QTRY_COMPARE(Output(window), output);
  // The editor marks the line the error names.
  QCOMPARE(window.findChild<quorvel::ScriptEditor*>(QStringLiteral("脚本编辑框"))->MarkedLine(), line);
}

void TestAutomationWindow::expectWaitsAcrossSplitReads() {
  PtyLine line;
  QVERIFY(line.Open());
  PortHost host(&line.port);
  AutomationWindow window(host, nullptr);
  Wire(line.port, host, window);
  // The pattern needs T=, digits and \r\n; t is the captured digits, and the script answers with
  // them.
  RunScript(window, QStringLiteral(
      "local m, t = expect('T=(%d+)\\r\\n', 60000)\n"
      "print(t)\n"
      "send_text('ACK ' .. t .. '\\r\\n')\n"));
  QVERIFY(window.ScriptRunning());

  // "xxT=2" lacks the end of the pattern. Waiting for host.received proves the window got these
  // bytes before checking that expect is still waiting.
  QVERIFY(line.pty.WriteMaster("xxT=2"));
  QTRY_COMPARE(host.received, std::string("xxT=2"));
  QVERIFY(window.ScriptRunning());
  QVERIFY(line.pty.WriteMaster("5\r\n"));
  // Reading "ACK 25" shows the capture joined the "2" and the "5" that came in separate writes.
  QCOMPARE(line.pty.ReadMaster(8, 30000), std::string("ACK 25\r\n"));
  QTRY_COMPARE(Output(window), QStringLiteral("25\n脚本结束"));
}

void TestAutomationWindow::ruleWithWildcardsAnswersASplitFrame() {
  PtyLine line;
  QVERIFY(line.Open());
  PortHost host(&line.port);
  AutomationWindow window(host, nullptr);
  Wire(line.port, host, window);
  // Inserting through the model is what the table does, so it must persist at once, as the next
  // comparison checks.
  window.RuleModel().InsertRule(0, HexRule("01 03 ?? ?? 00 25 ?? ??", "AA BB"));
  // Added by the user: written at once.
  QCOMPARE(host.settings[PortHost::RuleKey(1)], std::string("1|HEX|01 03 ?? ?? 00 25 ?? ??|HEX|AA BB|0|0|0"));

  QVERIFY(line.pty.WriteMaster(Bytes("0103")));
  // Waiting until the first two bytes have arrived ensures the window really sees the frame split.
  QTRY_COMPARE(host.received.size(), std::size_t(2));
  QVERIFY(line.pty.WriteMaster(Bytes("1000002580D1")));
  QCOMPARE(line.pty.ReadMaster(2, 30000), Bytes("AABB"));
  QTRY_COMPARE(HitsOf(window, 0), qulonglong(1));

  // Another frame of the kind; the count is shown live.
  QVERIFY(line.pty.WriteMaster(Bytes("0103200100250000")));
  QCOMPARE(line.pty.ReadMaster(2, 30000), Bytes("AABB"));
  QTRY_COMPARE(HitsOf(window, 0), qulonglong(2));
}

void TestAutomationWindow::delayedReplyComesAfterTheImmediateOne() {
  PtyLine line;
  QVERIFY(line.Open());
  PortHost host(&line.port);
  AutomationWindow window(host, nullptr);
  Wire(line.port, host, window);
  constexpr int kDelayMs = 300;
  // Both rules match 05. The first waits 300 ms and the second answers at once, so 22 arrives
  // before 11 even though its rule comes later.
  window.RuleModel().InsertRule(0, HexRule("05", "11", kDelayMs));
  window.RuleModel().InsertRule(1, HexRule("05", "22"));

  // The timer starts before the request is written, so the elapsed time bounds the delay from
  // below.
  QElapsedTimer since_sent;
  since_sent.start();
  QVERIFY(line.pty.WriteMaster(Bytes("05")));
  QCOMPARE(line.pty.ReadMaster(1, 30000), Bytes("22"));
  QCOMPARE(line.pty.ReadMaster(1, 30000), Bytes("11"));
  // The delay is a promise of the rule: never earlier.
  QVERIFY(since_sent.elapsed() >= kDelayMs);
}

void TestAutomationWindow::rulesAreKeptPastGapsAndRewrittenOnChange() {
  // The fields are the enabled flag, match and reply each after its kind, then the delay; the last
  // field of fourth shows as 高字节在前 in the kCrc column.
  const std::string first = "1|HEX|01|HEX|02|0|0|0";
  const std::string fourth = "0|HEX|03|HEX|04|0|5|1";
  std::string fourth_enabled;
  PortHost host;
  host.settings[PortHost::RuleKey(1)] = first;
  // Key 2 is missing and key 3 does not parse; both are skipped, so rows 0 and 1 come from keys 1
  // and 4.
  host.settings[PortHost::RuleKey(3)] = "1|HEX|no rule";
  host.settings[PortHost::RuleKey(4)] = fourth;
  {
    AutomationWindow window(host, nullptr);
    AnswerRuleModel& model = window.RuleModel();
    QCOMPARE(model.rowCount(), 2);
    // The table shows them from the start.
    window.show();
    QCOMPARE(window.findChild<QTableView*>(QStringLiteral("应答规则表"))->verticalHeader()->count(), 2);
    // Loading writes nothing back.
    QVERIFY(host.writes.empty());
    QCOMPARE(model.data(model.index(1, AnswerRuleModel::kMatch), Qt::DisplayRole).toString(), QStringLiteral("03"));
    QCOMPARE(model.data(model.index(1, AnswerRuleModel::kEnabled), Qt::CheckStateRole).value<Qt::CheckState>(),
             Qt::Unchecked);
    QCOMPARE(model.data(model.index(1, AnswerRuleModel::kCrc), Qt::DisplayRole).toString(), QStringLiteral("高字节在前"));

    // Setting what a cell holds already changes nothing.
    QVERIFY(!model.setData(model.index(0, AnswerRuleModel::kDelay), 0, Qt::EditRole));
    QVERIFY(host.writes.empty());

    // A real change rewrites the whole list in order: key 1 gets delay 20, fourth moves to key 2,
    // and keys 3 and 4 are written empty, dropping the gap and the entry that did not parse.
    QVERIFY(model.setData(model.index(0, AnswerRuleModel::kDelay), 20, Qt::EditRole));
    QCOMPARE(host.settings[PortHost::RuleKey(1)], std::string("1|HEX|01|HEX|02|20|0|0"));
    QCOMPARE(host.settings[PortHost::RuleKey(2)], fourth);
    QCOMPARE(host.settings[PortHost::RuleKey(3)], std::string());
    QCOMPARE(host.settings[PortHost::RuleKey(4)], std::string());

    // Removing row 0 moves fourth to key 1 and empties key 2.
    model.RemoveRules({0});
    QCOMPARE(host.settings[PortHost::RuleKey(1)], fourth);
    QCOMPARE(host.settings[PortHost::RuleKey(2)], std::string());

    // The view ticks a box with an integer check state.
    QVERIFY(model.setData(model.index(0, AnswerRuleModel::kEnabled), int(Qt::Checked), Qt::CheckStateRole));
    // The tick turns the first field from 0 to 1; all other fields stay as they were.
    QCOMPARE(host.settings[PortHost::RuleKey(1)], std::string("1|HEX|03|HEX|04|0|5|1"));

    // The buttons: a new empty rule after the current one, then removed again.
    window.findChild<QPushButton*>(QStringLiteral("按钮_添加规则"))->click();
    QCOMPARE(model.rowCount(), 2);
    // The blank rule is stored even though Problem reports kEmptyMatch for it.
    QCOMPARE(window.Rules().Problem(1), quorvel::RuleProblem::kEmptyMatch);
    QCOMPARE(host.settings[PortHost::RuleKey(2)], std::string("1|HEX||HEX||0|0|0"));
    auto* table = window.findChild<QTableView*>(QStringLiteral("应答规则表"));
    // The delete button removes the selected row.
    table->selectRow(1);
    window.findChild<QPushButton*>(QStringLiteral("按钮_删除规则"))->click();
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(host.settings[PortHost::RuleKey(2)], std::string());
    // Kept so the reloaded window can be compared with what the last edit stored.
    fourth_enabled = host.settings[PortHost::RuleKey(1)];
  }
  // The first window is gone; this window rebuilds its rules from the stored keys alone.
  AutomationWindow again(host, nullptr);
  QCOMPARE(again.RuleModel().rowCount(), 1);
  QVERIFY(again.Rules().Rule(0) == *quorvel::ParseAnswerRule(fourth_enabled));
}

void TestAutomationWindow::scriptFileIsOpenedSavedAndRemembered() {
  QTemporaryDir folder;
  const QString opened = folder.filePath(QStringLiteral("轮询.lua"));
  {
    QFile file(opened);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file holds the text as G gives it, and the editor must show it decoded back to the
    // original characters.
    const std::string script = G(u8"print('温度')\n");
    file.write(script.data(), qint64(script.size()));
  }
  PortHost host;
  QString written_path;
  std::string written_bytes;
  {
    AutomationWindow window(host, nullptr);
    // The chooser returns a fixed path, so no dialog opens; the writer records the path and bytes
    // instead of writing to disk.
    window.SetOpenChooser([&](QWidget*) { return opened; });
    window.SetFileWriter([&](QString path, std::string bytes) {
      written_path = path;
      written_bytes = std::move(bytes);
    });
    window.findChild<QPushButton*>(QStringLiteral("按钮_打开脚本"))->click();
    auto* editor = window.findChild<quorvel::ScriptEditor*>(QStringLiteral("脚本编辑框"));
    QCOMPARE(editor->toPlainText(), QStringLiteral("print('温度')\n"));
    // Opening remembers the path, stored through ToGbk.
    QCOMPARE(host.settings[PortHost::Key(keys::kScriptSection, keys::kScriptFile)], quorvel::ToGbk(opened));

    editor->setPlainText(QStringLiteral("print('湿度')"));
    // Save writes to the opened path without asking for one.
    window.findChild<QPushButton*>(QStringLiteral("按钮_保存脚本"))->click();
    QCOMPARE(written_path, opened);
    // The written bytes match G's form of the new text, not UTF-8.
    QCOMPARE(written_bytes, G(u8"print('湿度')"));

    const QString other = folder.filePath(QStringLiteral("other.lua"));
    // Save-as asks the chooser and remembers the new path.
    window.SetSaveChooser([&](QWidget*) { return other; });
    window.findChild<QPushButton*>(QStringLiteral("按钮_另存脚本"))->click();
    QCOMPARE(written_path, other);
    QCOMPARE(host.settings[PortHost::Key(keys::kScriptSection, keys::kScriptFile)], quorvel::ToGbk(other));
    // The stored path is set back to the first file, which still holds the original text because
    // the writer never touched disk.
    host.settings[PortHost::Key(keys::kScriptSection, keys::kScriptFile)] = quorvel::ToGbk(opened);
  }
  // The next window opens with the remembered file.
  const std::size_t writes = host.writes.size();
  AutomationWindow again(host, nullptr);
  QCOMPARE(again.findChild<quorvel::ScriptEditor*>(QStringLiteral("脚本编辑框"))->toPlainText(),
           QStringLiteral("print('温度')\n"));
  QCOMPARE(again.ScriptPath(), opened);
  QCOMPARE(host.writes.size(), writes);
}

// Two instances share the settings file: each edit is merged with what the
// file holds, so neither loses the other's rules, and each table takes in
// the other's changes at its next edit.
void TestAutomationWindow::twoWindowsSharingTheSettingsKeepEachOthersRules() {
  QTemporaryDir dir;
  const quorvel::SettingsStore store(dir.filePath(QStringLiteral("peizhi.ini")).toStdString());
  // The hosts' settings are the one file.
  class FileHost : public PortHost {
   public:
    // Reads and writes go straight to the one store, so each window sees what the other saved.
    explicit FileHost(const quorvel::SettingsStore& store) : store_(store) {}
    std::string ReadSetting(std::string_view section, std::string_view key, std::string_view fallback) override {
      return store_.ReadSetting(section, key, fallback);
    }
    void WriteSetting(std::string_view section, std::string_view key, std::string_view value) override {
      // QVERIFY inside a void function returns from it on failure, recording the test as failed.
      QVERIFY(store_.WriteSetting(section, key, value));
    }

   private:
    const quorvel::SettingsStore& store_;
  };
  const std::string shared = "1|HEX|01|HEX|02|0|0|0";
  QVERIFY(store.WriteSetting(keys::kRulesSection, "1", shared));
  FileHost host_a(store), host_b(store);
  AutomationWindow a(host_a, nullptr), b(host_b, nullptr);
  // B adds its rule after the shared one, so the store holds the shared rule at key 1 and 05 at
  // key 2.
  b.RuleModel().InsertRule(1, HexRule("05", "55"));
  // A still shows only the shared rule. Its insert is merged with the store, so A's 07 rule takes
  // key 2, B's rule moves to key 3, and A's table grows to three rows.
  a.RuleModel().InsertRule(1, HexRule("07", "77"));
  const std::vector<std::string> stored{store.ReadSetting(keys::kRulesSection, "1", ""),
                                        store.ReadSetting(keys::kRulesSection, "2", ""),
                                        store.ReadSetting(keys::kRulesSection, "3", "")};
  QCOMPARE(stored[0], shared);
  QCOMPARE(stored[1], quorvel::FormatAnswerRule(HexRule("07", "77")));
  QCOMPARE(stored[2], quorvel::FormatAnswerRule(HexRule("05", "55")));
  QCOMPARE(a.RuleModel().rowCount(), 3);  // B's rule taken in at A's edit

  // B removes the shared rule; A's next edit keeps it removed.
  b.RuleModel().RemoveRules({0});
  a.RuleModel().InsertRule(3, HexRule("09", "99"));
  QCOMPARE(a.RuleModel().rowCount(), 3);
  QCOMPARE(store.ReadSetting(keys::kRulesSection, "1", ""), quorvel::FormatAnswerRule(HexRule("07", "77")));
  QCOMPARE(store.ReadSetting(keys::kRulesSection, "3", ""), quorvel::FormatAnswerRule(HexRule("09", "99")));
}

QTEST_MAIN(TestAutomationWindow)
#include "tst_automation_window.moc"
