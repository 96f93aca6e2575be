// The background block's rows of the transition editor by the key spec they edit ("::bcolor:0",
// "::bstyle=4:1"): the rows are bound to their keys, not named after them.
#pragma once
#include "KovColorOptions.h"
#include "kovEffectCustomize.h"
#include "qxFrameOptionsList.h"
#include <string_view>

namespace kov::test {

inline TOptionsProp* BackgroundRow(TEffectCustomizeHelper* block, std::u16string_view spec)
{
    if (!block || !block->Background)
        return nullptr;
    if (spec.starts_with(u"::"))
        spec.remove_prefix(2);
    spec = spec.substr(0, spec.find(u':'));
    struct TRowOf { std::u16string_view Key; bool Choice; int32_t Index; };
    constexpr TRowOf kRows[] = {
        {u"bstyle=1", true, bgcSolid},          {u"bstyle=3", true, bgcGradient},
        {u"bstyle=2", true, bgcImage},          {u"bstyle=4", true, bgcFromSlide},
        {u"bcolor", false, bgdColor},           {u"bcolor1", false, bgdGradient1},
        {u"bcolor2", false, bgdGradient2},      {u"bcolorStyle", false, bgdGradientStyle},
        {u"bfn", false, bgdImageFile},          {u"bsize", false, bgdImageSize},
        {u"CustomEffBg", false, bgdFromSlide},
    };
    if (spec == u"TransparentBg")
        return block->TransparentRow;
    for (const TRowOf& r : kRows)
        if (r.Key == spec)
            return r.Choice ? block->Background->ChoiceRows[size_t(r.Index)]
                            : block->Background->DetailRows[size_t(r.Index)];
    return nullptr;
}

}  // namespace kov::test
