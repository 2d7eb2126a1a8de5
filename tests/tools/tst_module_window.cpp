/*
 * Drives ModuleWindow through its real child widgets, found by object name, with FakeHost standing
 * in for the main window. Each test seeds host.settings and then builds the window, which has read
 * its four choices by the time the constructor returns. The test then clicks, types or moves
 * focus, and checks the boxes, the output editor, host.writes and host.added. Tests that type or
 * move focus first show and activate the window. Settings live in section "MoKuai"; the type and
 * channel choices are stored as row indices and the addresses as raw text.
 */
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QtTest>
#include <memory>
#include <string>

#include "platform/gbk_codec.h"
#include "tools/module_window.h"

using quorvel::FromGbk;
using quorvel::ModuleWindow;
using quorvel::ToGbk;

namespace {

// The main window as the module window sees it: a settings file kept as
// "section/key" -> value, the writes in their order, the CRC order and what
// "加入" handed over.
struct FakeHost final : quorvel::ModuleWindowHost {
  // Keyed "section/key" as Name builds it; ReadSetting returns the given default when the key is
  // absent.
  QMap<QString, QString> settings;
  // Every write as "key=value", without the section, in call order, so tests can check both what
  // is written and when.
  QStringList writes;
  bool crc_low_byte_first = false;
  QStringList added;

  // Turns the GBK byte views from the window into a QString, so tests can name keys as plain
  // literals such as "MoKuai/地址起".
  static QString Name(std::string_view section, std::string_view key) {
    return FromGbk(section) + QLatin1Char('/') + FromGbk(key);
  }
  std::string ReadSetting(std::string_view section, std::string_view key,
                          std::string_view default_value) const override {
    return ToGbk(settings.value(Name(section, key), FromGbk(default_value)));
  }
  void WriteSetting(std::string_view section, std::string_view key, std::string_view value) override {
    settings[Name(section, key)] = FromGbk(value);
    writes << FromGbk(key) + QLatin1Char('=') + FromGbk(value);
  }
  // Lets a test choose the CRC byte order the generated frames must follow.
  bool CrcLowByteFirst() const override { return crc_low_byte_first; }
  // Each call is appended whole, so one click on the add button gives one entry.
  void AddToSendList(const QString& lines) override { added << lines; }
};

// Builds a ModuleWindow on the given host and looks its controls up by object name.
struct Window {
  explicit Window(FakeHost& host) : window(host) {}

  template <typename Control>
  Control* Find(const char* name) {
    // The names in this file are UTF-8 literals, hence fromUtf8; findChild returns null for an
    // unknown name, and the callers dereference the result.
    return window.findChild<Control*>(QString::fromUtf8(name));
  }
  QComboBox* Type() { return Find<QComboBox>("组合框_模块类型"); }
  QComboBox* Channels() { return Find<QComboBox>("组合框_路数"); }
  QComboBox* Start() { return Find<QComboBox>("组合框_地址起"); }
  QComboBox* End() { return Find<QComboBox>("组合框_地址终"); }
  QPlainTextEdit* Output() { return Find<QPlainTextEdit>("编辑框1"); }
  // Empty pieces are dropped, so the newline after the last frame adds no line.
  QStringList OutputLines() { return Output()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

  // The window up and active, as the user sees it.
  bool ShowActive() {
    window.show();
    window.activateWindow();
    // qWaitForWindowActive returns false on timeout; callers wrap it in QVERIFY so that no key
    // click runs against an inactive window.
    return QTest::qWaitForWindowActive(&window);
  }

  ModuleWindow window;
};

// "1" to "N", exactly.
bool OffersOneTo(QComboBox* box, int n) {
  // Checks the item count first and then each item text. The box's current edit text is not
  // checked and may lie outside the list, as the default "0" does.
  if (box->count() != n) return false;
  for (int i = 0; i < n; ++i) {
    if (box->itemText(i) != QString::number(i + 1)) return false;
  }
  return true;
}

}  // namespace

class TestModuleWindow : public QObject {
  Q_OBJECT

 private slots:
  void firstOpeningWithoutSettings();
  void storedChoicesAreRestored_data();
  void storedChoicesAreRestored();
  void typeChangeSwitchesListsAndChannelBox();
  void startAddressPullsTheEndUpAtEachKeystroke();
  void endAddressPullsTheStartDownWhenLeft();
  void longAddressesAreCopiedWholeButNotLengthened();
  void chosenItemsCoupleAndPersist();
  void generate_data();
  void generate();
  void choicesAreShownAgainAtTheNextOpening();
  void addHandsTheOutputOver();
  void onlyCloseAndTheCloseBoxEndTheWindow_data();
  void onlyCloseAndTheCloseBoxEndTheWindow();
};

void TestModuleWindow::firstOpeningWithoutSettings() {
  FakeHost host;
  Window w(host);
  QCOMPARE(w.window.windowTitle(), QStringLiteral("模块发送数据生成窗口"));
  QVERIFY(w.window.isModal());
  const Qt::WindowFlags flags = w.window.windowFlags();
  QVERIFY(flags & Qt::WindowCloseButtonHint);
  QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
  QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
  // Equal minimum and maximum sizes mean the window cannot be resized.
  QCOMPARE(w.window.minimumSize(), w.window.maximumSize());

  QCOMPARE(w.Type()->currentText(), QStringLiteral("甲型模块"));
  QCOMPARE(w.Channels()->currentText(), QStringLiteral("9路"));
  QVERIFY(w.Channels()->isEnabled());
  // The address boxes show 0 and 251 although their lists start at 1, because the current text is
  // edit text and not a chosen item.
  QCOMPARE(w.Start()->currentText(), QStringLiteral("0"));
  QCOMPARE(w.End()->currentText(), QStringLiteral("251"));
  QVERIFY(OffersOneTo(w.Start(), 506));
  QVERIFY(OffersOneTo(w.End(), 506));
  // Before any click, the editor holds a single sample frame with no arrow and no newline.
  QCOMPARE(w.Output()->toPlainText(), QStringLiteral("E9 03 10 00 00 25 F9 97"));
  QCOMPARE(w.Find<QLabel>("标签_发送地址")->text(), QStringLiteral("发送地址：          至"));
  // Building the window reads settings but writes none.
  QVERIFY(host.writes.isEmpty());

  QVERIFY(w.ShowActive());
  // frameGeometry includes the title bar, so 625x500 is the outer size; the centre may lie up to
  // two pixels from the centre of the screen's available area.
  QCOMPARE(w.window.frameGeometry().size(), QSize(625, 500));
  const QPoint off_centre = w.window.frameGeometry().center() - w.window.screen()->availableGeometry().center();
  QVERIFY(off_centre.manhattanLength() <= 2);

  // The default range 0 to 251 gives 252 lines.
  w.Find<QPushButton>("按钮_生成")->click();
  const QStringList lines = w.OutputLines();
  QCOMPARE(lines.size(), 252);
  QCOMPARE(lines.first(), QStringLiteral("00 03 10 00 00 25 00 81  → 0"));
  QCOMPARE(lines.last(), QStringLiteral("FB 03 10 00 00 25 8B 94  → 251"));
}

// Rows show four rules. A stored index past the end selects the last row. -1 or lower selects
// nothing. Type row 1, including the clamped "5", disables the channel box and cuts the lists to
// 255 items. Address texts come back exactly as stored, with no parsing, length limit or coupling.
void TestModuleWindow::storedChoicesAreRestored_data() {
  QTest::addColumn<QString>("type");
  QTest::addColumn<QString>("channels");
  QTest::addColumn<QString>("start");
  QTest::addColumn<QString>("end");
  QTest::addColumn<QString>("shown_type");
  QTest::addColumn<QString>("shown_channels");
  QTest::addColumn<bool>("channels_enabled");
  QTest::addColumn<int>("list_size");

  QTest::addRow("乙型模块") << "1" << "0" << "7" << "9" << "乙型模块" << "1路" << false << 255;
  QTest::addRow("index past the end selects the last") << "5" << "9" << "7" << "9" << "乙型模块" << "9路" << false
                                                      << 255;
  QTest::addRow("-1 selects nothing") << "-1" << "-1" << "1" << "2" << "" << "" << true << 506;
  QTest::addRow("below -1 selects nothing") << "0" << "-4" << "1" << "2" << "甲型模块" << "" << true << 506;
  QTest::addRow("addresses not checked or coupled") << "0" << "1" << "abc" << "-2" << "甲型模块" << "4路" << true
                                                    << 506;
  QTest::addRow("addresses longer than three characters, whole") << "1" << "2" << "1000" << "-1000" << "乙型模块"
                                                                 << "9路" << false << 255;
}

void TestModuleWindow::storedChoicesAreRestored() {
  QFETCH(QString, type);
  QFETCH(QString, channels);
  QFETCH(QString, start);
  QFETCH(QString, end);
  QFETCH(QString, shown_type);
  QFETCH(QString, shown_channels);
  QFETCH(bool, channels_enabled);
  QFETCH(int, list_size);
  FakeHost host;
  // The four keys the window reads, in section MoKuai.
  host.settings = {{"MoKuai/类型", type}, {"MoKuai/路数", channels}, {"MoKuai/地址起", start}, {"MoKuai/地址终", end}};
  Window w(host);
  QCOMPARE(w.Type()->currentText(), shown_type);
  QCOMPARE(w.Channels()->currentText(), shown_channels);
  QCOMPARE(w.Channels()->isEnabled(), channels_enabled);
  QCOMPARE(w.Start()->currentText(), start);
  QCOMPARE(w.End()->currentText(), end);
  QVERIFY(OffersOneTo(w.Start(), list_size));
  QVERIFY(OffersOneTo(w.End(), list_size));
  // Restoring the choices writes nothing back.
  QVERIFY(host.writes.isEmpty());
}

// Changing the type refills both address lists and switches the channel box, but keeps the address
// texts; it writes only the new type index.
void TestModuleWindow::typeChangeSwitchesListsAndChannelBox() {
  FakeHost host;
  Window w(host);
  QVERIFY(w.ShowActive());
  w.Type()->setFocus();

  // Down from row 0 selects row 1.
  QTest::keyClick(w.Type(), Qt::Key_Down);  // 乙型模块
  QCOMPARE(w.Type()->currentText(), QStringLiteral("乙型模块"));
  QVERIFY(!w.Channels()->isEnabled());
  QVERIFY(OffersOneTo(w.Start(), 255));
  QVERIFY(OffersOneTo(w.End(), 255));
  QCOMPARE(w.Start()->currentText(), QStringLiteral("0"));
  QCOMPARE(w.End()->currentText(), QStringLiteral("251"));
  QCOMPARE(host.writes, QStringList{"类型=1"});

  QTest::keyClick(w.Type(), Qt::Key_Up);  // 甲型模块
  QVERIFY(w.Channels()->isEnabled());
  QVERIFY(OffersOneTo(w.Start(), 506));
  QVERIFY(OffersOneTo(w.End(), 506));
  QCOMPARE(w.Start()->currentText(), QStringLiteral("0"));
  QCOMPARE(w.End()->currentText(), QStringLiteral("251"));
  QCOMPARE(host.writes, (QStringList{"类型=1", "类型=0"}));
}

// Each keystroke in the start box writes the start, then the end. The end is raised to the start
// only when the start's number is larger: "3" and "30" leave 100 alone and "300" lifts it. The
// comparison is numeric, since as text "3" would sort after "100".
void TestModuleWindow::startAddressPullsTheEndUpAtEachKeystroke() {
  FakeHost host;
  host.settings = {{"MoKuai/地址终", "100"}};
  Window w(host);
  QVERIFY(w.ShowActive());
  w.Start()->setFocus();
  // Cleared directly, so the first keystroke begins an empty text.
  w.Start()->lineEdit()->clear();

  const std::pair<Qt::Key, const char*> keystrokes[] = {
      {Qt::Key_3, "100"}, {Qt::Key_0, "100"}, {Qt::Key_0, "300"}};
  for (const auto& [key, end] : keystrokes) {
    QTest::keyClick(w.Start(), key);
    QCOMPARE(w.End()->currentText(), QString::fromUtf8(end));
  }
  QCOMPARE(w.Start()->currentText(), QStringLiteral("300"));
  QCOMPARE(host.writes, (QStringList{"地址起=3", "地址终=100", "地址起=30", "地址终=100", "地址起=300", "地址终=300"}));

  // At most three characters.
  QTest::keyClick(w.Start(), Qt::Key_5);
  // A fourth character is refused, so the text stays at three.
  QCOMPARE(w.Start()->currentText(), QStringLiteral("300"));
}

// Typing in the end box moves nothing and writes nothing. The coupling and both writes happen when
// focus leaves the box.
void TestModuleWindow::endAddressPullsTheStartDownWhenLeft() {
  FakeHost host;
  host.settings = {{"MoKuai/地址起", "20"}};
  Window w(host);
  QVERIFY(w.ShowActive());
  w.End()->setFocus();
  // QTRY_VERIFY spins the event loop until the box reports focus, so the keystrokes go to it.
  QTRY_VERIFY(w.End()->hasFocus());
  w.End()->lineEdit()->clear();

  QTest::keyClick(w.End(), Qt::Key_5);
  QCOMPARE(w.Start()->currentText(), QStringLiteral("20"));  // typing alone couples nothing
  QVERIFY(host.writes.isEmpty());

  // Leaving the box for the button couples before the click is handled.
  QTest::mouseClick(w.Find<QPushButton>("按钮_生成"), Qt::LeftButton);
  // The start of 20 was above the new end of 5, so it dropped to 5 before the click ran, and the
  // output already covers just address 5.
  QCOMPARE(w.Start()->currentText(), QStringLiteral("5"));
  QCOMPARE(host.writes, (QStringList{"地址起=5", "地址终=5"}));
  QCOMPARE(w.OutputLines(), QStringList{"05 03 10 00 00 25 55 81  → 5"});
}

// The coupling copies a stored text longer than the user may type whole;
// typing onto it adds nothing.
void TestModuleWindow::longAddressesAreCopiedWholeButNotLengthened() {
  FakeHost host;
  host.settings = {{"MoKuai/地址起", "0"}, {"MoKuai/地址终", "-100"}};
  Window w(host);
  QVERIFY(w.ShowActive());
  w.End()->setFocus();
  QTRY_VERIFY(w.End()->hasFocus());
  // End puts the cursor after the four stored characters; the 7 is refused because the text is
  // already past the three-character limit.
  QTest::keyClick(w.End(), Qt::Key_End);
  QTest::keyClick(w.End(), Qt::Key_7);
  QCOMPARE(w.End()->currentText(), QStringLiteral("-100"));

  // -100 is below the start of 0, so the start takes the four-character text whole and both values
  // are written, start first.
  w.Start()->setFocus();  // leaving the end box: -100 is below 0
  QCOMPARE(w.Start()->currentText(), QStringLiteral("-100"));
  QCOMPARE(host.writes, (QStringList{"地址起=-100", "地址终=-100"}));
  QTest::keyClick(w.Start(), Qt::Key_End);
  QTest::keyClick(w.Start(), Qt::Key_7);
  QCOMPARE(w.Start()->currentText(), QStringLiteral("-100"));
}

// Items chosen with the arrow keys (as from the lists) couple and write
// like the user's typing and leaving.
void TestModuleWindow::chosenItemsCoupleAndPersist() {
  FakeHost host;
  host.settings = {{"MoKuai/地址起", "10"}, {"MoKuai/地址终", "12"}};
  Window w(host);
  QVERIFY(w.ShowActive());

  w.End()->setFocus();
  // The end text "12" is not a chosen item, so Down lands on the first item "1". Choosing it
  // couples at once, unlike typing, and pulls the start of 10 down to 1.
  QTest::keyClick(w.End(), Qt::Key_Down);  // "1"
  QCOMPARE(w.End()->currentText(), QStringLiteral("1"));
  QCOMPARE(w.Start()->currentText(), QStringLiteral("1"));
  w.Start()->setFocus();  // leaving the end box writes again
  // The start's "1" came from coupling rather than its list, so the first Down picks item "1" and
  // still writes; the second picks "2" and lifts the end.
  QTest::keyClick(w.Start(), Qt::Key_Down);  // "1"
  QTest::keyClick(w.Start(), Qt::Key_Down);  // "2"
  QCOMPARE(w.End()->currentText(), QStringLiteral("2"));
  w.Channels()->setFocus();
  QTest::keyClick(w.Channels(), Qt::Key_Up);  // "4路"
  // Nine writes, in order: one pair for the end's choice, one for leaving the end box, and one for
  // each of the two start choices. Last comes the channel row 1 (4路, one Up from 9路). Leaving the
  // start box writes nothing.
  QCOMPARE(host.writes, (QStringList{"地址起=1", "地址终=1", "地址起=1", "地址终=1", "地址起=1", "地址终=1",
                                     "地址起=2", "地址终=2", "路数=1"}));
}

// Each row seeds all four settings and the CRC order, then clicks the generate button once,
// without showing the window. Lines in the editor end in '\n', not the CR LF that GenerateFrames
// returns. A non-numeric start counts as address 0, and a stored four-digit end is used in full.
void TestModuleWindow::generate_data() {
  QTest::addColumn<QString>("type");
  QTest::addColumn<QString>("channels");
  QTest::addColumn<QString>("start");
  QTest::addColumn<QString>("end");
  QTest::addColumn<bool>("low_byte_first");
  QTest::addColumn<QString>("output");

  QTest::addRow("甲型模块 9路 across 252")
      << "0" << "2" << "252" << "253" << false
      << "FC 03 10 00 00 25 3C 95  → 252\n00 03 10 00 01 25 90 80  → 253\n";
  QTest::addRow("CRC low byte first") << "0" << "2" << "1" << "1" << true << "01 03 10 00 00 25 80 D1  → 1\n";
  QTest::addRow("4路") << "0" << "1" << "1" << "1" << false << "01 03 10 00 00 16 C4 C0  → 1\n";
  QTest::addRow("乙型模块") << "1" << "2" << "1" << "2" << false << "EA 01 01 BC  ← 1\nEA 02 02 BC  ← 2\n";
  // Channel row -1 selects no channel, which is the kNone case of GenerateFrames.
  QTest::addRow("no channel row: the frame ends in its space")
      << "0" << "-1" << "1" << "1" << false << "01 03 10 00 00  41 18  → 1\n";
  QTest::addRow("start above end: nothing") << "0" << "2" << "9" << "8" << false << "";
  QTest::addRow("no type: nothing") << "-1" << "2" << "1" << "3" << false << "";
  QTest::addRow("text counts as 0") << "1" << "2" << "abc" << "1" << false << "EA 00 00 BC  ← 0\nEA 01 01 BC  ← 1\n";
  QTest::addRow("a four-digit end address") << "1" << "2" << "999" << "1000" << false
                                             << "EA 3E7 3E7 BC  ← 999\nEA 3E8 3E8 BC  ← 1000\n";
}

void TestModuleWindow::generate() {
  QFETCH(QString, type);
  QFETCH(QString, channels);
  QFETCH(QString, start);
  QFETCH(QString, end);
  QFETCH(bool, low_byte_first);
  QFETCH(QString, output);
  FakeHost host;
  host.settings = {{"MoKuai/类型", type}, {"MoKuai/路数", channels}, {"MoKuai/地址起", start}, {"MoKuai/地址终", end}};
  host.crc_low_byte_first = low_byte_first;
  Window w(host);
  w.Find<QPushButton>("按钮_生成")->click();
  QCOMPARE(w.Output()->toPlainText(), output);
}

// The first window changes all four choices and is destroyed at the end of the block; a second
// window on the same host must show them again.
void TestModuleWindow::choicesAreShownAgainAtTheNextOpening() {
  FakeHost host;
  {
    Window w(host);
    QVERIFY(w.ShowActive());
    w.Channels()->setFocus();
    QTest::keyClick(w.Channels(), Qt::Key_Up);  // 4路
    w.Type()->setFocus();
    QTest::keyClick(w.Type(), Qt::Key_Down);  // 乙型模块
    w.Start()->setFocus();
    // selectAll makes the typed digits replace the shown text instead of adding to it.
    w.Start()->lineEdit()->selectAll();
    QTest::keyClicks(w.Start(), "12");
    w.End()->setFocus();
    w.End()->lineEdit()->selectAll();
    QTest::keyClicks(w.End(), "34");
    // Typing in the end box writes nothing, so without this focus change "34" would never reach
    // the settings.
    w.Start()->setFocus();  // leaves the end box
    QCOMPARE(host.settings.value("MoKuai/地址终"), QStringLiteral("34"));
  }
  Window again(host);
  QCOMPARE(again.Type()->currentText(), QStringLiteral("乙型模块"));
  QCOMPARE(again.Channels()->currentText(), QStringLiteral("4路"));
  QVERIFY(!again.Channels()->isEnabled());
  QCOMPARE(again.Start()->currentText(), QStringLiteral("12"));
  QCOMPARE(again.End()->currentText(), QStringLiteral("34"));
  QVERIFY(OffersOneTo(again.Start(), 255));
  // The output is not kept.
  QCOMPARE(again.Output()->toPlainText(), QStringLiteral("E9 03 10 00 00 25 F9 97"));
}

void TestModuleWindow::addHandsTheOutputOver() {
  FakeHost host;
  host.settings = {{"MoKuai/地址起", "1"}, {"MoKuai/地址终", "2"}};
  Window w(host);
  QVERIFY(w.ShowActive());
  w.Find<QPushButton>("按钮_生成")->click();
  // appendPlainText starts a new paragraph; after the output's own trailing newline this gives the
  // empty line seen in the handed-over text.
  w.Output()->appendPlainText(QStringLiteral("edited"));
  // The whole editor text, the user's edit included, goes to AddToSendList in one call, and the
  // window stays open.
  w.Find<QPushButton>("按钮_加入")->click();
  QCOMPARE(host.added, QStringList{"01 03 10 00 00 25 D1 80  → 1\n02 03 10 00 00 25 E2 80  → 2\n\nedited"});
  QVERIFY(w.window.isVisible());
}

// Only the 关闭 button and the close box may end the window. Escape and Return in an address box,
// which a dialog can by default answer with reject or with its default button, must leave it up.
void TestModuleWindow::onlyCloseAndTheCloseBoxEndTheWindow_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<bool>("ends");
  QTest::addRow("关闭") << "button" << true;
  QTest::addRow("close box") << "close" << true;
  QTest::addRow("Escape") << "escape" << false;
  QTest::addRow("Enter in an address box") << "enter" << false;
}

void TestModuleWindow::onlyCloseAndTheCloseBoxEndTheWindow() {
  QFETCH(QString, how);
  QFETCH(bool, ends);
  FakeHost host;
  Window w(host);
  // exec() runs its own loop: the user acts from inside it, once the window
  // is up, and a window still up a moment later is closed by the test.
  bool acted = false;
  bool still_up = false;
  QTimer user;
  // Fires every 5 ms inside the loop that exec runs; it waits until the window is active and then
  // acts only once.
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (acted || !w.window.isActiveWindow()) return;
    acted = true;
    if (how == "button") {
      QTest::mouseClick(w.Find<QPushButton>("按钮_关闭"), Qt::LeftButton);
    } else if (how == "close") {
      w.window.close();
    } else if (how == "escape") {
      QTest::keyClick(&w.window, Qt::Key_Escape);
    } else {
      w.Start()->setFocus();
      QTest::keyClick(w.Start(), Qt::Key_Return);
    }
    // Fifty ms later it notes whether the window is still visible, then rejects it so that exec
    // returns in every case.
    QTimer::singleShot(50, &w.window, [&] {
      still_up = w.window.isVisible();
      w.window.reject();
    });
  });
  user.start(5);
  const QString before = w.Output()->toPlainText();
  w.window.exec();
  QVERIFY(acted);
  QCOMPARE(still_up, !ends);
  // The output is unchanged, so Return did not trigger the generate button.
  QCOMPARE(w.Output()->toPlainText(), before);  // "生成数据" was not pressed
}

// QTEST_MAIN creates the application object the widgets need.
QTEST_MAIN(TestModuleWindow)
#include "tst_module_window.moc"
