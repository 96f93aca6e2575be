// EngineRealParts - the show engine's real pieces: the scene's slide loader, its root item and
// the show overlay behind the engine's narrow faces, and the start-up step that puts them into
// EngineParts (and points the viewport's mask hook at the scene drawer's mask pass).
//
// Tests that bring their own stand-ins simply overwrite EngineParts after start-up (and put
// back what they found). Main thread only.
#pragma once
#include "qxKovEngineParts.h"

namespace kov {

// The parts table filled with the real pieces.
TEngineParts RealEngineParts();

// Start-up: EngineParts gets RealEngineParts() and DrawMaskedHook the scene drawer's pass.
// Finish: both go back to empty (the unmasked default for the hook).
void InitEngineRealPartsModule();
void FinishEngineRealPartsModule();

}  // namespace kov
