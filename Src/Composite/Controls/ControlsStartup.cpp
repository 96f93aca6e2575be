// ControlsStartup - the GUI core's frame controls: the table in use, the styled controls' table,
// the plain makers that ask the table, and the start-up and finishing step.
#include "ControlsStartup.h"
#include "FrameControls.h"
#include "qxStyledButton.h"
#include "qxStyledCheckBox.h"
#include "qxStyledControls.h"
#include "qxStyledRadioButton.h"
#include "qxStyledScrollBar.h"
#include "qxStyledSpeedButton.h"
#include "qxThemedTabControl.h"
#include "qyExceptions.h"
#include <string>

namespace kov {

namespace {

// The member of the table in use; raises naming the control when it has none.
template <class TMember>
TMember Maker(TMember TFrameControlsBackEnd::* member, const char* control)
{
    // The table is read anew on each call, so a table put in later takes effect with the next
    // control made. The check covers only the member asked for; a partly filled table still serves
    // its other controls.
    TMember make = FrameControls().*member;
    if (!make)
        throw EAssertionFailed(std::string("no ") + control +
                               " factory: the GUI core's start-up puts the frame controls in");
    return make;
}

}  // namespace

const TFrameControlsBackEnd kNoFrameControls{};

// A member left out here would keep its null default from TFrameControlsBackEnd, and its factory
// would then raise through Maker.
const TFrameControlsBackEnd kStyledFrameControls{
    .Name = "styled",
    .Button = &CreateStyledButton,
    .CheckBox = &CreateStyledCheckBox,
    .RadioButton = &CreateStyledRadioButton,
    .SpeedButton = &CreateStyledSpeedButton,
    .ScrollBar = &CreateStyledScrollBar,
    .TabControl = &CreateThemedTabControl,
    .FocusHelper = &GetFocusHelper,
    .CaptionFilter = &StripAccelerators,
};

TFrameControlsBackEnd& FrameControls()
{
    // Built on the first call as a copy of the null twin. Callers get a reference to this one
    // table, so assigning through it switches the factories below while both constant tables stay
    // unchanged.
    static TFrameControlsBackEnd table = kNoFrameControls;
    return table;
}

TFrameButton* FrameButtonFactory(TDrawFrame* frame, const UnicodeString& name)
{
    return Maker(&TFrameControlsBackEnd::Button, "button")(frame, name);
}

TFrameCheckBox* FrameCheckBoxFactory(TDrawFrame* frame, const UnicodeString& name)
{
    return Maker(&TFrameControlsBackEnd::CheckBox, "check box")(frame, name);
}

TFrameRadioButton* FrameRadioButtonFactory(TDrawFrame* frame, const UnicodeString& name)
{
    return Maker(&TFrameControlsBackEnd::RadioButton, "radio button")(frame, name);
}

TFrameSpeedButton* FrameSpeedButtonFactory(TDrawFrame* frame, const UnicodeString& name)
{
    return Maker(&TFrameControlsBackEnd::SpeedButton, "speed button")(frame, name);
}

TFrameScrollBar* FrameScrollBarFactory(TDrawFrame* frame, uint8_t side, const UnicodeString& name)
{
    return Maker(&TFrameControlsBackEnd::ScrollBar, "scroll bar")(frame, side, name);
}

TFrameTabControl* TabControlFactory(TDrawFrame* frame)
{
    return Maker(&TFrameControlsBackEnd::TabControl, "tab control")(frame);
}

void InitFrameControlsModule()
{
    // Assigns the whole table, so no member of an earlier table survives.
    FrameControls() = kStyledFrameControls;
}

void FinishFrameControlsModule()
{
    // The null twin goes in before the styled controls are finished, so a factory called during or
    // after that step raises instead of reaching a styled maker.
    FrameControls() = kNoFrameControls;
    FinishStyledControlsModule();
}

}  // namespace kov
