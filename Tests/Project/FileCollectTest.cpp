// A project's files on disk: finding moved files, unique names for gathered files, the button
// themes' files, and what publishing asks of a whole project (transitions, media libraries,
// sound kinds, fonts, rotations, keyframe times).
#include "IniTestDoc.h"
#include "KovDuplicateHelper.h"
#include "KovObjectUtils.h"
#include "KovShowModel.h"
#include "KovObjectUtilsLite.h"
#include "KovSlideEffect.h"
#include "KovProjectThemes.h"
#include "OsText.h"
#include "ProgramTypes.h"
#include "ProjectTestSupport.h"
#include "qxKovUtils.h"
#include "qxUTF8.h"
#include "winFileAPI.h"
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace kov::test {
namespace {

namespace fs = std::filesystem;

// Creates missing parent folders first, since opening a file does not. Binary mode keeps the bytes
// as given, and the unnamed stream closes at the end of its statement, so the file is complete
// when the function returns.
void Put(const fs::path& p, const std::string& bytes = "x")
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// The path's own bytes are read as UTF-8, which suits a system whose file names are stored that
// way.
UnicodeString U(const fs::path& p) { return UTF8ToUnicode(p.string()); }

// Joins with single spaces and none in front. A name that contains a space cannot be told from two
// names, so expected strings must be read with that in mind.
std::string Joined(const std::vector<UnicodeString>& list)
{
    std::string s;
    for (const UnicodeString& u : list)
        s += (s.empty() ? "" : " ") + UnicodeToUTF8(u);
    return s;
}

// Restores the program's project file and folders a test changes.
struct TProgramState {
    // The members copy the program's values when the object is built, so it must be declared
    // before a test changes any of them. Declared after the temporary folder, it is destroyed
    // first, and the program no longer points into that folder when it goes.
    UnicodeString File = GetKovProgram()->CurrentProjectFile;
    UnicodeString Saved = GetKovProgram()->SavedProjectFolder;
    UnicodeString Buttons = GetKovProgram()->ButtonsFolder;
    ~TProgramState()
    {
        GetKovProgram()->CurrentProjectFile = File;
        GetKovProgram()->SavedProjectFolder = Saved;
        GetKovProgram()->ButtonsFolder = Buttons;
        // The last folder is emptied, not put back to an earlier value: tests start from the state
        // in which no such folder is known.
        ObjectFilesLastFolder.clear();
    }
};

TIniList* Block(TIniFile* doc, const UnicodeString& path)
{
    // A colon is added, so "Slide1:Container" is looked up as "Slide1:Container:". A path that
    // leads nowhere, or to something that is not a list, gives null; the type check has to come
    // before the cast.
    TIniItem* item = doc->ResolvePath(path + u":", u':', false);
    return item && item->Is<TIniList>() ? static_cast<TIniList*>(item) : nullptr;
}

// ---- Moved files ----

TEST(MovedFiles, AMovedProjectFindsItsPicturesBesideItAndBelowTheOldFolder)
{
    TTempFolder tmp;
    TProgramState keep;
    // The project was saved in A and now lies in B. A is not created on disk, so names pointing
    // there can be met only by a file found elsewhere.
    const fs::path a = tmp.Path() / "A", b = tmp.Path() / "B";
    Put(b / "beside.jpg");
    Put(b / "img/p.jpg");
    // The copy lies beside the project file and not in img, while the case below asks for
    // A/img/q.png. It is found by the bare file name plus the suffix.
    Put(b / "q.png_kovconv_.qxgfx");
    Put(tmp.Path() / "elsewhere/other.jpg");
    Put(tmp.Path() / "lastfolder/fx.png");
    fs::create_directories(b / "img/folder.jpg");  // a folder is no file
    const UnicodeString project = U(b / "Show.kov");
    // Re-basing needs this folder: the part of a stored name after A is put behind the project's
    // folder, so A/img/p.jpg becomes B/img/p.jpg.
    GetKovProgram()->SavedProjectFolder = U(a);
    struct TCase {
        UnicodeString Name, Want;
        bool Force;
        const char* Why;
    } cases[] = {
        {u"/gone/beach/beside.jpg", U(b / "beside.jpg"), false, "beside the project file"},
        {U(a / "img/p.jpg"), U(b / "img/p.jpg"), false, "re-based from the saved folder"},
        {U(a) + u"\\img\\p.jpg", U(b / "img/p.jpg"), false, "stored with backslashes"},
        {U(a / "img/q.png"), U(b / "q.png_kovconv_.qxgfx"), false, "the converted copy"},
        {U(a / "img/folder.jpg"), U(a / "img/folder.jpg"), false, "a folder of that name"},
        {u"/nowhere/fx.png", u"/nowhere/fx.png", false, "no last folder"},
        {U(tmp.Path() / "elsewhere/other.jpg"), U(tmp.Path() / "elsewhere/other.jpg"), true,
         "forced, without a copy in the project"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        // A name that cannot be resolved comes back unchanged, so the failing cases expect their
        // own input. That also holds for a forced search: other.jpg exists outside the project,
        // has no copy in it and keeps its path.
        EXPECT_EQ(ResolveMovedFile(c.Name, project, c.Force), c.Want);
    }
    // The same name failed in the table while this folder was empty. Now its file name is looked
    // up there and found, so the answer depends on this setting alone.
    ObjectFilesLastFolder = U(tmp.Path() / "lastfolder");
    EXPECT_EQ(ResolveMovedFile(u"/nowhere/fx.png", project, false),
              U(tmp.Path() / "lastfolder/fx.png"));
}

TEST(MovedFiles, RelocationRewritesMovedNamesButNotCaseOnlyDifferences)
{
    TTempFolder tmp;
    TProgramState keep;
    const fs::path b = tmp.Path() / "B";
    // B/Beach.jpg is the moved picture, as its stored folder /old does not hold it. Kept.jpg
    // exists at its stored place, and a copy is added to the project later for the forced run.
    Put(b / "Beach.jpg");
    Put(b / "pic.jpg");
    Put(tmp.Path() / "other/Kept.jpg");
    // Stored in other letter case than the folder has: the file API finds it, nothing moves.
    const std::string lower = (tmp.Path() / "b/pic.jpg").string();
    TRef<TIniFile> doc = IniDocFromText(
        "[Slide1]\nobject Container:Root\n"
        "object Beach:Image\nImageName=/old/Beach.jpg\nend\n"
        "object Lower:Image\nImageName=" + lower + "\nend\n"
        "object Kept:Image\nImageName=" + (tmp.Path() / "other/Kept.jpg").string() + "\nend\n"
        "object M:Image\nImageName=%store%/m.jpg\nend\nend\n");
    auto scanner = New<TObjectFilesScanner>(nullptr, nullptr, U(b / "Show.kov"));
    TIniList* root = Block(doc.Get(), u"Slide1:Container");
    // Relocation writes the names found straight into the blocks under the root, so the checks
    // read the document again and not a returned list.
    scanner->RelocateFiles(root, false);
    EXPECT_EQ(TIniList::ReadString(Block(doc.Get(), u"Slide1:Container:Beach"), u"ImageName", u""),
              U(b / "Beach.jpg"));
    EXPECT_EQ(TIniList::ReadString(Block(doc.Get(), u"Slide1:Container:Lower"), u"ImageName", u""),
              UTF8ToUnicode(lower));
    // A name that begins with a macro is not a path to search for and must come through untouched.
    EXPECT_EQ(TIniList::ReadString(Block(doc.Get(), u"Slide1:Container:M"), u"ImageName", u""),
              u"%store%/m.jpg");

    // Forced: the project's own copy wins over a file that exists elsewhere, when there is one.
    Put(b / "Kept.jpg");
    auto forced = New<TObjectFilesScanner>(nullptr, nullptr, U(b / "Show.kov"));
    // Forcing turns the preference round: Kept.jpg still exists in the other folder, but the copy
    // in B is now taken.
    forced->RelocateFiles(root, true);
    EXPECT_EQ(TIniList::ReadString(Block(doc.Get(), u"Slide1:Container:Kept"), u"ImageName", u""),
              U(b / "Kept.jpg"));
    EXPECT_EQ(TIniList::ReadString(Block(doc.Get(), u"Slide1:Container:Lower"), u"ImageName", u""),
              UTF8ToUnicode(lower))
        << "a candidate differing only in letter case is not written";
}

TEST(MovedFiles, GifAtlasesAndClipsReadFromDiskAreListedByTheirFlags)
{
    // Three objects tell the flags apart: a GIF with animation on, one with it off, and a video
    // marked to be read from disk.
    TRef<TIniFile> doc = IniDocFromText(
        "[Slide1]\nobject Container:Root\n"
        "object A:Image\nImageName=/p/a.GIF\nAnimEnable=1\nend\n"
        "object S:Image\nImageName=/p/still.gif\nAnimEnable=0\nend\n"
        "object V:Video\nFileName=/p/v.mp4\nLoadFromDisk=1\nend\nend\n");
    TIniList* root = Block(doc.Get(), u"Slide1:Container");
    auto plain = New<TObjectFilesScanner>(nullptr, nullptr, u"");
    // With both flags off, names are listed as they are stored, capitals included, and the video
    // is among them.
    EXPECT_EQ(Joined(plain->GetFiles(root)), "/p/a.GIF /p/still.gif /p/v.mp4");
    auto build = New<TObjectFilesScanner>(nullptr, nullptr, u"");
    build->GifAtlas = true;
    build->UseLoadFromDisk = true;
    // The animated GIF is listed in lower case with the atlas suffix, the still one stays a plain
    // file, and the video drops out because it has LoadFromDisk=1.
    EXPECT_EQ(Joined(build->GetFiles(root)), "/p/a.gif|framesatlas /p/still.gif");
    // Read from disk at play time: neither mapped nor relocated either.
    TRef<TIniFile> map = IniDocFromText("[Files]\n/p/v.mp4=v.mp4\n");
    auto mapper = New<TObjectFilesScanner>(nullptr, TIniFile::FindSection(map.Get(), u"Files"), u"");
    mapper->UseLoadFromDisk = true;
    // Called for its side effect: given a "Files" section, GetFiles also writes the mapped names
    // into the objects. The returned list is not needed.
    mapper->GetFiles(root);
    EXPECT_EQ(TIniList::ReadString(Block(doc.Get(), u"Slide1:Container:V"), u"FileName", u""),
              u"/p/v.mp4");
    // Same scanner, same document, only the flag differs. Now the entry applies and /p/v.mp4
    // becomes v.mp4 in the object.
    mapper->UseLoadFromDisk = false;
    mapper->GetFiles(root);
    EXPECT_EQ(TIniList::ReadString(Block(doc.Get(), u"Slide1:Container:V"), u"FileName", u""),
              u"v.mp4");
}

// ---- Unique names for gathered files ----

TEST(DuplicateNames, LaterFilesOfOneNameGetNumberedNames)
{
    // Three files are called x.jpg. The first keeps its name and the others are numbered from 3,
    // the count of files sharing it; x_3.jpg is taken by the last file, so they become x_4.jpg and
    // x_5.jpg.
    auto helper = New<TKovDuplicateHelper>();
    const std::vector<UnicodeString> files = {u"/a/x.jpg", u"/b/x.jpg", u"/c/x.jpg", u"/d/y.jpg",
                                              u"/e/x_3.jpg"};
    // The result is the number of files renamed, not the number of names that clash: two of the
    // three x.jpg files.
    EXPECT_EQ(helper->ResolveDuplicateNames(files), 2);
    TIniSection* map = TIniFile::FindSection(helper->Result(), u"Files");
    ASSERT_TRUE(map);
    EXPECT_FALSE(TIniList::FindKey(map, u"/a/x.jpg")) << "the first keeps its name";
    EXPECT_EQ(KeyOf(map, u"/b/x.jpg"), u"x_4.jpg") << "x_3.jpg is among the files";
    EXPECT_EQ(KeyOf(map, u"/c/x.jpg"), u"x_5.jpg");
    EXPECT_FALSE(TIniList::FindKey(map, u"/d/y.jpg"));

    auto plain = New<TKovDuplicateHelper>();
    // Without an x_3.jpg in the list the numbers 3 and 4 are free. The second path shows that a
    // backslash also ends a folder, or its name would not be x.jpg.
    EXPECT_EQ(plain->ResolveDuplicateNames({u"/a/x.jpg", u"C:\\b\\x.jpg", u"/c/x.jpg"}), 2);
    TIniSection* m2 = TIniFile::FindSection(plain->Result(), u"Files");
    EXPECT_EQ(KeyOf(m2, u"C:\\b\\x.jpg"), u"x_3.jpg");
    EXPECT_EQ(KeyOf(m2, u"/c/x.jpg"), u"x_4.jpg");

    // Paths that name no file are no clash: none is renamed, none gets an entry.
    auto none = New<TKovDuplicateHelper>();
    // Three of these paths have nothing after the last slash. Taken as names they would be three
    // equal empty ones and would be numbered.
    EXPECT_EQ(none->ResolveDuplicateNames({u"/", u"", u"/a/", u"/b/x.jpg"}), 0);
    TIniSection* m3 = TIniFile::FindSection(none->Result(), u"Files");
    // The "Files" section exists even when nothing was renamed, so callers can read it without
    // treating that case apart.
    ASSERT_TRUE(m3);
    EXPECT_FALSE(TIniList::FindKey(m3, u"/"));
    EXPECT_FALSE(TIniList::FindKey(m3, u"/a/"));
}

TEST(DuplicateNames, NamesDifferingOnlyInCaseGetDistinctNamesAndExactEntries)
{
    TTempFolder tmp;
    // Needs a file system that tells letter case apart; otherwise the second write would replace
    // the first file and there would be one file, not two.
    Put(tmp.Path() / "X.jpg", "upper");
    Put(tmp.Path() / "x.jpg", "lower");
    const UnicodeString upper = U(tmp.Path() / "X.jpg"), lower = U(tmp.Path() / "x.jpg");
    // Two files: both stay, while two spellings of one file are one.
    EXPECT_EQ(TKovDuplicateHelper::UniqueList({upper, lower, upper, lower + u"|framesatlas"}),
              (std::vector<UnicodeString>{upper, lower, lower + u"|framesatlas"}));
    Put(tmp.Path() / "only.jpg");
    // Only only.jpg is on disk, so the capital spelling can mean just that file and is dropped.
    // The two /gone names lead to no file, nothing shows that they are one, and both stay.
    EXPECT_EQ(TKovDuplicateHelper::UniqueList(
                  {U(tmp.Path() / "only.jpg"), U(tmp.Path() / "ONLY.JPG"), u"/gone/A.jpg",
                   u"/gone/a.jpg"}),
              (std::vector<UnicodeString>{U(tmp.Path() / "only.jpg"), u"/gone/A.jpg",
                                          u"/gone/a.jpg"}));

    auto helper = New<TKovDuplicateHelper>();
    // Names that differ only in case clash, since gathered files may land where case does not
    // count. One of the two is renamed, with number 2 for two files of that name.
    EXPECT_EQ(helper->ResolveDuplicateNames({upper, lower}), 1);
    TIniSection* map = TIniFile::FindSection(helper->Result(), u"Files");
    // The mapping reads exact keys first, so each file reaches its own entry.
    TFilesMapping mapping(map);
    ASSERT_TRUE(mapping.Find(lower));
    EXPECT_EQ(TIniItem::GetValue(mapping.Find(lower)), u"x_2.jpg");
    ASSERT_TRUE(mapping.Find(upper));
    // X.jpg has an entry of its own although its name stays. Without it a search that ignores case
    // would fall through to x.jpg's entry and give x_2.jpg.
    EXPECT_EQ(TIniItem::GetValue(mapping.Find(upper)), u"X.jpg");
    // A file without an entry reads as an empty string, so GetValue has to accept what Find
    // returns on a miss.
    EXPECT_EQ(TIniItem::GetValue(mapping.Find(u"/elsewhere/none.jpg")), u"");
}

// ---- Button themes ----

TEST(ButtonThemes, MissingAndRefusedThemesFallBackToAquaOnce)
{
    // Buttons holds two real themes, a subfolder inside one of them, and a link to a folder
    // outside. The subfolder must not appear among the theme's files.
    TTempFolder tmp;
    TProgramState keep;
    const fs::path buttons = tmp.Path() / "Buttons";
    Put(buttons / "aqua/a1.png");
    Put(buttons / "aqua/a2.png");
    Put(buttons / "glass/g.png");
    Put(buttons / "glass/btn.ini");
    fs::create_directories(buttons / "glass/sub");
    Put(tmp.Path() / "secret/s.txt");
    fs::create_directory_symlink(tmp.Path() / "secret", buttons / "linked");
    GetKovProgram()->ButtonsFolder = U(buttons) + u"/";

    std::vector<UnicodeString> names;
    ListThemeNames(names);
    // The order in which a folder is listed is not fixed, so both this list and the file lists
    // below are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Joined(names), "aqua glass") << "a linked folder is no theme";

    const std::string b = buttons.string();
    struct TCase {
        const char* Themes;  // Theme values on slides 1 and 2 and the help dialog
        std::string Want;
        const char* Why;
    } cases[] = {
        {"glass|glass|", b + "/glass/btn.ini " + b + "/glass/g.png", "used twice, listed once"},
        {"nothere|gone|", b + "/aqua/a1.png " + b + "/aqua/a2.png", "missing: aqua once"},
        {"aqua|nothere|", b + "/aqua/a1.png " + b + "/aqua/a2.png", "aqua used and missing"},
        {"../secret|glass|", b + "/aqua/a1.png " + b + "/aqua/a2.png " + b + "/glass/btn.ini " +
                                 b + "/glass/g.png",
         "a name leaving the folder is refused"},
        {"linked|/etc||", b + "/aqua/a1.png " + b + "/aqua/a2.png", "a link and a root refused"},
        {"||glass", b + "/glass/btn.ini " + b + "/glass/g.png", "the help dialog"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        std::string t[3];
        // Splits at the bars: "glass|glass|" gives glass, glass and an empty third value, and
        // "||glass" sets just the third. Without a bar left, substr takes the whole remainder.
        std::string rest = c.Themes;
        for (int i = 0; i < 3; ++i) {
            const size_t bar = rest.find('|');
            t[i] = rest.substr(0, bar);
            rest = bar == std::string::npos ? "" : rest.substr(bar + 1);
        }
        // An empty theme gives no block at all. The keyframe's theme "nothere" must be ignored; if
        // it counted, the rows that use glass alone would list aqua's files as well.
        auto block = [](const std::string& theme) {
            return theme.empty() ? std::string()
                                 : "object Container:Root\nobject B:Button\nTheme=" + theme +
                                       "\nobject K:KeyPoint\nTheme=nothere\nend\nend\nend\n";
        };
        TRef<TIniFile> doc = IniDocFromText("[Main]\n[Times]\nopt_slidescount=2\n[Slide1]\n" +
                                            block(t[0]) + "[Slide2]\n" + block(t[1]) +
                                            "[dialog_help]\n" + block(t[2]));
        std::vector<UnicodeString> files;
        // The 2 covers the two slides. The help dialog has a section of its own outside that count
        // and is read as well.
        CollectThemeFiles(files, doc.Get(), 2);
        std::sort(files.begin(), files.end());
        EXPECT_EQ(Joined(files), c.Want);
    }
}

// A file API that cannot list one folder, as an unreadable folder answers (root reads all).
class TUnlistableFolderApi : public TFileAPI {
public:
    // Compared as a plain prefix, so it stops the folder itself, the search patterns below it and
    // also a sibling whose name begins the same way.
    UnicodeString Folder;
    // A null handle with errno set to EACCES is how a folder without read permission answers.
    // Paths outside the folder go to the real file API.
    TFindHandle FindFirstFile(const UnicodeString& path, TFindData& data) override
    {
        if (path.starts_with(Folder)) {
            errno = EACCES;
            return nullptr;
        }
        return TFileAPI::FindFirstFile(path, data);
    }
};

TEST(ButtonThemes, AnUnreadableThemeFolderAddsNothing)
{
    TTempFolder tmp;
    TProgramState keep;
    const fs::path buttons = tmp.Path() / "Buttons";
    Put(buttons / "locked/l.png");
    Put(buttons / "open/o.png");
    GetKovProgram()->ButtonsFolder = U(buttons) + u"/";
    TUnlistableFolderApi api;
    api.Folder = U(buttons / "locked");
    // FileAPI is shared by the whole program and api lives on this stack frame, so the old pointer
    // has to be back before the test ends. No ASSERT stands between the two assignments, as it
    // would leave the function early.
    TFileAPI* saved = FileAPI;
    FileAPI = &api;
    TRef<TIniFile> doc = IniDocFromText(
        "[Slide1]\nobject Container:Root\nobject B:Button\nTheme=locked\nend\n"
        "object C:Button\nTheme=open\nend\nend\n");
    std::vector<UnicodeString> files;
    CollectThemeFiles(files, doc.Get(), 1);
    FileAPI = saved;
    // The locked folder really holds l.png, so its absence here shows that the refusal was met,
    // and that the second theme was still read after it.
    EXPECT_EQ(Joined(files), buttons.string() + "/open/o.png");
}

// ---- Publishing queries ----

TEST(PublishQueries, MediaLibrariesFollowVideosSoundtrackLogoAndTransitions)
{
    // Plain is the answer without looking at pictures, WithPictures the one with it. The
    // soundtrack case has no slides, and its MP4 extension in capitals must still be known as
    // video. In the last case the way leads from the slide's ref to Fx, from its slide_1 to {V1}
    // and so to the section effect_{V1}.
    struct TCase {
        std::string Text;
        bool Plain, WithPictures;
        const char* Why;
    } cases[] = {
        {"[Main]\n[Times]\nopt_slidescount=1\n[Slide1]\nobject C:Root\nobject I:Image\n"
         "ImageName=a.jpg\nend\nend\n",
         false, false, "pictures only"},
        {"[Main]\nobject Music:Music\nobject T:TMusicTrack\nobject I:TMusicItem\n"
         "FileName=/m/song.MP4\nend\nend\nend\n[Times]\nopt_slidescount=0\n",
         true, true, "a video soundtrack item"},
        {"[Main]\nopt_logo=1\nopt_logo_fn=/l/logo.heic\n[Times]\n", false, true,
         "a HEIC logo counts only when pictures are checked"},
        {"[Main]\n[Times]\nopt_slidescount=2000000000\n[Slide1]\nobject C:Root\n"
         "object V:Video\nFileName=v.mp4\nend\nend\n",
         true, true, "a video on a slide, a hostile count"},
        {"[Main]\nobject TheEffect:AnEffect\ntime=2000\nobject Fx:custom\nchecked=1\n"
         "slide_1={V1}\nend\nend\n[Times]\nopt_slidescount=1\n[Slide1]\nobject TheEffect:AnEffect\n"
         "ref=Fx\nend\n[effect_{V1}]\nobject Root:Root\nobject V:Video\nFileName=fx.mp4\nend\n"
         "end\n",
         true, true, "a variant section with a video"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TIniFile> doc = IniDocFromText(c.Text);
        const TRef<TShowModel> show = ShowModelOf(doc.Get());
        // The case with a count of 2000000000 has one slide section. The call has to come back at
        // once, so the stated count cannot be what drives the work.
        EXPECT_EQ(NeedsMediaLibraries(show.Get(), false), c.Plain);
        EXPECT_EQ(NeedsMediaLibraries(show.Get(), true), c.WithPictures);
    }
}

TEST(PublishQueries, TransitionFilesComeFromTheVariantsInUse)
{
    // Slide 1 refers to Used, so both its variants count. Idle is defined but not referred to,
    // which keeps {I1} and idle.png out, and the last section is named by no transition.
    TRef<TIniFile> doc = IniDocFromText(
        "[Main]\nobject TheEffect:AnEffect\ntime=2000\n"
        "object Used:custom\nslide_1={U1}\nslide_2={U2}\nend\n"
        "object Idle:custom\nslide_1={I1}\nend\nend\n"
        "[Times]\nopt_slidescount=2\n[Slide1]\nobject TheEffect:AnEffect\nref=Used\nend\n"
        "[Slide2]\n"
        "[effect_{U1}]\nbstyle=2\nCustomEffBg=0\nbfn=/fx/bg.jpg\nobject R:Root\n"
        "object A:Image\nImageName=/fx/A.png\nend\nobject B:Image\nImageName=/fx/a.png\nend\n"
        "end\n[effect_{U2}]\nbstyle=2\nbfn=/fx/own.jpg\nobject R:Root\n"
        "object A:Image\nImageName=/fx/A.png\nend\nend\n"
        "[effect_{I1}]\nobject R:Root\nobject A:Image\nImageName=/fx/idle.png\nend\nend\n"
        "[effect_../../etc/passwd]\n");
    EXPECT_EQ(Joined(GetTransitionVariants(doc.Get(), 2)), "{U1} {U2}");
    EXPECT_EQ(Joined(GetTransitionVariants(doc.Get(), 0)), "")
        << "the slides looked at are those given, not the document's count";
    // Slide 2 has no transition block. Looking for one must not create it, since a query may not
    // alter the document it reads.
    EXPECT_FALSE(TIniFile::FindSection(doc.Get(), u"Slide2")->FindObject(u"TheEffect"))
        << "the query gives no slide a transition";
    // A block that names no background choice draws its own picture, as one that says 0.
    EXPECT_EQ(Joined(GetTransitionFiles(doc.Get(), 2, false)),
              "/fx/A.png /fx/a.png /fx/bg.jpg /fx/own.jpg")
        << "files differing in case are two; the same file once";
}

// A transition's background picture goes along with a published show exactly when the
// transition draws the block's own background, whatever the block says.
TEST(PublishQueries, ATransitionsPictureGoesAlongWhenItsOwnBackgroundIsDrawn)
{
    // The values cover no key, 0, other numbers, a negative one and text that is no number, as the
    // two readers of this key could easily differ on the odd ones.
    for (const char* choice : {"", "CustomEffBg=0\n", "CustomEffBg=1\n", "CustomEffBg=3\n",
                               "CustomEffBg=-1\n", "CustomEffBg=7\n", "CustomEffBg=x\n"}) {
        SCOPED_TRACE(choice);
        TRef<TIniFile> doc = IniDocFromText(
            "[Main]\nobject TheEffect:AnEffect\ntime=2000\nobject Used:custom\nslide_1={U1}\n"
            "end\nend\n[Times]\nopt_slidescount=1\n[Slide1]\nobject TheEffect:AnEffect\n"
            "ref=Used\nend\n[effect_{U1}]\nbstyle=2\nbfn=/fx/bg.jpg\n" + std::string(choice) +
            "object R:Root\nend\n");
        // The renderer reads a stand-alone copy of the variant's section.
        auto block = TRef<TIniObject>::Adopt(TIniObject::Create(nullptr, u"fx", u"EffectIni"));
        // Assign copies the section's content into a block without a parent, and Adopt makes the
        // reference its owner, so it is freed at the end of the round.
        block->Assign(TIniFile::FindSection(doc.Get(), u"effect_{U1}"));
        auto drawn = New<TRealSlideFilter>(block.Get());
        // The expected value is not written down per case but taken from the filter's own reading
        // of the block. Change how either side reads CustomEffBg and this test shows that they
        // have parted.
        EXPECT_EQ(Joined(GetTransitionFiles(doc.Get(), 1, false)),
                  drawn->CustomEffBg == 0 ? "/fx/bg.jpg" : "");
    }
}

TEST(PublishQueries, SoundtrackKindsAndItsReplacementReadBack)
{
    TRef<TIniFile> doc = IniDocFromText(
        "[Main]\nobject Music:Music\nobject T:TMusicTrack\n"
        "object I1:TMusicItem\nFileName=a.OGG\nend\nobject I2:TMusicItem\nFileName=b.webm\nend\n"
        "end\nend\n[Times]\nopt_slidescount=1\n[Slide1]\nobject C:Root\n"
        "object V:Video\nFileName=v.mp4\nend\nobject K:KeyPoint\nobject W:Video\nend\nend\nend\n"
        "[Tracks]\nobject Clip:VideoClip\nClipGUID={C}\nend\n");
    // The kinds follow the file extensions without regard to case: a.OGG sets Ogg and b.webm sets
    // Video. Kinds that do not occur must stay false.
    const TSoundtrackKinds kinds = GetSoundtrackKinds(doc.Get());
    EXPECT_TRUE(kinds.Ogg);
    EXPECT_TRUE(kinds.Video);
    EXPECT_FALSE(kinds.Wma || kinds.M4a || kinds.Flac);

    ReplaceSoundtrack(doc.Get(), u"/tmp/mix.mp3", 61000);
    // The blocks T, I1 and I2 give way to a new track with one item under fixed names, which is
    // why the path reads Track1 and Item1.
    TIniList* item = Block(doc.Get(), u"Main:Music:Track1:Item1");
    ASSERT_TRUE(item);
    EXPECT_EQ(KeyOf(item, u"FileName"), u"/tmp/mix.mp3");
    EXPECT_EQ(KeyOf(item, u"Volume"), u"100");
    EXPECT_EQ(KeyOf(Block(doc.Get(), u"Main:Music:Track1"), u"IsRepeat"), u"0");
    // The slide's video and the clip in the store are both muted, so their own sound does not play
    // on top of the new file.
    EXPECT_EQ(KeyOf(Block(doc.Get(), u"Slide1:C:V"), u"Mute"), u"1");
    EXPECT_FALSE(TIniList::FindKey(Block(doc.Get(), u"Slide1:C:K:W"), u"Mute"))
        << "keyframes skipped";
    EXPECT_EQ(KeyOf(Block(doc.Get(), u"Tracks:Clip"), u"Mute"), u"1");
    const TSoundtrackKinds after = GetSoundtrackKinds(doc.Get());
    // An mp3 is neither kind, so both flags fall back to false; either one still set would mean
    // that an old item was left behind.
    EXPECT_FALSE(after.Ogg || after.Video);
}

TEST(PublishQueries, KeyframesMoveWithTheSlideAndSnapToItsTransitions)
{
    // Each keyframe is turned into a time from the slide's start, scaled and tied to an origin
    // again. K2 is 1000 + 3000 = 4000, times 1.5 gives 6000, exactly where the new outgoing
    // transition begins, so it becomes NextEffectBegin 0.
    const int32_t oldTimes[3] = {4000, 1000, 1000};   // outgoing at 4 s, incoming ends at 1 s
    const int32_t newTimes[3] = {6000, 1500, 1500};
    TRef<TIniFile> doc = IniDocFromText(
        "[Slide1]\nobject C:Root\nobject A:Image\nDeltaTime1=3\nDeltaTime2=1e308\n"
        "object K1:KeyPoint\nTime=1000\nOrigin=SlideBegin\nend\n"
        "object K2:KeyPoint\nTime=3000\nOrigin=prevEFFECTend\nend\n"
        "object K3:KeyPoint\nTime=0\nOrigin=SlideEnd\nend\n"
        "object K4:KeyPoint\nTime=-1000\nOrigin=NextEffectBegin\nend\n"
        "object K5:KeyPoint\nTime=nan\nOrigin=Nowhere\nend\n"
        "object K6:KeyPoint\nTime=1\nend\nend\nend\n");
    ScaleSlideTimes(Block(doc.Get(), u"Slide1:C"), oldTimes, newTimes, 1.5);
    // Puts origin and time into one string, as a time means nothing without the point it is
    // counted from.
    auto at = [&](const char16_t* k) {
        TIniList* b = Block(doc.Get(), UnicodeString(u"Slide1:C:A:") + k);
        return UnicodeToUTF8(KeyOf(b, u"Origin") + u" " + KeyOf(b, u"Time"));
    };
    EXPECT_EQ(at(u"K1"), "PrevEffectEnd 0") << "1000 x 1.5 lands on the incoming end";
    EXPECT_EQ(at(u"K2"), "NextEffectBegin 0");
    EXPECT_EQ(at(u"K3"), "SlideEnd 0");
    // K4 lies 1000 before the outgoing transition at 4000, so at 3000. Scaled, that is 4500, which
    // meets no edge of a transition, and the key is stored from the slide's start.
    EXPECT_EQ(at(u"K4"), "SlideBegin 4500");
    // K5 also has an origin that does not exist; it is read as SlideBegin, the same as the missing
    // one of K6.
    EXPECT_EQ(at(u"K5"), "SlideBegin 0") << "an unreadable time";
    EXPECT_EQ(at(u"K6"), "SlideBegin 2") << "1.5 rounds to the even 2";
    TIniList* a = Block(doc.Get(), u"Slide1:C:A");
    EXPECT_EQ(KeyOf(a, u"DeltaTime1"), u"4") << "4.5 rounds to the even 4";
    EXPECT_EQ(KeyOf(a, u"DeltaTime2"), u"2147483647") << "clamped";
    // Equal old and new times do not make the call do nothing. The factor still applies: 1000
    // times 1.5 gives 1500.
    const int32_t same[3] = {5000, 2000, 1000};
    TRef<TIniFile> plain = IniDocFromText(
        "[S]\nobject C:Root\nobject K:KeyPoint\nTime=1000\nend\nend\n");
    ScaleSlideTimes(Block(plain.Get(), u"S:C"), same, same, 1.5);
    EXPECT_EQ(KeyOf(Block(plain.Get(), u"S:C:K"), u"Time"), u"1500");
}

TEST(PublishQueries, FontsAndGuidsOfTheSlideList)
{
    // The texts are nested to fix the order of the walk: U lies inside T, so its Serif comes
    // before T's own font. V on the second slide repeats T's font in other letter case and adds
    // nothing.
    auto project = ProjectWithSlides({1000, 1000});
    TIniObject* r0 = project->Slides->GetItem(0)->GetRootContainer();
    TIniObject* r1 = project->Slides->GetItem(1)->GetRootContainer();
    TIniObject* t = TIniObject::Create(r0, u"T", u"Text");
    TIniList::WriteString(t, u"FontName", u"DejaVu Sans");
    TIniList::WriteString(t, u"GUID", u"{OLD}");
    TIniList::WriteString(TIniObject::Create(t, u"U", u"Text"), u"FontName", u"Serif");
    TIniList::WriteString(TIniObject::Create(r1, u"V", u"Text"), u"FontName", u"dejavu SANS");
    TIniList::WriteString(TIniObject::Create(t, u"K", u"KeyPoint"), u"FontName", u"Hidden");
    // The entry left in the list must be gone afterwards: the function replaces the content and
    // does not append to it.
    std::vector<UnicodeString> fonts = {u"stale"};
    CollectFontNames(fonts, project.Get());
    EXPECT_EQ(Joined(fonts), "serif dejavu sans") << "children first, once, lower-cased";

    project->Slides->GetItem(0)->SetLinkedAudio(u"{A}");
    RenewSlideGuids(project->Slides->GetItem(0));
    EXPECT_NE(KeyOf(t, u"GUID"), u"{OLD}");
    // 32 hex digits, 4 dashes and 2 braces make 38 characters, so this checks for a complete GUID
    // and not just a changed value.
    EXPECT_EQ(KeyOf(t, u"GUID").size(), 38u);
    // The link to the audio is cleared along with the new ids.
    EXPECT_EQ(project->Slides->GetItem(0)->GetLinkedAudio(), u"");
}

TEST(PublishQueries, AnExifTurnedJpegGetsARotationState)
{
    TTempFolder tmp;
    // SOI, an APP1 "Exif" segment with a big-endian TIFF of one entry: orientation 6.
    const uint8_t exif[] = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0,
                            'M', 'M', 0x00, 0x2A, 0, 0, 0, 8, 0x00, 0x01, 0x01, 0x12, 0x00,
                            0x03, 0, 0, 0, 1, 0x00, 0x06, 0, 0, 0, 0, 0, 0, 0xFF, 0xD9};
    // The length is given explicitly because the data contains zero bytes; built from the pointer
    // alone, the string would end at the first one.
    Put(tmp.Path() / "turned.jpg", std::string(reinterpret_cast<const char*>(exif), sizeof exif));
    Put(tmp.Path() / "plain.jpg", "\xFF\xD8\xFF\xD9");
    auto project = ProjectWithSlides({1000});
    TIniObject* root = project->Slides->GetItem(0)->GetRootContainer();
    // The turned picture is used twice, so the target must hold one entry per file and not one per
    // object.
    for (const char* f : {"turned.jpg", "plain.jpg", "turned.jpg"})
        TIniList::WriteString(TIniObject::Create(root, u"I", u"Image"), u"ImageName",
                              U(tmp.Path() / f));
    auto target = New<TIniFile>();
    CollectRotationStates(target.Get(), project.Get());
    TIniSection* states = TIniFile::FindSection(target.Get(), u"RotationState");
    ASSERT_TRUE(states);
    int32_t keys = 0;
    // Counts keys and not items, since a section may also hold entries that are not keys.
    for (int32_t i = 0; i < states->Count(); ++i)
        keys += states->Items(i)->IsKey() ? 1 : 0;
    EXPECT_EQ(keys, 1) << "the plain picture and the repeat add none";
    // The semicolon and the quotes round the path are part of the key, so a reader has to build it
    // in exactly this form.
    EXPECT_EQ(KeyOf(states, u";\"" + U(tmp.Path() / "turned.jpg") + u"\""), u"6");
}

}  // namespace
}  // namespace kov::test
