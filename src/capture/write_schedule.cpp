/*
 * Keeps the timetable for WriteSchedule: each event method records a flag or a time, and each Due
 * query compares `now` with that time plus its fixed period.
 */
#include "capture/write_schedule.h"

#include <algorithm>

namespace quorvel {

WriteSchedule::WriteSchedule(Time start) : synced_at_(start), checked_at_(start) {}

void WriteSchedule::Queued(Time now) {
  // Later queues keep the first time, so a steady stream is still written within kWriteDelay of
  // its oldest bytes.
  if (queued_) return;
  queued_ = true;
  queued_at_ = now;
}

void WriteSchedule::Taken() { queued_ = false; }

void WriteSchedule::Written() { unsynced_ = true; }

void WriteSchedule::Synced(Time now) {
  unsynced_ = false;
  synced_at_ = now;
}

void WriteSchedule::Checked(Time now) { checked_at_ = now; }

bool WriteSchedule::WriteDue(Time now) const { return queued_ && now >= queued_at_ + kWriteDelay; }

bool WriteSchedule::SyncDue(Time now) const { return unsynced_ && now >= synced_at_ + kSyncEvery; }

bool WriteSchedule::CheckDue(Time now) const { return now >= checked_at_ + kCheckEvery; }

WriteSchedule::Time WriteSchedule::NextDue() const {
  Time next = checked_at_ + kCheckEvery;
  if (queued_) next = std::min(next, queued_at_ + kWriteDelay);
  if (unsynced_) next = std::min(next, synced_at_ + kSyncEvery);
  return next;
}

}  // namespace quorvel
