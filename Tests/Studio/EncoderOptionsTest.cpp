// The video output options without their controls, over the shipped preset files: the saved
// settings and their fallbacks, the format switching the output's extension, the locked size;
// and the encoder jobs they build (as text, and read back by the job reader), with the
// hardware trial and the temporary folders injected.
#include "KovEncoderJob.h"
#include "KovEncoderOptions.h"
#include "KovTest.h"
#include "KovVideoEncoder.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>

namespace kov {
namespace {

// The two literals are joined at compile time, so KOV_STUDIO_DATA has to be defined as a string
// literal.
const UnicodeString kPresets = UTF8ToUnicode(KOV_STUDIO_DATA "/Presets");

// The encoder names of the installed FFmpeg ("ffmpeg -encoders").
std::set<std::string> FFmpegEncoders()
{
    std::set<std::string> names;
    // The error output is thrown away, and a failed start gives an empty set, which the test using
    // this function catches first.
    FILE* p = popen("ffmpeg -hide_banner -encoders 2>/dev/null", "r");
    if (!p)
        return names;
    char line[512];
    while (fgets(line, sizeof line, p)) {
        char flags[16], name[128];
        // The widths 15 and 127 leave room for the closing zero in each buffer. An encoder's line
        // starts with a flag word of six characters, as in "V....D libx264", so headings and lines
        // with a single word are skipped.
        if (std::sscanf(line, " %15s %127s", flags, name) == 2 && std::strlen(flags) == 6)
            names.insert(name);
    }
    pclose(p);
    return names;
}

class EncoderOptions : public testing::Test {
protected:
    void SetUp() override
    {
        Settings = TRef<TIniFile>::Adopt(new TIniFile());
        Project = TRef<TIniFile>::Adopt(new TIniFile());
        Project->WriteString(u"Main", u"projectname", u"Holiday");
        TempProject = Dir / "show.kov";
        // The temporary project must exist as a file, because building a job writes the motion
        // blur into it. It starts without those keys.
        std::ofstream(std::filesystem::path(TempProject)) << "[Main]\nopt_scr_width=1920\n";
        std::filesystem::create_directories(Dir.Path() / "out");
        Services.GpuVendor = [] { return 3; };  // no hardware by default
        // Keeps the parameters of each trial for the test to look at. TrialWorks is read at the
        // time of the call, so a test can change the answer between two jobs.
        Services.Trial = [this](const TEncodeParams& p) {
            Trials.push_back(p);
            return TrialWorks;
        };
        // The folders are numbered in the order they are asked for, which lets a test tell the
        // first preview's folder, tmp1, from the second's. The returned path ends with a slash.
        Services.NewTempFolder = [this] {
            const std::string name = "tmp" + std::to_string(++Temps);
            std::filesystem::create_directories(Dir.Path() / name);
            return UnicodeString(Dir / name) + u"/";
        };
    }
    // Makes the options for one kind of export without loading them, so a test can still change
    // the stored settings. Two objects made in one test share Settings and Project, and what one
    // saves the next can load. A converted clip has no project.
    std::unique_ptr<TEncoderOptions> Make(int32_t kind)
    {
        auto o = std::make_unique<TEncoderOptions>(kind, kPresets);
        o->Settings = Settings.Get();
        o->Project = kind == kExportConverted ? nullptr : Project.Get();
        o->TempProject = TempProject;
        o->DefaultFolder = Dir / "out";
        o->ProposedBase = Dir / "Holiday";
        o->SourceSize = {1920, 1080};
        return o;
    }
    // The job read back, and its fields split at "|".
    static TEncoderJob Parse(const UnicodeString& text)
    {
        TEncoderJob j;
        // The callback answers 0 for both parts of a rate, so a rate other than 0 in a parsed job
        // comes from the job text itself.
        ParseJob(text, j, [](const UnicodeString&, int32_t& n, int32_t& d) { n = d = 0; });
        return j;
    }
    int32_t ProjectKey(const char16_t* key)
    {
        // Read anew from the file, not from the Project object, since the file is what a job
        // changes. A missing key gives -1, which differs from a written 0.
        TRef<TIniFile> doc = TRef<TIniFile>::Adopt(new TIniFile());
        doc->LoadFromFile(TempProject);
        return doc->ReadInteger(u"Main", key, -1);
    }

    test::TTempFolder Dir;
    TRef<TIniFile> Settings, Project;
    UnicodeString TempProject;
    TEncoderJobServices Services;
    std::vector<TEncodeParams> Trials;
    bool TrialWorks = true;
    int32_t Temps = 0;
};

TEST_F(EncoderOptions, TheHdPresetJobIsTheDocumentedText)
{
    auto o = Make(kExportHD);
    o->Load();
    o->C.PresetIndex = 3;  // "1920x1080"
    o->C.FpsIndex = 2;     // "30p"
    o->C.QualityIndex = 0; // High
    const UnicodeString job = o->BuildJob(false, Services);
    const UnicodeString out = Dir / "out/Holiday.mp4";
    // The whole text is compared, so the order of the fields and the empty ones between the bars
    // are fixed here. The preset's "30p" goes out as the fraction 30000/1001.
    EXPECT_EQ(job, TempProject + u"|0|" + out +
                       u"|||||||1920|1080|aac|libx264|200|30000|1001|256|48000|0|67|-crf|"
                       u"-preset medium -profile high|[1920x1080, High]");
    // Reading the same text back checks that the writer and the reader agree on the place of each
    // field.
    const TEncoderJob j = Parse(job);
    EXPECT_EQ(j.Project, TempProject);
    EXPECT_EQ(j.Output, out);
    EXPECT_EQ(j.Width, 1920);
    EXPECT_EQ(j.Height, 1080);
    EXPECT_EQ(j.FpsNum, 30000);
    EXPECT_EQ(j.FpsDen, 1001);
    EXPECT_EQ(j.Flags, jfCorrRgb | jfFill | jfQualityMode);
    EXPECT_EQ(j.VideoRate, 200) << "quality 100 is the range's 20, times ten";
    EXPECT_EQ(j.PreviewSeconds, 0);
    EXPECT_EQ(j.CaptionSuffix, u"[1920x1080, High]");
    EXPECT_TRUE(Trials.empty()) << "no hardware asked for";
}

TEST_F(EncoderOptions, CustomJobsTakeTheEditsAndRoundTrip)
{
    struct Case {
        int32_t Kind, Format, LowComp, Mode;
        bool LossLess;
        const char16_t *CodecV, *Quality;
        int32_t Rate, Flags;
        const char* Why;
    };
    // The rate field holds ten times the quality value. Quality 50 lies halfway between 34 and 20,
    // at 27, which gives 270. The lossless row keeps that 270 and differs by its flag and its
    // caption.
    const Case kCases[] = {
        {kExportHD, 0, 0, 1, false, u"libx264", u"Bit rate: 4500", 4500, jfCorrRgb,
         "bit-rate mode: the typed rate, no quality flag"},
        {kExportHD, 0, 0, 0, false, u"libx264", u"Quality: 50", 270, jfCorrRgb | jfQualityMode,
         "quality mode: 50 between 34 and 20"},
        {kExportHD, 0, 1, 0, false, u"huffyuv", u"", 0, jfCorrRgb,
         "the low-compression codec whatever the mode"},
        {kExportHD, 0, 0, 0, true, u"libx264", u"Lossless", 270,
         jfCorrRgb | jfQualityMode | jfLossless, "lossless names itself"},
        {kExportHD, 1, 0, 0, true, u"libsvtav1", u"Quality: 50", 360, jfCorrRgb | jfQualityMode,
         "AV1: its own codec and range, never lossless"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        auto o = Make(c.Kind);
        // Load fills the fields from the settings and the preset files, so the edits below have to
        // follow it.
        o->Load();
        o->SetFormat(c.Format);
        o->SetShowCustom(true);
        // With this off, the expected flags lack jfFill, which the preset job above has.
        o->C.PanScan = false;
        o->C.LowCompIndex = c.LowComp;
        o->C.ModeIndex = c.Mode;
        o->C.LossLess = c.LossLess;
        o->C.Width = u"1280";
        o->C.Height = u"720";
        o->C.FpsCustIndex = 1;  // 25p
        o->C.VidRate = u"4500";
        o->C.Quality = u"50";
        o->C.AudRate = u"192";
        o->C.SampleRate = u"44100";
        const UnicodeString text = o->BuildJob(false, Services);
        const TEncoderJob j = Parse(text);
        EXPECT_EQ(j.CodecV, c.CodecV);
        EXPECT_EQ(j.VideoRate, c.Rate);
        EXPECT_EQ(j.Flags, c.Flags);
        // 25p is passed on as 2500/100, so the two parts are compared and not their quotient.
        EXPECT_EQ(j.FpsNum, 2500);
        EXPECT_EQ(j.FpsDen, 100);
        EXPECT_EQ(j.AudioKbps, 192);
        EXPECT_EQ(j.SampleRate, 44100);
        EXPECT_EQ(j.CaptionSuffix, UnicodeString(u"[1280x720, ") + c.Quality + u"]");
        // The format decides first, then the codec: AV1 goes into .mkv, low compression into .avi,
        // and the rest into .mp4.
        EXPECT_EQ(ExtractFileExt(j.Output), c.Format == 1 ? u".mkv"
                                            : c.LowComp   ? u".avi"
                                                          : u".mp4")
            << "MP4 cannot carry the low-compression codec";
        EXPECT_EQ(text.find(u"?"), UnicodeString::npos);
    }
}

TEST_F(EncoderOptions, AFailedHardwareTrialFallsBackToSoftware)
{
    Services.GpuVendor = [] { return 1; };  // NVIDIA
    auto o = Make(kExportHD);
    o->Load();
    o->C.HWAcc = true;
    o->C.PresetIndex = 3;
    o->C.FpsIndex = 2;

    TrialWorks = true;
    TEncoderJob j = Parse(o->BuildJob(false, Services));
    // The hardware encoder is tried once, in test mode and into a file of its own, before the job
    // names it.
    ASSERT_EQ(Trials.size(), 1u);
    EXPECT_TRUE(Trials[0].TestMode);
    EXPECT_EQ(Trials[0].CodecV, u"h264_nvenc");
    EXPECT_EQ(ExtractFileName(Trials[0].Output), u"test.mp4");
    EXPECT_EQ(j.CodecV, u"h264_nvenc");
    EXPECT_EQ(j.QualityPrefix, u"-cq");
    // At quality 100 the end of the range counts, 19, written times ten.
    EXPECT_EQ(j.VideoRate, 190) << "the hardware range 34,19 at quality 100";
    EXPECT_EQ(j.CaptionSuffix, u"[1920x1080, High, HW]");

    // The options still ask for hardware; only the trial's answer changes. The job must then go
    // back to software as a whole: codec, quality switch and range together, because a rate from
    // the hardware range would mean something else to libx264.
    TrialWorks = false;
    j = Parse(o->BuildJob(false, Services));
    EXPECT_EQ(j.CodecV, u"libx264");
    EXPECT_EQ(j.QualityPrefix, u"-crf");
    EXPECT_EQ(j.VideoRate, 200) << "the software range again";
    EXPECT_EQ(j.Flags, jfCorrRgb | jfFill | jfQualityMode | jfNoHardware);
    EXPECT_EQ(j.CaptionSuffix.find(u", HW"), UnicodeString::npos);
    EXPECT_NE(j.CaptionSuffix.find(u"no hardware"), UnicodeString::npos);

    // llvmpipe and unknown makers: no trial at all.
    Trials.clear();
    Services.GpuVendor = [] { return 3; };
    j = Parse(o->BuildJob(false, Services));
    EXPECT_TRUE(Trials.empty());
    // The flag marks hardware that was tried and failed. Where no trial took place it stays off,
    // although HWAcc is still set.
    EXPECT_EQ(j.Flags & jfNoHardware, 0);
}

TEST_F(EncoderOptions, APreviewGoesIntoANewTemporaryFolder)
{
    auto o = Make(kExportHD);
    o->Load();
    // The length is kept as the typed text and turned into a number when the job is built.
    o->C.PreviewLen = u"3";
    TEncoderJob j = Parse(o->BuildJob(true, Services));
    EXPECT_EQ(j.PreviewSeconds, 3);
    // A preview does not use the chosen output: its name is fixed, and its folder is newly made.
    EXPECT_EQ(j.Output, (Dir / "tmp1") + u"/preview.mp4");
    o->C.PreviewLen = u"soon";
    j = Parse(o->BuildJob(true, Services));
    EXPECT_EQ(j.PreviewSeconds, 10) << "not a number gives 10";
    EXPECT_EQ(j.Output, (Dir / "tmp2") + u"/preview.mp4") << "each preview a folder of its own";
}

TEST_F(EncoderOptions, MotionBlurIsWrittenIntoTheTemporaryProject)
{
    auto o = Make(kExportHD);
    o->Load();
    o->C.MotionBlurIndex = 2;  // high
    // The returned job is of no interest here; the test is about what building it writes into the
    // project file.
    o->BuildJob(false, Services);
    EXPECT_EQ(ProjectKey(u"opt_motion_blur_frames"), 30);
    EXPECT_EQ(ProjectKey(u"opt_motion_blur_fade"), 30);
    // From here on the typed custom values count and no longer the preset's index.
    o->SetShowCustom(true);
    o->C.MotionBlur = true;
    o->C.MotionBlurFreq = u"12";
    o->C.MotionBlurDecay = u"x";
    o->BuildJob(false, Services);
    EXPECT_EQ(ProjectKey(u"opt_motion_blur_frames"), 12);
    EXPECT_EQ(ProjectKey(u"opt_motion_blur_fade"), 10) << "not a number gives 10";
    // Switched off, both keys are written as 0 and not left out. Otherwise the 12 and 10 of the
    // job before would still be in the file.
    o->C.MotionBlur = false;
    o->BuildJob(false, Services);
    EXPECT_EQ(ProjectKey(u"opt_motion_blur_frames"), 0);
    EXPECT_EQ(ProjectKey(u"opt_motion_blur_fade"), 0);
}

TEST_F(EncoderOptions, FrameRatesReadTheirLeadingDigits)
{
    struct Case { const char16_t* Caption; int32_t Rate; const char* Why; };
    // Digits are read up to the first other character. The last row exceeds the largest 32-bit
    // number, 2147483647, and is answered with the fallback instead of a wrapped value.
    constexpr Case kCases[] = {
        {u"25p", 25, "two digits"},
        {u"120p", 120, "three digits are not cut to two"},
        {u"8p", 8, "one digit"},
        {u"p", 30, "no digits: 30"},
        {u"", 30, "empty: 30"},
        {u"99999999999p", 30, "too large: 30"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(LeadingRate(c.Caption, 30), c.Rate);
    }
}

TEST_F(EncoderOptions, APathTheJobCannotCarryIsRefusedBeforeAnythingIsWritten)
{
    auto o = Make(kExportHD);
    o->Load();
    // Gives the job something to write, so that an untouched project file proves the path was
    // checked first.
    o->C.MotionBlurIndex = 1;
    // The bar parts the fields of the job text, so a file name containing one would shift all the
    // fields after it.
    o->C.Output = Dir / "out/a|b.mp4";
    EXPECT_THROW(o->BuildJob(false, Services), EEncoderJob);
    // The key is still absent, as SetUp left it.
    EXPECT_EQ(ProjectKey(u"opt_motion_blur_frames"), -1) << "the project stays as it was";
    o->C.Output = Dir / "out/what?.mp4";
    EXPECT_THROW(o->BuildJob(false, Services), EEncoderJob);
}

TEST_F(EncoderOptions, StoredIndexesOutOfRangeFallBack)
{
    // Values such as a settings file from a longer list might hold. They are stored before Load,
    // which is where they are checked.
    Settings->WriteInteger(u"EncoderOptions_HD", u"PresetIndex", 99);
    Settings->WriteInteger(u"EncoderOptions_HD", u"FPSIdx", -4);
    Settings->WriteInteger(u"EncoderOptions_HD", u"FPSCustIdx", 17);
    Settings->WriteInteger(u"EncoderOptions_HD", u"QualityIdx", 9);
    auto o = Make(kExportHD);
    o->Load();
    EXPECT_EQ(o->C.PresetIndex, 3) << "the preset file's SzPres";
    EXPECT_EQ(o->C.FpsIndex, 0);
    EXPECT_EQ(o->C.FpsCustIndex, 0);
    // Unlike the other three, this index is not replaced. The job then has no quality text, and
    // the caption keeps its comma with nothing after it.
    EXPECT_EQ(o->C.QualityIndex, 9) << "kept: no choice";
    const TEncoderJob j = Parse(o->BuildJob(false, Services));
    EXPECT_EQ(j.CaptionSuffix, u"[1920x1080, ]") << "no quality text";
    EXPECT_EQ(j.AudioKbps, 128) << "the low level's audio";
}

TEST_F(EncoderOptions, TheFormatSwitchesTheOutputExtension)
{
    auto o = Make(kExportHD);
    o->Load();
    EXPECT_EQ(o->C.Output, Dir / "out/Holiday.mp4");
    o->SetFormat(1);
    // The extension alone is replaced; folder and base name stay, and switching back restores the
    // first name exactly.
    EXPECT_EQ(o->C.Output, Dir / "out/Holiday.mkv");
    EXPECT_EQ(o->C.SampleRate, u"48000");
    o->SetFormat(0);
    EXPECT_EQ(o->C.Output, Dir / "out/Holiday.mp4");
}

TEST_F(EncoderOptions, TheLockKeepsTheAspect)
{
    auto o = Make(kExportHD);
    o->Load();
    // Both fields are set directly, before the lock, so neither adjusts the other and the lock
    // starts from 1920 to 1080.
    o->C.Width = u"1920";
    o->C.Height = u"1080";
    o->SetSizeLock(true);
    o->SetWidthText(u"1280");
    // 1280 * 1080 / 1920 = 720, and the other way round below, 360 * 1920 / 1080 = 640.
    EXPECT_EQ(o->C.Height, u"720");
    o->SetHeightText(u"360");
    EXPECT_EQ(o->C.Width, u"640");
    o->SetSizeLock(false);
    // Without the lock the new width leaves the height at the 360 typed before.
    o->SetWidthText(u"1000");
    EXPECT_EQ(o->C.Height, u"360");
}

TEST_F(EncoderOptions, SavingStoresEverySettingAndTheOutput)
{
    {
        // The object is gone at the end of this block, so the second one can know the values only
        // from Settings and Project.
        auto o = Make(kExportHD);
        o->Load();
        o->C.QualityIndex = 2;
        o->C.ShowCustom = true;
        o->C.Width = u"1000";
        o->C.Output = Dir / "out/Mine.mp4";
        o->Save();  // whether closed by OK or Cancel
    }
    EXPECT_EQ(Settings->ReadInteger(u"EncoderOptions_HD", u"QualityIdx", -1), 2);
    EXPECT_TRUE(Settings->ReadBool(u"EncoderOptions_HD", u"ShowCustom", false));
    // The output path belongs to the project and not to the settings, so each project keeps its
    // own file name.
    EXPECT_EQ(Project->ReadString(u"Main", u"opt_vidmp4fn", u""), Dir / "out/Mine.mp4");
    auto again = Make(kExportHD);
    again->Load();
    EXPECT_EQ(again->C.QualityIndex, 2);
    EXPECT_EQ(again->C.Width, u"1000");
    EXPECT_EQ(again->C.Output, Dir / "out/Mine.mp4");
}

TEST_F(EncoderOptions, AConvertedClipKeepsItsOwnRateAndSize)
{
    auto o = Make(kExportConverted);
    // The clip's rate must reach the job as this pair of numbers; rounding it to 24 would change
    // the clip's speed or length.
    o->SourceFpsNum = 24000;
    o->SourceFpsDen = 1001;
    o->SourceSize = {640, 360};
    o->SourceVideo = Dir / "out/clip.mp4";
    o->TempProject = Dir / "out/clip.kov";
    std::ofstream(std::filesystem::path(o->TempProject)) << "[Main]\n";
    // A stored choice that must not win: a converted clip starts at index 0, its own size,
    // whatever was saved last.
    Settings->WriteInteger(u"EncoderOptions_Trim", u"PresetIndex", 2);
    o->Load();
    EXPECT_EQ(o->C.PresetIndex, 0) << "the video's own size";
    // The added "converted" keeps the output from having the name of the source, which lies in the
    // same folder.
    EXPECT_EQ(o->C.Output, Dir / "out/clip.converted.mp4");
    const TEncoderJob j = Parse(o->BuildJob(false, Services));
    EXPECT_EQ(j.Kind, kExportConverted);
    EXPECT_EQ(j.FpsNum, 24000);
    EXPECT_EQ(j.FpsDen, 1001);
    EXPECT_EQ(j.Width, 640);
    EXPECT_EQ(j.Height, 360);
}

TEST_F(EncoderOptions, EachPresetFileNamesEncodersThisFFmpegHas)
{
    const std::set<std::string> have = FFmpegEncoders();
    // Checked first, because with an empty list each codec below would be reported as missing
    // although the preset files are right.
    ASSERT_TRUE(have.count("libx264")) << "ffmpeg lists its encoders";
    for (const char16_t* file :
         {u"encoder-hd.ini", u"encoder-av1.ini", u"encoder-avi.ini", u"encoder-mobile.ini"}) {
        SCOPED_TRACE(UnicodeToUTF8(file));
        TRef<TIniFile> doc = TRef<TIniFile>::Adopt(new TIniFile());
        ASSERT_TRUE(doc->LoadFromFile(ConcatPath(kPresets, file)));
        for (const char16_t* key : {u"CodecV", u"CodecA", u"NVidia_CodecV", u"Intel_CodecV",
                                    u"AMD_CodecV"}) {
            const std::string codec = UnicodeToUTF8(doc->ReadString(u"main", key, u""));
            // A preset file need not have all five keys; a missing or empty one is passed over.
            if (codec.empty())
                continue;
            EXPECT_TRUE(have.count(codec)) << UnicodeToUTF8(key) << "=" << codec;
        }
    }
    EXPECT_TRUE(have.count("huffyuv")) << "the low-compression codec";
}

}  // namespace
}  // namespace kov
