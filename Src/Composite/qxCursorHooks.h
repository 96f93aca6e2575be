// qxCursorHooks - how portable code asks for mouse cursors it loads at run time.
//
// A cursor is named by an integer id (small ids are the standard cursors, 1000 and up loaded
// ones). The window layer puts its loaders into these hooks at start-up; until then they load
// nothing (id 0, the arrow). Main thread only.
#pragma once
#include "SysDefs.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TImage;

// A cursor file, or "@name" for a cursor compiled into the program: its id, 0 when it cannot
// be loaded.
using TLoadCursorHook = int32_t (*)(const UnicodeString& name);
// A cursor made from level 0 of image (borrowed) with the hot spot: its id, 0 on failure.
using TCursorFromImageHook = int32_t (*)(TImage* image, TPoint hotSpot);

extern TLoadCursorHook LoadCursorHook;
extern TCursorFromImageHook CursorFromImageHook;

}  // namespace kov
