// The users' short export command: what its arguments may be, and the job it makes.
#include "ExportModes.h"
#include "KovEncoderJob.h"
#include "KovTest.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>
#include <fstream>

namespace kov {
namespace {

struct TCommandCase {
    std::vector<const char16_t*> Args;
    bool Ok;
    int32_t W, H, Num, Den, Preview;
    const char* Why;
};

TEST(ExportCommand, TakesOnlyWellFormedArguments)
{
    const TCommandCase cases[] = {
        {{u"a.kov", u"b.mp4"}, true, 0, 0, 30, 1, 0, "the defaults"},
        {{u"a.kov", u"--size", u"1280x720", u"b.mp4", u"--fps", u"25"}, true, 1280, 720, 25, 1,
         0, "options between the names"},
        {{u"a.kov", u"b.mp4", u"--fps", u"30000/1001", u"--preview", u"5"}, true, 0, 0, 30000,
         1001, 5, "a fractional rate and a preview"},
        {{u"a.kov"}, false, 0, 0, 0, 0, 0, "no output"},
        {{u"a.kov", u"b.mp4", u"c.mp4"}, false, 0, 0, 0, 0, 0, "one name too many"},
        {{u"a.kov", u"b.mp4", u"--size", u"0x720"}, false, 0, 0, 0, 0, 0, "an empty side"},
        {{u"a.kov", u"b.mp4", u"--size", u"99999x720"}, false, 0, 0, 0, 0, 0, "too large"},
        {{u"a.kov", u"b.mp4", u"--size", u"1280"}, false, 0, 0, 0, 0, 0, "no height"},
        {{u"a.kov", u"b.mp4", u"--fps", u"0"}, false, 0, 0, 0, 0, 0, "no rate"},
        {{u"a.kov", u"b.mp4", u"--fps", u"30/0"}, false, 0, 0, 0, 0, 0, "a zero denominator"},
        {{u"a.kov", u"b.mp4", u"--fps"}, false, 0, 0, 0, 0, 0, "an option without value"},
        {{u"a.kov", u"b.mp4", u"--preview", u"-1"}, false, 0, 0, 0, 0, 0, "negative preview"},
        {{u"a.kov", u"b.mp4", u"--bogus"}, false, 0, 0, 0, 0, 0, "an unknown option"},
    };
    for (const TCommandCase& c : cases) {
        SCOPED_TRACE(c.Why);
        std::vector<UnicodeString> args(c.Args.begin(), c.Args.end());
        TExportCommand cmd;
        UnicodeString error;
        const bool ok = ParseExportCommand(args, cmd, error);
        EXPECT_EQ(ok, c.Ok) << UnicodeToUTF8(error);
        if (!ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(cmd.Width, c.W);
        EXPECT_EQ(cmd.Height, c.H);
        EXPECT_EQ(cmd.FpsNum, c.Num);
        EXPECT_EQ(cmd.FpsDen, c.Den);
        EXPECT_EQ(cmd.PreviewSeconds, c.Preview);
        EXPECT_EQ(cmd.Project.front(), u'/') << "names become absolute";
    }
}

TEST(ExportCommand, TheJobTakesTheShowsSizeRoundedToEven)
{
    test::TTempFolder dir;
    const std::filesystem::path show = dir.Path() / "show.kov";
    std::ofstream(show) << "[Main]\nopt_scr_width=641\nopt_scr_height=359\n[Times]\n"
                           "opt_slidescount=1\nopt_synchpos1=1000\n[Slide1]\n";
    TExportCommand cmd;
    cmd.Project = UTF8ToUnicode(show.string());
    cmd.Output = dir / "out.mp4";
    TEncoderJob job;
    ParseJob(ExportCommandJob(cmd), job);
    EXPECT_EQ(job.Width, 642);
    EXPECT_EQ(job.Height, 360);
    EXPECT_EQ(job.FpsNum, 30);
    EXPECT_EQ(job.FpsDen, 1);
    EXPECT_EQ(UnicodeToUTF8(job.CodecV), "libx264");
    EXPECT_EQ(UnicodeToUTF8(job.CodecA), "aac");
    EXPECT_EQ(job.PreviewSeconds, 0) << "the whole show";
    EXPECT_EQ(UnicodeToUTF8(job.Output), UnicodeToUTF8(cmd.Output));
    // A missing show is said, not exported.
    cmd.Project = dir / "missing.kov";
    EXPECT_THROW(ExportCommandJob(cmd), TCommonException);
}

}  // namespace
}  // namespace kov
