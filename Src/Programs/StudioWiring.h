// StudioWiring - installs the libraries' seams the authoring program uses, the main window's
// among them (the dialogs of the libraries above it).
#pragma once

namespace kov {

// Installs every seam of the libraries the studio uses, in the order written there; its main
// calls it first, before the modules start.
void InstallStudioSeams();
// Takes them out again (tests that installed them).
void RemoveStudioSeams();

}  // namespace kov
