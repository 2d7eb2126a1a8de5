#pragma once

// A slow disk for the program's own syncs: an executable built with
// slow_disk.cpp among its sources (and ENABLE_EXPORTS, so that the Qt
// libraries call them too) has its own fdatasync and fsync in front of the C
// library's, which wait SyncDelayMs first. Used by the slow-disk save test
// and its benchmark.

namespace quorvel::test {

// How long each sync waits before it syncs. Below 0, as at the start, the
// syncs are the C library's alone; from 0 up each sync is counted.
void SetSyncDelayMs(int ms);

// The syncs counted.
int SlowSyncs();

// From now on the syncs made on the calling thread (the window's) are
// counted apart: nothing that waits for the disk belongs there.
void WatchThisThread();
int SyncsOnWatchedThread();

}  // namespace quorvel::test
