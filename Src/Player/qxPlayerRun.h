// qxPlayerRun - the windowed player: makes the main window (a 3D draw form with the show panel
// filling it), opens the show of the command line once the message loop runs, and runs the
// loop until the player closes.
//
// The show plays on the real clocks and the system's sound output. Main thread only; the
// application object is made here when there is none (the GUI framework's, which needs a
// display).
#pragma once
#include "SysObj.h"
#include <cstdint>

namespace kov {

class TCommandLine;

// Returns the program's exit code: the player's (0, or 1 after the exit-with-code command),
// 1 when no show opened or the window system could not be used.
int32_t RunPlayer(const TCommandLine& line, const UnicodeString& programPath);

}  // namespace kov
