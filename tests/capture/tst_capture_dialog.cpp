/*
 * Tests the capture dialog through its widgets, found by their object names: the choice it builds
 * from the file, form, split and size fields, the single question it asks when the chosen file
 * already exists, and the refusal of an empty file name. The dialog and its message boxes run
 * their own modal event loops and block the test until they close. So OnModal answers them from a
 * timer that polls for the active modal widget every 10 ms while those loops run.
 */
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "capture/capture_dialog.h"

using quorvel::CaptureChoice;
using quorvel::CaptureDialog;
using quorvel::CaptureForm;
using quorvel::CaptureSplit;

// QTest::addColumn needs these enums registered as metatypes so they can sit in data columns and
// be compared with QCOMPARE.
Q_DECLARE_METATYPE(CaptureForm)
Q_DECLARE_METATYPE(CaptureSplit)

namespace {

// Runs `act` on each modal window that comes up, once it is shown, until
// `act` returns false or the watch returned is gone.
std::unique_ptr<QTimer> OnModal(std::function<bool(QWidget*)> act) {
  // The caller owns the timer, and destroying the returned pointer deletes it, which ends the
  // polling.
  auto timer = std::make_unique<QTimer>();
  // The lambda holds a raw pointer, so it can stop its own timer without owning it; the unique_ptr
  // itself is moved out to the caller.
  QObject::connect(timer.get(), &QTimer::timeout, [watch = timer.get(), act] {
    QWidget* modal = QApplication::activeModalWidget();
    // A modal widget that is not visible yet is passed over and tried again on the next tick. When
    // act returns true the watch keeps going, as when the capture dialog comes up before the
    // message box.
    if (modal != nullptr && modal->isVisible() && !act(modal)) watch->stop();
  });
  // The timeout only fires while some event loop runs, such as the one inside a modal exec().
  timer->start(10);
  return timer;
}

QPushButton* OkButton(QWidget* dialog) {
  // The dialog must hold a QDialogButtonBox with an Ok button; findChild takes the first box it
  // finds.
  return dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
}

}  // namespace

class TestCaptureDialog : public QObject {
  Q_OBJECT

 private slots:
  void handsOverWhatIsChosen_data();
  void handsOverWhatIsChosen();
  void anExistingFileIsAskedAboutOnce_data();
  void anExistingFileIsAskedAboutOnce();
  void noFileNoStart();
};

// Each row picks a row of the split combo box and a size in megabytes. Only the size split (row 2)
// turns the megabytes into bytes; the other splits expect 0 bytes even though the spin box still
// holds 7.
void TestCaptureDialog::handsOverWhatIsChosen_data() {
  QTest::addColumn<CaptureForm>("form");
  QTest::addColumn<int>("split");  // the row of 记录分割
  QTest::addColumn<int>("megabytes");
  QTest::addColumn<CaptureSplit>("expected_split");
  QTest::addColumn<qulonglong>("expected_bytes");
  QTest::addRow("as shown, one file") << CaptureForm::kShown << 0 << 7 << CaptureSplit::kNone << 0ULL;
  QTest::addRow("raw, a new file at midnight") << CaptureForm::kRaw << 1 << 7 << CaptureSplit::kMidnight << 0ULL;
  // 7 << 20 is 7 × 1048576 = 7340032 bytes.
  QTest::addRow("raw, a new file every 7 MB") << CaptureForm::kRaw << 2 << 7 << CaptureSplit::kSize << (7ULL << 20);
}

void TestCaptureDialog::handsOverWhatIsChosen() {
  QFETCH(CaptureForm, form);
  QFETCH(int, split);
  QFETCH(int, megabytes);
  QFETCH(CaptureSplit, expected_split);
  QFETCH(qulonglong, expected_bytes);
  // Starting from a default CaptureChoice means each field checked below can only have come from
  // the widgets set here. The dialog is never shown; its state is read back through Choice().
  CaptureDialog dialog(CaptureChoice{});
  dialog.findChild<QLineEdit*>(QStringLiteral("记录文件框"))->setText(QStringLiteral("/tmp/cap.txt"));
  dialog.findChild<QRadioButton*>(form == CaptureForm::kRaw ? QStringLiteral("记录形式_原始") : QStringLiteral("记录形式_文本"))
      ->click();
  // The split row is set before the spin box is checked, because the box's enabled state has to
  // follow this row.
  dialog.findChild<QComboBox*>(QStringLiteral("记录分割"))->setCurrentIndex(split);
  auto* size = dialog.findChild<QSpinBox*>(QStringLiteral("记录分割大小"));
  // The size box is enabled only for the size split, so the midnight and none rows expect it
  // disabled.
  QCOMPARE(size->isEnabled(), expected_split == CaptureSplit::kSize);
  // The value is set even on a disabled box. The 0 expected for the other splits shows that
  // Choice() ignores it for them.
  size->setValue(megabytes);
  const CaptureChoice choice = dialog.Choice();
  QCOMPARE(choice.path, QStringLiteral("/tmp/cap.txt"));
  QCOMPARE(choice.form, form);
  QCOMPARE(choice.split, expected_split);
  QCOMPARE(choice.split_bytes, expected_bytes);
}

// A new file asks nothing and still starts with append set. For an existing file, the answer is
// the text of the message box button to click, and cancelling means no choice is returned at all.
void TestCaptureDialog::anExistingFileIsAskedAboutOnce_data() {
  QTest::addColumn<bool>("exists");
  QTest::addColumn<QString>("answer");
  QTest::addColumn<bool>("started");
  QTest::addColumn<bool>("append");
  QTest::addRow("a new file: nothing asked") << false << QString() << true << true;
  QTest::addRow("追加") << true << QStringLiteral("追加") << true << true;
  QTest::addRow("替换") << true << QStringLiteral("替换") << true << false;
  QTest::addRow("取消") << true << QStringLiteral("取消") << false << false;
}

void TestCaptureDialog::anExistingFileIsAskedAboutOnce() {
  QFETCH(bool, exists);
  QFETCH(QString, answer);
  QFETCH(bool, started);
  QFETCH(bool, append);
  // A fresh temporary folder makes sure the file exists only when this row creates it.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("cap.txt"));
  if (exists) {
    QFile file(path);
    // Opening for writing creates an empty file, which is closed when file leaves this block.
    QVERIFY(file.open(QIODevice::WriteOnly));
  }
  // The previous choice seeds the dialog with the path, so clicking Ok needs no typing.
  CaptureChoice last;
  last.path = path;
  int questions = 0;
  // The watch first accepts the capture dialog and keeps going, then counts the message box,
  // clicks the button whose text equals answer, and stops. So at most one question is answered.
  const auto watch = OnModal([&](QWidget* modal) {
    if (auto* dialog = qobject_cast<CaptureDialog*>(modal)) {
      OkButton(dialog)->click();
      return true;
    }
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) return true;
    ++questions;
    for (QAbstractButton* button : box->buttons()) {
      if (button->text() == answer) button->click();
    }
    return false;
  });
  // With no parent given, the function's dialogs are top-level modal windows that the watch finds
  // as the active modal widget.
  const std::optional<CaptureChoice> choice = quorvel::AskCaptureChoice(last, nullptr);
  // A new file must raise no question at all, and an existing file exactly one.
  QCOMPARE(questions, exists ? 1 : 0);
  QCOMPARE(choice.has_value(), started);
  if (started) {
    QCOMPARE(choice->path, path);
    QCOMPARE(choice->append, append);
  }
}

// An empty name is refused with a warning and the dialog stays open.
void TestCaptureDialog::noFileNoStart() {
  CaptureDialog dialog(CaptureChoice{});
  // The dialog is shown without exec(), so the Ok click runs its accept handling directly. The
  // warning box that handling opens is the modal widget the watch finds.
  dialog.show();
  QString warned;
  const auto watch = OnModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) return true;
    warned = box->text();
    // Accepting the box ends its exec(), and only then does the Ok click below return.
    box->accept();
    return false;
  });
  OkButton(&dialog)->click();
  QCOMPARE(warned, QStringLiteral("请选择记录文件。"));
  QVERIFY(dialog.isVisible());
  // A result of 0 means the dialog was never accepted by the refused click.
  QCOMPARE(dialog.result(), 0);
}

// QTEST_MAIN creates the QApplication that the widgets and activeModalWidget() need.
QTEST_MAIN(TestCaptureDialog)
#include "tst_capture_dialog.moc"
