/*
 * Keeps the caret and the anchor over the LogStore reached through LogLayout. Keys go through
 * MoveBy, which computes a target and hands it to MoveTo. Mouse input runs Press or DoubleClick,
 * then DragTo, then Release, and these share selecting_, word_drag_, origin_word_ and
 * drag_origin_. Edits change the text through layout_ and return an Edit that describes the
 * change. Every caret move except Reset ends in CaretMoved, which refreshes insert_style_.
 * desired_x_ survives only a run of vertical moves.
 */
#include "log/log_cursor.h"

#include <string>

namespace quorvel {
namespace {

// A "word" longer than this is cut there, so that a selection never scans far.
constexpr LogPos kWordScanLimit = 4096;

}  // namespace

LogCursor::LogCursor(LogLayout& layout) : layout_(layout) {}

// RowOf gives the row a position starts. A caret flagged at a soft break belongs to the row
// before: a caret at 80 that starts row 3 after a soft break, with the flag set, shows on row 2.
LogPos LogCursor::CaretRow() const {
  const LogStore& store = Store();
  LogPos row = store.RowOf(caret_);
  if (caret_at_row_end_ && row > 0 && store.HasSoftBreak(caret_)) --row;
  return row;
}

void LogCursor::Select(LogPos anchor, LogPos caret) {
  // Moving back to a boundary turns a position on the trail byte of a double-byte character into
  // that character's lead.
  anchor_ = Store().BoundaryAtOrBefore(anchor);
  caret_ = Store().BoundaryAtOrBefore(caret);
  caret_at_row_end_ = false;
  CaretMoved();
}

void LogCursor::SelectAll() {
  anchor_ = 0;
  caret_ = Store().Size();
  caret_at_row_end_ = false;
  CaretMoved();
}

void LogCursor::Reset() {
  // CaretMoved is not called, so insert_style_ keeps its old value.
  anchor_ = caret_ = Store().Size();
  caret_at_row_end_ = false;
  desired_x_ = -1;
}

void LogCursor::CaretMoved() {
  // Text typed next takes the format in effect at the caret.
  const LogStore& store = Store();
  // An empty store at caret 0 leaves insert_style_ as it was.
  if (caret_ > 0) {
    insert_style_ = store.StyleAt(caret_ - 1);
  } else if (store.Size() > 0) {
    insert_style_ = store.StyleAt(0);
  }
}

void LogCursor::MoveTo(LogPos pos, bool extend, bool at_row_end) {
  caret_ = std::clamp<LogPos>(pos, 0, Store().Size());
  if (!extend) anchor_ = caret_;
  // The row-end flag is kept only where a soft break really stands at the caret.
  caret_at_row_end_ = at_row_end && Store().HasSoftBreak(caret_);
  CaretMoved();
}

CharClass LogCursor::ClassAt(LogPos pos) const {
  const LogStore& store = Store();
  const unsigned char byte = store.ByteAt(pos);
  if (byte == '\n') return CharClass::kLineBreak;
  // A two-byte character is wide whatever its bytes are, so this test comes before the ASCII
  // classes.
  if (store.NextBoundary(pos) - pos == 2) return CharClass::kWide;
  if (byte == ' ' || byte == '\t') return CharClass::kSpace;
  if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || byte == '_') {
    return CharClass::kWord;
  }
  return CharClass::kPunctuation;
}

std::pair<LogPos, LogPos> LogCursor::WordAt(LogPos pos) const {
  const LogStore& store = Store();
  if (store.Size() == 0) return {0, 0};
  // At or past the end, the word is taken from the last character.
  if (pos >= store.Size()) pos = store.PrevBoundary(store.Size());
  const CharClass cls = ClassAt(pos);
  LogPos from = pos;
  LogPos to = store.NextBoundary(pos);
  if (cls == CharClass::kLineBreak) return {from, to};
  // Both scans are limited by their distance from pos, and a two-byte step can pass the limit by
  // one byte.
  while (from > 0 && pos - from < kWordScanLimit) {
    const LogPos before = store.PrevBoundary(from);
    if (ClassAt(before) != cls) break;
    from = before;
  }
  while (to < store.Size() && to - pos < kWordScanLimit && ClassAt(to) == cls) to = store.NextBoundary(to);
  return {from, to};
}

LogPos LogCursor::NextWordStart(LogPos pos) const {
  const LogStore& store = Store();
  if (pos >= store.Size()) return store.Size();
  // Skips to the end of the current word, then past any spaces: in "ab  cd", 0 gives 2 and then 4.
  pos = WordAt(pos).second;
  while (pos < store.Size() && ClassAt(pos) == CharClass::kSpace) pos = store.NextBoundary(pos);
  return pos;
}

LogPos LogCursor::PrevWordStart(LogPos pos) const {
  const LogStore& store = Store();
  if (pos <= 0) return 0;
  // Starts from the character before pos and steps back over spaces, then takes that word's start:
  // in "ab  cd", 4 steps to 1 and gives 0.
  pos = store.PrevBoundary(pos);
  while (pos > 0 && ClassAt(pos) == CharClass::kSpace) pos = store.PrevBoundary(pos);
  return WordAt(pos).first;
}

std::int64_t LogCursor::XOf(LogPos row_start, LogPos pos) {
  LogWidths& widths = layout_.Widths();
  std::int64_t x = 0;
  // Adds the width of each character in [row_start, pos) in its own style; the callback returns
  // true so the walk goes on.
  Store().ForEachChar(row_start, pos, [&](LogPos, int length, unsigned char lead, unsigned char trail, StyleId style) {
    x += widths.Of(style, length, lead, trail);
    return true;
  });
  return x;
}

std::pair<LogPos, bool> LogCursor::PosInRow(LogPos row_start, std::int64_t x) {
  const LogStore& store = Store();
  // The row starting at row_start is requested from the layout before RowEnd is read for it.
  layout_.EnsureRows(row_start, row_start);
  const LogPos end = store.RowEnd(row_start);
  LogWidths& widths = layout_.Widths();
  std::int64_t at = 0;
  LogPos found = -1;
  store.ForEachChar(row_start, end, [&](LogPos pos, int length, unsigned char lead, unsigned char trail, StyleId style) {
    const std::int64_t width = widths.Of(style, length, lead, trail);
    // The first character whose left half reaches past x is chosen, and a line break always stops
    // the walk so the caret stays before it. With widths 10 and 10 and x = 14, the first fails 14
    // < 5, then 14 < 15 picks the second.
    if (lead == '\n' || x < at + width / 2) {
      found = pos;
      return false;
    }
    at += width;
    return true;
  });
  if (found >= 0) return {found, false};
  // An x beyond every character gives the row's end, flagged when that end is a soft break so the
  // caret shows on this row.
  return {end, end < store.Size() && store.HasSoftBreak(end)};
}

void LogCursor::MoveBy(Move move, bool extend, LogPos page_rows) {
  const LogStore& store = Store();
  const bool vertical = move == Move::kUp || move == Move::kDown || move == Move::kPageUp || move == Move::kPageDown;
  const LogPos row = CaretRow();
  const LogPos row_start = store.RowStart(row);
  // The column is taken only at the first of a run of vertical moves, and the run keeps it.
  if (vertical && desired_x_ < 0) desired_x_ = XOf(row_start, caret_);
  LogPos target = caret_;
  bool row_end = false;
  switch (move) {
    case Move::kLeft:
      // Without extend, Left on a selection collapses it to its start instead of moving.
      target = !extend && HasSelection() ? SelectionFrom() : store.PrevBoundary(caret_);
      break;
    case Move::kRight:
      target = !extend && HasSelection() ? SelectionTo() : store.NextBoundary(caret_);
      break;
    case Move::kWordLeft: target = PrevWordStart(caret_); break;
    case Move::kWordRight: target = NextWordStart(caret_); break;
    case Move::kUp:
    case Move::kDown:
    case Move::kPageUp:
    case Move::kPageDown: {
      const LogPos page = std::max<LogPos>(1, page_rows);
      const LogPos step = move == Move::kUp ? -1 : move == Move::kDown ? 1 : move == Move::kPageUp ? -page : page;
      // From row 0, PageUp of 20 clamps to row 0, which equals the current row, so the caret goes
      // to position 0; on the last row, Down goes to the end.
      const LogPos to_row = std::clamp<LogPos>(row + step, 0, store.RowCount() - 1);
      if (to_row == row && (move == Move::kUp || move == Move::kPageUp)) {
        target = 0;
      } else if (to_row == row) {
        target = store.Size();
      } else {
        std::tie(target, row_end) = PosInRow(store.RowStart(to_row), desired_x_);
      }
      break;
    }
    case Move::kHome: target = row_start; break;
    case Move::kEnd: {
      const LogPos end = store.RowEnd(row_start);
      // A row ended by a line break stops before the '\n' so the caret stays on that row.
      // Otherwise the end is flagged whenever it lies before the store's end.
      if (row + 1 < store.RowCount() && end > row_start && store.ByteAt(end - 1) == '\n') {
        target = end - 1;
      } else {
        target = end;
        row_end = end < store.Size();
      }
      break;
    }
    case Move::kTop: target = 0; break;
    case Move::kBottom: target = store.Size(); break;
  }
  const std::int64_t keep_x = desired_x_;
  MoveTo(target, extend, row_end);
  // Any move that is not vertical forgets the column.
  desired_x_ = vertical ? keep_x : -1;
}

void LogCursor::Press(LogPos pos, bool at_row_end, bool extend) {
  selecting_ = true;
  word_drag_ = false;
  MoveTo(pos, extend, at_row_end);
  desired_x_ = -1;
  // When extending, the drag goes on from the existing anchor rather than from the press.
  drag_origin_ = extend ? anchor_ : pos;
  origin_word_ = WordAt(drag_origin_);
}

void LogCursor::DoubleClick(LogPos pos) {
  origin_word_ = WordAt(pos);
  drag_origin_ = origin_word_.first;
  anchor_ = origin_word_.first;
  caret_ = origin_word_.second;
  caret_at_row_end_ = false;
  selecting_ = true;
  word_drag_ = true;
  CaretMoved();
}

void LogCursor::DragTo(LogPos pos, bool at_row_end) {
  if (!selecting_) return;
  // Automatic word selection: once the drag leaves the word it began in,
  // both ends of the selection snap to whole words.
  const LogStore& store = Store();
  // While the drag stays in the word it began in, the selection is plain characters from the drag
  // origin.
  if (!word_drag_ && pos >= origin_word_.first && pos <= origin_word_.second) {
    anchor_ = drag_origin_;
    caret_ = pos;
  } else if (pos > drag_origin_ || (word_drag_ && pos >= origin_word_.first)) {
    anchor_ = origin_word_.first;
    LogPos end = pos;
    if (pos < store.Size()) {
      const auto word = WordAt(pos);
      if (word.first < pos) end = word.second;
    }
    caret_ = std::max(end, origin_word_.second);
  } else {
    // Going backward, the anchor is the end of the origin word, and the caret snaps to the start
    // of the word under pos.
    anchor_ = origin_word_.second;
    caret_ = std::min(WordAt(pos).first, origin_word_.first);
  }
  // The row-end flag survives only if the caret was not snapped away from pos.
  caret_at_row_end_ = at_row_end && caret_ == pos && store.HasSoftBreak(caret_);
  CaretMoved();
}

void LogCursor::Release() {
  selecting_ = false;
  word_drag_ = false;
}

LogCursor::Edit LogCursor::EraseSelection() {
  Edit edit;
  if (!HasSelection()) {
    // Without a selection, the edit is empty at the caret and the store is untouched.
    edit.erased_from = edit.erased_to = caret_;
    return edit;
  }
  edit.erased_from = SelectionFrom();
  edit.erased_to = SelectionTo();
  layout_.Erase(edit.erased_from, edit.erased_to);
  anchor_ = caret_ = edit.erased_from;
  return edit;
}

LogCursor::Edit LogCursor::ReplaceSelection(std::string_view stored) {
  // With nothing stored, inserted stays 0 and inserted_at keeps its default.
  Edit edit = EraseSelection();
  if (!stored.empty()) {
    const LogPos at = caret_;
    layout_.Insert(at, stored, insert_style_);
    edit.inserted_at = at;
    edit.inserted = static_cast<LogPos>(stored.size());
    edit.first_style = edit.last_style = insert_style_;
    caret_ = at + edit.inserted;
    // A lone lead byte written before double-byte text pairs up with what
    // follows it; the caret never stays inside a character.
    if (caret_ != Store().Size()) caret_ = Store().BoundaryAtOrAfter(caret_);
    anchor_ = caret_;
  }
  caret_at_row_end_ = false;
  return edit;
}

LogCursor::Edit LogCursor::DeleteChar(bool before) {
  const LogStore& store = Store();
  if (!HasSelection()) {
    // The neighbouring character becomes the selection; at the start or end of the text nothing is
    // selected and the edit is empty.
    if (before && caret_ > 0) anchor_ = store.PrevBoundary(caret_);
    if (!before && caret_ < store.Size()) anchor_ = store.NextBoundary(caret_);
  }
  const Edit edit = ReplaceSelection({});
  desired_x_ = -1;
  return edit;
}

void LogCursor::AfterAppend(LogPos old_end, bool follow) {
  const LogStore& store = Store();
  if (follow) {
    // A following caret jumps to the new end.
    anchor_ = caret_ = store.Size();
    caret_at_row_end_ = false;
    CaretMoved();
    return;
  }
  // Only a lone lead byte at the old end can have paired with the first
  // appended byte; a position inside the pair moves back before it.
  if (anchor_ == old_end) anchor_ = store.BoundaryAtOrBefore(anchor_);
  if (caret_ == old_end) caret_ = store.BoundaryAtOrBefore(caret_);
}

LogCursor::Edit LogCursor::AppendAtEnd(std::string_view stored, StyleId style) {
  return AppendStyledAtEnd({LogLayout::StyledText{stored, style}});
}

LogCursor::Edit LogCursor::AppendStyledAtEnd(const std::vector<LogLayout::StyledText>& pieces) {
  const LogPos end = Store().Size();
  // Whether the caret follows is decided before the insert changes Size.
  const bool follow = !HasSelection() && caret_ == end;
  Edit edit;
  edit.erased_from = edit.erased_to = edit.inserted_at = end;
  for (const LogLayout::StyledText& piece : pieces) {
    // Empty pieces count neither toward the styles nor the length; if every piece is empty,
    // nothing is inserted.
    if (piece.stored.empty()) continue;
    if (edit.inserted == 0) edit.first_style = piece.style;
    edit.last_style = piece.style;
    edit.inserted += static_cast<LogPos>(piece.stored.size());
  }
  if (edit.inserted == 0) return edit;
  layout_.InsertStyled(end, pieces);
  AfterAppend(end, follow);
  return edit;
}

LogCursor::Edit LogCursor::AppendHexAtEnd(std::string_view bytes, StyleId style) {
  const LogPos end = Store().Size();
  const bool follow = !HasSelection() && caret_ == end;
  Edit edit;
  edit.erased_from = edit.erased_to = edit.inserted_at = end;
  if (bytes.empty()) return edit;
  layout_.AppendHex(bytes, style);
  // The edit counts three stored bytes for each received byte.
  edit.inserted = 3 * static_cast<LogPos>(bytes.size());
  edit.first_style = edit.last_style = style;
  AfterAppend(end, follow);
  return edit;
}

void LogCursor::Follow(const Edit& edit) {
  auto follow = [&](LogPos pos) {
    // A position at or after the erased end shifts by the net change, and one inside the erased
    // range goes to its start. For erase [10, 20) with 4 inserted, 25 becomes 19, 20 becomes 14,
    // 15 becomes 10 and 5 stays 5.
    if (pos >= edit.erased_to) return pos - (edit.erased_to - edit.erased_from) + edit.inserted;
    return std::min(pos, edit.erased_from);
  };
  anchor_ = follow(anchor_);
  caret_ = follow(caret_);
  caret_at_row_end_ = false;
}

void LogCursor::SelectCharsBefore(int count) {
  if (HasSelection()) return;
  LogPos from = caret_;
  // Stops at position 0; with a selection already present, nothing changes.
  for (int i = 0; i < count && from > 0; ++i) from = Store().PrevBoundary(from);
  anchor_ = from;
}

}  // namespace quorvel
