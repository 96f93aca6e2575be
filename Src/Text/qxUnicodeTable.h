// qxUnicodeTable - the program-wide character table, one entry per UTF-16 code unit.
//
// Each entry holds the unit's simple upper- and lower-case mapping, its category group, its
// canonical combining class, its canonical decomposition into a base and one combining mark
// and, for such marks, the precomposed characters they form. The contents follow Unicode 6.3
// (the version of the base library's case tables); later characters read as unassigned. Built
// once by the module's start-up step from packed lists (qxUnicodeTableData.cpp, generated),
// read directly by index afterwards from any thread; the finishing step releases the shared
// list of compositions. Entries hold no allocations of their own: the table costs a program's
// start-up only the passes that fill it, and its exit nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>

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

// Up to N code units held in place.
template <size_t N>
struct TUnitList {
    char16_t Units[N] = {};
    uint8_t Count = 0;
    const char16_t* begin() const { return Units; }
    const char16_t* end() const { return Units + Count; }
    size_t size() const { return Count; }
    bool empty() const { return Count == 0; }
    char16_t operator[](size_t i) const { return Units[i]; }
};

// The precomposed characters a mark forms, as (base, composite) pairs: a run of the table's
// shared list.
struct TCompositionList {
    uint16_t First = 0;
    uint16_t Count = 0;
    const std::pair<char16_t, char16_t>* begin() const;
    const std::pair<char16_t, char16_t>* end() const { return begin() + Count; }
    size_t size() const { return Count; }
    bool empty() const { return Count == 0; }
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
    TUnitList<2> Decomposition;  // empty, or (base, combining mark)
    TUnitList<1> TitleForms;     // of the upper and lower member of a title-case letter
    TCompositionList Compositions;  // of a mark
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
