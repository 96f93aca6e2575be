// qxFileTreeHelper - the file browser of the main window: the folder tree at the left, a
// splitter, and the file list at the right, kept in step; the tree's roots come from the
// root enumerators and are read again after drive changes.
//
// Changes of either side are coalesced: only the last one within 50 ms is applied to the
// other. Drive changes are delayed: a burst gives one refresh 2 s after its last change. Both
// waits run on the form's update cycle (Update), on the panel's clock. The panel stores
// nothing; its owner keeps the tree width, the visibility and the roots the user added. Main
// thread only. The parent owns the panel; the caller the model and the pool (they outlive it).
#pragma once
#include "qxFrameControls.h"
#include "qxThreadImageLoader3.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TDriveManager;
class TFileListModel;
class TFolderTreeItem;
class TFrameFileListHelper_;
class TFrameFolderTree;
class TShellFolderRootEnum2;
class TSplitterPanel;
class TUserFolder;

// Tree widths below this hide the tree.
constexpr int32_t kMinTreeWidth = 40;
// Lists narrower than this are hidden.
constexpr int32_t kMinFileListWidth = 20;
constexpr int64_t kTreeSyncDelayMs = 50;
constexpr int64_t kDriveRefreshDelayMs = 2000;

class TFrameFileTreeHelper : public TFrameControl {
public:
    TFrameFileTreeHelper(TDrawFrame* frame, TFileListModel* model,
                         qxThreadImageLoader3::TImageTaskPool* pool);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    // Keeps the panel as large as its parent.
    void FillParent();
    // The pending synchronisation and drive refresh, when their time has come.
    void Update() override;

    // A root the user added (its own worker); true when a node was returned.
    bool AddUserRoot(const UnicodeString& caption, const UnicodeString& path,
                     const UnicodeString& kind);
    bool RemoveUserRoot(const UnicodeString& path);
    UnicodeString GetSelectedFolder() const;
    // The list opens the folder and the tree selects it.
    void NavigateTo(const UnicodeString& path);
    UnicodeString GetFileMask() const;
    void SetFileMask(const UnicodeString& mask);
    void SetTreeVisible(bool visible);
    void SetTreeWidth(double width);
    double GetTreeWidth() const { return FTreeWidth; }
    bool GetTreeVisible() const { return FTreeVisible; }

    // Stops the sources and starts them again; roots the shell source does not report again
    // are removed when it ends (the user's roots and the network's nodes stay).
    void RefreshRoots();
    // The sources' items (nil: the end). Public for fake sources.
    void ShellItem(TUserFolder* item);
    void NetworkItem(TUserFolder* item);
    // A drive change: (re)arms the refresh delay.
    void DriveChanged();
    // What a change of the tree or the list asks for, applied now.
    void SyncFrom(TFrameControl* sender);
    bool SyncPending() const { return FSyncTime != 0; }
    bool DriveRefreshPending() const { return FDriveTime != 0; }
    // Network paths known with their nodes (entry 0 the network node).
    std::vector<UnicodeString> NetworkPaths() const;

    TFrameFolderTree* FolderTree = nullptr;   // children
    TFrameFileListHelper_* FileList = nullptr;
    TSplitterPanel* Splitter = nullptr;
    TFileListModel* Model = nullptr;          // borrowed

    // Milliseconds; the system's when empty.
    std::function<int64_t()> Clock;
    // The sources (default: the system's hooks); tests give fakes.
    std::function<TRef<TShellFolderRootEnum2>(std::function<void(TUserFolder*)>)> MakeShellSource;
    // Callbacks of the owner.
    std::function<void(TFrameFileTreeHelper*)> OnFolderChanged;
    std::function<void(TFrameFileTreeHelper*, int32_t width)> OnTreeWidthChanged;

private:
    struct TNetPath {
        UnicodeString Path;
        TFolderTreeItem* Node;  // the tree's
    };
    int64_t Now() const;
    void Layout();
    void SplitterMoved();
    void StopSources();
    void TreeListing(TFileListModel* model);
    void HookItems();
    int32_t NetDepth(const UnicodeString& path) const;
    void ForgetNetworkNodes();

    double FTreeWidth = 256;
    bool FTreeVisible = true;
    TRef<TShellFolderRootEnum2> FShellSource, FNetworkSource;
    TDriveManager* FDriveManager = nullptr;  // the process-wide one
    std::vector<UnicodeString> FUnseenRoots;
    std::vector<TNetPath> FNetworkPaths;
    int64_t FSyncTime = 0;
    TFrameControl* FSyncSender = nullptr;
    int32_t FSyncLock = 0;
    int64_t FDriveTime = 0;
    int32_t FLaying = 0;
    std::function<void(TFileListModel*)> FOwnerFolderChanged;
};

}  // namespace kov
