// ExportProcess - the export's helper processes (the program itself in another mode, the disc
// muxer) are started from argument arrays, never through a shell (winProcessUtils); this is
// where they find the program.
//
// Any thread.
#pragma once
#include "SysDefs.h"
#include "winProcessUtils.h"

namespace kov {

// The running program's own file.
UnicodeString OwnProgramPath();

}  // namespace kov
