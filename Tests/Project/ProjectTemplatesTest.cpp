// Project templates: the list in natural order, the name asked (colons, separators, "." and
// existing templates), the files copied flat with distinct names and their rotations, the
// resources folder renamed, the template's project file, and failed copies reported.
#include "KovMainProjectTemplates.h"
#include "ProjectCopyTestSupport.h"
#include "ProgramTypes.h"
#include "RotationsLib2.h"
#include "qxKovPathMacros.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <deque>

namespace kov::test {
namespace templatestest {

using namespace copysupport;

// The tests run the template code on real files in temporary folders and check what ends up on
// disk. The first two call the listing and name-cleaning functions directly, while the fixture
// builds a project of four pictures and puts scripted closures in place of the three dialogs.
// Typed and Answers are queues of replies, and Proposed, Asked and Missing record what the dialogs
// were given. An empty queue means the user cancels, so a save that asks again ends instead of
// looping. Save returns the path of the written project file, or an empty string when nothing was
// saved.
TEST(TemplateList, FoldersOfTheExtensionInNaturalOrder)
{
    TTempFolder dir;
    // Sorted as plain text "Trip 10" would come before "Trip 9", since '1' is less than '9'.
    // "Other.tpl" has the wrong extension and "Spring.kovtpl" below is a file, so neither is
    // listed.
    for (const char* f : {"Trip 10.kovtpl", "Autumn.kovtpl", "Trip 9.kovtpl", "Other.tpl"})
        fs::create_directories(dir.Path() / f);
    WriteBytes(dir.Path() / "Spring.kovtpl", "a file, no template");
    std::vector<UnicodeString> names{u"stale"};
    ListProjectTemplates(names, dir.Path().u16string());
    EXPECT_EQ(names, (std::vector<UnicodeString>{u"Autumn", u"Trip 9", u"Trip 10"}));
    ListProjectTemplates(names, (dir.Path() / "made").u16string());
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(fs::is_directory(dir.Path() / "made")) << "a missing folder is made";
}

TEST(TemplateNames, TypedNamesBecomeFolderNames)
{
    struct Case {
        const char16_t* Typed;
        const char16_t* Clean;
    };
    // Separators, colons and tabs each become a blank and the ends are then trimmed, so " : " ends
    // up empty. "." and ".." also give an empty name, while "..." is an ordinary folder name and
    // stays.
    const Case cases[] = {{u" Trip:Day ", u"Trip Day"}, {u"a/b\\c", u"a b c"},
                          {u"tab\there", u"tab here"}, {u".", u""}, {u"..", u""},
                          {u" : ", u""},               {u"...", u"..."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(UnicodeToUTF8(c.Typed));
        EXPECT_EQ(CleanTemplateName(c.Typed), c.Clean);
    }
    // One blank stands for each colon with no merging or trimming, so "b::c" keeps two blanks.
    EXPECT_EQ(ColonsToBlanks(u"a:b::c"), u"a b  c");
}

class Templates : public testing::Test {
protected:
    void SetUp() override
    {
        Dir = Env.Folder().Path() / "work";
        // Both JPEGs are called p.jpg, so a flat copy has to rename one. The first carries its
        // rotation in its own EXIF data, the second gets one from outside the picture below, and
        // the two must survive the copy by different routes.
        ASSERT_TRUE(WriteOrientedJpeg(Dir / "a/p.jpg", 6));
        ASSERT_TRUE(WriteOrientedJpeg(Dir / "b/p.jpg", 0));
        WriteFolderRotation(U16(Dir / "b/p.jpg"), 3);  // turned by the user
        WriteBytes(Dir / "c.png", "png");
        UseNavBarFolder(Dir / "nav");
        WriteBytes(Dir / "Trip.resources/sub/x.png", "resource");
        Project = PictureProject({2000, 2000, 2000, 2000},
                                 {U16(Dir / "a/p.jpg"), U16(Dir / "b/p.jpg"), U16(Dir / "c.png"),
                                  u"%store%/sub/x.png"});
        Project->WriteString(u"::projectname:Project1", u"Trip:Day");
        // The file name decides the resources folder: Trip.kov goes with Trip.resources, which is
        // where %store%/sub/x.png is found. It is therefore set before the folder is asked for.
        Project->SetFileName(U16(Dir / "Trip.kov"));
        SetCurrentProject(Project.Get());
        Project->GetResourcesFolder();
        GetKovProgram()->CurrentProjectFile = U16(Dir / "Trip.kov");
        TemplatesDir = fs::path(UnicodeToUTF8(GetKovProgram()->TemplatesFolder));
        // On entry text holds the proposed name, on return the typed one. The proposal is recorded
        // before the queue is looked at, so a cancelled prompt counts in Proposed too.
        Host.Seam.InputQuery = [this](TFormComponent*, const UnicodeString&,
                                       const UnicodeString&, const UnicodeString&,
                                       const UnicodeString&, UnicodeString& text) {
            Proposed.push_back(text);
            if (Typed.empty())
                return false;
            text = Typed.front();
            Typed.pop_front();
            return true;
        };
        Host.Seam.MessageBox = [this](TFormComponent*, const UnicodeString&,
                                       const UnicodeString& caption,
                                       const std::vector<UnicodeString>& buttons, int32_t icon,
                                       int32_t, int32_t escIndex) {
            Asked.push_back(caption);
            EXPECT_EQ(buttons.size(), 2u);
            EXPECT_EQ(icon, 3);
            // With no scripted answer the question returns the index given for Esc, as if the user
            // had dismissed it.
            if (Answers.empty())
                return escIndex;
            const int32_t a = Answers.front();
            Answers.pop_front();
            return a;
        };
        Host.Seam.ShowMissingFiles = [this](TFormComponent*, const std::vector<UnicodeString>& n) {
            Missing.push_back(n);
        };
        Host.Install();
    }
    void TearDown() override
    {
        // The project is released while the program environment and the scripted dialogs are still
        // alive.
        Project.Reset();
    }
    UnicodeString Save()
    {
        UnicodeString file;
        SaveProjectAsTemplate(file, nullptr, Project.Get());
        return file;
    }

    TProgramEnv Env;
    THostSeamDouble Host;
    fs::path Dir, TemplatesDir;
    TRef<TKovProject> Project;
    std::deque<UnicodeString> Typed;
    std::deque<int32_t> Answers;
    std::vector<UnicodeString> Proposed, Asked;
    std::vector<std::vector<UnicodeString>> Missing;
};

TEST_F(Templates, FilesAreCopiedFlatWithTheClashRenamedAndReferredTo)
{
    // The project is explicitly marked as no template and as unmodified, so the checks at the end
    // can tell whether saving changed the open project and not just the copy.
    Project->WriteString(u"::IsTemplate:0", u"0");
    GetKovProgram()->ProjectModified = false;
    Typed = {u"Autumn"};
    const UnicodeString file = Save();
    ASSERT_EQ(Proposed.size(), 1u);
    EXPECT_EQ(Proposed[0], u"Trip Day") << "the colon is proposed as a blank";
    const fs::path folder = TemplatesDir / "Autumn.kovtpl";
    EXPECT_EQ(file, U16(folder / "Autumn.kov"));
    for (const char* f : {"p.jpg", "p_2.jpg", "c.png", "Autumn.resources/sub/x.png"})
        EXPECT_TRUE(fs::is_regular_file(folder / f)) << f;
    // The renamed picture is copied byte for byte, so its rotation of 3 has to be stored again for
    // the new name p_2.jpg and not by changing the image.
    EXPECT_EQ(ReadBytes(folder / "p_2.jpg"), ReadBytes(Dir / "b/p.jpg"));
    int32_t angle = 0;
    EXPECT_EQ(GetImageOrientation(U16(folder / "p.jpg"), angle), 6) << "EXIF rotation";
    EXPECT_EQ(GetImageOrientation(U16(folder / "p_2.jpg"), angle), 3) << "the user's rotation";

    auto doc = New<TIniFile>();
    ASSERT_TRUE(doc->LoadFromFile(file));
    EXPECT_EQ(doc->ReadString(u"Main", u"IsTemplate", u""), u"1");
    const std::string text = ReadBytes(folder / "Autumn.kov");
    EXPECT_NE(text.find("ImageName=p_2.jpg"), std::string::npos);
    EXPECT_NE(text.find("ImageName=" + (Dir / "a/p.jpg").string()), std::string::npos)
        << "references without a clash stay as they are";
    // This reference needs no rewriting: the resources folder was copied as Autumn.resources, and
    // %store% follows the name of the project file.
    EXPECT_NE(text.find("ImageName=%store%/sub/x.png"), std::string::npos);

    EXPECT_EQ(Project->ReadString(u"::IsTemplate:0"), u"0");
    EXPECT_FALSE(GetKovProgram()->ProjectModified);
    EXPECT_EQ(GetKovProgram()->CurrentProjectFile, U16(Dir / "Trip.kov"));
    EXPECT_TRUE(Missing.empty());

    std::vector<UnicodeString> names;
    ListProjectTemplates(names, GetKovProgram()->TemplatesFolder);
    EXPECT_EQ(names, std::vector<UnicodeString>{u"Autumn"});
}

TEST_F(Templates, AnExistingNameIsAskedAgainOrOverwritten)
{
    Typed = {u"Autumn"};
    ASSERT_FALSE(Save().empty());
    WriteBytes(TemplatesDir / "Autumn.kovtpl/old.txt", "kept until overwritten");

    // The second button asks again; a new name is written apart.
    Typed = {u"Autumn", u"Autumn 2"};
    // Button index 1 leads back to the name prompt, which takes "Autumn 2" from the queue. That
    // name is free, so Asked holds a single question, which also shows that the very first save
    // asked nothing.
    Answers = {1};
    EXPECT_EQ(Save(), U16(TemplatesDir / "Autumn 2.kovtpl/Autumn 2.kov"));
    EXPECT_EQ(Asked, std::vector<UnicodeString>{u"\"Autumn\""});

    // The first button overwrites.
    Typed = {u"Autumn"};
    Answers = {0};
    EXPECT_EQ(Save(), U16(TemplatesDir / "Autumn.kovtpl/Autumn.kov"));

    // Cancelling the name writes nothing.
    Typed.clear();
    EXPECT_TRUE(Save().empty());
    Typed = {u"Autumn"};
    Answers.clear();  // Esc on the question goes back to the name, then cancel
    EXPECT_TRUE(Save().empty());
}

TEST_F(Templates, NamesNoTemplateCanBearAreAskedAgain)
{
    // The first three clean to an empty name and are asked again, and "a/b" is accepted as "a b",
    // which makes four prompts. An empty name let through would have made a folder called just
    // ".kovtpl".
    Typed = {u".", u"..", u"  ", u"a/b"};
    EXPECT_EQ(Save(), U16(TemplatesDir / "a b.kovtpl/a b.kov"));
    EXPECT_EQ(Proposed.size(), 4u);
    EXPECT_FALSE(fs::exists(TemplatesDir / ".kovtpl"));
}

TEST_F(Templates, FailedCopiesAreListedAndTheTemplateIsWrittenAllTheSame)
{
    // A directory at the target path makes the copy of c.png fail. It also makes the template
    // folder exist beforehand, so the overwrite question comes up and needs its answer 0.
    fs::create_directories(TemplatesDir / "Autumn.kovtpl/c.png");  // a folder where the copy goes
    Typed = {u"Autumn"};
    Answers = {0};
    EXPECT_EQ(Save(), U16(TemplatesDir / "Autumn.kovtpl/Autumn.kov"));
    ASSERT_EQ(Missing.size(), 1u);
    // The list names the source file in the project, not the path where the copy was to go.
    EXPECT_EQ(Missing[0], std::vector<UnicodeString>{U16(Dir / "c.png")});
    EXPECT_TRUE(fs::is_regular_file(TemplatesDir / "Autumn.kovtpl/p.jpg"));
}

TEST_F(Templates, MissingFilesStopBeforeTheNameIsAsked)
{
    fs::remove(Dir / "c.png");
    // A name is queued although no prompt is expected: had the prompt come first, the save would
    // have gone on with it and Proposed would not be empty.
    Typed = {u"Autumn"};
    EXPECT_TRUE(Save().empty());
    EXPECT_TRUE(Proposed.empty());
    ASSERT_EQ(Missing.size(), 1u);
    EXPECT_EQ(Missing[0], std::vector<UnicodeString>{U16(Dir / "c.png")});
    EXPECT_FALSE(fs::exists(TemplatesDir / "Autumn.kovtpl"));
}

}  // namespace templatestest
}  // namespace kov::test
