/*
 * Checks how paths with %NAME% macros become absolute and where the user's folders are looked up.
 * The fixture builds a temporary folder with a sub-folder for each role and points HOME, TMPDIR
 * and the XDG variables at them, so every expected path is known in advance. Single tests then
 * change or remove variables and add folders to reach the fallbacks. The environment belongs to
 * the whole process, so TEnvironment has to restore it after each test.
 */
#include "KovTest.h"
#include "qxFileUtils.h"
#include "winShellFolders.h"
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>

namespace kov {
namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and puts the old values back afterwards.
class TEnvironment {
public:
    ~TEnvironment()
    {
        // An empty optional means the variable did not exist, so it is removed again and not set
        // to empty text.
        for (auto& [name, old] : FSaved) {
            if (old)
                setenv(name.c_str(), old->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    // Passing std::nullopt removes the variable.
    void Set(const std::string& name, const std::optional<std::string>& value)
    {
        // Only the first Set of a name saves the old value. Tests set XDG_CONFIG_HOME again after
        // SetUp; saving at that point would record the temporary folder as the old value and leave
        // it behind.
        if (!FSaved.count(name)) {
            const char* old = std::getenv(name.c_str());
            // The text is copied at once, because the pointer from getenv may become invalid when
            // setenv runs below.
            FSaved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> FSaved;
};

class PathMacros : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* d : {"home", "config", "data", "tmp", "shared"})
            fs::create_directory(Tmp.Path() / d);
        Env.Set("HOME", Dir("home"));
        Env.Set("XDG_CONFIG_HOME", Dir("config"));
        Env.Set("XDG_DATA_HOME", Dir("data"));
        // The relative entry comes first on purpose: it has to be skipped, which makes the shared
        // folder the first one that counts.
        Env.Set("XDG_DATA_DIRS", "relative/ignored:" + Dir("shared") + ":/usr/share");
        Env.Set("TMPDIR", Dir("tmp"));
        Env.Set("KOV_TEST_VAR", "/env/dir");
        // Removed in case the caller's environment has it, since the tests need a name that is
        // unknown.
        Env.Set("NOSUCHVAR", std::nullopt);
    }
    std::string Dir(const char* name) const { return (Tmp.Path() / name).string(); }
    UnicodeString Dir16(const char* name) const { return (Tmp.Path() / name).u16string(); }

    // Members are destroyed in reverse order, so Env restores the variables while Tmp still
    // exists.
    test::TTempFolder Tmp;
    TEnvironment Env;
};

TEST_F(PathMacros, ExpandPathGivesAbsolutePathsInTheUsersFolders)
{
    // The separator at the end has to go first, or the last part would be empty and the result
    // would be the same folder. From /x/bin/ this gives /x/bin and then /x/.
    const UnicodeString up = ExtractFilePath(ExcludeTrailingBackslash(AppPath), true);
    struct Case {
        UnicodeString Path;
        UnicodeString Expanded;
        const char* Why;
    };
    // AppPath ends with a separator, so names are appended directly. A macro that stays unresolved
    // is an ordinary relative name, which is why it ends up under the program's folder.
    const Case kCases[] = {
        {u"%APPPATH%/data/x.ini", AppPath + u"data/x.ini", "one separator after the folder"},
        {u"%apppath%\\data\\x.ini", AppPath + u"data/x.ini", "any case, stored separators"},
        {u"%APPDATA%\\Harbel\\Settings.ini", Dir16("config") + u"/Harbel/Settings.ini",
         "application data is XDG_CONFIG_HOME"},
        {u"%LOCALAPPDATA%\\Harbel\\Effects", Dir16("data") + u"/Harbel/Effects",
         "local application data is XDG_DATA_HOME"},
        {u"%TEMP%/x", Dir16("tmp") + u"/x", "the temporary folder is TMPDIR"},
        {u"%PROGRAMDATA%", Dir16("shared"), "the first absolute folder of XDG_DATA_DIRS"},
        {u"%EXENAME%", ExeName, "the program's file"},
        {u"..\\Common\\lcms2.dll", up + u"Common/lcms2.dll", "up from the program's folder"},
        {u"\\x.txt", AppPath + u"x.txt", "a lone backslash is the stored drive-relative form"},
        {u"/abs/x", u"/abs/x", "the root here"},
        {u"C:\\x\\y", u"C:/x/y", "a foreign drive stays rooted"},
        {u"%NOSUCHVAR%\\a", AppPath + u"%NOSUCHVAR%/a", "an unknown macro stays as written"},
        {u"%KOV_TEST_VAR%/a", u"/env/dir/a", "an environment variable"},
        {u"%kov_test_var%/a", u"/env/dir/a", "found without case when not found exactly"},
        {u"", ExcludeTrailingBackslash(AppPath), "nothing: the program's folder"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(ExpandPath(c.Path), c.Expanded);
    }
}

TEST_F(PathMacros, ResolvingOneMacro)
{
    EXPECT_EQ(ResolveMacro(u"TARGETOS", false), u"Linux64");
    EXPECT_EQ(ResolveMacro(u"%AppName%", false), u"kov_tests_base");
    // The second argument asks for a separator at the end; with false there is none, even for
    // APPPATH.
    EXPECT_EQ(ResolveMacro(u"%APPDATA%", true), Dir16("config") + u"/");
    EXPECT_EQ(ResolveMacro(u"%APPPATH%", false), ExcludeTrailingBackslash(AppPath));
    EXPECT_EQ(ResolveMacro(u"%", false), u"");
    // The variable is set in SetUp, so the empty result comes from the missing % and not from an
    // unknown name.
    EXPECT_EQ(ResolveMacro(u"%KOV_TEST_VAR", false), u"") << "a % at one end only";

    // The path is changed in place and the result tells whether anything was replaced. With true a
    // macro counts only at the very start, so the second %TEMP% stays, and a single letter in
    // front is enough to prevent any change.
    UnicodeString path = u"%TEMP%%TEMP%";
    EXPECT_TRUE(ExpandMacros(path, true));
    EXPECT_EQ(path, Dir16("tmp") + u"%TEMP%") << "only the macro at the start";
    path = u"x%TEMP%";
    EXPECT_FALSE(ExpandMacros(path, true));
}

TEST_F(PathMacros, RegisteredMacrosAreStoredExpandedAndNeverExpandedTwice)
{
    EXPECT_FALSE(RegisterPathMacro(u"KOVMISSING", u"%TEMP%/missing", true))
        << "a folder that does not exist is not registered";
    EXPECT_EQ(ResolveMacro(u"KOVMISSING", false), u"");
    // The separator at the end is dropped on storing, and the name is accepted with or without its
    // % signs.
    EXPECT_TRUE(RegisterPathMacro(u"%KovStore%", u"%TEMP%\\", true));
    EXPECT_EQ(ResolveMacro(u"%KOVSTORE%", false), Dir16("tmp")) << "stored expanded";
    // With false the value need not be an existing folder. Its %TEMP% stays literal text even
    // after insertion, so a macro whose value names other macros cannot set off further expansion.
    EXPECT_TRUE(RegisterPathMacro(u"KOVPCT", u"a%TEMP%b", false));
    EXPECT_EQ(ExpandPath(u"/x/%KOVPCT%"), u"/x/a%TEMP%b") << "an inserted value is not scanned";
    EXPECT_TRUE(RegisterPathMacro(u"kovpct", u"other", false));
    EXPECT_EQ(ResolveMacro(u"KOVPCT", false), u"other") << "the same name is replaced";
}

TEST_F(PathMacros, FoldersFallBackAsTheXdgRulesSay)
{
    // These calls replace values from SetUp, but TEnvironment still holds the ones from before the
    // test.
    Env.Set("XDG_CONFIG_HOME", "relative/config");
    Env.Set("XDG_DATA_HOME", std::nullopt);
    Env.Set("XDG_DATA_DIRS", std::nullopt);
    // The number picks the folder: 2 is the user's configuration, 1 the user's local data, 0 the
    // data shared by all users.
    EXPECT_EQ(GetAppDataFolder(2, false), Dir16("home") + u"/.config")
        << "a relative value is ignored";
    EXPECT_EQ(GetAppDataFolder(1, true), Dir16("home") + u"/.local/share/");
    // Without XDG_DATA_DIRS the standard list applies, and its first entry is taken.
    EXPECT_EQ(GetAppDataFolder(0, false), u"/usr/local/share");
    // TMPDIR counts only if its folder exists; otherwise /tmp is used.
    Env.Set("TMPDIR", Dir("no-such-folder"));
    EXPECT_EQ(GetTempFolder(true), u"/tmp/");
    Env.Set("SYSTEMROOT", std::nullopt);
    EXPECT_EQ(GetWindowsFolder(false), u"/usr/share");
}

TEST_F(PathMacros, MediaFoldersComeFromUserDirsThenTheDesktopThenLocalData)
{
    Env.Set("XDG_CONFIG_HOME", Dir("config"));
    // The line ends are mixed: the \r after the pictures entry must not become part of the path.
    // $HOME is replaced by the value of that variable.
    std::ofstream(Tmp.Path() / "config/user-dirs.dirs")
        << "# written by xdg-user-dirs-update\n"
        << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\r\n"
        << "XDG_MUSIC_DIR=\"$HOME/\"\n"
        << "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n";
    // Bilder is never created, so an entry in this file is taken without looking for the folder.
    EXPECT_EQ(GetMediaFolder(1, false), Dir16("home") + u"/Bilder");
    EXPECT_EQ(GetSpecialFolder(CSIDL_PERSONAL), u"/srv/docs");
    EXPECT_EQ(GetDocumentsFolder(true, true), u"/srv/docs/");
    // There is no Desktop folder yet, so the search goes on to the local data folder.
    EXPECT_EQ(GetMediaFolder(2, false), Dir16("data")) << "the home folder means not set";
    // The order matters: Desktop is made before Videos, since an existing Videos folder would hide
    // the fallback to the desktop. The same call then gives a new answer, so the folders are
    // looked up each time.
    fs::create_directory(Tmp.Path() / "home/Desktop");
    EXPECT_EQ(GetMediaFolder(3, false), Dir16("home") + u"/Desktop")
        << "no videos folder: the desktop";
    fs::create_directory(Tmp.Path() / "home/Videos");
    EXPECT_EQ(GetMediaFolder(3, false), Dir16("home") + u"/Videos") << "the usual folder";
    // This constant is not treated like CSIDL_PERSONAL above, which gives the documents folder;
    // here the result is empty.
    EXPECT_EQ(GetSpecialFolder(CSIDL_MYDOCUMENTS), u"");
    EXPECT_EQ(GetSpecialFolder(CSIDL_LOCAL_APPDATA), Dir16("data"));
}

TEST(PathHelpers, ResolveRelativeAgainstABase)
{
    struct Case {
        const char16_t* Base;
        const char16_t* Path;
        char16_t Sep;
        const char16_t* Result;
        const char* Why;
    };
    // In the second case two steps up from /p/bin reach the root and the third has no effect,
    // which leaves /x. The base may be given with or without a separator at the end.
    constexpr Case kCases[] = {
        {u"/p/bin/", u"x", u'/', u"/p/bin/x", "joined with one separator"},
        {u"/p/bin", u"../../../x", u'/', u"/x", "never above the root"},
        {u"/p/bin/", u"", u'/', u"/p/bin", "nothing left: the base without separator"},
        {u"/p/bin", u"./x", u'/', u"/p/bin/./x", "a leading ./ is kept"},
        {u"C:\\p\\bin", u"..\\c\\d", u'\\', u"C:\\p\\c\\d", "written with the given separator"},
        {u"/p", u"\\\\srv\\share\\x", u'/', u"//srv/share/x", "a share stays rooted"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(ResolveRelative(c.Base, c.Path, c.Sep), c.Result);
    }
    // With false the base is the current directory, while MakeAbsolute uses the program's folder.
    EXPECT_EQ(MakeAbsoluteTo(u"x", false, u'/'), GetCurrentDir(true) + u"x");
    EXPECT_EQ(MakeAbsolute(u"x"), AppPath + u"x");
}

TEST(PathHelpers, RootsSeparatorsAndFileNameCharacters)
{
    // The trace takes two characters, which stays inside even the shortest text: / and its closing
    // zero.
    for (const char16_t* root : {u"/", u"C:", u"c:\\", u"\\\\srv\\share", u"\\\\srv\\share\\"})
        EXPECT_TRUE(IsRootPath(root)) << std::string(root, root + 2);
    for (const char16_t* notRoot : {u"", u"/a", u"C:\\a", u"a"})
        EXPECT_FALSE(IsRootPath(notRoot));
    EXPECT_EQ(PathSeparatorOf(u"a\\b"), u'\\');
    // The first separator in the text decides.
    EXPECT_EQ(PathSeparatorOf(u"/a\\b"), u'/');
    UnicodeString p;
    // Empty text stays empty; adding a separator would turn it into the root.
    SetTrailingBackslash(p, true);
    EXPECT_EQ(p, u"");
    p = u"/a\\";
    SetTrailingBackslash(p, false);
    EXPECT_EQ(p, u"/a");

    UnicodeString name = u"\ta:b\u00E9\u4E2D?";
    // Three characters are replaced: the tab by a blank, the colon and the question mark by the
    // given character. Letters outside ASCII are kept.
    EXPECT_EQ(ReplaceInvalidFileNameChars(name, u'_'), 3);
    EXPECT_EQ(name, u" a_b\u00E9\u4E2D_");
    // The replacement must itself be valid in a file name.
    EXPECT_THROW(ReplaceInvalidFileNameChars(name, u'/'), EAssertionFailed);
}

TEST(PathHelpers, EnvironmentStrings)
{
    TEnvironment env;
    env.Set("KOV_A", "alpha");
    env.Set("KOV_EMPTY", "");
    env.Set("KOV_MISSING", std::nullopt);
    EXPECT_EQ(ExpandEnvVar(u"KOV_A"), u"alpha");
    EXPECT_EQ(ExpandEnvVar(u"%KOV_A%"), u"alpha");
    EXPECT_EQ(ExpandEnvVar(u"KOV_A%"), u"");
    EXPECT_EQ(ExpandEnvVar(u"KOV_EMPTY"), u"") << "set but empty counts as not set";
    // The % after 100 has no partner and stays. An unknown name keeps both of its % signs, and two
    // macros in a row are each replaced.
    EXPECT_EQ(ExpandEnvironmentString(u"[%KOV_A%|%KOV_MISSING%|%KOV_A%%KOV_A%|100%]"),
              u"[alpha|%KOV_MISSING%|alphaalpha|100%]");
    // The first two % signs enclose just a blank, which is no variable. That text is kept, and the
    // second % is tried again as the start of %KOV_A%.
    EXPECT_EQ(ExpandEnvironmentString(u"50% %KOV_A%"), u"50% alpha")
        << "a closing % may open the next name";
}

}  // namespace
}  // namespace kov
