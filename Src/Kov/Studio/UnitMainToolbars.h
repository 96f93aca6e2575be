// UnitMainToolbars - the main window's six bars: four tool bars in the corners of the top and
// bottom strips and two status bars, filled from the item catalogue ("toolbarconf.ini" in the
// program folder) and the user's arrangement ("Toolbar.ini"); item clicks run the window's
// commands; item states follow the project; "res:" icon names draw the built-in pictures.
//
// The store, the item factory and the event handler are tags of the top strip, so they go with
// the window. Main thread only.
#pragma once
#include "qxEvents.h"
#include "qxImage.h"
#include <cstdint>

namespace kov {

class TFrameControl;
class TIniFile;
class TKOVFormHorzPanel;
class TMainFrame;
class TToolBarHelper;
class TToolBarStore;
class TToolControlHelper;

// The built-in picture of a "res:" reference at size pixels square, in the grey of a light or
// dark theme; nil for anything else (the store then loads the reference as a file).
TRef<TImage> ResolveButtonImage(const UnicodeString& reference, int32_t size, bool dark = false);

// The captions and hints of the items the catalogue names, in the current language; the objects
// editor's project tool bar takes them too.
void ApplyToolbarItemTexts(TToolBarStore* store);

// The bars and what follows them; also the event handler of the bars' strips, the project and
// the special items.
class TToolEventHandler : public TEventHandler {
public:
    explicit TToolEventHandler(TMainFrame* owner);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Builds the six bars in the strips of panel from the catalogue file and layout file.
    void BuildToolbars(TKOVFormHorzPanel* panel, const UnicodeString& catalogueFile,
                       const UnicodeString& layoutFile);
    // Fills all six bars from a layout document and wires the special items.
    void LoadToolbarLayout(TIniFile* layout);
    void UpdateToolbarTexts();
    // The enabled states of the items from the project (all of them).
    void UpdateItemStates();
    void SetTabletMode(bool on);
    void ToolbarItemClicked(TToolBarHelper& bar, int32_t index);

    TMainFrame* Owner = nullptr;  // not owned
    int32_t Busy = 0;
    bool PublishArmed = false;
    TRef<TToolBarStore> Store;
    TRef<TToolControlHelper> Controls;
    TToolBarHelper *TopLeftBar = nullptr, *TopRightBar = nullptr, *BottomLeftBar = nullptr,
                   *BottomRightBar = nullptr, *StatusLeftBar = nullptr, *StatusRightBar = nullptr;
    TFrameControl* TopStrip = nullptr;  // not owned
    TFrameControl* TextComment = nullptr;
    TFrameControl* PublishItem = nullptr;

private:
    void SetEnabled(const char16_t* id, bool enabled);
};

}  // namespace kov
