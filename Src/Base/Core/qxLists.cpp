// qxLists - TList, the system's growable list of object references.
#include "qxLists.h"
#include "qxSort.h"
#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace kov {

namespace {

// Sorts a list through a plain comparer function.
class TListSorter : public TSorter {
public:
    TListSorter(TList* list, TList::TCompareFunc compare) : List(list), CompareFunc(compare) {}
    int32_t GetCount() const override { return List->Count(); }
    int32_t Compare(int32_t i, int32_t j) override
    {
        return CompareFunc(List->Get(i), List->Get(j));
    }
    // value is the item pointer itself, not the address of a list slot; the cast only takes the
    // const away again for the comparer.
    int32_t CompareWith(const void* value, int32_t i) override
    {
        return CompareFunc(static_cast<TRefObject*>(const_cast<void*>(value)), List->Get(i));
    }
    void Exchange(int32_t i, int32_t j) override { List->Exchange(i, j); }

    TList* List;
    TList::TCompareFunc CompareFunc;
};

// Sorts a list through a comparer method.
class TListSorter2 : public TSorter {
public:
    TListSorter2(TList* list, const TList::TCompareMethod& compare)
        : List(list), CompareMethod(compare)
    {
    }
    int32_t GetCount() const override { return List->Count(); }
    int32_t Compare(int32_t i, int32_t j) override
    {
        return CompareMethod(List->Get(i), List->Get(j));
    }
    int32_t CompareWith(const void* value, int32_t i) override
    {
        return CompareMethod(static_cast<TRefObject*>(const_cast<void*>(value)), List->Get(i));
    }
    void Exchange(int32_t i, int32_t j) override { List->Exchange(i, j); }

    TList* List;
    const TList::TCompareMethod& CompareMethod;  // lives for the sort call
};

}  // namespace

void TList::Dispose()
{
    TRefObject::Dispose();
    Clear();
}

// Keeps every slot from FCount up to FCapacity nil, together with Delete, Pack and SetCount. Grow
// and SetCount rely on this: they raise FCount without writing the entries they expose.
void TList::Resize(int32_t capacity)
{
    if (capacity == FCapacity)
        return;
    if (capacity <= 0) {
        std::free(FItems);
        FItems = nullptr;
        FCapacity = 0;
        return;
    }
    void* p = std::realloc(FItems, size_t(capacity) * sizeof(TRefObject*));
    // On failure realloc leaves the old block alone, and FItems still points to it, so the list is
    // unchanged when this throws.
    if (!p)
        throw std::bad_alloc();
    FItems = static_cast<TRefObject**>(p);
    if (capacity > FCapacity)
        std::fill(FItems + FCapacity, FItems + capacity, nullptr);
    FCapacity = capacity;
}

void TList::Put(int32_t index, TRefObject* item)
{
    KOV_ASSERT(uint32_t(index) < uint32_t(FCount));
    FItems[index] = item;
}

void TList::SetItemGrow(int32_t index, TRefObject* item)
{
    KOV_ASSERT(index >= 0);
    // Grow takes the number of entries to add: storing at index 7 in a list of 5 asks for 3, and
    // entries 5 and 6 stay nil.
    if (index >= FCount && !Grow(index + 1 - FCount))
        return;
    FItems[index] = item;
}

int32_t TList::Add(TRefObject* item)
{
    if (!Grow(1))
        return -1;
    FItems[FCount - 1] = item;
    return FCount - 1;
}

bool TList::Insert(int32_t index, TRefObject* item)
{
    // Grow comes last in the test because it already changes FCount; a bad index must leave the
    // list as it was.
    if (index < 0 || index > FCount || !Grow(1))
        return false;
    // FCount already includes the new entry here. Inserting at 1 into three items makes it 4, and
    // items 1 and 2 move to 2 and 3. The ranges overlap, so the copy has to start from the end.
    std::move_backward(FItems + index, FItems + FCount - 1, FItems + FCount);
    FItems[index] = item;
    return true;
}

void TList::Delete(int32_t index)
{
    // As unsigned, a negative index becomes a huge number, so one comparison rejects both ends.
    if (uint32_t(index) >= uint32_t(FCount))
        return;
    std::move(FItems + index + 1, FItems + FCount, FItems + index);
    --FCount;
    // The last slot still holds a copy of the item moved down; slots beyond FCount must be nil.
    FItems[FCount] = nullptr;
}

TRefObject* TList::Extract(int32_t index)
{
    TRefObject* item = Get(index);
    Delete(index);
    return item;
}

int32_t TList::Remove(const TRefObject* item)
{
    const int32_t index = IndexOf(item);
    if (index >= 0)
        Delete(index);
    return index;
}

int32_t TList::IndexOf(const TRefObject* item) const
{
    for (int32_t i = 0; i < FCount; ++i)
        if (FItems[i] == item)
            return i;
    return -1;
}

void TList::Exchange(int32_t i, int32_t j)
{
    // Both items are read before either is written. Get gives nil for a bad index, so it is Put
    // that asserts the range.
    TRefObject* a = Get(i);
    TRefObject* b = Get(j);
    Put(i, b);
    Put(j, a);
}

void TList::Pack()
{
    int32_t w = 0;
    for (int32_t r = 0; r < FCount; ++r)
        if (FItems[r])
            FItems[w++] = FItems[r];
    std::fill(FItems + w, FItems + FCount, nullptr);
    FCount = w;
}

void TList::SetCount(int32_t n)
{
    if (n == FCount || n < 0 || n >= kMaxListCount)
        return;
    if (n > FCapacity)
        Resize(n);
    else if (n < FCount)
        std::fill(FItems + n, FItems + FCount, nullptr);
    FCount = n;
}

bool TList::Grow(int32_t delta)
{
    if (delta <= 0)
        return false;
    // The sum is taken in 64 bits, so a large delta is refused below instead of wrapping to a
    // negative count.
    const int64_t newCount = int64_t(FCount) + delta;
    if (newCount >= kMaxListCount)
        return false;
    if (newCount > FCapacity) {
        int64_t capacity = FCapacity;
        // Starting from nothing the capacity runs 4, 8, 12, 28, 44, 60, 76, 152. The loop repeats
        // until a large delta fits, so storage is reallocated at most once per call.
        while (capacity < newCount)
            capacity += capacity < 9 ? 4 : (capacity <= 64 ? 16 : capacity);
        // Doubling may overshoot the largest list; no entry could ever use the excess.
        Resize(int32_t(std::min<int64_t>(capacity, kMaxListCount - 1)));
    }
    FCount = int32_t(newCount);
    return true;
}

void TList::Clear()
{
    FCount = 0;
    Resize(0);
}

void TList::FreeAll()
{
    // Count and storage are read again after every Free: an item's Dispose may touch the list.
    for (int32_t i = 0; i < FCount; ++i)
        if (TRefObject* item = FItems[i])
            Free(item);
    Clear();
}

void TList::FreeAllDetached()
{
    // The storage is taken away from the list before the first Free. An item added to the list
    // while the old ones are being freed goes into new storage and stays there.
    TRefObject** items = std::exchange(FItems, nullptr);
    const int32_t count = std::exchange(FCount, 0);
    FCapacity = 0;
    for (int32_t i = 0; i < count; ++i)
        if (items[i])
            Free(items[i]);
    std::free(items);
}

int32_t TList::RemoveOfClass(TClassTest isA, bool freeThem, bool compact)
{
    if (FCount == 0)
        return 0;
    // The removed items are freed once the list is in its final shape, so a Dispose that
    // looks at the list does not see it half walked.
    std::vector<TRefObject*> removed;
    int32_t w = 0;
    for (int32_t r = 0; r < FCount; ++r) {
        TRefObject* item = FItems[r];
        // Nil entries are not passed to isA, and they survive even with compact. Taking B out of
        // A, nil, B leaves A, nil with compact and A, nil, nil without.
        if (item && isA(item)) {
            removed.push_back(item);
            if (!compact)
                FItems[w++] = nullptr;
        } else {
            FItems[w++] = item;
        }
    }
    // Without compact w equals FCount and this does nothing; with it, the leftover slots are set
    // to nil.
    SetCount(w);
    if (freeThem)
        for (TRefObject* item : removed)
            Free(item);
    return int32_t(removed.size());
}

bool TList::FindClass(TClassTest isA, int32_t& index) const
{
    for (int32_t i = 0; i < FCount; ++i) {
        if (FItems[i] && isA(FItems[i])) {
            index = i;
            return true;
        }
    }
    index = -1;
    return false;
}

void TList::Sort(TCompareFunc compare)
{
    New<TListSorter>(this, compare)->SortRange(0, FCount - 1);
}

void TList::SortMethod(const TCompareMethod& compare)
{
    New<TListSorter2>(this, compare)->SortRange(0, FCount - 1);
}

void TList::SortRangeMethod(int32_t lo, int32_t hi, const TCompareMethod& compare)
{
    // For a list of four, -3..10 becomes 0..3. A range of fewer than two entries needs no sorting
    // and is skipped.
    lo = std::max(lo, 0);
    hi = std::min(hi, FCount - 1);
    if (lo < hi)
        New<TListSorter2>(this, compare)->SortRange(lo, hi);
}

void FreeListItems(TList*& list)
{
    TList* held = std::exchange(list, nullptr);
    if (held)
        held->FreeAll();
    list = held;
}

}  // namespace kov
