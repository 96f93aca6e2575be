// KovWaveCacheHolder - makes the program's waveform cache once, whichever thread asks first.
//
// WaveCacheFolder is where the cache keeps its files (path macros allowed, expanded when a
// cache is made); the program object sets it at start. Both operations test and set their
// variable under one process-wide lock; any thread.
#pragma once
#include "SysObj.h"

namespace kov {

class TWaveCache;

extern UnicodeString WaveCacheFolder;

// Makes a cache on WaveCacheFolder into cache when it is empty (under the lock, so two threads
// make one); a cache already there is left alone.
void EnsureWaveCache(TRef<TWaveCache>& cache);
// Stops the shared cache's worker and lets it go; with wait, waits for the worker to finish
// while still holding the cache, then releases it.
void ReleaseSharedWaveCache(bool wait);
// The shared cache variable ReleaseSharedWaveCache clears (empty unless someone fills it).
TRef<TWaveCache>& SharedWaveCache();

}  // namespace kov
