// Helpers of the popup tests: scripted services that show as popups of an owner and close
// through their close callback, and a scope that makes them plus an owner form.
#pragma once
#include "ControlLibTestUtil.h"
#include "GuiBackEndScopes.h"
#include "qxCommFrameControls.h"

namespace kov::test {

// Scripted services that show as popups and close through their close callback.
class TPopupTestServices : public test::TScriptedServices {
public:
    using TScriptedServices::TScriptedServices;
    bool ShowPopup(TFormServices* owner) override
    {
        Visible = true;
        PopupOwner = owner;
        return true;
    }
    void Close(bool result) override
    {
        TScriptedServices::Close(result);
        if (!OnCloseQuery || OnCloseQuery(this))
            Visible = false;
    }
    void SetBoundsRect(const TRect& r) override
    {
        TScriptedServices::SetBoundsRect(r);
        Tree.Root->SetSize(r.Width(), r.Height());  // no border: the client is the window
    }
    TFormServices* PopupOwner = nullptr;
};

struct TPopupScope {
    TPopupScope()
    {
        test::BeginFormServices([](uint8_t kind, TColor32) -> TFormServices* {
            return new TPopupTestServices(kind);
        });
        Owner = TRef<TFormServices>::Adopt(CreateFormServices(0, false));
    }
    ~TPopupScope()
    {
        Owner.Reset();
        test::EndFormServices();
    }
    TFramePanel* Anchor(const TRect& r)
    {
        TFramePanel* p = CreateFramePanel(Owner->RootControl->CreateChildFrame(), u"anchor");
        p->SetBoundsRect(r);
        return p;
    }
    TRef<TFormServices> Owner;
};

}  // namespace kov::test
