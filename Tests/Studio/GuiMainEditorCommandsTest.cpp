// The main window's outside editors, style and theme hand-offs, time-point and slide sound
// commands and the objects editor's opening, on the SDL offscreen driver: each service is a
// recording fake, the project is a real one with picture slides.
#include "ControlLibTestUtil.h"
#include "GuiBackEndScopes.h"
#include "KovDialogsFrame.h"
#include "KovProject.h"
#include "PlatformSeam.h"
#include "ProjectDialogsSeam.h"
#include "SeamTestUtil.h"
#include "ServicesSeam.h"
#include "StudioWiring.h"
#include "TransitionEditorSeam.h"
#include "qxKovObjectEditor.h"
#include "qxKovObjectEditorFrame.h"
#include "qxKovObjectProps.h"
#include "qxKovObjectsTree.h"
#include "qxKovSlideView3D.h"
#include "qyFileUtils.h"
#include "StudioTestSupport.h"
#include "StyleWizardForm.h"
#include "StyleWizardPages.h"
#include "StyleWizardStores.h"
#include "qxFrameEdit.h"
#include "qxKOVStyleStorage.h"
#include "qxStdFrameControls.h"
#include "UnitMainSettings.h"
#include "qxActions.h"
#include "qxCommFrameControls.h"
#include "qxDrawFormServices.h"
#include "qxFormServices.h"
#include "qxDrawMenus.h"
#include "qxFilesMonitor.h"
#include "qxIni.h"
#include "qxIniUndo.h"
#include "qxMenuServices.h"
#include "winProcessUtils.h"
#include "qxUTF8.h"
#include "winWndAPI.h"
#include "StudioWiringSupport.h"
#include <filesystem>
#include <optional>

namespace kov {
namespace {

using test::MainWindowTest;

// Counts the menu levels closed by CloseMenusAtOnce. It lives at namespace scope because that
// callback is a plain function without access to the fixture; SetUp sets it back to zero, so a
// test reads the number for its own menus.
int32_t GMenusShown = 0;
// Stands in for the wait inside an open menu. Nobody clicks on the offscreen driver, so each call
// closes the open levels itself and then handles one message, or sleeps for up to 5 ms when none
// is queued, which keeps the menu loop turning without spinning.
void CloseMenusAtOnce()
{
    // A level is counted at the moment it is closed, so a menu without submenus adds exactly one.
    for (const TMenuLevelInfo& l : OpenMenuLevels()) {
        ++GMenusShown;
        l.Form->Close(false);
    }
    // PM_NOREMOVE leaves the message in the queue, because MenuLoopTakeMessage is the one that
    // takes it out and handles it.
    TMsg msg;
    if (WndAPI->PeekMessage(msg, 0, 0, 0, PM_NOREMOVE))
        MenuLoopTakeMessage();
    else
        SDL_WaitEventTimeout(nullptr, 5);
}

// A project of picture slides, 1500 ms each; pictures[i] is slide i's picture.
std::string SlidesProject(const std::vector<std::string>& pictures, const std::string& main = {})
{
    // The text passed as main lands inside [Main], ahead of the effect object, so extra keys given
    // there belong to that section and must each end with a newline.
    std::string text = "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
                       "minorversion=34\ntype=save\nopt_scr_width=160\nopt_scr_height=90\n" +
                       main + "object TheEffect:AnEffect\n  time=1000\nend\n";
    // The loop index completes the last group of the GUID as one digit: eleven zeros plus 0 for
    // the first slide, 1 for the second. With more than ten slides the group would grow to
    // thirteen digits, so keep the lists short.
    for (size_t i = 0; i < pictures.size(); ++i)
        text += "[Slide" + std::to_string(i + 1) +
                "]\nbstyle=1\nbcolor=255\nobject TheEffect:AnEffect\n  ref=quick\nend\n"
                "object Container:Root\n  object Image1:Image\n"
                "    GUID={5A1E0000-0000-4000-8000-00000000000" + std::to_string(i) +
                "}\n    ImageName=" + pictures[i] +
                "\n    ImageIndex=1\n    object KeyPoint1:keypoint\n    end\n  end\nend\n";
    text += "[times]\nopt_slidescount=" + std::to_string(pictures.size()) + "\n";
    // The positions are the ends of the slides, counted from the start of the show. Three slides
    // give 1500, 3000 and 4500, so the third one starts at 3000 and lasts 1500 ms; the soundtrack
    // tests rely on these numbers.
    for (size_t i = 0; i < pictures.size(); ++i)
        text += "opt_synchpos" + std::to_string(i + 1) + "=" + std::to_string(1500 * (i + 1)) +
                "\n";
    return text;
}

// Opens the main window with its dialogs, menus and program starts replaced by recorders. A test
// calls OpenSlides first, sets the hooks it needs, runs a command and then compares Boxes,
// Launched, Notes, the durations or the undo position with what they were before.
class GuiMainEditorCommands : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Installed before the window opens, so a menu shown at any later point closes by itself.
        test::BeginMenuWait(&CloseMenusAtOnce);
        GMenusShown = 0;
        ASSERT_NE(Open(), nullptr);
        Pump();
        // Records the key of each message box and answers 0 at once; the text is dropped, and a
        // test that needs it puts its own function here.
        Frame->Dialogs.Box = [this](const std::string& key, const UnicodeString&) {
            Boxes.push_back(key);
            return 0;
        };
        // Many projects here name pictures that are not on disk. Answering with an empty reference
        // lets such a project open without a search dialog.
        Frame->Dialogs.MissingFiles = [](const std::vector<UnicodeString>&, bool) {
            return TRef<TIniFile>();
        };
        // Starts from a copy of the current services and swaps just the launcher, so the other
        // services keep working as they were. Reporting true makes the caller believe that the
        // program started.
        TServicesSeam services = ServicesSeam().Get();
        services.ProcessLaunch = [this](const std::vector<UnicodeString>& argv,
                                        const UnicodeString&) {
            Launched.push_back(argv);
            return true;
        };
        // The scope is held in an optional because it can be made only here, once the window is
        // open, and has to end at a chosen point in TearDown.
        Launches.emplace(ServicesSeam(), std::move(services));
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp. The launcher captures this fixture, so the
        // former services return before the base class closes down.
        Launches.reset();
        test::EndMenuWait();
        MainWindowTest::TearDown();
    }
    UnicodeString Path(const std::string& relative) { return UTF8ToUnicode(Env->U(relative)); }
    // Opens a project of picture slides; the slides in selected are selected, the first current.
    TKovProject* OpenSlides(const std::vector<std::string>& pictures,
                            const std::vector<int32_t>& selected, const std::string& main = {})
    {
        // Writes to the same path each time, so a second call in one test replaces both the file
        // and the open project. Pointers and undo positions from the first project must not be
        // used after it.
        Env->Write("p/show.kov", SlidesProject(pictures, main));
        EXPECT_TRUE(Frame->OpenProject(Path("p/show.kov"), nullptr, false));
        TKovProject* project = Frame->GetProject();
        Select(selected);
        return project;
    }
    void Select(const std::vector<int32_t>& selected)
    {
        TSlides* slides = Frame->GetProject()->Slides;
        // The selection is cleared on both sides of the move to the current slide, so whatever
        // that move selects, the listed slides are the ones left. With an empty list the current
        // slide stays where it was and nothing is selected.
        slides->SetAllSelected(false);
        if (!selected.empty())
            slides->SetCurrentIndex(selected.front(), false);
        slides->SetAllSelected(false);
        for (int32_t i : selected)
            slides->GetItem(i)->SetSelected(true);
    }
    // The position in the undo list. Opening a project may leave it at any number, so tests keep
    // the value and compare against it plus the expected steps.
    int32_t States() { return Frame->GetProject()->Undo->GetCurrentState(); }
    std::vector<int32_t> Durations()
    {
        std::vector<int32_t> d;
        TSlides* slides = Frame->GetProject()->Slides;
        for (int32_t i = 0; i < slides->GetCount(); ++i)
            d.push_back(slides->GetItem(i)->GetDuration());
        return d;
    }
    // Matches whole notes: "RenewThumbnail:2" does not count "RenewThumbnail:21".
    int32_t Count(const std::string& note) const
    {
        return int32_t(std::count(Notes.begin(), Notes.end(), note));
    }
    // Runs the message loop until note was noted or ms passed.
    bool PumpUntil(const std::string& note, int ms)
    {
        // The time limit is an upper bound: 3000 gives 300 rounds of at most 10 ms, and a round
        // ends early when an event arrives. The wait leaves the event in the queue for Pump to
        // handle, and a note that is already there returns at once.
        for (int i = 0; i < ms / 10; ++i) {
            if (Count(note) > 0)
                return true;
            SDL_WaitEventTimeout(nullptr, 10);
            Pump();
        }
        // Looks once more, since the last round's Pump may have added the note after that round's
        // check.
        return Count(note) > 0;
    }

    std::vector<std::string> Boxes;
    std::vector<std::vector<UnicodeString>> Launched;
    std::optional<TSeamScope<TServicesSeam>> Launches;  // the starts recorded in Launched
};

// ---- outside editors ----

TEST_F(GuiMainEditorCommands, TheEditorIsAskedForOnceAndTheChosenProgramGetsTheFile)
{
    // The space in the name shows that the file travels as one argument and is not split the way a
    // shell command line would be.
    const std::string pic = "p/my photo.png";
    Env->Write(pic, "png");
    OpenSlides({Env->U(pic), Env->U("p/missing.png")}, {0});
    std::vector<int32_t> asked;
    bool confirm = false;
    // The path is filled in even when the answer is no, so a cancelled choice that was stored
    // anyway would show in the calls that follow.
    Frame->Hooks.ChooseEditor = [&](int32_t kind, UnicodeString& path) {
        asked.push_back(kind);
        path = u"/opt/paint";
        return confirm;
    };
    // Cancelled: nothing starts, and the chooser comes again next time.
    Frame->EditSlideFile();
    EXPECT_TRUE(Launched.empty());
    // The text behind the last colon of a key is the fallback for a missing value. After the
    // cancelled choice this still reads 1, the state in which the chooser is asked.
    EXPECT_EQ(GetKovProgram()->ReadString(u":Main:GfxEditorFirst:1"), u"1");
    confirm = true;
    Frame->EditSlideFile();
    Frame->EditSlideFile();
    EXPECT_EQ(asked, (std::vector<int32_t>{0, 0})) << "asked until confirmed, then not again";
    ASSERT_EQ(Launched.size(), 2u);
    // The second start comes from the third call, which asked nobody, so the program here is the
    // stored one.
    EXPECT_EQ(Launched[1], (std::vector<UnicodeString>{u"/opt/paint", Path(pic)}));
    EXPECT_EQ(GetKovProgram()->ReadString(u":Main:GfxEditorPath2:"), u"/opt/paint");

    // The kind follows the file; a file that does not exist is not launched.
    struct Case {
        const char16_t* File;
        int32_t Kind;
    };
    // The first-time question is kept separately for each kind. Pictures were settled above, so
    // a.PNG asks nothing, while the sound and the video each ask once with their own number. The
    // capital letters show that the extension is matched without regard to case.
    for (const Case& c : {Case{u"/m/song.flac", 1}, Case{u"/m/clip.mp4", 2}, Case{u"/m/a.PNG", 0}})
    {
        asked.clear();
        EXPECT_TRUE(Frame->OpenInExternalEditor(c.File));
        EXPECT_EQ(asked, c.Kind == 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.Kind})
            << UnicodeToUTF8(c.File);
    }
    // The loop above started programs as well, so the list is emptied before the slide with the
    // missing picture is tried.
    Launched.clear();
    Select({1});
    Frame->EditSlideFile();
    EXPECT_TRUE(Launched.empty()) << "missing file";
}

// A stored 0 means that the question has been answered, and an empty path then stands for no
// particular program: the file goes to xdg-open. The space and the hyphen in the name must arrive
// unchanged in the single file argument.
TEST_F(GuiMainEditorCommands, AnEmptyProgramOpensTheFileWithTheDesktop)
{
    GetKovProgram()->WriteString(u":Main:SndEditorFirst:", u"0");
    GetKovProgram()->WriteString(u":Main:SndEditorPath2:", u"");
    EXPECT_TRUE(Frame->OpenInExternalEditor(u"/m/-take 1.wav"));
    ASSERT_EQ(Launched.size(), 1u);
    EXPECT_EQ(Launched[0], (std::vector<UnicodeString>{u"xdg-open", u"/m/-take 1.wav"}));
    // No chooser yet: it says so, and nothing starts.
    Launched.clear();
    GetKovProgram()->WriteString(u":Main:VideoEditorFirst:", u"1");
    EXPECT_FALSE(Frame->OpenInExternalEditor(u"/m/clip.mp4"));
    EXPECT_TRUE(Launched.empty());
    EXPECT_EQ(Boxes, (std::vector<std::string>{"NotAvailable"}));
}

// Commands whose windows come later never do nothing silently: each says so in the one notice,
// naming the feature as the user knows it; About shows the program's name and version.
TEST_F(GuiMainEditorCommands, CommandsWithoutTheirWindowSaySoInOneWording)
{
    std::vector<std::pair<std::string, UnicodeString>> shown;
    // Replaces the fixture's recorder, because here the wording matters and not just the key.
    Frame->Dialogs.Box = [&](const std::string& key, const UnicodeString& text) {
        shown.emplace_back(key, text);
        return 0;
    };
    OpenSlides({"a.png", "b.png"}, {0});
    Frame->State.SlidePanelFocused = true;
    struct TLater {
        int32_t Id;
        const char16_t* Feature;
    };
    Frame->SlideHooks.ExportImages = nullptr;  // a window without the export dialog
    // The wording is taken apart instead of being repeated here: the "@" marks where the feature's
    // name goes, and what follows it is the common ending. A change of the sentence therefore
    // needs no change in this test, as long as the name comes before the rest.
    const UnicodeString later = ComesLaterText(u"@");
    const UnicodeString tail = later.substr(later.find(u'@') + 1);
    for (const TLater& c : {TLater{12004, u"The project options"},
                            TLater{3032, u"Exporting slides as images"},
                            TLater{11013, u"Exporting slides as images"}}) {
        SCOPED_TRACE(c.Id);
        shown.clear();
        // The action is looked up by its number and executed as a menu or key would do it, so its
        // binding to the notice is tested too.
        TAction* a = Frame->RootActions->FindById(c.Id);
        ASSERT_NE(a, nullptr);
        a->Execute();
        ASSERT_EQ(shown.size(), 1u) << "one notice";
        // Both export numbers must give the same feature name, even though they are separate
        // actions.
        EXPECT_EQ(shown[0].first, "NotAvailable");
        EXPECT_EQ(shown[0].second, ComesLaterText(c.Feature));
        EXPECT_EQ(shown[0].second.substr(shown[0].second.size() - tail.size()), tail)
            << "the one wording";
    }
    // The older notices share it, without internal names.
    for (const char* key : {"SlideOptions", "FullScreenFileView", "StyleWizard", "Unknown"}) {
        SCOPED_TRACE(key);
        shown.clear();
        Frame->NotAvailable(key);
        ASSERT_EQ(shown.size(), 1u);
        // An internal key such as "FullScreenFileView" must not leak into the text, and neither
        // may a colon. "Unknown" checks that a key without a name of its own still gets the common
        // ending.
        EXPECT_EQ(shown[0].second.find(UTF8ToUnicode(key)), UnicodeString::npos);
        EXPECT_EQ(shown[0].second.find(u':'), UnicodeString::npos);
        EXPECT_EQ(shown[0].second.substr(shown[0].second.size() - tail.size()), tail);
    }
    shown.clear();
    Frame->RootActions->FindById(15010)->Execute();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, "About");
    EXPECT_NE(shown[0].second.find(GetKovProgram()->ProductTitle), UnicodeString::npos);
    EXPECT_NE(shown[0].second.find(GetKovProgram()->GetVersionText(false)), UnicodeString::npos);
}

// Editing a slide's picture puts its file under watch. When the file changes on disk, the slides
// showing it are rendered again, found by file and not by which slide was edited. The test writes
// the files itself in place of the outside program.
TEST_F(GuiMainEditorCommands, ASaveOfTheEditedPictureRendersItsSlidesAgainOnce)
{
    Env->Write("p/a.png", "1");
    Env->Write("p/b.png", "1");
    OpenSlides({Env->U("p/a.png"), Env->U("p/b.png"), Env->U("p/a.png")}, {0});
    // Marks the picture editor as already chosen, so EditSlideFile goes straight to the start,
    // which the fixture records.
    GetKovProgram()->WriteString(u":Main:GfxEditorFirst:", u"0");
    std::vector<int32_t> renewed;
    Frame->RenewSlideThumbnail = [&](int32_t i) { renewed.push_back(i); };
    Frame->EditSlideFile();
    ASSERT_TRUE(Frame->EditedFiles);
    // Three slides use two files, yet one is watched: the edited one.
    EXPECT_EQ(Frame->EditedFiles->Count(), 1);
    // Taken before the save, because opening and selecting may already have noted the same
    // refresh.
    const int32_t refreshed = Count("SlideInfo:current");
    // Each save makes the file longer, so its size changes along with its time stamp.
    Env->Write("p/a.png", "22");  // the outside program saves
    ASSERT_TRUE(PumpUntil("RenewThumbnail:2", 3000));
    // No such note exists, so this simply keeps the message loop running for up to 400 ms. A
    // duplicate report in that time would make the list longer than two.
    PumpUntil("never", 400);  // any second report would arrive by now
    EXPECT_EQ(renewed, (std::vector<int32_t>{0, 2})) << "both slides of the picture, once";
    EXPECT_EQ(Count("SlideInfo:current"), refreshed + 1)
        << "one slide selected: its information is refreshed";

    // Editing another slide watches only its file.
    renewed.clear();
    Select({1});
    Frame->EditSlideFile();
    EXPECT_EQ(Frame->EditedFiles->Count(), 1);
    // The file watched before is saved too, and first. If its watch had survived, slides 0 and 2
    // would appear in the list beside slide 1.
    Env->Write("p/a.png", "333");
    Env->Write("p/b.png", "22");
    ASSERT_TRUE(PumpUntil("RenewThumbnail:1", 3000));
    PumpUntil("never", 400);
    EXPECT_EQ(renewed, (std::vector<int32_t>{1}));
}

// ---- styles and themes ----

TEST_F(GuiMainEditorCommands, TheStyleWizardGetsTheSlideRangeAndTheProjectsStyle)
{
    // Seven slides with a gap in the selection tell the possible meanings of the count apart: 2, 3
    // and 6 are three slides, while the unbroken run is two long and the whole span five.
    std::vector<std::string> pics(7, Env->U("p/a.png"));
    TKovProject* project = OpenSlides(pics, {2, 3, 6});
    project->WriteString(u"::style_guid:", u"{OLD}");
    std::vector<TStyleWizardRequest> runs;
    bool confirm = false;
    // Writes the new GUID even on the cancelled run, so the check for {OLD} proves that the return
    // value decides whether the result is used.
    Frame->Hooks.StyleWizard = [&](TStyleWizardRequest& r) {
        runs.push_back(r);
        r.SavedGuid = u"{NEW}";
        return confirm;
    };
    int32_t indexSaves = 0;
    Frame->Hooks.SaveStyleIndex = [&] { ++indexSaves; };
    // The description is filled in for any GUID, but just {NEW} counts as found, so the project
    // can take it only by asking for the style that the wizard saved.
    Frame->Hooks.GetStyleInfo = [](const UnicodeString& guid, TStyleDescription& info) {
        info = {u"Sunset", u"Warm", u"Ann", u"two\nlines", true};
        return guid == u"{NEW}";
    };
    const int32_t states = States();
    Frame->CreateStyleFromSlides();  // cancelled
    EXPECT_EQ(States(), states);
    EXPECT_EQ(project->ReadString(u"::style_guid:"), u"{OLD}");
    // With nothing selected the wizard is given the whole show, here start 0 and count 7.
    Select({});
    confirm = true;
    Frame->CreateStyleFromSlides();
    ASSERT_EQ(runs.size(), 2u);
    // The values are start, count and mode. Creating a style passes mode 0 and editing the
    // project's style, further down, passes mode 1.
    EXPECT_EQ((std::vector<int32_t>{runs[0].Start, runs[0].Count, runs[0].Mode}),
              (std::vector<int32_t>{2, 3, 0}));
    EXPECT_EQ((std::vector<int32_t>{runs[1].Start, runs[1].Count}), (std::vector<int32_t>{0, 7}));
    EXPECT_EQ(runs[0].Guid, u"{OLD}");
    EXPECT_EQ(runs[0].Name, u"My style");
    EXPECT_EQ(runs[0].Category, u"User styles");
    // Confirmed: the saved style's description is the project's now, one undo state.
    EXPECT_EQ(States(), states + 1);
    // The cancelled run saved nothing, so the single save belongs to the confirmed one.
    EXPECT_EQ(indexSaves, 1);
    EXPECT_EQ(project->ReadString(u"::style_guid:"), u"{NEW}");
    EXPECT_EQ(project->ReadString(u"::style_name:My style"), u"Sunset");
    EXPECT_TRUE(project->ReadBool(u"::style_useaspect:0"));
    runs.clear();
    Frame->EditProjectStyle();
    ASSERT_EQ(runs.size(), 1u);
    // The comment was supplied with a bare line feed and returns with a carriage return added, so
    // compare it in this form and not with the text that was put in.
    EXPECT_EQ(runs[0].Comment, u"two\r\nlines") << "the comment comes back in one piece";
    EXPECT_EQ((std::vector<int32_t>{runs[0].Start, runs[0].Count, runs[0].Mode}),
              (std::vector<int32_t>{1, 1, 1}));

    // Without a project style, the edit wizard opens on the current slide's applied style.
    project->WriteString(u"::style_guid:", u"");
    // A slide keeps its style options as a whole ini file packed into one value. The file is built
    // in memory, escaped to fit on a line and stored under StyleOptions, where the lookup finds
    // the GUID once the project's own is empty.
    TSlide* slide = project->Slides->GetItem(project->Slides->GetCurrentIndex());
    auto options = New<TIniFile>();
    options->WriteString(u"Style", u"GUID", u"{FROM-SLIDE}");
    TByteString escaped;
    ASSERT_TRUE(options->SaveToEscapedText(escaped));
    TIniItem::SetValue(TIniList::ForceKey(slide->GetSection(), u"StyleOptions"),
                       escaped.ToUnicode());
    EXPECT_EQ(Frame->GetProjectStyleGuid(project), u"{FROM-SLIDE}");
}

TEST_F(GuiMainEditorCommands, TheWizardFilesTheStyleAndTheProjectTakesItsDescription)
{
    std::vector<std::string> pics(4, Env->U("p/a.png"));
    TKovProject* project = OpenSlides(pics, {1, 2});
    // The window's own services, on the program's stores; the dialog runs on scripted forms.
    Frame->Hooks.StyleWizard = nullptr;
    // The hooks are emptied before the window's own services are filled in, so none set earlier
    // can remain in their place.
    Frame->Hooks.GetStyleInfo = nullptr;
    Frame->Hooks.SaveStyleIndex = nullptr;
    FillStyleWizardServices(Frame, Frame->Hooks);
    test::TScriptedFormsScope scope;
    std::string range;
    bool cancel = true;
    // Runs in place of the user while the wizard is showing: it finds the wizard among the root's
    // children, notes the proposed range, fills in two fields and presses a button. The variable
    // cancel is captured by reference, so one script serves both runs.
    test::TScriptedServices::Script = [&](test::TScriptedServices* s) {
        TFrameStyleWizardForm* d = nullptr;
        for (int32_t i = 0; i < s->RootControl->ChildCount() && !d; ++i)
            d = dynamic_cast<TFrameStyleWizardForm*>(s->RootControl->GetChild(i));
        // A fatal check leaves just this function and not the test, and needs a function that
        // returns nothing, so keep the lambda free of return values.
        ASSERT_NE(d, nullptr);
        TStyleWizardHelper* w = d->WizardPages.Get();
        // The two fields are the first slide, counted from one, and the number of slides.
        // Selecting indexes 1 and 2 therefore reads "2 2".
        range = UnicodeToUTF8(w->Slides->Edits[0]->GetText() + u" " +
                              w->Slides->Edits[1]->GetText());
        w->Description->NameEdit->SetText(u"Sunset");
        w->Description->AuthorEdit->SetText(u"Ann");
        if (cancel)
            d->ButtonsPanel()->GetButton(1)->Click();
        else
            d->OkButton->Click();
    };
    const int32_t states = States();
    // Kept so that the cancelled run, which also typed a name, can be shown to have left the
    // project's value alone.
    const std::string options = UnicodeToUTF8(project->ReadString(u"::style_name:My style"));
    Frame->CreateStyleFromSlides();
    EXPECT_EQ(range, "2 2");
    EXPECT_EQ(States(), states) << "cancelled: no undo state";
    EXPECT_EQ(UnicodeToUTF8(project->ReadString(u"::style_name:My style")), options);
    EXPECT_EQ(project->ReadString(u"::style_guid:"), u"");
    cancel = false;
    Frame->CreateStyleFromSlides();
    EXPECT_EQ(States(), states + 1);
    // The wizard makes the GUID itself, so its value cannot be known here; its form is checked,
    // and then it is used to find the style in the stored index.
    const UnicodeString guid = project->ReadString(u"::style_guid:");
    EXPECT_TRUE(IsStyleGUIDText(guid)) << UnicodeToUTF8(guid);
    EXPECT_EQ(project->ReadString(u"::style_name:My style"), u"Sunset");
    EXPECT_EQ(project->ReadString(u"::style_author:"), u"Ann");
    // The index on disk lists the style.
    auto stored = New<TKOVStyleStorage>(GetKovProgram()->GetUserSlideStylesFolder() +
                                        u"styles.ini");
    TStyleInfo info;
    ASSERT_TRUE(stored->FindStyle(guid, info, kStyleKeyGUID));
    EXPECT_EQ(info.Name, u"Sunset");
}

// The dialog's result number decides what follows: 1 adds an undo state for the applied style, 129
// and 130 or 131 lead on to the wizard and the theme editor, and 0 does nothing more. Just the
// first of these changes the project.
TEST_F(GuiMainEditorCommands, TheStylesDialogGetsTheSelectionAndItsResultLeadsOn)
{
    std::vector<std::string> pics(6, Env->U("p/a.png"));
    TKovProject* project = OpenSlides(pics, {1, 2, 4});
    // Set on the first selected slide, whose seed and section the request must carry.
    project->Slides->GetItem(1)->WriteInt(u"::ThemeSeed:-1", 9);
    std::vector<TStylesDialogRequest> dialogs;
    int32_t result = 1;
    Frame->Hooks.StylesDialog = [&](TStylesDialogRequest& r, int32_t& res, UnicodeString& theme) {
        dialogs.push_back(r);
        EXPECT_EQ(res, 2) << "the result starts at 2";
        res = result;
        theme = u"Travel";
    };
    std::vector<int32_t> wizards;
    Frame->Hooks.StyleWizard = [&](TStyleWizardRequest& r) {
        wizards.push_back(r.Mode);
        return false;
    };
    std::vector<UnicodeString> themes;
    // Stores a value and accepts, which gives the theme something to be saved; the file check at
    // the end depends on it.
    Frame->Hooks.ThemeEditor = [&](TIniSection* section, const UnicodeString& name,
                                   TIniSection*) {
        themes.push_back(name);
        TIniItem::SetValue(TIniList::ForceKey(section, u"minorversion"), u"34");
        return true;
    };
    const int32_t states = States();
    Frame->ChooseSlideStyle();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].Slides, (std::vector<int32_t>{1, 2, 4}));
    // Slide 3 is the unselected one that follows slides 1 and 2. The time is not taken from the
    // slide after the last selected one.
    EXPECT_EQ(dialogs[0].NextTransitionTime, project->Slides->GetItem(3)->GetEffectTime());
    EXPECT_EQ(dialogs[0].FirstSection, project->Slides->GetItem(1)->GetSection());
    EXPECT_EQ(dialogs[0].ThemeSeed, 9);
    EXPECT_EQ(States(), states + 1) << "applied: one undo state";
    // 129 opens the wizard; 130 a new theme; 131 the selected theme.
    for (int32_t r : {129, 130, 131, 0})
        result = r, Frame->ChooseSlideStyle();
    EXPECT_EQ(wizards, (std::vector<int32_t>{0}));
    // 130 passes an empty name for a new theme although the dialog also returned "Travel"; 131
    // passes that name on.
    EXPECT_EQ(themes, (std::vector<UnicodeString>{u"", u"Travel"}));
    EXPECT_EQ(States(), states + 1);
    EXPECT_TRUE(std::filesystem::exists(
        UnicodeToUTF8(GetKovProgram()->GetUserThemesFolder()) + "/Themes.ini"));
}

TEST_F(GuiMainEditorCommands, AQuickStyleIsCapturedFromTheFirstSelectedSlideAndApplied)
{
    std::vector<std::string> pics(4, Env->U("p/a.png"));
    TKovProject* project = OpenSlides(pics, {2, 3});
    std::vector<int32_t> captured;
    // A bare object is enough as the captured style, since the apply hook below never looks into
    // it. Adopt takes over the reference that the new object starts with.
    Frame->Hooks.CaptureStyle = [&](TKovProject*, int32_t slide) {
        captured.push_back(slide);
        return TRef<TRefObject>::Adopt(new TRefObject());
    };
    std::vector<std::pair<bool, bool>> applied;
    Frame->Hooks.ApplyStyle = [&](TKovProject*, TRefObject*, bool a, bool b) {
        applied.push_back({a, b});
        return true;
    };
    TAction* apply = Frame->RootActions->FindById(3031);
    ASSERT_NE(apply, nullptr);
    const int32_t states = States();
    Frame->State.SlidePanelFocused = true;
    // Tried before any capture: the command must return without calling the apply hook and without
    // an undo state, which the final count of two confirms.
    Frame->ExecuteSlideAction(Frame->SlideActions, apply);
    EXPECT_TRUE(applied.empty()) << "nothing captured yet";
    Frame->ExecuteSlideAction(Frame->SlideActions, Frame->RootActions->FindById(3030));
    // Slides 2 and 3 are selected, and the capture reads the first of them once.
    EXPECT_EQ(captured, (std::vector<int32_t>{2}));
    EXPECT_TRUE(Frame->State.QuickStyleExists);
    // The target differs from the slide the style came from, so the captured style has to outlive
    // a change of selection.
    Select({0, 1});
    Frame->ExecuteSlideAction(Frame->SlideActions, apply);
    Frame->ExecuteSlideAction(Frame->SlideActions, apply);
    EXPECT_EQ(applied.size(), 2u) << "applying does not use it up";
    EXPECT_EQ(applied[0], std::make_pair(true, true));
    EXPECT_EQ(States(), states + 2);
    (void)project;
}

// Checks the rewriting of a single path. Both old prefixes turn into the new one whatever their
// case, while a path already in the new folder, an absolute path and an empty one come back
// unchanged, so rewriting twice does no harm.
TEST(StyleFolderMigration, IndexFileNamesMoveToTheSlideStylesFolder)
{
    struct Case {
        const char16_t* In;
        const char16_t* Out;
    };
    const Case cases[] = {
        {u"%styles%\\Sunset", u"%store%\\Slide Styles\\Sunset"},
        {u"%STORE%\\Styles\\Store\\Sunset", u"%store%\\Slide Styles\\Sunset"},
        {u"%store%\\Slide Styles\\Sunset", u"%store%\\Slide Styles\\Sunset"},
        {u"C:\\Styles\\Sunset", u"C:\\Styles\\Sunset"},
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MigratedStyleFileName(c.In), c.Out) << UnicodeToUTF8(c.In);
}

TEST(StyleFolderMigration, StoreItemsMoveWithoutMergingFolders)
{
    namespace fs = std::filesystem;
    // mkdtemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/kovstylesXXXXXX";
    const fs::path root = ::mkdtemp(tmpl);
    auto write = [](const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    };
    // Three situations are laid out: New exists in the old folder alone, Kept in both, and
    // loose.txt in both as a plain file. A folder already at the target wins as a whole, while a
    // loose file is replaced by the one that moves in.
    write(root / "Styles/Store/New/style.xml", "new");
    write(root / "Styles/Store/Kept/style.xml", "old");
    write(root / "Styles/Store/loose.txt", "newer");
    write(root / "Slide Styles/Kept/style.xml", "mine");
    write(root / "Slide Styles/loose.txt", "older");
    // Read-only at the target, so the replacement must also succeed over a file that refuses
    // writing.
    fs::permissions(root / "Slide Styles/loose.txt", fs::perms::owner_read);
    // The second section has no filename, which the rewriting of the index has to get past.
    write(root / "Styles/userstyles_v9.ini", "[S1]\nfilename=%styles%\\New\n[S2]\nname=x\n");
    ASSERT_TRUE(MigrateStyleFolders(UTF8ToUnicode(root.string())));
    auto read = [](const fs::path& p) {
        // A file that does not exist reads as an empty string, so a failed move shows up as a
        // plain mismatch in the checks below.
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read(root / "Slide Styles/New/style.xml"), "new");
    EXPECT_EQ(read(root / "Slide Styles/Kept/style.xml"), "mine") << "never merged";
    EXPECT_EQ(read(root / "Slide Styles/loose.txt"), "newer");
    EXPECT_NE(read(root / "Slide Styles/userstyles_v9.ini").find("%store%\\Slide Styles\\New"),
              std::string::npos);
    // The old folder goes away completely, including the Kept copy that was not moved; its text
    // "old" is not kept anywhere.
    EXPECT_FALSE(fs::exists(root / "Styles"));
    EXPECT_FALSE(MigrateStyleFolders(UTF8ToUnicode(root.string()))) << "nothing left to move";
    fs::remove_all(root);
}

// ---- soundtrack and time points ----

TEST_F(GuiMainEditorCommands, TimePointCommandsRunOnlyInTheTimelineAndCommitOnce)
{
    std::vector<std::string> pics(3, Env->U("p/a.png"));
    TKovProject* project = OpenSlides(pics, {0, 1, 2});
    // Far longer than the 4500 ms of the three slides, so spreading them over the soundtrack is
    // bound to change their durations.
    Frame->SoundtrackLength = [] { return 30000; };
    Frame->Hooks.AskTimeShift = [] { return 500; };
    Frame->Hooks.PreviewPaused = [] { return true; };
    Frame->State.SlidePanelFocused = true;
    const std::vector<int32_t> before = Durations();
    const int32_t states = States();
    // In this view each of the five commands must return before it touches the project. The hooks
    // above would let them work, so the view alone holds them back.
    Frame->State.ViewMode = 0;
    Frame->ArrangeSelectedSlides();
    Frame->CutAllTimePoints();
    Frame->ShiftTimePoints();
    Frame->AddTimePointAtCursor();
    Frame->CutSelectedTimePoints();
    EXPECT_EQ(Durations(), before) << "the slide list layout";
    EXPECT_EQ(States(), states);
    Frame->State.ViewMode = 1;
    // The right view is not enough: a time point is not added while the preview runs, even though
    // the hook reports it as paused.
    Frame->PreviewPlaying = true;
    Frame->AddTimePointAtCursor();
    EXPECT_EQ(States(), states) << "the preview plays";
    Frame->PreviewPlaying = false;
    Frame->CutAllTimePoints();
    // The durations of several slides change together, yet undoing takes a single step.
    EXPECT_EQ(States(), states + 1);
    EXPECT_NE(Durations(), before);
    (void)project;
}

TEST_F(GuiMainEditorCommands, FittingToTheSoundtrackCommitsOnlyAChange)
{
    OpenSlides({Env->U("p/a.png")}, {0});
    // Zero stands for having no soundtrack: the command shows its notice and leaves the project
    // alone.
    int32_t length = 0;
    Frame->SoundtrackLength = [&] { return length; };
    const int32_t states = States();
    Frame->FitSlidesToSoundtrack();
    EXPECT_EQ(Boxes, (std::vector<std::string>{"NoSoundTrack"}));
    EXPECT_EQ(States(), states);
    length = 95000;
    Frame->FitSlidesToSoundtrack();
    // The only slide starts at 0, so it takes the full 95000 ms.
    EXPECT_EQ(Durations(), (std::vector<int32_t>{95000}));
    EXPECT_EQ(States(), states + 1);

    // The last slide's end: a soundtrack ending before that slide starts changes nothing.
    OpenSlides({Env->U("p/a.png"), Env->U("p/a.png"), Env->U("p/a.png")}, {0});
    // The newly opened project has its own undo list, so the earlier number no longer serves as a
    // base.
    const int32_t opened = States();
    // The third slide starts at 3000, so this length would leave it 50 ms; the command changes
    // nothing and adds no undo state.
    length = 3050;
    Frame->RunCommand(2, 1005, nullptr);
    EXPECT_EQ(States(), opened);
    length = 10000;
    Frame->RunCommand(2, 1005, nullptr);
    // The earlier slides keep their 3000 ms and the last one gets the remaining 7000.
    EXPECT_EQ(Durations().back(), 10000 - 3000);
    EXPECT_EQ(States(), opened + 1);
}

TEST_F(GuiMainEditorCommands, ASlidesOwnSoundIsAddedAndRemovedWithOneUndoStateEach)
{
    TKovProject* project = OpenSlides({Env->U("p/a.png"), Env->U("p/a.png")}, {1});
    std::vector<UnicodeString> starts;
    UnicodeString answer = u"/m/voice.mp3";
    // Notes where the chooser was told to start. The first time there is no sound and the text is
    // empty; the second time it is the file already set. An empty answer means cancelled.
    Frame->Hooks.ChooseSoundFile = [&](const UnicodeString& start) {
        starts.push_back(start);
        return answer;
    };
    Frame->Hooks.SoundLength = [](const UnicodeString&) { return 65250; };
    const int32_t states = States();
    // The argument picks the action: 1 asks for a sound file and 2, used further down, removes the
    // one that is set.
    Frame->SetSlideSound(1);
    UnicodeString file, id;
    int32_t length = 0;
    ASSERT_TRUE(project->Slides->GetSlideSound(1, file, length, id));
    EXPECT_EQ(file, u"/m/voice.mp3");
    EXPECT_EQ(length, 65250);
    // 65250 ms is 60000 + 5000 + 250, shown as minutes, two-digit seconds and three-digit
    // milliseconds.
    EXPECT_EQ(Frame->SoundTimeText, u"1:05.250");
    EXPECT_EQ(States(), states + 1);
    answer.clear();
    Frame->SetSlideSound(1);  // chooser cancelled
    EXPECT_EQ(starts, (std::vector<UnicodeString>{u"", u"/m/voice.mp3"}));
    EXPECT_EQ(States(), states + 1);
    Frame->SetSlideSound(2);
    EXPECT_FALSE(project->Slides->GetSlideSound(1, file, length, id));
    EXPECT_EQ(States(), states + 2);
    // Two slides selected: nothing.
    Select({0, 1});
    // The list of starts stays at two, so the command gives up before it asks for a file that it
    // could not assign to a single slide.
    Frame->SetSlideSound(1);
    EXPECT_EQ(starts.size(), 2u);
}

TEST_F(GuiMainEditorCommands, VoiceCommentsGetTheNextFreeName)
{
    TKovProject* project = OpenSlides({Env->U("p/a.png")}, {0});
    Env->Write("voice/Comment.ogg", "x");
    Env->Write("voice/Comment2.ogg", "x");
    project->WriteString(u"::opt_prog_voicefolder:", Path("voice"));
    Frame->Hooks.RecordingExtension = [] { return UnicodeString(u".ogg"); };
    // The first name has no number and the next ones count from 2. Comment and Comment2 are taken,
    // which leaves Comment3.
    EXPECT_EQ(Frame->NextVoiceCommentFile(project), Path("voice/Comment3.ogg"));
    project->WriteString(u"::opt_prog_voicefolder:", Path("gone"));
    // The taken names lie in the other folder and do not count here, so the numbering begins again
    // with the plain name.
    EXPECT_EQ(Frame->NextVoiceCommentFile(project), Path("p/Comment.ogg"))
        << "the project's folder when the voice folder is gone";
    // The window brings its recorder: recording is offered.
    for (int32_t id : {3016, 2002, 2005}) {
        TAction* record = Frame->RootActions->FindById(id);
        // Hidden is brought up to date by Update, so it has to run before the flag is read.
        record->Update();
        EXPECT_FALSE(record->Hidden) << id;
    }
}

TEST_F(GuiMainEditorCommands, TheMediaChoosersRecordBranchRunsTheRecorderOnTheNextCommentName)
{
    TKovProject* project = OpenSlides({Env->U("p/a.png")}, {0});
    project->WriteString(u"::opt_prog_voicefolder:", Path("voice"));
    // The folder must exist, or the proposal would fall back to the project's folder.
    std::filesystem::create_directories(Env->U("voice"));
    Frame->Hooks.RecordingExtension = [] { return UnicodeString(u".wav"); };
    UnicodeString proposed;
    bool saved = false;
    // The path works both ways: it comes in as the proposed name and goes out as the one recorded.
    // It is changed even on the cancelled run, so the empty result shows that the return value is
    // respected.
    Frame->Hooks.RecordSound = [&](UnicodeString& path) {
        proposed = path;
        path = Path("voice/Mine.wav");
        return saved;
    };
    EXPECT_EQ(Frame->BrowseMediaFiles(true, nullptr, {}), u"") << "cancelled: nothing";
    EXPECT_EQ(proposed, Path("voice/Comment.wav"));
    saved = true;
    EXPECT_EQ(Frame->BrowseMediaFiles(true, nullptr, {}), Path("voice/Mine.wav"));
}

TEST_F(GuiMainEditorCommands, TheSlideSoundDropDownOpensOnceWithinItsQuietTime)
{
    OpenSlides({Env->U("p/a.png")}, {0});
    // Supplies a position for the addsound button alone, as the drop-down is placed by its tool
    // bar item.
    Frame->Hooks.ToolbarItemAt = [](const UnicodeString& id, int32_t& x, int32_t& y) {
        x = 10, y = 20;
        return id == u"addsound";
    };
    Frame->ShowSlideSoundMenu();
    Frame->ShowSlideSoundMenu();
    // Two requests in a row come inside the quiet time, so the second is dropped. The note is
    // there before Pump runs; the menu itself is counted after it.
    EXPECT_EQ(Count("SoundMenu:NoSound"), 1);
    Pump();
    EXPECT_EQ(GMenusShown, 1);
}

TEST_F(GuiMainEditorCommands, TheClipMenuNamesTheLinkedSlide)
{
    std::vector<std::string> pics(4, Env->U("p/a.png"));
    OpenSlides(pics, {0});
    // Clip 5 belongs to the slide with index 2, which the menu names as 3 because users count from
    // one; -1 means no link.
    Frame->Hooks.ClipLinkedSlide = [](int32_t, int32_t clip) { return clip == 5 ? 2 : -1; };
    Frame->Hooks.ClipFile = [](int32_t track, int32_t) {
        return track == 1 ? UnicodeString(u"/m/song.mp3") : UnicodeString();
    };
    // The last two arguments are the track and the clip, which the hooks above receive. The call
    // further down uses track 9 and clip 0, for which they report neither a file nor a link.
    Frame->ShowSoundClipMenu(5, 5, true, 1, 5);
    Pump();
    EXPECT_EQ(Frame->SoundClipFile, u"/m/song.mp3");
    EXPECT_EQ(Frame->SoundClipTrack, 1);
    TAction* link = Frame->RootActions->FindById(507);
    link->Update();
    EXPECT_TRUE(link->Checked);
    EXPECT_NE(link->GetCaption(false).find(u"3"), UnicodeString::npos);
    Frame->ShowSoundClipMenu(5, 5, false, 9, 0);
    Pump();
    link->Update();
    EXPECT_FALSE(link->Checked);
    // The file of the first menu must not linger, or commands would act on a clip that is no
    // longer meant.
    EXPECT_EQ(Frame->SoundClipFile, u"");
    EXPECT_EQ(GMenusShown, 2);
}

// ---- the objects editor ----

TEST_F(GuiMainEditorCommands, TheObjectsEditorTakesTheWindowUntilItsCloseQuery)
{
    Frame->OpenObjectEditor();
    EXPECT_EQ(Frame->ObjectEditor, nullptr) << "an empty project";
    OpenSlides({Env->U("p/a.png"), Env->U("p/a.png")}, {1});
    // Kept for comparison, since closing the editor has to give the window its caption back.
    const UnicodeString caption = Frame->FormServices->GetCaption();
    // Opening while the preview plays is a request for later: no editor exists right after the
    // call, and the next Pump creates it.
    Frame->PreviewPlaying = true;
    Frame->OpenObjectEditor();
    EXPECT_EQ(Frame->ObjectEditor, nullptr) << "put off until the preview stopped";
    Pump();
    ASSERT_NE(Frame->ObjectEditor, nullptr);
    EXPECT_FALSE(Frame->GetVisible());
    EXPECT_TRUE(Frame->State.ActionsDisabled);
    EXPECT_EQ(Frame->EditorOpen, 1);
    TEmbeddedEditor* editor = Frame->ObjectEditor;
    Frame->OpenObjectEditor();
    EXPECT_EQ(Frame->ObjectEditor, editor) << "a second request does nothing";
    // The answer 0 closes the editor but not the program, which is why the query below returns
    // false although the editor is gone.
    Frame->Questions.CloseEditorOrExit = [](bool&) { return 0; };
    EXPECT_FALSE(Frame->CloseObjectEditorQuery()) << "the editor closes, the program stays";
    EXPECT_EQ(Frame->ObjectEditor, nullptr);
    EXPECT_TRUE(Frame->GetVisible());
    EXPECT_FALSE(Frame->State.ActionsDisabled);
    EXPECT_EQ(Frame->EditorOpen, 0);
    EXPECT_EQ(Frame->FormServices->GetCaption(), caption);
    // The window's keys work at once, with no click first: a key through the form's own route
    // reaches the window's shortcuts.
    auto* form = dynamic_cast<TDrawFormServices*>(Frame->FormServices);
    ASSERT_NE(form, nullptr);
    // Emptied so that the log holds the commands caused by this one key.
    Frame->CommandLog.clear();
    TKeyboardData back;
    back.Key = 166;  // the browser-back media key: the preview to its start
    back.Kind = kdKeyDown;
    form->RouteKey(back);
    EXPECT_EQ(Frame->CommandLog, std::vector<std::string>{"PreviewToStart"});
}

// The project tool bar works only in the editor of a project's slides: made for anything else
// (a transition's slide), its items are there but disabled.
TEST_F(GuiMainEditorCommands, OnlyAProjectsEditorEnablesItsProjectToolbar)
{
    for (bool projectMode : {true, false}) {
        TKovObjectEditorFrame* frame = ShowObjectEditor(nullptr, projectMode);
        TFormServices* form = FormServicesOf(frame);
        ASSERT_NE(frame->Editor->ProjectToolbarPanel, nullptr);
        EXPECT_EQ(frame->Editor->ProjectToolbarPanel->IsEnabled(), projectMode);
        // Each pass makes a form of its own, and the test frees it through its services before the
        // next one is made.
        Free(form);
    }
}

// With the program's wiring, the embedded editor's media commands reach the window: 50 shows the
// selected picture's file information, 51 (its outside editor) is offered.
TEST_F(GuiMainEditorCommands, TheEditorsFileCommandsReachTheWindow)
{
    // The wiring takes effect when a window is made, so the one opened by SetUp is closed and a
    // new one opened while the wiring is in place.
    const test::TStudioWiring wiring;
    CloseWindow();
    ASSERT_NE(Open(), nullptr);
    Pump();
    OpenSlides({Env->U("p/a.png")}, {0});
    // Checked before the hook is replaced below; otherwise the test would pass without the program
    // ever having supplied one.
    ASSERT_TRUE(bool(Frame->SlideHooks.FileInfo)) << "the program's file information";
    std::vector<std::pair<UnicodeString, int32_t>> shown;
    // Seen where the window's own dialog would open (it runs modally).
    Frame->SlideHooks.FileInfo = [&](const UnicodeString& file, int32_t kind) {
        shown.push_back({file, kind});
    };
    Frame->OpenObjectEditor();
    Pump();
    ASSERT_NE(ActiveObjectEditorFrame, nullptr);
    TKovObjectEditor* editor = ActiveObjectEditorFrame->Editor;
    ASSERT_TRUE(editor->GetSlideProps() && editor->GetSlideProps()->ChildCount() > 0);
    // The slide holds a single picture, so the first child is the image object.
    std::vector<TKovObjectProps*> picture = {editor->GetSlideProps()->Children[0]};
    editor->ObjectsTree->SelectProps(picture);
    editor->SlideView->SetSelection(picture, 0);
    // The tree and the view are given the same selection, and the list's change is then reported
    // by hand, as a click would do, so the commands see the picture as selected.
    editor->ObjectsTree->List->Change(nullptr);
    int32_t state = 0;
    EXPECT_TRUE(editor->QueryCommand(51, state)) << "the outside editor is there";
    EXPECT_TRUE(editor->ExecuteIfEnabled(50));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(ExtractFileName(shown[0].first), u"a.png");
    EXPECT_EQ(shown[0].second, 0) << "as a picture";
    Frame->Questions.CloseEditorOrExit = [](bool&) { return 0; };
    Frame->CloseObjectEditorQuery();
}

// The custom dialogs page edits a dialog in the object editor: the program's wiring opens the
// editor on that dialog's slide, in a window of its own, and the main window hears it closed.
TEST_F(GuiMainEditorCommands, TheCustomDialogsPageEditsADialogInTheObjectEditor)
{
    const test::TStudioWiring wiring;
    auto project = New<TKovProject>();
    TIniFile* doc = project->Document();
    // Each dialog is entered twice under one name: as the SlideID of its own section and as a
    // numbered entry in Main. The count written below covers both.
    for (int32_t n : {1, 2}) {
        const UnicodeString name = u"Dialog" + IntToStr(n);
        doc->WriteString(u"dialog_" + IntToStr(n) + u"_", u"SlideID", name);
        doc->WriteString(u"Main", u"custom_dialog" + IntToStr(n), name);
    }
    doc->WriteString(u"Main", u"opt_customdialogscount", u"2");
    test::TScriptedFormsScope scope;
    std::vector<int32_t> editedSlides;
    // One script serves both forms, telling them apart by their root frame. On the dialogs page it
    // selects the second row and presses Edit, which brings up the editor; there it records the
    // slide being edited. Either way the form is closed at the end, so no modal loop is left
    // waiting.
    test::TScriptedServices::Script = [&](test::TScriptedServices* s) {
        TFrameControl* root = s->RootControl->GetChild(0);
        if (auto* page = dynamic_cast<TKovDialogsFrame*>(root)) {
            page->Select(1);
            page->HandleEvent(page->EditButton, fcClick, nullptr);
        } else if (auto* editor = dynamic_cast<TKovObjectEditorFrame*>(root)) {
            ASSERT_TRUE(editor->Source);
            EXPECT_EQ(editor->Source->Project->Slides->GetCount(), 2);
            editedSlides.push_back(editor->Source->SlideIndex);
        }
        s->Close(false);
    };
    // Emptied first, so that the note found at the end can come only from this editor.
    Notes.clear();
    ShowCustomDialogsOptions(project.Get(), Frame->FormServices);
    EXPECT_EQ(editedSlides, std::vector<int32_t>{1}) << "the second dialog, in the editor";
    EXPECT_NE(std::find(Notes.begin(), Notes.end(), "AfterEditorClosed"), Notes.end());
}

// The Button tool's button shows on the slide, drawn from the program's button themes (it was
// added to the tree with nothing to see).
TEST_F(GuiMainEditorCommands, TheButtonToolsButtonShowsOnTheSlide)
{
    // The button themes are copied from the studio's data into the test's program folder before
    // the editor opens, so the button has pictures to be drawn from.
    for (const char* f : {"btn.ini", "normal.png", "hover.png", "click.png"})
        Env->Write(std::string("bin/All/Buttons/aqua/") + f,
                   ReadText((std::string(KOV_STUDIO_DATA "/Buttons/aqua/") + f).c_str()));
    OpenSlides({Env->U("p/a.png")}, {0});
    Frame->OpenObjectEditor();
    Pump();
    ASSERT_NE(ActiveObjectEditorFrame, nullptr);
    TKovObjectEditor* editor = ActiveObjectEditorFrame->Editor;
    ASSERT_TRUE(editor->ExecuteIfEnabled(2)) << "the Button tool";
    const std::vector<TKovObjectProps*> added = editor->GetSelectedProps();
    ASSERT_EQ(added.size(), 1u);
    TSlideView3D* view = editor->SlideView;
    // The slide's own image is a possible hit as well, so finding some object proves little. The
    // hit must be the new button or a direct part of it, which also accepts a button made up of
    // several objects.
    const TKovObjectProps* hit = view->ObjectAt(view->Width() / 2.0f, view->Height() / 2.0f);
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit == added[0] || hit->Parent == added[0]) << "the button is at the centre";
    // Closes the editor through its query with the answer that keeps the program running, so the
    // window is back in its normal state before TearDown.
    Frame->Questions.CloseEditorOrExit = [](bool&) { return 0; };
    Frame->CloseObjectEditorQuery();
}

}  // namespace
}  // namespace kov
