// qxUserFolders - long-lived lists of the user's folders by category ("drives", "links",
// "librarys") for the drive chooser and the browser: each refreshes itself on the background
// task queue and fires code 1 on its events when its content changed; the drives list also
// refreshes when the drive change notifier reports a change.
//
// Main thread only. The lists of GetUserFolderList live until FinishUserFoldersModule.
#pragma once
#include "qxFolderRootMonitor.h"
#include "qxFrameToolControls.h"
#include <cstdint>
#include <vector>

namespace kov {

class TExtractFolderShellTask;

class TUserFolderList : public TFolderSource {
public:
    virtual TUserFolder* Items(int32_t index) = 0;
    // Fires code 1 of the events.
    virtual void Changed();
    // The drive chooser's view.
    UnicodeString DisplayName(int32_t index) override;
    UnicodeString Path(int32_t index) override;
    TRef<TImage> Icon(int32_t index, int32_t size) override;
};

class TLinuxUserFolderList : public TUserFolderList {
public:
    // Queues the first refresh on the process-wide task manager.
    explicit TLinuxUserFolderList(const UnicodeString& category);
    void Dispose() override;
    int32_t Count() override { return int32_t(Folders.size()); }
    TUserFolder* Items(int32_t index) override;
    // Queues a task that finds the category's folders; its delivery merges them.
    void Refresh();
    virtual void HandleEvent(TRefObject* sender, int32_t code, void* data);
    // Folders whose paths stay keep their objects (with the new names); the rest are
    // replaced; sorted by path without regard to case; then Changed.
    void Merge(TExtractFolderShellTask& task);

    std::vector<TRef<TUserFolder>> Folders;
    UnicodeString Category;

protected:
    class THandler;
    int32_t FEventCode = 0;
    TRef<THandler> FHandler;
};

// Also refreshes on each report of the drive change notifier.
class TLinuxDrivesList : public TLinuxUserFolderList {
public:
    TLinuxDrivesList();
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* data) override;
};

// The list of a category, made on first request (borrowed); nil for other categories.
TUserFolderList* GetUserFolderList(const UnicodeString& category);
// Frees the lists.
void FinishUserFoldersModule();

}  // namespace kov
