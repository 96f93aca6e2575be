// qxKovProjectHooks - joins the transition catalogue to the file access library.
//
// The catalogue lies below file access and reaches it only through its hooks; this library
// sees both, so its start-up fills them: effect paths expand the path macros (store macros
// through the resource roots, then the system's macros), an entry's resource folder is brought
// in through the virtual resource folders (links inside the target tree, copies from outside),
// and ".effsrc" sources are read through the default file accessor. The finishing step puts
// the hooks back as they were. Main thread only, at start-up and at the end.
#pragma once

namespace kov {

void InitProjectHooksModule();
void FinishProjectHooksModule();

}  // namespace kov
