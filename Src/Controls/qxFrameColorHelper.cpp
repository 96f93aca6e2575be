// qxFrameColorHelper - the recent colours of the colour dialog, kept in the program settings.
#include "qxFrameColorHelper.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxNinePatchUtils.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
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

const TColor32 kBasicColors[48] = {
    0xFFFF8080, 0xFFFFFF80, 0xFF80FF80, 0xFF00FF80, 0xFF80FFFF, 0xFF0080FF, 0xFFFF80C0, 0xFFFF80FF,
    0xFFFF0000, 0xFFFFFF00, 0xFF80FF00, 0xFF00FF40, 0xFF00FFFF, 0xFF0080C0, 0xFF8080C0, 0xFFFF00FF,
    0xFF804040, 0xFFFF8040, 0xFF00FF00, 0xFF008080, 0xFF004080, 0xFF8080FF, 0xFF800040, 0xFFFF0080,
    0xFF800000, 0xFFFF8000, 0xFF008000, 0xFF008040, 0xFF0000FF, 0xFF0000A0, 0xFF800080, 0xFF8000FF,
    0xFF400000, 0xFF804000, 0xFF004000, 0xFF004040, 0xFF000080, 0xFF000040, 0xFF400040, 0xFF400080,
    0xFF000000, 0xFF808000, 0xFF808040, 0xFF808080, 0xFF408080, 0xFFC0C0C0, 0xFF400040, 0xFFFFFFFF,
};

TRect ColorSwatchRect(int32_t buttonWidth, int32_t buttonHeight, double scale)
{
    const int32_t inset = int32_t(10 * scale);
    const int32_t w = std::max(buttonWidth - inset, 0), h = std::max(buttonHeight - inset, 0);
    const int32_t x = (buttonWidth - w) / 2, y = (buttonHeight - h) / 2;
    return {x, y, x + w, y + h};
}

TRef<TImage> MakeColorSwatchImage(int32_t width, int32_t height, TColor32 color, bool undefined,
                                  bool allowAlpha)
{
    if (width < 1 || height < 1)
        return {};
    TRef<TSysBitmap> b = CreateSysBitmap(width, height, A8R8G8B8);
    const bool checker = !undefined && allowAlpha && (color >> 24) < 255;
    const TColor32 plain = undefined ? SetColor32Alpha(color, 0) : SetColor32Alpha(color, 255);
    TColor32 cells[2] = {0xFFFFFFFFu, 0xFFCCCCCCu};
    if (checker)
        for (TColor32& c : cells)
            BlendColor32Over(c, color);
    for (int32_t y = 0; y < height; ++y) {
        TFColorA* row = b->Row32(y);
        for (int32_t x = 0; x < width; ++x) {
            TColor32 c = plain;
            if (checker)
                c = cells[((x / 6) & 1) != ((y / 6) & 1)];
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
                c = 0x40000000u;
            row[x] = Color32ToColorA(c);
        }
    }
    return ImageFromBitmap(b.Get(), true, u"");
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
