// ShowStartup - the start-up and finishing steps of the show library.
#include "ShowStartup.h"

namespace kov {

// In dependency order: a step may use the modules above it. Empty until a module needs one.
std::span<const TModuleStep> ShowModuleSteps() { return {}; }

}  // namespace kov
