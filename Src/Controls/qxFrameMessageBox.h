// qxFrameMessageBox - the program's own modal question and notice window: a wrapped text with
// an optional icon of a standard kind, an optional check box and a row of captioned buttons;
// it answers the index of the clicked button.
//
// The box is a kind-3 form drawn on the CPU surface, run modally over its owner; Enter clicks
// the default button and Escape the cancel button. Texts show no hot keys ("&" is dropped).
// Main thread only.
#pragma once
#include "qxFormComponents.h"
#include "qxIconUtils.h"
#include "qxImage.h"  // TIconRef holds an image: its destructor needs the whole type
#include <climits>
#include <cstdint>
#include <vector>

namespace kov {

class TFormServices;
class TFrameButton;
class TFrameCaption;
class TFrameImage;
class TFramePanel;

// Message icon kinds: 0 none, 1 error, 2 warning, 3 question, 4 information (5 file and 6
// folder for the icon service); others are an assertion failure.
using TDlgIconType = uint8_t;

// The wrap width of message texts at 96 pixels per inch; scaled by the box.
extern int32_t MessageBoxWrapWidth;

// The stock icon of kind at its own size; an empty record for kind 0.
void GetMessageIcon(TIconRef& icon, int32_t kind);

class TFrameMessageBox : public TFormComponent {
public:
    explicit TFrameMessageBox(TFrameControl* owner);

    TFrameButton* AddButton(const UnicodeString& caption);
    // One paragraph, wrapped greedily at wrapWidth pixels into one caption per line.
    void AddTextLine(const UnicodeString& text, int32_t wrapWidth);
    // A control (made on the text panel) shown below the text.
    void AddControl(TFrameControl* control);
    TFrameButton* GetButton(int32_t index) const;
    // Lays the icon, lines, extras and buttons out and sizes the form.
    void Realign();
    // Shows the icon record (nil image: no icon).
    void SetIcon(const TIconRef& icon);

    void InitControls() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    TFramePanel* TextPanel = nullptr;  // children: not owned
    TFramePanel* ButtonPanel = nullptr;
    TFrameImage* Icon = nullptr;
    std::vector<TFrameButton*> Buttons;
    std::vector<TFrameCaption*> Lines;
    std::vector<TFrameControl*> Extras;
    int32_t Result = -1;
    // The widest the box may grow (the screen's work area): a line that would make it wider
    // (one enormous word) is cut, so the buttons stay on the screen.
    int32_t MaxBoxWidth = INT_MAX;
};

// The box made and filled, not yet shown: what ShowMessageBoxEx runs. The caller frees
// Services (which frees the box); CheckBox is nil without a check-box text.
struct TMessageBoxParts {
    TFormServices* Services = nullptr;
    TFrameMessageBox* Box = nullptr;
    class TFrameCheckBox* CheckBox = nullptr;
};
TMessageBoxParts CreateMessageBox(TFormServices* owner, const UnicodeString& text,
                                  const UnicodeString& caption, const UnicodeString& checkText,
                                  const std::vector<UnicodeString>& buttons, bool checked,
                                  const TIconRef& icon, int32_t defaultIndex,
                                  int32_t escapeIndex);

// Runs the box modally over owner (may be nil): the index of the clicked button, or
// escapeIndex when the box was closed otherwise. With a check-box text, checked is shown and
// receives the box's state, also when it was cancelled.
int32_t ShowMessageBoxEx(TFormServices* owner, const UnicodeString& text,
                         const UnicodeString& caption, const UnicodeString& checkText,
                         const std::vector<UnicodeString>& buttons, bool& checked,
                         const TIconRef& icon, int32_t defaultIndex, int32_t escapeIndex);
int32_t ShowMessageBox(TFormServices* owner, const UnicodeString& text,
                       const UnicodeString& caption, const std::vector<UnicodeString>& buttons,
                       const TIconRef& icon, int32_t defaultIndex, int32_t escapeIndex);

}  // namespace kov
