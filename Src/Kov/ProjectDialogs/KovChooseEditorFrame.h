// KovChooseEditorFrame - the choice of the outside program that edits pictures, sounds or
// videos: the desktop's default program or one of the user's, with its path.
//
// Changes no setting itself: the main window keeps the answer. Main thread only; the dialog
// belongs to its form, which ChooseEditor frees.
#pragma once
#include "qxFrameDialogForm.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>

namespace kov {

class TFrameOptionsList;
class TOptionsProp;

enum : int32_t { cekPicture = 0, cekSound = 1, cekVideo = 2 };

class TChooseEditorFrame : public TFrameDialogForm {
public:
    using TFrameDialogForm::TFrameDialogForm;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    // showHint: the first-use label above the choices.
    void Build(int32_t kind, const UnicodeString& path, bool showHint);
    // The edit and the browse button work only while the own program is chosen.
    void UpdateEnabled();
    bool OwnProgram() const;
    // Browse: the chosen file goes into the edit when it may be run (a regular file with an
    // execute bit); anything else is refused with a message and the edit keeps its text.
    void Browse();

    UnicodeString Result;  // the chosen path, empty for the default program (set by OK)
    bool Ok = false;
    TFrameOptionsList* List = nullptr;  // children: the tree owns them
    TOptionsProp *Hint = nullptr, *DefaultRadio = nullptr, *OwnRadio = nullptr;
    TOptionsProp *PathEdit = nullptr, *BrowseButton = nullptr;
    TFrameButton *OkButton = nullptr, *CancelButton = nullptr;
    static inline TChooseEditorFrame* Current = nullptr;  // while it runs (tests)
    // The file dialog of Browse (tests set it): the chosen file, empty when cancelled.
    static inline std::function<UnicodeString(const UnicodeString& start)> BrowseHook;
    // The refusal of Browse (tests set it); unset: a message box.
    static inline std::function<void(const UnicodeString& file)> RefusedHook;
};

// Whether the file may be started as a program: a regular file with an execute bit for us.
bool IsRunnableProgram(const UnicodeString& file);

// The editor choice for the kind (cekPicture, cekSound, cekVideo) over owner (may be null):
// path holds the current program on entry (empty: the default) and the chosen one after OK;
// hint shows the first-use label. True when OK was pressed; path is untouched otherwise.
bool ChooseEditor(TFormServices* owner, int32_t kind, UnicodeString& path, bool hint);

}  // namespace kov
