// KovProjectHeader - the header keys of a project file and the options of a new project.
//
// WriteProjectHeader names the file type, the program and the format version in "Main";
// SetDefaults turns a project into a new, empty one with the fixed option defaults and the
// default transitions. Main thread.
#pragma once
#include "SysObj.h"
#include <vector>

namespace kov {

class TKovProject;
class TOptionsStore;

void WriteProjectHeader(TOptionsStore* store);
void SetDefaults(TKovProject* project, bool withDissolve);
// Looks each name up in the project's catalogue, else in the store's and the user's catalogue
// files (copied in when found there), and marks it checked with all its variants.
void EnsureProjectTransitions(TKovProject* project, const std::vector<UnicodeString>& names);

}  // namespace kov
