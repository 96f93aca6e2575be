// KovBackgroundRows - the background rows of the project and slide options dialogs.
#include "KovBackgroundRows.h"
#include "KovShowDocument.h"
#include "KovColorOptions.h"
#include "qxFrameOptionsList.h"
#include "qxCommFrameControls.h"
#include "qyExceptions.h"
#include <array>

namespace kov {

namespace {

// The key specs of the choice and detail rows, empty for a row bound to no key.
struct TBackgroundSpecs {
    std::array<UnicodeString, bgcCount> Choices;
    std::array<UnicodeString, bgdCount> Details;
};

// The project's background (the show's copies of the slide keys) has no default choice: the
// solid colour is checked when nothing is stored. A slide takes the project's background unless
// it stores its own.
TBackgroundSpecs BackgroundSpecs(bool slide)
{
    const bool show = !slide;
    const TDocIntKey& style = DocKey::BackgroundStyle;
    auto detail = [&](const TDocIntKey& key, const char16_t* value) {
        return show ? ShowCopySpec(key, value) : DocKeySpec(key, value);
    };
    TBackgroundSpecs s;
    s.Choices = {slide ? DocKeyMatchSpec(style, u"0", u"1") : UnicodeString(),
                 DocKeyMatchSpec(style, u"1", show ? u"1" : nullptr, show),
                 DocKeyMatchSpec(style, u"3", nullptr, show),
                 DocKeyMatchSpec(style, u"2", nullptr, show), UnicodeString()};
    s.Details = {detail(DocKey::BackgroundColor, u"0"),
                 detail(DocKey::BackgroundColor1, u"16711680"),
                 detail(DocKey::BackgroundColor2, u"0"),
                 detail(DocKey::BackgroundColorStyle, u"0"),
                 show ? ShowCopySpec(DocKey::BackgroundFile) : DocKeySpec(DocKey::BackgroundFile),
                 show ? ShowCopySpec(DocKey::BackgroundSize, u"100")
                      : DocKeySpec(DocKey::BackgroundSize),
                 UnicodeString()};
    return s;
}

}  // namespace

TBgFrameOptionsList* AddBackgroundRows(TFrameOptionsList* mainList, TBackgroundRowsKind kind)
{
    KOV_ASSERT_MSG(mainList && mainList->Panel, "AddBackgroundRows without an options list");
    const bool slide = kind == TBackgroundRowsKind::Slide;
    const TBackgroundSpecs specs = BackgroundSpecs(slide);
    TBgFrameOptionsList* list = CreateBgFrameOptionsList(mainList->Panel);
    list->Setup(mainList, false, slide);
    for (int32_t i = 0; i < bgcCount; ++i)
        if (TOptionsProp* row = list->ChoiceRows[size_t(i)]; row && !specs.Choices[i].empty())
            row->SetName(specs.Choices[i]);
    for (int32_t i = 0; i < bgdCount; ++i)
        if (TOptionsProp* row = list->DetailRows[size_t(i)]; row && !specs.Details[i].empty())
            row->SetName(specs.Details[i]);
    return list;
}

}  // namespace kov
