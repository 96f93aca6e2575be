/*
 * Turns edits of one slide into undo states and change events, and caches the root props of the
 * slide's last saved state. Reset drops that cache and the merge key before it fires, so a
 * listener that asks for the root props loads them afresh. ChangeKind holds the kind only while a
 * commit or notification runs.
 */
#include "qxKovObjectEditorTypes.h"

#include "qxIni.h"
#include "qyExceptions.h"
#include "qyTypes.h"

namespace kov {

TKovEditorSrc::TKovEditorSrc()
{
    Events = new TEvents(this, 16);
}

void TKovEditorSrc::Dispose()
{
    Free(Events);
    RootProps.Reset();
    TEventHandler::Dispose();
}

UnicodeString TKovEditorSrc::GetSlideSectionName() const
{
    return u"Slide" + IntToStr(SlideIndex + 1);
}

TKovObjectProps* TKovEditorSrc::GetRootProps()
{
    // The flag also remembers a nil result, so a slide without a root block is not searched again
    // before the next Reset.
    if (RootPropsLoaded)
        return RootProps.Get();
    TIniSection* saved = GetSavedSection(GetSlideSectionName());
    TIniObject* block = saved ? saved->FindObjectOfType(u"Container", u"Root") : nullptr;
    if (block) {
        if (!RootProps)
            RootProps = New<TKovObjectProps>();
        TKovSlideTimes timing;
        GetSlideTiming(timing, SlideIndex);
        RootProps->LoadFromNode(block, timing);
    } else {
        RootProps.Reset();
    }
    RootPropsLoaded = true;
    return RootProps.Get();
}

void TKovEditorSrc::Reset()
{
    ++NotifyLock;
    LastChangeKey.clear();
    RootPropsLoaded = false;
    Events->Fire(kEditorSrcChanged, nullptr);
    KOV_ASSERT(NotifyLock > 0);
    --NotifyLock;
}

void TKovEditorSrc::CommitKeyedChange(const UnicodeString& key, int32_t kind)
{
    const int32_t saved = ChangeKind;
    ChangeKind = kind;
    try {
        SaveUndoState(kind);
    } catch (...) {
        ChangeKind = saved;
        throw;
    }
    // Set after the save, so a Reset during it cannot clear the new key, and a throw leaves it
    // unset.
    LastChangeKey = key;
    ChangeKind = saved;
}

bool TKovEditorSrc::CanMergeChange(const UnicodeString& key)
{
    return !key.empty() && key == LastChangeKey && GetRootProps() != nullptr;
}

void TKovEditorSrc::NotifyChange(int32_t kind)
{
    ++NotifyLock;
    const int32_t saved = ChangeKind;
    ChangeKind = kind;
    try {
        Events->Fire(kEditorSrcChanged, nullptr);
    } catch (...) {
        ChangeKind = saved;
        --NotifyLock;
        throw;
    }
    ChangeKind = saved;
    KOV_ASSERT(NotifyLock > 0);
    --NotifyLock;
}

}  // namespace kov
