// The time shift and comment editor dialogs on scripted form services (no window): the signed
// shift the direction buttons give, Cancel answering 0, and a comment written to every selected
// slide while the memo shows only the current slide's.
#include "ControlLibTestUtil.h"
#include "KovProject.h"
#include "KovSynchActionsFrame.h"
#include "KovTextCommentMultiLine.h"
#include "ProjectTestSupport.h"
#include "TextCommentsUtils.h"
#include "qxFormServices.h"
#include "qxFrameOptionsList.h"
#include <gtest/gtest.h>

namespace kov {
namespace {

TEST(GuiSynchActions, TheDirectionSignsTheShiftAndCancelAnswersNothing)
{
    test::TScriptedFormsScope forms;
    struct TCase {
        bool Backward, Ok;
        int32_t Want;
        const char* Why;
    };
    const TCase cases[] = {
        {true, true, -2000, "2 s backward"},
        {false, true, 2000, "2 s forward (the forward button is down at start)"},
        {true, false, 0, "Cancel"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        test::TScriptedServices::Script = [&](test::TScriptedServices*) {
            TKovSynchActions* d = TKovSynchActions::Current;
            ASSERT_NE(d, nullptr);
            EXPECT_FALSE(d->Backward());
            if (c.Backward)
                d->BackButton->Editor->Click();
            EXPECT_EQ(d->Backward(), c.Backward);
            EXPECT_EQ(d->ForwardButton->GetText(), c.Backward ? u"0" : u"1") << "one is down";
            d->TimeEdit->SetText(u"2000");
            (c.Ok ? d->OkButton : d->CancelButton)->Click();
        };
        EXPECT_EQ(ShowSynchActions(nullptr, 0), c.Want);
    }
    test::TScriptedServices::Script = nullptr;
}

TEST(GuiCommentEditor, ACommentGoesToEverySelectedSlideAndShowsTheCurrentOnesFirst)
{
    test::TScriptedFormsScope forms;
    TRef<TKovProject> project = test::ProjectWithSlides({3000, 3000, 3000});
    SetCommentByIndex(0, {u"First slide"}, project.Get());
    SetCommentByIndex(1, {u"Second", u"slide"}, project.Get());
    project->Slides->SetCurrentIndex(1, true);
    project->Slides->GetItem(0)->SetSelected(true);
    project->Slides->GetItem(1)->SetSelected(true);
    bool shown = false;
    test::TScriptedServices::Script = [&](test::TScriptedServices*) {
        TKovCommentMultiLine* d = TKovCommentMultiLine::Current;
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Lines(), (std::vector<UnicodeString>{u"Second", u"slide"}))
            << "the current slide's comment only";
        d->Memo->SetText(u"New\\ncomment C:\\\\x");
        shown = true;
        d->OkButton->Click();
    };
    EXPECT_TRUE(ShowCommentEditor(nullptr, project.Get()));
    EXPECT_TRUE(shown);
    const std::vector<UnicodeString> want = {u"New", u"comment C:\\x"};
    for (int32_t i = 0; i < 2; ++i) {
        std::vector<UnicodeString> lines;
        GetCommentLines(i, lines, project.Get());
        EXPECT_EQ(lines, want) << i;
    }
    std::vector<UnicodeString> third;
    GetCommentLines(2, third, project.Get());
    EXPECT_TRUE(third.empty()) << "not selected";
    // Cancel changes nothing.
    test::TScriptedServices::Script = [&](test::TScriptedServices*) {
        TKovCommentMultiLine::Current->Memo->SetText(u"Dropped");
        TKovCommentMultiLine::Current->CancelButton->Click();
    };
    EXPECT_FALSE(ShowCommentEditor(nullptr, project.Get()));
    std::vector<UnicodeString> lines;
    GetCommentLines(0, lines, project.Get());
    EXPECT_EQ(lines, want);
    test::TScriptedServices::Script = nullptr;
}

}  // namespace
}  // namespace kov
