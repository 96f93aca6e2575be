// qxFilesMonitor - watches a set of files and tells which one changed its size or its time of
// last writing.
//
// Every distinct folder of the watched files gets one folder change monitor (made through
// CreateFolderMonitor with the monitor's event list); when one of them reports, the files of
// that folder are read again and OnFileChanged runs for each whose size or time of last writing
// differs from what was seen before. A file that was renamed away or deleted gives no event.
// Everything runs on the thread of the event list (the main thread).
#pragma once
#include "SysObj.h"
#include "qxEventList.h"
#include <cstdint>
#include <vector>

namespace kov {

class TFolderChangeMonitor;

// The size and time of last writing of a file, as last seen.
struct TModFileInfo {
    int64_t Size = 0;
    int64_t WriteTimeNs = 0;
    bool operator==(const TModFileInfo&) const = default;
};

class TFilesMonitor : public TRefObject {
public:
    // Sender, index of the file, its name.
    using TFileChanged = TMethod<void(TRefObject* sender, int32_t index, const UnicodeString& file)>;

    // events must be given; it is handed to every folder monitor.
    explicit TFilesMonitor(TPostEventList* events);
    void Dispose() override;

    // False for a folder or a file whose parameters cannot be read; else watches file.
    virtual bool Add(const UnicodeString& file);
    // Stops watching the file at index (nothing when out of range).
    virtual void Delete(int32_t index);
    virtual void Clear();
    int32_t Count() const { return int32_t(FFiles.size()); }
    const UnicodeString& GetFile(int32_t index) const { return FFiles[size_t(index)].Name; }
    // The folder monitors, one per distinct folder of the files.
    int32_t MonitorCount() const { return int32_t(FMonitors.size()); }

    TFileChanged OnFileChanged;

protected:
    virtual void UpdateMonitors();
    virtual void FolderChanged(TRefObject* sender);

private:
    struct TEntry {
        UnicodeString Name;
        TModFileInfo Info;
    };
    struct TWatch {
        UnicodeString Folder;
        TFolderChangeMonitor* Monitor;  // owned
    };
    std::vector<TEntry> FFiles;
    std::vector<TWatch> FMonitors;
    TPostEventList* FEvents = nullptr;             // counted
};

// The file's parameters; false when they cannot be read or it is not a regular file.
bool ReadModFileInfo(const UnicodeString& file, TModFileInfo& info);

}  // namespace kov
