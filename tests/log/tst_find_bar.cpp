#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include "gbk_literal.h"
#include "log/find_bar.h"
#include "log/log_view.h"
#include "platform/gbk_codec.h"

using quorvel::FindBar;
using quorvel::LogView;
using quorvel::TextStyle;
using quorvel::test::G;

namespace {

// A log with its find bar, shown on screen.
struct FindFixture {
  FindFixture() : bar(new FindBar(&log)) {
    log.resize(420, 260);
    TextStyle style;
    style.size_pt = 11;
    log.SetStyle(style);
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
  }
  QLineEdit* Box() const { return bar->findChild<QLineEdit*>(QStringLiteral("查找框")); }
  QString State() const { return bar->findChild<QLabel*>(QStringLiteral("查找结果"))->text(); }
  // Types `text` into the bar and waits for the find it starts.
  void Type(const QString& text) {
    QSignalSpy done(&log, &LogView::findDone);
    TypeOnly(text);
    QTRY_VERIFY(done.count() > 0);
  }
  // Latin-1 as keys, other characters as an input method commits them; a
  // text with a line break, which no key types into a line, is pasted.
  void TypeOnly(const QString& text) {
    if (text.contains(QLatin1Char('\n'))) {
      QGuiApplication::clipboard()->setText(text);
      QTest::keyClick(Box(), Qt::Key_V, Qt::ControlModifier);
      return;
    }
    for (const QChar c : text) {
      if (c.unicode() < 0x80) {
        QTest::keyClick(Box(), c.toLatin1());
      } else {
        QInputMethodEvent commit;
        commit.setCommitString(c);
        QCoreApplication::sendEvent(Box(), &commit);
      }
    }
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QSignalSpy done(&log, &LogView::findDone);
    QTest::keyClick(Box(), key, modifiers);
    QTRY_COMPARE(done.count(), 1);
  }
  // The current match as a piece of the log's text.
  std::string Match() const {
    const auto [from, to] = log.CurrentMatch();
    if (from < 0) return {};
    return log.WholeText().substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  }
  qint64 MatchAt() const { return log.CurrentMatch().first; }

  LogView log;
  FindBar* bar;
};

}  // namespace

class TestFindBar : public QObject {
  Q_OBJECT

 private slots:
  void stepsThroughTheMatches_data();
  void stepsThroughTheMatches();
  void countsAndMarksTheMatches();
  void findsWhatArrivesDuringTheSearch();
  void saysOneTrueThingWhileDataArrives();
  void escapeEndsTheFindAndLeavesTheLogAsItWas();
};

void TestFindBar::stepsThroughTheMatches_data() {
  QTest::addColumn<bool>("hex");
  QTest::addColumn<std::string>("log");
  QTest::addColumn<QString>("typed");
  // The matches' offsets in the log's text, in order.
  QTest::addColumn<QList<qint64>>("matches");
  QTest::addRow("hex display") << true << std::string("\x01\x03\x10\x01\x03\x01", 6) << QStringLiteral("01 03")
                               << QList<qint64>{0, 9};
  QTest::addRow("GBK text") << false << G(u8"温度读数\r\n读数正常，读数") << QStringLiteral("读数")
                            << QList<qint64>{4, 10, 20};
  QTest::addRow("across a line break") << false << std::string("ab\r\ncd ab\r\ncd") << QStringLiteral("b\r\ncd")
                                       << QList<qint64>{1, 8};
}

// Typing finds the first match from the top; Enter and F3 step on,
// Shift+Enter and Shift+F3 back, and going round an end is said in the bar.
void TestFindBar::stepsThroughTheMatches() {
  QFETCH(bool, hex);
  QFETCH(std::string, log);
  QFETCH(QString, typed);
  QFETCH(QList<qint64>, matches);
  FindFixture f;
  hex ? f.log.AppendHex(log) : f.log.Append(log);
  f.bar->Open();
  f.Type(typed);
  QCOMPARE(f.MatchAt(), matches.first());
  QCOMPARE(f.Match(), quorvel::ToGbk(typed));
  for (qsizetype i = 1; i < matches.size(); ++i) {
    f.Key(i % 2 ? Qt::Key_Return : Qt::Key_F3);
    QCOMPARE(f.MatchAt(), matches[i]);
    QVERIFY2(!f.State().contains(QStringLiteral("已回到")), qPrintable(f.State()));
  }
  f.Key(Qt::Key_Return);
  QCOMPARE(f.MatchAt(), matches.first());
  QVERIFY2(f.State().contains(QStringLiteral("已回到开头")), qPrintable(f.State()));
  f.Key(Qt::Key_Return, Qt::ShiftModifier);
  QCOMPARE(f.MatchAt(), matches.last());
  QVERIFY2(f.State().contains(QStringLiteral("已回到末尾")), qPrintable(f.State()));
  f.Key(Qt::Key_F3, Qt::ShiftModifier);
  QCOMPARE(f.MatchAt(), matches[matches.size() - 2]);
  QTRY_VERIFY2(f.State().startsWith(QStringLiteral("共 %1 处").arg(matches.size())), qPrintable(f.State()));
}

// The count comes with the bar; every match on screen is marked, the
// current one in a colour of its own.
void TestFindBar::countsAndMarksTheMatches() {
  FindFixture f;
  f.log.Append("xx AB yy AB zz AB");
  f.bar->Open();
  f.Type(QStringLiteral("AB"));
  QTRY_COMPARE(f.State(), QStringLiteral("共 3 处"));
  QCOMPARE(f.MatchAt(), 3);
  f.Key(Qt::Key_Return);
  const QImage image = f.log.viewport()->grab().toImage();
  auto fill_at = [&](qint64 offset) { return QColor(image.pixel(f.log.CharacterRect(offset).topLeft() + QPoint(1, 1))); };
  const QColor plain = fill_at(0);
  const QColor match = fill_at(3);
  const QColor current = fill_at(9);
  QCOMPARE(fill_at(15), match);
  QVERIFY(match != plain);
  QVERIFY(current != plain);
  QVERIFY(current != match);

  f.Box()->clear();
  f.Type(QStringLiteral("CD"));
  QCOMPARE(f.State(), QStringLiteral("共 0 处 未找到"));
  QCOMPARE(f.MatchAt(), -1);
}

// A search of a long log runs in slices while data arrives: a match that
// arrives after the search began is found, and counted.
void TestFindBar::findsWhatArrivesDuringTheSearch() {
  FindFixture f;
  f.log.SetWholeText(std::string(std::size_t{64} << 20, 'x'));
  f.bar->Open();
  QSignalSpy done(&f.log, &LogView::findDone);
  f.TypeOnly(QStringLiteral("NEEDLE"));
  QCoreApplication::processEvents();
  QCOMPARE(done.count(), 0);  // a slice of the search ran, not all of it
  f.log.Select(f.log.WholeText().size(), f.log.WholeText().size());
  f.log.Append("..NEEDLE..");
  QTRY_COMPARE(done.count(), 1);
  QCOMPARE(done.first().first().value<LogView::FindOutcome>(), LogView::kFindFound);
  QCOMPARE(f.MatchAt(), (qint64{64} << 20) + 2);
  QTRY_COMPARE(f.State(), QStringLiteral("共 1 处"));
  f.log.Append("NEEDLE");
  QTRY_COMPARE(f.State(), QStringLiteral("共 2 处"));
}

// A find that came back empty says so only until matches arrive; with no
// match shown the log goes on following the newest data.
void TestFindBar::saysOneTrueThingWhileDataArrives() {
  FindFixture f;
  std::string lines;
  for (int i = 0; i < 200; ++i) lines += "01 03 10 00\r\n";
  f.log.Append(lines);
  f.log.ScrollToEnd();
  f.bar->Open();
  f.Type(QStringLiteral("NEEDLE"));
  QTRY_COMPARE(f.State(), QStringLiteral("共 0 处 未找到"));
  QScrollBar* bar = f.log.verticalScrollBar();
  for (int i = 0; i < 100; ++i) {
    f.log.Append("NEEDLE 01 03\r\n");
    f.log.ScrollToEnd();
  }
  QTRY_COMPARE(f.State(), QStringLiteral("共 100 处"));
  QTRY_COMPARE(bar->value(), bar->maximum());
  QCOMPARE(f.MatchAt(), -1);
  // A match shown holds the view; the next find shows it selected.
  f.Key(Qt::Key_Return);
  QCOMPARE(f.Match(), std::string("NEEDLE"));
  QCOMPARE(f.log.SelectedText(), std::string("NEEDLE"));
  const int held = bar->value();
  f.log.Append(lines);
  f.log.ScrollToEnd();
  QCoreApplication::processEvents();
  QCOMPARE(bar->value(), held);
  QCOMPARE(f.log.SelectedText(), std::string("NEEDLE"));
}

// Esc closes the bar: no marks, the focus back in the log, the last match
// found selected and the text as it was.
void TestFindBar::escapeEndsTheFindAndLeavesTheLogAsItWas() {
  FindFixture f;
  f.log.Append("one two one");
  f.log.Select(4, 7);
  f.bar->Open();
  QCOMPARE(f.Box()->text(), QStringLiteral("two"));  // the selection is taken
  f.Box()->clear();
  f.Type(QStringLiteral("one"));
  QCOMPARE(f.MatchAt(), 0);
  QTest::keyClick(f.Box(), Qt::Key_Escape);
  QVERIFY(!f.bar->isVisible());
  QCOMPARE(f.MatchAt(), -1);
  QVERIFY(f.log.hasFocus());
  QCOMPARE(f.log.AnchorPosition(), 0);
  QCOMPARE(f.log.CaretPosition(), 3);
  QCOMPARE(f.log.WholeText(), std::string("one two one"));
}

QTEST_MAIN(TestFindBar)
#include "tst_find_bar.moc"
