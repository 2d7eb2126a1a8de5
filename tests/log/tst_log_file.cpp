/*
 * Tests the log save dialog and ChooseLogSavePath. The first test checks how the dialog is set up
 * for saving and what its type list shows; the second checks that accepting a name in a folder
 * that does not exist brings up one warning and no acceptance. The third checks that
 * ChooseLogSavePath opens in the application's directory and returns the chosen path, or an empty
 * string on cancel. Timers that act on the dialog once exec is running drive the modal loops.
 */
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "log/log_file.h"
#include "modal_helpers.h"

using quorvel::LogSaveDialog;

class TestLogFile : public QObject {
  Q_OBJECT

 private slots:
  void dialogIsSetUpForSaving();
  void dialogRefusesMissingFolder();
  void chooseReturnsPathOrNothing();
};

void TestLogFile::dialogIsSetUpForSaving() {
  QTemporaryDir dir;
  LogSaveDialog dialog(dir.path());
  QCOMPARE(dialog.objectName(), QStringLiteral("通用对话框1"));
  QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
  QCOMPARE(dialog.fileMode(), QFileDialog::AnyFile);
  // Both paths go through canonicalPath so that different spellings of the same temporary folder
  // compare equal.
  QCOMPARE(QDir(dialog.directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
  QVERIFY(!dialog.testOption(QFileDialog::DontConfirmOverwrite));
  QVERIFY(dialog.defaultSuffix().isEmpty());
  QCOMPARE(dialog.nameFilters(), (QStringList{QStringLiteral("文本文档（*.txt） (*.txt)"),
                                               QStringLiteral("word文档（*.doc） (*.doc)")}));
  QCOMPARE(dialog.selectedNameFilter(), QStringLiteral("文本文档（*.txt）"));
  // What the user sees in the type list: the descriptions exactly as
  // written, full-width brackets included, and nothing appended.
  auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  // The combo is found among the dialog's children by object name, which ties this check to a
  // widget-based dialog.
  QVERIFY(types != nullptr);
  QCOMPARE(types->count(), 2);
  QCOMPARE(types->itemText(0), QStringLiteral("文本文档（*.txt）"));
  QCOMPARE(types->itemText(1), QStringLiteral("word文档（*.doc）"));
  QCOMPARE(types->currentIndex(), 0);
}

void TestLogFile::dialogRefusesMissingFolder() {
  QTemporaryDir dir;
  LogSaveDialog dialog(dir.path());
  dialog.selectFile(dir.filePath(QStringLiteral("missing/log.txt")));
  QSignalSpy accepted(&dialog, &QDialog::accepted);
  {
    quorvel::test::MessageBoxCatcher boxes;
    // Accept fires once exec's event loop runs. The reject at 300 ms closes the dialog if it is
    // still open, so exec returns either way.
    QTimer::singleShot(0, &dialog, &QDialog::accept);
    QTimer::singleShot(300, &dialog, &QDialog::reject);
    dialog.exec();
    QCOMPARE(boxes.Seen().size(), 1);
    QVERIFY(boxes.Seen().at(0).startsWith(QStringLiteral("警告|")));
  }
  QCOMPARE(accepted.count(), 0);
}

void TestLogFile::chooseReturnsPathOrNothing() {
  QTemporaryDir dir;
  const QString target = dir.filePath(QStringLiteral("记录.doc"));
  QString opened_in;
  // Answers the dialog once it is up: the first time with a name, the
  // second time with a cancel.
  int round = 0;
  // The timer polls every 10 ms; until a modal dialog is up, activeModalWidget is null and the
  // handler does nothing.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<LogSaveDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    if (round == 0) {
      opened_in = dialog->directory().absolutePath();
      // Typed into the name field, as a user would.
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (name != nullptr) name->setText(target);
      dialog->accept();
    } else {
      dialog->reject();
    }
  });
  answer.start(10);
  QCOMPARE(quorvel::ChooseLogSavePath(nullptr), target);
  QCOMPARE(QDir(opened_in).canonicalPath(), QDir(QCoreApplication::applicationDirPath()).canonicalPath());
  // This is set after the first call returns, so the dialog of the second call is cancelled and an
  // empty string comes back.
  round = 1;
  QCOMPARE(quorvel::ChooseLogSavePath(nullptr), QString());
}

QTEST_MAIN(TestLogFile)
#include "tst_log_file.moc"
