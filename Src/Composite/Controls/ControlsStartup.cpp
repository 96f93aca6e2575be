// ControlsStartup - the start-up and finishing steps of the GUI core's controls: the creation
// hooks of buttons, check boxes, radio buttons, scroll bars, speed buttons and tab controls.
#include "ControlsStartup.h"
#include "qxSimpleTabControlTheme.h"
#include "qxStdFrameControls.h"
#include "qxStdTabControl.h"
#include "qxStyledButton.h"
#include "qxStyledCheckBox.h"
#include "qxStyledControls.h"
#include "qxStyledRadioButton.h"
#include "qxStyledScrollBar.h"
#include "qxStyledSpeedButton.h"
#include "qxThemedTabControl.h"

namespace kov {

void InitStyledControlsModule()
{
    FrameButtonFactory = &CreateStyledButton;
    FrameCheckBoxFactory = &CreateStyledCheckBox;
    FrameRadioButtonFactory = &CreateStyledRadioButton;
    FrameScrollBarFactory = &CreateStyledScrollBar;
    FrameSpeedButtonFactory = &CreateStyledSpeedButton;
}

void InitThemedTabControlModule()
{
    TabControlFactory = &CreateThemedTabControl;
}

void FinishThemedTabControlModule()
{
    TabControlFactory = nullptr;
}

void FinishStyledControlsFactories()
{
    FrameButtonFactory = nullptr;
    FrameCheckBoxFactory = nullptr;
    FrameRadioButtonFactory = nullptr;
    FrameScrollBarFactory = nullptr;
    FrameSpeedButtonFactory = nullptr;
    FinishStyledControlsModule();
}

}  // namespace kov
