#include "platform/busy_progress.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <algorithm>

#include "platform/frame_period.h"

namespace quorvel {
namespace {

constexpr int kSteps = 1000;  // the progress window's resolution

}  // namespace

BusyProgress::BusyProgress(QWidget* parent, QString label) : parent_(parent), label_(std::move(label)) {
  clock_.start();
}

BusyProgress::~BusyProgress() = default;

void BusyProgress::Step(double done) {
  done_ = std::clamp(done, 0.0, 1.0);
  const qint64 now = clock_.elapsed();
  if (now - last_turn_ < kFrameMs) return;
  last_turn_ = now;
  if (!dialog_ && now >= kShowAfterMs) {
    dialog_ = std::make_unique<QProgressDialog>(label_, QString(), 0, kSteps, parent_);
    dialog_->setObjectName(QStringLiteral("busyProgress"));
    dialog_->setCancelButton(nullptr);
    // The task may be all read and still wait (for the disk): the window goes
    // with this object, not when the bar is full.
    dialog_->setAutoReset(false);
    dialog_->setAutoClose(false);
    // The wait before showing is this class's: QProgressDialog would guess
    // again from the progress so far, and not show for a task stuck at one
    // value (the disk's final flush).
    dialog_->setMinimumDuration(0);
    dialog_->show();
  }
  if (dialog_) dialog_->setValue(static_cast<int>(kSteps * done_));
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace quorvel
