// qxAsyncFileBrowser2 - lists one folder at a time on a worker and hands each finished, sorted
// listing to the main thread.
//
// Requests queue on the main thread (urgent ones at the front, so the newest urgent request is
// served first); the worker enumerates, probes folders for subfolders, looks up icons and
// sorts (folders first, natural order), then posts the list. The main thread never waits for
// the disk. The worker never cancels a queued request: matching a result to its request (by
// key) is the consumer's business. Results and the callback belong to the main thread.
#pragma once
#include "SysObj.h"
#include "qxAppPostman.h"
#include "qxLists.h"
#include "qyFileUtilsEx.h"
#include <cstdint>
#include <functional>
#include <memory>

namespace kov {

// Result codes of the listing callback.
constexpr int32_t kListingDone = 356;        // item: the TThreadFileList
constexpr int32_t kListingUnreadable = 611;  // no item: missing folder or no access

// One entry of a listing.
class TFileInfoEx : public TRefObject {
public:
    const UnicodeString& GetDisplayName() const { return HasDisplayName ? DisplayName : Params.Name; }
    void SetDisplayName(const UnicodeString& name);
    // Sets Path; with CheckSubfolders, probes it for a subfolder (NoSubfolders). Raises the
    // folder exceptions of the listing when the probe cannot list it.
    void SetPath(const UnicodeString& path);

    bool NoSubfolders = false;  // the probe ran and found none
    UnicodeString Path;
    bool CheckSubfolders = false;
    UnicodeString DisplayName;
    bool HasDisplayName = false;
    TFileParams Params;
    UnicodeString IconLocation;
    bool Virtual = false;  // stands for a node of the folder tree, not a file system entry
};

// One finished listing: TFileInfoEx items in sorted order, owned.
class TThreadFileList : public TList {
public:
    void Dispose() override;
    UnicodeString BaseFolder;
    UnicodeString Folder;  // as requested
    UnicodeString Key;     // as requested
};

// Folders first; folders by display name, then name; files by name (natural order).
int32_t CompareFileInfoItems(TRefObject* a, TRefObject* b);

// Main thread: code kListingDone with the list (take it by setting item to nil; what is left
// is freed after the call), or kListingUnreadable with nil.
using TListingCallback = std::function<void(int32_t code, TRefObject*& item)>;
// Worker thread: true when the entry is not to be probed. It may read only what the main
// thread leaves alone while the worker runs.
using TNoProbeFilter = bool (*)(TRefObject* tag, const UnicodeString& name);

class TAsyncFileBrowser : public TAppPostMonitor {
public:
    // baseFolder may be empty; a "/" is added otherwise. The owner starts it (Start) and stops
    // it with StopAndFreeMonitor before callback's object goes.
    TAsyncFileBrowser(const UnicodeString& baseFolder, TListingCallback callback,
                      TNoProbeFilter filter);
    void Dispose() override;

    // Main thread. Queues folder (relative to the base folder) under key; urgent puts it
    // first. The request holds a reference on tag until it is served or the worker goes.
    void Request(const UnicodeString& key, const UnicodeString& folder, bool urgent,
                 TRefObject* tag);
    // Take effect with the next listing that starts.
    void SetCheckSubfolders(bool value);
    void SetFoldersOnly(bool value);
    int32_t QueuedCount();
    const UnicodeString& GetBaseFolder() const { return FBaseFolder; }

    // Tests: runs on the worker before each listing, outside the monitor.
    std::function<void(const UnicodeString& folder)> BeforeListing;

protected:
    void HandleMessage(int32_t code, TRefObject*& item) override;
    void Execute() override;

private:
    struct TQueue;
    void ListFolder(const UnicodeString& text, TRefObject* tag);

    UnicodeString FBaseFolder;
    TListingCallback FCallback;
    TNoProbeFilter FFilter = nullptr;
    std::unique_ptr<TQueue> FQueue;  // under the monitor
    bool FCheckSubfolders = true;     // under the monitor
    bool FFoldersOnly = true;         // under the monitor
};

// A started lister (the caller's reference).
TRef<TAsyncFileBrowser> CreateAsyncFileBrowser(const UnicodeString& baseFolder,
                                               TListingCallback callback,
                                               TNoProbeFilter filter = nullptr);

}  // namespace kov
