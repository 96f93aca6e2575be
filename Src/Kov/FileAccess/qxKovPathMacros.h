// qxKovPathMacros - the macros of file names: store macros and the project's folder macros.
//
// "%store%", "%styles%" and "%effects%" at the start of a name lead into the resource folders
// (qxVirtFileResSys); any other "%name%" is looked up in the process-wide table of
// (macro, folder, fallback) entries that the current project sets up. The system macros
// (%APPDATA% and the others) are expanded once, when a folder enters a table.
//
// Threads: the table is guarded by one system lock, held by every expansion, replacement and
// copy; the resource chain is replaced inside the same lock. Any thread may expand.
#pragma once
#include "SysDefs.h"
#include <cstdint>
#include <vector>

namespace kov {

struct TResolvedFile;

struct TPathModifierItem {
    UnicodeString Env;   // the macro with its percent signs, lower case
    UnicodeString Path;  // absolute folder, native separators, no trailing separator
    bool Def = false;    // the fallback of its macro
};

struct TPathModifiersList {
    std::vector<TPathModifierItem> Items;  // in order
    int32_t Count() const { return int32_t(Items.size()); }
};

// The name with its macros expanded (see the module comment). A store-macro name that leaves
// the resource roots expands to an empty name.
UnicodeString ExpandPathMacros(const UnicodeString& name);
// The same; file (not null) gets what a store name's resolution knew of the file it found
// (nothing for other names; its OsPath has no qualifier).
UnicodeString ExpandPathMacros(const UnicodeString& name, TResolvedFile* file);
bool FileExistsExpanded(const UnicodeString& name);
void SetPathModifiers(const TPathModifiersList& list);
void GetPathModifiers(TPathModifiersList& list);
// Appends a normalised entry; its index.
int32_t AddPathModifier(TPathModifiersList& list, const UnicodeString& env,
                        const UnicodeString& path, bool def);
// Inserts at 0..Count; false (nothing changed) for another index.
bool InsertPathModifier(TPathModifiersList& list, int32_t index, const UnicodeString& env,
                        const UnicodeString& path, bool def);
void ClearPathModifiers(TPathModifiersList& list);

// The table lock, for the resource chain's replacement. Re-entrant for its owner.
void EnterPathMacroLock();
void LeavePathMacroLock();
class TPathMacroLockScope {
public:
    TPathMacroLockScope() { EnterPathMacroLock(); }
    ~TPathMacroLockScope() { LeavePathMacroLock(); }
    TPathMacroLockScope(const TPathMacroLockScope&) = delete;
    TPathMacroLockScope& operator=(const TPathMacroLockScope&) = delete;
};

// Start-up: the lock, and the defaults (styles and effects below the program folder, then in
// the user's data folder as fallbacks).
void InitPathMacrosTable();
void FinishPathMacrosTable();

}  // namespace kov
