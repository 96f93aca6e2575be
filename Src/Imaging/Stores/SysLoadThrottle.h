// SysLoadThrottle - the process-wide progress handler of image work, its throttle modes, and
// small helpers of the object grids.
//
// Decoding, converting and uploading pictures can disturb playback. Bitmaps built for display
// and textures take DefLoadCallback() as their OnProgress; it is called once per row and
// behaves as the current throttle mode says: run freely, yield the processor now and then,
// sleep now and then (while the process runs at raised priority), or stop every such work at
// its next row. Holders of the handler follow a later change of mode. The handler runs on any
// thread without a lock; SetLoadThrottle is called by the show engine (any thread, one at a
// time). The grid helpers are pure functions.
#pragma once
#include "Dev3DMath.h"
#include "SysDefs.h"
#include "qxBitmap.h"
#include "qxByteString.h"
#include <cstdint>
#include <vector>

namespace kov {

// The four behaviours of the shared handler, one per throttle mode (0 .. 3).
class TDefCallBack {
public:
    static bool AlwaysGoOn(float progress);  // mode 0: true
    // Mode 1: when 6 ms have passed since the last pause, yields the processor; true.
    static bool YieldGoOn(float progress);
    // Mode 2: when 6 ms have passed since the last pause, sleeps 1 ms; true.
    static bool SleepGoOn(float progress);
    static bool AlwaysStop(float progress);  // mode 3: false
};

// The shared handler: calls the handler of the mode current at each call. Lives for the run.
const TBitmapProgress& DefLoadCallback();
// Switches the handler to the mode (0 .. 3; another value is an assertion failure). Entering
// mode 2 raises the scheduling priority of the process's threads, leaving it restores it.
void SetLoadThrottle(int32_t mode);
int32_t LoadThrottleMode();

// The grid parameters of an object grid (the fields the helpers below touch).
struct TGridParams {
    uint8_t Kind = 0;
    int32_t A = 0, B = 0, Count = 0;
    std::vector<int32_t> Items;
    int32_t D = 0;
    double Value = 0;
};

// params.Items := Count entries: the comma-separated integers of text in order (an invalid one
// is 0), the last given value repeated to the end; 100 in every entry for an empty text.
void ParseGridItems(const TByteString& text, TGridParams& params);
bool SameIntArrays(const std::vector<int32_t>& a, const std::vector<int32_t>& b);
// Every field equal (Value numerically: a NaN is never equal).
bool SameGridParams(const TGridParams& a, const TGridParams& b);

// Cell (column, row) of a width x height area cut into columns x rows, computed in double.
TRectF GridCellRect(int32_t width, int32_t height, int32_t columns, int32_t rows,
                        int32_t column, int32_t row);

}  // namespace kov
