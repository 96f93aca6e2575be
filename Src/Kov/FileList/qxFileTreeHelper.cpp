// qxFileTreeHelper - the file browser panel.
#include "qxFileTreeHelper.h"
#include "FileListSeam.h"
#include "qxAsyncFileBrowser2.h"
#include "qxCaseFolding.h"
#include "qxControlsCommon.h"
#include "qxDiskUtils.h"
#include "qxFileListPanel.h"
#include "qxFileListView3.h"
#include "qxFolderRootMonitor.h"
#include "qxFolderTree3.h"
#include "qxKOVDialogTheme.h"
#include "qxStringUtils.h"
#include "qyFileUtils.h"
#include "SysLock.h"
#include "qyClock.h"
#include <algorithm>

namespace kov {

namespace {

// Tells NetworkItem which recorded node a reported path lies under. The length test comes first,
// so a path shorter than the prefix never matches; an equal path does. Callers pass both with a
// trailing separator, so "//pc1/" does not match "//pc10/x/".
bool StartsWithPath(const UnicodeString& path, const UnicodeString& prefix)
{
    return path.size() >= prefix.size() && SameText(path.substr(0, prefix.size()), prefix);
}

}  // namespace

TFrameFileTreeHelper::TFrameFileTreeHelper(TDrawFrame* frame, TFileListModel* model,
                                           qxThreadImageLoader3::TImageTaskPool* pool)
    : TFrameControl(frame), Model(model)
{
    KOV_ASSERT(model);
    FolderTree = CreateFolderTree(this, u"FolderTree");
    FolderTree->AttributeFilter |= kTreeShowSystem;  // hidden folders stay hidden
    FolderTree->GetEvents()->Add(fcChange, this);
    Splitter = CreateSplitterPanel(CreateChildFrame(), 0, u"Splitter");
    Splitter->GetEvents()->Add(fcMoved, this);
    FileList = HandToParent(new TFrameFileListHelper_(CreateChildFrame(), model, pool),
                            u"FileList");
    // The owner's handler is kept and called first by the hook installed here, and Dispose puts it
    // back.
    FOwnerFolderChanged = Model->OnFolderChanged;
    Model->OnFolderChanged = [this](TFileListModel* m) {
        if (FOwnerFolderChanged)
            FOwnerFolderChanged(m);
        // With the lock held, NavigateTo or SyncFrom is moving the folder and brings the tree
        // along itself; a sync scheduled here would only repeat that work.
        if (FSyncLock > 0)
            return;
        FSyncSender = FileList;
        // Zero in FSyncTime means that nothing is pending, so a clock reading of 0 is stored as 1.
        FSyncTime = std::max<int64_t>(1, Now());
        QueueUpdate();
    };
    const TFileListSeam& seam = FileListSeam().Get();
    FDriveManager = seam.DriveManager ? seam.DriveManager() : SystemDriveManager();
    if (FDriveManager)
        FDriveManager->Events()->Add(0, this);
    RefreshRoots();
}

void TFrameFileTreeHelper::Dispose()
{
    // Sources stop before anything else is torn down, since their callbacks write to the tree and
    // to the lists cleared below.
    StopSources();
    if (FDriveManager)
        FDriveManager->Events()->RemoveHandler(this);
    FDriveManager = nullptr;
    if (Model) {
        // The installed hook captures this panel, so it must leave the model before the panel
        // goes.
        Model->OnFolderChanged = FOwnerFolderChanged;
        Model->OnListFolder = {};
    }
    FNetworkPaths.clear();
    FUnseenRoots.clear();
    TFrameControl::Dispose();
}

int64_t TFrameFileTreeHelper::Now() const
{
    return Clock ? Clock() : GetTickMs64();
}

// --- roots -----------------------------------------------------------------------------------

void TFrameFileTreeHelper::StopSources()
{
    // OnItem is emptied before the source is stopped, so that stopping it cannot call back into
    // the panel. Detach leaves the member null, which lets a second call pass over it.
    for (TRef<TShellFolderRootEnum2>* s : {&FShellSource, &FNetworkSource})
        if (*s) {
            (*s)->OnItem = {};
            StopAndFreeMonitor(s->Detach());
        }
}

// Restarts both enumerations without emptying the tree first. The shell roots present now are
// noted as unseen, ShellItem strikes out each one reported again, and the closing null item
// removes the rest. With C:/ and D:/ present and only C:/ reported, D:/ goes at the end.
void TFrameFileTreeHelper::RefreshRoots()
{
    StopSources();
    // Only roots the shell source reports take part in the sweep: the user's roots and the
    // network's nodes are never reported by it.
    FUnseenRoots.clear();
    for (int32_t i = 0; i < FolderTree->GetRootCount(); ++i)
        if (!FolderTree->Roots[size_t(i)]->Kind.empty() && !FolderTree->Roots[size_t(i)]->Parent)
            FUnseenRoots.push_back(FolderTree->GetRootPath(i));
    const TFileListSeam& seam = FileListSeam().Get();
    auto onShell = [this](TUserFolder* f) { ShellItem(f); };
    // The panel's own factory goes before the seam's, and the system enumerator is used when
    // neither is set.
    if (MakeShellSource)
        FShellSource = MakeShellSource(onShell);
    else
        FShellSource = seam.StartFolderRoots ? seam.StartFolderRoots(onShell)
                                             : StartShellFolderRootEnum(onShell);
    auto onNetwork = [this](TUserFolder* f) { NetworkItem(f); };
    FNetworkSource = seam.StartNetComputers ? seam.StartNetComputers(onNetwork)
                                            : StartShellNetComputersEnum(onNetwork);
}

void TFrameFileTreeHelper::ShellItem(TUserFolder* item)
{
    // A null item marks the end of the enumeration: whatever is still unseen has disappeared.
    // Removing roots any earlier would drop some that were merely not reported yet.
    if (!item) {
        for (const UnicodeString& path : FUnseenRoots)
            FolderTree->RemoveRoot(path);
        FUnseenRoots.clear();
        return;
    }
    const UnicodeString path = IncludeTrailingBackslash(item->Path);
    FolderTree->AddRoot(nullptr, path, item->DisplayName, item->Category);
    FUnseenRoots.erase(std::remove_if(FUnseenRoots.begin(), FUnseenRoots.end(),
                                      [&](const UnicodeString& p) { return SameText(p, path); }),
                       FUnseenRoots.end());
}

// Places an item by the level in its Category: "0" only renames the network root, "1" goes
// directly below it, "2" below the closest recorded node. Other levels are ignored, as is a null
// item, so network nodes are not swept like shell roots.
void TFrameFileTreeHelper::NetworkItem(TUserFolder* item)
{
    if (!item)
        return;
    TFolderTreeItem* netRoot = FolderTree->GetNetworkRoot();
    // Entry 0 is the network root itself, which is why the search for a level 2 parent starts at
    // index 1.
    if (FNetworkPaths.empty())
        FNetworkPaths.push_back({kTreeNetRootName, netRoot});
    const UnicodeString path = IncludeTrailingBackslash(item->Path);
    const UnicodeString level = item->Category;
    if (level == u"0") {
        netRoot->SetCaption(item->DisplayName);
        return;
    }
    TFolderTreeItem* parent = nullptr;
    if (level == u"1") {
        // RefreshRoots runs the enumeration again while earlier nodes stay, so a level 1 path
        // already recorded is skipped.
        for (const TNetPath& n : FNetworkPaths)
            if (SameText(n.Path, path))
                return;
        parent = netRoot;
    } else if (level == u"2") {
        // The longest matching prefix wins, and the network root serves when none matches. With
        // "//pc/" (5 characters) and "//pc/pub/" (9) recorded, "//pc/pub/x/" goes below the
        // second.
        size_t best = 0;
        parent = netRoot;
        for (size_t i = 1; i < FNetworkPaths.size(); ++i)
            if (StartsWithPath(path, FNetworkPaths[i].Path) &&
                FNetworkPaths[i].Path.size() > best) {
                best = FNetworkPaths[i].Path.size();
                parent = FNetworkPaths[i].Node;
            }
    } else {
        return;
    }
    TFolderTreeItem* node = FolderTree->AddRoot(parent, path, item->DisplayName, path);
    if (node)
        FNetworkPaths.push_back({path, node});
}

std::vector<UnicodeString> TFrameFileTreeHelper::NetworkPaths() const
{
    std::vector<UnicodeString> out;
    for (const TNetPath& n : FNetworkPaths)
        out.push_back(n.Path);
    return out;
}

bool TFrameFileTreeHelper::AddUserRoot(const UnicodeString& caption, const UnicodeString& path,
                                       const UnicodeString& kind)
{
    return FolderTree->AddRoot(nullptr, path, caption, kind) != nullptr;
}

bool TFrameFileTreeHelper::RemoveUserRoot(const UnicodeString& path)
{
    if (path.empty())
        return false;
    const bool removed = FolderTree->RemoveRoot(path);
    // Removing a root can take recorded network nodes with it, so their entries must go before
    // NetDepth or NetworkItem uses the pointers again.
    if (removed)
        ForgetNetworkNodes();
    return removed;
}

void TFrameFileTreeHelper::ForgetNetworkNodes()
{
    // A node that left the tree leaves the network paths too.
    FNetworkPaths.erase(
        std::remove_if(FNetworkPaths.begin(), FNetworkPaths.end(),
                       [this](const TNetPath& n) {
                           // An entry stays while its node is the network root or is still the one
                           // found under its path. The pointers are only compared, never followed,
                           // because the node may be gone already.
                           return n.Node != FolderTree->FindNetworkRoot() &&
                                  FolderTree->FindRoot(n.Path, true) != n.Node;
                       }),
        FNetworkPaths.end());
}

void TFrameFileTreeHelper::DriveChanged()
{
    // Each drive event restarts the wait, so a burst of them ends in one RefreshRoots.
    FDriveTime = std::max<int64_t>(1, Now());
    QueueUpdate();
}

// --- synchronisation -------------------------------------------------------------------------

int32_t TFrameFileTreeHelper::NetDepth(const UnicodeString& path) const
{
    // Gives the tree level of a recorded network path, or -1 for any other path. Callers treat
    // levels 0 and 1 as folders whose content is the tree's own nodes.
    for (const TNetPath& n : FNetworkPaths)
        if (SameText(n.Path, IncludeTrailingBackslash(path)))
            return n.Node ? n.Node->GetLevel() : -1;
    return -1;
}

UnicodeString TFrameFileTreeHelper::GetSelectedFolder() const
{
    return FolderTree->GetSelectedPath();
}

void TFrameFileTreeHelper::NavigateTo(const UnicodeString& path)
{
    // Both sides are moved here, so changes they report meanwhile must not schedule a sync.
    ++FSyncLock;
    Model->SetFolder(path);
    FolderTree->SelectFolder(IncludeTrailingBackslash(path));
    --FSyncLock;
}

UnicodeString TFrameFileTreeHelper::GetFileMask() const
{
    return Model->GetMask();
}

void TFrameFileTreeHelper::SetFileMask(const UnicodeString& mask)
{
    Model->SetMask(mask);
}

// Answers the model's listing request from the children of the tree node, in place of the lister.
// It does nothing unless the tree has the model's folder selected, so callers must move the
// selection first.
void TFrameFileTreeHelper::TreeListing(TFileListModel* model)
{
    TFolderTreeItem* node = FolderTree->FindNode(model->GetFolder());
    if (!node || !SameText(IncludeTrailingBackslash(FolderTree->GetSelectedPath()),
                           IncludeTrailingBackslash(model->GetFolder())))
        return;
    auto list = New<TThreadFileList>();
    list->Folder = TFrameFolderTree::NodePath(node);
    list->Key = model->GetRequestKey();
    for (const auto& c : node->Children) {
        auto e = New<TFileInfoEx>();
        e->SetDisplayName(c->Caption);
        e->Virtual = true;
        e->Path = TFrameFolderTree::NodePath(c.Get());
        e->Params.IsFolder = true;
        e->Params.Name = c->Caption;
        list->Add(e.Detach());
    }
    // OnListing takes the pointer by reference and therefore needs a variable.
    TRefObject* item = list.Get();
    model->OnListing(kListingDone, item);
}

void TFrameFileTreeHelper::HookItems()
{
    const int32_t depth = NetDepth(Model->GetFolder());
    if (depth < 0)
        return;
    for (int32_t i = 0; i < Model->GetCount(); ++i) {
        TFileItemData* item = Model->GetItem(i);
        if (item->IsUpItem()) {
            // The parent is taken from the tree rather than from the path text, because a level 1
            // node's parent is the network root.
            if (TFolderTreeItem* n = FolderTree->FindNode(Model->GetFolder()))
                if (n->Parent)
                    item->FullPath = TFrameFolderTree::NodePath(n->Parent);
        } else if (depth <= 1) {
            // Opening such an item moves the tree's focus instead of the model's folder; the list
            // follows when the tree reports its change.
            item->OnOpen = [this](TFileItemData* it) {
                FolderTree->FocusNode(FolderTree->FindNode(it->FullPath));
            };
        }
    }
}

// Brings the other side to the sender's folder under the lock, then tells the listeners.
void TFrameFileTreeHelper::SyncFrom(TFrameControl* sender)
{
    if (!sender)
        return;
    KOV_ASSERT_MSG(FileList, "err 2");
    KOV_ASSERT_MSG(FolderTree, "err 3");
    // Holds a reference until the method ends, as the handlers called last may release theirs.
    auto keep = TRef<TFrameFileTreeHelper>::Share(this);
    ++FSyncLock;
    if (sender == FolderTree) {
        const UnicodeString path = FolderTree->GetSelectedPath();
        TFolderTreeItem* node = FolderTree->GetSelectedNode();
        const int32_t depth = NetDepth(path);
        if (!path.empty()) {
            if (depth >= 0 && depth <= 1 && node) {
                // The hook is set just for this SetFolder, so that TreeListing answers its
                // request; left in place, it would catch requests for ordinary folders too.
                Model->OnListFolder = [this](TFileListModel* m, const UnicodeString&) {
                    TreeListing(m);
                };
                Model->SetFolder(path);
                Model->OnListFolder = {};
            } else {
                Model->SetFolder(path);
            }
        }
    } else if (sender == FileList) {
        const UnicodeString folder = Model->GetFolder();
        if (!SameFileName(IncludeTrailingBackslash(FolderTree->GetSelectedPath()),
                          IncludeTrailingBackslash(folder))) {
            FolderTree->SelectFolder(folder);
            const int32_t depth = NetDepth(folder);
            // This has to follow SelectFolder, since TreeListing compares the tree's selection
            // with the model's folder.
            if (depth >= 0 && depth <= 1)
                TreeListing(Model);
        }
    }
    HookItems();
    // The lock is released before the listeners run, so a folder change made by one of them is
    // synchronised in turn.
    --FSyncLock;
    FireEvent(fcChange, nullptr);
    if (OnFolderChanged)
        OnFolderChanged(this);
}

void TFrameFileTreeHelper::Update()
{
    TFrameControl::Update();
    const int64_t now = Now();
    if (FSyncTime != 0) {
        // Runs once more than the delay has passed since the last change, so quick moves through
        // the tree load only the final folder. Until then, Update queues itself again.
        if (now - FSyncTime > kTreeSyncDelayMs) {
            TFrameControl* sender = FSyncSender;
            // Both fields are cleared before the call, so that a change reported by a listener
            // during SyncFrom is not wiped out afterwards.
            FSyncTime = 0;
            FSyncSender = nullptr;
            SyncFrom(sender);
        } else {
            QueueUpdate();
        }
    }
    if (FDriveTime != 0) {
        if (now - FDriveTime > kDriveRefreshDelayMs) {
            FDriveTime = 0;
            RefreshRoots();
        } else {
            QueueUpdate();
        }
    }
}

void TFrameFileTreeHelper::FillParent()
{
    if (!Parent())
        return;
    Parent()->GetEvents()->Add(fcResize, this);
    // The event covers later resizes only, so the current size is applied at once.
    SetBoundsRect({0, 0, Parent()->Width(), Parent()->Height()});
}

void TFrameFileTreeHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcResize && Parent() && sender == Parent()) {
        SetBoundsRect({0, 0, Parent()->Width(), Parent()->Height()});
        return;
    }
    if (FDriveManager && sender == FDriveManager && code == 0) {
        DriveChanged();
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
    if (sender == FolderTree && code == fcChange && FSyncLock == 0) {
        FSyncSender = FolderTree;
        FSyncTime = std::max<int64_t>(1, Now());
        QueueUpdate();
    } else if (sender == Splitter && code == fcMoved && FLaying == 0) {
        // Layout moves the splitter itself with FLaying raised; without that test, this call and
        // Layout would set each other off.
        SplitterMoved();
    }
}

// --- layout ----------------------------------------------------------------------------------

void TFrameFileTreeHelper::SetTreeVisible(bool visible)
{
    if (visible == FTreeVisible)
        return;
    FTreeVisible = visible;
    Layout();
}

void TFrameFileTreeHelper::SetTreeWidth(double width)
{
    if (width == FTreeWidth)
        return;
    FTreeWidth = width;
    Layout();
}

void TFrameFileTreeHelper::Resize()
{
    TFrameControl::Resize();
    Layout();
}

void TFrameFileTreeHelper::Layout()
{
    // A resize may arrive while the constructor is still creating the children.
    if (!FolderTree || !Splitter || !FileList)
        return;
    ++FLaying;
    const int32_t h = Height(), w = Width();
    const int32_t bar = std::max(1, Scale(5));
    // A width under the minimum collapses the tree to 0, while FTreeWidth keeps its value.
    int32_t tree = FTreeVisible && FTreeWidth >= kMinTreeWidth ? int32_t(FTreeWidth) : 0;
    // Leaves room for the bar: with w 300 and bar 5, a tree of 400 becomes 295. With w 3 the upper
    // limit is 0 rather than -2, as clamp needs ordered limits.
    tree = std::clamp(tree, 0, std::max(0, w - bar));
    Splitter->SetBoundsRect({tree, 0, tree + bar, h});
    FolderTree->SetBoundsRect({0, 0, tree, h});
    FolderTree->SetVisible(tree > 0);
    const int32_t listW = w - tree - bar;
    // The right edge never falls left of the left one: with w 3, bar 5 and no tree, the list spans
    // 5 to 5 and is hidden below.
    FileList->SetBoundsRect({tree + bar, 0, std::max(tree + bar, w), h});
    FileList->SetVisible(listW >= kMinFileListWidth);
    --FLaying;
}

void TFrameFileTreeHelper::SplitterMoved()
{
    const int32_t x = Splitter->GetPosition().X;
    // The owner gets the position as dragged, before Layout snaps it.
    if (OnTreeWidthChanged)
        OnTreeWidthChanged(this, x);
    // While the tree is hidden its width is left alone, so showing it again restores the former
    // size.
    if (FTreeVisible)
        FTreeWidth = x;
    Layout();  // below the limit, or hidden: the splitter snaps to the left edge
}

}  // namespace kov
