// qxKovShowViewer - where the player's window goes: the monitor it plays on and the placement
// a show's window request gets.
//
// The show panel itself (the engine's view) plugs in through TPlayerViewer (MainUnit); this
// module holds what needs no engine. Monitors come from the screen module, so tests stand in a
// desktop of their own. Main thread.
#pragma once
#include "qyTypes.h"
#include <cstdint>
#include <optional>

namespace kov {

// The window a placement moves.
class TPlaceTarget {
public:
    virtual ~TPlaceTarget() = default;
    virtual TRect GetBounds() = 0;  // outer rectangle, screen coordinates
    virtual void SetBounds(const TRect& r) = 0;
    virtual bool IsFullScreen() = 0;
    virtual void SetFullScreen(bool on) = 0;
    virtual void SetBorder(bool on) = 0;
    // The outer size less the client size (what the border adds).
    virtual TSize BorderExtra() = 0;
};

// The rectangle all monitors cover; a fallback when there are none.
TRect DesktopRect();
// The system's primary monitor (the screen module lists it first).
bool IsPrimaryMonitor(int32_t index);
// The "display" switch (counted from 1) when it names a monitor; otherwise the primary one,
// searched from the last monitor down (monitor 0 when no other is primary).
int32_t ChosenMonitor(std::optional<int32_t> display);
// The area a window is placed in: the desktop or the chosen monitor's bounds.
TRect PlacementArea(bool wholeDesktop, std::optional<int32_t> display);

// Mode 0 full screen, 1 a window with a border, 2 a window without.
enum : int32_t { kPlaceFullScreen = 0, kPlaceBordered = 1, kPlaceBorderless = 2 };
// Sizes and centres the window for a show's request of width x height in mode: scaled down
// (keeping its shape) when it does not fit the area; full screen on the area for mode 0.
void PlaceWindow(TPlaceTarget& target, int32_t width, int32_t height, int32_t mode,
                 const TRect& area);
// The rectangle PlaceWindow gives, without moving anything (borderExtra for mode 1).
TRect PlacementRect(int32_t width, int32_t height, int32_t mode, const TRect& area,
                    TSize borderExtra);

}  // namespace kov
