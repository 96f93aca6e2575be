// Byte strings against std::string on the work a text loader does: cutting names and values
// out of one big text, keeping copies of them, and reading separated numbers.
#include "qxByteString.h"
#include "qxByteStringLists.h"
#include "qxMaps.h"
#include <benchmark/benchmark.h>
#include <charconv>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace kov;

// About 4 MB of "keyN=value N,N,N" lines.
const std::string& BenchText()
{
    // Built by the first caller and kept until the program ends, so every benchmark below works on
    // identical text.
    static const std::string text = [] {
        std::string t;
        // The size is tested before a line is added, so the text ends with a whole line just past
        // 4 MiB. For i = 1 the line is "key1=7,1,-1". The counter makes each name unique, which
        // the lookup tables rely on.
        for (int i = 0; t.size() < (4u << 20); ++i)
            t += "key" + std::to_string(i) + "=" + std::to_string(i * 7) + "," +
                 std::to_string(i % 1000) + ",-" + std::to_string(i % 77) + "\r\n";
        return t;
    }();
    return text;
}

// Fields are held as offsets into the text, not pointers, so one table serves both string types.
// For the first line, "key0=0,0,-0", the entry is 0, 4, 5, 6.
struct TBenchLine {
    int32_t NamePos, NameLen, ValuePos, ValueLen;
};

const std::vector<TBenchLine>& BenchLines()
{
    static const std::vector<TBenchLine> lines = [] {
        std::vector<TBenchLine> out;
        const std::string& t = BenchText();
        size_t pos = 0;
        while (pos < t.size()) {
            // Neither search is checked for failure: every generated line must keep its '=' and
            // its "\r\n".
            const size_t eq = t.find('=', pos);
            const size_t end = t.find('\r', eq);
            out.push_back({int32_t(pos), int32_t(eq - pos), int32_t(eq + 1),
                           int32_t(end - eq - 1)});
            // Steps over "\r\n". After the last line pos equals the text's size and the loop ends.
            pos = end + 2;
        }
        return out;
    }();
    return lines;
}

TByteString BenchBytes()
{
    TByteString b;
    b.SetBuffer(BenchText().data(), int32_t(BenchText().size()));
    return b;
}

// Names and values copied into their own strings, as a loader keeps them.
void BM_CutFields_ByteStringCopy(benchmark::State& state)
{
    const TByteString text = BenchBytes();
    for (auto _ : state) {
        std::vector<TByteString> kept;
        // Two strings per line, so the vector never regrows while it is filled. It is local to the
        // pass, so releasing the strings is timed along with making them.
        kept.reserve(BenchLines().size() * 2);
        for (const TBenchLine& l : BenchLines()) {
            kept.push_back(text.Copy(l.NamePos, l.NameLen));
            kept.push_back(text.Copy(l.ValuePos, l.ValueLen));
        }
        benchmark::DoNotOptimize(kept.data());
    }
    // Counts the whole text, separators and line ends included, as the other two cutting
    // benchmarks do, so their rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BenchText().size()));
}
BENCHMARK(BM_CutFields_ByteStringCopy)->Unit(benchmark::kMillisecond);

// The same with parts that share the text's array.
void BM_CutFields_ByteStringSlice(benchmark::State& state)
{
    const TByteString text = BenchBytes();
    for (auto _ : state) {
        std::vector<TByteString> kept;
        kept.reserve(BenchLines().size() * 2);
        for (const TBenchLine& l : BenchLines()) {
            kept.push_back(text.Slice(l.NamePos, l.NameLen));
            kept.push_back(text.Slice(l.ValuePos, l.ValueLen));
        }
        benchmark::DoNotOptimize(kept.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BenchText().size()));
}
BENCHMARK(BM_CutFields_ByteStringSlice)->Unit(benchmark::kMillisecond);

void BM_CutFields_StdString(benchmark::State& state)
{
    const std::string& text = BenchText();
    for (auto _ : state) {
        std::vector<std::string> kept;
        kept.reserve(BenchLines().size() * 2);
        for (const TBenchLine& l : BenchLines()) {
            // Constructs the substring in place, with no temporary string. Names have at most nine
            // characters, which common standard libraries store inside the string object without a
            // heap allocation.
            kept.emplace_back(text, size_t(l.NamePos), size_t(l.NameLen));
            kept.emplace_back(text, size_t(l.ValuePos), size_t(l.ValueLen));
        }
        benchmark::DoNotOptimize(kept.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BenchText().size()));
}
BENCHMARK(BM_CutFields_StdString)->Unit(benchmark::kMillisecond);

// Reading the three numbers of every value.
void BM_SeparatedInts_CommaList(benchmark::State& state)
{
    // The values are cut before the timed loop, leaving only splitting and number reading to be
    // measured.
    std::vector<TByteString> values;
    const TByteString text = BenchBytes();
    for (const TBenchLine& l : BenchLines())
        values.push_back(text.Copy(l.ValuePos, l.ValueLen));
    for (auto _ : state) {
        int64_t sum = 0;
        // One list object serves all values of a pass.
        TCommaList c;
        for (const TByteString& v : values) {
            c.Split(v, ',');
            for (int32_t i = 0; i < c.GetCount(); ++i)
                sum += c.GetIntDef(i, 0);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SeparatedInts_CommaList)->Unit(benchmark::kMillisecond);

void BM_SeparatedInts_StdFromChars(benchmark::State& state)
{
    std::vector<std::string> values;
    for (const TBenchLine& l : BenchLines())
        values.emplace_back(BenchText(), size_t(l.ValuePos), size_t(l.ValueLen));
    for (auto _ : state) {
        int64_t sum = 0;
        for (const std::string& v : values) {
            const char* p = v.data();
            const char* end = p + v.size();
            // The test is <= because the last number has no comma after it: find then returns end,
            // and p moves to end + 1. For "7,1,-1" p takes the offsets 0, 2 and 4, then 7 stops
            // the loop.
            while (p <= end) {
                const char* comma = std::find(p, end, ',');
                // Must start at zero, since from_chars leaves n untouched when it finds no number.
                int32_t n = 0;
                std::from_chars(p, comma, n);
                sum += n;
                p = comma + 1;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SeparatedInts_StdFromChars)->Unit(benchmark::kMillisecond);

// Exact lookup of every name of the text in a name list.
void BM_NameLookup_IDList(benchmark::State& state)
{
    const TByteString text = BenchBytes();
    // Keeps the names to ask for, in the order they were added, so that cutting them is not timed.
    std::vector<TByteString> names;
    TIDList list;
    for (const TBenchLine& l : BenchLines()) {
        names.push_back(text.Copy(l.NamePos, l.NameLen));
        list.Add(names.back());
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (const TByteString& n : names)
            sum += list.IndexOf(n, false);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_NameLookup_IDList)->Unit(benchmark::kMillisecond);

void BM_NameLookup_StdUnorderedMap(benchmark::State& state)
{
    std::vector<std::string> names;
    std::unordered_map<std::string, int32_t> map;
    for (const TBenchLine& l : BenchLines()) {
        names.emplace_back(BenchText(), size_t(l.NamePos), size_t(l.NameLen));
        // The size is read before the insertion, so names get 0, 1, 2 and so on in text order.
        map.emplace(names.back(), int32_t(map.size()));
    }
    for (auto _ : state) {
        // Needs 64 bits: the indexes of more than 150,000 names add up to over ten billion.
        int64_t sum = 0;
        // Every name asked for was inserted above, so find always hits and its result is used
        // without a test against end().
        for (const std::string& n : names)
            sum += map.find(n)->second;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_NameLookup_StdUnorderedMap)->Unit(benchmark::kMillisecond);

}  // namespace


