#include "log/log_layout.h"

#include <algorithm>
#include <limits>

#include "engine/hex_frame.h"

namespace quorvel {
namespace {

enum class CharKind { kPlain, kSpace, kWide };

// A row is at least one pixel wide; a narrower view wraps as if it were.
constexpr std::int32_t kMinWidth = kUnitsPerPixel;
// An edit wraps at most this much text on the spot; the rest is done lazily.
constexpr LogPos kSyncBudget = LogPos{1} << 20;
// Stale rows this far before the place the view needs are not wrapped first:
// wrapping starts at a row start near that place instead.
constexpr LogPos kNearBytes = LogPos{64} << 10;
constexpr LogPos kNoLimit = std::numeric_limits<LogPos>::max();

struct Char {
  int length;
  std::int32_t width;
  CharKind kind;
};

// One step of the wrap: the character at `pos` joins the row, after as many
// row breaks as it needs (on_break(b) for each; false stops the walk).
template <class OnBreak>
inline bool Feed(auto& s, std::int32_t width, LogPos pos, const Char& c, OnBreak&& on_break) {
  if (c.kind == CharKind::kSpace) {
    // Spaces hang past the edge: they never start a row themselves.
    s.x += c.width;
    s.last_break = pos + c.length;
    s.x_at_break = s.x;
    return true;
  }
  if (c.kind == CharKind::kWide && pos > s.row_start) {
    s.last_break = pos;
    s.x_at_break = s.x;
  }
  while (s.x + c.width > width && pos > s.row_start) {
    LogPos brk = pos;
    if (s.last_break > s.row_start) {
      brk = s.last_break;
      s.x -= s.x_at_break;
    } else {
      s.x = 0;
    }
    s.row_start = brk;
    s.last_break = brk;
    s.x_at_break = 0;
    if (!on_break(brk)) return false;
  }
  s.x += c.width;
  if (c.kind == CharKind::kWide) {
    s.last_break = pos + c.length;
    s.x_at_break = s.x;
  }
  return true;
}

// Single bytes as the quick loop of WrapAppended sorts them: a line break
// and every byte of 0x80 or above take the general way.
enum class ByteKind : std::uint8_t { kPlain, kSpace, kOther };
constexpr std::array<ByteKind, 256> kByteKinds = [] {
  std::array<ByteKind, 256> kinds{};
  for (int b = 0; b < 256; ++b) {
    kinds[b] = b >= 0x80 || b == '\n' ? ByteKind::kOther : b == ' ' || b == '\t' ? ByteKind::kSpace : ByteKind::kPlain;
  }
  return kinds;
}();

// One character as the wrap sees it: its width and kind.
inline __attribute__((always_inline)) Char Measure(LogWidths& widths, int length, unsigned char lead, unsigned char trail, StyleId style) {
  if (length == 2) return {2, widths.Pair(style, lead, trail), CharKind::kWide};
  return {1, widths.Single(style, lead), lead == ' ' || lead == '\t' ? CharKind::kSpace : CharKind::kPlain};
}

}  // namespace

LogWidths::LogWidths(Measure measure) : measure_(std::move(measure)) {}
LogWidths::~LogWidths() = default;

void LogWidths::Reset() { tables_.clear(); }

LogWidths::Table& LogWidths::NewTable(StyleId style) {
  if (tables_.size() <= style) tables_.resize(static_cast<std::size_t>(style) + 1);
  tables_[style] = std::make_unique<Table>();
  tables_[style]->single.fill(-1);
  return *tables_[style];
}

std::int32_t LogWidths::MeasureSingle(Table& table, StyleId style, unsigned char byte) {
  const char ch = static_cast<char>(byte);
  table.single[byte] = std::max<std::int32_t>(0, measure_(style, std::string_view(&ch, 1)));
  return table.single[byte];
}

std::int32_t LogWidths::Pair(StyleId style, unsigned char lead, unsigned char trail) {
  Table& table = TableFor(style);
  if (table.pairs.empty()) table.pairs.assign(128 * 256, -1);
  std::int32_t& width = table.pairs[static_cast<std::size_t>(lead - 0x80) * 256 + trail];
  if (width < 0) {
    const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    width = std::max<std::int32_t>(0, measure_(style, std::string_view(pair, 2)));
  }
  return width;
}

LogLayout::LogLayout(LogWidths::Measure measure) : widths_(std::move(measure)) {}

void LogLayout::SetWidth(std::int32_t width) {
  width = std::max(width, kMinWidth);
  if (width == width_) return;
  width_ = width;
  InvalidateWidths();
}

void LogLayout::InvalidateWidths() {
  widths_.Reset();
  store_.EstimateRows(WrapTag());
  dirty_.clear();
  tail_ = WrapState{};
  tail_valid_ = store_.Size() == 0;
  tail_ends_in_lone_lead_ = false;
  if (store_.Size() > 0) dirty_.push_back({0, store_.Size()});
}

LogPos LogLayout::StartOfRowBefore(LogPos pos) const {
  // A change early in a row can let its first word move up into the row
  // before, so wrapping starts one row earlier within the same line.
  LogPos start = store_.RowStartAtOrBefore(pos);
  if (start > 0 && store_.ByteAt(start - 1) != '\n') start = store_.RowStartAtOrBefore(start - 1);
  return store_.BoundaryAtOrBefore(start);
}

void LogLayout::AddDirty(LogPos pos, LogPos until) {
  dirty_.push_back({pos, until});
  std::sort(dirty_.begin(), dirty_.end(), [](const Dirty& a, const Dirty& b) { return a.pos < b.pos; });
  std::size_t out = 0;
  for (std::size_t i = 0; i < dirty_.size(); ++i) {
    if (out > 0 && dirty_[i].pos <= dirty_[out - 1].until) {
      dirty_[out - 1].until = std::max(dirty_[out - 1].until, dirty_[i].until);
    } else {
      dirty_[out++] = dirty_[i];
    }
  }
  dirty_.resize(out);
}

void LogLayout::ShiftDirty(LogPos at, LogPos inserted) {
  for (Dirty& d : dirty_) {
    if (d.pos > at) d.pos += inserted;
    if (d.until >= at) d.until += inserted;
  }
}

void LogLayout::CollapseDirty(LogPos from, LogPos to) {
  auto map = [&](LogPos p) { return p <= from ? p : (p >= to ? p - (to - from) : from); };
  for (Dirty& d : dirty_) {
    d.pos = map(d.pos);
    d.until = map(d.until);
  }
}

void LogLayout::WrapAppended(LogPos pos, LogPos end) {
  appended_in_place_ = true;
  // The hot path of the receive side: a span at a time, with the wrap state
  // in locals and single bytes below 0x80 read straight off the width table.
  const LogPos size = store_.Size();
  const std::int32_t width = width_;
  auto add_break = [this](LogPos brk) {
    store_.AddSoftBreak(brk);
    return true;
  };
  WrapState s = tail_;
  // Whether the text ends in a lone lead byte is read off the walk: asking
  // the store would walk back over every byte of 0x80 or above before it.
  bool lone_lead = false;
  bool skip_first = false;  // the span starts with the trail byte of a pair already walked
  store_.ForEachSpan(pos, end, [&](LogPos span_pos, const char* data, int length, StyleId style) {
    const std::int32_t* single = widths_.SingleTable(style);
    WrapState w = s;
    bool lone = lone_lead;
    int i = skip_first ? 1 : 0;
    while (i < length) {
      // Most text is single bytes below 0x80 that fit on the row: they go
      // through a loop of their own, free of calls, its state in registers.
      {
        std::int32_t x = w.x;
        LogPos last_break = w.last_break;
        std::int32_t x_at_break = w.x_at_break;
        const int first = i;
        for (; i < length; ++i) {
          const auto byte = static_cast<unsigned char>(data[i]);
          const std::int32_t cw = single[byte];
          const ByteKind kind = kByteKinds[byte];
          if (kind == ByteKind::kOther || cw < 0) break;
          if (kind == ByteKind::kSpace) {
            x += cw;
            last_break = span_pos + i + 1;
            x_at_break = x;
          } else if (x + cw <= width) {
            x += cw;
          } else {
            break;
          }
        }
        w.x = x;
        w.last_break = last_break;
        w.x_at_break = x_at_break;
        if (i > first) lone = false;
        if (i == length) break;
      }
      // Then one character the general way: a line break, a byte of 0x80
      // or above, a width not measured yet, or a row break.
      const auto byte = static_cast<unsigned char>(data[i]);
      const LogPos at = span_pos + i;
      if (byte == '\n') {
        lone = false;
        ++i;
        w = WrapState{at + 1, at + 1, 0, 0};
        continue;
      }
      int next = -1;
      if (IsLeadByte(byte)) {
        if (i + 1 < length) {
          next = static_cast<unsigned char>(data[i + 1]);
        } else if (at + 1 < size) {
          next = store_.ByteAt(at + 1);
        }
      }
      const int char_length = LogCharLength(byte, next);
      lone = char_length == 1 && IsLeadByte(byte);
      Feed(w, width, at, Measure(widths_, char_length, byte, char_length == 2 ? static_cast<unsigned char>(next) : 0, style),
           add_break);
      i += char_length;
    }
    skip_first = i > length;
    s = w;
    lone_lead = lone;
    return true;
  });
  tail_ = s;
  tail_ends_in_lone_lead_ = lone_lead;
}

bool LogLayout::EndsInLoneLead() const {
  const LogPos size = store_.Size();
  return size > 0 && IsLeadByte(store_.ByteAt(size - 1)) && store_.IsBoundary(size - 1);
}

void LogLayout::Insert(LogPos pos, std::string_view stored, StyleId style) {
  const auto length = static_cast<LogPos>(stored.size());
  Edit(pos, length, [&] { store_.Insert(pos, stored, style); }, [&] { WrapAppended(pos, pos + length); });
}

void LogLayout::InsertStyled(LogPos pos, const std::vector<StyledText>& pieces) {
  LogPos length = 0;
  for (const StyledText& piece : pieces) length += static_cast<LogPos>(piece.stored.size());
  Edit(
      pos, length,
      [&] {
        LogPos at = pos;
        for (const StyledText& piece : pieces) {
          store_.Insert(at, piece.stored, piece.style);
          at += static_cast<LogPos>(piece.stored.size());
        }
      },
      [&] { WrapAppended(pos, pos + length); });
}

void LogLayout::AppendHex(std::string_view bytes, StyleId style) {
  const LogPos end = store_.Size();
  Edit(end, 3 * static_cast<LogPos>(bytes.size()), [&] { store_.AppendHex(bytes, style); },
       [&] { WrapAppendedHex(end, bytes, style); });
}

void LogLayout::WrapAppendedHex(LogPos pos, std::string_view bytes, StyleId style) {
  appended_in_place_ = true;
  // Straight from the bytes: a group is two digits and a space.
  std::array<std::int32_t, 16> digit{};
  for (unsigned n = 0; n < 16; ++n) {
    digit[n] = widths_.Single(style, static_cast<unsigned char>(HexGroupChar(static_cast<unsigned char>(n), 1)));
  }
  const std::int32_t space = widths_.Single(style, static_cast<unsigned char>(HexGroupChar(0, 2)));
  const std::int32_t width = width_;
  auto add_break = [this](LogPos brk) {
    store_.AddSoftBreak(brk);
    return true;
  };
  WrapState w = tail_;
  LogPos at = pos;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    const std::int32_t digits[2] = {digit[byte >> 4], digit[byte & 15]};
    if (w.x + digits[0] + digits[1] <= width) {
      w.x += digits[0] + digits[1];
    } else {
      Feed(w, width, at, Char{1, digits[0], CharKind::kPlain}, add_break);
      Feed(w, width, at + 1, Char{1, digits[1], CharKind::kPlain}, add_break);
    }
    w.x += space;
    w.last_break = at + 3;
    w.x_at_break = w.x;
    at += 3;
  }
  tail_ = w;
  tail_ends_in_lone_lead_ = false;
}

template <class Change, class WrapInPlace>
void LogLayout::Edit(LogPos pos, LogPos length, Change&& change, WrapInPlace&& wrap_in_place) {
  appended_in_place_ = false;
  if (length == 0) return;
  if (tail_valid_ && !tail_ends_in_lone_lead_ && pos == store_.Size()) {
    change();
    ShiftDirty(pos, length);
    wrap_in_place();
    return;
  }
  if (tail_valid_ && pos < tail_.row_start) {
    tail_.row_start += length;
    tail_.last_break += length;
  } else {
    tail_valid_ = false;
  }
  change();
  ShiftDirty(pos, length);
  const LogPos start = StartOfRowBefore(pos);
  AddDirty(start, pos + length);
  WrapAfterEdit(start, pos + length);
}

void LogLayout::Erase(LogPos from, LogPos to) {
  appended_in_place_ = false;
  from = std::max<LogPos>(from, 0);
  to = std::min(to, store_.Size());
  if (from >= to) return;
  if (tail_valid_ && to <= tail_.row_start) {
    tail_.row_start -= to - from;
    tail_.last_break -= to - from;
  } else {
    tail_valid_ = false;
  }
  store_.Erase(from, to);
  CollapseDirty(from, to);
  const LogPos start = StartOfRowBefore(from);
  AddDirty(start, from);
  WrapAfterEdit(start, from);
}

void LogLayout::SetStyle(LogPos from, LogPos to, StyleId style) {
  appended_in_place_ = false;
  from = std::max<LogPos>(from, 0);
  to = std::min(to, store_.Size());
  if (from >= to) return;
  if (!(tail_valid_ && to <= tail_.row_start)) tail_valid_ = false;
  store_.SetStyle(from, to, style);
  const LogPos start = StartOfRowBefore(from);
  AddDirty(start, to);
  WrapAfterEdit(start, to);
}

void LogLayout::Reset(std::string_view stored, StyleId style) {
  appended_in_place_ = false;
  store_.Clear();
  store_.Insert(0, stored, style);
  dirty_.clear();
  tail_ = WrapState{};
  tail_valid_ = stored.empty();
  tail_ends_in_lone_lead_ = false;
  if (!stored.empty()) {
    dirty_.push_back({0, store_.Size()});
    Process(0, kSyncBudget, 0, kSyncBudget);
  }
}

void LogLayout::EnsureRows(LogPos from, LogPos to) {
  // Frozen segments laid out for another width are wrapped again where the
  // view needs them.
  if (store_.HasStale(WrapTag())) {
    // Wrapped from the row start before each: a segment may begin within a row.
    for (const auto& [start, end] : store_.ThawStale(from, to, WrapTag())) AddDirty(StartOfRowBefore(start), end);
  }
  for (std::size_t i = 0; i < dirty_.size();) {
    const Dirty d = dirty_[i];
    if (d.pos > to) break;
    if (d.pos < from && d.until < from) {
      // Past the edited text the old breaks still follow one another
      // correctly, so the rows from `from` on show right as they are.
      ++i;
      continue;
    }
    if (d.pos < from - kNearBytes) {
      LogPos anchor = store_.RowStartAtOrBefore(from);
      if (anchor < from - kNearBytes) anchor = from;
      anchor = store_.BoundaryAtOrBefore(anchor);
      if (anchor > d.pos) {
        dirty_[i].until = anchor;
        dirty_.insert(dirty_.begin() + static_cast<std::ptrdiff_t>(i) + 1, Dirty{anchor, d.until});
        ++i;
      }
    }
    Process(i, to, 0, kNoLimit);
  }
}

void LogLayout::WrapAfterEdit(LogPos start, LogPos end) {
  std::size_t i = 0;
  while (i + 1 < dirty_.size() && dirty_[i + 1].pos <= start) ++i;
  if (dirty_.empty() || dirty_[i].pos > start) return;
  // Inside a long stretch of stale rows the edit is wrapped with them, when
  // they are shown or in the background.
  if (dirty_[i].pos < start - kNearBytes) return;
  Process(i, end, 0, kSyncBudget);
}

bool LogLayout::ProcessPending(LogPos budget) {
  if (dirty_.empty()) return false;
  Process(0, -1, budget, budget);
  return !dirty_.empty();
}

std::optional<LogStore::FreezeJob> LogLayout::PrepareFreeze(const std::vector<std::pair<LogPos, LogPos>>& keep,
                                                            LogPos keep_tail) {
  // The places not to freeze, sorted: what the caller keeps, and rows still
  // to be wrapped.
  std::vector<std::pair<LogPos, LogPos>> kept = keep;
  for (const Dirty& d : dirty_) kept.push_back({d.pos, std::max(d.until, d.pos) + 1});
  std::sort(kept.begin(), kept.end());
  const LogPos limit = store_.Size() - keep_tail;
  LogPos from = 0;
  for (std::size_t i = 0; i <= kept.size() && from < limit; ++i) {
    const LogPos to = i < kept.size() ? std::min(kept[i].first, limit) : limit;
    if (to > from) {
      if (std::optional<LogStore::FreezeJob> job = store_.PrepareFreeze(from, to, WrapTag())) return job;
    }
    if (i < kept.size()) from = std::max(from, kept[i].second);
  }
  return std::nullopt;
}

std::vector<LogStore::Replacement> LogLayout::Reconcile() {
  std::vector<LogStore::Replacement> replaced = store_.Reconcile();
  for (const LogStore::Replacement& r : replaced) {
    const LogPos shift = r.inserted - (r.to - r.from);
    if (tail_valid_ && r.to <= tail_.row_start) {
      tail_.row_start += shift;
      tail_.last_break += shift;
    } else {
      tail_valid_ = false;
    }
    CollapseDirty(r.from, r.to);
    ShiftDirty(r.from, r.inserted);
    AddDirty(r.from, r.from + r.inserted);
  }
  return replaced;
}

void LogLayout::Process(std::size_t index, LogPos stop_after, LogPos min_walk, LogPos max_walk) {
  const LogPos size = store_.Size();
  Dirty d = dirty_[index];
  // The walk never reads a frozen segment laid out for another width: its
  // rows stay as they are until it is thawed, and the rows after it are
  // wrapped from its end.
  const auto [stale_from, stale_to] = store_.NextStale(d.pos, WrapTag());
  if (stale_from <= d.pos && stale_to > d.pos) {
    std::size_t next = index + 1;
    for (; next < dirty_.size() && dirty_[next].pos < stale_to; ++next) d.until = std::max(d.until, dirty_[next].until);
    dirty_.erase(dirty_.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                 dirty_.begin() + static_cast<std::ptrdiff_t>(next));
    if (d.until > stale_to && stale_to < size) {
      dirty_[index] = Dirty{stale_to, d.until};
    } else {
      dirty_.erase(dirty_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    if (tail_valid_ && stale_to > tail_.row_start) tail_valid_ = false;
    return;
  }
  const LogPos walk_end = stale_from;
  std::vector<LogPos> fresh;
  // Breaks in (window, ...) are replaced by the fresh ones as the walk goes.
  LogPos window = d.pos;
  if (d.pos == 0 || store_.ByteAt(d.pos - 1) == '\n') {
    window = d.pos - 1;  // a line's first row needs no soft break
  } else if (d.pos < size && !store_.HasSoftBreak(d.pos)) {
    window = d.pos - 1;  // the walk starts a row here, so one must start here
    fresh.push_back(d.pos);
  }
  LogPos committed_to = window;
  auto commit = [&](LogPos to) {
    store_.ReplaceSoftBreaks(window, to, fresh);
    committed_to = std::max(committed_to, to);
    fresh.clear();
  };

  std::size_t next = index + 1;  // entries the walk reaches are taken over
  auto absorb = [&](LogPos row) {
    for (; next < dirty_.size() && dirty_[next].pos <= row; ++next) d.until = std::max(d.until, dirty_[next].until);
  };
  auto should_stop = [&](LogPos row) {
    const LogPos walked = row - d.pos;
    return walked >= max_walk || (row > stop_after && walked >= min_walk);
  };

  enum class Outcome { kEnd, kResync, kStopped, kParked } outcome = Outcome::kEnd;
  LogPos stopped_at = size;
  WrapState s{d.pos, d.pos, 0, 0};

  auto on_break = [&](LogPos brk) {
    absorb(brk);
    if (brk >= d.until && store_.HasSoftBreak(brk)) {
      // The old rows from here on were wrapped from this same break over
      // unchanged text: they are right.
      commit(brk);
      outcome = Outcome::kResync;
      return false;
    }
    fresh.push_back(brk);
    if (should_stop(brk)) {
      commit(brk + 1);
      outcome = Outcome::kStopped;
      stopped_at = brk;
      return false;
    }
    return true;
  };
  auto on_line_break = [&](LogPos newline) {
    const LogPos line_start = newline + 1;
    commit(line_start + 1);  // also drops a stale soft break on the next line's start
    window = newline;
    absorb(line_start);
    if (line_start > d.until) {
      outcome = Outcome::kResync;  // an old line start: its rows are right
      return false;
    }
    if (should_stop(line_start)) {
      outcome = Outcome::kStopped;
      stopped_at = line_start;
      return false;
    }
    s = WrapState{line_start, line_start, 0, 0};
    return true;
  };

  bool walked = false;
  bool lone_lead = false;
  store_.ForEachChar(d.pos, walk_end, [&](LogPos pos, int length, unsigned char lead, unsigned char trail, StyleId style) {
    walked = true;
    lone_lead = length == 1 && IsLeadByte(lead);
    if (lead == '\n') return on_line_break(pos);
    return Feed(s, width_, pos, Measure(widths_, length, lead, trail, style), on_break);
  });

  if (outcome == Outcome::kEnd && walk_end < size) {
    // At a stale frozen segment: it stays as it is; the walk goes on after it.
    outcome = Outcome::kParked;
    commit(walk_end);
    absorb(stale_to);
    stopped_at = stale_to;
  }
  if (outcome == Outcome::kEnd) commit(size + 1);
  dirty_.erase(dirty_.begin() + static_cast<std::ptrdiff_t>(index) + 1,
               dirty_.begin() + static_cast<std::ptrdiff_t>(next));
  if (outcome == Outcome::kParked) {
    if (d.until > stale_to && stale_to < size) {
      dirty_[index] = Dirty{stale_to, d.until};
    } else {
      dirty_.erase(dirty_.begin() + static_cast<std::ptrdiff_t>(index));
    }
  } else if (outcome == Outcome::kStopped) {
    dirty_[index] = Dirty{stopped_at, d.until};
  } else {
    dirty_.erase(dirty_.begin() + static_cast<std::ptrdiff_t>(index));
  }
  if (outcome == Outcome::kEnd) {
    tail_ = s;
    tail_valid_ = true;
    tail_ends_in_lone_lead_ = walked ? lone_lead : EndsInLoneLead();
  } else if (tail_valid_ && committed_to > tail_.row_start) {
    tail_valid_ = false;
  }
}

}  // namespace quorvel
