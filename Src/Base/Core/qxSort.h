// qxSort - sorting and binary search of any indexable collection.
//
// TSorter sorts and searches through four operations its subclass provides (count, compare
// two positions, compare a value with a position, exchange two positions); it never copies an
// element, so it serves lists of pointers, strings and tables alike. The sort is a quicksort
// that follows the pivot by its index; it is not stable. SortIntf is the same quicksort over a
// plain compare-and-exchange interface. Not thread-safe: the caller owns the collection.
#pragma once
#include "SysObj.h"
#include <cstdint>

namespace kov {

class TSorter : public TRefObject {
public:
    virtual int32_t GetCount() const = 0;
    // < 0 when element i sorts before element j, 0 when equal, > 0 when after.
    virtual int32_t Compare(int32_t i, int32_t j) = 0;
    // value against element i, signed as Compare. What value points to is the subclass's own
    // business (an item pointer for object lists, a UnicodeString for string lists).
    virtual int32_t CompareWith(const void* value, int32_t i) = 0;
    virtual void Exchange(int32_t i, int32_t j) = 0;

    // Sorts the whole collection.
    virtual void Sort();
    // Sorts positions lo..hi (inclusive); nothing when lo >= hi. The range must lie inside.
    virtual void SortRange(int32_t lo, int32_t hi);
    // Binary search of the sorted collection. True when an element equal to value exists, and
    // index is one of them; otherwise index is where value would go to keep the order.
    virtual bool Find(const void* value, int32_t& index);
    // The same in the inclusive range lo..hi; an empty or reversed range gives lo, false.
    virtual bool FindInRange(const void* value, int32_t lo, int32_t hi, int32_t& index);

protected:
    void QuickSort(int32_t lo, int32_t hi);
    bool BinarySearch(const void* value, int32_t lo, int32_t hi, int32_t& index);
};

// A collection that SortIntf sorts by position.
class ISortable {
public:
    // 0 when element i sorts before element j, 1 when equal, 2 when after.
    virtual int32_t Compare(int32_t i, int32_t j) = 0;
    virtual void Exchange(int32_t i, int32_t j) = 0;

protected:
    ~ISortable() = default;
};

// Sorts positions lo..hi of the collection; nothing when lo >= hi. The collection is borrowed
// for the call.
void SortIntf(ISortable& comparer, int32_t lo, int32_t hi);

}  // namespace kov
