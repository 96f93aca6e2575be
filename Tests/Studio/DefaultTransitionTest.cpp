// A new project's default transition: the time its slides show is the time the show plays and
// the time a saved copy reads back (the program ships no catalogue files, as in these tests).
#include "KovProject.h"
#include "KovProjectFile.h"
#include "KovProjectHeader.h"
#include "OpenKovProjectFile.h"
#include "ShellTestSupport.h"
#include "qxFileAccessorIntf.h"
#include "qxKovEffects.h"
#include "qxKovSource2.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>

namespace kov {
namespace {

class TNoShowFiles : public TFileAccessorIntf {
public:
    TRef<TStream> OpenStream(const UnicodeString&) override { return nullptr; }
    TRef<TImage> GetImage(const UnicodeString&) override { return nullptr; }
};

TEST(DefaultTransition, ANewProjectsSlidesShowPlayAndSaveOneTransition)
{
    test::TStudioEnv env;
    GetKovProgram();
    auto project = New<TKovProject>();
    SetDefaults(project.Get(), false);
    for (int i = 0; i < 3; ++i)
        project->Slides->AddNew(false)->SetDuration(5000);
    TSlide* second = project->Slides->GetItem(1);
    ASSERT_FALSE(second->UsesDefaultTransition()) << "the tile shows the transition";
    const int32_t shown = second->GetEffectTime();
    EXPECT_EQ(shown, 2000);

    const std::string file = env.U("Show.kov");
    ASSERT_TRUE(SaveProject(UTF8ToUnicode(file), u"Save", 5, project.Get(), u""));

    // What the player reads from the file.
    bool newer = false, converted = false;
    TRef<TIniFile> played =
        OpenProjectFile(UTF8ToUnicode(file), u"", u"12.04", false, newer, converted, false);
    ASSERT_TRUE(played);
    auto files = New<TNoShowFiles>();
    auto source = New<qxKovSource2::TKovSource>(files.Get(), played.Get());
    double time = 0, smooth = 0;
    TRef<TKovEffect> effect = source->CreateSlideEffect(1, time, smooth);
    ASSERT_TRUE(effect) << "a transition plays, no cut";
    EXPECT_EQ(effect->Type, kovEffectDissolve);
    EXPECT_EQ(time, shown);

    // What the editor reads when it opens the file again.
    TRef<TIniFile> reopened =
        OpenProjectFile(UTF8ToUnicode(file), u"", u"12.04", false, newer, converted, false);
    ASSERT_TRUE(reopened);
    auto again = New<TKovProject>();
    ASSERT_TRUE(LoadProjectIni(reopened.Get(), again.Get()));
    ASSERT_EQ(again->Slides->GetCount(), 3);
    EXPECT_FALSE(again->Slides->GetItem(1)->UsesDefaultTransition());
    EXPECT_EQ(again->Slides->GetItem(1)->GetEffectTime(), shown);
}

}  // namespace
}  // namespace kov
