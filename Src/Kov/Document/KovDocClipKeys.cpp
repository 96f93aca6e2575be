// KovDocClipKeys - the keys of clips, declared once.
#include "KovDocClipKeys.h"
#include "qxIni.h"
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kov {

namespace {

// Moves clip numbers between stored keys and finite doubles or whole numbers, with RoundToWhole
// clamping first because a double beyond int32_t cannot be converted reliably.
int32_t RoundToWhole(double v)
{
    return int32_t(std::llround(std::clamp(v, -2147483648.0, 2147483647.0)));
}

}  // namespace

double ReadClipNumber(TIniList* block, const TDocFloatKey& key)
{
    // Read as stored: the table's reading cuts an infinity to the range's end.
    const double v = TIniItem::GetFloat(FindDocKey(block, key), key.Default);
    // Finiteness is tested before the clamp, so an infinity gives the default rather than a range
    // end.
    return std::isfinite(v) ? std::clamp(v, key.Codec.Min, key.Codec.Max) : key.Default;
}

int32_t ReadClipMs(TIniList* block, const TDocFloatKey& key)
{
    return RoundToWhole(ReadClipNumber(block, key));
}

void WriteClipNumber(TIniList* block, const TDocFloatKey& key, double value)
{
    KOV_ASSERT(block != nullptr);
    TIniList::ForceKey(block, key.Name)->SetFloat(value);
}

void WriteClipMs(TIniList* block, const TDocFloatKey& key, int32_t ms)
{
    KOV_ASSERT(block != nullptr);
    // Leaves a key that already reads as ms untouched: an in-range 1500.4 survives writing 1500. A
    // missing key is written even when its default equals ms.
    if (FindDocKey(block, key) && ReadClipMs(block, key) == ms)
        return;
    WriteDoc(block, key, double(ms));
}

int32_t MusicVolumePercentOf(const TByteString& value)
{
    const double v = value.ToFloatDef(DocKey::MusicItemVolume.Default);
    // Unlike ReadClipNumber, this does not clamp to the key's range.
    return RoundToWhole(std::isfinite(v) ? v : DocKey::MusicItemVolume.Default);
}

int32_t ReadMusicVolumePercent(TIniList* item)
{
    const TIniItem* found = FindDocKey(item, DocKey::MusicItemVolume);
    return found ? MusicVolumePercentOf(found->Value())
                 : int32_t(DocKey::MusicItemVolume.Default);
}

}  // namespace kov
