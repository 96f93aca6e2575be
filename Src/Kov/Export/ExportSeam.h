// ExportSeam - what the export library asks of the program that uses it: the progress window
// of the "-encoder" mode, which lives in the studio's library.
//
// The program's wiring installs it once at start-up (ExportSeam().Install); it is optional:
// without it every member keeps the default written beside it.
#pragma once
#include "SysDefs.h"
#include "qxSeam.h"
#include <cstdint>

namespace kov {

struct TExportSeam {
    // Runs an encoder job in its progress window: the exit code, or -1 when there is no display
    // to show it on. Default (empty): no window; the job runs headless.
    int32_t (*EncoderWindow)(const UnicodeString& job) = nullptr;
};

// The installed export seam.
TSeamSlot<TExportSeam>& ExportSeam();

}  // namespace kov
