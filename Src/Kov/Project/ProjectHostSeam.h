// ProjectHostSeam - what the project library asks of the program that uses it: the questions
// and windows of the project document's commands, its notices to the user, and the first run's
// pieces that live in higher libraries (the language of the system, the settings import's
// dialog, the migration of the old style and transition folders).
//
// The program's wiring installs it once at start-up (ProjectHostSeam().Install); it is
// optional: without it every member keeps the default written beside it, so a command without
// a program's windows writes nothing it would have asked about. Main thread only; owners are
// borrowed for the call.
#pragma once
#include "KovProjectDialogs.h"
#include "qxSeam.h"
#include <functional>
#include <vector>

namespace kov {

struct TProjectHostSeam {
    // An input box editing text (ProjectInputQuery). Default (empty): cancelled.
    TProjectInputQueryFunc InputQuery = {};
    // A message box (ProjectMessageBox). Default (empty): the escape button's index.
    TProjectMessageBoxFunc MessageBox = {};
    // The missing-files window (ShowMissingFiles). Default (empty): nothing shown.
    TShowMissingFilesFunc ShowMissingFiles = {};
    // A save dialog (ProjectSaveDialog). Default (empty): cancelled.
    TProjectSaveDialogFunc SaveDialog = {};
    // The progress panel of a long job (CreateProjectProgress). Default (empty): no panel.
    TCreateProjectProgressFunc CreateProgress = {};
    // A notice for the user (caption, text) of the library's own jobs (back-up, templates,
    // the loader's errors). Default (empty): nothing shown; the windows show the error texts
    // they are handed.
    std::function<void(const UnicodeString& caption, const UnicodeString& text)> ShowMessage = {};
    // The interface language of the system's locale, asked on a first run. Default (empty):
    // "English".
    std::function<UnicodeString()> DetectUiLanguage = {};
    // The first run's import dialog: shows the candidates (full paths, newest last) and calls
    // completion once with the chosen folder, empty when cancelled. Default (empty): the import
    // offers nothing.
    std::function<void(const std::vector<UnicodeString>& candidates,
                       std::function<void(const UnicodeString& chosen)> completion)>
        ImportSettingsDialog = {};
    // Moves the user style and transition files of the two old folders into target; true when
    // it moved them. Default (empty): nothing moves, the old folders stay.
    std::function<bool(const UnicodeString& stylesFolder, const UnicodeString& effectsFolder,
                       const UnicodeString& target)>
        MigrateStylesAndTransitions = {};
};

// The installed project host seam.
TSeamSlot<TProjectHostSeam>& ProjectHostSeam();

}  // namespace kov
