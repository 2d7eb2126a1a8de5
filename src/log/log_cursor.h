#pragma once

// The caret and the selection of the log, and what clicks, drags, double
// clicks, keys and edits at the caret do to them, over the log's text and
// rows. Qt-free: the view turns events into these calls and paints the
// result.
//
// Positions are LogStore positions; the caret and the anchor always stand on
// character boundaries. A selection runs from the anchor to the caret.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "log/log_layout.h"

namespace quorvel {

// How a character counts for word movement and word selection.
enum class CharClass { kSpace, kLineBreak, kWord, kPunctuation, kWide };

class LogCursor {
 public:
  enum class Move { kLeft, kRight, kWordLeft, kWordRight, kUp, kDown, kPageUp, kPageDown, kHome, kEnd, kTop, kBottom };

  // What an edit did to the text, for the view to follow.
  struct Edit {
    LogPos erased_from = 0;  // [erased_from, erased_to) was removed first
    LogPos erased_to = 0;
    LogPos inserted_at = 0;  // then this many bytes were inserted here
    LogPos inserted = 0;
    // The styles of the inserted text: its first and its last piece's (an
    // edit of pieces holds at most two styles, a stamp's and its data's).
    StyleId first_style = LogStore::kDefaultStyle;
    StyleId last_style = LogStore::kDefaultStyle;
  };

  explicit LogCursor(LogLayout& layout);

  LogPos Caret() const { return caret_; }
  LogPos Anchor() const { return anchor_; }
  bool HasSelection() const { return anchor_ != caret_; }
  LogPos SelectionFrom() const { return std::min(anchor_, caret_); }
  LogPos SelectionTo() const { return std::max(anchor_, caret_); }
  // A caret on a soft break shows at the end of the row before it, where the
  // user put it (End, or a click past the row's last character).
  bool CaretAtRowEnd() const { return caret_at_row_end_; }
  // The row the caret shows on.
  LogPos CaretRow() const;

  // The style text typed next takes: the one of the character before the
  // caret (of the first character at the start), the default before any.
  StyleId InsertStyle() const { return insert_style_; }
  void SetInsertStyle(StyleId style) { insert_style_ = style; }

  // Anchor and caret, each moved back to a character boundary.
  void Select(LogPos anchor, LogPos caret);
  void SelectAll();
  // The whole text was replaced: the caret goes to its end.
  void Reset();

  CharClass ClassAt(LogPos pos) const;
  // The word around `pos`: a run of one class (spaces, word characters,
  // punctuation, double-byte characters) of at most 4096 bytes each way; a
  // line break is a word of its own. "0A 1B", 3 -> [3, 5)
  std::pair<LogPos, LogPos> WordAt(LogPos pos) const;
  LogPos NextWordStart(LogPos pos) const;
  LogPos PrevWordStart(LogPos pos) const;

  // The place of `pos` on the row that starts at `row_start`, in LogUnits
  // from the row's start; and the position nearest to `x` on that row, with
  // whether it is the row's end at a soft break.
  std::int64_t XOf(LogPos row_start, LogPos pos);
  std::pair<LogPos, bool> PosInRow(LogPos row_start, std::int64_t x);

  // A key: moves the caret, extending the selection when `extend`. Up and
  // down keep the column they started from; a page is `page_rows` rows.
  void MoveBy(Move move, bool extend, LogPos page_rows);

  // The left mouse button: a press at `pos` (`at_row_end` when it was past
  // the end of a wrapped row), extending the selection when `extend`; a drag
  // selects whole words once it leaves the word it began in; a double click
  // selects the word and drags by words.
  void Press(LogPos pos, bool at_row_end, bool extend);
  void DoubleClick(LogPos pos);
  void DragTo(LogPos pos, bool at_row_end);
  void Release();
  bool Selecting() const { return selecting_; }

  // The user's editing at the caret: the selection is replaced by `stored`
  // (stored-form text in the insert style); afterwards the caret stands
  // after it and nothing is selected. DeleteChar removes the selection, or
  // the character before (after) the caret when nothing is selected.
  Edit ReplaceSelection(std::string_view stored);
  Edit DeleteChar(bool before);
  // Something other than the cursor's own edits replaced [erased_from,
  // erased_to) by `inserted` bytes (the store's Reconcile): caret and anchor
  // in it go to its start, those after it move with the text.
  void Follow(const Edit& edit);

  // An input method takes back the `count` characters before the caret.
  void SelectCharsBefore(int count);

  // The program's writes: received bytes, sent frames, the list copy,
  // markers and stamps always go at the end of the text, wherever the user
  // put the caret or the selection, so the log stays a record in arrival
  // order and never loses what the user has selected. Caret and selection
  // stay where they are, with one exception: a caret at the end with
  // nothing selected stays at the end, so that text typed there follows the
  // newest data. AppendHexAtEnd keeps the received bytes themselves for
  // their hexadecimal text (LogStore::AppendHex).
  Edit AppendAtEnd(std::string_view stored, StyleId style);
  // The pieces one after the other, as one edit; at most two styles.
  Edit AppendStyledAtEnd(const std::vector<LogLayout::StyledText>& pieces);
  Edit AppendHexAtEnd(std::string_view bytes, StyleId style);

 private:
  const LogStore& Store() const { return layout_.Store(); }
  void MoveTo(LogPos pos, bool extend, bool at_row_end);
  void CaretMoved();
  Edit EraseSelection();
  // After an append at the end that began at `old_end`: a caret at the old
  // end follows; otherwise caret and anchor stay on the boundary they were
  // on (the appended bytes may pair with a lone lead byte before them).
  void AfterAppend(LogPos old_end, bool follow);

  LogLayout& layout_;
  LogPos anchor_ = 0;
  LogPos caret_ = 0;
  bool caret_at_row_end_ = false;
  std::int64_t desired_x_ = -1;  // kept by Up and Down
  StyleId insert_style_ = LogStore::kDefaultStyle;

  bool selecting_ = false;
  bool word_drag_ = false;
  std::pair<LogPos, LogPos> origin_word_;
  LogPos drag_origin_ = 0;
};

}  // namespace quorvel
