// ControlsStartup - the start-up and finishing steps of the GUI core's controls.
//
// Steps of the GUI core's table (GuiStartup.cpp): they fill the creation hooks of buttons, check
// boxes, radio buttons, speed buttons, scroll bars and tab controls with the styled classes, and
// empty them again. Main thread only.
#pragma once

namespace kov {

void InitStyledControlsModule();
void FinishStyledControlsFactories();
void InitThemedTabControlModule();
void FinishThemedTabControlModule();

}  // namespace kov
