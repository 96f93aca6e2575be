// Checks of number rows that drop a slider down, shared by the option pages' tests.
#pragma once
#include "qxFrameEdit.h"
#include "qxFrameOptionsList.h"
#include "qxFrameSliderCombobox.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>
#include <span>

namespace kov::test {

struct TSliderRowCase {
    const char16_t* Spec;  // the row's key spec
    double Min, Max;
    int32_t Decimals;
    const char16_t* Shown;  // the value the row shows
};

// Each row of list named by a case's spec has a framed edit whose drop-down slider spans the
// case's range with its decimals, and shows its value.
inline void ExpectSliderRows(TFrameOptionsList* list, std::span<const TSliderRowCase> cases)
{
    for (const TSliderRowCase& r : cases) {
        SCOPED_TRACE(UnicodeToUTF8(r.Spec));
        TOptionsProp* row = nullptr;
        list->ForEachProp(
            [&](TOptionsProp* p, bool& stop) {
                if (p->GetName() == r.Spec) {
                    row = p;
                    stop = true;
                }
            },
            true);
        ASSERT_TRUE(row);
        auto* edit = dynamic_cast<TFrameEdit*>(row->Editor);
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->ButtonKind, ebDropDown) << "the slider's drop-down button";
        TSliderComboHelper* slider = ScrollHelperOf(edit);
        ASSERT_TRUE(slider);
        EXPECT_DOUBLE_EQ(slider->Min, r.Min);
        EXPECT_DOUBLE_EQ(slider->Max, r.Max);
        EXPECT_EQ(slider->Decimals, r.Decimals);
        EXPECT_EQ(row->GetText(), r.Shown) << "the stored value is kept";
    }
}

}  // namespace kov::test
