// The export job and the frame-server string: parsing, making, and the dialogs' field values.
#include "KovEncoderJob.h"
#include "ExportProcess.h"
#include "KovTest.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>
#include <fstream>

namespace kov {
namespace {

// Stands in for looking up a clip's rate. 0/0 is also what FirstClipFrameRate gives for a project
// that does not exist.
void NoClip(const UnicodeString&, int32_t& num, int32_t& den)
{
    num = 0;
    den = 0;
}

// A lookup that finds a rate whatever the project is called, so a job's 25/1 can be traced to this
// callback.
void ClipAt25(const UnicodeString&, int32_t& num, int32_t& den)
{
    num = 25;
    den = 1;
}

// Fields are separated by bars and counted from 0, so the caption suffix is field 22. A field that
// is present but unreadable gets its default, while one the job does not reach is left alone, as
// the next test shows.
TEST(EncoderJob, ParsesEveryFieldAndItsDefaults)
{
    TEncoderJob j;
    ParseJob(u"a.kov?b.kov|4|a.mp4?b.mp4|640|abc|k5|k6|k7|k8|1279|abc|aac|libx264|x|x|x|x|x|x|"
             u"35|-crf|-preset veryfast|[1280x720]|extra|more",
             j, &ClipAt25);
    // The "?" between list entries stays in the text; SplitJobList is what divides it.
    EXPECT_EQ(j.Project, u"a.kov?b.kov");
    EXPECT_EQ(j.Kind, 4);
    EXPECT_EQ(j.Output, u"a.mp4?b.mp4");
    EXPECT_EQ(j.PlayerWidth, 640);
    EXPECT_EQ(j.PlayerHeight, 480) << "not an integer: the default";
    // Fields 5 to 8 are carried along as plain text.
    EXPECT_EQ(j.Kept[0], u"k5");
    EXPECT_EQ(j.Kept[3], u"k8");
    EXPECT_EQ(j.Width, 1280) << "odd: raised by one";
    EXPECT_EQ(j.Height, 1080) << "not an integer: the default, even";
    EXPECT_EQ(j.CodecA, u"aac");
    EXPECT_EQ(j.CodecV, u"libx264");
    // The six "x" fields, 13 to 18, are no numbers. Five values fall back to fixed defaults, but
    // the frame rate asks the callback.
    EXPECT_EQ(j.VideoRate, 1300);
    EXPECT_EQ(j.FpsNum, 25) << "from the first project's first clip";
    EXPECT_EQ(j.FpsDen, 1);
    EXPECT_EQ(j.AudioKbps, 256);
    EXPECT_EQ(j.SampleRate, 44100);
    EXPECT_EQ(j.PreviewSeconds, 10);
    EXPECT_EQ(j.Flags, 35);
    EXPECT_EQ(j.QualityPrefix, u"-crf");
    EXPECT_EQ(j.VidCmdLine, u"-preset veryfast");
    EXPECT_EQ(j.CaptionSuffix, u"[1280x720]") << "fields past 22 are ignored";
}

TEST(EncoderJob, FieldsTheJobDoesNotReachKeepTheirValues)
{
    TEncoderJob j;
    j.Width = 77;
    j.CodecV = u"keep";
    j.FpsNum = 5;
    ParseJob(u"p.kov|2|o.mp4", j, &NoClip);
    EXPECT_EQ(j.Project, u"p.kov");
    EXPECT_EQ(j.Kind, 2);
    EXPECT_EQ(j.Output, u"o.mp4");
    EXPECT_EQ(j.Width, 77);
    EXPECT_EQ(j.CodecV, u"keep");
    // The job ends before the rate fields, so the callback's 0/0 does not replace the 5.
    EXPECT_EQ(j.FpsNum, 5);
}

TEST(EncoderJob, PlayerSizeIsTextOnlyForYoutube)
{
    struct Case {
        int32_t Kind;
        int32_t Width;
        const char* Why;
    };
    for (const Case& c : {Case{3, 0, "kind 3 keeps the text"}, Case{4, 640, "kind 4 reads it"}}) {
        SCOPED_TRACE(c.Why);
        TEncoderJob j;
        // Both kinds get the same size fields. The text is kept either way, and kind 4 alone also
        // turns it into a number, so kind 3 leaves PlayerWidth at 0.
        ParseJob(u"p|" + IntToStr(c.Kind) + u"|o|640|360", j, &NoClip);
        EXPECT_EQ(j.PlayerWidthText, u"640");
        EXPECT_EQ(j.PlayerWidth, c.Width);
    }
}

// The whole text has to be an optional sign and decimal digits within 32 bits. Blanks on either
// side and hexadecimal forms are refused, and 2147483648 is one past the largest value.
TEST(EncoderJob, IntegersAreWholeDecimalNumbers)
{
    struct Case {
        const char16_t* Text;
        bool Ok;
        int32_t Value;
    };
    const Case cases[] = {
        {u"0", true, 0},          {u"-12", true, -12},     {u"+7", true, 7},
        {u"", false, 0},          {u"-", false, 0},        {u" 5", false, 0},
        {u"5 ", false, 0},        {u"$10", false, 0},      {u"0x10", false, 0},
        {u"2147483647", true, 2147483647}, {u"-2147483648", true, INT32_MIN},
        {u"2147483648", false, 0}, {u"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(UnicodeToUTF8(c.Text));
        int32_t v = 0;
        EXPECT_EQ(ParseJobInteger(c.Text, v), c.Ok);
        if (c.Ok) {
            EXPECT_EQ(v, c.Value);
        }
    }
    TEncoderJob j;
    // Fields 9 and 10 are the size. Odd values go up by one, so -3 becomes -2, but 2147483647 has
    // no 32-bit successor and stays odd.
    ParseJob(u"p|0|o|0|0|||||2147483647|-3", j, &NoClip);
    EXPECT_EQ(j.Width, 2147483647) << "the largest odd value cannot be raised";
    EXPECT_EQ(j.Height, -2);
}

// A job is plain text without escapes: bars separate fields and question marks separate paths. A
// value holding a separator would be read back as something else, so MakeJob throws instead.
TEST(EncoderJob, MakingAJobRefusesWhatItCouldNotCarry)
{
    TEncoderJob j;
    j.Kind = kExportHD;
    j.Width = 1280;
    j.Height = 720;
    j.CodecV = u"libx264";
    j.FpsNum = 30000;
    j.FpsDen = 1001;
    j.VidCmdLine = u"-preset veryfast";
    const UnicodeString text = MakeJob(j, {u"/a/x.kov", u"/b/y.kov"}, {u"/a/x.mp4", u"/b/y.mp4"});
    TEncoderJob back;
    // Parsed with NoClip, so the 30000/1001 below can only have come from the job's own text.
    ParseJob(text, back, &NoClip);
    EXPECT_EQ(back.Project, u"/a/x.kov?/b/y.kov");
    EXPECT_EQ(back.Output, u"/a/x.mp4?/b/y.mp4");
    EXPECT_EQ(back.Width, 1280);
    EXPECT_EQ(back.FpsNum, 30000);
    EXPECT_EQ(back.FpsDen, 1001);
    EXPECT_EQ(back.VidCmdLine, u"-preset veryfast");
    EXPECT_EQ(SplitJobList(back.Output).size(), 2u);

    struct Case {
        std::vector<UnicodeString> Projects, Outputs;
        const char* Why;
    };
    // Projects and outputs belong together by position, which is why differing counts are refused
    // as well as separators in a path.
    const Case cases[] = {
        {{u"/a|b.kov"}, {u"/o.mp4"}, "a project path with a bar"},
        {{u"/a?b.kov"}, {u"/o.mp4"}, "a project path with a question mark"},
        {{u"/a.kov"}, {u"/o?.mp4"}, "an output path with a question mark"},
        {{u"/a.kov"}, {u"/o|.mp4"}, "an output path with a bar"},
        {{u"/a.kov", u"/b.kov"}, {u"/o.mp4"}, "counts differ"},
        {{}, {}, "no project"},
        {{u""}, {u"/o.mp4"}, "an empty path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_THROW(MakeJob(j, c.Projects, c.Outputs), EEncoderJob);
    }
    // A copy with one bad option line: bars are refused beyond the paths too, since "-vf a|b"
    // would spill into the next field.
    TEncoderJob bad = j;
    bad.VidCmdLine = u"-vf a|b";
    EXPECT_THROW(MakeJob(bad, {u"/a.kov"}, {u"/o.mp4"}), EEncoderJob);
}

TEST(EncoderJob, FrameServerStringRoundTripsAndMapsTheFlags)
{
    TFrameServerParams p;
    p.PoolName = u"{12345678-1234-1234-1234-123456789ABC}";
    p.FrameSize = {1920, 1080};
    p.FpsNum = 30000;
    p.FpsDen = 1001;
    p.PreviewSeconds = 10;
    // These are job flags, which FrameServerFlags translates into the server's own set. The five
    // given here come back as 31, five separate bits.
    p.Flags = FrameServerFlags(jfInterlaced | jfBit1 | jfBit2 | jfFill | jfCorrRgb);
    p.Project = u"/x/show.kov";
    const TFrameServerParams q = ParseFrameServerString(MakeFrameServerString(p));
    EXPECT_EQ(q.PoolName, p.PoolName);
    EXPECT_EQ(q.FrameSize.Width, 1920);
    EXPECT_EQ(q.FpsNum, 30000);
    EXPECT_EQ(q.FpsDen, 1001);
    EXPECT_EQ(q.Flags, 31);
    EXPECT_EQ(q.Project, p.Project);

    struct FlagCase {
        int32_t Job, Server;
    };
    // Each flag is mapped alone, so two swapped bits would show, which the sum of 31 cannot
    // reveal. jfLossless has no counterpart and gives 0.
    for (const FlagCase& c : {FlagCase{jfInterlaced, fsInterlaced}, FlagCase{jfBit1, fsBit1},
                              FlagCase{jfBit2, fsBit2}, FlagCase{jfFill, fsFill},
                              FlagCase{jfCorrRgb, fsCorrRgb}, FlagCase{jfLossless, 0}}) {
        SCOPED_TRACE(c.Job);
        EXPECT_EQ(FrameServerFlags(c.Job), c.Server);
    }

    // Unlike ParseJob there are no defaults: the unreadable width and the denominator the text
    // does not reach are both 0.
    const TFrameServerParams s = ParseFrameServerString(u"name|x|20");
    EXPECT_EQ(s.FrameSize.Width, 0);
    EXPECT_EQ(s.FrameSize.Height, 20);
    EXPECT_EQ(s.FpsDen, 0);
    EXPECT_TRUE(s.Project.empty());
    p.Project = u"/a?b.kov";
    EXPECT_THROW(MakeFrameServerString(p), EEncoderJob);
}

TEST(EncoderJob, DialogValues)
{
    struct RateCase {
        double Q;
        int32_t W, H;
        double Fps;
        int32_t Kbps;
    };
    // The rows fit 2000 + 80 * Q, scaled by the pixel count over 1024x768. For Q = 100 at 1280x720
    // that is 10000 * 1.171875, rounded to 11719; the rate of 25 does not lower it.
    for (const RateCase& c : {RateCase{50, 1024, 768, 30, 6000}, RateCase{0, 1920, 1080, 30, 5273},
                              RateCase{100, 1280, 720, 25, 11719}}) {
        SCOPED_TRACE(c.Q);
        EXPECT_EQ(BitrateFromQuality(c.Q, c.W, c.H, c.Fps), c.Kbps);
    }
    int32_t flags = 0;
    EXPECT_EQ(VideoRateValue(nullptr, false, u"", 71, 1920, 1080, 30, flags), 241);
    // The flag tells that the value is a quality and not a bit rate.
    EXPECT_EQ(flags, jfQualityMode);
    auto preset = New<TIniFile>();
    preset->WriteString(u"main", u"NVidia_QualityRange", u"30,10");
    // The preset's "30,10" is the range from quality 0 to quality 100, and the result is ten times
    // the figure: 300 at one end, 100 at the other. The prefix picks the key, here
    // NVidia_QualityRange.
    EXPECT_EQ(VideoRateValue(preset.Get(), false, u"NVidia_", 0, 0, 0, 0, flags), 300);
    EXPECT_EQ(VideoRateValue(preset.Get(), false, u"NVidia_", 100, 0, 0, 0, flags), 100);
    // Cleared because the calls above set jfQualityMode, which would hide whether the AVI call
    // sets it.
    flags = 0;
    EXPECT_EQ(VideoRateValue(nullptr, true, u"", 50, 1024, 768, 30, flags), 6000);
    EXPECT_EQ(flags, 0) << "an AVI is a bit rate";

    int32_t num = 0, den = 0;
    // The fraction is not reduced, so 25 becomes 2500/100, and 24 becomes 24000/1001 rather than
    // an exact 24. Rates should be compared as ratios, not term by term.
    FrameRateFraction(25, num, den);
    EXPECT_EQ(num, 2500);
    EXPECT_EQ(den, 100);
    FrameRateFraction(24, num, den);
    EXPECT_EQ(num, 24000);
    EXPECT_EQ(den, 1001);

    UnicodeString w, h;
    // The height ends at its last digit, so the " HD" behind it is dropped.
    SplitSizeText(u"1280x720 HD", w, h);
    EXPECT_EQ(w, u"1280");
    EXPECT_EQ(h, u"720");
    EXPECT_EQ(SizeFromText(w, h).Height, 720);
    // A width that is no number falls back to 1920.
    EXPECT_EQ(SizeFromText(u"big", h).Width, 1920);
    EXPECT_EQ(GetGpuPrefix(0x10DE), u"NVidia_");
    EXPECT_EQ(GetGpuPrefix(0x8086), u"Intel_");
    EXPECT_EQ(GetGpuPrefix(0x1022), u"AMD_");
    // An id without a known prefix gives an empty one, so a key built with it is the plain key.
    EXPECT_EQ(GetGpuPrefix(0x5143), u"");
    // Without a preset file the four lookups from here on answer with built-in values.
    EXPECT_EQ(VideoQualityPreset(nullptr, 1), 71);
    EXPECT_EQ(AudioQualityPreset(nullptr, 5), 128);
    EXPECT_EQ(MotionBlurFrequencyPreset(nullptr, 2), 30);
    EXPECT_EQ(MotionBlurDecayPreset(nullptr, 0), 10);
}

TEST(EncoderJob, OutputNamesNeverOverwrite)
{
    test::TTempFolder tmp;
    auto preset = New<TIniFile>();
    preset->WriteString(u"main", u"Ext", u"mp4");
    const UnicodeString folder = tmp.Path().u16string();
    // The files only have to exist; their content plays no part. With "show.mp4" and "show
    // (2).mp4" taken, the first free number is 3.
    std::ofstream(tmp.Path() / "show.mp4") << "x";
    std::ofstream(tmp.Path() / "show (2).mp4") << "x";
    EXPECT_EQ(MakeOutputName(folder, u"/projects/show.kov", u"", preset.Get(), false),
              tmp / "show (3).mp4");
    // With the last argument true the name gets ".converted" instead of a number, and here that
    // name is free.
    EXPECT_EQ(MakeOutputName(folder, u"/projects/show.kov", u"", preset.Get(), true),
              tmp / "show.converted.mp4");
    UnicodeString name = tmp / "clip.avi";
    // The name goes in and comes out: the extension is replaced by the preset's Ext, so "clip.avi"
    // becomes "clip.mp4".
    EXPECT_TRUE(CheckOutputName(preset.Get(), u"", name));
    EXPECT_EQ(name, tmp / "clip.mp4");
    // Set again because the call before changed it.
    name = tmp / "clip.avi";
    EXPECT_FALSE(CheckOutputName(preset.Get(), u"kovtest", name)) << "inside the excluded folder";
    // The target folder has to exist already; the check does not accept one that would still have
    // to be made.
    name = u"/no/such/folder/clip.avi";
    EXPECT_FALSE(CheckOutputName(preset.Get(), u"", name));
}

TEST(EncoderJob, ProcessesGetTheirArgumentsUnsplit)
{
    test::TTempFolder tmp;
    const UnicodeString out = tmp / "args with spaces.txt";
    // Four entries: the program, "-encoder", the job as one argument, and "--headless" because of
    // the true. The job text holds blanks, quotes and "$(f)", which a shell would split or run if
    // it ever saw them as a command line.
    const std::vector<UnicodeString> args = EncoderArgs(u"/bin/sh", u"a b|c?d \"e\" $(f)", true);
    EXPECT_EQ(args.size(), 4u);
    // sh -c 'printf ...' receives each argument whole.
    const int32_t code = RunProcessAndWait(
        {u"/bin/sh", u"-c", u"printf '%s\\n' \"$@\" > \"$0\"", out, args[1], args[2], args[3]});
    EXPECT_EQ(code, 0);
    std::ifstream in(tmp.Path() / "args with spaces.txt");
    std::string l1, l2, l3;
    std::getline(in, l1);
    std::getline(in, l2);
    std::getline(in, l3);
    EXPECT_EQ(l1, "-encoder");
    EXPECT_EQ(l2, "a b|c?d \"e\" $(f)");
    EXPECT_EQ(l3, "--headless");
    // The child's own exit code is passed on, while -1 stands for a program that could not be
    // started.
    EXPECT_EQ(RunProcessAndWait({u"/bin/sh", u"-c", u"exit 3"}), 3);
    EXPECT_EQ(RunProcessAndWait({u"/no/such/program"}), -1);
    EXPECT_FALSE(OwnProgramPath().empty());
}

}  // namespace
}  // namespace kov

#include "ExportModes.h"

namespace kov {
namespace {

// The return value tells whether the arguments named an export mode, and code carries the outcome.
// A mode that fails is still taken, with code 1.
TEST(ExportModes, OnlyTheExportModesAreTaken)
{
    int32_t code = -1;
    EXPECT_FALSE(RunExportMode({u"prog"}, code));
    EXPECT_FALSE(RunExportMode({u"prog", u"show.kov"}, code));
    EXPECT_FALSE(RunExportMode({u"prog", u"-tableview"}, code));
    // Arguments that name no export mode leave code untouched, so the -1 set at the start survives
    // all three calls.
    EXPECT_EQ(code, -1);
    EXPECT_TRUE(RunExportMode({u"prog", u"-encoder"}, code));
    EXPECT_EQ(code, 1) << "a mode without its argument";
    code = -1;
    EXPECT_TRUE(RunExportMode({u"prog", u"-audserver", u"bad"}, code));
    EXPECT_EQ(code, 1);
    code = -1;
    EXPECT_TRUE(RunExportMode({u"prog", u"-frameserver", u"|1|1"}, code));
    EXPECT_EQ(code, 1) << "no pool named";
    code = -1;
    // Two projects but a single output, so the lists cannot be paired.
    EXPECT_TRUE(RunExportMode({u"prog", u"-encoder", u"a?b|0|c"}, code));
    EXPECT_EQ(code, 1) << "a broken job";
}

}  // namespace
}  // namespace kov

#include "MediaFixtures.h"

namespace kov {
namespace {

TEST(EncoderJob, AJobWithoutARateTakesTheFirstClipsRate)
{
    const std::u16string clip = test::MediaFixture(
        "ntsc64x48.mp4", "ffmpeg -nostdin -y -f lavfi -i testsrc=size=64x48:rate=30000/1001 "
                         "-t 0.5 -c:v libx264 -pix_fmt yuv420p {out}");
    test::TTempFolder dir;
    auto ini = New<TIniFile>();
    ini->WriteString(u"Slide1", u"x", u"1");  // no clip on the first slide
    TIniObject* frame = TIniObject::Create(ini->ForceSection(u"Slide2"), u"Frame1", u"Frame");
    TIniObject* empty = TIniObject::Create(frame, u"Video0", u"Video");
    TIniList::WriteString(empty, u"FileName", u"");  // an empty name is passed over
    TIniList::WriteString(TIniObject::Create(frame, u"Video1", u"Video"), u"FileName", clip);
    const UnicodeString project = dir / "clip.kov";
    ASSERT_TRUE(ini->SaveToFile(project));

    TEncoderJob j;
    // Both rate fields are empty and no callback is given, so ParseJob's own lookup opens the
    // saved project and reads the clip's rate.
    ParseJob(project + u"|0|o.mp4|0|0|||||1280|720|aac|libx264|500||", j);
    EXPECT_EQ(j.FpsNum, 30000);
    EXPECT_EQ(j.FpsDen, 1001);

    // Starting at -1 shows that a missing project writes 0/0 and does not merely leave the values
    // alone.
    int32_t num = -1, den = -1;
    FirstClipFrameRate(dir / "none.kov", num, den);
    EXPECT_EQ(num, 0);
    EXPECT_EQ(den, 0);

    // A video linked to a clip plays the clip's file, found as the show finds it: a clip whose
    // folders moved lies beside the project under its own name.
    test::TTempFolder moved;
    // The copy bears the last part of the clip's lost path, "/gone/Videos/ntsc.mp4", and that name
    // is all that is left to find it by.
    std::filesystem::copy_file(std::filesystem::path(clip), moved.Path() / "ntsc.mp4");
    auto linked = New<TIniFile>();
    TIniObject* video = TIniObject::Create(linked->ForceSection(u"Slide1"), u"Video1", u"Video");
    // No such file is made, so a rate can only come from the linked clip.
    TIniList::WriteString(video, u"FileName", u"stale.mp4");
    TIniList::WriteString(video, u"ClipGUID", u"{K}");
    TIniObject* def =
        TIniObject::Create(linked->ForceSection(u"Tracks"), u"VidClip_ntsc", u"VideoClip");
    // The video says "{K}" and the clip "{k}", so the link has to match without regard to case.
    TIniList::WriteString(def, u"ClipGUID", u"{k}");
    TIniList::WriteString(def, u"FileName", u"/gone/Videos/ntsc.mp4");
    // Saved next to the copied clip, because the search starts from the project's folder.
    ASSERT_TRUE(linked->SaveToFile(moved / "linked.kov"));
    FirstClipFrameRate(moved / "linked.kov", num, den);
    EXPECT_EQ(num, 30000);
    EXPECT_EQ(den, 1001);
}

}  // namespace
}  // namespace kov
