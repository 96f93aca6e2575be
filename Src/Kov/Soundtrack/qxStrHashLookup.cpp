// qxStrHashLookup - text-keyed integer tables over TIntHashList.
#include "qxStrHashLookup.h"
#include "qxUTF8.h"
#include <algorithm>

namespace kov {

void StrHashClear(TIntHashList& table) { table.Clear(); }

void StrHashSet(TIntHashList& table, int32_t value, const UnicodeString& key)
{
    table.SetValueW(key, value);
}

void StrHashSetRange(TIntHashList& table, int32_t value, const UnicodeString& text,
                     int32_t start, int32_t count)
{
    const int32_t len = int32_t(text.size());
    // start is clamped first so that count is then limited to what follows it; the + 1 turns the
    // 0-based start into the 1-based one UnicodeToUTF8Part takes.
    start = std::clamp(start, 0, len);
    count = std::clamp(count, 0, len - start);
    table.SetValue(UnicodeToUTF8Part(text, start + 1, count), value);
}

bool StrHashRemove(TIntHashList& table, const UnicodeString& key)
{
    return table.Remove(UnicodeToUTF8(key));
}

int32_t StrHashGet(const TIntHashList& table, const UnicodeString& key, int32_t defaultValue)
{
    return table.GetValueW(key, defaultValue);
}

int32_t StrHashAddGuids(TIntHashList& table, int32_t value, const UnicodeString& text)
{
    const size_t len = text.size();
    size_t at = 0;
    // The braces are part of each key. For {A}{B}x, value is stored under {A} and {B}, then the x
    // at index 6 returns 7; groups stored before the stop stay in the table.
    while (at < len) {
        if (text[at] != u'{')
            return int32_t(at + 1);
        size_t close = text.find(u'}', at);
        const size_t end = close == UnicodeString::npos ? len : close + 1;
        StrHashSetRange(table, value, text, int32_t(at), int32_t(end - at));
        at = end;
    }
    return 0;
}

}  // namespace kov
