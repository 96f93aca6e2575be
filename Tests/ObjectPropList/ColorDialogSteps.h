// Plays the colour dialog's steps on a colour row's swatch as the running dialog does: each
// tried colour, then Ok (the chosen colour) or Cancel (the start colour back). For tests of the
// property panel and of the windows that host it.
#pragma once
#include "qxFrameColorHelper.h"
#include "qxFrameOptionsProps.h"
#include "qxKovObjectPropListRows.h"

namespace kov::test {

struct TColorDialogSteps {
    TColorDlgHelper* Swatch;
    TColor32 Start;
    explicit TColorDialogSteps(TSimplePropHelper* row)
        : Swatch(dynamic_cast<TOptionsProp_Color*>(row->MainProp)->Swatch),
          Start(Swatch->GetColor())
    {
        Swatch->DialogState = 1;
    }
    void Try(TColor32 c)
    {
        Swatch->SetColor(c);
        Swatch->FireEvent(fcChange, nullptr);
    }
    void Finish(bool ok, TColor32 chosen = 0)
    {
        Swatch->SetColor(ok ? chosen : Start);
        Swatch->DialogState = ok ? 2 : 3;
        Swatch->Button->FireEvent(fcChange, Swatch);
        Swatch->FireEvent(fcChange, nullptr);
        Swatch->DialogState = 0;
    }
};

}  // namespace kov::test
