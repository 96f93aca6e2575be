// KovProjectMacros - the folders behind the path macros of a project, and the program data.
//
// Registers the folders that "%styles%", "%effects%" and "%store%" stand for, and the virtual
// resource roots, when a project becomes current or changes its file name, or for a bare
// project document. TProgReal answers the program folders and texts that code shared with the
// player asks for. Main thread.
#pragma once
#include "SysObj.h"
#include <functional>

namespace kov {

class TIniFile;
class TKovProject;

void SetupProjectPathMacros(TKovProject* project);
// fileName may be empty.
void SetupIniPathMacros(TIniFile* ini, const UnicodeString& fileName);

// The program-data object: folders and texts for code shared with the player. The default
// answers those of a program without the editor's program object: its own folder, "All/Buttons"
// in it, version "12.0", build "0", no user folders.
class TProgDummy : public TRefObject {
public:
    virtual UnicodeString GetButtonsFolder();
    virtual UnicodeString GetVersionText() { return u"12.0"; }
    virtual UnicodeString GetBuildText() { return u"0"; }
    virtual void SetupPathMacros(TIniFile*) {}
    virtual UnicodeString GetSavedProjectFolder() { return {}; }
    virtual UnicodeString GetUserDataFolder() { return {}; }
    // Without a trailing separator.
    virtual UnicodeString GetProgramFolder();
};

class TProgReal : public TProgDummy {
public:
    UnicodeString GetButtonsFolder() override;
    UnicodeString GetVersionText() override;
    UnicodeString GetBuildText() override;
    void SetupPathMacros(TIniFile* ini) override;
    UnicodeString GetSavedProjectFolder() override;
    UnicodeString GetUserDataFolder() override;
    UnicodeString GetProgramFolder() override;
};

// Made on first use: a TProgReal over the program object once the project library's start-up
// step ran (UseProgramObjectForProgData: both programs), a TProgDummy before (tests that start
// no project modules).
TProgDummy* GetProgData();
void UseProgramObjectForProgData();
void FreeProgData();

}  // namespace kov
