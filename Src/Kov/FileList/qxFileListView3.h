// qxFileListView3 - the file list's items: one per entry of the current folder, merged from
// each listing so that unchanged items keep their view controls and pictures, filtered (mask,
// hidden and system entries), ordered (folders first, five sorts), with the ".." item, the
// typed search, navigation, the listing handler, keys, rename and copying another list.
//
// TFileListModel is the file list panel's state without its window: the views link a control
// to each visible item (CreateControl) and report scroll positions; the model unlinks and
// frees a control when its item is filtered out, gone or changed. Main thread only; listings
// arrive through the lister's post box, folder changes through the folder monitor.
#pragma once
#include "SysObj.h"
#include "qxDateUtils.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kov {

class TCompoundFileMask;
class TExif;
class TFileInfoEx;
class TFileListModel;
class TThreadFileList;

enum TSortType : uint8_t { stName = 0, stExt = 1, stSize = 2, stDate = 3, stExifDate = 4 };

// Flags of the list, and the attribute bits they let through.
constexpr uint16_t kShowHidden = 2;
constexpr uint16_t kShowSystem = 4;

// Key kinds and the command modifier of HandleKey.
constexpr uint8_t kKeyDown = 1;
constexpr uint8_t kKeyChar = 2;
constexpr uint32_t kCommandModifier = 8;

// Typed characters within this many milliseconds extend the search prefix.
constexpr int64_t kTypedSearchPauseMs = 500;

class TFileItemData : public TRefObject {
public:
    void Dispose() override;
    // Links the view control that shows the item (nil unlinks); the old one is freed.
    void SetControl(TRef<TRefObject> control);
    TRefObject* GetControl() const { return FControl.Get(); }
    bool IsUpItem() const { return Name == u".."; }
    // The EXIF date taken of a JPEG file, else Modified; read once.
    TSystemTime DateTaken();

    bool Visible = false;
    bool Selected = false;
    TFileListModel* Owner = nullptr;
    bool ExifTried = false;
    UnicodeString FullPath;  // folders end with "/"
    bool IsFolder = false;
    bool Virtual = false;
    UnicodeString DisplayName;
    UnicodeString Name;
    UnicodeString Ext;  // with its dot; empty when none
    UnicodeString IconLocation;
    uint16_t Attributes = 0;
    int64_t Size = 0;
    TSystemTime Modified;
    std::function<void(TFileItemData*)> OnOpen;  // set: opening calls it instead

private:
    TRef<TRefObject> FControl;
    bool FHasDate = false;
    TSystemTime FDateTaken;
};

// An EXIF date text "year:month:day hour:minute:second": false when the date part is shorter
// than 5 characters or the time part shorter than 3; missing or bad fields take 1970, 1, 1 and
// 0. Any thread.
bool ParseExifDate(const UnicodeString& text, TSystemTime& time);

// Checks a new name typed for an item: empty when it may be used, else why not.
UnicodeString CheckNewFileName(const UnicodeString& name);

class TFileListModel : public TRefObject {
public:
    TFileListModel();
    void Dispose() override;

    int32_t GetCount() const { return int32_t(FVisible.size()); }
    TFileItemData* GetItem(int32_t index) const;
    TFileItemData* FindItem(const UnicodeString& path) const;
    int32_t IndexOf(const TFileItemData* item) const;
    const UnicodeString& GetFolder() const { return FFolder; }

    // Stores the text and re-filters. A faulty text raises EFileMaskParsing (once, here); the
    // list then filters as with an empty mask.
    void SetMask(const UnicodeString& text);
    const UnicodeString& GetMask() const { return FMask; }
    void SetFlags(uint16_t flags);
    void SetSortType(TSortType type);
    void SetSortAscending(bool ascending);
    TSortType GetSortType() const { return FSortType; }

    // Merges a finished listing of the current folder; unchanged items stay (with their
    // controls), changed ones lose their controls, gone ones are freed.
    void MergeListing(const TThreadFileList& list);
    void Refilter();
    void Resort();

    // The typed search: c above 31 extends the prefix (a pause over kTypedSearchPauseMs starts
    // a new one), 0 looks for the next match. Focuses the match; answers its index or -1.
    int32_t FindByPrefix(char16_t c);

    // Focus and selection in the visible items.
    int32_t GetFocusedIndex() const;
    TFileItemData* GetFocusedItem() const { return GetItem(GetFocusedIndex()); }
    void FocusIndex(int32_t index);
    void SetSelected(int32_t index, bool selected);
    bool IsSelected(int32_t index) const;
    int32_t GetSelectedCount() const;
    void SelectAll();  // a leading ".." stays unselected

    // Navigation. SetFolder empties the list and asks for the folder's listing.
    void SetFolder(const UnicodeString& path);
    void Refresh();
    void GoUp();
    // Opens the focused item: OnOpen, a folder becomes current, a file calls OnFileOpened.
    void OpenFocused();
    // The listing handler: kListingDone with a list, or kListingUnreadable (an empty list).
    void OnListing(int32_t code, TRefObject*& item);
    const UnicodeString& GetRequestKey() const { return FRequestKey; }
    // Keys of the focused view; true when handled.
    bool HandleKey(uint8_t kind, char16_t key, uint32_t modifiers);

    // Rename: the name without its extension for the edit; false for ".." and missing items.
    bool BeginRename(int32_t index, UnicodeString& editText);
    bool IsRenaming() const { return FRenaming.Get() != nullptr; }
    // Renames the item's file to text plus its extension in its folder, never over another
    // file. False with the reason in error; the item keeps its path then.
    bool ApplyRename(const UnicodeString& text, UnicodeString& error);
    void CancelRename();

    // Copies the items of other (and with copyControls each visible item's control through
    // CopyControl, so no picture loads again), its focus and selection.
    void AssignFrom(const TFileListModel& other, bool copyControls, bool relay);

    // Hooks of the views and owners (all may stay empty).
    std::function<TRef<TRefObject>(TFileItemData* item)> CreateControl;
    std::function<TRef<TRefObject>(TRefObject* control)> CopyControl;
    std::function<void(TFileListModel*, const UnicodeString& folder)> OnListFolder;
    std::function<void(TFileListModel*)> OnFileOpened;   // event 131
    std::function<void(TFileListModel*)> OnFocusChanged;  // event 116
    std::function<void(TFileListModel*)> OnListingMerged;  // after a listing was merged
    std::function<void(TFileListModel*)> OnFolderChanged;  // SetFolder moved to another folder
    std::function<void(TPoint)> RestoreScroll;
    std::function<int64_t()> Clock;  // milliseconds; the system's when empty
    bool WatchChanges = true;        // a folder monitor refreshes the list
    TPoint ScrollPos;  // the views record it on every scroll
    UnicodeString UpIconLocation;
    UnicodeString PreviousFolder;

private:
    struct TState;
    TRef<TFileItemData> MakeItem(const TFileInfoEx& e, const UnicodeString& folder);
    TRef<TFileItemData> MakeUpItem(const UnicodeString& parent);
    int32_t Compare(TFileItemData* a, TFileItemData* b);
    void RebuildIndex();
    void ReleaseAll();
    void RequestListing(bool navigating);
    void FolderChanged(TRefObject* sender);
    int64_t Now() const;

    std::unique_ptr<TState> F;
    UnicodeString FFolder;
    UnicodeString FMask;
    TSortType FSortType = stName;
    bool FSortAscending = true;
    uint16_t FFlags = 0;
    std::vector<TRef<TFileItemData>> FItems;
    std::vector<TFileItemData*> FVisible;
    TFileItemData* FFocusItem = nullptr;  // one of FItems
    UnicodeString FTypedPrefix;
    int64_t FLastKeyTime = 0;
    UnicodeString FRequestKey;
    bool FNavigating = false;
    TRef<TFileItemData> FRenaming;
};

// Whether the folder (ending with "/") has a parent, and which.
bool ParentFolder(const UnicodeString& folder, UnicodeString& parent);

}  // namespace kov
