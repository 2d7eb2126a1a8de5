/*
 * Turns keys, the clipboard and the selection clipboard into edits in either mode. A short text's
 * keys go to QLineEdit, except a paste too big for it, which PastedBig takes into a long text.
 * KeyPressLong matches a long text's keys against the platform's standard key sequences, taking
 * cursor moves from the KeyMove table. Pastes end in PasteGbk, which first makes the text long if
 * needed, and copies put GBK bytes on the clipboard as GbkMimeData. OfferSelection gives a large
 * selection to the selection clipboard as a reader that runs later, guarded by the box's lifetime
 * and the model's revision.
 */
#include "sendbox/long_text_line_edit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>

#include "engine/gbk_text_buffer.h"
#include "engine/line_edit_model.h"
#include "platform/gbk_clipboard.h"
#include "platform/gbk_codec.h"
#include "sendbox/long_text_line_edit_internal.h"

namespace quorvel {
namespace {

// A selection up to this size goes to the system's selection clipboard as
// a copy; a larger one is read only when another program asks for it.
constexpr std::int64_t kSelectionCopyBytes = 1 << 20;

// The keys that move the cursor, with or without extending the selection.
struct KeyMove {
  // Several standard keys can share one move; end of line and end of block both go to the end.
  std::initializer_list<QKeySequence::StandardKey> keys;
  LineEditModel::Move to;
  bool extend;
};

const KeyMove* KeyMoveFor(const QKeyEvent& event) {
  using Key = QKeySequence;
  using Move = LineEditModel::Move;
  // Built once; the first entry with a matching key wins, and no match returns null so
  // KeyPressLong goes on to its deletion keys.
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
    // QLineEdit::paste() takes the main clipboard; for the selection clipboard the text is
    // inserted at the cursor instead.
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
  // Without text on the clipboard an empty buffer is pasted.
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
  // BecomeLong carries QLineEdit's cursor and selection over, so the paste replaces what was
  // selected there.
  if (!model_) BecomeLong();
  InLong([&](LineEditModel& model) { model.Paste(std::move(text)); });
}

void LongTextLineEdit::CopySelection() const {
  // Only in Normal echo mode, where the shown characters are the text itself.
  if (!model_->HasSelection() || echoMode() != QLineEdit::Normal) return;
  QGuiApplication::clipboard()->setMimeData(new GbkMimeData(model_->SelectedText()));
}

void LongTextLineEdit::CutSelection() {
  if (isReadOnly() || !model_->HasSelection()) return;
  // Copied before the delete, which removes the model's selection.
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
  // Up to 1 MiB the bytes are copied now; a 3 MiB selection is read only on request.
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
  // A short box intercepts only a paste that PastedBig takes; every other key, and a small paste,
  // is QLineEdit's.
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

// The keys as QLineEdit takes them, in its order.
void LongTextLineEdit::KeyPressLong(QKeyEvent* event) {
  const bool writable = !isReadOnly();
  bool unknown = false;
  // The input method's text is committed before the signals; the event is ignored so it goes on to
  // the parent.
  if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return) {
    QGuiApplication::inputMethod()->commit();
    emit returnPressed();
    emit editingFinished();
    event->ignore();
    return;
  }
  // Checked in turn, so a key bound to two standard keys does what the first match here does.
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
      // Selecting to the end and cutting puts the removed text on the clipboard.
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
      // The whole line is selected and cut, so its text lands on the clipboard.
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
    // control is Ctrl alone or Ctrl+Shift; Ctrl+Alt is not, so characters typed with AltGr still
    // go in, and a format character goes in even with Ctrl.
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
    // Keys it does not use are ignored, so they go on to the parent widget.
    event->ignore();
    return;
  }
  // model_ is checked again because the edit may have turned the text short; any selection left is
  // offered to the selection clipboard.
  if (model_) OfferSelection();
  event->accept();
}

}  // namespace quorvel
