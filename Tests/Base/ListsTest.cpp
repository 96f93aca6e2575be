/*
 * Tests the pointer list TList and the sorting and searching code of TSorter and SortIntf. The
 * list stores plain pointers and drops references just when asked to, so the tests track who has
 * to free each item, with counters in Dispose and a leak check. The sorters see positions instead
 * of values: small subclasses hold a vector and supply Compare and Exchange, which also lets a
 * test feed in a hostile or inconsistent order. Random data come from fixed seeds, so a failure
 * can be repeated.
 */
#include "KovTest.h"
#include "qxLists.h"
#include "qxSort.h"
#include <pthread.h>
#include <algorithm>
#include <random>
#include <vector>

namespace kov {
namespace {

// A list item with a sort key. If a counter is given, it must outlive the item, since Dispose adds
// to it; without one, disposal goes uncounted.
struct TKeyed : TRefObject {
    int Key = 0;
    int* Disposals = nullptr;
    explicit TKeyed(int key, int* disposals = nullptr) : Key(key), Disposals(disposals) {}
    void Dispose() override
    {
        if (Disposals)
            ++*Disposals;
        TRefObject::Dispose();
    }
};
// Exists to show that class searches for TKeyed also match descendants.
struct TKeyedChild : TKeyed {
    using TKeyed::TKeyed;
};
struct TOther : TRefObject {};

// Both items must be non-nil and TKeyed, as the cast is unchecked. The difference serves as the
// order, so keys must be close enough for it to fit an int.
int32_t CompareKeys(TRefObject* a, TRefObject* b)
{
    return static_cast<TKeyed*>(a)->Key - static_cast<TKeyed*>(b)->Key;
}

// A list that owns what it holds, for the tests.
struct TOwnedList {
    // The destructor drops one reference for each item still in the list. An item that a test
    // takes out no longer belongs to it and must be freed by the test.
    TRef<TList> L = New<TList>();
    ~TOwnedList() { L->FreeAll(); }
    // The new item's first reference goes to the list, and the pointer returned is merely
    // borrowed.
    TKeyed* Add(int key)
    {
        auto* k = new TKeyed(key);
        L->Add(k);
        return k;
    }
    // Nil slots appear as -1, so tests that compare keys should use non-negative ones.
    std::vector<int> Keys() const
    {
        std::vector<int> keys;
        for (int32_t i = 0; i < L->Count(); ++i)
            keys.push_back(L->Get(i) ? static_cast<TKeyed*>(L->Get(i))->Key : -1);
        return keys;
    }
};

TEST(List, StorageGrowsByFourThenSixteenThenDoubles)
{
    auto list = New<TList>();
    std::vector<int32_t> capacities;
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(list->Add(nullptr), i);
        // Notes the capacity just when it changes, which turns 300 additions into the list of
        // growth steps.
        if (capacities.empty() || capacities.back() != list->Capacity())
            capacities.push_back(list->Capacity());
        if (i == 12) {
            EXPECT_EQ(list->Capacity(), 28) << "13 items";
        }
    }
    // Steps of 4 lead to 12, steps of 16 to 76, and from there the storage doubles: 152, then 304,
    // which holds the 300 items.
    EXPECT_EQ(capacities, (std::vector<int32_t>{4, 8, 12, 28, 44, 60, 76, 152, 304}));
}

TEST(List, GrowthStopsShortOfTheLimit)
{
    auto list = New<TList>();
    EXPECT_FALSE(list->Grow(0));
    EXPECT_FALSE(list->Grow(-3));
    EXPECT_FALSE(list->Grow(TList::kMaxListCount)) << "would reach the limit";
    list->SetCount(5);
    // Five items plus INT32_MAX would wrap to a negative count in 32 bits and slip past a plain
    // comparison with the limit.
    EXPECT_FALSE(list->Grow(INT32_MAX)) << "the sum must not wrap";
    EXPECT_EQ(list->Count(), 5);

    list->SetCount(TList::kMaxListCount);
    list->SetCount(-1);
    EXPECT_EQ(list->Count(), 5) << "SetCount out of range is ignored";

    auto marker = New<TOther>();  // never stored: the growth is refused
    // Index kMaxListCount - 1 would need a count of kMaxListCount, which is already too many. The
    // call leaves the list as it was and does not throw.
    list->SetItemGrow(TList::kMaxListCount - 1, marker.Get());
    EXPECT_EQ(list->Count(), 5);
    EXPECT_EQ(list->IndexOf(marker.Get()), -1);
}

TEST(List, SetCountSizesExactlyAndShrinkingClearsTheDroppedSlots)
{
    TOwnedList o;
    o.L->SetCount(5);
    EXPECT_EQ(o.L->Count(), 5);
    // An explicit count allocates exactly that much; the growth steps apply to adding items.
    EXPECT_EQ(o.L->Capacity(), 5);
    EXPECT_EQ(o.L->Get(4), nullptr);
    o.L->Clear();
    TKeyed* kept = o.Add(1);
    TKeyed* dropped = o.Add(2);
    // Cuts off the second item without freeing it, so the test still owns it through `dropped`.
    o.L->SetCount(1);
    o.L->SetCount(2);  // within the storage: the old slot must read nil again
    EXPECT_EQ(o.L->Get(0), kept);
    EXPECT_EQ(o.L->Get(1), nullptr);
    Free(dropped);  // the list never freed it
}

TEST(List, InsertAcceptsZeroToCount)
{
    TOwnedList o;
    o.Add(1);
    o.Add(3);
    auto* two = new TKeyed(2);
    auto* four = new TKeyed(4);
    EXPECT_TRUE(o.L->Insert(1, two));
    EXPECT_TRUE(o.L->Insert(3, four)) << "at Count appends";
    // The list holds four items here, so 4 would be the last valid position. A refused Insert
    // returns false and stores nothing, which is why passing `two` again does not put it in twice.
    EXPECT_FALSE(o.L->Insert(5, two)) << "Count + 1";
    EXPECT_FALSE(o.L->Insert(-1, two));
    EXPECT_EQ(o.Keys(), (std::vector<int>{1, 2, 3, 4}));
}

TEST(List, DeleteExtractRemoveAndBadIndexes)
{
    TOwnedList o;
    TKeyed* a = o.Add(1);
    TKeyed* b = o.Add(2);
    TKeyed* c = o.Add(3);
    // Delete, Get and Extract tolerate a bad index, in contrast to Put and Exchange, which assert.
    o.L->Delete(3);
    o.L->Delete(-1);
    EXPECT_EQ(o.L->Count(), 3) << "bad indexes change nothing";
    EXPECT_EQ(o.L->Get(3), nullptr);
    EXPECT_EQ(o.L->Get(-1), nullptr);
    EXPECT_EQ(o.L->Extract(7), nullptr);

    EXPECT_EQ(o.L->Extract(0), a);
    // With the first item extracted, the third has moved from index 2 to 1. Remove returns the
    // index where it found the item, or -1 when it is not there.
    EXPECT_EQ(o.L->Remove(c), 1);
    EXPECT_EQ(o.L->Remove(c), -1);
    EXPECT_EQ(o.L->First(), b);
    EXPECT_EQ(o.L->Last(), b);
    // Raising the count again makes the vacated slots visible; a pointer left in them would later
    // be freed a second time by the list's owner.
    o.L->SetCount(3);
    EXPECT_EQ(o.L->Get(1), nullptr) << "deleting cleared the vacated slot";
    EXPECT_EQ(o.L->Get(2), nullptr);
    Free(a);
    Free(c);

    auto empty = New<TList>();
    EXPECT_EQ(empty->First(), nullptr);
    EXPECT_EQ(empty->Last(), nullptr);
}

TEST(List, ProgrammerErrorsTripAssertions)
{
    auto list = New<TList>();
    list->SetCount(2);
    EXPECT_THROW(list->Put(2, nullptr), EAssertionFailed);
    EXPECT_THROW(list->Put(-1, nullptr), EAssertionFailed);
    // An index beyond the end is a request to grow, but a negative one is an error.
    EXPECT_THROW(list->SetItemGrow(-1, nullptr), EAssertionFailed);
    EXPECT_THROW(list->Exchange(0, 2), EAssertionFailed);
}

TEST(List, SetItemGrowExtendsWithNils)
{
    TOwnedList o;
    auto* k = new TKeyed(9);
    // Storing at index 6 of an empty list gives a count of 7 with six nils in front. Pack then
    // drops the nils and moves the item to index 0.
    o.L->SetItemGrow(6, k);
    EXPECT_EQ(o.L->Count(), 7);
    EXPECT_EQ(o.L->Get(6), k);
    EXPECT_EQ(o.L->Get(5), nullptr);
    o.L->Pack();
    EXPECT_EQ(o.L->Count(), 1);
    EXPECT_EQ(o.L->Get(0), k);
}

TEST(List, FreeAllDropsOneReferencePerItem)
{
    test::TLeakCheck leaks;
    int disposals = 0;
    auto list = New<TList>();
    auto* shared = new TKeyed(1, &disposals);
    // The second reference belongs to the test. FreeAll takes the list's one, so the count goes
    // from 2 to 1 and the item is not disposed until the Free below.
    TRefObject::AddRef(shared);
    list->Add(shared);
    list->Add(nullptr);
    list->Add(new TKeyed(2, &disposals));
    list->FreeAll();
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(disposals, 1) << "the shared item lives on";
    EXPECT_EQ(shared->RefCount(), 1);
    Free(shared);
}

// An item that records how much of its list it can see while it is disposed.
struct TWatchesList : TRefObject {
    // Points to the caller's list variable and not to the list, so that Dispose can also notice
    // when the variable itself has been set to nil. It then records -1.
    TList** Watched;
    int* Out;
    TWatchesList(TList** watched, int* out) : Watched(watched), Out(out) {}
    void Dispose() override
    {
        *Out = *Watched ? (*Watched)->Count() : -1;
        TRefObject::Dispose();
    }
};

TEST(List, DetachedFreeingShowsAnEmptyListToTheItems)
{
    test::TLeakCheck leaks;
    // Detached into a raw pointer because the items watch this very variable, so the test has to
    // free the list itself at the end.
    TList* list = New<TList>().Detach();
    // A value that Dispose does not write, neither a count nor -1, so an item that was not
    // disposed would show up.
    int seen = -2;
    list->Add(new TWatchesList(&list, &seen));
    list->Add(new TKeyed(1));
    // The list stays reachable but already reports no items while they are disposed, so a
    // disposing item cannot come across one that is half gone.
    list->FreeAllDetached();
    EXPECT_EQ(seen, 0);

    list->Add(new TWatchesList(&list, &seen));
    FreeListItems(list);
    EXPECT_EQ(seen, -1) << "the variable reads nil while the items go";
    ASSERT_NE(list, nullptr) << "the list is put back";
    EXPECT_EQ(list->Count(), 0);
    Free(list);
}

TEST(List, RemoveOfClassMatchesDescendantsAndCompactsOnRequest)
{
    test::TLeakCheck leaks;
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "nil slots kept");
        int disposals = 0;
        TOwnedList o;
        o.L->Add(new TOther);
        o.L->Add(new TKeyed(1, &disposals));
        o.L->Add(nullptr);
        o.L->Add(new TKeyedChild(2, &disposals));
        o.L->Add(new TOther);
        // Two of five items match, the descendant included. Compacting closes the gaps of the
        // removed items and keeps the nil that was there before, so 3 remain: other, nil, other.
        EXPECT_EQ(o.L->RemoveOfClass<TKeyed>(true, compact), 2);
        EXPECT_EQ(disposals, 2);
        EXPECT_EQ(o.L->Count(), compact ? 3 : 5);
        int32_t index = 0;
        EXPECT_FALSE(o.L->FindClass<TKeyed>(index));
        // A failed search overwrites the index with -1 instead of leaving the caller's value.
        EXPECT_EQ(index, -1);
        EXPECT_TRUE(o.L->FindClass<TOther>(index));
        EXPECT_EQ(index, 0);
        if (!compact) {
            EXPECT_EQ(o.L->Get(1), nullptr);
        }
    }
    auto empty = New<TList>();
    EXPECT_EQ(empty->RemoveOfClass<TKeyed>(true, true), 0);
}

TEST(List, RemoveOfClassWithoutFreeingLeavesTheItemsAlive)
{
    test::TLeakCheck leaks;
    TOwnedList o;
    auto* child = new TKeyedChild(5);
    o.L->Add(child);
    o.L->Add(new TKeyed(6));
    // Searching for the descendant class leaves the plain TKeyed alone. The first argument is
    // false, so the item keeps its reference and the test frees it.
    EXPECT_EQ(o.L->RemoveOfClass<TKeyedChild>(false, true), 1);
    EXPECT_EQ(o.Keys(), (std::vector<int>{6}));
    EXPECT_EQ(child->RefCount(), 1);
    Free(child);
}

TEST(List, SortOrdersRandomKeysWithManyDuplicates)
{
    std::mt19937 rng(7);
    // Covers the empty list, single items and pairs before larger sizes. With ten possible keys,
    // 500 items hold each key many times over.
    for (int n : {0, 1, 2, 3, 17, 500}) {
        SCOPED_TRACE(n);
        TOwnedList o;
        std::vector<int> want;
        for (int i = 0; i < n; ++i) {
            want.push_back(int(rng() % 10));
            o.Add(want.back());
        }
        o.L->Sort(&CompareKeys);
        std::sort(want.begin(), want.end());
        EXPECT_EQ(o.Keys(), want);
    }
}

TEST(List, SortRangeMethodClipsTheRange)
{
    TOwnedList o;
    for (int k : {9, 8, 7, 6, 5})
        o.Add(k);
    int calls = 0;
    auto byKey = [&calls](TRefObject* a, TRefObject* b) {
        ++calls;
        return CompareKeys(a, b);
    };
    // The end is clipped to the last index, 4, so the items 7, 6, 5 become 5, 6, 7. The next call
    // clips the start to 0 and swaps 9 and 8.
    o.L->SortRangeMethod(2, 99, byKey);
    EXPECT_EQ(o.Keys(), (std::vector<int>{9, 8, 5, 6, 7}));
    o.L->SortRangeMethod(-5, 1, byKey);
    EXPECT_EQ(o.Keys(), (std::vector<int>{8, 9, 5, 6, 7}));
    calls = 0;
    o.L->SortRangeMethod(3, 3, byKey);
    // A range of one item must return without calling the comparer at all.
    EXPECT_EQ(calls, 0);
    o.L->SortMethod(byKey);
    EXPECT_EQ(o.Keys(), (std::vector<int>{5, 6, 7, 8, 9}));
}

// A sorter over a vector of integers; Compare may be routed through an adversary.
struct TIntSorter : TSorter {
    std::vector<int> V;
    int32_t GetCount() const override { return int32_t(V.size()); }
    int32_t Compare(int32_t i, int32_t j) override { return V[i] < V[j] ? -1 : V[i] > V[j]; }
    int32_t CompareWith(const void* value, int32_t i) override
    {
        const int v = *static_cast<const int*>(value);
        return v < V[i] ? -1 : v > V[i];
    }
    void Exchange(int32_t i, int32_t j) override { std::swap(V[i], V[j]); }
};

struct FindCase {
    int Value;
    bool Found;
    int32_t Index;
    const char* Why;
};
constexpr FindCase kFinds[] = {
    {25, false, 2, "between: insertion position"},
    {5, false, 0, "below all"},
    {30, true, 2, "last element"},
    {10, true, 0, "first element"},
    {35, false, 3, "above all"},
};

TEST(Sorter, FindGivesTheMatchOrTheInsertionPosition)
{
    auto s = New<TIntSorter>();
    s->V = {10, 20, 30};
    for (const FindCase& c : kFinds) {
        SCOPED_TRACE(c.Why);
        // No search can return -9, so the checks below prove that Find sets the index in each
        // case, found or not.
        int32_t index = -9;
        EXPECT_EQ(s->Find(&c.Value, index), c.Found);
        EXPECT_EQ(index, c.Index);
    }
    s->V.clear();
    int32_t index = -9;
    const int v = 1;
    EXPECT_FALSE(s->Find(&v, index));
    EXPECT_EQ(index, 0) << "empty collection";
    // The insertion position for a reversed range is its lower bound, here 4, even though the
    // collection is empty.
    EXPECT_FALSE(s->FindInRange(&v, 4, 1, index));
    EXPECT_EQ(index, 4) << "a reversed range counts as empty";
}

TEST(Sorter, FindAgreesWithLowerBoundOnEveryLength)
{
    auto s = New<TIntSorter>();
    for (int n = 0; n < 40; ++n) {
        s->V.clear();
        for (int i = 0; i < n; ++i)
            s->V.push_back(2 * i + 1);  // odd values: even probes are absent
        // The values are 1, 3, up to 2n - 1. The probes run from below the first to above the
        // last, so each element and each gap is tried, and a probe is present exactly when it is
        // odd and less than 2n.
        for (int probe = 0; probe <= 2 * n + 1; ++probe) {
            int32_t index = -9;
            const bool found = s->Find(&probe, index);
            const auto lb = std::lower_bound(s->V.begin(), s->V.end(), probe) - s->V.begin();
            ASSERT_EQ(found, probe % 2 == 1 && probe < 2 * n) << n << " " << probe;
            ASSERT_EQ(index, lb) << n << " " << probe;
        }
    }
}

// McIlroy's adversary, turned so that each pivot becomes the greatest element of its range:
// every partition then leaves almost the whole range on the left.
struct TAdversarySorter : TIntSorter {
    // Indexed by the original element that V holds, not by position, so a decided value stays with
    // its element when Exchange moves it.
    std::vector<int> Val;  // per original element; Gas = not decided yet
    // Gas is the number of elements and so above every decided value, as those count up from 0 and
    // each element is decided at most once.
    int Gas = 0, Solid = 0, Candidate = 0;
    void Init(int n)
    {
        Gas = n;
        Val.assign(size_t(n), Gas);
        V.resize(size_t(n));
        for (int i = 0; i < n; ++i)
            V[size_t(i)] = i;
    }
    int32_t Compare(int32_t i, int32_t j) override
    {
        const int x = V[size_t(i)], y = V[size_t(j)];
        // When two undecided elements meet, one must be fixed. It is the one compared last against
        // a decided value, probably the pivot, and it takes the next number, so it ranks above all
        // still undecided ones in the reversed order.
        if (Val[size_t(x)] == Gas && Val[size_t(y)] == Gas)
            Val[size_t(x == Candidate ? x : y)] = Solid++;
        if (Val[size_t(x)] == Gas)
            Candidate = x;
        else if (Val[size_t(y)] == Gas)
            Candidate = y;
        return Val[size_t(y)] - Val[size_t(x)];  // reversed: the frozen pivot is the greatest
    }
};

void* SortOnSmallStack(void* arg)
{
    static_cast<TAdversarySorter*>(arg)->Sort();
    return nullptr;
}

TEST(Sorter, WorstCaseInputDoesNotExhaustTheStack)
{
    auto s = New<TAdversarySorter>();
    s->Init(3000);
    // A 64 KB stack holds the recursion only when it stays logarithmic.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    pthread_t thread;
    // The thread gets a plain pointer, so s must stay alive until the join. The join also makes
    // the sorted data visible to the checks below.
    ASSERT_EQ(pthread_create(&thread, &attr, &SortOnSmallStack, s.Get()), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    // Compare is reversed, so a sorted result runs from the greatest decided value down to the
    // smallest.
    for (size_t i = 1; i < s->V.size(); ++i)
        ASSERT_GE(s->Val[size_t(s->V[i - 1])], s->Val[size_t(s->V[i])]) << i;
}

// A comparer that never finds two positions equal, not even an element and itself.
struct TNeverEqualSorter : TIntSorter {
    int32_t Compare(int32_t i, int32_t j) override { return i <= j ? -1 : 1; }
};

TEST(Sorter, AnInconsistentComparerStaysInsideTheRange)
{
    auto s = New<TNeverEqualSorter>();
    s->V = {5, 4, 3, 2, 1, 0, 9, 8};
    s->Sort();  // the order is meaningless; the point is no access outside V and an end
    // Sorting a copy and comparing it shows that every value is still there exactly once, which an
    // exchange outside the range would have broken.
    std::vector<int> sorted = s->V;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5, 8, 9}));
}

struct TIntSortable : ISortable {
    std::vector<int> V;
    // ISortable uses 0 for less, 1 for equal and 2 for greater, unlike the negative, zero and
    // positive results of TSorter.
    int32_t Compare(int32_t i, int32_t j) override
    {
        return V[size_t(i)] < V[size_t(j)] ? 0 : (V[size_t(i)] == V[size_t(j)] ? 1 : 2);
    }
    void Exchange(int32_t i, int32_t j) override { std::swap(V[size_t(i)], V[size_t(j)]); }
};

TEST(SortIntf, SortsThePositionsGivenWithTheThreeValuedComparer)
{
    TIntSortable s;
    s.V = {4, 1, 3, 1, 0, 2};
    // Both ends are included: positions 1 to 4 hold 1, 3, 1, 0 and become 0, 1, 1, 3, while the 4
    // in front and the 2 behind stay in place.
    SortIntf(s, 1, 4);
    EXPECT_EQ(s.V, (std::vector<int>{4, 0, 1, 1, 3, 2}));
    SortIntf(s, 3, 3);
    SortIntf(s, 5, 0);
    EXPECT_EQ(s.V, (std::vector<int>{4, 0, 1, 1, 3, 2})) << "lo >= hi does nothing";
    std::mt19937 rng(3);
    s.V.clear();
    for (int i = 0; i < 300; ++i)
        s.V.push_back(int(rng() % 50));
    SortIntf(s, 0, 299);
    EXPECT_TRUE(std::is_sorted(s.V.begin(), s.V.end()));
}

}  // namespace
}  // namespace kov
