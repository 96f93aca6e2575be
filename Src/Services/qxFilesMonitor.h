// qxFilesMonitor - watches files for saves and reports each changed file on the caller's
// thread.
//
// A worker waits on inotify watches of the files' folders (so a save that replaces the file,
// as most editors do, is seen as well as one that writes it in place). Events of one file that
// follow each other within the settle time are reported once, after the last. Reports travel
// through the poster the owner gives (the application's post box on the main thread) and are
// dropped when the file is no longer watched by the time they arrive. AddFile, Clear and
// GetCount belong to the owner's thread; the callback runs wherever the poster runs it.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <functional>

namespace kov {

class TFilesMonitor : public TRefObject {
public:
    // Runs a report on the owner's thread (called on the worker).
    using TPoster = std::function<void(std::function<void()> report)>;
    using TCallback = std::function<void(const UnicodeString& file)>;

    // Starts the worker; without inotify the monitor watches nothing (AddFile is false).
    TFilesMonitor(TPoster poster, TCallback callback, int32_t settleMs = 150);
    // Stops and joins the worker; reports still on their way are dropped.
    void Dispose() override;

    // False for a folder, a file that cannot be read, or no inotify; else watches file.
    bool AddFile(const UnicodeString& file);
    void Clear();
    int32_t GetCount() const;

private:
    struct TState;
    TState* FState = nullptr;  // owned; shared with the worker while it runs
};

}  // namespace kov
