// KovStyleMigration - copies the user style and transition folders of an older installation
// into the combined styles-and-transitions folder of this one.
//
// Runs once, from the settings import on a first start; never deletes the old folders. Main
// thread.
#pragma once
#include "SysObj.h"

namespace kov {

// Copies the old styles folder (when it holds "userstyles_v9.ini", renamed "styles.ini") into
// newFolder/"Slide Styles" and the old transitions folder (when it holds "effectuser.ini") into
// newFolder/"Transitions". Nothing when newFolder/"Slide Styles" exists. True when either copy
// was made.
bool MigrateOldStyleIndex(const UnicodeString& oldStylesFolder,
                          const UnicodeString& oldTransitionsFolder,
                          const UnicodeString& newFolder);

}  // namespace kov
