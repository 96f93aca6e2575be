// UnitWelcome2 - the welcome window: the program's sample project played as a show in a 16:9
// frame; any click, Enter, Escape or Space closes it.
//
// ShowWelcomeWindow runs the window modally; the show starts from a call posted once the window
// is up. Without a sample project the window closes at once. Main thread only.
#pragma once
#include "qxFrameDialogForm.h"
#include "qxFrameShowViewer.h"
#include <cstdint>

namespace kov {

class TFormServices;

class TKovWelcomeFrame : public TFrameDialogForm {
public:
    using TFrameDialogForm::TFrameDialogForm;
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    // Opens the sample project and plays it (once).
    void StartShow();
    // Pauses playback and closes the form with result true.
    void CloseWelcome();

    TRef<TFrameShowViewer> Viewer;  // none until the show starts
    int32_t ShowWidth = 0;
    int32_t ShowHeight = 0;
    int32_t Margin = 0;
    TFormServices* Services = nullptr;  // the form showing the frame
    bool Started = false;
};

// Shows the window over owner (nil: centred on the screen) until it closes.
void ShowWelcomeWindow(TFormServices* owner);
// Hears each welcome frame once its show started or the window gave up (tests).
extern std::function<void(TKovWelcomeFrame*)> WelcomeStartedHook;

}  // namespace kov
