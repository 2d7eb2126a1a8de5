// The parts the log's menu offers, through the whole window over a
// pseudo-terminal: the plotter reads the device's lines from the traffic,
// an answer rule kept in the settings answers from the start through the
// send path, and a script sends, logs and reads.

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <string>

#include "automation/automation_settings.h"
#include "automation/automation_window.h"
#include "log/log_view.h"
#include "modbus_reference.h"
#include "platform/gbk_codec.h"
#include "plotter/plotter_window.h"
#include "serial_window.h"
#include "settings/settings_store.h"

using quorvel::test::SerialWindow;

namespace {

bool OpenCom1(SerialWindow& w) {
  w.Find<QPushButton>("按钮_打开串口")->click();
  return w.Window().Port().PortIsOpen();
}

}  // namespace

class TestWindowParts : public QObject {
  Q_OBJECT

 private slots:
  void plotterDrawsTheDevicesLines();
  void storedRuleAnswersThroughTheSendPath();
  void scriptSendsLogsAndReads();
  void fileSentByYmodemTakesTheBytesFromTheLog();
  void readmeScriptReadsTheModbusDevice();
};

// Lines the device prints become series of the plotter, named by their
// labels, with the last values; what was received is what the CSV holds.
void TestWindowParts::plotterDrawsTheDevicesLines() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  QVERIFY(OpenCom1(w));
  w.Window().findChild<QAction*>(QStringLiteral("动作_曲线"))->trigger();
  auto* plotter = w.Window().findChild<quorvel::PlotterWindow*>(QStringLiteral("曲线窗口"));
  QVERIFY(plotter != nullptr);
  QVERIFY(plotter->isVisible());
  QVERIFY(w.Device().WriteMaster("temp:23.5,hum:41\r\ntemp:24"));
  QVERIFY(w.Device().WriteMaster(",hum:40.5\r\n\xCE\xC2\xB6\xC8=-3e1\n"));  // 温度, GBK
  QTRY_COMPARE_WITH_TIMEOUT(plotter->Parser().SeriesCount(), 3, 10000);
  QCOMPARE(plotter->Parser().SeriesName(0), std::string("temp"));
  QCOMPARE(plotter->Parser().SeriesName(1), std::string("hum"));
  QCOMPARE(plotter->Parser().SeriesName(2), std::string("\xCE\xC2\xB6\xC8"));
  QCOMPARE(plotter->Store().KeptLines(), std::size_t{3});
  const std::string csv = plotter->CsvBytes();
  QVERIFY2(csv.find(",24,40.5") != std::string::npos, csv.c_str());
  QVERIFY2(csv.find(",,,-30") != std::string::npos, csv.c_str());
  // The log shows the same bytes as ever, in hex display.
  QVERIFY(w.Log().starts_with("74 65 6D 70 3A 32 33 2E 35 "));

  // Closed, it reads nothing.
  plotter->close();
  const auto rx = w.Window().State().Counters.RxCount();
  QVERIFY(w.Device().WriteMaster("temp:1\r\n"));
  QTRY_COMPARE_WITH_TIMEOUT(w.Window().State().Counters.RxCount(), rx + 8, 10000);
  QCOMPARE(plotter->Store().KeptLines(), std::size_t{3});
}

// A rule kept in [应答规则] answers from the program's start, without the
// window being opened: the reply goes to the device, is counted and shown.
void TestWindowParts::storedRuleAnswersThroughTheSendPath() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  const quorvel::SettingsStore store(QDir(w.Folder()).filePath(QStringLiteral("peizhi.ini")).toStdString());
  QVERIFY(store.WriteSetting(quorvel::automation_settings::kRulesSection, "1", "1|HEX|01 03 ?? ??|HEX|AA BB|0|0|0"));
  w.Restart();
  QVERIFY(OpenCom1(w));
  QVERIFY(w.Device().WriteMaster(std::string("\x01\x03\x00\x07", 4)));
  QCOMPARE(w.Device().ReadMaster(2, 10000), std::string("\xAA\xBB"));
  QTRY_COMPARE_WITH_TIMEOUT(w.Window().State().Counters.TxCount(), 2, 10000);
  QTRY_VERIFY_WITH_TIMEOUT(w.Log().find("\r\nAA BB\r\n") != std::string::npos, 10000);
  const auto* log = w.Find<quorvel::LogView>("超级编辑框1");
  QCOMPARE(log->StyleAt(static_cast<qint64>(w.Log().find("AA BB"))), w.Window().State().TxStyle);
}

// A script run from the window's editor: its send reaches the device, its
// log() line stands in the log in the script's own style, and recv gets the
// device's answer.
void TestWindowParts::scriptSendsLogsAndReads() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  QVERIFY(OpenCom1(w));
  w.Window().findChild<QAction*>(QStringLiteral("动作_自动化"))->trigger();
  auto* automation = w.Window().findChild<quorvel::AutomationWindow*>(QStringLiteral("自动化窗口"));
  QVERIFY(automation != nullptr);
  automation->findChild<QPlainTextEdit*>(QStringLiteral("脚本编辑框"))
      ->setPlainText(QStringLiteral("send_hex('01 02')\nlog('sent')\nlocal got = recv(5000, 2)\nprint(hex(got))\n"));
  automation->findChild<QPushButton*>(QStringLiteral("按钮_运行脚本"))->click();
  QCOMPARE(w.Device().ReadMaster(2, 10000), std::string("\x01\x02"));
  QVERIFY(w.Device().WriteMaster("\x0A\x0B"));
  auto* output = automation->findChild<QPlainTextEdit*>(QStringLiteral("脚本输出"));
  QTRY_VERIFY_WITH_TIMEOUT(output->toPlainText().contains(QStringLiteral("0A 0B")), 10000);
  const std::string log = w.Log();
  const std::size_t sent_at = log.find("sent");
  QVERIFY2(sent_at != std::string::npos, log.c_str());
  QCOMPARE(w.Find<quorvel::LogView>("超级编辑框1")->StyleAt(static_cast<qint64>(sent_at)),
           w.Window().State().ScriptStyle);
  QVERIFY(w.Window().State().ScriptStyle.colour != w.Window().State().TxStyle.colour);
  QCOMPARE(w.Window().State().Counters.TxCount(), 2);
}

// A YMODEM send from 动作_发送文件 to Debian's rb on the far end of COM1: the
// file arrives byte for byte, the log shows the transfer's two lines and
// none of rb's answers, the automatic sender and Enter wait meanwhile.
void TestWindowParts::fileSentByYmodemTakesTheBytesFromTheLog() {
  if (QStandardPaths::findExecutable(QStringLiteral("rb")).isEmpty()) QSKIP("lrzsz is not installed");
  SerialWindow w;
  QVERIFY(w.IsValid());
  const QString com1 = QDir(w.Folder()).filePath(QStringLiteral("com1"));
  const QString far = QDir(w.Folder()).filePath(QStringLiteral("far"));
  quorvel::test::SocatPair line(com1, far);
  QVERIFY2(line.IsRunning(), "socat did not start");
  QVERIFY(w.Pin(1, QFileInfo(com1).symLinkTarget()));
  const QString into = QDir(w.Folder()).filePath(QStringLiteral("in"));
  QVERIFY(QDir().mkpath(into));
  QProcess rb;
  rb.setWorkingDirectory(into);
  rb.setStandardInputFile(QFileInfo(far).symLinkTarget());
  rb.setStandardOutputFile(QFileInfo(far).symLinkTarget());
  rb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // lrzsz flushes a terminal's output when it ends, which on a
  // pseudo-terminal drops its last answer; pty_line_drain keeps it.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(PTY_LINE_DRAIN));
  rb.setProcessEnvironment(environment);
  rb.start(QStringLiteral("rb"), {});
  QVERIFY(rb.waitForStarted(10000));

  const QString file = QDir(w.Folder()).filePath(QStringLiteral("fw.bin"));
  std::string content;
  for (int i = 0; content.size() < 100000; ++i) content += static_cast<char>((i * 7919) >> 3);
  {
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(content.data(), static_cast<qint64>(content.size()));
  }
  QVERIFY(OpenCom1(w));
  w.Window().findChild<QAction*>(QStringLiteral("动作_发送文件"))->trigger();
  auto* window = w.Window().findChild<QWidget*>(QStringLiteral("发送文件窗口"));
  QVERIFY(window != nullptr);
  window->findChild<QLineEdit*>(QStringLiteral("文件框"))->setText(file);
  auto* protocol = window->findChild<QComboBox*>(QStringLiteral("协议框"));
  protocol->setCurrentIndex(protocol->findText(QStringLiteral("YMODEM")));
  window->findChild<QPushButton*>(QStringLiteral("按钮_开始发送"))->click();
  QVERIFY(w.Window().Port().PortIsBusy());
  // The window's thread runs the transfer: it must not wait in rb.
  QTRY_VERIFY_WITH_TIMEOUT(rb.state() == QProcess::NotRunning, 60000);
  QCOMPARE(rb.exitCode(), 0);
  QTRY_VERIFY_WITH_TIMEOUT(!w.Window().Port().PortIsBusy(), 20000);
  QFile received(QDir(into).filePath(QStringLiteral("fw.bin")));
  QVERIFY(received.open(QIODevice::ReadOnly));
  QVERIFY(received.readAll().toStdString() == content);

  const std::string log = w.Log();
  QVERIFY2(log.starts_with("==== YMODEM "), log.c_str());
  QVERIFY2(log.find(" 100000 ") != std::string::npos, log.c_str());
  QVERIFY2(log.find("\r\n==== ") != std::string::npos, log.c_str());
  // rb's 'C', ACKs and the like went to the transfer, not into the log.
  QVERIFY2(log.find("06 ") == std::string::npos && log.find("43 ") == std::string::npos, log.c_str());
  QVERIFY(w.Window().State().Counters.TxCount() > 100000);
  QVERIFY(w.Window().State().Counters.RxCount() > 0);
}

// The Modbus read loop the README shows, run from the window against the
// libmodbus device: ten good answers, the first register's value, the log
// line at the end.
void TestWindowParts::readmeScriptReadsTheModbusDevice() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  const QString com1 = QDir(w.Folder()).filePath(QStringLiteral("com1"));
  const QString device = QDir(w.Folder()).filePath(QStringLiteral("device"));
  quorvel::test::SocatPair line(com1, device);
  QVERIFY2(line.IsRunning(), "socat did not start");
  QVERIFY(w.Pin(1, QFileInfo(com1).symLinkTarget()));
  QProcess slave;
  QVERIFY(quorvel::test::StartModbusRtuSlave(slave, QStringLiteral(MODBUS_RTU_SLAVE), QFileInfo(device).symLinkTarget()));
  QVERIFY(OpenCom1(w));
  w.Window().findChild<QAction*>(QStringLiteral("动作_自动化"))->trigger();
  auto* automation = w.Window().findChild<quorvel::AutomationWindow*>(QStringLiteral("自动化窗口"));
  automation->findChild<QPlainTextEdit*>(QStringLiteral("脚本编辑框"))->setPlainText(QStringLiteral(R"(
-- 读取 1 号从站的 37 个保持寄存器，共 10 次，校验每个应答
for round = 1, 10 do
  send_hex("01 03 10 00 00 25", "lo")          -- 发送读命令，CRC 低字节在前
  local answer = recv(1000, 79)                -- 最多等 1 秒，收 79 字节
  if not answer or #answer < 79 then
    print(round .. "：超时")
  elseif crc16(answer:sub(1, -3)) ~= string.unpack("<I2", answer, -2) then
    print(round .. "：CRC错误 " .. hex(answer))
  else
    local first = string.unpack(">I2", answer, 4)  -- 第一个寄存器，高字节在前
    print(round .. "：正常，寄存器1 = " .. first)
  end
  wait(500)
end
log("读取结束")
)"));
  automation->findChild<QPushButton*>(QStringLiteral("按钮_运行脚本"))->click();
  QTRY_VERIFY_WITH_TIMEOUT(!automation->ScriptRunning(), 60000);
  const QString output = automation->findChild<QPlainTextEdit*>(QStringLiteral("脚本输出"))->toPlainText();
  for (int round = 1; round <= 10; ++round) {
    QVERIFY2(output.contains(QStringLiteral("%1：正常，寄存器1 = 0").arg(round)), qPrintable(output));
  }
  QVERIFY2(w.Log().find(quorvel::ToGbk(QStringLiteral("读取结束"))) != std::string::npos, w.Log().c_str());
  slave.terminate();
  QVERIFY(slave.waitForFinished(10000));
}

QTEST_MAIN(TestWindowParts)
#include "tst_window_parts.moc"
