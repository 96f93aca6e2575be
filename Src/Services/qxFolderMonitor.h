// qxFolderMonitor - tells the main thread that something changed in a folder.
//
// A folder change monitor is started on one folder and calls OnChange on the thread of its event
// list (the application: the main thread) when a name appears, goes or changes there, or a
// file's size (or, with flag 2, its attributes) changes. After each report the monitor pauses
// (Pause, 100 ms): a burst of changes inside the pause gives one more report, not one per
// change. Stop, also from inside OnChange, returns at once; a report still on its way is
// dropped. CreateFolderMonitor makes the monitor of this system: on Linux one inotify instance
// serves every monitor of the process, and folders watched by several monitors share one watch.
#pragma once
#include "SysObj.h"
#include "qxEventList.h"
#include <cstdint>

namespace kov {

// Start flags.
constexpr uint32_t kFolderWatchSubtree = 1;     // not available: Start answers false
constexpr uint32_t kFolderWatchAttributes = 2;  // attribute changes count as well

class TFolderChangeMonitor : public TRefObject {
public:
    // events must be given (assertion); the monitor keeps a reference to it.
    explicit TFolderChangeMonitor(TPostEventList* events);
    void Dispose() override;

    // Stops first; true when the folder is now watched.
    virtual bool Start(const UnicodeString& folder, uint32_t flags) = 0;
    virtual void Stop() = 0;

    TPostEventList* GetEvents() const { return FEvents; }
    const UnicodeString& GetFolder() const { return FFolder; }
    bool IsActive() const { return FActive; }
    int32_t GetPause() const { return FPause; }
    void SetPause(int32_t ms) { FPause = ms < 0 ? 0 : ms; }

    TNotifyMethod OnChange;

protected:
    TPostEventList* FEvents = nullptr;  // counted
    UnicodeString FFolder;
    bool FActive = false;
    int32_t FPause = 100;
};

// Watches nothing: Start answers false.
class TFolderMonitorStub : public TFolderChangeMonitor {
public:
    using TFolderChangeMonitor::TFolderChangeMonitor;
    bool Start(const UnicodeString&, uint32_t) override { return false; }
    void Stop() override {}
};

// Makes a folder monitor for an event list (the caller's reference): the system's inotify
// monitor.
TFolderChangeMonitor* CreateFolderMonitor(TPostEventList* events);

// The inotify monitor behind CreateFolderMonitor.
TFolderChangeMonitor* CreateInotifyFolderMonitor(TPostEventList* events);
// Folders watched at the moment by the process (one per watch descriptor): for tests.
int32_t WatchedFolderCount();

}  // namespace kov
