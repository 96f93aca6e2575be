// qxStrHashLookup - text-keyed integer tables over TIntHashList, as the music reader and the
// timeline use them to link music items (by GUID) to slides.
//
// Keys are the system's UTF-8 form of the text, compared exactly. Not thread-safe: the table's
// owner.
#pragma once
#include "qxHashUtils.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

void StrHashClear(TIntHashList& table);
void StrHashSet(TIntHashList& table, int32_t value, const UnicodeString& key);
// Keyed by count characters of text from 0-based start (clipped to the text).
void StrHashSetRange(TIntHashList& table, int32_t value, const UnicodeString& text,
                     int32_t start, int32_t count);
bool StrHashRemove(TIntHashList& table, const UnicodeString& key);
int32_t StrHashGet(const TIntHashList& table, const UnicodeString& key, int32_t defaultValue);
// Stores value under each "{...}" group of a run of groups written one after another (a group
// without its "}" runs to the end). 0 when the whole text was consumed, else the 1-based
// position of the first character that does not start a group.
int32_t StrHashAddGuids(TIntHashList& table, int32_t value, const UnicodeString& text);

}  // namespace kov
