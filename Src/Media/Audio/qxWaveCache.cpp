// qxWaveCache - the waveform cache.
#include "qxWaveCache.h"

namespace kov {

TWaveCache::TWaveCache(UnicodeString folder) : FFolder(std::move(folder))
{
    Start(TThreadMethod(this, &TWaveCache::Execute));
}

void TWaveCache::Dispose()
{
    Terminate();
    WaitFor();
    TActiveMonitor::Dispose();
}

void TWaveCache::Execute()
{
    Enter();
    while (!Terminated())
        Wait();  // Terminate enters the monitor, which wakes this
    Leave();
}

}  // namespace kov
