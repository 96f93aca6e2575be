// KovEditorGrid - the object editor's alignment grid: its settings record, their reading and
// writing under ":ObjectEditor:Grid_", and the magnetism that pulls moved objects onto the
// nearest grid line or slide edge.
//
// Not the grid's drawing (the slide view) nor its options dialog. The grid belongs to the
// user's program settings, not to a project. Main thread; stores and objects are borrowed for
// the call.
#pragma once
#include "Dev3DMath.h"
#include "SysObj.h"
#include "qxColors.h"
#include <cstdint>
#include <functional>
#include <span>

namespace kov {

class TKovKeyFrame;
class TKovObject;
class TOptionsStore;

// Field initialisers are what a store without any grid key reads; GridDefaultSettings is what
// the editor starts with when there is no store (yellow lines in place of cyan).
struct TEditorGridSettings {
    float Cell = 50;                 // slide pixels, with SizeInPixels
    TColor32 Color = 0xFF00FFFF;     // ordinary lines (A8R8G8B8)
    TColor32 Color2 = 0xFFFF8040;    // every tenth line
    float OffsetX = 0, OffsetY = 0;  // percent of a cell
    bool Magnetism = true;           // moved objects snap
    bool SizeInPixels = true;        // false: HorCellNumber x VertCellNumber cells on the slide
    int32_t HorCellNumber = 10, VertCellNumber = 10;  // 1..kMaxGridCells
    friend bool operator==(const TEditorGridSettings&, const TEditorGridSettings&) = default;
};

constexpr TEditorGridSettings GridDefaultSettings{50,    0xFFFFFF00, 0xFFFF8040, 0, 0, true,
                                                  true,  10,         10};
// The smallest cell on screen and the snapping distance, view pixels.
constexpr float kMinGridCellPixels = 10;
constexpr float kGridSnapDistance = 10;
// Cell numbers are read within 1..kMaxGridCells (the view draws every line).
constexpr int32_t kMaxGridCells = 1000;
// The key prefix; the object editor may point it elsewhere before it reads.
extern UnicodeString GridKeyPrefix;

// Every field from its key; nil store: GridDefaultSettings. Cell and the offsets are taken as
// read (a text that is no finite number keeps the default); a colour in any colour form keeps
// its alpha, a text that is no colour keeps the key's default; cell numbers are raised to 1.
void ReadGridSettings(TEditorGridSettings& settings, TOptionsStore* store);
// The nine keys in the order of the record; colours as "#RRGGBB" with ",alpha" below 255.
void WriteGridSettings(TOptionsStore* store, const TEditorGridSettings& settings);

// What the snapping measures, in view pixels: the four outline corners (0,0), (w,0), (w,h),
// (0,h) of the first moved object and of its slide, the slide's scale in percent and its
// native size.
struct TGridSnapFrame {
    TPointF Object[4];
    TPointF Slide[4];
    float ScaleX = 100, ScaleY = 100;
    TSizeF SlideSize{0, 0};
};
// The displacement that brings the object onto the nearest grid line (snapToGrid) or slide
// edge (snapToFrame), each direction only within the snapping distance. False, (0, 0), when
// neither direction is within it.
bool GridSnapDisplacement(const TGridSnapFrame& frame, const TEditorGridSettings& settings,
                          bool snapToGrid, bool snapToFrame, float& dx, float& dy);
// A view displacement as the change of an object's "Position": solved in the owner's view
// axes (axisX, axisY: view pixels per owner unit), then in owner units ("Absolute") or in
// 200ths of the owner's native size ("Percent"). (0, 0) for degenerate axes.
TPointF GridPositionMove(float dx, float dy, TPointF axisX, TPointF axisY, uint8_t posMode,
                         TSizeF ownerSize);

// Slide space to the editor's view pixels (the slide view's mapping).
using TSlideToViewFunc = std::function<TPointF(TVec3F)>;
// Snaps objects just moved by the user: the first object's corners decide, every object with
// an owner moves by the same displacement through its key frame (entry i of keyFrames, nil:
// that object stays). objects must not be empty, its first entry not nil, keyFrames as long
// (assertions). False when the first object is on no slide or nothing moved.
bool SnapObjectsToGrid(std::span<TKovObject* const> objects,
                       std::span<TKovKeyFrame* const> keyFrames,
                       const TEditorGridSettings& settings, bool snapToGrid, bool snapToFrame,
                       const TSlideToViewFunc& toView);

}  // namespace kov
