/*
 * Ties a CaptureSession to the main window. Two actions start and stop it, a clickable status-bar
 * label is handed to the session, and the [记录] settings remember the file, the form and whether a
 * capture was running. Start asks for a choice, starts the session and only then writes the
 * settings; Stop, a session failure and a failed Resume each reset the running flag to "0". The
 * session's runningChanged drives Follow, which flips the actions and routes data: received bytes
 * go to a raw capture, the log's writes to a shown one. Port state changes become marks in the
 * session.
 */
#include "app/capture_actions.h"

#include <QAction>
#include <QDir>
#include <QStatusBar>
#include <QTimer>

#include "app/window_settings.h"
#include "capture/capture_dialog.h"
#include "log/log_view.h"
#include "platform/click_label.h"
#include "platform/gbk_codec.h"
#include "platform/message_box.h"
#include "settings/settings_store.h"

namespace quorvel {
namespace {

const QString kErrorTitle = QStringLiteral("错误");

}  // namespace

// ask_ is AskCaptureChoice until SetChoiceAsker replaces it.
CaptureActions::CaptureActions(QWidget* window, QStatusBar* status_bar, LogView* log, const SettingsStore& settings,
                               SettingsWriter write_setting, Traffic& traffic)
    : QObject(window),
      window_(window),
      log_(log),
      settings_(settings),
      write_setting_(std::move(write_setting)),
      ask_(&AskCaptureChoice) {
  setObjectName(QStringLiteral("captureActions"));
  traffic.AddTap(this, this);
  // The label starts with empty text and is handed to the session below.
  auto* lamp = new ClickLabel(QString(), status_bar);
  lamp->setObjectName(QStringLiteral("记录灯"));
  lamp->setCursor(Qt::PointingHandCursor);
  status_bar->addPermanentWidget(lamp);
  session_ = new CaptureSession(lamp, this);

  // The actions live as long as the window, so that tests and shortcuts
  // reach them whether the menu is open or not.
  start_ = new QAction(QStringLiteral("开始记录到文件..."), this);
  start_->setObjectName(QStringLiteral("动作_开始记录"));
  stop_ = new QAction(QStringLiteral("停止记录"), this);
  stop_->setObjectName(QStringLiteral("动作_停止记录"));
  // Stop starts disabled since nothing runs yet; Follow keeps the two actions opposite from then
  // on.
  stop_->setEnabled(false);
  connect(start_, &QAction::triggered, this, &CaptureActions::Start);
  connect(stop_, &QAction::triggered, this, &CaptureActions::Stop);
  connect(session_, &CaptureSession::runningChanged, this, &CaptureActions::Follow);
  connect(session_, &CaptureSession::failed, this, &CaptureActions::Failed);
  // A stop the session asks for goes through Stop just as the action does, so the running flag is
  // cleared either way.
  connect(session_, &CaptureSession::stopAsked, this, &CaptureActions::Stop);
}

CaptureChoice CaptureActions::StoredChoice() const {
  namespace ws = window_settings;
  CaptureChoice choice;
  choice.path = FromGbk(settings_.ReadSetting(ws::kCaptureSection, ws::kCaptureFile, ""));
  // Any stored form other than kCaptureRaw, a missing key included, reads as kShown.
  choice.form = settings_.ReadSetting(ws::kCaptureSection, ws::kCaptureForm, ws::kCaptureShown) == ws::kCaptureRaw
                    ? CaptureForm::kRaw
                    : CaptureForm::kShown;
  return choice;
}

void CaptureActions::Resume() {
  namespace ws = window_settings;
  // Only an exact "1" resumes; a missing key reads as "0".
  if (settings_.ReadSetting(ws::kCaptureSection, ws::kCaptureOn, "0") != "1") return;
  const CaptureChoice choice = StoredChoice();  // appending
  QString error;
  // An empty stored path skips the start and leaves error empty, so the flag is cleared without a
  // message.
  if (!choice.path.isEmpty() && session_->Start(choice, &error)) return;
  write_setting_(ws::kCaptureSection, ws::kCaptureOn, "0");
  // Told once the window is up.
  if (!error.isEmpty()) QTimer::singleShot(0, this, [this, error] { ShowMessage(window_, error, kErrorTitle); });
}

void CaptureActions::Start() {
  namespace ws = window_settings;
  // The dialog is offered the session's current choice once it has a path, otherwise the stored
  // one, so a second start in one run offers what was used last.
  const CaptureChoice last = session_->Choice().path.isEmpty() ? StoredChoice() : session_->Choice();
  const std::optional<CaptureChoice> choice = ask_(last, window_);
  // A cancelled dialog or a failed start writes nothing, keeping the earlier settings.
  if (!choice || !Begin(*choice)) return;
  // The path is stored with native separators and GBK-encoded, the reverse of the FromGbk in
  // StoredChoice.
  write_setting_(ws::kCaptureSection, ws::kCaptureFile, ToGbk(QDir::toNativeSeparators(choice->path)));
  write_setting_(ws::kCaptureSection, ws::kCaptureForm,
                 choice->form == CaptureForm::kRaw ? ws::kCaptureRaw : ws::kCaptureShown);
  write_setting_(ws::kCaptureSection, ws::kCaptureOn, "1");
}

bool CaptureActions::Begin(const CaptureChoice& choice) {
  QString error;
  if (session_->Start(choice, &error)) return true;
  ShowMessage(window_, error, kErrorTitle);
  return false;
}

void CaptureActions::Stop() {
  // Stopping when nothing runs changes no setting.
  if (!session_->Running()) return;
  session_->Stop();
  write_setting_(window_settings::kCaptureSection, window_settings::kCaptureOn, "0");
}

void CaptureActions::Failed(const QString& message) {
  // The flag is cleared before the message box, so a failed capture is not resumed at the next
  // start even if the program ends while the box is open.
  write_setting_(window_settings::kCaptureSection, window_settings::kCaptureOn, "0");
  // The window, the log and the port go on while the message is up.
  ShowMessage(window_, message, kErrorTitle);
}

void CaptureActions::Follow(bool running) {
  start_->setEnabled(!running);
  stop_->setEnabled(running);
  // raw_ gates Received: true only while a raw capture runs, false after any stop.
  raw_ = running && session_->Form() == CaptureForm::kRaw;
  if (running && session_->Form() == CaptureForm::kShown) {
    // A shown capture gets each log write through the tap; the lambda holds the session pointer,
    // not this. In every other case the tap is cleared so the log feeds nothing.
    log_->SetWriteTap([session = session_](const LogView::LogWrite& write) { session->LogWritten(write); });
  } else {
    log_->SetWriteTap({});
  }
}

void CaptureActions::PortChanged(PortLink::State state, bool by_device, const QString& port) {
  // A connect that was given up or failed opened nothing.
  const bool was_connecting = last_state_ == PortLink::State::kConnecting;
  last_state_ = state;
  switch (state) {
    case PortLink::State::kConnecting:
      break;
    case PortLink::State::kOpen:
      // by_device tells a reconnection the device made by itself from an open by the user.
      session_->Mark((by_device ? QStringLiteral("串口重新连接 ") : QStringLiteral("串口打开 ")) + port);
      break;
    case PortLink::State::kWaiting:
      session_->Mark(QStringLiteral("串口断开 ") + port);
      break;
    case PortLink::State::kClosed:
      if (was_connecting) break;
      session_->Mark(QStringLiteral("串口关闭 ") + port);
      break;
  }
}

}  // namespace quorvel
