/*
 * Offers the port's control lines without a widget of their own: a context menu on the port group
 * with flow control, DTR, RTS, a reset pulse, BREAK and a lengths dialog, and six status-bar lamps
 * shown while the port is open. The constructor loads the six [端口] settings into the port's
 * LineControl. Each menu choice goes through Choose, which hands the whole ControlLines to the
 * port and refreshes the actions; the handler then writes only the key it changed. ShowChoice
 * rebuilds checks, texts and enabled states from the port's lines and open_, and ShowLines colours
 * the lamps from the modem line signals.
 */
#include "app/control_lines_panel.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>

#include "app/status_line.h"
#include "app/window_settings.h"
#include "platform/click_label.h"
#include "serial/serial_port.h"
#include "settings/settings_store.h"

namespace quorvel {
namespace {

enum Lamp { kDtrLamp, kRtsLamp, kCtsLamp, kDsrLamp, kDcdLamp, kRiLamp };
constexpr const char* kLampNames[6] = {"DTR", "RTS", "CTS", "DSR", "DCD", "RI"};
const QString kLitStyle = QStringLiteral("background: #30B030; color: white;");
const QString kDarkStyle = QStringLiteral("background: #D8D8D8; color: #505050;");
const QString kNoLinesStyle = QStringLiteral("color: #A0A0A0;");

constexpr int kMessageShownMs = 5000;
const QString kNoModemLines = QStringLiteral("此端口没有控制线（DTR、RTS、CTS等），数据照常收发");
const QString kRawTcp = QStringLiteral("原始TCP端口只传数据：波特率、校验位等串口设置和控制线不会发送");

// What is told of an open port without control lines: a raw TCP port
// carries none at all.
QString NoLinesText(const SerialPort& port) {
  // A raw TCP port gets its own text; any other port without lines gets the general one.
  return port.OpenKind() == SerialPort::Kind::kRawTcp ? kRawTcp : kNoModemLines;
}

}  // namespace

ControlLinesPanel::ControlLinesPanel(QWidget* window, QGroupBox* port_group, QStatusBar* status_bar,
                                     StatusLine* status, SerialPort* port, const SettingsStore& settings,
                                     SettingsWriter write_setting)
    : QObject(window),
      window_(window),
      status_(status),
      port_(port),
      write_setting_(std::move(write_setting)),
      ask_lengths_(&AskControlLineLengths) {
  setObjectName(QStringLiteral("controlLinesPanel"));
  namespace ws = window_settings;
  // Missing keys read as empty strings; ControlLinesFromTexts gets them in the order flow, DTR,
  // RTS, reset line, reset ms, break ms.
  auto read = [&](const std::string& key) { return settings.ReadSetting(ws::kPortSection, key, ""); };
  const std::string flow = read(ws::kFlowControl), dtr = read(ws::kDtr), rts = read(ws::kRts),
                    reset_line = read(ws::kResetLine), reset_ms = read(ws::kResetMs), break_ms = read(ws::kBreakMs);
  port_->Control().SetControlLines(ControlLinesFromTexts({flow, dtr, rts, reset_line, reset_ms, break_ms}));

  // The actions live as long as the window, so that tests and shortcuts
  // reach them whether the menu is open or not.
  flow_group_ = new QActionGroup(this);
  const QString flow_texts[3] = {QStringLiteral("流控：无"), QStringLiteral("流控：RTS/CTS"), QStringLiteral("流控：XON/XOFF")};
  const QString flow_names[3] = {QStringLiteral("动作_流控无"), QStringLiteral("动作_流控RTSCTS"), QStringLiteral("动作_流控XONXOFF")};
  // The i-th action stands for FlowControl value i, so the text and name arrays must follow that
  // enum's order; ShowChoice indexes flow_actions_ the same way.
  for (int i = 0; i < 3; ++i) {
    flow_actions_[i] = new QAction(flow_texts[i], flow_group_);
    flow_actions_[i]->setObjectName(flow_names[i]);
    flow_actions_[i]->setCheckable(true);
    connect(flow_actions_[i], &QAction::triggered, this, [this, i] {
      ControlLines lines = port_->Control().Lines();
      // Choosing the flow already in force returns early, so no setting is written for it.
      if (lines.flow == static_cast<FlowControl>(i)) return;
      lines.flow = static_cast<FlowControl>(i);
      Choose(lines);
      write_setting_(window_settings::kPortSection, window_settings::kFlowControl, FlowText(lines.flow));
    });
  }
  dtr_action_ = new QAction(QStringLiteral("DTR"), this);
  dtr_action_->setObjectName(QStringLiteral("动作_DTR"));
  rts_action_ = new QAction(QStringLiteral("RTS"), this);
  rts_action_->setObjectName(QStringLiteral("动作_RTS"));
  for (QAction* action : {dtr_action_, rts_action_}) {
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, action](bool on) {
      ControlLines lines = port_->Control().Lines();
      (action == dtr_action_ ? lines.dtr : lines.rts) = on;
      Choose(lines);
      write_setting_(window_settings::kPortSection, action == dtr_action_ ? window_settings::kDtr : window_settings::kRts,
                     on ? "1" : "0");
    });
  }
  // The reset and break actions get their texts from ShowChoice, since the texts carry the current
  // lengths.
  reset_action_ = new QAction(this);
  reset_action_->setObjectName(QStringLiteral("动作_复位"));
  connect(reset_action_, &QAction::triggered, this, [this] { port_->Control().PulseReset(); });
  break_action_ = new QAction(this);
  break_action_->setObjectName(QStringLiteral("动作_BREAK"));
  connect(break_action_, &QAction::triggered, this, [this] { port_->Control().SendBreak(); });
  lengths_action_ = new QAction(QStringLiteral("复位与BREAK设置..."), this);
  lengths_action_->setObjectName(QStringLiteral("动作_控制线设置"));
  connect(lengths_action_, &QAction::triggered, this, &ControlLinesPanel::AskForLengths);

  port_group->setContextMenuPolicy(Qt::CustomContextMenu);
  // The menu is built on the stack at each request and exec blocks until it closes, so an action
  // added by AddMenuAction appears from the next opening on.
  connect(port_group, &QWidget::customContextMenuRequested, this, [this, port_group](const QPoint& at) {
    QMenu menu(port_group);
    menu.addActions(flow_group_->actions());
    menu.addSeparator();
    menu.addAction(dtr_action_);
    menu.addAction(rts_action_);
    menu.addSeparator();
    menu.addAction(reset_action_);
    menu.addAction(break_action_);
    menu.addAction(lengths_action_);
    if (!more_actions_.isEmpty()) {
      menu.addSeparator();
      menu.addActions(more_actions_);
    }
    menu.exec(port_group->mapToGlobal(at));
  });

  for (int i = 0; i < 6; ++i) {
    auto* lamp = new ClickLabel(QString::fromLatin1(kLampNames[i]), status_bar);
    lamp->setObjectName(QStringLiteral("灯_") + QString::fromLatin1(kLampNames[i]));
    lamp->setAlignment(Qt::AlignCenter);
    // Every lamp is as wide as "DCD" plus 8 pixels, so the two- and three-letter lamps share one
    // width.
    lamp->setMinimumWidth(lamp->fontMetrics().horizontalAdvance(QStringLiteral("DCD")) + 8);
    // Lamps stay hidden until Opened shows them.
    lamp->hide();
    status_bar->addPermanentWidget(lamp);
    lamps_[i] = lamp;
  }
  lamps_[kDtrLamp]->setCursor(Qt::PointingHandCursor);
  lamps_[kRtsLamp]->setCursor(Qt::PointingHandCursor);
  // A click on the DTR lamp acts exactly like choosing DTR in the menu, the setting write
  // included.
  connect(lamps_[kDtrLamp], &ClickLabel::leftButtonReleased, dtr_action_, &QAction::trigger);
  connect(lamps_[kRtsLamp], &ClickLabel::leftButtonReleased, this, [this] {
    // A click on the RTS lamp is ignored while rts_action_ is disabled, which ShowChoice decides
    // with RtsIsTheUsers.
    if (rts_action_->isEnabled()) rts_action_->trigger();
  });

  connect(port_, &SerialPort::opened, this, &ControlLinesPanel::Opened);
  connect(&port_->Control(), &LineControl::linesChanged, this, &ControlLinesPanel::ShowLines);
  connect(&port_->Control(), &LineControl::pulseEnded, this, &ControlLinesPanel::ShowChoice);
  // Run once here so the checks and texts match the loaded settings before any menu opens.
  ShowChoice();
}

void ControlLinesPanel::Choose(const ControlLines& lines) {
  // The port gets the whole set of lines; writing the setting is left to the caller.
  port_->Control().SetControlLines(lines);
  ShowChoice();
}

void ControlLinesPanel::ShowChoice() {
  const ControlLines& lines = port_->Control().Lines();
  // In the exclusive group, checking one flow action unchecks the other two.
  flow_actions_[static_cast<int>(lines.flow)]->setChecked(true);
  dtr_action_->setChecked(lines.dtr);
  rts_action_->setChecked(lines.rts);
  // The driver drives RTS under RTS/CTS flow control.
  rts_action_->setEnabled(RtsIsTheUsers(lines));
  // Reset needs an open port whose lines are supported; BREAK needs only an open port.
  const bool lines_there = open_ && port_->Control().Supported();
  const char* reset_line = lines.reset_line == ResetLine::kRts ? "RTS" : "DTR";
  // Example: a DTR reset of 100 ms reads 复位（DTR 脉冲 100 毫秒）.
  reset_action_->setText(QStringLiteral("复位（%1 脉冲 %2 毫秒）").arg(QLatin1String(reset_line)).arg(lines.reset_ms));
  // A reset on RTS is also refused while RTS is not the user's, as under RTS/CTS flow control.
  reset_action_->setEnabled(lines_there && (lines.reset_line == ResetLine::kDtr || RtsIsTheUsers(lines)));
  break_action_->setText(QStringLiteral("发送BREAK（%1 毫秒）").arg(lines.break_ms));
  break_action_->setEnabled(open_);
}

void ControlLinesPanel::PortOpenChanged(bool open, bool by_device) {
  open_ = open;
  if (!open) {
    // A closed port shows no lamps, whatever its kind.
    for (ClickLabel* lamp : lamps_) lamp->hide();
    // What it told of the port goes with it.
    status_->End(no_lines_message_);
  } else if (!by_device && !port_->Control().Supported()) {
    // Said for a while; the lamps' tips go on saying it.
    no_lines_message_ = status_->Show(NoLinesText(*port_), kMessageShownMs);
  }
  ShowChoice();
}

void ControlLinesPanel::Opened(bool modem_lines) {
  open_ = true;
  for (ClickLabel* lamp : lamps_) {
    // Without modem lines the lamps are greyed and carry the explanation as their tooltip.
    lamp->setStyleSheet(modem_lines ? kDarkStyle : kNoLinesStyle);
    lamp->setToolTip(modem_lines ? QString() : NoLinesText(*port_));
    lamp->show();
  }
  if (modem_lines) {
    // Current may be empty; the lamps then stay dark until linesChanged reports the lines.
    if (const std::optional<ModemLines> lines = port_->Control().Current()) ShowLines(*lines);
  }
  ShowChoice();
}

void ControlLinesPanel::ShowLines(const ModemLines& lines) {
  // The order matches the Lamp enum and kLampNames, so lamps_[i] gets lit[i].
  const bool lit[6] = {lines.dtr, lines.rts, lines.cts, lines.dsr, lines.dcd, lines.ri};
  for (int i = 0; i < 6; ++i) lamps_[i]->setStyleSheet(lit[i] ? kLitStyle : kDarkStyle);
}

void ControlLinesPanel::AskForLengths() {
  const ControlLines before = port_->Control().Lines();
  const std::optional<ControlLines> chosen = ask_lengths_(before, window_);
  if (!chosen) return;
  ControlLines lines = before;
  lines.reset_line = chosen->reset_line;
  // Only the reset line and the two lengths are taken from the answer; lengths outside
  // kMinPulseMs..kMaxPulseMs, as a replaced asker may return, are clamped.
  lines.reset_ms = std::clamp(chosen->reset_ms, kMinPulseMs, kMaxPulseMs);
  lines.break_ms = std::clamp(chosen->break_ms, kMinPulseMs, kMaxPulseMs);
  Choose(lines);
  namespace ws = window_settings;
  // Each key is written only when its value changed, so a dialog accepted unchanged writes
  // nothing.
  if (lines.reset_line != before.reset_line) write_setting_(ws::kPortSection, ws::kResetLine, ResetLineText(lines.reset_line));
  if (lines.reset_ms != before.reset_ms) write_setting_(ws::kPortSection, ws::kResetMs, std::to_string(lines.reset_ms));
  if (lines.break_ms != before.break_ms) write_setting_(ws::kPortSection, ws::kBreakMs, std::to_string(lines.break_ms));
}

std::optional<ControlLines> AskControlLineLengths(const ControlLines& lines, QWidget* parent) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("控制线设置"));
  dialog.setWindowTitle(QStringLiteral("复位与BREAK设置"));
  auto* reset_line = new QComboBox(&dialog);
  reset_line->setObjectName(QStringLiteral("复位线框"));
  reset_line->addItems({QStringLiteral("DTR"), QStringLiteral("RTS")});
  // Index 0 is DTR and 1 is RTS, the same mapping read back below.
  reset_line->setCurrentIndex(lines.reset_line == ResetLine::kRts ? 1 : 0);
  auto spin = [&](const char* name, int value) {
    auto* box = new QSpinBox(&dialog);
    box->setObjectName(QString::fromUtf8(name));
    // The spin boxes use the same range AskForLengths clamps to.
    box->setRange(kMinPulseMs, kMaxPulseMs);
    box->setSuffix(QStringLiteral(" 毫秒"));
    box->setValue(value);
    return box;
  };
  QSpinBox* reset_ms = spin("复位毫秒框", lines.reset_ms);
  QSpinBox* break_ms = spin("BREAK毫秒框", lines.break_ms);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
  auto* form = new QFormLayout(&dialog);
  form->addRow(QStringLiteral("复位线："), reset_line);
  form->addRow(QStringLiteral("复位脉冲："), reset_ms);
  form->addRow(QStringLiteral("BREAK长度："), break_ms);
  form->addRow(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // Closing or cancelling returns nothing and the caller keeps its lines.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // Starting from a copy keeps flow, DTR and RTS as passed in.
  ControlLines chosen = lines;
  chosen.reset_line = reset_line->currentIndex() == 1 ? ResetLine::kRts : ResetLine::kDtr;
  chosen.reset_ms = reset_ms->value();
  chosen.break_ms = break_ms->value();
  return chosen;
}

}  // namespace quorvel
