// The users' short export command: what its arguments may be, and the job it makes.
#include "ExportModes.h"
#include "ExportProject.h"
#include "KovShowModel.h"
#include "KovEncoderJob.h"
#include "ProjectBackEnd.h"
#include "KovTest.h"
#include "qxIni.h"
#include "qxKovConverter.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>
#include <fstream>

namespace kov {
namespace {

// Checks the short export command and the opening of projects for export. Arguments become a
// TExportCommand, which ExportCommandJob turns into the job text that ParseJob reads back; a show
// that is absent or lacks media stops there with an exception. The project test swaps the back
// end's converter factory for one that knows layout 7 and later puts the earlier one back. That
// factory is state shared with the other tests of the program, so the order of saving, installing
// and restoring matters.
struct TCommandCase {
    std::vector<const char16_t*> Args;
    bool Ok;
    int32_t W, H, Num, Den, Preview;
    const char* Why;
};

TEST(ExportCommand, TakesOnlyWellFormedArguments)
{
    // A size of 0 by 0 stands for the show's own size and a preview of 0 for the whole show. In
    // the refused rows the numbers are fillers, as the loop goes on before it compares them.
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
    // Both sides are odd and go up to the next even number, 641 to 642 and 359 to 360, since 4:2:0
    // video halves both sides for its colour planes.
    std::ofstream(show) << "[Main]\nopt_scr_width=641\nopt_scr_height=359\n[Times]\n"
                           "opt_slidescount=1\nopt_synchpos1=1000\n[Slide1]\n";
    TExportCommand cmd;
    cmd.Project = UTF8ToUnicode(show.string());
    cmd.Output = dir / "out.mp4";
    TEncoderJob job;
    // The command leaves its size and rate unset, so the values below come from the show and from
    // the defaults.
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

// A converter for the test's layout 7: any such file becomes a current project of three
// slides.
class TLayout7Converter : public TKovConverter {
public:
    TLayout7Converter(TStream* stream, const UnicodeString& fileName)
        : TKovConverter(stream, fileName, LayoutVersionNumber(7))
    {
        // One step leads from layout 7 straight to the current layout, with no converters for
        // those between.
        TargetVersion = kCurrentLayoutVersion;
    }
    // Ignores the source and writes a fixed project, so what the test reads later can be traced to
    // this method alone.
    bool Convert(TStream& dest) override
    {
        const std::string text = "[Main]\nminorversion=34\n[Slide1]\n[Slide2]\n[Slide3]\n"
                                 "[Times]\nopt_synchpos1=1000\nopt_synchpos2=2000\n"
                                 "opt_synchpos3=3000\nopt_slidescount=3\n";
        dest.Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0,
                   int32_t(text.size()));
        return true;
    }
};

// The factory that Layout7Factory replaces and falls back to. It must be set before that function
// is installed, as a call for another layout goes through it.
TProjectConverterFactory gFactoryBefore = nullptr;

// Decides by the layout number in the file: 7 gets the test's converter, and a file with another
// number or none goes to the earlier factory.
TRef<TKovConverter> Layout7Factory(TStream* stream, const UnicodeString& fileName,
                                   const TConvertQuery& query)
{
    bool found = false;
    const UnicodeString layout = ReadMainMinorVersion(*stream, found);
    if (found && layout == u"7")
        return TRef<TKovConverter>(New<TLayout7Converter>(stream, fileName));
    return gFactoryBefore(stream, fileName, query);
}

// The export opens a project of an older layout as the player does: through the converter
// chain, with whatever converters the program installed. Without one for the layout, the
// chain's refusal is said.
TEST(ExportProject, OlderLayoutsOpenThroughTheConverterChain)
{
    test::TTempFolder dir;
    const std::filesystem::path old = dir.Path() / "old.kov";
    // The old file keeps its slide count under [main] and has no [Times] section, so a count of 3
    // read from Times proves that the conversion took place.
    std::ofstream(old) << "[main]\nMinorVersion=7\nopt_slidescount=3\nopt_synchpos1=1000\n"
                          "opt_synchpos2=2000\nopt_synchpos3=3000\n[Slide1]\n[Slide2]\n"
                          "[Slide3]\n";
    // Saved before the exchange: the other way round, the fallback would be Layout7Factory itself
    // and call itself without end.
    gFactoryBefore = ProjectBackEnd().ConverterFactory;
    ProjectBackEnd().ConverterFactory = &Layout7Factory;
    TRef<TShowModel> show;
    try {
        show = OpenExportProject(UTF8ToUnicode(old.string()));
    } catch (...) {
        // Restored on a failure too, or later tests in this program would open projects with the
        // test's converter.
        ProjectBackEnd().ConverterFactory = gFactoryBefore;
        throw;
    }
    ProjectBackEnd().ConverterFactory = gFactoryBefore;
    TIniFile* ini = show->Doc.Get();
    EXPECT_EQ(ini->ReadInteger(u"Times", u"opt_slidescount", 0), 3);
    EXPECT_EQ(ini->ReadInteger(u"Main", u"minorversion", 0), 34);
    // The same file again, now with the earlier factory back in place, which has no converter for
    // layout 7.
    try {
        OpenExportProject(UTF8ToUnicode(old.string()));
        ADD_FAILURE() << "opened without a converter";
    } catch (const EExportProject& e) {
        EXPECT_NE(UnicodeToUTF8(e.Message()).find("has layout 7 of an older program"),
                  std::string::npos)
            << UnicodeToUTF8(e.Message());
    }
}

// The users' command refuses a show whose media are missing, naming them, as the publisher
// does: a file gone, and names that are no regular files (devices, pipes) alike.
TEST(ExportCommand, AShowWithMissingMediaIsNotExported)
{
    test::TTempFolder dir;
    const std::filesystem::path show = dir.Path() / "show.kov";
    std::ofstream(dir.Path() / "here.jpg") << "x";
    // Slide 1 names a picture that is not there and slide 2 one that is. The music points to
    // /dev/zero, which exists but has no end, so mere existence is not enough to accept a file.
    std::ofstream(show) << "[Main]\nminorversion=34\nopt_scr_width=64\nopt_scr_height=48\n"
                           "object Music:Music\n  object Track0:TMusicTrack\n"
                           "    object Item0:TMusicItem\n      FileName=/dev/zero\n"
                           "      Duration=2000\n    end\n  end\nend\n"
                           "[Times]\nopt_slidescount=2\nopt_synchpos1=1000\n"
                           "opt_synchpos2=2000\n"
                           "[Slide1]\nobject Container:Root\n  object Image1:Image\n"
                           "    ImageName=gone.jpg\n  end\nend\n"
                           "[Slide2]\nobject Container:Root\n  object Image1:Image\n"
                           "    ImageName=here.jpg\n  end\nend\n";
    TExportCommand cmd;
    cmd.Project = UTF8ToUnicode(show.string());
    cmd.Output = dir / "out.mp4";
    try {
        ExportCommandJob(cmd);
        ADD_FAILURE() << "exported";
    } catch (const EExportProject& e) {
        const std::string said = UnicodeToUTF8(e.Message());
        EXPECT_NE(said.find("files of the show are missing: "), std::string::npos) << said;
        EXPECT_NE(said.find("gone.jpg"), std::string::npos) << said;
        EXPECT_NE(said.find("/dev/zero"), std::string::npos) << said;
        EXPECT_EQ(said.find("here.jpg"), std::string::npos) << said;
    }
    // Five names are shown and the rest counted: seven names leave 2 more.
    EXPECT_EQ(MissingFilesText({u"a", u"b", u"c", u"d", u"e", u"f", u"g"}),
              u"a, b, c, d, e and 2 more");
}

}  // namespace
}  // namespace kov
