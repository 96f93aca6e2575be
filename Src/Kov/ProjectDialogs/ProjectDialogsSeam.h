// ProjectDialogsSeam - what the project and slide option dialogs ask of the program that uses
// them: the object editor (a library above this one) for a custom dialog's slide, and the page
// a file browse opens.
//
// The program's wiring installs it once at start-up (ProjectDialogsSeam().Install); it is
// optional: without it every member keeps the default written beside it.
#pragma once
#include "SysDefs.h"
#include "qxSeam.h"
#include <cstdint>
#include <functional>

namespace kov {

class TFormServices;
class TKovProject;

struct TProjectDialogsSeam {
    // The object editor over slide index of dialogs (the custom dialogs' project), modal over
    // owner; the program runs it between its before- and after-editor steps. Default (empty):
    // the page's edit button does nothing.
    std::function<void(TKovProject* dialogs, int32_t slide, TFormServices* owner)>
        EditCustomDialog = {};
    // The page a file browse of the dialogs opens: kind 0 the icon, 1 the watermark picture, 2
    // the application; answers the chosen path, empty when cancelled. Default (empty): the
    // program's open dialog (tests answer in its place).
    std::function<UnicodeString(int32_t kind, const UnicodeString& filter,
                                const UnicodeString& start)>
        BrowseFile = {};
};

// The installed project dialogs seam.
TSeamSlot<TProjectDialogsSeam>& ProjectDialogsSeam();

}  // namespace kov
