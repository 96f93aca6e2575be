// qxFrameColorControls - the colour picker's pages and edits.
#include "qxFrameColorControls.h"
#include "qxCaseFolding.h"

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

}  // namespace kov
