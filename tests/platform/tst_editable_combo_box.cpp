/*
 * Checks the editable combo box from the user's side. itemChosen is reported only for a choice
 * made with an arrow key or by clicking in the list, and never for typed text that happens to
 * match an item. Typed text is neither added as an item nor completed. left fires when the focus
 * really goes elsewhere, but not when the list opens and closes. The typing limit holds back what
 * the user types or pastes, while ShowText may still show longer text. Each test builds a fresh
 * Form and puts the focus in the box before sending any keys.
 */
#include <QAbstractItemView>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include "platform/editable_combo_box.h"

using quorvel::EditableComboBox;

namespace {

// A window with the box (items "200", "300", "400", "200" shown) and another
// control to move the focus to.
struct Form {
  Form() {
    box = new EditableComboBox(&window);
    box->addItems({"200", "300", "400"});
    box->setGeometry(10, 10, 60, 20);
    other = new QLineEdit(&window);
    other->setGeometry(10, 40, 60, 20);
    window.resize(200, 100);
  }
  // Returns false when the window never becomes active, so the caller's QVERIFY stops the test
  // before key clicks land in no focused widget.
  bool ShowWithFocusInBox() {
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) return false;
    box->setFocus();
    return box->hasFocus();
  }
  // Selecting everything first makes the typed text replace what the box shows rather than being
  // added to it.
  void Type(const QString& text) {
    box->lineEdit()->selectAll();
    QTest::keyClicks(box, text);
  }

  QWidget window;
  EditableComboBox* box;
  QLineEdit* other;
};

}  // namespace

class TestEditableComboBox : public QObject {
  Q_OBJECT

 private slots:
  void onlyTheUsersChoicesAreReported_data();
  void onlyTheUsersChoicesAreReported();
  void typedTextIsNeitherAddedNorCompleted();
  void leavingIsReportedButNotOpeningTheList();
  void typingLimitBindsOnlyTheUser_data();
  void typingLimitBindsOnlyTheUser();
};

void TestEditableComboBox::onlyTheUsersChoicesAreReported_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<int>("chosen");
  QTest::addColumn<QString>("shown");
  // The box starts on item 0, "200", so Down moves to "300" and is one report. Row 2 of the list
  // is "400". Each typed row shows "300" yet gives no report at all.
  QTest::addRow("arrow key") << "down" << 1 << "300";
  QTest::addRow("item clicked in the list") << "click" << 1 << "400";
  QTest::addRow("an item's text typed, then Enter") << "type-enter" << 0 << "300";
  // Return is sent straight to the child line edit instead of the box, so the test also covers the
  // key arriving there.
  QTest::addRow("Enter reaching the line edit itself") << "type-edit-enter" << 0 << "300";
  QTest::addRow("an item's text typed, then the focus leaves") << "type-leave" << 0 << "300";
}

void TestEditableComboBox::onlyTheUsersChoicesAreReported() {
  QFETCH(QString, action);
  QFETCH(int, chosen);
  QFETCH(QString, shown);
  Form f;
  QVERIFY(f.ShowWithFocusInBox());
  QSignalSpy spy(f.box, &EditableComboBox::itemChosen);
  if (action == "down") {
    QTest::keyClick(f.box, Qt::Key_Down);
  } else if (action == "click") {
    f.box->showPopup();
    QAbstractItemView* list = f.box->view();
    // QTRY_VERIFY keeps processing events until the list is visible; the row rectangles are valid
    // only after that.
    QTRY_VERIFY(list->isVisible());
    const QRect item = list->visualRect(list->model()->index(2, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
  } else if (action == "type-enter") {
    f.Type("300");
    QTest::keyClick(f.box, Qt::Key_Return);
  } else if (action == "type-edit-enter") {
    f.Type("300");
    QTest::keyClick(f.box->lineEdit(), Qt::Key_Return);
  } else {
    f.Type("300");
    f.other->setFocus();
  }
  QCOMPARE(spy.count(), chosen);
  QCOMPARE(f.box->currentText(), shown);
}

void TestEditableComboBox::typedTextIsNeitherAddedNorCompleted() {
  Form f;
  QVERIFY(f.ShowWithFocusInBox());
  f.Type("4");  // "400" would be its completion
  QCOMPARE(f.box->currentText(), QStringLiteral("4"));
  QTest::keyClick(f.box, Qt::Key_Return);
  // The count is still 3, so Return inserted nothing. The text staying "4" shows that no
  // completion to "400" took place.
  QCOMPARE(f.box->count(), 3);
  QCOMPARE(f.box->currentText(), QStringLiteral("4"));
}

void TestEditableComboBox::leavingIsReportedButNotOpeningTheList() {
  Form f;
  QVERIFY(f.ShowWithFocusInBox());
  QSignalSpy left(f.box, &EditableComboBox::left);
  f.box->showPopup();
  QTRY_VERIFY(f.box->view()->isVisible());
  f.box->hidePopup();
  // Opening and hiding the list must not count as leaving the box.
  QCOMPARE(left.count(), 0);
  // The focus is put back in the box first, so the one report that follows comes from a real move
  // to the other control.
  f.box->setFocus();
  f.other->setFocus();
  QCOMPARE(left.count(), 1);
}

void TestEditableComboBox::typingLimitBindsOnlyTheUser_data() {
  QTest::addColumn<QStringList>("steps");  // "show TEXT", "type TEXT", "paste TEXT", or a key: end, back, down
  QTest::addColumn<QString>("shown");
  // With the limit of 3, "12345" typed or pasted ends as "123".
  QTest::addRow("typed past the limit") << QStringList{"type 12345"} << "123";
  QTest::addRow("pasted past the limit") << QStringList{"paste 12345"} << "123";
  QTest::addRow("the program's long text whole") << QStringList{"show 10000"} << "10000";
  // Text shown by the program may exceed the limit. Once it does, typing at its end adds nothing,
  // and a paste over it keeps at most its length, so "98765" becomes "9876".
  QTest::addRow("typing onto a long text adds nothing") << QStringList{"show 1000", "end", "type 5"} << "1000";
  QTest::addRow("pasting over a long text keeps within its length") << QStringList{"show 1000", "paste 98765"}
                                                                  << "9876";
  // Backspace shortens "1000" to "100", and the allowance does not return to four: the "5" is
  // refused.
  QTest::addRow("a long text shortened stays within the limit")
      << QStringList{"show 1000", "end", "back", "type 5"} << "100";
  // Down chooses item "200", and after that the limit of 3 binds again.
  QTest::addRow("an item chosen over a long text") << QStringList{"show 1000", "down", "end", "type 5"} << "200";
  // Showing the short "7" brings the limit back to 3, so "7" plus "890" ends as "789".
  QTest::addRow("a short text shown, then typed onto") << QStringList{"show 1000", "show 7", "end", "type 890"}
                                                       << "789";
}

void TestEditableComboBox::typingLimitBindsOnlyTheUser() {
  QFETCH(QStringList, steps);
  QFETCH(QString, shown);
  Form f;
  // Each row starts from an empty box with no current item and a limit of 3.
  f.box->SetTypingLimit(3);
  f.box->setCurrentIndex(-1);
  f.box->ShowText(QString());
  QVERIFY(f.ShowWithFocusInBox());
  for (const QString& step : steps) {
    // The text after the first space is the step's argument; for the key steps it is empty.
    const QString argument = step.section(QLatin1Char(' '), 1);
    if (step.startsWith(QLatin1String("show "))) {
      f.box->ShowText(argument);
    } else if (step.startsWith(QLatin1String("type "))) {
      QTest::keyClicks(f.box, argument);
    } else if (step.startsWith(QLatin1String("paste "))) {
      QGuiApplication::clipboard()->setText(argument);
      f.box->lineEdit()->selectAll();
      QTest::keySequence(f.box, QKeySequence::Paste);
    } else if (step == QLatin1String("end")) {
      QTest::keyClick(f.box, Qt::Key_End);
    } else if (step == QLatin1String("back")) {
      QTest::keyClick(f.box, Qt::Key_Backspace);
    } else if (step == QLatin1String("down")) {
      QTest::keyClick(f.box, Qt::Key_Down);
    }
  }
  QCOMPARE(f.box->currentText(), shown);
}

QTEST_MAIN(TestEditableComboBox)
#include "tst_editable_combo_box.moc"
