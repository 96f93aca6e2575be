// qxUnicodeTable - the program-wide character table, one entry per UTF-16 code unit.
//
// Each entry holds the unit's simple upper- and lower-case mapping, its category group, its
// canonical combining class, its canonical decomposition into a base and one combining mark
// and, for such marks, the precomposed characters they form. The contents follow Unicode 6.3
// (the version of the base library's case tables); later characters read as unassigned. Built
// once by the module's start-up step from packed lists (qxUnicodeTableData.cpp, generated),
// read directly by index afterwards from any thread; the finishing step releases the arrays.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

namespace kov {

// Category groups.
enum : uint8_t {
    ugUnassigned = 0,
    ugLetter = 1,
    ugMark = 2,
    ugNumber = 3,
    ugSeparator = 4,
    ugOther = 5,  // control, format, surrogate, private use
    ugPunctuation = 6,
    ugSymbol = 7,
};

struct TUnicodeEntry {
    char16_t Upper = 0;  // the unit itself when it has no mapping
    char16_t Lower = 0;
    uint8_t Group = ugUnassigned;
    bool ComposingMark = false;  // the second element of at least one decomposition
    bool IsUpper = false;
    bool IsTitle = false;
    bool SymmetricCase = false;  // upper and lower map back to each other
    bool Assigned = false;
    uint8_t CombiningClass = 0;
    std::vector<char16_t> Decomposition;  // empty, or (base, combining mark)
    std::vector<char16_t> TitleForms;     // of the upper and lower member of a title-case letter
    std::vector<std::pair<char16_t, char16_t>> Compositions;  // of a mark: (base, composite)
};

extern TUnicodeEntry UnicodeTable[65536];

// Whether the code unit attaches to the one before it.
inline bool IsCombiningMark(char16_t c) { return UnicodeTable[c].Group == ugMark; }

void InitUnicodeTableModule();
void FinishUnicodeTableModule();

namespace unicodedata {
struct TGroupRange {
    uint16_t Start;
    uint16_t Count;
    uint8_t Value;
};
struct TCaseRecord {
    uint16_t Code, Upper, Lower;
    uint8_t Kind;  // 1 upper-case letter, 2 title case, 0 otherwise
};
struct TDecompositionRecord {
    uint16_t Code, Base, Mark;
};
extern const int32_t kGroupRangeCount;
extern const TGroupRange kGroupRanges[];
extern const int32_t kCaseCount;
extern const TCaseRecord kCases[];
extern const int32_t kDecompositionCount;
extern const TDecompositionRecord kDecompositions[];
extern const int32_t kClassRangeCount;
extern const TGroupRange kClassRanges[];
}  // namespace unicodedata

}  // namespace kov
