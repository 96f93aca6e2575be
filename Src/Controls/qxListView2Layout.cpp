// qxListView2Layout - the control-free rules of the virtual list view.
#include "qxListView2Layout.h"
#include "qxInputTypes.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace kov::qxListView2 {

// Fills rows greedily and writes one rectangle per item in item order. The returned height
// includes the spacing below the last row in grid mode, while the width stops at the right edge of
// the widest row's last item, without its spacing.
TSize LayoutItems(const TLayoutParams& params, std::span<const TSize> sizes,
                  std::vector<TRect>& layout)
{
    const int32_t count = int32_t(sizes.size());
    layout.assign(size_t(count), TRect{});
    if (count == 0)
        return {0, 0};
    const int32_t avail = params.Client.Width, spacing = params.Spacing;
    int32_t contentWidth = 0, y = 0;
    double extra = 0;  // the justification of the row before, kept by the last row
    for (int32_t first = 0; first < count;) {
        // Fill the row.
        int32_t last = first + 1, rowWidth = sizes[size_t(first)].Width;
        int32_t rowHeight = params.GridMode ? params.ItemSize.Height : params.Client.Height;
        rowHeight = std::max(rowHeight, sizes[size_t(first)].Height);
        while (last < count) {
            const TSize s = sizes[size_t(last)];
            // The row's first item is taken before this test, so an item wider than the client
            // still gets a row of its own and the outer loop always advances. The sum is widened
            // to 64 bits so it cannot overflow.
            if (params.GridMode && int64_t(rowWidth) + spacing + s.Width > avail)
                break;
            rowWidth += spacing + s.Width;
            rowHeight = std::max(rowHeight, s.Height);
            ++last;
        }
        // The spare width is divided by the item count, not the gap count. With 300 available,
        // spacing 8 and items 64 wide, four fit (280), so extra is 5 and the lefts are 0, 77, 154
        // and 231. The last row keeps the previous extra, so equal-sized items stay in column.
        if (!params.GridMode)
            extra = 0;
        else if (last < count)
            extra = std::max(0.0, double(avail - rowWidth) / double(last - first));
        // Place it.
        double x = 0;
        for (int32_t k = first; k < last; ++k) {
            TRect& r = layout[size_t(k)];
            r.Left = int32_t(x);
            x += sizes[size_t(k)].Width;
            if (k == last - 1)
                contentWidth = std::max(contentWidth, int32_t(x));
            x += spacing;
            if (k < last - 1)
                x += extra;
            // Taken after spacing and extra are added, so Right equals the next item's Left and
            // the rectangles of a row leave no gap between them.
            r.Right = int32_t(x);
            r.Top = y;
            r.Bottom = y + rowHeight;
        }
        y += rowHeight;
        if (params.GridMode)
            y += spacing;
        first = last;
    }
    return {contentWidth, y};
}

// Answers an insertion position from 0 to the item count, or -1 for an empty list. Right of the
// centre of item 3 gives 4; on the centre or left of it gives 3.
int32_t NearestInsertIndex(std::span<const TRect> items, TPoint point, bool gridMode)
{
    int32_t best = -1;
    bool right = false;
    double bestDist = std::numeric_limits<double>::infinity();
    int64_t bestDy = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < items.size(); ++i) {
        const TRect& r = items[i];
        const double cx = (double(r.Left) + r.Right) / 2, cy = (double(r.Top) + r.Bottom) / 2;
        const double dx = point.X - cx, dy = point.Y - cy;
        if (gridMode) {
            const int64_t ady = int64_t(std::fabs(dy) * 2);  // exact in halves
            if (ady > bestDy)
                continue;
            // A vertically closer row discards the best distance so far: in a grid the row is
            // chosen first, and only items of that row compete on distance.
            if (ady < bestDy) {
                bestDy = ady;
                bestDist = std::numeric_limits<double>::infinity();
            }
        }
        const double dist = std::hypot(dx, dy);
        if (dist < bestDist) {
            bestDist = dist;
            best = int32_t(i);
            right = dx > 0;
        }
    }
    return best < 0 ? -1 : best + (right ? 1 : 0);
}

// Each rectangle is stretched right and down by spacing + 1, so neighbours overlap, and the lowest
// index wins there.
int32_t LayoutIndexAt(std::span<const TRect> layout, TPoint point, int32_t spacing)
{
    for (size_t i = 0; i < layout.size(); ++i) {
        const TRect& r = layout[i];
        if (point.X >= r.Left && point.Y >= r.Top && point.X < r.Right + spacing + 1 &&
            point.Y < r.Bottom + spacing + 1)
            return int32_t(i);
    }
    return -1;
}

// Answers the index to move to, or -1 when the key is not a navigation key or the list is empty.
// The final clamp also covers a missing focus: Left, Right or Ctrl+Space from -1 lands on item 0.
int32_t NavigationTarget(uint16_t key, uint8_t modifiers, int32_t focused,
                         const TLayoutParams& params, std::span<const TRect> layout)
{
    const int32_t count = int32_t(layout.size());
    if (count == 0)
        return -1;
    if (!params.GridMode && key == vkUp)
        key = vkPrior;
    else if (!params.GridMode && key == vkDown)
        key = vkNext;
    const bool hasFocus = focused >= 0 && focused < count;
    const TRect r = hasFocus ? layout[size_t(focused)] : TRect{};
    const int32_t s = params.Spacing;
    int32_t target;
    switch (key) {
    case vkSpace:
        if ((modifiers & (ssCtrl | ssShift | ssAlt | ssCmd)) != ssCtrl)
            return -1;
        target = focused;
        break;
    case vkHome:
        target = 0;
        break;
    case vkEnd:
        target = count - 1;
        break;
    case vkLeft:
        target = focused - 1;
        break;
    case vkRight:
        target = focused + 1;
        break;
    case vkUp:
    case vkDown: {
        const bool down = key == vkDown;
        // The offset of spacing + 1 just clears the reach of LayoutIndexAt. With a row from 0 to
        // 64 and spacing 8, Down probes 73, past that row's last hit at 72 and inside the next
        // row, which starts at 72.
        const TPoint probe{(r.Left + r.Right) / 2, down ? r.Bottom + s + 1 : r.Top - s - 1};
        target = hasFocus ? LayoutIndexAt(layout, probe, s) : -1;
        if (target < 0)
            target = down ? count - 1 : 0;
        break;
    }
    case vkPrior:
    case vkNext: {
        const bool next = key == vkNext;
        TPoint probe;
        if (params.GridMode) {
            // A page is never shorter than one item, so a tiny client still gives a useful step.
            const int32_t page = std::max(params.ItemSize.Height, params.Client.Height);
            probe = {(r.Left + r.Right) / 2, next ? r.Top + page : r.Bottom - page};
        } else {
            const int32_t page = std::max(params.ItemSize.Width, params.Client.Width);
            probe = {next ? r.Left + page : r.Right - page, (r.Top + r.Bottom) / 2};
        }
        target = hasFocus ? LayoutIndexAt(layout, probe, s) : -1;
        if (target < 0)
            target = next ? count - 1 : 0;
        break;
    }
    default:
        return -1;
    }
    return std::clamp(target, 0, count - 1);
}

std::vector<bool> SelectAt(const TSelectRequest& request, const std::vector<bool>& current,
                           const std::vector<bool>& saved, int32_t count)
{
    // Indexes outside a vector read as unselected, so both snapshots may be shorter than count.
    const auto at = [](const std::vector<bool>& v, int32_t i) {
        return i >= 0 && size_t(i) < v.size() && v[size_t(i)];
    };
    const int32_t index = request.Index;
    const bool inRange = index >= 0 && index < count;
    std::vector<bool> result(size_t(count), false);
    const bool shift = (request.Modifiers & ssShift) != 0, ctrl = (request.Modifiers & ssCtrl) != 0;
    if (!request.MultiSelect) {
        // With single selection, a point outside the items clears everything, and Ctrl on the
        // selected item deselects it.
        if (inRange)
            result[size_t(index)] = ctrl ? !at(current, index) : true;
        return result;
    }
    if (inRange)
        result[size_t(index)] = true;
    const auto range = [&](bool state) {
        const int32_t lo = std::max(0, std::min(index, request.Anchor));
        const int32_t hi = std::min(count - 1, std::max(index, request.Anchor));
        for (int32_t i = lo; i <= hi; ++i)
            result[size_t(i)] = state;
    };
    if (ctrl && shift) {
        for (int32_t i = 0; i < count; ++i)
            result[size_t(i)] = at(current, i);
        // The range takes the focused item's current state, so it can deselect as well as select;
        // items outside it keep theirs.
        range(at(current, request.Focused));
    } else if (shift) {
        if (index == -1) {
            for (int32_t i = 0; i < count; ++i)
                result[size_t(i)] = at(current, i);
        } else {
            std::fill(result.begin(), result.end(), false);
            range(true);
        }
    } else if (ctrl) {
        // Starts from saved rather than current, so repeated calls with the same snapshot don't
        // toggle the item back and forth.
        for (int32_t i = 0; i < count; ++i)
            result[size_t(i)] = at(saved, i);
        if (inRange)
            result[size_t(index)] = !at(saved, index);
    }
    return result;
}

int32_t ScrollIntoViewDuration(int32_t scrollDuration, int32_t dx, int32_t dy)
{
    // The longer axis sets the time, which grows linearly with distance up to 1.5 times
    // scrollDuration. Widening before abs keeps the most negative int32_t valid.
    const double dist = double(std::max(std::abs(int64_t(dx)), std::abs(int64_t(dy))));
    return int32_t(std::lround(scrollDuration * std::min(1.5, dist / kScrollReference)));
}

// Answers the time for the band p lies in, or 0 for no scrolling. With length 400 and baseTime
// 100, p of 5, 15 and 25 give 100, 300 and 900; 375, 385 and 395 give 900, 300 and 100 with
// towardsEnd set. The start bands are tested first and win when length is too short for both.
int32_t AutoScrollBaseTime(int32_t p, int32_t length, bool vertical, int32_t baseTime,
                           bool& towardsEnd)
{
    towardsEnd = false;
    if (vertical ? p <= 10 : p < 10)
        return baseTime;
    if (p < 20)
        return baseTime * 3;
    if (vertical ? p < 30 : p <= 30)
        return baseTime * 9;
    towardsEnd = true;
    if (p > length - 10)
        return baseTime;
    if (p > length - 20)
        return baseTime * 3;
    if (p >= length - 30)
        return baseTime * 9;
    towardsEnd = false;
    return 0;
}

}  // namespace kov::qxListView2
