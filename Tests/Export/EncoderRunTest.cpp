// The encoder mode's logic without a window: several projects in turn, the HTML5 page, the
// disc muxer (a stub script), cancelling, and broken jobs.
#include "KovFrameEncoder.h"
#include "KovEncoderOptions.h"
#include "ExportTestUtil.h"
#include "FrameSourceFixture.h"
#include "KovVideoEncoder.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <thread>

namespace kov {
namespace {

// Takes encoder runs from a job text to the files they leave, with ffprobe and plain file reads as
// judges. The first tests feed fixed input to the text helpers and to the reader of progress
// lines. The tests on the fixture build a job from projects and outputs, start a run and call
// Update until it returns false; Done, Success and ErrorText are read after that. The page
// template, the muxer and the line callback are set before Start. One test puts the lines of a
// real run back through the reader, which ties the two halves together.
std::string ReadText(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(EncoderRunText, DurationsEscapesAndTheMetaText)
{
    struct Case {
        int64_t Ms;
        const char16_t* Text;
    };
    // Milliseconds are cut, not rounded, so 59999 is still 59 seconds. Hours may take more than
    // two digits, and a negative time reads as zero.
    for (const Case& c : {Case{0, u"00:00:00"}, Case{59999, u"00:00:59"}, Case{61000, u"00:01:01"},
                          Case{3600000 * 100LL + 5000, u"100:00:05"}, Case{-5, u"00:00:00"}}) {
        SCOPED_TRACE(c.Ms);
        EXPECT_EQ(FormatDuration(c.Ms), c.Text);
    }
    EXPECT_EQ(HtmlEscape(u"a&b <i>\"x\"'"), u"a&amp;b &lt;i&gt;&quot;x&quot;&#39;");
    const UnicodeString blu = MakeDiscMetaText({u"/v/a.mp4", u"/v/b.mp4"}, true);
    EXPECT_NE(blu.find(u"--blu-ray"), UnicodeString::npos);
    EXPECT_NE(blu.find(u"V_MPEG4/ISO/AVC, \"/v/a.mp4\"+\"/v/b.mp4\", insertSEI"),
              UnicodeString::npos);
    EXPECT_EQ(blu.back(), u'7') << "no final line feed";
    EXPECT_NE(MakeDiscMetaText({u"/v/a.mp4"}, false).find(u"--avchd"), UnicodeString::npos);
    // 25 x 10 s x 50 / 100 makes 125, and 125 over 2.5 s is 50. With no time elapsed the answer is
    // 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(EncodingSpeed(25, 10000, 50, 2500), 50.0);
    EXPECT_DOUBLE_EQ(EncodingSpeed(25, 10000, 50, 0), 0.0);
}

// What the window reads from a running encoder's lines.
TEST(EncoderRunText, ProgressLinesAsTheWindowReadsThem)
{
    struct Case {
        const char* Text;
        double Percent;
        std::vector<const char16_t*> Written;
        const char16_t* Failure;
        bool Cancelled, Done;
    };
    // The path itself holds text that looks like a progress line, so a reader that searched for
    // the percent sign anywhere would report 50 here.
    const char* start = "Encoding 1/1: \"/v/50% elapsed 9.mp4\"\n";
    // Among these rows, 250.0 and -3 lie outside 0 to 100 and are passed over, so the earlier 7
    // stays. The last row lacks its line feed, so even a whole Done does not count yet.
    const Case cases[] = {
        {"", 0, {}, u"", false, false},
        {start, 0, {}, u"", false, false},
        {"Encoding 1/1: \"/v/a.mp4\"\n12.5% elapsed 00:00:01 remaining 00:00:07 3 FPS\n", 12.5, {},
         u"", false, false},
        // A line still being written is not read yet.
        {"12.5% elapsed 00:00:01 remaining 00:00:07 3 FPS\n40.0% elap", 12.5, {}, u"", false, false},
        {"7% elapsed x\n250.0% elapsed 00:00:01\n-3% elapsed 00:00:01\n", 7, {}, u"", false, false},
        // A file written is not the end: a second file or the page may follow.
        {"100.0% elapsed 00:00:02, 50 frames\nWritten: \"/v/a b.mp4\"\n", 100, {u"/v/a b.mp4"}, u"",
         false, false},
        {"Written: \"/v/a.mp4\"\nWritten: \"/v/b.mp4\"\nPage: \"/v/b.html\"\nDone\n", 0,
         {u"/v/a.mp4", u"/v/b.mp4"}, u"", false, true},
        {"Failed: \"/v/a.mp4\" did not reach its last frame: disk full\n", 0, {},
         u"\"/v/a.mp4\" did not reach its last frame: disk full", false, false},
        {"Cancelled: \"/v/a.mp4\" holds what was encoded\n", 0, {}, u"", true, false},
        {"Done", 0, {}, u"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const TEncoderProgress p = ReadEncoderProgress(c.Text);
        EXPECT_DOUBLE_EQ(p.Percent, c.Percent);
        EXPECT_EQ(p.Written, std::vector<UnicodeString>(c.Written.begin(), c.Written.end()));
        EXPECT_EQ(p.Failure, c.Failure);
        EXPECT_EQ(p.Cancelled, c.Cancelled);
        EXPECT_EQ(p.Done, c.Done);
        EXPECT_EQ(p.Ended(), c.Done || c.Cancelled || *c.Failure);
    }
    // The progress file is named after the first project, cut at the first question mark or bar. A
    // job with no project has no such file, hence the empty name below.
    EXPECT_EQ(EncoderProgressFile(u"/t/a.kov|0|/v/a.mp4|x"), u"/t/a.kov.progress");
    EXPECT_EQ(EncoderProgressFile(u"/t/a.kov?/t/b.kov|0|/v/a.mp4?/v/b.mp4"), u"/t/a.kov.progress");
    EXPECT_EQ(EncoderProgressFile(u"|0|/v/a.mp4"), u"");
}

class EncoderRunTest : public test::TimeSourceTest {
protected:
    // Starts from the small test job and adds the flags to those it has. The player size is fixed
    // here, and the page test looks for its 640.
    UnicodeString Job(const std::vector<UnicodeString>& projects,
                      const std::vector<UnicodeString>& outputs, int32_t kind, int32_t flags = 0)
    {
        TEncoderJob j = test::SmallTestJob();
        j.Kind = kind;
        j.PlayerWidth = 640;
        j.PlayerHeight = 360;
        j.Flags |= flags;
        return MakeJob(j, projects, outputs);
    }
    // Polls at most 6000 times with 5 ms between, about 30 seconds of waiting, so a hung run fails
    // the caller's assertion instead of blocking the tests. True means ended, not succeeded: a
    // failed or cancelled run is done too.
    bool RunToEnd(TKovEncoderRun* run)
    {
        for (int i = 0; i < 6000 && run->Update(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return run->Done();
    }
    std::vector<std::string> Lines;
    void Capture(TKovEncoderRun* run)
    {
        FSink = [this](const UnicodeString& l) { Lines.push_back(UnicodeToUTF8(l)); };
        run->OnProgress = TMethod<void(const UnicodeString&)>::Of(FSink);
    }
    bool Said(const std::string& part) const
    {
        for (const std::string& l : Lines)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::function<void(const UnicodeString&)> FSink;
};

TEST_F(EncoderRunTest, TwoProjectsAreEncodedInTurn)
{
    const UnicodeString a = Dir / "a.mp4", b = Dir / "b.mp4";
    auto run = New<TKovEncoderRun>();
    Capture(run.Get());
    ASSERT_TRUE(run->Start(Job({Project(400), Project(800)}, {a, b}, kExportHD)));
    EXPECT_EQ(run->Projects().size(), 2u);
    bool sawHalf = false;
    // RunToEnd would hide the moment between the files, so this loop looks after each update. Each
    // project counts for half of the total whatever its length: with 10 and 20 frames, a total by
    // frames would stand at 33 here, not 50.
    for (int i = 0; i < 6000 && run->Update(); ++i) {
        if (run->JobIndex() == 1 && run->TotalProgress() >= 50 && run->TotalProgress() < 51)
            sawHalf = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(run->Done());
    EXPECT_TRUE(run->Success()) << UnicodeToUTF8(run->ErrorText());
    EXPECT_TRUE(sawHalf) << "the total stands at half while the second file starts";
    // At 25 frames a second a picture lasts 40 ms, so 400 ms give 10 frames and 800 ms give 20.
    EXPECT_EQ(test::ProbeValue(a, "v", "nb_read_frames"), "10");
    EXPECT_EQ(test::ProbeValue(b, "v", "nb_read_frames"), "20");
    EXPECT_TRUE(Said("Encoding 2/2"));
    EXPECT_TRUE(Said("Written: \"" + UnicodeToUTF8(b) + "\""));
    // The lines as the window reads them.
    std::string text;
    for (const std::string& l : Lines)
        text += l + "\n";
    const TEncoderProgress read = ReadEncoderProgress(text);
    EXPECT_EQ(read.Written, (std::vector<UnicodeString>{a, b}));
    EXPECT_DOUBLE_EQ(read.Percent, 100);
    EXPECT_FALSE(read.Ended()) << "the mode, not the run, says the last word";
}

TEST_F(EncoderRunTest, TheHtmlPageGetsEscapedValues)
{
    const std::filesystem::path tpl = Dir.Path() / "videohtml.ini";
    // The job adds the controls flag but no loop flag, and the expected page shows one conditional
    // block kept and the other gone.
    std::ofstream(tpl) << "<html><p>{{name}}</p><video src=\"{{FileName}}\" width=\"{{value_w}}\""
                          "{{#if_cont}} controls{{/if_cont}}{{#if_loop}} loop{{/if_loop}}>"
                          "</video></html>";
    const UnicodeString out = Dir / "a&b <1>.mp4";
    auto run = New<TKovEncoderRun>();
    run->HtmlTemplate = tpl.u16string();
    ASSERT_TRUE(run->Start(Job({Project(200)}, {out}, kExportHtml5, jfHtmlControls)));
    ASSERT_TRUE(RunToEnd(run.Get()));
    EXPECT_TRUE(run->Success()) << UnicodeToUTF8(run->ErrorText());
    const std::string page = ReadText(Dir.Path() / "a&b <1>.html");
    EXPECT_EQ(page, "<html><p>a&amp;b &lt;1&gt;</p><video src=\"a&amp;b &lt;1&gt;.mp4\" "
                    "width=\"640\" controls></video></html>");
    EXPECT_EQ(UnicodeToUTF8(run->HtmlVideoElement()),
              "<video src=\"a&amp;b &lt;1&gt;.mp4\" width=\"640\" controls></video>");
}

TEST_F(EncoderRunTest, TheDiscMuxerMustSucceed)
{
    const std::filesystem::path stub = Dir.Path() / "muxer.sh";
    struct Case {
        const char* Script;  // empty: no muxer at all
        bool Ok;
        const char* Error;
        const char* Why;
    };
    // The run calls the muxer with the path of the meta text first and the output folder second;
    // the first script copies that text to where the test can read it.
    const Case cases[] = {
        {"cp \"$1\" \"$2/meta.copy\"; exit 0", true, "", "the muxer worked"},
        {"exit 3", false, "code 3", "the muxer failed"},
        {nullptr, false, "is not there", "no muxer"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // Without this the third case would find the second case's script and report code 3.
        std::filesystem::remove(stub);
        if (c.Script) {
            // The stream is a temporary that closes at the end of the statement; the script must
            // be complete and closed before the run starts it.
            std::ofstream(stub) << "#!/bin/sh\n" << c.Script << "\n";
            std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
        }
        const UnicodeString out = Dir / ("disc" + std::to_string(++n) + ".mp4");
        auto run = New<TKovEncoderRun>();
        run->MuxerProgram = stub.u16string();
        ASSERT_TRUE(run->Start(Job({Project(200)}, {out}, kExportDisc, jfHtmlControls)));
        ASSERT_TRUE(RunToEnd(run.Get()));
        EXPECT_EQ(run->Success(), c.Ok);
        EXPECT_NE(UnicodeToUTF8(run->ErrorText()).find(c.Error), std::string::npos)
            << UnicodeToUTF8(run->ErrorText());
    }
    const std::string meta = ReadText(Dir.Path() / "meta.copy");
    EXPECT_NE(meta.find("--blu-ray"), std::string::npos);
    EXPECT_NE(meta.find("\"" + (Dir.Path() / "disc1.mp4").string() + "\""), std::string::npos);
}

TEST_F(EncoderRunTest, CancelEndsTheRunWithAWellFormedFile)
{
    const UnicodeString out = Dir / "long.mp4";
    auto run = New<TKovEncoderRun>();
    Capture(run.Get());
    ASSERT_TRUE(run->Start(Job({Project(60000)}, {out}, kExportHD)));
    // Waits for the first percent so that the file holds frames; an earlier cancel could leave
    // nothing to count.
    for (int i = 0; i < 2000 && run->Encoder()->GetTotalProgress() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    run->Cancel();
    ASSERT_TRUE(RunToEnd(run.Get()));
    EXPECT_FALSE(run->Success());
    EXPECT_TRUE(Said("Cancelled"));
    // ffprobe gives no count for a file it cannot read, and atoi turns the empty text into 0,
    // which fails the next check. The upper bound is the whole project, 60 seconds at 25 frames a
    // second.
    const int frames = std::atoi(test::ProbeValue(out, "v", "nb_read_frames").c_str());
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, 1500);
}

TEST_F(EncoderRunTest, BrokenJobsFailClearly)
{
    struct Case {
        UnicodeString Job;
        const char* Error;
        const char* Why;
    };
    const UnicodeString p = Project(200);
    // In a job text the bar separates the fields and the question mark the entries of a list, so
    // the first row holds two projects against one output.
    const Case cases[] = {
        {p + u"?" + p + u"|0|" + (Dir / "x.mp4") + u"|0|0|||||32|32|aac|libx264|500|25|1",
         "one output per project", "two projects, one output"},
        {u"|0||0|0", "one output per project", "no project at all"},
        {(Dir / "none.kov") + u"|0|" + (Dir / "y.mp4") + u"|0|0|||||32|32|aac|libx264|500|25|1",
         "does not exist", "a missing project"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        auto run = New<TKovEncoderRun>();
        EXPECT_FALSE(run->Start(c.Job));
        EXPECT_TRUE(run->Done());
        EXPECT_FALSE(run->Success());
        EXPECT_NE(UnicodeToUTF8(run->ErrorText()).find(c.Error), std::string::npos)
            << UnicodeToUTF8(run->ErrorText());
    }
}

}  // namespace
}  // namespace kov
