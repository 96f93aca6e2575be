// The slide styles dialog without a window: the result codes of its keys and buttons, Enter only
// while Ok is on, the tab and choice kept in the settings, and what Ok does to the project (the
// chosen style's document in place of the selected slides, its last slide fitted to the
// transition that follows, slides replaced one by one from the last when their order is kept).
#include "FileDialogScope.h"
#include "ProjectBackEnd.h"
#include "ThemeEditorTestSupport.h"
#include "IniTestDoc.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "qxKovEffects.h"
#include "StylesDialog.h"
#include "ThemePanel.h"
#include "winDialogs.h"
#include "StylePageQueue.h"
#include "StylePageCategoryList.h"
#include "StylePageStrip.h"
#include "StylePageThemeProps.h"
#include "StylePageTimeItem.h"
#include "StylePageViewer.h"
#include "KovLangTexts.h"
#include "qxKOVStyleStorage.h"
#include "qxUTF8.h"
#include "qxFrameOptionsUtils.h"
#include "qxListItemSearchHelper.h"
#include "qxFormServices.h"
#include "qxMenuServices.h"
#include "qxFrameLiteTabs.h"
#include "qxStdFrameControls.h"
#include "qxStyleThemes.h"
#include "qxThemeWizardBuilder.h"
#include "qxFileExts.h"
#include "qxCaseFolding.h"
#include "ProgramTypes.h"
#include "qxXMLTemplates.h"
#include "KovTest.h"
#include <gtest/gtest.h>
#include <functional>
#include <set>

namespace kov::test {
namespace {

// Slides named by their "Picture" key ("s1", "s2", ...), 1000 ms each, the given ones selected.
TRef<TKovProject> NamedSlidesProject(int count, const std::vector<int>& selected)
{
    // Slides are one-based in the text and zero-based in selected: an entry of 1 in selected picks
    // the slide from [Slide2], whose Picture is s2. The tests below mix both counts, so read their
    // index lists as zero-based.
    std::string text = "[Main]\nglobalversion=1\nminorversion=34\nopt_scr_width=800\n"
                       "opt_scr_height=600\n";
    // Kept in a string of its own while the loop writes the slide sections, and appended last.
    // Added straight to text, the keys would land inside whichever [Slide] section was open at
    // that moment.
    std::string times = "[Times]\nopt_slidescount=" + std::to_string(count) + "\n";
    for (int i = 1; i <= count; ++i) {
        text += "[Slide" + std::to_string(i) + "]\nPicture=s" + std::to_string(i) +
                "\nobject Container:Root\nend\n";
        // A synch position is the time at which a slide ends, counted from the start of the show,
        // not its length. With three slides the ends are 1000, 2000 and 3000, and the difference
        // between neighbours gives 1000 ms a slide.
        times += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(1000 * i) + "\n";
    }
    TRef<TIniFile> doc = IniDocFromText(text + times);
    auto project = New<TKovProject>();
    // Set before the load, so the project is already quiet while its slides are being filled in.
    project->NotificationsSuspended = true;
    EXPECT_TRUE(LoadProjectIni(doc.Get(), project.Get()));
    // An index outside 0..count-1 has no slide behind it; the loop does not check, so callers must
    // pass indexes that exist.
    for (int k : selected)
        project->Slides->GetItem(k)->SetSelected(true);
    return project;
}

// A built style document of one slide whose "Picture" is name.
TRef<TIniFile> OneSlideDoc(const std::string& name)
{
    // The single slide ends at 2500 ms and so lasts 2500 ms. That differs from the 1000 ms of the
    // slides in NamedSlidesProject, which lets Durations tell a replaced slide from one that
    // stayed.
    return IniDocFromText("[Main]\nglobalversion=1\nminorversion=34\n[Slide1]\nPicture=" + name +
                          "\nobject Container:Root\nend\n[Times]\nopt_slidescount=1\n"
                          "opt_synchpos1=2500\n");
}

std::vector<std::string> Pictures(TKovProject* project)
{
    // The Picture key serves as the identity of a slide. Comparing the whole list in slide order
    // checks the count, the order and the content of a project in one expectation.
    std::vector<std::string> names;
    for (int i = 0; i < project->Slides->GetCount(); ++i)
        names.push_back(S8(project->Slides->GetItem(i)->ReadString(u"::Picture:")));
    return names;
}

std::vector<int32_t> Durations(TKovProject* project)
{
    // Read in slide order, so entry i belongs to the same slide as entry i of Pictures.
    std::vector<int32_t> ms;
    for (int i = 0; i < project->Slides->GetCount(); ++i)
        ms.push_back(project->Slides->GetItem(i)->GetDuration());
    return ms;
}

std::vector<int32_t> Selected(TKovProject* project)
{
    // The indexes are zero-based, like the selected argument of NamedSlidesProject, so both can be
    // compared directly.
    std::vector<int32_t> indexes;
    project->Slides->GetSelectedIndexes(indexes);
    return indexes;
}

// The expected end is the last slide's start plus the larger of its length less the next
// transition and its own transition. For 2900 and 400: 3000 - 2900 leaves 100, which is under 400,
// so the slide lasts 400 and ends at 3000 + 400 = 3400.
TEST(StylesDialogApply, TheLastSlideMakesRoomForTheNextTransitionButNotBelowItsOwn)
{
    // Three slides ending at 1000, 3000 and 6000 ms: the last lasts 3000 ms.
    struct {
        // Effect is the length of the transition that follows the style, Own that of the last
        // slide's own transition, and End the expected last synch position. KeyGone tells whether
        // the aftereffecttime key must have been removed.
        int Effect, Own, End;
        bool KeyGone;
    } cases[] = {
        {0, 0, 6000, false},     // nothing follows: the style's own duration stays
        {500, 0, 5500, true},    // shortened by the next transition
        {2900, 400, 3400, true}, // but never below its own transition
        {5000, 0, 3000, true},   // nor below nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Effect);
        TRef<TIniFile> doc = IniDocFromText(
            "[Main]\naftereffecttime=700\n[Times]\nopt_slidescount=3\nopt_synchpos1=1000\n"
            "opt_synchpos2=3000\nopt_synchpos3=6000\n");
        // The document is changed in place, so a new one is parsed for each case; otherwise one
        // case would start from the shortened tail of the case before.
        FitStyleDocumentTail(doc.Get(), c.Effect, c.Own);
        EXPECT_EQ(doc->ReadInteger(u"Times", u"opt_synchpos3", -1), c.End);
        // The end of slide 2 is also the start of slide 3. It has to stay at 3000, since only the
        // tail may shrink.
        EXPECT_EQ(doc->ReadInteger(u"Times", u"opt_synchpos2", -1), 3000);
        // Both sides are booleans. The default comes back only when the key is missing, because
        // the stored value is 700; the comparison therefore checks removal in three cases and
        // survival in the first.
        EXPECT_EQ(doc->ReadString(u"Main", u"aftereffecttime", u"gone") == u"gone", c.KeyGone);
    }
}

TEST(StylesDialogApply, EverySlideCarriesTheStyleOptions)
{
    // The keep flag adds KFSD=1 to the marked slides, while StyleOptions is written with either
    // value. Both values run on a fresh document, so the absent KFSD in the first pass is not
    // hidden by the second.
    for (bool keep : {false, true}) {
        // There is no [Slide3]. Sections are followed by number from 1 until one is missing, so
        // Slide4 is never reached and must keep its lack of StyleOptions.
        TRef<TIniFile> doc = IniDocFromText("[Slide1]\nA=1\n[Slide2]\nA=2\n[Slide4]\nA=4\n");
        MarkStyleDocumentSlides(doc.Get(), u"[Opt]\\nx=1", keep);
        EXPECT_EQ(doc->ReadString(u"Slide1", u"StyleOptions", u""), u"[Opt]\\nx=1");
        EXPECT_EQ(doc->ReadString(u"Slide2", u"StyleOptions", u""), u"[Opt]\\nx=1");
        EXPECT_EQ(doc->ReadString(u"Slide4", u"StyleOptions", u"none"), u"none")
            << "the slides end at the first gap";
        EXPECT_EQ(doc->ReadString(u"Slide2", u"KFSD", u"none"), keep ? u"1" : u"none");
    }
}

// Working from the last slide backwards keeps the indexes still to be handled valid. A style
// document may hold more than one slide, and replacing index 1 first would then push the slides at
// 4 and 5 to other places.
TEST(StylesDialogApply, KeptOrderReplacesFromTheLastSelectedSlide)
{
    // Slides 2, 5 and 6 of seven.
    TRef<TKovProject> project = NamedSlidesProject(7, {1, 4, 5});
    std::vector<std::vector<int32_t>> selectionSeen;
    const std::vector<int32_t> handled =
        ReplaceSlidesOneByOne(project.Get(), [&](int32_t index) -> TRef<TIniFile> {
            // Taken inside the callback, because the selection of interest is the one in force
            // while a slide's document is being built. After the call the original selection is
            // back and would show nothing.
            selectionSeen.push_back(Selected(project.Get()));
            return OneSlideDoc("styled" + std::to_string(index + 1));
        });
    // The returned list gives the indexes in the order they were handled, not in slide order.
    EXPECT_EQ(handled, (std::vector<int32_t>{5, 4, 1}));
    EXPECT_EQ(selectionSeen, (std::vector<std::vector<int32_t>>{{5}, {4}, {1}}))
        << "each build sees its own slide alone selected";
    EXPECT_EQ(Pictures(project.Get()), (std::vector<std::string>{"s1", "styled2", "s3", "s4",
                                                                 "styled5", "styled6", "s7"}));
    // With one-slide documents no index moves, so the new slides end up selected at the places of
    // the old ones.
    EXPECT_EQ(Selected(project.Get()), (std::vector<int32_t>{1, 4, 5}));
    // The slides at 1, 4 and 5 take the 2500 ms of their document. The other four stay at 1000 ms
    // although the synch positions after each replaced slide had to move.
    EXPECT_EQ(Durations(project.Get()),
              (std::vector<int32_t>{1000, 2500, 1000, 1000, 2500, 2500, 1000}))
        << "the slides that stay keep their durations";

    // A slide whose build gave nothing stays; the others are still replaced.
    TRef<TKovProject> second = NamedSlidesProject(3, {0, 2});
    // Index 2 is asked for first and gets a null document. That leaves slide 3 alone without
    // ending the run, so index 0 is still built and replaced.
    ReplaceSlidesOneByOne(second.Get(), [&](int32_t index) -> TRef<TIniFile> {
        return index == 2 ? TRef<TIniFile>() : OneSlideDoc("styled");
    });
    EXPECT_EQ(Pictures(second.Get()), (std::vector<std::string>{"styled", "s2", "s3"}));
}

// ReplaceSelectedSlides returns false and leaves the slides as they are when nothing is selected
// or when the document has no slides. On success the whole selection gives way to the slides of
// the document.
TEST(StylesDialogApply, ReplacingNeedsASelectionAndSlides)
{
    TRef<TKovProject> none = NamedSlidesProject(3, {});
    EXPECT_FALSE(ReplaceSelectedSlides(none.Get(), OneSlideDoc("x").Get()));
    TRef<TKovProject> two = NamedSlidesProject(3, {1, 2});
    // This document has a [Main] section but no slide. Going ahead would delete the two selected
    // slides and put nothing in their place, which the next check on the pictures rules out.
    EXPECT_FALSE(ReplaceSelectedSlides(two.Get(), IniDocFromText("[Main]\na=1\n").Get()));
    EXPECT_EQ(Pictures(two.Get()), (std::vector<std::string>{"s1", "s2", "s3"}));
    // The same project is used again: the refused call must have left its selection in place too,
    // or this call would fail for lack of one.
    EXPECT_TRUE(ReplaceSelectedSlides(two.Get(), OneSlideDoc("new").Get()));
    EXPECT_EQ(Pictures(two.Get()), (std::vector<std::string>{"s1", "new"}));
    EXPECT_EQ(Durations(two.Get()), (std::vector<int32_t>{1000, 2500}))
        << "slide 1 is not given the time of the replaced slides";
    // Replaced in the middle: the slides before and after keep theirs.
    TRef<TKovProject> middle = NamedSlidesProject(4, {1, 2});
    EXPECT_TRUE(ReplaceSelectedSlides(middle.Get(), OneSlideDoc("new").Get()));
    // Two slides go and one comes, so the four slides become three, and s4 moves from index 3 to
    // index 2.
    EXPECT_EQ(Pictures(middle.Get()), (std::vector<std::string>{"s1", "new", "s4"}));
    EXPECT_EQ(Durations(middle.Get()), (std::vector<int32_t>{1000, 2500, 1000}));
}

// The dialog run through the main window's entry on scripted form services.
class StylesDialogCase : public testing::Test {
protected:
    void SetUp() override
    {
        // The store is written to disk before the dialog class is pointed at its index. Both
        // styles share the category Cat; tests that need other styles write the store again before
        // they call Run.
        WriteThemeStore(Folder, {{1, "One", "Cat"}, {2, "Two", "Cat"}});
        // The test folder goes in as the second store, the one the dialog treats as the user's.
        // That is why the style commands further down may rename and delete in it.
        TKOVStyleDlg::UseStyleStores(UnicodeString(), Folder.IndexPath());
        Settings = New<TIniFile>();
        // The section belongs to the document in Settings, so the tests can fill it before a run
        // and read back what the dialog stored after it.
        Setup.Settings = Settings->ForceSection(u"StyleSelect");
        SearchStore->Ini = Settings.Get();  // the theme search box keeps its state here
        SearchSettingsStore = SearchStore.Get();
    }
    void TearDown() override
    {
        // These settings are static and outlive the fixture. The search store is a member of this
        // object, so leaving the pointer set would let the next test reach a store that has been
        // destroyed.
        SearchSettingsStore = nullptr;
        TKOVStyleDlg::UseStyleStores({}, {});
        // Cleared whether or not the test called WriteThemes; otherwise a later test would find
        // paths into a folder that belonged to this one.
        TKOVStyleDlg::UseThemeFiles({}, {});
    }

    static TKOVStyleDlg* DialogOf(TScriptedServices* services)
    {
        // Looks at the direct children of the root only. The result is null when there is no root
        // or no dialog among them, and callers assert on it before use.
        TFrameControl* root = services->RootControl;
        for (int32_t i = 0; root && i < root->ChildCount(); ++i)
            if (auto* d = dynamic_cast<TKOVStyleDlg*>(root->GetChild(i)))
                return d;
        return nullptr;
    }
    // Runs the dialog over project; act drives it. The result code (Theme: the theme key).
    int32_t Run(TKovProject* project, const std::function<void(TKOVStyleDlg*)>& act)
    {
        // RunStylesDialog runs this script while the dialog is up, so act works on a live dialog.
        // The dialog pointer is meant for use inside act; after Run the tests look at the project,
        // the settings and the result instead.
        TScriptedServices::Script = [&](TScriptedServices* services) {
            Services = services;
            TKOVStyleDlg* dialog = DialogOf(services);
            // A failed assert returns from this lambda alone: act is skipped and Run goes on to
            // return whatever code the dialog ended with.
            ASSERT_TRUE(dialog);
            act(dialog);
        };
        // Neither -1 here nor "stale" below is a result the tests expect, so an output that
        // RunStylesDialog failed to write shows up as a mismatch instead of passing by chance.
        int32_t result = -1;
        Theme = u"stale";
        RunStylesDialog(project, Setup, result, Theme);
        return result;
    }
    static void Key(TKOVStyleDlg* dialog, uint16_t key)
    {
        // The key goes straight to the dialog as a key-down event, without first passing through a
        // focused child control.
        TKeyboardData data{key, 0, kdKeyDown, false};
        dialog->BubbleKey(data);
    }

    // Themes G|T1 ... G|Tn, each of style 1, as the user's themes document (and, with a
    // built-in group name, one theme of that group in the program's themes document).
    int RandomTheme = 0;  // the theme of WriteThemes that shuffles its styles (1..n)
    // RandomTheme has to be set before the call. The loop counts from 1, so its default of 0
    // matches no theme and leaves them all in fixed order. A failed save returns early, before the
    // dialog class is told about the files.
    void WriteThemes(int n, const char16_t* builtInGroup = nullptr)
    {
        // Stays empty without a built-in group, and is then passed on as such, so only the user's
        // document is in play.
        UnicodeString builtInPath;
        if (builtInGroup) {
            auto doc = New<TIniFile>();
            TIniSection* themes = doc->ForceSection(u"Themes");
            TIniList::WriteString(themes, u"minorversion", u"34");
            auto* group = TIniObject::Create(themes, builtInGroup, u"grouptheme");
            auto* t = TIniObject::Create(group, u"B", u"theme");
            // Count says how many ItemN keys follow, and each names a style by GUID. Guid(1) is
            // the style "One" that SetUp puts into the store, so the theme has a style to find.
            TIniList::WriteString(t, u"Count", u"1");
            TIniList::WriteString(t, u"Item1", U(Guid(1)));
            fs::create_directories(Folder.Root() / "Program");
            builtInPath = U((Folder.Root() / "Program" / "Themes.ini").string());
            ASSERT_TRUE(doc->SaveToFile(builtInPath));
        }
        auto doc = New<TIniFile>();
        TIniSection* themes = doc->ForceSection(u"Themes");
        TIniList::WriteString(themes, u"minorversion", u"34");
        auto* group = TIniObject::Create(themes, u"G", u"grouptheme");
        for (int i = 1; i <= n; ++i) {
            // The theme's key is its group and name joined by a bar: i = 3 gives "G|T3", the form
            // that SelectTheme and GetSelectedThemeKey use.
            auto* t = TIniObject::Create(group, u"T" + IntToStr(i), u"theme");
            TIniList::WriteString(t, u"Count", u"1");
            TIniList::WriteString(t, u"Item1", U(Guid(1)));
            if (i == RandomTheme)
                TIniList::WriteString(t, u"IsRandom", u"1");
        }
        const UnicodeString path = U((Folder.Root() / "Themes.ini").string());
        ASSERT_TRUE(doc->SaveToFile(path));
        // The program's document comes first and the user's second. The order matters, since
        // themes from the first may not be edited or deleted while those of the second may.
        TKOVStyleDlg::UseThemeFiles(builtInPath, path);
    }
    // Time moves one millisecond at a time, with the device updated after each step, so a delayed
    // action runs at the step where it falls due. Services must be set, so this may be called only
    // from inside a running script.
    void Pump(int ms)
    {
        for (int t = 0; t < ms; ++t) {
            Clock.Advance(1);
            Services->Tree.Device->ProcessUpdates();
        }
    }

    // Declared first and therefore destroyed last, after the settings, the clock and the scripted
    // forms that are declared below it.
    TStoreFolder Folder;
    TScriptedFormsScope Forms;
    // Stands still unless a test advances it, which makes the limits of 499 and 500 ms, or of one
    // second, exact.
    TManualClock Clock;
    TRef<TIniFile> Settings;
    TRef<TIniOptionsStore> SearchStore = New<TIniOptionsStore>();
    // The input of the dialog. A test adds the slides, the transition time and the keep-durations
    // flag it needs before Run; the settings section is filled in by SetUp.
    TStylesDialogSetup Setup;
    // Null until the first script runs, then replaced by each later one.
    TScriptedServices* Services = nullptr;
    UnicodeString Theme;
};

// A style is chosen beforehand through the settings, so the unchanged slides show that leaving the
// dialog applies nothing, not that there was nothing to apply. Escape gives 0; the Close button
// gives 2, and so does a script that does nothing.
TEST_F(StylesDialogCase, KeysAndButtonsGiveTheirResultCodes)
{
    TIniList::WriteString(Setup.Settings, u"mode", u"sdmStyle");
    TIniList::WriteString(Setup.Settings, u"activestyle", U(Guid(2)));
    struct {
        const char* What;
        std::function<void(TKOVStyleDlg*)> Act;
        int32_t Code;
    } cases[] = {
        {"Escape", [](TKOVStyleDlg* d) { Key(d, vkEscape); }, 0},
        {"Close", [](TKOVStyleDlg* d) { d->HandleEvent(d->CloseButton, fcClick, nullptr); }, 2},
        {"nothing", [](TKOVStyleDlg*) {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TRef<TKovProject> project = NamedSlidesProject(3, {1});
        EXPECT_EQ(Run(project.Get(), c.Act), c.Code);
        EXPECT_EQ(Pictures(project.Get()), (std::vector<std::string>{"s1", "s2", "s3"}));
    }
}

TEST_F(StylesDialogCase, EnterWhileOkIsOffNeitherClosesNorApplies)
{
    TRef<TKovProject> project = NamedSlidesProject(3, {1});
    // Starts as true, so the test also fails if the script never gets as far as setting it.
    bool closedByEnter = true;
    const int32_t code = Run(project.Get(), [&](TKOVStyleDlg* d) {
        EXPECT_FALSE(d->OkButton->IsEnabled()) << "no style chosen";
        Key(d, vkReturn);
        // sdrClosed is the value the dialog's result still has while no answer was given. Any
        // other value after Enter means the key was taken as an answer.
        closedByEnter = d->Result != sdrClosed;
        // The click is delivered straight to the dialog's handler, past the button's own disabled
        // state, so the handler itself has to refuse it.
        d->HandleEvent(d->OkButton, fcClick, nullptr);
        closedByEnter = closedByEnter || d->Result != sdrClosed;
        Key(d, vkEscape);
    });
    EXPECT_FALSE(closedByEnter);
    // Code 0 belongs to Escape, so the dialog was still open for that key after both attempts with
    // Ok.
    EXPECT_EQ(code, 0);
}

TEST_F(StylesDialogCase, OkReplacesTheSelectedSlidesAndRemembersTheStyle)
{
    TIniList::WriteString(Setup.Settings, u"activestyle", U(Guid(2)));
    // Zero-based and equal to the project's selection: the slides s2 and s3 are the ones to be
    // replaced.
    Setup.Slides = {1, 2};
    Setup.EffectTime = 1000;
    Setup.KeepDurations = true;
    TRef<TKovProject> project = NamedSlidesProject(4, {1, 2});
    const int32_t code = Run(project.Get(), [&](TKOVStyleDlg* d) {
        EXPECT_EQ(d->GetTabIndex(), 0) << "no mode opens the Styles tab";
        ASSERT_TRUE(d->OkButton->IsEnabled()) << "the remembered style is chosen";
        // Gives the panel a finished preview. With NeedsUpdate cleared as well, Ok applies this
        // document instead of building one from the style, so the result can be recognised by its
        // picture name.
        d->StylePanel->PreviewDocument = OneSlideDoc("built");
        d->StylePanel->NeedsUpdate = false;
        Key(d, vkReturn);
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(Pictures(project.Get()), (std::vector<std::string>{"s1", "built", "s4"}));
    TSlide* built = project->Slides->GetItem(1);
    EXPECT_EQ(built->GetKeepFullDuration(), true);
    EXPECT_EQ(built->GetDuration(), 1500) << "2500 ms less the 1000 ms transition that follows";
    // No mode was stored before the run, so this value was written by the dialog on Ok.
    EXPECT_EQ(TIniList::ReadString(Setup.Settings, u"mode", {}), u"sdmStyle");
    EXPECT_EQ(TIniList::ReadString(Setup.Settings, u"activestyle", {}), U(Guid(2)));
}

TEST_F(StylesDialogCase, TheSettingsReopenTheThemesTab)
{
    TIniList::WriteString(Setup.Settings, u"mode", u"sdmTheme");
    TRef<TKovProject> project = NamedSlidesProject(2, {0});
    Run(project.Get(), [&](TKOVStyleDlg* d) {
        EXPECT_EQ(d->GetTabIndex(), 1);
        EXPECT_TRUE(d->ThemesPage->GetVisible());
        // Going to the Styles tab and back shows that the mode stored at the end is that of the
        // tab in front on closing, and that closing without Ok still stores it.
        d->SetTabIndex(0);
        EXPECT_FALSE(d->ThemesPage->GetVisible());
        d->SetTabIndex(1);
        d->HandleEvent(d->CloseButton, fcClick, nullptr);
    });
    EXPECT_EQ(TIniList::ReadString(Setup.Settings, u"mode", {}), u"sdmTheme");
}

// Both tabs show their previews through the same viewer queue. The Themes tab therefore replaces
// the style preview, and going back has to put the style document in again together with its saved
// position.
TEST_F(StylesDialogCase, BackFromTheThemesTabTheStylePreviewPlaysOnWhereItWas)
{
    WriteThemes(1);
    TRef<TKovProject> project = NamedSlidesProject(2, {0});
    Run(project.Get(), [&](TKOVStyleDlg* d) {
        // The handler owns the builder it is given and has to free it. What it returns is the id
        // of the request, by which a later ThemeBuilt call is matched; here no report follows, so
        // a constant is enough.
        d->OnRequestThemeBuild = [](TWizardBuilder* b) {
            Free(b);
            return UnicodeString(u"r");
        };
        d->StylePanel->PreviewDocument = OneSlideDoc("style preview");
        // A position other than 0 tells playing on from starting again.
        d->StylePanel->ViewerPanel->LastPosition = 1234;
        d->SetTabIndex(1);
        // Set directly instead of waiting for a build, so the theme preview is at hand when
        // ThemeChanged is called.
        d->BuiltTheme = OneSlideDoc("theme preview");
        d->ThemeChanged(0);  // the built theme shown
        TViewerQueue* queue = d->StylePanel->ViewerQueue;
        ASSERT_TRUE(queue->PendingShow);
        EXPECT_EQ(queue->PendingShow->ReadString(u"Slide1", u"Picture", u""), u"theme preview");
        d->SetTabIndex(0);
        ASSERT_TRUE(queue->PendingShow);
        EXPECT_EQ(queue->PendingShow->ReadString(u"Slide1", u"Picture", u""), u"style preview");
        EXPECT_EQ(queue->PendingPosition, 1234);
        Key(d, vkEscape);
    });
}

TEST_F(StylesDialogCase, TheClickThatClosesThePageMenuDoesNotOpenItAgain)
{
    TRef<TKovProject> project = NamedSlidesProject(2, {0});
    Run(project.Get(), [&](TKOVStyleDlg* d) {
        // Without a menu layer the menu closes as soon as it opened.
        d->HandleEvent(d->MenuButton, fcClick, nullptr);
        EXPECT_EQ(d->MenuOpens, 1);
        // The clock is advanced without Pump, so no updates run in between: the dialog decides
        // from the time that has passed at the moment of the click.
        Clock.Advance(499);
        d->HandleEvent(d->MenuButton, fcClick, nullptr);
        EXPECT_EQ(d->MenuOpens, 1) << "499 ms after the menu closed";
        // One more millisecond makes 500 since the menu closed, the first moment at which a click
        // opens it again. The ignored click at 499 ms did not start a new wait.
        Clock.Advance(1);
        d->HandleEvent(d->MenuButton, fcClick, nullptr);
        EXPECT_EQ(d->MenuOpens, 2);
        Key(d, vkEscape);
    });
}

// A choice of theme starts a one-second wait, and a further choice starts it again, so a run of
// quick clicks ends in a single build. Each request has an id, and a report counts only if it
// carries the id of the latest one while the Themes tab is in front.
TEST_F(StylesDialogCase, ThemeClicksWithinASecondStartOneBuildAndOnlyTheLastReportCounts)
{
    WriteThemes(5);
    TRef<TKovProject> project = NamedSlidesProject(2, {0});
    std::vector<UnicodeString> built;  // the theme of each build request
    Run(project.Get(), [&](TKOVStyleDlg* d) {
        d->OnRequestThemeBuild = [&](TWizardBuilder* builder) {
            auto* theme = dynamic_cast<TThemeWizardBuilder*>(builder);
            // The key is read before the builder is freed. A builder of another kind, or one
            // without a theme, would be listed as "?" and fail the comparison.
            built.push_back(theme && theme->Theme ? theme->Theme->GetKey() : u"?");
            Free(builder);
            return u"request" + IntToStr(int32_t(built.size()));
        };
        d->SetTabIndex(1);
        EXPECT_EQ(d->GetSelectedThemeKey(), u"G|T1") << "the tab opens on the list's first theme";
        EXPECT_TRUE(d->OkButton->IsEnabled());
        // Five clicks 200 ms apart take a full second from the first to the end of the loop. An
        // empty list afterwards shows that the wait is counted from the last click, not from the
        // first.
        for (int i = 1; i <= 5; ++i) {
            d->SelectTheme(u"G|T" + IntToStr(i));
            Pump(200);
        }
        EXPECT_TRUE(d->OkButton->IsEnabled());
        EXPECT_TRUE(built.empty()) << "200 ms after the last click";
        // Adds to the 200 ms already pumped after the fifth click and so carries the wait past one
        // second.
        Pump(802);
        EXPECT_EQ(built, (std::vector<UnicodeString>{u"G|T5"})) << "1001 ms after it: one build";

        d->SelectTheme(u"G|T2");
        Pump(1002);
        ASSERT_EQ(built.size(), 2u);
        auto first = New<TIniFile>(), second = New<TIniFile>();
        // By now request2 is the latest, so this document comes too late. Taking it would show T5
        // while T2 is the chosen theme.
        d->ThemeBuilt(u"request1", first.Detach());
        EXPECT_FALSE(d->BuiltTheme) << "the report of an older request is dropped";
        // The raw pointer is noted before Detach gives up the reference, since second can no
        // longer be asked for it afterwards.
        TIniFile* kept = second.Get();
        d->ThemeBuilt(u"request2", second.Detach());
        EXPECT_EQ(d->BuiltTheme.Get(), kept);

        // After a switch to the Styles tab a report reaches nobody.
        d->SelectTheme(u"G|T3");
        Pump(1002);
        d->SetTabIndex(0);
        // The id is that of the latest request, so only the tab can be the reason for dropping
        // this report. BuiltTheme keeps the document of request2.
        d->ThemeBuilt(u"request3", New<TIniFile>().Detach());
        EXPECT_EQ(d->BuiltTheme.Get(), kept);
        Key(d, vkEscape);
    });
}

// The theme's property list shows no duration until the theme's first build: that build's
// running time becomes the duration; a rebuild of the same theme (a new speed) keeps it, and
// another theme starts over.
TEST_F(StylesDialogCase, TheThemesDurationComesFromItsFirstBuild)
{
    WriteThemes(2);
    TRef<TKovProject> project = NamedSlidesProject(2, {0});
    int requests = 0;
    // Lasts 4000 ms against the 2500 ms of OneSlideDoc, so the duration shown tells which of the
    // two builds it came from.
    auto fourSeconds = [] {
        return IniDocFromText("[Main]\nglobalversion=1\nminorversion=34\n[Slide1]\n"
                              "object Container:Root\nend\n[Times]\nopt_slidescount=1\n"
                              "opt_synchpos1=4000\n");
    };
    Run(project.Get(), [&](TKOVStyleDlg* d) {
        d->OnRequestThemeBuild = [&](TWizardBuilder* builder) {
            Free(builder);
            return u"request" + IntToStr(++requests);
        };
        d->SetTabIndex(1);
        TStylePropList* props = d->ThemePanel->PropertyPanel;
        ASSERT_TRUE(props);
        // Gives -1 when there is no time item at all, which keeps that case apart from an item
        // that shows 0 because the duration is not known yet.
        auto duration = [props] { return props->TimeItem ? props->TimeItem->GetDuration() : -1; };
        EXPECT_FALSE(props->IsDurationKnown());
        EXPECT_EQ(duration(), 0);
        // Opening the tab chooses the first theme and starts its wait, so no click is needed for
        // request1.
        Pump(1002);
        d->ThemeBuilt(u"request1", OneSlideDoc("a").Detach());
        EXPECT_TRUE(props->IsDurationKnown());
        EXPECT_EQ(duration(), 2500);

        // Asks for a new build while the same theme stays chosen. Its report is 4000 ms long, yet
        // the 2500 ms from the first build must remain.
        d->ThemeChanged(1);
        Pump(1002);
        d->ThemeBuilt(u"request2", fourSeconds().Detach());
        EXPECT_EQ(duration(), 2500) << "a rebuild keeps the theme's duration";

        // The known duration is dropped as soon as another theme is chosen, before any build of
        // it, so the list does not show the time of T1 for T2.
        d->SelectTheme(u"G|T2");
        EXPECT_FALSE(props->IsDurationKnown());
        Pump(1002);
        d->ThemeBuilt(u"request3", fourSeconds().Detach());
        EXPECT_EQ(duration(), 4000);
        // One request for each of the three waits: the opening of the tab, the change and the
        // second theme.
        EXPECT_EQ(requests, 3);
        Key(d, vkEscape);
    });
}

// Only a theme that shuffles its styles offers "Make Random theme"; a click builds the preview
// again with a new seed, its length unknown until that build.
TEST_F(StylesDialogCase, TheRandomThemeButtonBuildsAnotherOrder)
{
    // Must come before WriteThemes, which reads it while writing: T2 gets IsRandom=1 and T1 stays
    // in fixed order.
    RandomTheme = 2;
    WriteThemes(2);
    TRef<TKovProject> project = NamedSlidesProject(2, {0});
    std::vector<int32_t> seeds;
    Run(project.Get(), [&](TKOVStyleDlg* d) {
        d->OnRequestThemeBuild = [&](TWizardBuilder* builder) {
            // The seed is noted when the build is requested, so the last entry is the one the
            // newest preview was built with.
            seeds.push_back(d->ThemeSeed);
            Free(builder);
            return u"request" + IntToStr(int32_t(seeds.size()));
        };
        d->SetTabIndex(1);
        TStylePropList* props = d->ThemePanel->PropertyPanel;
        ASSERT_TRUE(props);
        d->SelectTheme(u"G|T1");
        // The button may be missing or merely hidden; either way the user is not offered it. For
        // T2 below it has to exist and be visible.
        EXPECT_TRUE(!props->RandomButton || !props->RandomButton->GetVisible())
            << "a theme in fixed order";
        d->SelectTheme(u"G|T2");
        ASSERT_TRUE(props->RandomButton);
        EXPECT_TRUE(props->RandomButton->GetVisible());
        Pump(1002);
        // The id is made from the number of requests so far and so names the latest one, whatever
        // number of builds came before.
        d->ThemeBuilt(u"request" + IntToStr(int32_t(seeds.size())), OneSlideDoc("a").Detach());
        ASSERT_TRUE(props->IsDurationKnown());
        const size_t before = seeds.size();
        // The click makes the duration unknown at once, but the build itself goes through the
        // usual one-second wait, hence the Pump before the requests are counted.
        props->RandomButton->Click();
        EXPECT_FALSE(props->IsDurationKnown()) << "the new order's length comes with its build";
        Pump(1002);
        ASSERT_EQ(seeds.size(), before + 1) << "one new build";
        // The seed lies in 0..1023. The test does not demand a seed different from the one before,
        // since a random draw may repeat.
        EXPECT_GE(seeds.back(), 0);
        EXPECT_LT(seeds.back(), 1024);
        Key(d, vkEscape);
    });
}

// The program ships a theme that shuffles its styles, so a new user finds "Make Random theme" on
// the Themes page: beside the fixed "Simple", "Surprise" offers it.
TEST_F(StylesDialogCase, AShippedThemeOffersTheRandomThemeButton)
{
    // The shipped document goes in as the program's, with no user's document beside it, so both
    // themes tested here come from the shipped file.
    TKOVStyleDlg::UseThemeFiles(
        U((fs::path(KOV_SHIPPED_STYLES) / "Themes" / "Themes.ini").string()), {});
    TRef<TKovProject> project = NamedSlidesProject(2, {0});
    Run(project.Get(), [&](TKOVStyleDlg* d) {
        d->OnRequestThemeBuild = [&](TWizardBuilder* builder) {
            Free(builder);
            return UnicodeString(u"request");
        };
        d->SetTabIndex(1);
        TStylePropList* props = d->ThemePanel->PropertyPanel;
        ASSERT_TRUE(props);
        d->SelectTheme(u"Basic|Simple");
        EXPECT_TRUE(!props->RandomButton || !props->RandomButton->GetVisible());
        d->SelectTheme(u"Basic|Surprise");
        EXPECT_EQ(d->ThemePanel->GetSelectedThemeKey(), u"Basic|Surprise");
        ASSERT_TRUE(props->RandomButton);
        EXPECT_TRUE(props->RandomButton->GetVisible());
        Key(d, vkEscape);
    });
}

// Ok does not wait out the delay or use the worker: it builds the chosen theme in place, then
// applies it. ThemeBuilds counts that build, while the request handler, which stands for the
// worker, is never called.
TEST_F(StylesDialogCase, OkWhileAThemeBuildWaitsBuildsItFirst)
{
    WriteThemes(2);
    TIniList::WriteString(Setup.Settings, u"mode", u"sdmTheme");
    TIniList::WriteString(Setup.Settings, u"activetheme", u"G|T2");
    TRef<TKovProject> project = NamedSlidesProject(2, {0});
    int requests = 0;
    Run(project.Get(), [&](TKOVStyleDlg* d) {
        d->OnRequestThemeBuild = [&](TWizardBuilder* builder) {
            Free(builder);
            return u"request" + IntToStr(++requests);
        };
        EXPECT_EQ(d->GetSelectedThemeKey(), u"G|T2") << "the remembered theme";
        // No time is pumped in this test, so the wait begun by choosing the remembered theme
        // cannot have run out and the build is still due when Enter arrives.
        EXPECT_TRUE(d->ThemePending);
        const int32_t before = d->ThemeBuilds;
        Key(d, vkReturn);
        EXPECT_EQ(d->ThemeBuilds, before + 1) << "built at once";
        EXPECT_FALSE(d->ThemePending);
        EXPECT_EQ(requests, 0) << "not handed to the worker";
        EXPECT_EQ(d->Result, sdrApplied);
    });
    // The key comes back through the theme argument of RunStylesDialog, and the same key is stored
    // for the next dialog.
    EXPECT_EQ(Theme, u"G|T2");
    EXPECT_EQ(TIniList::ReadString(Setup.Settings, u"activetheme", {}), u"G|T2");
}

// The built-in "Simple" theme over the pictures of two slides: every slide it gives shows one of
// those pictures (a style whose slides outnumber the pictures left made grey stand-ins).
TEST_F(StylesDialogCase, TheBuiltInThemeOverTwoPicturesShowsThePicturesOnEverySlide)
{
    // The style folders are copied whole into the test store, since the dialog reads styles from
    // there and the theme needs them to build its slides.
    for (const char* style : {"{5A1D0000-0000-4000-8000-000000000000}",
                              "{5A1D0001-0000-4000-8000-000000000001}",
                              "{5A1D0002-0000-4000-8000-000000000002}"})
        fs::copy(fs::path(KOV_SHIPPED_STYLES) / "Slide Styles" / style, Folder.Store() / style,
                 fs::copy_options::recursive);
    TKOVStyleDlg::UseThemeFiles(
        U((fs::path(KOV_SHIPPED_STYLES) / "Themes" / "Themes.ini").string()), {});
    std::vector<std::string> pictures;
    std::string text = "[Main]\nglobalversion=1\nminorversion=34\nopt_scr_width=1920\n"
                       "opt_scr_height=1080\n";
    for (int i = 1; i <= 2; ++i) {
        // Both files are copies of the same image under different names. Only the names tell them
        // apart, which is why the check below compares ImageName and not the picture itself.
        const fs::path file = Folder.Root() / ("picture" + std::to_string(i) + ".jpg");
        fs::copy_file(fs::path(KOV_TEST_DATA) / "HostileShows" / "good.jpg", file);
        pictures.push_back(file.string());
        text += "[Slide" + std::to_string(i) + "]\nobject Container:Root\n  object P:Image\n"
                "    ImageIndex=1\n    ImageName=" + file.string() + "\n  end\nend\n";
    }
    text += "[Times]\nopt_slidescount=2\nopt_synchpos1=3000\nopt_synchpos2=6000\n";
    auto project = New<TKovProject>();
    project->NotificationsSuspended = true;
    ASSERT_TRUE(LoadProjectIni(IniDocFromText(text).Get(), project.Get()));
    // Selects both slides, in step with the indexes in Setup.Slides.
    project->Slides->SetAllSelected(true);
    Setup.Slides = {0, 1};
    TIniList::WriteString(Setup.Settings, u"mode", u"sdmTheme");
    TIniList::WriteString(Setup.Settings, u"activetheme", u"Basic|Simple");
    // The styles' sources are read with the program's buttons folder, which must exist: the test
    // program has none beside it (and an earlier dialog may have handed its name to the reader).
    const UnicodeString buttonsWas = GetKovProgram()->ButtonsFolder, readerWas = StyleButtonsFolder;
    // The chained assignment sets both the program's folder and the copy held by the reader.
    // Changing one alone could leave the reader with the name from an earlier dialog.
    GetKovProgram()->ButtonsFolder = StyleButtonsFolder = U(Folder.Root().string()) + u"/";
    const int32_t code = Run(project.Get(), [&](TKOVStyleDlg* d) {
        EXPECT_EQ(d->GetSelectedThemeKey(), u"Basic|Simple");
        Key(d, vkReturn);
    });
    // Put back before the assert on the code. A failed ASSERT leaves the test at once, and the
    // changed folders would then stay in force for the tests that follow.
    GetKovProgram()->ButtonsFolder = buttonsWas;
    StyleButtonsFolder = readerWas;
    ASSERT_EQ(code, 1);
    // What each slide's pictures show, in slide order.
    std::vector<std::string> shown;
    std::set<std::string> seen;
    // Goes through the object tree depth first. names gathers the pictures of one slide, parted by
    // spaces, while seen gathers those of the whole project. It is a std::function because it
    // calls itself.
    std::function<void(TIniList*, std::string&)> walk = [&](TIniList* node, std::string& names) {
        for (TIniObject* o = node->GetFirstObject(); o; o = node->GetNextObject(o)) {
            // Only Image objects with an ImageIndex count as showing a picture; an Image without
            // that key is passed over, but its children are still visited.
            if (SameText(TIniItem::GetValue(o), u"Image") &&
                !TIniList::ReadString(o, u"ImageIndex", u"").empty()) {
                const std::string name = S8(TIniList::ReadString(o, u"ImageName", u""));
                names += (names.empty() ? "" : " ") + name;
                seen.insert(name);
            }
            walk(o, names);
        }
    };
    for (int i = 0; i < project->Slides->GetCount(); ++i) {
        std::string names;
        walk(project->Slides->GetItem(i)->GetSection(), names);
        shown.push_back(names);
    }
    // Without this check a project left with no slides would pass the loop below, which would have
    // nothing to look at.
    ASSERT_FALSE(shown.empty());
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE("slide " + std::to_string(i + 1) + ": " + shown[i]);
        EXPECT_FALSE(shown[i].empty());
        EXPECT_EQ(shown[i].find("TextWithSize"), std::string::npos) << "a grey stand-in";
    }
    // Equal sets mean two things at once: both pictures are used somewhere, and no slide shows a
    // picture that is not one of the two.
    EXPECT_EQ(seen, std::set<std::string>(pictures.begin(), pictures.end()));
}

// The enabled items of a menu, by index.
std::vector<int> EnabledItems(TMenuDesc* menu)
{
    // Separators are left out of the result but still take up an index. A list such as {0, 2, 3}
    // therefore has a separator or a disabled item at 1.
    std::vector<int> on;
    for (int i = 0; i < menu->Count(); ++i)
        if (!menu->Items[size_t(i)].IsSeparator() && !menu->Items[size_t(i)].Disabled)
            on.push_back(i);
    return on;
}

// Each case opens the dialog anew, chooses a theme or searches, and clicks one command of the page
// menu. A command that is allowed closes the dialog with its own code; one that is refused leaves
// it open, and Escape then ends it with 0.
TEST_F(StylesDialogCase, PageMenusEnableTheirItemsAndCloseWithTheirCodes)
{
    WriteThemes(1, u"Program");
    // Tab is the page to open and Theme the one to choose, with null leaving the choice as it is.
    // Enabled lists the menu indexes that are on. Key is the theme key expected back, and an empty
    // one also means that Ok must be off.
    struct {
        const char* What;
        int Tab;
        const char16_t* Theme;
        std::vector<int> Enabled;
        const char* Command;
        int32_t Code;
        const char16_t* Key;
        const char16_t* Search = nullptr;  // typed into the theme search box
    } cases[] = {
        {"style menu, no style chosen", 0, nullptr, {0, 1, 2}, "menu_StyleCreate", 129, u""},
        {"theme menu, the first theme of the list", 1, nullptr, {0, 3}, "menu_ThemeEdit", 0,
         u"Program|B"},
        {"theme menu, a built-in theme", 1, u"Program|B", {0, 3}, "menu_ThemeEdit", 0,
         u"Program|B"},
        {"theme menu, a user theme", 1, u"G|T1", {0, 2, 3, 4, 6, 8}, "menu_ThemeEdit", 131,
         u"G|T1"},
        // Last: the search is remembered for the next dialogs.
        {"theme menu, a search that finds no theme", 1, nullptr, {0, 3}, "menu_ThemeCreate", 130,
         u"", u"no such theme"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TRef<TKovProject> project = NamedSlidesProject(2, {0});
        // Written out instead of calling Run, because the script needs services->Closed to learn
        // whether the menu command has already ended the dialog.
        TScriptedServices::Script = [&](TScriptedServices* services) {
            Services = services;
            TKOVStyleDlg* d = DialogOf(services);
            ASSERT_TRUE(d);
            d->OnRequestThemeBuild = [](TWizardBuilder* b) {
                Free(b);
                return UnicodeString(u"r");
            };
            d->SetTabIndex(c.Tab);
            if (c.Theme)
                d->SelectTheme(c.Theme);
            if (c.Search)
                d->ThemePanel->Search->SetText(c.Search);
            EXPECT_EQ(d->OkButton->IsEnabled(), c.Key[0] != 0) << "Ok follows the choice";
            // BuildPageMenu hands over a new menu. Adopt takes over that reference without adding
            // one, so the menu is released when the script ends.
            TRef<TMenuDesc> menu = TRef<TMenuDesc>::Adopt(d->BuildPageMenu());
            EXPECT_EQ(EnabledItems(menu.Get()), c.Enabled);
            int index = -1;
            // Fills index with the place of the command. If the command is not found the script
            // stops here, since there would be no valid index to click.
            ASSERT_TRUE(menu->FindCommand(U(c.Command), index, false));
            menu->Click(index);
            if (!services->Closed)
                Key(d, vkEscape);
        };
        int32_t result = -1;
        UnicodeString theme;
        RunStylesDialog(project.Get(), Setup, result, theme);
        EXPECT_EQ(result, c.Code) << "a refused edit leaves the dialog open (Escape then)";
        EXPECT_EQ(theme, c.Key);
    }
}

// The themes of the user's document on disk, "group|name" in file order.
std::vector<UnicodeString> ThemesOnDisk(const fs::path& file)
{
    // A new manager reads the file each time, so the result shows what was saved, not what the
    // open dialog holds in memory.
    auto list = New<TStyleThemeManager>(34);
    list->LoadThemesFromFile(U(file.string()));
    std::vector<UnicodeString> keys;
    for (int32_t i = 0; i < list->GetThemeCount(); ++i)
        keys.push_back(list->GetTheme(i)->GetKey());
    return keys;
}

TEST_F(StylesDialogCase, ThemeCommandsRenameExportDeleteAndImportThroughTheUsersDocument)
{
    WriteThemes(2, u"Program");
    const fs::path themes = Folder.Root() / "Themes.ini";
    const fs::path package = Folder.Root() / "out" / "T1.kovtheme";
    // The export writes into this folder, so it is made beforehand.
    fs::create_directories(package.parent_path());
    test::TFileDialogScope dialogs;
    std::vector<int32_t> dialogKinds;
    // Opening and saving both arrive here as a TSaveDialog, told apart by Kind. Returning true
    // accepts the dialog with the package path, so the export writes the very file that the
    // imports then read.
    dialogs = [&](TSaveDialog& d) {
        dialogKinds.push_back(d.Kind());
        d.FileName = U(package.string());
        return true;
    };
    int asked = 0;
    bool replace = true;
    TRef<TKovProject> project = NamedSlidesProject(2, {0});
    Run(project.Get(), [&](TKOVStyleDlg* d) {
        d->OnRequestThemeBuild = [](TWizardBuilder* b) {
            Free(b);
            return UnicodeString(u"r");
        };
        TThemeMaintenance& m = d->ThemePanel->Maintenance;
        // The answer is read from replace at the time of the question, so the test can switch from
        // agreeing to refusing halfway through.
        m.AskConfirm = [&](const UnicodeString&, const UnicodeString&) {
            ++asked;
            return replace;
        };
        // The name comes back through text. The blanks around it must be gone before it is stored,
        // as the key "G|Renamed" shows.
        m.AskName = [](const UnicodeString&, const UnicodeString&, UnicodeString& text) {
            text = u"  Renamed ";
            return true;
        };
        std::vector<std::string> told;
        m.Tell = [&](const UnicodeString& text, const UnicodeString&) { told.push_back(S8(text)); };
        d->SetTabIndex(1);

        // The category menu: only import for a built-in theme.
        d->SelectTheme(u"Program|B");
        TRef<TMenuDesc> menu = TRef<TMenuDesc>::Adopt(d->BuildThemeCategoryMenu());
        EXPECT_EQ(EnabledItems(menu.Get()), (std::vector<int>{0}));
        // The command is sent directly, past the disabled menu item, so it has to refuse a
        // built-in theme by itself and do so before any question is asked.
        d->MenuCommand("menu_ThemeDelete");
        EXPECT_EQ(asked, 0) << "a built-in theme is not offered for deletion";
        d->SelectTheme(u"G|T1");
        menu = TRef<TMenuDesc>::Adopt(d->BuildThemeCategoryMenu());
        EXPECT_EQ(EnabledItems(menu.Get()), (std::vector<int>{0, 1, 3, 5}));

        // The renamed theme keeps its place in the file, ahead of T2, and the selection follows it
        // to the new key.
        d->MenuCommand("menu_ThemeRename");
        EXPECT_EQ(d->GetSelectedThemeKey(), u"G|Renamed") << "trimmed, and still chosen";
        EXPECT_EQ(ThemesOnDisk(themes), (std::vector<UnicodeString>{u"G|Renamed", u"G|T2"}));

        d->MenuCommand("menu_ThemeExport");
        ASSERT_TRUE(fs::exists(package));

        // Asks once and gets a yes. The selection then moves to T2, the theme that is left in the
        // group.
        d->MenuCommand("menu_ThemeDelete");
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(ThemesOnDisk(themes), (std::vector<UnicodeString>{u"G|T2"}));
        EXPECT_EQ(d->GetSelectedThemeKey(), u"G|T2");

        // The package was exported after the renaming, so it brings back the theme as Renamed and
        // not as T1.
        d->MenuCommand("menu_ThemeImport");
        EXPECT_EQ(d->GetSelectedThemeKey(), u"G|Renamed") << "the imported theme is chosen";
        EXPECT_EQ(ThemesOnDisk(themes), (std::vector<UnicodeString>{u"G|Renamed", u"G|T2"}));
        EXPECT_EQ(asked, 1) << "nothing to replace";
        EXPECT_TRUE(told.empty()) << (told.empty() ? "" : told[0]);

        // Importing it again asks; refusing changes nothing.
        replace = false;
        d->SelectTheme(u"G|T2");
        // A second command name for the same import. This time Renamed is already there, so the
        // question is asked and, with replace now false, the file stays as it was.
        d->MenuCommand("menu_ImportTheme");
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(ThemesOnDisk(themes), (std::vector<UnicodeString>{u"G|Renamed", u"G|T2"}));

        // A document that cannot be written is told, naming it, and stays as it was.
        std::vector<std::string> said;
        d->AskButtons = [&](const UnicodeString& text, const UnicodeString&,
                            const std::vector<UnicodeString>&) {
            said.push_back(S8(text));
            return 0;
        };
        // Takes away the right to write, so the renaming can read the document but not save it.
        fs::permissions(themes, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        d->MenuCommand("menu_ThemeRename");
        // Write permission returns before the assert, so a failure there does not leave a
        // read-only file behind in the test folder.
        fs::permissions(themes, fs::perms::owner_read | fs::perms::owner_write);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find(themes.string()), std::string::npos) << said[0];
        EXPECT_EQ(ThemesOnDisk(themes), (std::vector<UnicodeString>{u"G|Renamed", u"G|T2"}));
        // The handler refers to said, which ends with this script, so it is taken out before the
        // dialog goes on.
        d->AskButtons = nullptr;
        Key(d, vkEscape);
    });
    dialogs.Reset();
    // One save for the export, then one open for each of the two imports. The refused import also
    // got as far as its file dialog, since the question comes after the package is chosen.
    EXPECT_EQ(dialogKinds, (std::vector<int32_t>{fdkSave, fdkOpen, fdkOpen}));
}

// The user store's styles as "name/category" by GUID number, read again from disk.
std::vector<std::string> StylesOnDisk(const UnicodeString& index, int count)
{
    // Opens the store anew from its index, past anything the dialog keeps in memory. Entry n-1
    // belongs to Guid(n), and a missing style gives "-", so the others keep their places after a
    // deletion.
    auto store = New<TKOVStyleStorage>(index);
    std::vector<std::string> styles;
    for (int n = 1; n <= count; ++n) {
        TStyleInfo info;
        styles.push_back(store->FindStyle(U(Guid(n)), info, kStyleKeyGUID)
                             ? S8(info.Name) + "/" + S8(info.Subtype)
                             : "-");
    }
    return styles;
}

TEST_F(StylesDialogCase, StyleCommandsRenameRecategoriseAndDeleteTheChosenStyle)
{
    TIniList::WriteString(Setup.Settings, u"activestyle", U(Guid(1)));
    // The answers typed and yes are captured by reference and changed between commands, so the
    // same hooks serve all steps.
    UnicodeString typed;
    bool yes = false;
    std::vector<std::string> told;
    TRef<TKovProject> project = NamedSlidesProject(2, {0});
    Run(project.Get(), [&](TKOVStyleDlg* d) {
        TThemeMaintenance& m = d->ThemePanel->Maintenance;
        m.AskName = [&](const UnicodeString&, const UnicodeString&, UnicodeString& text) {
            text = typed;
            return true;
        };
        m.AskConfirm = [&](const UnicodeString&, const UnicodeString&) { return yes; };
        m.Tell = [&](const UnicodeString& text, const UnicodeString&) {
            told.push_back(S8(text));
        };
        ASSERT_EQ(d->StylePanel->GetSelectedStyleId(), U(Guid(1)));
        // The steps build on one another: After is the state of the store once the step is done,
        // and Told the number of messages since the start. A name with a bar or a tab is refused
        // with a message, so the count rises while the store stays the same.
        struct {
            const char* Command;
            const char16_t* Typed;
            std::vector<std::string> After;
            size_t Told;
        } steps[] = {
            {"menu_StyleRename", u"  First ", {"First/Cat", "Two/Cat"}, 0},
            {"menu_StyleRename", u"a|b", {"First/Cat", "Two/Cat"}, 1},
            {"menu_StyleCategoryRename", u"Other", {"First/Other", "Two/Cat"}, 1},
            {"menu_StyleCategoryRename", u"\tx", {"First/Other", "Two/Cat"}, 2},
        };
        for (const auto& st : steps) {
            SCOPED_TRACE(st.Command + (" " + S8(st.Typed)));
            typed = st.Typed;
            d->MenuCommand(st.Command);
            EXPECT_EQ(StylesOnDisk(Folder.IndexPath(), 2), st.After);
            EXPECT_EQ(told.size(), st.Told);
            EXPECT_EQ(d->StylePanel->GetSelectedStyleId(), U(Guid(1))) << "still chosen";
        }
        // yes is still false here, so the command asks, gets a refusal and must leave both styles
        // in the store.
        d->MenuCommand("menu_StyleDelete");
        EXPECT_EQ(StylesOnDisk(Folder.IndexPath(), 2), (std::vector<std::string>{"First/Other",
                                                                              "Two/Cat"}))
            << "not confirmed";
        yes = true;
        d->MenuCommand("menu_StyleDelete");
        EXPECT_EQ(StylesOnDisk(Folder.IndexPath(), 2), (std::vector<std::string>{"-", "Two/Cat"}));
        EXPECT_FALSE(fs::exists(Folder.Store() / Guid(1))) << "its folder goes with it";
        Key(d, vkEscape);
    });
}

TEST_F(StylesDialogCase, CategoryCommandsExportRenameAndDeleteTheActiveCategory)
{
    // Replaces the store from SetUp with three styles in two categories. Style 3 in Else is the
    // control: it must come through both the renaming and the deletion of Cat.
    WriteThemeStore(Folder, {{1, "One", "Cat"}, {2, "Two", "Cat"}, {3, "Three", "Else"}});
    TIniList::WriteString(Setup.Settings, u"activestyle", U(Guid(1)));
    const fs::path package = Folder.Root() / "cat.kovstyle";
    test::TFileDialogScope dialogs;
    dialogs = [&](TSaveDialog& d) {
        d.FileName = U(package.string());
        return true;
    };
    UnicodeString typed;
    bool yes = false;
    TRef<TKovProject> project = NamedSlidesProject(2, {0});
    Run(project.Get(), [&](TKOVStyleDlg* d) {
        TThemeMaintenance& m = d->ThemePanel->Maintenance;
        m.AskName = [&](const UnicodeString&, const UnicodeString&, UnicodeString& text) {
            text = typed;
            return true;
        };
        m.AskConfirm = [&](const UnicodeString&, const UnicodeString&) { return yes; };
        m.Tell = [](const UnicodeString&, const UnicodeString&) {};
        ASSERT_EQ(d->StylePanel->CategoryPanel->GetSelectedCategory(), u"Cat");
        TRef<TMenuDesc> menu = TRef<TMenuDesc>::Adopt(d->BuildStyleCategoryMenu());
        EXPECT_EQ(EnabledItems(menu.Get()), (std::vector<int>{0, 1, 3, 5}))
            << "the user's store: every command";

        d->MenuCommand("menu_ExportCategory");
        EXPECT_TRUE(fs::exists(package)) << "the category's package";

        typed = u"Renamed";
        // Renaming a category changes the styles that carry its name, here One and Two, and the
        // active tab follows to the new name.
        d->MenuCommand("menu_CategoryRename");
        EXPECT_EQ(StylesOnDisk(Folder.IndexPath(), 3),
                  (std::vector<std::string>{"One/Renamed", "Two/Renamed", "Three/Else"}));
        EXPECT_EQ(d->StylePanel->CategoryPanel->GetSelectedCategory(), u"Renamed");
        EXPECT_EQ(d->StylePanel->GetSelectedStyleId(), U(Guid(1))) << "still chosen";

        d->MenuCommand("menu_CategoryDelete");
        EXPECT_EQ(StylesOnDisk(Folder.IndexPath(), 3).back(), "Three/Else") << "not confirmed";
        EXPECT_EQ(StylesOnDisk(Folder.IndexPath(), 3).front(), "One/Renamed");
        yes = true;
        // Deletes the styles of the category along with it. The tab Renamed is then gone, and the
        // selection passes to Else and its style 3.
        d->MenuCommand("menu_CategoryDelete");
        EXPECT_EQ(StylesOnDisk(Folder.IndexPath(), 3),
                  (std::vector<std::string>{"-", "-", "Three/Else"}));
        EXPECT_EQ(d->StylePanel->GetSelectedStyleId(), U(Guid(3)))
            << "the first style of the tab that became active";
        Key(d, vkEscape);
    });
    dialogs.Reset();
}

TEST_F(StylesDialogCase, ImportingAPackageOfThreeKnownStylesAsksForEachWithItsPosition)
{
    WriteThemeStore(Folder, {{1, "One", "Cat"}, {2, "Two", "Cat"}, {3, "Three", "Cat"}});
    // The button captions and the "Style n of m" text come from the shipped English file, so the
    // test compares real texts and not the defaults in the code.
    auto english = New<TIniFile>();
    ASSERT_TRUE(english->LoadFromFile(UTF8ToUnicode(KOV_SHIPPED_ENGLISH)));
    // The hook is shared by the whole program and refers to a local document by reference. It is
    // set to null again after the run, before english goes out of scope.
    ProjectBackEnd().LangText = [&](const UnicodeString& section, const UnicodeString& key,
                       const UnicodeString& def) { return english->ReadString(section, key, def); };
    const fs::path package = Folder.Root() / "three.kovstyle";
    test::TFileDialogScope dialogs;
    dialogs = [&](TSaveDialog& d) {
        d.FileName = U(package.string());
        return true;
    };
    std::vector<std::string> asked;
    std::vector<UnicodeString> buttons;
    TRef<TKovProject> project = NamedSlidesProject(2, {0});
    Run(project.Get(), [&](TKOVStyleDlg* d) {
        TKOVStyleStorage* user = d->StylePanel->UserStore.Get();
        // The package is exported straight from the open store, with the GUIDs joined by bars. All
        // three styles are thus known to the store when they are imported, and each raises a
        // question.
        ASSERT_TRUE(user->ExportStyles(U(Guid(1)) + u"|" + U(Guid(2)) + u"|" + U(Guid(3)),
                                       kStyleKeyGUID, U(package.string())));
        d->AskButtons = [&](const UnicodeString& text, const UnicodeString&,
                            const std::vector<UnicodeString>& b) {
            // "Style 1 of 3:" is exactly 13 characters long, so the cut keeps the position and
            // drops the rest of the message.
            asked.push_back(S8(text).substr(0, 13));
            buttons = b;
            // The number is the zero-based index of the button, and Skip is second. Skipping
            // passes on to the next style, so all three questions are asked.
            return 1;  // Skip
        };
        d->MenuCommand("menu_StyleImport");
        Key(d, vkEscape);
    });
    dialogs.Reset();
    ProjectBackEnd().LangText = nullptr;
    EXPECT_EQ(asked, (std::vector<std::string>{"Style 1 of 3:", "Style 2 of 3:", "Style 3 of 3:"}));
    EXPECT_EQ(buttons, (std::vector<UnicodeString>{u"Replace", u"Skip", u"Cancel"}));
}

// Works on the page alone, without the dialog around it: a record without a file name is not
// counted as a picture, and setting an empty list clears the earlier one instead of leaving it in
// place.
TEST(StylesDialogPage, PicturesHandedInAsRecordsShowInTheStrip)
{
    TStoreFolder folder;
    WriteThemeStore(folder, {{1, "One", "Cat"}});
    TFixedTree tree;
    TFramePanel* host = CreateFramePanel(tree.Root->CreateChildFrame(), u"host");
    host->SetBoundsRect({0, 0, 600, 400});
    auto page = New<TStylesDialogPage>(host, UnicodeString(), folder.IndexPath(), u"", u"");
    page->ShowPreviews = false;
    // All three records start without a file name. Filling the first and the last leaves a gap in
    // the middle, so two pictures remain, in their original order.
    std::vector<TPictureInfo> records(3);
    records[0].FileName = u"/pictures/a.jpg";
    records[2].FileName = u"/pictures/c.jpg";  // the empty one between them is dropped
    page->SetPictureRecords(records);
    EXPECT_EQ(page->GetPictureCount(), 2);
    EXPECT_EQ(page->PictureListHelper->GetFiles(),
              (std::vector<UnicodeString>{u"/pictures/a.jpg", u"/pictures/c.jpg"}));
    page->SetPictureRecords({});
    EXPECT_TRUE(page->PictureListHelper->GetFiles().empty()) << "an emptied list empties the strip";
    // Disposed by hand while its host panel and the store folder still exist.
    page->Dispose();
}

}  // namespace
}  // namespace kov::test
