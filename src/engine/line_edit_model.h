#pragma once

// The editing of a one-line box over a long GBK text, as QLineEdit edits its
// own: a cursor and the anchor of a selection, moves by character, by word
// and to either end, typing, deleting, pasting, and undo and redo. The box's
// widget turns keys and clicks into these calls and paints what it reads
// back.
//
// Positions are character indexes of the text (GbkTextBuffer). The selection
// runs between the anchor and the cursor and is empty when they meet.
//
// Moves, as QLineEdit over its displayed text:
// - by character: one character; with a selection and SetCollapseOnMove(true)
//   (the X11 and macOS habit), a move without extending the selection goes
//   to the selection's end in its direction instead;
// - to the next word: over a run of word separators (the ASCII punctuation
//   . , ? ! @ # $ : ; - < > [ ] ( ) { } = / + % & ^ * ' " ` ~ |), or else
//   over the characters that are neither separators nor spaces, and then
//   over the spaces after it; to the previous word the same way back.
//   Spaces are the bytes below 0x20 (QLineEdit shows them as spaces), the
//   space and the ideographic space A1 A1. "ab12,;; ab" from 0 -> 4 -> 8.
//
// Undo, as QLineEdit's: a step is a run of one kind of edit made without a
// move in between: characters typed one after another, Backspace again and
// again, or Delete again and again; a step that began by removing a
// selection takes the run that follows. A paste (or drop), a removal from
// the menu and a change of the whole text stand alone. Undo puts back the
// text, the cursor and the selection from before the step; redo puts the
// cursor after what the step inserted. Any new edit drops what could be
// redone.
//
// The history is bounded: the text it keeps (what the steps removed, and
// what undone steps had inserted) is at most kHistoryBytes, counting
// kStepBytes more for each step. The oldest steps are forgotten first; a step
// that alone would keep more is not kept and the history before it is
// forgotten too, since undo would have to pass through it; an undo whose
// text for redo would not fit leaves nothing to redo. So deleting a 100 MB
// selection cannot be undone, and costs no memory for it; typing, deleting
// a few characters and pasting can be undone as far as the bound reaches.

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "engine/gbk_text_buffer.h"

namespace quorvel {

class LineEditModel {
 public:
  static constexpr std::int64_t kHistoryBytes = 8 << 20;
  static constexpr std::int64_t kStepBytes = 64;

  enum class Move { kNextChar, kPreviousChar, kNextWord, kPreviousWord, kStart, kEnd };

  // Which of the kinds a double click tells apart a double-byte character
  // is: 0 spaces, 1 letters and digits, 2 other visible characters.
  using KindOf = std::function<int(std::string_view gbk_char)>;

  LineEditModel() = default;
  // The text with the cursor at its end, as QLineEdit::setText leaves it.
  explicit LineEditModel(GbkTextBuffer text);

  const GbkTextBuffer& Text() const { return text_; }
  std::int64_t CharCount() const { return text_.CharCount(); }
  std::int64_t Cursor() const { return cursor_; }
  std::int64_t Anchor() const { return anchor_; }
  bool HasSelection() const { return cursor_ != anchor_; }
  std::int64_t SelectionStart() const { return cursor_ < anchor_ ? cursor_ : anchor_; }
  std::int64_t SelectionEnd() const { return cursor_ < anchor_ ? anchor_ : cursor_; }
  std::string SelectedText() const;
  // The selection's bytes [first, second) in the text.
  std::pair<std::int64_t, std::int64_t> SelectionBytes() const;
  // Grows with every change of the text.
  std::uint64_t Revision() const { return revision_; }

  // The most characters the text may hold, as QLineEdit::setMaxLength:
  // typing and pasting insert no more than fits. No limit by default.
  void SetMaxLength(std::int64_t chars) { max_length_ = chars; }
  void SetCollapseOnMove(bool collapse) { collapse_on_move_ = collapse; }

  // The whole text anew, cut to the length limit; the cursor at its end,
  // nothing selected, no history.
  void SetText(GbkTextBuffer text);

  // The cursor to `index` (clamped); with `keep_anchor` the selection runs
  // from the anchor to it, otherwise nothing is selected.
  void MoveTo(std::int64_t index, bool keep_anchor = false);
  // The anchor and the cursor both (clamped).
  void Select(std::int64_t anchor, std::int64_t cursor);
  void MoveBy(Move move, bool keep_anchor);
  // Everything, the cursor at the end; nothing on an empty text.
  void SelectAll();
  // The run of characters of one kind around character `index` (clamped to
  // the text), the cursor at its end. Single bytes: 0x09..0x0D and the space
  // are spaces, letters and digits are letters, the rest other; double-byte
  // characters as `kind_of` says. "ab12,;; " at 5 -> ",;;"
  void SelectRunAt(std::int64_t index, const KindOf& kind_of);

  // Where a move by word from `index` ends.
  std::int64_t NextWordFrom(std::int64_t index) const;
  std::int64_t PreviousWordFrom(std::int64_t index) const;

  // Typing: replaces the selection with `gbk`.
  void Type(std::string_view gbk);
  // Replaces the selection with `text` as a step of its own.
  void Paste(GbkTextBuffer text);
  // The selection, or else the character before (Backspace) or after
  // (Delete) the cursor.
  void Backspace();
  void Delete();
  // The selection, or else from the cursor to where a move by word goes.
  void DeleteWordBackward();
  void DeleteWordForward();
  // The selection, as a step of its own.
  void RemoveSelection();

  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  void Undo();
  void Redo();
  // The next edit starts a step of its own.
  void EndStep() { step_open_ = false; }
  // The bytes the history keeps, counted as the bound counts them.
  std::int64_t HistoryBytes() const { return history_bytes_; }

 private:
  enum class Kind { kSelection, kTyping, kBackspace, kDelete };
  // One undo step. It replaced bytes at `at`; now `in_text` bytes there are
  // its work. `kept` holds the other side: on the undo list what it removed,
  // on the redo list what it had inserted.
  struct Step {
    std::int64_t at = 0;
    std::int64_t in_text = 0;
    GbkTextBuffer kept;
    std::int64_t cursor_before = 0;
    std::int64_t anchor_before = 0;
    Kind kind = Kind::kTyping;
  };

  // Replaces the characters [from, to) with `text`, in the open step when
  // it continues it, else in a new one; the cursor after what was inserted.
  void Edit(std::int64_t from, std::int64_t to, GbkTextBuffer text, Kind kind);
  void RemoveSelectionStep();
  // `text` cut to what the length limit leaves room for.
  void FitToLimit(GbkTextBuffer& text) const;
  void SetCaret(std::int64_t anchor, std::int64_t cursor);
  // Forgets the oldest steps until the history keeps no more than the bound.
  void TrimHistory();
  void ClearHistory();
  static std::int64_t Weight(const Step& step) { return step.kept.Size() + kStepBytes; }

  GbkTextBuffer text_;
  std::int64_t cursor_ = 0;
  std::int64_t anchor_ = 0;
  std::int64_t max_length_ = std::numeric_limits<std::int64_t>::max();
  bool collapse_on_move_ = false;
  std::uint64_t revision_ = 0;

  std::deque<Step> undo_;
  std::deque<Step> redo_;
  bool step_open_ = false;
  std::int64_t history_bytes_ = 0;
};

}  // namespace quorvel
