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

// The keys of the choice and detail rows, nil for a row bound to no key.
struct TBackgroundBindings {
    std::array<TOptionBindingRef, bgcCount> Choices;
    std::array<TOptionBindingRef, bgdCount> Details;
};

// The project's background (the show's copies of the slide keys) has no default choice: the
// solid colour is checked when nothing is stored. A slide takes the project's background unless
// it stores its own. Both show a new project's gradient colours when they store none.
TBackgroundBindings BackgroundBindings(bool slide)
{
    const bool show = !slide;
    auto key = [&](const auto& k) { return show ? ShowCopyKey(k) : k; };
    const TDocIntKey style = key(DocKey::BackgroundStyle);
    TBackgroundBindings b;
    b.Choices = {slide ? BindDocKeyMatch(style, 0) : nullptr,
                 show ? BindDocKeyMatch(style, 1, 1) : BindDocKeyMatch(style, 1),
                 BindDocKeyMatch(style, 3), BindDocKeyMatch(style, 2), nullptr};
    b.Details = {BindDocKey(key(DocKey::BackgroundColor)),
                 BindDocKey(key(DocKey::BackgroundColor1), DocKey::kNewGradientColor1),
                 BindDocKey(key(DocKey::BackgroundColor2)),
                 BindDocKey(key(DocKey::BackgroundColorStyle)),
                 BindDocKey(key(DocKey::BackgroundFile)),
                 BindDocKey(key(DocKey::BackgroundSize)),
                 nullptr};
    return b;
}

}  // namespace

TBgFrameOptionsList* AddBackgroundRows(TFrameOptionsList* mainList, TBackgroundRowsKind kind)
{
    KOV_ASSERT_MSG(mainList && mainList->Panel, "AddBackgroundRows without an options list");
    const bool slide = kind == TBackgroundRowsKind::Slide;
    const TBackgroundBindings bindings = BackgroundBindings(slide);
    TBgFrameOptionsList* list = CreateBgFrameOptionsList(mainList->Panel);
    list->Setup(mainList, false, slide);
    for (int32_t i = 0; i < bgcCount; ++i)
        if (TOptionsProp* row = list->ChoiceRows[size_t(i)]; row && bindings.Choices[i])
            row->Bind(bindings.Choices[i]);
    for (int32_t i = 0; i < bgdCount; ++i)
        if (TOptionsProp* row = list->DetailRows[size_t(i)]; row && bindings.Details[i])
            row->Bind(bindings.Details[i]);
    return list;
}

}  // namespace kov
