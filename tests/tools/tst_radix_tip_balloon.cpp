/*
 * Checks ShowRadixTip, which reads the text selected in a LogView and shows it in a BalloonTip as
 * three rows (hex, decimal, binary) at the mouse pointer. Each case fills a fresh view, sets a
 * selection and the cursor, calls ShowRadixTip once or twice, then inspects the balloon, the
 * cursor and the selection. A selection with no bytes leaves the balloon as it was. A selection
 * too large for the screen is cut to at most the cell count RadixTipCellsThatFit reports, and each
 * row then ends in an ellipsis.
 */
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QtTest>
#include <string>

#include "log/log_view.h"
#include "platform/balloon_tip.h"
#include "tools/radix_tip_balloon.h"

using quorvel::BalloonTip;
using quorvel::LogView;

Q_DECLARE_METATYPE(std::string)

class TestRadixTipBalloon : public QObject {
  Q_OBJECT

 private slots:
  void showsTheTipAtThePointer_data();
  void showsTheTipAtThePointer();
  void nothingToShowKeepsTheTipAsItIs_data();
  void nothingToShowKeepsTheTipAsItIs();
  void largeSelectionFitsTheScreen_data();
  void largeSelectionFitsTheScreen();
};

void TestRadixTipBalloon::showsTheTipAtThePointer_data() {
  QTest::addColumn<std::string>("log");
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("to");
  QTest::addColumn<QPoint>("pointer");
  QTest::addColumn<QString>("tip");
  // Positions 2 to 10 cover "01 FF 1A" without the line breaks; every cell is 9 characters, the
  // value right-aligned in 8 plus a space, so FF reads 255 and 11111111.
  QTest::addRow("three bytes") << std::string("\r\n01 FF 1A \r\n") << 2 << 10 << QPoint(300, 200)
                               << "16进制：      01       FF       1A \n10进制：       1      255       26 \n"
                                  " 2进制：00000001 11111111 00011010 ";
  // Anchor 9 and caret 0 select the whole nine-character text from its end; the bytes still come
  // out in text order, and the CR LF between 03 and 10 is skipped.
  QTest::addRow("across a line break, selected backwards")
      << std::string("01 03\r\n10") << 9 << 0 << QPoint(120, 340)
      << "16进制：      01       03       10 \n10进制：       1        3       16 \n"
         " 2进制：00000001 00000011 00010000 ";
}

void TestRadixTipBalloon::showsTheTipAtThePointer() {
  QFETCH(std::string, log);
  QFETCH(int, from);
  QFETCH(int, to);
  QFETCH(QPoint, pointer);
  QFETCH(QString, tip);
  LogView view;
  BalloonTip balloon;
  view.SetWholeText(log);
  view.Select(from, to);
  // The balloon is placed where the cursor is, so the pointer is set first; the checks below also
  // show that ShowRadixTip moves neither the cursor nor the selection.
  QCursor::setPos(pointer);
  quorvel::ShowRadixTip(view, balloon);
  QVERIFY(balloon.IsShown());
  QCOMPARE(balloon.Text(), tip);
  QCOMPARE(QCursor::pos(), pointer);
  QCOMPARE(balloon.PointedAt(), pointer);
  QCOMPARE(view.CaretPosition(), to);  // the selection is only read
  QCOMPARE(view.AnchorPosition(), from);
}

void TestRadixTipBalloon::nothingToShowKeepsTheTipAsItIs_data() {
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("to");
  QTest::addRow("plain click") << 3 << 3;
  // In "01   FF", positions 2 to 4 hold only spaces, so no byte is selected.
  QTest::addRow("spaces only") << 2 << 4;
}

void TestRadixTipBalloon::nothingToShowKeepsTheTipAsItIs() {
  QFETCH(int, from);
  QFETCH(int, to);
  LogView view;
  BalloonTip balloon;
  view.SetWholeText("01   FF");
  view.Select(from, to);
  quorvel::ShowRadixTip(view, balloon);
  QVERIFY(!balloon.IsShown());
  // A tip already on screen must survive a second call that has nothing to show: its text and
  // position stay.
  balloon.ShowTip(QPoint(50, 60), QStringLiteral("earlier"), 0);
  quorvel::ShowRadixTip(view, balloon);
  QCOMPARE(balloon.Text(), QStringLiteral("earlier"));
  QCOMPARE(balloon.PointedAt(), QPoint(50, 60));
}

void TestRadixTipBalloon::largeSelectionFitsTheScreen_data() {
  QTest::addColumn<std::string>("piece");
  QTest::addColumn<bool>("all_cells");  // every cell as wide as the bound reckons
  QTest::addRow("hex bytes") << std::string("3F ") << true;
  QTest::addRow("Chinese words") << std::string("\xD6\xD0\xCE\xC4\xCA\xFD\xBE\xDD ") << true;  // "中文数据 "
  QTest::addRow("tabs: wider cells") << std::string("\t\t\t\t\t\t\t\t\r\n") << false;
}

void TestRadixTipBalloon::largeSelectionFitsTheScreen() {
  QFETCH(std::string, piece);
  QFETCH(bool, all_cells);
  std::string log;
  // Appending whole pieces overshoots 4,000,000 by less than one piece, which the extra reserved
  // room covers, so the string is not regrown while it is built.
  log.reserve(4'000'000 + piece.size());
  while (log.size() < 4'000'000) log += piece;
  LogView view;
  BalloonTip balloon;
  view.SetWholeText(log);
  view.SelectAll();
  const QPoint pointer(400, 300);
  QCursor::setPos(pointer);
  quorvel::ShowRadixTip(view, balloon);
  QVERIFY(balloon.IsShown());

  // The bound is asked for at the same pointer the tip was shown at, so it is the cell count the
  // balloon could hold there.
  const std::size_t bound = quorvel::RadixTipCellsThatFit(balloon, pointer);
  QVERIFY(bound >= 3);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QVERIFY2(balloon.width() <= screen.width(), qPrintable(QString::number(balloon.width())));
  QVERIFY(screen.contains(balloon.geometry()));
  const QStringList lines = balloon.Text().split(u'\n');
  QCOMPARE(lines.size(), 3);
  // All three rows being cut shows that the selection did not fit whole.
  for (const QString& line : lines) QVERIFY2(line.endsWith(u"…"), qPrintable(line));
  // A decimal cell is 9 characters whatever its piece.
  const auto cells = static_cast<std::size_t>((lines[1].size() - QStringLiteral(u"10进制：…").size()) / 9);
  // Hex bytes and the Chinese piece give cells exactly as wide as the bound assumes, so exactly
  // bound cells show; tab cells are wider, so fewer fit.
  if (all_cells) {
    QCOMPARE(cells, bound);
  } else {
    QVERIFY2(cells < bound, qPrintable(QString::number(cells)));
  }
}

// QTEST_MAIN creates an application object, which the cursor, screen and balloon calls need.
QTEST_MAIN(TestRadixTipBalloon)
#include "tst_radix_tip_balloon.moc"
