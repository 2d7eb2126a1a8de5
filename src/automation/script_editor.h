#pragma once

// The script editor 脚本编辑框: plain text in a fixed-width font with the
// line numbers in a margin on its left, so that "第12行" in an error is
// found at a glance; the line of the last error can be marked.

#include <QPlainTextEdit>

namespace quorvel {

class ScriptEditor : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit ScriptEditor(QWidget* parent = nullptr);

  // The margin's width: the digits of the highest line number, at least 3.
  int LineNumberWidth() const;
  // Marks line `line` (from 1) and shows it; 0 removes the mark.
  void MarkLine(int line);
  int MarkedLine() const { return marked_line_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Margin;
  void PaintMargin(QPaintEvent* event);
  void FitMargin();
  void FollowScroll(const QRect& rect, int dy);

  Margin* margin_ = nullptr;
  int marked_line_ = 0;
};

}  // namespace quorvel
