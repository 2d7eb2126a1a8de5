/*
 * Paints and measures a long text held in a GBK-buffer model, in place of QLineEdit's own drawing
 * whenever model_ is set; without a model, QLineEdit paints as usual. TextLine derives the line's
 * geometry from the style's contents rectangle, and Advances gives per-character widths over the
 * model text. PositionAt, CharacterAt, CursorBox and PaintLong all measure from first_shown_ and
 * the line's left edge. PaintLong draws selection and glyphs rightwards from first_shown_, then
 * any unfinished input-method text at the cursor, then the caret. KeepCursorInView moves
 * first_shown_ on resize, font and style changes, and the blink timer toggles caret_on_ and
 * repaints.
 */
#include "sendbox/long_text_line_edit.h"

#include <QApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimerEvent>
#include <optional>

#include "engine/gbk_text_buffer.h"
#include "engine/line_advances.h"
#include "engine/line_edit_model.h"
#include "platform/gbk_codec.h"

namespace quorvel {
namespace {

// QLineEdit's own margins around its line of text, in pixels.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;

// What a character of a long text shows; QLineEdit shows control
// characters as spaces.
char32_t ShownCode(std::string_view gbk_char) {
  // Codes below 0x20 become a space, so they take a space's advance and PaintLong draws nothing
  // for them; a tab (0x09) measures as a space.
  const char16_t c = FromGbkChar(gbk_char).unicode();
  return c < 0x20 ? u' ' : c;
}

// The code of one character of a string: a surrogate pair is one.
char32_t CodeOf(QStringView character) {
  // A two-unit view is read as a surrogate pair, as StringChars::Next yields; 0xD83D 0xDE00 gives
  // 0x1F600.
  return character.size() == 2 ? QChar::surrogateToUcs4(character[0], character[1]) : character[0].unicode();
}

QString TextOfCode(char32_t code) { return QString::fromUcs4(&code, 1); }

// The characters of an input method's unfinished text for WalkAdvances; a
// surrogate pair is one character. It is only walked rightwards.
class StringChars {
 public:
  explicit StringChars(QStringView text) : text_(text) {}
  qint64 Index() const { return i_; }
  QStringView Next() {
    if (i_ >= text_.size()) return {};
    // A high surrogate followed by a low one is one two-unit character; a lone surrogate is taken
    // alone. Once the text is used up, the result is an empty view.
    const qsizetype length =
        i_ + 1 < text_.size() && text_[i_].isHighSurrogate() && text_[i_ + 1].isLowSurrogate() ? 2 : 1;
    i_ += length;
    return text_.sliced(i_ - length, length);
  }
  // Yields nothing, since the walks here only go rightwards.
  QStringView Previous() { return {}; }

 private:
  QStringView text_;
  qsizetype i_ = 0;
};

}  // namespace

// ---- Measuring and painting a long text ----

LineAdvances LongTextLineEdit::Advances() const {
  // Built afresh on each call from the current model text; each width is that of the shown code,
  // so control characters measure as spaces.
  return LineAdvances(model_->Text(), [this](std::string_view c) { return advances_.Of(ShownCode(c)); });
}

LongTextLineEdit::Line LongTextLineEdit::TextLine() const {
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  const QMargins margins = textMargins();
  // The text area is the style's line-edit contents less the widget's text margins. The clip
  // covers all of it, while left and width leave out the 2-pixel margin on each side.
  const QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(margins);
  const QFontMetrics fm = fontMetrics();
  Line line;
  line.clip = r;
  line.left = r.x() + kHorizontalMargin;
  line.width = r.width() - 2 * kHorizontalMargin;
  line.height = fm.height();
  const Qt::Alignment vertical = alignment() & Qt::AlignVertical_Mask;
  if (vertical == Qt::AlignTop) {
    line.top = r.y() + kVerticalMargin;
  } else if (vertical == Qt::AlignBottom) {
    line.top = r.y() + r.height() - fm.height() - kVerticalMargin;
  } else {
    // Centred, with the odd pixel going below: for a 20-pixel area and a 15-pixel font, top is y +
    // (20 - 15 + 1) / 2 = y + 3.
    line.top = r.y() + (r.height() - fm.height() + 1) / 2;
  }
  line.baseline = line.top + fm.ascent();
  return line;
}

// x is in widget coordinates; it is made relative to the text's left edge and measured from
// first_shown_.
qint64 LongTextLineEdit::PositionAt(int x) const { return Advances().PositionAt(first_shown_, x - TextLine().left); }

qint64 LongTextLineEdit::CharacterAt(int x) const { return Advances().CharacterAt(first_shown_, x - TextLine().left); }

QRect LongTextLineEdit::CursorBox(qint64 index) const {
  const Line line = TextLine();
  const qreal x = line.left + Advances().OffsetOf(first_shown_, index, line.width);
  // QLineEdit's cursor rectangle reaches 5 pixels to the left of the caret.
  const int caret_width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
  // For a caret at x 40.4 and a 1-pixel caret width, the box is QRect(35, top, 10, height + 1),
  // with room on both sides of the caret for the repaint.
  return QRect(qRound(x) - 5, line.top, caret_width + 9, line.height + 1);
}

bool LongTextLineEdit::CaretShown() const {
  // While a drag hovers, the caret at the drop position shows regardless of focus, blinking or
  // read-only state.
  if (drop_caret_) return true;
  if (!caret_on_ || !hasFocus() || isReadOnly()) return false;
  // With a selection, whether the caret still shows is up to the style's hint.
  if (!model_->HasSelection()) return true;
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  return style()->styleHint(QStyle::SH_BlinkCursorWhenTextSelected, &panel, this) != 0;
}

QString LongTextLineEdit::ShownText(qint64 from, qint64 to) const {
  QString text;
  GbkTextBuffer::Walker walker(model_->Text(), from);
  // The walk starts at `from` and stops at the first index not below `to`, or at an empty
  // character from the walker.
  while (walker.Index() < to) {
    const std::string_view c = walker.Next();
    if (c.empty()) break;
    text += FromGbkChar(c);
  }
  return text;
}

void LongTextLineEdit::paintEvent(QPaintEvent* event) {
  // Without a model, the text is QLineEdit's own, and QLineEdit paints it.
  if (!model_) {
    QLineEdit::paintEvent(event);
    return;
  }
  PaintLong();
}

void LongTextLineEdit::PaintLong() {
  QPainter painter(this);
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  // The frame and background come from the style, as for QLineEdit; clipping to the text area
  // starts only after them.
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
  const Line line = TextLine();
  painter.setClipRect(line.clip);

  const QPalette& colours = palette();
  const qint64 selection_start = model_->SelectionStart();
  const qint64 selection_end = model_->SelectionEnd();
  const qint64 cursor = model_->Cursor();
  const qreal right = line.clip.x() + line.clip.width();
  std::optional<qreal> caret_x;
  qint64 after_index = first_shown_;  // the position after the last character drawn
  qreal after_x = line.left;
  Advances().Walk(first_shown_, WalkWay::kRightwards, [&](const Stride<std::string_view>& s) {
    const qreal x = line.left + s.left;
    // Returning false stops the walk at the first character that would start at or past the clip's
    // right edge.
    if (x >= right) return false;
    // caret_x stays unset if the cursor lies before first_shown_ or beyond what was drawn; then
    // neither the unfinished text nor the caret is painted.
    if (s.index == cursor) caret_x = x;
    const bool selected = s.index >= selection_start && s.index < selection_end;
    if (selected) painter.fillRect(QRectF(x, line.top, s.advance, line.height), colours.highlight());
    const char32_t code = ShownCode(s.character);
    if (!QChar::isSpace(code)) {
      painter.setPen(selected ? colours.highlightedText().color() : colours.text().color());
      painter.drawText(QPointF(x, line.baseline), TextOfCode(code));
    }
    after_index = s.index + 1;
    after_x = x + s.advance;
    return true;
  });
  // A cursor right after the last drawn character, such as at the text's end, gets its caret at
  // that character's right edge.
  if (after_index == cursor) caret_x = after_x;
  if (!caret_x) return;

  if (!preedit_.isEmpty()) {
    // Over whatever follows the cursor: the unfinished text, underlined.
    const auto advance = [this](QStringView c) { return advances_.Of(CodeOf(c)); };
    qreal width = 0;
    // This first walk only sums the unfinished text's width, so its background can be cleared
    // before the second walk draws over the model text.
    WalkAdvances(StringChars(preedit_), WalkWay::kRightwards, advance, [&](const Stride<QStringView>& s) {
      width = s.left + s.advance;
      return true;
    });
    painter.fillRect(QRectF(*caret_x, line.top, width, line.height), colours.base());
    painter.setPen(colours.text().color());
    WalkAdvances(StringChars(preedit_), WalkWay::kRightwards, advance, [&](const Stride<QStringView>& s) {
      painter.drawText(QPointF(*caret_x + s.left, line.baseline), TextOfCode(CodeOf(s.character)));
      return true;
    });
    painter.drawLine(QPointF(*caret_x, line.baseline + 1), QPointF(*caret_x + width, line.baseline + 1));
    // The caret goes after the unfinished text.
    caret_x = *caret_x + width;
  }

  if (CaretShown()) {
    // As QTextLayout draws a caret: inverting what is under it where the
    // paint engine can.
    if (painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes)) {
      painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    }
    const int caret_width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    const QFontMetricsF& metrics = advances_.Metrics();
    // The caret runs from line.top for the font's ascent plus descent.
    painter.fillRect(QRectF(*caret_x, line.top, caret_width, metrics.ascent() + metrics.descent()), colours.text());
  }
}

void LongTextLineEdit::KeepCursorInView() {
  if (!model_) {
    // Without a model there is nothing to scroll; the long text's state is reset, and the blink
    // timer stops because UpdateBlinking needs a model.
    first_shown_ = 0;
    preedit_.clear();
    UpdateBlinking();
    return;
  }
  // The first character to show is recomputed from the current one, the cursor and the width; the
  // widget repaints only when it changes.
  const qint64 first = Advances().FirstToShow(first_shown_, model_->Cursor(), TextLine().width);
  if (first != first_shown_) {
    first_shown_ = first;
    update();
  }
}

void LongTextLineEdit::UpdateBlinking() {
  // Each restart shows the caret at once.
  caret_on_ = true;
  const int flash = QApplication::cursorFlashTime();
  // The timer fires once per on or off phase, at half the flash time: a 1000 ms flash time toggles
  // every 500 ms. A flash time below 2 would give a 0 interval, so there is no blinking then.
  if (model_ && hasFocus() && !isReadOnly() && flash >= 2) {
    blink_.start(flash / 2, this);
  } else {
    blink_.stop();
  }
}

bool LongTextLineEdit::eventFilter(QObject* watched, QEvent* event) {
  // The helper's other timers serve password echoes and keypad navigation,
  // which a long text has no use for either.
  if (watched != this && event->type() == QEvent::Timer && model_) return true;
  return QLineEdit::eventFilter(watched, event);
}

void LongTextLineEdit::timerEvent(QTimerEvent* event) {
  // Any timer other than the blink timer is QLineEdit's.
  if (event->timerId() != blink_.timerId()) {
    QLineEdit::timerEvent(event);
    return;
  }
  caret_on_ = !caret_on_;
  // Unfinished text shifts the caret by its width, so the whole widget is repainted then;
  // otherwise only the cursor's box is.
  if (model_) update(preedit_.isEmpty() ? CursorBox(model_->Cursor()) : rect());
}

// ---- Size, font and style ----

void LongTextLineEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  // A new width can push the cursor out of view.
  KeepCursorInView();
}

void LongTextLineEdit::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    // advances_ takes the new font before KeepCursorInView measures with it.
    advances_.SetFont(font());
  }
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) KeepCursorInView();
  // A read-only widget does not blink.
  if (event->type() == QEvent::ReadOnlyChange) UpdateBlinking();
}

}  // namespace quorvel
