// qxKovObjectEditorFrame - the object editor's host: the editor source over one slide of an
// open project, and the frame that runs the editor window on it (modal in a form of its own,
// or embedded in the main window) and keeps its layout in the "ObjectEditor" settings.
//
// The source serves the slide's sections, timing and screen size from the project, saves undo
// states in the project's undo object and resets itself whenever the project announces a saved
// or restored state. Undo from inside the editor never goes back past the state the project
// had when editing began, also across slide switches. The project is borrowed and must
// outlive the source and the frame's use of it. Main thread only.
#pragma once
#include "qxFormComponents.h"
#include "qxKovObjectEditorSettings.h"
#include "qxKovObjectEditorTypes.h"

namespace kov {

class TCallHandle;
class TFormServices;
class TKovObjectEditor;
class TKovProject;
class TOptionsStore;

class TKovProjectEditorSrc : public TKovEditorSrc {
public:
    // Subscribes to the program's project events.
    TKovProjectEditorSrc(TKovProject* project, int32_t slideIndex);

    TKovProject* Project = nullptr;  // borrowed
    int32_t UndoStart = 0;

    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    int32_t GetSlideCount() override;
    int32_t SaveUndoState(int32_t kind) override;
    TIniFile* GetProjectIni() override;
    bool GetObjectFileName(TKovObjectProps* props, UnicodeString& name) override;
    bool GetScreenSize(int32_t& width, int32_t& height, bool& fullScreen) override;
    int32_t GetProjectSlideCount() override;
    TIniSection* FindSection(const UnicodeString& name) override;
    TIniObject* GetSlideRoot(int32_t index) override;
    int32_t GetSlideStartTime(int32_t index) override;
    void GetSlideTiming(TKovSlideTimes& timing, int32_t index) override;
    bool UpdateScaleTimes(int32_t index) override;
    bool IsScaleMode() override;
    bool UndoRedo(bool redo, bool all) override;
    bool CanUndoRedo(bool redo) override;
    void RevertChanges() override;
    TIniSection* GetSavedSection(const UnicodeString& name) override;
};

// Execute's modes.
enum : int32_t { kemModal = 0, kemEmbeddedStart = 1, kemEmbeddedFinish = 2 };

class TKovObjectEditorFrame : public TFormComponent {
public:
    // Fills owner; mode bit 0 enables the project tool bar, bit 1 shows the slide in the
    // caption.
    TKovObjectEditorFrame(TFrameControl* owner, uint8_t mode, bool visible);
    void InitControls() override;
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    // The first deferred update: the frame is ready from then on.
    void Update() override;

    // A source for slide index of project (nil or an index outside the slides: none); the
    // window gets it now when ready, else once through a posted call. Within one project the
    // new source keeps the old one's undo start. True when there is a source.
    bool SetSlide(TKovProject* project, int32_t index);
    // Mode 0 runs the frame's form modally over owner (true: closed with a positive result);
    // 1 starts, 2 finishes the embedded editor. Settings are read before (not in 2) and
    // written after (not in 1).
    bool Execute(TFormServices* owner, TFormServices* ownerForm, int32_t mode);
    // The settings into the window, and the window's state back into a record.
    void ApplySettings(const TObjectEditorSettings& s);
    TObjectEditorSettings CollectSettings() const;

    uint8_t Mode = 0;
    TKovObjectEditor* Editor = nullptr;  // a child
    TRef<TKovProjectEditorSrc> Source;
    TOptionsStore* Settings = nullptr;  // borrowed; nil: nothing read or written
    bool UpdateQueued = false;
    bool Ready = false;
    bool ApplyPending = false;
    uint8_t CloseWindowMode = 0;
    int32_t SourcesApplied = 0;  // sources handed to the window
    // The stored values the window does not hold itself (timeline, waveforms, grid), kept to
    // be written back as read.
    TObjectEditorSettings Kept;

    // The posted calls: code 0 the deferred update (ready), 1 a pending slide for the window.
    // Tests without an application deliver them by hand.
    void Posted(void* data, int32_t code, TRefObject* obj);

private:
    void ApplySource();
    TCallHandle* FReadyCall = nullptr;
    TCallHandle* FApplyCall = nullptr;
};

// Whether the main window embeds the editor (else it runs in a window of its own).
extern bool ObjectEditorEmbedded;
// The frame whose editor runs now; nil when none.
extern TKovObjectEditorFrame* ActiveObjectEditorFrame;

// A new form of kind 1 holding a frame in project mode or not; the caller frees the form
// (FormServicesOf(frame)) after Execute.
TKovObjectEditorFrame* ShowObjectEditor(TOptionsStore* settings, bool projectMode);
// A frame in form's root (the form's tree holds it).
TKovObjectEditorFrame* CreateObjectEditorFrame(TFormServices* form, TOptionsStore* settings,
                                               bool projectMode, bool visible);

}  // namespace kov
