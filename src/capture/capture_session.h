#pragma once

// A capture seen from the window: started with the user's choice of file and
// form, fed with what the log is written or what the port receives, marked
// at the port's events, shown in a lamp of the status bar (a click on which
// asks for its stop), and stopped with a message when the file cannot be
// written.

#include <QObject>
#include <QString>
#include <memory>
#include <string_view>

#include "capture/capture_file.h"
#include "log/log_view.h"
#include "log/saved_text.h"

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

namespace quorvel {

class ClickLabel;

// What is written: the log's text as a saved log holds it, with marker
// lines, or the received bytes exactly as the line delivered them.
enum class CaptureForm { kShown, kRaw };

struct CaptureChoice {
  QString path;
  CaptureForm form = CaptureForm::kShown;
  bool append = true;  // an existing file: append to it, else replace it
  CaptureSplit split = CaptureSplit::kNone;
  std::uint64_t split_bytes = 0;
};

class CaptureSession : public QObject {
  Q_OBJECT

 public:
  // How often the lamp shows the file's size and a failure is noticed.
  static constexpr int kLookMs = 250;

  // `lamp` lives in the status bar, hidden while no capture runs.
  CaptureSession(ClickLabel* lamp, QObject* parent = nullptr);
  ~CaptureSession() override;

  // Starts a capture (a running one stops first); in the shown form it
  // begins with a 开始记录 marker. False, with the message in *error, when
  // the file cannot be opened.
  bool Start(const CaptureChoice& choice, QString* error);
  // Stops the capture, after a 停止记录 marker in the shown form.
  void Stop();
  bool Running() const { return file_ != nullptr; }
  CaptureForm Form() const { return choice_.form; }
  const CaptureChoice& Choice() const { return choice_; }

  // A write of the log (shown form) and received bytes (raw form); each is
  // ignored by the other form and while no capture runs.
  void LogWritten(const LogView::LogWrite& write);
  void Received(std::string_view bytes);
  // A marker line "==== <event> <date> <time> ====" in the shown form.
  void Mark(const QString& event);

  // The message for a capture that failed to write, or to open.
  static QString FailureText(CaptureFailure failure, int error_number, bool opening);

 signals:
  // The capture stopped by itself: `message` says why.
  void failed(const QString& message);
  // A capture started or stopped.
  void runningChanged(bool running);
  // The user clicked the lamp.
  void stopAsked();

 private:
  // The file closed, the lamp hidden, and runningChanged(false).
  void End();
  void Look();
  void ShowLamp(const CaptureStatus& status);
  void Write(const std::string& bytes);

  ClickLabel* lamp_;
  QTimer* look_timer_;
  CaptureChoice choice_;
  std::unique_ptr<CaptureFile> file_;
  SavedTextStream shown_;
};

}  // namespace quorvel
