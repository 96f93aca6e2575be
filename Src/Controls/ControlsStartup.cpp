// ControlsStartup - the start-up and finishing steps of the control library.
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

namespace {

// Plugs the styled control classes into global factory pointers and takes them out again at the
// end. The table pairs each starting step with the one that undoes it, and ControlsModuleSteps
// only hands that table out; the steps run when its receiver calls them.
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

// Undoes InitStyledControlsModule. The pointers are cleared first, so none of them still names a
// styled creator when FinishStyledControlsModule runs. A factory added to the init step needs its
// reset here.
void FinishStyledFactories()
{
    FrameButtonFactory = nullptr;
    FrameCheckBoxFactory = nullptr;
    FrameRadioButtonFactory = nullptr;
    FrameScrollBarFactory = nullptr;
    FrameSpeedButtonFactory = nullptr;
    FinishStyledControlsModule();
}

constexpr TModuleStep kControlsSteps[] = {
    {"qxStdFrameControls", &InitStdFrameControlsModule, &FinishStdFrameControlsModule},
    {"qxStyledControls", &InitStyledControlsModule, &FinishStyledFactories},
    {"qxSimpleTabControlTheme", &InitSimpleTabControlThemeModule,
     &FinishSimpleTabControlThemeModule},
    {"qxThemedTabControl", &InitThemedTabControlModule, &FinishThemedTabControlModule},
};

}  // namespace

std::span<const TModuleStep> ControlsModuleSteps()
{
    // The span refers to a constant with static storage, so it stays valid for the whole run.
    return kControlsSteps;
}

}  // namespace kov
