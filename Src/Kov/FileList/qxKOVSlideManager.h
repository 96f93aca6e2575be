// qxKOVSlideManager - the bold marks of the files the open project uses, in a file list.
//
// TKOVFileViewManager keeps a reference-counted set of used paths (case-folded whole paths) and
// marks every file item of its TFrameFileListView whose path is in the set: bold, in the
// appearance's highlight colour. It re-marks the list when the set changes or the list's
// content changes; BeginUpdate/EndUpdate brackets bulk changes so the list is re-marked once.
// Nothing is marked before the first AddFile. Main thread only.
//
// TFrameFileListView here is the file list's marking side: the items' paths, folder flags and
// per-item fonts, and the content-changed notice (event 1). The file browser's list view
// derives from it.
#pragma once
#include "qxColors.h"
#include "qxEvents.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class THashList;

class TFrameFileListView : public TRefObject {
public:
    struct TItem {
        UnicodeString Path;  // folder and name; folders end with a separator
        bool IsFolder = false;
        bool HasFont = false;  // SetItemFontParams was called for the item
        TFontParams Font{};
        bool Selected = false;
        int64_t Size = -1;  // bytes; negative: not known yet
    };
    void Dispose() override;

    int32_t ItemCount() const { return int32_t(Items.size()); }
    const TItem& Item(int32_t i) const { return Items[size_t(i)]; }
    // Replaces the items and tells the subscribers (event 1, content changed).
    void SetItems(std::vector<TItem> items);
    // The list's own font: what unmarked items show.
    TFontParams GetFont() const { return Font; }
    void SetItemFontParams(int32_t index, const TFontParams& params);
    // Subscribes handler to the list's content-changed event (code 1).
    void Subscribe(TEventHandler* handler);
    void Unsubscribe(TEventHandler* handler);

    std::vector<TItem> Items;
    TFontParams Font;
    int32_t FocusedIndex = -1;  // the item with the keyboard focus; -1 none
    int32_t SelectedCount() const
    {
        int32_t n = 0;
        for (const TItem& i : Items)
            n += i.Selected;
        return n;
    }

private:
    std::vector<TEventHandler*> FHandlers;  // not owned
};

class TKOVFileViewManager : public TEventHandler {
public:
    // The highlight colours of used files.
    static constexpr TColor32 kDarkUsedColor = 0xFF92AFD4;   // 146, 175, 212
    static constexpr TColor32 kLightUsedColor = 0xFF4E7EBA;  // 78, 126, 186

    explicit TKOVFileViewManager(TFrameFileListView* list);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    virtual void MarkItem(int32_t index, bool used);

    void BeginUpdate() { ++FLockCount; }
    void EndUpdate();
    bool AddFile(const UnicodeString& path);
    // Whether the path had a use before the call.
    bool RemoveFile(const UnicodeString& path);
    bool IsUsed(const UnicodeString& path);
    void Clear();
    // The other manager's paths, each with one use.
    void AssignFrom(TKOVFileViewManager* other);
    void UpdateMarks();
    int32_t UseCount(const UnicodeString& path);

    TFrameFileListView* List() const { return FList; }
    // The appearance the colour follows; the program's when not set.
    std::function<bool()> IsDark;

private:
    static UnicodeString KeyOf(const UnicodeString& path);
    TFrameFileListView* FList;  // not owned
    THashList* FUsed = nullptr;  // owned
    int32_t FLockCount = 0;
    bool FMarksActive = false;
};

}  // namespace kov
