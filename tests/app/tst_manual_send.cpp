/*
 * Drives the main window's send button and its Enter-to-send path against a pseudo-terminal that
 * plays the device, and checks what reaches the far end. It also checks the TX counter and panel,
 * the log text and its style, and any message boxes raised. Each test builds a fresh SerialWindow,
 * sets the mode through SetMode and the send edit, then clicks or presses Enter and reads the
 * device side with Arrived. Silence is proved by a short one-byte read that must come back empty.
 * The Enter tests need the main window shown and active, because keys are delivered to its window
 * handle. The hotkey-id test emits EnterKeyService's feedback signal itself instead of pressing a
 * key.
 */
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <string>

#include "gbk_literal.h"
#include "log/log_file.h"
#include "log/log_view.h"
#include "modal_helpers.h"
#include "platform/enter_key_service.h"
#include "platform/gbk_codec.h"
#include "platform/shape_indicator.h"
#include "serial_window.h"

using quorvel::test::G;
using quorvel::test::HexDump;
using quorvel::test::MessageBoxCatcher;
using quorvel::test::SerialWindow;

// Registers std::string with Qt's meta-type system, which QTest::addColumn<std::string> and QFETCH
// need for the byte-string columns of sends_data.
Q_DECLARE_METATYPE(std::string)

namespace {

// Expected FillColour of the port indicator once the port is open, compared as a plain number.
constexpr std::uint32_t kGreen = 65280;

// What the far end has received within `ms` (at most `count` bytes).
std::string Arrived(SerialWindow& w, std::size_t count, int ms = 10000) {
  // Callers that expect silence pass count 1 with a 300 or 500 ms wait and compare the result with
  // an empty string, so any stray byte shows up as a mismatch.
  return w.Device().ReadMaster(count, ms);
}

void SetMode(SerialWindow& w, bool text_mode, bool crc, bool crc_reversed) {
  // A click on a mode button runs the option coupling, as the user's does.
  w.Find<QRadioButton>(text_mode ? "单选框_ASCII发送" : "单选框_16发送")->click();
  // The CRC box is set only in hex mode; in text mode it keeps whatever the radio click's coupling
  // left, while CRC反 is set in both modes.
  if (!text_mode) w.Find<QCheckBox>("CRC选择框")->setChecked(crc);
  w.Find<QCheckBox>("CRC反")->setChecked(crc_reversed);
}

}  // namespace

// The send action through the main window, by button and by the Enter key,
// with a pseudo-terminal pinned as COM1 playing the device.
class TestManualSend : public QObject {
  Q_OBJECT

 private slots:
  void sends_data();
  void sends();
  void refusedSendsNothing_data();
  void refusedSendsNothing();

  void enterSendsOnlyWhileTicked_data();
  void enterSendsOnlyWhileTicked();
  void enterInAnotherWindowSendsNothing_data();
  void enterInAnotherWindowSendsNothing();
  void feedbackWithAnOldIdIsIgnored();
  void enterInTheFindBarFindsAndSendsNothing();
};

// Each row gives the mode, the GBK send text, the exact bytes expected on the line and the log
// text expected between the two CRLFs that sends() adds. The first two rows differ only in the
// order of the two appended CRC bytes, D1 80 against 80 D1.
void TestManualSend::sends_data() {
  QTest::addColumn<bool>("open_first");  // else the send opens the port
  QTest::addColumn<bool>("text_mode");
  QTest::addColumn<bool>("crc");
  QTest::addColumn<bool>("crc_reversed");
  QTest::addColumn<std::string>("send_text");  // GBK
  QTest::addColumn<std::string>("on_the_line");
  QTest::addColumn<std::string>("logged");

  QTest::addRow("hex with CRC, high byte first")
      << true << false << true << false << std::string("01 03 10 00 00 25")
      << std::string("\x01\x03\x10\x00\x00\x25\xD1\x80", 8) << std::string("01 03 10 00 00 25 D1 80");
  QTest::addRow("hex with CRC, low byte first")
      << true << false << true << true << std::string("01 03 10 00 00 25")
      << std::string("\x01\x03\x10\x00\x00\x25\x80\xD1", 8) << std::string("01 03 10 00 00 25 80 D1");
  QTest::addRow("hex without CRC") << true << false << false << false << std::string("01 03 10 00 00 25")
                                   << std::string("\x01\x03\x10\x00\x00\x25", 6)
                                   << std::string("01 03 10 00 00 25");
  // Digits without spaces are paired two by two, so "0103 1000 0025" sends the same six bytes as
  // the first row and is logged with one space between bytes.
  QTest::addRow("hex digits run together are logged normalised")
      << true << false << true << false << std::string("0103 1000 0025")
      << std::string("\x01\x03\x10\x00\x00\x25\xD1\x80", 8) << std::string("01 03 10 00 00 25 D1 80");
  // Three spaces with CRC on are expected to put three bytes, 00 FF FF, on the line while the log
  // text is " FF FF". With CRC off, neither the line nor the log gets anything beyond the CRLFs.
  QTest::addRow("spaces only with CRC") << true << false << true << false << std::string("   ")
                                        << std::string("\x00\xFF\xFF", 3) << std::string(" FF FF");
  QTest::addRow("spaces only without CRC")
      << true << false << false << false << std::string("   ") << std::string() << std::string();
  // Text mode sends the characters as typed, including the space, so "AB 12" is 5 bytes.
  QTest::addRow("text as typed, spaces included")
      << true << true << false << false << std::string("AB 12") << std::string("AB 12") << std::string("AB 12");
  // G() gives GBK bytes, so 读 takes 2 bytes and the line and TX counter expect 3 bytes for two
  // characters.
  QTest::addRow("text with a Chinese character counting 2")
      << true << true << false << false << G(u8"读A") << G(u8"读A") << G(u8"读A");
  // Longer than QLineEdit's default limit of 32,767 characters.
  std::string long_hex;
  std::string long_bytes;
  // Builds 14,000 space-separated hex pairs, 2 × 14,000 + 13,999 = 41,999 characters, with the
  // matching bytes. The pair comes from bits 4-7 and 0-3 of i and the byte from its low 8 bits, so
  // i = 300 (0x12C) gives "2C" and byte 0x2C; the pattern repeats every 256 bytes.
  for (int i = 0; i < 14000; ++i) {
    static const char kDigits[] = "0123456789ABCDEF";
    if (i > 0) long_hex += ' ';
    long_hex += kDigits[(i >> 4) & 0xF];
    long_hex += kDigits[i & 0xF];
    long_bytes += static_cast<char>(i & 0xFF);
  }
  QTest::addRow("hex text of 41,999 characters, sent whole")
      << true << false << false << false << long_hex << long_bytes << long_hex;
  // With open_first false the send click itself has to open the port, then send the same frame as
  // the first row.
  QTest::addRow("closed port is opened first")
      << false << false << true << false << std::string("01 03 10 00 00 25")
      << std::string("\x01\x03\x10\x00\x00\x25\xD1\x80", 8) << std::string("01 03 10 00 00 25 D1 80");
}

void TestManualSend::sends() {
  QFETCH(bool, open_first);
  QFETCH(bool, text_mode);
  QFETCH(bool, crc);
  QFETCH(bool, crc_reversed);
  QFETCH(std::string, send_text);
  QFETCH(std::string, on_the_line);
  QFETCH(std::string, logged);
  SerialWindow w;
  QVERIFY(w.IsValid());
  // Created before any click, so that boxes raised by opening or sending are caught; the empty
  // list at the end proves none appeared.
  MessageBoxCatcher boxes;
  SetMode(w, text_mode, crc, crc_reversed);
  // The row's GBK bytes are decoded before going into the edit, as typed text would be.
  w.Find<QLineEdit>("编辑框_发送")->setText(quorvel::FromGbk(send_text));
  if (open_first) w.Find<QPushButton>("按钮_打开串口")->click();

  w.Find<QPushButton>("按钮_发送")->click();
  // After the click the port must be open: the indicator is green and the open button now reads
  // 关闭串口.
  QCOMPARE(w.Find<quorvel::ShapeIndicator>("串口状态外形框")->FillColour(), kGreen);
  QCOMPARE(w.Find<QPushButton>("按钮_打开串口")->text(), QStringLiteral("关闭串口"));
  QCOMPARE(HexDump(Arrived(w, on_the_line.size())), HexDump(on_the_line));
  QCOMPARE(HexDump(Arrived(w, 1, 300)), std::string());  // and nothing after it
  // The TX counter and panel count bytes on the line, CRC included, not characters in the edit: 8
  // for the CRC rows.
  QCOMPARE(w.Window().State().Counters.TxCount(), static_cast<std::int64_t>(on_the_line.size()));
  QCOMPARE(w.TxPanel(), QStringLiteral("TX:%1").arg(on_the_line.size()));
  // The log gets the sent line wrapped in CRLF, and both its first and its last character carry
  // the TX style, whose colour is fixed at 0x008000.
  QCOMPARE(w.Log(), "\r\n" + logged + "\r\n");
  const auto* log = w.Find<quorvel::LogView>("超级编辑框1");
  QCOMPARE(log->StyleAt(0), w.Window().State().TxStyle);
  QCOMPARE(log->StyleAt(static_cast<qint64>(w.Log().size()) - 1), w.Window().State().TxStyle);
  QCOMPARE(w.Window().State().TxStyle.colour, std::uint32_t(0x008000));
  QCOMPARE(boxes.Seen(), QStringList());
}

// opened tells whether the port is left open after the refusal. The first two rows are expected to
// leave it open although nothing is sent; the third fails to open it.
void TestManualSend::refusedSendsNothing_data() {
  QTest::addColumn<bool>("device_present");
  QTest::addColumn<QString>("send_text");
  QTest::addColumn<QString>("message");
  QTest::addColumn<bool>("opened");
  QTest::addRow("empty send text") << true << QString() << QStringLiteral("提示|无输入数据") << true;
  QTest::addRow("odd number of hex digits") << true << QStringLiteral("01 03 1")
                                            << QStringLiteral("警告|数据输入长度错误") << true;
  QTest::addRow("port cannot be opened") << false << QStringLiteral("01 03")
                                         << QStringLiteral("错误|端口打开失败！") << false;
}

void TestManualSend::refusedSendsNothing() {
  QFETCH(bool, device_present);
  QFETCH(QString, send_text);
  QFETCH(QString, message);
  QFETCH(bool, opened);
  SerialWindow w;
  QVERIFY(w.IsValid());
  // Pinning COM1 to Nowhere makes the open fail, which gives the third row's error box.
  if (!device_present) QVERIFY(w.Pin(1, w.Nowhere()));
  w.Find<QLineEdit>("编辑框_发送")->setText(send_text);
  MessageBoxCatcher boxes;

  w.Find<QPushButton>("按钮_发送")->click();
  QCOMPARE(boxes.Seen(), QStringList{message});
  QCOMPARE(w.Window().Port().PortIsOpen(), opened);
  // Apart from the box, a refusal must leave no trace: no byte on the line, TX counter and panel
  // at zero, and an empty log.
  QCOMPARE(HexDump(Arrived(w, 1, 500)), std::string());
  QCOMPARE(w.Window().State().Counters.TxCount(), 0);
  QCOMPARE(w.TxPanel(), QStringLiteral("TX:0"));
  QCOMPARE(w.Log(), std::string());
}

void TestManualSend::enterSendsOnlyWhileTicked_data() {
  QTest::addColumn<int>("clicks");  // on 回车发送选择框
  QTest::addColumn<bool>("sends");
  // Odd click counts leave the box ticked and even ones leave it unticked.
  QTest::addRow("ticked") << 1 << true;
  QTest::addRow("ticked, then unticked") << 2 << false;
  QTest::addRow("ticked again") << 3 << true;
}

void TestManualSend::enterSendsOnlyWhileTicked() {
  QFETCH(int, clicks);
  QFETCH(bool, sends);
  SerialWindow w;
  QVERIFY(w.IsValid());
  // Enter is delivered to the window handle, so the window must be shown and active first, or the
  // key goes nowhere.
  w.Window().show();
  w.Window().activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&w.Window()));
  auto* box = w.Find<QCheckBox>("回车发送选择框");
  for (int i = 0; i < clicks; ++i) box->click();
  QCOMPARE(box->isChecked(), sends);
  // The focus in the automatic sender's list, where Enter would start a
  // new line.
  auto* list = w.Find<QPlainTextEdit>("编辑框_循环");
  list->setPlainText(QStringLiteral("01 03"));
  list->moveCursor(QTextCursor::End);
  list->setFocus();
  QTRY_VERIFY(list->hasFocus());

  // The send edit is never set here, so the expected 8-byte frame is whatever the window starts
  // with. With Enter-to-send on, the key must send it and leave the list without a new line; with
  // it off, the list gets the newline and nothing is sent.
  QTest::keyClick(w.Window().windowHandle(), Qt::Key_Return);
  if (sends) {
    QCOMPARE(HexDump(Arrived(w, 8)), std::string("01 03 10 00 00 25 D1 80"));
    QCOMPARE(list->toPlainText(), QStringLiteral("01 03"));
    QCOMPARE(w.Log(), std::string("\r\n01 03 10 00 00 25 D1 80\r\n"));
  } else {
    QCOMPARE(HexDump(Arrived(w, 1, 500)), std::string());
    QCOMPARE(list->toPlainText(), QStringLiteral("01 03\n"));
    QCOMPARE(w.Log(), std::string());
  }
}

void TestManualSend::enterInAnotherWindowSendsNothing_data() {
  QTest::addColumn<bool>("save_dialog");  // else the box of a failed save
  QTest::addRow("the save dialog: Enter accepts the file name") << true;
  QTest::addRow("a message box: Enter closes it") << false;
}

// With 按回车键发送 ticked, Enter in a dialog or a box of the program does
// what it does there, and nothing goes to the device.
void TestManualSend::enterInAnotherWindowSendsNothing() {
  QFETCH(bool, save_dialog);
  SerialWindow w;
  QVERIFY(w.IsValid());
  w.Window().show();
  w.Window().activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&w.Window()));
  w.Find<QCheckBox>("回车发送选择框")->click();
  // The log gets text so that the save has something to write and the last check can see it
  // untouched.
  w.Find<quorvel::LogView>("超级编辑框1")->SetWholeText("01 02 03");
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  // The box case points into a missing subfolder, so the save fails and a message box comes up
  // instead of a dialog.
  const QString target = folder.filePath(save_dialog ? QStringLiteral("log.txt") : QStringLiteral("missing/log.txt"));
  if (save_dialog) {
    // Runs a real LogSaveDialog rooted in the temporary folder. The lambda captures folder by
    // reference, so folder must stay alive until the save click is done.
    w.Window().SetSavePathChooser([&](QWidget* parent) {
      quorvel::LogSaveDialog dialog(folder.path(), parent);
      if (dialog.exec() != QDialog::Accepted) return QString();
      return dialog.selectedFiles().value(0);
    });
  } else {
    w.Window().SetSavePathChooser([&](QWidget*) { return target; });
  }

  // Once the dialog or the box is up and active, the user types the name
  // (in the dialog) and presses Enter there, once per window.
  QStringList answered;
  QList<QWidget*> pressed_in;
  QTimer user;
  // Polled every 10 ms while the save click is running. It acts only on a visible modal that is
  // also the active window and has not been answered yet, so each such window gets exactly one
  // Enter.
  user.callOnTimeout([&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible() || pressed_in.contains(modal)) return;
    if (QApplication::activeWindow() != modal) return;
    // In the file dialog the name goes into its fileNameEdit child, with focus, so that Enter
    // accepts that name. If the child is not found, a later tick tries again.
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (name == nullptr) return;
      name->setText(QStringLiteral("log.txt"));
      name->setFocus();
    }
    pressed_in << modal;
    answered << QString::fromUtf8(modal->metaObject()->className());
    QTest::keyClick(modal->windowHandle(), Qt::Key_Return);
  });
  user.start(10);
  w.Find<QPushButton>("按钮_保存")->click();
  // Waits until no modal is left, so a window that appears after the first one would also be
  // answered before the timer stops.
  QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
  user.stop();

  // Exactly one window was answered, of the expected class. The file exists only in the dialog
  // case, and the Enter neither sent anything nor opened the port.
  QCOMPARE(answered, QStringList{save_dialog ? "quorvel::LogSaveDialog" : "QMessageBox"});
  QCOMPARE(QFile::exists(target), save_dialog);
  QCOMPARE(HexDump(Arrived(w, 1, 500)), std::string());
  QVERIFY(!w.Window().Port().PortIsOpen());
  QCOMPARE(w.Log(), std::string("01 02 03"));
}

// The log's find bar keeps Enter for its own "find next", also where Enter
// sends: Ctrl+F in the log opens it, Enter there steps to the next match.
void TestManualSend::enterInTheFindBarFindsAndSendsNothing() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  w.Window().show();
  w.Window().activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&w.Window()));
  w.Find<QCheckBox>("回车发送选择框")->click();
  auto* log = w.Find<quorvel::LogView>("超级编辑框1");
  log->Append("AB AB");
  log->setFocus();
  QTRY_VERIFY(log->hasFocus());
  // Ctrl+F goes to the window handle while the log has focus; it must open the find bar and move
  // focus into 查找框.
  QTest::keyClick(w.Window().windowHandle(), Qt::Key_F, Qt::ControlModifier);
  auto* find_box = w.Find<QLineEdit>("查找框");
  QTRY_VERIFY(find_box->hasFocus());
  QTest::keyClicks(find_box, QStringLiteral("AB"));
  // Typing AB selects the first match at 0; Enter must then step to the second match at 3 in "AB
  // AB" instead of sending.
  QTRY_COMPARE(log->CurrentMatch().first, 0);
  QTest::keyClick(w.Window().windowHandle(), Qt::Key_Return);
  QTRY_COMPARE(log->CurrentMatch().first, 3);
  QCOMPARE(HexDump(Arrived(w, 1, 500)), std::string());
  QCOMPARE(w.Log(), std::string("AB AB"));
}

void TestManualSend::feedbackWithAnOldIdIsIgnored() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  auto* service = w.Window().findChild<quorvel::EnterKeyService*>();
  QVERIFY(service != nullptr);
  auto* label = w.Find<QLabel>("标签");
  auto* box = w.Find<QCheckBox>("回车发送选择框");
  // HotkeyId is expected to start at 0 and take a new non-zero value each time the box is ticked,
  // keeping its value while unticked.
  QCOMPARE(w.Window().State().HotkeyId, 0);

  box->click();
  const int first = w.Window().State().HotkeyId;
  QVERIFY(first != 0);
  box->click();
  QCOMPARE(w.Window().State().HotkeyId, first);  // kept when unticked
  box->click();
  const int second = w.Window().State().HotkeyId;
  QVERIFY(second != 0 && second != first);

  // The box is ticked after three clicks, so only the id decides. The stale first id sends nothing
  // and leaves the port closed; the current id opens the port and sends the window's starting
  // frame.
  emit service->feedback(label, first, 0);
  QCOMPARE(HexDump(Arrived(w, 1, 500)), std::string());
  QVERIFY(!w.Window().Port().PortIsOpen());
  emit service->feedback(label, second, 0);
  QCOMPARE(HexDump(Arrived(w, 8)), std::string("01 03 10 00 00 25 D1 80"));
}

QTEST_MAIN(TestManualSend)
#include "tst_manual_send.moc"
