/*
 * Checks how file paths in a project are redirected after the project has been carried to another
 * folder, plus small helpers that read slide times and file lists. A fixture builds two folders of
 * dummy files, one standing for the project's new place, and the tests compare path strings before
 * and after. Single paths are tried first, then whole ini texts with nested objects, where the
 * version number and the existence of the project file decide whether anything changes.
 */
#include "KovTest.h"
#include "KovShowModel.h"
#include "qxIni.h"
#include "qxProjectIniUtils.h"
#include "qxStrings.h"
#include "qxStream.h"
#include <fstream>

namespace kov {
namespace {

// A failed parse is recorded as a test failure but the object is still returned, so callers may
// use the result without a null check.
TRef<TIniFile> IniOf(const std::string& text)
{
    auto ini = New<TIniFile>();
    auto s = New<TStringStream>(text);
    EXPECT_TRUE(ini->LoadFromStream(s.Get()));
    return ini;
}

class ProjectIniUtils : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(FDir.Path() / "moved");
        std::filesystem::create_directories(FDir.Path() / "here");
        // The name c.png exists in both folders, so the case of an existing file that stays has a
        // real candidate it could wrongly move to.
        for (const char* f : {"moved/a.jpg", "moved/b.mp3", "here/c.png", "moved/c.png"})
            std::ofstream(FDir.Path() / f) << "x";
    }
    test::TTempFolder FDir;
    // Initialised from FDir, so it must stay declared after it.
    UnicodeString FMoved = FDir / "moved";
};

TEST_F(ProjectIniUtils, OnlyMissingRootedPathsMoveAndOnlyToFilesThatExist)
{
    const UnicodeString existing = FDir / "here/c.png";
    struct Case {
        UnicodeString Path;
        UnicodeString Want;
        const char* Why;
    };
    // Only the last part of the path is looked up in the new folder: C:\Old\Pics\a.jpg becomes
    // FMoved/a.jpg, the Pics part being dropped.
    const Case cases[] = {
        {u"C:\\Old\\Pics\\a.jpg", FMoved + u"/a.jpg", "a drive path"},
        {u"d:/old/a.jpg", FMoved + u"/a.jpg", "a drive path with slashes"},
        {u"/gone/photos/a.jpg", FMoved + u"/a.jpg", "a /-rooted path is treated alike"},
        {u"C:\\Old\\Pics\\none.jpg", u"C:\\Old\\Pics\\none.jpg", "nothing of that name here"},
        {u"photos/a.jpg", u"photos/a.jpg", "relative paths stay"},
        {u"a.jpg", u"a.jpg", "bare names stay"},
        {u"\\\\server\\share\\a.jpg", u"\\\\server\\share\\a.jpg", "network paths stay"},
        {u"//server/share/a.jpg", u"//server/share/a.jpg", "network paths stay"},
        {existing, existing, "an existing file stays"},
        {u"C:\\", u"C:\\", "a drive alone"},
        {u"/", u"/", "the root alone"},
        {u"", u"", "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(RelocatePath(c.Path, FMoved), c.Want);
        EXPECT_EQ(RelocatePath(c.Path, FMoved + u"/"), c.Want) << "with a trailing separator";
    }
}

TEST_F(ProjectIniUtils, ProjectsFromVersion10RelocateEverythingButKeyFrames)
{
    // The key frame repeats the image's own File value, so its staying unchanged can only come
    // from where it stands, not from the path.
    const std::string text =
        "[Main]\r\nminorversion=%V%\r\nopt_bfn=C:\\old\\b.mp3\r\n"
        "[Slide1]\r\nobject Image:Image\r\nFile=C:\\old\\a.jpg\r\nDepth=1\r\n"
        "object keypoint:Key\r\nFile=C:\\old\\a.jpg\r\nend\r\n"
        "object Inner:Image\r\nFile=/x/c.png\r\nend\r\nend\r\n";
    const UnicodeString project = FDir / "moved/show.kov";
    // The project file itself must exist, or nothing is relocated; the end of this test shows that
    // case.
    std::ofstream(FDir.Path() / "moved/show.kov") << "x";
    // The two versions straddle the limit: 9 leaves the paths alone, 10 moves them.
    for (int v : {9, 10}) {
        SCOPED_TRACE(v);
        std::string t = text;
        t.replace(t.find("%V%"), 3, std::to_string(v));
        auto ini = IniOf(t);
        RelocateProjectPaths(ini.Get(), project);
        const bool moved = v > 9;
        auto* slide = TIniFile::FindSection(ini.Get(), u"Slide1");
        TIniObject* image = slide->FindObject(u"Image");
        EXPECT_EQ(TIniList::ReadString(image, u"File", u""),
                  moved ? FMoved + u"/a.jpg" : u"C:\\old\\a.jpg");
        EXPECT_EQ(TIniList::ReadString(image, u"Depth", u""), u"1");
        EXPECT_EQ(TIniList::ReadString(image->FindObject(u"keypoint"), u"File", u""),
                  u"C:\\old\\a.jpg") << "key frames keep their values";
        EXPECT_EQ(TIniList::ReadString(image->FindObject(u"Inner"), u"File", u""),
                  moved ? FMoved + u"/c.png" : u"/x/c.png");
        EXPECT_EQ(ini->ReadString(u"main", u"opt_bfn", u""),
                  moved ? FMoved + u"/b.mp3" : u"C:\\old\\b.mp3");
    }
    // Version 34 is well above the limit and a.jpg does exist in the folder, so the absent project
    // file alone explains the unchanged path.
    auto ini = IniOf("[main]\r\nminorversion=34\r\nf=C:\\o\\a.jpg\r\n");
    RelocateProjectPaths(ini.Get(), FDir / "moved/absent.kov");
    EXPECT_EQ(ini->ReadString(u"main", u"f", u""), u"C:\\o\\a.jpg") << "no project file";
    RelocateProjectPaths(nullptr, project);
}

TEST_F(ProjectIniUtils, SlideEndTimesAndListedFiles)
{
    // Slides count from 1: slide 2 ends at 9500, while 0 and 3 lie outside the two entries and
    // give 0.
    const TShowTimes times{{4000, 9500}};
    EXPECT_EQ(EndOfSlide(times, 0), 0);
    EXPECT_EQ(EndOfSlide(times, 2), 9500);
    EXPECT_EQ(EndOfSlide(times, 3), 0);
    EXPECT_EQ(ValueAfterEquals(u"a=b=c"), u"b=c");
    EXPECT_EQ(ValueAfterEquals(u"abc"), u"abc");
    // The value 7=/p/a.jpg loses its leading number, a key with flnm_ in its middle still counts,
    // the key named other does not, and sections other than files are read too.
    std::ofstream(FDir.Path() / "list.ini")
        << "[files]\r\nflnm_1=7=/p/a.jpg\r\nflnm_2=/p/b.jpg\r\nother=/p/c.jpg\r\n"
           "[more]\r\nx_flnm_3=/p/d.jpg\r\n";
    auto list = New<TStringList>();
    CollectListedFiles(FDir / "list.ini", list.Get());
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetString(0), u"/p/a.jpg");
    EXPECT_EQ(list->GetString(1), u"/p/b.jpg");
    EXPECT_EQ(list->GetString(2), u"/p/d.jpg");
    // A missing file and an empty name add nothing and keep what the list already holds.
    CollectListedFiles(FDir / "none.ini", list.Get());
    CollectListedFiles(u"", list.Get());
    EXPECT_EQ(list->GetCount(), 3);
}

}  // namespace
}  // namespace kov
