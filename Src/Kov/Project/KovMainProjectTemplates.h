// KovMainProjectTemplates - the open project saved as a template, and the list of templates.
//
// A template is a folder "<name>.kovtpl" in the program's templates folder holding the project
// file "<name>.kov" (marked as a template), a flat copy of every file the project uses (two
// files of one name get distinct names, and the template's project file refers to the renamed
// one by its new name) and a copy of the project's resources folder named after the template.
// Opening a template as a new project is the shell's business. The name is asked through the
// project dialogs' input box. Main thread only.
#pragma once
#include "SysObj.h"
#include <vector>

namespace kov {

class TFormComponent;
class TGetProjFiles;
class TKovDuplicateHelper;
class TKovProject;

// Each ":" of text becomes a blank.
UnicodeString ColonsToBlanks(const UnicodeString& text);
// A name typed for a template made safe for a folder name: trimmed, each ":", "/", "\" and
// control character a blank, trimmed again; empty for "." and "..", which name no template.
UnicodeString CleanTemplateName(const UnicodeString& text);
// Sorts template names in natural order (digit runs as numbers); names that compare equal so
// keep their exact order, so the order is total and repeatable.
void SortTemplateNames(std::vector<UnicodeString>& names);
// strings := the names (without ".kovtpl") of the sub-folders of templatesFolder whose
// extension is ".kovtpl", in natural order; the folder is made when missing.
void ListProjectTemplates(std::vector<UnicodeString>& strings,
                          const UnicodeString& templatesFolder);
// Asks for a name and writes the template. projectFile receives the template's project file,
// or stays empty when nothing was written (cancelled, or missing files, which the
// missing-files window shows). Files whose copies failed are shown in the missing-files window
// after the template was written. True when a template was written.
bool SaveProjectAsTemplate(UnicodeString& projectFile, TFormComponent* owner,
                           TKovProject* project);
// The naming dialogue: folder receives "<templates folder>/<name>.kovtpl", or stays empty when
// the user cancelled. An existing template is overwritten only when the user says so.
void AskTemplateFolder(UnicodeString& folder, TFormComponent* owner, TKovProject* project,
                       UnicodeString& name);
// Copies files (the unique files of the collection) flat into folder under the names of the
// duplicate mapping, keeping each picture's rotation, and the resources folder as
// "<name><its extension>". Returns the files whose copies failed.
std::vector<UnicodeString> CopyTemplateFiles(TKovProject* project, const UnicodeString& folder,
                                             const UnicodeString& name,
                                             TKovDuplicateHelper* duplicates,
                                             std::vector<UnicodeString> files);
// Writes the project as a template into projectFile: "IsTemplate" "1" in the file (the open
// project keeps its own value), references renamed by the duplicate mapping when duplicates
// is given. False when the file could not be written.
bool SaveTemplateProject(TKovProject* project, const UnicodeString& projectFile,
                         TKovDuplicateHelper* duplicates);

}  // namespace kov
