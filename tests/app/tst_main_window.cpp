/*
 * Tests MainWindow as a user meets it: each test builds a window on peizhi.ini in a temporary
 * folder of its own, drives controls found by object name, and checks widget states, counters,
 * layout geometry, and the exact bytes left in the settings file or a saved log. init makes that
 * folder before every test function and every data row, and cleanup deletes it, so ConfigFile,
 * Start and Stored may only be used between the two. Settings files are written and compared as
 * GBK bytes, the encoding the window reads and writes.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>
#include <limits>
#include <memory>

#include "app/main_window.h"
#include "gbk_literal.h"
#include "log/log_view.h"
#include "modal_helpers.h"
#include "platform/balloon_tip.h"
#include "platform/gbk_codec.h"
#include "platform/period_timer.h"
#include "platform/shape_indicator.h"

using quorvel::MainWindow;
using quorvel::test::G;

namespace {

// What ReadSetting gives for a key that is not in the file.
constexpr char kAbsent[] = "<absent>";

// Reads the file byte for byte, keeping zero bytes and GBK sequences through the explicit size. A
// file that cannot be opened yields kAbsent, so a missing file compares equal to the marker used
// for a missing key.
std::string ReadBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return kAbsent;
  const QByteArray bytes = file.readAll();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// True only when the file opened and every byte was written; opening with WriteOnly truncates an
// existing file, so a longer old file leaves no tail.
bool WriteBytes(const QString& path, const std::string& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) &&
         file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

}  // namespace

// Lets QTest::addColumn<std::string> in save_data carry std::string values through the data table.
Q_DECLARE_METATYPE(std::string)

class TestMainWindow : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test function and before each of its data rows, so no row sees another row's
  // settings file.
  void init();
  // Resetting the pointer deletes the temporary folder together with peizhi.ini and anything saved
  // into it.
  void cleanup();

  void freshStartShowsDesignStates();
  void freshStartRestoresDefaults();
  void storedListIndexIsClamped_data();
  void storedListIndexIsClamped();
  void storedWrapInterval_data();
  void storedWrapInterval();
  void restoreWritesNoIndexBack();
  void selectingAnEntryWritesOnlyItsKey_data();
  void selectingAnEntryWritesOnlyItsKey();
  void typedIntervalWritesNothing();
  void editingWrapIntervalWritesEachChange();
  void wrapIntervalPressSignals();
  void settingsFileTooLargeIsToldOnce();

  void countersShowPast32Bits();
  void countersFitTheirPanels_data();
  void countersFitTheirPanels();
  void clearHandlesEventsDuringItsPause();
  void save_data();
  void save();
  void saveCancelledWritesNothing();
  void failedSaveKeepsOldFileAndTells();
  void saveIntoReadOnlyFolderWritesTheFileInPlace();

  void optionCoupling_data();
  void optionCoupling();
  void alwaysOnTopFollowsTheBox();
  void layoutRunsWhenShownAndOnResize();

 private:
  // Valid only after init has made dir_; the file need not exist, and a window started without it
  // runs from design defaults.
  QString ConfigFile() const { return dir_->filePath(QStringLiteral("peizhi.ini")); }
  std::string ConfigPath() const { return ConfigFile().toStdString(); }
  // Each call builds a new window that reads the file as it stands now; when the result is
  // discarded, as in restoreWritesNoIndexBack, the window is destroyed at once, after its start
  // has written whatever it writes.
  std::unique_ptr<MainWindow> Start() { return std::make_unique<MainWindow>(ConfigPath()); }
  // Opens a fresh store on every call, so it sees what the window has written to disk so far; a
  // key missing from the file reads as kAbsent.
  std::string Stored(const char8_t* section, const char8_t* key) const {
    return quorvel::SettingsStore(ConfigPath()).ReadSetting(G(section), G(key), kAbsent);
  }

  // Held by pointer so that init can build a new folder and cleanup can delete it for each test.
  std::unique_ptr<QTemporaryDir> dir_;
};

void TestMainWindow::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
}

void TestMainWindow::cleanup() { dir_.reset(); }

void TestMainWindow::freshStartShowsDesignStates() {
  auto w = Start();
  QCOMPARE(w->windowTitle(), QStringLiteral("Quorvel串口调试v2.31"));
  QVERIFY(w->findChild<QRadioButton*>("单选框_16发送")->isChecked());
  QVERIFY(!w->findChild<QRadioButton*>("单选框_ASCII发送")->isChecked());
  QVERIFY(w->findChild<QRadioButton*>("单选框_16显示")->isChecked());
  QVERIFY(!w->findChild<QRadioButton*>("单选框_ASCII显示")->isChecked());
  auto* crc = w->findChild<QCheckBox*>("CRC选择框");
  QVERIFY(crc->isChecked());
  QVERIFY(crc->isEnabled());
  QVERIFY(!w->findChild<QCheckBox*>("CRC反")->isChecked());
  for (const char* box : {"选择框_自动换行", "窗口最前选择框", "回车发送选择框", "选择框_循环"}) {
    QVERIFY2(!w->findChild<QCheckBox*>(box)->isChecked(), box);
  }
  // Both lamps unfilled: their background shows through the circle.
  for (const char* lamp : {"串口状态外形框", "外形框_自动发送"}) {
    auto* shape = w->findChild<quorvel::ShapeIndicator*>(lamp);
    // The centre pixel of the grabbed lamp matching its background role colour means nothing was
    // painted over the circle.
    const QImage image = shape->grab().toImage();
    QCOMPARE(image.pixelColor(image.rect().center()), shape->palette().color(shape->backgroundRole()));
  }
  QCOMPARE(w->findChild<QLabel*>("panel0")->text(), QStringLiteral("RX:0"));
  QCOMPARE(w->findChild<QLabel*>("panel1")->text(), QStringLiteral("TX:0"));
  QCOMPARE(w->findChild<QLabel*>("panel0")->toolTip(), QStringLiteral("接收字节数"));
  QCOMPARE(w->findChild<QLabel*>("panel1")->toolTip(), QStringLiteral("发送字节数"));
  QCOMPARE(w->findChild<QLineEdit*>("编辑框_发送")->text(), QStringLiteral("01 03 10 00 00 25"));
  QCOMPARE(w->findChild<QPushButton*>("按钮_打开串口")->text(), QStringLiteral("打开串口"));
  QCOMPARE(w->findChild<QPushButton*>("按钮_自动发送")->text(), QStringLiteral("自动发送"));
  QVERIFY(w->findChild<QPlainTextEdit*>("编辑框_循环")->toPlainText().isEmpty());
  QCOMPARE(w->findChild<quorvel::LogView*>("超级编辑框1")->WholeText(), std::string());
  QCOMPARE(w->findChild<quorvel::PeriodTimer*>("时钟甲型发送")->Period(), 0);
  QCOMPARE(w->findChild<quorvel::PeriodTimer*>("时钟_换行")->Period(), 0);
  QVERIFY(w->findChild<quorvel::BalloonTip*>("气球提示框1") != nullptr);

  auto* parity = w->findChild<QComboBox*>("组合框_校验位");
  QCOMPARE(parity->count(), 5);
  QCOMPARE(parity->itemText(4), QStringLiteral("S 空白"));
  auto* interval = w->findChild<QComboBox*>("组合框_毫秒");
  QVERIFY(interval->isEditable());
  QCOMPARE(interval->itemText(4), QStringLiteral("600"));
  QCOMPARE(interval->itemText(5), QStringLiteral("800"));
  auto* ports = w->findChild<QComboBox*>("组合框_端口");
  // Thirty port entries, COM1 through COM30, so index 29 is the last; storedListIndexIsClamped
  // relies on this count.
  QCOMPARE(ports->count(), 30);
  QCOMPARE(ports->itemText(0), QStringLiteral("COM1"));
  QCOMPARE(ports->itemText(29), QStringLiteral("COM30"));

  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  // Checked after show, since a widget not yet shown also counts as hidden.
  QVERIFY(w->findChild<QLabel*>("标签")->isHidden());
  // Every control of the main window; the windows it owns (自动化窗口) have
  // their own states.
  for (QWidget* control : w->findChildren<QWidget*>()) {
    // Skips widgets whose top-level window is another window owned by the main window.
    if (control->window() != w.get()) continue;
    QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
  }
}

void TestMainWindow::freshStartRestoresDefaults() {
  auto w = Start();
  QCOMPARE(w->findChild<QComboBox*>("组合框_端口")->currentText(), QStringLiteral("COM1"));
  QCOMPARE(w->findChild<QComboBox*>("组合框_波特率")->currentText(), QStringLiteral("9600"));
  QCOMPARE(w->findChild<QComboBox*>("组合框_校验位")->currentText(), QStringLiteral("N 无"));
  QCOMPARE(w->findChild<QComboBox*>("组合框_数据位")->currentText(), QStringLiteral("8"));
  QCOMPARE(w->findChild<QComboBox*>("组合框_停止位")->currentText(), QStringLiteral("1"));
  QCOMPARE(w->findChild<QComboBox*>("组合框_毫秒")->currentText(), QStringLiteral("500"));
  QCOMPARE(w->findChild<QLineEdit*>("编辑框1")->text(), QStringLiteral("50"));
  // The wrap interval in the state follows the text of 编辑框1, "50" here.
  QCOMPARE(w->State().WrapIntervalMs, 50);
  // The interval's text is written back at start even though it equals the
  // design text; no index is.
  QCOMPARE(ReadBytes(ConfigFile()), G(u8"[自动换行]\r\n间隔毫秒=50\r\n"));
}

// Each row gives the file contents, the list read from it, and the index and text expected after
// start. Indexes are clamped: com=45 becomes 29, the last of 30 ports; any negative gives -1, no
// selection, with empty text; text that is not a number gives 0; a full-width ５ reads as 5, which
// is 9600 in the baud list.
void TestMainWindow::storedListIndexIsClamped_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("list");
  QTest::addColumn<int>("index");
  QTest::addColumn<QString>("shown");
  QTest::addRow("com=29 selects COM30") << u8"[端口]\r\ncom=29\r\n" << "组合框_端口" << 29 << "COM30";
  QTest::addRow("com=45 selects the last item") << u8"[端口]\r\ncom=45\r\n" << "组合框_端口" << 29 << "COM30";
  QTest::addRow("com=-1 selects nothing") << u8"[端口]\r\ncom=-1\r\n" << "组合框_端口" << -1 << "";
  QTest::addRow("com=-7 selects nothing") << u8"[端口]\r\ncom=-7\r\n" << "组合框_端口" << -1 << "";
  QTest::addRow("com=abc selects COM1") << u8"[端口]\r\ncom=abc\r\n" << "组合框_端口" << 0 << "COM1";
  QTest::addRow("full-width 5 under 波特率") << u8"[端口]\r\n波特率=５\r\n" << "组合框_波特率" << 5 << "9600";
  QTest::addRow("校验位 past the end") << u8"[端口]\r\n校验位=9\r\n" << "组合框_校验位" << 4 << "S 空白";
  QTest::addRow("数据位=2") << u8"[端口]\r\n数据位=2\r\n" << "组合框_数据位" << 2 << "6";
  QTest::addRow("停止位=1") << u8"[端口]\r\n停止位=1\r\n" << "组合框_停止位" << 1 << "1.5";
  // Index 6 is the seventh interval entry; 800 sits at index 5, one before it.
  QTest::addRow("毫秒=6 shows 900") << u8"[MoKuai]\r\n毫秒=6\r\n" << "组合框_毫秒" << 6 << "900";
  // The interval list is editable, so no selection shows as empty edit text.
  QTest::addRow("毫秒=-2 leaves the interval empty") << u8"[MoKuai]\r\n毫秒=-2\r\n" << "组合框_毫秒" << -1 << "";
}

void TestMainWindow::storedListIndexIsClamped() {
  QFETCH(QString, file);
  QFETCH(QString, list);
  QFETCH(int, index);
  QFETCH(QString, shown);
  // The row's text is stored as GBK, as the window expects to read it.
  QVERIFY(WriteBytes(ConfigFile(), quorvel::ToGbk(file)));
  auto w = Start();
  auto* combo = w->findChild<QComboBox*>(list);
  QCOMPARE(combo->currentIndex(), index);
  QCOMPARE(combo->currentText(), shown);
}

// The interval is taken from the leading digits with an optional minus: "75ms" gives 75, "-20"
// gives -20, full-width digits count as digits, and text without digits or an empty value gives 0.
void TestMainWindow::storedWrapInterval_data() {
  QTest::addColumn<QString>("stored");
  QTest::addColumn<int>("interval");
  QTest::addRow("no digits") << "abc" << 0;
  QTest::addRow("digits then letters") << "75ms" << 75;
  QTest::addRow("full-width digits") << u8"７５" << 75;
  QTest::addRow("leading minus") << "-20" << -20;
  QTest::addRow("empty") << "" << 0;
}

void TestMainWindow::storedWrapInterval() {
  QFETCH(QString, stored);
  QFETCH(int, interval);
  QVERIFY(WriteBytes(ConfigFile(), quorvel::ToGbk(QStringLiteral("[自动换行]\r\n间隔毫秒=") + stored + QStringLiteral("\r\n"))));
  auto w = Start();
  QCOMPARE(w->findChild<QLineEdit*>("编辑框1")->text(), stored);
  QCOMPARE(w->State().WrapIntervalMs, interval);
  // The stored value stays as the raw text that was read; the parsed number is not written back in
  // its place.
  QCOMPARE(Stored(u8"自动换行", u8"间隔毫秒"), quorvel::ToGbk(stored));
}

// Values the window clamps or cannot read must still leave the file byte for byte as it was; only
// what the user changes is written.
void TestMainWindow::restoreWritesNoIndexBack() {
  const std::string before = G(
      u8"[端口]\r\ncom=45\r\n波特率=abc\r\n校验位=-3\r\n数据位=１\r\n停止位=2\r\n"
      u8"[MoKuai]\r\n毫秒=77\r\n[自动换行]\r\n间隔毫秒=120\r\n");
  QVERIFY(WriteBytes(ConfigFile(), before));
  // The window is destroyed straight away; its start alone must not alter the file.
  Start();
  QCOMPARE(ReadBytes(ConfigFile()), before);

  // From no file at all: the second start leaves what the first one wrote.
  QVERIFY(QFile::remove(ConfigFile()));
  Start();
  // The first start writes the default interval; a second start over that file must change
  // nothing.
  const std::string first = ReadBytes(ConfigFile());
  Start();
  QCOMPARE(ReadBytes(ConfigFile()), first);
}

void TestMainWindow::selectingAnEntryWritesOnlyItsKey_data() {
  QTest::addColumn<QString>("list");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("value");
  QTest::addRow("port") << "组合框_端口" << "com" << "1";
  QTest::addRow("baud rate") << "组合框_波特率" << u8"波特率" << "6";
  QTest::addRow("parity") << "组合框_校验位" << u8"校验位" << "1";
  QTest::addRow("data bits") << "组合框_数据位" << u8"数据位" << "1";
  QTest::addRow("stop bits") << "组合框_停止位" << u8"停止位" << "1";
  QTest::addRow("send interval") << "组合框_毫秒" << u8"毫秒" << "4";
}

void TestMainWindow::selectingAnEntryWritesOnlyItsKey() {
  QFETCH(QString, list);
  QFETCH(QString, key);
  QFETCH(QString, value);
  auto w = Start();
  // The arrow key selects the next entry as a user would.
  QTest::keyClick(w->findChild<QComboBox*>(list), Qt::Key_Down);

  // SettingsStore is given the same path that Stored opens.
  const quorvel::SettingsStore store(ConfigPath());
  const std::pair<const char8_t*, const char8_t*> keys[] = {
      {u8"端口", u8"com"},    {u8"端口", u8"波特率"}, {u8"端口", u8"校验位"},
      {u8"端口", u8"数据位"}, {u8"端口", u8"停止位"}, {u8"MoKuai", u8"毫秒"},
  };
  for (const auto& [section, name] : keys) {
    // The key column is a QString, so the UTF-8 key name is converted before comparing.
    const bool selected = QString::fromUtf8(reinterpret_cast<const char*>(name)) == key;
    // Only the key of the list that moved holds a value, its new index, e.g. 波特率 goes from 9600 at
    // index 5 to 6; every other key stays absent from the file.
    QCOMPARE(Stored(section, name), selected ? value.toStdString() : std::string(kAbsent));
  }
}

void TestMainWindow::typedIntervalWritesNothing() {
  auto w = Start();
  auto* interval = w->findChild<QComboBox*>("组合框_毫秒");
  interval->lineEdit()->clear();
  QTest::keyClicks(interval->lineEdit(), "800");
  QTest::keyClick(interval->lineEdit(), Qt::Key_Return);
  // 800 is already entry 5, so the count stays at 7 and no typed entry is added to the list.
  QCOMPARE(interval->currentText(), QStringLiteral("800"));
  QCOMPARE(interval->count(), 7);
  // Typing and Return change the shown text but never write an index to the file.
  QCOMPARE(Stored(u8"MoKuai", u8"毫秒"), std::string(kAbsent));
}

void TestMainWindow::editingWrapIntervalWritesEachChange() {
  auto w = Start();
  auto* box = w->findChild<QLineEdit*>("编辑框1");
  box->clear();
  // Clearing writes an empty value at once rather than leaving the old one, and the interval drops
  // to 0.
  QCOMPARE(Stored(u8"自动换行", u8"间隔毫秒"), std::string());
  QCOMPARE(w->State().WrapIntervalMs, 0);
  QTest::keyClicks(box, "120");
  // Each keystroke writes; after "1", "12" and "120" the file holds the last text.
  QCOMPARE(Stored(u8"自动换行", u8"间隔毫秒"), std::string("120"));
  QCOMPARE(w->State().WrapIntervalMs, 120);
}

void TestMainWindow::wrapIntervalPressSignals() {
  auto w = Start();
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  QSignalSpy pressed(w.get(), &MainWindow::wrapIntervalPressed);
  auto* box = w->findChild<QLineEdit*>("编辑框1");
  // Right presses and releases must not signal; only a left press does.
  QTest::mousePress(box, Qt::RightButton);
  QTest::mouseRelease(box, Qt::RightButton);
  QCOMPARE(pressed.count(), 0);
  QTest::mousePress(box, Qt::LeftButton);
  // The signal comes on the press itself, before the release.
  QCOMPARE(pressed.count(), 1);
  QTest::mouseRelease(box, Qt::LeftButton);
  QCOMPARE(pressed.count(), 1);
  // A quick second press comes as a double click.
  QTest::mouseDClick(box, Qt::LeftButton);
  QCOMPARE(pressed.count(), 2);
  QTest::mouseRelease(box, Qt::LeftButton);
  QTest::mouseDClick(box, Qt::RightButton);
  QTest::mouseRelease(box, Qt::RightButton);
  QCOMPARE(pressed.count(), 2);
}

// A settings file past 1 MiB is never rewritten; the user is told so once,
// in the third panel, where the link's news do not wipe it.
void TestMainWindow::settingsFileTooLargeIsToldOnce() {
  // Over 1 MiB of filler after a valid key puts the file past the limit while the key still reads.
  const std::string big = G(u8"[端口]\r\ncom=2\r\n") + std::string(1024 * 1024, ';') + "\r\n";
  QVERIFY(WriteBytes(ConfigFile(), big));
  auto w = Start();
  const QString told = QStringLiteral("设置文件peizhi.ini大于1 MB，设置将不被保存");
  auto* panel = w->statusBar()->findChild<QLabel*>("panel2");
  QVERIFY(panel != nullptr);
  QCOMPARE(panel->text(), told);

  // Clearing the panel first shows that a later change does not put the message back.
  panel->setText(QString());
  auto* baud = w->findChild<QComboBox*>("组合框_波特率");
  // setCurrentIndex does not emit activated, so the signal is sent by hand as a user's choice
  // would send it.
  baud->setCurrentIndex(baud->currentIndex() + 1);
  emit baud->activated(baud->currentIndex());
  QCOMPARE(panel->text(), QString());  // once is enough
  // The file keeps its bytes even after a change that would normally be saved.
  QCOMPARE(ReadBytes(ConfigFile()), big);
}

void TestMainWindow::countersShowPast32Bits() {
  auto w = Start();
  // 4294967295 is 2^32 - 1; one more gives 4294967296 on RX, and 2 more gives 4294967297 on TX, so
  // the counts must hold more than 32 bits.
  w->CountRx(4294967295LL);
  w->CountRx();
  w->CountTx(4294967295LL);
  w->CountTx(2);
  // Counts that follow one another within a frame show at its end.
  QTRY_COMPARE(w->findChild<QLabel*>("panel0")->text(), QStringLiteral("RX:4294967296"));
  QTRY_COMPARE(w->findChild<QLabel*>("panel1")->text(), QStringLiteral("TX:4294967297"));
}

// Counts from zero to the largest qint64, nineteen digits, which must fit in a panel.
void TestMainWindow::countersFitTheirPanels_data() {
  QTest::addColumn<qint64>("rx");
  QTest::addColumn<qint64>("tx");
  QTest::addRow("zero") << qint64(0) << qint64(0);
  QTest::addRow("eight digits") << qint64(12345678) << qint64(87654321);
  QTest::addRow("10^12 in both") << qint64(1000000000000) << qint64(1000000000000);
  QTest::addRow("the largest count") << std::numeric_limits<qint64>::max() << qint64(9);
}

// A panel widens to show its whole count, never below its designed 60
// pixels, and the last panel gives way: the window keeps its size. A clear
// brings both back to 60.
void TestMainWindow::countersFitTheirPanels() {
  QFETCH(qint64, rx);
  QFETCH(qint64, tx);
  auto w = Start();
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  w->CountRx(rx);
  w->CountTx(tx);
  // Lets the queued panel updates and the resize they cause run before geometry is read.
  QApplication::processEvents();

  auto* status_bar = w->findChild<QWidget*>("状态条1");
  const QString expected[] = {QStringLiteral("RX:%1").arg(rx), QStringLiteral("TX:%1").arg(tx)};
  for (int i = 0; i < 2; ++i) {
    auto* panel = w->findChild<QLabel*>(QStringLiteral("panel%1").arg(i));
    QCOMPARE(panel->text(), expected[i]);
    QVERIFY(panel->width() >= 60);
    // The room is the label's contents width less its indent, compared with the pixel advance of
    // the whole text in the label's own font.
    const int room = panel->contentsRect().width() - panel->indent();
    const int needed = QFontMetrics(panel->font()).horizontalAdvance(panel->text());
    QVERIFY2(room >= needed, qPrintable(QStringLiteral("%1: %2 < %3").arg(panel->text()).arg(room).arg(needed)));
    // A panel ending past the status bar's right edge would be cut off.
    QVERIFY(panel->geometry().right() < status_bar->width());
  }
  QVERIFY(w->findChild<QLabel*>("panel1")->x() > w->findChild<QLabel*>("panel0")->geometry().right());
  QVERIFY(w->findChild<QLabel*>("panel2")->x() > w->findChild<QLabel*>("panel1")->geometry().right());
  // The same 727 by 536 frame that layoutRunsWhenShownAndOnResize expects, so widening panels
  // never grows the window.
  QCOMPARE(w->frameGeometry().size(), QSize(727, 536));

  w->LogClear();
  QCOMPARE(w->findChild<QLabel*>("panel0")->width(), 60);
  QCOMPARE(w->findChild<QLabel*>("panel1")->width(), 60);
}

void TestMainWindow::clearHandlesEventsDuringItsPause() {
  auto w = Start();
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  auto* log = w->findChild<quorvel::LogView*>("超级编辑框1");
  const int width = log->width();
  log->Append("01 03 ");
  w->CountRx(2);
  w->CountTx(8);

  // A byte that arrives while the clear pauses: it must land in the emptied
  // log and be counted from 0, and it sees the view one pixel wider.
  int width_during_pause = 0;
  // The lambda runs only if the clear keeps processing events during its pause, since the click
  // below does not return until the clear is done.
  QTimer::singleShot(20, w.get(), [&] {
    width_during_pause = log->width();
    log->Append("10 ");
    w->CountRx();
  });
  QTest::mouseClick(w->findChild<QPushButton*>("清除显示按钮"), Qt::LeftButton);

  // Observed inside the pause; the final width is checked equal to the starting one after the
  // click.
  QCOMPARE(width_during_pause, width + 1);
  QCOMPARE(log->WholeText(), std::string("10 "));
  // RX restarts from 0 and counts only the byte that came during the pause; TX, untouched since,
  // shows 0.
  QCOMPARE(w->findChild<QLabel*>("panel0")->text(), QStringLiteral("RX:1"));
  QCOMPARE(w->findChild<QLabel*>("panel1")->text(), QStringLiteral("TX:0"));
  QCOMPARE(log->width(), width);
}

// Each row gives the log text and the target's old contents; kAbsent as old means no file exists
// before the save.
void TestMainWindow::save_data() {
  QTest::addColumn<std::string>("log");
  QTest::addColumn<std::string>("old");
  QTest::addRow("Chinese and CR LF, byte for byte")
      << G(u8"\r\n01 03 10 00 00 25 D1 80\r\n收到：数据\r\n") << std::string(kAbsent);
  QTest::addRow("empty log gives an empty file") << std::string() << std::string(kAbsent);
  // The 5000-byte old file must end up exactly 4 bytes long, with no leftover tail.
  QTest::addRow("overwrites a longer file") << std::string("AB\r\n") << std::string(5000, 'x');
}

void TestMainWindow::save() {
  QFETCH(std::string, log);
  QFETCH(std::string, old);
  const QString target = dir_->filePath(QStringLiteral("日志.txt"));
  if (old != kAbsent) QVERIFY(WriteBytes(target, old));
  auto w = Start();
  w->findChild<quorvel::LogView*>("超级编辑框1")->SetWholeText(log);
  int asked = 0;
  w->SetSavePathChooser([&](QWidget*) {
    ++asked;
    return target;
  });
  quorvel::test::MessageBoxCatcher boxes;
  QTest::mouseClick(w->findChild<QPushButton*>("按钮_保存"), Qt::LeftButton);
  // The chooser is asked once per click, and its path is used as returned.
  QCOMPARE(asked, 1);
  QCOMPARE(ReadBytes(target), log);
  // A successful save shows no message box.
  QVERIFY(boxes.Seen().isEmpty());
}

void TestMainWindow::saveCancelledWritesNothing() {
  auto w = Start();
  const QStringList before = QDir(dir_->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
  w->findChild<quorvel::LogView*>("超级编辑框1")->SetWholeText("data");
  // An empty path stands for a cancelled choice.
  w->SetSavePathChooser([](QWidget*) { return QString(); });
  quorvel::test::MessageBoxCatcher boxes;
  w->LogSave();
  // An unchanged listing means neither the file nor any temporary file was made.
  QCOMPARE(QDir(dir_->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
  QVERIFY(boxes.Seen().isEmpty());
}

void TestMainWindow::failedSaveKeepsOldFileAndTells() {
  // The chosen name is a folder: nothing can replace it.
  const QString target = dir_->filePath(QStringLiteral("folder.txt"));
  // A file inside the folder shows that the folder was not replaced or emptied.
  QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("folder.txt")));
  QVERIFY(WriteBytes(target + QStringLiteral("/inside"), "kept"));
  auto w = Start();
  w->findChild<quorvel::LogView*>("超级编辑框1")->SetWholeText("data");
  w->SetSavePathChooser([&](QWidget*) { return target; });
  const QStringList before = QDir(dir_->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
  quorvel::test::MessageBoxCatcher boxes;
  w->LogSave();
  // The catcher records a box as title and text joined by a bar.
  QCOMPARE(boxes.Seen(), QStringList{QStringLiteral("错误|保存失败！")});
  QCOMPARE(ReadBytes(target + QStringLiteral("/inside")), std::string("kept"));
  // The listing check shows no temporary file is left behind after the failure.
  QCOMPARE(QDir(dir_->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
}

// The folder takes no temporary file, but the file itself may be written.
// (tst_log_file covers this also when the tests run as root.)
void TestMainWindow::saveIntoReadOnlyFolderWritesTheFileInPlace() {
  const QString folder = dir_->filePath(QStringLiteral("locked"));
  QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("locked")));
  const QString target = folder + QStringLiteral("/log.txt");
  QVERIFY(WriteBytes(target, "old content"));
  // Read and search rights only: no new entry can be made in the folder, yet the existing file
  // stays writable.
  QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
  // If this write succeeds, permissions do not bind the user; write access is restored first so
  // the temporary folder can still be deleted.
  if (QFile probe(folder + QStringLiteral("/probe")); probe.open(QIODevice::WriteOnly)) {
    probe.remove();
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QSKIP("folder permissions do not bind this user (running as root)");
  }
  auto w = Start();
  w->findChild<quorvel::LogView*>("超级编辑框1")->SetWholeText("new");
  w->SetSavePathChooser([&](QWidget*) { return target; });
  quorvel::test::MessageBoxCatcher boxes;
  w->LogSave();
  // Restored before any check, so a failing check still leaves a folder that cleanup can delete.
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QVERIFY(boxes.Seen().isEmpty());
  QCOMPARE(ReadBytes(target), std::string("new"));
  // Only log.txt remains: the save wrote in place without a temporary file.
  QCOMPARE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{QStringLiteral("log.txt")});
}

void TestMainWindow::optionCoupling_data() {
  QTest::addColumn<QStringList>("clicks");
  QTest::addColumn<QString>("checked");  // send and display radio button checked, in that order
  QTest::addColumn<bool>("crc_ticked");
  QTest::addColumn<bool>("crc_enabled");
  const QString hex_send = QStringLiteral("单选框_16发送");
  const QString text_send = QStringLiteral("单选框_ASCII发送");
  const QString hex_shown = QStringLiteral("单选框_16显示");
  const QString text_shown = QStringLiteral("单选框_ASCII显示");
  QTest::addRow("text sending switches display, unticks and disables CRC")
      << QStringList{text_send} << text_send + "," + text_shown << false << false;
  QTest::addRow("back to hex sending: hex display, CRC enabled but unticked")
      << QStringList{text_send, hex_send} << hex_send + "," + hex_shown << false << true;
  QTest::addRow("text display alone keeps send mode and CRC")
      << QStringList{text_shown} << hex_send + "," + text_shown << true << true;
  QTest::addRow("clicking checked hex sending re-applies its coupling")
      << QStringList{text_shown, hex_send} << hex_send + "," + hex_shown << true << true;
  QTest::addRow("hex display while sending text keeps CRC off")
      << QStringList{text_send, hex_shown} << text_send + "," + hex_shown << false << false;
}

void TestMainWindow::optionCoupling() {
  QFETCH(QStringList, clicks);
  QFETCH(QString, checked);
  QFETCH(bool, crc_ticked);
  QFETCH(bool, crc_enabled);
  auto w = Start();
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  for (const QString& name : clicks) {
    auto* button = w->findChild<QRadioButton*>(name);
    // Clicks near the left edge at mid height, on the indicator, where a click surely lands on the
    // button.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
  }
  const QStringList expected = checked.split(QLatin1Char(','));
  for (const char* name : {"单选框_16发送", "单选框_ASCII发送", "单选框_16显示", "单选框_ASCII显示"}) {
    // Each of the four buttons must be checked exactly when its name is in the expected pair.
    QCOMPARE(w->findChild<QRadioButton*>(name)->isChecked(), expected.contains(QString::fromUtf8(name)));
  }
  auto* crc = w->findChild<QCheckBox*>("CRC选择框");
  QCOMPARE(crc->isChecked(), crc_ticked);
  QCOMPARE(crc->isEnabled(), crc_enabled);
  // No path through these options ticks CRC反.
  QVERIFY(!w->findChild<QCheckBox*>("CRC反")->isChecked());
}

void TestMainWindow::alwaysOnTopFollowsTheBox() {
  auto w = Start();
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  auto* box = w->findChild<QCheckBox*>("窗口最前选择框");
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
  // Changing window flags hides a shown Qt window, so the visibility check proves the window was
  // shown again.
  QVERIFY(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  QVERIFY(w->isVisible());
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
  QVERIFY(!w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  QVERIFY(w->isVisible());
}

void TestMainWindow::layoutRunsWhenShownAndOnResize() {
  auto w = Start();
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  // The designed frame size; the other geometries below are positions within it.
  QCOMPARE(w->frameGeometry().size(), QSize(727, 536));
  QCOMPARE(w->findChild<QLineEdit*>("编辑框_发送")->width(), 507);
  QCOMPARE(w->findChild<QPushButton*>("按钮_发送")->x(), 519);
  QCOMPARE(w->findChild<QGroupBox*>("分组框1")->x(), 586);
  QCOMPARE(w->findChild<QGroupBox*>("分组框3")->x(), 586);
  QCOMPARE(w->findChild<QWidget*>("图片框1")->width(), 579);
  QCOMPARE(w->findChild<quorvel::LogView*>("超级编辑框1")->size(), QSize(581, 379));
  QCOMPARE(w->findChild<QGroupBox*>("分组框2")->geometry(), QRect(2, 420, 715, 61));
  QCOMPARE(w->findChild<QPushButton*>("按钮_自动发送")->x(), 629);

  // Making the window 100 pixels taller must grow only the log, 379 to 479, and move 分组框2 down
  // from 420 to 520, while the right-hand group boxes stay at their places.
  w->resize(w->size() + QSize(0, 100));
  // Waited for, because the resize reaches the layout through events.
  QTRY_COMPARE(w->findChild<quorvel::LogView*>("超级编辑框1")->height(), 479);
  QCOMPARE(w->findChild<QGroupBox*>("分组框2")->y(), 520);
  QCOMPARE(w->findChild<QGroupBox*>("分组框1")->pos(), QPoint(586, 2));
  QCOMPARE(w->findChild<QGroupBox*>("分组框3")->pos(), QPoint(586, 173));
}

// Creates the application object and runs every private slot; the moc include supplies the code
// for the Q_OBJECT class declared in this file.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
