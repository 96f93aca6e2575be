// ProjectStartup - the start-up and finishing steps of the project library.
#include "ProjectStartup.h"

namespace kov {

// In dependency order: a step may use the modules above it. Empty until a module needs one.
std::span<const TModuleStep> ProjectModuleSteps() { return {}; }

}  // namespace kov
