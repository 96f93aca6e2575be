// qxFrameColorHelper - the recent colours of the colour dialog, kept in the program settings.
#include "qxFrameColorHelper.h"
#include "qxIni.h"
#include <algorithm>

namespace kov {
namespace {

const UnicodeString kColorKeyPrefix = u"Color";
const UnicodeString kColorCountKey = u"Count";

TRef<TColorCache> GRecentColors;

}  // namespace

TColorCache::TColorCache() : FOwnStore(TRef<TIniList>::Adopt(new TIniList))
{
    FStore = FOwnStore.Get();
}

void TColorCache::Dispose()
{
    FStore = nullptr;
    FOwnStore = {};
    TRefObject::Dispose();
}

void TColorCache::Bind(TIniList* section)
{
    FOwnStore = {};
    FStore = section;
    if (!section)
        return;
    // A damaged settings file must not make the list huge or negative.
    const int32_t count = int32_t(std::clamp<int64_t>(
        TIniItem::GetInt64(TIniList::FindKey(section, kColorCountKey), 0), 0, kMaxColors));
    FColors.assign(count, 0);
    for (int32_t i = 0; i < count; ++i)
        FColors[i] = TColor32(TIniItem::GetInt64(section->FindKeyNumbered(kColorKeyPrefix, i), 0));
}

TColor32 TColorCache::GetColor(int32_t index) const
{
    return index >= 0 && index < GetCount() ? FColors[index] : 0;
}

void TColorCache::SetColor(int32_t index, TColor32 color)
{
    if (index < 0 || index >= GetCount())
        return;
    FColors[index] = color;
    if (FStore)
        FStore->ForceKeyNumbered(kColorKeyPrefix, index)->SetInt64(int64_t(color));
}

void TColorCache::SetCount(int32_t n)
{
    n = std::max(n, 0);
    while (GetCount() > n) {
        FColors.pop_back();
        if (!FStore)
            continue;
        if (TIniItem* key = FStore->FindKeyNumbered(kColorKeyPrefix, GetCount()); key && key->Detach())
            Free(key);
    }
    if (FStore) {
        TIniList::ForceKey(FStore, kColorCountKey)->SetInteger(n);
        for (int32_t i = GetCount(); i < n; ++i)
            FStore->ForceKeyNumbered(kColorKeyPrefix, i)->SetInt64(0);
    }
    FColors.resize(n, 0);
}

int32_t TColorCache::Append()
{
    const int32_t was = GetCount();
    SetCount(was + 1);
    return was;
}

bool TColorCache::Add(TColor32 color)
{
    int32_t pos = -1;
    for (int32_t i = 0; i < GetCount(); ++i)
        if (SameColor32(FColors[i], color, false)) {
            pos = i;
            break;
        }
    const bool isNew = pos < 0;
    if (isNew)
        pos = GetCount() < kMaxColors ? Append() : GetCount() - 1;
    for (int32_t i = pos; i > 0; --i)
        SetColor(i, FColors[i - 1]);
    SetColor(0, color);
    return isNew;
}

TColorCache* RecentColors()
{
    if (!GRecentColors)
        GRecentColors = TRef<TColorCache>::Adopt(new TColorCache);
    return GRecentColors.Get();
}

void FinishColorHelperModule() { GRecentColors = {}; }

}  // namespace kov
