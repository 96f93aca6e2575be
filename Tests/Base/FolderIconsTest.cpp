/*
 * Checks how desktop.ini texts and the registry lead to folder icons, folder display names and
 * file type icons. The table tests load ini texts through a helper and put one question to each,
 * while others write real files into the fixture's folder, where Registry.ini serves as the
 * registry. For the length of a test the fixture replaces the back end, to count the registry
 * objects made, and the desktop seam, so that the desktop gives no answer unless a test supplies
 * one. File type answers are kept between calls, so each lookup test uses extensions of its own.
 */
#include "BaseBackEnd.h"
#include "BaseSeam.h"
#include "IniTestSupport.h"
#include "KovTest.h"
#include "qxBackEnd.h"
#include "qxIni.h"
#include "winFileUtils.h"
#include "winRegistry2.h"
#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <vector>

namespace kov {
namespace {

// A desktop.ini text and what one question about it should answer.
struct TIniCase {
    const char* Why;
    std::string_view Text;
    UnicodeString Answer;
};

// Taking the question as a function pointer lets one loop serve both GetDesktopIniIcon and
// GetLocalizedFolderName. Each text gets an ini object of its own, so keys of one case cannot
// answer the next.
void ExpectAnswers(std::span<const TIniCase> cases, UnicodeString (*ask)(TIniFile*))
{
    for (const TIniCase& c : cases) {
        SCOPED_TRACE(c.Why);
        auto ini = test::IniLoad(c.Text);
        EXPECT_EQ(ask(ini.Get()), c.Answer);
    }
}

// Registry keys of a temporary document, and a count of the registry objects made.
struct FolderIcons : testing::Test {
    void SetUp() override
    {
        SetRegistryFileName(Folder / "Registry.ini");
        // A copy of the current table, so that only Registry changes and the other entries stay as
        // they are.
        TBaseBackEnd counting = BaseBackEnd();
        // The lambda captures nothing, so the count it raises has to be a static member.
        counting.Registry = [] {
            ++RegistriesMade;
            return New<TRegistry>();
        };
        FBackEnd.emplace(BaseBackEnd(), counting);
        // Static, so it outlives a single test and must start again from zero.
        RegistriesMade = 0;
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: first the back end, then the file name its
        // registry objects worked with.
        FBackEnd.reset();
        SetRegistryFileName({});
    }
    // The registry as another program left it.
    void WriteRegistry(const std::string& text)
    {
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // registry object reads it.
        std::ofstream(Folder.Path() / "Registry.ini", std::ios::binary) << text;
    }
    void WriteDesktopIni(const std::string& text)
    {
        std::ofstream(Folder.Path() / "desktop.ini", std::ios::binary) << text;
    }

    static inline int RegistriesMade = 0;
    // Declared before the other non-static members and therefore destroyed last, when the folder
    // and both scopes have already let go of what they hold.
    test::TLeakCheck Leaks;
    test::TTempFolder Folder;
    // Optional because the scope can begin only in SetUp, once the counting table is ready, and
    // has to end in TearDown.
    std::optional<TBackEndScope<TBaseBackEnd>> FBackEnd;
    // The desktop knows no file type unless a case says so.
    TSeamScope<TBaseSeam> FNoDesktop{BaseSeam(), {}};
};

TEST_F(FolderIcons, OnlyAFolderItsOwnerLockedHasItsDesktopIniRead)
{
    WriteDesktopIni("[.ShellClassInfo]\r\nIconResource=x.dll,2\r\n");
    const UnicodeString folder = Folder.Path().u16string();
    // The file is the same in all the calls on this folder. LoadDesktopIni reads it at once, while
    // LoadFolderDesktopIni gives nothing until the folder has lost its write bit, which plays the
    // part of the read-only attribute on Windows.
    EXPECT_FALSE(LoadFolderDesktopIni(folder)) << "a writable folder is not customised";
    ASSERT_TRUE(LoadDesktopIni(folder));
    std::filesystem::permissions(Folder.Path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    const TRef<TIniFile> ini = LoadFolderDesktopIni(folder);
    ASSERT_TRUE(ini);
    EXPECT_EQ(GetDesktopIniIcon(ini.Get()), u"x.dll,2");
    EXPECT_FALSE(LoadFolderDesktopIni(Folder / "desktop.ini")) << "a file is no folder";
    EXPECT_FALSE(LoadDesktopIni(Folder / "missing"));
}

TEST_F(FolderIcons, TheIconComesFromTheFirstKeyPresent)
{
    // The key is written as {ABC} and asked for as {abc}, so the class is found without regard to
    // case. %SystemRoot% must come back unexpanded.
    WriteRegistry("[HKEY_CLASSES_ROOT\\CLSID\\{ABC}\\DefaultIcon]\r\n"
                  "@=\"%SystemRoot%\\a.dll,-5\"\r\n");
    const TIniCase cases[] = {
        {"IconResource wins", "[.ShellClassInfo]\r\nIconFile=f.ico\r\nIconResource=r.dll,-3\r\n",
         u"r.dll,-3"},
        {"IconFile with its index", "[.ShellClassInfo]\r\nIconFile=C:\\i.ico\r\nIconIndex=3\r\n",
         u"C:\\i.ico,3"},
        {"IconFile alone", "[.ShellClassInfo]\r\nIconFile=C:\\i.ico\r\n", u"C:\\i.ico"},
        {"the class's default icon", "[.ShellClassInfo]\r\nCLSID={abc}\r\n",
         u"%SystemRoot%\\a.dll,-5"},
        {"a class without one", "[.ShellClassInfo]\r\nCLSID={none}\r\n", u""},
        {"another section", "[Other]\r\nIconFile=x\r\n", u""},
    };
    ExpectAnswers(cases, &GetDesktopIniIcon);
    EXPECT_EQ(GetDesktopIniIcon(nullptr), u"");
}

TEST_F(FolderIcons, OnlyPlainDisplayNamesAreGiven)
{
    // An empty answer stands both for a missing name and for one that refers to a module's string,
    // with a negative or a positive id.
    const TIniCase cases[] = {
        {"a plain name", "[.ShellClassInfo]\r\nLocalizedResourceName=Holiday\r\n", u"Holiday"},
        {"a module's string", "[.ShellClassInfo]\r\nLocalizedResourceName="
                              "@%SystemRoot%\\system32\\shell32.dll,-21770\r\n", u""},
        {"a positive id", "[.ShellClassInfo]\r\nLocalizedResourceName=@x.dll,5\r\n", u""},
        {"none", "[.ShellClassInfo]\r\n", u""},
    };
    ExpectAnswers(cases, &GetLocalizedFolderName);
}

TEST_F(FolderIcons, FileTypeIconsComeFromTheClassesAndAreKept)
{
    // Three ways to an icon: .kvta names the class kvtafile, which holds it; .kvtb stands only in
    // the machine's classes and names no class; .kvtc leads to a plain file path without an index.
    WriteRegistry("[HKEY_CLASSES_ROOT\\.kvta]\r\n@=\"kvtafile\"\r\n"
                  "[HKEY_CLASSES_ROOT\\kvtafile\\DefaultIcon]\r\n@=\"\"shell32.dll\",3\"\r\n"
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.kvtb]\r\n@=\"\"\r\n"
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\photo.kvtb\\DefaultIcon]\r\n"
                  "@=C:\\App\\a.exe,0\r\n"
                  "[HKEY_CLASSES_ROOT\\.kvtc]\r\n@=kvtcfile\r\n"
                  "[HKEY_CLASSES_ROOT\\kvtcfile\\DefaultIcon]\r\n@=/usr/share/icons/c.png\r\n");
    RegistriesMade = 0;

    // The quoted name without a folder loses its quotes and gains the system folder:
    // "shell32.dll",3 becomes %SystemRoot%\\system32\\shell32.dll,3.
    EXPECT_EQ(GetFileTypeIcon(u".kvta"), u"%SystemRoot%\\system32\\shell32.dll,3");
    // How many registry objects a first lookup makes is left open. It must be more than none, and
    // the second lookup must add none.
    const int made = RegistriesMade;
    EXPECT_GT(made, 0);
    EXPECT_EQ(GetFileTypeIcon(u".KVTA"), u"%SystemRoot%\\system32\\shell32.dll,3");
    EXPECT_EQ(RegistriesMade, made) << "any spelling is answered from the cache";
    EXPECT_EQ(GetFileTypeIcon(u"photo.kvtb"), u"C:\\App\\a.exe,0")
        << "the machine's classes, with the text itself as the class";
    EXPECT_EQ(GetFileTypeIcon(u".kvtc"), u"/usr/share/icons/c.png") << "a path stays a path";
}

TEST_F(FolderIcons, TheDesktopAnswersWhatTheRegistryDoesNotKnow)
{
    static int asked;
    asked = 0;
    // Takes the place of the fixture's empty seam until the end of this test.
    const TSeamScope<TBaseSeam> desktop(
        BaseSeam(), {.FileTypeIcon = [](const UnicodeString& ext) -> UnicodeString {
            ++asked;
            // For any extension but .kvtd the desktop says "x", which GetFileTypeIcon must turn
            // into an empty answer.
            return ext == u".kvtd" ? u"/usr/share/icons/d.png" : u"x";
        }});
    EXPECT_EQ(GetFileTypeIcon(u".kvtd"), u"/usr/share/icons/d.png");
    EXPECT_EQ(GetFileTypeIcon(u".kvtd"), u"/usr/share/icons/d.png");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(GetFileTypeIcon(u".kvte"), u"");
    EXPECT_EQ(GetFileTypeIcon(u".kvte"), u"");
    // One question for .kvtd, whose answer was kept, and two for .kvte, which had none to keep: 1
    // + 2 = 3.
    EXPECT_EQ(asked, 3) << "no answer is kept: asked again";
}

TEST(WindowsDrive, IsTheUsualLetterWithoutDrives)
{
    EXPECT_EQ(GetWindowsDriveLetter(), u'C');
}

}  // namespace
}  // namespace kov
