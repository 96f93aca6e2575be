// qxListUtils - growable arrays with a separate count, for lists kept in plain records.
//
// The capacity (the array's length) runs ahead of the count and grows to the minimum capacity
// or by doubling. Plain functions on the caller's records; the caller's thread.
#pragma once
#include <cstdint>
#include <vector>

namespace kov {

struct TPointerList {
    std::vector<void*> Items;  // its length is the capacity
    int32_t Count = 0;
};

struct TIntList {
    std::vector<int32_t> Items;
    int32_t Count = 0;
};

// Adds add slots (at least 1, assertion) and returns the index of the first (the old count).
// Slots gained by growing are nil; slots already allocated keep what they held. minCapacity
// must be positive (assertion).
int32_t ReserveItems(TPointerList& list, int32_t add, int32_t minCapacity);
// Removes deleteCount entries at index, moving the rest down; the freed slots at the end get
// fill. Nothing unless deleteCount >= 1, index >= 0 and index + deleteCount <= Count.
void DeleteItems(TPointerList& list, int32_t index, int32_t deleteCount, void* fill);
// As ReserveItems; returns the index of the last new slot.
int32_t ReserveInts(TIntList& list, int32_t add, int32_t minCapacity);
// Appends value; returns its index.
int32_t AddInt(TIntList& list, int32_t value, int32_t minCapacity);

}  // namespace kov
