#pragma once

// The third panel of the status bar, with one owner: the idle text (the
// welcome, or a warning that lasts, such as a settings file too large to
// write) and, over it, one message at a time, each shown until another
// replaces it, until its owner ends it, or for a time of its own. It knows
// which message is showing, so that nobody compares texts to find out.
//
//   StatusLine status(panel);
//   const StatusLine::Id id = status.Show("串口已重新连接", 3000);
//   status.End(id);  // the idle text again, if that message still shows

#include <QObject>
#include <QString>
#include <QTimer>

QT_BEGIN_NAMESPACE
class QLabel;
QT_END_NAMESPACE

namespace quorvel {

class StatusLine : public QObject {
  Q_OBJECT

 public:
  using Id = int;
  static constexpr Id kNone = 0;

  // Shows `idle_text` on `panel` (not owned) until a message comes.
  StatusLine(QLabel* panel, QString idle_text, QObject* parent = nullptr);

  // The text shown when no message is; shown at once when none is.
  void SetIdleText(const QString& text);

  // Shows `text` in place of the message showing, until replaced or ended,
  // and with `shown_ms` > 0 for that long at most. Its id.
  Id Show(const QString& text, int shown_ms = 0);

  // Ends message `id` when it is the one showing: the idle text comes back.
  // Nothing for another id.
  void End(Id id);

  // The message showing (kNone for the idle text), and the text on the panel.
  Id Current() const { return current_; }
  QString Text() const;

 private:
  QLabel* panel_;
  QString idle_text_;
  Id current_ = kNone;
  Id last_id_ = kNone;
  QTimer shown_for_;
};

}  // namespace quorvel
