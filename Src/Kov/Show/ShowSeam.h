// ShowSeam - what the show library asks of the program that plays shows: the program's own
// file, whose extension ".scr" makes every show a screen saver.
//
// The program's wiring installs it once at start-up (ShowSeam().Install); it is optional:
// without it every member keeps the default written beside it.
#pragma once
#include "SysDefs.h"
#include "qxSeam.h"
#include <functional>

namespace kov {

struct TShowSeam {
    // The file name of the running program. Default (empty): the program's own file
    // (as the system names it); tests name another.
    std::function<UnicodeString()> ProgramFileName = {};
};

// The installed show seam.
TSeamSlot<TShowSeam>& ShowSeam();

}  // namespace kov
