#include "sendbox/long_text_line_edit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTimerEvent>
#include <algorithm>
#include <initializer_list>
#include <optional>
#include <utility>

#include "engine/gbk_text_buffer.h"
#include "engine/line_advances.h"
#include "engine/line_edit_model.h"
#include "platform/gbk_clipboard.h"
#include "platform/gbk_codec.h"
#include "sendbox/line_edit_menu.h"

namespace quorvel {
namespace {

// QLineEdit's own margins around its line of text, in pixels.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;
// How many characters on either side of the cursor an input method is
// shown of a long text, and how much of a selection.
constexpr qint64 kInputMethodReach = 256;
constexpr qint64 kInputMethodSelection = 4096;
// A selection up to this size goes to the system's selection clipboard as
// a copy; a larger one is read only when another program asks for it.
constexpr std::int64_t kSelectionCopyBytes = 1 << 20;

// QLineEdit moves by character from the cursor even when text is selected
// under the Windows keyboard scheme, and to the selection's end under the
// others. Which scheme the platform has is not public; its key bindings
// tell: only Windows undoes with Alt+Backspace.
bool IsWindowsKeyboardScheme() {
  return QKeySequence::keyBindings(QKeySequence::Undo).contains(QKeySequence(Qt::ALT | Qt::Key_Backspace));
}

// Letters and digits, other visible characters, spaces: a double click
// selects a run of one kind.
int KindOf(QChar c) {
  if (c.isSpace()) return 0;
  return c.isLetterOrNumber() ? 1 : 2;
}

// What a character of a long text shows; QLineEdit shows control
// characters as spaces.
char32_t ShownCode(std::string_view gbk_char) {
  const char16_t c = FromGbkChar(gbk_char).unicode();
  return c < 0x20 ? u' ' : c;
}

// The code of one character of a string: a surrogate pair is one.
char32_t CodeOf(QStringView character) {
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
    const qsizetype length =
        i_ + 1 < text_.size() && text_[i_].isHighSurrogate() && text_[i_ + 1].isLowSurrogate() ? 2 : 1;
    i_ += length;
    return text_.sliced(i_ - length, length);
  }
  QStringView Previous() { return {}; }

 private:
  QStringView text_;
  qsizetype i_ = 0;
};

}  // namespace

LongTextLineEdit::LongTextLineEdit(QWidget* parent) : LongTextLineEdit(QString(), parent) {}

LongTextLineEdit::LongTextLineEdit(const QString& text, QWidget* parent) : QLineEdit(parent), advances_(font()) {
  // The direction keys are QLineEdit's one way to fix the direction of its
  // text layout; with it fixed, placing the cursor no longer scans the text.
  QKeyEvent left_to_right(QEvent::KeyPress, Qt::Key_Direction_L, Qt::NoModifier);
  QLineEdit::keyPressEvent(&left_to_right);
  // QLineEdit blinks its caret from its helper object; a long text blinks
  // the caret of its own painting instead.
  for (QObject* child : children()) {
    if (child->inherits("QWidgetLineControl")) child->installEventFilter(this);
  }
  connect(this, &QLineEdit::textChanged, this, &LongTextLineEdit::OnPlainTextChanged);
  // What the signals told last, whoever sent them.
  connect(this, &QLineEdit::cursorPositionChanged, this, [this](int, int now) { announced_.cursor = now; });
  connect(this, &QLineEdit::selectionChanged, this, [this] {
    const Caret now = CaretNow();
    announced_.start = now.start;
    announced_.end = now.end;
  });
  SetText(text);
}

LongTextLineEdit::~LongTextLineEdit() = default;

// ---- The text in either mode ----

std::string LongTextLineEdit::GbkText() const { return model_ ? model_->Text().Text() : ToGbk(text()); }

void LongTextLineEdit::SetGbkText(std::string_view gbk) {
  GbkTextBuffer text(gbk);
  if (text.CharCount() > kPlainLimit) {
    SetLongText(std::move(text));
  } else {
    SetShortText(FromGbk(gbk));
  }
}

void LongTextLineEdit::SetText(const QString& text) {
  if (text.size() > kPlainLimit) {
    // Converted a megabyte at a time; a surrogate pair stays in one piece.
    constexpr qsizetype kPiece = 1 << 20;
    GbkTextBuffer gbk;
    std::string piece;
    for (qsizetype i = 0; i < text.size();) {
      qsizetype length = std::min(kPiece, text.size() - i);
      if (i + length < text.size() && text[i + length - 1].isHighSurrogate()) ++length;
      piece.clear();
      AppendGbk(piece, QStringView(text).sliced(i, length));
      gbk.Append(piece);
      i += length;
    }
    if (gbk.CharCount() > kPlainLimit) {
      SetLongText(std::move(gbk));
      return;
    }
  }
  SetShortText(text);
}

void LongTextLineEdit::SetLongText(GbkTextBuffer text) {
  if (!model_) {
    model_ = std::make_unique<LineEditModel>();
    const QSignalBlocker quiet(this);
    QLineEdit::setText(QString());
  }
  preedit_.clear();
  InLong([&](LineEditModel& model) { model.SetText(std::move(text)); });
}

void LongTextLineEdit::SetShortText(const QString& text) {
  if (!model_) {
    QLineEdit::setText(text);
    return;
  }
  // Back to QLineEdit, telling what changed as it would.
  model_.reset();
  first_shown_ = 0;
  preedit_.clear();
  {
    const QSignalBlocker quiet(this);
    QLineEdit::setText(text);
  }
  emit textChanged(text);
  Announce();
  UpdateBlinking();
  update();
}

QString LongTextLineEdit::Text() const { return model_ ? FromGbk(model_->Text().Text()) : text(); }

int LongTextLineEdit::CharacterCount() const {
  return model_ ? static_cast<int>(model_->CharCount()) : static_cast<int>(text().size());
}

int LongTextLineEdit::CursorIndex() const { return model_ ? static_cast<int>(model_->Cursor()) : cursorPosition(); }

void LongTextLineEdit::SetCursorIndex(int index) {
  if (!model_) {
    setCursorPosition(index);
    return;
  }
  InLong([&](LineEditModel& model) { model.MoveTo(index); });
}

bool LongTextLineEdit::HasSelection() const { return model_ ? model_->HasSelection() : hasSelectedText(); }

int LongTextLineEdit::SelectionStartIndex() const { return CaretNow().start; }

int LongTextLineEdit::SelectionEndIndex() const { return CaretNow().end; }

void LongTextLineEdit::Select(int start, int length) {
  if (!model_) {
    setSelection(start, length);
    return;
  }
  InLong([&](LineEditModel& model) { model.Select(start, static_cast<qint64>(start) + length); });
  OfferSelection();
}

QString LongTextLineEdit::SelectedText() const { return model_ ? FromGbk(model_->SelectedText()) : selectedText(); }

// ---- Between the modes ----

void LongTextLineEdit::BecomeLong() {
  // QLineEdit's text in three pieces cut at the selection's ends gives the
  // byte offsets of the cursor and the anchor.
  const QString text = QLineEdit::text();
  const int cursor = cursorPosition();
  int anchor = cursor;
  if (hasSelectedText()) anchor = cursor == selectionStart() ? selectionEnd() : selectionStart();
  const int low = std::min(cursor, anchor);
  const int high = std::max(cursor, anchor);
  GbkTextBuffer gbk;
  std::string piece;
  std::int64_t low_byte = 0;
  std::int64_t high_byte = 0;
  for (const auto& [from, to] : {std::pair{0, low}, std::pair{low, high}, std::pair{high, static_cast<int>(text.size())}}) {
    piece.clear();
    AppendGbk(piece, QStringView(text).sliced(from, to - from));
    gbk.Append(piece);
    if (to == low && from == 0) low_byte = gbk.Size();
    if (to == high && from == low) high_byte = gbk.Size();
  }
  const qint64 low_index = gbk.IndexOf(low_byte);
  const qint64 high_index = gbk.IndexOf(high_byte);
  model_ = std::make_unique<LineEditModel>();
  model_->SetMaxLength(maxLength());
  model_->SetText(std::move(gbk));
  model_->Select(cursor == low ? high_index : low_index, cursor == low ? low_index : high_index);
  first_shown_ = 0;
  preedit_.clear();
  const QSignalBlocker quiet(this);
  QLineEdit::setText(QString());
}

void LongTextLineEdit::BecomeShort() {
  const LineEditModel& model = *model_;
  const std::int64_t anchor_byte = model.Text().ByteOf(model.Anchor());
  const std::int64_t cursor_byte = model.Text().ByteOf(model.Cursor());
  const std::string gbk = model.Text().Text();
  const auto low = static_cast<std::size_t>(std::min(anchor_byte, cursor_byte));
  const auto high = static_cast<std::size_t>(std::max(anchor_byte, cursor_byte));
  const std::string_view bytes = gbk;
  const QString before = FromGbk(bytes.substr(0, low));
  const QString between = FromGbk(bytes.substr(low, high - low));
  const QString text = before + between + FromGbk(bytes.substr(high));
  const bool cursor_first = cursor_byte < anchor_byte;
  model_.reset();
  first_shown_ = 0;
  preedit_.clear();
  {
    const QSignalBlocker quiet(this);
    QLineEdit::setText(text);
    const auto start = static_cast<int>(before.size());
    const auto length = static_cast<int>(between.size());
    if (length == 0) {
      setCursorPosition(start);
    } else {
      setSelection(cursor_first ? start + length : start, cursor_first ? -length : length);
    }
  }
  emit textChanged(text);
  Announce();
  UpdateBlinking();
  update();
}

void LongTextLineEdit::OnPlainTextChanged(const QString& text) {
  // QLineEdit's own text changes only while the text is short, or when
  // QLineEdit::setText() replaces a long one.
  if (model_) {
    model_.reset();
    first_shown_ = 0;
    preedit_.clear();
  }
  if (text.size() > kPlainLimit) {
    BecomeLong();
    emit contentChanged();
    Settle(false);
    return;
  }
  emit contentChanged();
}

template <typename Edit>
void LongTextLineEdit::InLong(Edit&& edit) {
  model_->SetMaxLength(maxLength());
  model_->SetCollapseOnMove(!IsWindowsKeyboardScheme());
  const std::uint64_t revision = model_->Revision();
  edit(*model_);
  Settle(model_->Revision() != revision);
}

void LongTextLineEdit::Settle(bool text_changed) {
  if (model_ && model_->CharCount() <= kPlainLimit) {
    BecomeShort();
    return;
  }
  if (text_changed) emit contentChanged();
  Announce();
  KeepCursorInView();
  UpdateBlinking();
  update();
}

LongTextLineEdit::Caret LongTextLineEdit::CaretNow() const {
  if (model_) {
    Caret caret{static_cast<int>(model_->Cursor())};
    if (model_->HasSelection()) {
      caret.start = static_cast<int>(model_->SelectionStart());
      caret.end = static_cast<int>(model_->SelectionEnd());
    }
    return caret;
  }
  Caret caret{cursorPosition()};
  if (hasSelectedText()) {
    caret.start = selectionStart();
    caret.end = selectionEnd();
  }
  return caret;
}

void LongTextLineEdit::Announce() {
  const Caret now = CaretNow();
  if (now.start != announced_.start || now.end != announced_.end) {
    announced_.start = now.start;
    announced_.end = now.end;
    emit selectionChanged();
  }
  if (now.cursor != announced_.cursor) {
    const int before = announced_.cursor;
    announced_.cursor = now.cursor;
    emit cursorPositionChanged(before, now.cursor);
  }
}

// ---- Measuring and painting a long text ----

LineAdvances LongTextLineEdit::Advances() const {
  return LineAdvances(model_->Text(), [this](std::string_view c) { return advances_.Of(ShownCode(c)); });
}

LongTextLineEdit::Line LongTextLineEdit::TextLine() const {
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  const QMargins margins = textMargins();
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
    line.top = r.y() + (r.height() - fm.height() + 1) / 2;
  }
  line.baseline = line.top + fm.ascent();
  return line;
}

qint64 LongTextLineEdit::PositionAt(int x) const { return Advances().PositionAt(first_shown_, x - TextLine().left); }

qint64 LongTextLineEdit::CharacterAt(int x) const { return Advances().CharacterAt(first_shown_, x - TextLine().left); }

QRect LongTextLineEdit::CursorBox(qint64 index) const {
  const Line line = TextLine();
  const qreal x = line.left + Advances().OffsetOf(first_shown_, index, line.width);
  // QLineEdit's cursor rectangle reaches 5 pixels to the left of the caret.
  const int caret_width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
  return QRect(qRound(x) - 5, line.top, caret_width + 9, line.height + 1);
}

bool LongTextLineEdit::CaretShown() const {
  if (drop_caret_) return true;
  if (!caret_on_ || !hasFocus() || isReadOnly()) return false;
  if (!model_->HasSelection()) return true;
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  return style()->styleHint(QStyle::SH_BlinkCursorWhenTextSelected, &panel, this) != 0;
}

QString LongTextLineEdit::ShownText(qint64 from, qint64 to) const {
  QString text;
  GbkTextBuffer::Walker walker(model_->Text(), from);
  while (walker.Index() < to) {
    const std::string_view c = walker.Next();
    if (c.empty()) break;
    text += FromGbkChar(c);
  }
  return text;
}

void LongTextLineEdit::paintEvent(QPaintEvent* event) {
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
    if (x >= right) return false;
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
  if (after_index == cursor) caret_x = after_x;
  if (!caret_x) return;

  if (!preedit_.isEmpty()) {
    // Over whatever follows the cursor: the unfinished text, underlined.
    const auto advance = [this](QStringView c) { return advances_.Of(CodeOf(c)); };
    qreal width = 0;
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
    painter.fillRect(QRectF(*caret_x, line.top, caret_width, metrics.ascent() + metrics.descent()), colours.text());
  }
}

void LongTextLineEdit::KeepCursorInView() {
  if (!model_) {
    first_shown_ = 0;
    preedit_.clear();
    UpdateBlinking();
    return;
  }
  const qint64 first = Advances().FirstToShow(first_shown_, model_->Cursor(), TextLine().width);
  if (first != first_shown_) {
    first_shown_ = first;
    update();
  }
}

void LongTextLineEdit::UpdateBlinking() {
  caret_on_ = true;
  const int flash = QApplication::cursorFlashTime();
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
  if (event->timerId() != blink_.timerId()) {
    QLineEdit::timerEvent(event);
    return;
  }
  caret_on_ = !caret_on_;
  if (model_) update(preedit_.isEmpty() ? CursorBox(model_->Cursor()) : rect());
}

// ---- Editing ----

void LongTextLineEdit::SelectAllText() {
  if (!model_) {
    selectAll();
    return;
  }
  InLong([](LineEditModel& model) { model.SelectAll(); });
  OfferSelection();
}

void LongTextLineEdit::Paste(QClipboard::Mode mode) {
  if (isReadOnly()) return;
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData(mode);
  if (model_) {
    PasteFrom(mime);
  } else if (!PastedBig(mime)) {
    if (mode == QClipboard::Clipboard) {
      QLineEdit::paste();
    } else {
      insert(QGuiApplication::clipboard()->text(mode));
    }
  }
}

void LongTextLineEdit::PasteFrom(const QMimeData* mime) {
  if (isReadOnly()) return;
  const std::optional<PastedText> pasted = PastedOf(mime);
  PasteGbk(pasted ? GbkOf(*pasted) : GbkTextBuffer());
}

bool LongTextLineEdit::PastedBig(const QMimeData* mime) {
  const std::optional<PastedText> pasted = PastedOf(mime);
  // Bytes are at least as many as characters: a paste of no more bytes
  // than a short text holds characters is QLineEdit's.
  if (!pasted || pasted->bytes.size() <= kPlainLimit) return false;
  PasteGbk(GbkOf(*pasted));
  return true;
}

void LongTextLineEdit::PasteGbk(GbkTextBuffer text) {
  if (!model_) BecomeLong();
  InLong([&](LineEditModel& model) { model.Paste(std::move(text)); });
}

void LongTextLineEdit::CopySelection() const {
  if (!model_->HasSelection() || echoMode() != QLineEdit::Normal) return;
  QGuiApplication::clipboard()->setMimeData(new GbkMimeData(model_->SelectedText()));
}

void LongTextLineEdit::CutSelection() {
  if (isReadOnly() || !model_->HasSelection()) return;
  CopySelection();
  InLong([](LineEditModel& model) { model.Delete(); });
}

void LongTextLineEdit::OfferSelection() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard->supportsSelection() || echoMode() != QLineEdit::Normal) return;
  if (!model_) {
    if (hasSelectedText()) clipboard->setText(selectedText(), QClipboard::Selection);
    return;
  }
  if (!model_->HasSelection()) return;
  const auto [from, to] = model_->SelectionBytes();
  if (to - from <= kSelectionCopyBytes) {
    clipboard->setMimeData(new GbkMimeData(model_->Text().Read(from, to)), QClipboard::Selection);
    return;
  }
  // The selection's bytes are read when another program asks for them, as
  // long as the text has not changed since.
  const QPointer<const LongTextLineEdit> box(this);
  const std::uint64_t revision = model_->Revision();
  clipboard->setMimeData(new GbkMimeData([box, revision, from = from, to = to] {
                           if (!box || !box->model_ || box->model_->Revision() != revision) return std::string();
                           return box->model_->Text().Read(from, to);
                         }),
                         QClipboard::Selection);
}

void LongTextLineEdit::keyPressEvent(QKeyEvent* event) {
  if (model_) {
    KeyPressLong(event);
    return;
  }
  if (event->matches(QKeySequence::Paste) && !isReadOnly()) {
    // Ctrl+Shift+Insert pastes the selection where the X11 keys are bound.
    const bool selection = event->key() == Qt::Key_Insert && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
    if (PastedBig(QGuiApplication::clipboard()->mimeData(selection ? QClipboard::Selection : QClipboard::Clipboard))) {
      event->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(event);
}

namespace {

// The keys that move the cursor, with or without extending the selection.
struct KeyMove {
  std::initializer_list<QKeySequence::StandardKey> keys;
  LineEditModel::Move to;
  bool extend;
};

const KeyMove* KeyMoveFor(const QKeyEvent& event) {
  using Key = QKeySequence;
  using Move = LineEditModel::Move;
  static const KeyMove kMoves[] = {
      {{Key::MoveToStartOfLine, Key::MoveToStartOfBlock}, Move::kStart, false},
      {{Key::MoveToEndOfLine, Key::MoveToEndOfBlock}, Move::kEnd, false},
      {{Key::SelectStartOfLine, Key::SelectStartOfBlock}, Move::kStart, true},
      {{Key::SelectEndOfLine, Key::SelectEndOfBlock}, Move::kEnd, true},
      {{Key::MoveToNextChar}, Move::kNextChar, false},
      {{Key::SelectNextChar}, Move::kNextChar, true},
      {{Key::MoveToPreviousChar}, Move::kPreviousChar, false},
      {{Key::SelectPreviousChar}, Move::kPreviousChar, true},
      {{Key::MoveToNextWord}, Move::kNextWord, false},
      {{Key::MoveToPreviousWord}, Move::kPreviousWord, false},
      {{Key::SelectNextWord}, Move::kNextWord, true},
      {{Key::SelectPreviousWord}, Move::kPreviousWord, true},
  };
  for (const KeyMove& move : kMoves) {
    for (const Key::StandardKey key : move.keys) {
      if (event.matches(key)) return &move;
    }
  }
  return nullptr;
}

}  // namespace

// The keys as QLineEdit takes them, in its order.
void LongTextLineEdit::KeyPressLong(QKeyEvent* event) {
  const bool writable = !isReadOnly();
  bool unknown = false;
  if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return) {
    QGuiApplication::inputMethod()->commit();
    emit returnPressed();
    emit editingFinished();
    event->ignore();
    return;
  }
  if (event->matches(QKeySequence::Undo)) {
    if (writable) InLong([](LineEditModel& model) { model.Undo(); });
  } else if (event->matches(QKeySequence::Redo)) {
    if (writable) InLong([](LineEditModel& model) { model.Redo(); });
  } else if (event->matches(QKeySequence::SelectAll)) {
    InLong([](LineEditModel& model) { model.SelectAll(); });
  } else if (event->matches(QKeySequence::Copy)) {
    CopySelection();
  } else if (event->matches(QKeySequence::Paste)) {
    if (writable) {
      const bool selection = event->key() == Qt::Key_Insert && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
      Paste(selection ? QClipboard::Selection : QClipboard::Clipboard);
    }
  } else if (event->matches(QKeySequence::Cut)) {
    CutSelection();
  } else if (event->matches(QKeySequence::DeleteEndOfLine)) {
    if (writable) {
      InLong([](LineEditModel& model) { model.Select(model.Cursor(), model.CharCount()); });
      CutSelection();
    }
  } else if (const KeyMove* key_move = KeyMoveFor(*event)) {
    InLong([&](LineEditModel& model) { model.MoveBy(key_move->to, key_move->extend); });
  } else if (event->matches(QKeySequence::Delete)) {
    if (writable) InLong([](LineEditModel& model) { model.Delete(); });
  } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
    if (writable) InLong([](LineEditModel& model) { model.DeleteWordForward(); });
  } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
    if (writable) InLong([](LineEditModel& model) { model.DeleteWordBackward(); });
  } else if (event->matches(QKeySequence::DeleteCompleteLine)) {
    if (writable) {
      InLong([](LineEditModel& model) { model.SelectAll(); });
      CutSelection();
    }
  } else if (event->key() == Qt::Key_Backspace && (event->modifiers() & Qt::ControlModifier)) {
    if (writable) InLong([](LineEditModel& model) { model.DeleteWordBackward(); });
  } else if (event->key() == Qt::Key_Backspace) {
    if (writable) InLong([](LineEditModel& model) { model.Backspace(); });
  } else if (event->key() == Qt::Key_Direction_L || event->key() == Qt::Key_Direction_R) {
    // The text runs left to right whatever is asked.
  } else {
    unknown = true;
  }

  if (unknown) {
    // Typing, as QLineEdit accepts it: printable text, but not with Ctrl
    // alone or with Shift (AltGr is Ctrl+Alt on some keyboards).
    const QString typed = event->text();
    const QChar first = typed.isEmpty() ? QChar() : typed[0];
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool control = modifiers == Qt::ControlModifier || modifiers == (Qt::ShiftModifier | Qt::ControlModifier);
    const bool acceptable =
        !typed.isEmpty() &&
        (first.category() == QChar::Other_Format ||
         (!control && (first.isPrint() || first.category() == QChar::Other_PrivateUse ||
                       (first.isHighSurrogate() && typed.size() > 1 && typed[1].isLowSurrogate()))));
    if (writable && acceptable) {
      InLong([&](LineEditModel& model) { model.Type(ToGbk(typed)); });
      event->accept();
      return;
    }
    event->ignore();
    return;
  }
  if (model_) OfferSelection();
  event->accept();
}

// ---- The mouse ----

void LongTextLineEdit::mousePressEvent(QMouseEvent* event) {
  if (!model_) {
    QLineEdit::mousePressEvent(event);
    return;
  }
  if (event->button() == Qt::RightButton) return;
  const QPoint at = event->position().toPoint();
  press_point_ = at;
  if (triple_click_clock_.isValid() && !triple_click_clock_.hasExpired(QApplication::doubleClickInterval()) &&
      (at - triple_click_point_).manhattanLength() < QApplication::startDragDistance()) {
    SelectAllText();
    return;
  }
  const qint64 position = PositionAt(at.x());
  const bool extend = event->modifiers() & Qt::ShiftModifier;
  InLong([&](LineEditModel& model) { model.MoveTo(position, extend); });
}

void LongTextLineEdit::mouseMoveEvent(QMouseEvent* event) {
  if (!model_) {
    QLineEdit::mouseMoveEvent(event);
    return;
  }
  if (!(event->buttons() & Qt::LeftButton)) return;
  const QPoint at = event->position().toPoint();
  // As QLineEdit: dragging well below the line selects to its end, well
  // above it to its start.
  const int threshold = QGuiApplication::styleHints()->mouseQuickSelectionThreshold();
  qint64 position = 0;
  if (threshold > 0 && at.y() > press_point_.y() + threshold) {
    position = model_->CharCount();
  } else if (threshold > 0 && at.y() + threshold < press_point_.y()) {
    position = 0;
  } else {
    position = PositionAt(at.x());
  }
  InLong([&](LineEditModel& model) { model.MoveTo(position, true); });
}

void LongTextLineEdit::mouseReleaseEvent(QMouseEvent* event) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const bool middle_paste = clipboard->supportsSelection() && event->button() == Qt::MiddleButton && !isReadOnly();
  if (!model_) {
    if (middle_paste && rect().contains(event->position().toPoint())) {
      // A big selection is pasted without QLineEdit, where it would go.
      const QMimeData* mime = clipboard->mimeData(QClipboard::Selection);
      const std::optional<PastedText> pasted = PastedOf(mime);
      if (pasted && pasted->bytes.size() > kPlainLimit) {
        deselect();
        PasteGbk(GbkOf(*pasted));
        return;
      }
    }
    QLineEdit::mouseReleaseEvent(event);
    return;
  }
  if (event->button() == Qt::LeftButton) {
    OfferSelection();
  } else if (middle_paste) {
    InLong([](LineEditModel& model) { model.MoveTo(model.Cursor()); });
    Paste(QClipboard::Selection);
  }
}

void LongTextLineEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!model_) {
    QLineEdit::mouseDoubleClickEvent(event);
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  const qint64 character = CharacterAt(at.x());
  InLong([&](LineEditModel& model) {
    model.SelectRunAt(character, [](std::string_view c) { return KindOf(FromGbkChar(c)); });
  });
  OfferSelection();
  triple_click_clock_.start();
  triple_click_point_ = at;
}

// ---- Drag and drop ----

void LongTextLineEdit::dragMoveEvent(QDragMoveEvent* event) {
  if (!model_) {
    QLineEdit::dragMoveEvent(event);
    return;
  }
  if (isReadOnly() || !CarriesText(event->mimeData())) return;
  event->acceptProposedAction();
  const qint64 position = PositionAt(qRound(event->position().x()));
  InLong([&](LineEditModel& model) { model.MoveTo(position); });
  drop_caret_ = true;
  update();
}

void LongTextLineEdit::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void LongTextLineEdit::dragLeaveEvent(QDragLeaveEvent* event) {
  drop_caret_ = false;
  QLineEdit::dragLeaveEvent(event);
}

void LongTextLineEdit::dropEvent(QDropEvent* event) {
  drop_caret_ = false;
  const std::optional<PastedText> pasted = PastedOf(event->mimeData());
  if (!model_) {
    if (!pasted || pasted->bytes.size() <= kPlainLimit || isReadOnly()) {
      QLineEdit::dropEvent(event);
      return;
    }
    // Too big for QLineEdit: dropped where QLineEdit would drop it.
    setCursorPosition(cursorPositionAt(event->position().toPoint()));
  } else {
    if (!pasted || isReadOnly()) {
      event->ignore();
      return;
    }
    // A long text never starts a drag of its own, so what comes is inserted
    // where it is dropped, as QLineEdit inserts what comes from elsewhere.
    const qint64 position = PositionAt(qRound(event->position().x()));
    InLong([&](LineEditModel& model) { model.MoveTo(position); });
  }
  event->acceptProposedAction();
  PasteGbk(GbkOf(*pasted));
}

// ---- Focus and input methods ----

void LongTextLineEdit::focusInEvent(QFocusEvent* event) {
  // QLineEdit selects everything when the focus comes by the keyboard,
  // unless something is selected already.
  const Qt::FocusReason reason = event->reason();
  if (model_ && !model_->HasSelection() &&
      (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)) {
    SelectAllText();
  }
  QLineEdit::focusInEvent(event);
  UpdateBlinking();
}

void LongTextLineEdit::focusOutEvent(QFocusEvent* event) {
  // QLineEdit lets go of the selection unless a popup or another window
  // took the focus.
  const Qt::FocusReason reason = event->reason();
  if (model_ && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
    InLong([](LineEditModel& model) { model.MoveTo(model.Cursor()); });
  }
  QLineEdit::focusOutEvent(event);
  UpdateBlinking();
  update();
}

void LongTextLineEdit::inputMethodEvent(QInputMethodEvent* event) {
  if (!model_) {
    QLineEdit::inputMethodEvent(event);
    return;
  }
  if (isReadOnly()) {
    event->ignore();
    return;
  }
  const QString commit = event->commitString();
  const bool input = !commit.isEmpty() || event->preeditString() != preedit_ || event->replacementLength() > 0;
  preedit_ = event->preeditString();
  InLong([&](LineEditModel& model) {
    if (input && model.HasSelection()) model.Delete();
    if (event->replacementLength() > 0) {
      const qint64 from = model.Cursor() + event->replacementStart();
      model.Select(from, from + event->replacementLength());
      model.Delete();
    }
    if (!commit.isEmpty()) model.Type(ToGbk(commit));
  });
  update();
}

QVariant LongTextLineEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (!model_) return QLineEdit::inputMethodQuery(query);
  // A window of the text around the cursor stands for the whole.
  const qint64 cursor = model_->Cursor();
  const qint64 from = std::max<qint64>(cursor - kInputMethodReach, 0);
  const qint64 to = std::min<qint64>(cursor + kInputMethodReach, model_->CharCount());
  switch (query) {
    case Qt::ImCursorRectangle:
      return CursorBox(cursor);
    case Qt::ImAnchorRectangle:
      return CursorBox(model_->Anchor());
    case Qt::ImSurroundingText:
      return ShownText(from, to);
    case Qt::ImCursorPosition:
      return static_cast<int>(cursor - from);
    case Qt::ImAnchorPosition:
      return static_cast<int>(std::clamp<qint64>(model_->Anchor(), from, to) - from);
    case Qt::ImTextBeforeCursor:
      return ShownText(from, cursor);
    case Qt::ImTextAfterCursor:
      return ShownText(cursor, to);
    case Qt::ImCurrentSelection:
      if (model_->SelectionEnd() - model_->SelectionStart() > kInputMethodSelection) return QString();
      return ShownText(model_->SelectionStart(), model_->SelectionEnd());
    case Qt::ImMaximumTextLength:
      return maxLength();
    default:
      return QLineEdit::inputMethodQuery(query);
  }
}

// ---- The context menu ----

void LongTextLineEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = nullptr;
  if (model_) {
    menu = LongContextMenu();
  } else {
    // QLineEdit's own menu, but a big paste goes past it.
    menu = createStandardContextMenu();
    RedirectPaste(menu, this, [this] { Paste(); });
  }
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

QMenu* LongTextLineEdit::LongContextMenu() {
  LineEditMenuState state;
  state.writable = !isReadOnly();
  state.can_undo = model_->CanUndo();
  state.can_redo = model_->CanRedo();
  state.selected = model_->HasSelection();
  state.normal_echo = echoMode() == QLineEdit::Normal;
  state.can_paste = CarriesText(QGuiApplication::clipboard()->mimeData());
  const bool all = model_->SelectionStart() == 0 && model_->SelectionEnd() == model_->CharCount();
  state.can_select_all = model_->CharCount() > 0 && !all;
  LineEditMenuActions actions;
  actions.undo = [this] { InLong([](LineEditModel& model) { model.Undo(); }); };
  actions.redo = [this] { InLong([](LineEditModel& model) { model.Redo(); }); };
  actions.cut = [this] { CutSelection(); };
  actions.copy = [this] { CopySelection(); };
  actions.paste = [this] { Paste(); };
  actions.remove = [this] { InLong([](LineEditModel& model) { model.RemoveSelection(); }); };
  actions.select_all = [this] { SelectAllText(); };
  return NewLineEditMenu(this, state, actions);
}

// ---- Size, font and style ----

void LongTextLineEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  KeepCursorInView();
}

void LongTextLineEdit::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    advances_.SetFont(font());
  }
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) KeepCursorInView();
  if (event->type() == QEvent::ReadOnlyChange) UpdateBlinking();
}

}  // namespace quorvel
