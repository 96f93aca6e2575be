// Case-insensitive lookup of one million keys: a THashList whose keys ignore case (the hash
// over folded units, SameText as the comparison) against std::unordered_map with a
// case-folding hash and the same comparison. Both tables hold the same lower-case keys and are
// asked for the same upper-case forms, so every lookup goes through the case folding.
#include "Startup.h"
#include "qxCaseFolding.h"
#include "qxHashLists.h"
#include <benchmark/benchmark.h>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using kov::UnicodeString;

constexpr int kKeyCount = 1000000;
constexpr int32_t kBuckets = 1048573;  // a prime near 2^20

// A hash list whose keys compare without regard to case.
class TFoldingHashList : public kov::THashList {
public:
    using THashList::THashList;
    uint32_t Hash(const UnicodeString& key) override
    {
        uint32_t h = 0;
        for (char16_t u : key) {
            h = (h << 4) + uint8_t(kov::FoldCodePoint(u));
            const uint32_t g = h & 0xF0000000u;
            if (g)
                h ^= g ^ (g >> 24);
        }
        return h;
    }
    bool KeysEqual(const UnicodeString& a, const UnicodeString& b) override
    {
        return kov::SameText(a, b);
    }
};

// FNV-1a over the folded units.
struct TFoldHash {
    size_t operator()(const UnicodeString& s) const
    {
        uint64_t h = 14695981039346656037ull;
        for (char16_t u : s) {
            h ^= kov::FoldCodePoint(u);
            h *= 1099511628211ull;
        }
        return size_t(h);
    }
};
struct TFoldEqual {
    bool operator()(const UnicodeString& a, const UnicodeString& b) const
    {
        return kov::SameText(a, b);
    }
};

// Lower-case letters of four scripts, each with an upper-case partner 0x20 below (Latin-1 and
// Greek letters) or at 0x20 below (Cyrillic), plus digits.
char16_t RandomLowerChar(std::mt19937& rng)
{
    const uint32_t r = rng() % 100;
    if (r < 60)
        return char16_t(u'a' + rng() % 26);
    if (r < 70)
        return char16_t(u'0' + rng() % 10);
    if (r < 80)
        return char16_t(0xE0 + rng() % 23);  // a-grave .. o-diaeresis
    if (r < 90)
        return char16_t(0x3B1 + rng() % 17);  // alpha .. rho
    return char16_t(0x430 + rng() % 32);      // Cyrillic a .. ya
}

char16_t UpperOf(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return char16_t(c - 0x20);
    if ((c >= 0xE0 && c <= 0xF6) || (c >= 0x3B1 && c <= 0x3C1) || (c >= 0x430 && c <= 0x44F))
        return char16_t(c - 0x20);
    return c;
}

struct TKeys {
    std::vector<UnicodeString> Stored;  // lower case
    std::vector<UnicodeString> Asked;   // the same keys in upper case
};

const TKeys& Keys()
{
    static const TKeys keys = [] {
        TKeys k;
        std::mt19937 rng(2024);
        k.Stored.reserve(kKeyCount);
        k.Asked.reserve(kKeyCount);
        for (int i = 0; i < kKeyCount; ++i) {
            UnicodeString s;
            const int len = 4 + int(rng() % 16);
            for (int j = 0; j < len; ++j)
                s += RandomLowerChar(rng);
            for (int n = i; n; n /= 26)  // a distinct tail keeps the keys distinct
                s += char16_t(u'a' + n % 26);
            UnicodeString upper = s;
            for (char16_t& c : upper)
                c = UpperOf(c);
            k.Stored.push_back(std::move(s));
            k.Asked.push_back(std::move(upper));
        }
        return k;
    }();
    return keys;
}

void StartOnce()
{
    static const bool started = [] {
        kov::StartModules(kov::BaseModuleSteps());
        kov::NoLeakReport = true;
        return true;
    }();
    (void)started;
}

using TFoldingMap = std::unordered_map<UnicodeString, int, TFoldHash, TFoldEqual>;

// Both tables are built once, outside the timed runs.
TFoldingHashList& HashListTable()
{
    static TFoldingHashList* table = [] {
        StartOnce();
        auto* t = kov::New<TFoldingHashList>(kBuckets).Detach();  // lives for the program
        for (const UnicodeString& key : Keys().Stored)
            t->GetOrAdd(key)->SetCount(1);
        return t;
    }();
    return *table;
}

const TFoldingMap& MapTable()
{
    static const TFoldingMap table = [] {
        StartOnce();
        TFoldingMap t;
        int i = 0;
        for (const UnicodeString& key : Keys().Stored)
            t.emplace(key, i++);
        return t;
    }();
    return table;
}

void BM_HashListLookupIgnoringCase(benchmark::State& state)
{
    TFoldingHashList& table = HashListTable();
    const TKeys& keys = Keys();
    for (auto _ : state) {
        int64_t found = 0;
        for (const UnicodeString& key : keys.Asked) {
            kov::TKeyItem* item;
            found += table.TryGet(key, item);
        }
        if (found != kKeyCount)
            state.SkipWithError("a key was not found");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kKeyCount);
}
BENCHMARK(BM_HashListLookupIgnoringCase)->Unit(benchmark::kMillisecond);

void BM_UnorderedMapLookupIgnoringCase(benchmark::State& state)
{
    const TFoldingMap& table = MapTable();
    const TKeys& keys = Keys();
    for (auto _ : state) {
        int64_t found = 0;
        for (const UnicodeString& key : keys.Asked)
            found += table.find(key) != table.end();
        if (found != kKeyCount)
            state.SkipWithError("a key was not found");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kKeyCount);
}
BENCHMARK(BM_UnorderedMapLookupIgnoringCase)->Unit(benchmark::kMillisecond);

}  // namespace
