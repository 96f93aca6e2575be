// Scripted file dialogs: while a scope lives, a runner given to it answers the file dialogs in
// place of the one the controls seam had (its other members stay as they are); at its end, or
// at Reset, the seam is put back as it was when the scope was made.
#pragma once
#include "ControlsSeam.h"
#include "winDialogs.h"
#include <utility>

namespace kov::test {

class TFileDialogScope {
public:
    TFileDialogScope() : FSaved(ControlsSeam().Get()), FWasInstalled(ControlsSeam().Installed()) {}
    explicit TFileDialogScope(TFileDialogRunner runner) : TFileDialogScope()
    {
        *this = std::move(runner);
    }
    ~TFileDialogScope() { Reset(); }
    TFileDialogScope(const TFileDialogScope&) = delete;

    // The file dialogs from now on: runner's answers (empty: each is cancelled).
    TFileDialogScope& operator=(TFileDialogRunner runner)
    {
        TControlsSeam seam = ControlsSeam().Get();
        seam.FileDialogRunner = std::move(runner);
        ControlsSeam().Install(std::move(seam));
        FChanged = true;
        return *this;
    }
    // The seam as it was when the scope was made.
    void Reset()
    {
        if (!FChanged)
            return;
        FChanged = false;
        if (FWasInstalled)
            ControlsSeam().Install(FSaved);
        else
            ControlsSeam().Remove();
    }

private:
    TControlsSeam FSaved;
    bool FWasInstalled;
    bool FChanged = false;
};

}  // namespace kov::test
