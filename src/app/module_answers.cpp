#include "app/module_answers.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "answers/module_data_window.h"

namespace quorvel {

ModuleAnswers::ModuleAnswers(QWidget* window, Traffic& traffic, WaitMs wait_ms)
    : QObject(window), window_(window), wait_ms_(std::move(wait_ms)) {
  setObjectName(QStringLiteral("moduleAnswers"));
  traffic.AddConsumer(this, this);
  // The answers' times are wall-clock milliseconds that go on from one
  // reading of the clock at a steady pace, never back.
  clock_.start();
  epoch_at_start_ = QDateTime::currentMSecsSinceEpoch();

  // The action lives as long as the window, so that tests and shortcuts
  // reach it whether the menu is open or not.
  open_ = new QAction(QStringLiteral("模块数据..."), this);
  open_->setObjectName(QStringLiteral("动作_模块数据"));
  connect(open_, &QAction::triggered, this, &ModuleAnswers::Show);

  expiry_.setSingleShot(true);
  expiry_.setTimerType(Qt::PreciseTimer);
  connect(&expiry_, &QTimer::timeout, this, &ModuleAnswers::Expire);
}

ModuleAnswers::~ModuleAnswers() = default;

void ModuleAnswers::Show() {
  if (data_window_ == nullptr) data_window_ = new ModuleDataWindow(history_, window_);
  // Opened from the modal module window, it stands over that window, and
  // so takes the user's input while the module window is up.
  data_window_->winId();
  if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != data_window_) {
    data_window_->windowHandle()->setTransientParent(modal->windowHandle());
  } else {
    data_window_->windowHandle()->setTransientParent(window_->windowHandle());
  }
  data_window_->show();
  data_window_->raise();
  data_window_->activateWindow();
}

std::int64_t ModuleAnswers::NowMs() const { return epoch_at_start_ + clock_.elapsed(); }

void ModuleAnswers::Sent(std::string_view frame) {
  int wait = wait_ms_();
  if (wait <= 0) wait = kManualWaitMs;
  const std::int64_t now = NowMs();
  Take(pairing_.Sent(frame, now, wait + std::max(wait / 2, kGraceMs)));
  if (const std::optional<std::int64_t> deadline = pairing_.Deadline()) {
    expiry_.start(static_cast<int>(*deadline - now));
  } else {
    expiry_.stop();
  }
}

void ModuleAnswers::Received(std::string_view bytes) { Take(pairing_.Received(bytes, NowMs())); }

void ModuleAnswers::Expire() {
  Take(pairing_.Expire(NowMs()));
  // A timer that fired a little early waits the rest.
  if (const std::optional<std::int64_t> deadline = pairing_.Deadline()) {
    expiry_.start(static_cast<int>(std::max<std::int64_t>(*deadline - NowMs(), 0)));
  }
}

void ModuleAnswers::Take(std::optional<ModuleAnswer> answer) {
  if (!answer) return;
  history_.Add(*answer);
  if (data_window_ != nullptr) data_window_->Answered(*answer);
}

}  // namespace quorvel
