/*
 * Keeps the text, the cursor, the anchor and two bounded lists of undo and redo steps for a
 * one-line box. Every typing, deleting and pasting call ends in Edit, which either extends the
 * open step at the back of the undo list or pushes a new one, then inserts and puts the cursor
 * after the insertion. SetText replaces everything and clears the history. Undo and redo move a
 * step's `kept` buffer out with Take and back with Insert, so they swap text without copying it.
 * history_bytes_ tracks Weight summed over both lists, and each path that adds to it ends in
 * TrimHistory.
 */
#include "engine/line_edit_model.h"

#include <algorithm>

#include "engine/gbk_text.h"

namespace quorvel {
namespace {

// QLineEdit shows the bytes below 0x20 as spaces, and moves by word over
// what it shows.
bool IsWordSpace(std::string_view c) {
  // Any single byte up to the space counts, control bytes included; of the double-byte characters
  // only the ideographic space does.
  if (c.size() == 1) return static_cast<unsigned char>(c[0]) <= 0x20;
  return c == kIdeographicSpace;
}

// QTextEngine's word separators.
bool IsWordSeparator(std::string_view c) {
  if (c.size() != 1) return false;
  switch (c[0]) {
    case '.': case ',': case '?': case '!': case '@': case '#': case '$': case ':':
    case ';': case '-': case '<': case '>': case '[': case ']': case '(': case ')':
    case '{': case '}': case '=': case '/': case '+': case '%': case '&': case '^':
    case '*': case '\'': case '"': case '`': case '~': case '|':
      return true;
    default:
      return false;
  }
}

int SingleByteKind(unsigned char byte) {
  if (byte == ' ' || (byte >= 0x09 && byte <= 0x0D)) return 0;
  if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) return 1;
  return 2;
}

}  // namespace

LineEditModel::LineEditModel(GbkTextBuffer text) { SetText(std::move(text)); }

std::string LineEditModel::SelectedText() const {
  const auto [from, to] = SelectionBytes();
  return text_.Read(from, to);
}

std::pair<std::int64_t, std::int64_t> LineEditModel::SelectionBytes() const {
  if (!HasSelection()) {
    const std::int64_t at = text_.ByteOf(cursor_);
    return {at, at};
  }
  return {text_.ByteOf(SelectionStart()), text_.ByteOf(SelectionEnd())};
}

void LineEditModel::SetText(GbkTextBuffer text) {
  // ByteOf(max_length_) is where character max_length_ starts, so the text keeps just its first
  // max_length_ characters.
  if (text.CharCount() > max_length_) text.Erase(text.ByteOf(max_length_), text.Size());
  text_ = std::move(text);
  ClearHistory();
  cursor_ = anchor_ = text_.CharCount();
  ++revision_;
}

void LineEditModel::SetCaret(std::int64_t anchor, std::int64_t cursor) {
  // Only a real change of the caret closes the open step, so typing after a call that leaves the
  // caret where it was still joins the same undo step.
  if (anchor == anchor_ && cursor == cursor_) return;
  step_open_ = false;
  anchor_ = anchor;
  cursor_ = cursor;
}

void LineEditModel::MoveTo(std::int64_t index, bool keep_anchor) {
  index = std::clamp<std::int64_t>(index, 0, CharCount());
  SetCaret(keep_anchor ? anchor_ : index, index);
}

void LineEditModel::Select(std::int64_t anchor, std::int64_t cursor) {
  const std::int64_t n = CharCount();
  SetCaret(std::clamp<std::int64_t>(anchor, 0, n), std::clamp<std::int64_t>(cursor, 0, n));
}

void LineEditModel::MoveBy(Move move, bool keep_anchor) {
  // Collapsing applies only to the two character moves; MoveTo clamps cursor_ + 1 and cursor_ - 1
  // at the ends of the text.
  const bool collapse = !keep_anchor && HasSelection() && collapse_on_move_;
  std::int64_t target = cursor_;
  switch (move) {
    case Move::kNextChar:
      target = collapse ? SelectionEnd() : cursor_ + 1;
      break;
    case Move::kPreviousChar:
      target = collapse ? SelectionStart() : cursor_ - 1;
      break;
    case Move::kNextWord:
      target = NextWordFrom(cursor_);
      break;
    case Move::kPreviousWord:
      target = PreviousWordFrom(cursor_);
      break;
    case Move::kStart:
      target = 0;
      break;
    case Move::kEnd:
      target = CharCount();
      break;
  }
  MoveTo(target, keep_anchor);
}

void LineEditModel::SelectAll() { Select(0, CharCount()); }

void LineEditModel::SelectRunAt(std::int64_t index, const KindOf& kind_of) {
  const std::int64_t n = CharCount();
  if (n == 0) return;
  index = std::clamp<std::int64_t>(index, 0, n - 1);
  const auto kind = [&](std::string_view c) {
    if (c.size() == 1) return SingleByteKind(static_cast<unsigned char>(c[0]));
    return kind_of ? kind_of(c) : 1;
  };
  GbkTextBuffer::Walker forward(text_, index);
  // The run's kind is that of the character at `index`. `end` starts just past it and `start` at
  // it, and each walker then extends its side while the kind holds.
  const int run_kind = kind(forward.Next());
  std::int64_t end = forward.Index();
  for (std::string_view c = forward.Next(); !c.empty() && kind(c) == run_kind; c = forward.Next()) {
    end = forward.Index();
  }
  GbkTextBuffer::Walker back(text_, index);
  std::int64_t start = index;
  for (std::string_view c = back.Previous(); !c.empty() && kind(c) == run_kind; c = back.Previous()) {
    start = back.Index();
  }
  Select(start, end);
}

std::int64_t LineEditModel::NextWordFrom(std::int64_t index) const {
  const std::int64_t n = CharCount();
  if (index >= n) return n;
  index = std::max<std::int64_t>(index, 0);
  GbkTextBuffer::Walker walker(text_, index);
  std::int64_t position = index;  // before `c`
  std::string_view c = walker.Next();
  // Over "ab12,;; ab" from 4, ',' takes the separator branch, which passes ",;;" to 7; the space
  // loop then passes ' ' to 8.
  if (IsWordSeparator(c)) {
    do {
      position = walker.Index();
      c = walker.Next();
    } while (!c.empty() && IsWordSeparator(c));
  } else {
    while (!c.empty() && !IsWordSpace(c) && !IsWordSeparator(c)) {
      position = walker.Index();
      c = walker.Next();
    }
  }
  while (!c.empty() && IsWordSpace(c)) {
    position = walker.Index();
    c = walker.Next();
  }
  return position;
}

std::int64_t LineEditModel::PreviousWordFrom(std::int64_t index) const {
  if (index <= 0) return 0;
  index = std::min(index, CharCount());
  GbkTextBuffer::Walker walker(text_, index);
  std::int64_t position = index;  // after `c`
  // Spaces before `index` are passed first, then one run. Over "ab12,;; ab" from 10 the letters
  // stop at the space, giving 8; from 8 the space leads to 7 and ",;;" to 4.
  std::string_view c = walker.Previous();
  while (!c.empty() && IsWordSpace(c)) {
    position = walker.Index();
    c = walker.Previous();
  }
  if (!c.empty() && IsWordSeparator(c)) {
    do {
      position = walker.Index();
      c = walker.Previous();
    } while (!c.empty() && IsWordSeparator(c));
  } else {
    while (!c.empty() && !IsWordSpace(c) && !IsWordSeparator(c)) {
      position = walker.Index();
      c = walker.Previous();
    }
  }
  return position;
}

void LineEditModel::FitToLimit(GbkTextBuffer& text) const {
  // The room counts the characters already in the text, so the callers remove the selection first.
  // A text already over the limit gives room 0, not a negative one.
  const std::int64_t room = std::max<std::int64_t>(max_length_ - CharCount(), 0);
  if (text.CharCount() > room) text.Erase(text.ByteOf(room), text.Size());
}

void LineEditModel::Type(std::string_view gbk) {
  // Removing the selection opens a selection step that the typing below merges into, so one undo
  // brings back both.
  if (HasSelection()) RemoveSelectionStep();
  GbkTextBuffer text(gbk);
  FitToLimit(text);
  if (!text.Empty()) Edit(cursor_, cursor_, std::move(text), Kind::kTyping);
}

void LineEditModel::Paste(GbkTextBuffer text) {
  // Closing the step first keeps the paste out of earlier typing, and closing it after keeps later
  // typing out of the paste. A selection it replaces still shares its step.
  step_open_ = false;
  if (HasSelection()) RemoveSelectionStep();
  FitToLimit(text);
  if (!text.Empty()) Edit(cursor_, cursor_, std::move(text), Kind::kTyping);
  step_open_ = false;
}

void LineEditModel::Backspace() {
  if (HasSelection()) {
    RemoveSelectionStep();
  } else if (cursor_ > 0) {
    Edit(cursor_ - 1, cursor_, {}, Kind::kBackspace);
  }
}

void LineEditModel::Delete() {
  if (HasSelection()) {
    RemoveSelectionStep();
  } else if (cursor_ < CharCount()) {
    Edit(cursor_, cursor_ + 1, {}, Kind::kDelete);
  }
}

void LineEditModel::DeleteWordBackward() {
  // Without a selection the anchor stays at the cursor while the cursor moves to the word
  // boundary, so the span becomes the selection; when that boundary is the cursor itself, nothing
  // is removed.
  if (!HasSelection()) MoveTo(PreviousWordFrom(cursor_), true);
  if (HasSelection()) RemoveSelectionStep();
}

void LineEditModel::DeleteWordForward() {
  if (!HasSelection()) MoveTo(NextWordFrom(cursor_), true);
  if (HasSelection()) RemoveSelectionStep();
}

void LineEditModel::RemoveSelection() {
  if (!HasSelection()) return;
  RemoveSelectionStep();
  // Unlike RemoveSelectionStep, which leaves the step open, this keeps the next typing out of the
  // removal.
  step_open_ = false;
}

void LineEditModel::RemoveSelectionStep() {
  step_open_ = false;
  Edit(SelectionStart(), SelectionEnd(), {}, Kind::kSelection);
}

void LineEditModel::Edit(std::int64_t from, std::int64_t to, GbkTextBuffer text, Kind kind) {
  const std::int64_t from_byte = text_.ByteOf(from);
  const std::int64_t to_byte = text_.ByteOf(to);
  const std::int64_t inserted = text.Size();
  for (const Step& step : redo_) history_bytes_ -= Weight(step);
  redo_.clear();

  bool merged = false;
  // A selection removal never continues a step. Other kinds continue an open step of their own
  // kind, or one that began by removing a selection.
  if (step_open_ && !undo_.empty() && kind != Kind::kSelection) {
    Step& open = undo_.back();
    if (open.kind == kind || open.kind == Kind::kSelection) {
      // Typing joins only at the end of what the step has inserted so far: a step at byte 5 that
      // inserted 3 bytes takes typing at byte 8.
      if (kind == Kind::kTyping && from_byte == to_byte && from_byte == open.at + open.in_text) {
        open.in_text += inserted;
        merged = true;
      } else if (kind == Kind::kBackspace && open.in_text == 0 && to_byte == open.at) {
        // Both removal branches need in_text 0, a step that inserted nothing. Backspace just
        // before `at` prepends to `kept` and moves `at` back; Delete at `at` appends.
        GbkTextBuffer removed = text_.Take(from_byte, to_byte);
        history_bytes_ += removed.Size();
        open.kept.Insert(0, std::move(removed));
        open.at = from_byte;
        merged = true;
      } else if (kind == Kind::kDelete && open.in_text == 0 && from_byte == open.at) {
        GbkTextBuffer removed = text_.Take(from_byte, to_byte);
        history_bytes_ += removed.Size();
        open.kept.Insert(open.kept.Size(), std::move(removed));
        merged = true;
      }
      // The step takes the kind of what it now holds, so after a selection removal only edits of
      // that kind join it.
      if (merged) open.kind = kind;
    }
  }
  if (!merged) {
    Step step;
    step.at = from_byte;
    step.in_text = inserted;
    // Take moves the removed chunks into the step, while cursor_ and anchor_ still hold their
    // values from before the edit.
    step.kept = text_.Take(from_byte, to_byte);
    step.cursor_before = cursor_;
    step.anchor_before = anchor_;
    step.kind = kind;
    history_bytes_ += Weight(step);
    undo_.push_back(std::move(step));
  }
  text_.Insert(from_byte, std::move(text));
  ++revision_;
  step_open_ = true;
  cursor_ = anchor_ = text_.IndexOf(from_byte + inserted);
  // When the step just pushed weighs more than kHistoryBytes on its own, the trim empties the
  // whole undo list, that step included.
  TrimHistory();
}

void LineEditModel::Undo() {
  if (undo_.empty()) return;
  Step step = std::move(undo_.back());
  undo_.pop_back();
  history_bytes_ -= Weight(step);
  // Swaps the step's two sides. Typing "abc" at byte 5 gives at 5, in_text 3 and an empty `kept`;
  // once undone it has in_text 0 and `kept` "abc", weight 67 on the redo list.
  GbkTextBuffer inserted = text_.Take(step.at, step.at + step.in_text);
  step.in_text = step.kept.Size();
  text_.Insert(step.at, std::move(step.kept));
  step.kept = std::move(inserted);
  ++revision_;
  step_open_ = false;
  anchor_ = step.anchor_before;
  cursor_ = step.cursor_before;
  if (Weight(step) > kHistoryBytes) {
    // Without this step the ones undone before it cannot be redone either.
    for (const Step& later : redo_) history_bytes_ -= Weight(later);
    redo_.clear();
    return;
  }
  history_bytes_ += Weight(step);
  redo_.push_back(std::move(step));
  TrimHistory();
}

void LineEditModel::Redo() {
  if (redo_.empty()) return;
  Step step = std::move(redo_.back());
  redo_.pop_back();
  history_bytes_ -= Weight(step);
  GbkTextBuffer removed = text_.Take(step.at, step.at + step.in_text);
  step.in_text = step.kept.Size();
  text_.Insert(step.at, std::move(step.kept));
  step.kept = std::move(removed);
  ++revision_;
  step_open_ = false;
  // Redo leaves the cursor after the text it restored and selects nothing, while undo restores the
  // old selection.
  cursor_ = anchor_ = text_.IndexOf(step.at + step.in_text);
  history_bytes_ += Weight(step);
  undo_.push_back(std::move(step));
  TrimHistory();
}

void LineEditModel::TrimHistory() {
  // The oldest steps go first: those that undo would reach last, then those
  // that redo would reach last.
  while (history_bytes_ > kHistoryBytes && !undo_.empty()) {
    history_bytes_ -= Weight(undo_.front());
    undo_.pop_front();
  }
  while (history_bytes_ > kHistoryBytes && !redo_.empty()) {
    history_bytes_ -= Weight(redo_.front());
    redo_.pop_front();
  }
  if (undo_.empty()) step_open_ = false;
}

void LineEditModel::ClearHistory() {
  undo_.clear();
  redo_.clear();
  history_bytes_ = 0;
  step_open_ = false;
}

}  // namespace quorvel
