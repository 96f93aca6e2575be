// KovCustomDialogs - a project's custom dialogs copied to the slides of a scratch project and
// back, as the custom-dialogs page edits them.
//
// No GUI, so the fuzz target reaches it alone. Main thread; projects are borrowed.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <vector>

namespace kov {

class TKovProject;

// Hostile projects may claim any number of dialogs; more than this are not read.
constexpr int32_t kMaxCustomDialogs = 10000;

// Appends a slide to dialogs for each "dialog_n_" section from n = 1 up to the first missing
// one, holding a copy of that section; the names are the slides' "SlideID".
std::vector<UnicodeString> ReadCustomDialogs(TKovProject* project, TKovProject* dialogs);
// Writes dialogs' slides back as "dialog_1_" .. "dialog_n_" with their names under
// "custom_dialog1" .. and "opt_customdialogscount", and removes the names and sections that
// follow the count, up to the first gap.
void WriteCustomDialogs(TKovProject* project, TKovProject* dialogs);

}  // namespace kov
