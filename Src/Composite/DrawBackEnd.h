// DrawBackEnd - the GUI core's drawing back end: the table of what the window layer makes for
// the portable forms (their surfaces, form and menu services, mouse cursors) and how a modal
// loop waits for the next message, with its null twin.
//
// The GUI core's start-up step ("SDLDrawBackEnd") puts SDL's table in whole and the null twin
// back at its end. The null twin makes nothing: a form gets no surface, no form services can
// be made (CreateFormServices raises), no menus, no cursor loads (id 0, the arrow), and a modal
// loop sleeps 1 ms a turn. Tests put a whole table in for a scope (TBackEndScope over
// DrawBackEnd(), usually the current one with a member changed). Main thread only.
#pragma once
#include "SysDefs.h"
#include "qxBackEnd.h"
#include "qxColors.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TControlStyles;
class TDrawForm;
class TFormServices;
class TImage;
class TMenuServices;

using TFormServicesAllocator = TFormServices* (*)(uint8_t kind, TColor32 color);

struct TDrawBackEnd {
    const char* Name = "none";
    // Gives form a surface (3D wanted or not): whether it installed one. Empty: none.
    bool (*DrawSurface)(TDrawForm* form, bool want3D) = nullptr;
    // The services of a new form of kind with the form colour. Empty: no form can be made.
    TFormServicesAllocator FormServices = nullptr;
    // The menu services of a form: its window handle and its style set. Empty: no menus.
    TMenuServices* (*MenuServices)(uintptr_t window, TControlStyles* styles) = nullptr;
    // A cursor file, or "@name" for a cursor compiled into the program: its id, 0 when it
    // cannot be loaded. Empty: 0.
    int32_t (*LoadCursor)(const UnicodeString& name) = nullptr;
    // A cursor made from level 0 of image (borrowed) with the hot spot: its id, 0 on failure.
    // Empty: 0.
    int32_t (*CursorFromImage)(TImage* image, TPoint hotSpot) = nullptr;
    // A modal loop's wait for the application's next message or posted call, which it
    // handles. Empty: the loop sleeps 1 ms a turn.
    void (*ModalWait)() = nullptr;
};

// No back end: nothing is made.
extern const TDrawBackEnd kNoDrawBackEnd;
// The table in use (kNoDrawBackEnd until the start-up step puts SDL's in).
TDrawBackEnd& DrawBackEnd();

// The current table's cursors: a cursor file or "@name" (LoadCursor), one made from an image
// (CursorFromImage); 0 where the table has none.
int32_t LoadMouseCursor(const UnicodeString& name);
int32_t MouseCursorFromImage(TImage* image, TPoint hotSpot);

}  // namespace kov
