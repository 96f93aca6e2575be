// ControlsStartup - the start-up and finishing step of the GUI core's frame controls, a step of
// the GUI core's table (GuiStartup.cpp): it puts the styled controls' table in
// (FrameControls.h) and the null twin back. Main thread only.
#pragma once

namespace kov {

void InitFrameControlsModule();
void FinishFrameControlsModule();

}  // namespace kov
