// The main window on a serial port of another machine: Debian's ser2net,
// started here on 127.0.0.1, serves a pseudo-terminal whose master side the
// test plays as the device (with the modem lines of pty_modem_preload.cpp
// loaded into ser2net). The port is added to the settings file as
// [网络串口] 1 and chosen as entry 30 of the port list.

#include <termios.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/main_window.h"
#include "app/network_ports.h"
#include "app/window_settings.h"
#include "log/log_view.h"
#include "hex_display.h"
#include "modal_helpers.h"
#include "ser2net_server.h"
#include "serial/network_port.h"
#include "serial_window.h"
#include "settings/settings_store.h"

using quorvel::NetworkAddress;
using quorvel::test::BytePattern;
using quorvel::test::FreePort;
using quorvel::test::HexDisplay;
using quorvel::test::MessageBoxCatcher;
using quorvel::test::Ser2netServer;
using quorvel::test::SerialWindow;
using quorvel::test::SilentListener;
using quorvel::test::WaitFor;

Q_DECLARE_METATYPE(NetworkAddress::Kind)

namespace {

const QString kRawTcpNotice = QStringLiteral("原始TCP端口只传数据：波特率、校验位等串口设置和控制线不会发送");

std::string WithoutLineBreaks(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }), text.end());
  return text;
}

// Writes what the device sends, as fast as the pseudo-terminal takes it,
// while events run.
bool DeviceSends(Ser2netServer& server, const std::string& bytes) {
  std::size_t written = 0;
  return WaitFor(
      [&] {
        const ssize_t n = server.Pty().WriteSomeToMaster(std::string_view(bytes).substr(written, 4096));
        if (n > 0) written += static_cast<std::size_t>(n);
        return written == bytes.size();
      },
      30000);
}

}  // namespace

class TestNetworkWindow : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void opensAndCarriesBytes_data();
  void opensAndCarriesBytes();
  void lineSettingsAndDtrReachTheDevice();
  void reconnectsWhenTheServerReturns();
  void failedConnectSaysWhy_data();
  void failedConnectSaysWhy();
  void cancelledConnectDropsItsSends();
  void dialogEditsTheStoredList();
  void twoInstancesKeepEachOthersPorts();
  void storedChoiceBeyondTheListFallsBackToCom1_data();
  void storedChoiceBeyondTheListFallsBackToCom1();

 private:
  // The window restarted with `addresses` as its ports on other machines
  // and entry `chosen` of the port list chosen.
  static void UseNetworkPorts(SerialWindow& fixture, const std::vector<std::string>& addresses, int chosen);
  // Clicks the open button and waits for the open state.
  static bool OpenAndWait(SerialWindow& fixture);
};

void TestNetworkWindow::initTestCase() {
  if (QStandardPaths::findExecutable(QStringLiteral("ser2net")).isEmpty()) QSKIP("ser2net is not installed");
}

void TestNetworkWindow::UseNetworkPorts(SerialWindow& fixture, const std::vector<std::string>& addresses, int chosen) {
  namespace ws = quorvel::window_settings;
  const quorvel::SettingsStore store(QDir(fixture.Folder()).filePath(QStringLiteral("peizhi.ini")).toStdString());
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    QVERIFY(store.WriteSetting(ws::kNetworkSection, std::to_string(i + 1), addresses[i]));
  }
  QVERIFY(store.WriteSetting(ws::kPortSection, ws::kPort, std::to_string(chosen)));
  fixture.Restart();
  fixture.Window().show();
}

bool TestNetworkWindow::OpenAndWait(SerialWindow& fixture) {
  fixture.Find<QPushButton>("按钮_打开串口")->click();
  return WaitFor([&] { return fixture.Window().Port().PortIsOpen(); }, 5000);
}

void TestNetworkWindow::opensAndCarriesBytes_data() {
  QTest::addColumn<NetworkAddress::Kind>("kind");
  QTest::addRow("rfc2217") << NetworkAddress::kRfc2217;
  QTest::addRow("raw tcp") << NetworkAddress::kTcp;
}

// The entry after COM30 connects without blocking, shows "取消连接" meanwhile,
// then carries a send and a reception byte for byte.
void TestNetworkWindow::opensAndCarriesBytes() {
  QFETCH(NetworkAddress::Kind, kind);
  Ser2netServer server(kind);
  QVERIFY(server.Start());
  SerialWindow fixture;
  QVERIFY(fixture.IsValid());
  const std::string address = quorvel::NetworkAddressText(server.Address());
  UseNetworkPorts(fixture, {address}, 30);

  auto* list = fixture.Find<QComboBox>("组合框_端口");
  QCOMPARE(list->count(), 31);
  QCOMPARE(list->itemText(29), QStringLiteral("COM30"));
  QCOMPARE(list->itemText(30), QString::fromStdString(address));
  QCOMPARE(list->currentIndex(), 30);
  QCOMPARE(list->toolTip(), QString::fromStdString(address));

  auto* button = fixture.Find<QPushButton>("按钮_打开串口");
  button->click();
  QCOMPARE(button->text(), QStringLiteral("取消连接"));
  QVERIFY(!list->isEnabled());
  QCOMPARE(fixture.Find<QLabel>("panel2")->text(), QStringLiteral("正在连接 %1…").arg(QString::fromStdString(address)));
  // The default send (hexadecimal with its CRC) while the connect runs is
  // held, and goes out once the port is open.
  fixture.Find<QPushButton>("按钮_发送")->click();
  QCOMPARE(button->text(), QStringLiteral("取消连接"));
  QVERIFY(WaitFor([&] { return fixture.Window().Port().PortIsOpen(); }, 5000));
  QCOMPARE(button->text(), QStringLiteral("关闭串口"));
  // Raw TCP tells once that the line settings stay here.
  QCOMPARE(fixture.Find<QLabel>("panel2")->text() == kRawTcpNotice, kind == NetworkAddress::kTcp);

  const std::string frame("\x01\x03\x10\x00\x00\x25\xD1\x80", 8);
  const std::string frame_shown = "01 03 10 00 00 25 D1 80";
  QCOMPARE(server.Pty().ReadMaster(frame.size(), 5000), frame);
  QCOMPARE(fixture.Window().State().Counters.TxCount(), 8);

  const std::string reply = BytePattern(64 * 1024, 5);
  QVERIFY(DeviceSends(server, reply));
  QVERIFY(WaitFor([&] { return fixture.Window().State().Counters.RxCount() >= static_cast<long long>(reply.size()); },
                  10000));
  QCOMPARE(fixture.Window().State().Counters.RxCount(), static_cast<long long>(reply.size()));
  QVERIFY(WithoutLineBreaks(fixture.Log()) == frame_shown + HexDisplay(reply));

  button->click();
  QCOMPARE(button->text(), QStringLiteral("打开串口"));
  QVERIFY(list->isEnabled());
}

// The lists' baud rate, data bits and parity reach the device at the open
// (the baud rate read from the pseudo-terminal, which keeps it; the others
// from the log of pty_modem_preload.cpp, which keeps them for it); DTR
// follows the menu at once.
void TestNetworkWindow::lineSettingsAndDtrReachTheDevice() {
  Ser2netServer server(NetworkAddress::kRfc2217);
  QVERIFY(server.Start());
  SerialWindow fixture;
  QVERIFY(fixture.IsValid());
  UseNetworkPorts(fixture, {quorvel::NetworkAddressText(server.Address())}, 30);
  fixture.Find<QComboBox>("组合框_波特率")->setCurrentText(QStringLiteral("19200"));
  fixture.Find<QComboBox>("组合框_数据位")->setCurrentIndex(1);  // 7
  fixture.Find<QComboBox>("组合框_校验位")->setCurrentIndex(2);  // even
  QVERIFY(OpenAndWait(fixture));

  termios tio{};
  QVERIFY(WaitFor([&] { return ::tcgetattr(server.Pty().Slave(), &tio) == 0 && cfgetospeed(&tio) == B19200; }, 5000));
  QVERIFY(WaitFor(
      [&] {
        const QStringList lines = server.Log().filter(QStringLiteral("line "));
        return !lines.isEmpty() && lines.last() == QStringLiteral("line 7E");
      },
      5000));
  QCOMPARE(server.Levels(), QStringLiteral("1 1"));

  fixture.Window().findChild<QAction*>(QStringLiteral("动作_DTR"))->trigger();
  QVERIFY(WaitFor([&] { return server.Levels() == QStringLiteral("0 1"); }, 3000));
  // The status lamps show what the server reports.
  auto* dtr_lamp = fixture.Find<QLabel>("灯_DTR");
  QVERIFY(dtr_lamp->isVisible());
  QVERIFY(!dtr_lamp->styleSheet().contains(QStringLiteral("#30B030")));
}

// ser2net killed while open: the loss is shown and waited out as for an
// adapter; once it serves again the port is back, and what the device
// sends after the return arrives once and whole.
void TestNetworkWindow::reconnectsWhenTheServerReturns() {
  Ser2netServer server(NetworkAddress::kRfc2217);
  QVERIFY(server.Start());
  SerialWindow fixture;
  QVERIFY(fixture.IsValid());
  UseNetworkPorts(fixture, {quorvel::NetworkAddressText(server.Address())}, 30);
  QVERIFY(OpenAndWait(fixture));
  MessageBoxCatcher boxes;
  auto* panel = fixture.Find<QLabel>("panel2");

  server.Kill();
  QVERIFY(WaitFor([&] { return boxes.Seen().contains(QStringLiteral("错误|串口已断开！")); }, 5000));
  QCOMPARE(panel->text(), QStringLiteral("串口已断开，等待设备重新连接…"));
  QCOMPARE(fixture.Find<QPushButton>("按钮_打开串口")->text(), QStringLiteral("打开串口"));
  QTest::qWait(1000);  // a few refused connects while it is away
  QVERIFY(!fixture.Window().Port().PortIsOpen());

  QVERIFY(server.Start());
  QVERIFY(WaitFor([&] { return fixture.Window().Port().PortIsOpen(); }, 5000));
  QCOMPARE(panel->text(), QStringLiteral("串口已重新连接"));

  fixture.Find<QPushButton>("清除显示按钮")->click();
  const std::string after = BytePattern(32 * 1024, 11);
  QVERIFY(DeviceSends(server, after));
  QVERIFY(WaitFor([&] { return fixture.Window().State().Counters.RxCount() >= static_cast<long long>(after.size()); },
                  10000));
  QTest::qWait(300);
  QCOMPARE(fixture.Window().State().Counters.RxCount(), static_cast<long long>(after.size()));
  QVERIFY(WithoutLineBreaks(fixture.Log()) == HexDisplay(after));
}

void TestNetworkWindow::failedConnectSaysWhy_data() {
  QTest::addColumn<QString>("host");  // "silent" for a listener that never answers, "refused" for a closed port
  QTest::addColumn<QString>("why");
  QTest::addRow("refused") << "refused" << QStringLiteral("连接被拒绝");
  QTest::addRow("never answers") << "silent" << QStringLiteral("连接超时：5 秒内无应答");
  QTest::addRow("unknown host") << "no-such-host.invalid" << QStringLiteral("找不到主机 no-such-host.invalid");
}

// A failed connect says "端口打开失败！" and, in the status bar, why; a send
// made while it ran is dropped with it and comes off the TX count.
void TestNetworkWindow::failedConnectSaysWhy() {
  QFETCH(QString, host);
  QFETCH(QString, why);
  SilentListener listener;
  std::string address;
  if (host == QStringLiteral("silent")) {
    address = "rfc2217://127.0.0.1:" + std::to_string(listener.Port());
  } else if (host == QStringLiteral("refused")) {
    address = "rfc2217://127.0.0.1:" + std::to_string(FreePort());
  } else {
    address = "rfc2217://" + host.toStdString() + ":2000";
  }
  SerialWindow fixture;
  QVERIFY(fixture.IsValid());
  UseNetworkPorts(fixture, {address}, 30);
  MessageBoxCatcher boxes;

  QElapsedTimer clock;
  clock.start();
  fixture.Find<QPushButton>("按钮_打开串口")->click();
  fixture.Find<QPushButton>("按钮_发送")->click();
  // The connect gives up at 5 s; three times that is a fault.
  QVERIFY(WaitFor([&] { return !boxes.Seen().isEmpty(); }, 3 * quorvel::NetworkPort::kConnectTimeoutMs));
  const qint64 elapsed = clock.elapsed();

  QCOMPARE(boxes.Seen(), QStringList{QStringLiteral("错误|端口打开失败！")});
  QCOMPARE(fixture.Find<QLabel>("panel2")->text(),
           QStringLiteral("端口打开失败：%1，等待发送的 8 字节已丢弃").arg(why));
  QCOMPARE(fixture.Window().State().Counters.TxCount(), 0);
  QTRY_COMPARE(fixture.TxPanel(), QStringLiteral("TX:0"));
  // Not before the timeout the program promises.
  if (host == QStringLiteral("silent")) QVERIFY2(elapsed >= 4500, qPrintable(QString::number(elapsed)));
  QCOMPARE(fixture.Find<QPushButton>("按钮_打开串口")->text(), QStringLiteral("打开串口"));
  QVERIFY(fixture.Find<QComboBox>("组合框_端口")->isEnabled());
  QVERIFY(!fixture.Window().Port().PortIsOpen());
}

// A send made while the connect runs and then given up is dropped, and
// the status bar says so.
void TestNetworkWindow::cancelledConnectDropsItsSends() {
  SilentListener listener;
  SerialWindow fixture;
  QVERIFY(fixture.IsValid());
  UseNetworkPorts(fixture, {"rfc2217://127.0.0.1:" + std::to_string(listener.Port())}, 30);
  auto* button = fixture.Find<QPushButton>("按钮_打开串口");
  button->click();
  fixture.Find<QPushButton>("按钮_发送")->click();
  fixture.Find<QPushButton>("按钮_发送")->click();
  QCOMPARE(fixture.Window().State().Counters.TxCount(), 16);
  QCOMPARE(button->text(), QStringLiteral("取消连接"));
  button->click();
  QCOMPARE(button->text(), QStringLiteral("打开串口"));
  QCOMPARE(fixture.Window().State().Counters.TxCount(), 0);
  QCOMPARE(fixture.Find<QLabel>("panel2")->text(), QStringLiteral("连接未建立，等待发送的 16 字节已丢弃"));
}

// The dialog from the port group's menu: an address added by its fields
// (a bad host refused), then removed; the list and [网络串口] follow, and
// Enter in the host box adds without closing the dialog or sending.
void TestNetworkWindow::dialogEditsTheStoredList() {
  SerialWindow fixture;
  QVERIFY(fixture.IsValid());
  fixture.Window().show();
  auto* list = fixture.Find<QComboBox>("组合框_端口");
  QCOMPARE(list->count(), 30);
  const quorvel::SettingsStore store(QDir(fixture.Folder()).filePath(QStringLiteral("peizhi.ini")).toStdString());
  namespace ws = quorvel::window_settings;

  QString refusal;
  quorvel::test::WhenModal fill_in([&](QWidget* modal) {
    auto* dialog = qobject_cast<QDialog*>(modal);
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->objectName(), QStringLiteral("网络串口"));
    auto* host = dialog->findChild<QLineEdit*>(QStringLiteral("网络串口主机框"));
    dialog->findChild<QComboBox*>(QStringLiteral("网络串口类型框"))->setCurrentIndex(1);
    auto* port = dialog->findChild<QLineEdit*>(QStringLiteral("网络串口端口框"));
    auto* note = dialog->findChild<QLabel*>(QStringLiteral("网络串口提示"));
    auto* entries = dialog->findChild<QListWidget*>(QStringLiteral("网络串口列表"));
    host->setText(QStringLiteral("rack-7.lan"));
    for (const QString& bad : {QStringLiteral("70000"), QStringLiteral("0"), QStringLiteral("20x")}) {
      port->setText(bad);
      dialog->findChild<QPushButton*>(QStringLiteral("网络串口添加"))->click();
      QCOMPARE(note->text(), QStringLiteral("端口应为1到65535之间的数字"));
      QCOMPARE(entries->count(), 0);
      QCOMPARE(port->text(), bad);
    }
    port->setText(QStringLiteral("3001"));
    host->setText(QStringLiteral("bad host"));
    dialog->findChild<QPushButton*>(QStringLiteral("网络串口添加"))->click();
    refusal = note->text();
    host->setText(QStringLiteral("rack-7.lan"));
    QTest::keyClick(host, Qt::Key_Return);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->findChild<QListWidget*>(QStringLiteral("网络串口列表"))->count(), 1);
    dialog->accept();
  });
  fixture.Window().findChild<QAction*>(QStringLiteral("动作_网络串口"))->trigger();
  QCOMPARE(refusal, QStringLiteral("主机名或IP地址无效"));
  QCOMPARE(list->count(), 31);
  QCOMPARE(list->itemText(30), QStringLiteral("tcp://rack-7.lan:3001"));
  QCOMPARE(store.ReadSetting(ws::kNetworkSection, "1", "?"), std::string("tcp://rack-7.lan:3001"));
  QCOMPARE(fixture.Window().State().Counters.TxCount(), 0);

  quorvel::test::WhenModal remove([&](QWidget* modal) {
    auto* entries = modal->findChild<QListWidget*>(QStringLiteral("网络串口列表"));
    entries->setCurrentRow(0);
    modal->findChild<QPushButton*>(QStringLiteral("网络串口删除"))->click();
    qobject_cast<QDialog*>(modal)->accept();
  });
  fixture.Window().findChild<QAction*>(QStringLiteral("动作_网络串口"))->trigger();
  QCOMPARE(list->count(), 30);
  QCOMPARE(store.ReadSetting(ws::kNetworkSection, "1", "?"), std::string());

  // The next start reads the emptied list.
  fixture.Restart();
  QCOMPARE(fixture.Find<QComboBox>("组合框_端口")->count(), 30);
}

// Two instances share the settings folder with six ports saved. B adds a
// seventh; A, whose list never saw it, removes the sixth: the file keeps
// B's port, and the next start lists it.
void TestNetworkWindow::twoInstancesKeepEachOthersPorts() {
  SerialWindow fixture;
  QVERIFY(fixture.IsValid());
  const std::string path = QDir(fixture.Folder()).filePath(QStringLiteral("peizhi.ini")).toStdString();
  const quorvel::SettingsStore store(path);
  namespace ws = quorvel::window_settings;
  std::vector<std::string> six;
  for (int i = 1; i <= 6; ++i) {
    six.push_back("rfc2217://127.0.0.1:300" + std::to_string(i - 1));
    QVERIFY(store.WriteSetting(ws::kNetworkSection, std::to_string(i), six.back()));
  }
  fixture.Restart();
  quorvel::MainWindow other(path);
  auto edit = [](quorvel::MainWindow& window, std::vector<std::string> addresses) {
    auto* ports = window.findChild<quorvel::NetworkPorts*>(QStringLiteral("networkPorts"));
    ports->SetAddressesAsker([addresses](const std::vector<std::string>&, QWidget*) { return addresses; });
    window.findChild<QAction*>(QStringLiteral("动作_网络串口"))->trigger();
  };
  std::vector<std::string> seven = six;
  seven.push_back("rfc2217://127.0.0.1:3006");
  edit(other, seven);
  std::vector<std::string> five(six.begin(), six.end() - 1);
  edit(fixture.Window(), five);
  auto* list = fixture.Find<QComboBox>("组合框_端口");
  QCOMPARE(list->count(), 36);
  QCOMPARE(list->itemText(35), QStringLiteral("rfc2217://127.0.0.1:3006"));
  fixture.Restart();
  list = fixture.Find<QComboBox>("组合框_端口");
  QCOMPARE(list->count(), 36);
  QCOMPARE(list->itemText(34), QStringLiteral("rfc2217://127.0.0.1:3004"));
  QCOMPARE(list->itemText(35), QStringLiteral("rfc2217://127.0.0.1:3006"));
}

void TestNetworkWindow::storedChoiceBeyondTheListFallsBackToCom1_data() {
  QTest::addColumn<int>("network_ports");
  QTest::addColumn<int>("stored");
  QTest::addColumn<int>("chosen");
  QTest::addRow("second of two") << 2 << 31 << 31;
  QTest::addRow("past two") << 2 << 32 << 0;
  QTest::addRow("far past one") << 1 << 99 << 0;
  // Without ports on other machines the list's rule holds: the last entry.
  QTest::addRow("past COM30, none added") << 0 << 45 << 29;
}

void TestNetworkWindow::storedChoiceBeyondTheListFallsBackToCom1() {
  QFETCH(int, network_ports);
  QFETCH(int, stored);
  QFETCH(int, chosen);
  SerialWindow fixture;
  QVERIFY(fixture.IsValid());
  std::vector<std::string> addresses;
  for (int i = 0; i < network_ports; ++i) addresses.push_back("tcp://10.0.0.1:" + std::to_string(4000 + i));
  UseNetworkPorts(fixture, addresses, stored);
  QCOMPARE(fixture.Find<QComboBox>("组合框_端口")->currentIndex(), chosen);
}

QTEST_MAIN(TestNetworkWindow)
#include "tst_network_window.moc"
