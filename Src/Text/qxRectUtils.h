// qxRectUtils - lists of rectangles in plain records, and a shared wrapper.
//
// Empty rectangles (left >= right or top >= bottom) are never stored. The caller's thread; a
// wrapper's list is read-only once shared.
#pragma once
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

struct TRectList {
    std::vector<TRect> Items;  // its length is the capacity: 4 at first, then doubling
    int32_t Count = 0;

    // Appends r and returns its index; -1 for an empty rectangle.
    int32_t Add(const TRect& r);
    // Some rectangle has left <= x < right and top <= y < bottom.
    bool Contains(int32_t x, int32_t y) const;
};

class TRectListWrapper : public TRefObject {
public:
    explicit TRectListWrapper(const TRectList& list) : List(list) {}
    const TRectList List;
};

}  // namespace kov
