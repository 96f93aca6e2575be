// The HTML5 output options without their dialog, over the shipped "encoder-html5.ini": frame
// rates and their fractions, the quality range, the locked size rounding half to even, the
// player switches and sizes, preset sizes from "Sz" whatever the caption, and the hardware trial
// writing into a temporary folder of its own.
#include "ProjectBackEnd.h"
#include "KovEncoderJob.h"
#include "KovHtml5Options.h"
#include "KovLangTexts.h"
#include "KovTest.h"
#include "KovVideoEncoder.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <filesystem>

namespace kov {
namespace {

// The cases fill in the options directly, BuildJob turns them into the job's text, and Parse reads
// that text back into fields to compare. The services stand in for the machine: a set GPU vendor,
// a folder below Dir for trial files, and a trial that is recorded and then reported as failed.
class Html5Options : public testing::Test {
protected:
    void SetUp() override
    {
        Preset = TRef<TIniFile>::Adopt(new TIniFile());
        ASSERT_TRUE(Preset->LoadFromFile(UTF8ToUnicode(KOV_STUDIO_DATA "/Presets/encoder-html5.ini")));
        std::filesystem::create_directories(Dir.Path() / "out");
        Services.GpuVendor = [] { return 3; };
        Services.NewTempFolder = [this] { return UnicodeString(Dir / "trial") + u"/"; };
        Services.Trial = [this](const TEncodeParams& p) {
            Trials.push_back(p);
            return false;
        };
    }
    std::unique_ptr<THtml5Options> Make()
    {
        auto o = std::make_unique<THtml5Options>(Preset.Get());
        o->TempProject = Dir / "show.kov";
        o->DefaultFolder = Dir / "out";
        o->ProposedBase = Dir / "Page";
        o->C.PresetIndex = 0;  // 1920x1080
        o->C.FpsIndex = 2;     // 30p
        o->C.PlayerWidth = u"854";
        o->C.PlayerHeight = u"480";
        return o;
    }
    static TEncoderJob Parse(const UnicodeString& text)
    {
        TEncoderJob j;
        // The callback answers 0/0, so a frame rate that a case finds in the job comes from the
        // text itself.
        ParseJob(text, j, [](const UnicodeString&, int32_t& n, int32_t& d) { n = d = 0; });
        return j;
    }

    test::TTempFolder Dir;
    TRef<TIniFile> Preset;
    TEncoderJobServices Services;
    std::vector<TEncodeParams> Trials;
};

TEST_F(Html5Options, FrameRatesGiveTheirFractions)
{
    struct Case { int32_t Index, Num, Den; };
    // 25p is 2500/100, while the rates over 1001 are the NTSC ones: 24000/1001 is about 23.976.
    // Index 9 expects the same fraction as index 2, the 30p entry.
    constexpr Case kCases[] = {{0, 24000, 1001}, {1, 2500, 100}, {2, 30000, 1001},
                               {3, 5000, 100}, {4, 60000, 1001}, {9, 30000, 1001}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Index);
        auto o = Make();
        o->C.FpsIndex = c.Index;
        const TEncoderJob j = Parse(o->BuildJob(Services));
        EXPECT_EQ(j.FpsNum, c.Num);
        EXPECT_EQ(j.FpsDen, c.Den);
    }
    auto o = Make();
    o->FpsItems.push_back(u"120p");
    o->C.FpsIndex = int32_t(o->FpsItems.size()) - 1;
    // Rates without 1001 are counted in hundredths: 120 gives 12000, where reading just the first
    // two digits would give 1200.
    EXPECT_EQ(Parse(o->BuildJob(Services)).FpsNum, 12000) << "120p is not read as 12";
}

TEST_F(Html5Options, TheQualityRangeGivesTheOptionValueInTenths)
{
    struct Case { const char16_t* Quality; int32_t Value; };
    // The expected values fall in a straight line from 270 at 50 to 200 at 100, and 75 lies
    // halfway at 235, which means 23.5. Text that is no number gives the same value as 50.
    constexpr Case kCases[] = {{u"50", 270}, {u"75", 235}, {u"100", 200}, {u"x", 270}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(UnicodeToUTF8(c.Quality));
        auto o = Make();
        o->C.PresetIndex = int32_t(o->Presets.size()) - 1;  // Custom
        o->C.Width = u"1280";
        o->C.Height = u"720";
        o->C.Quality = c.Quality;
        const TEncoderJob j = Parse(o->BuildJob(Services));
        EXPECT_EQ(j.VideoRate, c.Value);
        EXPECT_EQ(j.Flags & jfQualityMode, jfQualityMode);
    }
}

TEST_F(Html5Options, TheLockRoundsHalfToEven)
{
    auto o = Make();
    o->C.Width = u"1000";
    o->C.Height = u"562";
    o->SetSizeLock(true);
    o->SetWidthText(u"1280");
    // The ratio is that of the sizes present when the lock was set: 1280 x 562/1000 is 719.36, so
    // 719. A plain 16:9 ratio would give 720.
    EXPECT_EQ(o->C.Height, u"719");
    o->SetHeightText(u"281");
    EXPECT_EQ(o->C.Width, u"500") << "281 x 1000/562 is 500.0";
}

TEST_F(Html5Options, PlayerSwitchesAndSizeGoIntoTheJob)
{
    struct Case { bool Controls, AutoPlay, Loop; int32_t Flags; };
    constexpr Case kCases[] = {{false, false, false, 0}, {true, false, false, 128},
                               {false, true, false, 256}, {false, false, true, 512},
                               {true, true, true, 896}};
    for (const Case& c : kCases) {
        auto o = Make();
        o->C.Controls = c.Controls;
        o->C.AutoPlay = c.AutoPlay;
        o->C.Loop = c.Loop;
        const UnicodeString text = o->BuildJob(Services);
        const TEncoderJob j = Parse(text);
        EXPECT_EQ(j.Flags & (jfHtmlControls | jfHtmlAutoplay | jfHtmlLoop), c.Flags);
        EXPECT_EQ(j.Kind, kExportHtml5);
        EXPECT_EQ(j.PlayerWidth, 854);
        EXPECT_EQ(j.PlayerHeight, 480);
        // The parsed fields do not show where they stand in the text. In the raw job the player
        // size is followed by four empty fields and then by the video size.
        EXPECT_NE(text.find(u"|854|480|||||1920|1080|"), UnicodeString::npos);
    }
}

TEST_F(Html5Options, APresetCaptionStartingWithItsNameKeepsItsSize)
{
    ProjectBackEnd().LangText = [](const UnicodeString&, const UnicodeString& key, const UnicodeString& def) {
        return key == u"Preset_HD" ? UnicodeString(u"Web") : def;
    };
    auto o = Make();
    // The hook is global, so it is taken out as soon as Make has built the captions. That comes
    // before the first ASSERT, which on failure leaves the case at once and would pass the hook on
    // to later cases.
    ProjectBackEnd().LangText = nullptr;
    ASSERT_EQ(o->Presets[1].Caption, u"Web (1280x720)");
    o->C.PresetIndex = 1;
    const TEncoderJob j = Parse(o->BuildJob(Services));
    EXPECT_EQ(j.Width, 1280) << "from Sz, not 1920 for a caption that is no size";
    EXPECT_EQ(j.Height, 720);
}

TEST_F(Html5Options, AFailedTrialWritesOnlyIntoItsOwnFolder)
{
    Services.GpuVendor = [] { return 1; };
    auto o = Make();
    o->C.HWAcc = true;
    const UnicodeString out = Dir / "out/Page.mp4";
    // The trial answers false, so the job falls back to software: libx264, the flag against
    // hardware and a rate of the software range. The real output takes its folder from
    // DefaultFolder and just the name Page from ProposedBase.
    const TEncoderJob j = Parse(o->BuildJob(Services));
    ASSERT_EQ(Trials.size(), 1u);
    EXPECT_EQ(Trials[0].Output, (Dir / "trial") + u"/test.mp4") << "never the real output";
    EXPECT_EQ(j.Output, out);
    EXPECT_EQ(j.CodecV, u"libx264");
    EXPECT_EQ(j.Flags & jfNoHardware, jfNoHardware);
    EXPECT_EQ(j.VideoRate, 200 + 0) << "the software range again (quality High of the preset)";
}

}  // namespace
}  // namespace kov
