// StylePageQueue - the preview queue between the style windows and their show viewer, and the
// small pieces of the style lists: the decoration of a style entry (name and picture count),
// the entry itself, a string list sorted by number, the search text kept in the settings, the
// range of a theme's style entry and the duration of a style for a number of pictures.
//
// The queue delays what it is asked (open a show, pause, move) until 500 ms after the last
// request, so that quick changes of the selection do not reload the preview each time; it runs
// on the deferred updates of its control and the program clock (GetTickMs64), never a timer.
// Main thread only; the queue's parent owns it, the queue owns its pending copy of a show.
#pragma once
#include "qxFrameControls.h"
#include "qxFrameList.h"
#include "qxStrings.h"
#include <cstdint>

namespace kov {

class TFrameCaption;
class TFramePanel;
class TFrameShowViewer;
class TIniFile;
class TKovTemplate;
struct TStyleInfo;

class TViewerQueue : public TFrameControl {
public:
    explicit TViewerQueue(TDrawFrame* frame);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Update() override;

    // The viewer driven (forgotten when it goes); nil drives nothing.
    void SetViewer(TFrameShowViewer* viewer);
    void Lock() { ++LockCount; }
    // At the last unlock a waiting request is applied 500 ms later.
    void Unlock();
    bool IsLocked() const { return LockCount > 0; }
    bool IsPending() const { return Pending; }
    // Keeps a copy of document to open at startMs.
    void OpenShow(TIniFile* document, int32_t startMs);
    // Pausing also pauses the viewer at once.
    void SetPaused(bool paused);
    void SetPosition(int32_t ms);

    TRef<TIniFile> PendingShow;  // nil: no show waiting
    int32_t PendingPosition = 0; // -1: none
    bool PendingPause = false;
    bool Pending = false;
    int64_t Stamp = 0;           // -1: to be stamped at the next run; 0: none
    TFrameShowViewer* Viewer = nullptr;
    int32_t LockCount = 0;

protected:
    // What applying does to the viewer (tests record it instead).
    virtual void ViewerOpen(TIniFile* document, int32_t startMs);
    virtual void ViewerSetPaused(bool paused);
    virtual void ViewerSetPosition(int32_t ms, bool paused);

private:
    void Apply();
    void Request();
};

// The decoration of one style entry: the name and the picture count on one line.
class TStyleListItemHelper : public TEventHandler {
public:
    explicit TStyleListItemHelper(TFrameControl* entry);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    // Shows info once (translate: the name through the name look-up); later calls do nothing.
    void SetStyleInfo(const TStyleInfo& info, bool translate);
    void Layout();

    TFrameCaption* NameCaption = nullptr;
    TFrameCaption* CountCaption = nullptr;
    TFrameControl* Entry = nullptr;  // not owned; nil once it goes
    TFramePanel* Background = nullptr;
    bool Filled = false;
};

// The entry's decoration, made and attached to it when missing.
TStyleListItemHelper* GetStyleListItemHelper(TFrameControl* entry);

// An entry of the style list: 7 pixels (scaled) taller than a plain item.
class TFrameStyleListItem : public TFrameListItem {
public:
    using TFrameListItem::TFrameListItem;
    int32_t GetHeightForWidth(int32_t w) override;
};

// Sorts by number: texts that are not integers count as -1.
class TIntStringList : public TStringList {
public:
    int32_t CompareStrings(const UnicodeString& a, const UnicodeString& b) override;
};

// The style search state in the program settings ("StyleSelect", "StyleSearchData").
void SaveStyleSearchText(const UnicodeString& text);
UnicodeString LoadStyleSearchText();

// A theme's style entry ("style,Min|2,Max|4"): its picture range, at least 1 and never
// inverted; the number of Min and Max fields read.
int32_t ReadThemeStyleRange(const UnicodeString& entry, int32_t& min, int32_t& max);

// How long style runs with pictures numbered placeholders and tailMs of transition after it;
// 0 for no style.
int32_t GetStyleDuration(TKovTemplate* style, int32_t pictures, int32_t tailMs);

}  // namespace kov
