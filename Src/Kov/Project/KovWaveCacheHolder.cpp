// KovWaveCacheHolder - makes the program's waveform cache once, whichever thread asks first.
#include "KovWaveCacheHolder.h"
#include "qxFileUtils.h"
#include "qxWaveCache.h"
#include <mutex>

namespace kov {

UnicodeString WaveCacheFolder = u"%LOCALAPPDATA%/Harbel-WaveCache/";

namespace {

std::mutex& HolderLock()
{
    static std::mutex lock;
    return lock;
}

}  // namespace

TRef<TWaveCache>& SharedWaveCache()
{
    static TRef<TWaveCache> cache;
    return cache;
}

void EnsureWaveCache(TRef<TWaveCache>& cache)
{
    {
        std::lock_guard<std::mutex> guard(HolderLock());
        if (cache)
            return;
        cache = New<TWaveCache>(ExpandPath(WaveCacheFolder));
    }
}

void ReleaseSharedWaveCache(bool wait)
{
    std::lock_guard<std::mutex> guard(HolderLock());
    TRef<TWaveCache>& shared = SharedWaveCache();
    if (!shared)
        return;
    shared->Terminate();
    // The worker is waited for while the cache is still held: dropping the reference first
    // could free the cache under the worker's feet.
    if (wait)
        shared->WaitFor();
    shared = nullptr;
}

}  // namespace kov
