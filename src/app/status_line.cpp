/*
 * Each Show takes a new id from a counter that only increases. Because of that, an End from an
 * owner or from the timer matches only the message it belongs to, and every other id is ignored.
 */
#include "app/status_line.h"

#include <QLabel>

namespace quorvel {

StatusLine::StatusLine(QLabel* panel, QString idle_text, QObject* parent)
    : QObject(parent), panel_(panel), idle_text_(std::move(idle_text)) {
  shown_for_.setSingleShot(true);
  // Show restarts or stops the timer, so a timeout always belongs to the message showing. For
  // example, Show(a, 3000) followed by Show(b) stops the timer.
  connect(&shown_for_, &QTimer::timeout, this, [this] { End(current_); });
  panel_->setText(idle_text_);
}

void StatusLine::SetIdleText(const QString& text) {
  idle_text_ = text;
  if (current_ == kNone) panel_->setText(idle_text_);
}

StatusLine::Id StatusLine::Show(const QString& text, int shown_ms) {
  // Ids start at 1, so no message is ever kNone.
  current_ = ++last_id_;
  panel_->setText(text);
  if (shown_ms > 0) {
    shown_for_.start(shown_ms);
  } else {
    shown_for_.stop();
  }
  return current_;
}

void StatusLine::End(Id id) {
  if (id == kNone || id != current_) return;
  current_ = kNone;
  shown_for_.stop();
  panel_->setText(idle_text_);
}

QString StatusLine::Text() const { return panel_->text(); }

}  // namespace quorvel
