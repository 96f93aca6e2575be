// The player's show sources: file maps, rotations, packed shows and plain projects.
#include "PlayerTestUtil.h"
#include "KovProject.h"
#include "KovShowModel.h"
#include "ShowFixtures.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxKovShowOpen.h"
#include "qxKovPathMacros.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"

namespace kov {
namespace {

using test::TTempFolder;
using test::WriteTextFile;

// Builds small shows in a temporary folder, as plain project files or packed containers, opens
// them with OpenProjectShow or OpenPackedShow and reads media back through the locator's accessor,
// so that name maps, path modifiers and rotations are judged by what comes out. Two table-driven
// tests cover the line splitters on their own. ReadAll turns a null stream into the text "<nil>",
// which lets a failed open be compared like content. ReplacePair and the path modifiers belong to
// the process, not to a show, so tests that set them need them cleared afterwards.
std::string ReadAll(TStream* s)
{
    if (!s)
        return "<nil>";
    // The buffer has the full stream size from the start, so a short read leaves zero bytes at its
    // end and the comparison with the expected text fails.
    std::string out(size_t(s->GetSize()), '\0');
    s->SetPosition(0);
    s->ReadUpTo(std::span(reinterpret_cast<uint8_t*>(out.data()), out.size()));
    return out;
}

std::string Open(TKovShowLocator& show, const UnicodeString& name)
{
    // The TRef keeps the stream alive while ReadAll works on the bare pointer.
    TRef<TStream> s = show.Accessor->OpenStream(name);
    return ReadAll(s.Get());
}

// A null Name marks a line that must be refused; Path is not looked at then.
struct MapLineCase {
    const char16_t* Line;
    const char16_t* Name;  // nullptr: not used
    const char16_t* Path;
    const char* Why;
};
// The split falls at the equals sign outside the quotes: in ;"x=y.jpg"="z" the sign between x and
// y is quoted, so the name is x=y.jpg and the path z.
constexpr MapLineCase kMapLines[] = {
    {u";\"a.jpg\"=\"conv/a.qxgfx\"", u"a.jpg", u"conv/a.qxgfx", "the builder's form"},
    {u"a.jpg=b.jpg", u"a.jpg", u"b.jpg", "without semicolon and quotes"},
    {u";\"x=y.jpg\"=\"z\"", u"x=y.jpg", u"z", "an equals sign inside quotes"},
    {u";  \"a b\"  =  \"c d\"  ", u"a b", u"c d", "blanks around the quotes"},
    {u";\"a.jpg\"=", nullptr, nullptr, "the equals sign is the last character"},
    {u";=\"b\"", nullptr, nullptr, "an empty name"},
    {u";\"a\"=\"\"", nullptr, nullptr, "an empty path"},
    {u";\"a.jpg\"", nullptr, nullptr, "no equals sign"},
    {u";\"a=b", nullptr, nullptr, "an unclosed quote hides the equals sign"},
    {u"", nullptr, nullptr, "empty"},
};

TEST(ShowSources, FileMapLinesSplitIntoNameAndPath)
{
    for (const MapLineCase& c : kMapLines) {
        SCOPED_TRACE(c.Why);
        UnicodeString name, path;
        const bool used = SplitFileMapLine(c.Line, name, path);
        // ASSERT leaves the test here, so a line accepted by mistake never gets as far as being
        // compared with its null Name.
        ASSERT_EQ(used, c.Name != nullptr);
        if (used) {
            EXPECT_EQ(name, c.Name);
            EXPECT_EQ(path, c.Path);
        }
    }
}

struct RotationCase {
    const char16_t* Line;
    int32_t Code;  // 0: not used
    const char* Why;
};
// The accepted codes are 1, 3, 6 and 8. Unlike a file map line, a rotation line must have its
// semicolon, and the number must fill the rest of the line: "6" passes, "6" with a blank after it
// does not.
constexpr RotationCase kRotations[] = {
    {u";\"a.jpg\"=6", 6, "a quarter turn"},
    {u";\"a.jpg\"=3", 3, "a half turn"},
    {u";\"a.jpg\"=8", 8, "the other quarter"},
    {u";\"a.jpg\"=1", 1, "stored, but no turn"},
    {u";\"a.jpg\"=2", 0, "mirrored orientations are not used"},
    {u";\"a.jpg\"=4", 0, "mirrored"},
    {u";\"a.jpg\"=5", 0, "mirrored"},
    {u";\"a.jpg\"=7", 0, "mirrored"},
    {u";\"\"=6", 0, "an empty name"},
    {u"\"a.jpg\"=6", 0, "without the semicolon"},
    {u";\"a.jpg\"=x", 0, "no number"},
    {u";\"a.jpg\"=6 ", 0, "trailing text"},
    {u";\"a.jpg\"=99999999999", 0, "beyond 32 bits"},
    {u";\"a.jpg\"=", 0, "nothing after the equals sign"},
};

TEST(ShowSources, RotationLinesNeedAnOrientationCode)
{
    for (const RotationCase& c : kRotations) {
        SCOPED_TRACE(c.Why);
        UnicodeString name;
        int32_t code = 0;
        const bool used = SplitRotationLine(c.Line, name, code);
        ASSERT_EQ(used, c.Code != 0);
        if (used) {
            // The name comes back in upper case, a.jpg as A.JPG, whereas SplitFileMapLine leaves
            // names as written.
            EXPECT_EQ(name, u"A.JPG");
            EXPECT_EQ(code, c.Code);
        }
    }
}

// "Times" of a show without slides: the loader's check passes.
constexpr const char* kNoSlides = "[Times]\r\nopt_slidescount=0\r\n";

class ShowSourcesFiles : public testing::Test {
protected:
    // Runs even when an ASSERT has left the test early, so a pair set by one test cannot make a
    // later OpenPackedShow open the wrong project.
    void TearDown() override { qxKovLoader2::ReplacePair = {}; }
    TTempFolder Dir;
};

TEST_F(ShowSourcesFiles, MappedNamesOpenTheirTargetsWhateverTheCase)
{
    WriteTextFile(Dir / "media/real.txt", "REAL");
    WriteTextFile(Dir / "media/plain.txt", "PLAIN");
    WriteTextFile(Dir / "show.kov", test::ShowIni(34, "", std::string(kNoSlides) +
        "[FileMap]\r\n"
        ";\"Pic.jpg\"=\"second.jpg\"\r\n"
        ";\"second.jpg\"=\"media/real.txt\"\r\n"
        ";\"loop1\"=\"loop2\"\r\n"
        ";\"loop2\"=\"loop1\"\r\n"));
    TRef<TKovShowLocator> show = OpenProjectShow(Dir / "show.kov");
    ASSERT_TRUE(show);
    // pic.JPG matches "Pic.jpg", which leads to second.jpg, which leads to media/real.txt; of
    // these names the last alone is a file on disk.
    EXPECT_EQ(Open(*show, u"pic.JPG"), "REAL") << "a map chain, names without case";
    EXPECT_EQ(Open(*show, u"loop1"), "<nil>") << "a circle of names ends, it does not recurse";
    EXPECT_EQ(Open(*show, u"media/plain.txt|framesatlas"), "PLAIN") << "the part before |";
    EXPECT_EQ(Open(*show, u""), "<nil>");
}

TEST_F(ShowSourcesFiles, PlainProjectMediaLiveBesideTheProjectThenBesideItsExecutable)
{
    WriteTextFile(Dir / "proj/img/a.txt", "PROJECT");
    WriteTextFile(Dir / "pub/img/a.txt", "PUBLISHED");
    WriteTextFile(Dir / "pub/only.txt", "ONLY");
    // show.exe itself is never written: its folder is what the search needs.
    const std::string exe = std::filesystem::path(Dir / "pub/show.exe").string();
    WriteTextFile(Dir / "proj/show.kov", test::ShowIni(34, "opt_exefn=" + exe, kNoSlides));
    TRef<TKovShowLocator> show = OpenProjectShow(Dir / "proj/show.kov");
    ASSERT_TRUE(show);
    EXPECT_FALSE(show->IsPacked);
    EXPECT_EQ(show->MinorVersion, 34);
    // img/a.txt lies in both folders with different text, so the answer shows which is searched
    // first; only.txt below lies beside the executable alone and proves the second step.
    EXPECT_EQ(Open(*show, u"img/a.txt"), "PROJECT");
    EXPECT_EQ(Open(*show, u"only.txt"), "ONLY");
    EXPECT_EQ(Open(*show, u"missing.txt"), "<nil>");
}

TEST_F(ShowSourcesFiles, APlainProjectStillOpensWhenItsMediaAreMissingAndNamesThem)
{
    WriteTextFile(Dir / "Photos/here.jpg", "JPEG");
    WriteTextFile(Dir / "show.kov", test::ShowIni(34,
        "object Music:Music\r\n object T:TMusicTrack\r\n  object I:TMusicItem\r\n"
        "   FileName=Music.mp3\r\n  end\r\n end\r\nend",
        "[Times]\r\nopt_slidescount=2\r\nopt_synchpos1=1000\r\nopt_synchpos2=2000\r\n"
        "[Slide1]\r\nobject Container:Root\r\n object P:Image\r\n  ImageName=Photos/here.jpg\r\n"
        " end\r\n object Q:Image\r\n  ImageName=Photos/gone.jpg\r\n end\r\nend\r\n"
        "[Slide2]\r\nobject Container:Root\r\n object V:Video\r\n  FileName=Clip.mp4\r\n"
        " end\r\nend\r\n"));
    TRef<TKovShowLocator> show = OpenProjectShow(Dir / "show.kov");
    ASSERT_TRUE(show);
    const std::vector<UnicodeString> missing = MissingShowFiles(*show);
    // The names keep the spelling of the project and come in slide order, with the music last.
    // Photos/here.jpg is absent because it was written above.
    const std::vector<UnicodeString> want{u"Photos/gone.jpg", u"Clip.mp4", u"Music.mp3"};
    EXPECT_EQ(missing, want);
    // The report counts the slides of the loader's model, not the document's "Times".
    show->Model = ShowModelWithTimes(show->Ini.Get(), TShowTimes{{1000}});
    // One end time makes a model of one slide, so Clip.mp4 of slide 2 drops out while the music,
    // which belongs to no slide, stays.
    EXPECT_EQ(MissingShowFiles(*show), (std::vector<UnicodeString>{u"Photos/gone.jpg",
                                                                   u"Music.mp3"}));
    show->Model.Reset();
    EXPECT_TRUE(MissingShowFiles(*show).empty()) << "no show the loader has not checked";
}

// A damaged "Times" is refused by the loader before the opener reads anything of the show: the
// loader's message, no missing-file report, no path modifiers.
TEST_F(ShowSourcesFiles, APlainProjectWithDamagedTimesIsRefusedByTheLoaderFirst)
{
    const std::string pics = std::filesystem::path(Dir / "pics").string();
    // The file really exists, so a failed open of %damagedpics%/a.txt further down can be put down
    // to the modifiers and not to a missing file.
    WriteTextFile(Dir / "pics/a.txt", "A");
    const std::string slide = "[Slide1]\r\nobject Container:Root\r\n object P:Image\r\n"
                              "  ImageName=gone.jpg\r\n end\r\nend\r\n[Slide2]\r\n";
    const std::string modifiers = "[PathModifiers]\r\nCount=1\r\nEnv0=%damagedpics%\r\nPath0=" +
                                  pics + "\r\nDef0=0\r\n";
    struct {
        const char* Times;
        const char16_t* Says;
    } const cases[] = {
        {"opt_slidescount=2\r\nopt_synchpos1=1000\r\n",
         u"its section \"Times\" has no end time of slide 2 (opt_synchpos2)."},
        {"opt_slidescount=2\r\nopt_synchpos1=3000\r\nopt_synchpos2=1000\r\n",
         u"the end time of slide 2 (1000 ms) lies before that of the slide before it (3000 ms)."},
        {"opt_synchpos1=1000\r\n", u"its section \"Times\" has no slide count (opt_slidescount)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Times);
        WriteTextFile(Dir / "cut.kov", test::ShowIni(34, "", std::string("[Times]\r\n") + c.Times +
                                                                 slide + modifiers));
        try {
            OpenProjectShow(Dir / "cut.kov");
            // Reached when nothing was thrown. An exception of another type passes the handler
            // below and fails the test as well.
            ADD_FAILURE() << "opened";
        } catch (const EKovProjectError& e) {
            EXPECT_EQ(e.Message(), u"The project file \"" + (Dir / "cut.kov") + u"\" is damaged: " +
                                       c.Says);
        }
        // This accessor belongs to no show, so it could resolve %damagedpics% only through
        // modifiers left behind in the process.
        auto accessor = CreateMappedAccessor();
        TRef<TStream> s = accessor->OpenStream(u"%damagedpics%/a.txt");
        EXPECT_FALSE(s) << "the damaged project's path modifiers were applied";
    }
}

TEST_F(ShowSourcesFiles, PlainProjectsSetThePathModifiers)
{
    WriteTextFile(Dir / "pics/a.txt", "A");
    const std::string pics = std::filesystem::path(Dir / "pics").string();
    // Count claims two billion entries although index 0 alone is present. Reading must end where
    // the entries end; a loop or an allocation driven by the count would stall the open or exhaust
    // memory.
    WriteTextFile(Dir / "show.kov", test::ShowIni(34, "", std::string(kNoSlides) +
        "[PathModifiers]\r\nCount=2000000000\r\nEnv0=%mypics%\r\nPath0=" + pics +
        "\r\nDef0=0\r\n"));
    TRef<TKovShowLocator> show = OpenProjectShow(Dir / "show.kov");
    ASSERT_TRUE(show);
    EXPECT_EQ(Open(*show, u"%mypics%/a.txt"), "A");
    // TearDown resets ReplacePair but not the modifiers, so %mypics% would still resolve in later
    // tests without this call.
    SetPathModifiers({});
}

TEST_F(ShowSourcesFiles, PackedShowsReadTheirEntriesThroughTheMap)
{
    const std::string ini = test::ShowIni(33, "opt_scr_caption=Packed",
        "[FileMap]\r\n;\"C:\\Photos\\a.jpg\"=\"a_kovconv_.qxgfx\"\r\n"
        "[RotationState]\r\n;\"C:\\Photos\\b.jpg\"=6\r\n;\"c.jpg\"=1\r\n");
    // The container holds a.jpg only under its converted name, while b.jpg is stored under its
    // full original path. The first therefore needs the map and the second is found directly.
    test::WritePackedShowFile(Dir / "show.kovshow", {{u"Project.kov", ini},
                                            {u"a_kovconv_.qxgfx", "CONVERTED"},
                                            {u"C:\\Photos\\b.jpg", "B"}});
    UnicodeString error;
    TRef<TKovShowLocator> show = OpenPackedShow(Dir / "show.kovshow", error);
    ASSERT_TRUE(show) << UnicodeToUTF8(error);
    EXPECT_TRUE(show->IsPacked);
    EXPECT_EQ(show->MinorVersion, 33);
    // The name differs in case from the map's C:\Photos\a.jpg, still matches it, and opens the
    // entry a_kovconv_.qxgfx.
    EXPECT_EQ(Open(*show, u"c:\\photos\\A.JPG"), "CONVERTED");
    EXPECT_EQ(Open(*show, u"C:\\Photos\\b.jpg"), "B");
    EXPECT_EQ(Open(*show, u"nothing"), "<nil>");

    // The cast is unchecked and relies on the opener having given the accessor a
    // TMappedFileSource.
    auto* source = static_cast<TMappedFileSource*>(show->FileAccessor()->Source());
    TImageParams info;
    info.FileName = u"c:\\photos\\B.jpg";
    info.Width = 40;
    info.Height = 30;
    // GetRotation does two things: it returns the function that turns the pixels, and it rewrites
    // the size in info, which is why info is filled with 40 x 30 beforehand and read again
    // afterwards.
    EXPECT_EQ(source->GetRotation(info), &RotateLevel90CW);
    EXPECT_EQ(info.Width, 30) << "a quarter turn swaps the sides";
    info.FileName = u"c.jpg";
    EXPECT_EQ(source->GetRotation(info), nullptr) << "code 1 turns nothing";
    EXPECT_TRUE(bool(source->LoadCallback));
}

TEST_F(ShowSourcesFiles, PicturesOfAPlainProjectTurnByTheirOwnOrientation)
{
    // A 40 x 30 photo carrying EXIF orientation 6, named relative to the project: upright
    // (30 x 40) in a plain project; a show that lists its rotations turns by its list alone.
    test::TShowFixture fx(Dir.Path());
    const std::filesystem::path photo = fx.OrientedPhotoFile(40, 30, 0xFF0000, 0x0000FF, 6);
    // An empty path means the fixture could not make the photo; the test is then skipped with the
    // fixture's reason instead of failing.
    if (photo.empty())
        GTEST_SKIP() << fx.Error();
    const std::string name = photo.filename().string();
    // Code 1 asks for no turn, so listed.kov can yield 40 x 30 only if the photo's own orientation
    // 6 is ignored.
    struct {
        const char* Name;
        std::string Extra;
        int32_t W, H;
    } const cases[] = {
        {"plain.kov", "", 30, 40},
        {"listed.kov", "[RotationState]\r\n;\"" + name + "\"=1\r\n", 40, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteTextFile(Dir / c.Name, test::ShowIni(34, "", kNoSlides + c.Extra));
        TRef<TKovShowLocator> show = OpenProjectShow(Dir / c.Name);
        ASSERT_TRUE(show);
        TRef<TImage> image = show->FileAccessor()->GetImage(UTF8ToUnicode(name));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->Params.Width, c.W);
        EXPECT_EQ(image->Params.Height, c.H);
        // The decoded bitmap is checked apart from Params, because a size swapped without turning
        // the pixels would pass the two checks above.
        EXPECT_EQ(image->GetBitmap()->Width(), c.W);
        image.Reset();  // the next project decodes afresh
    }
}

TEST_F(ShowSourcesFiles, ContainersWithoutAShowAreRefusedWithTheirReason)
{
    WriteTextFile(Dir / "plain.exe", "no container here");
    // The text starts as "x" to show that the opener clears it. A file that is no container leaves
    // the error empty, which lets a caller tell it from a container that lacks Project.kov and
    // gets a message.
    UnicodeString error = u"x";
    EXPECT_FALSE(OpenPackedShow(Dir / "plain.exe", error));
    EXPECT_EQ(error, u"");
    test::WritePackedShowFile(Dir / "noproject.kovshow", {{u"other.txt", "x"}});
    EXPECT_FALSE(OpenPackedShow(Dir / "noproject.kovshow", error));
    EXPECT_EQ(error, u"Executable SlideShow Open Error");
    EXPECT_FALSE(OpenPackedShow(Dir / "missing.kovshow", error));
    EXPECT_FALSE(OpenProjectShow(Dir / "missing.kov"));
    EXPECT_FALSE(OpenProjectShow(u""));
}

TEST_F(ShowSourcesFiles, TheExecutableOfThePlainProjectReopensTheProject)
{
    WriteTextFile(Dir / "show.kov", test::ShowIni(34, "opt_scr_caption=Plain", kNoSlides));
    // The pair says which executable stands for which project. No such executable exists on disk:
    // OpenPackedShow matches its path, Show.exe against show.EXE without case, and opens
    // ProjectPath as a plain project, hence IsPacked is false.
    qxKovLoader2::ReplacePair.ExeName = Dir / "pub/Show.exe";
    qxKovLoader2::ReplacePair.ProjectPath = Dir / "show.kov";
    UnicodeString error;
    TRef<TKovShowLocator> show = OpenPackedShow(Dir / "pub/show.EXE", error);
    ASSERT_TRUE(show);
    EXPECT_FALSE(show->IsPacked);
    EXPECT_EQ(show->Ini->ReadString(u"Main", u"opt_scr_caption", u""), u"Plain");
}

}  // namespace
}  // namespace kov
