// Custom transition sources brought into a project, the full-screen size rule and hostile old
// files: counts by the billion, a transition source outside the project, malformed buttons,
// masks and speed groups, missing speed presets.
#include "OldLayoutTestSupport.h"
#include <fstream>

namespace kov::test {
namespace {

class TOldLayoutInputTest : public TOldLayoutTest {
protected:
    // The tests never create this file; only its path is used, which places the project in Dir.
    UnicodeString ProjectFile() const { return Dir / "Project.kov"; }
    TTempFolder Dir;
};

// Returns null when the section or the object in it is missing, so a caller that goes on to use
// the object needs both to exist.
TIniObject* Block(TIniFile* doc, const char16_t* section, const char16_t* name)
{
    TIniSection* s = TIniFile::FindSection(doc, section);
    return s ? s->FindObject(name) : nullptr;
}

TEST_F(TOldLayoutInputTest, CustomImportTakesSourcesFromTheProjectFolderOnly)
{
    std::ofstream(Dir.Path() / "wave.kov")
        << "[main]\r\nCustomEffectName=Wave\r\nopt_scr_width=640\r\nopt_scr_height=480\r\n"
           "opt_synchpos1=3000\r\nopt_bstyle=1\r\nopt_bcolor1=255\r\n"
           "[slide1]\r\nobject T:TextComment\r\n  Text=Hi\r\nend\r\n";
    // The catalogue lists three sources: wave.kov under a Windows path, which is found by its file
    // name beside the project, an absolute path elsewhere, and a relative name with no file.
    // Slide1 and Slide2 point at the first two; Slide3 repeats the refused path under another
    // letter case of the class.
    TRef<TIniFile> doc = IniFromText(
        "[main]\nMinorVersion=23\nobject TheEffect:AnEffect\n  custom_count=3\n"
        "  custom0=1,C:\\Trans\\wave.kov\n  custom1=1,/etc/passwd\n  custom2=0,gone.kov\nend\n"
        "[Slide1]\nobject TheEffect:AnEffect\n  EffectClass=custom\n"
        "  EffectParams=C:\\Trans\\wave.kov\nend\n"
        "[Slide2]\nobject TheEffect:AnEffect\n  EffectClass=custom\n  EffectParams=/etc/passwd\nend\n"
        "[Slide3]\nobject TheEffect:AnEffect\n  EffectClass=Custom\n  EffectParams=/etc/passwd\nend\n");
    RunLadderStep(*doc, 24, ProjectFile(), u"");
    // The first GUID the test's counter hands out. The catalogue entry, the imported section and
    // Slide1 must all carry it, which shows that one source used twice is imported once.
    const UnicodeString guid = u"{00000000-0000-0000-0000-000000000001}";
    TIniObject* e = Block(doc.Get(), u"main", u"TheEffect");
    EXPECT_EQ(TIniList::ReadString(e, u"custom0", u""), u"1," + guid);
    EXPECT_FALSE(TIniList::FindKey(e, u"custom1")) << "a source outside the project is dropped";
    EXPECT_FALSE(TIniList::FindKey(e, u"custom2")) << "a missing source is dropped";
    TIniSection* s = TIniFile::FindSection(doc.Get(), u"effect_" + guid);
    ASSERT_TRUE(s);
    EXPECT_EQ(TIniList::ReadString(s, u"CustomEffectName", u""), u"Wave");
    EXPECT_EQ(TIniList::ReadString(s, u"opt_scr_width", u""), u"640");
    // The source's first end time, opt_synchpos1=3000, becomes the effect's time, and bstyle=1
    // with bcolor1=255 becomes a single bcolor.
    EXPECT_EQ(TIniList::ReadString(s, u"CustomEffTime", u""), u"3000");
    EXPECT_EQ(TIniList::ReadString(s, u"bcolor", u""), u"255");
    TIniObject* root = s->FindObject(u"Container");
    ASSERT_TRUE(root) << "the source's slide sits in a Root container";
    TIniObject* text = root->FindObject(u"T");
    ASSERT_TRUE(text);
    // TextComment has become Text: the source's objects are brought to the newer form too, not
    // copied as they stood.
    EXPECT_EQ(text->Value().ToUnicode(), u"Text");
    // The slides: the imported source by its GUID, the refused one falls back to a dissolve,
    // and only the exact class name "custom" counts.
    EXPECT_EQ(TIniList::ReadString(Block(doc.Get(), u"Slide1", u"TheEffect"), u"EffectParams", u""),
              guid);
    EXPECT_EQ(TIniList::ReadString(Block(doc.Get(), u"Slide2", u"TheEffect"), u"EffectClass", u""),
              u"dissolve");
    EXPECT_EQ(TIniList::ReadString(Block(doc.Get(), u"Slide3", u"TheEffect"), u"EffectClass", u""),
              u"Custom");
    EXPECT_EQ(TIniFile::FindSection(doc.Get(), u"effect_{00000000-0000-0000-0000-000000000002}"),
              nullptr)
        << "nothing else was imported";
}

TEST_F(TOldLayoutInputTest, FullScreenShowsTakeThePrimaryScreensShape)
{
    // The expected size is the largest box of the stated ratio that fits the screen. 1080 x 1.6 =
    // 1728 keeps the height, while 1280 x 1024 is narrower than 1.5, so the width stays and 1280 /
    // 1.5 = 853.33 becomes 853. Ratio 0 takes the screen's own shape, and a screen of no size
    // gives 0 x 0.
    struct TCase {
        TSize Screen;
        const char* Ratio;
        TSize Want;
    } cases[] = {
        {{1920, 1080}, "1.6", {1728, 1080}},
        {{1280, 1024}, "1.5", {1280, 853}},
        {{1920, 1080}, "0", {1920, 1080}},
        {{0, 0}, "1.5", {0, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Ratio);
        Screen = c.Screen;
        TRef<TIniFile> doc = IniFromText(std::string("[main]\nMinorVersion=12\nopt_scr_full=1\n"
                                                     "opt_scr_ratio=") + c.Ratio + "\n");
        RunLadderStep(*doc, 13, ProjectFile(), u"");
        // The default of -1 separates a key that was not written from the 0 that the last case
        // expects.
        EXPECT_EQ(doc->ReadInteger(u"main", u"opt_scr_width", -1), c.Want.Width);
        EXPECT_EQ(doc->ReadInteger(u"main", u"opt_scr_height", -1), c.Want.Height);
    }
}

// Whole conversions of hostile files end cleanly and quickly, or with a clear error.
TEST_F(TOldLayoutInputTest, HostileCountsAndMalformedItemsConvertOrFailClearly)
{
    // The highest signed 32-bit value. A loop that ran up to it would make two billion turns, and
    // one more than it no longer fits, so the steps have to stop at what the document holds.
    const std::string big = "2147483647";
    struct TCase {
        std::string Text;
        const char* Error;  // part of the message, or nullptr for a clean conversion
        const char* Why;
    } cases[] = {
        {"[main]\nMinorVersion=10\nopt_slidescount=" + big + "\nopt_music_count=" + big +
             "\nopt_defcomment_count=" + big + "\nopt_fx_custom_count=" + big +
             "\n[Slide1]\nMusicCount=" + big + "\n",
         nullptr, "counts of 2^31-1"},
        {"[main]\nMinorVersion=10\nopt_scr_width=0\nopt_scr_height=0\n[Slide1]\n"
         "object I:image\n  FitMode=None\n  PosMode=Absolute\n  object K:keypoint\n"
         "    Position=5,5\n  end\nend\n",
         nullptr, "zero sizes"},
        {"[main]\nMinorVersion=10\n[Slide1]\nobject B:button\n  ShadowEnable=1\nend\n", nullptr,
         "a button without its text"},
        {"[main]\nMinorVersion=28\n[Slide1]\nobject C:Root\n  object V:viewport\n"
         "    object VM:videomask\n      object X:image\n      end\n    end\n  end\nend\n",
         nullptr, "a video mask holding an image"},
        {"[main]\nMinorVersion=27\n[Slide1]\nobject C:Root\n  object I:Image\n"
         "    PanSpeed=0;" + big + ";0;1;0.5;0.5;0;1\n    object K:keypoint\n    end\n  end\nend\n",
         "mods.ini", "a speed curve without the speed presets"},
        {"[main]\nMinorVersion=27\n[Slide1]\nobject C:Root\n  object I:Image\n"
         "    PanSpeed=1000000;1;0;3;0;1\n  end\nend\n",
         nullptr, "linear speed groups need no presets"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TIniFile> doc = IniFromText(c.Text);
        auto conv = New<TKovConverter1>(nullptr, ProjectFile(), 500);
        if (c.Error) {
            // A conversion that returns is a failure here. Only EOldLayoutError is caught, so an
            // exception of another type fails the test as well, and the message has to name the
            // file that was needed.
            try {
                conv->ConvertDocument(*doc);
                ADD_FAILURE() << "no error";
            } catch (const EOldLayoutError& e) {
                EXPECT_NE(std::string(e.what()).find(c.Error), std::string::npos) << e.what();
            }
            continue;
        }
        EXPECT_NO_THROW(conv->ConvertDocument(*doc));
        EXPECT_EQ(doc->ReadInteger(u"main", u"MinorVersion", 0), 34);
        // What it wrote reads back.
        TRef<TIniFile> again = IniFromText(IniText(*doc));
        EXPECT_EQ(again->ReadInteger(u"main", u"MinorVersion", 0), 34);
    }
}

TEST_F(TOldLayoutInputTest, SpeedGroupsPastTheKeyframesAreLeftOut)
{
    std::filesystem::create_directories(Dir.Path() / "Buttons");
    std::filesystem::create_directories(Dir.Path() / "Mods");
    // The curve 0.5;0.5 is not linear and needs a preset, so one must be on disk; without it the
    // step ends with the error that the test above expects.
    std::ofstream(Dir.Path() / "Mods" / "mods.ini")
        << "[Speed]\r\nobject Speed:Mods\r\n  object P1:SpeedPreset\r\n    x1=1\r\n  end\r\nend\r\n";
    // PanSpeed holds a leading number, the count of groups and then four numbers for each group.
    // Here the count is 2: 0;9;0.5;0.5 reaches past the two keyframes, and 0;1;0.5;0.5 fits them.
    TRef<TIniFile> doc = IniFromText(
        "[main]\nMinorVersion=27\n[Slide1]\nobject C:Root\n  object I:Image\n"
        "    PanSpeed=0;2;0;9;0.5;0.5;0;1;0.5;0.5\n    object K1:keypoint\n    end\n"
        "    object K2:keypoint\n      Time=5\n    end\n  end\nend\n");
    RunLadderStep(*doc, 28, ProjectFile(), Dir / "Buttons/");
    TIniObject* image = Block(doc.Get(), u"Slide1", u"C")->FindObject(u"I");
    ASSERT_TRUE(image);
    // The old key goes even though one of its groups could not be converted.
    EXPECT_FALSE(TIniList::FindKey(image, u"PanSpeed"));
    TIniObject* k1 = image->FindObject(u"K1");
    ASSERT_TRUE(k1);
    TIniObject* speed = k1->FindObject(u"Speed");
    ASSERT_TRUE(speed) << "the group within the keyframes converts";
    EXPECT_EQ(TIniList::ReadString(speed, u"dst", u""), u"Pos.t");
    EXPECT_EQ(speed->Value().ToUnicode(), u"SpeedPreset");
    EXPECT_EQ(k1->ObjectList()->Count(), 1) << "the group past the keyframes adds nothing";
}

}  // namespace
}  // namespace kov::test
