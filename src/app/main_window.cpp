#include "app/main_window.h"

#include <QAction>
#include <QCheckBox>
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
#include <QTime>
#include <cmath>
#include <utility>

#include "app/automation_actions.h"
#include "app/capture_actions.h"
#include "app/control_lines_panel.h"
#include "app/control_skin.h"
#include "app/counter_panels.h"
#include "app/guide_action.h"
#include "app/log_capacity.h"
#include "app/main_layout.h"
#include "app/module_answers.h"
#include "app/network_ports.h"
#include "app/option_model.h"
#include "app/plotter_actions.h"
#include "app/settings_binding.h"
#include "app/status_line.h"
#include "app/transfer_actions.h"
#include "app/window_settings.h"
#include "engine/gbk_text.h"
#include "log/find_bar.h"
#include "log/log_file.h"
#include "log/log_font.h"
#include "log/log_layout.h"
#include "log/log_view.h"
#include "platform/balloon_tip.h"
#include "platform/busy_progress.h"
#include "platform/editable_combo_box.h"
#include "platform/enter_key_service.h"
#include "platform/event_pause.h"
#include "platform/file_writer.h"
#include "platform/gbk_codec.h"
#include "platform/message_box.h"
#include "platform/period_timer.h"
#include "platform/relayout.h"
#include "platform/ruler_strip.h"
#include "platform/shape_indicator.h"
#include "receive/receive_display.h"
#include "sendbox/long_text_line_edit.h"
#include "receive/traffic.h"
#include "serial/port_list.h"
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
constexpr std::uint32_t kStampColour = 0xA0A0A0;  // a lighter grey, neither TX nor RX nor the list
constexpr std::uint32_t kScriptColour = 0x800080;  // purple: a script's own lines
constexpr int kLogStylePoints = 11;
// How long the third panel tells of a reconnection.
constexpr int kReconnectedShownMs = 3000;
// The message of a device that went away while open.
const QString kPortLostText = QStringLiteral("串口已断开！");
const QString kPortLostTitle = QStringLiteral("错误");

}  // namespace

MainWindow::MainWindow(QWidget* parent) : MainWindow(DefaultConfigPath(), parent) {}

MainWindow::MainWindow(std::string config_path, QWidget* parent)
    : QMainWindow(parent), choose_save_path_(&ChooseLogSavePath) {
  setWindowTitle(QStringLiteral("Quorvel串口调试v2.31"));
  ui_ = BuildMainControls(*this);
  outer_size_.Apply(this);
  WireControls();
  RestoreSettings(std::move(config_path));
  WireSerialLink();
  WireAutoSender();
  WireTools();
  WireLogMenu();
}

MainWindow::~MainWindow() = default;

void MainWindow::WireControls() {
  counter_panels_ = new CounterPanels(ui_.status_panels[0], ui_.status_panels[1], this);
  state_.Counters.SetShowFunction([this](TrafficCounters::Counter counter, std::string_view text) {
    counter_panels_->Show(counter == TrafficCounters::Counter::kRx ? CounterPanels::kRx : CounterPanels::kTx, text);
  });
  status_ = new StatusLine(ui_.status_panels[2], WelcomeText(), this);
  settings_ = new SettingsBinding(state_.Settings, this);
  // It stands where the welcome stood, so that the link's news do not wipe it.
  connect(settings_, &SettingsBinding::writesRefused, this,
          [this] { status_->SetIdleText(QStringLiteral("设置文件peizhi.ini大于1 MB，设置将不被保存")); });
  ui_.wrap_interval_edit->installEventFilter(this);

  connect(ui_.wrap_interval_edit, &QLineEdit::textChanged, this, &MainWindow::OnWrapIntervalChanged);
  connect(ui_.clear_button, &QPushButton::clicked, this, &MainWindow::LogClear);
  connect(ui_.save_button, &QPushButton::clicked, this, &MainWindow::LogSave);
  connect(ui_.on_top_check, &QCheckBox::clicked, this, &MainWindow::OnAlwaysOnTopClicked);
  new OptionModel(OptionButtons{ui_.hex_send_button, ui_.text_send_button, ui_.hex_display_button,
                                ui_.text_display_button, ui_.crc_check, ui_.crc_low_first_check, ui_.wrap_check,
                                ui_.interval_list, ui_.loop_check},
                  state_, this);
}

void MainWindow::RestoreSettings(std::string config_path) {
  ApplyControlSkin();

  state_.Settings.SetConfigPath(std::move(config_path));

  for (TextStyle* style : {&state_.TxStyle, &state_.RxStyle, &state_.ListStyle, &state_.ScriptStyle,
                           &state_.Stamps.style}) {
    *style = TextStyle{};
    style->size_pt = kLogStylePoints;
  }
  state_.TxStyle.colour = kTxColour;
  state_.RxStyle.colour = kRxColour;
  state_.ListStyle.colour = kListColour;
  state_.Stamps.style.colour = kStampColour;
  state_.ScriptStyle.colour = kScriptColour;
  state_.Stamps.ms_of_day = [] { return std::int64_t{QTime::currentTime().msecsSinceStartOfDay()}; };

  // The ports on other machines follow COM30 before the stored entry is chosen.
  network_ports_ = new NetworkPorts(this, ui_.port_list, state_.Settings, Writer());
  settings_->BindLists(PersistedLists(ui_));
  const SettingsStore& settings = state_.Settings;
  network_ports_->CheckStoredChoice(
      TextToInteger(settings.ReadSetting(window_settings::kPortSection, window_settings::kPort, "0")));

  // Putting the stored text into the interval box counts as one change of its text,
  // even when it equals the design text, so the handler runs exactly once.
  const QString interval = FromGbk(settings.ReadSetting(window_settings::kWrapSection, window_settings::kWrapInterval, "50"));
  if (ui_.wrap_interval_edit->text() == interval) {
    OnWrapIntervalChanged();
  } else {
    ui_.wrap_interval_edit->setText(interval);
  }
  state_.WrapIntervalMs = TextToInteger(ToGbk(ui_.wrap_interval_edit->text()));

  state_.Stamps.on = settings.ReadSetting(window_settings::kDisplaySection, window_settings::kTimeStamps, "0") == "1";
}

void MainWindow::WriteSetting(std::string_view section, std::string_view key, std::string_view value) {
  settings_->Write(section, key, value);
}

SettingsWriter MainWindow::Writer() {
  return [this](std::string_view section, std::string_view key, std::string_view value) {
    WriteSetting(section, key, value);
  };
}

void MainWindow::CountTx(std::int64_t n) { state_.Counters.CountTx(n); }
void MainWindow::CountRx(std::int64_t n) { state_.Counters.CountRx(n); }

void MainWindow::LogClear() {
  ui_.log_view->SetWholeText({});
  RelayoutAround(*ui_.log_view, [this] {
    state_.Counters.Reset();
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
    saved = StreamFile(
        path, [&](const FileSink& sink) { return ui_.log_view->WriteWholeText(sink, progress); }, &progress);
  }
  if (!saved) {
    ShowMessage(this, QStringLiteral("保存失败！"), QStringLiteral("错误"));
  }
}

void MainWindow::OnWrapIntervalChanged() {
  const std::string text = ToGbk(ui_.wrap_interval_edit->text());
  state_.WrapIntervalMs = TextToInteger(text);
  WriteSetting(window_settings::kWrapSection, window_settings::kWrapInterval, text);
}

void MainWindow::OnAlwaysOnTopClicked() {
  setWindowFlag(Qt::WindowStaysOnTopHint, ui_.on_top_check->isChecked());
  // Changing the flags hides a top-level window.
  show();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // A quick second press arrives as a double click; it is a press all the
  // same.
  const bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
  if (watched == ui_.wrap_interval_edit && press && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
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
  return {ui_.send_edit->geometry(), ui_.send_button->geometry(),       ui_.ruler->geometry(),
          ui_.log_view->geometry(), ui_.port_group->geometry(),         ui_.option_group->geometry(),
          ui_.auto_group->geometry(),     ui_.auto_lamp->geometry(), ui_.auto_button->geometry()};
}

void MainWindow::ApplyLayout() {
  const MainLayoutRects r = LayoutMainWindow(frameGeometry().size(), CurrentLayoutRects());
  ui_.send_edit->setGeometry(r.send_edit);
  ui_.send_button->setGeometry(r.send_button);
  ui_.port_group->setGeometry(r.port_group);
  ui_.option_group->setGeometry(r.option_group);
  ui_.ruler->setGeometry(r.ruler);
  ui_.log_view->setGeometry(r.log);
  ui_.auto_group->setGeometry(r.auto_group);
  ui_.auto_button->setGeometry(r.auto_button);
  AlignRuler();
}

void MainWindow::AlignRuler() {
  // A received byte in hexadecimal display is "XX " in the receive style; the
  // view lays out every character at its advance in LogUnits.
  const QFontMetricsF metrics(LogFont(state_.RxStyle), ui_.log_view->viewport());
  auto advance = [&](QChar ch) { return std::round(metrics.horizontalAdvance(ch) * kUnitsPerPixel) / kUnitsPerPixel; };
  ui_.ruler->AlignOver(*ui_.log_view, LogView::kTextMargin, 2 * advance(QLatin1Char('0')) + advance(QLatin1Char(' ')));
}

// The serial link, the receive path and the manual send with the Enter key.

void MainWindow::WireSerialLink() {
  // COMn may be pinned to a device by ports/COMn beside the settings file.
  const QString settings_folder = QFileInfo(QFile::decodeName(state_.Settings.ConfigPath().c_str())).absolutePath();
  port_ = new SerialPort(settings_folder, this);
  port_->setObjectName(QStringLiteral("端口1"));
  port_->SetNetworkPorts(network_ports_->Addresses());
  connect(network_ports_, &NetworkPorts::changed, this, [this] { port_->SetNetworkPorts(network_ports_->Addresses()); });
  ui_.port_list->SetSettingsFolder(settings_folder);

  port_switch_ = new PortSwitch(
      LineLists{ui_.port_list, ui_.baud_list, ui_.data_bits_list, ui_.stop_bits_list, ui_.parity_list},
      ui_.open_button, ui_.port_lamp, port_, this, this);
  port_switch_->setObjectName(QStringLiteral("portSwitch"));
  connect(port_switch_, &PortSwitch::stateChanged, this, &MainWindow::ShowLinkStatus);
  connect(port_switch_, &PortSwitch::openFailedBecause, this, &MainWindow::ShowConnectFailed);
  control_lines_ = new ControlLinesPanel(this, ui_.port_group, ui_.status_bar, status_, port_, state_.Settings, Writer());
  connect(port_switch_, &PortSwitch::stateChanged, control_lines_,
          [this](PortSwitch::State state, bool by_device) {
            control_lines_->PortOpenChanged(state == PortSwitch::State::kOpen, by_device);
            // The list is edited while no port is in use.
            network_ports_->EditAction()->setEnabled(state == PortSwitch::State::kClosed);
          });
  control_lines_->AddMenuAction(network_ports_->EditAction());

  // The one owner of the bytes in and out: the parts that read them register
  // with it as they are created, in the order it tells; the display is last.
  traffic_ = new Traffic(port_, state_.Counters, [this](std::string_view line) {
    ui_.log_view->AppendLine(line, state_.Stamps.style);
    ui_.log_view->ScrollToEnd();
  }, this);
  port_access_.PortIsOpen = [this] { return port_switch_->PortIsOpen(); };
  port_access_.PortIsConnecting = [this] { return port_switch_->CurrentState() == PortSwitch::State::kConnecting; };
  port_access_.PortIsBusy = [this] { return traffic_->IsTaken(); };
  // A send while a port on another machine connects leaves the connect be.
  port_access_.TogglePort = [this] {
    if (port_switch_->CurrentState() != PortSwitch::State::kConnecting) port_switch_->TogglePort();
  };
  // A text goes out as its GBK bytes, unchanged.
  port_access_.PortSendText = [this](std::string_view gbk) { return traffic_->Send(gbk); };
  port_access_.PortSendBytes = [this](std::string_view bytes) { return traffic_->Send(bytes); };
  connect(ui_.open_button, &QPushButton::clicked, this, [this] { port_switch_->TogglePort(); });
  connect(port_, &SerialPort::lost, this, &MainWindow::OnPortLost);
  // Bytes are counted when they are sent; those the line never took when the
  // port closed come off TxCount again.
  connect(port_, &SerialPort::sendsDropped, this, [this](qint64 bytes) { state_.Counters.CountTx(-bytes); });
  connect(port_, &SerialPort::heldSendsDropped, this, &MainWindow::ShowHeldSendsDropped);

  receive_display_ = new ReceiveDisplay(ReceiveState{&state_.WrapOn, &state_.Display, &state_.WrapIntervalMs,
                                                     &state_.RxStyle, &state_.Stamps, ui_.wrap_timer, ui_.log_view},
                                        *traffic_, this);
  connect(ui_.wrap_timer, &PeriodTimer::tick, receive_display_, &ReceiveDisplay::OnWrapTick);
  connect(this, &MainWindow::wrapIntervalPressed, this, &MainWindow::ShowWrapIntervalHint);

  send_action_ = std::make_unique<SendAction>(SendControls{ui_.send_edit, &state_.Sending, &state_.Stamps}, port_access_,
                                              *ui_.log_view, state_.Counters, state_.TxStyle, this);
  connect(ui_.send_button, &QPushButton::clicked, this, [this] { send_action_->Send(); });

  enter_key_service_ = new EnterKeyService(this);
  enter_key_service_->setObjectName(QStringLiteral("enterKeyService"));
  connect(ui_.enter_send_check, &QCheckBox::clicked, this, &MainWindow::OnEnterSendClicked);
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
  auto_sender_->Stop();
  ShowMessage(this, kPortLostText, kPortLostTitle);
}

void MainWindow::ShowLinkStatus(PortSwitch::State state, bool by_device) {
  // The third panel tells of the waiting and the return; the log holds only
  // the traffic.
  if (state == PortSwitch::State::kWaiting) {
    link_message_ = status_->Show(QStringLiteral("串口已断开，等待设备重新连接…"));
  } else if (state == PortSwitch::State::kConnecting) {
    link_message_ = status_->Show(QStringLiteral("正在连接 %1…").arg(ui_.port_list->currentText()));
  } else if (by_device) {
    link_message_ = status_->Show(QStringLiteral("串口已重新连接"), kReconnectedShownMs);
    // The loss is over: its message, if still up, goes; the panel tells.
    CloseMessage(kPortLostText, kPortLostTitle);
  } else {
    status_->End(link_message_);
  }
}

void MainWindow::ShowConnectFailed(const QString& why) {
  link_message_ = status_->Show(QStringLiteral("端口打开失败：%1").arg(why) + std::exchange(held_dropped_note_, {}));
}

void MainWindow::ShowHeldSendsDropped(qint64 bytes) {
  // A connect given up says so at once; one that failed says it after its
  // reason.
  held_dropped_note_ = QStringLiteral("，等待发送的 %1 字节已丢弃").arg(bytes);
  if (port_switch_->CurrentState() == PortSwitch::State::kClosed) {
    link_message_ = status_->Show(QStringLiteral("连接未建立") + std::exchange(held_dropped_note_, {}));
  }
}

void MainWindow::ShowWrapIntervalHint() {
  constexpr int kHintShownMs = 3000;
  ui_.balloon->ShowTipAt(*this, *ui_.wrap_interval_edit, QPoint(15, 30), QStringLiteral("换行间隔：毫秒"), kHintShownMs);
}

void MainWindow::OnEnterSendClicked() {
  if (ui_.enter_send_check->isChecked()) {
    state_.HotkeyId = enter_key_service_->Register(this, ui_.hotkey_label, 0, EnterKeyService::kEnterKey);
  } else {
    // HotkeyId keeps the old id; a press reported with it is then ignored.
    enter_key_service_->Unregister(this, state_.HotkeyId);
  }
}

void MainWindow::OnEnterKeyFeedback(QObject* receiver, int id) {
  // Enter sends nothing while a file transfer holds the line.
  if (port_access_.PortIsBusy()) return;
  if (receiver == ui_.hotkey_label && id == state_.HotkeyId) send_action_->Send();
}

// The automatic sender, the module window and the selection radix tip.

void MainWindow::WireAutoSender() {
  auto_sender_ = new AutoSender(
      AutoSendControls{ui_.send_list_edit, ui_.copy_list_label, ui_.auto_lamp, ui_.auto_button, ui_.auto_send_timer,
                       ui_.send_edit, &state_.Sending, &state_.AutoSending, ui_.send_button, ui_.open_button,
                       ui_.save_button, ui_.auto_group, ui_.log_view, ui_.balloon, &state_.Stamps},
      port_access_, state_.SendList, state_.SendIndex, state_.Counters, state_.TxStyle, state_.ListStyle, this, this);
  auto_sender_->setObjectName(QStringLiteral("autoSender"));
}

void MainWindow::WireLogMenu() {
  // The actions live as long as the window, so that tests and shortcuts
  // reach them whether the menu is open or not.
  auto* stamps = new QAction(QStringLiteral("时间戳"), this);
  stamps->setObjectName(QStringLiteral("动作_时间戳"));
  stamps->setCheckable(true);
  stamps->setChecked(state_.Stamps.on);
  // Only the user's choice is written; the setting is read at start.
  connect(stamps, &QAction::triggered, this, [this](bool on) {
    state_.Stamps.on = on;
    WriteSetting(window_settings::kDisplaySection, window_settings::kTimeStamps, on ? "1" : "0");
  });

  // Ctrl+F in the log, its find bar included.
  auto* find_bar = new FindBar(ui_.log_view);
  auto* find = new QAction(QStringLiteral("查找(&F)..."), this);
  find->setObjectName(QStringLiteral("动作_查找"));
  find->setShortcut(QKeySequence::Find);
  find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  ui_.log_view->addAction(find);
  connect(find, &QAction::triggered, find_bar, &FindBar::Open);

  // The bytes' readers, in the traffic's order: the raw capture sees every
  // byte; then the modules' answers; the display (above) comes last.
  capture_ = new CaptureActions(this, ui_.status_bar, ui_.log_view, state_.Settings, Writer(), *traffic_);
  connect(port_switch_, &PortSwitch::stateChanged, capture_, [this](PortSwitch::State state, bool by_device) {
    capture_->PortChanged(state, by_device, ui_.port_list->currentText());
  });
  capture_->Resume();

  answers_ = new ModuleAnswers(this, *traffic_,
                               [this] { return auto_sender_->IsRunning() ? ui_.auto_send_timer->Period() : 0; });

  // Then the plotter, which reads while its window is shown, and the
  // automation, which reads always.
  plotter_ = new PlotterActions(this, *traffic_);
  automation_ = new AutomationActions(this, *traffic_, port_access_, port_, ui_.log_view, state_, Writer());
  // A file transfer takes the bytes away from all of them while it runs.
  transfers_ = new TransferActions(this, *traffic_, port_access_, port_, ui_.log_view, state_, Writer());
  connect(port_switch_, &PortSwitch::stateChanged, transfers_, [this](PortSwitch::State state) {
    if (state != PortSwitch::State::kOpen) transfers_->PortClosed();
  });
  // The send button offers the file send in a menu of its own.
  ui_.send_button->setContextMenuPolicy(Qt::ActionsContextMenu);
  ui_.send_button->addAction(transfers_->SendAction());

  // The log's budgets and what it holds now.
  auto* capacity = new LogCapacity(this, ui_.log_view, status_, state_.Settings, Writer(), capture_,
                                   [this] { return state_.Counters.RxCount(); });

  // The user guide, also on F1 in the whole window, comes last.
  auto* guide = new GuideAction(this);
  ui_.log_view->AddMenuActions({find, capture_->StartAction(), capture_->StopAction(), stamps, answers_->OpenAction(),
                                plotter_->OpenAction(), automation_->OpenAction(), transfers_->SendAction(),
                                transfers_->ReceiveAction(), capacity->OpenAction(), guide});
}

void MainWindow::WireTools() {
  connect(ui_.auto_lamp, &ShapeIndicator::rightButtonReleased, this, &MainWindow::OpenModuleWindow);
  connect(ui_.log_view, &LogView::leftButtonReleased, this,
          [this] { ShowRadixTip(*ui_.log_view, *ui_.balloon); });
}

void MainWindow::OpenModuleWindow() {
  // A local class reaches what this function reaches: the window's writes go
  // through WriteSetting, which tells of a settings file too large.
  class Host final : public ModuleWindowHost {
   public:
    explicit Host(MainWindow& window) : window_(window) {}
    std::string ReadSetting(std::string_view section, std::string_view key,
                            std::string_view default_value) const override {
      return window_.state_.Settings.ReadSetting(section, key, default_value);
    }
    void WriteSetting(std::string_view section, std::string_view key, std::string_view value) override {
      window_.WriteSetting(section, key, value);
    }
    bool CrcLowByteFirst() const override { return window_.state_.Sending.crc_low_byte_first; }
    void ShowModuleData() override { window_.answers_->Show(); }
    void AddToSendList(const QString& lines) override {
      window_.ui_.send_list_edit->setPlainText(lines);
      // The lines carry their CRC already.
      window_.ui_.crc_check->setChecked(false);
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
