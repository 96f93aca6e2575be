// qxRectUtils - lists of rectangles.
#include "qxRectUtils.h"
#include "qyExceptions.h"

namespace kov {

// Appends rectangles to a doubling array and tests points against them. Only the first Count
// entries are live, since Items.size() is the capacity, so the search stops at Count.
int32_t TRectList::Add(const TRect& r)
{
    if (r.IsEmpty())
        return -1;
    if (size_t(Count) >= Items.size()) {
        Items.resize(Items.empty() ? 4 : Items.size() * 2);
        KOV_ASSERT(size_t(Count) < Items.size());
    }
    Items[size_t(Count)] = r;
    return Count++;
}

bool TRectList::Contains(int32_t x, int32_t y) const
{
    for (int32_t i = 0; i < Count; ++i) {
        const TRect& r = Items[size_t(i)];
        if (r.Left <= x && x < r.Right && r.Top <= y && y < r.Bottom)
            return true;
    }
    return false;
}

}  // namespace kov
