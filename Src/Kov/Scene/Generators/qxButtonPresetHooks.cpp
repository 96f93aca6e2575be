// qxButtonGenerator - how buttons reach custom presets and theme files.
//
// Built outside the library's unity batches: the button object's header and the text
// library's shadow services both name a TShadowParams.
#include "qxButtonGenerator.h"
#include "ButtonGenerator2.h"
#include "qxImage.h"
#include "qxKovButton.h"

namespace kov {

bool CustomButtonRect(const UnicodeString& customName, int32_t state, TRect& inner)
{
    auto generator = New<TButtonGenerator>();
    generator->LoadFromText(customName);
    generator->GetContentRect(inner, state);
    return true;
}

bool ReadButtonTheme(TStream* stream, const UnicodeString& custom, TButtonTheme& theme)
{
    auto producer = New<TButtonProducer>();
    if (stream) {
        if (!producer->LoadFromStream(stream, UnicodeString()))
            return false;
        theme.FaceWidth = producer->NaturalWidth;
        theme.FaceHeight = producer->NaturalHeight;
        theme.Filtering = producer->Filtering;
        theme.CaptionMargin = producer->BtnOffset;
        theme.MinWidth = producer->BtnMinWidth;
        theme.TextColor = uint32_t(producer->TextColor[0]) << 16 |
                          uint32_t(producer->TextColor[1]) << 8 | producer->TextColor[2];
        return true;
    }
    (void)custom;  // every preset text draws: one that does not parse has the default look
    theme.FaceWidth = ButtonImageWidth + 2;
    theme.FaceHeight = ButtonImageHeight + 2;
    theme.Filtering = 2;
    theme.CaptionMargin = 50;
    theme.MinWidth = 100;
    theme.TextColor = 0;
    return true;
}


}  // namespace kov
