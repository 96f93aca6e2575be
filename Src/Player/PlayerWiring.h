// PlayerWiring - the player program's seams: what each library it links asks of it, installed
// in one place, in the order written there.
#pragma once

namespace kov {

// Installs every seam the player uses; its main calls it first, before the modules start.
void InstallPlayerSeams();
// Takes them out again (the program's end; tests that installed them).
void RemovePlayerSeams();

}  // namespace kov
