// qyScreen - the desktop as the program sees it: monitors and their bounds and work areas, the
// primary screen's size, refresh rate, colour depth and pixels per inch, the monitor holding
// most of a rectangle, the mouse position, and keeping the display awake.
//
// Displays come from SDL2's video subsystem (started on first use) through the replaceable
// table DisplayAPI, so tests can stand in their own desktop. One TScreen serves the process,
// made on first use; it belongs to the main thread and takes no locks. Monitors live until the
// next EnumerateMonitors; callers borrow them.
#pragma once
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

// The inverted empty rectangle: uniting it with any rectangle gives that rectangle.
constexpr TRect kInvertedEmptyRect = {2147483647, 2147483647, -2147483647 - 1,
                                      -2147483647 - 1};

// One display as the platform describes it.
struct TDisplayInfo {
    TRect Bounds;
    TRect WorkArea;
    int32_t RefreshRate = 0;   // Hz; 0 when unknown
    int32_t BitsPerPixel = 0;  // 0 when unknown
    float DpiX = 0, DpiY = 0;  // 0 when unknown
};

// Where displays come from. Every function answers false (or 0) when it cannot tell.
struct TDisplayAPI {
    int32_t (*Count)();
    bool (*Info)(int32_t index, TDisplayInfo& info);
    bool (*CursorPos)(TPoint& pos);
    // Lets the display sleep (true) or keeps it awake (false); false when refused.
    bool (*AllowScreenSaver)(bool allow);
};
// SDL2's displays until a test puts another table in.
extern TDisplayAPI DisplayAPI;
extern const TDisplayAPI kSDLDisplayAPI;

// The lock class of the base library is also called TMonitor: this one lives in the module's
// namespace (qyScreen::TMonitor).
namespace qyScreen {
class TMonitor : public TRefObject {
public:
    TMonitor(uintptr_t handle, int32_t index) : Handle(handle), Index(index) {}
    uintptr_t Handle = 0;  // the display's number
    int32_t Index = 0;     // its position in the screen's list

    // The monitor's full rectangle; the zero rectangle when it cannot be read, the inverted
    // empty rectangle for nil.
    static TRect GetBoundsRect(const TMonitor* monitor);
    // Its work area; the zero rectangle when it cannot be read (or for nil).
    static TRect GetWorkArea(const TMonitor* monitor);
};
}  // namespace qyScreen

class TScreen : public TRefObject {
public:
    TScreen();  // enumerates the monitors
    void Dispose() override;

    // Refills the monitor list; earlier monitor objects are freed. Other bounds or work areas
    // than before (not on the first reading) go to the platform seam's DisplaysChanged.
    void EnumerateMonitors();
    int32_t GetMonitorCount() const { return int32_t(FMonitors.size()); }
    qyScreen::TMonitor* GetMonitor(int32_t index) const;  // nil outside the list
    TSize GetSize();  // the primary display's size
    int32_t GetRefreshRate();  // unclamped; 0 when unknown
    bool GetWorkAreaRect(TRect& r);
    // The monitor holding the largest part of r (the first of equal ones); nil when none.
    qyScreen::TMonitor* MonitorOfRect(const TRect& r);
    // Its index; -1 for an empty rectangle or when no monitor meets it.
    int32_t MonitorIndexOfRect(const TRect& r);
    // Read once and kept; 96 when the platform does not tell.
    TPoint GetPixelsPerInch();
    int32_t GetBitsPerPixel();  // 32 when the platform does not tell
    TPoint GetCursorPos();
    // Keeps the display awake (or lets it sleep); a refused change keeps the old state.
    void SetKeepAwake(bool on);
    bool KeepAwake() const { return FKeepAwake; }
    double GetScale() { return 1.0; }

private:
    bool FKeepAwake = false;
    std::vector<qyScreen::TMonitor*> FMonitors;  // owned
    std::vector<TDisplayInfo> FKnown;  // bounds and work areas of the last enumeration
    bool FEnumerated = false;
    TPoint FPixelsPerInch;
};

// The process's screen, made on the first call. Main thread.
TScreen* GetScreen();

// Shifts r, keeping its size, into the work area of the monitor at index (the primary work
// area for an index outside the list): left when it sticks out on the right, right when it
// sticks out on the left, then up and down likewise, so the left and top edges win for a
// rectangle larger than the work area. With refresh the monitors are enumerated again first.
// True when r moved.
bool FitRectToWorkArea(int32_t monitorIndex, TRect& r, bool refresh = false);
// The monitor whose work area holds the largest part of r (the first of equal ones); 0 when no
// work area meets it. With refresh the monitors are enumerated again first.
int32_t WorkAreaMonitorOfRect(const TRect& r, bool refresh = false);
// The monitor whose work area holds the point (left and top inclusive); 0 when none does.
int32_t MonitorOfPoint(TPoint p);

// Module end: frees the screen.
void FinishScreenModule();

class TSysBitmap;
// A copy of the screen's pixels in r (desktop coordinates, clipped to the screen) as a 24-bit
// (R8G8B8) bitmap of the caller's; nil when there is no X server to read (Wayland without
// XWayland, no display) or r misses the screen. Main thread.
TRef<TSysBitmap> CaptureScreenRect(const TRect& r);

}  // namespace kov
