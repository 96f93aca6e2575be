// qxKovObjectEditorFrame - the editor source over one slide of an open project.
//
// Serves the slide's sections, timing and screen size from the project, saves undo states in
// the project's undo object and resets itself whenever the project announces a saved or
// restored state. Undo from inside the editor never goes back past the state the project had
// when editing began. The project is borrowed and must outlive the source. Main thread only.
#pragma once
#include "qxKovObjectEditorTypes.h"

namespace kov {

class TKovProject;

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

}  // namespace kov
