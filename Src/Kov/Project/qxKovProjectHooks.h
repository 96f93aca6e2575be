// qxKovProjectHooks - joins the transition catalogue to the file access library.
//
// The catalogue lies below file access and reaches it only through its hooks; this library
// sees both, so its start-up fills them: effect paths expand the path macros (store macros
// through the resource roots, then the system's macros), an entry's resource folder is brought
// in through the virtual resource folders (links inside the target tree, copies from outside),
// and ".effsrc" sources are read through the default file accessor. Glyph styles of animated
// texts that are not built in are looked up in the "TextAnimation" preset store. The finishing
// step puts the hooks back as they were. Start-up and end on the main thread; the glyph-style
// look-up runs on whatever thread builds a text (it opens a store of its own each time).
#pragma once
#include "SysDefs.h"

namespace kov {

// The JSON text of the glyph-style preset named name; false when the store has none or its
// files cannot be read.
bool ReadGlyphStylePreset(const UnicodeString& name, UnicodeString& json);

void InitProjectHooksModule();
void FinishProjectHooksModule();

}  // namespace kov
