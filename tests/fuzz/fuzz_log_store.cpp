// LogStore under random edits, against a plain string with one style per
// byte and a sorted list of soft breaks.
//
// Input, a script of edits; each edit's first byte % 8 chooses:
//   0-2  Insert: a position, a style, a text (in stored form)
//   3    Erase: a position and a length, either may reach past the ends
//   4    SetStyle: a position, a length, a style
//   5    AddSoftBreak: a position (used only where a break may go)
//   6    ReplaceSoftBreaks: a position, a length, up to three new breaks
//   7    a long insert (512 bytes and more, to cross chunks), received bytes
//        appended for their hexadecimal text (AppendHex), a run of chunks
//        frozen from a position on (into an in-memory storage, one or two
//        chunks a segment), the frozen segments in a range thawed, or Clear
// After every edit the totals and the stored text are checked, and every
// query at the ends of the edited range; after the last edit (and after every
// edit while the text is short) the style of every byte and every query at
// every position, or at an even sample of a long text. The text stays below
// kMaxSize and the script below kMaxEdits, so that a run takes well under a
// millisecond.
//
// Characters (the rule the store documents): a byte of 0x80 or above takes
// the byte after it, unless that byte is a line break or there is none.
// Rows: row 0 starts at 0, a row starts after every line break and at every
// soft break. A soft break exactly at an insertion point may stay there or
// move behind the inserted text; the model follows the store there.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "log/log_store.h"
#include "log/memory_storage.h"

namespace {

using namespace quorvel::fuzz;
using quorvel::LogPos;
using quorvel::LogStore;
using quorvel::StyleId;

constexpr LogPos kMaxSize = 3 * LogStore::kChunkCapacity;
constexpr int kMaxEdits = 32;
// Every position is checked after each edit while the text is this short,
// and at the end; longer texts get the positions around each edit and, at
// the end, about kSamples positions spread evenly (a query can cost a
// chunk's bytes).
constexpr LogPos kFullCheckSize = 64;
constexpr LogPos kSamples = 12;

LogPos CountLineBreaks(std::string_view text) {
  LogPos count = 0;
  for (const char* p = text.data(); (p = static_cast<const char*>(std::memchr(p, '\n', text.data() + text.size() - p)));
       ++p) {
    ++count;
  }
  return count;
}

struct Model {
  std::string text;
  std::vector<StyleId> styles;
  std::vector<LogPos> breaks;  // sorted

  LogPos Size() const { return static_cast<LogPos>(text.size()); }
  bool BreakAllowedAt(LogPos pos) const { return pos > 0 && pos < Size() && text[pos - 1] != '\n'; }
  bool IsHigh(LogPos pos) const { return static_cast<unsigned char>(text[pos]) >= 0x80; }
};

// What the model says of the positions lo..hi. Characters are walked from
// the start of the text, or from just after a byte below 0x80 (which always
// ends a character) before lo; line breaks are counted from the start.
class Window {
 public:
  Window(const Model& model, LogPos lo, LogPos hi) : model_(model), counted_to_(lo) {
    const LogPos size = model.Size();
    walk_from_ = std::max<LogPos>(lo - 2, 0);
    while (walk_from_ > 0 && model.IsHigh(walk_from_ - 1)) --walk_from_;
    boundary_.assign(static_cast<std::size_t>(std::min(hi + 3, size + 1) - walk_from_), 0);
    for (LogPos pos = walk_from_; pos < walk_from_ + static_cast<LogPos>(boundary_.size());) {
      boundary_[pos - walk_from_] = 1;
      const bool pair = pos < size && model.IsHigh(pos) && pos + 1 < size && model.text[pos + 1] != '\n';
      pos += pair ? 2 : 1;
    }
    breaks_before_lo_ = CountLineBreaks(std::string_view(model.text).substr(0, lo));
    const std::size_t line_break = lo == 0 ? std::string::npos : model.text.rfind('\n', static_cast<std::size_t>(lo - 1));
    line_start_ = line_break == std::string::npos ? 0 : static_cast<LogPos>(line_break) + 1;
  }

  bool IsBoundary(LogPos pos) const { return pos == model_.Size() || boundary_[pos - walk_from_]; }
  LogPos NextBoundary(LogPos pos) const {
    do ++pos;
    while (!IsBoundary(pos));
    return pos;
  }
  LogPos PrevBoundary(LogPos pos) const {
    do --pos;
    while (!IsBoundary(pos));
    return pos;
  }
  // Line breaks before pos, and where the line that holds pos starts; pos
  // goes up from lo from one call to the next.
  LogPos LineBreaksBefore(LogPos pos) {
    MoveTo(pos);
    return breaks_before_lo_;
  }
  LogPos LineStart(LogPos pos) {
    MoveTo(pos);
    return line_start_;
  }
  LogPos SoftBreaksUpTo(LogPos pos) const {
    return std::upper_bound(model_.breaks.begin(), model_.breaks.end(), pos) - model_.breaks.begin();
  }
  LogPos RowStartAtOrBefore(LogPos pos) {
    const LogPos soft = SoftBreaksUpTo(pos);
    return std::max(LineStart(pos), soft == 0 ? 0 : model_.breaks[soft - 1]);
  }

 private:
  void MoveTo(LogPos pos) {
    for (; counted_to_ < pos; ++counted_to_) {
      if (model_.text[counted_to_] != '\n') continue;
      ++breaks_before_lo_;
      line_start_ = counted_to_ + 1;
    }
  }

  const Model& model_;
  LogPos walk_from_;
  std::vector<char> boundary_;  // from walk_from_
  LogPos counted_to_;           // line breaks and line start are known up to here
  LogPos breaks_before_lo_;
  LogPos line_start_;
};

// Every row start, row 0 first; a soft break right after a line break (which
// the layout will remove) gives a second start at the same place.
std::vector<LogPos> RowStarts(const Model& model) {
  std::vector<LogPos> starts{0};
  for (LogPos pos = 0; pos < model.Size(); ++pos) {
    if (model.text[pos] == '\n') starts.push_back(pos + 1);
  }
  starts.insert(starts.end(), model.breaks.begin(), model.breaks.end());
  std::sort(starts.begin() + 1, starts.end());
  return starts;
}

// CR LF, a lone CR and a lone LF each as one "\n".
std::string StoredForm(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i] == '\r' ? '\n' : text[i]);
  }
  return out;
}

// Stored text as the log gives it back: every "\n" as CR LF.
std::string TextOf(std::string_view stored) {
  std::string out;
  out.reserve(stored.size() * 2);
  for (const char c : stored) {
    if (c == '\n') {
      out += "\r\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void CheckTotals(const LogStore& store, const Model& model) {
  const LogPos line_breaks = CountLineBreaks(model.text);
  FUZZ_CHECK(store.Size() == model.Size());
  FUZZ_CHECK(store.LineBreakCount() == line_breaks);
  FUZZ_CHECK(store.TextSize() == model.Size() + line_breaks);
  FUZZ_CHECK(store.SoftBreakCount() == static_cast<LogPos>(model.breaks.size()));
  FUZZ_CHECK(store.RowCount() == 1 + line_breaks + static_cast<LogPos>(model.breaks.size()));
  FUZZ_CHECK(store.StoredText(0, store.Size()) == model.text);
}

// The spans cover the text in order, each byte in its own style.
void CheckSpans(const LogStore& store, const Model& model) {
  LogPos next = 0;
  store.ForEachSpan(0, store.Size(), [&](LogPos pos, const char* data, int length, StyleId style) {
    FUZZ_CHECK(pos == next && length > 0 && pos + length <= model.Size());
    FUZZ_CHECK(std::string_view(data, static_cast<std::size_t>(length)) == std::string_view(model.text).substr(pos, length));
    for (LogPos p = pos; p < pos + length; ++p) FUZZ_CHECK(model.styles[p] == style);
    next = pos + length;
    return true;
  });
  FUZZ_CHECK(next == model.Size());
}

void CheckPosition(const LogStore& store, const Model& model, Window& window, LogPos pos) {
  const LogPos size = model.Size();
  const bool boundary = window.IsBoundary(pos);
  FUZZ_CHECK(store.IsBoundary(pos) == boundary);
  if (pos < size) {
    FUZZ_CHECK(store.ByteAt(pos) == static_cast<unsigned char>(model.text[pos]));
    FUZZ_CHECK(store.StyleAt(pos) == model.styles[pos]);
    if (boundary) FUZZ_CHECK(store.NextBoundary(pos) == window.NextBoundary(pos));
  }
  if (pos > 0) FUZZ_CHECK(store.PrevBoundary(pos) == window.PrevBoundary(pos));
  FUZZ_CHECK(store.BoundaryAtOrBefore(pos) == (boundary ? pos : pos - 1));
  FUZZ_CHECK(store.BoundaryAtOrAfter(pos) == (boundary ? pos : pos + 1));
  const LogPos line_breaks = window.LineBreaksBefore(pos);
  FUZZ_CHECK(store.LineBreaksBefore(pos) == line_breaks);
  FUZZ_CHECK(store.TextOffset(pos) == pos + line_breaks);
  const bool soft_break = std::binary_search(model.breaks.begin(), model.breaks.end(), pos);
  FUZZ_CHECK(store.HasSoftBreak(pos) == soft_break);
  FUZZ_CHECK(store.IsRowStart(pos) == (pos == 0 || soft_break || model.text[pos - 1] == '\n'));
  // The row of pos: the row starts at or before it, row 0 not counted.
  FUZZ_CHECK(store.RowOf(pos) == line_breaks + window.SoftBreaksUpTo(pos));
  FUZZ_CHECK(store.RowStartAtOrBefore(pos) == window.RowStartAtOrBefore(pos));
}

// Positions lo..hi: the first and last few, and `samples` spread between.
void CheckPositions(const LogStore& store, const Model& model, LogPos lo, LogPos hi, LogPos samples) {
  lo = std::clamp<LogPos>(lo, 0, model.Size());
  hi = std::clamp<LogPos>(hi, lo, model.Size());
  Window window(model, lo, hi);
  constexpr LogPos kEnds = 4;
  for (LogPos pos = lo; pos <= hi;) {
    CheckPosition(store, model, window, pos);
    const LogPos sample = lo + ((pos - lo) * (samples + 1) / std::max<LogPos>(hi - lo, 1) + 1) * (hi - lo) / (samples + 1);
    pos = pos - lo < kEnds || hi - pos <= kEnds ? pos + 1 : std::min(std::max(sample, pos + 1), hi - kEnds);
  }
}

void CheckEverything(const LogStore& store, const Model& model) {
  CheckPositions(store, model, 0, model.Size(), kSamples);
  CheckSpans(store, model);
  for (const LogPos brk : model.breaks) FUZZ_CHECK(store.HasSoftBreak(brk) && store.IsRowStart(brk));
  const std::vector<LogPos> starts = RowStarts(model);
  const std::size_t row_step = std::max<std::size_t>(1, starts.size() / static_cast<std::size_t>(kSamples));
  for (std::size_t row = 0; row < starts.size(); row += (starts.size() - row <= 2 ? 1 : row_step)) {
    FUZZ_CHECK(store.RowStart(static_cast<LogPos>(row)) == starts[row]);
    const auto after = std::upper_bound(starts.begin(), starts.end(), starts[row]);
    FUZZ_CHECK(store.RowEnd(starts[row]) == (after == starts.end() ? model.Size() : *after));
  }
  FUZZ_CHECK(store.Text(0, store.Size()) == TextOf(model.text));
  // A text offset inside a CR LF or a double-byte character gives the
  // position before it.
  Window window(model, 0, model.Size());
  const LogPos offsets = store.TextSize() + 1;
  const LogPos offset_step = std::max<LogPos>(1, offsets / (kSamples / 4));
  for (LogPos offset = 0, pos = 0; offset < offsets; offset += offset_step) {
    while (pos < model.Size() && pos + 1 + window.LineBreaksBefore(pos + 1) <= offset) ++pos;
    FUZZ_CHECK(store.PosOfTextOffset(offset) == (window.IsBoundary(pos) ? pos : pos - 1));
  }
}

// Queries on a range of the text, and a walk that stops early.
void CheckRange(const LogStore& store, const Model& model, LogPos from, LogPos to) {
  from = std::clamp<LogPos>(from, 0, model.Size());
  to = std::clamp<LogPos>(to, from, model.Size());
  const std::string_view stored = std::string_view(model.text).substr(from, to - from);
  FUZZ_CHECK(store.StoredText(from, to) == stored);
  FUZZ_CHECK(store.Text(from, to) == TextOf(stored));
  int calls = 0;
  store.ForEachSpan(from, to, [&](LogPos, const char*, int, StyleId) { return ++calls < 2; });
  FUZZ_CHECK(calls <= 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  LogStore store;
  quorvel::MemoryStorage storage;
  store.SetColdStorage(&storage, [](LogStore::Marker, LogPos) { return std::string("lost\n"); });
  store.SetSegmentChunks(1, 2);
  const StyleId styles[] = {LogStore::kDefaultStyle, store.Intern({"A", 9, 0, 0, 0x0000FF}),
                            store.Intern({"A", 9, 0, 1, 0x00FF00}), store.Intern({"B", 12, 2, 4, 0xFF0000})};
  Model model;

  for (int edit = 0; edit < kMaxEdits && !input.AtEnd(); ++edit) {
    const std::uint8_t what = input.Byte();
    LogPos touched_from = 0;
    LogPos touched_to = 0;

    auto insert = [&](LogPos pos, const std::string& stored, StyleId style) {
      if (stored.empty() || model.Size() + static_cast<LogPos>(stored.size()) > kMaxSize) return;
      const LogPos length = static_cast<LogPos>(stored.size());
      store.Insert(pos, stored, style);
      model.text.insert(static_cast<std::size_t>(pos), stored);
      model.styles.insert(model.styles.begin() + pos, stored.size(), style);
      for (LogPos& brk : model.breaks) {
        if (brk > pos) brk += length;
        // A break at the insertion point: wherever the store keeps it.
        else if (brk == pos && !store.HasSoftBreak(pos)) brk += length;
      }
      touched_from = pos;
      touched_to = pos + length;
    };

    switch (what % 8) {
      case 0:
      case 1:
      case 2: {
        const LogPos pos = static_cast<LogPos>(input.Below(model.Size() + 1));
        const StyleId style = styles[input.Byte() % 4];
        const std::string_view text = input.Text();
        const std::string stored = LogStore::ToStored(text);
        FUZZ_CHECK(stored == StoredForm(text));
        FUZZ_CHECK(LogStore::IsStoredForm(text) == (text.find('\r') == std::string_view::npos));
        insert(pos, stored, style);
        break;
      }
      case 3: {
        const LogPos from = static_cast<LogPos>(input.Below(model.Size() + 3)) - 1;
        const LogPos to = from + static_cast<int8_t>(input.Byte());
        store.Erase(from, to);
        const LogPos a = std::max<LogPos>(from, 0);
        const LogPos b = std::min(to, model.Size());
        if (a < b) {
          model.text.erase(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
          model.styles.erase(model.styles.begin() + a, model.styles.begin() + b);
          std::vector<LogPos> kept;
          for (const LogPos brk : model.breaks) {
            if (brk < a) kept.push_back(brk);
            if (brk >= b) kept.push_back(brk - (b - a));
          }
          // A break that lands on the start of a line is dropped.
          if (a == 0 || model.text[a - 1] == '\n') std::erase(kept, a);
          model.breaks = kept;
        }
        touched_from = touched_to = a;
        break;
      }
      case 4: {
        const LogPos from = static_cast<LogPos>(input.Below(model.Size() + 3)) - 1;
        const LogPos to = from + static_cast<int8_t>(input.Byte());
        const StyleId style = styles[input.Byte() % 4];
        store.SetStyle(from, to, style);
        for (LogPos p = std::max<LogPos>(from, 0); p < std::min(to, model.Size()); ++p) model.styles[p] = style;
        touched_from = std::clamp<LogPos>(from, 0, model.Size());
        touched_to = std::clamp<LogPos>(to, touched_from, model.Size());
        break;
      }
      case 5: {
        const LogPos pos = static_cast<LogPos>(input.Below(model.Size() + 1));
        if (!model.BreakAllowedAt(pos)) break;
        store.AddSoftBreak(pos);
        const auto at = std::lower_bound(model.breaks.begin(), model.breaks.end(), pos);
        if (at == model.breaks.end() || *at != pos) model.breaks.insert(at, pos);
        touched_from = touched_to = pos;
        break;
      }
      case 6: {
        const LogPos from = static_cast<LogPos>(input.Below(model.Size() + 1));
        const LogPos to = from + input.Byte();
        const int count = input.Byte() % 4;
        std::vector<LogPos> added;
        for (int i = 0; i < count; ++i) {
          const LogPos pos = from + 1 + static_cast<LogPos>(input.Byte());
          if (pos < to && model.BreakAllowedAt(pos)) added.push_back(pos);
        }
        std::sort(added.begin(), added.end());
        added.erase(std::unique(added.begin(), added.end()), added.end());
        store.ReplaceSoftBreaks(from, to, added);
        std::erase_if(model.breaks, [&](LogPos brk) { return from < brk && brk < to; });
        model.breaks.insert(model.breaks.end(), added.begin(), added.end());
        std::sort(model.breaks.begin(), model.breaks.end());
        touched_from = from;
        touched_to = std::min(to, model.Size());
        break;
      }
      default: {
        if (what >= 0xF0) {
          store.Clear();
          model = Model{};
          break;
        }
        if (what >= 0xE8) {
          // Every read after this goes through the segment read back.
          const LogPos from = static_cast<LogPos>(input.Below(model.Size() + 1));
          if (auto job = store.PrepareFreeze(from, model.Size(), 1)) {
            FUZZ_CHECK(job->from >= from && job->to <= model.Size());
            FUZZ_CHECK(store.CompleteFreeze(job->id, std::move(job->raw)));
            FUZZ_CHECK(store.FrozenAt(job->from).has_value());
          }
          break;
        }
        if (what >= 0xE0) {
          const LogPos from = static_cast<LogPos>(input.Below(model.Size() + 1));
          const LogPos to = from + 64 * LogPos{input.Byte()};
          store.Thaw(from, to);
          FUZZ_CHECK(!store.FrozenAt(std::min(from, model.Size() - 1)).has_value() || model.Size() == 0);
          break;
        }
        if (what >= 0xB8) {
          // Received bytes kept as bytes, read as "%02X " each.
          const StyleId style = styles[input.Byte() % 4];
          const std::string_view bytes = input.Text();
          if (model.Size() + 3 * static_cast<LogPos>(bytes.size()) > kMaxSize) break;
          const LogPos at = model.Size();
          store.AppendHex(bytes, style);
          const std::string text = quorvel::HexGroups(bytes);
          model.text += text;
          model.styles.insert(model.styles.end(), text.size(), style);
          touched_from = at;
          touched_to = model.Size();
          break;
        }
        // A pattern repeated to 512 bytes and more crosses chunk borders.
        const LogPos pos = static_cast<LogPos>(input.Below(model.Size() + 1));
        const StyleId style = styles[input.Byte() % 4];
        const std::size_t length = 512 + 32 * std::size_t{input.Byte()};
        std::string pattern = LogStore::ToStored(input.Text());
        if (pattern.empty()) break;
        // Keeps runs of bytes of 0x80 and above short: the store walks back
        // over such a run to find a character boundary, and thousands of
        // such bytes in a row would make every query here slow.
        if (std::all_of(pattern.begin(), pattern.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
          pattern += ' ';
        }
        std::string stored;
        while (stored.size() < length) stored += pattern;
        insert(pos, stored, style);
        break;
      }
    }

    CheckTotals(store, model);
    if (model.Size() <= kFullCheckSize) {
      CheckEverything(store, model);
    } else {
      CheckPositions(store, model, touched_from - 3, touched_to + 3, 0);
    }
    CheckRange(store, model, touched_from - 2, touched_to + 2);
  }

  CheckEverything(store, model);
  FUZZ_CHECK(store.TakeLosses().empty() && store.Reconcile().empty());
  return 0;
}
