// qxKovObjectEditorTypes - the editor source: what the object editor knows of the slide it
// edits, and how its edits become undo steps.
//
// TKovEditorSrc is the abstract source (the slide's index, a cache of the slide root's props
// as of the last saved undo state, the change event list and the change protocol). Edits are
// committed as undo states; a run of edits with one key (a drag of one value) is notified
// without a new state, so it undoes in one step. The concrete source over an open project is
// TKovProjectEditorSrc (qxKovObjectEditorFrame). Not the editor's window or host. Main thread
// only.
#pragma once
#include "qxEvents.h"
#include "qxKovObjectProps.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TIniFile;
class TIniObject;
class TIniSection;

// A slide's timing is a TKovSlideTimes (the record its props load with; the objects library
// has a TSlideTiming of its own): Duration is the slide's own duration plus the outgoing
// transition.

// Change kinds: 0 reloads everything; these bits narrow it.
enum : int32_t {
    kckSceneUnchanged = 1,  // the view keeps its objects: it seeks to the timeline position
                            // again, the owners of the panel's keyframes reading their values
    kckKeepLines = 4,       // the slide timeline keeps its lines
};
// The code of the source's change event.
inline constexpr int32_t kEditorSrcChanged = 1;

class TKovEditorSrc : public TEventHandler {
public:
    TKovEditorSrc();
    // Frees the event list and the root props.
    void Dispose() override;

    int32_t NotifyLock = 0;
    TEvents* Events = nullptr;  // owned; code 1 while ChangeKind tells what changed
    int32_t ChangeKind = 0;     // meaningful only inside a commit or notification
    int32_t SlideIndex = 0;
    TRef<TKovObjectProps> RootProps;
    bool RootPropsLoaded = false;
    UnicodeString LastChangeKey;

    virtual int32_t GetSlideCount() = 0;
    // Saves the slide's present data as an undo state; the state's index.
    virtual int32_t SaveUndoState(int32_t kind) = 0;
    virtual TIniFile* GetProjectIni() = 0;
    virtual bool GetObjectFileName(TKovObjectProps* props, UnicodeString& name) = 0;
    virtual bool GetScreenSize(int32_t& width, int32_t& height, bool& fullScreen) = 0;
    virtual int32_t GetProjectSlideCount() = 0;
    // "Slide<n>" in any case gives slide n's section (nil past the list); other names the
    // document's section, made when missing.
    virtual TIniSection* FindSection(const UnicodeString& name) = 0;
    virtual TIniObject* GetSlideRoot(int32_t index) = 0;
    virtual int32_t GetSlideStartTime(int32_t index) = 0;
    virtual void GetSlideTiming(TKovSlideTimes& timing, int32_t index) = 0;
    virtual bool UpdateScaleTimes(int32_t index) = 0;
    virtual bool IsScaleMode() = 0;
    virtual bool UndoRedo(bool redo, bool all) { return false; }
    virtual bool CanUndoRedo(bool redo) { return false; }
    virtual void RevertChanges() {}
    // The slide data as of the last saved state (read only); nil when unknown.
    virtual TIniSection* GetSavedSection(const UnicodeString& name) { return nullptr; }

    // SlideIndex; 0 for a nil source.
    static int32_t GetSlideIndex(const TKovEditorSrc* src) { return src ? src->SlideIndex : 0; }
    UnicodeString GetSlideSectionName() const;
    // The saved slide's root props, loaded on first use after a reset; nil when the slide has
    // no root container. Owned by the source.
    TKovObjectProps* GetRootProps();
    // Forgets the merge key and the root props, fires code 1.
    void Reset();
    void CommitChange(int32_t kind) { CommitKeyedChange(UnicodeString(), kind); }
    // Saves an undo state with ChangeKind = kind during it; the key is kept for merging.
    void CommitKeyedChange(const UnicodeString& key, int32_t kind);
    // Whether an edit with key may fold into the last saved state.
    bool CanMergeChange(const UnicodeString& key);
    // Fires code 1 with ChangeKind = kind; saves no state.
    void NotifyChange(int32_t kind);
    static bool IsNotifying(const TKovEditorSrc* src) { return src && src->NotifyLock > 0; }
};

}  // namespace kov
