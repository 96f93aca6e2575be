// qxArchive - the format-independent model of an archive: an item tree, callbacks, progress.
#include "qxArchive.h"
#include "OsText.h"
#include "qxCaseFolding.h"
#include "qyStringUtils.h"
#include <fmt/format.h>
#include <algorithm>
#include <unordered_map>

namespace kov {

namespace {
// A folder with more sub-folders than this finds them through an index by folded name.
constexpr size_t kArchFolderIndexFrom = 16;

// Folds whatever IgnoreCase says, so one index serves both comparisons and SameName settles the
// rest.
UnicodeString FoldArchName(const UnicodeString& name)
{
    return FoldCasePart(name, 1, int32_t(name.size()));
}
}  // namespace

// Candidates by folded name, in the order of the folder list.
struct TArchItem::TFolderIndex {
    // Borrowed pointers; the folder's FItems keeps them alive, so the index is dropped or rebuilt
    // whenever folders leave.
    std::unordered_map<UnicodeString, std::vector<TArchItem*>> ByName;
};

// ---- TArchItem ----

TArchItem::TArchItem(const UnicodeString& name, const UnicodeString& fullPath, TArchItem* parent)
    : FullPath(fullPath), Name(name), FParent(parent), FArchive(parent ? parent->FArchive : nullptr)
{
    if (parent)
        parent->AddChildItem(this);
}

TArchItem::~TArchItem() = default;

void TArchItem::Dispose()
{
    // A child that someone else still references outlives this folder, so its back pointer is cut
    // before the list lets go of it.
    for (auto& item : FItems)
        item->FParent = nullptr;
    FFolderIndex.reset();
    FFolders.clear();
    FItems.clear();
    FullPath.clear();
    Name.clear();
    Comment.clear();
    TRefObject::Dispose();
}

bool TArchItem::SameName(const UnicodeString& a, const UnicodeString& b) const
{
    const bool ignoreCase = FArchive ? FArchive->IgnoreCase : true;
    return CompareStr(a, b, ignoreCase) == 0;
}

void TArchItem::AddChildItem(TArchItem* item)
{
    FItems.push_back(TRef<TArchItem>::Share(item));
}

void TArchItem::IndexFolder(TArchItem* folder)
{
    if (FFolderIndex)
        FFolderIndex->ByName[FoldArchName(folder->Name)].push_back(folder);
}

void TArchItem::RebuildFolderIndex()
{
    FFolderIndex.reset();
    // An index remains only above 16 folders: a purge from 17 down to 16 returns lookups to the
    // plain scan.
    if (FFolders.size() <= kArchFolderIndexFrom)
        return;
    FFolderIndex = std::make_unique<TFolderIndex>();
    for (TArchItem* f : FFolders)
        IndexFolder(f);
}

void TArchItem::AddChildFolder(TArchItem* item)
{
    // The folder joins the list first because RebuildFolderIndex indexes the whole list: the 17th
    // folder is picked up there and must not be indexed a second time.
    FFolders.push_back(item);
    if (FFolderIndex)
        IndexFolder(item);
    else if (FFolders.size() > kArchFolderIndexFrom)
        RebuildFolderIndex();
}

void TArchItem::PurgeDeleted()
{
    const auto gone = [](TArchItem* i) { return (i->State & asDeleted) != 0; };
    const size_t folders = FFolders.size();
    // Folders go first: they are raw pointers, and testing their State after FItems dropped its
    // references could read freed items.
    std::erase_if(FFolders, gone);
    std::erase_if(FItems, [&](const TRef<TArchItem>& i) {
        if (!gone(i.Get()))
            return false;
        i->FParent = nullptr;
        return true;
    });
    if (FFolders.size() != folders)
        RebuildFolderIndex();
    if (FArchive)
        FArchive->FLastFolder = nullptr;  // it may have gone with the purge
}

void TArchItem::PurgeDeletedTree()
{
    // A folder marked deleted is skipped because PurgeDeleted below removes it together with its
    // subtree.
    for (TArchItem* f : FFolders)
        if (!(f->State & asDeleted))
            f->PurgeDeletedTree();
    PurgeDeleted();
}

TArchItem* TArchItem::GetItem(int32_t index) const
{
    return index >= 0 && size_t(index) < FItems.size() ? FItems[size_t(index)].Get() : nullptr;
}

TArchItem* TArchItem::GetFolder(int32_t index) const
{
    return index >= 0 && size_t(index) < FFolders.size() ? FFolders[size_t(index)] : nullptr;
}

void TArchItem::SetAttributes(uint16_t attributes)
{
    if ((attributes & aaFolder) && !FHasLists) {
        // FHasLists lets the item join its parent's folders only once, and clearing the folder bit
        // later does not take it out. An index files it under its Name of this moment, so Name has
        // to be final before.
        FHasLists = true;
        if (FParent)
            FParent->AddChildFolder(this);
    }
    FAttributes = attributes;
}

void TArchItem::SetNewData(int64_t size)
{
    // Selection survives: state 6 (selected, deleted) becomes 10 (selected, new data).
    State = uint8_t((State & ~(asDeleted | asNewData)) | asNewData);
    NewDataSize = size;
}

void TArchItem::Select()
{
    State |= asSelected;
    for (auto& item : FItems)
        item->Select();
}

void TArchItem::Delete()
{
    State = uint8_t((State & ~asNewData) | asDeleted);
    for (auto& item : FItems)
        item->Delete();
}

void TArchItem::ClearState(TArchStateKind kind)
{
    State &= uint8_t(~(1u << int(kind)));
    if (kind == TArchStateKind::NewData)
        return;
    for (auto& item : FItems)
        item->ClearState(kind);
}

TArchItem* TArchItem::FindChildItem(const UnicodeString& name) const
{
    for (const auto& item : FItems)
        if (SameName(item->Name, name))
            return item.Get();
    return nullptr;
}

TArchItem* TArchItem::FindChildFolder(const UnicodeString& name) const
{
    if (FFolderIndex) {
        // Simple folding keeps lengths and maps every case variant to one key, so the names
        // equal under either comparison share the key; the list keeps the folders' order.
        const auto it = FFolderIndex->ByName.find(FoldArchName(name));
        if (it == FFolderIndex->ByName.end())
            return nullptr;
        // With IgnoreCase off, "Docs" and "docs" still share a key, so the candidates are compared
        // again by the archive's own rule.
        for (TArchItem* f : it->second)
            if (SameName(f->Name, name))
                return f;
        return nullptr;
    }
    for (TArchItem* f : FFolders)
        if (SameName(f->Name, name))
            return f;
    return nullptr;
}

// ---- TArchiveProgress ----

void TArchiveProgress::SetTotal(int64_t total)
{
    Total = total;
    // Reset before the handler runs, so that it does not see an old position against the new
    // total.
    Position = 0;
    if (OnChange)
        OnChange(*this);
}

void TArchiveProgress::SetPosition(int64_t position)
{
    Position = position;
    if (OnChange)
        OnChange(*this);
}

void TArchiveProgress::Finish()
{
    if (Position < Total)
        SetPosition(Total);
}

// ---- Callbacks ----

TArchiveCallBack::TArchiveCallBack()
    : ItemProgress(New<TArchiveProgress>()), TotalProgress(New<TArchiveProgress>())
{
}

void TArchiveCallBack::DataChecked(TArchItem*) {}

void TDefaultCallBack::DataError(TArchItem* item, const UnicodeString& message)
{
    // With a handler set, nothing is aborted here; the handler has to call SetAborted itself to
    // stop the work.
    Item = item;
    if (OnDataError)
        OnDataError(*this, message);
    else
        SetAborted(true);
}

void TDefaultCallBack::HeaderError(TArchItem* item, const UnicodeString& message)
{
    Item = item;
    if (OnHeaderError)
        OnHeaderError(*this, message);
    else
        SetAborted(true);
}

void TDefaultCallBack::GetData(TArchItem* item, TStream& stream)
{
    Item = item;
    if (OnGetData)
        OnGetData(*this, stream);
}

void TDefaultCallBack::PutData(TArchItem* item, TStream& stream)
{
    Item = item;
    if (OnPutData)
        OnPutData(*this, stream);
}

void TDefaultCallBack::DataChecked(TArchItem* item)
{
    Item = item;
    if (OnDataChecked)
        OnDataChecked(*this);
}

// ---- TArchive ----

TArchive::TArchive() : TArchItem(UnicodeString(), UnicodeString(), nullptr)
{
    // The base constructor got no parent and left FArchive null; children copy it from their
    // parent, so the root must point at itself before items are added.
    FArchive = this;
    FHasLists = true;
    TArchive::Clear();
}

void TArchive::Dispose()
{
    FLastFolder = nullptr;
    TArchItem::Dispose();
}

void TArchive::CheckCallBack() const
{
    if (!CallBack)
        throw EArchiveError("CallBack must be assigned to perform the operation");
}

TArchItem* TArchive::AddItem(const UnicodeString& path, int64_t size)
{
    TArchItem* item = FindItem(path, TFindItemMode::Add);
    item->SetAttributes(uint16_t(item->Attributes() | aaAdded));
    item->SetNewData(size);
    return item;
}

void TArchive::Open()
{
    CheckCallBack();
}

void TArchive::Extract()
{
    CheckCallBack();
}

void TArchive::Update(int8_t)
{
    CheckCallBack();
}

void TArchive::Clear()
{
    FAttributes = aaFolder;
    // A format that distinguishes case has to set IgnoreCase again after each Clear.
    IgnoreCase = true;
    // The root as cached folder means no shortcut: FindItem then walks from the top.
    FLastFolder = this;
    FLastFolderPath.clear();
    for (auto& item : FItems)
        item->FParent = nullptr;
    FItems.clear();
    FFolders.clear();
    FFolderIndex.reset();
}

TArchItem* TArchive::FindItem(const UnicodeString& path, TFindItemMode mode)
{
    // Counted before anything is made, so a refused path leaves the tree as it was. 255 separators
    // (256 components) pass, 256 are refused.
    if (std::count(path.begin(), path.end(), u'\\') >= kMaxArchivePathDepth)
        throw EArchiveError(fmt::format("the archive path \"{}\" is more than {} levels deep",
                                        ToOsText(path), kMaxArchivePathDepth));
    const size_t lastSep = path.rfind(u'\\');
    TArchItem* folder = this;
    size_t pos = 0;
    UnicodeString soFar;
    // After adding "a\b\c.txt" the cache holds "a\b"; "a\b\d.txt" then has its last separator at
    // 3, starts at position 4 and handles only "d.txt". A null FLastFolder, as a purge leaves it,
    // turns the shortcut off.
    if (FLastFolder && lastSep != UnicodeString::npos &&
        SameName(path.substr(0, lastSep), FLastFolderPath) && FLastFolder != this) {
        folder = FLastFolder;
        soFar = FLastFolderPath;
        pos = lastSep + 1;
    }
    for (;;) {
        const size_t sep = path.find(u'\\', pos);
        const UnicodeString part =
            path.substr(pos, sep == UnicodeString::npos ? UnicodeString::npos : sep - pos);
        const bool last = sep == UnicodeString::npos;
        if (last && mode == TFindItemMode::Add) {
            auto item = New<TArchItem>(part, path, folder);
            FLastFolder = folder;
            FLastFolderPath = folder->FullPath;
            return item.Get();  // the folder holds it now
        }
        // The first component gets no leading separator: "a", then "a\b". Testing folder as well
        // matters for a path like "\x", whose empty first component leaves soFar empty at the
        // second step.
        soFar = soFar.empty() && folder == this ? part : soFar + u'\\' + part;
        // Only folders are searched, so a file of the same name does not match and a folder is
        // made beside it.
        TArchItem* child = folder->FindChildFolder(part);
        if (!child) {
            auto made = New<TArchItem>(part, soFar, folder);
            // The constructor only appends to FItems; this call also enters the folder list,
            // without which later lookups would miss the folder and make it again.
            made->SetAttributes(aaFolder);
            child = made.Get();
        }
        folder = child;
        if (last) {
            FLastFolder = folder;
            FLastFolderPath = folder->FullPath;
            return folder;
        }
        pos = sep + 1;
    }
}

}  // namespace kov
