// StudioSeam - what the main window's library asks of the program that uses it: the dialogs
// that live in libraries above it (the project options, About, the slide and editor dialogs of
// the window's commands) and the quick styles of the styles library, which it does not link.
//
// The program's wiring installs it once at start-up (StudioSeam().Install); it is optional:
// without it every member keeps the default written beside it.
#pragma once
#include "qxSeam.h"
#include <functional>

namespace kov {

class TFormServices;
class TKovProject;
class TMainFrame;
struct TMainFrameServices;
struct TProjectOptionsRun;

struct TStudioSeam {
    // Fills the dialogs of a new main window's commands (its slide and editor hooks), once the
    // window is made. Default (empty): those commands say on screen that they are not available.
    std::function<void(TMainFrame* frame)> FillWindowDialogs = {};
    // Fills the quick-style services of a new main window (capturing and applying a style).
    // Default (empty): they stay empty and the quick-style commands do nothing.
    std::function<void(TMainFrameServices& services)> FillQuickStyles = {};
    // The project options dialog, modal over owner. Default (empty): the Music page runs on a
    // dialog of its own, any other page says the options come later, the run counts as
    // cancelled.
    std::function<void(TFormServices* owner, TKovProject* project, TProjectOptionsRun& run)>
        ProjectOptionsDialog = {};
    // The About box over owner. Default (empty): a message box with the title and version.
    std::function<void(TFormServices* owner)> AboutBox = {};
};

// The installed studio seam.
TSeamSlot<TStudioSeam>& StudioSeam();

}  // namespace kov
