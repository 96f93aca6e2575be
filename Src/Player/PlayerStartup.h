// PlayerStartup - the start-up steps of the player's own modules, in order.
#pragma once
#include "Startup.h"
#include <span>

namespace kov {

// The language locale and names, the embedded language table, the screen-saver object and
// its instance lock.
std::span<const TModuleStep> PlayerModuleSteps();

}  // namespace kov
