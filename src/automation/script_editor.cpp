/*
 * Extends QPlainTextEdit with a child margin widget that shows line numbers, and with a highlight
 * for one marked line. The editor reserves the margin's width as a viewport margin whenever the
 * block count or its size changes. The margin hands its painting back to PaintMargin, which walks
 * the visible blocks. updateRequest keeps the margin in step with scrolling, and any text change
 * clears the mark.
 */
#include "automation/script_editor.h"

#include <QFontDatabase>
#include <QPainter>
#include <QTextBlock>
#include <algorithm>

namespace quorvel {

class ScriptEditor::Margin : public QWidget {
 public:
  explicit Margin(ScriptEditor& editor) : QWidget(&editor), editor_(editor) {}
  QSize sizeHint() const override { return {editor_.LineNumberWidth(), 0}; }

 protected:
  void paintEvent(QPaintEvent* event) override { editor_.PaintMargin(event); }

 private:
  ScriptEditor& editor_;
};

namespace {
constexpr int kMarginPadding = 6;  // pixels beside the digits
const QColor kMarkedLine(255, 220, 220);
}  // namespace

ScriptEditor::ScriptEditor(QWidget* parent) : QPlainTextEdit(parent), margin_(new Margin(*this)) {
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setTabStopDistance(fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 4);
  connect(this, &QPlainTextEdit::blockCountChanged, this, &ScriptEditor::FitMargin);
  connect(this, &QPlainTextEdit::updateRequest, this, &ScriptEditor::FollowScroll);
  // An edit makes the marked error's line stale.
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    // MarkLine(0) resets the extra selections, and the check skips that on ordinary edits when
    // nothing is marked.
    if (marked_line_ != 0) MarkLine(0);
  });
  FitMargin();
}

int ScriptEditor::LineNumberWidth() const {
  int digits = 1;
  // Counts the decimal digits of the block count: for 1234 blocks, 1234, 123 and 12 each add one,
  // giving 4. Below 1000 lines the minimum of 3 digits keeps the width unchanged.
  for (int count = std::max(1, blockCount()); count >= 10; count /= 10) ++digits;
  return 2 * kMarginPadding + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(3, digits);
}

void ScriptEditor::MarkLine(int line) {
  marked_line_ = line;
  QList<QTextEdit::ExtraSelection> marks;
  const QTextBlock block = document()->findBlockByNumber(line - 1);
  if (line > 0 && block.isValid()) {
    QTextEdit::ExtraSelection mark;
    mark.format.setBackground(kMarkedLine);
    mark.format.setProperty(QTextFormat::FullWidthSelection, true);
    mark.cursor = QTextCursor(block);
    marks << mark;
    QTextCursor cursor(block);
    setTextCursor(cursor);
    ensureCursorVisible();
  }
  setExtraSelections(marks);
}

void ScriptEditor::FitMargin() {
  setViewportMargins(LineNumberWidth(), 0, 0, 0);
  const QRect inside = contentsRect();
  margin_->setGeometry(inside.left(), inside.top(), LineNumberWidth(), inside.height());
}

void ScriptEditor::FollowScroll(const QRect& rect, int dy) {
  // A nonzero dy is a vertical scroll, so the margin's pixels are shifted; otherwise only the
  // strip of the updated rectangle is repainted.
  if (dy != 0) {
    margin_->scroll(0, dy);
  } else {
    margin_->update(0, rect.y(), margin_->width(), rect.height());
  }
}

void ScriptEditor::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  FitMargin();
}

void ScriptEditor::PaintMargin(QPaintEvent* event) {
  QPainter painter(margin_);
  painter.fillRect(event->rect(), palette().color(QPalette::Window));
  painter.setPen(palette().color(QPalette::PlaceholderText));
  painter.setFont(font());
  QTextBlock block = firstVisibleBlock();
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  const int line_height = fontMetrics().height();
  // Each block's top is the previous block's bottom, and the walk stops at the first block below
  // the dirty rectangle. Numbers are block numbers plus one, right-aligned with the padding left
  // free.
  while (block.isValid() && top <= event->rect().bottom()) {
    const int bottom = top + qRound(blockBoundingRect(block).height());
    if (block.isVisible() && bottom >= event->rect().top()) {
      painter.drawText(0, top, margin_->width() - kMarginPadding, line_height, Qt::AlignRight,
                       QString::number(block.blockNumber() + 1));
    }
    block = block.next();
    top = bottom;
  }
}

}  // namespace quorvel
