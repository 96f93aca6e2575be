// TransitionsSeam - what the transition catalogue asks of the program that uses it: the file
// side of the library above it (path macros, resource folders, the project opener and the new
// custom-transition project).
//
// The program's wiring installs it once at start-up (TransitionsSeam().Install); it is
// optional: without it every member keeps the default written beside it (the catalogue works
// on plain folders). Installed before the modules start; read on the main thread, like every
// catalogue.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qxSeam.h"
#include <cstdint>
#include <functional>

namespace kov {

class TEffectProp;
class TIniFile;
class TIniSection;

struct TTransitionsSeam {
    // Expands the path macros of a path ("%effects%"); empty when it names nothing. Default
    // (empty): the base library's ExpandPath.
    std::function<UnicodeString(const UnicodeString& path)> ExpandPath = {};
    // Brings the resource folder source (an entry's folder, may be written with macros) into
    // the folder target. Default (empty): copies the expanded folder tree when it exists.
    std::function<void(const UnicodeString& source, const UnicodeString& target)>
        ImportResourceFolder = {};
    // Opens a user transition's source file (the project opener converts older layouts); empty
    // when the file cannot be read. Default (empty): the file read as it stands.
    std::function<TRef<TIniFile>(const UnicodeString& fileName)> OpenEffectSource = {};
    // Fills the "Main" section of a new source file from a new custom-transition project of
    // that time. Default (empty): it stays empty.
    std::function<void(TIniSection* main, int32_t timeMs)> NewEffectSourceMain = {};
    // Gathers the files an entry's variants use into its resource folder under baseFolder,
    // before its source file is written. Default (empty): nothing is gathered.
    std::function<void(TEffectProp* entry, const UnicodeString& baseFolder)>
        PrepareEffectResources = {};
};

// The installed transitions seam.
TSeamSlot<TTransitionsSeam>& TransitionsSeam();

}  // namespace kov
