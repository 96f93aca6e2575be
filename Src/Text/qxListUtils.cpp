// qxListUtils - growable arrays with a separate count.
#include "qxListUtils.h"
#include "qyExceptions.h"
#include <algorithm>

namespace kov {

namespace {

// The capacity that holds count: the minimum capacity when that is larger than twice the
// current one, else twice the current one, step by step.
size_t GrownCapacity(size_t capacity, int64_t count, int32_t minCapacity)
{
    // From a capacity of 0, doubling alone would stay at 0 and the loop would not end.
    KOV_ASSERT(minCapacity > 0);
    // Capacity 0, minimum 4 and count 10 go through 4 and 8 to 16; a sufficient capacity is
    // returned unchanged.
    while (int64_t(capacity) < count)
        capacity = std::max<size_t>(size_t(minCapacity), capacity * 2);
    return capacity;
}

}  // namespace

int32_t ReserveItems(TPointerList& list, int32_t add, int32_t minCapacity)
{
    KOV_ASSERT(add >= 1);
    const int32_t first = list.Count;
    // The sum is taken in 64 bits so that the next check sees an overflow instead of a wrapped
    // value.
    const int64_t count = int64_t(list.Count) + add;
    KOV_ASSERT(count <= 0x7FFFFFFF);
    const size_t cap = GrownCapacity(list.Items.size(), count, minCapacity);
    if (cap != list.Items.size())
        list.Items.resize(cap, nullptr);
    list.Count = int32_t(count);
    return first;
}

void DeleteItems(TPointerList& list, int32_t index, int32_t deleteCount, void* fill)
{
    if (deleteCount < 1 || index < 0 || int64_t(index) + deleteCount > list.Count)
        return;
    // With Count 5, index 1 and deleteCount 2, items 3 and 4 move to 1 and 2, and slots 3 and 4
    // get fill. The capacity stays.
    std::move(list.Items.begin() + index + deleteCount, list.Items.begin() + list.Count,
              list.Items.begin() + index);
    list.Count -= deleteCount;
    std::fill(list.Items.begin() + list.Count, list.Items.begin() + list.Count + deleteCount,
              fill);
}

int32_t ReserveInts(TIntList& list, int32_t add, int32_t minCapacity)
{
    const int64_t count = int64_t(list.Count) + add;
    // A negative add passes as long as the count stays at 0 or above.
    KOV_ASSERT(count >= 0 && count <= 0x7FFFFFFF);
    const size_t cap = GrownCapacity(list.Items.size(), count, minCapacity);
    if (cap != list.Items.size())
        list.Items.resize(cap, 0);
    list.Count = int32_t(count);
    // The last index, where ReserveItems gives the first new one; AddInt adds one item, so both
    // would agree there.
    return list.Count - 1;
}

int32_t AddInt(TIntList& list, int32_t value, int32_t minCapacity)
{
    const int32_t i = ReserveInts(list, 1, minCapacity);
    list.Items[size_t(i)] = value;
    return i;
}

}  // namespace kov
