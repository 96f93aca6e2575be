// qxKovUserEffects - the user's catalogue of transitions and its per-entry source files.
//
// A user catalogue ("effectuser.ini", or a store opened the same way) keeps each entry's
// variant sections in a source file of its own, <base>/<name>/<name>.effsrc with the entry name
// case-folded, so that an entry and its pictures travel as one folder. The source is loaded or
// made on the first variant access and written by Save. Upward calls (the project opener, the
// new custom-transition project and the resource routines) go through the transitions seam,
// whose defaults work on plain files.
// One thread at a time, like every catalogue.
#pragma once
#include "qxKovEffects.h"
#include <functional>

namespace kov {

class TIniFile;

// A new source file's "Main" section for a transition of timeMs, through the transitions seam
// (TransitionsSeam.h): the settings of a new custom-transition project; false when the seam
// has nothing to put there (the section stays as it is).
bool FillNewEffectSourceMain(TIniSection* main, int32_t timeMs);

class TKOVUserEffectManager : public TKOVEffectManager {
public:
    // Takes over data; the base folder is folder, or else that of GetUserEffectsFileName.
    TKOVUserEffectManager(TEffectManagerData* data, const UnicodeString& folder);
    TEffectProp* CreateEffectProp(TIniObject* obj) override;
};

class TUserEffectProp : public TEffectProp {
public:
    using TEffectProp::TEffectProp;

    UnicodeString SourceFileName;
    TIniFile* Source = nullptr;  // owned

    void Dispose() override;
    TIniSection* GetEffectObject(int32_t index, bool create) override;
    TIniSection* GetEffectObjectByName(const UnicodeString& id, bool create) override;
    int32_t GetTime() override;
    // Writes the source file when it was loaded; raises EFileWriteError when that fails.
    void Save() override;
    void SetNameAndKind(const UnicodeString& name, const UnicodeString& kind) override;

    // <base>/<name>/<name>.effsrc; characters no file name may hold become "_".
    UnicodeString GetSourceFileName();

private:
    void LoadSource();
};

// Removes the resource folders under catalogue's base folder that belong to no entry of it
// (transitions the user removed). A folder counts as a transition's only when it holds the
// source file named after it ("<name>/<name>.effsrc"); links and everything else are left as
// they are. The number of folders removed.
int32_t CleanUserTransitionResources(TKOVEffectManager& catalogue);

}  // namespace kov
