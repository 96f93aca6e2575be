// KovDocPathKeys - the keys of a show's section "PathModifiers", declared once.
//
// A published show, or a project the player plays from its stored paths, carries the folder
// macros of the machine that wrote it and the names of the resource folders it was stored with:
// the player maps the macros and folders of the show's paths through them. Written by the
// project's writer, read by the player. Read and written through the table of KovShowDocument;
// the count of macros is DocKey::PathModifierCount (KovDocMediaKeys.h).
#pragma once
#include "KovDocMediaKeys.h"
#include "KovShowDocument.h"

namespace kov {

namespace DocKey {

// Macro n (numbered from 0, below the count): its name with its percent signs ("%styles%"), the
// folder it stood for on the writing machine, and whether it is one of the program's own
// macros ("1" or "0"). A missing name or folder reads as empty, a missing switch as off.
inline constexpr TDocTextKey PathMacroName{DocBlock::PathModifiers, u"Env", u"", {}, true};
inline constexpr TDocTextKey PathMacroFolder{DocBlock::PathModifiers, u"Path", u"", {}, true};
inline constexpr TDocBoolKey PathMacroDefault{DocBlock::PathModifiers, u"Def", false, {}, true};
// The resource folders the show was stored with, separated by "|": the store the writer was
// given first (when any), then the program's resource folders that differ from it. Never
// begins with "|"; missing or empty is none.
inline constexpr TDocTextKey StorePaths{DocBlock::PathModifiers, u"storepaths", u""};
inline constexpr char16_t kStorePathSeparator = u'|';

}  // namespace DocKey

}  // namespace kov
