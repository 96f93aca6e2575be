// qxPopupForm - the popup form (a form component on a popup window shown next to a control and
// closed by Escape, by a press outside it or when its owner window moves or is resized) and the
// popup menu (a popup holding one list box of text items and dividers that reports the chosen
// item).
//
// A popup is made once and shown many times; Owner tells whether it is shown. Its form services
// own it: the user frees them (which frees the popup). The owner window routes its keys to the
// top-most open popup. Main thread only.
#pragma once
#include "qxFormComponents.h"
#include "qxFormServices.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>

namespace kov {

class TFormServices;
class TFrameList;
class TFrameListBox;
class TFrameListItem;

// Which style set a popup takes: 0 the one new forms take, 1 the light set, 2 the dark set.
enum : uint8_t { psmCurrent = 0, psmLight = 1, psmDark = 2 };

class TPopupForm : public TFormComponent {
public:
    // On the root of services (made by NewPopupServices); see CreatePopup.
    explicit TPopupForm(TFormServices* services);
    void Dispose() override;

    // New popup-kind form services with the style set of mode; the caller owns them.
    static TFormServices* NewPopupServices(uint8_t mode);

    // Shows the popup's form at the screen point (its size kept) as a popup of owner's window;
    // false when owner is nil, the popup is shown already or its form is visible.
    bool Popup(TFormServices* owner, TPoint screenPoint);
    // Shows it under anchor (above: over it; rightAligned: right edges meet), held inside the
    // work area of the monitor it lands on; false when anchor is on no form.
    bool PopupAtControl(TFrameControl* anchor, bool above, bool rightAligned);
    // Closes the shown popup (its close callback runs).
    void Close();
    // Calls OnClose; subclasses first settle their result.
    virtual void DoClose();
    bool IsShown() const { return Owner != nullptr; }

    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    void BubbleKey(TKeyboardData& key) override;

    TFormServices* Owner = nullptr;  // the window shown for, while shown; not owned
    std::function<void(TPopupForm* popup)> OnClose;

private:
    bool FormClosing();
    TFrameControl* FHeardRoot = nullptr;  // the owner root whose moves and resizes close us
};

// A popup holding one list box of text items and dividers, with hot tracking; a click or Enter
// chooses the focused item and closes the menu.
class TPopupMenu : public TPopupForm {
public:
    TPopupMenu(TFormServices* services, TFormServices* ownerServices);
    // A new menu for windows of owner (may be nil); free its FormServices to free it.
    static TPopupMenu* Create(TFormServices* ownerServices);
    void Dispose() override;

    // A text item; the menu hears its clicks.
    TFrameListItem* AddItem(const UnicodeString& text);
    void AddDivider();
    // The focused item's index; -1 for none or a divider. After closing: the chosen item's.
    int32_t ChosenIndex();
    // Sizes list, list box and form for a content width.
    void FitSize(int32_t width);
    TFrameList* GetList() const;

    void InitControls() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void DoClose() override;

    TFormServices* OwnerServices = nullptr;  // not owned
    TFrameListBox* ListBox = nullptr;        // a child
    TFrameListItem* Chosen = nullptr;        // heard until it goes
    int32_t MaxHeight = 0;
    bool Cancelled = false;

private:
    void SetChosen(TFrameListItem* item);
};

// A new popup of class T on new popup form services (T's constructor takes the services first,
// then args); InitControls has run, the popup has the focus. Free the popup's FormServices to
// free it.
template <class T, class... A>
T* CreatePopup(uint8_t mode, A&&... args)
{
    TFormServices* s = TPopupForm::NewPopupServices(mode);
    T* p = nullptr;
    try {
        p = new T(s, std::forward<A>(args)...);
    } catch (...) {
        Free(s);
        throw;
    }
    Free(p);  // the root holds it
    p->Start(true, true);
    s->IsMainForm = false;
    p->SetFocus();
    return p;
}

}  // namespace kov
