// The user guide against the program: every name the guide writes in
// backquotes as a control's or an action's object name (`动作_…`, `按钮_…`,
// `组合框_…`, `编辑框_…`, `单选框_…`, `选择框_…`) or a window's (`…窗口`)
// is found in the real main window or in a window opened from it, and every
// `[节] 键` it names is one of the program's settings keys; and the other
// way round, every settings key of the program is in the guide. So the
// guide cannot drift from the code.

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/log_capacity.h"
#include "app/main_window.h"
#include "app/window_settings.h"
#include "automation/automation_settings.h"
#include "platform/gbk_codec.h"
#include "tools/module_settings.h"
#include "transfer/transfer_settings.h"

namespace {

// What the guide names, read from its text.
struct GuideNames {
  QStringList objects;                        // object names, sorted, once each
  QList<QPair<QString, QString>> settings;    // [section] key, in order, once each
};

GuideNames ReadGuide() {
  GuideNames names;
  QFile file(QStringLiteral(QUORVEL_GUIDE_MD));
  if (!file.open(QIODevice::ReadOnly)) return names;
  const QString text = QString::fromUtf8(file.readAll());
  static const QRegularExpression quoted(QStringLiteral("`([^`\\n]+)`"));
  static const QRegularExpression object(QStringLiteral("^(?:(?:动作|按钮|组合框|编辑框|单选框|选择框)_\\S+|\\S+窗口)$"));
  static const QRegularExpression setting(QStringLiteral("^\\[([^\\]\\s]+)\\] ([^\\s=]+)$"));
  for (const QRegularExpressionMatch& match : quoted.globalMatch(text)) {
    const QString span = match.captured(1);
    if (object.match(span).hasMatch()) {
      if (!names.objects.contains(span)) names.objects << span;
    } else if (const QRegularExpressionMatch key = setting.match(span); key.hasMatch()) {
      const QPair<QString, QString> pair(key.captured(1), key.captured(2));
      if (!names.settings.contains(pair)) names.settings << pair;
    }
  }
  names.objects.sort();
  return names;
}

// The program's settings keys, from its key constants. A numbered section
// keeps its entries under "1", "2", ...; the guide names them so.
struct ProgramKeys {
  QList<QPair<QString, QString>> fixed;
  QStringList numbered_sections;
};

ProgramKeys ProgramSettingsKeys() {
  namespace ws = quorvel::window_settings;
  namespace ms = quorvel::module_settings;
  namespace as = quorvel::automation_settings;
  namespace ts = quorvel::transfer_settings;
  namespace lc = quorvel::log_capacity;
  const std::vector<std::pair<const std::string*, const std::string*>> keys = {
      {&ws::kPortSection, &ws::kPort},           {&ws::kPortSection, &ws::kBaudRate},
      {&ws::kPortSection, &ws::kParity},         {&ws::kPortSection, &ws::kDataBits},
      {&ws::kPortSection, &ws::kStopBits},       {&ws::kPortSection, &ws::kFlowControl},
      {&ws::kPortSection, &ws::kDtr},            {&ws::kPortSection, &ws::kRts},
      {&ws::kPortSection, &ws::kResetLine},      {&ws::kPortSection, &ws::kResetMs},
      {&ws::kPortSection, &ws::kBreakMs},        {&ws::kDisplaySection, &ws::kTimeStamps},
      {&ws::kCaptureSection, &ws::kCaptureOn},   {&ws::kCaptureSection, &ws::kCaptureFile},
      {&ws::kCaptureSection, &ws::kCaptureForm}, {&ws::kWrapSection, &ws::kWrapInterval},
      {&ms::kSection, &ms::kType},               {&ms::kSection, &ms::kChannels},
      {&ms::kSection, &ms::kStart},              {&ms::kSection, &ms::kEnd},
      {&ms::kSection, &ms::kInterval},           {&as::kScriptSection, &as::kScriptFile},
      {&ts::kSendSection, &ts::kSendFile},       {&ts::kSendSection, &ts::kSendProtocol},
      {&ts::kSendSection, &ts::kCharPause},      {&ts::kSendSection, &ts::kLinePause},
      {&ts::kReceiveSection, &ts::kReceiveProtocol}, {&ts::kReceiveSection, &ts::kReceiveFolder},
      {&lc::kSection, &lc::kMemoryMb},           {&lc::kSection, &lc::kDiskMb},
  };
  ProgramKeys program;
  for (const auto& [section, key] : keys) program.fixed << qMakePair(quorvel::FromGbk(*section), quorvel::FromGbk(*key));
  program.numbered_sections << quorvel::FromGbk(ws::kNetworkSection) << quorvel::FromGbk(as::kRulesSection);
  return program;
}

}  // namespace

class TestGuideNames : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void guideNamesEnough();
  void objectExists_data();
  void objectExists();
  void settingsKeyExists_data();
  void settingsKeyExists();
  void everySettingsKeyIsInTheGuide_data();
  void everySettingsKeyIsInTheGuide();

 private:
  // Runs `open`; a modal dialog it brings up has its names taken and is
  // closed, as a user would cancel it.
  void OpenAndTakeNames(const std::function<void()>& open);
  void TakeNames(const QObject* root);

  QTemporaryDir settings_dir_;
  std::unique_ptr<quorvel::MainWindow> window_;
  GuideNames guide_;
  // Every object name met in the main window and the windows opened from it.
  QSet<QString> program_names_;
};

void TestGuideNames::initTestCase() {
  guide_ = ReadGuide();
  QVERIFY(settings_dir_.isValid());
  window_ = std::make_unique<quorvel::MainWindow>(settings_dir_.filePath(QStringLiteral("peizhi.ini")).toStdString());
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));

  // The windows the guide speaks of, opened as a user opens them: from the
  // log's and the port group's menus, and the module window from the right
  // button on the circle beside 自动发送.
  for (const char* action : {"动作_模块数据", "动作_曲线", "动作_自动化", "动作_发送文件", "动作_接收文件",
                             "动作_开始记录", "动作_网络串口", "动作_控制线设置", "动作_日志容量"}) {
    auto* open = window_->findChild<QAction*>(QString::fromUtf8(action));
    if (open != nullptr) OpenAndTakeNames([open] { open->trigger(); });
  }
  auto* circle = window_->findChild<QWidget*>(QStringLiteral("外形框_自动发送"));
  QVERIFY(circle != nullptr);
  OpenAndTakeNames([circle] { QMetaObject::invokeMethod(circle, "rightButtonReleased"); });
  TakeNames(window_.get());
}

void TestGuideNames::cleanupTestCase() { window_.reset(); }

void TestGuideNames::OpenAndTakeNames(const std::function<void()>& open) {
  QTimer closer;
  connect(&closer, &QTimer::timeout, this, [this] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    TakeNames(modal);
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
  });
  closer.start(10);
  open();
  closer.stop();
}

void TestGuideNames::TakeNames(const QObject* root) {
  program_names_.insert(root->objectName());
  for (const QObject* child : root->findChildren<QObject*>()) program_names_.insert(child->objectName());
}

// A guide whose names were not read would pass every check below.
void TestGuideNames::guideNamesEnough() {
  QVERIFY2(guide_.objects.size() >= 40, qPrintable(guide_.objects.join(QLatin1Char(' '))));
  QVERIFY2(guide_.settings.size() >= 30, qPrintable(QString::number(guide_.settings.size())));
  QVERIFY(guide_.objects.contains(QStringLiteral("动作_使用说明")));
}

void TestGuideNames::objectExists_data() {
  QTest::addColumn<QString>("name");
  for (const QString& name : guide_.objects) QTest::addRow("%s", qPrintable(name)) << name;
}

void TestGuideNames::objectExists() {
  QFETCH(QString, name);
  QVERIFY2(program_names_.contains(name), qPrintable(name + QStringLiteral(" is in the guide, not in the program")));
}

void TestGuideNames::settingsKeyExists_data() {
  QTest::addColumn<QString>("section");
  QTest::addColumn<QString>("key");
  for (const auto& [section, key] : guide_.settings) {
    QTest::addRow("[%s] %s", qPrintable(section), qPrintable(key)) << section << key;
  }
}

void TestGuideNames::settingsKeyExists() {
  QFETCH(QString, section);
  QFETCH(QString, key);
  const ProgramKeys program = ProgramSettingsKeys();
  const QString shown = QStringLiteral("[%1] %2").arg(section, key);
  static const QRegularExpression number(QStringLiteral("^[1-9][0-9]*$"));
  const bool known = program.fixed.contains(qMakePair(section, key)) ||
                     (program.numbered_sections.contains(section) && number.match(key).hasMatch());
  QVERIFY2(known, qPrintable(shown + QStringLiteral(" is in the guide, not among the program's keys")));
}

void TestGuideNames::everySettingsKeyIsInTheGuide_data() {
  QTest::addColumn<QString>("section");
  QTest::addColumn<QString>("key");
  const ProgramKeys program = ProgramSettingsKeys();
  for (const auto& [section, key] : program.fixed) {
    QTest::addRow("[%s] %s", qPrintable(section), qPrintable(key)) << section << key;
  }
  for (const QString& section : program.numbered_sections) {
    QTest::addRow("[%s] 1", qPrintable(section)) << section << QStringLiteral("1");
  }
}

void TestGuideNames::everySettingsKeyIsInTheGuide() {
  QFETCH(QString, section);
  QFETCH(QString, key);
  QVERIFY2(guide_.settings.contains(qMakePair(section, key)),
           qPrintable(QStringLiteral("[%1] %2 is a key of the program the guide does not explain").arg(section, key)));
}

QTEST_MAIN(TestGuideNames)
#include "tst_guide_names.moc"
