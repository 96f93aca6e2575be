// ObjectEditorBackEnd - the object editor library's own back ends behind the dialogs it runs
// modally and the slide timeline's player. No program installs it: each empty member stands
// for the library's own, written beside it. Tests put a whole table in for a scope
// (TBackEndScope over ObjectEditorBackEnd()).
#pragma once
#include "SysObj.h"
#include "qxBackEnd.h"
#include <functional>

namespace kov {

class TAddMaskComponent;
class TButtonGenerationDialog;
class TChromakeyComponent;
class TEditorGridComponent;
class TSlideTimelinePlayer;

struct TObjectEditorBackEnd {
    // The chroma key dialog's modal run: given the component, answers Ok or Cancel. Empty: the
    // form runs modally.
    std::function<bool(TChromakeyComponent* dialog)> ChromakeyDialog = {};
    // With ChromakeyDialog set, whether the dialog still has its viewer (screen tests); the
    // form's own run always has it.
    bool ChromakeyDialogViewer = false;
    // The editor grid dialog's modal run: the result. Empty: the form runs modally.
    std::function<bool(TEditorGridComponent* dialog)> EditorGridDialog = {};
    // The add-mask dialog's modal run: Ok or Cancel. Empty: the form runs modally.
    std::function<bool(TAddMaskComponent* dialog)> AddMaskDialog = {};
    // The button wizard's modal run: Ok or Cancel. Empty: the wizard runs modally.
    std::function<bool(TButtonGenerationDialog* dialog)> ButtonWizard = {};
    // The slide timeline's player; empty, or answering nil: CreateShowMusicPlayer's.
    std::function<TRef<TSlideTimelinePlayer>()> MusicPlayer = {};
};

// The table in use (the library's own unless a test's scope put one in).
TObjectEditorBackEnd& ObjectEditorBackEnd();

}  // namespace kov
