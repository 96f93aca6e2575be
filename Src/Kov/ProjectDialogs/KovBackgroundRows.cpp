// KovBackgroundRows - the background rows of the project and slide options dialogs.
#include "KovBackgroundRows.h"
#include "KovColorOptions.h"
#include "qxFrameOptionsList.h"
#include "qxCommFrameControls.h"
#include "qyExceptions.h"

namespace kov {

namespace {

struct TBackgroundSpecs {
    const char16_t* Choices[bgcCount];
    const char16_t* Details[bgdCount];
};

// The project's background has no default choice: the solid colour is checked when nothing is
// stored.
constexpr TBackgroundSpecs kProjectSpecs = {
    {nullptr, u"::opt_bstyle=1:1", u"::opt_bstyle=3", u"::opt_bstyle=2", nullptr},
    {u"::opt_bcolor:0", u"::opt_bcolor1:16711680", u"::opt_bcolor2:0", u"::opt_bcolorStyle:0",
     u"::opt_bfn:", u"::opt_bsize:100", nullptr},
};
// A slide takes the project's background unless it stores its own.
constexpr TBackgroundSpecs kSlideSpecs = {
    {u"::bstyle=0:1", u"::bstyle=1", u"::bstyle=3", u"::bstyle=2", nullptr},
    {u"::bcolor:0", u"::bcolor1:16711680", u"::bcolor2:0", u"::bcolorStyle:0", u"::bfn:",
     u"::bsize:100", nullptr},
};

}  // namespace

TBgFrameOptionsList* AddBackgroundRows(TFrameOptionsList* mainList, TBackgroundRowsKind kind)
{
    KOV_ASSERT_MSG(mainList && mainList->Panel, "AddBackgroundRows without an options list");
    const bool slide = kind == TBackgroundRowsKind::Slide;
    const TBackgroundSpecs& specs = slide ? kSlideSpecs : kProjectSpecs;
    TBgFrameOptionsList* list = CreateBgFrameOptionsList(mainList->Panel);
    list->Setup(mainList, false, slide);
    for (int32_t i = 0; i < bgcCount; ++i)
        if (TOptionsProp* row = list->ChoiceRows[size_t(i)]; row && specs.Choices[i])
            row->SetName(specs.Choices[i]);
    for (int32_t i = 0; i < bgdCount; ++i)
        if (TOptionsProp* row = list->DetailRows[size_t(i)]; row && specs.Details[i])
            row->SetName(specs.Details[i]);
    return list;
}

}  // namespace kov
