#pragma once

// A long task on the window's thread that keeps the window alive: the task
// calls Step as it goes, which at most once per frame lets the queued events
// run, all but the user's input (which waits until the task is over, so that
// nothing the task relies on changes under it), and from kShowAfterMs on
// shows a progress window that stays up until the object goes.

#include <QElapsedTimer>
#include <QString>
#include <memory>

QT_BEGIN_NAMESPACE
class QProgressDialog;
class QWidget;
QT_END_NAMESPACE

namespace quorvel {

class BusyProgress {
 public:
  // The progress window shows this long after the start, and not before.
  static constexpr int kShowAfterMs = 300;

  // The progress window is shown over `parent` with `label`.
  BusyProgress(QWidget* parent, QString label);
  ~BusyProgress();
  BusyProgress(const BusyProgress&) = delete;
  BusyProgress& operator=(const BusyProgress&) = delete;

  // `done` is the part of the task done, from 0 to 1; without it the part
  // stays as it was. Cheap when called more often than once per frame.
  void Step(double done);
  void Step() { Step(done_); }

 private:
  QWidget* parent_;
  QString label_;
  QElapsedTimer clock_;
  qint64 last_turn_ = 0;
  double done_ = 0;
  std::unique_ptr<QProgressDialog> dialog_;
};

}  // namespace quorvel
