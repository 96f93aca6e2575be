// StudioWiring - fills the main window's hooks with the dialogs of the libraries above it.
#pragma once

namespace kov {

// Sets the program-wide hooks; main windows made afterwards get their dialogs from them.
void InstallStudioWiring();
// Empties the hooks again (tests that installed them).
void RemoveStudioWiring();

}  // namespace kov
