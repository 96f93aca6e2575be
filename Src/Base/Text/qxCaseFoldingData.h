// qxCaseFoldingData - the Unicode 6.3 case tables behind case folding and case conversion.
//
// Private to qxCaseFolding and qyStringUtils. The data is written by tools/gen-case-tables.mjs
// into qxCaseFoldingData.cpp; constant, so any thread may read it at any time.
#pragma once
#include <cstdint>

namespace kov::casedata {

struct TCodeMapping {
    uint32_t Code;
    uint32_t Mapped;
};

struct TFullFolding {
    uint32_t Code;
    const char16_t* Text;  // the folded text, 2 or 3 units
};

// Pages of 256 code points in the Unicode code space.
inline constexpr int32_t kCasePageCount = 0x110000 / 256;

// Simple case folding (status C and S), ascending by code.
extern const int32_t kSimpleFoldingCount;
extern const TCodeMapping kSimpleFoldings[];
// Full case folding (status F), ascending by code.
extern const int32_t kFullFoldingCount;
extern const TFullFolding kFullFoldings[];

// Simple upper and lower case: the block of a page (0 = the page maps to itself), and per
// block the low 16 bits of each code point's mapping (a mapping never leaves its plane).
extern const uint8_t kUpperPageIndex[kCasePageCount];
extern const uint16_t kUpperBlocks[][256];
extern const uint8_t kLowerPageIndex[kCasePageCount];
extern const uint16_t kLowerBlocks[][256];

}  // namespace kov::casedata
