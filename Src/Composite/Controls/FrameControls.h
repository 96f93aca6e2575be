// FrameControls - the GUI core's frame controls: the table of the classes every button, check
// box, radio button, speed button, scroll bar and tab control of the program is made of, with
// the focus helper and the caption filter of buttons, and its null twin.
//
// The GUI core's start-up step ("qxFrameControls") puts the styled controls' table in whole and
// the null twin back at its end. The null twin makes no control: asking for one raises an error
// that names the control (FrameButtonFactory, ...); controls get no focus helper and captions
// keep their "&". Tests put a whole table in for a scope (TBackEndScope over FrameControls()).
// Main thread only.
#pragma once
#include "qxBackEnd.h"
#include "qxFrameCaption.h"
#include "qxStdFrameControls.h"
#include "qxStdTabControl.h"

namespace kov {

struct TFrameControlsBackEnd {
    const char* Name = "none";
    // Each makes a control on frame (given out by the parent control, which owns the control).
    // Empty: none can be made.
    TFrameButton* (*Button)(TDrawFrame* frame, const UnicodeString& name) = nullptr;
    TFrameCheckBox* (*CheckBox)(TDrawFrame* frame, const UnicodeString& name) = nullptr;
    TFrameRadioButton* (*RadioButton)(TDrawFrame* frame, const UnicodeString& name) = nullptr;
    TFrameSpeedButton* (*SpeedButton)(TDrawFrame* frame, const UnicodeString& name) = nullptr;
    // side: 0 left, 2 right (vertical), 3 bottom (horizontal).
    TFrameScrollBar* (*ScrollBar)(TDrawFrame* frame, uint8_t side,
                                  const UnicodeString& name) = nullptr;
    TFrameTabControl* (*TabControl)(TDrawFrame* frame) = nullptr;
    // The focus helper of control's tree. Empty: controls have none.
    TFocusHelper* (*FocusHelper)(TFrameControl* control) = nullptr;
    // What a button's or check box's caption shows of its text. Empty: the text as it is.
    TCaptionTextFilter CaptionFilter = nullptr;
};

// No controls: none is made.
extern const TFrameControlsBackEnd kNoFrameControls;
// The styled controls (the GUI core's start-up step puts them in).
extern const TFrameControlsBackEnd kStyledFrameControls;
// The table in use (kNoFrameControls until the start-up step puts the styled one in).
TFrameControlsBackEnd& FrameControls();

}  // namespace kov
