// TransitionEditorSeam - what the transition editor asks of the program that uses it: the
// editor of a transition's slide, which lies in a library above this one.
//
// The program's wiring installs it once at start-up (TransitionEditorSeam().Install); it is
// optional: without it every member keeps the default written beside it.
#pragma once
#include "SysDefs.h"
#include "qxSeam.h"
#include <functional>

namespace kov {

class TFormServices;
class TKovProject;

struct TTransitionEditorSeam {
    // Opens the object editor on the first slide of project (a one-slide project the dialog
    // made for it), captioned caption, modally over owner (the running dialog's form, nil when
    // it has none); true when closed with its changes kept. Default (empty): no editor, the
    // dialog's slide stays as it was.
    std::function<bool(TKovProject* project, const UnicodeString& caption, TFormServices* owner)>
        EditSlide = {};
};

// The installed transition editor seam.
TSeamSlot<TTransitionEditorSeam>& TransitionEditorSeam();

}  // namespace kov
