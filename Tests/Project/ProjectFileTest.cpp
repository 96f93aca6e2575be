// Project files: loading with its checks and the moved-project resolver, writing, and the safe
// replacement on disk (failures, a saver killed at random moments, files cut short).
#include "KovObjectUtilsLite.h"
#include "KovProjectFile.h"
#include "KovProjectHeader.h"
#include "GetProjFiles.h"
#include "OpenKovProjectFile.h"
#include "OsText.h"
#include "ProjectTestSupport.h"
#include "qxKovConverter.h"
#include "qxKovPathMacros.h"
#include "qxVirtFileResSys.h"
#include "qyFileUtils.h"
#include "winFileAPI.h"
#include "qxUTF8.h"
#include "TestBytes.h"
#include <algorithm>
#include <csignal>
#include <fstream>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kov::test {
namespace {

namespace fs = std::filesystem;

using test::ReadBytes;
using test::WriteBytes;

// Saves, opens, moves and damages projects in the fixture's work folder, and checks both the bytes
// on disk and the project read back. MakeProject builds a project in memory, SaveProject or
// WriteProjectIni turns it into its stored form, and OpenAndLoad takes a file back through the
// opener's checks and the loader, which also looks for moved files. The loader works from global
// program state, so CurrentProjectFile has to be set before LoadProjectIni runs. The message hook,
// the file table and the process limits are global as well, and tests that change them put them
// back.
UnicodeString PathU16(const fs::path& p) { return p.u16string(); }

// Opened and loaded as the editor does; empty with the message in error when either refuses.
TRef<TKovProject> OpenAndLoad(const UnicodeString& path, UnicodeString* error = nullptr)
{
    bool newer = false, converted = false;
    // The opener hands out the show model it built while checking, and LoadProjectIni below takes
    // it over. That way the end times are walked once per open, which the load counters in a later
    // test confirm.
    TRef<TShowModel> checked;
    TRef<TIniFile> doc =
        OpenProjectFile(path, u"", u"12.04", false, newer, converted, false, error, &checked);
    if (!doc)
        return {};
    // This has to come before the load: LoadProjectIni takes the project's FileName from here and
    // looks for moved files below this file's folder.
    GetKovProgram()->CurrentProjectFile = path;
    auto p = New<TKovProject>();
    if (!LoadProjectIni(doc.Get(), p.Get(), error, checked.Get()))
        return {};
    return p;
}

// A new project with slides of the given durations, each showing a picture of the given names
// (absolute, relative or as stored elsewhere), and a soundtrack item.
TRef<TKovProject> MakeProject(std::initializer_list<int32_t> durations,
                              std::vector<UnicodeString> pictures = {},
                              const UnicodeString& music = u"")
{
    auto p = New<TKovProject>();
    SetDefaults(p.Get(), false);
    size_t i = 0;
    for (int32_t d : durations) {
        TSlide* s = p->Slides->AddNew(false);
        s->SetDuration(d);
        // Fewer names than durations leave the later slides without an Image1 object, so PictureOf
        // is meant for slides that were given a name.
        if (i < pictures.size()) {
            TIniObject* image = TIniObject::Create(s->GetRootContainer(), u"Image1", u"Image");
            TIniList::WriteString(image, u"ImageName", pictures[i]);
        }
        ++i;
    }
    // The item sits two levels down, as Music, Track1, Item1; tests reach it again by the same
    // names. Without music no track is made.
    if (!music.empty()) {
        TIniObject* track = TIniObject::Create(p->GetMusicObject(), u"Track1", u"TMusicTrack");
        TIniObject* item = TIniObject::Create(track, u"Item1", u"TMusicItem");
        TIniList::WriteString(item, u"FileName", music);
        TIniList::WriteString(item, u"GUID", u"{1}");
    }
    return p;
}

UnicodeString PictureOf(TKovProject* p, int32_t slide)
{
    TIniObject* root = p->Slides->GetItem(slide)->GetRootContainer();
    return TIniList::ReadString(root->FindObject(u"Image1"), u"ImageName", u"<none>");
}

// Each test gets its own Env and so its own program folder. Dir() only names the work folder and
// does not create it, which is why several tests call create_directories before they save or open
// a stream there.
class ProjectFile : public testing::Test {
protected:
    TProgramEnv Env;
    fs::path Dir() const { return Env.Folder().Path() / "work"; }
};

TEST_F(ProjectFile, SlidesMusicAndPathModifiersRoundTrip)
{
    const fs::path file = Dir() / "Show.kov";
    WriteBytes(Dir() / "a.jpg", "a");
    WriteBytes(Dir() / "b.jpg", "b");
    WriteBytes(Dir() / "song.mp3", "m");
    auto p =
        MakeProject({3000, 4000, 5000},
                    {PathU16(Dir() / "a.jpg"), PathU16(Dir() / "b.jpg"), u"%store%/Frames/c.png"},
                    PathU16(Dir() / "song.mp3"));
    // Path modifiers as a player preview writes them ride along in the document.
    TPathModifiersList macros;
    AddPathModifier(macros, u"%pictures%", PathU16(Dir()), true);
    SetPathModifiers(macros);
    // The modifiers go into the project's document before the save, so that they are stored with
    // the slides. The empty byte string means that no resource store is named.
    WritePathModifiers(p->Document(), TByteString());
    ASSERT_TRUE(SaveProject(PathU16(file), u"Save", 5, p.Get(), u""));

    // Times is the last section, the count its last key.
    const std::string text = ReadBytes(file);
    // The section holds running end times, not durations: 3000, then 3000 + 4000 = 7000, then 7000
    // + 5000 = 12000. The count comes after them, so a file cut short loses it first.
    EXPECT_NE(text.find("[Times]\r\nopt_synchpos1=3000\r\nopt_synchpos2=7000\r\n"
                        "opt_synchpos3=12000\r\nopt_slidescount=3\r\n"),
              std::string::npos)
        << text;
    // No further opening bracket after the [Times] header means that no section follows it.
    EXPECT_EQ(text.find("[", text.find("[Times]") + 1), std::string::npos);

    UnicodeString error;
    TRef<TKovProject> q = OpenAndLoad(PathU16(file), &error);
    ASSERT_TRUE(q) << ToOsText(error);
    EXPECT_EQ(DurationsOf(q->Slides), (std::vector<int32_t>{3000, 4000, 5000}));
    EXPECT_EQ(PictureOf(q.Get(), 0), PathU16(Dir() / "a.jpg"));
    EXPECT_EQ(PictureOf(q.Get(), 2), u"%store%/Frames/c.png");  // macros are never resolved
    TIniObject* item = q->GetMusicObject()->FindObject(u"Track1")->FindObject(u"Item1");
    EXPECT_EQ(KeyOf(item, u"FileName"), PathU16(Dir() / "song.mp3"));
    TIniSection* mods = TIniFile::FindSection(q->Document(), u"PathModifiers");
    EXPECT_EQ(KeyOf(mods, u"Env0"), u"%pictures%");
    EXPECT_EQ(KeyOf(mods, u"Count"), u"1");
    EXPECT_EQ(q->FileName, PathU16(file));
    EXPECT_EQ(KeyOf(TIniFile::FindSection(q->Document(), u"Main"), u"minorversion"), u"34");
}

TEST_F(ProjectFile, TimesHoldEndTimesAndTheCountLast)
{
    struct TCase {
        std::initializer_list<int32_t> Durations;
        const char* Times;
        const char* Why;
    };
    // End times add up the durations with negative ones taken as 0. For 3000, -500, 1000 the ends
    // are 3000, 3000 and 4000, so the sequence never runs backwards, which the loader would
    // refuse.
    const TCase cases[] = {
        {{}, "opt_slidescount=0\r\n", "no slides: the count alone"},
        {{5000}, "opt_synchpos1=5000\r\nopt_slidescount=1\r\n", "one slide"},
        {{3000, -500, 1000}, "opt_synchpos1=3000\r\nopt_synchpos2=3000\r\nopt_synchpos3=4000\r\n"
                             "opt_slidescount=3\r\n",
         "a negative duration ends where the slide before ended"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        auto p = MakeProject(c.Durations);
        auto doc = New<TIniFile>();
        ASSERT_TRUE(WriteProjectIni(doc.Get(), u"", u"Save", 5, p.Get()));
        auto out = New<TMemoryStream>();
        ASSERT_TRUE(doc->SaveToStream(out.Get(), false));
        const std::string text(reinterpret_cast<const char*>(out->Data()), size_t(out->GetSize()));
        // The 9 skips the 7 characters of [Times] and its line break of 2, so the comparison
        // covers everything to the end of the text and would also notice anything written after
        // the count.
        EXPECT_EQ(text.substr(text.find("[Times]") + 9), c.Times);
    }

    // Reading applies at most as many durations as there are slides.
    auto p = MakeProject({1, 1});
    // Three end times meet a project of two slides. The first two give 100 and 300 - 100 = 200;
    // the third has no slide to go to and is passed over.
    LoadIniText(p->Document(), "[Times]\nopt_synchpos1=100\nopt_synchpos2=300\nopt_synchpos3=600\n"
                               "opt_slidescount=3\n");
    ReadSlideTimes(TIniFile::FindSection(p->Document(), u"Times"), p.Get(), true);
    EXPECT_EQ(DurationsOf(p->Slides), (std::vector<int32_t>{100, 200}));
}

// The editor's open reads the times once, at the loader, and gives the slides their durations
// from what it read.
TEST_F(ProjectFile, OpeningReadsTheShowOnceAndTheSlidesTakeTheLoadersTimes)
{
    // An ofstream creates the file but not its folder, so the folder has to be there first.
    fs::create_directories(Dir());
    const fs::path file = Dir() / "three.kov";
    std::ofstream(file, std::ios::binary)
        << "[Main]\r\nglobalversion=1\r\nminorversion=34\r\n[Slide1]\r\n[Slide2]\r\n"
           "[Slide3]\r\n[Times]\r\nopt_synchpos1=1000\r\nopt_synchpos2=3500\r\n"
           "opt_synchpos3=3500\r\nopt_slidescount=3\r\n";
    // The counters run on for the whole process, so only the difference between two readings says
    // what this one open did.
    const TShowLoadCounts before = ShowLoadCounts();
    UnicodeString error;
    TRef<TKovProject> p = OpenAndLoad(PathU16(file), &error);
    ASSERT_TRUE(p) << UnicodeToUTF8(error);
    const TShowLoadCounts after = ShowLoadCounts();
    EXPECT_EQ(after.Loads - before.Loads, 1u);
    EXPECT_EQ(after.TimeWalks - before.TimeWalks, 1u);
    // Each duration is the distance to the end before: 1000 - 0, 3500 - 1000 = 2500 and 3500 -
    // 3500 = 0. Two equal ends are valid and give a slide of no length; only an end before its
    // predecessor is refused.
    EXPECT_EQ(DurationsOf(p->Slides), (std::vector<int32_t>{1000, 2500, 0}));
}

TEST_F(ProjectFile, WritingDropsBookkeepingAndAddsPublishingKeysOnlyOutsideSave)
{
    auto p = MakeProject({1000}, {u"x.jpg"});
    TIniFile* d = p->Document();
    // Four kinds of bookkeeping are planted here: a section's undoid, a $ key in a section, a $
    // key inside a slide's object, and the whole RecoveryData section. They belong to the open
    // project and must not reach the stored document.
    d->WriteString(u"Main", u"undoid", u"7");
    d->WriteString(u"Main", u"$scratch", u"1");
    TIniObject* image = p->Slides->GetItem(0)->GetRootContainer()->FindObject(u"Image1");
    TIniList::WriteString(image, u"$selected", u"1");
    d->WriteString(u"RecoveryData", u"Mark", u"1");
    // The path of the published file is set before both publishing writes below, since one of them
    // takes its caption from this name.
    p->WriteString(u"::opt_exefn:", u"/out/Holiday.kovvantor");

    auto saved = New<TIniFile>();
    ASSERT_TRUE(WriteProjectIni(saved.Get(), u"/p/Show.kov", u"Save", 5, p.Get()));
    auto text = [](TIniFile* doc) {
        auto out = New<TMemoryStream>();
        doc->SaveToStream(out.Get(), false);
        return std::string(reinterpret_cast<const char*>(out->Data()), size_t(out->GetSize()));
    };
    const std::string plain = text(saved.Get());
    for (const char* gone : {"undoid", "$scratch", "$selected", "[RecoveryData]", "opt_newpausemode"})
        EXPECT_EQ(plain.find(gone), std::string::npos) << gone;
    EXPECT_NE(plain.find("ProjectFilePath=/p/Show.kov"), std::string::npos);
    EXPECT_NE(plain.find("Platform=Win"), std::string::npos);
    // The project itself keeps its bookkeeping.
    EXPECT_EQ(d->ReadString(u"Main", u"undoid", u""), u"7");

    auto viewer = New<TIniFile>();
    // With these arguments the same project does get the publishing keys that the plain save left
    // out. The caption is the default Project1 here, although opt_exefn is set and written along.
    ASSERT_TRUE(WriteProjectIni(viewer.Get(), u"", u"save", 2, p.Get()));
    TIniSection* main = TIniFile::FindSection(viewer.Get(), u"Main");
    EXPECT_EQ(KeyOf(main, u"opt_scr_caption"), u"Project1");
    EXPECT_EQ(KeyOf(main, u"opt_exefn"), u"/out/Holiday.kovvantor");
    EXPECT_EQ(KeyOf(main, u"opt_newpausemode"), u"1");
    EXPECT_EQ(KeyOf(main, u"FontNamesCount"), u"0");
    EXPECT_NE(KeyOf(main, u"opt_nav_inifile").find(u"Video style.kovtpl/NavBar.ini"),
              UnicodeString::npos);
    auto exe = New<TIniFile>();
    // For Viewer the caption comes from opt_exefn without folder and ending:
    // /out/Holiday.kovvantor gives Holiday.
    ASSERT_TRUE(WriteProjectIni(exe.Get(), u"", u"Viewer", 0, p.Get()));
    EXPECT_EQ(exe->ReadString(u"Main", u"opt_scr_caption", u""), u"Holiday");
}

TEST_F(ProjectFile, LoadingAddsAMusicObjectAndRefusesOtherDocuments)
{
    const fs::path file = Dir() / "p.kov";
    auto doc = New<TIniFile>();
    LoadIniText(doc.Get(), "[Main]\nglobalversion=1\n[Times]\nopt_slidescount=0\n");
    // No such file is written. The loader only needs a path to name the project by, and the
    // document itself comes from memory.
    GetKovProgram()->CurrentProjectFile = PathU16(file);
    auto p = New<TKovProject>();
    ASSERT_TRUE(LoadProjectIni(doc.Get(), p.Get()));
    TIniSection* main = TIniFile::FindSection(p->Document(), u"Main");
    // The document loaded above has neither a Music object nor a filetype key; the loader adds
    // both, so later code can rely on GetMusicObject.
    TIniObject* music = main->FindObject(u"Music");
    ASSERT_TRUE(music);
    EXPECT_EQ(TIniItem::GetValue(music), u"Music");
    EXPECT_EQ(KeyOf(main, u"filetype"), u"Project file of KOV Vantor Studio");

    std::vector<UnicodeString> messages;
    // Without an error string a refusal is reported through the message box. The hook collects the
    // texts instead and refers to a local vector, so it has to be cleared before this test
    // returns.
    ShowMessageHook = [&](const UnicodeString&, const UnicodeString& text) {
        messages.push_back(text);
    };
    // One document has a globalversion of 0, the other has no Main section at all. Each is refused
    // with one message, hence the count of 2 below.
    for (const char* text : {"[Main]\nglobalversion=0\n[Times]\nopt_slidescount=0\n",
                             "[Times]\nopt_slidescount=0\n"}) {
        auto other = New<TIniFile>();
        LoadIniText(other.Get(), text);
        auto q = New<TKovProject>();
        // The marker shows that the checks run before the target is changed: a refused load must
        // leave the project's own document in place.
        q->Document()->WriteString(u"Main", u"Mine", u"1");
        EXPECT_FALSE(LoadProjectIni(other.Get(), q.Get())) << text;
        EXPECT_EQ(q->Document()->ReadString(u"Main", u"Mine", u""), u"1") << "untouched";
    }
    ShowMessageHook = nullptr;
    EXPECT_EQ(messages.size(), 2u);
}

// A document built in memory (a style or theme build, maybe on a worker) loads without the
// program: no file name, no saved folder changed, no message, its names as written; the file
// loader rebases the same relative name below the open project's folder.
TEST_F(ProjectFile, ABuiltDocumentLoadsWithoutTouchingTheProgramAndKeepsItsNames)
{
    // The picture has to exist on disk, because the file loader only rebases a name to a file it
    // finds. Without it both cases would keep photos/p2.png and the difference would not show.
    WriteBytes(Dir() / "photos/p2.png", "2");
    GetKovProgram()->CurrentProjectFile = PathU16(Dir() / "open.kov");
    std::vector<UnicodeString> messages;
    ShowMessageHook = [&](const UnicodeString&, const UnicodeString& text) {
        messages.push_back(text);
    };
    // The rows hold plain function pointers, and these carry no default arguments. LoadProjectIni
    // can also take a checked model, so the table wraps it in a lambda with the three parameters
    // that LoadBuiltProjectIni has.
    struct TCase {
        const char* Name;
        bool (*Load)(TIniFile*, TKovProject*, UnicodeString*);
        UnicodeString Picture, FileName, SavedFolder;
    } cases[] = {
        {"built", LoadBuiltProjectIni, u"photos/p2.png", u"", u"kept"},
        {"file", [](TIniFile* i, TKovProject* p, UnicodeString* e) { return LoadProjectIni(i, p, e); },
         PathU16(Dir() / "photos/p2.png"), PathU16(Dir() / "open.kov"),
         u""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Set again for each case, since the file loader is expected to empty it while the built
        // loader must leave it as it is.
        GetKovProgram()->SavedProjectFolder = u"kept";
        auto doc = New<TIniFile>();
        // The count stands before the end time here. Reading does not depend on their order,
        // though writing puts the count last.
        LoadIniText(doc.Get(), "[Main]\nglobalversion=1\n[Slide1]\nobject Root:Root\n"
                               "  object Image1:Image\n    ImageName=photos/p2.png\n  end\nend\n"
                               "[Times]\nopt_slidescount=1\nopt_synchpos1=1000\n");
        auto p = New<TKovProject>();
        ASSERT_TRUE(c.Load(doc.Get(), p.Get(), nullptr));
        EXPECT_EQ(PictureOf(p.Get(), 0), c.Picture);
        EXPECT_EQ(p->FileName, c.FileName);
        EXPECT_EQ(GetKovProgram()->SavedProjectFolder, c.SavedFolder);
    }
    auto damaged = New<TIniFile>();
    // Two slides are counted, but there is neither a slide section nor an end time. The refusal
    // has to arrive in the error string and nowhere else.
    LoadIniText(damaged.Get(), "[Main]\nglobalversion=1\n[Times]\nopt_slidescount=2\n");
    auto q = New<TKovProject>();
    UnicodeString error;
    messages.clear();
    EXPECT_FALSE(LoadBuiltProjectIni(damaged.Get(), q.Get(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(messages.empty()) << "no message box from a build";
    ShowMessageHook = nullptr;
}

// One broken document and a part of the message it must bring. Slides is placed before the [Times]
// header and Times after it; an empty Times leaves the header out too, which gives the file cut
// before its times.
struct TDamage {
    const char* Times;
    const char* Slides;
    const char* Says;
    const char* Why;
};
// Each row breaks one rule: the count is a number from 0 to 100000, each counted slide has a
// section and an end time, no end time goes past the count, and none lies before the one preceding
// it. The first end is measured against 0, so -5 is refused. The rows with a count above the cap
// have no slide sections, yet the message speaks of the count, so the count is checked before any
// slide is looked for.
constexpr TDamage kDamages[] = {
    {"", "[Slide1]\n", "has no section \"Times\"", "cut before the times"},
    {"opt_synchpos1=5\n", "[Slide1]\n", "no slide count", "cut before the count"},
    {"opt_synchpos1=5\nopt_slidescount=\n", "[Slide1]\n", "is no number", "count cut to nothing"},
    {"opt_synchpos1=5\nopt_synchpos2=9\nopt_slidescount=1\n", "[Slide1]\n[Slide2]\n",
     "end times past its 1 slides", "count cut to fewer digits"},
    {"opt_synchpos1=5\nopt_synchpos2=9\nopt_slidescount=2\n", "[Slide1]\n",
     "no section \"Slide2\"", "a slide without its section"},
    {"opt_synchpos1=5\nopt_slidescount=2\n", "[Slide1]\n[Slide2]\n",
     "no end time of slide 2", "a slide without its end"},
    {"opt_synchpos1=5\nopt_synchpos2=4\nopt_slidescount=2\n", "[Slide1]\n[Slide2]\n",
     "lies before", "times running backwards"},
    {"opt_synchpos1=5x\nopt_slidescount=1\n", "[Slide1]\n", "is no number", "a cut end time"},
    {"opt_slidescount=99999999\n", "", "counts 99999999 slides, more than the 100000 a show may hold",
     "a hostile count"},
    {"opt_slidescount=100001\n", "", "counts 100001 slides, more than the 100000 a show may hold",
     "one slide past the cap"},
    {"opt_slidescount=-1\n", "", "\"-1\" is no number from 0 to 100000", "a negative count"},
    {"opt_slidescount=nan\n", "", "\"nan\" is no number from 0 to 100000", "a NaN count"},
    {"opt_synchpos1=NaN\nopt_slidescount=1\n", "[Slide1]\n", "\"NaN\" is no number",
     "a NaN end time"},
    {"opt_synchpos1=-5\nopt_slidescount=1\n", "[Slide1]\n", "(-5 ms) lies before",
     "a negative end time"},
};

// A hostile 4 MB file of 100,000 empty slide sections: the project takes the sections over in
// their order, each slide on its own section, and the document stays whole. Moving them one at
// a time to the front of the document took minutes here.
TEST_F(ProjectFile, AProjectOfAHundredThousandSlidesIsTakenOverInOrder)
{
    // This is the largest count a show may hold; 100001 is refused in the damage table above.
    constexpr int32_t n = 100000;
    std::string text = "[Main]\nglobalversion=1\nminorversion=34\n";
    for (int32_t k = 1; k <= n; ++k)
        text += "[Slide" + std::to_string(k) + "]\n";
    text += "[Times]\n";
    for (int32_t k = 1; k <= n; ++k)
        text += "opt_synchpos" + std::to_string(k) + "=" + std::to_string(k * 5) + "\n";
    text += "opt_slidescount=" + std::to_string(n) + "\n";
    auto doc = New<TIniFile>();
    ASSERT_TRUE(LoadIniText(doc.Get(), text));
    TSectionList* was = doc->SectionList();
    // The pointers are noted before the load, which moves the sections. Main comes first, so the
    // section of slide k stands at index k, and the checks below use that directly.
    std::vector<TIniSection*> sections;
    for (int32_t i = 0; i < was->Count(); ++i)
        sections.push_back(was->GetSection(i));
    GetKovProgram()->CurrentProjectFile = PathU16(Dir() / "Large.kov");
    auto p = New<TKovProject>();
    ASSERT_TRUE(LoadProjectIni(doc.Get(), p.Get()));
    // An empty source shows that the sections were moved and not copied, which is also why the
    // noted pointers can be compared with those in the project.
    EXPECT_EQ(doc->Count(), 0);
    ASSERT_EQ(p->Slides->GetCount(), n);
    TSectionList* now = p->Document()->SectionList();
    // The project may end up with more sections than the source had, but the ones taken over must
    // fill the front in their old order.
    ASSERT_GE(now->Count(), int32_t(sections.size()));
    // Each section's own index is compared as well as its place, since the two could drift apart
    // in a bulk move. FAIL leaves the test at the first mismatch instead of reporting up to
    // 100,000 of them.
    for (int32_t i = 0; i < int32_t(sections.size()); ++i)
        if (now->GetSection(i) != sections[size_t(i)] || now->GetSection(i)->SectionIndex() != i)
            FAIL() << "section " << i << " is out of place";
    for (int32_t k : {1, 2, n / 2, n})
        EXPECT_EQ(p->Slides->GetItem(k - 1)->GetSection(), sections[size_t(k)]) << k;
    // The last slide runs from 499995 to 500000, which is 5.
    EXPECT_EQ(p->Slides->GetItem(n - 1)->GetDuration(), 5);
    EXPECT_EQ(TIniFile::FindSection(p->Document(), u"Slide77777"), sections[77777]);
}

TEST_F(ProjectFile, DamagedProjectsAreRefusedNamingFileAndFault)
{
    for (const TDamage& d : kDamages) {
        SCOPED_TRACE(d.Why);
        const fs::path file = Dir() / "Damaged.kov";
        const std::string text = std::string("[Main]\nglobalversion=1\nminorversion=34\n") +
                                 d.Slides + (*d.Times ? "[Times]\n" : "") + d.Times;
        // The same path is written anew for each row, and the check after the open makes sure that
        // a refused file keeps its bytes.
        WriteBytes(file, text);
        UnicodeString error;
        EXPECT_FALSE(OpenAndLoad(PathU16(file), &error));
        EXPECT_NE(error.find(PathU16(file)), UnicodeString::npos) << ToOsText(error);
        EXPECT_NE(ToOsText(error).find(d.Says), std::string::npos) << ToOsText(error);
        EXPECT_EQ(ReadBytes(file), text);

        // The loader checks documents that did not come through the opener too.
        auto doc = New<TIniFile>();
        LoadIniText(doc.Get(), text);
        auto p = New<TKovProject>();
        // Without a checked model the loader has to do the checks itself. A refusal must come
        // before any slide is added, so the project stays at no slides.
        EXPECT_FALSE(LoadProjectIni(doc.Get(), p.Get()));
        EXPECT_EQ(p->Slides->GetCount(), 0);
    }
}

TEST_F(ProjectFile, ProjectsCutAnywhereFailAndStayAsTheyWere)
{
    const fs::path whole = Dir() / "Whole.kov";
    fs::create_directories(Dir());
    auto p = MakeProject({1500, 2500, 3500, 4500}, {u"a.jpg", u"b.jpg", u"c.jpg", u"d.jpg"});
    ASSERT_TRUE(SaveProject(PathU16(whole), u"Save", 5, p.Get(), u""));
    const std::string bytes = ReadBytes(whole);
    // The text must be well above 300 bytes, or the loop below would never take its wide steps.
    ASSERT_GT(bytes.size(), 1000u);
    const fs::path cut = Dir() / "Cut.kov";
    int loaded = 0;
    // Every offset near the end, where the times lie; a spread of offsets before.
    for (size_t n = 0; n < bytes.size(); n += n + 300 < bytes.size() ? 7 : 1) {
        const std::string part = bytes.substr(0, n);
        WriteBytes(cut, part);
        UnicodeString error;
        TRef<TKovProject> q = OpenAndLoad(PathU16(cut), &error);
        if (q) {
            // Only the last line's end may go: then it is the whole project.
            EXPECT_GE(n, bytes.size() - 2) << "cut at " << n;
            EXPECT_EQ(DurationsOf(q->Slides), DurationsOf(p->Slides));
            ++loaded;
        } else {
            EXPECT_FALSE(error.empty()) << "cut at " << n;
        }
        ASSERT_EQ(ReadBytes(cut), part) << "cut at " << n;
    }
    // The file ends in a carriage return and a line feed after the count. Losing one or both
    // leaves the count readable, which makes two cuts that may load; losing one more byte takes
    // the count's only digit.
    EXPECT_LE(loaded, 2);
    EXPECT_EQ(ReadBytes(whole), bytes);
}

// The file table with its renames failing.
class TFailingRename : public TFileAPI {
public:
    // Only the move is replaced. The rest of the table works as usual, so the temporary file
    // really gets written and the saver has to clean it up after the failure.
    bool MoveFileEx(const UnicodeString&, const UnicodeString&, uint32_t) override
    {
        errno = EIO;
        return false;
    }
};

TEST_F(ProjectFile, SavingReplacesOnlyWholeFilesAndKeepsTheOldOneOnFailure)
{
    const fs::path file = Dir() / "Show.kov";
    auto p = MakeProject({1000, 2000});
    WriteBytes(file, "old");
    // This document keeps its two slides for the rest of the test, even after the project gets a
    // third. The difference tells later which save reached the file.
    auto doc = New<TIniFile>();
    ASSERT_TRUE(WriteProjectIni(doc.Get(), PathU16(file), u"Save", 5, p.Get()));

    // A leftover temporary file of the chosen name goes first.
    WriteBytes(Dir() / "Show.kovtmp417", "leftover");
    EXPECT_EQ(ProjectTempFileName(PathU16(file), 417), PathU16(Dir() / "Show.kovtmp417"));
    // A read-only leftover cannot simply be opened and overwritten by an ordinary user, but it can
    // be removed, since that depends on the folder's permissions.
    chmod((Dir() / "Show.kovtmp417").c_str(), 0444);
    ASSERT_TRUE(SaveIniToFileNumbered(doc.Get(), PathU16(file), 417));
    EXPECT_FALSE(fs::exists(Dir() / "Show.kovtmp417"));
    EXPECT_NE(ReadBytes(file).find("opt_slidescount=2"), std::string::npos);
    // These three bytes are the UTF-8 byte order mark; a saved project starts with it.
    EXPECT_EQ(ReadBytes(file).substr(0, 3), "\xEF\xBB\xBF");

    // A read-only target is replaced; the new file is writable.
    chmod(file.c_str(), 0444);
    p->Slides->AddNew(false)->SetDuration(3000);
    ASSERT_TRUE(SaveProject(PathU16(file), u"Save", 5, p.Get(), u"/res"));
    EXPECT_NE(ReadBytes(file).find("opt_slidescount=3"), std::string::npos);
    EXPECT_NE(ReadBytes(file).find("OverlapResourcePath=/res"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The target was set to read-only above. The new file must not inherit that, or the user could
    // not go on working with it.
    EXPECT_TRUE(st.st_mode & S_IWUSR);

    // A rename that fails leaves the old file and no temporary one.
    const std::string before = ReadBytes(file);
    TFailingRename failing;
    // The file table is a global pointer and the failing one lives on this stack. The result is
    // kept in ok so that the usual table is back before any check looks at the files.
    TFileAPI* saved = FileAPI;
    FileAPI = &failing;
    const bool ok = SaveIniToFileNumbered(doc.Get(), PathU16(file), 5);
    FileAPI = saved;
    EXPECT_FALSE(ok);
    // The refused save would have written two slides over a file of three, so a replacement that
    // went through after all would be seen here.
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_FALSE(fs::exists(Dir() / "Show.kovtmp5"));

    // A target that is a folder, and a folder that does not exist, fail the same way.
    fs::create_directories(Dir() / "Folder.kov");
    // The first target exists but cannot be replaced by a file; the second has no parent folder,
    // and the saver does not create one. The sweep below covers the temporary names of both
    // attempts.
    EXPECT_FALSE(SaveIniToFile(doc.Get(), PathU16(Dir() / "Folder.kov")));
    EXPECT_TRUE(fs::is_directory(Dir() / "Folder.kov"));
    EXPECT_FALSE(SaveIniToFile(doc.Get(), PathU16(Dir() / "missing/Show.kov")));
    for (const auto& e : fs::directory_iterator(Dir()))
        EXPECT_EQ(e.path().string().find(".kovtmp"), std::string::npos) << e.path();
}

// A save of some megabytes is written behind the text in chunks: the file holds the text
// whole, and a write refused part-way (the file size limit) fails the save and leaves the old
// file as it was.
TEST_F(ProjectFile, BigSavesAreWrittenWholeOrNotAtAll)
{
    const fs::path file = Dir() / "Big.kov";
    fs::create_directories(Dir());
    auto p = MakeProject({1000, 2000});
    // 3 << 20 is 3145728 characters of one byte each in UTF-8. That is about three times the file
    // size limit set below, so a limited save is sure to hit it part-way.
    TIniList::WriteString(p->Slides->GetItem(0)->GetSection(), u"Note",
                          UnicodeString(size_t(3) << 20, u'x'));
    ASSERT_TRUE(SaveProject(PathU16(file), u"Save", 5, p.Get(), u""));
    auto stored = New<TIniFile>();
    // The stored form is built a second time in memory and compared with the file byte for byte.
    // The flag true makes the stream match what the saver puts on disk.
    ASSERT_TRUE(WriteProjectIni(stored.Get(), PathU16(file), u"Save", 5, p.Get()));
    auto out = New<TMemoryStream>();
    ASSERT_TRUE(stored->SaveToStream(out.Get(), true));
    const std::string want(reinterpret_cast<const char*>(out->Data()), size_t(out->GetSize()));
    const std::string before = ReadBytes(file);
    EXPECT_EQ(before, want);

    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // Only the soft limit goes down to 1048576 bytes. The hard limit stays, because a process
    // without privileges could not raise it again and the old value could not be restored.
    small.rlim_cur = rlim_t(1) << 20;
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write return an error, which is the failure the saver has to handle.
    auto* oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Both ways of saving run under the limit and only their results are kept. The limit holds for
    // the whole process, so it is lifted before the checks and their output.
    const bool projectSaved = SaveProject(PathU16(file), u"Save", 5, p.Get(), u"");
    const bool iniSaved = SaveIniToFileNumbered(stored.Get(), PathU16(file), 7);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_FALSE(projectSaved);
    EXPECT_FALSE(iniSaved);
    EXPECT_EQ(ReadBytes(file), before);
    for (const auto& e : fs::directory_iterator(Dir()))
        EXPECT_EQ(e.path().string().find(".kovtmp"), std::string::npos) << e.path();
}

TEST_F(ProjectFile, ASaverKilledAtRandomMomentsLeavesTheOldOrTheNewProject)
{
    const fs::path file = Dir() / "Busy.kov";
    fs::create_directories(Dir());
    // Big enough that a save takes a while; the two differ in every slide's time. Loaded
    // from files, as the editor holds them.
    std::vector<int32_t> a(400, 1000), b(401, 2000);
    TRef<TKovProject> pa, pb;
    // The tuples carry pointers, so assigning through p fills pa and pb outside the loop. Each
    // project is saved and opened again before it is used.
    for (auto [p, d, name] : {std::tuple{&pa, &a, "a.kov"}, std::tuple{&pb, &b, "b.kov"}}) {
        auto made = New<TKovProject>();
        SetDefaults(made.Get(), false);
        for (int32_t ms : *d) {
            TSlide* s = made->Slides->AddNew(false);
            s->SetDuration(ms);
            TIniList::WriteString(s->GetRootContainer(), u"Caption", u"A slide with some text");
        }
        ASSERT_TRUE(SaveProject(PathU16(Dir() / name), u"Save", 5, made.Get(), u""));
        *p = OpenAndLoad(PathU16(Dir() / name));
        ASSERT_TRUE(*p);
    }
    ASSERT_TRUE(SaveProject(PathU16(file), u"Save", 5, pa.Get(), u""));
    // A save's length here, to spread the kills over the next saves.
    const auto t0 = std::chrono::steady_clock::now();
    // The file already exists by now, so this measures a replacing save like those the child will
    // do. The floor of 1000 microseconds keeps the delays below from shrinking to nothing on a
    // fast disk.
    ASSERT_TRUE(SaveProject(PathU16(file), u"Save", 5, pa.Get(), u""));
    const int64_t saveUs = std::max<int64_t>(
        1000, std::chrono::duration_cast<std::chrono::microseconds>(
                  std::chrono::steady_clock::now() - t0)
                  .count());
    // The fixed seed gives the same sequence of delay factors on each run; where a kill really
    // lands still depends on the machine.
    std::mt19937 rng{11};
    int hitTemporary = 0;
    for (int round = 0; round < 12; ++round) {
        // The pipe tells the parent when the child is at work. Without it a kill could come before
        // the child's first save and the round would show nothing.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        // Output still in the buffers would be copied into the child by fork and could appear
        // twice.
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            // The child saves pb and pa in turn until it is killed and never returns into the
            // test. _exit ends it without running the parent's exit handlers, should the pipe
            // fail.
            for (int i = 0;; ++i) {
                SaveProject(PathU16(file), u"Save", 5, i % 2 ? pa.Get() : pb.Get(), u"");
                if (i == 0 && write(ready[1], "x", 1) != 1)
                    _exit(1);
            }
        }
        // The parent closes its own writing end. If the child dies before it reports, read then
        // returns 0 and the test fails instead of waiting for ever.
        close(ready[1]);
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1);  // the child's first save is behind it
        close(ready[0]);
        // The wait is up to three save lengths. With a save of 8000 microseconds and a random 1500
        // it is 1500 * 8000 / 1000 = 12000, which falls about one and a half saves after the
        // signal.
        std::this_thread::sleep_for(std::chrono::microseconds(int64_t(rng() % 3000) * saveUs / 1000));
        // SIGKILL cannot be caught, so the child gets no chance to tidy up. waitpid then makes
        // sure it is gone before the parent reads the file.
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        UnicodeString error;
        TRef<TKovProject> q = OpenAndLoad(PathU16(file), &error);
        ASSERT_TRUE(q) << "round " << round << ": " << ToOsText(error);
        const std::vector<int32_t> got = DurationsOf(q->Slides);
        // The file must hold 400 slides of 1000 or 401 slides of 2000. Anything else would be a
        // mixture of two saves or a part of one.
        EXPECT_TRUE(got == a || got == b) << "round " << round << ": " << got.size() << " slides";
        for (const auto& e : fs::directory_iterator(Dir()))
            if (e.path().string().find(".kovtmp") != std::string::npos) {
                ++hitTemporary;  // killed while writing: the leftover is all it left
                fs::remove(e.path());
            }
    }
    // The number is recorded and not checked, since whether a kill meets a half-written temporary
    // file is a matter of timing. Removing each leftover above keeps it from being counted again
    // in the next round.
    RecordProperty("KilledWhileWriting", hitTemporary);
}

TEST_F(ProjectFile, CollectedFilesAreThoseOfTheStoredForm)
{
    const fs::path a = Dir() / "collect";
    WriteBytes(a / "p1.jpg", "1");
    WriteBytes(a / "song.mp3", "m");
    auto p = MakeProject({1000, 1000}, {PathU16(a / "p1.jpg"), PathU16(a / "gone.jpg")},
                         PathU16(a / "song.mp3"));
    TRef<TGetProjFiles> files = CollectProjectFiles(p.Get(), false, true);
    ASSERT_TRUE(files);
    EXPECT_TRUE(files->ForBuild);
    auto has = [](const std::vector<UnicodeString>& list, const fs::path& f) {
        return std::find(list.begin(), list.end(), PathU16(f)) != list.end();
    };
    // A file the project names is collected even when it is not on disk: gone.jpg is in both
    // lists, the other two only in this one.
    for (const char* name : {"p1.jpg", "gone.jpg", "song.mp3"})
        EXPECT_TRUE(has(files->UniqueFiles, a / name)) << name;
    EXPECT_TRUE(has(files->MissingFiles, a / "gone.jpg"));
    EXPECT_FALSE(has(files->MissingFiles, a / "p1.jpg"));
    EXPECT_EQ(PictureOf(p.Get(), 0), PathU16(a / "p1.jpg")) << "the project itself is not changed";
}

TEST_F(ProjectFile, AMovedProjectFindsItsFilesBelowItsFolderAndSavesThere)
{
    const fs::path a = Dir() / "old/Holiday";
    WriteBytes(a / "photos/p1.jpg", "1");
    WriteBytes(a / "photos/p2.png", "2");
    WriteBytes(a / "photos/deep/p3.jpg", "3");
    WriteBytes(a / "music/song.mp3", "m");
    WriteBytes(a / "bg.jpg", "b");
    // The four pictures are named in four ways: absolute below the old folder, relative, as a
    // Windows path from another machine, and absolute with no file behind it. Each takes its own
    // way through the resolver.
    auto p =
        MakeProject({1000, 1000, 1000, 1000},
                    {PathU16(a / "photos/p1.jpg"), u"photos/p2.png",
                     u"C:\\Users\\ann\\Holiday\\photos\\deep\\p3.jpg", PathU16(a / "gone.jpg")},
                    PathU16(a / "music/song.mp3"));
    p->WriteString(u"::opt_bfn:", PathU16(a / "bg.jpg"));
    // An empty name must not be joined with the project folder, which would turn "no picture" into
    // a path.
    p->Slides->GetItem(1)->WriteString(u"::bfn:", u"");
    ASSERT_TRUE(SaveProject(PathU16(a / "Holiday.kov"), u"Save", 5, p.Get(), u""));

    const fs::path b = Dir() / "new/Holiday";
    fs::create_directories(b.parent_path());
    // The rename needs the parent of the new folder but not the folder itself. Afterwards nothing
    // is left at the old place, so names stored below it can only be found by looking in the new
    // one.
    fs::rename(a, b);
    UnicodeString error;
    TRef<TKovProject> q = OpenAndLoad(PathU16(b / "Holiday.kov"), &error);
    ASSERT_TRUE(q) << ToOsText(error);
    EXPECT_EQ(q->FileName, PathU16(b / "Holiday.kov"));
    EXPECT_EQ(PictureOf(q.Get(), 0), PathU16(b / "photos/p1.jpg"))
        << "re-based from the old folder";
    EXPECT_EQ(PictureOf(q.Get(), 1), PathU16(b / "photos/p2.png"))
        << "relative, with its subfolder";
    EXPECT_EQ(PictureOf(q.Get(), 2), PathU16(b / "photos/deep/p3.jpg")) << "by its trailing parts";
    EXPECT_EQ(PictureOf(q.Get(), 3), PathU16(a / "gone.jpg")) << "found nowhere: kept";
    EXPECT_EQ(q->ReadString(u"::opt_bfn:"), PathU16(b / "bg.jpg"));
    EXPECT_EQ(KeyOf(q->Slides->GetItem(1)->GetSection(), u"bfn"), u"") << "empty stays empty";
    TIniObject* item = q->GetMusicObject()->FindObject(u"Track1")->FindObject(u"Item1");
    EXPECT_EQ(KeyOf(item, u"FileName"), PathU16(b / "music/song.mp3"));

    // Saved where it is now, naming the files where they are now.
    ASSERT_TRUE(SaveProject(q->FileName, u"Save", 5, q.Get(), u""));
    // The save must follow the project to its new folder and not bring the old one back through
    // the stored ProjectFilePath.
    EXPECT_FALSE(fs::exists(a));
    const std::string text = ReadBytes(b / "Holiday.kov");
    EXPECT_NE(text.find("ProjectFilePath=" + (b / "Holiday.kov").string()), std::string::npos);
    EXPECT_NE(text.find("ImageName=" + (b / "photos/p1.jpg").string()), std::string::npos);
}

// Blocks whose names all stay are left unread; one moved name anywhere below a slide, or a
// clip of the store named through a video that itself stays, still moves.
TEST_F(ProjectFile, AMovedProjectMovesNamesDeepInBlocksAndInTheClipStore)
{
    const fs::path dir = Dir() / "Clips";
    WriteBytes(dir / "media/clip.mp4", "v");
    WriteBytes(dir / "pics/deep.jpg", "d");
    WriteBytes(dir / "kept.jpg", "k");
    const std::string kept = (dir / "kept.jpg").string();
    // The file is written by hand to control which names still exist. Those below /old are found
    // by their trailing parts: /old/media/clip.mp4 becomes media/clip.mp4 in the project's folder.
    // On slide 1 the video's own name is good and only its ClipGUID leads to the clip with the old
    // name; slide 2 has a good and an old name side by side in one group.
    WriteBytes(dir / "Clips.kov",
               "[Main]\r\nglobalversion=1\r\nminorversion=34\r\n[Tracks]\r\n"
               "object C1:VideoClip\r\n  ClipGUID={c1}\r\n  FileName=/old/media/clip.mp4\r\n"
               "end\r\n[Times]\r\nopt_synchpos1=1000\r\nopt_synchpos2=2000\r\n"
               "opt_synchpos3=3000\r\nopt_slidescount=3\r\n"
               "[Slide1]\r\nobject Container:Root\r\n  object V:Video\r\n    FileName=" +
                   kept + "\r\n    ClipGUID={c1}\r\n  end\r\nend\r\n"
               "[Slide2]\r\nobject Container:Root\r\n  object G:Group\r\n"
               "    object Kept:Image\r\n      ImageName=" + kept + "\r\n    end\r\n"
               "    object Deep:Image\r\n      ImageName=/old/pics/deep.jpg\r\n    end\r\n"
               "  end\r\nend\r\n"
               "[Slide3]\r\nobject Container:Root\r\n  object Kept:Image\r\n    ImageName=" +
                   kept + "\r\n  end\r\nend\r\n");
    UnicodeString error;
    TRef<TKovProject> q = OpenAndLoad(PathU16(dir / "Clips.kov"), &error);
    ASSERT_TRUE(q) << ToOsText(error);
    TIniSection* tracks = TIniFile::FindSection(q->Document(), u"Tracks");
    EXPECT_EQ(KeyOf(tracks->FindObject(u"C1"), u"FileName"), PathU16(dir / "media/clip.mp4"));
    TIniObject* group = q->Slides->GetItem(1)->GetRootContainer()->FindObject(u"G");
    ASSERT_TRUE(group);
    EXPECT_EQ(KeyOf(group->FindObject(u"Deep"), u"ImageName"), PathU16(dir / "pics/deep.jpg"));
    // The neighbour in the same group has to stay as it was while Deep is moved.
    EXPECT_EQ(KeyOf(group->FindObject(u"Kept"), u"ImageName"), PathU16(dir / "kept.jpg"));
    TIniObject* root = q->Slides->GetItem(2)->GetRootContainer();
    EXPECT_EQ(KeyOf(root->FindObject(u"Kept"), u"ImageName"), PathU16(dir / "kept.jpg"));
}

TEST_F(ProjectFile, AnOpenedProjectSavesTheTextOfItsStoredForm)
{
    // Saving an opened project writes from its document; the text must be the stored form.
    const fs::path file = Dir() / "Edited.kov";
    // Bookkeeping sits at different depths here: in Main, inside the Music object, in a slide
    // section, in an object two levels down, and as a RecoveryData section between two slides. The
    // undoid=keep inside Music is an object's key and not a section's, so it has to survive.
    WriteBytes(file, "\xEF\xBB\xBF; made by hand\r\n[Main]\r\nglobalversion=1\r\nminorversion=34\r\n"
                     "undoid=4\r\n$main=1\r\nobject Music:Music\r\n  $deep=2\r\n  undoid=keep\r\nend\r\n"
                     "[Times]\r\nopt_synchpos1=1000\r\nopt_synchpos2=3000\r\nopt_slidescount=2\r\n"
                     "[Slide1]\r\nundoid=9\r\nobject Container:Root\r\n  object A:Image\r\n"
                     "    $sel=1\r\n    ImageName=/x/a.jpg\r\n  end\r\nend\r\n"
                     "[RecoveryData]\r\nMark=1\r\n[Slide2]\r\nbfn=\r\n[Other]\r\nUndoID=5\r\n");
    TRef<TKovProject> p = OpenAndLoad(PathU16(file));
    ASSERT_TRUE(p);
    // Slide 2 goes from 2000 to 4000, so its end must be written as 1000 + 4000 = 5000 and not as
    // the 3000 that was read.
    p->Slides->GetItem(1)->SetDuration(4000);
    // A $ key added after opening has to be dropped just like those that came from the file.
    TIniList::WriteString(p->Slides->GetItem(0)->GetSection(), u"$touched", u"1");
    ASSERT_TRUE(SaveProject(PathU16(file), u"Save", 5, p.Get(), u"/res"));

    auto stored = New<TIniFile>();
    ASSERT_TRUE(WriteProjectIni(stored.Get(), PathU16(file), u"Save", 5, p.Get()));
    // SaveProject puts its last argument under this key. WriteProjectIni has no such argument, so
    // the key is added by hand before the texts are compared.
    stored->WriteString(u"Main", u"OverlapResourcePath", u"/res");
    auto out = New<TMemoryStream>();
    ASSERT_TRUE(stored->SaveToStream(out.Get(), true));
    const std::string want(reinterpret_cast<const char*>(out->Data()), size_t(out->GetSize()));
    EXPECT_EQ(ReadBytes(file), want);
    EXPECT_EQ(want.find('$'), std::string::npos);
    EXPECT_NE(want.find("undoid=keep"), std::string::npos) << "only a section's own undoid goes";
    EXPECT_NE(want.find("opt_synchpos2=5000\r\nopt_slidescount=2\r\n"), std::string::npos);
}

TEST_F(ProjectFile, ASavedProjectNamesNoButtonsFolderAndItsReaderFillsInItsOwn)
{
    const UnicodeString here = GetKovProgram()->ButtonsFolder;
    // An empty folder here would make the checks below pass without showing that the save blanks
    // anything.
    ASSERT_FALSE(here.empty());
    fs::create_directories(Dir() / "buttons");
    const UnicodeString reader = PathU16(Dir() / "buttons") + u"/";
    // Both ways a project is saved: through a copy of its document (new slides) and straight
    // from it (an opened project).
    auto copied = MakeProject({1000});
    ASSERT_TRUE(SaveProject(PathU16(Dir() / "Opened.kov"), u"Save", 5, copied.Get(), u""));
    TRef<TKovProject> inOrder = OpenAndLoad(PathU16(Dir() / "Opened.kov"));
    ASSERT_TRUE(inOrder);
    for (TKovProject* p : {copied.Get(), inOrder.Get()}) {
        SCOPED_TRACE(p == copied.Get() ? "copied" : "in order");
        EXPECT_EQ(p->Document()->ReadString(u"Main", u"PathToButtons", u""), here);
        const fs::path file = Dir() / "Buttons.kov";
        ASSERT_TRUE(SaveProject(PathU16(file), u"Save", 5, p, u""));
        // The line breaks on both sides pin down a whole line: the key is still written, but with
        // nothing after the equals sign.
        EXPECT_NE(ReadBytes(file).find("\r\nPathToButtons=\r\n"), std::string::npos)
            << "the file names no folder of this program";
        EXPECT_EQ(p->Document()->ReadString(u"Main", u"PathToButtons", u""), here)
            << "the open project keeps the program's folder";
        // The reader passes in its own folder, and the blank key is filled with it. The trailing
        // slash is part of the value that is expected back.
        TRef<TIniFile> shown = LoadShowDocument(PathU16(file), reader);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->ReadString(u"Main", u"PathToButtons", u""), reader);
    }
    // A show naming a folder of its own keeps it while it is there.
    fs::create_directories(Dir() / "theirs");
    const UnicodeString theirs = PathU16(Dir() / "theirs") + u"/";
    struct Case { UnicodeString Named, Read; const char* Why; };
    const Case cases[] = {
        {theirs, theirs, "a folder that is there"},
        {u"/nowhere/Buttons/", reader, "a folder of another machine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        const fs::path file = Dir() / "Named.kov";
        ASSERT_TRUE(SaveProject(PathU16(file), u"Save", 5, inOrder.Get(), u""));
        // SaveProject would blank the key, so the folder is written into the saved file through a
        // plain document.
        auto doc = New<TIniFile>();
        ASSERT_TRUE(doc->LoadFromFile(PathU16(file)));
        doc->WriteString(u"Main", u"PathToButtons", c.Named);
        ASSERT_TRUE(SaveIniToFile(doc.Get(), PathU16(file)));
        // A folder that exists wins over the reader's own; one that does not exist is replaced by
        // the reader's.
        TRef<TIniFile> shown = LoadShowDocument(PathU16(file), reader);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->ReadString(u"Main", u"PathToButtons", u""), c.Read);
    }
}

TEST_F(ProjectFile, AProjectOpenedWhereItWasSavedKeepsItsNames)
{
    const fs::path file = Dir() / "Here.kov";
    // This copy would be found for /elsewhere/gone.jpg by its last part. The name must stay all
    // the same, because the project is opened where it was saved and so nothing has moved.
    WriteBytes(Dir() / "gone.jpg", "a copy beside the project");
    auto p = MakeProject({1000, 1000}, {u"photos/a.jpg", u"/elsewhere/gone.jpg"});
    ASSERT_TRUE(SaveProject(PathU16(file), u"Save", 5, p.Get(), u""));
    TRef<TKovProject> q = OpenAndLoad(PathU16(file));
    ASSERT_TRUE(q);
    EXPECT_EQ(PictureOf(q.Get(), 0), u"photos/a.jpg");
    EXPECT_EQ(PictureOf(q.Get(), 1), u"/elsewhere/gone.jpg");
    EXPECT_TRUE(q->GetMusicObject());

    // The same file as a template has its names looked for.
    q->WriteString(u"::IsTemplate:", u"1");
    ASSERT_TRUE(SaveProject(PathU16(file), u"Save", 5, q.Get(), u""));
    TRef<TKovProject> t = OpenAndLoad(PathU16(file));
    ASSERT_TRUE(t);
    EXPECT_EQ(PictureOf(t.Get(), 1), PathU16(Dir() / "gone.jpg"));
}

TEST_F(ProjectFile, ResolverTriesTheLongestTrailingPartsFirst)
{
    const fs::path prj = Dir() / "Show";
    WriteBytes(prj / "x.jpg", "beside");
    WriteBytes(prj / "sub/x.jpg", "sub");
    WriteBytes(prj / "pic.png_kovconv_.qxgfx", "converted");
    WriteBytes(Dir() / "here.jpg", "here");
    WriteBytes(Dir() / "sub/x.jpg", "elsewhere");
    // The project file itself is never written; the resolver is only given its path, to know the
    // folder.
    const UnicodeString file = PathU16(prj / "Show.kov");
    struct TCase {
        UnicodeString Name;
        UnicodeString Want;
        bool Force;
        const char* Why;
    };
    // Leading parts are dropped one by one until something below the project's folder matches:
    // /elsewhere/sub/x.jpg gives sub/x.jpg before x.jpg gets a turn, while D:\a\b\x.jpg only
    // matches at x.jpg. An existing file keeps its name unless Force is set, and then a copy in
    // the project is preferred where there is one.
    const TCase cases[] = {
        {u"", u"", false, "empty"},
        {u"%styles%/a.png", u"%styles%/a.png", false, "a macro"},
        {PathU16(Dir() / "here.jpg"), PathU16(Dir() / "here.jpg"), false, "exists"},
        {u"/elsewhere/sub/x.jpg", PathU16(prj / "sub/x.jpg"), false, "longest part first"},
        {u"D:\\a\\b\\x.jpg", PathU16(prj / "x.jpg"), false, "a drive path by its name"},
        {u"sub\\x.jpg", PathU16(prj / "sub/x.jpg"), false, "relative"},
        {u"../x.jpg", u"../x.jpg", false, "a name leaving its folder is not looked for"},
        {u"/nowhere/pic.png", PathU16(prj / "pic.png_kovconv_.qxgfx"), false, "converted copy"},
        {u"/nowhere/none.jpg", u"/nowhere/none.jpg", false, "nowhere"},
        {PathU16(Dir() / "here.jpg"), PathU16(Dir() / "here.jpg"), true, "forced without a copy"},
        {PathU16(Dir() / "sub/x.jpg"), PathU16(prj / "sub/x.jpg"), true,
         "forced to the project's copy"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(ResolveMovedFile(c.Name, file, c.Force), c.Want);
    }
    EXPECT_EQ(ResolveMovedFile(u"sub/x.jpg", u"", false), u"sub/x.jpg") << "no project folder";
}

TEST_F(ProjectFile, PathModifiersNameTheMacrosAndTheOtherStores)
{
    TPathModifiersList macros;
    AddPathModifier(macros, u"%a%", u"/data/a", false);
    AddPathModifier(macros, u"%b%", u"/data/b", true);
    SetPathModifiers(macros);
    // The store passed to WritePathModifiers below is second in this list. It must come first in
    // storepaths, followed by the other root, and must not appear twice.
    SetResourceRoots(u"/res/project|/res/store", 0);
    auto doc = New<TIniFile>();
    LoadIniText(doc.Get(), "[Main]\nx=1\n[Times]\nopt_slidescount=0\n");
    TByteString store;
    store.SetUnicode(u"/res/store");
    WritePathModifiers(doc.Get(), store);
    TIniSection* s = TIniFile::FindSection(doc.Get(), u"PathModifiers");
    ASSERT_TRUE(s);
    EXPECT_EQ(KeyOf(s, u"Env0"), u"%a%");
    EXPECT_EQ(KeyOf(s, u"Path1"), u"/data/b");
    EXPECT_EQ(KeyOf(s, u"Def0"), u"0");
    EXPECT_EQ(KeyOf(s, u"Def1"), u"1");
    EXPECT_EQ(KeyOf(s, u"Count"), u"2");
    EXPECT_EQ(KeyOf(s, u"storepaths"), u"/res/store|/res/project");
    // The source has only Main and Times, so the new section has to be put between them, which
    // moves Times to index 2.
    EXPECT_EQ(doc->SectionList()->GetSection(2)->GetName(), u"Times") << "Times stays last";
    // The resource roots are global, so they are released here and do not reach the tests that
    // follow.
    FreeResourceRoots();
}

}  // namespace
}  // namespace kov::test
