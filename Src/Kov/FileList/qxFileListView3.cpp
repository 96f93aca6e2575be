/*
 * Keeps a folder's entries as reference-counted items and a filtered, sorted list of those to
 * show. SetFolder or Refresh asks for a listing, whose answer arrives in OnListing; there
 * MergeListing updates the items, Refilter rebuilds the visible list and Resort orders it and
 * makes controls, in that order. Merging keeps the item objects of files still present, so their
 * selection and controls outlast a refresh. Indexes passed in and out count visible items, while
 * the path index also covers hidden ones. Renames go through BeginRename and ApplyRename, and
 * AssignFrom clones another model without listing a folder.
 */
#include "qxFileListView3.h"
#include "qxAsyncFileBrowser2.h"
#include "qxFileMasks.h"
#include "qxFolderMonitor.h"
#include "JpegExif.h"
#include "qxApplication.h"
#include "qxCaseFolding.h"
#include "qxStringUtils.h"
#include "qxUTF8.h"
#include "qyClock.h"
#include "qyFileUtils.h"
#include "qyTypes.h"
#include "winFileAPI.h"
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>
#include <unordered_map>

namespace kov {

namespace {

// Fields run from the most to the least significant, so comparing the tuples compares the times.
// DayOfWeek stays out because it says nothing about order.
auto TimeKey(const TSystemTime& t)
{
    return std::make_tuple(t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second, t.Milliseconds);
}

int32_t CompareTimes(const TSystemTime& a, const TSystemTime& b)
{
    const auto x = TimeKey(a), y = TimeKey(b);
    return x < y ? -1 : (y < x ? 1 : 0);
}

// Stricter than CompareTimes: a different DayOfWeek also counts as a change, which makes
// MergeListing refresh the item.
bool SameTime(const TSystemTime& a, const TSystemTime& b)
{
    return CompareTimes(a, b) == 0 && a.DayOfWeek == b.DayOfWeek;
}

bool IsJpegName(const UnicodeString& name)
{
    const UnicodeString ext = ExtractFileExt(name);
    for (const char16_t* e : {u".jpg", u".jpe", u".jpeg", u".jfif"})
        if (SameFileName(ext, e))
            return true;
    return false;
}

// A field of an EXIF date: its decimal value within lo..hi, else the default.
uint16_t DateField(const std::vector<UnicodeString>& fields, size_t i, int lo, int hi, int def)
{
    // A missing, empty or overlong field gives the default. The limit of five characters also
    // bounds the value at 99999, so the sum below cannot overflow.
    if (i >= fields.size() || fields[i].empty() || fields[i].size() > 5)
        return uint16_t(def);
    int v = 0;
    for (char16_t c : fields[i]) {
        if (c < u'0' || c > u'9')
            return uint16_t(def);
        v = v * 10 + (c - u'0');
    }
    // Out of range means the default, not the nearest limit: month 13 within 1..12 becomes 1, not
    // 12.
    return uint16_t(v < lo || v > hi ? def : v);
}

// Returns at least one part: a text without the separator comes back whole, and a separator at the
// end adds an empty last part.
std::vector<UnicodeString> SplitAt(const UnicodeString& text, char16_t sep)
{
    std::vector<UnicodeString> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at - start));
        if (at == UnicodeString::npos)
            return parts;
        start = at + 1;
    }
}

// An empty path stays empty, so that "no folder" can still be told apart from a real one by the
// empty() tests in SetFolder and Refresh.
UnicodeString WithSlash(const UnicodeString& path)
{
    return path.empty() ? path : IncludeTrailingBackslash(path);
}

}  // namespace

// Returns false, with time untouched, only when the text has no blank or a half is too short.
// Otherwise bad fields fall back one by one: "0000:00:00 00:00:00" succeeds and gives 1970-01-01
// 00:00:00.
bool ParseExifDate(const UnicodeString& text, TSystemTime& time)
{
    const size_t blank = text.find(u' ');
    if (blank == UnicodeString::npos)
        return false;
    const UnicodeString date = text.substr(0, blank), clock = text.substr(blank + 1);
    // These lengths make the reads of date[4] and clock[2] below valid.
    if (date.size() < 5 || clock.size() < 3)
        return false;
    // The separator is taken from the text itself, as the character after a four-digit year or a
    // two-digit hour. "2021:07:15" and "2021-07-15" therefore both split into 2021, 07 and 15.
    const std::vector<UnicodeString> d = SplitAt(date, date[4]);
    const std::vector<UnicodeString> c = SplitAt(clock, clock[2]);
    time = TSystemTime{};
    time.Year = DateField(d, 0, 1, 9999, 1970);
    time.Month = DateField(d, 1, 1, 12, 1);
    time.Day = DateField(d, 2, 1, 31, 1);
    time.Hour = DateField(c, 0, 0, 23, 0);
    time.Minute = DateField(c, 1, 0, 59, 0);
    time.Second = DateField(c, 2, 0, 59, 0);
    return true;
}

// Returns the reason for a refusal, or an empty string when the name is acceptable. ApplyRename
// shows this text as its error.
UnicodeString CheckNewFileName(const UnicodeString& name)
{
    if (name.empty())
        return u"A name is needed.";
    if (name == u"." || name == u"..")
        return u"\".\" and \"..\" cannot name a file.";
    if (name.find(u'/') != UnicodeString::npos)
        return u"A name cannot hold \"/\".";
    if (name.find(u'\0') != UnicodeString::npos)
        return u"A name cannot hold the NUL character.";
    return {};
}

// Trailing slashes go first, then the last name: "/a/b/" becomes "/a/b" and yields "/a/". The root
// strips down to nothing and returns false with parent untouched, as does a path without a slash.
// The result keeps its final slash, the form in which folder paths are stored here.
bool ParentFolder(const UnicodeString& folder, UnicodeString& parent)
{
    UnicodeString f = folder;
    while (!f.empty() && f.back() == u'/')
        f.pop_back();
    const size_t slash = f.rfind(u'/');
    if (f.empty() || slash == UnicodeString::npos)
        return false;
    parent = f.substr(0, slash + 1);
    return parent != folder;
}

// Items

void TFileItemData::Dispose()
{
    FControl.Reset();
    TRefObject::Dispose();
}

void TFileItemData::SetControl(TRef<TRefObject> control)
{
    FControl = std::move(control);
}

// Reads the file at most once until ExifTried is cleared again, which MergeListing does when the
// entry changed. Sorting by this date calls it many times per item, so the answer is kept. Other
// file types and pictures without a usable date fall back to Modified.
TSystemTime TFileItemData::DateTaken()
{
    if (!ExifTried) {
        ExifTried = true;
        FHasDate = false;
        if (IsJpegName(Name)) {
            TExif exif;
            exif.LoadFromFile(FullPath);
            // The moment of shooting is preferred; DateTime serves only when it is empty.
            const UnicodeString& text =
                exif.DateTimeOriginal.empty() ? exif.DateTime : exif.DateTimeOriginal;
            FHasDate = ParseExifDate(text, FDateTaken);
        }
    }
    return FHasDate ? FDateTaken : Modified;
}

// The model

struct TFileListModel::TState {
    // Plain pointers into FItems, keyed by FullPath. They own nothing, so RebuildIndex has to run
    // after items are added, removed or given a new path.
    std::unordered_map<UnicodeString, TFileItemData*> ByPath;
    TRef<TCompoundFileMask> Mask;  // nil: every file passes
    TRef<TAsyncFileBrowser> Lister;
    TRef<TFolderChangeMonitor> Watch;
    int32_t GuidCount = 0;
};

TFileListModel::TFileListModel() : F(std::make_unique<TState>()) {}

void TFileListModel::Dispose()
{
    // The lister's callback and the monitor's OnChange both point back at this model, so both are
    // shut down before the items are released.
    StopAndFreeMonitor(F->Lister.Detach());
    if (F->Watch) {
        F->Watch->Stop();
        F->Watch.Reset();
    }
    ReleaseAll();
    TRefObject::Dispose();
}

int64_t TFileListModel::Now() const
{
    // A Clock set by the owner replaces the system tick count, which lets the typed-search pause
    // run on a different time source.
    return Clock ? Clock() : GetTickMs64();
}

TFileItemData* TFileListModel::GetItem(int32_t index) const
{
    // The cast turns a negative index into a huge one, so -1 fails the same test as an index past
    // the end and gives nullptr.
    return uint32_t(index) < FVisible.size() ? FVisible[size_t(index)] : nullptr;
}

TFileItemData* TFileListModel::FindItem(const UnicodeString& path) const
{
    // The index also holds items that are filtered out, so a found item may have no place in the
    // visible list; IndexOf then returns -1.
    auto it = F->ByPath.find(path);
    if (it != F->ByPath.end())
        return it->second;
    for (TFileItemData* item : FVisible)
        if (item->FullPath == path)
            return item;
    return nullptr;
}

int32_t TFileListModel::IndexOf(const TFileItemData* item) const
{
    auto it = std::find(FVisible.begin(), FVisible.end(), item);
    return it == FVisible.end() ? -1 : int32_t(it - FVisible.begin());
}

void TFileListModel::SetMask(const UnicodeString& text)
{
    if (text == FMask)
        return;
    // Stored before parsing, so setting the same faulty text again returns at the top and does not
    // throw a second time.
    FMask = text;
    F->Mask.Reset();
    if (!text.empty()) {
        auto mask = New<TCompoundFileMask>();
        try {
            mask->SetMask(text);
            F->Mask = mask;
        } catch (const EFileMaskParsing&) {
            // Parsed once: the list filters as with no mask, and the fault is reported here.
            Refilter();
            Resort();
            throw;
        }
    }
    // Refilter refills the visible list in the order of FItems, so Resort has to follow it to
    // restore the chosen order and make controls for items that reappear.
    Refilter();
    Resort();
}

void TFileListModel::SetFlags(uint16_t flags)
{
    if (flags == FFlags)
        return;
    FFlags = flags;
    Refilter();
    Resort();
}

void TFileListModel::SetSortType(TSortType type)
{
    if (type == FSortType)
        return;
    FSortType = type;
    Resort();
}

void TFileListModel::SetSortAscending(bool ascending)
{
    if (ascending == FSortAscending)
        return;
    FSortAscending = ascending;
    Resort();
}

// Negative when a comes first. Folders precede files in both directions, because this test returns
// before the direction is applied.
int32_t TFileListModel::Compare(TFileItemData* a, TFileItemData* b)
{
    if (a->IsFolder != b->IsFolder)
        return a->IsFolder ? -1 : 1;
    int32_t r = 0;
    switch (FSortType) {
    case stName:
        break;
    case stExt:
        r = CompareNatural(a->Ext, b->Ext);
        break;
    case stSize:
        // With FSortAscending set, the largest size and the newest date come first; the minus
        // signs in the date cases do the same. Clearing it turns these round.
        r = a->Size > b->Size ? -1 : (a->Size < b->Size ? 1 : 0);
        break;
    case stDate:
        r = -CompareTimes(a->Modified, b->Modified);
        break;
    case stExifDate:
        r = -CompareTimes(a->DateTaken(), b->DateTaken());
        break;
    }
    // Equal keys fall back to the name, and the direction applies to this tie-break too.
    if (r == 0)
        r = CompareNatural(a->Name, b->Name);
    return FSortAscending ? r : -r;
}

TRef<TFileItemData> TFileListModel::MakeItem(const TFileInfoEx& e, const UnicodeString& folder)
{
    auto item = New<TFileItemData>();
    item->Owner = this;
    item->Name = e.Params.Name;
    item->IsFolder = e.Params.IsFolder;
    item->Virtual = e.Virtual;
    // Virtual entries bring their own path; others are built from the folder. A folder's path ends
    // in "/", so it equals the form SetFolder stores, and OnListing can find PreviousFolder by
    // plain comparison.
    item->FullPath = e.Virtual ? e.Path : WithSlash(folder) + e.Params.Name + (item->IsFolder ? u"/" : u"");
    item->DisplayName = e.GetDisplayName();
    item->IconLocation = e.IconLocation;
    item->Attributes = e.Params.Attributes;
    item->Size = e.Params.Size;
    item->Modified = e.Params.Modified;
    item->Ext = ExtractFileExt(item->Name);
    return item;
}

TRef<TFileItemData> TFileListModel::MakeUpItem(const UnicodeString& parent)
{
    auto item = New<TFileItemData>();
    item->Owner = this;
    item->Name = item->DisplayName = u"..";
    item->IsFolder = true;
    item->FullPath = parent;
    item->IconLocation = UpIconLocation;
    return item;
}

void TFileListModel::RebuildIndex()
{
    F->ByPath.clear();
    for (const TRef<TFileItemData>& item : FItems)
        F->ByPath[item->FullPath] = item.Get();
}

// Walks the new and the old items side by side in name order. With new {a, c} and old {a, b}: a
// keeps its old object, b is dropped, c is added. The visible list still refers to the former
// items afterwards, so Refilter must follow before it is used.
void TFileListModel::MergeListing(const TThreadFileList& list)
{
    std::vector<TRef<TFileItemData>> fresh;
    // Entries of another type are skipped.
    for (int32_t i = 0; i < list.Count(); ++i)
        if (auto* e = dynamic_cast<TFileInfoEx*>(list.Get(i)))
            fresh.push_back(MakeItem(*e, FFolder));
    // Both lists must be in the same order for the walk to pair them, and Compare reads these two
    // fields, so they are switched to ascending names and put back after the walk. Size or date
    // would not do as a key, since a changed file has to meet its old item.
    const TSortType sortType = FSortType;
    const bool ascending = FSortAscending;
    FSortType = stName;
    FSortAscending = true;
    std::vector<TRef<TFileItemData>> old;
    old.swap(FItems);
    F->ByPath.clear();
    // The ".." item is not matched against the listing; it is left out here and made anew at the
    // end when the folder has a parent.
    if (!old.empty() && old.front()->IsUpItem())
        old.erase(old.begin());
    auto less = [this](const TRef<TFileItemData>& a, const TRef<TFileItemData>& b) {
        return Compare(a.Get(), b.Get()) < 0;
    };
    std::sort(fresh.begin(), fresh.end(), less);
    std::sort(old.begin(), old.end(), less);
    // Clears what refers to a vanished item before it is released. Dropping FRenaming means a
    // rename in progress ends with its file, and ApplyRename then returns false with an empty
    // error.
    auto gone = [this](TFileItemData* item) {
        if (item == FFocusItem)
            FFocusItem = nullptr;
        if (item == FRenaming.Get())
            FRenaming.Reset();
        item->SetControl(nullptr);
    };
    size_t i = 0, j = 0;
    while (i < fresh.size() && j < old.size()) {
        const int32_t c = Compare(fresh[i].Get(), old[j].Get());
        if (c < 0) {
            FItems.push_back(std::move(fresh[i++]));
        } else if (c > 0) {
            gone(old[j++].Get());
        } else {
            // Both sides name the same entry. The old object stays, keeping its selection and any
            // pointers to it valid, and only takes over the fields that differ.
            TFileItemData* o = old[j].Get();
            const TFileItemData* n = fresh[i].Get();
            bool changed = false;
            auto update = [&](auto& field, const auto& value, bool differs) {
                if (differs) {
                    field = value;
                    changed = true;
                }
            };
            update(o->Name, n->Name, !SameFileName(o->Name, n->Name));
            update(o->DisplayName, n->DisplayName, !SameFileName(o->DisplayName, n->DisplayName));
            update(o->IconLocation, n->IconLocation, o->IconLocation != n->IconLocation);
            update(o->Size, n->Size, o->Size != n->Size);
            update(o->Modified, n->Modified, !SameTime(o->Modified, n->Modified));
            update(o->Attributes, n->Attributes, o->Attributes != n->Attributes);
            // A changed item loses its control so that Resort builds a new one from the new
            // values.
            if (changed) {
                o->ExifTried = false;  // the file changed: its date is read again
                o->SetControl(nullptr);
            }
            FItems.push_back(std::move(old[j++]));
            ++i;
        }
    }
    // At most one of these two loops has work: leftover old items are gone from the folder,
    // leftover new ones are additions.
    for (; j < old.size(); ++j)
        gone(old[j].Get());
    for (; i < fresh.size(); ++i)
        FItems.push_back(std::move(fresh[i]));
    FSortType = sortType;
    FSortAscending = ascending;
    UnicodeString parent;
    if (ParentFolder(FFolder, parent) && (FItems.empty() || !FItems.front()->IsUpItem()))
        FItems.insert(FItems.begin(), MakeUpItem(parent));
    RebuildIndex();
}

void TFileListModel::Refilter()
{
    FVisible.clear();
    for (size_t k = 0; k < FItems.size(); ++k) {
        TFileItemData* item = FItems[k].Get();
        bool visible = true;
        // The ".." item passes whatever the flags and the mask say, so the way up stays visible.
        if (k == 0 && item->IsUpItem()) {
            visible = true;
        } else {
            // The same bit serves as the flag and as the file attribute: an item carrying it is
            // shown only while the flag is set.
            if (!(FFlags & kShowHidden) && (item->Attributes & kShowHidden))
                visible = false;
            if (!(FFlags & kShowSystem) && (item->Attributes & kShowSystem))
                visible = false;
            // The mask judges files only, so folders stay reachable under a mask such as one for
            // pictures.
            if (visible && !item->IsFolder && F->Mask && !F->Mask->Matches(item->Name))
                visible = false;
        }
        item->Visible = visible;
        if (visible) {
            FVisible.push_back(item);
        } else {
            // A filtered-out item gives up control, selection and focus, so nothing invisible
            // stays selected. The focus is cleared here without calling OnFocusChanged.
            item->SetControl(nullptr);
            item->Selected = false;
            if (item == FFocusItem)
                FFocusItem = nullptr;
        }
    }
}

void TFileListModel::Resort()
{
    // The ".." item is kept out of the sort and stays first in either direction.
    const size_t first = !FVisible.empty() && FVisible.front()->IsUpItem() ? 1 : 0;
    std::stable_sort(FVisible.begin() + ptrdiff_t(first), FVisible.end(),
                     [this](TFileItemData* a, TFileItemData* b) { return Compare(a, b) < 0; });
    if (!CreateControl)
        return;
    // Only items without a control get one, so those still valid are reused and those dropped by
    // MergeListing or Refilter are replaced.
    for (TFileItemData* item : FVisible)
        if (!item->GetControl())
            item->SetControl(CreateControl(item));
}

// Adds c to the typed prefix and focuses the next match; zero repeats the search with the prefix
// as it stands. A pause longer than kTypedSearchPauseMs starts a new prefix, and control
// characters are not added.
int32_t TFileListModel::FindByPrefix(char16_t c)
{
    if (c != 0) {
        const int64_t now = Now();
        if (now - FLastKeyTime > kTypedSearchPauseMs)
            FTypedPrefix.clear();
        if (c > 31)
            FTypedPrefix += c;
        FLastKeyTime = now;
    }
    const int32_t n = GetCount();
    auto matches = [&](int32_t i) {
        return SameText(FVisible[size_t(i)]->DisplayName.substr(0, FTypedPrefix.size()), FTypedPrefix);
    };
    // Starting behind the focus makes repeated searches step through the matches. With item 5
    // focused the search runs from 6 to the end, then from 0, so item 5 itself is found again only
    // when nothing else matches.
    const int32_t start = GetFocusedIndex() + 1;
    for (int32_t i = start; i < n; ++i)
        if (matches(i)) {
            FocusIndex(i);
            return i;
        }
    for (int32_t i = 0; i < n; ++i)
        if (matches(i)) {
            FocusIndex(i);
            return i;
        }
    return -1;
}

int32_t TFileListModel::GetFocusedIndex() const
{
    return FFocusItem ? IndexOf(FFocusItem) : -1;
}

void TFileListModel::FocusIndex(int32_t index)
{
    // An index out of range gives nullptr and so clears the focus. OnFocusChanged is called only
    // when the focused item really changes.
    TFileItemData* item = GetItem(index);
    if (item == FFocusItem)
        return;
    FFocusItem = item;
    if (OnFocusChanged)
        OnFocusChanged(this);
}

void TFileListModel::SetSelected(int32_t index, bool selected)
{
    if (TFileItemData* item = GetItem(index))
        item->Selected = selected;
}

bool TFileListModel::IsSelected(int32_t index) const
{
    const TFileItemData* item = GetItem(index);
    return item && item->Selected;
}

int32_t TFileListModel::GetSelectedCount() const
{
    return int32_t(std::count_if(FVisible.begin(), FVisible.end(),
                                 [](const TFileItemData* i) { return i->Selected; }));
}

void TFileListModel::SelectAll()
{
    for (TFileItemData* item : FVisible)
        item->Selected = true;
    // The ".." item is no file of this folder and is left out of the selection.
    if (!FVisible.empty() && FVisible.front()->IsUpItem())
        FVisible.front()->Selected = false;
}

void TFileListModel::ReleaseAll()
{
    // The pointers and the index are cleared before the items they refer to. Swapping into a local
    // leaves FItems already empty while the items are being released.
    FFocusItem = nullptr;
    FRenaming.Reset();
    FVisible.clear();
    F->ByPath.clear();
    std::vector<TRef<TFileItemData>> items;
    items.swap(FItems);
}

void TFileListModel::SetFolder(const UnicodeString& path)
{
    const UnicodeString folder = WithSlash(path);
    // Choosing the current folder again does nothing; Refresh is the way to read it anew.
    if (!FFolder.empty() && CompareNatural(folder, FFolder) == 0)
        return;
    ReleaseAll();
    // OnListing looks for this path in the new listing to focus the folder just left. Both fields
    // must be set before RequestListing, which reads FFolder and may be answered at once.
    PreviousFolder = FFolder;
    FFolder = folder;
    RequestListing(true);
    if (OnFolderChanged)
        OnFolderChanged(this);
    if (WatchChanges && Application) {
        // One monitor is made on first use and restarted for each later folder. Its changes arrive
        // in FolderChanged and lead to a Refresh.
        if (!F->Watch) {
            F->Watch = TRef<TFolderChangeMonitor>::Adopt(CreateFolderMonitor(Application));
            F->Watch->OnChange = TNotifyMethod(this, &TFileListModel::FolderChanged);
        }
        F->Watch->Start(folder, kFolderWatchAttributes);
    }
}

void TFileListModel::FolderChanged(TRefObject*)
{
    Refresh();
}

void TFileListModel::Refresh()
{
    if (!FFolder.empty())
        RequestListing(false);
}

void TFileListModel::RequestListing(bool navigating)
{
    FNavigating = navigating;
    if (OnListFolder) {
        // Set before the hook runs, so an answer given from inside the call already finds its key.
        FRequestKey = FFolder;
        OnListFolder(this, FFolder);
        return;
    }
    if (!F->Lister) {
        F->Lister = CreateAsyncFileBrowser(u"", [this](int32_t code, TRefObject*& item) {
            OnListing(code, item);
        });
        F->Lister->SetCheckSubfolders(false);
        F->Lister->SetFoldersOnly(false);
    }
    // A new key per request lets OnListing tell the latest answer from those of earlier requests,
    // even for the same folder.
    TGUID guid;
    CreateGUID(guid);
    FRequestKey = GUIDToString(guid);
    F->Lister->Request(FRequestKey, FFolder, true, nullptr);
}

void TFileListModel::OnListing(int32_t code, TRefObject*& item)
{
    TRef<TThreadFileList> empty;
    const TThreadFileList* list = nullptr;
    if (code == kListingDone) {
        list = dynamic_cast<TThreadFileList*>(item);
        if (!list || list->Key != FRequestKey)
            return;  // an answer to an older request
    } else if (code == kListingUnreadable) {
        // An unreadable folder is treated as an empty one: the merge drops the old entries and
        // leaves just "..", if there is a parent.
        empty = New<TThreadFileList>();
        empty->Key = FRequestKey;
        list = empty.Get();
    } else {
        return;
    }
    // Path and index are taken before the merge, which may release the focused item.
    const UnicodeString focusedPath = FFocusItem ? FFocusItem->FullPath : UnicodeString();
    const int32_t focusedIndex = GetFocusedIndex();
    MergeListing(*list);
    Refilter();
    Resort();
    TFileItemData* target = focusedPath.empty() ? nullptr : FindItem(focusedPath);
    if (FNavigating && !target) {
        // Going up focuses the folder just left.
        target = PreviousFolder.empty() ? nullptr : FindItem(PreviousFolder);
        if (target)
            target->Selected = true;
    }
    if (!target && GetCount() > 0) {
        // With the focused item gone, the item now at its place takes over, or the last one: with
        // index 7 and five items left, the clamp gives 4. Without an earlier focus it is the first
        // item.
        target = GetItem(std::clamp(focusedIndex < 0 ? 0 : focusedIndex, 0, GetCount() - 1));
        target->Selected = true;
    }
    // Cleared first so that FocusIndex sees a change and calls OnFocusChanged even when the same
    // item keeps the focus.
    FFocusItem = nullptr;
    FocusIndex(IndexOf(target));
    // The scroll position is put back only after a refresh; a newly entered folder does not
    // inherit it.
    if (!FNavigating && RestoreScroll)
        RestoreScroll(ScrollPos);
    FNavigating = false;
    if (OnListingMerged)
        OnListingMerged(this);
}

void TFileListModel::GoUp()
{
    UnicodeString parent;
    if (ParentFolder(FFolder, parent) && parent != FFolder)
        SetFolder(parent);
}

void TFileListModel::OpenFocused()
{
    TFileItemData* item = GetFocusedItem();
    if (!item || (CreateControl && !item->GetControl()))
        return;
    // The extra reference keeps the item alive through the call: SetFolder releases the model's
    // items, and OnOpen is itself a member of the item and may lead there.
    TRef<TFileItemData> keep = TRef<TFileItemData>::Share(item);
    if (item->OnOpen)
        item->OnOpen(item);
    else if (item->IsFolder)
        SetFolder(item->FullPath);
    else if (OnFileOpened)
        OnFileOpened(this);
}

bool TFileListModel::HandleKey(uint8_t kind, char16_t key, uint32_t modifiers)
{
    const bool commandOnly = modifiers == kCommandModifier;
    // Only a..z are raised, so the shortcuts work with either case of the letter.
    const char16_t upper = key >= u'a' && key <= u'z' ? char16_t(key - 32) : key;
    if (kind == kKeyDown) {
        if (commandOnly && upper == u'A') {
            SelectAll();
            return true;
        }
        if (commandOnly && upper == u'N') {
            FindByPrefix(0);
            return true;
        }
        return false;
    }
    if (kind != kKeyChar)
        return false;
    // Control characters: 8 is Backspace, 13 Enter and 27 Escape, which is left to the caller.
    switch (key) {
    case 8:
        GoUp();
        return true;
    case 13:
        OpenFocused();
        return true;
    case 27:
        return false;
    default:
        break;
    }
    if (commandOnly && upper == u'N') {
        FindByPrefix(0);
        return true;
    }
    // Codes above 64 start at "A", so digits, blanks and most ASCII punctuation do not search. Any
    // modifier also rules the search out.
    if (modifiers == 0 && key > 64) {
        FindByPrefix(key);
        return true;
    }
    return false;
}

bool TFileListModel::BeginRename(int32_t index, UnicodeString& editText)
{
    TFileItemData* item = GetItem(index);
    if (!item || item->IsUpItem() || item->Virtual || (CreateControl && !item->GetControl()))
        return false;
    // Files are edited without their extension, which ApplyRename adds back: "photo.jpg" has 9
    // characters, less 4 for ".jpg", and gives "photo".
    editText = item->IsFolder ? item->Name : item->Name.substr(0, item->Name.size() - item->Ext.size());
    FRenaming = TRef<TFileItemData>::Share(item);
    return true;
}

void TFileListModel::CancelRename()
{
    FRenaming.Reset();
}

bool TFileListModel::ApplyRename(const UnicodeString& text, UnicodeString& error)
{
    error.clear();
    // The pending rename is used up whatever the outcome, so another attempt has to call
    // BeginRename again. False with an empty error means that none was pending.
    TRef<TFileItemData> item = std::move(FRenaming);
    if (!item)
        return false;
    const UnicodeString newName = item->IsFolder ? text : text + item->Ext;
    // The typed text is checked on its own first, since an empty one plus ".jpg" would pass as a
    // name.
    error = CheckNewFileName(text);
    if (error.empty())
        error = CheckNewFileName(newName);
    if (!error.empty())
        return false;
    if (newName == item->Name)
        return true;
    UnicodeString oldPath = item->FullPath;
    // A folder's path ends in "/", which has to go before the parent can be cut off. Renaming
    // "/a/b/" to "c" works on "/a/b", moves it to "/a/c" and stores "/a/c/".
    while (oldPath.size() > 1 && oldPath.back() == u'/')
        oldPath.pop_back();
    const UnicodeString folder = ExtractFilePath(oldPath, true);
    const UnicodeString newPath = folder + newName;
    // Never over another file: the rename refuses an existing target.
    if (!FileAPI->MoveFileEx(oldPath, newPath, 0)) {
        // Taken at once, before building the message can make calls that overwrite errno.
        const int err = errno;
        error = u"\"" + item->Name + u"\" cannot be renamed to \"" + newName + u"\": " +
                (err == EEXIST ? UnicodeString(u"a file of that name exists")
                               : UTF8ToUnicode(std::strerror(err)));
        return false;
    }
    item->Name = item->DisplayName = newName;
    item->Ext = ExtractFileExt(newName);
    item->FullPath = newPath + (item->IsFolder ? u"/" : u"");
    // The index is keyed by path and would still hold the old one.
    RebuildIndex();
    return true;
}

// Turns this model into a copy of other with items of its own. The two must be different models,
// since this one is emptied before other's items are read.
void TFileListModel::AssignFrom(const TFileListModel& other, bool copyControls, bool relay)
{
    // Without a current key, a finished listing still under way for this model no longer matches
    // and cannot overwrite the copy.
    FRequestKey.clear();
    ReleaseAll();
    FFolder = other.FFolder;
    // Maps each source item to its copy, so that the visible order, selection and focus can be
    // carried over to the new objects.
    std::unordered_map<const TFileItemData*, TFileItemData*> copies;
    for (const TRef<TFileItemData>& src : other.FItems) {
        auto item = New<TFileItemData>();
        item->Owner = this;
        item->Visible = src->Visible;
        item->FullPath = src->FullPath;
        item->IsFolder = src->IsFolder;
        item->Virtual = src->Virtual;
        item->DisplayName = src->DisplayName;
        item->Name = src->Name;
        item->Ext = src->Ext;
        item->IconLocation = src->IconLocation;
        item->Attributes = src->Attributes;
        item->Size = src->Size;
        item->Modified = src->Modified;
        copies[src.Get()] = item.Get();
        FItems.push_back(std::move(item));
    }
    RebuildIndex();
    for (const TFileItemData* src : other.FVisible) {
        TFileItemData* item = copies[src];
        FVisible.push_back(item);
        // Copied controls are set before Resort, which then creates controls only for visible
        // items still lacking one.
        if (copyControls && CopyControl && src->GetControl())
            item->SetControl(CopyControl(src->GetControl()));
    }
    if (relay)
        Resort();
    for (const TFileItemData* src : other.FVisible) {
        TFileItemData* item = copies[src];
        item->Selected = src->Selected;
    }
    FFocusItem = other.FFocusItem ? copies[other.FFocusItem] : nullptr;
}

}  // namespace kov
