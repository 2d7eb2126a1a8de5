#pragma once

// Finding a text in the log as the log shows it: hex display "01 03", text
// display GBK text, Chinese included. A search runs in steps of a bounded
// number of bytes, so that a log of hundreds of megabytes is searched while
// the window keeps running; text that arrives meanwhile is searched as well,
// since each step reads the store as it is then.

#include <optional>
#include <string>
#include <string_view>

#include "log/log_store.h"

namespace quorvel {

class LogSearch {
 public:
  // `needle`: GBK, line breaks in any form (CR LF, CR or LF each match one
  // line break of the log). An empty needle matches nothing.
  explicit LogSearch(std::string_view needle);

  bool Empty() const { return needle_.empty(); }
  // The needle's length in store positions.
  LogPos Length() const { return static_cast<LogPos>(needle_.size()); }

  // One step of a search. `found`: the position of a match, when this step
  // found one; `next`: where the next step goes on; `done` when the range is
  // searched to its end without a match.
  struct Step {
    std::optional<LogPos> found;
    LogPos next = 0;
    bool done = false;
  };

  // The first match that starts in [from, to), looking at no more than
  // about `budget` starting positions. A match starts at a character
  // boundary (never on the trail byte of a double-byte character) and may
  // run past `to` and across any number of chunks.
  //   "01 02 03 " searched for "02 03" from 0 -> found 3
  Step Forward(const LogStore& store, LogPos from, LogPos to, LogPos budget) const;

  // The last match that starts in [to, from), looking at no more than about
  // `budget` starting positions; `next` then lies below `from`.
  Step Backward(const LogStore& store, LogPos from, LogPos to, LogPos budget) const;

  // The matches that start in [from, to), not overlapping each other,
  // counted left to right; the count of a range cut in steps adds up when
  // each step starts at the end of the last match or of the step before.
  //   "aaaa" for "aa" -> 2
  struct CountStep {
    long long matches = 0;
    LogPos next = 0;  // where the next step starts
    bool done = false;
  };
  CountStep Count(const LogStore& store, LogPos from, LogPos to, LogPos budget) const;

 private:
  std::string needle_;  // stored form
};

}  // namespace quorvel
