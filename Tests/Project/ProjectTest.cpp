// The project object: defaults, mapped and computed options, events, files and the lock.
#include "KovDocShowKeys.h"
#include "KovMainProjectTemplates.h"
#include "KovProjectHeader.h"
#include "KovProjectMacros.h"
#include "qxIniUndo.h"
#include "qxKovResourceManager.h"
#include "qxUTF8.h"
#include "ProjectTestSupport.h"
#include "qxEvents.h"
#include "qxKovEffects.h"
#include "qxKovPathMacros.h"
#include "qxVirtFileResSys.h"
#include "qyFileUtils.h"
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace kov::test {
namespace {

// The tests build projects in a temporary program environment and compare different views of the
// same data, such as the raw ini document against the values read through the project's option
// access. Others follow the events a project sends, its lock, its undo object and the folders
// derived from its file name. The current project, the event hub, the path macros and the program
// object are shared by the whole process, so tests make a project current before they expand
// macros. The fixture gives each of its tests a fresh environment, and the plain tests near the
// end create their own.
class ProjectTest : public testing::Test {
protected:
    TProgramEnv Env;
};

TEST_F(ProjectTest, SetDefaultsWritesHeaderOptionsAndMappings)
{
    // A store catalogue holding "dissolve", in the user's transitions folder.
    auto p = New<TKovProject>();
    // Path macros follow the current project, so it is set before %effects% is expanded to find
    // where the catalogue belongs.
    SetCurrentProject(p.Get());
    const UnicodeString store = ExpandPathMacros(u"%effects%/effectstore.ini");
    ASSERT_FALSE(store.empty());
    ForceDirectories(ExtractFilePath(store, false));
    auto storeDoc = New<TIniFile>();
    // The catalogue's time of 1500 differs from the 2000 of the program's own dissolve, so the
    // last check of this test shows that the entry was taken from here.
    LoadIniText(storeDoc.Get(), "[Main]\r\nobject TheEffect:AnEffect\r\ntime=1500\r\n"
                                "object dissolve:custom\r\ncaption=Dissolve\r\nend\r\nend\r\n");
    ASSERT_TRUE(storeDoc->SaveToFile(store));
    // The lock is taken only so that SetDefaults can be seen to drop it, together with the file
    // name.
    ASSERT_TRUE(p->Lock(Env.Folder() / "p.kov"));
    SetDefaults(p.Get(), true);

    EXPECT_FALSE(p->IsLocked());
    EXPECT_TRUE(p->FileName.empty());
    TIniSection* main = TIniFile::FindSection(p->Document(), u"Main");
    // Stored is the raw text in the document, and Read is what a caller gets. They differ in two
    // rows: opt_bcolorStyle is mapped, so a stored 1 reads as 0, and an empty AspectRatio is
    // computed from the screen size.
    struct TRow {
        const char16_t* Key;
        const char16_t* Stored;
        const char16_t* Read;  // through the project's option access
    };
    constexpr TRow kRows[] = {
        {u"filetype", u"Project file of KOV Vantor Studio", u"Project file of KOV Vantor Studio"},
        {u"globalversion", u"1", u"1"},
        {u"minorversion", u"34", u"34"},
        {u"type", u"save", u"save"},
        {u"DefDuration", u"5000", u"5000"},
        {u"opt_repeat", u"Close", u"Close"},
        {u"opt_bcolorStyle", u"1", u"0"},
        {u"opt_bstyle", u"1", u"1"},
        {u"opt_runapponexitiflastslide", u"1", u"1"},
        {u"AspectRatio", u"", u"16-9"},
        {u"projectname", u"", u""},
        {u"opt_newnavbuttons_count", u"3", u"3"},
        {u"opt_newnavbutton3", u"print", u"print"},
        {u"opt_cpbuttons_def_count", u"4", u"4"},
        {u"opt_cpbutton_def4", u"forward", u"forward"},
        {u"Comment_ShadowDistance", u"1.5", u"1.5"},
        {u"opt_global_ShadowOpacity", u"59", u"59"},
        {u"opt_macfolder", u"", u""},
    };
    for (const TRow& r : kRows) {
        // The key is narrowed one unit at a time for the trace message, which works because the
        // keys are plain ASCII.
        SCOPED_TRACE(std::string(r.Key, r.Key + std::char_traits<char16_t>::length(r.Key)).c_str());
        EXPECT_EQ(KeyOf(main, r.Key), r.Stored);
        EXPECT_EQ(p->ReadRaw(u"", r.Key), r.Read);
    }
    // The key exists, so its spec's default does not apply.
    EXPECT_EQ(p->ReadString(u"::projectname:Project1"), u"Project1");
    EXPECT_EQ(KeyOf(main, u"projectname"), u"");
    // The blank at the end belongs to the stored value, and the comparison is exact.
    EXPECT_EQ(KeyOf(main, u"KovVersion"), u"12.0Build 1 ");

    EXPECT_NE(p->Effects->FindStoredEffect(u"dissolve"), nullptr);
    EXPECT_TRUE(p->Effects->FindEffect(u"dissolve")->IsChecked());
    EXPECT_EQ(p->Effects->GetDefaultTimeText(), u"1500");
}

TEST_F(ProjectTest, ANewProjectsOptionsAreWrittenInTheirOrderWithTheirValues)
{
    // Keys of the show document and options of the project alike: a new project's file keeps
    // its bytes whichever way a key is written.
    auto p = New<TKovProject>();
    SetDefaults(p.Get(), false);
    TIniSection* main = TIniFile::FindSection(p->Document(), u"Main");
    ASSERT_NE(main, nullptr);
    std::string lines;
    bool inside = false;
    for (int32_t i = 0; i < main->Count(); ++i) {
        TIniItem* item = main->Items(i);
        const std::string name = UnicodeToUTF8(item->GetName());
        // Collecting starts at DefDuration and stops after opt_macfolder, and nested objects are
        // skipped. Comparing the run as one string checks values and order, and a key added or
        // lost in between fails as well.
        inside = inside || name == "DefDuration";
        if (!inside || !item->IsKey())
            continue;
        lines += name + "=" + UnicodeToUTF8(TIniItem::GetValue(item)) + "\n";
        if (name == "opt_macfolder")
            break;
    }
    EXPECT_EQ(lines,
              "DefDuration=5000\nopt_repeat=Close\nopt_manualshow=0\nopt_synchpermitcontrol=1\n"
              "opt_exitonmove=0\nopt_lockwheel=1\nopt_leftmouse=None\n"
              "opt_rightmouse=Next slide\nopt_hidecursor=2\nopt_hc2_hideinterval=3\nopt_fcp=1\n"
              "opt_nav_schema=Video style\nopt_hidenavbar=1\nopt_nav_hideinterval=3\n"
              "opt_nav_fadein=200\nopt_nav_hidefadeout=300\nopt_nav_viewscale=9\n"
              "opt_nav_usevideoscale=0\nopt_nav_offset=1.5\nopt_cp=Bottom\nopt_nav_hue=0\n"
              "opt_nav_wndbottom=1\nopt_nav_showbg=1\nopt_nav_videoexit=1\nAspectRatio=\n"
              "opt_scr_full=1\nopt_scr_width=1920\nopt_scr_height=1080\nopt_scr_hidercolor=0\n"
              "opt_withoutborder=0\nopt_scr_caption=\nopt_scr_unsharpamount=0\nopt_bstyle=1\n"
              "opt_bfn=\nopt_bcolor=0\nopt_bcolor1=16711680\nopt_bcolor2=0\n"
              "opt_bcolorStyle=1\nopt_bsize=100\nopt_scrpercent=100\nopt_slidemode=0\n"
              "Comment_DefText=\nComment_FontName=Arial\nComment_FontStyle=\n"
              "Comment_FontColor=16777215\nComment_LineHeight=4\nComment_Align=Center\n"
              "Comment_LinesSpacing=0\nComment_Offset=3\nComment_Position=Top\nopt_useicon=0\n"
              "opt_iconfn1=\nopt_syncmode=1\nopt_pausewheninactive=1\nopt_logo=0\n"
              "opt_logo_fn=\nopt_logo_pos=7\nopt_logo_opacity=100\nopt_logo_offset=20\n"
              "opt_logo_size=30\nopt_usepass=0\nopt_Pass=\nopt_runapponexit=0\n"
              "opt_runapponexitfn=\nopt_runapponexitiflastslide=1\nopt_lockf1=0\n"
              "IsTemplate=0\nopt_exportaudiotracks=0\nopt_exportaudiotracksbitrate=256\n"
              "style_name=My style\nstyle_category=User styles\nstyle_author=\n"
              "style_useaspect=0\nstyle_guid=\nopt_prog_voicefolder=\n"
              "opt_locktrackofslides=0\nopt_exefn=\nopt_exezipfn=\nopt_scrfn=\n"
              "opt_macfolder=\n");
}

TEST_F(ProjectTest, SetDefaultsWithoutDissolveAnywhereGivesTheProgramsOwnDissolve)
{
    // Checking the virtual "default" stores nothing: without an entry of the project the
    // default slides would show a time and play cuts. The program's own dissolve is the entry.
    for (bool withDissolve : {true, false}) {
        // No store catalogue is written here, so both values of the flag must lead to the same
        // single stored entry.
        SCOPED_TRACE(withDissolve);
        auto p = New<TKovProject>();
        SetDefaults(p.Get(), withDissolve);
        EXPECT_EQ(p->Effects->StoredCount(), 1);
        TEffectProp* dissolve = p->Effects->FindStoredEffect(u"dissolve");
        ASSERT_NE(dissolve, nullptr);
        EXPECT_TRUE(dissolve->IsChecked());
        EXPECT_EQ(dissolve->GetStdIndex(), 2) << "the show's built-in dissolve";
        EXPECT_TRUE(p->HasCheckedTransitions());
        EXPECT_EQ(p->Effects->GetDefaultTime(), 2000);
    }
}

TEST_F(ProjectTest, ACheckOnAVirtualEntryIsNoCheckedTransition)
{
    auto p = New<TKovProject>();
    // "default" is a virtual entry, so the check leaves nothing in the project. The second slide
    // then uses the default transition with a time of 0, which means a cut.
    p->Effects->FindEffect(u"default")->SetChecked(kEffectChecked);
    EXPECT_FALSE(p->HasCheckedTransitions()) << "nothing the file keeps or the show draws";
    p->Slides->AddNew(false);
    p->Slides->AddNew(false);
    EXPECT_TRUE(p->Slides->GetItem(1)->UsesDefaultTransition());
    EXPECT_EQ(p->Slides->GetItem(1)->GetEffectTime(), 0);
}

TEST_F(ProjectTest, AspectRatioReadsAgainstTheScreenSize)
{
    struct TCase {
        const char16_t* Stored;
        const char16_t* W;
        const char16_t* H;
        const char16_t* Read;
    };
    // With nothing stored the ratio comes from the size: 1920x1080 reduces to 16-9, while 1000x700
    // gives 10-7, which reads as Custom. A stored ratio holds only if the size agrees: 4-3 fits
    // 1024x768, as 1024*3 and 768*4 are both 3072, but not 1920x1080. "1-2-3" is no pair of
    // numbers.
    constexpr TCase kCases[] = {
        {u"", u"1920", u"1080", u"16-9"},  {u"", u"1000", u"1000", u"1-1"},
        {u"", u"1000", u"700", u"Custom"}, {u"4-3", u"1920", u"1080", u"Custom"},
        {u"4-3", u"1024", u"768", u"4-3"}, {u"Custom", u"1920", u"1080", u"Custom"},
        // A height of 0 is no show's: the show plays at the default size, and so it reads.
        {u"16-0", u"1920", u"1080", u"Custom"}, {u"", u"1920", u"0", u"16-9"},
        {u"1-2-3", u"1", u"2", u"Custom"},
    };
    auto p = New<TKovProject>();
    for (const TCase& c : kCases) {
        // The three keys go straight into the document, so the value read back is worked out at
        // the time of reading.
        p->Document()->WriteString(u"Main", u"AspectRatio", c.Stored);
        p->Document()->WriteString(u"Main", u"opt_scr_width", c.W);
        p->Document()->WriteString(u"Main", u"opt_scr_height", c.H);
        EXPECT_EQ(p->ReadString(u"::AspectRatio:"), c.Read);
    }
}

TEST_F(ProjectTest, VirtualKeysAndColourStyleMapping)
{
    auto p = New<TKovProject>();
    p->WriteString(u"::opt_bcolorStyle:0", u"0");
    EXPECT_EQ(p->Document()->ReadString(u"Main", u"opt_bcolorStyle", u""), u"1");
    EXPECT_EQ(p->ReadString(u"::opt_bcolorStyle:0"), u"0");
    // Once the key is gone the caller's default 7 comes back unchanged: the mapping applies to
    // stored values and not to defaults.
    Free(TIniList::FindKey(TIniFile::FindSection(p->Document(), u"Main"), u"opt_bcolorStyle"));
    EXPECT_EQ(p->ReadString(u"::opt_bcolorStyle:7"), u"7");

    // Default transition time 1500 with the full-duration display on: 1000 - 1500 -> 2.
    p->Effects->SetDefaultTime(u"1500");
    Env.Program()->WriteString(u":Main:sav_showfullslideduration:0", u"1");
    // The displayed duration includes the transition. Writing 1000 would leave 1000 - 1500 = -500
    // for the slide itself, so the smallest value 2 is stored, and reading adds the 1500 again to
    // give 1502.
    p->WriteString(u":virt:virtdefduration:5000", u"1000");
    EXPECT_EQ(p->GetDefDuration(), 2);
    EXPECT_EQ(p->ReadString(u":virt:virtdefduration:"), u"1502");
    Env.Program()->WriteString(u":Main:sav_showfullslideduration:0", u"0");
    p->WriteString(u":virt:virtdefduration:5000", u"4000");
    EXPECT_EQ(p->ReadString(u":virt:virtdefduration:"), u"4000");
    // A negative duration is refused and the 4000 written before stays.
    p->WriteString(u":virt:virtdefduration:5000", u"-5");
    EXPECT_EQ(p->GetDefDuration(), 4000);

    for (const char16_t* mode : {u"0", u"1", u"2"}) {
        p->WriteString(u":virt:screenmodevirt:", mode);
        EXPECT_EQ(p->ReadString(u":virt:screenmodevirt:"), mode);
    }
    p->WriteString(u":virt:screenmodevirt:", u"7");
    EXPECT_EQ(p->ReadString(u":virt:screenmodevirt:"), u"2");
    // A window that does not say whether it has a border has none, as the show opens it.
    Free(TIniList::FindKey(TIniFile::FindSection(p->Document(), u"Main"), u"opt_withoutborder"));
    EXPECT_EQ(p->ReadString(u":virt:screenmodevirt:"), u"2");
    p->WriteString(u"::opt_withoutborder:", u"0");
    EXPECT_EQ(p->ReadString(u":virt:screenmodevirt:"), u"1");
    // Names under :virt: are computed or ignored and are never kept as keys, so no "virt" section
    // may appear in the document after all the writes above.
    p->WriteString(u":virt:other:", u"x");
    EXPECT_EQ(TIniFile::FindSection(p->Document(), u"virt"), nullptr);
}

TEST_F(ProjectTest, OptionListsCapHostileCounts)
{
    auto p = New<TKovProject>();
    const TDocTextKey& item = DocKey::NavButton;
    const TDocIntKey& count = DocKey::NavButtonCount;
    p->WriteOptionList(item, count, {u"a", u"b"});
    EXPECT_EQ(p->ReadOptionList(item, count), (std::vector<UnicodeString>{u"a", u"b"}));
    // The count is written past WriteOptionList, as a damaged file could hold it. 2000000000 still
    // fits a 32-bit integer, so it is the cap in the reading that keeps the list small, and a
    // negative count gives an empty list.
    WriteDoc(p->Document(), count, 2000000000);
    EXPECT_EQ(p->ReadOptionList(item, count).size(), size_t(kMaxOptionListCount));
    WriteDoc(p->Document(), count, -3);
    EXPECT_TRUE(p->ReadOptionList(item, count).empty());
}

// Notes the code and parameter of each event in order of arrival. The parameters are only compared
// as addresses and never followed, so it doesn't matter what type an event passes.
class TRecorder : public TEventHandler {
public:
    std::vector<std::pair<int32_t, void*>> Seen;
    void HandleEvent(TRefObject*, int32_t code, void* param) override
    {
        Seen.emplace_back(code, param);
    }
};

TEST_F(ProjectTest, EventsReachSubscribersInOrderUnlessSuspended)
{
    auto previous = New<TKovProject>();
    auto p = ProjectWithSlides({1000, 2000});
    auto rec = New<TRecorder>();
    GetProjectEvents()->AddCodes(std::vector<int32_t>{0, 1, 2, 3, 4}, rec.Get());
    // Switching to the first project sends an event of its own, so the record is cleared
    // afterwards and the expected list starts from a known state.
    SetCurrentProject(previous.Get());
    rec->Seen.clear();
    SetCurrentProject(p.Get());                // 0
    p->UndoChanged(p->Undo, true);             // 3 (slide 0 selected), then 1
    p->Slides->SetCurrentIndex(1, false);      // 2
    // 1500 lies within the second slide, which runs from 1000 to 3000, so the current slide stays
    // the same and code 4 comes alone.
    p->Slides->SetCurrentTime(1500, false);    // 4
    TSlide* s1 = p->Slides->GetItem(1);
    // Code 0 carries the project that was current before, and code 3 the slide whose selection
    // changed. The other three carry no parameter.
    const std::vector<std::pair<int32_t, void*>> expected = {
        {0, previous.Get()}, {3, p->Slides->GetItem(0)}, {1, nullptr}, {2, nullptr},
        {4, nullptr}};
    EXPECT_EQ(rec->Seen, expected);
    EXPECT_EQ(p->ModificationCount, 1);
    // The current, selected slide again: nothing.
    s1->SetSelected(true);
    rec->Seen.clear();
    p->Slides->SetCurrentIndex(1, false);
    EXPECT_TRUE(rec->Seen.empty());

    // Both projects are suspended because the switch is made in both directions. Suspending
    // silences the events only: the current project still changes.
    p->NotificationsSuspended = true;
    previous->NotificationsSuspended = true;
    SetCurrentProject(previous.Get());
    EXPECT_EQ(GetCurrentProject(), previous.Get());
    SetCurrentProject(p.Get());
    p->Slides->SetCurrentTime(3000, false);
    p->Slides->GetItem(0)->SetSelected(false);
    p->UndoChanged(p->Undo, false);
    EXPECT_TRUE(rec->Seen.empty());
    // The event hub outlives this test, so the recorder is taken out again before its reference
    // goes.
    GetProjectEvents()->RemoveHandler(rec.Get());
}

TEST_F(ProjectTest, FreeingTheCurrentProjectClearsIt)
{
    auto p = New<TKovProject>();
    SetCurrentProject(p.Get());
    // This drops the last reference. The current project is held without owning it, so the object
    // is destroyed here and must clear that pointer itself, or the pointer would dangle.
    p.Reset();
    EXPECT_EQ(GetCurrentProject(), nullptr);
}

TEST_F(ProjectTest, SetUndoWithTheInstalledObjectChangesNothing)
{
    auto p = New<TKovProject>();
    TAbstractKovUndo* installed = p->Undo;
    // SetUndo returns the object it replaced, for the caller to free. Given the one already
    // installed it returns null, so a caller who frees the result can't destroy the object still
    // in use.
    EXPECT_EQ(p->SetUndo(installed), nullptr);
    EXPECT_TRUE(bool(installed->OnChange));
    TAbstractKovUndo* old = p->SetUndo(new TDumbUndo());
    EXPECT_EQ(old, installed);
    // The replaced object no longer has its callback, so later changes in it can't reach the
    // project.
    EXPECT_FALSE(bool(old->OnChange));
    Free(old);
}

TEST_F(ProjectTest, ShowEndAndShift)
{
    auto p = ProjectWithSlides({5000, 3000, 4000});
    EXPECT_EQ(p->GetShowDuration(), 12000);
    // The last slide starts at 5000 + 3000 = 8000. An end at 8099 would leave it 99 ms and is
    // refused, while 8100 leaves exactly the 100 ms allowed.
    EXPECT_FALSE(p->SetShowEnd(8099));  // the last slide would be shorter than 100 ms
    EXPECT_FALSE(p->SetShowEnd(0));
    EXPECT_TRUE(p->SetShowEnd(8100));
    EXPECT_EQ(p->Slides->GetItem(2)->GetDuration(), 100);
    EXPECT_TRUE(p->ShiftSlidesAfterFirst(0));
    // The second slide moves from 5000 by the show's present length of 8100 and another 2000, to
    // 15100.
    EXPECT_EQ(StartsOf(p->Slides)[1], 5000 + 8100 + 2000);
    EXPECT_EQ(p->Slides->GetSelectedCount(), 0);
    auto empty = New<TKovProject>();
    EXPECT_FALSE(empty->SetShowEnd(1000));
}

TEST_F(ProjectTest, ResourcesFolderFollowsTheFileName)
{
    auto p = New<TKovProject>();
    // Without a file name the project works in a temporary folder, which exists after the first
    // call and stays the same on later ones.
    const UnicodeString temp = p->GetResourcesFolder();
    EXPECT_TRUE(DirectoryExists(temp));
    EXPECT_EQ(p->GetResourcesFolder(), temp);
    const UnicodeString file = Env.Folder() / "Show.kov";
    p->SetFileName(file);
    EXPECT_EQ(p->GetResourcesFolder(), Env.Folder() / "Show.resources");
    EXPECT_EQ(LockFileNameOf(file), Env.Folder() / "Show.lock");
}

TEST_F(ProjectTest, StructureAccess)
{
    auto p = ProjectWithSlides({1000});
    TIniObject* music = p->GetMusicObject();
    EXPECT_EQ(p->GetMusicObject(), music);
    EXPECT_EQ(p->FindSectionObject(u"tracks"), p->GetTracks(false));
    EXPECT_EQ(p->FindSectionObject(u"slide1"), p->Slides->GetItem(0)->GetRootContainer());
    // Slides are counted from 1 in section names and from 0 in the list, so with one slide only
    // number 1 is valid. A missing, negative or too large number, or text after it, gives null, as
    // does a section that holds no object.
    for (const char16_t* bad : {u"Slide0", u"Slide2", u"Slide", u"Slide-1", u"Slide1x", u"Main"})
        EXPECT_EQ(p->FindSectionObject(bad), nullptr);
    auto section = New<TIniSection>();
    LoadIniText(p->Document(), "[S]\r\nundoid=1\r\n$tmp=1\r\nkeep=1\r\nobject o:t\r\n$x=2\r\n"
                               "y=3\r\nend\r\n");
    TIniSection* s = TIniFile::FindSection(p->Document(), u"S");
    // Removes "undoid" and the keys that start with "$", also inside nested objects: $x in o goes
    // while its neighbour y stays.
    TKovProject::StripTransientKeys(s);
    EXPECT_EQ(TIniList::FindKey(s, u"undoid"), nullptr);
    EXPECT_EQ(TIniList::FindKey(s, u"$tmp"), nullptr);
    EXPECT_NE(TIniList::FindKey(s, u"keep"), nullptr);
    EXPECT_EQ(TIniList::FindKey(s->FindObject(u"o"), u"$x"), nullptr);
    EXPECT_NE(TIniList::FindKey(s->FindObject(u"o"), u"y"), nullptr);
}

TEST_F(ProjectTest, PathMacrosOfAProjectAndOfABareDocument)
{
    TKovProgram* program = Env.Program();
    auto p = New<TKovProject>();
    SetCurrentProject(p.Get());
    TPathModifiersList list;
    GetPathModifiers(list);
    ASSERT_EQ(list.Count(), 9);  // no extra style folders
    const UnicodeString resources = ExcludeTrailingBackslash(p->GetResourcesFolder());
    EXPECT_EQ(list.Items[7].Env, u"%store%");
    EXPECT_EQ(list.Items[7].Path, ExcludeTrailingBackslash(program->GetStylesAndEffectsFolder()));
    EXPECT_TRUE(list.Items[7].Def);
    EXPECT_EQ(list.Items[8].Path, resources);
    // Paths in the macro list have no separator at the end but the program's folders do, so one is
    // added for the comparison.
    EXPECT_EQ(list.Items[1].Path + u"/",  program->GetUserSlideStylesFolder());
    EXPECT_TRUE(DirectoryExists(ExpandPathMacros(u"%effects%"))) << UnicodeToUTF8(ExpandPathMacros(u"%effects%"));

    // Naming the current project is enough to move the macros and the resource root, with no need
    // to make it current again.
    p->SetFileName(Env.Folder() / "A.kov");
    GetPathModifiers(list);
    EXPECT_EQ(list.Items[8].Path, Env.Folder() / "A.resources");
    EXPECT_EQ(list.Items[6].Path, Env.Folder() / "A.resources/Transitions");
    EXPECT_EQ(GetResourceRoot(0)->RootPath, Env.Folder() / "A.resources/");

    auto ini = New<TIniFile>();
    // A bare document with neither a file name nor a folder of its own gets the five program
    // entries only, and resources are looked up in the program's styles folder.
    SetupIniPathMacros(ini.Get(), u"");
    GetPathModifiers(list);
    EXPECT_EQ(list.Count(), 5);
    EXPECT_EQ(GetResourceRoot(0)->RootPath,
              IncludeTrailingBackslash(program->GetStylesAndEffectsFolder()));
    ini->WriteString(u"Main", u"OverlapResourcePath", Env.Folder() / "over");
    // OverlapResourcePath wins over the file name passed here: the root becomes "over" and not
    // "ignored.resources".
    SetupIniPathMacros(ini.Get(), Env.Folder() / "ignored.kov");
    GetPathModifiers(list);
    ASSERT_EQ(list.Count(), 9);
    EXPECT_EQ(list.Items[5].Path, Env.Folder() / "over/Slide Styles");
    EXPECT_TRUE(list.Items[5].Def);
    EXPECT_EQ(list.Items[8].Path, Env.Folder() / "over");
    EXPECT_EQ(GetResourceRoot(0)->RootPath, Env.Folder() / "over/");
}

// The lock's holder runs in a forked process, so the lock is tested across processes.
TEST_F(ProjectTest, LockIsExclusiveAcrossProcessesAndFreedWhenTheHolderDies)
{
    const UnicodeString file = Env.Folder() / "Locked.kov";
    // The child reports through the pipe whether it got the lock. The blocking read below makes
    // the parent wait for that attempt without a guessed delay.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        auto holder = New<TKovProject>();
        const char ok = holder->Lock(file) ? '1' : '0';
        (void)!write(ready[1], &ok, 1);
        // The child must never return into the test framework, which would run the remaining tests
        // twice, so it holds the lock and sleeps until it is killed.
        for (;;)
            pause();
    }
    // The parent closes its copy of the writing end. Otherwise a child that died before writing
    // would leave the read waiting for ever instead of returning 0.
    close(ready[1]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    ASSERT_EQ(ok, '1');
    auto p = New<TKovProject>();
    EXPECT_FALSE(p->Lock(file));
    EXPECT_FALSE(p->IsLocked());
    // SIGKILL lets no destructor or Unlock run, so the lock has to go with the process alone.
    // waitpid makes sure the holder is gone before the next attempt, and a lock file left behind
    // doesn't count as a lock.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(p->Lock(file));
    EXPECT_TRUE(FileExists(LockFileNameOf(file)));
    p->Unlock();
    EXPECT_FALSE(FileExists(LockFileNameOf(file)));
    EXPECT_TRUE(p->LockFileName().empty());
}

TEST_F(ProjectTest, TemplateProjectFile)
{
    TKovProgram* program = Env.Program();
    EXPECT_EQ(GetTemplateProjectFile(u""), u"");
    // A template T lives in T.kovtpl/T.kov. An empty name has no such file and gives an empty
    // path.
    const UnicodeString tpl = program->TemplatesFolder + u"/T.kovtpl/T.kov";
    ForceDirectories(ExtractFilePath(tpl, false));
    auto doc = New<TIniFile>();
    ASSERT_TRUE(doc->SaveToFile(tpl));
    EXPECT_EQ(GetTemplateProjectFile(u"T"), tpl);
    // The index counts from 0 and the key from 1, so index 2 gives "dialog_3_". The two forms also
    // differ in the underscore at the end.
    EXPECT_EQ(GetDialogKeyPrefix(0, true), u"custom_dialog1");
    EXPECT_EQ(GetDialogKeyPrefix(2, false), u"dialog_3_");
}

}  // namespace
}  // namespace kov::test

namespace kov::test {
namespace {

TEST(ProjectFiles, SavingUnderANewNameRewritesResourcePathsIntoTheStore)
{
    TProgramEnv env;
    auto p = New<TKovProject>();
    SetCurrentProject(p.Get());
    p->SetFileName(env.Folder() / "A.kov");
    ASSERT_TRUE(ForceDirectories(env.Folder() / "A.resources"));
    TEffectProp* entry = p->Effects->AddCustomEffect();
    // The paths point into B.resources while the project is still called A. Only after the change
    // of name do they lie in its own store, and then they are rewritten to start with %store%. The
    // path under /elsewhere stays as it is.
    const UnicodeString inNew = env.Folder() / "B.resources/Transitions/x/pic.png";
    entry->SetValue(u"picture", inNew);
    entry->SetValue(u"other", u"/elsewhere/pic.png");
    // A picture of the transition's slide in the new resources folder.
    entry->SetValue(u"slide_1", u"sx");
    TIniObject* root = TIniObject::Create(p->Document()->ForceSection(u"effect_sx"), u"Container",
                                          u"Root");
    TIniObject* image = TIniObject::Create(root, u"a", u"Image");
    TIniList::WriteString(image, u"ImageName", env.Folder() / "B.resources/Transitions/x/s.png");
    p->ChangeFileName(env.Folder() / "B.kov");
    EXPECT_EQ(TIniList::ReadString(image, u"ImageName", u""), u"%store%/Transitions/x/s.png");
    EXPECT_EQ(p->GetResourcesFolderEx(false), env.Folder() / "B.resources");
    EXPECT_EQ(p->Effects->GetEffect(p->Effects->IndexOfEffect(entry))->GetValue(u"picture"),
              u"%store%/Transitions/x/pic.png");
    EXPECT_EQ(entry->GetValue(u"other"), u"/elsewhere/pic.png");
    TPathModifiersList list;
    GetPathModifiers(list);
    EXPECT_EQ(list.Items.back().Path, env.Folder() / "B.resources");

    p->RegisterTransitionResources();
    ASSERT_EQ(p->Resources->Registered().size(), 1u);
    EXPECT_EQ(p->Resources->Registered()[0],
              entry->GetName() + u"|6|%store%/Transitions/" + entry->GetName());
}

}  // namespace
}  // namespace kov::test

namespace kov::test {
namespace {

TEST(ProgramObject, FoldersOnTheUsersXdgFolders)
{
    TProgramEnv env;
    TKovProgram* program = env.Program();
    const UnicodeString config = env.Folder() / "config/KovVantorStudio";
    EXPECT_EQ(program->UserConfigFolder, config);
    EXPECT_EQ(program->OptionsFile, config + u"/apr.ini");
    EXPECT_EQ(program->DefaultProjectFile, config + u"/DefaultProject.kov");
    EXPECT_TRUE(DirectoryExists(program->MusicTimesFolder));
    EXPECT_TRUE(DirectoryExists(program->ConvertedImagesFolder));
    EXPECT_EQ(program->CommonConfigFolder, env.Folder() / "data/KovVantorStudio");
    EXPECT_EQ(program->WaveCacheFolder, env.Folder() / "cache/Harbel-WaveCache/");
    EXPECT_EQ(program->GetUserTransitionsFolder(),
              program->GetStylesAndEffectsFolder() + u"Transitions/");
    // The user's styles and templates are the program's own data: in the XDG data folder, and
    // setting up a project's folders or listing the templates makes nothing in the home folder.
    EXPECT_EQ(program->UserStylesFolder,
              env.Folder() / "data/KovVantorStudio/Styles and Transitions/");
    EXPECT_EQ(program->TemplatesFolder, env.Folder() / "data/KovVantorStudio/Templates");
    {
        auto project = New<TKovProject>();
        SetupProjectPathMacros(project.Get());
        std::vector<UnicodeString> templates;
        ListProjectTemplates(templates, program->TemplatesFolder);
        EXPECT_TRUE(DirectoryExists(program->GetUserTransitionsFolder()));
        std::vector<std::string> inHome;
        const std::filesystem::path home = env.Folder().Path() / "home";
        // The walk goes through all levels, so any folder made in the home by the two calls above
        // would show up beside Documents.
        for (const auto& e : std::filesystem::recursive_directory_iterator(home))
            inHome.push_back(e.path().string());
        EXPECT_EQ(inHome, std::vector<std::string>{(home / "Documents").string()});
    }
    EXPECT_EQ(program->PlayerForExecutables, program->PlayerExe);
    EXPECT_EQ(program->FullTitle, u"KOV Vantor Studio 12.04");
    EXPECT_EQ(program->GetVersionText(true), u"12.04");
    const UnicodeString temp = program->GetTempFolder();
    EXPECT_TRUE(DirectoryExists(temp));
    EXPECT_EQ(program->GetTempFolder(), temp);
    EXPECT_EQ(program->GetPreviewProjectFile(), temp + u"/PreviewKovProject.kov");
    // Settings come from "apr.ini" and move the folders that depend on them.
    program->WriteString(u":Main:TemplatesFolder:", u"/srv/t:x");
    ASSERT_TRUE(program->SaveOptions());
    // The program object is destroyed here and the next GetKovProgram builds a new one from the
    // saved options. The pointer held in program is dead from this line on.
    FreeKovProgram();
    EXPECT_EQ(GetKovProgram()->TemplatesFolder, u"/srv/t:x");
}

}  // namespace
}  // namespace kov::test
