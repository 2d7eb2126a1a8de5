#pragma once

// The modules' answers as the main window offers them: every frame sent and
// every byte received goes through the pairing of polls with answers
// (AnswerPairing), the answers are kept (AnswerHistory), and the action
// 模块数据 (in the log's context menu, and behind the module window's entry)
// shows them in the window "模块数据", created at its first opening.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>
#include <string_view>

#include "answers/answer_history.h"
#include "answers/answer_pairing.h"
#include "answers/modbus_pdu_rules.h"
#include "receive/traffic.h"

QT_BEGIN_NAMESPACE
class QAction;
class QWidget;
QT_END_NAMESPACE

namespace quorvel {

class ModuleDataWindow;

class ModuleAnswers : public QObject, public TrafficConsumer {
  Q_OBJECT

 public:
  // How long the answer to a send may take, in ms: the automatic sender's
  // interval while it runs; 0 or less for a send of the user's own, which
  // then waits kManualWaitMs. Half as long again (at least kGraceMs more)
  // is waited: the next send of the automatic sender ends the wait in
  // time, and a tick or a read that the busy window handles late loses no
  // answer.
  using WaitMs = std::function<int()>;
  static constexpr int kManualWaitMs = 1000;
  static constexpr int kGraceMs = 20;

  // `window` (the main window) parents the 模块数据 window. Reads the sent
  // and received bytes of `traffic`.
  ModuleAnswers(QWidget* window, Traffic& traffic, WaitMs wait_ms);
  ~ModuleAnswers() override;

  // 动作_模块数据: shows the 模块数据 window, the same one each time.
  QAction* OpenAction() const { return open_; }
  void Show();
  // The window, once it has been opened; null before.
  ModuleDataWindow* Window() const { return data_window_; }
  const AnswerHistory& History() const { return history_; }

  // The feeds: a frame went out on the line; bytes came in.
  void Sent(std::string_view frame) override;
  void Received(std::string_view bytes) override;

 private:
  std::int64_t NowMs() const;
  void Take(std::optional<ModuleAnswer> answer);
  void Expire();

  QWidget* window_;
  WaitMs wait_ms_;
  QAction* open_;
  ModuleDataWindow* data_window_ = nullptr;
  ModbusPduRules rules_;
  AnswerPairing pairing_{rules_};
  AnswerHistory history_;
  QElapsedTimer clock_;
  std::int64_t epoch_at_start_ = 0;  // wall-clock ms when clock_ started
  QTimer expiry_;                    // single shot, at the open wait's deadline
};

}  // namespace quorvel
