// The form component of a window that works on a project: it fills its owner less its margins
// and answers its project.
#include "FrameTreeUtil.h"
#include "KovProject.h"
#include "KovProjectForm.h"
#include <vector>

namespace kov {
namespace {

using test::TFrameTreeFixture;

std::vector<int32_t> Bounds(TFrameControl* c)
{
    const TRect r = c->GetBoundsRect();
    return {r.Left, r.Top, r.Right, r.Bottom};
}

TEST_F(TFrameTreeFixture, AProjectFormFillsItsOwnerLessItsMarginsAndAnswersItsProject)
{
    auto project = New<TKovProject>();
    TFrameControl* owner = Add(Root.Get(), u"owner", {0, 0, 200, 100});
    auto form = New<TProjectForm>(owner, false, project.Get());
    EXPECT_EQ(form->Parent(), owner);
    EXPECT_EQ(form->GetProject(), project.Get());
    form->MarginLeft = form->MarginTop = form->MarginRight = form->MarginBottom = 4;
    form->SetFillOwner(true);
    EXPECT_EQ(Bounds(form.Get()), (std::vector<int32_t>{4, 4, 196, 96}));
    owner->SetBoundsRect({0, 0, 150, 60});
    EXPECT_EQ(Bounds(form.Get()), (std::vector<int32_t>{4, 4, 146, 56}));
    // Switched off, it stays where it is.
    form->SetFillOwner(false);
    owner->SetBoundsRect({0, 0, 300, 200});
    EXPECT_EQ(Bounds(form.Get()), (std::vector<int32_t>{4, 4, 146, 56}));
}

}  // namespace
}  // namespace kov
