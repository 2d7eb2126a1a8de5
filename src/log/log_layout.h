#pragma once

// Wrapping the log's lines into display rows, kept cheap at any size.
//
// Rows wrap at word boundaries: after a space or a tab, and before and after
// every double-byte character; a word wider than a row is cut between two
// characters. Spaces at the end of a row hang past its edge.
//
// Text appended at the end is wrapped on the spot, continuing the last row,
// so an append costs the same at any size. Any other edit leaves the rows
// after it stale (a change in a long line can move every row break behind
// it): the rows it touches are wrapped at once, the rest lazily, either
// where the view needs them (EnsureRows) or a slice at a time in the
// background (ProcessPending) until a rewrapped break meets an old one again.
// A change of width makes everything stale the same way.
//
// Frozen segments (LogStore) keep the rows they were laid out with. After a
// change of width they are left as they are, their rows standing in as an
// estimate, until the view needs rows there (EnsureRows): then they are
// thawed and wrapped again. The background work never reads them.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "log/log_store.h"

namespace quorvel {

// Widths and places on a row are counted in 1/64 pixel, so that a row of
// hundreds of characters with fractional advances adds up without drift.
using LogUnits = std::int32_t;
inline constexpr LogUnits kUnitsPerPixel = 64;

// Advance widths in LogUnits, measured once per style and character.
class LogWidths {
 public:
  // The width of one character (one or two GBK bytes) in `style`.
  using Measure = std::function<LogUnits(StyleId style, std::string_view character)>;

  explicit LogWidths(Measure measure);
  ~LogWidths();

  // Forgets every width measured so far (the fonts changed).
  void Reset();

  std::int32_t Single(StyleId style, unsigned char byte) {
    Table& table = TableFor(style);
    const std::int32_t width = table.single[byte];
    return width >= 0 ? width : MeasureSingle(table, style, byte);
  }
  std::int32_t Pair(StyleId style, unsigned char lead, unsigned char trail);
  // The single-byte widths of `style`, -1 where not measured yet (Single
  // measures them); valid until Reset.
  const std::int32_t* SingleTable(StyleId style) { return TableFor(style).single.data(); }
  // The width of a character as LogStore::ForEachChar gives it; a line break
  // takes no room.
  std::int32_t Of(StyleId style, int length, unsigned char lead, unsigned char trail) {
    if (length == 2) return Pair(style, lead, trail);
    return lead == '\n' ? 0 : Single(style, lead);
  }

 private:
  struct Table {
    std::array<std::int32_t, 256> single;
    std::vector<std::int32_t> pairs;  // (lead - 0x80) * 256 + trail, filled on demand
  };
  Table& TableFor(StyleId style) {
    if (style < tables_.size() && tables_[style]) return *tables_[style];
    return NewTable(style);
  }
  Table& NewTable(StyleId style);
  std::int32_t MeasureSingle(Table& table, StyleId style, unsigned char byte);

  Measure measure_;
  std::vector<std::unique_ptr<Table>> tables_;
};

class LogLayout {
 public:
  explicit LogLayout(LogWidths::Measure measure);

  // Read access to the text and its rows; edits go through the layout.
  const LogStore& Store() const { return store_; }
  StyleId Intern(const TextStyle& style) { return store_.Intern(style); }
  // The widths the rows are wrapped with, for placing characters on a row.
  LogWidths& Widths() { return widths_; }

  // The width a row may fill, in LogUnits. Changing it makes every row stale.
  void SetWidth(std::int32_t width);
  std::int32_t Width() const { return width_; }
  // The fonts behind the styles changed: widths are measured again.
  void InvalidateWidths();

  // Edits, at character boundaries, with stored-form text (LogStore).
  void Insert(LogPos pos, std::string_view stored, StyleId style);
  // Stored-form text in a style of its own.
  struct StyledText {
    std::string_view stored;
    StyleId style;
  };
  // Insert of the pieces one after the other from `pos`, wrapped as one edit:
  // a line of data with its time stamp costs one edit, not two.
  void InsertStyled(LogPos pos, const std::vector<StyledText>& pieces);
  // Appends received bytes at the end, shown as their hexadecimal text
  // (LogStore::AppendHex).
  void AppendHex(std::string_view bytes, StyleId style);
  void Erase(LogPos from, LogPos to);
  void SetStyle(LogPos from, LogPos to, StyleId style);
  void Reset(std::string_view stored, StyleId style);

  // True when the last edit was an append at the end that continued the last
  // row in place (no row before it changed).
  bool LastEditAppendedInPlace() const { return appended_in_place_; }

  // Makes the rows holding [from, to] right for the current width. Stale rows
  // far before `from` are left for later; the rows from `from` on are then
  // wrapped starting at the row start found there.
  void EnsureRows(LogPos from, LogPos to);
  bool HasPendingWork() const { return !dirty_.empty() || store_.HasStale(WrapTag()); }
  // Rewraps about `budget` bytes of stale rows; true while work remains
  // that the background can do.
  bool ProcessPending(LogPos budget);

  // Frozen segments. The tag a segment laid out at the present width gets.
  std::uint32_t WrapTag() const { return static_cast<std::uint32_t>(width_); }
  // Gives the store the cold storage for its frozen segments (LogStore).
  void SetColdStorage(ColdStorage* storage, LogStore::MarkerText marker_text) {
    store_.SetColdStorage(storage, std::move(marker_text));
  }
  // The first run of chunks to freeze in [0, Size() - keep_tail), outside
  // `keep` (ranges of positions) and outside rows still to be wrapped.
  std::optional<LogStore::FreezeJob> PrepareFreeze(const std::vector<std::pair<LogPos, LogPos>>& keep,
                                                   LogPos keep_tail);
  void SetSegmentChunks(int min_chunks, int max_chunks) { store_.SetSegmentChunks(min_chunks, max_chunks); }
  bool CompleteFreeze(std::uint64_t id, std::string compressed) {
    return store_.CompleteFreeze(id, std::move(compressed));
  }
  // Store::Reconcile, with the rows that the replaced parts touched made
  // stale: what was replaced, for the view to follow.
  std::vector<LogStore::Replacement> Reconcile();
  // LogStore's CheckForLosses and TakeLosses.
  void CheckForLosses() { store_.CheckForLosses(); }
  std::vector<ColdLoss> TakeLosses() { return store_.TakeLosses(); }

 private:
  struct Dirty {
    LogPos pos;    // a row start from which rows must be wrapped again
    LogPos until;  // rows may only be taken as right again after this position
  };
  struct WrapState {
    LogPos row_start = 0;
    LogPos last_break = 0;  // the last place the row may break; row_start when none
    std::int32_t x = 0;     // width of the row so far
    std::int32_t x_at_break = 0;
  };

  LogPos StartOfRowBefore(LogPos pos) const;
  void AddDirty(LogPos pos, LogPos until);
  void ShiftDirty(LogPos at, LogPos inserted);
  void CollapseDirty(LogPos from, LogPos to);
  // Wraps from dirty_[index] until its rows meet old breaks again or the text
  // ends, or stops at a row start beyond `stop_after` once `min_walk` bytes
  // were walked, or at any row start once `max_walk` bytes were.
  void Process(std::size_t index, LogPos stop_after, LogPos min_walk, LogPos max_walk);
  // Wraps the rows an edit from `start` to `end` touched, within a budget.
  void WrapAfterEdit(LogPos start, LogPos end);
  // An insertion of `length` bytes at `pos`, made by `change`, with the rows
  // it touches wrapped again: by `wrap_in_place` when it continues the last
  // row.
  template <class Change, class WrapInPlace>
  void Edit(LogPos pos, LogPos length, Change&& change, WrapInPlace&& wrap_in_place);
  // Wraps [pos, end), just appended, continuing the last row.
  void WrapAppended(LogPos pos, LogPos end);
  // The same for received bytes just appended at `pos` as their hexadecimal
  // text.
  void WrapAppendedHex(LogPos pos, std::string_view bytes, StyleId style);
  bool EndsInLoneLead() const;

  LogStore store_;
  LogWidths widths_;
  std::int32_t width_ = 400 * kUnitsPerPixel;
  std::vector<Dirty> dirty_;  // sorted by pos
  // The wrap state at the end of the text, valid while the last row is right.
  WrapState tail_;
  bool tail_valid_ = true;
  bool tail_ends_in_lone_lead_ = false;
  bool appended_in_place_ = false;
};

}  // namespace quorvel
