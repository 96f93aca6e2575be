// StylePageQueue - the preview queue and the small pieces of the style lists.
#include "StylePageQueue.h"
#include "ProgramTypes.h"
#include "StylePageItems.h"
#include "qxCaseFolding.h"
#include "qxCommFrameControls.h"
#include "qxFrameCaption.h"
#include "qxFrameShowViewer.h"
#include "qxIni.h"
#include "qxKOVStyleStorage.h"
#include "qxFrameOptionsUtils.h"
#include "qxKovFileAccessor2.h"
#include "qxListItemSearchHelper.h"
#include "qxStringUtils.h"
#include "qxTemplateIniUtils.h"
#include "qxTemplates.h"
#include "qxWizardBuilder.h"
#include "qyClock.h"
#include "qyTypes.h"
#include <algorithm>
#include <climits>
#include <exception>
#include <vector>

namespace kov {

namespace {

constexpr int64_t kQueueDelayMs = 500;

// Keeps empty parts and returns at least one: an empty text gives one empty part, and "a,,b" split
// at the comma gives "a", "" and "b".
std::vector<UnicodeString> SplitAt(const UnicodeString& s, char16_t separator)
{
    std::vector<UnicodeString> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(separator, start);
        parts.push_back(s.substr(start, at == UnicodeString::npos ? UnicodeString::npos
                                                                   : at - start));
        if (at == UnicodeString::npos)
            return parts;
        start = at + 1;
    }
}

// An integer text that fits 32 bits; anything else (the low bits of a longer number too) is 0.
int32_t ReadRangeNumber(const UnicodeString& text)
{
    try {
        const int64_t n = StrToInt64(text);
        return n >= INT32_MIN && n <= INT32_MAX ? int32_t(n) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

// ---- the preview queue ----

TViewerQueue::TViewerQueue(TDrawFrame* frame) : TFrameControl(frame) {}

void TViewerQueue::Dispose()
{
    // Goes through SetViewer rather than just clearing the pointer, so that the viewer, which may
    // live on, no longer has this queue among its event handlers.
    SetViewer(nullptr);
    PendingShow = nullptr;
    TFrameControl::Dispose();
}

void TViewerQueue::SetViewer(TFrameShowViewer* viewer)
{
    // The old subscription goes before the new one is added, so setting the same viewer twice
    // leaves a single subscription.
    if (Viewer)
        Viewer->GetEvents()->Remove(fcDestroy, this);
    Viewer = viewer;
    if (Viewer)
        Viewer->GetEvents()->Add(fcDestroy, this);
}

void TViewerQueue::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // The viewer is already going, so only the pointer is dropped. From then on the Viewer
    // functions below do nothing.
    if (Viewer && sender == Viewer && code == fcDestroy) {
        Viewer = nullptr;
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

void TViewerQueue::Request()
{
    Pending = true;
    QueueUpdate();
}

void TViewerQueue::Unlock()
{
    // A surplus Unlock is ignored; a negative count would make the next Lock ineffective.
    if (LockCount <= 0)
        return;
    if (--LockCount == 0 && Pending) {
        // Has the next Update stamp the time, so the wait starts after the unlock, however long
        // the request has been waiting. Update does not queue itself again while locked, hence the
        // QueueUpdate here.
        Stamp = -1;
        QueueUpdate();
    }
}

void TViewerQueue::OpenShow(TIniFile* document, int32_t startMs)
{
    if (!PendingShow)
        PendingShow = New<TIniFile>();
    // The pending copy is reused, and emptied first so nothing of an earlier show remains. With a
    // nil document it stays empty but not nil, so Apply still opens it, as an empty show.
    PendingShow->Clear();
    if (document)
        PendingShow->Assign(document);
    PendingPosition = startMs;
    PendingPause = false;
    Request();
}

void TViewerQueue::SetPaused(bool paused)
{
    PendingPause = paused;
    // Pausing reaches the viewer at once, even while the queue is locked. Resuming has no such
    // shortcut and waits for Apply.
    if (paused)
        ViewerSetPaused(true);
    Request();
}

void TViewerQueue::SetPosition(int32_t ms)
{
    // Leaves PendingPause alone, so a pause asked for earlier is applied along with the move. If a
    // show is waiting, this becomes its start position.
    PendingPosition = ms;
    Request();
}

void TViewerQueue::Update()
{
    TFrameControl::Update();
    // Returns without queueing another update, so a locked or idle queue stops polling. Request
    // and Unlock start it again.
    if (LockCount > 0 || !Pending)
        return;
    const int64_t now = GetTickMs64();
    if (Stamp < 0) {
        // 0 means "no stamp": a clock that starts at 0 must not erase the wait.
        Stamp = std::max<int64_t>(now, 1);
        QueueUpdate();
        return;
    }
    // The wait must be exceeded, not just reached: with a stamp of 10000, an update at 10500
    // queues another one and an update at 10501 applies the request.
    if (Stamp == 0 || now - Stamp > kQueueDelayMs) {
        // An immediate application clears the request too: a later unlock has nothing to
        // apply again.
        Apply();
        Pending = false;
        Stamp = 0;
        return;
    }
    QueueUpdate();
}

// Merges what was asked into one action. A waiting show comes first and takes the position as its
// start; without a show, a negative position means only the pause state changes; otherwise the
// viewer moves and gets the pause state in one call.
void TViewerQueue::Apply()
{
    if (PendingShow) {
        // The viewer is paused before the new show is opened and gets the wanted state only
        // afterwards.
        ViewerSetPaused(true);
        ViewerOpen(PendingShow.Get(), PendingPosition);
        ViewerSetPaused(PendingPause);
    } else if (PendingPosition < 0) {
        ViewerSetPaused(PendingPause);
    } else {
        ViewerSetPosition(PendingPosition, PendingPause);
    }
    PendingShow = nullptr;
    // -1 marks that no move is waiting. If the old position stayed, a later request that only
    // pauses or resumes would jump back to it.
    PendingPosition = -1;
    PendingPause = false;
}

void TViewerQueue::ViewerOpen(TIniFile* document, int32_t startMs)
{
    if (Viewer)
        Viewer->OpenShow(DefaultFileAccessor(), document, startMs);
}

void TViewerQueue::ViewerSetPaused(bool paused)
{
    if (Viewer)
        Viewer->SetPaused(paused);
}

void TViewerQueue::ViewerSetPosition(int32_t ms, bool paused)
{
    if (Viewer)
        Viewer->SetPositionEx(ms, paused);
}

// ---- style entries ----

TStyleListItemHelper::TStyleListItemHelper(TFrameControl* entry) : Entry(entry)
{
    Background = CreateFramePanel(entry->CreateChildFrame(), u"stylebkgnd");
    Background->SetColor(0);
    Background->SetHitMode(0);
    NameCaption = CreateFrameCaption(entry->CreateChildFrame(), u"stylename");
    // Both captions let the mouse through, so that they do not take clicks meant for the entry
    // beneath.
    NameCaption->SetMouseTransparent(true);
    TFontParams font;
    NameCaption->GetFont(font);
    font.Size += 1.0f;
    NameCaption->SetFont(font, 0);
    CountCaption = CreateFrameCaption(entry->CreateChildFrame(), u"stylecount");
    CountCaption->SetMouseTransparent(true);
    entry->GetEvents()->Add(fcResize, this);
    entry->GetEvents()->Add(fcDestroy, this);
    // Layout measures both captions, so it can run only once they exist.
    Layout();
}

void TStyleListItemHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == Entry && code == fcDestroy) {
        // With Entry cleared, SetStyleInfo and Layout return at once, so a helper that outlives
        // its entry does not touch it.
        Entry = nullptr;
        return;
    }
    if (sender == Entry && code == fcResize) {
        Layout();
        return;
    }
    TEventHandler::HandleEvent(sender, code, param);
}

void TStyleListItemHelper::SetStyleInfo(const TStyleInfo& info, bool translate)
{
    // Filled is set only at the end, after the texts are in place. A call made when the entry is
    // gone changes nothing.
    if (Filled || !Entry)
        return;
    NameCaption->SetText(translate ? GetStyleNameText(TextToLangKey(info.Name), info.Name)
                                   : info.Name);
    const int32_t c = info.Count;
    // Zero and one have texts of their own, since they need other wording than the plural; the
    // plural text carries ## where the number goes.
    const UnicodeString count = c == 0   ? GetStyleText(u"MinMainImageCount0", u"?0 image")
                                : c == 1 ? GetStyleText(u"MinMainImageCount1", u"?1 image")
                                         : GetStyleText(u"MinMainImageCountN", u"?## images");
    CountCaption->SetText(ReplaceDoubleHash(count, IntToStr(c)));
    // The new texts change the preferred widths, so the captions are placed again.
    Layout();
    Filled = true;
}

void TStyleListItemHelper::Layout()
{
    if (!Entry)
        return;
    const int32_t w = Entry->Width();
    const int32_t g = Entry->ScaleX(10);
    TItemPadding pad;
    if (auto* item = dynamic_cast<TFrameListItem*>(Entry))
        pad = item->GetPadding();
    Background->SetBoundsRect({0, 0, w, Entry->ScaleY(30)});
    const int32_t countW = CountCaption->GetPreferredWidth();
    const int32_t nameH = NameCaption->GetHeightForWidth(NameCaption->GetPreferredWidth());
    const int32_t countH = CountCaption->GetHeightForWidth(countW);
    const int32_t lineH = std::max(nameH, countH);
    const int32_t top = pad.Top;
    // The name gets what the count leaves over. With w 200, paddings of 5, a count 60 wide and a
    // gap of 10, it is 120 wide, from 5 to 125, and the count runs from 135 to 195. In a very
    // narrow entry the width stops at 0 instead of going negative.
    const int32_t nameW = std::max(0, w - pad.Left - pad.Right - countW - g);
    // One text line: both captions end on the same baseline.
    NameCaption->SetBoundsRect(
        {pad.Left, top + lineH - nameH, pad.Left + nameW, top + lineH});
    const int32_t countX = w - pad.Right - countW;
    CountCaption->SetBoundsRect({countX, top + lineH - countH, countX + countW, top + lineH});
}

TStyleListItemHelper* GetStyleListItemHelper(TFrameControl* entry)
{
    if (!entry)
        return nullptr;
    // The tag look-up keeps it to one helper per entry; a second would add its captions over the
    // first.
    if (auto* h = entry->FindTag<TStyleListItemHelper>())
        return h;
    TRef<TStyleListItemHelper> h = New<TStyleListItemHelper>(entry);
    entry->AddTag(h.Get());
    // The local reference ends here, so the returned pointer relies on the entry's tag to keep the
    // helper alive.
    return h.Get();
}

int32_t TFrameStyleListItem::GetHeightForWidth(int32_t w)
{
    return TFrameListItem::GetHeightForWidth(w) + ScaleY(7);
}

int32_t TIntStringList::CompareStrings(const UnicodeString& a, const UnicodeString& b)
{
    // By number "9" comes before "10", which a text comparison would reverse. The values are
    // compared rather than subtracted, because a difference could overflow.
    const int32_t x = StrToIntDef(a, -1), y = StrToIntDef(b, -1);
    return x > y ? 1 : x < y ? -1 : 0;
}

// ---- utilities ----

void SaveStyleSearchText(const UnicodeString& text)
{
    if (TOptionsStore* settings = SearchSettings())
        settings->WriteRaw(u"StyleSelect", u"StyleSearchData", text);
}

UnicodeString LoadStyleSearchText()
{
    TOptionsStore* settings = SearchSettings();
    // Without a settings store the search text is empty, and saving silently does nothing.
    return settings ? settings->ReadRaw(u"StyleSelect", u"StyleSearchData") : UnicodeString();
}

int32_t ReadThemeStyleRange(const UnicodeString& entry, int32_t& min, int32_t& max)
{
    min = 1;
    max = 1;
    int32_t read = 0;
    const std::vector<UnicodeString> fields = SplitAt(entry, u',');
    // Field 0 is the style itself, so reading starts at 1. "style,Min|2,Max|4" gives 2 and 4 and
    // returns 2.
    for (size_t i = 1; i < fields.size(); ++i) {
        const std::vector<UnicodeString> pair = SplitAt(fields[i], u'|');
        // Fields that are not exactly a name and a value, or have another name, are skipped and
        // not counted. A known name with an unreadable number does count: "Min|x" reads as 0 and
        // is raised to 1.
        if (pair.size() != 2)
            continue;
        const int32_t n = ReadRangeNumber(pair[1]);
        if (SameText(pair[0], u"Min"))
            min = std::max(1, n);
        else if (SameText(pair[0], u"Max"))
            max = std::max(min, n);
        else
            continue;
        ++read;
    }
    // Needed when Max stands before Min: "style,Max|2,Min|3" first sets max to 2, then min to 3,
    // and only this line lifts max to 3.
    max = std::max(max, min);
    return read;
}

int32_t GetStyleDuration(TKovTemplate* style, int32_t pictures, int32_t tailMs)
{
    if (!style)
        return 0;
    TRef<TWizardBuilder> b = New<TWizardBuilder>(style, true);
    // No real pictures are needed, only their number; a negative one counts as 0.
    b->AddPictures({}, std::max(0, pictures), true);
    // A scale of 1.0 gives the style's own duration, without any speed factor chosen by the user.
    // Scale and pictures are set before Prepare, and the total is read after it.
    b->SetScaleTime(1.0);
    b->Prepare(tailMs);
    return b->GetTotalTime();
}

}  // namespace kov
