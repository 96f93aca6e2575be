// qxCaseFolding - Unicode case folding, and comparing text without regard to case.
//
// Every case-insensitive comparison of the system folds by these tables: the simple case
// folding of Unicode 6.3 (status C and S, never the Turkic T), never the user's locale, so two
// texts equal for one comparison are equal for all. The pages are built by the module's
// start-up step, before other threads run, and only read afterwards: every function here is
// re-entrant and any thread may call it. Unpaired surrogates fold to themselves.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include <cstdint>
#include <vector>

namespace kov {

// One page of 256 consecutive code points of the folding table. Exists only where some code
// point of the page folds to something else; owned by the page table.
class TCharPage : public TRefObject {
public:
    uint16_t Map[256];        // low 16 bits of each code point's simple folding
    TCharPage* NextPage = nullptr;  // the list of all pages, for freeing at the end
    int32_t PageIndex = 0;    // code point div 256
    uint32_t HighBits = 0;    // code point and 0xFF0000, added to a Map entry
    int32_t MultiBase = 0;    // first code point of the page with a full folding
    int32_t MultiCount = 0;   // one more than the highest Multi slot filled
    std::vector<UnicodeString> Multi;  // full foldings from MultiBase on; empty slot = none
};

// The page table: one slot per page of the Unicode code space, null where every code point
// of the page folds to itself.
inline constexpr int32_t kCharPageCount = 0x110000 / 256;
extern TCharPage* CharPages[kCharPageCount];

// The simple folding of codePoint, page being CharPages[codePoint div 256]; a code point of an
// absent page folds to itself.
inline uint32_t FoldCodePoint(const TCharPage* page, uint32_t codePoint)
{
    return page ? page->Map[codePoint & 0xFF] + page->HighBits : codePoint;
}
// The same with the page looked up; values beyond U+10FFFF are returned as they are.
inline uint32_t FoldCodePoint(uint32_t codePoint)
{
    return codePoint < 0x110000 ? FoldCodePoint(CharPages[codePoint >> 8], codePoint) : codePoint;
}

// Simple folding of the part (1-based start, count cut to the text); keeps the length.
UnicodeString FoldCasePart(const UnicodeString& s, int32_t start, int32_t count);
// Full folding of the part: U+00DF becomes "ss", U+FB00 "ff"; the text may grow.
UnicodeString FoldCaseFull(const UnicodeString& s, int32_t start, int32_t count);
// Equal lengths and equal after folding.
bool SameText(const UnicodeString& a, const UnicodeString& b);
// Compares two parts after folding, code point by code point: the difference of the first
// folded code points that differ, else countA - countB (after cutting the counts).
int32_t CompareTextPart(const UnicodeString& a, const UnicodeString& b, int32_t startA,
                        int32_t startB, int32_t countA, int32_t countB);

// Start-up step: builds the pages; the finishing step frees them.
void InitCaseFoldingModule();
void FinishCaseFoldingModule();

}  // namespace kov
