#include <sys/mount.h>
#include <sys/resource.h>

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QtTest>
#include <csignal>
#include <random>
#include <string>
#include <vector>

#include "app/capture_actions.h"
#include "app/main_window.h"
#include "gbk_literal.h"
#include "modal_helpers.h"
#include "platform/click_label.h"
#include "platform/gbk_codec.h"
#include "serial_window.h"
#include "settings/settings_store.h"

using quorvel::CaptureActions;
using quorvel::CaptureChoice;
using quorvel::CaptureForm;
using quorvel::test::G;
using quorvel::test::MessageBoxCatcher;
using quorvel::test::PtyPair;
using quorvel::test::SerialWindow;

namespace {

constexpr char kChildFolder[] = "QUORVEL_CAPTURE_CHILD";

CaptureActions* Capture(quorvel::MainWindow& window) {
  return window.findChild<CaptureActions*>(QStringLiteral("captureActions"));
}

// Starts a capture through 动作_开始记录, the dialog answered with `choice`.
void StartCapture(SerialWindow& w, const CaptureChoice& choice) {
  Capture(w.Window())->SetChoiceAsker([choice](const CaptureChoice&, QWidget*) { return choice; });
  w.Find<QAction>("动作_开始记录")->trigger();
}

CaptureChoice Choice(const QString& path, CaptureForm form) {
  CaptureChoice choice;
  choice.path = path;
  choice.form = form;
  return choice;
}

std::string FileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

std::string Setting(quorvel::MainWindow& window, const char* key) {
  return window.State().Settings.ReadSetting(quorvel::ToGbk(QStringLiteral("记录")), quorvel::ToGbk(QString::fromUtf8(key)),
                                             "-");
}

bool Open(SerialWindow& w) {
  w.Find<QPushButton>("按钮_打开串口")->click();
  return w.Window().Port().PortIsOpen();
}

bool Received(SerialWindow& w, qsizetype total) {
  return QTest::qWaitFor([&] { return w.RxPanel() == QStringLiteral("RX:%1").arg(total); }, 20000);
}

// The far end sends `bytes` as fast as the line takes them while the window
// runs; true when the window has counted them all (`before` counted already).
bool Flood(SerialWindow& w, std::string_view bytes, qsizetype before = 0) {
  for (std::string_view rest = bytes; !rest.empty();) {
    const ssize_t written = w.Device().WriteSomeToMaster(rest.substr(0, 64 << 10));
    if (written < 0) return false;
    rest.remove_prefix(static_cast<std::size_t>(written));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return Received(w, before + static_cast<qsizetype>(bytes.size()));
}

// A stream whose every prefix is told apart from a shifted one.
std::string CounterStream(std::size_t size) {
  std::string out;
  out.reserve(size + 16);
  for (unsigned n = 0; out.size() < size; ++n) out += std::to_string(n) + ',';
  out.resize(size);
  return out;
}

// The as-shown file without its marker lines.
std::string WithoutMarkers(const std::string& file, QStringList* events) {
  std::string out;
  std::size_t from = 0;
  while (from < file.size()) {
    std::size_t end = file.find("\r\n", from);
    end = end == std::string::npos ? file.size() : end + 2;
    const std::string line = file.substr(from, end - from);
    if (line.rfind("==== ", 0) == 0) {
      static const QRegularExpression marker(QStringLiteral("^==== (.*) \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} ====\r\n$"));
      const QRegularExpressionMatch match = marker.match(quorvel::FromGbk(line));
      *events << (match.hasMatch() ? match.captured(1) : QStringLiteral("BAD: ") + quorvel::FromGbk(line));
    } else {
      out += line;
    }
    from = end;
  }
  return out;
}

}  // namespace

// The capture to a file through the main window, over a pseudo-terminal
// pinned as COM1.
class TestCapture : public QObject {
  Q_OBJECT

 private slots:
  void rawCaptureIsWhatTheFarEndSent();
  void theLampShowsTheCaptureAndAClickStopsIt();
  void shownCaptureIsTheSavedLogWithMarkers();
  void lossAndReturnAreMarked();
  void restartResumesAppending();
  void aFullDiskStopsTheCaptureAndNothingElse_data();
  void aFullDiskStopsTheCaptureAndNothingElse();
  void killedProgramKeepsWhatCameASecondBefore();
  void childCapturesUntilKilled();
};

void TestCapture::rawCaptureIsWhatTheFarEndSent() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  const QString path = QDir(w.Folder()).filePath(QStringLiteral("raw.bin"));
  QVERIFY(Open(w));
  StartCapture(w, Choice(path, CaptureForm::kRaw));
  QVERIFY(Capture(w.Window())->Session().Running());
  QCOMPARE(Setting(w.Window(), "开"), std::string("1"));
  QCOMPARE(Setting(w.Window(), "形式"), G(u8"原始"));
  QVERIFY(w.Find<quorvel::ClickLabel>("记录灯")->isVisible() || !w.Window().isVisible());

  std::mt19937 random(7);
  std::string sent(std::size_t{1} << 20, '\0');
  for (char& byte : sent) byte = static_cast<char>(random());
  // Something sent is not received: the raw form holds received bytes only.
  w.Find<QPushButton>("按钮_发送")->click();
  QVERIFY(Flood(w, sent));
  w.Find<QAction>("动作_停止记录")->trigger();
  QVERIFY(!Capture(w.Window())->Session().Running());
  QCOMPARE(Setting(w.Window(), "开"), std::string("0"));
  const std::string file = FileBytes(path);
  QCOMPARE(file.size(), sent.size());
  QVERIFY(file == sent);
}

void TestCapture::theLampShowsTheCaptureAndAClickStopsIt() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  w.Window().show();
  QVERIFY(QTest::qWaitForWindowExposed(&w.Window()));
  auto* lamp = w.Find<quorvel::ClickLabel>("记录灯");
  QVERIFY(!lamp->isVisible());
  StartCapture(w, Choice(QDir(w.Folder()).filePath(QStringLiteral("lamp.bin")), CaptureForm::kRaw));
  QVERIFY(Open(w));
  QVERIFY(Flood(w, std::string(3000, 'x')));
  QTRY_COMPARE(lamp->text(), QStringLiteral("● 记录：lamp.bin  2.9 KB"));
  QVERIFY(lamp->isVisible());
  QVERIFY(!w.Find<QAction>("动作_开始记录")->isEnabled());
  QTest::mouseClick(lamp, Qt::LeftButton);
  QVERIFY(!Capture(w.Window())->Session().Running());
  QVERIFY(!lamp->isVisible());
  QCOMPARE(Setting(w.Window(), "开"), std::string("0"));
  QVERIFY(w.Find<QAction>("动作_开始记录")->isEnabled());
  QVERIFY(!w.Find<QAction>("动作_停止记录")->isEnabled());
}

// Received lines, sent frames and stamps: the file is the log's saved text
// line for line, with a marker line at each start, stop, open and close.
void TestCapture::shownCaptureIsTheSavedLogWithMarkers() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  const QString path = QDir(w.Folder()).filePath(QStringLiteral("记录.txt"));
  w.Find<QAction>("动作_时间戳")->trigger();
  w.Find<QRadioButton>("单选框_ASCII显示")->click();
  StartCapture(w, Choice(path, CaptureForm::kShown));
  QVERIFY(Open(w));
  QVERIFY(w.Device().WriteMaster(G(u8"温度=25\r\n湿度=60\r\n")));
  QVERIFY(Received(w, 18));
  w.Find<QPushButton>("按钮_发送")->click();
  QVERIFY(w.Device().WriteMaster("OK\r\n"));
  QVERIFY(Received(w, 22));
  w.Find<QPushButton>("按钮_打开串口")->click();  // closes
  w.Find<QAction>("动作_停止记录")->trigger();

  QStringList events;
  const std::string data = WithoutMarkers(FileBytes(path), &events);
  QCOMPARE(events, QStringList({QStringLiteral("开始记录"), QStringLiteral("串口打开 COM1"),
                                QStringLiteral("串口关闭 COM1"), QStringLiteral("停止记录")}));
  QCOMPARE(data, w.Log());
  QVERIFY(data.find(G(u8"] 湿度=60")) != std::string::npos);  // stamped
}

// A loss of the device and its return are marked in the as-shown file.
void TestCapture::lossAndReturnAreMarked() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  const QString path = QDir(w.Folder()).filePath(QStringLiteral("loss.txt"));
  StartCapture(w, Choice(path, CaptureForm::kShown));
  QVERIFY(Open(w));
  MessageBoxCatcher messages;  // "串口已断开！"
  w.Device().CloseMaster();
  w.Device().CloseSlave();
  QTRY_VERIFY_WITH_TIMEOUT(!w.Window().Port().PortIsOpen(), 10000);
  PtyPair returned;
  QVERIFY(returned.IsValid());
  QVERIFY(w.Pin(1, returned.SlavePath()));
  QTRY_VERIFY_WITH_TIMEOUT(w.Window().Port().PortIsOpen(), 10000);
  QVERIFY(returned.WriteMaster("\x05"));
  QVERIFY(Received(w, 1));
  w.Find<QAction>("动作_停止记录")->trigger();

  QStringList events;
  const std::string data = WithoutMarkers(FileBytes(path), &events);
  QCOMPARE(events, QStringList({QStringLiteral("开始记录"), QStringLiteral("串口打开 COM1"), QStringLiteral("串口断开 COM1"),
                                QStringLiteral("串口重新连接 COM1"), QStringLiteral("停止记录")}));
  // The stop came in the middle of the line "05 ": its marker stands on a
  // line of its own, after a line break.
  QCOMPARE(data, w.Log() + "\r\n");
}

// A capture running when the program ends goes on, appending, when it
// starts again.
void TestCapture::restartResumesAppending() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  const QString path = QDir(w.Folder()).filePath(QStringLiteral("day.txt"));
  StartCapture(w, Choice(path, CaptureForm::kShown));
  QVERIFY(Open(w));
  QVERIFY(w.Device().WriteMaster("first"));
  QVERIFY(Received(w, 5));
  w.Restart();
  QVERIFY(Capture(w.Window())->Session().Running());
  QVERIFY(Open(w));
  QVERIFY(w.Device().WriteMaster(std::string_view("\x02", 1)));
  QVERIFY(Received(w, 1));
  w.Restart();  // the window's end stops the capture; the setting stays
  QCOMPARE(Setting(w.Window(), "开"), std::string("1"));
  w.Find<QAction>("动作_停止记录")->trigger();

  QStringList events;
  const std::string data = WithoutMarkers(FileBytes(path), &events);
  QCOMPARE(events, QStringList({QStringLiteral("开始记录"), QStringLiteral("串口打开 COM1"), QStringLiteral("停止记录"),
                                QStringLiteral("开始记录"), QStringLiteral("串口打开 COM1"), QStringLiteral("停止记录"),
                                QStringLiteral("开始记录"), QStringLiteral("停止记录")}));
  QCOMPARE(data, std::string("66 69 72 73 74 \r\n02 \r\n"));
}

void TestCapture::aFullDiskStopsTheCaptureAndNothingElse_data() {
  QTest::addColumn<bool>("tmpfs");
  QTest::addColumn<QString>("message");
  QTest::addRow("a full file system") << true << QStringLiteral("记录文件写入失败：磁盘已满");
  QTest::addRow("a file size limit") << false << QStringLiteral("记录文件写入失败：文件超过了系统允许的大小");
}

// The capture stops with its message; the port, the log and the counters
// take every byte on.
void TestCapture::aFullDiskStopsTheCaptureAndNothingElse() {
  QFETCH(bool, tmpfs);
  QFETCH(QString, message);
  SerialWindow w;
  QVERIFY(w.IsValid());
  const QString disk = QDir(w.Folder()).filePath(QStringLiteral("disk"));
  QVERIFY(QDir().mkpath(disk));
  constexpr std::size_t kRoom = 256 << 10;
  struct rlimit old_limit {};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  if (tmpfs) {
    const std::string options = "size=" + std::to_string(kRoom);
    if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, options.c_str()) != 0) {
      QSKIP("no tmpfs can be mounted here");
    }
  } else {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old_limit;
    limit.rlim_cur = kRoom;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  auto restore = qScopeGuard([&] {
    if (tmpfs) {
      ::umount(QFile::encodeName(disk).constData());
    } else {
      ::setrlimit(RLIMIT_FSIZE, &old_limit);
    }
  });
  MessageBoxCatcher messages;
  QVERIFY(Open(w));
  StartCapture(w, Choice(QDir(disk).filePath(QStringLiteral("full.bin")), CaptureForm::kRaw));
  QVERIFY(Capture(w.Window())->Session().Running());
  const std::string sent = CounterStream(2 * kRoom);
  QVERIFY(Flood(w, sent));
  QTRY_VERIFY_WITH_TIMEOUT(!Capture(w.Window())->Session().Running(), 5000);
  QTRY_COMPARE(messages.Seen(), QStringList(QStringLiteral("错误|") + message));
  QCOMPARE(Setting(w.Window(), "开"), std::string("0"));
  QVERIFY(w.Find<QAction>("动作_开始记录")->isEnabled());
  QVERIFY(w.Window().Port().PortIsOpen());
  QCOMPARE(w.Log().size(), 3 * sent.size());
  const std::string file = FileBytes(QDir(disk).filePath(QStringLiteral("full.bin")));
  QVERIFY(file.size() < sent.size());
  QVERIFY(sent.compare(0, file.size(), file) == 0);
}

// The program killed during a flood: the file holds at least every byte the
// far end wrote more than a second before, and nothing else.
void TestCapture::killedProgramKeepsWhatCameASecondBefore() {
  SerialWindow w;  // its folder and COM1 serve the child; its own window stays closed
  QVERIFY(w.IsValid());
  const QString path = QDir(w.Folder()).filePath(QStringLiteral("flood.bin"));
  {
    quorvel::SettingsStore settings;
    settings.SetConfigPath(QDir(w.Folder()).filePath(QStringLiteral("peizhi.ini")).toStdString());
    const std::string section = quorvel::ToGbk(QStringLiteral("记录"));
    settings.WriteSetting(section, quorvel::ToGbk(QStringLiteral("开")), "1");
    settings.WriteSetting(section, quorvel::ToGbk(QStringLiteral("文件")), QFile::encodeName(path).toStdString());
    settings.WriteSetting(section, quorvel::ToGbk(QStringLiteral("形式")), quorvel::ToGbk(QStringLiteral("原始")));
  }
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kChildFolder), w.Folder());
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("childCapturesUntilKilled")});
  QVERIFY(child.waitForStarted());
  // The child says "open" once the port is open, after Qt Test's header.
  QByteArray said;
  QDeadlineTimer opening(20000);
  while (!said.contains("\nopen\n") && child.waitForReadyRead(static_cast<int>(opening.remainingTime()))) {
    said += child.readAll();
  }
  QVERIFY2(said.contains("\nopen\n"), said.constData());

  // About 400 KB/s for 4 s, noting how much had been written by when.
  const std::string stream = CounterStream(std::size_t{4} << 20);
  std::size_t written = 0;
  std::vector<std::pair<qint64, std::size_t>> written_by;  // (ms, bytes)
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 4000 && written + 4000 <= stream.size()) {
    const std::size_t piece = 4000;
    QVERIFY(w.Device().WriteMaster(std::string_view(stream).substr(written, piece)));
    written += piece;
    written_by.emplace_back(clock.elapsed(), written);
    QTest::qSleep(10);
  }
  const qint64 killed_at = clock.elapsed();
  child.kill();  // SIGKILL
  QVERIFY(child.waitForFinished(5000));
  std::size_t due = 0;
  // At most the last second is lost; three seconds leave room for a busy
  // machine.
  for (const auto& [ms, bytes] : written_by) {
    if (ms < killed_at - 3000) due = bytes;
  }
  const std::string file = FileBytes(path);
  QVERIFY2(file.size() >= due, qPrintable(QStringLiteral("%1 of %2 due").arg(file.size()).arg(due)));
  QVERIFY(file.size() <= written);
  QVERIFY(stream.compare(0, file.size(), file) == 0);
}

// The child of the test above: the program resumes the raw capture its
// settings name, opens COM1 and runs until it is killed.
void TestCapture::childCapturesUntilKilled() {
  const QString folder = qEnvironmentVariable(kChildFolder);
  if (folder.isEmpty()) QSKIP("run by killedProgramKeepsWhatCameASecondBefore");
  quorvel::MainWindow window(QDir(folder).filePath(QStringLiteral("peizhi.ini")).toStdString());
  QVERIFY(Capture(window)->Session().Running());
  window.findChild<QPushButton*>(QStringLiteral("按钮_打开串口"))->click();
  QVERIFY(window.Port().PortIsOpen());
  std::fputs("open\n", stdout);
  std::fflush(stdout);
  QTest::qWait(60000);
}

QTEST_MAIN(TestCapture)
#include "tst_capture.moc"
