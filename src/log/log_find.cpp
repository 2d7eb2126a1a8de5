#include "log/log_find.h"

#include <algorithm>

namespace quorvel {

FindRun::FindRun(const LogSearch& search, Direction direction, LogPos from)
    : search_(search), direction_(direction), origin_(from), at_(from) {
  if (search_.Empty()) state_ = State::kNotFound;
}

FindRun::State FindRun::Step(const LogStore& store, LogPos budget) {
  if (state_ != State::kRunning) return state_;
  const LogPos size = store.Size();
  origin_ = std::min(origin_, size);
  at_ = std::min(at_, size);
  LogSearch::Step step;
  if (direction_ == Direction::kForward) {
    // First [origin, end of log), then [0, origin).
    step = wrapped_ ? search_.Forward(store, at_, origin_, budget) : search_.Forward(store, at_, size, budget);
  } else {
    // First [0, origin), then [origin, end of log), each from its top.
    step = wrapped_ ? search_.Backward(store, at_, origin_, budget) : search_.Backward(store, at_, 0, budget);
  }
  if (step.found) {
    match_ = *step.found;
    state_ = wrapped_ ? State::kFoundWrapped : State::kFound;
    return state_;
  }
  at_ = step.next;
  if (step.done) {
    if (wrapped_) {
      state_ = State::kNotFound;
    } else {
      wrapped_ = true;
      at_ = direction_ == Direction::kForward ? 0 : size;
    }
  }
  return state_;
}

LogPos CountRun::End(const LogStore& store) const {
  // A match can start no later: one starting after this may yet be
  // completed by text still to arrive, and is counted then.
  return std::max<LogPos>(0, store.Size() - search_.Length() + 1);
}

bool CountRun::Step(const LogStore& store, LogPos budget) {
  if (search_.Empty()) return true;
  if (at_ > store.Size()) {
    at_ = 0;
    matches_ = 0;
  }
  const LogPos end = End(store);
  if (at_ >= end) return true;
  const LogSearch::CountStep step = search_.Count(store, at_, end, budget);
  matches_ += step.matches;
  at_ = step.next;
  return at_ >= end;
}

}  // namespace quorvel
