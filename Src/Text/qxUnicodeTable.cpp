// qxUnicodeTable - the character table, built from its packed lists.
#include "qxUnicodeTable.h"
#include <vector>

namespace kov {

TUnicodeEntry UnicodeTable[65536];

namespace {
// Every mark's compositions, grouped by mark in the order of the decomposition list.
std::vector<std::pair<char16_t, char16_t>> Compositions;
}  // namespace

const std::pair<char16_t, char16_t>* TCompositionList::begin() const
{
    return Compositions.data() + First;
}

void InitUnicodeTableModule()
{
    using namespace unicodedata;
    for (TUnicodeEntry& e : UnicodeTable)
        e = {};
    for (int32_t i = 0; i < kGroupRangeCount; ++i) {
        const TGroupRange& r = kGroupRanges[i];
        for (uint32_t c = r.Start; c < uint32_t(r.Start) + r.Count && c < 65536; ++c)
            UnicodeTable[c].Group = r.Value;
    }
    for (uint32_t c = 0; c < 65536; ++c) {
        TUnicodeEntry& e = UnicodeTable[c];
        e.Assigned = e.Group != ugUnassigned;
        e.Upper = e.Lower = char16_t(c);
    }
    for (int32_t i = 0; i < kCaseCount; ++i) {
        const TCaseRecord& r = kCases[i];
        TUnicodeEntry& e = UnicodeTable[r.Code];
        e.Upper = char16_t(r.Upper);
        e.Lower = char16_t(r.Lower);
        e.IsUpper = r.Kind == 1;
        e.IsTitle = r.Kind == 2;
    }
    // Decompositions; each mark's compositions become one run of the shared list (counted,
    // placed by running sums, then filled in list order).
    for (int32_t i = 0; i < kDecompositionCount; ++i) {
        const TDecompositionRecord& r = kDecompositions[i];
        UnicodeTable[r.Code].Decomposition = {{char16_t(r.Base), char16_t(r.Mark)}, 2};
        TUnicodeEntry& mark = UnicodeTable[r.Mark];
        mark.ComposingMark = true;
        ++mark.Compositions.Count;
    }
    uint16_t next = 0;
    for (TUnicodeEntry& e : UnicodeTable)
        if (e.Compositions.Count > 0) {
            e.Compositions.First = next;
            next = uint16_t(next + e.Compositions.Count);
            e.Compositions.Count = 0;
        }
    Compositions.assign(next, {});
    for (int32_t i = 0; i < kDecompositionCount; ++i) {
        const TDecompositionRecord& r = kDecompositions[i];
        TCompositionList& list = UnicodeTable[r.Mark].Compositions;
        Compositions[size_t(list.First) + list.Count++] = {char16_t(r.Base), char16_t(r.Code)};
    }
    for (int32_t i = 0; i < kClassRangeCount; ++i) {
        const TGroupRange& r = kClassRanges[i];
        for (uint32_t c = r.Start; c < uint32_t(r.Start) + r.Count && c < 65536; ++c)
            UnicodeTable[c].CombiningClass = r.Value;
    }
    for (uint32_t c = 0; c < 65536; ++c) {
        TUnicodeEntry& e = UnicodeTable[c];
        if (e.IsTitle) {
            if (e.Upper != c)
                UnicodeTable[e.Upper].TitleForms = {{char16_t(c)}, 1};
            if (e.Lower != c)
                UnicodeTable[e.Lower].TitleForms = {{char16_t(c)}, 1};
        }
        if (e.Group != ugLetter) {
            e.IsUpper = false;
            e.SymmetricCase = false;
        } else if (!e.IsTitle && e.Upper != e.Lower) {
            e.SymmetricCase = UnicodeTable[e.Lower].Upper == e.Upper &&
                              UnicodeTable[e.Upper].Lower == e.Lower;
        }
    }
    // A mark that builds precomposed letters is never case-mapped on its own: changing it
    // would change which letter a pair composes to.
    for (uint32_t c = 0; c < 65536; ++c) {
        TUnicodeEntry& e = UnicodeTable[c];
        if (!e.Assigned || e.ComposingMark)
            e.Upper = e.Lower = char16_t(c);
    }
}

void FinishUnicodeTableModule()
{
    for (TUnicodeEntry& e : UnicodeTable)
        e.Compositions = {};
    Compositions = {};
}

}  // namespace kov
