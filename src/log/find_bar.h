#pragma once

// The find bar of the log: a small bar over the log's top right corner (no
// dialog covers the log) with the text to find, the count of matches and
// what the last find did, previous, next and close. Enter finds the next
// match, Shift+Enter the previous one, F3 and Shift+F3 do the same anywhere
// in the log, Esc closes the bar. Typing finds as it goes, from the caret.

#include <QFrame>

QT_BEGIN_NAMESPACE
class QLabel;
class QLineEdit;
QT_END_NAMESPACE

namespace quorvel {

class LogView;

class FindBar : public QFrame {
  Q_OBJECT

 public:
  // Becomes a child of `log`, hidden until Open().
  explicit FindBar(LogView* log);

  // Shows the bar with the text box focused and its text selected; a short
  // selection of the log becomes the text to find (a text with a line break,
  // which no key types, is found so, or pasted into the box).
  void Open();
  // Hides the bar, ends the find and gives the focus back to the log.
  void Close();
  void Next();
  void Previous();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void TextEdited();
  void Place();
  void ShowCount(qint64 matches, bool complete);
  void ShowOutcome(int outcome);
  void ShowState();

  LogView* log_;
  QLineEdit* text_edit_;
  QLabel* state_label_;
  QString count_text_;
  QString outcome_text_;
  bool backward_ = false;  // the direction of the last find asked for
  bool not_found_ = false;  // outcome_text_ says the last find found nothing
};

}  // namespace quorvel
