// qxKOVSlideManager - the bold marks of used files.
#include "qxKOVSlideManager.h"
#include "ProgramTypes.h"
#include "qxCaseFolding.h"
#include "qxHashLists.h"
#include "qxLists.h"
#include <algorithm>

namespace kov {

namespace {
constexpr int32_t kUsedBuckets = 251;
constexpr uint8_t kBoldStyle = 1;

// The top byte (alpha) is dropped: 0xFF92AFD4 gives 0x92, 0xAF and 0xD4, that is 146, 175, 212.
TFColor ColorOf(TColor32 c)
{
    return MakeColor3(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
}
}  // namespace

// ---- TFrameFileListView ----

void TFrameFileListView::Dispose()
{
    FHandlers.clear();
    TRefObject::Dispose();
}

void TFrameFileListView::SetItems(std::vector<TItem> items)
{
    Items = std::move(items);
    const auto handlers = FHandlers;  // a handler may unsubscribe
    for (TEventHandler* h : handlers)
        h->HandleEvent(this, 1, nullptr);
}

// An index outside the list is ignored. No event is raised, so a manager may call this from inside
// the content-changed event without starting another round.
void TFrameFileListView::SetItemFontParams(int32_t index, const TFontParams& params)
{
    if (index < 0 || index >= ItemCount())
        return;
    Items[size_t(index)].Font = params;
    Items[size_t(index)].HasFont = true;
}

// A handler is entered once however often it subscribes, so it gets one call per change. The list
// keeps a bare pointer: the handler must unsubscribe before it goes.
void TFrameFileListView::Subscribe(TEventHandler* handler)
{
    if (handler && std::find(FHandlers.begin(), FHandlers.end(), handler) == FHandlers.end())
        FHandlers.push_back(handler);
}

void TFrameFileListView::Unsubscribe(TEventHandler* handler)
{
    FHandlers.erase(std::remove(FHandlers.begin(), FHandlers.end(), handler), FHandlers.end());
}

// ---- TKOVFileViewManager ----

TKOVFileViewManager::TKOVFileViewManager(TFrameFileListView* list) : FList(list)
{
    if (FList)
        FList->Subscribe(this);
    FUsed = new THashList(kUsedBuckets);
}

void TKOVFileViewManager::Dispose()
{
    if (FUsed) {
        FUsed->Clear(false);  // the value lists hold no objects, only their count
        FreeAndNil(FUsed);
    }
    if (FList)
        FList->Unsubscribe(this);
    FList = nullptr;
    TEventHandler::Dispose();
}

// Folding the whole path makes spellings that differ only in case share one entry and one count.
UnicodeString TKOVFileViewManager::KeyOf(const UnicodeString& path)
{
    return FoldCasePart(path, 0, int32_t(path.size()));
}

void TKOVFileViewManager::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TEventHandler::HandleEvent(sender, code, param);
    if (FList && sender == FList && code == 1)
        UpdateMarks();
}

// Starts from the list's own font, not the item's, so repeated marking does not build up and an
// unused item gets the list's colour back.
void TKOVFileViewManager::MarkItem(int32_t index, bool used)
{
    if (!FList)
        return;
    TFontParams font = FList->GetFont();
    if (used) {
        font.Style |= kBoldStyle;
        const bool dark = IsDark ? IsDark() : GetKovProgram()->DarkAppearance;
        font.Colors.Color = ColorOf(dark ? kDarkUsedColor : kLightUsedColor);
    } else {
        font.Style &= uint8_t(~kBoldStyle);
    }
    FList->SetItemFontParams(index, font);
}

void TKOVFileViewManager::EndUpdate()
{
    if (FLockCount <= 0)
        return;
    // Brackets nest: after two BeginUpdate calls the first EndUpdate leaves the count at 1 and
    // UpdateMarks returns at once; the second one does the marking.
    --FLockCount;
    UpdateMarks();
}

bool TKOVFileViewManager::AddFile(const UnicodeString& path)
{
    TKeyItem* item = FUsed->GetOrAdd(KeyOf(path));
    // Each use is one empty value in the key's entry, so a path added twice needs two RemoveFile
    // calls to lose its mark.
    item->Add(nullptr);
    // Never set back, so that a later Clear or RemoveFile still gets through UpdateMarks and takes
    // the marks off.
    FMarksActive = true;
    UpdateMarks();
    return true;
}

bool TKOVFileViewManager::RemoveFile(const UnicodeString& path)
{
    TKeyItem* item = FUsed->GetOrAdd(KeyOf(path));
    if (item->Count() <= 0)
        return false;
    item->SetCount(item->Count() - 1);
    UpdateMarks();
    return true;
}

int32_t TKOVFileViewManager::UseCount(const UnicodeString& path)
{
    TKeyItem* item = nullptr;
    return FUsed->TryGet(KeyOf(path), item) && item ? item->Count() : 0;
}

bool TKOVFileViewManager::IsUsed(const UnicodeString& path) { return UseCount(path) >= 1; }

void TKOVFileViewManager::Clear()
{
    FUsed->Clear(false);
    UpdateMarks();
}

void TKOVFileViewManager::AssignFrom(TKOVFileViewManager* other)
{
    BeginUpdate();
    Clear();
    if (other && other != this) {
        std::vector<UnicodeString> keys;
        // Keys whose uses were all removed stay in the table with no use: not copied.
        other->FUsed->ForEach([&](THashList*, TKeyItem* item, bool&) {
            if (item->Count() > 0)
                keys.push_back(item->Key());
        });
        for (const UnicodeString& key : keys)
            AddFile(key);
    }
    EndUpdate();
}

void TKOVFileViewManager::UpdateMarks()
{
    if (FLockCount >= 1 || !FMarksActive || !FList)
        return;
    const int32_t n = FList->ItemCount();
    for (int32_t i = 0; i < n; ++i) {
        const TFrameFileListView::TItem& item = FList->Item(i);
        // Unused items are set too, since a file whose last use was removed must lose its bold.
        // Folders get the plain font even when their path is in the set.
        MarkItem(i, !item.IsFolder && IsUsed(item.Path));
    }
}

}  // namespace kov
