// SoundtrackKeys - the small readers of music and clip blocks that the soundtrack modules share.
// Private to this folder.
#pragma once
#include "qxIni.h"

namespace kov::soundtrack {

// A Boolean key of block ("1" true); false when missing or unreadable.
inline bool ReadFlag(TIniList* block, const char16_t* key)
{
    return TIniItem::GetBool(TIniList::FindKey(block, key), false);
}

// Whether an object block is of type (ignoring case).
inline bool IsOfType(TIniList* block, const char16_t* type)
{
    return TIniItem::ValueEquals(block, type, false);  // compares the stored bytes, no copy
}

}  // namespace kov::soundtrack
