#pragma once

// Finding the next or previous match in the whole log, and counting the
// matches, in steps: a find starts at a position, searches to the end of the
// log (or its start, going backward) and then goes round from the other end
// up to where it started, once. Each step reads the store as it is then, so
// text that arrives during a find is searched too.

#include <optional>

#include "log/log_search.h"

namespace quorvel {

class FindRun {
 public:
  enum class Direction { kForward, kBackward };
  enum class State {
    kRunning,
    kFound,         // a match between the start and the end the search goes to
    kFoundWrapped,  // a match found after going round the end of the log
    kNotFound,
  };

  // Forward: the first match starting at `from` or after it, then from the
  // log's start. Backward: the last match starting before `from`, then from
  // the log's end.
  //   "ab ab" for "ab": forward from 1 -> 3; from 4 -> 0 (wrapped)
  FindRun(const LogSearch& search, Direction direction, LogPos from);

  // Searches on over about `budget` starting positions; the state then.
  State Step(const LogStore& store, LogPos budget);

  State Current() const { return state_; }
  // Where the match starts, once found.
  LogPos Match() const { return match_; }

 private:
  const LogSearch& search_;
  Direction direction_;
  LogPos origin_;  // where the search started
  LogPos at_;      // where the next step goes on
  bool wrapped_ = false;
  State state_ = State::kRunning;
  LogPos match_ = -1;
};

// The count of the matches in the whole log, left to right and not
// overlapping each other. It goes on as the log grows: Step() past the end
// counts what has arrived since. A log that shrank is counted again.
class CountRun {
 public:
  explicit CountRun(const LogSearch& search) : search_(search) {}

  // Counts on over about `budget` positions; true when the whole log is
  // counted.
  bool Step(const LogStore& store, LogPos budget);
  bool Done(const LogStore& store) const { return at_ >= End(store); }
  long long Matches() const { return matches_; }

 private:
  LogPos End(const LogStore& store) const;

  const LogSearch& search_;
  LogPos at_ = 0;
  long long matches_ = 0;
};

}  // namespace quorvel
