// The speed presets the program ships ("Data/Mods/mods.ini") convert the speed keys of older
// projects: the keyframe gets a time modifier made from the first preset.
#include "OldLayoutTestSupport.h"
#include <filesystem>
#include <fstream>

namespace kov::test {
namespace {

// Runs one conversion step on a small project inside a temporary folder that holds the shipped
// presets, with the base fixture's fixed conversion services, and then inspects the resulting
// tree.
class TShippedSpeedPresetsTest : public TOldLayoutTest {
protected:
    TTempFolder Dir;
};

TEST_F(TShippedSpeedPresetsTest, SpeedKeysConvertWithTheShippedPresets)
{
    // Both folders must exist before the copy, since copy_file does not create missing parent
    // directories.
    std::filesystem::create_directories(Dir.Path() / "Buttons");
    std::filesystem::create_directories(Dir.Path() / "Mods");
    // The real presets file is copied, so a change to its first preset can alter the fn, x1 and x2
    // expected below.
    std::filesystem::copy_file(std::string(KOV_TEST_DATA) + "/../../Data/Mods/mods.ini",
                               Dir.Path() / "Mods" / "mods.ini");
    TRef<TIniFile> doc = IniFromText(
        "[main]\nMinorVersion=27\n[times]\nopt_synchpos1=5000\n[Slide1]\n"
        "object Container:Root\n  object I1:Image\n    PanSpeed=0;1;0;3;0.5;0.5\n"
        "    object K1:keypoint\n      Time=0\n    end\n    object K2:keypoint\n"
        "      Time=1000\n    end\n    object K3:keypoint\n      Time=3000\n    end\n"
        "    object K4:keypoint\n      Origin=SlideEnd\n      Time=0\n    end\n  end\nend\n");
    // The text declares MinorVersion 27, so step 28 is the next one to run.
    RunLadderStep(*doc, 28, Dir / "Project.kov", Dir / "Buttons/");
    // Objects are looked up by the name before the colon: "I1:Image" is found as I1.
    TIniObject* image =
        TIniFile::FindSection(doc.Get(), u"Slide1")->FindObject(u"Container")->FindObject(u"I1");
    ASSERT_TRUE(image);
    // The old key must disappear, its effect now held by the Speed object under K1.
    EXPECT_FALSE(TIniList::FindKey(image, u"PanSpeed"));
    TIniObject* speed = image->FindObject(u"K1")->FindObject(u"Speed");
    ASSERT_TRUE(speed);
    EXPECT_EQ(speed->Value().ToUnicode(), u"Mod") << "the presets are time modifiers";
    EXPECT_EQ(TIniList::ReadString(speed, u"dst", u""), u"Pos.t");
    EXPECT_EQ(TIniList::ReadString(speed, u"fn", u""), u"QSplineGraph(T,x1/100,0,1-x2/100,1)");
    EXPECT_EQ(TIniList::ReadString(speed, u"x1", u""), u"49");
    EXPECT_EQ(TIniList::ReadString(speed, u"x2", u""), u"50");
}

}  // namespace
}  // namespace kov::test
