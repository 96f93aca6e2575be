// UnitWelcome2 - the welcome window: the sample project played as a show in a 16:9 frame.
//
// Any left click, Enter, Escape or Space closes it, as does its close button. The show starts from a posted call once the
// window is up; without the sample project the window closes at once. Main thread only.
#pragma once
#include "SysObj.h"
#include "qxFrameDialogForm.h"
#include <cstdint>

namespace kov {

class TCallHandle;
class TFormServices;
class TKovProgram;
class TFrameShowViewer;

class TKovWelcomeFrame : public TFrameDialogForm {
public:
    using TFrameDialogForm::TFrameDialogForm;
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void BubbleKey(TKeyboardData& key) override;

    // Opens the sample project (at most once) and plays it in the viewer.
    void StartShow();
    // Pauses the show and closes the window with a true result.
    void CloseWelcome();

    TRef<TFrameShowViewer> Viewer;
    int32_t ShowWidth = 0, ShowHeight = 0, Margin = 0;
    TCallHandle* StartEvent = nullptr;  // the posted start; cleared when it ran
    UnicodeString ProjectFile;       // the sample project
    TKovProgram* Program = nullptr;  // borrowed: the buttons folder, version and current project

    // The posted start call.
    void PostedStart(void* data, int32_t value, TRefObject* obj);
};

// Makes the window (a dialog form with a close button) for projectFile with its start posted, sized and centred over
// owner (nil: the screen), not yet shown; the caller shows it modally and frees its form.
TKovWelcomeFrame* CreateWelcomeWindow(TFormServices* owner, const UnicodeString& projectFile);
// Shows the welcome window with the program's sample project modally and frees it.
void ShowWelcomeWindow(TFormServices* owner);

}  // namespace kov
