// qxWaveCache - the waveform cache: a worker that keeps the peak maps of audio files in a
// folder shared by every run of the program.
//
// For now only its worker's life: started on creation, idle until asked to stop. The peak-map
// extraction arrives with the timeline's waveforms. Made and freed on the main thread; Terminate
// and WaitFor from any thread.
#pragma once
#include "qxMonitors.h"

namespace kov {

class TWaveCache : public TActiveMonitor {
public:
    // folder: absolute, macros already expanded. Starts the worker.
    explicit TWaveCache(UnicodeString folder);
    void Dispose() override;  // stops the worker and waits for it

    const UnicodeString& Folder() const { return FFolder; }

private:
    void Execute();
    UnicodeString FFolder;
};

}  // namespace kov
