// KovSettingsImport - on the first start of a version whose user folder holds no settings yet,
// the offer to import the settings folder of an earlier version.
//
// The candidates are the sibling folders of the user folder that hold "apr.ini", less those
// whose "Version" file names a newer version than the running one, sorted so that the newest
// comes last (a release after its betas, "Developer" folders first). The user picks one in the
// import dialog (a hook the editor's shell fills); the folder is copied into the user folder
// through a filter, and very old settings have their style and transition folders moved into
// the combined folder by the styles' migration (another hook). Main thread.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TKovProgram;

// The first two numbers of text as major * 100 + minor, a minor above 99 divided by 10 until it
// is at most 99 ("12.0" is 1200, "11.105" 1110); 0 when text holds no number.
int32_t VersionNumber(const UnicodeString& text);
// The sort key of a settings folder's name: empty for a "Developer" folder, the name followed
// by " Beta 1000000" for a release, so it sorts after the betas of its version.
UnicodeString SettingsFolderSortKey(const UnicodeString& folderName);
// The candidates' order (natural order of their sort keys).
void SortSettingsCandidates(std::vector<UnicodeString>& folders);

class TKovImportSettings : public TRefObject {
public:
    bool Active = false;         // the dialog is open
    UnicodeString Source;        // the folder chosen
    UnicodeString Destination;   // the user folder
    UnicodeString BetaText;      // the running version's text and " Beta" for a beta build
    std::function<void()> OnComplete;  // the program object's start goes on
};

// Offers the import (see above); OnComplete runs when it is over, at once when there is
// nothing to offer.
void OfferSettingsImport(TKovImportSettings& importer, const UnicodeString& userFolder,
                         const UnicodeString& versionText, const UnicodeString& betaText);
// Copies source into destination (overwriting) through the import filter, then moves the old
// style and transition folders when source's "apr.ini" names them; true when they were moved.
bool ImportSettingsFrom(TKovImportSettings& importer, const UnicodeString& source,
                        const UnicodeString& destination);
// Whether the import filter copies the entry name of folder (source is the imported folder).
bool ImportFilterCopies(const UnicodeString& source, const UnicodeString& folder,
                        const UnicodeString& name, bool isFolder, const UnicodeString& betaText);

// The import dialog and the styles' migration are the project host seam's (ProjectHostSeam.h:
// ImportSettingsDialog, MigrateStylesAndTransitions); without them the import offers nothing
// and the old folders stay.

// The program object's first run: offers the import with the program's folders and texts, and
// calls done when it finished (at once when there is nothing to offer).
void RunSettingsImport(TKovProgram* program, std::function<void()> done);
// Frees the importer of this start.
void FreeSettingsImport();

}  // namespace kov
