// qxUnicodeTable - the character table, built from its packed ranges.
#include "qxUnicodeTable.h"

namespace kov {

TUnicodeEntry UnicodeTable[65536];

void InitUnicodeTableModule()
{
    for (TUnicodeEntry& e : UnicodeTable)
        e = {};
    for (int32_t i = 0; i < unicodedata::kMarkRangeCount; ++i) {
        const unicodedata::TUnicodeRange& r = unicodedata::kMarkRanges[i];
        for (uint32_t c = r.Start; c < uint32_t(r.Start) + r.Count && c < 65536; ++c)
            UnicodeTable[c].Group = ugMark;
    }
}

}  // namespace kov
