// qxFrameDialogForm - the dialog form every modal window of the editor is built on: a client
// panel filling the dialog above a buttons panel that runs across its bottom.
//
// A click on the button named OkButtonName ends the dialog's modal run with true, one on the
// button named CancelButtonName with false; Enter and Escape reach them as the form's default
// and cancel buttons. Dialogs derive from TFrameDialogForm, put their content into the client
// panel and add their buttons to the buttons panel. Main thread only; the panels and buttons are
// child controls, owned by the tree.
#pragma once
#include "qxCommFrameControls.h"
#include "qxFormComponents.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TFormServices;
class TFrameButton;

// The fixed names of the Ok and Cancel buttons.
extern const UnicodeString OkButtonName;
extern const UnicodeString CancelButtonName;

class TButtonsPanel : public TFramePanel {
public:
    // On frame (given out by the owner); margins 10, 13, 10, 13 and gap 8, scaled.
    explicit TButtonsPanel(TDrawFrame* frame);

    // A new button from the button factory with the name and caption; handler (may be nil)
    // hears its clicks. Runs Change(nil) and aligns the buttons.
    TFrameButton* AddButton(const UnicodeString& caption, const UnicodeString& name,
                            TEventHandler* handler);
    // An empty caption is looked up ("Common", "BtnOk" / "BtnCancel"); the button becomes
    // the form's default (Enter) or cancel (Escape) button.
    TFrameButton* AddOkButton(const UnicodeString& name, TEventHandler* handler,
                              const UnicodeString& caption);
    TFrameButton* AddCancelButton(const UnicodeString& name, TEventHandler* handler,
                                  const UnicodeString& caption);
    // Nil outside 0 .. Count() - 1.
    TFrameButton* GetButton(int32_t index) const;
    int32_t Count() const { return int32_t(FButtons.size()); }
    // After a button changed its size or visibility.
    void Realign() { AlignButtons(); }
    // Right-aligned from the last added; the first added stands leftmost. Hidden buttons take
    // no place.
    void AlignButtons();

    void Resize() override;
    void Change(void* obj) override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    // 0 without buttons; else margins, gaps and the button widths.
    int32_t GetPreferredWidth() override;
    // 0 without buttons; else the tallest button and the top and bottom margins.
    int32_t GetHeightForWidth(int32_t w) override;

    // Runs before the panel's own Change (event 1).
    std::function<void(TButtonsPanel* panel, void* obj)> OnChange;
    int32_t MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
    int32_t Gap = 0;

private:
    std::vector<TFrameButton*> FButtons;  // children: not owned
};

class TFrameDialogForm : public TFormComponent {
public:
    // On the owner's new child frame (usually the form's root control).
    TFrameDialogForm(TFrameControl* owner, bool fillOwner);

    // Made on first use, then the panels are aligned.
    TFramePanel* GetClientPanel();
    TButtonsPanel* GetButtonsPanel();
    // The Ok and Cancel buttons with the dialog as handler; an empty caption is looked up.
    TFrameButton* AddOkButton(const UnicodeString& caption = {});
    TFrameButton* AddCancelButton(const UnicodeString& caption = {});
    // The dialog's size: w by h plus the buttons panel's natural height (none without it).
    void SetClientSize(int32_t w, int32_t h);
    // The buttons panel at the bottom in its natural height, the client panel above it.
    void AlignPanels();

    void InitControls() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;

    TFramePanel* ClientPanel() const { return FClientPanel; }
    TButtonsPanel* ButtonsPanel() const { return FButtonsPanel; }

private:
    TFramePanel* FClientPanel = nullptr;    // children: not owned
    TButtonsPanel* FButtonsPanel = nullptr;
};

// A dialog of class D (derived from TFrameDialogForm, constructed from owner and fillOwner) on
// the root control of services, filling it, initialised and active. The root owns it.
template <class D>
D* CreateDialogForm(TFrameControl* root)
{
    auto* d = new D(root, true);
    Free(d);  // the root holds it
    d->Start(true, true);
    return d;
}

}  // namespace kov
