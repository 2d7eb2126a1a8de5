#pragma once

// When a capture's writer hands queued bytes to the system, syncs the file
// to the disk and looks whether its path still leads to the file.

#include <chrono>

namespace quorvel {

// The writer's timetable; it only keeps times and says what is due. Bytes
// queued are written at most kWriteDelay later (gathering what follows
// meanwhile), bytes written are synced at most once every kSyncEvery, and
// the path is looked at every kCheckEvery, idle or not.
class WriteSchedule {
 public:
  using Time = std::chrono::steady_clock::time_point;

  // Queued bytes reach the system this soon (well within the 200 ms a
  // killed process may lose), unless the disk holds the writer up.
  static constexpr std::chrono::milliseconds kWriteDelay{100};
  static constexpr std::chrono::milliseconds kSyncEvery{1000};
  static constexpr std::chrono::milliseconds kCheckEvery{1000};

  // Starts with nothing queued; the first sync and the first look are due a
  // period after `start`.
  explicit WriteSchedule(Time start);

  // Bytes were queued at `now`; the first since the writer last took the
  // queue sets when a write is due.
  void Queued(Time now);
  // The writer took all that was queued.
  void Taken();
  // The writer handed bytes to the system: a sync becomes due.
  void Written();
  void Synced(Time now);
  void Checked(Time now);

  bool WriteDue(Time now) const;
  bool SyncDue(Time now) const;
  bool CheckDue(Time now) const;
  // The first time at which something becomes due.
  Time NextDue() const;

 private:
  bool queued_ = false;
  Time queued_at_;
  bool unsynced_ = false;
  Time synced_at_;
  Time checked_at_;
};

}  // namespace quorvel
