// The file dialogs' text and folder rules: filter texts, patterns without case, listings (order,
// hidden names, links, names that are not UTF-8), typed paths, and the user's XDG folders with
// links standing in for shortcuts.
#include "KovTest.h"
#include "OsText.h"
#include "qxFileDialogUtils.h"
#include "winShellFolders.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace kov {
namespace {

namespace fs = std::filesystem;

// Sets environment variables for the scope, restoring them at its end.
class TEnvScope {
public:
    // Saves the old value before each change. The optional keeps a variable that was not set apart
    // from one set to an empty text, so the end of the scope can remove it again.
    void Set(const char* name, std::optional<std::string> value)
    {
        const char* old = std::getenv(name);
        FSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    // Goes backwards so that a variable set twice gets its first value back. With HOME going from
    // a to b to c, the saved values are a and b; b is restored first and a last.
    ~TEnvScope()
    {
        for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it)
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

UnicodeString PathText(const fs::path& p)
{
    return FromOsText(p.string());
}

void Touch(const fs::path& p)
{
    std::ofstream(p) << "x";
}

TEST(FileDialogFilter, PairsAndPatternsAreSplitAndTrimmed)
{
    // Blanks around a pattern are trimmed and the empty parts left by ;; are dropped, while the
    // case of the pattern is kept as written.
    const auto p = ParseDialogFilter(u"Pictures|*.jpg; *.PNG ;;|All files|*.*|Odd");
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].Description, u"Pictures");
    EXPECT_EQ(p[0].Patterns, (std::vector<UnicodeString>{u"*.jpg", u"*.PNG"}));
    EXPECT_EQ(p[1].Patterns, (std::vector<UnicodeString>{u"*.*"}));
    EXPECT_EQ(p[2].Description, u"Odd") << "a trailing description is a pair of its own";
    EXPECT_TRUE(p[2].Patterns.empty());
    EXPECT_TRUE(ParseDialogFilter(u"").empty());
    const UnicodeString huge(5000, u'*');
    const auto h = ParseDialogFilter(u"x|" + huge);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(int32_t(h[0].Patterns[0].size()), kMaxPatternLength) << "patterns are capped";
}

TEST(FileDialogFilter, PatternsMatchWithoutRegardToCase)
{
    struct Case {
        const char16_t* Pattern;
        const char16_t* Name;
        bool Match;
    };
    // A pattern has to cover the whole name: *a*b*c fails on xxaxbxcx because of the last x. Each
    // ? takes exactly one character, so *?*?*? needs three and ab is too short. *.* also takes
    // names without a dot, and case is ignored beyond plain ASCII letters.
    constexpr Case kCases[] = {
        {u"*.JPG", u"a.jpg", true},      {u"*.jpg", u"a.jpeg", false},
        {u"*.jpg", u"jpg", false},       {u"a?c", u"ABC", true},
        {u"a?c", u"ac", false},          {u"*", u"noext", true},
        {u"*.*", u"noext", true},        {u"*a*b*c", u"xxaxbxc", true},
        {u"*a*b*c", u"xxaxbxcx", false}, {u"*ab", u"aab", true},
        {u"a*a", u"a", false},           {u"\u00C4*.TXT", u"\u00E4x.txt", true},
        {u"*?*?*?", u"ab", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.Pattern, c.Pattern + std::char_traits<char16_t>::length(c.Pattern)) );
        EXPECT_EQ(MatchFilePattern(c.Pattern, c.Name), c.Match);
    }
    // A hostile pattern against a long name: no backtracking across the stars.
    UnicodeString pattern;
    // Each of the 200 stars could stop at a great many of the 100000 letters, and as the name has
    // no b, a matcher that tried the combinations would not finish.
    for (int i = 0; i < 200; ++i)
        pattern += u"*a";
    pattern += u"*b";
    EXPECT_FALSE(MatchFilePattern(pattern, UnicodeString(100000, u'a')));
    EXPECT_TRUE(MatchAnyPattern({}, u"x")) << "no patterns: every name";
}

TEST(FileDialogListing, FoldersFirstSortedWithoutCaseLinksFollowedBadNamesMarked)
{
    test::TTempFolder tmp;
    const fs::path d = tmp.Path();
    fs::create_directory(d / "b");
    fs::create_directory(d / "A");
    Touch(d / "c.txt");
    Touch(d / "B.jpg");
    Touch(d / ".hidden");
    // Three kinds of link: one to a folder, one to a target that does not exist, and one that
    // points to itself and can never be followed. The last two must still be listed, and must not
    // end the listing with an error.
    fs::create_directory_symlink(d / "A", d / "zlink");
    fs::create_symlink(d / "gone", d / "broken");
    fs::create_symlink(d / "loop", d / "loop");
    Touch(d / "\xff.jpg");

    std::vector<TFileEntry> e;
    UnicodeString error;
    ASSERT_TRUE(ListFolder(PathText(d), {}, e, error));
    std::vector<UnicodeString> names;
    for (const TFileEntry& x : e)
        names.push_back(x.Name);
    // Folders and files are sorted separately without regard to case, so B.jpg comes before
    // broken. The checks below use these positions: 2 is zlink, 3 B.jpg, 4 broken and 7 the name
    // that is not UTF-8.
    EXPECT_EQ(names, (std::vector<UnicodeString>{u"A", u"b", u"zlink", u"B.jpg", u"broken",
                                                 u"c.txt", u"loop", u"\uFFFD.jpg"}));
    EXPECT_TRUE(e[2].Folder) << "a link to a folder is a folder";
    EXPECT_FALSE(e[4].Folder) << "a broken link is a file that cannot be opened";
    EXPECT_TRUE(e[7].BadName);
    EXPECT_FALSE(e[3].BadName);

    TListOptions o;
    // Patterns apply to files only, and the marked name is matched by its shown text: three
    // folders and two pictures make five.
    o.Patterns = {u"*.JPG"};
    ASSERT_TRUE(ListFolder(PathText(d), o, e, error));
    EXPECT_EQ(e.size(), 5u) << "three folders, B.jpg and the bad name";
    // Clears the pattern as well. The only hidden entry is a file, so showing hidden names adds
    // nothing while only folders are listed.
    o = {};
    o.ShowHidden = true;
    o.FoldersOnly = true;
    ASSERT_TRUE(ListFolder(PathText(d), o, e, error));
    ASSERT_EQ(e.size(), 3u);
    o.FoldersOnly = false;
    ASSERT_TRUE(ListFolder(PathText(d), o, e, error));
    EXPECT_EQ(e[3].Name, u".hidden");

    EXPECT_FALSE(ListFolder(PathText(d / "missing"), {}, e, error));
    EXPECT_FALSE(error.empty());
    // The vector still held the listing from the call before, so a failed call has to empty it.
    EXPECT_TRUE(e.empty());
}

TEST(FileDialogPaths, TypedPathsResolveAgainstTheFolder)
{
    TEnvScope env;
    // Fixes what ~ stands for. None of the paths in the table is created here, so the results have
    // to come from the text alone.
    env.Set("HOME", "/home/u");
    struct Case {
        const char16_t* Typed;
        const char16_t* Path;  // nil: refused
    };
    // From /f/g, ../../../x goes up twice to the root and stays there for the third step, giving
    // /x. Outer blanks are dropped and a backslash counts as a slash, so the sub\q case ends in
    // sub/q. Blanks alone and another user's home are refused.
    constexpr Case kCases[] = {
        {u"a.txt", u"/f/g/a.txt"},    {u"../x", u"/f/x"},          {u"../../../x", u"/x"},
        {u"/abs/./y", u"/abs/y"},     {u"~", u"/home/u"},          {u"~/p", u"/home/u/p"},
        {u" sub\\q ", u"/f/g/sub/q"}, {u"~other/p", nullptr},      {u"  ", nullptr},
        {u"..", u"/f"},
    };
    for (const Case& c : kCases) {
        UnicodeString path, error;
        SCOPED_TRACE(std::string(c.Typed, c.Typed + std::char_traits<char16_t>::length(c.Typed)));
        EXPECT_EQ(ResolveTypedPath(u"/f/g", c.Typed, path, error), c.Path != nullptr);
        if (c.Path)
            EXPECT_EQ(path, c.Path);
        else
            EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(SplitTypedNames(u"\"a b\" \"c\""), (std::vector<UnicodeString>{u"a b", u"c"}));
    // Without quotes the text is one name, and only its outer blanks are removed.
    EXPECT_EQ(SplitTypedNames(u" plain name "), (std::vector<UnicodeString>{u"plain name"}));
    // The extension may be given with or without its dot and is added only where the name has
    // none. The dot in the folder f.d does not count as one.
    EXPECT_EQ(AddDefaultExt(u"/f/name", u"kov"), u"/f/name.kov");
    EXPECT_EQ(AddDefaultExt(u"/f/name.txt", u".kov"), u"/f/name.txt");
    EXPECT_EQ(AddDefaultExt(u"/f.d/name", u".kov"), u"/f.d/name.kov");
}

TEST(ShellFolders, XdgFoldersFromUserDirsAndLinksAsShortcuts)
{
    test::TTempFolder tmp;
    const fs::path home = tmp.Path() / "home";
    fs::create_directories(home / ".config");
    fs::create_directories(home / "Bilder");
    fs::create_directories(tmp.Path() / "elsewhere");
    Touch(tmp.Path() / "elsewhere/target.jpg");
    // The paths are written with $HOME, which has to be replaced by the HOME set below. There is
    // no entry for documents, which the later check for a missing folder relies on.
    std::ofstream(home / ".config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                                                   << "XDG_MUSIC_DIR=\"$HOME/Musik\"\n";
    TEnvScope env;
    env.Set("HOME", home.string());
    // Unset, so that the file is looked up in .config below the temporary home and not in the
    // settings of whoever runs the tests.
    env.Set("XDG_CONFIG_HOME", std::nullopt);
    Touch(home / "Bilder/b.jpg");
    Touch(home / "Bilder/a.jpg");
    fs::create_symlink(tmp.Path() / "elsewhere/target.jpg", home / "Bilder/link.jpg");
    // Seen from home/Bilder, the two steps up lead to the temporary folder, so this link reaches
    // the same picture as the one before it.
    fs::create_symlink("../../elsewhere/target.jpg", home / "Bilder/rel.jpg");
    fs::create_symlink(tmp.Path() / "gone.jpg", home / "Bilder/broken.jpg");

    UnicodeString path, name;
    ASSERT_TRUE(GetKnownFolderNames(CSIDL_MYPICTURES, path, name));
    EXPECT_EQ(path, PathText(home / "Bilder"));
    EXPECT_EQ(name, u"Bilder");
    EXPECT_FALSE(GetSpecialFolderNames(CSIDL_MYDOCUMENTS, path, name)) << "no path: no names";
    EXPECT_TRUE(path.empty());

    std::vector<std::pair<UnicodeString, UnicodeString>> items;
    // Items come sorted by name: a.jpg, b.jpg, link.jpg, rel.jpg. For a link the path is that of
    // its target while the name stays the link's own.
    ASSERT_TRUE(EnumKnownFolderItems(CSIDL_MYPICTURES,
                                     [&](const UnicodeString& p, const UnicodeString& n, bool&) {
                                         items.emplace_back(p, n);
                                     }));
    const UnicodeString target = PathText(tmp.Path() / "elsewhere/target.jpg");
    ASSERT_EQ(items.size(), 4u) << "the broken link is left out";
    EXPECT_EQ(items[0].second, u"a.jpg");
    EXPECT_EQ(items[2].first, target) << "a link reports its target";
    EXPECT_EQ(items[2].second, u"link.jpg");
    // The target is only joined to the folder, so the ../.. stays in the reported path.
    EXPECT_EQ(items[3].first, PathText(home / "Bilder") + u"/../../elsewhere/target.jpg")
        << "a relative target is taken from the link's folder";
    int32_t calls = 0;
    EnumKnownFolderItems(CSIDL_MYPICTURES,
                         [&](const UnicodeString&, const UnicodeString&, bool& stop) {
                             // Sets stop on the second call and not before, so two of the four
                             // items are visited.
                             stop = ++calls == 2;
                         });
    EXPECT_EQ(calls, 2) << "stop ends the walk";
    UnicodeString t;
    EXPECT_FALSE(ResolveShortcut(PathText(home / "Bilder/a.jpg"), t)) << "not a link";
    EXPECT_TRUE(t.empty());
}

}  // namespace
}  // namespace kov
