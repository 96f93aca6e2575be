// The files a show needs: what the collector lists in build mode and outside it, and the icon
// rule of published players.
#include "GetProjFiles.h"
#include "KovDuplicateHelper.h"
#include "KovObjectUtils.h"
#include "ProgramTypes.h"
#include "PublishTestSupport.h"
#include "qyFileUtils.h"

namespace kov::test {
namespace {

// Parses the text through the same stream loading that a file would use. A failed parse is
// recorded, and the document is returned all the same.
TRef<TIniFile> Doc(const std::string& text)
{
    auto ini = New<TIniFile>();
    auto s = New<TMemoryStream>();
    s->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
             0, int32_t(text.size()));
    // Back to the start, so that loading begins at the first byte of the text and not behind the
    // last one written.
    s->SetPosition(0);
    EXPECT_TRUE(ini->LoadFromStream(s.Get()));
    return ini;
}

// Puts a whole list into one string, so a single comparison checks content, count and order
// together; an empty list gives an empty string.
std::string Joined(const std::vector<UnicodeString>& list)
{
    std::string s;
    for (const UnicodeString& u : list)
        s += (s.empty() ? "" : " ") + UnicodeToUTF8(u);
    return s;
}

// Only bg.jpg and anim.gif exist on disk; the clip and the two pictures differing in case do not.
// Being listed therefore does not depend on being there, and MissingFiles can be checked against
// the same document.
TEST(CollectFiles, ListsWhatTheShowPlaysInBuildModeAndOutside)
{
    TTempFolder dir;
    WriteFile(dir.Path() / "bg.jpg", "b");
    WriteFile(dir.Path() / "anim.gif", "g");
    const std::string d = dir.Path().string() + "/";
    const std::string text =
        "[Main]\nopt_bstyle=2\nopt_bfn=" + d + "bg.jpg\n"
        "[Times]\nopt_slidescount=2\n"
        "[Slide1]\nbstyle=2\nbfn=" + d + "bg.jpg\nobject Container:Root\n"
        "object A:Image\nImageName=" + d + "anim.gif\nAnimEnable=1\nend\n"
        "object V:Video\nFileName=" + d + "clip.mp4\nLoadFromDisk=1\nend\n"
        "object B:Image\nImageName=" + d + "Pic.jpg\nend\n"
        "object C:Image\nImageName=" + d + "pic.jpg\nend\nend\n"
        "[Slide2]\nobject Container:Root\nobject M:Image\nImageName=PresetedMask:circle\nend\n"
        "end\n";
    TRef<TIniFile> doc = Doc(text);
    auto c = New<TGetProjFiles>();
    c->CollectFiles(true, doc.Get(), nullptr);
    // PresetedMask:circle on slide 2 is no file reference and is not listed. The project's
    // background comes after the slides' files.
    EXPECT_EQ(Joined(c->UniqueFiles), d + "anim.gif " + d + "clip.mp4 " + d + "Pic.jpg " + d +
                                          "pic.jpg " + d + "bg.jpg")
        << "the slide repeating the project's background adds none; names differing in case "
           "both stay";
    // The same collector runs again: each CollectFiles starts with empty lists, otherwise the clip
    // of the first run would still show up.
    c->SetFilesForBuild(true);
    c->CollectFiles(true, doc.Get(), nullptr);
    EXPECT_EQ(Joined(c->UniqueFiles), d + "anim.gif|framesatlas " + d + "Pic.jpg " + d +
                                          "pic.jpg " + d + "bg.jpg")
        << "clips read from disk stay out; animated pictures go as frame atlases";
    // The clip is absent from disk too, but it was left out of this build and is not reported. The
    // atlas entry is not reported either: its source anim.gif exists, whatever suffix the listed
    // name carries.
    EXPECT_EQ(Joined(c->MissingFiles), d + "Pic.jpg " + d + "pic.jpg");
}

// Both counts are the largest 32-bit signed value while only one slide section exists. Looking up
// every number would take about two thousand million steps, so the collector has to be bounded by
// the sections present.
TEST(CollectFiles, AHugeSlideCountCostsNoMoreThanTheSections)
{
    TRef<TIniFile> doc = Doc("[Main]\nopt_customdialogscount=2147483647\n"
                             "[Times]\nopt_slidescount=2147483647\n"
                             "[Slide1]\nobject Container:Root\nobject A:Image\nImageName=a.jpg\n"
                             "end\nend\n");
    auto c = New<TGetProjFiles>();
    const auto start = std::chrono::steady_clock::now();
    c->CollectFiles(true, doc.Get(), nullptr);
    // Five seconds leave ample room for a slow machine and are still far too short for a walk over
    // the full count.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(Joined(c->UniqueFiles), "a.jpg");
}

// A mapping gives new names in two places at once: the collector's list and the document itself,
// which is changed in place.
TEST(CollectFiles, AMappingRenamesTheReferencesItLists)
{
    TRef<TIniFile> doc = Doc("[Main]\nopt_useicon=1\nopt_iconfn1=/old/Show.ico\n[Times]\n"
                             "[Slide1]\nobject Container:Root\nobject Beach:Image\n"
                             "ImageName=/OLD/beach.jpg\nend\nend\n");
    // The key is written /old/beach.jpg and the slide says /OLD/beach.jpg, so a lookup has to
    // match regardless of case when no exact key exists.
    TRef<TIniFile> map = Doc("[Files]\n/old/beach.jpg=beach.jpg\n/old/Show.ico=Show.ico\n");
    auto c = New<TGetProjFiles>();
    c->CollectFiles(false, doc.Get(), map.Get());
    // The lists hold the new names, not the ones looked up; the slide's picture comes before the
    // project's icon.
    EXPECT_EQ(Joined(c->AllFiles), "beach.jpg Show.ico");
    TIniObject* root = doc->ForceSection(u"Slide1")->GetFirstObject();
    EXPECT_EQ(TIniList::ReadString(root->GetFirstObject(), u"ImageName", u""), u"beach.jpg");
    EXPECT_EQ(doc->ReadString(u"Main", u"opt_iconfn1", u""), u"Show.ico");
}

// A slide's own sound lies in its "Music" block beside the objects: it is listed (so that back
// ups and published shows carry it), reported when missing and renamed by a mapping.
TEST(CollectFiles, ASlidesOwnSoundsAreListedAndRenamed)
{
    TTempFolder dir;
    const std::string d = dir.Path().string() + "/";
    WriteFile(dir.Path() / "Chime.wav", "w");
    const std::string text =
        "[Main]\n[Times]\nopt_slidescount=2\n"
        "[Slide1]\nobject Container:Root\nobject P:Image\nImageName=" + d + "p.jpg\nend\nend\n"
        "[Slide2]\nobject Container:Root\nend\nobject Music:Music\n"
        "object C:TSoundComment\nFileName=" + d + "Chime.wav\nDuration=1500\nend\n"
        "object D:TSoundComment\nFileName=" + d + "Gone.wav\nend\nend\n";
    // Neither mode drops a sound, and a missing one stays in the list besides being reported.
    // Document and collector are made anew for each mode, so nothing carries over.
    for (const bool build : {false, true}) {
        SCOPED_TRACE(build ? "build mode" : "outside build mode");
        TRef<TIniFile> doc = Doc(text);
        auto c = New<TGetProjFiles>();
        c->SetFilesForBuild(build);
        c->CollectFiles(false, doc.Get(), nullptr);
        EXPECT_EQ(Joined(c->UniqueFiles), d + "p.jpg " + d + "Chime.wav " + d + "Gone.wav");
        EXPECT_EQ(Joined(c->MissingFiles), d + "p.jpg " + d + "Gone.wav");
    }
    TRef<TIniFile> doc = Doc(text);
    // Again the key differs in case from the reference Chime.wav and must still be found. Gone.wav
    // has no key.
    TRef<TIniFile> map = Doc("[Files]\n" + d + "chime.wav=Show.resources/Chime.wav\n");
    auto c = New<TGetProjFiles>();
    c->CollectFiles(false, doc.Get(), map.Get());
    // The Music block is a neighbour of Container in the section, not a child of it, so it is
    // looked up separately; its first object is the chime.
    TIniObject* music = FindMusicObject(doc->ForceSection(u"Slide2"));
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(TIniList::ReadString(music->GetFirstObject(), u"FileName", u""),
              u"Show.resources/Chime.wav");
}

TEST(CollectFiles, OnlyAnExactIcoExtensionGivesThePlayerTheShowsIcon)
{
    TTempFolder dir;
    // All three files exist, so b.ICO and c.png can only be turned down for their extensions;
    // gone.ico is the one case that fails for being absent.
    for (const char* f : {"a.ico", "b.ICO", "c.png"})
        WriteFile(dir.Path() / f, "icon");
    const struct {
        const char* Lines;
        bool Uses;
        const char* Why;
    } cases[] = {
        {"opt_useicon=1\nopt_iconfn1=a.ico", true, "an existing .ico"},
        {"opt_useicon=0\nopt_iconfn1=a.ico", false, "switched off"},
        {"opt_useicon=1\nopt_iconfn1=b.ICO", false, "upper-case extension"},
        {"opt_useicon=1\nopt_iconfn1=c.png", false, "not an icon file"},
        {"opt_useicon=1\nopt_iconfn1=gone.ico", false, "missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        std::string lines = c.Lines;
        // Puts the folder in front of the file name, right behind the 12 characters of the key and
        // its "=". In "opt_useicon=1\nopt_iconfn1=a.ico" the key starts at 14, so the folder goes
        // in at 26 and the path becomes absolute.
        lines.insert(lines.find("opt_iconfn1=") + 12, dir.Path().string() + "/");
        EXPECT_EQ(UsesShowIcon(Doc("[Main]\n" + lines + "\n").Get()), c.Uses);
    }
}

// One document refers to files from every corner: slides, numbered dialogs, a transition, the
// navigation bar and a button theme. Beside each sits something that must stay out, such as a
// second slide beyond the count or a key that names no picture.
TEST(CollectFiles, SlidesDialogsNavBarThemesAndTransitionsInUse)
{
    TTempFolder dir;
    const std::string d = dir.Path().string();
    // The picture's name is what follows the second "=": play.png for flnm_play and 1.png for
    // flnm_stop. The key other lacks the flnm_ start, so x.png is not listed.
    WriteFile(dir.Path() / "nav/Dark.kovtpl/NavBar.ini",
              "[Buttons]\nflnm_play=0=play.png\nflnm_stop=stop=1.png\nother=x.png\n");
    WriteFile(dir.Path() / "Buttons/aqua/a.png", "a");
    WriteFile(dir.Path() / "fx.png", "f");
    TKovProgram* program = GetKovProgram();
    // The folders belong to the one program object shared by all tests, so the old values are kept
    // and put back at the end. The checks in between are EXPECTs, which do not leave the test
    // early.
    const UnicodeString navWas = program->NavBarFolder, buttonsWas = program->ButtonsFolder;
    program->NavBarFolder = UTF8ToUnicode(d + "/nav");
    program->ButtonsFolder = UTF8ToUnicode(d + "/Buttons/");
    TRef<TIniFile> doc = Doc(
        "[Main]\nopt_customdialogscount=2\nopt_fcp=1\nopt_nav_schema=Dark\n"
        "object TheEffect:AnEffect\nobject Fx:custom\nchecked=1\nslide_1={V}\nend\nend\n"
        "[Times]\n"
        "[Slide1]\nobject C:Root\nobject A:Image\nImageName=one.jpg\nend\n"
        "object B:Button\nTheme=notinstalled\nend\nend\n"
        "[Slide2]\nobject C:Root\nobject A:Image\nImageName=two.jpg\nend\nend\n"
        "[dialog_1_]\nobject C:Root\nobject A:Image\nImageName=d1.jpg\nend\nend\n"
        "[dialog_2_]\nbstyle=2\nbfn=d2bg.jpg\n"
        "[dialog_help]\nobject C:Root\nobject A:Image\nImageName=help.jpg\nend\nend\n"
        "[effect_{V}]\nobject R:Root\nobject A:Image\nImageName=" + d + "/fx.png\nend\nend\n");
    auto c = New<TGetProjFiles>();
    c->CollectFiles(true, doc.Get(), nullptr);
    const std::string nav = d + "/nav/Dark.kovtpl/";
    // The effect is found by its key: the checked Fx names {V} for slide 1, which leads to the
    // section effect_{V}. The button's theme is not installed, and the picture of aqua, the only
    // theme there, is listed for it.
    EXPECT_EQ(Joined(c->AllFiles), "one.jpg d1.jpg d2bg.jpg " + d + "/fx.png " + nav +
                                       "NavBar.ini " + nav + "play.png " + nav + "1.png " + d +
                                       "/Buttons/aqua/a.png")
        << "no count: Slide1 only; dialogs by number, not the help dialog";
    // With false as the first argument the transition's picture, the bar's pictures and the button
    // theme drop out, while NavBar.ini itself stays.
    c->CollectFiles(false, doc.Get(), nullptr);
    EXPECT_EQ(Joined(c->AllFiles), "one.jpg d1.jpg d2bg.jpg " + nav + "NavBar.ini");
    program->NavBarFolder = navWas;
    program->ButtonsFolder = buttonsWas;
}

// Runs the whole gathering in order: collect the files, let the helper give clashing names a new
// one, then collect again with its result as the mapping.
TEST(CollectFiles, FilesDifferingInCaseKeepTheirOwnGatheredNames)
{
    TTempFolder dir;
    WriteFile(dir.Path() / "X.jpg", "upper");
    WriteFile(dir.Path() / "x.jpg", "lower");
    const std::string d = dir.Path().string() + "/";
    const std::string text = "[Main]\n[Times]\nopt_slidescount=1\n[Slide1]\nobject C:Root\n"
                             "object U:Image\nImageName=" + d + "X.jpg\nend\n"
                             "object L:Image\nImageName=" + d + "x.jpg\nend\nend\n";
    TRef<TIniFile> doc = Doc(text);
    auto c = New<TGetProjFiles>();
    c->CollectFiles(false, doc.Get(), nullptr);
    auto helper = New<TKovDuplicateHelper>();
    // The result 1 is the one file that had to be renamed: X.jpg keeps its name and x.jpg becomes
    // x_2.jpg.
    EXPECT_EQ(helper->ResolveDuplicateNames(TKovDuplicateHelper::UniqueList(c->UniqueFiles)), 1);
    TRef<TIniFile> copy = Doc(text);
    // Here the exact spelling has to win over a match that ignores case, or both references would
    // end up at the same file. The document is a fresh one, since this call rewrites its
    // references.
    c->CollectFiles(false, copy.Get(), helper->Result());
    EXPECT_EQ(Joined(c->AllFiles), "X.jpg x_2.jpg") << "two files, two names";
}

}  // namespace
}  // namespace kov::test
