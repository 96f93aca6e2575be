// ExportModes - the program's three export modes as one call for a main block.
//
// "-encoder <job> [--headless]" runs a job (without the control library there is no progress
// window, so it always runs headless), "-frameserver <string>" renders into the encoder's
// shared pool, "-audserver <channel|project>" streams the soundtrack. The main block starts
// the program's modules first. Main thread.
#pragma once
#include "SysDefs.h"
#include <cstdint>
#include <vector>

namespace kov {

// When args (args[0] is the program) name an export mode, runs it, sets exitCode and returns
// true; otherwise returns false and runs nothing. A mode without its argument exits with 1.
bool RunExportMode(const std::vector<UnicodeString>& args, int32_t& exitCode);

}  // namespace kov
