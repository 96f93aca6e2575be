// Fuzz target: any UTF-16 text through the controls' bidi levels and line order. Nothing may
// crash or trip an internal check; every level stays within the embedding limit plus the
// implicit step, and the order is a permutation of the range.
//
// Bytes: a paragraph kind, then the text as UTF-16 units.
#include "FuzzCommon.h"
#include "qxBiDiUtils.h"
#include <algorithm>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    if (size < 1)
        return 0;
    const int kind = int(data[0] % 7);
    UnicodeString text;
    for (size_t at = 1; at + 1 < size; at += 2)
        text += char16_t(data[at] | data[at + 1] << 8);
    std::vector<TBiDiRun> runs(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        runs[i].BiDiType = BiDiClassOf(text[i]);
    const int count = int(runs.size());
    const int pos = count > 2 ? 1 : 0;  // a range inside the array too
    const int n = count - pos;
    ResolveLevels(runs, pos, n, kind);
    for (int i = pos; i < count; ++i)
        if (runs[size_t(i)].Level > kMaxBiDiLevel + 2)
            fuzz::FuzzFail("ResolveLevels: a level beyond the limit");
    std::vector<int> order(static_cast<size_t>(n));
    ReorderLine(runs, pos, n, order);
    std::sort(order.begin(), order.end());
    for (int k = 0; k < n; ++k)
        if (order[size_t(k)] != pos + k)
            fuzz::FuzzFail("ReorderLine: not a permutation of the range");
    IsRightToLeftText(text, 1, int(text.size()));
    ClassRuns(text, 1, int(text.size()), [&](int p, int len, TBiDiRunInfo) {
        if (p < 1 || len < 1 || size_t(p - 1 + len) > text.size())
            fuzz::FuzzFail("ClassRuns: a run outside the text");
    });
    return 0;
}
