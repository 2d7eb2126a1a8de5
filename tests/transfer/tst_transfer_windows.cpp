// 发送文件窗口 and 接收文件窗口 over a real pseudo-terminal whose other end
// runs Debian's lrzsz (or the test reads it, for raw sends): the controls
// are found by their names and clicked, and the files compared byte for
// byte. The waits for a transfer have no time limit of their own.

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>
#include <random>

#include "lrzsz_peer.h"
#include "modal_helpers.h"
#include "pty_host.h"
#include "transfer/receive_file_window.h"
#include "transfer/send_file_window.h"
#include "transfer/transfer_runner.h"

using namespace quorvel;
using quorvel::test::LrzszPeer;
using quorvel::test::MessageBoxCatcher;
using quorvel::test::PtyHost;
using quorvel::test::RawPty;

namespace {

// 200 KiB, or 204800 bytes. cancelMidway sends eight times this and existingFileIsAskedAbout a
// quarter (51200 bytes).
constexpr std::size_t kFileBytes = 200 * 1024;
// lrzsz's own wait for the other side, times three.
constexpr int kPeerEndWaitMs = 3 * 10000;

// The bytes are fixed by the seed, and each test uses its own seed. Masking each 32-bit draw with
// 0xFF keeps its low byte.
std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

bool WriteFile(const QString& path, const std::string& bytes) {
  QFile file(path);
  // This is true only when the file opens and every byte is written. An empty string writes 0 of 0
  // bytes and so leaves an empty file, which is how empty.bin is made.
  return file.open(QIODevice::WriteOnly) && file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

std::string ReadFile(const QString& path) {
  QFile file(path);
  // If the file won't open, the text "<unreadable>" comes back, so a comparison with the expected
  // bytes fails and doesn't match an empty result.
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<unreadable>");
}

// Handles events until `done`, with no limit of its own.
void WaitFor(const std::function<bool()>& done) {
  while (!done()) QTest::qWait(5);
}

template <typename Control>
Control* Find(QWidget& window, const char* name) {
  // findChild searches all descendants by object name and gives null when no control of that type
  // has the name. Callers use the result unchecked, so these names must match the windows' object
  // names exactly.
  return window.findChild<Control*>(QString::fromUtf8(name));
}

void ChooseProtocol(QWidget& window, const QString& protocol) {
  auto* box = Find<QComboBox>(window, "协议框");
  // findText gives -1 for text not in the box, and setCurrentIndex(-1) leaves nothing chosen. The
  // protocol text in each row must therefore equal a box entry.
  box->setCurrentIndex(box->findText(protocol));
}

// Clicks `button` of the question 文件已存在询问 once it is up (an exec'd
// one included), from a timer.
class AnswerQuestion {
 public:
  explicit AnswerQuestion(QString button) : button_(std::move(button)) {
    // A 5 ms timer polls every top-level widget. Timers still fire inside a nested exec() loop,
    // which is how a question shown by exec() during a click gets answered.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        for (auto* box : widget->findChildren<QMessageBox*>(QStringLiteral("文件已存在询问"))) {
          // Hidden boxes are passed over, so one already closed but not yet destroyed is never
          // clicked.
          if (!box->isVisible()) continue;
          for (QAbstractButton* candidate : box->buttons()) {
            if (candidate->text() != button_) continue;
            // The timer stops before the click, because the click can end the nested loop and
            // return to the caller. This way at most one click is made per AnswerQuestion.
            timer_.stop();
            asked_ = true;
            candidate->click();
            return;
          }
        }
      }
    });
    timer_.start(5);
  }
  bool Asked() const { return asked_; }

 private:
  QString button_;
  // The timer is a member, so polling ends when the object goes out of scope. xmodemAsksForItsFile
  // relies on this between its two answers.
  QTimer timer_;
  bool asked_ = false;
};

// The window's port on the test's end of a line; the runner the windows share.
struct Station {
  // host is declared before runner, so it exists when runner is built from it. The host learns of
  // the runner only afterwards, through SetRunner.
  explicit Station(int line) : host(line), runner(host) { host.SetRunner(&runner); }
  PtyHost host;
  TransferRunner runner;
};

// Waits for the program at the far end to end, once the bytes the window
// queued for the line have gone out (the window's event loop sends them);
// its exit code.
int PeerEnd(Station& station, LrzszPeer& peer) {
  // The peer is waited for only once the host has nothing queued. Until then the far end may still
  // be waiting for bytes the window has not sent.
  WaitFor([&] { return station.host.QueuedBytes() == 0; });
  // Callers check this exit code. cancelMidway and fullDiskLeavesNoFile accept any code except 0
  // and -1.
  return peer.Wait(kPeerEndWaitMs);
}

// Capture 1 is the byte count and the time has one decimal place. The optional group 2 holds the
// saved clause, and capture 3 is the saved name inside it.
const QRegularExpression kDoneLine(QStringLiteral("^==== 完成：(\\d+) 字节，\\d+\\.\\d 秒(，已保存 (.+))? ====$"));

}  // namespace

class TestTransferWindows : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void sendsToLrzsz_data();
  void sendsToLrzsz();
  void receivesFromLrzsz_data();
  void receivesFromLrzsz();
  void rawSendIsPacedAndWhole();
  void refusesWhatCannotBeSent_data();
  void refusesWhatCannotBeSent();
  void portLostMidway();
  void cancelWhileTheReceiverNeverStarts();
  void cancelMidway_data();
  void cancelMidway();
  void existingFileIsAskedAbout_data();
  void existingFileIsAskedAbout();
  void fullDiskLeavesNoFile();
  void xmodemAsksForItsFile();
};

void TestTransferWindows::initTestCase() {
  // All six programs are required. QFAIL in initTestCase stops every test in the class.
  for (const char* program : {"sx", "sb", "sz", "rx", "rb", "rz"}) {
    if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
      QFAIL(qPrintable(QStringLiteral("Debian's lrzsz is needed: %1 is missing").arg(QString::fromLatin1(program))));
    }
  }
}

void TestTransferWindows::sendsToLrzsz_data() {
  QTest::addColumn<QString>("protocol");
  QTest::addColumn<QStringList>("receiver");
  QTest::addRow("YMODEM to rb") << "YMODEM" << QStringList{"rb"};
  // rx is given the file name on its command line, since the protocol carries none.
  QTest::addRow("XMODEM-1K to rx") << "XMODEM-1K" << QStringList{"rx", "-c", "data.bin"};
  QTest::addRow("XMODEM to rx") << "XMODEM" << QStringList{"rx", "-c", "data.bin"};
  QTest::addRow("ZMODEM to rz") << "ZMODEM" << QStringList{"rz"};
}

void TestTransferWindows::sendsToLrzsz() {
  QFETCH(QString, protocol);
  QFETCH(QStringList, receiver);
  QTemporaryDir dir;
  QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("far")));
  const QString far = dir.filePath(QStringLiteral("far"));
  const std::string file = RandomBytes(kFileBytes, 5);
  const QString path = dir.filePath(QStringLiteral("data.bin"));
  QVERIFY(WriteFile(path, file));
  std::vector<std::string> args;
  // The first list entry is the program and the rest are its arguments.
  for (const QString& arg : receiver.mid(1)) args.push_back(arg.toStdString());
  // far is the peer's working directory, so whatever it receives lands there.
  LrzszPeer peer(receiver.front().toStdString(), args, far.toStdString(), dir.filePath("lrzsz.log").toStdString(),
                 PTY_LINE_DRAIN);
  QVERIFY(peer.IsValid());
  Station station(peer.Line());
  SendFileWindow window(station.runner, station.host);
  window.show();
  Find<QLineEdit>(window, "文件框")->setText(path);
  ChooseProtocol(window, protocol);
  QSignalSpy started(&station.runner, &TransferRunner::started);
  QSignalSpy finished(&station.runner, &TransferRunner::finished);
  Find<QPushButton>(window, "按钮_开始发送")->click();
  // started must already have fired by the time click() returns.
  QCOMPARE(started.size(), 1);
  QVERIFY(station.runner.IsRunning());
  QVERIFY(!Find<QPushButton>(window, "按钮_开始发送")->isEnabled());
  QVERIFY(Find<QPushButton>(window, "按钮_取消发送")->isEnabled());
  WaitFor([&] { return !finished.isEmpty(); });

  // finished carries the success flag first and the result text second; the text is printed when
  // the flag is false.
  QVERIFY2(finished.front().at(0).toBool(), qPrintable(finished.front().at(1).toString()));
  QCOMPARE(PeerEnd(station, peer), 0);
  QVERIFY2(ReadFile(QDir(far).filePath(QStringLiteral("data.bin"))) == file, "the received file differs");
  const QStringList& log = station.host.Log();
  // A clean run logs exactly two lines, the start header and the completion line.
  QCOMPARE(log.size(), 2);
  QCOMPARE(log.front(), QStringLiteral("==== %1 发送 data.bin %2 字节 ====").arg(protocol).arg(kFileBytes));
  const QRegularExpressionMatch done = kDoneLine.match(log.back());
  QVERIFY2(done.hasMatch(), qPrintable(log.back()));
  QCOMPARE(done.captured(1).toULongLong(), qulonglong(kFileBytes));
  // The progress bar ends at 1000 when the whole file has gone.
  QCOMPARE(Find<QProgressBar>(window, "发送进度")->value(), 1000);
  QVERIFY(Find<QPushButton>(window, "按钮_开始发送")->isEnabled());
  QVERIFY(!Find<QPushButton>(window, "按钮_取消发送")->isEnabled());
}

void TestTransferWindows::receivesFromLrzsz_data() {
  QTest::addColumn<QString>("protocol");
  QTest::addColumn<QStringList>("sender");
  QTest::addColumn<QString>("saved_as");
  // A sender that passes the name gives send.bin with or without -k. An XMODEM sender gives no
  // name, so the chooser's chosen.bin is used.
  QTest::addRow("YMODEM from sb -k") << "YMODEM" << QStringList{"sb", "-k"} << "send.bin";
  QTest::addRow("YMODEM from sb") << "YMODEM" << QStringList{"sb"} << "send.bin";
  QTest::addRow("XMODEM from sx -k") << "XMODEM" << QStringList{"sx", "-k"} << "chosen.bin";
  QTest::addRow("ZMODEM from sz") << "ZMODEM" << QStringList{"sz"} << "send.bin";
}

void TestTransferWindows::receivesFromLrzsz() {
  QFETCH(QString, protocol);
  QFETCH(QStringList, sender);
  QFETCH(QString, saved_as);
  QTemporaryDir dir;
  QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("in")));
  const QString into = dir.filePath(QStringLiteral("in"));
  const std::string file = RandomBytes(kFileBytes, 9);
  QVERIFY(WriteFile(dir.filePath(QStringLiteral("send.bin")), file));
  std::vector<std::string> args;
  for (const QString& arg : sender.mid(1)) args.push_back(arg.toStdString());
  // The name is relative to dir, which is the peer's working directory.
  args.push_back("send.bin");
  LrzszPeer peer(sender.front().toStdString(), args, dir.path().toStdString(), dir.filePath("lrzsz.log").toStdString(),
                 PTY_LINE_DRAIN);
  QVERIFY(peer.IsValid());
  Station station(peer.Line());
  ReceiveFileWindow window(station.runner, station.host);
  window.show();
  ChooseProtocol(window, protocol);
  Find<QLineEdit>(window, "目录框")->setText(into);
  // The chooser stands in for a dialog. Only the XMODEM row should depend on it.
  window.SetXmodemFileChooser([&](QWidget*) { return QDir(into).filePath(QStringLiteral("chosen.bin")); });
  QSignalSpy finished(&station.runner, &TransferRunner::finished);
  Find<QPushButton>(window, "按钮_开始接收")->click();
  QVERIFY(station.runner.IsRunning());
  WaitFor([&] { return !finished.isEmpty(); });

  QVERIFY2(finished.front().at(0).toBool(), qPrintable(finished.front().at(1).toString()));
  QCOMPARE(PeerEnd(station, peer), 0);
  // Exactly one file is wanted under the saved name, with nothing else such as a part file left
  // beside it.
  QCOMPARE(QDir(into).entryList(QDir::Files), QStringList{saved_as});
  QVERIFY2(ReadFile(QDir(into).filePath(saved_as)) == file, "the received file differs");
  const QStringList& log = station.host.Log();
  QCOMPARE(log.size(), 2);
  QVERIFY2(log.front().startsWith(QStringLiteral("==== %1 接收 ").arg(protocol)), qPrintable(log.front()));
  const QRegularExpressionMatch done = kDoneLine.match(log.back());
  QVERIFY2(done.hasMatch(), qPrintable(log.back()));
  // Capture 3 of the completion line must be the saved name.
  QCOMPARE(done.captured(3), saved_as);
}

// A raw send with pauses reaches the line whole and in order; the test is
// the device, reading the line.
void TestTransferWindows::rawSendIsPacedAndWhole() {
  QTemporaryDir dir;
  // The station uses the master end and the test reads the slave end, acting as the device.
  RawPty line;
  QVERIFY(line.IsValid());
  std::string text;
  // Twenty lines end in CR LF and carry non-ASCII bytes, so the line pause applies twenty times
  // over.
  for (int n = 0; n < 20; ++n) text += "SET " + std::to_string(n) + " \xB2\xE2\xCA\xD4\r\n";
  const QString path = dir.filePath(QStringLiteral("config.txt"));
  QVERIFY(WriteFile(path, text));
  Station station(line.Master());
  SendFileWindow window(station.runner, station.host);
  Find<QLineEdit>(window, "文件框")->setText(path);
  ChooseProtocol(window, QStringLiteral("原始"));
  Find<QSpinBox>(window, "字符间隔框")->setValue(1);
  Find<QSpinBox>(window, "行间隔框")->setValue(5);
  QSignalSpy finished(&station.runner, &TransferRunner::finished);
  Find<QPushButton>(window, "按钮_开始发送")->click();
  std::string device;
  WaitFor([&] {
    char buffer[512];
    // Each pass reads everything read() hands back until it returns 0 or less. This keeps the
    // device side drained while the window's event loop does the sending.
    for (ssize_t got; (got = ::read(line.Slave(), buffer, sizeof buffer)) > 0;) device.append(buffer, std::size_t(got));
    return !finished.isEmpty();
  });
  // finished can fire before the last bytes are read from the slave, so reading goes on until the
  // full text has arrived.
  WaitFor([&] {
    char buffer[512];
    for (ssize_t got; (got = ::read(line.Slave(), buffer, sizeof buffer)) > 0;) device.append(buffer, std::size_t(got));
    return device.size() >= text.size();
  });
  QVERIFY(finished.front().at(0).toBool());
  QCOMPARE(device, text);
  QCOMPARE(station.host.Log().front(), QStringLiteral("==== 原始 发送 config.txt %1 字节 ====").arg(text.size()));
  QVERIFY(kDoneLine.match(station.host.Log().back()).hasMatch());
  // The pauses were kept for the next time.
  QCOMPARE(station.host.ReadSetting(ToGbk(QStringLiteral("发送文件")), ToGbk(QStringLiteral("行间隔")), ""), "5");
}

void TestTransferWindows::refusesWhatCannotBeSent_data() {
  QTest::addColumn<QString>("file");  // in the test's folder; "" for none
  QTest::addColumn<QString>("protocol");
  QTest::addColumn<bool>("port_open");
  QTest::addColumn<QString>("message");  // "%1": the file's path
  QTest::addRow("no file chosen") << "" << "YMODEM" << true << "请选择要发送的文件。";
  QTest::addRow("a missing file") << "missing.bin" << "YMODEM" << true << "文件不存在：%1";
  QTest::addRow("an empty file by XMODEM") << "empty.bin" << "XMODEM" << true << "文件为空，XMODEM 不能发送空文件：%1";
  QTest::addRow("an empty file raw") << "empty.bin" << "原始" << true << "文件为空，没有可发送的内容：%1";
  // A folder gets the same message as a file that does not exist.
  QTest::addRow("a folder") << "folder.bin" << "YMODEM" << true << "文件不存在：%1";
  // The port is closed before the window is built, so the check happens at click time.
  QTest::addRow("a closed port") << "data.bin" << "YMODEM" << false << "串口未打开，无法发送文件。";
}

void TestTransferWindows::refusesWhatCannotBeSent() {
  QFETCH(QString, file);
  QFETCH(QString, protocol);
  QFETCH(bool, port_open);
  QFETCH(QString, message);
  QTemporaryDir dir;
  QVERIFY(WriteFile(dir.filePath(QStringLiteral("empty.bin")), ""));
  QVERIFY(WriteFile(dir.filePath(QStringLiteral("data.bin")), "data"));
  QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.bin")));
  RawPty line;
  Station station(line.Master());
  // This is the only row where the port starts out closed.
  if (!port_open) station.host.ClosePort();
  SendFileWindow window(station.runner, station.host);
  const QString path = file.isEmpty() ? QString() : dir.filePath(file);
  Find<QLineEdit>(window, "文件框")->setText(path);
  ChooseProtocol(window, protocol);
  // The catcher records each box as "kind|text"; exactly one warning is expected.
  MessageBoxCatcher catcher;
  Find<QPushButton>(window, "按钮_开始发送")->click();
  // The message shows the path with native separators, so the expected text is built the same way.
  if (message.contains(QLatin1String("%1"))) message = message.arg(QDir::toNativeSeparators(path));
  QCOMPARE(catcher.Seen(), QStringList{QStringLiteral("警告|") + message});
  // A refusal leaves nothing behind: no run, no log line and no setting written.
  QVERIFY(!station.runner.IsRunning());
  QVERIFY(station.host.Log().isEmpty());
  QCOMPARE(station.host.SettingWrites(), 0);
}

// The host tells the runner that the port went away half-way: the transfer
// fails at once with the reason, and the window can start again.
void TestTransferWindows::portLostMidway() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("data.bin"));
  QVERIFY(WriteFile(path, RandomBytes(kFileBytes, 3)));
  QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("far")));
  LrzszPeer peer("rb", {}, dir.filePath("far").toStdString(), dir.filePath("lrzsz.log").toStdString(), PTY_LINE_DRAIN);
  Station station(peer.Line());
  SendFileWindow window(station.runner, station.host);
  Find<QLineEdit>(window, "文件框")->setText(path);
  ChooseProtocol(window, QStringLiteral("YMODEM"));
  QSignalSpy finished(&station.runner, &TransferRunner::finished);
  Find<QPushButton>(window, "按钮_开始发送")->click();
  // Waiting stops at 20 KiB sent, or earlier if the transfer ends. The check after it proves the
  // loss really comes midway.
  WaitFor([&] { return station.runner.Progress().bytes >= 20 * 1024 || !finished.isEmpty(); });
  QVERIFY(finished.isEmpty());
  // The port is closed first and then reported. finished must have fired by the time PortClosed
  // returns.
  station.host.ClosePort();
  station.runner.PortClosed();
  QCOMPARE(finished.size(), 1);
  QCOMPARE(finished.front().at(1).toString(), QStringLiteral("失败：串口已关闭"));
  QCOMPARE(station.host.Log().back(), QStringLiteral("==== 失败：串口已关闭 ===="));
  QCOMPARE(Find<QLabel>(window, "传输结果")->text(), QStringLiteral("失败：串口已关闭"));
  QVERIFY(Find<QPushButton>(window, "按钮_开始发送")->isEnabled());
}

// Nobody answers on the line: the send waits for the receiver, and a cancel
// ends it at once, with the CANs on the line.
void TestTransferWindows::cancelWhileTheReceiverNeverStarts() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("fw.bin"));
  // No one reads the slave before the cancel, so the YMODEM send never gets an answer.
  QVERIFY(WriteFile(path, RandomBytes(4096, 1)));
  RawPty line;
  Station station(line.Master());
  SendFileWindow window(station.runner, station.host);
  Find<QLineEdit>(window, "文件框")->setText(path);
  ChooseProtocol(window, QStringLiteral("YMODEM"));
  QSignalSpy finished(&station.runner, &TransferRunner::finished);
  Find<QPushButton>(window, "按钮_开始发送")->click();
  QVERIFY(station.runner.IsRunning());
  Find<QPushButton>(window, "按钮_取消发送")->click();
  // The cancel click ends the transfer synchronously, so finished fires during the click.
  QCOMPARE(finished.size(), 1);
  QCOMPARE(finished.front().at(1).toString(), QStringLiteral("失败：已取消"));
  std::string device;
  WaitFor([&] {
    char buffer[64];
    // Each pass makes a single read of at most 64 bytes, and the wait ends once two bytes have
    // come.
    const ssize_t got = ::read(line.Slave(), buffer, sizeof buffer);
    if (got > 0) device.append(buffer, std::size_t(got));
    return device.size() >= 2;
  });
  // Only the first two bytes are checked; anything after them on the line is ignored.
  QCOMPARE(device.substr(0, 2), std::string("\x18\x18"));
}

void TestTransferWindows::cancelMidway_data() {
  QTest::addColumn<QString>("protocol");
  QTest::addColumn<QString>("receiver");
  QTest::addRow("YMODEM to rb") << "YMODEM" << "rb";
  QTest::addRow("ZMODEM to rz") << "ZMODEM" << "rz";
}

// 按钮_取消发送 half-way: the window tells of the cancel, and the receiver is
// told too: it ends without success.
void TestTransferWindows::cancelMidway() {
  QFETCH(QString, protocol);
  QFETCH(QString, receiver);
  QTemporaryDir dir;
  QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("far")));
  const QString far = dir.filePath(QStringLiteral("far"));
  const QString path = dir.filePath(QStringLiteral("big.bin"));
  // 1638400 bytes, so the 100 KiB mark comes well before the end.
  QVERIFY(WriteFile(path, RandomBytes(8 * kFileBytes, 4)));
  LrzszPeer peer(receiver.toStdString(), {}, far.toStdString(), dir.filePath("lrzsz.log").toStdString(), PTY_LINE_DRAIN);
  Station station(peer.Line());
  SendFileWindow window(station.runner, station.host);
  Find<QLineEdit>(window, "文件框")->setText(path);
  ChooseProtocol(window, protocol);
  QSignalSpy finished(&station.runner, &TransferRunner::finished);
  Find<QPushButton>(window, "按钮_开始发送")->click();
  // As in portLostMidway, the cancel must come while the transfer still runs.
  WaitFor([&] { return station.runner.Progress().bytes >= 100 * 1024 || !finished.isEmpty(); });
  QVERIFY(finished.isEmpty());
  Find<QPushButton>(window, "按钮_取消发送")->click();
  WaitFor([&] { return !finished.isEmpty(); });
  QCOMPARE(finished.front().at(1).toString(), QStringLiteral("失败：已取消"));
  QCOMPARE(station.host.Log().back(), QStringLiteral("==== 失败：已取消 ===="));
  const int exit_code = PeerEnd(station, peer);
  // The receiver ended without success; what it keeps of a part received
  // is its own choice (rz may keep it when it gives up by its own timer).
  QVERIFY2(exit_code != 0 && exit_code != -1, qPrintable(ReadFile(dir.filePath("lrzsz.log")).c_str()));
}

void TestTransferWindows::existingFileIsAskedAbout_data() {
  QTest::addColumn<QString>("answer");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<QStringList>("files");  // the folder's files afterwards
  QTest::addColumn<bool>("replaced");      // send.bin holds the new bytes
  QTest::addRow("replace") << "替换" << true << QStringList{"send.bin"} << true;
  // Keeping both puts the new bytes in send(1).bin. QDir sorts by name, and '(' sorts before '.',
  // so send(1).bin comes first in the list, as the last check of the test expects.
  QTest::addRow("keep both") << "保留两者" << true << QStringList{"send(1).bin", "send.bin"} << false;
  // Cancelling leaves only the old file and fails with the reason checked below.
  QTest::addRow("cancel") << "取消接收" << false << QStringList{"send.bin"} << false;
}

void TestTransferWindows::existingFileIsAskedAbout() {
  QFETCH(QString, answer);
  QFETCH(bool, ok);
  QFETCH(QStringList, files);
  QFETCH(bool, replaced);
  QTemporaryDir dir;
  QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("in")));
  const QString into = dir.filePath(QStringLiteral("in"));
  const std::string old_bytes = "the old file";
  QVERIFY(WriteFile(QDir(into).filePath(QStringLiteral("send.bin")), old_bytes));
  // At a quarter of kFileBytes, this is 51200 bytes.
  const std::string file = RandomBytes(kFileBytes / 4, 13);
  QVERIFY(WriteFile(dir.filePath(QStringLiteral("send.bin")), file));
  LrzszPeer peer("sb", {"-k", "send.bin"}, dir.path().toStdString(), dir.filePath("lrzsz.log").toStdString(),
                 PTY_LINE_DRAIN);
  Station station(peer.Line());
  ReceiveFileWindow window(station.runner, station.host);
  window.show();
  ChooseProtocol(window, QStringLiteral("YMODEM"));
  Find<QLineEdit>(window, "目录框")->setText(into);
  QSignalSpy finished(&station.runner, &TransferRunner::finished);
  // The answerer is running before the click, since the question can come up while the transfer is
  // under way.
  AnswerQuestion answering(answer);
  Find<QPushButton>(window, "按钮_开始接收")->click();
  WaitFor([&] { return !finished.isEmpty(); });

  QVERIFY(answering.Asked());
  QCOMPARE(finished.front().at(0).toBool(), ok);
  if (!ok) QCOMPARE(finished.front().at(1).toString(), QStringLiteral("失败：文件已存在，未替换"));
  QCOMPARE(QDir(into).entryList(QDir::Files), files);
  // send.bin holds the new bytes only when the answer replaced it.
  QVERIFY(ReadFile(QDir(into).filePath(QStringLiteral("send.bin"))) == (replaced ? file : old_bytes));
  if (files.size() == 2) QVERIFY(ReadFile(QDir(into).filePath(files.front())) == file);
}

// The disk fills while a file comes in (its part is a link to /dev/full):
// the transfer fails with the reason, says the partial file is gone, and no
// file is left under the name.
void TestTransferWindows::fullDiskLeavesNoFile() {
  QTemporaryDir dir;
  QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("in")));
  const QString into = dir.filePath(QStringLiteral("in"));
  // The part file already exists as a link to /dev/full, and every write to that device fails with
  // no space left.
  QVERIFY(QFile::link(QStringLiteral("/dev/full"), QDir(into).filePath(QStringLiteral("send.bin.part"))));
  QVERIFY(WriteFile(dir.filePath(QStringLiteral("send.bin")), RandomBytes(kFileBytes, 2)));
  LrzszPeer peer("sb", {"-k", "send.bin"}, dir.path().toStdString(), dir.filePath("lrzsz.log").toStdString(),
                 PTY_LINE_DRAIN);
  Station station(peer.Line());
  ReceiveFileWindow window(station.runner, station.host);
  ChooseProtocol(window, QStringLiteral("YMODEM"));
  Find<QLineEdit>(window, "目录框")->setText(into);
  QSignalSpy finished(&station.runner, &TransferRunner::finished);
  Find<QPushButton>(window, "按钮_开始接收")->click();
  WaitFor([&] { return !finished.isEmpty(); });

  QVERIFY(!finished.front().at(0).toBool());
  QCOMPARE(station.host.Log().back(), QStringLiteral("==== 失败：磁盘已满，未完成的文件已删除 ===="));
  // QDir::System makes the link itself count. An empty list means the part link was removed as
  // well.
  QCOMPARE(QDir(into).entryList(QDir::Files | QDir::System), QStringList());
  // The sender was told: it ends without success.
  const int exit_code = PeerEnd(station, peer);
  QVERIFY(exit_code != 0 && exit_code != -1);
}

// XMODEM sends no name: the file is asked for, and an existing one asked
// about before anything starts.
void TestTransferWindows::xmodemAsksForItsFile() {
  QTemporaryDir dir;
  const QString chosen = dir.filePath(QStringLiteral("dump.bin"));
  QVERIFY(WriteFile(chosen, "old"));
  RawPty line;
  Station station(line.Master());
  ReceiveFileWindow window(station.runner, station.host);
  window.show();
  ChooseProtocol(window, QStringLiteral("XMODEM"));
  Find<QLineEdit>(window, "目录框")->setText(dir.path());
  int asked = 0;
  // Calls are counted to show that the chooser is asked once per click.
  window.SetXmodemFileChooser([&](QWidget*) {
    ++asked;
    return chosen;
  });
  {
    // Answering 取消 to the existing-file question means no transfer starts.
    AnswerQuestion answering(QStringLiteral("取消"));
    Find<QPushButton>(window, "按钮_开始接收")->click();
    QVERIFY(answering.Asked());
  }
  QCOMPARE(asked, 1);
  QVERIFY(!station.runner.IsRunning());
  // On the second click, 替换 lets the receive start.
  AnswerQuestion answering(QStringLiteral("替换"));
  Find<QPushButton>(window, "按钮_开始接收")->click();
  QVERIFY(answering.Asked());
  QVERIFY(station.runner.IsRunning());
  QCOMPARE(station.host.Log().front(), QStringLiteral("==== XMODEM 接收 %1 ====").arg(QDir::toNativeSeparators(chosen)));
  // Nothing came yet: the old file stands until a whole new one does.
  station.runner.Cancel();
  QCOMPARE(ReadFile(chosen), std::string("old"));
}

QTEST_MAIN(TestTransferWindows)
#include "tst_transfer_windows.moc"
