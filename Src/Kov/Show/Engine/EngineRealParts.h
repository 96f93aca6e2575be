// EngineRealParts - the show engine's real pieces: the scene's slide loader, its root item and
// the show overlay behind the engine's narrow faces, the scene drawer's mask pass for viewport
// objects, and the start-up step that puts them into EngineParts.
//
// Tests that bring their own stand-ins simply overwrite EngineParts after start-up (and put
// back what they found). Main thread only.
#pragma once
#include "qxKovEngineParts.h"

namespace kov {

// The parts table filled with the real pieces.
TEngineParts RealEngineParts();

// Start-up: EngineParts gets RealEngineParts(). Finish: it goes back to empty.
void InitEngineRealPartsModule();
void FinishEngineRealPartsModule();

}  // namespace kov
