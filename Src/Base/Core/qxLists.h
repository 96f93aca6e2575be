// qxLists - TList, the system's growable list of object references.
//
// Indexes are 0-based. A list does not own its items: removing an item never frees it; only
// FreeAll, FreeAllDetached, RemoveOfClass (when asked) and FreeListItems drop the references
// the list's owner handed over with the items. Items may be nil. Not thread-safe: one thread at
// a time, or under the owner's lock.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <functional>

namespace kov {

// A test "is an instance of this class or a descendant" on a non-nil object; IsInstanceOf<C>
// gives it for a class, so a class can be handed around as a value.
using TClassTest = bool (*)(const TRefObject* obj);
template <class C>
bool IsInstanceOf(const TRefObject* obj)
{
    return dynamic_cast<const C*>(obj) != nullptr;
}

class TList : public TRefObject {
public:
    // Comparers of two items: < 0 when a sorts before b, 0 when equal, > 0 when after.
    using TCompareFunc = int32_t (*)(TRefObject* a, TRefObject* b);
    using TCompareMethod = std::function<int32_t(TRefObject* a, TRefObject* b)>;

    // The most entries a list can hold; growing to kMaxListCount is refused.
    static constexpr int32_t kMaxListCount = 0x7FFFFFF;

    void Dispose() override;  // clears the list; the items are not freed

    int32_t Count() const { return FCount; }
    int32_t Capacity() const { return FCapacity; }

    // The item at index; nil outside 0..Count - 1.
    TRefObject* Get(int32_t index) const
    {
        return uint32_t(index) < uint32_t(FCount) ? FItems[index] : nullptr;
    }
    // Replaces the item at index, which must lie in 0..Count - 1 (assertion).
    void Put(int32_t index, TRefObject* item);
    // Stores item at index (>= 0, assertion), growing the list to index + 1 entries first when
    // it is shorter. When the list cannot grow that far (kMaxListCount) nothing is stored.
    virtual void SetItemGrow(int32_t index, TRefObject* item);

    // Appends; the new index, or -1 when the list cannot grow.
    int32_t Add(TRefObject* item);
    // Inserts at 0..Count (Count appends); false for any other index or when the list cannot
    // grow.
    bool Insert(int32_t index, TRefObject* item);
    // Removes the entry at index, moving the tail down; a bad index is ignored.
    void Delete(int32_t index);
    // Removes the entry at index and returns its item (nil for a bad index).
    TRefObject* Extract(int32_t index);
    // Deletes the first occurrence of item; its former index or -1.
    int32_t Remove(const TRefObject* item);
    // First index holding item (pointer comparison), or -1.
    int32_t IndexOf(const TRefObject* item) const;
    TRefObject* First() const { return Get(0); }
    TRefObject* Last() const { return Get(FCount - 1); }
    // Swaps two entries; both indexes must lie in 0..Count - 1 (assertion).
    void Exchange(int32_t i, int32_t j);
    // Removes the nil entries; the others keep their order.
    void Pack();
    // Sets the number of entries. Ignored for n < 0 or n >= kMaxListCount. Growing sizes the
    // storage to exactly n (new entries nil); shrinking drops entries without freeing them.
    void SetCount(int32_t n);
    // Adds delta nil entries; false (and no change) when delta <= 0 or the count would reach
    // kMaxListCount. Storage grows by 4 below 9 entries, by 16 up to 64, then doubles.
    bool Grow(int32_t delta);
    // Drops the storage; the items are not freed.
    void Clear();

    // Frees (drops one reference of) every non-nil item in index order, then clears.
    void FreeAll();
    // Empties the list first, then frees the items it held, so an item whose Dispose looks at
    // the list finds it empty.
    void FreeAllDetached();

    // Removes every item that passes isA; when freeThem, frees them too. With compact the list
    // closes up; without, each removed item leaves a nil entry. The number removed.
    int32_t RemoveOfClass(TClassTest isA, bool freeThem, bool compact);
    template <class C>
    int32_t RemoveOfClass(bool freeThem, bool compact)
    {
        return RemoveOfClass(&IsInstanceOf<C>, freeThem, compact);
    }
    // The first item that passes isA: true and its index; false and -1 when none.
    bool FindClass(TClassTest isA, int32_t& index) const;
    template <class C>
    bool FindClass(int32_t& index) const
    {
        return FindClass(&IsInstanceOf<C>, index);
    }

    // Sorts the list (not stably). The comparer sees the items, nil ones included.
    void Sort(TCompareFunc compare);
    void SortMethod(const TCompareMethod& compare);
    // Sorts entries lo..hi, clipped to the list.
    void SortRangeMethod(int32_t lo, int32_t hi, const TCompareMethod& compare);

private:
    void Resize(int32_t capacity);

    TRefObject** FItems = nullptr;
    int32_t FCount = 0;
    int32_t FCapacity = 0;
};

// Frees every item of list (nil allowed) while the variable reads nil, then puts the now
// empty list back, so code reached from the items' Dispose does not see a half-freed list.
void FreeListItems(TList*& list);

}  // namespace kov
