// KovDocTimeKeys - how long a clip or a sound plays, declared once.
#include "KovDocTimeKeys.h"
#include "qxIni.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// Reads a stored length through one parser that limits it to the key's range, so block readers and
// raw-value readers agree; whole-ms readers round after that limit, which keeps the default path
// within int32_t.
double ParseDuration(const TByteString& value, double missing)
{
    // NaN marks unreadable text and has to be caught before the clamp. The caller's missing value
    // is returned as given, unclamped.
    const double v = value.ToFloatDef(std::nan(""));
    if (std::isnan(v))
        return missing;
    return std::clamp(v, DocKey::ClipDuration.Codec.Min, DocKey::ClipDuration.Codec.Max);
}

}  // namespace

double ReadClipDuration(TIniList* block, double missing)
{
    const TIniItem* item = FindDocKey(block, DocKey::ClipDuration);
    return item ? ParseDuration(TIniItem::GetRawValue(item), missing) : missing;
}

int32_t ClipDurationMsOf(const TByteString& value)
{
    return int32_t(std::llround(ParseDuration(value, DocKey::ClipDuration.Default)));
}

int32_t ReadClipDurationMs(TIniList* block)
{
    return int32_t(std::llround(ReadClipDuration(block, DocKey::ClipDuration.Default)));
}

void WriteClipDuration(TIniList* block, double ms)
{
    KOV_ASSERT(block != nullptr);
    TIniList::ForceKey(block, DocKey::ClipDuration.Name)->SetFloat(ms);
}

}  // namespace kov
