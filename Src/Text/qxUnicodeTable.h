// qxUnicodeTable - the program-wide character table, one entry per UTF-16 code unit.
//
// Built once at start-up from packed ranges (qxUnicodeTableData.cpp, generated) and read
// directly by index afterwards, from any thread. So far each entry holds its category group,
// and only the mark group is filled: text code keeps combining marks with the character
// before them.
#pragma once
#include <cstdint>

namespace kov {

// Category groups: 0 unassigned, 1 letter, 2 mark, 3 number, 4 separator, 5 control, format,
// surrogate or private use, 6 punctuation, 7 symbol.
enum : uint8_t { ugMark = 2 };

struct TUnicodeEntry {
    uint8_t Group = 0;
};

extern TUnicodeEntry UnicodeTable[65536];

// Whether the code unit attaches to the one before it.
inline bool IsCombiningMark(char16_t c) { return UnicodeTable[c].Group == ugMark; }

void InitUnicodeTableModule();

namespace unicodedata {
struct TUnicodeRange {
    uint16_t Start;
    uint16_t Count;
};
extern const int32_t kMarkRangeCount;
extern const TUnicodeRange kMarkRanges[];
}  // namespace unicodedata

}  // namespace kov
