/*
 * Keeps the box's text in one of two places and moves it between them: QLineEdit's own string
 * while the text has kPlainLimit characters or fewer, and a LineEditModel of GBK bytes (model_)
 * past that. The setters choose the place by character count, and the readers ask model_ when it
 * exists and QLineEdit otherwise. Edits to a long text end in Settle, which hands a text that
 * shrank to the limit back to QLineEdit through BecomeShort. OnPlainTextChanged sends a QLineEdit
 * string that grew past the limit to BecomeLong. announced_ holds what the caret signals last
 * told, so Announce emits only the differences after changes QLineEdit did not report itself.
 */
#include "sendbox/long_text_line_edit.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <algorithm>
#include <initializer_list>
#include <utility>

#include "engine/gbk_text_buffer.h"
#include "engine/line_edit_model.h"
#include "platform/gbk_codec.h"
#include "sendbox/long_text_line_edit_internal.h"

namespace quorvel {

LongTextLineEdit::LongTextLineEdit(QWidget* parent) : LongTextLineEdit(QString(), parent) {}

LongTextLineEdit::LongTextLineEdit(const QString& text, QWidget* parent) : QLineEdit(parent), advances_(font()) {
  // The direction keys are QLineEdit's one way to fix the direction of its
  // text layout; with it fixed, placing the cursor no longer scans the text.
  QKeyEvent left_to_right(QEvent::KeyPress, Qt::Key_Direction_L, Qt::NoModifier);
  QLineEdit::keyPressEvent(&left_to_right);
  // QLineEdit blinks its caret from its helper object; a long text blinks
  // the caret of its own painting instead.
  for (QObject* child : children()) {
    // The helper is matched by its class name, QWidgetLineControl being a private Qt class; once
    // filtered, its events pass through this box's eventFilter first.
    if (child->inherits("QWidgetLineControl")) child->installEventFilter(this);
  }
  // Every change of QLineEdit's own string, typed or set, arrives here, and that is where a short
  // text that grew past the limit turns long.
  connect(this, &QLineEdit::textChanged, this, &LongTextLineEdit::OnPlainTextChanged);
  // What the signals told last, whoever sent them.
  connect(this, &QLineEdit::cursorPositionChanged, this, [this](int, int now) { announced_.cursor = now; });
  // selectionChanged carries no arguments, so the caret is read now; in long mode CaretNow reads
  // it from model_.
  connect(this, &QLineEdit::selectionChanged, this, [this] {
    const Caret now = CaretNow();
    announced_.start = now.start;
    announced_.end = now.end;
  });
  // Runs after the connections, so a short initial text reaches OnPlainTextChanged like any later
  // one.
  SetText(text);
}

LongTextLineEdit::~LongTextLineEdit() = default;

// ---- The text in either mode ----

std::string LongTextLineEdit::GbkText() const { return model_ ? model_->Text().Text() : ToGbk(text()); }

void LongTextLineEdit::SetGbkText(std::string_view gbk) {
  // Counting GBK characters needs the buffer, and the same buffer is then moved into the model, so
  // a long text is converted only once.
  GbkTextBuffer text(gbk);
  if (text.CharCount() > kPlainLimit) {
    SetLongText(std::move(text));
  } else {
    SetShortText(FromGbk(gbk));
  }
}

void LongTextLineEdit::SetText(const QString& text) {
  // QString::size counts UTF-16 units, which can be more than the GBK characters, so the converted
  // count is checked again below and a text within the limit after all still goes to QLineEdit.
  if (text.size() > kPlainLimit) {
    // Converted a megabyte at a time; a surrogate pair stays in one piece.
    constexpr qsizetype kPiece = 1 << 20;
    GbkTextBuffer gbk;
    std::string piece;
    for (qsizetype i = 0; i < text.size();) {
      qsizetype length = std::min(kPiece, text.size() - i);
      // With i = 0 and unit 1,048,575 a high surrogate, length becomes 1,048,577 so its low half
      // comes along; the end check keeps a final lone high surrogate from reaching past the text.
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
  // Only the first switch to long empties QLineEdit's string. Signals are blocked so
  // OnPlainTextChanged does not see the empty text and drop the model just made.
  if (!model_) {
    model_ = std::make_unique<LineEditModel>();
    const QSignalBlocker quiet(this);
    QLineEdit::setText(QString());
  }
  preedit_.clear();
  // InLong ends in Settle, which emits contentChanged when the model's revision moved, and
  // announces the caret.
  InLong([&](LineEditModel& model) { model.SetText(std::move(text)); });
}

void LongTextLineEdit::SetShortText(const QString& text) {
  if (!model_) {
    QLineEdit::setText(text);
    return;
  }
  // Back to QLineEdit, telling what changed as it would.
  model_.reset();
  // FirstShownIndex reports 0 while the text is not long.
  first_shown_ = 0;
  preedit_.clear();
  {
    const QSignalBlocker quiet(this);
    QLineEdit::setText(text);
  }
  // This reaches OnPlainTextChanged through the constructor's connection, and that emits
  // contentChanged; blocking the setText above keeps it to one emission.
  emit textChanged(text);
  // announced_ still holds the long text's caret, so whatever differs in QLineEdit's caret is
  // emitted.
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
  // qint64 keeps start + length from overflowing int. The first argument is the anchor, so a
  // negative length leaves the cursor before start, as with setSelection.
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
  // The anchor is whichever end of the selection the cursor is not at; without a selection it
  // equals the cursor.
  if (hasSelectedText()) anchor = cursor == selectionStart() ? selectionEnd() : selectionStart();
  const int low = std::min(cursor, anchor);
  const int high = std::max(cursor, anchor);
  GbkTextBuffer gbk;
  std::string piece;
  std::int64_t low_byte = 0;
  std::int64_t high_byte = 0;
  // Converting the three pieces in turn and reading the buffer size after each gives the byte
  // offsets of low and high without a search.
  for (const auto& [from, to] : {std::pair{0, low}, std::pair{low, high}, std::pair{high, static_cast<int>(text.size())}}) {
    piece.clear();
    AppendGbk(piece, QStringView(text).sliced(from, to - from));
    gbk.Append(piece);
    // The from checks pick the right piece when ends coincide: with low = high = 2, only the first
    // piece sets low_byte and only the second, from 2 to 2, sets high_byte.
    if (to == low && from == 0) low_byte = gbk.Size();
    if (to == high && from == low) high_byte = gbk.Size();
  }
  // The model counts GBK characters, not UTF-16 units, so its indices come from the byte offsets.
  const qint64 low_index = gbk.IndexOf(low_byte);
  const qint64 high_index = gbk.IndexOf(high_byte);
  model_ = std::make_unique<LineEditModel>();
  model_->SetMaxLength(maxLength());
  model_->SetText(std::move(gbk));
  // The anchor goes first: a cursor at low puts the anchor at high, so a backwards selection stays
  // backwards.
  model_->Select(cursor == low ? high_index : low_index, cursor == low ? low_index : high_index);
  first_shown_ = 0;
  preedit_.clear();
  const QSignalBlocker quiet(this);
  // Blocked so that QLineEdit's now empty string does not reach OnPlainTextChanged, which would
  // drop the model.
  QLineEdit::setText(QString());
}

// Mirrors BecomeLong: the bytes are cut at the anchor and the cursor, and the sizes of the first
// two converted pieces give QLineEdit's start and length of the selection.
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
      // A negative length puts QLineEdit's cursor at start, the low end, for a cursor that came
      // before the anchor.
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
    // false because contentChanged went out just above; Settle still calls BecomeShort if the
    // model counts kPlainLimit characters or fewer.
    Settle(false);
    return;
  }
  emit contentChanged();
}

void LongTextLineEdit::Settle(bool text_changed) {
  // A text that shrank to the limit returns to QLineEdit, and BecomeShort emits and repaints on
  // its own, so the rest is skipped.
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
    // The start and end stay -1 without a selection, the values SelectionStartIndex and
    // SelectionEndIndex report.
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
  // The selection comes first, then the cursor, passing the last announced position as the old
  // one.
  if (now.cursor != announced_.cursor) {
    const int before = announced_.cursor;
    announced_.cursor = now.cursor;
    emit cursorPositionChanged(before, now.cursor);
  }
}

}  // namespace quorvel
