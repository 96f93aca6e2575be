// qxClipbrd - the program's clipboard object: change tracking and the change event.
#include "qxClipbrd.h"
#include "qxCaseFolding.h"

namespace kov {

namespace {

// The deferred work runs on this beat: late enough that a burst of changes is told once.
constexpr int32_t kClipbrdCheckInterval = 100;  // ms

TClipbrd* gClipbrd = nullptr;

}  // namespace

TClipbrd::TClipbrd() : TEvents(this, 16)
{
    FCheckTimer.Init();
    FCheckTimer.Interval = kClipbrdCheckInterval;
    FCheckTimer.Handler = TTimerMethod(this, &TClipbrd::CheckTimerTick);
}

void TClipbrd::Dispose()
{
    FCheckTimer.Done();
    TEvents::Dispose();
}

bool TClipbrd::GetCustomData(int32_t /*kind*/, std::vector<uint8_t>& /*data*/)
{
    return false;
}

bool TClipbrd::SetCustomData(int32_t /*kind*/, std::span<const uint8_t> /*data*/)
{
    return false;
}

bool TClipbrd::HasTextPrefix(const UnicodeString& text, bool ignoreCase)
{
    const UnicodeString clip = GetText();
    if (clip.empty() || clip.size() < text.size())
        return false;
    if (!ignoreCase)
        return clip.compare(0, text.size(), text) == 0;
    return SameText(clip.substr(0, text.size()), text);
}

void TClipbrd::SetData(const UnicodeString& text)
{
    SetText(text);
    ScheduleCheck();
}

void TClipbrd::ScheduleCheck()
{
    FCheckPending = true;
    FCheckTimer.SetActive(true);
}

bool TClipbrd::CheckChanged()
{
    const int32_t s = GetSequenceNumber();
    if (FSequenceKnown && s == FLastSequence)
        return false;
    FSequenceKnown = true;
    FLastSequence = s;
    if (DeferChangeEvents) {
        FFirePending = true;
        FCheckTimer.SetActive(true);
    } else {
        Fire(kClipboardChanged, nullptr);
    }
    return true;
}

bool TClipbrd::QueryFormat(bool& result, const UnicodeString& formatName, int32_t flag)
{
    const bool answer = QueryFormat(formatName, flag);
    if (ClipboardBusy) {
        FFirePending = true;
        FCheckTimer.SetActive(true);
        return false;
    }
    result = answer;
    return true;
}

void TClipbrd::CheckTimerTick(TTimerEvent* /*event*/)
{
    bool fire = FFirePending;
    FFirePending = false;
    if (FCheckPending) {
        FCheckPending = false;
        // A change found now has been fired, or deferred to the next tick again.
        if (CheckChanged())
            fire = false;
    }
    if (fire)
        Fire(kClipboardChanged, nullptr);
    // A handler of the event may have set new text or found the clipboard busy: that work
    // needs the next tick too, so the timer runs on while any is pending.
    if (!FFirePending && !FCheckPending)
        FCheckTimer.Stop();
}

UnicodeString TProcessClipbrd::GetText()
{
    return FText;
}

void TProcessClipbrd::SetText(const UnicodeString& text)
{
    FText = text;
    ++FSequence;
}

bool TProcessClipbrd::SetImage(TBitmap* /*image*/)
{
    return false;
}

int32_t TProcessClipbrd::GetSequenceNumber()
{
    return FSequence;
}

bool TProcessClipbrd::QueryFormat(const UnicodeString& /*formatName*/, int32_t /*flag*/)
{
    return false;
}

TBitmap* TProcessClipbrd::GetImage()
{
    return nullptr;
}

TClipbrd* Clipbrd()
{
    return gClipbrd;
}

void SetClipbrd(TRef<TClipbrd> clipbrd)
{
    TClipbrd* old = gClipbrd;
    gClipbrd = clipbrd.Detach();
    Free(old);
}

void InitClipbrdModule()
{
    SetClipbrd(New<TProcessClipbrd>());
}

void FinishClipbrdModule()
{
    SetClipbrd(nullptr);
}

}  // namespace kov
