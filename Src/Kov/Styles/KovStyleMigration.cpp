// KovStyleMigration - the user style and transition folders of an older installation.
#include "KovStyleMigration.h"
#include "qxFileCopyUtils.h"
#include "qyFileUtils.h"

namespace kov {

// Copies each of the two old folders that holds its marker file, styles first and then
// transitions, and reports whether at least one copy succeeded. The two are independent: a missing
// or failed styles copy does not hold back the transitions.
bool MigrateOldStyleIndex(const UnicodeString& oldStylesFolder,
                          const UnicodeString& oldTransitionsFolder,
                          const UnicodeString& newFolder)
{
    const UnicodeString target = IncludeTrailingBackslash(newFolder);
    if (DirectoryExists(target + u"Slide Styles"))
        return false;
    bool stylesDone = false;
    const UnicodeString oldStyles = IncludeTrailingBackslash(oldStylesFolder);
    if (!oldStylesFolder.empty() && FileExists(oldStyles + u"userstyles_v9.ini")) {
        ForceDirectories(target);
        const UnicodeString styles = target + u"Slide Styles/";
        // The rename acts on the copy, so the old folder keeps its own index; stylesDone needs
        // both steps to succeed.
        stylesDone = CopyFolderTree(oldStyles, styles, true, true, true) &&
                     RenameFile(styles + u"userstyles_v9.ini", styles + u"styles.ini");
    }
    const UnicodeString oldEffects = IncludeTrailingBackslash(oldTransitionsFolder);
    if (!oldTransitionsFolder.empty() && FileExists(oldEffects + u"effectuser.ini")) {
        ForceDirectories(target);
        return CopyFolderTree(oldEffects, target + u"Transitions/", true, true, true) ||
               stylesDone;
    }
    return stylesDone;
}

}  // namespace kov
