// 动作_使用说明: the guide's page is found beside the program (a build tree)
// or in the documentation folder of the prefix it is installed under, a
// missing page or a failed open is said in a box, and the main window
// offers the action last in the log's menu and on F1.

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <memory>

#include "app/guide_action.h"
#include "app/main_window.h"
#include "log/log_view.h"

namespace {

const QString kPage = QStringLiteral("使用说明.html");

bool MakeFile(const QString& path) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write("<html></html>") > 0;
}

// The text of the first modal box that comes up while `run` runs; the box
// is closed as its OK would close it.
QString BoxTextDuring(const std::function<void()>& run) {
  QString text;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      text = box->text();
      box->accept();
    }
  });
  closer.start(10);
  run();
  closer.stop();
  return text;
}

}  // namespace

class TestGuideAction : public QObject {
  Q_OBJECT

 private slots:
  void opensTheFirstPageFound_data();
  void opensTheFirstPageFound();
  void missingPageSaysWhereItShouldBe();
  void failedOpenSaysWhereThePageIs();
  void lastInTheLogMenuAndOnF1();
};

// A prefix with the program in bin/: the package's layout puts the page in
// share/doc/quorvel/, a build tree (and a Windows install) in doc/ beside
// the program, which comes first.
void TestGuideAction::opensTheFirstPageFound_data() {
  QTest::addColumn<QStringList>("pages");
  QTest::addColumn<QString>("opened");
  const QString installed = QStringLiteral("share/doc/quorvel/") + kPage;
  const QString beside = QStringLiteral("bin/doc/") + kPage;
  QTest::addRow("installed under the prefix") << QStringList{installed} << installed;
  QTest::addRow("beside the program") << QStringList{beside} << beside;
  QTest::addRow("both: beside the program first") << QStringList{installed, beside} << beside;
}

void TestGuideAction::opensTheFirstPageFound() {
  QFETCH(QStringList, pages);
  QFETCH(QString, opened);
  QTemporaryDir prefix;
  QVERIFY(prefix.isValid());
  for (const QString& page : pages) QVERIFY(MakeFile(prefix.filePath(page)));
  QWidget window;
  quorvel::GuideAction guide(&window);
  guide.SetProgramDir(prefix.filePath(QStringLiteral("bin")));
  QList<QUrl> urls;
  guide.SetUrlOpener([&](const QUrl& url) {
    urls << url;
    return true;
  });
  const QString box = BoxTextDuring([&] { guide.trigger(); });
  QVERIFY2(box.isEmpty(), qPrintable(box));
  QCOMPARE(urls, QList<QUrl>{QUrl::fromLocalFile(prefix.filePath(opened))});
}

void TestGuideAction::missingPageSaysWhereItShouldBe() {
  QTemporaryDir prefix;
  QVERIFY(prefix.isValid());
  QWidget window;
  quorvel::GuideAction guide(&window);
  guide.SetProgramDir(prefix.filePath(QStringLiteral("bin")));
  int opens = 0;
  guide.SetUrlOpener([&](const QUrl&) { return ++opens > 0; });
  const QString box = BoxTextDuring([&] { guide.trigger(); });
  QCOMPARE(opens, 0);
  QCOMPARE(box, QStringLiteral("找不到使用说明，它应在：\n") + prefix.filePath(QStringLiteral("bin/doc/")) + kPage +
                    QLatin1Char('\n') + prefix.filePath(QStringLiteral("share/doc/quorvel/")) + kPage);
}

// No browser (or none that takes the page): the box gives the page's path.
void TestGuideAction::failedOpenSaysWhereThePageIs() {
  QTemporaryDir prefix;
  QVERIFY(prefix.isValid());
  const QString page = prefix.filePath(QStringLiteral("share/doc/quorvel/")) + kPage;
  QVERIFY(MakeFile(page));
  QWidget window;
  quorvel::GuideAction guide(&window);
  guide.SetProgramDir(prefix.filePath(QStringLiteral("bin")));
  guide.SetUrlOpener([](const QUrl&) { return false; });
  QCOMPARE(BoxTextDuring([&] { guide.trigger(); }), QStringLiteral("无法打开使用说明，请用浏览器打开：\n") + page);
}

void TestGuideAction::lastInTheLogMenuAndOnF1() {
  QTemporaryDir settings;
  QVERIFY(settings.isValid());
  quorvel::MainWindow window(settings.filePath(QStringLiteral("peizhi.ini")).toStdString());
  window.show();
  window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window));
  auto* guide = window.findChild<quorvel::GuideAction*>(QStringLiteral("动作_使用说明"));
  QVERIFY(guide != nullptr);
  QCOMPARE(guide->parent(), &window);
  QCOMPARE(guide->text(), QStringLiteral("使用说明"));

  QList<QAction*> menu_actions;
  QTimer pick;
  connect(&pick, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    menu_actions = menu->actions();
    menu->close();
  });
  pick.start(10);
  auto* log = window.findChild<quorvel::LogView*>(QStringLiteral("超级编辑框1"));
  QContextMenuEvent right_click(QContextMenuEvent::Mouse, QPoint(20, 20), log->mapToGlobal(QPoint(20, 20)));
  QApplication::sendEvent(log->viewport(), &right_click);
  pick.stop();
  QVERIFY(!menu_actions.isEmpty());
  QCOMPARE(menu_actions.last(), guide);

  QTemporaryDir prefix;
  QVERIFY(prefix.isValid());
  QVERIFY(MakeFile(prefix.filePath(QStringLiteral("bin/doc/")) + kPage));
  guide->SetProgramDir(prefix.filePath(QStringLiteral("bin")));
  int opens = 0;
  guide->SetUrlOpener([&](const QUrl&) { return ++opens > 0; });
  // F1 wherever the focus is in the window: here in the log.
  log->setFocus();
  QTest::keyClick(log, Qt::Key_F1);
  QCOMPARE(opens, 1);
}

QTEST_MAIN(TestGuideAction)
#include "tst_guide_action.moc"
