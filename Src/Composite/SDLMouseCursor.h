// SDLMouseCursor - mouse cursors by id over SDL2: the system cursors, cursors loaded from
// cursor files or compiled-in data, and cursors made from images.
//
// Ids: -1 hides the cursor; 0 the arrow (also every id not listed); 1 size west-east, 2 size
// north-south, 3 text beam, 4 hand, 5 cross, 6 size north-east-south-west, 7 size
// north-west-south-east, 8 size all, 9 wait; 1000 + n the n-th loaded cursor. Loaded ids stay
// valid for the life of the process. Where the video driver has no cursors (the offscreen
// driver) a loaded cursor keeps its id and shows as the arrow. Main thread only.
#pragma once
#include "SysDefs.h"
#include "qyTypes.h"
#include <cstdint>

struct SDL_Cursor;

namespace kov {

class TImage;

constexpr int32_t kFirstLoadedCursor = 1000;

// The SDL cursor of an id: nil for -1, the arrow for unknown ids; nil also where the driver
// makes no cursors.
SDL_Cursor* CursorHandleOf(int32_t id);
// Makes the id's cursor current (-1 hides it); true when it is (or already was) current.
bool SetCursorById(int32_t id);
// Sets the current cursor again, so a window under the mouse shows a changed cursor.
void RefreshCursor();
// The drawing back end's LoadCursor: a cursor file, or "@name" for the cursor file compiled into the
// program as the resource name; each name is read once. 0 when it cannot be read (a failed
// name is tried again next time).
int32_t LoadCursorByName(const UnicodeString& name);
// The drawing back end's CursorFromImage: a new cursor from level 0 of image; 0 on failure.
int32_t CursorFromImage(TImage* image, TPoint hotSpot);
// How many cursors were loaded or made.
int32_t LoadedCursorCount();
// Frees every cursor (module end).
void FreeCursors();

void InitMouseCursorModule();
void FinishMouseCursorModule();

}  // namespace kov
