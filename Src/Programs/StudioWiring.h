// StudioWiring - installs the libraries' seams the authoring program uses and fills the main
// window's hooks with the dialogs of the libraries above it.
#pragma once

namespace kov {

// Installs every seam of the libraries the studio uses, in the order written there; its main
// calls it first, before the modules start.
void InstallStudioSeams();
// Takes them out again (tests that installed them).
void RemoveStudioSeams();
// Sets the program-wide hooks; main windows made afterwards get their dialogs from them.
void InstallStudioWiring();
// Empties the hooks again (tests that installed them).
void RemoveStudioWiring();

}  // namespace kov
