#pragma once

// The capture as the main window offers it: the actions 开始记录 and 停止记录
// (in the log's context menu), the lamp in the status bar, the settings
// [记录] 开/文件/形式, the resumption of a capture that ran when the program
// last ended, and the feeds: the log's writes, the received bytes and the
// port's events.

#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "capture/capture_session.h"
#include "receive/traffic.h"
#include "serial/port_link.h"

QT_BEGIN_NAMESPACE
class QAction;
class QStatusBar;
QT_END_NAMESPACE

#include "settings/settings_store.h"

namespace quorvel {

class LogView;

class CaptureActions : public QObject, public TrafficConsumer {
  Q_OBJECT

 public:
  using AskChoice = std::function<std::optional<CaptureChoice>(const CaptureChoice& last, QWidget* parent)>;

  // `window` parents the dialogs and messages; the lamp goes to the right of
  // `status_bar`, shown only while a capture runs. A raw capture taps every
  // byte `traffic` receives.
  CaptureActions(QWidget* window, QStatusBar* status_bar, LogView* log, const SettingsStore& settings,
                 SettingsWriter write_setting, Traffic& traffic);

  QAction* StartAction() const { return start_; }
  QAction* StopAction() const { return stop_; }
  CaptureSession& Session() { return *session_; }

  // Resumes, appending, the capture the settings say was running.
  void Resume();

  // Replaces the dialog and the append-or-replace question, for a test.
  void SetChoiceAsker(AskChoice ask) { ask_ = std::move(ask); }

  // The feeds: every received byte, whatever takes it.
  void Received(std::string_view bytes) override {
    if (raw_) session_->Received(bytes);
  }
  // The port's state changed (`by_device`: it came back by itself); `port`
  // names it.
  void PortChanged(PortLink::State state, bool by_device, const QString& port);

 private:
  // The file and form the settings keep, appending.
  CaptureChoice StoredChoice() const;
  void Start();
  void Stop();
  void Failed(const QString& message);
  bool Begin(const CaptureChoice& choice);
  void Follow(bool running);

  QWidget* window_;
  LogView* log_;
  const SettingsStore& settings_;
  SettingsWriter write_setting_;
  AskChoice ask_;
  CaptureSession* session_;
  PortLink::State last_state_ = PortLink::State::kClosed;
  QAction* start_;
  QAction* stop_;
  bool raw_ = false;  // a raw capture runs: received bytes go to it
};

}  // namespace quorvel
