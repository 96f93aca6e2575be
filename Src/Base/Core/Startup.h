// Startup - the explicit, ordered start-up and finalisation of the modules.
//
// No module does work in static constructors. Each library lists its modules' steps in one
// table, in dependency order; a program's main runs the tables it links, in order, and
// finishes them in reverse at exit. Main thread only.
#pragma once
#include <span>

namespace kov {

struct TModuleStep {
    const char* Name;
    void (*Init)();   // may be null
    void (*Final)();  // may be null; runs in reverse order at FinishModules
};

// The base library's steps.
std::span<const TModuleStep> BaseModuleSteps();

// Runs the Init of every step in order and remembers the steps for FinishModules.
void StartModules(std::span<const TModuleStep> steps);
// Runs the Final of every started step, the last started first.
void FinishModules();

}  // namespace kov
