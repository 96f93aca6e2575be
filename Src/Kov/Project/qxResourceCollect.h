// qxResourceCollect - keeping the media references of slides and a project's resources folder
// consistent when style slides move into a project, a project is opened or renamed.
//
// A style's slides refer to files beside the style; once inserted into a project those files
// are copied into the project's resources folder and the references pointed there. When a
// project is opened, files of its resources folder nothing refers to any more are removed;
// when it is saved under a new name the folder goes with it. Placeholders (an "ImageIndex" of
// 0 or more), "Reference Image" objects and files marked "NotStoreImageFile" are never copied
// or rewritten. Main thread.
#pragma once
#include "SysObj.h"
#include <functional>
#include <vector>

namespace kov {

class THashFileList;
class TIniFile;
class TIniList;
class TIniObject;
class TKOVEffectManager;
class TStringList;
class TVirtFileSystem;

// What a walk of this module does with each reference: the object, the reference (in and
// out) and changed (set to have the new text written back).
using TResourceRefEvent =
    std::function<void(TIniObject* object, UnicodeString& reference, bool& changed)>;

// The state of a collection: a base folder and its file system, the files already handled.
class TResourceHelper : public TRefObject {
public:
    void Dispose() override;

    // Base always ends with a separator; setting it picks the file system registered for the
    // folder (or none).
    void SetBase(const UnicodeString& base);
    void SetVfs(TVirtFileSystem* vfs);
    const UnicodeString& GetBase() const { return Base; }
    TVirtFileSystem* GetVfs() const { return Vfs.Get(); }
    // Files already handled (made on first use).
    THashFileList* GetUsed();

    UnicodeString StyleDir;  // the folder below "%store%" media are copied into

private:
    UnicodeString Base;
    TRef<TVirtFileSystem> Vfs;
    TRef<THashFileList> Used;
};

// Every file reference below node (clip files through tracks), handed to event.
void ScanFileRefs(TIniList* node, TIniList* tracks, const TResourceRefEvent& event);
// References that are missing where they point are resolved through the file system of
// folder (the first resource root when folder is empty); plain relative names become the
// resolved path when a file lies there. False for a nil node.
bool NormalizeResourceRefs(TIniList* node, TIniList* tracks, const UnicodeString& folder);
// The references become base (a separator added when missing) and their file names.
void RebaseStyleRefs(TIniList* node, TIniList* tracks, const UnicodeString& base);
// References below base become "%store%\" and the rest.
void UnbaseStoreRefs(TIniList* node, TIniList* tracks, const UnicodeString& base);
// Copies each referenced file once into target as "%store%\<styleDir>\<file name>" unless
// it already resolves there. The references keep their text (RebaseStyleRefs changes them).
// A file that cannot be opened is not copied. helper may be nil (a new one is used).
void CopyStyleMedia(TIniList* node, TIniList* tracks, TVirtFileSystem* target,
                    const UnicodeString& styleDir, TResourceHelper* helper = nullptr);
// Deletes the files of the resources folder that nothing of the project refers to (every
// section is looked at: slides, transitions, "Main" and the soundtrack). Files ending in
// ".ini", ".kov", ".xml" or ".kovtheme" stay; emptied folders and an empty resources folder
// go.
void PruneUnusedResources(TIniFile* project, const UnicodeString& folder);
// Carries "<old>.resources" to "<new>.resources" when the new one does not exist; the old
// folder is deleted when the old project file is gone. True.
bool CarryResourceFolder(const UnicodeString& oldProject, const UnicodeString& newProject);
// Appends the full path of every file below folder (all depths) whose extension is ext.
void FindFilesByExt(const UnicodeString& folder, std::vector<UnicodeString>& list,
                    const UnicodeString& ext);
// Drops the catalogue's entries no slide uses: unchecked ones, and with prune those unchecked
// ones the program's or the user's transition store holds too (they come back from there);
// a checked entry or one only the project holds stays. Then the folders of the catalogue's
// resources ("<base>/Transitions/<name>") whose entry is gone are deleted. The number of
// entries dropped.
int32_t PruneProjectTransitions(TKOVEffectManager* catalogue, bool prune);
// The project file name with ".resources" in place of its extension.
UnicodeString ResourcesFolderOf(const UnicodeString& projectFile);

}  // namespace kov
