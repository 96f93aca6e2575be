// qxFolderTree3 - the folder tree of the file browser: roots (drives, the user's folders, roots
// the user added, the network node) with their subfolders, listed on workers the first time a
// node is expanded and watched while it stays expanded.
//
// Not a file list: only folders are shown, and the tree never touches the disk on the main
// thread (listings and watching run elsewhere and come back as posted results). Main thread
// only. The parent control owns the tree; the tree owns its nodes, rows and one listing worker
// per root ever added (stopped when the tree goes).
#pragma once
#include "qxFrameControls.h"
#include "qxFolderMonitor.h"
#include "qxFrameTree2.h"
#include "qxThreadImageLoader3.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TAsyncFileBrowser;
class TFrameList;
class TFrameListBox;
class TFrameImage;
class TFrameListItem;
class TImage;
class TThreadFileList;

// Bits of TFrameFolderTree::AttributeFilter (the file attribute bits).
constexpr uint16_t kTreeShowHidden = 2;
constexpr uint16_t kTreeShowSystem = 4;
// Typed characters within this many milliseconds extend the type-ahead text.
constexpr uint32_t kTreeTypeAheadPauseMs = 500;
// The network node's pseudo path (with the separator, as a root's Key).
extern const char16_t* const kTreeNetRootName;

// One node: Key is a root's full path with a trailing "/" (or the network node's pseudo path),
// else the folder's own name. State (tsLeaf, tsExpanded, tsCollapsed) is the expander.
class TFolderTreeItem : public TTreeItem {
public:
    using TTreeItem::TTreeItem;
    void Dispose() override;

    // The kind text of a root's source ("drives", "links", "librarys"); empty for roots the user
    // added and for listed subfolders; a network source node's own path.
    UnicodeString Kind;
    // Set for nodes added through AddRoot (also network source nodes below the network node).
    bool IsRoot = false;
    UnicodeString IconLocation;
    // The picture shown before the caption: the folder picture, or the icon of IconLocation once
    // the tree's icon loader made it; nil when that load failed (the row shows no picture).
    TRef<TImage> Icon;
    // Runs while the node is expanded; its change reports ask for the node's listing again.
    TRef<TFolderChangeMonitor> Watcher;
    // Root rows only: asks the root's worker for a folder below the root.
    std::function<void(const UnicodeString& folder)> RequestListing;
    // The watcher's report (its OnChange).
    void FolderChanged(TRefObject* sender);
    std::function<void(TFolderTreeItem* node)> OnFolderChanged;
};

class TFrameFolderTree : public TFrameControl {
public:
    // On a child frame that a parent control gave out (see CreateFolderTree).
    explicit TFrameFolderTree(TDrawFrame* frame);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;

    // Adds a root, or updates the root of that path (ignoring case): the caption, the request
    // method. parent nil: a top-level root. request empty: a new worker for the root. Roots of
    // kind "links" are never listed. Returns the node (the tree's).
    TFolderTreeItem* AddRoot(TFolderTreeItem* parent, const UnicodeString& path,
                             const UnicodeString& caption, const UnicodeString& kind,
                             std::function<void(const UnicodeString&)> request = {});
    // Removes the root of that path (ignoring case) with its subtree and rows; its worker stops.
    bool RemoveRoot(const UnicodeString& path);
    // exact: the root of that path; else the root with the longest path that starts path.
    TFolderTreeItem* FindRoot(const UnicodeString& path, bool exact) const;
    // The network node, made on first use (last row, no worker, never listed).
    TFolderTreeItem* GetNetworkRoot();
    TFolderTreeItem* FindNetworkRoot() const { return FNetworkRoot.Get(); }
    // Selects path, making the nodes that do not exist yet (their listings keep or drop them).
    void SelectFolder(const UnicodeString& path);
    // The focused node's full path, or the pending path when no row is focused.
    UnicodeString GetSelectedPath() const;
    TFolderTreeItem* GetSelectedNode() const;
    int32_t GetRootCount() const { return int32_t(Roots.size()); }
    UnicodeString GetRootPath(int32_t index) const;
    // A node's full path: its root's path and the names below it, each with a trailing "/".
    static UnicodeString NodePath(const TTreeItem* node);
    // The node of a full path (names ignoring case) among the existing nodes, or nil.
    TFolderTreeItem* FindNode(const UnicodeString& path) const;
    // Focuses node's row (expanding its ancestors).
    void FocusNode(TFolderTreeItem* node);

    // Requests the node's listing from its root's worker.
    void RequestListing(TFolderTreeItem* node);
    // The worker's result: code 356 merges the listing, anything else leaves the tree as it is.
    void ListingResult(int32_t code, TThreadFileList* list);
    // The type-ahead search: c above 31 extends the text, 0 (F3) searches again. Answers
    // whether a row was focused.
    bool TypeAhead(char16_t c);

    // The side of the row pictures: 16 by the style set's scale.
    int32_t IconSize();
    // The standard folder picture at IconSize, made on first use; the icon location it stands
    // for (the stock folder's).
    TImage* FolderImage();
    const UnicodeString& FolderIconLocation() const { return FFolderIconLocation; }
    // The control showing the node's Icon in its row, or nil.
    static TFrameImage* RowIcon(const TFolderTreeItem* node);
    // The icon loader's pool (tests: its queue).
    qxThreadImageLoader3::TImageTaskPoolEx* IconPool() const { return FIconPool.Get(); }

    TFrameListBox* ListBox() const { return FListBox; }
    TFrameList* List() const;
    // The rows in display order, each "  " per depth, "+" collapsed, "-" expanded, " " no
    // expander, then the caption; hidden rows left out. For tests and diagnostics.
    UnicodeString Dump() const;

    std::vector<TRef<TFolderTreeItem>> Roots;  // top-level roots in display order
    UnicodeString PendingPath;
    uint16_t AttributeFilter = 0;
    bool TypeAheadEnabled = true;
    UnicodeString TypeAheadText;
    uint32_t TypeAheadTime = 0;
    // Milliseconds of the type-ahead (the system's tick count when empty).
    std::function<uint32_t()> Clock;
    // The right button released over the list, or the context-menu key (mouse nil).
    std::function<void(TFrameFolderTree* tree, const TMouseEx* mouse)> OnPopup;
    // The owner's texts (section, key, default); the defaults when empty.
    std::function<UnicodeString(const UnicodeString& section, const UnicodeString& key,
                                const UnicodeString& def)>
        OnTranslate;
    // Listings merged into the tree so far (whether or not they changed a row).
    int32_t ListingsMerged = 0;

private:
    TFolderTreeItem* MakeNode(TFolderTreeItem* parent, const UnicodeString& key,
                              const UnicodeString& caption, int32_t childIndex);
    void RemoveNode(TFolderTreeItem* node);
    void FreeRows(TTreeItem* node);
    void PlaceRows();
    void StateChanged(TTreeItem* node);
    void UpdateWatcher(TFolderTreeItem* node);
    void RequestExpanded(TFolderTreeItem* node);
    void SelectPath(bool create);
    void MergeListing(TFolderTreeItem* node, TThreadFileList& list);
    bool KeyDown(uint16_t key, uint32_t shift, char16_t c);
    void RevealFocused();
    // Takes location as the node's icon: the folder picture for the standard one (or none),
    // else a cached icon, else the folder picture until the loader's answer.
    void SetNodeIcon(TFolderTreeItem* node, const UnicodeString& location);
    void ShowIcon(TFolderTreeItem* node);
    void IconsArrived(qxThreadImageLoader3::TResultList& results);

    TFrameListBox* FListBox = nullptr;
    TRef<TFolderTreeItem> FNetworkRoot;
    std::vector<TRef<TAsyncFileBrowser>> FWorkers;
    TRef<qxThreadImageLoader3::TImageTaskPoolEx> FIconPool;
    TRef<TImage> FFolderImage;
    UnicodeString FFolderIconLocation;
    int32_t FMerging = 0;
    int32_t FPlacing = 0;
    bool FDisposing = false;
};

// A folder tree on parent's next child frame; owned by parent.
TFrameFolderTree* CreateFolderTree(TFrameControl* parent, const UnicodeString& name);

}  // namespace kov
