/*
 * Checks the ELF hash, both hash tables, the bit set and the bit functions against known values,
 * hand-picked collisions and plain models run beside them. Each test builds its own objects, so
 * they can run in any order. The integer table is pushed through full tables, freed entries and
 * shared buckets, where its chains are easiest to break. The keyed-item table is checked for
 * ownership as well: a leak check spans each of its tests, and TValue counts the values disposed
 * of. The random tests use fixed seeds, so a failure repeats.
 */
#include "KovTest.h"
#include "qxBitUtils.h"
#include "qxHashLists.h"
#include "qxHashUtils.h"
#include <map>
#include <random>
#include <string>
#include <vector>

namespace kov {
namespace {

// ---- ELF hash ----

struct ElfCase {
    const char* Text;
    uint32_t Hash;
    const char* Why;
};
constexpr ElfCase kElf[] = {
    {"", 0, "empty text"},
    {"a", 0x61, "one byte"},
    {"printf", 0x077905A6, "the classic check value"},
    {"The quick brown fox jumps over the lazy dog", 0x04280C57, "long: the top nibble folds"},
};

TEST(ElfHash, GivesTheKnownValues)
{
    for (const ElfCase& c : kElf) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(ElfHash(c.Text), c.Hash);
    }
}

TEST(ElfHash, Utf16FormHashesTheSystemsUtf8Bytes)
{
    // The narrow literal is split before "e" because e is a hex digit and would otherwise be read
    // as part of the \x9F escape.
    EXPECT_EQ(ElfHashUtf8(u"Stra\u00DFe\u20AC"), ElfHash("Stra\xC3\x9F" "e\xE2\x82\xAC"))
        << "one, two and three byte units";
    EXPECT_EQ(ElfHashUtf8(u"\U0001F600"), ElfHash("\xED\xA0\xBD\xED\xB8\x80"))
        << "a surrogate pair hashes as two three-byte sequences";
    // 0x077905A6 is 125371814, so the remainder here is 814. A modulus of zero must assert rather
    // than divide.
    EXPECT_EQ(ElfHashUtf8Mod(u"printf", 1000), 0x077905A6u % 1000);
    EXPECT_THROW(ElfHashUtf8Mod(u"x", 0), EAssertionFailed);
}

// ---- TIntHashList ----

TEST(IntHashList, AnUnusedRecordAnswersTheDefault)
{
    // Init is left out on purpose: lookups and removals must cope with a record that has no
    // entries yet.
    TIntHashList h;
    EXPECT_EQ(h.GetValue("x", -7), -7);
    EXPECT_EQ(h.IndexOf(""), -1);
    EXPECT_FALSE(h.Remove("x"));
    EXPECT_FALSE(h.DeleteAt(0));
}

// The table grows only when a new key finds all entries taken: sixteen keys fit in 16, and the
// seventeenth makes it 32.
TEST(IntHashList, DoublesOnTheSeventeenthKeyAndKeepsEveryKey)
{
    TIntHashList h;
    h.Init();
    for (int i = 0; i < 16; ++i)
        h.SetValue("key" + std::to_string(i), i);
    EXPECT_EQ(h.Capacity, 16);
    h.SetValue("key3", 33);  // a replacement is no new key
    EXPECT_EQ(h.Count, 16);
    h.SetValue("key16", 16);
    EXPECT_EQ(h.Capacity, 32);
    EXPECT_EQ(h.Count, 17);
    // Growing changes which bucket a key belongs to, so each key is looked up again; key3 must
    // still carry its replaced value, 33.
    for (int i = 0; i <= 16; ++i)
        EXPECT_EQ(h.GetValue("key" + std::to_string(i), -1), i == 3 ? 33 : i) << i;
}

TEST(IntHashList, FreedEntriesAreReusedBeforeGrowing)
{
    TIntHashList h;
    for (int i = 0; i < 16; ++i)
        h.SetValue("k" + std::to_string(i), i);
    // The index is taken before the removal, since afterwards the key can no longer be found to
    // tell which entry it had.
    const int32_t freed = h.IndexOf("k5");
    EXPECT_TRUE(h.Remove("k5"));
    EXPECT_FALSE(h.DeleteAt(freed)) << "already free";
    EXPECT_FALSE(h.DeleteAt(16)) << "past Count";
    EXPECT_FALSE(h.DeleteAt(-1));
    // The table was filled to its 16 entries, so this key fits without growing only if it takes
    // the entry k5 gave up.
    h.SetValue("new", 99);
    EXPECT_EQ(h.Capacity, 16);
    EXPECT_EQ(h.IndexOf("new"), freed);
    EXPECT_EQ(h.GetValue("k5", -1), -1);
    // Clear gives up the storage too, and a lookup in the cleared table must again answer the
    // default.
    h.Clear();
    EXPECT_EQ(h.Capacity, 0);
    EXPECT_EQ(h.GetValue("new", -1), -1);
}

TEST(IntHashList, RemovesFromTheMiddleOfABucket)
{
    // "a" (0x61), "q" (0x71) and "A" (0x41) share bucket 1 of 16; the newest is at the front.
    TIntHashList h;
    h.SetValue("a", 1);
    h.SetValue("q", 2);
    h.SetValue("A", 3);
    // The chain runs A, q, a. Taking out q must join A to a, since a is reached only through the
    // entry before it; then the tail goes, and last the only entry left.
    EXPECT_TRUE(h.Remove("q"));
    EXPECT_EQ(h.GetValue("a", 0), 1);
    EXPECT_EQ(h.GetValue("A", 0), 3);
    EXPECT_TRUE(h.Remove("a"));
    EXPECT_EQ(h.GetValue("A", 0), 3);
    EXPECT_TRUE(h.Remove("A"));
    EXPECT_EQ(h.IndexOf("A"), -1);
}

TEST(IntHashList, Utf16KeysMeetTheirUtf8Form)
{
    TIntHashList h;
    h.SetValueW(u"Stra\u00DFe", 4);
    EXPECT_EQ(h.GetValue("Stra\xC3\x9F" "e", 0), 4);
    h.SetValue("\xED\xA0\xBD\xED\xB8\x80", 6);  // U+1F600 as two three-byte sequences
    EXPECT_EQ(h.GetValueW(u"\U0001F600", 0), 6);
    EXPECT_EQ(h.GetValueW(u"strasse", -1), -1);
}

// Runs the same sets and removals on the table and on a std::map. With only 400 possible keys and
// two sets for each removal on average, replacements, removals of absent keys and reuse of freed
// entries all come up often.
TEST(IntHashList, MatchesAMapThroughRandomChanges)
{
    std::mt19937 rng(11);
    TIntHashList h;
    std::map<std::string, int32_t> model;
    for (int step = 0; step < 20000; ++step) {
        const std::string key = "k" + std::to_string(rng() % 400);
        switch (rng() % 3) {
        case 0:
        case 1: {
            const int32_t v = int32_t(rng());
            h.SetValue(key, v);
            model[key] = v;
            break;
        }
        case 2:
            // erase returns 1 only if the key was there, which is just what Remove must report.
            ASSERT_EQ(h.Remove(key), model.erase(key) == 1) << step;
            break;
        }
    }
    for (int k = 0; k < 400; ++k) {
        const std::string key = "k" + std::to_string(k);
        const auto it = model.find(key);
        EXPECT_EQ(h.GetValue(key, -1), it == model.end() ? -1 : it->second) << key;
    }
    // At most 400 keys live at once, and doubling from 16 first covers that at 512. A larger
    // capacity would mean that freed entries were passed over.
    EXPECT_LE(h.Capacity, 512) << "freed entries were reused";
}

// ---- THashList ----

struct TValue : TRefObject {
    // Points to a counter owned by the test, which must outlive the value.
    int* Disposals;
    explicit TValue(int* d) : Disposals(d) {}
    void Dispose() override
    {
        ++*Disposals;
        TRefObject::Dispose();
    }
};

TEST(HashList, GetOrAddCreatesOnceAndCachesTheAnswer)
{
    // Declared first so that it is destroyed last, after the table reference has let go of its
    // items.
    test::TLeakCheck leaks;
    auto h = New<THashList>(7);
    bool added = false;
    TKeyItem* a = h->GetOrAddEx(u"alpha", added);
    EXPECT_TRUE(added);
    EXPECT_EQ(a->Key(), u"alpha");
    EXPECT_EQ(a->Count(), 0);
    EXPECT_EQ(h->GetOrAddEx(u"alpha", added), a);
    EXPECT_FALSE(added);
    EXPECT_EQ(h->GetOrAdd(u"beta")->Key(), u"beta");
    TKeyItem* found = nullptr;
    EXPECT_TRUE(h->TryGet(u"alpha", found));
    EXPECT_EQ(found, a);
    EXPECT_FALSE(h->TryGet(u"Alpha", found)) << "keys are case-sensitive";
    // A failed TryGet overwrites the item found before with null, so a caller can't go on with a
    // stale one.
    EXPECT_EQ(found, nullptr);
    EXPECT_TRUE(h->Exists(u"beta"));
    EXPECT_EQ(New<THashList>(0)->BucketCount(), 1) << "at least one bucket";
}

// U+0141 and U+0241 have the same low byte, 0x41, and the keys land in one bucket. Only comparing
// whole characters keeps them apart.
TEST(HashList, KeysDifferingInTheHighByteShareABucketAndStayDistinct)
{
    test::TLeakCheck leaks;
    auto h = New<THashList>(251);
    TKeyItem* a = h->GetOrAdd(u"x\u0141");
    TKeyItem* b = h->GetOrAdd(u"x\u0241");
    EXPECT_NE(a, b);
    EXPECT_EQ(a->Bucket(), b->Bucket());
    EXPECT_EQ(a->Next(), b) << "the newer item goes to the end";
    EXPECT_TRUE(h->Remove(u"x\u0141"));
    EXPECT_FALSE(h->Exists(u"x\u0141"));
    EXPECT_TRUE(h->Exists(u"x\u0241"));
}

TEST(HashList, RemoveDeleteAndClearFreeValuesOnlyWhenAsked)
{
    test::TLeakCheck leaks;
    // Declared before the table, so the counter is still there if the table's destruction disposes
    // of values.
    int disposals = 0;
    auto h = New<THashList>(3);
    // Kept in a pointer because Remove takes out the item but not its value, which the test must
    // then free itself.
    auto* kept = new TValue(&disposals);
    h->GetOrAdd(u"a")->Add(kept);
    h->GetOrAdd(u"b")->Add(new TValue(&disposals));
    h->GetOrAdd(u"c")->Add(new TValue(&disposals));
    h->GetOrAdd(u"d")->Add(new TValue(&disposals));

    EXPECT_TRUE(h->Remove(u"a"));
    EXPECT_FALSE(h->Remove(u"a"));
    EXPECT_EQ(disposals, 0) << "Remove leaves the values";
    Free(kept);
    EXPECT_TRUE(h->Delete(u"b", true));
    // One disposal comes from freeing kept by hand and one from Delete; Clear then adds those of c
    // and d, making four.
    EXPECT_EQ(disposals, 2);
    EXPECT_FALSE(h->Delete(u"b", true));

    h->Clear(true);
    EXPECT_EQ(disposals, 4);
    EXPECT_FALSE(h->Exists(u"c"));
    EXPECT_EQ(h->ForEach([](THashList*, TKeyItem*, bool&) {}), 0);
}

TEST(HashList, AnItemHeldElsewhereStillLeavesTheTable)
{
    test::TLeakCheck leaks;
    // A single bucket puts all keys in one chain, so the removed item has a neighbour that must
    // stay linked.
    auto h = New<THashList>(1);
    TKeyItem* held = h->GetOrAdd(u"k");
    h->GetOrAdd(u"other");
    TRefObject::AddRef(held);
    EXPECT_TRUE(h->Remove(u"k"));
    EXPECT_FALSE(h->Exists(u"k"));
    EXPECT_EQ(held->Bucket(), nullptr);
    // The table's reference is gone and only the one added above remains, so the item lives on
    // outside any bucket.
    EXPECT_EQ(held->RefCount(), 1);
    h->GetOrAdd(u"k2");
    TRefObject::AddRef(h->GetOrAdd(u"k3"));
    TKeyItem* k3 = h->GetOrAdd(u"k3");
    h.Reset();  // the bucket lets go of an item someone else holds, and finishes
    EXPECT_EQ(k3->Bucket(), nullptr);
    Free(k3);
    Free(held);
}

// The table remembers its last lookup, hit or miss. Freeing an item must drop a remembered hit,
// which would otherwise point to a dead object, and making an item must drop a remembered miss,
// which would hide it.
TEST(HashList, TheCacheNeverAnswersForAGoneOrNewItem)
{
    test::TLeakCheck leaks;
    auto h = New<THashList>(5);
    TKeyItem* a = h->GetOrAdd(u"a");
    EXPECT_TRUE(h->Exists(u"a"));  // cached hit
    Free(a);                       // freeing the item directly takes it out too
    EXPECT_FALSE(h->Exists(u"a"));
    // A cached miss, then an item made through the factory without the lookup.
    EXPECT_FALSE(h->Exists(u"z"));
    THashItem* bucket = h->GetBucket(h->Hash(u"z"));
    // This goes round GetOrAdd, so the remembered miss for z has to be dropped by the making of
    // the item itself.
    TKeyItem* z = h->NewKeyItem(bucket, u"z");
    EXPECT_TRUE(h->Exists(u"z"));
    EXPECT_EQ(bucket->Last(), z);
}

TEST(HashList, ForEachWalksSlotsBackwardsAndItemsOldestFirst)
{
    test::TLeakCheck leaks;
    // One-character keys hash to their code: with 3 buckets, slot = code mod 3.
    auto h = New<THashList>(3);
    for (const char16_t* k : {u"a", u"b", u"c", u"d", u"e", u"f"})  // 97..102: slots 1,2,0,1,2,0
        h->GetOrAdd(k);
    std::u16string order;
    EXPECT_EQ(h->ForEach([&order](THashList*, TKeyItem* item, bool&) { order += item->Key(); }),
              6);
    // Slot 2 holds b and e, slot 1 a and d, slot 0 c and f; walking the slots from 2 down to 0
    // gives be, ad, cf.
    EXPECT_EQ(order, u"beadcf");
    auto all = New<TList>();
    h->ListAll(all.Get());
    ASSERT_EQ(all->Count(), 6);
    EXPECT_EQ(static_cast<TKeyItem*>(all->Get(2))->Key(), u"a");
    EXPECT_THROW(h->ListAll(nullptr), EAssertionFailed);

    int calls = 0;
    // The item on which the method asks to stop is counted too, so stopping at the second call
    // returns 2.
    EXPECT_EQ(h->ForEach([&calls](THashList*, TKeyItem*, bool& stop) { stop = ++calls == 2; }),
              2);
    EXPECT_EQ(h->ForEach(nullptr), 0);
    // The method may free the item it is given.
    EXPECT_EQ(h->ForEach([](THashList*, TKeyItem* item, bool&) { Free(item); }), 6);
    EXPECT_FALSE(h->Exists(u"a"));
}

// ---- TBitSet and bit functions ----

TEST(BitSet, AllClearSetFindsNothing)
{
    // 37 is no multiple of 8, so the last byte is only partly used; its spare bits must not be
    // reported as clear bits of the set. A failed search answers the size.
    auto s = New<TBitSet>(37);
    EXPECT_EQ(s->FindBit(true, 0, s->Size()), 37);
    EXPECT_EQ(s->FindLastBit(true), 37);
    EXPECT_EQ(s->FindBit(false, 0, s->Size()), 0);
    EXPECT_EQ(s->FindLastBit(false), 36);
    auto empty = New<TBitSet>(0);
    EXPECT_EQ(empty->FindLastBit(false), 0);
    EXPECT_EQ(empty->FindBit(false, 0, 10), 0);
}

TEST(BitSet, BitsOutsideAreIgnoredAndShrinkingClearsThem)
{
    auto s = New<TBitSet>(20);
    for (int i = 0; i < 20; ++i)
        s->SetBit(i, true);
    s->SetBit(20, true);
    s->SetBit(-1, true);
    EXPECT_FALSE(s->GetBit(20));
    EXPECT_FALSE(s->GetBit(-1));
    // Shrinking to 3 and growing back must not bring the old bits 3 to 19 into view again.
    s->SetCount(3);
    s->SetCount(20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(s->GetBit(i), i < 3) << i;
    s->SetCount(-5);
    EXPECT_EQ(s->Size(), 0);
    EXPECT_FALSE(s->GetBit(0));
}

// Works out each answer one bit at a time and compares it with the searches, with sizes on and
// beside byte and word boundaries.
TEST(BitSet, SearchesAgreeWithABitByBitScan)
{
    std::mt19937 rng(5);
    for (int size : {1, 7, 8, 9, 63, 64, 65, 200}) {
        auto s = New<TBitSet>(size);
        // Sparse and dense sets, so that whole bytes are skipped in both directions.
        for (int density : {0, 3, 50, 97, 100}) {
            for (int i = 0; i < size; ++i)
                s->SetBit(i, int(rng() % 100) < density);
            for (bool value : {false, true}) {
                // Stays at size when no bit matches, which is the answer expected from
                // FindLastBit.
                int last = size;
                for (int i = 0; i < size; ++i)
                    if (s->GetBit(i) == value)
                        last = i;
                ASSERT_EQ(s->FindLastBit(value), last) << size << " " << density;
                for (int start = -9; start <= size + 2; start += 3) {
                    for (int len : {-1, 0, 1, 5, 17, 300}) {
                        int64_t b = start, l = len;
                        // A negative start uses up part of the length: start -3 with length 5
                        // searches bits 0 and 1 only.
                        if (b < 0) {
                            l += b;
                            b = 0;
                        }
                        const int64_t end = b + std::min<int64_t>(l, size - b);
                        // An empty range answers its start, even past the end: size 7 with start 9
                        // gives end 7 and the answer 9. Otherwise a failed search answers the
                        // clipped end.
                        int64_t want = end <= b ? b : end;
                        for (int64_t i = b; i < end; ++i)
                            if (s->GetBit(int32_t(i)) == value) {
                                want = i;
                                break;
                            }
                        ASSERT_EQ(s->FindBit(value, start, len), want)
                            << size << " " << density << " " << value << " " << start << " "
                            << len;
                    }
                }
            }
        }
    }
}

TEST(BitFunctions, CountAndRound)
{
    std::mt19937 rng(9);
    for (int i = 0; i < 1000; ++i) {
        const uint32_t x = rng();
        ASSERT_EQ(PopCount32(x), uint32_t(__builtin_popcount(x)));
        ASSERT_EQ(PopCountBytes(x), uint32_t(__builtin_popcount(x)));
    }
    EXPECT_EQ(PopCount32(0xFFFFFFFFu), 32u);
    // Powers of two stay as they are and others round up, as 17 to 32. Above 0x80000000 the next
    // power does not fit in 32 bits, and the result is 0.
    const uint32_t kPow[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {17, 32}, {0x80000000u, 0x80000000u},
                                {0x80000001u, 0}};
    for (const auto& c : kPow)
        EXPECT_EQ(NextPowerOfTwo(c[0]), c[1]) << c[0];
}

}  // namespace
}  // namespace kov
