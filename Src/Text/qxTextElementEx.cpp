// qxTextElementEx - font keys of glyph records.
#include "qxTextElementEx.h"

namespace kov {

// Names style bits 0 to 3 in order and appends them to a font name: "Arial" with style 5 gives
// "Arial:Bold,Underline", and with style 0 "Arial:", the colon kept.
UnicodeString FontStyleText(uint8_t style)
{
    static const char16_t* const kNames[] = {u"Bold", u"Italic", u"Underline", u"StrikeOut"};
    UnicodeString s;
    for (int i = 0; i < 4; ++i) {
        if (!(style & (1 << i)))
            continue;
        if (!s.empty())
            s += u',';
        s += kNames[i];
    }
    return s;
}

UnicodeString MakeFontKey(const UnicodeString& name, uint8_t style)
{
    return name + u":" + FontStyleText(style);
}

}  // namespace kov
