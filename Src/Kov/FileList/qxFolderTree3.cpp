// qxFolderTree3 - the folder tree of the file browser.
#include "qxFolderTree3.h"
#include "qxAsyncFileBrowser2.h"
#include "qxApplication.h"
#include "qxCaseFolding.h"
#include "qxControlsCommon.h"
#include "qxFolderMonitor.h"
#include "qxFrameCaption.h"
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include "qxCommFrameControls.h"
#include "qxControlStyles.h"
#include "qxFrameControlStyles.h"
#include "qxIconUtils.h"
#include "qxImage.h"
#include "XdgIconUtils.h"
#include "qxInputTypes.h"
#include "qxStringUtils.h"
#include "qyStringUtils.h"
#include "qyFileUtils.h"
#include "SysLock.h"
#include <algorithm>
#include <unordered_map>

namespace kov {

// Keeps a tree of folder nodes and a flat list of rows in step, and fills the nodes from listings
// that arrive later. Expanding a node asks its nearest root for a listing and starts a folder
// watch; the answer is matched to a node by path and merged into its children, and a watched
// change asks again. PendingPath holds the wanted selection, so a path can be chosen before its
// root exists. FMerging and FPlacing mark changes made by the tree itself, which must not count as
// the user's expanding or selecting. On disposal the nodes go before the workers that answer for
// them.
const char16_t* const kTreeNetRootName = u"NetRoot/";

namespace {

// The names of a relative folder ("a/b/"), in order.
std::vector<UnicodeString> SplitFolder(const UnicodeString& folder)
{
    std::vector<UnicodeString> names;
    size_t start = 0;
    while (start < folder.size()) {
        size_t end = folder.find(u'/', start);
        if (end == UnicodeString::npos)
            end = folder.size();
        // Empty pieces are dropped, so "a//b/" gives "a" and "b", and an empty folder gives no
        // names.
        if (end > start)
            names.push_back(folder.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

bool StartsWithText(const UnicodeString& text, const UnicodeString& prefix)
{
    // This compares plain text and knows no folder borders. Path callers pass a prefix ending in a
    // separator, so "/mnt/a/" does not match "/mnt/ab/".
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

TFolderTreeItem* ChildNamed(TTreeItem* node, const UnicodeString& name)
{
    for (const auto& c : node->Children)
        if (SameText(c->Key, name))
            return static_cast<TFolderTreeItem*>(c.Get());
    return nullptr;
}

// Case-insensitive keys for the children index of a merge.
struct TFoldedHash {
    size_t operator()(const UnicodeString& s) const
    {
        // Names that differ only in case must hash alike, or the case-blind comparison below would
        // never get to see them together.
        return std::hash<UnicodeString>()(UpperCase(s));
    }
};
struct TFoldedEqual {
    bool operator()(const UnicodeString& a, const UnicodeString& b) const { return SameText(a, b); }
};

}  // namespace

// --- node ------------------------------------------------------------------------------------

void TFolderTreeItem::Dispose()
{
    if (Watcher) {
        // The handler is cleared before the stop, so no change can call into a node that is being
        // torn down.
        Watcher->OnChange = {};
        Watcher->Stop();
        Watcher.Reset();
    }
    RequestListing = {};
    OnFolderChanged = {};
    TTreeItem::Dispose();
}

void TFolderTreeItem::FolderChanged(TRefObject*)
{
    if (OnFolderChanged)
        OnFolderChanged(this);
}

// --- tree ------------------------------------------------------------------------------------

TFrameFolderTree::TFrameFolderTree(TDrawFrame* frame) : TFrameControl(frame)
{
    FListBox = CreateFrameListBox(this, u"ListBox");
    FListBox->ListFillsContent = true;
    TFrameList* list = FListBox->List;
    // FocusNode and TypeAhead only set the active row. The selection has to follow it, because
    // GetSelectedNode reads the selection.
    list->SelectionFollowsFocus = true;
    for (int32_t code : {fcMouseEvent, fcKeyEvent, fcActiveControlChanged})
        list->GetEvents()->Add(code, this);
    if (TRef<TIconUtils> icons = GetIconUtils())
        FFolderIconLocation = icons->GetStockIconLocation(sikFolder);
    // Loaded icons come back in batches to IconsArrived, which finds the nodes again by path.
    FIconPool = New<qxThreadImageLoader3::TImageTaskPoolEx>(
        [this](int32_t, qxThreadImageLoader3::TResultList& results) { IconsArrived(results); });
}

void TFrameFolderTree::Dispose()
{
    // From here on PlaceRows, StateChanged, ListingResult and HandleEvent return early, so freeing
    // the rows sets off no new placing, listing or selection event.
    FDisposing = true;
    if (TFrameList* list = List()) {
        list->BeginUpdate();
        for (auto& r : Roots)
            FreeRows(r.Get());
        if (FNetworkRoot)
            FreeRows(FNetworkRoot.Get());
        list->EndUpdate();
    }
    // Nodes go before the workers: a result still posted finds no node.
    for (auto& r : Roots)
        r->ClearChildren();
    Roots.clear();
    if (FNetworkRoot)
        FNetworkRoot->ClearChildren();
    FNetworkRoot.Reset();
    // All workers are told to end before the first one is waited for, so they wind down side by
    // side and not one after the other.
    for (auto& w : FWorkers)
        w->Terminate();
    for (auto& w : FWorkers)
        StopAndFreeMonitor(w.Detach());
    FWorkers.clear();
    FIconPool.Reset();  // stops its loader: no answer comes after this
    FFolderImage.Reset();
    TFrameControl::Dispose();
}

TFrameList* TFrameFolderTree::List() const
{
    return FListBox ? FListBox->List : nullptr;
}

void TFrameFolderTree::Resize()
{
    TFrameControl::Resize();
    if (FListBox)
        FListBox->SetBoundsRect({0, 0, Width(), Height()});
}

// With a parent, the returned node is borrowed, as the parent holds it. Without one, the caller
// receives the only reference and must adopt it. The new row is not yet at its place in the list,
// so callers run PlaceRows once their nodes are made.
TFolderTreeItem* TFrameFolderTree::MakeNode(TFolderTreeItem* parent, const UnicodeString& key,
                                            const UnicodeString& caption, int32_t childIndex)
{
    auto* node = new TFolderTreeItem(nullptr, key);
    node->OnExpandChanged = [this](TTreeItem* n) { StateChanged(n); };
    if (parent) {
        ++FMerging;  // a first child turns a leaf parent collapsed: not the user's expand
        parent->AddChild(node);
        --FMerging;
        Free(node);  // the parent holds it
        if (childIndex >= 0)
            node->SetIndex(childIndex);
    }
    node->Caption = caption;
    node->IconLocation = FFolderIconLocation;
    node->Icon = TRef<TImage>::Share(FolderImage());
    if (TFrameList* list = List())
        node->SetControl(list->AddTextItem(caption));
    ShowIcon(node);
    return node;
}

int32_t TFrameFolderTree::IconSize()
{
    // 16 pixels at scale 1, so a scale of 1.5 gives 24. Without styles the scale counts as 1, and
    // the result is never below 1.
    TControlStyles* st = GetStyles();
    return std::max(1, int32_t(16 * (st ? st->ScaleX : 1.0)));
}

TImage* TFrameFolderTree::FolderImage()
{
    // The picture is loaded once and then shared by the nodes. While loading fails it stays empty,
    // and the next call tries again.
    if (!FFolderImage && !FFolderIconLocation.empty()) {
        const int32_t side = IconSize();
        // The stock folder comes from the program's own icons, not from the disk.
        if (TRef<TIconUtils> icons = GetIconUtils())
            if (TRef<TImage> image = icons->LoadIconImage(FFolderIconLocation, side, side))
                FFolderImage = qxThreadImageLoader3::ScaleImageToFit(image.Get(), {side, side});
    }
    return FFolderImage.Get();
}

TFrameImage* TFrameFolderTree::RowIcon(const TFolderTreeItem* node)
{
    TFrameCaption* cap = node && node->Item ? node->Item->GetCaption() : nullptr;
    if (!cap)
        return nullptr;
    // The icon is the first image among the caption's children; ShowIcon adds one only when none
    // is found here, so a row does not collect several.
    for (int32_t i = 0; i < cap->ChildCount(); ++i)
        if (auto* image = dynamic_cast<TFrameImage*>(cap->GetChild(i)))
            return image;
    return nullptr;
}

void TFrameFolderTree::ShowIcon(TFolderTreeItem* node)
{
    TFrameCaption* cap = node->Item ? node->Item->GetCaption() : nullptr;
    if (!cap)
        return;
    TFrameImage* image = RowIcon(node);
    if (!image) {
        // After the expander, before the caption's text.
        image = cap->AddImage(node->Icon.Get(), true);
        cap->SetSpacing(int32_t(3 * (GetStyles() ? GetStyles()->ScaleX : 1.0)));
    } else if (image->GetImage() != node->Icon.Get()) {
        image->SetImage(node->Icon.Get(), true, 0);
    } else {
        // The row already shows this picture, so the sizing and the new layout are skipped.
        return;
    }
    // A failed load leaves the icon's cell empty, so the captions stay aligned.
    const int32_t side = IconSize();
    image->SetSize(side, side);
    cap->Layout();
}

void TFrameFolderTree::SetNodeIcon(TFolderTreeItem* node, const UnicodeString& location)
{
    // The location is stored before a load is requested, because IconsArrived compares it with the
    // answer to tell a current result from an outdated one.
    node->IconLocation = location;
    if (location.empty() || location == FFolderIconLocation || !FIconPool) {
        node->Icon = TRef<TImage>::Share(FolderImage());
    } else {
        const int32_t side = IconSize();
        // A cached icon is shown at once. Otherwise the row shows the stock folder until the pool
        // answers; the request carries the node's path and not its pointer, as the node may be
        // gone by then.
        if (TImage* cached = FIconPool->FindCachedIcon(location, {side, side})) {
            node->Icon = TRef<TImage>::Share(cached);
        } else {
            node->Icon = TRef<TImage>::Share(FolderImage());
            FIconPool->AddTask(NodePath(node), location, {side, side}, false, false);
        }
    }
    ShowIcon(node);
}

void TFrameFolderTree::IconsArrived(qxThreadImageLoader3::TResultList& results)
{
    for (const auto& r : results) {
        if (!r || r->Thumbnail)
            continue;
        // FindNode ignores case, so the path is compared again exactly: a result requested for
        // "docs/" is not used for a node now named "Docs".
        TFolderTreeItem* node = FindNode(r->Key);
        // A node whose location changed since waits for its newer request.
        if (!node || NodePath(node) != r->Key || node->IconLocation != r->FileName)
            continue;
        node->Icon = r->Image;
        ShowIcon(node);
    }
}

void TFrameFolderTree::FreeRows(TTreeItem* node)
{
    // Children first, so the rows of a whole subtree are freed while its nodes are still linked.
    for (const auto& c : node->Children)
        FreeRows(c.Get());
    if (TFrameListItem* row = node->Item) {
        // The node lets go of the row before it is freed, so it never points to a dead one.
        node->SetControl(nullptr);
        Free(row);
    }
}

void TFrameFolderTree::RemoveNode(TFolderTreeItem* node)
{
    // Deleting the child from its parent may drop the last reference, and the node is still used
    // below. Roots is not touched here, so for a root the caller takes it out of that list, as
    // RemoveRoot does.
    auto keep = TRef<TFolderTreeItem>::Share(node);
    FreeRows(node);
    if (node->Parent) {
        TTreeItem* p = node->Parent;
        for (int32_t i = 0; i < p->GetCount(); ++i)
            if (p->GetChild(i) == node) {
                p->DeleteChild(i);
                break;
            }
    }
    node->ClearChildren();
}

void TFrameFolderTree::PlaceRows()
{
    TFrameList* list = List();
    if (!list || FDisposing)
        return;
    // Moving rows can change the active control. While FPlacing is set, HandleEvent does not take
    // that for a new selection.
    ++FPlacing;
    list->BeginUpdate();
    int32_t next = 0;
    for (auto& r : Roots)
        if (!r->Parent)
            next += r->AssignRowIndexes(next);
    if (FNetworkRoot)
        next += FNetworkRoot->AssignRowIndexes(next);
    list->EndUpdate();
    --FPlacing;
}

TFolderTreeItem* TFrameFolderTree::AddRoot(TFolderTreeItem* parent, const UnicodeString& path,
                                           const UnicodeString& caption, const UnicodeString& kind,
                                           std::function<void(const UnicodeString&)> request)
{
    // Root keys end with a separator; the prefix tests in FindRoot and the joining of paths in
    // NodePath rely on it.
    const UnicodeString name = IncludeTrailingBackslash(path);
    if (!request) {
        TRef<TAsyncFileBrowser> w = CreateAsyncFileBrowser(
            name, [this](int32_t code, TRefObject*& item) {
                ListingResult(code, dynamic_cast<TThreadFileList*>(item));
            });
        // The request function keeps only a raw pointer. FWorkers holds the worker until Dispose,
        // which clears the nodes and their request functions first.
        TAsyncFileBrowser* raw = w.Get();
        FWorkers.push_back(std::move(w));
        request = [raw](const UnicodeString& folder) { raw->Request(u"", folder, false, nullptr); };
    }
    UnicodeString location;
    if (TRef<TIconUtils> icons = GetIconUtils())
        icons->GetFolderIconLocation(name, location);
    // A root that is already there keeps its children, its place and its expand state. Only its
    // source, caption and icon are renewed, and no listing is requested.
    if (TFolderTreeItem* old = FindRoot(name, true)) {
        old->RequestListing = request;
        old->SetCaption(caption);
        if (old->IconLocation != location)
            SetNodeIcon(old, location);
        return old;
    }
    TFrameList* list = List();
    if (list)
        list->BeginUpdate();
    TFolderTreeItem* node = nullptr;
    if (parent) {
        node = MakeNode(parent, name, caption, -1);
        // The parent owns this node, so Roots takes a second reference; a root without a parent is
        // adopted instead.
        Roots.push_back(TRef<TFolderTreeItem>::Share(node));
    } else {
        // Before the first root of the same kind that sorts after it (drives by path, others by
        // caption); else after the last root of its kind, so a kind's roots stay together; a
        // kind not there yet goes after every root.
        size_t at = Roots.size();
        bool seenKind = false;
        for (size_t i = 0; i < Roots.size(); ++i) {
            const TFolderTreeItem* r = Roots[i].Get();
            if (r->Parent || r->Kind != kind) {
                if (seenKind && !r->Parent) {
                    at = i;
                    break;
                }
                continue;
            }
            seenKind = true;
            // With the drives "/" and "/mnt/b/" present, "/mnt/a/" sorts after the first and
            // before the second, so it goes in at index 1.
            const int32_t c = kind == u"drives" ? CompareNatural(r->Key, name)
                                                : CompareNatural(r->Caption, caption);
            if (c > 0) {
                at = i;
                break;
            }
        }
        node = MakeNode(nullptr, name, caption, -1);
        Roots.insert(Roots.begin() + ptrdiff_t(at), TRef<TFolderTreeItem>::Adopt(node));
    }
    // This must be set before SetNodeIcon: NodePath stops at a root, and without the mark a root
    // below the network node would get its parent's path put in front of its own.
    node->IsRoot = true;
    node->Kind = kind;
    node->RequestListing = request;
    SetNodeIcon(node, location);
    PlaceRows();
    node->UpdateRows();
    if (list)
        list->EndUpdate();
    // Links are shown as they are: never listed, so no expander.
    if (kind != u"links")
        node->RequestListing(u"");  // the root itself
    // The wanted folder lies below this new root, so a selection made before the root existed is
    // applied now. The expanded folders beneath the root are then asked for their listings.
    if (!PendingPath.empty() && StartsWithText(PendingPath, name)) {
        SelectPath(true);
        RequestExpanded(node);
    }
    return node;
}

bool TFrameFolderTree::RemoveRoot(const UnicodeString& path)
{
    TFolderTreeItem* node = FindRoot(IncludeTrailingBackslash(path), true);
    if (!node)
        return false;
    // Roots may hold the only reference, and the node is needed for the ancestor test and for
    // freeing its rows.
    auto keep = TRef<TFolderTreeItem>::Share(node);
    Roots.erase(std::find_if(Roots.begin(), Roots.end(),
                             [node](const auto& r) { return r.Get() == node; }));
    // Roots below it (network nodes) go with it.
    Roots.erase(std::remove_if(Roots.begin(), Roots.end(),
                               [node](const auto& r) {
                                   // The walk upwards needs the parent links intact, so these
                                   // roots are taken out before RemoveNode cuts the subtree loose.
                                   for (TTreeItem* a = r->Parent; a; a = a->Parent)
                                       if (a == node)
                                           return true;
                                   return false;
                               }),
                Roots.end());
    if (TFrameList* list = List())
        list->BeginUpdate();
    RemoveNode(node);
    if (TFrameList* list = List())
        list->EndUpdate();
    return true;
}

TFolderTreeItem* TFrameFolderTree::FindRoot(const UnicodeString& path, bool exact) const
{
    TFolderTreeItem* best = nullptr;
    for (const auto& r : Roots) {
        if (exact) {
            if (SameText(r->Key, path))
                return r.Get();
        } else if (StartsWithText(path, r->Key) && (!best || r->Key.size() > best->Key.size())) {
            best = r.Get();
        }
    }
    return best;
}

TFolderTreeItem* TFrameFolderTree::GetNetworkRoot()
{
    if (!FNetworkRoot) {
        // The network node is made on first use. It is not added to Roots and not marked as a
        // root, so code that walks Roots has to handle it separately, and nothing requests a
        // listing for it.
        FNetworkRoot = TRef<TFolderTreeItem>::Adopt(
            MakeNode(nullptr, kTreeNetRootName,
                     OnTranslate ? OnTranslate(u"FilePanel", u"TreeNet_RootName", u"Network")
                                 : UnicodeString(u"Network"),
                     -1));
        SetNodeIcon(FNetworkRoot.Get(), kShareIconName);
        PlaceRows();
    }
    return FNetworkRoot.Get();
}

UnicodeString TFrameFolderTree::GetRootPath(int32_t index) const
{
    return index >= 0 && index < GetRootCount() ? Roots[size_t(index)]->Key : UnicodeString();
}

UnicodeString TFrameFolderTree::NodePath(const TTreeItem* node)
{
    UnicodeString path;
    for (const TTreeItem* n = node; n; n = n->Parent) {
        // A root's key is already a full path, so the walk ends there: the root "/mnt/usb/" with
        // "a" and "b" below it gives "/mnt/usb/a/b/".
        path = IncludeTrailingBackslash(n->Key) + path;
        if (auto* f = dynamic_cast<const TFolderTreeItem*>(n); f && f->IsRoot)
            break;
    }
    return path;
}

TFolderTreeItem* TFrameFolderTree::FindNode(const UnicodeString& path) const
{
    const UnicodeString p = IncludeTrailingBackslash(path);
    TFolderTreeItem* node = FindRoot(p, false);
    // FindRoot searches only Roots, so paths starting with the network node's key need this second
    // try.
    if (!node && FNetworkRoot && StartsWithText(p, FNetworkRoot->Key))
        node = FNetworkRoot.Get();
    if (!node)
        return nullptr;
    // The names after the root's key are followed downwards. One missing name gives null; nodes
    // are not created here, unlike in SelectPath.
    for (const UnicodeString& name : SplitFolder(p.substr(node->Key.size()))) {
        node = ChildNamed(node, name);
        if (!node)
            return nullptr;
    }
    return node;
}

TFolderTreeItem* TFrameFolderTree::GetSelectedNode() const
{
    TFrameList* list = List();
    TFrameListItem* row = list ? list->GetSelected() : nullptr;
    if (!row)
        return nullptr;
    std::function<TFolderTreeItem*(TTreeItem*)> find = [&](TTreeItem* n) -> TFolderTreeItem* {
        // The node is found by comparing rows through the whole tree, so the cost grows with the
        // number of nodes. Roots with a parent are reached through that parent.
        if (n->Item == row)
            return static_cast<TFolderTreeItem*>(n);
        for (const auto& c : n->Children)
            if (TFolderTreeItem* f = find(c.Get()))
                return f;
        return nullptr;
    };
    for (const auto& r : Roots)
        if (!r->Parent)
            if (TFolderTreeItem* f = find(r.Get()))
                return f;
    return FNetworkRoot ? find(FNetworkRoot.Get()) : nullptr;
}

UnicodeString TFrameFolderTree::GetSelectedPath() const
{
    if (TFolderTreeItem* node = GetSelectedNode())
        return NodePath(node);
    // With no row selected, the wanted path is reported, even if its root has not arrived yet.
    return PendingPath;
}

void TFrameFolderTree::SelectFolder(const UnicodeString& path)
{
    // The same path again does nothing, so folders the user has collapsed since are not opened
    // again.
    if (SameText(path, PendingPath))
        return;
    // The path is kept even if no root fits it yet; AddRoot tries again when a fitting root
    // arrives.
    PendingPath = path;
    SelectPath(true);
}

void TFrameFolderTree::SelectPath(bool create)
{
    const UnicodeString path = IncludeTrailingBackslash(PendingPath);
    TFolderTreeItem* node = FindRoot(path, false);
    if (!node)
        return;
    TFrameList* list = List();
    if (list)
        list->BeginUpdate();
    bool made = false;
    for (const UnicodeString& name : SplitFolder(path.substr(node->Key.size()))) {
        TFolderTreeItem* child = ChildNamed(node, name);
        if (!child) {
            if (!create)
                break;
            // A folder not listed yet gets a provisional node with its name as the caption. The
            // parent's next listing corrects its case, caption and icon, or removes it if there is
            // no such folder.
            child = MakeNode(node, name, name, -1);
            made = true;
        }
        // The child is added before its parent is expanded, so the parent has something to show.
        // Expanding it leads through StateChanged to its listing and its watch.
        if (node->State != tsExpanded)
            node->SetExpandState(tsExpanded);
        node = child;
    }
    if (made)
        PlaceRows();
    if (list)
        list->EndUpdate();
    FocusNode(node);
}

void TFrameFolderTree::FocusNode(TFolderTreeItem* node)
{
    if (!node)
        return;
    // A row inside a collapsed folder cannot be scrolled to, so every ancestor is opened first.
    for (TTreeItem* a = node->Parent; a; a = a->Parent)
        if (a->State != tsExpanded)
            a->SetExpandState(tsExpanded);
    TFrameList* list = List();
    if (list && node->Item) {
        list->SetActiveControl(node->Item);
        FListBox->ScrollFocusedIntoView();
    }
}

// --- listings and watching -------------------------------------------------------------------

void TFrameFolderTree::RequestListing(TFolderTreeItem* node)
{
    UnicodeString folder;
    TFolderTreeItem* n = node;
    while (n && !n->IsRoot) {
        // The folder is built relative to the nearest root: "b" in "a" gives "a/b/", and the root
        // itself gives an empty text. Without a root above, as for the network node, nothing is
        // requested.
        folder = IncludeTrailingBackslash(n->Key) + folder;
        n = dynamic_cast<TFolderTreeItem*>(n->Parent);
    }
    if (n && n->RequestListing)
        n->RequestListing(folder);
}

void TFrameFolderTree::RequestExpanded(TFolderTreeItem* node)
{
    for (const auto& c : node->Children) {
        auto* f = static_cast<TFolderTreeItem*>(c.Get());
        if (f->State == tsExpanded)
            RequestListing(f);
        // Collapsed folders are entered too, because an expanded one may lie below them.
        RequestExpanded(f);
    }
}

void TFrameFolderTree::UpdateWatcher(TFolderTreeItem* node)
{
    // A folder is watched only while it is itself expanded. Link roots are not listed on arrival,
    // and the network node is no folder on disk, so neither is watched.
    const bool want = node->State == tsExpanded && node != FNetworkRoot.Get() &&
                      !(node->IsRoot && node->Kind == u"links");
    if (!want) {
        if (node->Watcher)
            node->Watcher->Stop();
        return;
    }
    if (!Application)
        return;
    if (!node->Watcher) {
        node->Watcher = TRef<TFolderChangeMonitor>::Adopt(CreateFolderMonitor(Application));
        node->Watcher->OnChange = TNotifyMethod(node, &TFolderTreeItem::FolderChanged);
        node->OnFolderChanged = [this](TFolderTreeItem* n) { RequestListing(n); };
    }
    // A running watch is left alone, so this method may be called repeatedly for the same node.
    if (!node->Watcher->IsActive())
        node->Watcher->Start(NodePath(node), 0);
}

void TFrameFolderTree::StateChanged(TTreeItem* n)
{
    // State changes caused by a merge or by adding a first child are not the user's, and would
    // otherwise request listings from inside a merge.
    if (FMerging > 0 || FDisposing)
        return;
    auto* node = static_cast<TFolderTreeItem*>(n);
    UpdateWatcher(node);
    if (node->State == tsExpanded)
        RequestListing(node);
    std::function<void(TTreeItem*)> below = [&](TTreeItem* p) {
        for (const auto& c : p->Children) {
            auto* f = static_cast<TFolderTreeItem*>(c.Get());
            // Expanded folders further down get their watch as well, even when the node itself was
            // just collapsed, because each watch depends only on the folder's own state.
            if (f->State == tsExpanded)
                UpdateWatcher(f);
            below(f);
        }
    };
    below(node);
}

void TFrameFolderTree::ListingResult(int32_t code, TThreadFileList* list)
{
    if (code != kListingDone || !list || FDisposing)
        return;
    // The node is looked up again from the paths in the answer. If it was removed while the worker
    // was reading, the lookup fails and the listing is dropped.
    TFolderTreeItem* node = FindRoot(list->BaseFolder, true);
    if (!node)
        return;
    for (const UnicodeString& name : SplitFolder(list->Folder)) {
        node = ChildNamed(node, name);
        if (!node)
            return;
    }
    MergeListing(node, *list);
}

void TFrameFolderTree::MergeListing(TFolderTreeItem* node, TThreadFileList& listing)
{
    auto keep = TRef<TFolderTreeItem>::Share(node);
    TFrameList* list = List();
    if (list)
        list->BeginUpdate();
    // Until the end of the merge, StateChanged starts no listing and HandleEvent reports no
    // selection, though nodes and rows come and go.
    ++FMerging;
    // Read before any child is added, because a first child turns a leaf into a collapsed node.
    const int32_t oldState = node->State;
    std::unordered_map<UnicodeString, TRef<TFolderTreeItem>, TFoldedHash, TFoldedEqual> index;
    // Each child found in the listing is taken out of the index again, so what remains after the
    // loop is gone from the folder or filtered out.
    for (const auto& c : node->Children)
        index.emplace(c->Key, TRef<TFolderTreeItem>::Share(static_cast<TFolderTreeItem*>(c.Get())));
    std::vector<TFolderTreeItem*> order, relist;
    // A listing that brings nothing new (a watched folder changed in its files, not in its
    // folders) leaves the rows alone: placing and updating them repaints the whole tree.
    bool changed = false;
    for (int32_t i = 0; i < listing.Count(); ++i) {
        auto* e = dynamic_cast<TFileInfoEx*>(listing.Get(i));
        if (!e || !e->Params.IsFolder)
            continue;
        const uint16_t a = e->Params.Attributes;
        // A hidden entry needs the hidden bit in the filter, and a system entry the system bit;
        // one that is both needs both. A skipped entry stays in the index, so a node it already
        // had is removed below.
        if (((a & kTreeShowHidden) && !(AttributeFilter & kTreeShowHidden)) ||
            ((a & kTreeShowSystem) && !(AttributeFilter & kTreeShowSystem)))
            continue;
        TFolderTreeItem* child = nullptr;
        if (auto it = index.find(e->Params.Name); it != index.end()) {
            child = it->second.Get();
            index.erase(it);
            if (child->Key != e->Params.Name) {
                // Made by a selection under another case: the name as it is on disk, and
                // listed again under that name.
                child->Key = e->Params.Name;
                changed = true;
                if (child->State == tsExpanded)
                    relist.push_back(child);
            }
        } else {
            child = MakeNode(node, e->Params.Name, e->GetDisplayName(), -1);
            changed = true;
        }
        if (child->IconLocation != e->IconLocation) {
            SetNodeIcon(child, e->IconLocation);
            changed = true;
        }
        if (child->Caption != e->GetDisplayName()) {
            child->SetCaption(e->GetDisplayName());
            changed = true;
        }
        const int32_t state = e->NoSubfolders ? tsLeaf
                              : child->State == tsLeaf ? tsCollapsed
                                                       : child->State;
        if (state != child->State) {
            child->State = state;
            child->UpdateIcon();
            changed = true;
        }
        order.push_back(child);
    }
    // Folders that went: their subtrees and rows go too; network source nodes stay.
    for (auto& [name, child] : index) {
        if (child->IsRoot) {
            order.push_back(child.Get());
            continue;
        }
        RemoveNode(child.Get());
        changed = true;
    }
    // This lets go of the last references to removed nodes. The pointers in order stay valid,
    // since their parent still holds them.
    index.clear();
    // With the same children in another order nothing has been marked so far, so the positions are
    // compared: "b", "a" against "a", "b" differs at index 0.
    for (size_t i = 0; i < order.size() && !changed; ++i)
        changed = i >= node->Children.size() || node->Children[i].Get() != order[i];
    if (changed) {
        // Indexes are set in ascending order, so each node lands behind those already placed and
        // does not disturb them.
        for (size_t i = 0; i < order.size(); ++i)
            order[i]->SetIndex(int32_t(i));
        PlaceRows();
        node->UpdateRows();
    }
    --FMerging;
    if (node->GetCount() == 0 && node->State != tsLeaf) {
        node->State = tsLeaf;
        node->UpdateIcon();
        // A leaf is not expanded, so this stops the watch on a folder that has lost its last
        // subfolder.
        UpdateWatcher(node);
    } else if (node->GetCount() > 0 && oldState == tsLeaf) {
        // The first subfolders only give the folder an expander; it stays closed until the user or
        // a selection opens it.
        node->State = tsCollapsed;
        node->UpdateRows();
        node->UpdateIcon();
    }
    if (list)
        list->EndUpdate();
    // Requested last, when the nodes have their new names and the merge is complete, so the path
    // in each request is the one on disk.
    for (TFolderTreeItem* n : relist)
        RequestListing(n);
    ++ListingsMerged;
    // An unchanged listing must not scroll, or the view would jump back to the selection on every
    // change in a watched folder.
    if (changed)
        RevealFocused();
}

void TFrameFolderTree::RevealFocused()
{
    TFolderTreeItem* node = GetSelectedNode();
    if (!node || !node->Item || !FListBox)
        return;
    if (node->State == tsExpanded && node->GetCount() > 0) {
        TTreeItem* last = node->Children.back().Get();
        // Follows the last child downwards for as long as it is open, to reach the bottom row of
        // the visible subtree.
        while (last->State == tsExpanded && last->GetCount() > 0)
            last = last->Children.back().Get();
        if (last->Item)
            FListBox->ScrollControlIntoView(last->Item);
    }
    // The node itself is scrolled to last, so if its subtree is taller than the view, the node's
    // own row is the one that stays visible.
    FListBox->ScrollControlIntoView(node->Item);
}

// --- input -----------------------------------------------------------------------------------

bool TFrameFolderTree::TypeAhead(char16_t c)
{
    const uint32_t now = Clock ? Clock() : SysTickCount();
    // After a longer pause the typed text starts anew; quicker keys extend it, so "d" and then "o"
    // search for "do".
    if (now - TypeAheadTime > kTreeTypeAheadPauseMs)
        TypeAheadText.clear();
    // Control codes add nothing. KeyDown passes 0 to search on with the text typed so far.
    if (c > 31)
        TypeAheadText += c;
    TypeAheadTime = now;
    TFrameList* list = List();
    if (TypeAheadText.empty() || !list)
        return false;
    // The node's name is searched, not its caption: a root is found by its path. Without
    // regard to case, as the file list's typed search.
    auto matches = [&](TFrameListItem* row) -> bool {
        std::function<TTreeItem*(TTreeItem*)> find = [&](TTreeItem* n) -> TTreeItem* {
            if (n->Item == row)
                return n;
            for (const auto& ch : n->Children)
                if (TTreeItem* f = find(ch.Get()))
                    return f;
            return nullptr;
        };
        TTreeItem* n = nullptr;
        for (const auto& r : Roots)
            if (!r->Parent && (n = find(r.Get())))
                break;
        if (!n && FNetworkRoot)
            n = find(FNetworkRoot.Get());
        return n && StartsWithText(n->Key, TypeAheadText);
    };
    const int32_t count = list->GetCount();
    const int32_t from = list->GetSelectedIndex() + 1;
    // The first pass goes from the row after the selection to the end, the second from the top up
    // to and including the selection. With 10 rows and row 3 selected, rows 4 to 9 are tried and
    // then 0 to 3.
    for (int32_t pass = 0; pass < 2; ++pass)
        for (int32_t i = pass == 0 ? from : 0; i < (pass == 0 ? count : from); ++i) {
            TFrameListItem* row = list->GetItem(i);
            // Rows inside collapsed folders are not visible and are passed over, so typing does
            // not open any folder.
            if (row && row->GetVisible() && row->GetSelectable() && matches(row)) {
                list->SetActiveControl(row);
                FListBox->ScrollFocusedIntoView();
                return true;
            }
        }
    return false;
}

bool TFrameFolderTree::KeyDown(uint16_t key, uint32_t shift, char16_t c)
{
    TFolderTreeItem* node = GetSelectedNode();
    switch (key) {
    case vkLeft:
        if (!node)
            return false;
        if (node->State == tsExpanded)
            node->SetExpandState(tsCollapsed);
        else if (auto* p = dynamic_cast<TFolderTreeItem*>(node->Parent))
            FocusNode(p);
        return true;
    case vkRight:
        if (!node)
            return false;
        if (node->State == tsCollapsed)
            node->SetExpandState(tsExpanded);
        else if (node->State == tsExpanded && node->GetCount() > 0)
            FocusNode(static_cast<TFolderTreeItem*>(node->Children.front().Get()));
        return true;
    case vkApps:
        if (OnPopup)
            OnPopup(this, nullptr);
        return true;
    case vkF1 + 2:
        if (!TypeAheadEnabled)
            return false;
        TypeAhead(0);
        return true;
    default:
        break;
    }
    if (TypeAheadEnabled && c > 31 && (shift & (ssCtrl | ssAlt)) == 0) {
        TypeAhead(c);
        return true;
    }
    return false;
}

void TFrameFolderTree::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameControl::HandleEvent(sender, code, param);
    if (sender != List() || FDisposing)
        return;
    switch (code) {
    case fcKeyEvent: {
        auto* k = static_cast<TKeyboardData*>(param);
        if (!k || k->Handled)
            return;
        // The character is passed as 0 here, so typed text enters the search only through the
        // character event below and is not counted twice.
        if (k->Kind == kdKeyDown && KeyDown(k->Key, k->Shift, 0))
            k->Handled = true;
        else if (k->Kind == kdChar && TypeAheadEnabled && k->Key > 31 &&
                 (k->Shift & (ssCtrl | ssAlt)) == 0) {
            TypeAhead(char16_t(k->Key));
            k->Handled = true;
        }
        return;
    }
    case fcMouseEvent: {
        auto* m = static_cast<TMouseEx*>(param);
        if (m && m->Kind == fkUp && m->Button == fbRight && OnPopup)
            OnPopup(this, m);
        return;
    }
    case fcActiveControlChanged:
        // Only a move of the focus from outside a placing or merge becomes the wanted path and is
        // reported with fcChange. Row shuffling by the tree itself must leave both alone.
        if (FPlacing == 0 && FMerging == 0) {
            PendingPath = GetSelectedPath();
            FireEvent(fcChange, nullptr);
        }
        return;
    default:
        return;
    }
}

UnicodeString TFrameFolderTree::Dump() const
{
    UnicodeString out;
    TFrameList* list = List();
    if (!list)
        return out;
    std::function<void(TTreeItem*, int32_t)> walk = [&](TTreeItem* n, int32_t depth) {
        // Writes one line per visible row: two spaces per level, then "+" for collapsed, "-" for
        // expanded or a blank, then the caption. A collapsed "docs" one level down gives "
        // +docs". Children are walked even under a hidden row, and each is tested for itself.
        if (n->Item && n->Item->GetVisible()) {
            out += UnicodeString(size_t(depth) * 2, u' ');
            out += n->State == tsCollapsed ? u'+' : n->State == tsExpanded ? u'-' : u' ';
            out += n->Caption;
            out += u'\n';
        }
        for (const auto& c : n->Children)
            walk(c.Get(), depth + 1);
    };
    for (const auto& r : Roots)
        if (!r->Parent)
            walk(r.Get(), 0);
    if (FNetworkRoot)
        walk(FNetworkRoot.Get(), 0);
    return out;
}

TFrameFolderTree* CreateFolderTree(TFrameControl* parent, const UnicodeString& name)
{
    return HandToParent(new TFrameFolderTree(parent->CreateChildFrame()), name);
}

}  // namespace kov
