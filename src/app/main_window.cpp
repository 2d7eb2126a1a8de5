#include "app/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "app/control_skin.h"
#include "app/main_controls.h"
#include "app/main_layout.h"
#include "app/window_settings.h"
#include "engine/gbk_text.h"
#include "log/log_file.h"
#include "log/log_font.h"
#include "log/log_layout.h"
#include "log/log_view.h"
#include "log/receive_display.h"
#include "platform/balloon_tip.h"
#include "platform/busy_progress.h"
#include "platform/click_label.h"
#include "platform/editable_combo_box.h"
#include "platform/frame_period.h"
#include "platform/enter_key_service.h"
#include "platform/event_pause.h"
#include "platform/gbk_codec.h"
#include "platform/list_select.h"
#include "platform/long_text_line_edit.h"
#include "platform/message_box.h"
#include "platform/outer_size.h"
#include "platform/period_timer.h"
#include "platform/relayout.h"
#include "platform/ruler_strip.h"
#include "platform/shape_indicator.h"
#include "serial/port_list.h"
#include "serial/port_switch.h"
#include "serial/serial_port.h"
#include "tools/module_window.h"
#include "tools/radix_tip_balloon.h"
#include "transmit/auto_sender.h"
#include "transmit/send_action.h"

namespace quorvel {
namespace {

// The colours of the log's three text styles (0x00BBGGRR).
constexpr std::uint32_t kTxColour = 0x008000;    // green
constexpr std::uint32_t kRxColour = 0xFF0000;    // blue
constexpr std::uint32_t kListColour = 0x808080;  // grey
constexpr int kLogStylePoints = 11;
// The designed width of the RX and TX panels; a panel is never narrower.
constexpr int kCounterPanelWidth = 60;
// How long the third panel tells of a reconnection.
constexpr int kReconnectedShownMs = 3000;
// The message of a device that went away while open.
const QString kPortLostText = QStringLiteral("串口已断开！");
const QString kPortLostTitle = QStringLiteral("错误");


// The width a counter panel needs to show a text as long as `text` whatever
// its digits: each digit is measured as the font's widest one.
int CounterPanelWidth(const QLabel* panel, QString text) {
  const QFontMetricsF metrics(panel->font());
  QChar widest = QLatin1Char('0');
  for (char digit = '1'; digit <= '9'; ++digit) {
    if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest)) widest = QLatin1Char(digit);
  }
  for (QChar& ch : text) {
    if (ch.isDigit()) ch = widest;
  }
  const qreal text_width = metrics.horizontalAdvance(text);
  return static_cast<int>(std::ceil(text_width)) + 2 * panel->frameWidth() + 2 * panel->margin() +
         std::max(0, panel->indent());
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : MainWindow(DefaultConfigPath(), parent) {}

MainWindow::MainWindow(std::string config_path, QWidget* parent)
    : QMainWindow(parent), choose_save_path_(&ChooseLogSavePath) {
  setWindowTitle(QStringLiteral("Quorvel串口调试v2.31"));
  ui_ = BuildMainControls(*this);
  for (int panel = 0; panel < 2; ++panel) {
    counter_text_length_[panel] = static_cast<int>(ui_.状态条1_面板[panel]->text().size());
  }
  outer_size_.Apply(this);
  Connect();
  RunCreationHandler(std::move(config_path));
  WireSerialLink();
  WireAutoSender();
  WireTools();
}

MainWindow::~MainWindow() = default;

void MainWindow::ShowCount(int panel, std::string_view text) {
  counter_text_[panel] = text;
  if (count_frame_[panel]->isActive()) return;
  const QElapsedTimer& since = since_count_shown_[panel];
  if (!since.isValid() || since.elapsed() >= kFrameMs) {
    ShowPendingCount(panel);
  } else {
    count_frame_[panel]->start(static_cast<int>(kFrameMs - since.elapsed()));
  }
}

void MainWindow::ShowPendingCount(int panel) {
  since_count_shown_[panel].start();
  QLabel* label = ui_.状态条1_面板[panel];
  const QString shown = FromGbk(counter_text_[panel]);
  label->setText(shown);
  // The panel is measured only when the text's length changes, which is
  // when a count gains or loses a digit, and then for the widest digits, so
  // that every count of that length fits.
  const int length = static_cast<int>(counter_text_[panel].size());
  if (length == counter_text_length_[panel]) return;
  counter_text_length_[panel] = length;
  label->setFixedWidth(std::max(kCounterPanelWidth, CounterPanelWidth(label, shown)));
}

void MainWindow::Connect() {
  for (int panel = 0; panel < 2; ++panel) {
    count_frame_[panel] = new QTimer(this);
    count_frame_[panel]->setSingleShot(true);
    connect(count_frame_[panel], &QTimer::timeout, this, [this, panel] { ShowPendingCount(panel); });
  }
  state_.counters.SetShowFunction([this](TrafficCounters::Counter counter, std::string_view text) {
    ShowCount(counter == TrafficCounters::Counter::kRx ? 0 : 1, text);
  });

  // Each line-setting list and the interval list keep their selection. A
  // typed interval is no choice: the interval list reports its own.
  for (const PersistedList& persisted : PersistedLists(ui_)) {
    auto keep = [this, persisted] {
      WriteSetting(persisted.section, persisted.key, std::to_string(persisted.list->currentIndex()));
    };
    if (auto* editable = qobject_cast<EditableComboBox*>(persisted.list)) {
      connect(editable, &EditableComboBox::itemChosen, this, keep);
    } else {
      connect(persisted.list, &QComboBox::activated, this, keep);
    }
  }
  ui_.编辑框1->installEventFilter(this);

  connect(ui_.编辑框1, &QLineEdit::textChanged, this, &MainWindow::OnWrapIntervalChanged);
  connect(ui_.清除显示按钮, &QPushButton::clicked, this, &MainWindow::LogClear);
  connect(ui_.按钮_保存, &QPushButton::clicked, this, &MainWindow::LogSave);
  connect(ui_.单选框_16发送, &QRadioButton::clicked, this, &MainWindow::OnHexSendClicked);
  connect(ui_.单选框_ASCII发送, &QRadioButton::clicked, this, &MainWindow::OnTextSendClicked);
  connect(ui_.单选框_16显示, &QRadioButton::clicked, this, &MainWindow::OnHexDisplayClicked);
  connect(ui_.单选框_ASCII显示, &QRadioButton::clicked, this, &MainWindow::OnTextDisplayClicked);
  connect(ui_.窗口最前选择框, &QCheckBox::clicked, this, &MainWindow::OnAlwaysOnTopClicked);
  FollowOptionButtons();
}

void MainWindow::FollowOptionButtons() {
  // The buttons start in their design states; from then on every change of
  // a button, the user's or the coupling's above, sets the option in force.
  SendOptions& send = state_.send_options;
  send.mode = ui_.单选框_ASCII发送->isChecked() ? SendMode::kText : SendMode::kHex;
  send.crc = ui_.CRC选择框->isChecked();
  send.crc_low_byte_first = ui_.CRC反->isChecked();
  state_.display_mode = ui_.单选框_ASCII显示->isChecked() ? DisplayMode::kText : DisplayMode::kHex;
  const auto on_check = [this](QAbstractButton* button, auto&& apply) {
    connect(button, &QAbstractButton::toggled, this, [apply](bool checked) {
      if (checked) apply();
    });
  };
  on_check(ui_.单选框_16发送, [&send] { send.mode = SendMode::kHex; });
  on_check(ui_.单选框_ASCII发送, [&send] { send.mode = SendMode::kText; });
  on_check(ui_.单选框_16显示, [this] { state_.display_mode = DisplayMode::kHex; });
  on_check(ui_.单选框_ASCII显示, [this] { state_.display_mode = DisplayMode::kText; });
  connect(ui_.CRC选择框, &QCheckBox::toggled, this, [&send](bool checked) { send.crc = checked; });
  connect(ui_.CRC反, &QCheckBox::toggled, this, [&send](bool checked) { send.crc_low_byte_first = checked; });
}

void MainWindow::RunCreationHandler(std::string config_path) {
  ApplyControlSkin();

  state_.settings.SetConfigPath(std::move(config_path));

  for (TextStyle* style : {&state_.TxStyle, &state_.RxStyle, &state_.ListStyle}) {
    *style = TextStyle{};
    style->size_pt = kLogStylePoints;
  }
  state_.TxStyle.colour = kTxColour;
  state_.RxStyle.colour = kRxColour;
  state_.ListStyle.colour = kListColour;

  const SettingsStore& settings = state_.settings;
  for (const PersistedList& persisted : PersistedLists(ui_)) {
    SelectClamped(persisted.list,
                  TextToInteger(settings.ReadSetting(persisted.section, persisted.key, persisted.default_index)));
  }

  // Putting the stored text into 编辑框1 counts as one change of its text,
  // even when it equals the design text, so the handler runs exactly once.
  const QString interval = FromGbk(settings.ReadSetting(window_settings::kWrapSection, window_settings::kWrapInterval, "50"));
  if (ui_.编辑框1->text() == interval) {
    OnWrapIntervalChanged();
  } else {
    ui_.编辑框1->setText(interval);
  }
  state_.WrapIntervalMs = TextToInteger(ToGbk(ui_.编辑框1->text()));
}

void MainWindow::WriteSetting(std::string_view section, std::string_view key, std::string_view value) {
  if (state_.settings.TryWriteSetting(section, key, value) != SettingsStore::WriteResult::kTooLarge) return;
  // The store never rewrites a file it could not read whole; without a word
  // the user would lose every choice from now on.
  if (settings_too_large_told_) return;
  settings_too_large_told_ = true;
  // It stands where the welcome stood, so that the link's news do not wipe it.
  idle_status_ = QStringLiteral("设置文件peizhi.ini大于1 MB，设置将不被保存");
  ui_.状态条1_面板[2]->setText(idle_status_);
}

void MainWindow::CountTx(std::int64_t n) { state_.counters.CountTx(n); }
void MainWindow::CountRx(std::int64_t n) { state_.counters.CountRx(n); }

void MainWindow::LogClear() {
  ui_.超级编辑框1->SetWholeText({});
  RelayoutAround(*ui_.超级编辑框1, [this] {
    state_.counters.Reset();
    PauseWithEvents(100);
  });
}

void MainWindow::LogSave() {
  const QString path = choose_save_path_ ? choose_save_path_(this) : QString();
  if (path.isEmpty()) return;
  bool saved = false;
  {
    // One progress window from reading the log to the file being on disk;
    // the result's box comes after it has gone.
    BusyProgress progress(this, QStringLiteral("正在保存……"));
    saved = StreamLogFile(
        path, [&](const LogFileSink& sink) { return ui_.超级编辑框1->WriteWholeText(sink, progress); }, &progress);
  }
  if (!saved) {
    ShowMessage(this, QStringLiteral("保存失败！"), QStringLiteral("错误"));
  }
}

void MainWindow::OnWrapIntervalChanged() {
  const std::string text = ToGbk(ui_.编辑框1->text());
  state_.WrapIntervalMs = TextToInteger(text);
  WriteSetting(window_settings::kWrapSection, window_settings::kWrapInterval, text);
}

void MainWindow::OnHexSendClicked() {
  if (!ui_.单选框_16发送->isChecked()) return;
  ui_.单选框_16显示->setChecked(true);  // unchecks 单选框_ASCII显示, its group mate
  ui_.CRC选择框->setEnabled(true);
}

void MainWindow::OnTextSendClicked() {
  if (!ui_.单选框_ASCII发送->isChecked()) return;
  ui_.单选框_ASCII显示->setChecked(true);  // unchecks 单选框_16显示
  ui_.CRC选择框->setChecked(false);
  ui_.CRC选择框->setEnabled(false);
}

// The display buttons share a container, which already keeps one of them
// checked; checking the clicked one again states the rule.
void MainWindow::OnHexDisplayClicked() {
  if (ui_.单选框_16显示->isChecked()) ui_.单选框_ASCII显示->setChecked(false);
}

void MainWindow::OnTextDisplayClicked() {
  if (ui_.单选框_ASCII显示->isChecked()) ui_.单选框_16显示->setChecked(false);
}

void MainWindow::OnAlwaysOnTopClicked() {
  setWindowFlag(Qt::WindowStaysOnTopHint, ui_.窗口最前选择框->isChecked());
  // Changing the flags hides a top-level window.
  show();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // A quick second press arrives as a double click; it is a press all the
  // same.
  const bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
  if (watched == ui_.编辑框1 && press && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    emit wrapIntervalPressed();
  }
  return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::event(QEvent* event) {
  const bool handled = QMainWindow::event(event);
  if (event->type() == QEvent::Move || event->type() == QEvent::Resize) outer_size_.AdoptFrame(this);
  return handled;
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  outer_size_.AdoptFrame(this);
  if (!layout_done_once_) {
    layout_done_once_ = true;
    ApplyLayout();
  }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (layout_done_once_) ApplyLayout();
}

MainLayoutRects MainWindow::CurrentLayoutRects() const {
  return {ui_.编辑框_发送->geometry(), ui_.按钮_发送->geometry(),       ui_.图片框1->geometry(),
          ui_.超级编辑框1->geometry(), ui_.分组框1->geometry(),         ui_.分组框3->geometry(),
          ui_.分组框2->geometry(),     ui_.外形框_自动发送->geometry(), ui_.按钮_自动发送->geometry()};
}

void MainWindow::ApplyLayout() {
  const MainLayoutRects r = LayoutMainWindow(frameGeometry().size(), CurrentLayoutRects());
  ui_.编辑框_发送->setGeometry(r.send_edit);
  ui_.按钮_发送->setGeometry(r.send_button);
  ui_.分组框1->setGeometry(r.port_group);
  ui_.分组框3->setGeometry(r.option_group);
  ui_.图片框1->setGeometry(r.ruler);
  ui_.超级编辑框1->setGeometry(r.log);
  ui_.分组框2->setGeometry(r.auto_group);
  ui_.按钮_自动发送->setGeometry(r.auto_button);
  AlignRuler();
}

void MainWindow::AlignRuler() {
  // A received byte in hexadecimal display is "XX " in the receive style; the
  // view lays out every character at its advance in LogUnits.
  const QFontMetricsF metrics(LogFont(state_.RxStyle), ui_.超级编辑框1->viewport());
  auto advance = [&](QChar ch) { return std::round(metrics.horizontalAdvance(ch) * kUnitsPerPixel) / kUnitsPerPixel; };
  ui_.图片框1->AlignOver(*ui_.超级编辑框1, LogView::kTextMargin, 2 * advance(QLatin1Char('0')) + advance(QLatin1Char(' ')));
}

// The serial link, the receive path and the manual send with the Enter key.

void MainWindow::WireSerialLink() {
  // COMn may be pinned to a device by ports/COMn beside the settings file.
  const QString settings_folder = QFileInfo(QFile::decodeName(state_.settings.ConfigPath().c_str())).absolutePath();
  端口1 = new SerialPort(settings_folder, this);
  端口1->setObjectName(QStringLiteral("端口1"));
  ui_.组合框_端口->SetSettingsFolder(settings_folder);

  port_switch_ = new PortSwitch(
      LineLists{ui_.组合框_端口, ui_.组合框_波特率, ui_.组合框_数据位, ui_.组合框_停止位, ui_.组合框_校验位},
      ui_.按钮_打开串口, ui_.串口状态外形框, 端口1, this, this);
  port_switch_->setObjectName(QStringLiteral("portSwitch"));
  connect(port_switch_, &PortSwitch::stateChanged, this, &MainWindow::ShowLinkStatus);
  link_status_shown_ = new QTimer(this);
  link_status_shown_->setSingleShot(true);
  link_status_shown_->setInterval(kReconnectedShownMs);
  connect(link_status_shown_, &QTimer::timeout, this, [this] { ui_.状态条1_面板[2]->setText(idle_status_); });
  port_access_.PortIsOpen = [this] { return port_switch_->PortIsOpen(); };
  port_access_.TogglePort = [this] { port_switch_->TogglePort(); };
  port_access_.PortSendText = [this](std::string_view gbk) { return 端口1->PortSendText(gbk); };
  port_access_.PortSendBytes = [this](std::string_view bytes) { return 端口1->PortSendBytes(bytes); };
  connect(ui_.按钮_打开串口, &QPushButton::clicked, this, [this] { port_switch_->TogglePort(); });
  connect(端口1, &SerialPort::PortLost, this, &MainWindow::OnPortLost);
  // Bytes are counted when they are sent; those the line never took when the
  // port closed come off TxCount again.
  connect(端口1, &SerialPort::SendsDropped, this, [this](qint64 bytes) { state_.counters.CountTx(-bytes); });

  receive_display_ = std::make_unique<ReceiveDisplay>(
      ReceiveControls{ui_.选择框_自动换行, &state_.display_mode, ui_.时钟_换行, ui_.超级编辑框1},
      state_.WrapIntervalMs, state_.RxStyle, state_.counters);
  connect(端口1, &SerialPort::PortBytesReceived, this, [this](const QByteArray& bytes) {
    receive_display_->ShowReceivedBytes(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  });
  connect(ui_.时钟_换行, &PeriodTimer::tick, this, [this] { receive_display_->OnWrapTick(); });
  connect(this, &MainWindow::wrapIntervalPressed, this, &MainWindow::ShowWrapIntervalHint);

  send_action_ = std::make_unique<SendAction>(SendControls{ui_.编辑框_发送, &state_.send_options}, port_access_,
                                              *ui_.超级编辑框1, state_.counters, state_.TxStyle, this);
  connect(ui_.按钮_发送, &QPushButton::clicked, this, [this] { send_action_->Send(); });

  enter_key_service_ = new EnterKeyService(this);
  enter_key_service_->setObjectName(QStringLiteral("enterKeyService"));
  connect(ui_.回车发送选择框, &QCheckBox::clicked, this, &MainWindow::OnEnterSendClicked);
  connect(enter_key_service_, &EnterKeyService::feedback, this,
          [this](QObject* receiver, int id, int) { OnEnterKeyFeedback(receiver, id); });
}

void MainWindow::OnPortLost() {
  // A dead device must not look open, nor take sends that go nowhere: the
  // controls show the port closed, as a close by the button leaves them, and
  // the port is opened again when its device comes back, or by the next send
  // or click. The waiting goes on while the message is up.
  port_switch_->DeviceLost();
  // Nothing is left for the automatic sender to send to.
  auto_sender_->AutoSendStop();
  ShowMessage(this, kPortLostText, kPortLostTitle);
}

void MainWindow::ShowLinkStatus(PortSwitch::State state, bool by_device) {
  // The third panel tells of the waiting and the return; the log holds only
  // the traffic.
  link_status_shown_->stop();
  QLabel* panel = ui_.状态条1_面板[2];
  if (state == PortSwitch::State::kWaiting) {
    panel->setText(QStringLiteral("串口已断开，等待设备重新连接…"));
  } else if (by_device) {
    panel->setText(QStringLiteral("串口已重新连接"));
    link_status_shown_->start();
    // The loss is over: its message, if still up, goes; the panel tells.
    CloseMessage(kPortLostText, kPortLostTitle);
  } else {
    panel->setText(idle_status_);
  }
}

void MainWindow::ShowWrapIntervalHint() {
  constexpr int kHintShownMs = 3000;
  ui_.气球提示框1->ShowTipAt(*this, *ui_.编辑框1, QPoint(15, 30), QStringLiteral("换行间隔：毫秒"), kHintShownMs);
}

void MainWindow::OnEnterSendClicked() {
  if (ui_.回车发送选择框->isChecked()) {
    state_.HotkeyId = enter_key_service_->Register(this, ui_.标签, 0, EnterKeyService::kEnterKey);
  } else {
    // HotkeyId keeps the old id; a press reported with it is then ignored.
    enter_key_service_->Unregister(this, state_.HotkeyId);
  }
}

void MainWindow::OnEnterKeyFeedback(QObject* receiver, int id) {
  if (receiver == ui_.标签 && id == state_.HotkeyId) send_action_->Send();
}

// The automatic sender, the module window and the selection radix tip.

void MainWindow::WireAutoSender() {
  auto_sender_ = new AutoSender(
      AutoSendControls{ui_.编辑框_循环, ui_.透明标签1, ui_.组合框_毫秒, ui_.选择框_循环, ui_.外形框_自动发送,
                       ui_.按钮_自动发送, ui_.时钟甲型发送, ui_.编辑框_发送, &state_.send_options, ui_.按钮_发送,
                       ui_.按钮_打开串口, ui_.按钮_保存, ui_.分组框2, ui_.超级编辑框1, ui_.气球提示框1},
      port_access_, state_.SendList, state_.SendIndex, state_.counters, state_.TxStyle, state_.ListStyle, this, this);
  auto_sender_->setObjectName(QStringLiteral("autoSender"));
}

void MainWindow::WireTools() {
  connect(ui_.外形框_自动发送, &ShapeIndicator::rightButtonReleased, this, &MainWindow::OpenModuleWindow);
  connect(ui_.超级编辑框1, &LogView::leftButtonReleased, this,
          [this] { ShowRadixTip(*ui_.超级编辑框1, *ui_.气球提示框1); });
}

void MainWindow::OpenModuleWindow() {
  // A local class reaches what this function reaches: the window's writes go
  // through WriteSetting, which tells of a settings file too large.
  class Host final : public ModuleWindowHost {
   public:
    explicit Host(MainWindow& window) : window_(window) {}
    std::string ReadSetting(std::string_view section, std::string_view key,
                            std::string_view default_value) const override {
      return window_.state_.settings.ReadSetting(section, key, default_value);
    }
    void WriteSetting(std::string_view section, std::string_view key, std::string_view value) override {
      window_.WriteSetting(section, key, value);
    }
    bool CrcLowByteFirst() const override { return window_.ui_.CRC反->isChecked(); }
    void AddToSendList(const QString& lines) override {
      window_.ui_.编辑框_循环->setPlainText(lines);
      // The lines carry their CRC already.
      window_.ui_.CRC选择框->setChecked(false);
    }

   private:
    MainWindow& window_;
  };
  Host host(*this);
  // The automatic sender goes on ticking while the window is up.
  ModuleWindow window(host, this);
  window.exec();
}

}  // namespace quorvel
