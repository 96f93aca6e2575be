// The project library joins the catalogue to file access through the transitions seam (as the
// programs' wiring installs it, the test main too): effect paths expand the path macros
// through the resource roots, resource folders come in through the virtual folders, and
// sources are read through the default accessor.
#include "KovTest.h"
#include "TextSeam.h"
#include "TransitionsSeam.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxKovProjectHooks.h"
#include "qxKovUserEffects.h"
#include "qxPresetStore.h"
#include "qxJSON.h"
#include "qxTextTransformer.h"
#include "qxVirtFileResSys.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include <filesystem>
#include <fstream>
#include <string>

namespace kov {
namespace {

namespace fs = std::filesystem;

UnicodeString PathFromUtf8(const fs::path& path)
{
    return UTF8ToUnicode(path.string());
}

void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The project's resources (read-only) before the user's store (writable).
class ProjectHooks : public testing::Test {
protected:
    void SetUp() override
    {
        Project = fs::path(Temp.Path()) / "project";
        User = fs::path(Temp.Path()) / "user";
        fs::create_directories(Project);
        fs::create_directories(User);
        SetResourceRoots(PathFromUtf8(Project) + u"|" + PathFromUtf8(User), 1);
    }
    void TearDown() override { FreeResourceRoots(); }

    test::TTempFolder Temp;
    fs::path Project, User;
};

TEST_F(ProjectHooks, EffectPathsExpandThroughTheResourceRoots)
{
    WriteText(Project / "Transitions" / "effectstore.ini", "[Main]\r\n");
    EXPECT_EQ(GetEffectStoreFileName(), PathFromUtf8(Project / "Transitions" / "effectstore.ini"))
        << "the root that holds the file";
    EXPECT_EQ(GetUserEffectsFileName(), PathFromUtf8(User / "Transitions" / "effectuser.ini"))
        << "a file no root holds goes to the writable root";
    EXPECT_EQ(ExpandEffectPath(u"%effects%\\..\\..\\secret.ini"), u"")
        << "a store name that leaves the roots names nothing, not the program folder";
    EXPECT_EQ(ExpandEffectPath(PathFromUtf8(User / "plain.ini")),
              PathFromUtf8(User / "plain.ini"));
}

TEST_F(ProjectHooks, ACatalogueFindsItsStoreThroughTheMacros)
{
    WriteText(User / "Transitions" / "effectstore.ini",
              "[Main]\r\nobject TheEffect:AnEffect\r\n  time=1500\r\n  object fade:fade\r\n"
              "    caption=Fade\r\n  end\r\nend\r\n");
    auto doc = New<TIniFile>();
    ASSERT_TRUE(doc->LoadFromFile(GetEffectStoreFileName()));
    auto catalogue = New<TKOVEffectManager>(new TIniEffectManagerData(doc.Get()));
    EXPECT_EQ(catalogue->GetDefaultTime(), 1500);
    ASSERT_NE(catalogue->FindEffect(u"FADE"), nullptr);
    EXPECT_EQ(catalogue->FindEffect(u"fade")->GetValue(u"caption"), u"Fade");
}

TEST_F(ProjectHooks, ResourceFoldersComeInThroughTheVirtualFolders)
{
    // The source entry's folder holds a picture and a link to a picture elsewhere in the store.
    WriteText(User / "Transitions" / "a" / "pic.jpg", "picture");
    WriteText(User / "Transitions" / "shared" / "s.jpg", "shared");
    WriteText(User / "Transitions" / "a" / "l.jpg.kovlnk", "item1=Transitions\\shared\\s.jpg\r\n");
    ImportEffectResourceFolder(u"%effects%\\a", u"%effects%\\b");
    const fs::path b = User / "Transitions" / "b";
    EXPECT_TRUE(fs::is_regular_file(b / "pic.jpg"));
    // The link is followed: the new folder gets the picture under the link's name.
    std::ifstream in(b / "l.jpg");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "shared");
    EXPECT_FALSE(fs::exists(b / "l.jpg.kovlnk"));
}

TEST_F(ProjectHooks, SourcesAreReadThroughTheAccessor)
{
    WriteText(User / "Transitions" / "x" / "x.effsrc", "[effect_1]\r\nScaleMode=1\r\n");
    const auto& open = TransitionsSeam().Get().OpenEffectSource;
    ASSERT_TRUE(open);
    TRef<TIniFile> source = open(u"%effects%\\x\\x.effsrc");
    ASSERT_TRUE(source);
    EXPECT_EQ(source->ReadString(u"effect_1", u"ScaleMode", u""), u"1");
    EXPECT_FALSE(open(u"%effects%\\missing.effsrc"));
}

TEST_F(ProjectHooks, GlyphStylesThatAreNotBuiltInComeFromTheTextAnimationPresets)
{
    // A user's style in the user file, written through a store as the editor does, and a
    // shared one of the same name that the user's hides.
    const fs::path userFolder = User / "TextAnimation", sharedFolder = Project / "TextAnimation";
    WriteText(sharedFolder / "TextAnimation.ini",
              "[TextGlyphStyle]\nobject {S}\n  name=Wobble\n  data={\"kf\":[0]}\nend\n"
              "object {T}\n  name=Broken\n  data=not json\nend\n");
    {
        TRef<TPresetStore> store = New<TPresetStore>(
            PathFromUtf8(userFolder / "TextAnimation.ini"), PathFromUtf8(sharedFolder / "x.ini"));
        const UnicodeString id = store->AddPreset(0, kGlyphStylePresetGroup, u"Wobble");
        store->SetPresetField(0, kGlyphStylePresetGroup, id, kPresetFieldData,
                              u"{\"sm\":1,\"kf\":[0],\"par\":{\"sz0\":{\"x\":50,\"y\":50}}}");
    }
    const UnicodeString savedUser = UserPresetFolder, savedShared = SharedPresetFolder;
    UserPresetFolder = PathFromUtf8(userFolder);
    SharedPresetFolder = PathFromUtf8(sharedFolder);
    // The text seam as both programs' wiring installs it.
    TSeamScope<TTextSeam> seam(TextSeam(), {.ReadGlyphStylePreset = &ReadGlyphStylePreset});
    int32_t index = 0;
    TRef<TJSONItem> style = BuildGlyphStyle(u"Wobble", false, index);
    ASSERT_TRUE(style);
    EXPECT_EQ(index, -1);
    auto animator = New<TGlyphAnimator>(style.Get());
    EXPECT_EQ(animator->Easing, 1);
    ASSERT_EQ(animator->OpLists[goZoom].size(), 1u);
    EXPECT_EQ(animator->OpLists[goZoom][0].Value.X, 50);
    EXPECT_FALSE(BuildGlyphStyle(u"Broken", false, index)) << "text that is not JSON";
    EXPECT_FALSE(BuildGlyphStyle(u"Missing", false, index));
    // A text animation naming the preset moves its glyphs with it.
    TRef<TTextTransformer> t =
        CreateTextTransformer(u"{mod:1,in:{ord:1,dur:50,glstl:\"Wobble\"}}", 1);
    EXPECT_EQ(t->Phases[0].StyleIndex, -1);
    ASSERT_TRUE(t->Phases[0].Animator);
    EXPECT_EQ(t->Phases[0].Animator->OpLists[goZoom].size(), 1u);
    UserPresetFolder = savedUser;
    SharedPresetFolder = savedShared;
}

TEST_F(ProjectHooks, WithoutTheSeamTheCatalogueWorksOnPlainFolders)
{
    {
        TSeamScope<TTransitionsSeam> none(TransitionsSeam(), {});
        EXPECT_EQ(ExpandEffectPath(u"%effects%\\x.ini").find(PathFromUtf8(User)),
                  UnicodeString::npos)
            << "the catalogue's own default knows no resource roots";
    }
    EXPECT_EQ(ExpandEffectPath(u"%effects%\\x.ini"), PathFromUtf8(User / "Transitions" / "x.ini"));
}

}  // namespace
}  // namespace kov
