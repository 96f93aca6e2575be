// TransitionsStartup - the start-up and finishing steps of the transition catalogue library.
#include "TransitionsStartup.h"

namespace kov {

// None: the user catalogue is made by plain calls, and what the library asks of the program
// comes through its seam (TransitionsSeam.h). The table stays so that every program starts
// the library in its place.
std::span<const TModuleStep> TransitionsModuleSteps() { return {}; }

}  // namespace kov
