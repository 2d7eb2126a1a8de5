#include "log/log_search.h"

#include <algorithm>
#include <functional>

namespace quorvel {
namespace {

// A match at `pos` that starts inside a double-byte character is none.
bool StartsACharacter(const LogStore& store, LogPos pos) { return store.IsBoundary(pos); }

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
  // Text for every start in [from, last_start): the needle may run past it.
  const std::string text = store.StoredText(from, std::min(store.Size(), last_start + length - 1));
  const std::boyer_moore_horspool_searcher searcher(needle_.begin(), needle_.end());
  for (auto at = text.begin();;) {
    const auto match = std::search(at, text.end(), searcher);
    if (match == text.end()) break;
    const LogPos pos = from + (match - text.begin());
    if (pos >= last_start) break;
    if (StartsACharacter(store, pos)) {
      step.found = pos;
      step.next = pos + 1;
      return step;
    }
    at = match + 1;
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
  // The step's text is read once, whatever the number of matches in it.
  const std::string text = store.StoredText(from, std::min(store.Size(), end + length - 1));
  const std::boyer_moore_horspool_searcher searcher(needle_.begin(), needle_.end());
  LogPos next = end;
  for (auto at = text.begin();;) {
    const auto match = std::search(at, text.end(), searcher);
    if (match == text.end()) break;
    const LogPos pos = from + (match - text.begin());
    if (pos >= end) break;
    if (!StartsACharacter(store, pos)) {
      at = match + 1;
      continue;
    }
    ++count.matches;
    at = match + static_cast<std::ptrdiff_t>(length);
    // The next step starts after the last match, which may run past `end`.
    next = std::max(end, pos + length);
  }
  count.next = next;
  count.done = next >= to;
  return count;
}

}  // namespace quorvel
