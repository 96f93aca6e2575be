// BaseSeam - what the base library asks of the program that uses it: where its debug lines
// go, the desktop's own file-type icons, the interface texts in the user's language and the
// kind of application object the program runs, which only higher libraries have (the
// program's log, the icon themes of the imaging library, the language files, the GUI
// framework's event loop).
//
// The program's wiring installs it once at start-up (BaseSeam().Install); it is optional:
// without it every member keeps the default written beside it. Installed before the modules
// start; read from any thread afterwards.
#pragma once
#include "SysDefs.h"
#include "qxSeam.h"
#include <functional>

namespace kov {

// Gives the interface text of section/key, or def when it has none.
using TTranslateFunc = std::function<UnicodeString(
    const UnicodeString& section, const UnicodeString& key, const UnicodeString& def)>;

struct TBaseSeam {
    // Takes one debug line (DebugOutput). Default (empty): the standard error (there is no
    // system debugger channel to write to here).
    std::function<void(const UnicodeString& text)> DebugOutput = {};
    // The desktop's own icon location of a file type given as an extension or a file name
    // (by its MIME type, say), asked by GetFileTypeIcon where the registry names none; called
    // from any thread, its answer is used as it is. Default (empty): no answer.
    std::function<UnicodeString(const UnicodeString& extension)> FileTypeIcon = {};
    // The interface texts (GetTranslation and the texts built on it): the text of section/key
    // in the user's language, def where there is none; called from any thread. Default
    // (empty): def, the built-in English texts.
    TTranslateFunc Translate = {};
    // Frees any application, then creates the program's kind and initialises it
    // (CreateApplication). Default (empty): the headless loop (CreateHeadlessApplication).
    void (*CreateApplication)() = nullptr;
};

// The installed base seam.
TSeamSlot<TBaseSeam>& BaseSeam();

}  // namespace kov
