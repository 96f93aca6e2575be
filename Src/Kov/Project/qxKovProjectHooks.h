// qxKovProjectHooks - joins the transition catalogue to the file access library.
//
// The catalogue lies below file access and reaches it only through its seam
// (TransitionsSeam.h); this library sees both, so the programs install its functions there:
// effect paths expand the path macros (store macros through the resource roots, then the
// system's macros), an entry's resource folder is brought in through the virtual resource
// folders (links inside the target tree, copies from outside), ".effsrc" sources are read
// through the default file accessor, a saved user transition gathers the files its slides name
// beside its source and a new source starts as a new custom-transition project. Glyph styles
// of animated texts that are not built in are looked up in the "TextAnimation" preset store.
// Main thread, but for the glyph-style look-up, which runs on whatever thread builds a text
// (it opens a store of its own each time).
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qxIni.h"  // TRef<TIniFile> by value: its destructor needs the type
#include <cstdint>

namespace kov {

class TEffectProp;

// The JSON text of the glyph-style preset named name; false when the store has none or its
// files cannot be read.
bool ReadGlyphStylePreset(const UnicodeString& name, UnicodeString& json);

// The transitions seam's members (TTransitionsSeam) as the programs install them.
// The path with its macros expanded; empty when a store macro leads out of the resource roots.
UnicodeString ExpandEffectPathMacros(const UnicodeString& path);
// Brings the folder source into target through the virtual resource folders; nothing when
// either names nothing or source is no folder.
void ImportEffectFolder(const UnicodeString& source, const UnicodeString& target);
// The ".effsrc" file read through the default file accessor (the file as it stands before
// file access starts); empty when it cannot be read.
TRef<TIniFile> OpenEffectSource(const UnicodeString& fileName);
// Gathers the files entry's slides name into its folder under baseFolder, wherever they lie.
void PrepareEffectResources(TEffectProp* entry, const UnicodeString& baseFolder);
// "Main" of a new source: the settings and header of a new custom-transition project of
// timeMs.
void NewEffectSourceMain(TIniSection* main, int32_t timeMs);

}  // namespace kov
