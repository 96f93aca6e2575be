// KovProjectMacros - the folders behind the path macros of a project, and the program data.
#include "KovProjectMacros.h"
#include "KovDocShowKeys.h"
#include "KovProject.h"
#include "ProgramTypes.h"
#include "qxIni.h"
#include "qxKovPathMacros.h"
#include "qxVirtFileResSys.h"
#include "qyFileUtils.h"

namespace kov {

namespace {

// The trailing separator lets callers append a sub-folder name directly, as in store + "Slide
// Styles/Mirror/".
UnicodeString Folder(const UnicodeString& path) { return IncludeTrailingBackslash(path); }

void AddExtraStyleFolders(TPathModifiersList& list, TKovProgram* program)
{
    // Both setups below call this. A folder that does not exist at that moment is left out, and it
    // is looked for again only at the next setup.
    for (const UnicodeString& f : program->ExtraStyleFolders)
        if (DirectoryExists(f))
            AddPathModifier(list, u"%styles%", Folder(f), false);
}

}  // namespace

// Builds the whole modifier list locally, hands it over in one call, then sets the resource roots.
// The user's transitions folder must not be empty, because it is registered as it stands.
void SetupProjectPathMacros(TKovProject* project)
{
    TKovProgram* program = GetKovProgram();
    const UnicodeString store = Folder(program->GetStylesAndEffectsFolder());
    const UnicodeString userTransitions = program->GetUserTransitionsFolder();
    KOV_ASSERT(!userTransitions.empty());
    const UnicodeString resources = Folder(project->GetResourcesFolder());
    TPathModifiersList list;
    AddPathModifier(list, u"%styles%", program->GetBuiltinSlideStylesFolder(), false);
    AddPathModifier(list, u"%styles%", program->GetUserSlideStylesFolder(), true);
    AddPathModifier(list, u"%styles%", store + u"Slide Styles/Mirror/", false);
    AddPathModifier(list, u"%styles%", resources + u"Slide Styles/", false);
    AddExtraStyleFolders(list, program);
    AddPathModifier(list, u"%effects%", program->GetBuiltinTransitionsFolder(), false);
    AddPathModifier(list, u"%effects%", userTransitions, true);
    AddPathModifier(list, u"%effects%", resources + u"Transitions/", false);
    AddPathModifier(list, u"%store%", store, true);
    AddPathModifier(list, u"%store%", resources, false);
    SetPathModifiers(list);
    // Roots are joined with "|" and carry no trailing separator, so the one Folder added is taken
    // off again. The project's resources come first, then the store, then the built-in styles.
    SetResourceRoots(ExcludeTrailingBackslash(resources) + u"|" + ExcludeTrailingBackslash(store) +
                         u"|" + ExcludeTrailingBackslash(program->BuiltinStylesFolder),
                     1);
    // "%effects%" leads through the resource roots: the folder is made once they are set.
    ForceDirectories(ExpandPathMacros(u"%effects%"));
}

// Does the same for a bare document, without a TKovProject: the user's folders come from its
// "Main" section, or lie below the user configuration folder when the keys are absent. Unlike the
// project setup it creates no folder.
void SetupIniPathMacros(TIniFile* ini, const UnicodeString& fileName)
{
    TKovProgram* program = GetKovProgram();
    const UnicodeString store = Folder(program->GetStylesAndEffectsFolder());
    const UnicodeString user = Folder(program->UserConfigFolder);
    TPathModifiersList list;
    AddPathModifier(list, u"%styles%", program->GetBuiltinSlideStylesFolder(), false);
    AddPathModifier(list, u"%styles%",
                    ini->ReadString(u"Main", u"SlideStylesFolder", user + u"Slide Styles"), true);
    AddExtraStyleFolders(list, program);
    AddPathModifier(list, u"%effects%", program->GetBuiltinTransitionsFolder(), false);
    AddPathModifier(list, u"%effects%",
                    ini->ReadString(u"Main", u"EffectsFolder", user + u"Transitions"), true);
    AddPathModifier(list, u"%store%", store, true);
    // The document's own key wins. Without it the folder is derived from the file name:
    // "D:/Shows/trip.abc" gives "D:/Shows/trip.resources". With neither, overlap stays empty and
    // no resources folder is registered.
    UnicodeString overlap = ReadDoc(ini, DocKey::OverlapResourcePath);
    if (overlap.empty() && !fileName.empty())
        overlap = ChangeFileExt(fileName, u".resources");
    if (!overlap.empty()) {
        const UnicodeString o = Folder(overlap);
        AddPathModifier(list, u"%styles%", o + u"Slide Styles/", true);
        AddPathModifier(list, u"%styles%", o + u"Slide Styles/", false);
        AddPathModifier(list, u"%effects%", o + u"Transitions/", false);
        AddPathModifier(list, u"%store%", o, false);
    }
    SetPathModifiers(list);
    // The separator is added together with the overlap folder, so without one the text starts with
    // the store and holds no empty first entry.
    UnicodeString roots;
    if (!overlap.empty())
        roots = ExcludeTrailingBackslash(overlap) + u"|";
    roots += ExcludeTrailingBackslash(store) + u"|" +
             ExcludeTrailingBackslash(program->BuiltinStylesFolder);
    SetResourceRoots(roots, 0);
}

UnicodeString TProgReal::GetButtonsFolder() { return GetKovProgram()->ButtonsFolder; }
UnicodeString TProgReal::GetVersionText() { return GetKovProgram()->GetVersionText(false); }
UnicodeString TProgReal::GetBuildText() { return GetKovProgram()->BuildText; }
// No file name is known here, so a resources folder is registered only if the document names one
// itself.
void TProgReal::SetupPathMacros(TIniFile* ini) { SetupIniPathMacros(ini, u""); }
UnicodeString TProgReal::GetSavedProjectFolder() { return GetKovProgram()->SavedProjectFolder; }
UnicodeString TProgReal::GetUserDataFolder() { return GetKovProgram()->UserConfigFolder; }
UnicodeString TProgReal::GetProgramFolder() { return GetKovProgram()->ProgramFolder; }

// GetProgramFolder has no trailing separator, so the slash here is the only one. The call is
// virtual: a derived class that overrides only the program folder moves the buttons folder too.
UnicodeString TProgDummy::GetButtonsFolder() { return GetProgramFolder() + u"/All/Buttons"; }
UnicodeString TProgDummy::GetProgramFolder() { return ExcludeTrailingBackslash(AppPath); }

namespace {
// The single shared object. GetProgData makes it and FreeProgData releases it; callers borrow the
// pointer and must not keep it past that. There is no locking.
TProgDummy* GProgData = nullptr;
bool GProgDataOfProgram = false;
}  // namespace

// Sets only the flag. An object that already exists keeps its type, so this must run before the
// first GetProgData, or before the next one after FreeProgData.
void UseProgramObjectForProgData() { GProgDataOfProgram = true; }

TProgDummy* GetProgData()
{
    if (!GProgData)
        GProgData = GProgDataOfProgram ? new TProgReal() : new TProgDummy();
    return GProgData;
}

void FreeProgData()
{
    // The global is cleared before the object is released, so nothing can fetch the dying object
    // through GetProgData. A later call makes a new one, and the flag keeps its value.
    TProgDummy* p = GProgData;
    GProgData = nullptr;
    Free(p);
}

}  // namespace kov
