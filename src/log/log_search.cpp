#include "log/log_search.h"

#include <algorithm>
#include <functional>

namespace quorvel {
namespace {

// A match at `pos` that starts inside a double-byte character is none.
bool StartsACharacter(const LogStore& store, LogPos pos) { return store.IsBoundary(pos); }

// Calls on_match(pos) for the matches of `needle` that start in [from, end)
// at a character boundary, left to right, reading the store's text once.
// on_match returns the position to search on from, or nothing to stop.
template <class OnMatch>
void ScanForward(const LogStore& store, const std::string& needle, LogPos from, LogPos end, OnMatch&& on_match) {
  const auto length = static_cast<LogPos>(needle.size());
  // The text for every start in [from, end): a match may run past it.
  const std::string text = store.StoredText(from, std::min(store.Size(), end + length - 1));
  const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
  for (auto at = text.begin();;) {
    const auto match = std::search(at, text.end(), searcher);
    if (match == text.end()) return;
    const LogPos pos = from + (match - text.begin());
    if (pos >= end) return;
    if (!StartsACharacter(store, pos)) {
      at = match + 1;
      continue;
    }
    const std::optional<LogPos> go_on = on_match(pos);
    if (!go_on) return;
    at = text.begin() + (*go_on - from);
  }
}

}  // namespace

LogSearch::LogSearch(std::string_view needle) : needle_(LogStore::ToStored(needle)) {}

LogSearch::Step LogSearch::Forward(const LogStore& store, LogPos from, LogPos to, LogPos budget) const {
  Step step;
  to = std::min(to, store.Size());
  from = std::max<LogPos>(from, 0);
  const LogPos length = Length();
  if (needle_.empty() || from >= to || from + length > store.Size()) {
    step.next = to;
    step.done = true;
    return step;
  }
  const LogPos last_start = from + std::min(std::max<LogPos>(budget, 1), to - from);
  ScanForward(store, needle_, from, last_start, [&](LogPos pos) -> std::optional<LogPos> {
    step.found = pos;
    return std::nullopt;
  });
  if (step.found) {
    step.next = *step.found + 1;
    return step;
  }
  step.next = last_start;
  step.done = last_start >= to;
  return step;
}

LogSearch::Step LogSearch::Backward(const LogStore& store, LogPos from, LogPos to, LogPos budget) const {
  Step step;
  from = std::min(from, store.Size());
  to = std::max<LogPos>(to, 0);
  const LogPos length = Length();
  if (needle_.empty() || from <= to) {
    step.next = to;
    step.done = true;
    return step;
  }
  const LogPos first_start = from - std::min(std::max<LogPos>(budget, 1), from - to);
  const std::string text = store.StoredText(first_start, std::min(store.Size(), from + length - 1));
  // The last match starting below `from`: searched from the right.
  for (auto end = text.end();;) {
    const auto match = std::find_end(text.begin(), end, needle_.begin(), needle_.end());
    if (match == end) break;
    const LogPos pos = first_start + (match - text.begin());
    if (pos < from && StartsACharacter(store, pos)) {
      step.found = pos;
      step.next = pos;
      return step;
    }
    // Any earlier match starts before this one and ends before it ends.
    if (match == text.begin()) break;
    end = match + static_cast<std::ptrdiff_t>(needle_.size()) - 1;
  }
  step.next = first_start;
  step.done = first_start <= to;
  return step;
}

LogSearch::CountStep LogSearch::Count(const LogStore& store, LogPos from, LogPos to, LogPos budget) const {
  CountStep count;
  to = std::min(to, store.Size());
  from = std::max<LogPos>(from, 0);
  const LogPos length = Length();
  if (needle_.empty() || from >= to) {
    count.next = std::max(from, to);
    count.done = true;
    return count;
  }
  const LogPos end = from + std::min(std::max<LogPos>(budget, 1), to - from);
  LogPos next = end;
  ScanForward(store, needle_, from, end, [&](LogPos pos) -> std::optional<LogPos> {
    ++count.matches;
    // The next step starts after the last match, which may run past `end`.
    next = std::max(end, pos + length);
    return pos + length;
  });
  count.next = next;
  count.done = next >= to;
  return count;
}

}  // namespace quorvel
