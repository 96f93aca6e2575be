// qxSort - sorting and binary search of any indexable collection.
#include "qxSort.h"

namespace kov {

namespace {

// The quicksort shared by TSorter and SortIntf. The pivot is an index that follows its element
// through the exchanges, so nothing is ever copied. The smaller part is sorted by recursion and
// the larger one in the loop, which bounds the stack by log2 of the count even for input that
// drives every partition to its worst case; the parts are disjoint, so the order in which they
// are sorted does not change the result.
//
// The scans stop at the range's ends as well as at the pivot: a comparer that does not find the
// pivot equal to itself would otherwise walk out of the collection.
template <class TLess, class TGreater, class TExchange>
void SortQuickSortRange(int32_t lo, int32_t hi, int32_t (*pivotOf)(int32_t, int32_t),
                        TLess& less, TGreater& greater, TExchange& exchange)
{
    while (lo < hi) {
        int32_t i = lo;
        int32_t j = hi;
        int32_t p = pivotOf(lo, hi);
        do {
            while (i < hi && less(i, p))
                ++i;
            while (j > lo && greater(j, p))
                --j;
            if (i <= j) {
                exchange(i, j);
                if (p == i)
                    p = j;
                else if (p == j)
                    p = i;
                ++i;
                --j;
            }
        } while (i <= j);
        if (j - lo < hi - i) {
            if (lo < j)
                SortQuickSortRange(lo, j, pivotOf, less, greater, exchange);
            lo = i;
        } else {
            if (i < hi)
                SortQuickSortRange(i, hi, pivotOf, less, greater, exchange);
            hi = j;
        }
    }
}

int32_t SortPivotRoundedDown(int32_t lo, int32_t hi)
{
    const int64_t sum = int64_t(lo) + hi;
    return int32_t(sum >= 0 ? sum / 2 : (sum - 1) / 2);
}

int32_t SortPivotTruncated(int32_t lo, int32_t hi)
{
    return int32_t((int64_t(lo) + hi) / 2);
}

}  // namespace

void TSorter::Sort()
{
    const int32_t n = GetCount();
    if (n >= 2)
        QuickSort(0, n - 1);
}

void TSorter::SortRange(int32_t lo, int32_t hi)
{
    if (lo < hi)
        QuickSort(lo, hi);
}

bool TSorter::Find(const void* value, int32_t& index)
{
    return BinarySearch(value, 0, GetCount() - 1, index);
}

bool TSorter::FindInRange(const void* value, int32_t lo, int32_t hi, int32_t& index)
{
    return BinarySearch(value, lo, hi, index);
}

void TSorter::QuickSort(int32_t lo, int32_t hi)
{
    auto less = [this](int32_t i, int32_t p) { return Compare(i, p) < 0; };
    auto greater = [this](int32_t j, int32_t p) { return Compare(j, p) > 0; };
    auto exchange = [this](int32_t i, int32_t j) { Exchange(i, j); };
    SortQuickSortRange(lo, hi, &SortPivotRoundedDown, less, greater, exchange);
}

bool TSorter::BinarySearch(const void* value, int32_t lo, int32_t hi, int32_t& index)
{
    // The halving is a loop; every step narrows lo..hi exactly as the recursive description
    // of the search does, down to the cases of two, one and no elements.
    for (;;) {
        if (hi < lo) {  // empty
            index = lo;
            return false;
        }
        if (lo == hi) {
            const int32_t r = CompareWith(value, lo);
            index = r > 0 ? lo + 1 : lo;
            return r == 0;
        }
        if (hi - lo == 1) {
            int32_t r = CompareWith(value, lo);
            if (r > 0) {
                r = CompareWith(value, hi);
                index = r > 0 ? hi + 1 : hi;
            } else {
                index = lo;
            }
            return r == 0;
        }
        const int32_t m = lo + (hi - lo) / 2;
        index = m;
        const int32_t r = CompareWith(value, m);
        if (r == 0)
            return true;
        if (r < 0)
            hi = m - 1;
        else
            lo = m + 1;
    }
}

void SortIntf(ISortable& comparer, int32_t lo, int32_t hi)
{
    auto less = [&comparer](int32_t i, int32_t p) { return comparer.Compare(i, p) == 0; };
    auto greater = [&comparer](int32_t j, int32_t p) { return comparer.Compare(j, p) == 2; };
    auto exchange = [&comparer](int32_t i, int32_t j) { comparer.Exchange(i, j); };
    SortQuickSortRange(lo, hi, &SortPivotTruncated, less, greater, exchange);
}

}  // namespace kov
