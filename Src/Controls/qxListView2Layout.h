// qxListView2Layout - the rules of the virtual list view that need no controls: placing items
// in a single row or a wrapping grid, the insertion index nearest a point, the selection a
// click or key produces, the item a navigation key moves to, and scroll timings.
//
// Pure functions over rectangles and flags; the list view control applies their results to
// its item wrappers, selection frames and scroll bars. Any thread.
#pragma once
#include "qyTypes.h"
#include <cstdint>
#include <span>
#include <vector>

namespace kov::qxListView2 {

constexpr int32_t kMinItemExtent = 64;     // items are never smaller (not scaled)
constexpr int32_t kItemSpacing = 4;        // between items and rows (scaled)
constexpr int32_t kInsertSideZone = 4;     // edge band of an item for insertion hit tests
constexpr int32_t kScrollReference = 1000; // pixels of one full scroll duration

struct TLayoutParams {
    bool GridMode = false;
    TSize Client;      // the client area less scroll bars and margins
    TSize ItemSize;    // the grid's row height starts here
    int32_t Spacing = kItemSpacing;
};

// Places items of the given sizes in one pass. Each rectangle (container coordinates) reaches
// to the next item's left edge and over the full row height. Returns the content size (0 x 0
// without items).
TSize LayoutItems(const TLayoutParams& params, std::span<const TSize> sizes,
                  std::vector<TRect>& layout);

// The index before which an item dropped at point would go: the nearest item's index (in grid
// mode among the vertically nearest row only), plus 1 right of its middle; -1 without items.
int32_t NearestInsertIndex(std::span<const TRect> items, TPoint point, bool gridMode);

// The first item whose rectangle, widened by spacing + 1 on the right and bottom, holds point;
// -1 when none.
int32_t LayoutIndexAt(std::span<const TRect> layout, TPoint point, int32_t spacing);

// The item a navigation key moves the focus to (clamped to the list), or -1 when the list does
// not handle the key (Shift, Escape and Space without Ctrl alone included) or is empty. In
// single-row mode Up and Down act as Page Up and Page Down. Up, Down and the page keys probe
// the layout beside the focused item; finding nothing, they go to the first or last item.
int32_t NavigationTarget(uint16_t key, uint8_t modifiers, int32_t focused,
                         const TLayoutParams& params, std::span<const TRect> layout);

struct TSelectRequest {
    int32_t Index = -1;   // the clicked or key's target item; -1: none
    int32_t Anchor = -1;  // where a Shift range starts
    int32_t Focused = -1;
    uint8_t Modifiers = 0;  // ssShift, ssCtrl
    bool MultiSelect = true;
};
// The selection after a click or key on request.Index: current is the selection now, saved
// the one from when the click or key began (shorter vectors read false).
std::vector<bool> SelectAt(const TSelectRequest& request, const std::vector<bool>& current,
                           const std::vector<bool>& saved, int32_t count);

// A scroll over (dx, dy) pixels lasts round(duration x min(1.5, max(|dx|, |dy|) / 1000)) ms.
int32_t ScrollIntoViewDuration(int32_t scrollDuration, int32_t dx, int32_t dy);

// The time of one page of automatic scrolling with the pointer at p of an axis of extent
// length (client coordinates): the base time in the outer band, 3 and 9 times it further in;
// 0 away from both edges. towardsEnd tells the direction.
int32_t AutoScrollBaseTime(int32_t p, int32_t length, bool vertical, int32_t baseTime,
                           bool& towardsEnd);

}  // namespace kov::qxListView2
