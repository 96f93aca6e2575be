// qxFrameColorControls - the colour picker's pages and edits.
#include "qxFrameColorControls.h"
#include "qxCaseFolding.h"
#include "qxImage.h"
#include "qxInputTypes.h"
#include "qxNinePatchUtils.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include <algorithm>

namespace kov {

UnicodeString ColorHexText(TColor32 color)
{
    // "#RRGGBB" without its "#".
    return ColorToText(SetColor32Alpha(color, 255), 1, false).ToUnicode(1);
}

TColor32 ColorFromHexText(const UnicodeString& text) { return StrToColor32(u"#" + text); }

UnicodeString NormalizeColorHexText(const UnicodeString& text)
{
    const UnicodeString written = ColorHexText(ColorFromHexText(text));
    return SameText(written, text) ? text : written;
}

int32_t PresetKeyIndex(int32_t index, uint16_t key, int32_t columns, int32_t rows)
{
    const int32_t last = std::max(columns * rows - 1, 0);
    int32_t next;
    switch (key) {
    case vkEnd:
        next = last;
        break;
    case vkHome:
        next = 0;
        break;
    case vkLeft:
        next = index - 1;
        break;
    case vkRight:
        next = index + 1;
        break;
    case vkUp:
        next = index - columns;
        break;
    case vkDown:
        next = index + columns;
        break;
    default:
        return -1;
    }
    return std::clamp(next, 0, last);
}

int32_t CheckerCellSize(int32_t width, int32_t height)
{
    return width < 24 || height < 24 ? 4 : 8;
}

TRef<TImage> MakeCheckerImage(int32_t width, int32_t height, int32_t cell, TColor32 second)
{
    if (width < 1 || height < 1)
        return {};
    cell = std::max(cell, 1);
    TRef<TSysBitmap> b = CreateSysBitmap(width, height, A8R8G8B8);
    const TFColorA white{255, 255, 255, 255};
    const TFColorA other = Color32ToColorA(SetColor32Alpha(second, 255));
    for (int32_t y = 0; y < height; ++y) {
        TFColorA* row = b->Row32(y);
        for (int32_t x = 0; x < width; ++x)
            row[x] = ((x / cell) & 1) == ((y / cell) & 1) ? white : other;
    }
    return ImageFromBitmap(b.Get(), true, u"");
}

}  // namespace kov
