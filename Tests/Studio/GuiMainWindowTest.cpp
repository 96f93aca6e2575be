// The main window on the SDL offscreen driver: its start-up order, posted requests, the
// selection timer, put-off commands, the language switch, the close questions, keys and the
// clipboard, and its shut-down order; the dispatch rules as truth tables over its state record.
#include "FileDialogScope.h"
#include "KovActionTable.h"
#include "GuiBackEndScopes.h"
#include "KovProgressPanel.h"
#include "KovProject.h"
#include "KovStudioStart.h"
#include "ShellSeam.h"
#include "qxButtonGenerator.h"
#include "StudioTestSupport.h"
#include "StudioWiring.h"
#include "UnitMainServices.h"
#include "UnitMainSettings.h"
#include "qxFrameDialogs.h"
#include "qxActions.h"
#include "qxClipbrd.h"
#include "SDLInput.h"
#include "qxFrameSmallProgress.h"
#include "qxDrawMenus.h"
#include "qxMenuServices.h"
#include "qyStudioCommandLine.h"
#include "qxStrings.h"
#include "winDialogs.h"
#include "winWndAPI.h"
#include "StudioWiringSupport.h"
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kov {
namespace {

using test::MainWindowTest;

// The menu loop's wait here: a popup that opened is noted and closed at once.
int32_t GPopupsSeen = 0;
// Called again and again by the menu loop in place of its normal wait. Each call closes the levels
// that are open, so a command that pops up a menu returns without a user, and leaves GPopupsSeen
// as the trace that a menu was shown.
void CloseOpenMenus()
{
    // The count goes up per level, so a popup with an open submenu would count twice.
    for (const TMenuLevelInfo& l : OpenMenuLevels()) {
        ++GPopupsSeen;
        l.Form->Close(false);
    }
    // The peek leaves the message in the queue, so it is still there when MenuLoopTakeMessage
    // runs. With nothing queued the wait is bounded to 5 ms, which keeps the loop turning without
    // spinning.
    TMsg msg;
    if (WndAPI->PeekMessage(msg, 0, 0, 0, PM_NOREMOVE))
        MenuLoopTakeMessage();
    else
        SDL_WaitEventTimeout(nullptr, 5);
}

// Fixture for the tests that need the whole window. Open() has to come first in a test: Frame and
// Services are used without a null check by the helpers and the test bodies. The helpers read the
// menu bar, run an action's update handler and feed keys straight to the frame.
class GuiMainWindow : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        test::BeginMenuWait(&CloseOpenMenus);
        // The counter is a global that outlives each fixture, so it starts from zero for every
        // test; the exact count in the request test depends on it.
        GPopupsSeen = 0;
    }
    void TearDown() override
    {
        // The closing wait stays installed until the base class has finished, so a menu loop
        // entered during its teardown would still end by itself.
        MainWindowTest::TearDown();
        test::EndMenuWait();
    }
    TMenuServices* Menus() { return Services ? Services->GetMenuServices() : nullptr; }
    // Needs an opened window, as Menus() gives null without Services. Positions are zero-based: 0
    // is File and 6 is Help.
    UnicodeString BarCaption(int32_t i) { return Menus()->GetMainItem(i)->Caption; }
    // The flags of an action after its update handler ran.
    TAction* Updated(int32_t id)
    {
        // Flags are only current after Update(), so tests read them through this helper. An
        // unknown id is recorded as a failure and comes back as null.
        TAction* a = Frame->RootActions->FindById(id);
        EXPECT_NE(a, nullptr) << id;
        if (a)
            a->Update();
        return a;
    }
    // Hands one key-down to the frame directly, past SDL's queue, so the command has run when this
    // returns. The result is the Handled flag: false means that neither the window nor its actions
    // took the key.
    bool Key(uint16_t key, TShiftState shift)
    {
        TKeyboardData k;
        k.Key = key;
        k.Shift = shift;
        k.Kind = kdKeyDown;
        Frame->KeyEvent(k);
        return k.Handled;
    }
};

TEST_F(GuiMainWindow, InitializeRunsItsStepsInOrderAndBuildsTheEnglishBar)
{
    ASSERT_NE(Open(), nullptr);
    // Post:1 comes before the placement because request 1 is only queued at that point; it runs
    // later, once the message loop takes it.
    const std::vector<std::string> steps = {"Init:State",    "Init:ExeBuilder", "Init:Defaults",
                                            "Init:Actions",  "Init:Timers",     "Init:Texts",
                                            "Init:Prepare",  "Post:1",          "Init:Placement",
                                            "Init:Done"};
    // A missing note has position -1, so starting from -1 with a strict comparison also fails when
    // the very first step was never noted.
    int32_t last = -1;
    for (const std::string& s : steps) {
        const int32_t at = NoteAt(s);
        EXPECT_GT(at, last) << s << " out of order";
        last = at;
    }
    EXPECT_TRUE(Frame->Initialised);
    // Stops the test on a wrong count, because the loop below reads seven captions by index.
    ASSERT_EQ(Menus()->MainItemCount(), 7);
    const UnicodeString captions[] = {u"&File", u"&Publish", u"P&roject", u"&Audio",
                                      u"&Slide", u"Se&ttings", u"&Help"};
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_EQ(BarCaption(i), captions[i]);
    EXPECT_TRUE(Menus()->GetMainItem(3)->Hidden) << "Audio is hidden in the slide list view";
    // First start: the default placement.
    const TRect r = Services->GetNormalBounds();
    EXPECT_EQ(r.Width(), 1024);
    EXPECT_EQ(r.Height(), 768);
}

TEST_F(GuiMainWindow, RequestsOneToFourRunTheirCommandsAndOthersAreIgnored)
{
    // Follows posted requests through two records: CommandLog lists the commands that ran, while
    // Notes also holds the requests that were handled without logging a command.
    ASSERT_NE(Open(), nullptr);
    // Request 1 is still queued after Open(). Taking it now puts AfterStart at the head of the
    // log, so the later comparisons start from a known state.
    Pump();  // request 1 of the start
    EXPECT_EQ(Frame->CommandLog, (std::vector<std::string>{"AfterStart"}));
    // The dispatch is under test: request 2's publish menu is recorded, not opened.
    Frame->Command(0, -2) = {"ShowPublishMenu", nullptr};
    // The codes 0 and 99 belong to no request and must pass through without a command or a note.
    for (int32_t code : {2, 3, 4, 0, 99})
        Frame->PostRequest(code);
    EXPECT_EQ(NoteAt("Request:2"), -1) << "requests wait for the message loop";
    Pump();
    // The whole log is compared, which also shows that requests 3 and 4 add no command of their
    // own.
    EXPECT_EQ(Frame->CommandLog, (std::vector<std::string>{"AfterStart", "ShowPublishMenu"}));
    EXPECT_GE(NoteAt("Request:3"), 0) << "the slide sound drop-down (no slide: nothing shown)";
    EXPECT_GE(NoteAt("Request:4"), 0);
    EXPECT_EQ(GPopupsSeen, 1) << "request 4 shows the recent projects drop-down";
    EXPECT_EQ(NoteAt("Request:99"), -1);
    // A flood of requests is handled in order and starves nothing.
    for (int32_t i = 0; i < 2000; ++i)
        Frame->PostRequest(2);
    Pump();
    // Two entries were there before, AfterStart and ShowPublishMenu, and 2000 more requests give
    // 2002: none is dropped or merged with another.
    EXPECT_EQ(Frame->CommandLog.size(), 2002u);
}

// Every entry of the menus, tool bars and keys has something to run: none does nothing. The
// two of the maker's companion program stay hidden, as the program never counts as installed
// here (no signature of its files can be verified on this system).
TEST_F(GuiMainWindow, EveryCommandOfTheTableHasSomethingToRun)
{
    ASSERT_NE(Open(), nullptr);
    // The list is compared as a whole, so a new table entry without an action fails here, and so
    // does one of these two once it gets something to run.
    EXPECT_EQ(Frame->CommandsWithoutAction(),
              (std::vector<std::string>{"4:PublishWithCompanion", "4:UninstallCompanion"}));
    for (const int32_t id : {11007, 15011}) {
        TAction* a = Frame->RootActions->FindById(id);
        ASSERT_NE(a, nullptr) << id;
        a->Update();
        EXPECT_TRUE(a->Hidden) << id;
    }
}

// With the program's own wiring, every dialog whose absence the window would report as "comes in
// a later version" is there: the program shows no such notice. (The slide export dialog comes
// with the studio module's start, which installs the main window's factory too.)
TEST_F(GuiMainWindow, TheProgramsWiringLeavesNoCommandWithoutItsDialog)
{
    // The wiring is installed before the window opens and, as a local, stays until the test ends,
    // so the hooks are read while it is in force.
    const test::TStudioWiring wiring;
    ASSERT_NE(Open(), nullptr);
    const TMainFrameServices& h = Frame->Hooks;
    const TSlideCommandHooks& sh = Frame->SlideHooks;
    // The entries are evaluated here, once, after the window is open. FolderDialog is satisfied by
    // either of two hooks, whereas QuickStyle needs both, since capturing a style is no use
    // without applying it.
    const std::pair<const char*, bool> wired[] = {
        {"ChooseEditor", bool(h.ChooseEditor)},
        {"OpenDialog", bool(GuiSeam().Get().OpenDialog)},
        {"SlideOptions", bool(sh.SlideOptions)},
        {"FileInfo", bool(sh.FileInfo)},
        {"ProjectOptions", bool(StudioSeam().Get().ProjectOptionsDialog)},
        {"SynchActions", bool(h.AskTimeShift)},
        {"ChooseSoundFile", bool(h.ChooseSoundFile)},
        {"SoundRecorder", bool(h.RecordSound)},
        {"FolderDialog", bool(sh.ChooseFolder) || bool(GuiSeam().Get().FolderDialog)},
        {"RenameFile", bool(sh.StartRename)},
        {"FullScreenFileView", bool(sh.FullScreenFileView)},
        {"TextComment", bool(sh.TextComment)},
        {"StylesDialog", bool(h.StylesDialog)},
        {"StyleWizard", bool(h.StyleWizard)},
        {"ThemeEditor", bool(h.ThemeEditor)},
        {"QuickStyle", bool(h.CaptureStyle) && bool(h.ApplyStyle)},
        {"About", bool(StudioSeam().Get().AboutBox)},
        {"ExportImages", bool(sh.ExportImages)},
    };
    // A soft check, so one run names all the missing dialogs instead of stopping at the first.
    for (const auto& [name, there] : wired)
        EXPECT_TRUE(there) << name;
}

// The program's road to its window: the start-up's main-window step with the studio's factory
// installed (as the program's wiring installs it) still gives the button wizard the
// preset collections' folders (the program's and the user's), which it once skipped.
TEST_F(GuiMainWindow, TheStudiosOwnWindowStillGetsTheButtonPresetFolders)
{
    // Both folders are globals shared with other tests. The copies are taken when the object is
    // built and put back by its destructor, which also runs when an ASSERT leaves the test early.
    struct TRestore {
        UnicodeString Builtin = ButtonPresetsBuiltinFolder, User = ButtonPresetsUserFolder;
        ~TRestore()
        {
            ButtonPresetsBuiltinFolder = Builtin;
            ButtonPresetsUserFolder = User;
        }
    } restore;
    // Only the window factory is set; the seam's other members keep their defaults for this scope.
    TSeamScope<TShellSeam> shell(ShellSeam(), {.MainWindow = &CreateStudioMainWindow});
    // Emptied first, so that a filled value afterwards can only come from this start-up and not
    // from an earlier test.
    ButtonPresetsBuiltinFolder.clear();
    ButtonPresetsUserFolder.clear();
    // Uses the program's own creation step instead of Open(). The fixture's three members are
    // therefore filled by hand, so that they refer to this window as they would after Open().
    Form = CreateMainWindow();
    Frame = CurrentMainFrame();
    Services = Frame ? static_cast<TDrawFormServices*>(Frame->FormServices) : nullptr;
    ASSERT_NE(Frame, nullptr);
    TKovProgram* program = GetKovProgram();
    EXPECT_FALSE(ButtonPresetsUserFolder.empty());
    EXPECT_EQ(ButtonPresetsUserFolder, program->UserStylesFolder);
    // The built-in folder is expected with a trailing separator added, while the user's folder
    // above is compared exactly as the program holds it.
    EXPECT_EQ(ButtonPresetsBuiltinFolder, IncludeTrailingBackslash(program->BuiltinStylesFolder));
}

TEST_F(GuiMainWindow, ABurstOfSelectionChangesGivesOneRefresh)
{
    ASSERT_NE(Open(), nullptr);
    TKovProject* project = Frame->GetProject();
    ASSERT_NE(project, nullptr);
    // Five notifications alternate between the two kinds: current slide for 0, 2 and 4, slide
    // selected for 1 and 3. Both kinds have to end in the same single refresh.
    for (int32_t i = 0; i < 5; ++i)
        project->NotifyChange(i % 2 ? kProjectSlideSelected : kProjectCurrentSlide, nullptr);
    EXPECT_TRUE(Frame->ProjectHandler->TimerRunning());
    bool busy = true;
    // The handler asks this on each tick. The flag is captured by reference, so the test can
    // release the panel later without setting the hook again.
    Frame->ProjectHandler->SlidePanelBusy = [&] { return busy; };
    // Ticks are called by hand, so the result does not depend on how fast the machine is.
    Frame->ProjectHandler->TimerTick();
    EXPECT_EQ(NoteAt("SlideInfo"), -1) << "a busy panel puts the refresh off";
    busy = false;
    Frame->ProjectHandler->TimerTick();
    // One tick more than needed: the refresh was used up by the tick before, so the count must
    // stay at one.
    Frame->ProjectHandler->TimerTick();
    EXPECT_EQ(std::count(Notes.begin(), Notes.end(), "SlideInfo"), 1);
    EXPECT_FALSE(Frame->ProjectHandler->TimerRunning());
}

TEST_F(GuiMainWindow, CommandsWaitForThePreviewToPause)
{
    ASSERT_NE(Open(), nullptr);
    // Each command adds a different power of ten, so the sum tells which ones ran: 1 after the
    // first, still 1 after the second, and 101 at the end, when the put-off one has run and the
    // skipped 10 is absent.
    int32_t ran = 0;
    EXPECT_FALSE(Frame->RunWhenPreviewIdle([&] { ++ran; }, true));
    EXPECT_EQ(ran, 1) << "an idle preview: at once";
    // A false result means that the command was not put off. With an idle preview and false as the
    // second argument it is neither run nor queued; the final sum confirms that it never comes
    // later.
    EXPECT_FALSE(Frame->RunWhenPreviewIdle([&] { ran += 10; }, false));
    EXPECT_EQ(ran, 1) << "at once only when asked";
    Frame->PreviewPlaying = true;
    // A playing preview is paused and the command waits for the message loop, even though running
    // at once was asked for.
    EXPECT_TRUE(Frame->RunWhenPreviewIdle([&] { ran += 100; }, true));
    EXPECT_FALSE(Frame->PreviewPlaying) << "the preview is paused";
    EXPECT_EQ(ran, 1);
    Pump();
    EXPECT_EQ(ran, 101);
}

TEST_F(GuiMainWindow, SwitchingToGermanRecaptionsTheBar)
{
    // Only two keys are given on purpose, so that Publish has no translation and shows the
    // fallback.
    Env->Write("bin/German.ini", "[Main menu]\nFile=&Datei\nHelp=&Hilfe\n");
    ASSERT_NE(Open(), nullptr);
    Frame->SwitchLanguage(u"German");
    EXPECT_EQ(BarCaption(0), u"&Datei");
    EXPECT_EQ(BarCaption(6), u"&Hilfe");
    EXPECT_EQ(BarCaption(1), u"&Publish") << "a missing key falls back to English";
    EXPECT_EQ(GetKovProgram()->CurrentLanguage, u"German");
    // The choice is on disk at once, as chosen: the next start reads it even when this run ends
    // without saving its settings (killed), instead of detecting the system's language again.
    GetKovProgram()->LoadOptions();
    EXPECT_EQ(GetKovProgram()->CurrentLanguage, u"German");
}

TEST_F(GuiMainWindow, DestroyStopsWorkersBeforeSavingThenArmsTheWatchdog)
{
    ASSERT_NE(Open(), nullptr);
    bool terminated = false;
    // Replaces the application's end with a flag, so the test process survives the window's
    // shut-down. The handler takes a plain function and a data pointer, so the flag travels as
    // that pointer instead of as a capture.
    Application->OnTerminate = TNotifyMethod(
        static_cast<void*>(&terminated), [](void* d, TRefObject*) { *static_cast<bool*>(d) = true; });
    ASSERT_TRUE(CloseWindow()) << "an unchanged project closes without a question: "
                               << ::testing::PrintToString(Notes);
    const int32_t asked = NoteAt("Destroy:WorkersAsked");
    const int32_t saved = NoteAt("Destroy:SaveSettings");
    const int32_t stopped = NoteAt("Destroy:WorkersStopped");
    const int32_t term = NoteAt("Destroy:Terminate");
    // Checking that the first position is not negative anchors the chain: a missing later note
    // would be -1 and break one of the comparisons that follow.
    EXPECT_GE(asked, 0);
    EXPECT_LT(asked, saved);
    EXPECT_LT(saved, stopped);
    EXPECT_LT(stopped, term);
    EXPECT_TRUE(terminated);
    EXPECT_EQ(CurrentMainFrame(), nullptr);
    EXPECT_TRUE(FileExists(GetKovProgram()->OptionsFile)) << "the settings were written";
}

TEST_F(GuiMainWindow, ClosingAfterAnEditAsksTheSaveQuestion)
{
    ASSERT_NE(Open(), nullptr);
    Pump();  // the start project
    Frame->MarkModified();
    // For this question 2 is Cancel and 0 is Save. The lambda reads the variable at each call, so
    // changing it below changes the next answer.
    int32_t asked = 0, answer = 2;
    Frame->Questions.SaveChanges = [&] {
        ++asked;
        return answer;
    };
    EXPECT_FALSE(CloseWindow()) << "Cancel keeps the window";
    EXPECT_EQ(asked, 1);
    answer = 0;
    // Save on an untitled project asks for its file.
    test::TFileDialogScope dialogs;
    const UnicodeString target = UTF8ToUnicode(Env->U("closed.kov"));
    // Stands in for the user in the file dialog: it fills both the list and the single name, and
    // true means the dialog was confirmed.
    dialogs = [&](TSaveDialog& d) {
        d.Files->Add(target);
        d.FileName = target;
        return true;
    };
    EXPECT_TRUE(CloseWindow());
    dialogs.Reset();
    // One question for each attempt to close; saving does not ask a second time.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(std::count(Notes.begin(), Notes.end(), "Saved:closed.kov"), 1) << "Save saves";
    EXPECT_TRUE(FileExists(target));
}

TEST_F(GuiMainWindow, TheObjectsEditorsCloseQuestionHasThreeWays)
{
    ASSERT_NE(Open(), nullptr);
    // The same numbers mean different things in two places. As an answer to the question, 0 closes
    // the editor and 2 cancels. As an editor's CloseChoice, 0 means that the question is still to
    // be asked and 2 is a remembered Exit.
    int32_t answer = 2, questions = 0, saves = 0, closes = 0;
    bool tick = false;
    Frame->Questions.CloseEditorOrExit = [&](bool& dontAsk) {
        ++questions;
        // The tick stays false throughout, so no answer given here is remembered for the next
        // editor.
        dontAsk = tick;
        return answer;
    };
    Frame->Questions.SaveChanges = [&] {
        ++saves;
        return 2;  // the user refuses to lose the changes
    };
    // Puts a new editor into the window as if the user had opened it. The counter in OnClose tells
    // a real close from an editor that was merely dropped.
    auto embed = [&](int32_t choice) {
        auto* e = new TEmbeddedEditor();
        e->CloseChoice = choice;
        e->OnClose = [&] { ++closes; };
        e->SavedCaption = u"KOV Vantor Studio";
        Frame->ObjectEditor = e;
        return e;
    };
    embed(0);
    EXPECT_FALSE(CloseWindow()) << "Cancel";
    // The same editor is used again for the next answer, so no second embed is needed after
    // Cancel.
    EXPECT_NE(Frame->ObjectEditor, nullptr) << "Cancel leaves the editor open";
    EXPECT_EQ(closes, 0);
    answer = 0;
    EXPECT_FALSE(CloseWindow()) << "Close Editor keeps the program running";
    EXPECT_EQ(Frame->ObjectEditor, nullptr);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(questions, 2);
    // A remembered Exit: no three-way question, then the save question; refusing it gives the
    // whole window back (not a closed editor still embedded).
    Frame->MarkModified();
    embed(2);
    EXPECT_FALSE(CloseWindow());
    // Still 2: the remembered choice replaced the three-way question, and only the save question
    // was put.
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(Frame->ObjectEditor, nullptr);
    EXPECT_FALSE(Frame->State.ActionsDisabled);
    // A view switch from inside the editor closes it without a question, to the other view.
    for (int32_t direction : {1, -1}) {
        TEmbeddedEditor* e = embed(0);
        // The request has to be set before closing, because the close reads it to decide between
        // switching the view and asking.
        e->SwitchRequested = true;
        e->SwitchDirection = direction;
        const int32_t before = Frame->State.ViewMode;
        EXPECT_FALSE(CloseWindow());
        // With the two views 0 and 1, either direction leads to the other one: the first round
        // goes from 0 to 1, the second from 1 back to 0.
        EXPECT_EQ(Frame->State.ViewMode, 1 - before);
    }
    EXPECT_EQ(questions, 2);
    // The project was marked as edited above, and the save question here always answers Cancel.
    // Without clearing the mark, a later close would be refused.
    GetKovProgram()->ProjectModified = false;
}

TEST_F(GuiMainWindow, CtrlNRunsNewProjectOnlyWhileActionsAreEnabled)
{
    ASSERT_NE(Open(), nullptr);
    // The dialog reports that it was cancelled, so the command is logged without a new project
    // being made.
    Frame->Dialogs.NewProject = [](bool, int32_t&, int32_t&, UnicodeString&) { return false; };
    Frame->SetActionsDisabled(true, false);
    EXPECT_FALSE(Key('N', ssCtrl));
    // The log may still be empty, as the start request has not been pumped; back() on an empty
    // vector is undefined, hence the order of the two tests.
    EXPECT_TRUE(Frame->CommandLog.empty() ||
                Frame->CommandLog.back() != "NewProject");
    EXPECT_TRUE(Menus()->GetMainItem(0)->Disabled) << "the titles are disabled meanwhile";
    Frame->SetActionsDisabled(true, true);
    EXPECT_TRUE(Menus()->GetMainItem(0)->Hidden) << "or hidden when asked";
    // Enabling again has to undo both earlier forms, the greyed titles and the hidden ones.
    Frame->SetActionsDisabled(false, false);
    EXPECT_TRUE(Key('N', ssCtrl));
    EXPECT_EQ(Frame->CommandLog.back(), "NewProject");
    EXPECT_FALSE(Menus()->GetMainItem(0)->Disabled);
}

TEST_F(GuiMainWindow, OpenAndSaveAsRunTheFileDialogsOverTheWindow)
{
    ASSERT_NE(Open(), nullptr);
    std::vector<TSaveDialog*> seen;
    std::vector<int32_t> kinds, options;
    // Steers the dialog below: a path is chosen as the file, and an empty string makes the dialog
    // return false, as Cancel does.
    UnicodeString answer = u"/shows/trip.kov";
    // Answers message boxes at once, so none can hold up the test.
    Frame->Dialogs.Box = [](const std::string&, const UnicodeString&) { return 0; };
    test::TFileDialogScope dialogs;
    dialogs = [&](TSaveDialog& d) {
        EXPECT_EQ(d.Owner, Frame->FormServices) << "over the main window";
        EXPECT_NE(d.Filter.find(u"|*.kov"), UnicodeString::npos);
        kinds.push_back(d.Kind());
        options.push_back(d.Options);
        if (answer.empty())
            return false;
        d.Files->Add(answer);
        d.FileName = answer;
        return true;
    };
    EXPECT_TRUE(Key('O', ssCtrl));
    EXPECT_EQ(Frame->ChosenProjectFile, u"/shows/trip.kov");
    EXPECT_GE(NoteAt("OpenProject:trip.kov"), 0);
    // This path lies in the test's own folder because the save really writes the file; the path
    // opened before is only compared by name.
    answer = UTF8ToUnicode(Env->U("copy.kov"));
    EXPECT_TRUE(Key('S', ssCtrl | ssShift));
    EXPECT_EQ(Frame->ChosenProjectFile, answer);
    EXPECT_EQ(Frame->CommandLog.back(), "SaveProjectAs");
    EXPECT_TRUE(FileExists(answer));
    answer.clear();
    EXPECT_TRUE(Key('O', ssCtrl));
    EXPECT_EQ(Frame->CommandLog.back(), "OpenProjectDialog") << "cancelled: nothing opens";
    dialogs.Reset();
    // The three dialogs were open, save as and the cancelled open. The count is settled first
    // since the entries are read by index.
    ASSERT_EQ(kinds.size(), 3u);
    EXPECT_EQ(kinds[0], fdkOpen);
    EXPECT_EQ(kinds[1], fdkSave);
    // Options is a set of bits, so the overwrite question is tested as one bit among others.
    EXPECT_TRUE(options[1] & ofOverwritePrompt);
}

TEST_F(GuiMainWindow, CtrlTabIsTheSlidePanelsKeyOnlyWithTableViewAndFocus)
{
    ASSERT_NE(Open(), nullptr);
    Frame->State.SlidePanelFocused = true;
    // The view runs as 0, then 1, then a request for the object editor, and Ctrl+Shift+Tab brings
    // it back to 0. That leaves the slide list as the starting point for the -tableview part.
    EXPECT_TRUE(Key(vkTab, ssCtrl));
    EXPECT_EQ(Frame->State.ViewMode, 1) << "without -tableview: the next view";
    EXPECT_TRUE(Key(vkTab, ssCtrl));
    EXPECT_GE(NoteAt("ObjectEditorRequest"), 0) << "timeline, then the editor";
    EXPECT_TRUE(Key(vkTab, ssCtrl | ssShift));
    EXPECT_EQ(Frame->State.ViewMode, 0) << "Ctrl+Shift+Tab goes back";
    qyCommandLine::SetProgramArguments({u"KovVantorStudio", u"-tableview"});
    // The log's length is kept to show that the root command did not run as well: the panel's key
    // leaves a note but no command.
    const size_t runs = Frame->CommandLog.size();
    EXPECT_TRUE(Key(vkTab, ssCtrl));
    EXPECT_EQ(Frame->State.ViewMode, 0) << "one press runs one of them: the panel's";
    EXPECT_EQ(Frame->CommandLog.size(), runs);
    EXPECT_GE(NoteAt("SlidePanelModeKey"), 0);
    Frame->State.SlidePanelFocused = false;
    EXPECT_TRUE(Key(vkTab, ssCtrl));
    EXPECT_EQ(Frame->State.ViewMode, 1) << "unfocused: the root hot key";
    // The arguments are global to the process, so they are released here to keep -tableview out of
    // later tests.
    qyCommandLine::FreeProgramArguments();
}

TEST_F(GuiMainWindow, PasteFollowsTheExactClipboardPrefix)
{
    ASSERT_NE(Open(), nullptr);
    struct TCase {
        const char16_t* Text;
        bool Enabled;
    };
    // The rows pin down the comparison: the marker must stand at the very start, in the same case
    // and with the same version, but neither a line break nor any slide data has to follow it.
    const TCase cases[] = {
        {u";Kovalite-Slides-Clipboard-V9\n[Slide1]\n", true},
        {u";Kovalite-Slides-Clipboard-V9", true},
        {u";kovalite-slides-clipboard-v9\n", false},
        {u" ;Kovalite-Slides-Clipboard-V9", false},
        {u";Kovalite-Slides-Clipboard-V8\n", false},
        {u"", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(UnicodeToUTF8(c.Text));
        Clipbrd()->SetText(c.Text);
        // Has the clipboard looked at right away instead of waiting for a change notice, so the
        // state is current for the two checks.
        Clipbrd()->CheckChanged();
        EXPECT_EQ(Frame->State.SlidesOnClipboard, c.Enabled);
        EXPECT_EQ(!Updated(3002)->Disabled, c.Enabled);
    }
}

// ---- the dispatch rules over the state record ----

struct TRuleCase {
    // Names the row in a failure's trace.
    const char* Why;
    // Changes a freshly made state, so a row mentions only what differs from the defaults; an
    // empty function tests the defaults themselves.
    std::function<void(TMainWindowState&)> Set;
    int32_t Id;
    // The expected flags, in the order in which the rows give them as 0 or 1. A row ending in
    // 3024, 1, 1, 0 expects the action to be disabled and hidden but not checked.
    bool Disabled, Hidden, Checked;
};

TEST_F(GuiMainWindow, UpdateRulesAsATruthTable)
{
    ASSERT_NE(Open(), nullptr);
    // Builds a row's setter from a slide count and a selection count; slides(3, 1) is three slides
    // with one selected.
    auto slides = [](int32_t n, int32_t sel) {
        return [n, sel](TMainWindowState& s) {
            s.SlideCount = n;
            s.SelectedSlides = sel;
        };
    };
    const TRuleCase cases[] = {
        {"Audio hidden in the slide list", [](auto& s) { s.ViewMode = 0; }, 16001, 0, 1, 0},
        {"Audio shown in the timeline", [](auto& s) { s.ViewMode = 1; }, 16001, 0, 0, 0},
        {"publishing off without slides", slides(0, 0), 11002, 1, 0, 0},
        {"publishing on with slides", slides(3, 0), 11006, 0, 0, 0},
        {"publishing off while building",
         [](auto& s) {
             // Three slides would allow publishing, as the row before shows, so the running build
             // is what turns it off here.
             s.SlideCount = 3;
             s.BuildingExecutable = true;
         },
         11014, 1, 0, 0},
        {"publish list entry 11013 likewise", [](auto& s) { s.BuildingExecutable = true; },
         11013, 1, 0, 0},
        {"undo follows the project", [](auto& s) { s.CanUndo = true; }, 12002, 0, 0, 0},
        {"redo off", [](auto&) {}, 12003, 1, 0, 0},
        {"copy needs a selection", slides(3, 0), 3001, 1, 0, 0},
        {"copy with a selection", slides(3, 1), 3001, 0, 0, 0},
        {"paste needs copied slides", [](auto& s) { s.SlidesOnClipboard = false; }, 3002, 1, 0,
         0},
        {"shuffle needs two slides", slides(1, 1), 3008, 1, 0, 0},
        {"transition point hidden outside the timeline", slides(3, 1), 3004, 0, 1, 0},
        {"remove sound hidden without a sound", slides(3, 1), 3018, 0, 1, 0},
        {"replace video hidden for a picture", slides(3, 1), 3020, 0, 1, 0},
        {"create style hidden without slides", slides(0, 0), 3024, 1, 1, 0},
        {"edit style always hidden", slides(3, 1), 3025, 0, 1, 0},
        {"quick style needs one", slides(3, 1), 3031, 1, 0, 0},
        {"slide list radio checked", [](auto& s) { s.ViewMode = 0; }, 14003, 0, 0, 1},
        {"timeline radio unchecked", [](auto& s) { s.ViewMode = 0; }, 14004, 0, 0, 0},
        {"table view off in the timeline",
         [](auto& s) {
             s.SlidePanelExists = true;
             s.ViewMode = 1;
         },
         14006, 1, 0, 0},
        {"full-screen list off while maximised", [](auto& s) { s.SlidesMaximized = true; }, 14007,
         1, 0, 0},
        {"file rename needs the list's focus", [](auto& s) { s.FileSelectedCount = 1; }, 2516, 1,
         0, 0},
        {"file rename with focus and one item",
         [](auto& s) {
             // The same single selected file as in the row above; the focus alone turns the
             // command on.
             s.FileListFocused = true;
             s.FileSelectedCount = 1;
         },
         2516, 0, 0, 0},
        {"sort by date checked for key 3", [](auto& s) { s.FileSortKey = 3; }, 2505, 0, 0, 1},
        {"convert video hidden without a video", [](auto&) {}, 2510, 0, 1, 0},
        {"audio track commands need the timeline's focus",
         [](auto& s) { s.CurrentTrack = 0; }, 501, 1, 0, 0},
        {"mute with the timeline's focus",
         [](auto& s) {
             s.CurrentTrack = 0;
             s.SlidePanelMode = 1;
             s.SlidePanelFocused = true;
             s.CurrentTrackMuted = true;
         },
         501, 0, 0, 1},
        {"the audio time item is always disabled", [](auto&) {}, 2003, 1, 0, 0},
        {"uninstall hidden without the companion", [](auto&) {}, 15011, 1, 1, 0},
    };
    for (const TRuleCase& c : cases) {
        SCOPED_TRACE(c.Why);
        // The state is replaced whole for every row, so nothing carries over from the row before
        // or from opening the window, and the rows can be reordered freely.
        Frame->State = TMainWindowState();
        c.Set(Frame->State);
        TAction* a = Updated(c.Id);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->Disabled, c.Disabled);
        EXPECT_EQ(a->Hidden, c.Hidden);
        EXPECT_EQ(a->Checked, c.Checked);
    }
}

TEST_F(GuiMainWindow, RecentProjectsAreOffWhenEmptyAndListedWhenNot)
{
    ASSERT_NE(Open(), nullptr);
    TKovProgram* program = GetKovProgram();
    // Starts from an empty list whatever the options file held, so both the disabled entry and the
    // hidden list can be checked.
    program->RecentProjects.clear();
    EXPECT_TRUE(Updated(10011)->Disabled);
    EXPECT_TRUE(Updated(10012)->Hidden);
    EXPECT_EQ(Frame->RootActions->FindById(10012)->ListCount, 0);
    program->RecentProjects = {u"/home/u/Shows/Trip.kov", u"/tmp/B.kov"};
    program->CurrentProjectFile = u"/tmp/B.kov";
    EXPECT_FALSE(Updated(10011)->Disabled);
    TMenuDesc* menu = BuildPopupMenu(Frame->RecentProjectsList);
    ASSERT_NE(menu, nullptr);
    // Four entries for two projects: the projects come first, and the other two follow them.
    ASSERT_EQ(menu->Count(), 4);
    // The caption is the position counted from 1, the file's name without its extension, and its
    // folder in brackets.
    EXPECT_EQ(menu->Items[0].Caption, u"1. Trip  (/home/u/Shows/)");
    EXPECT_EQ(menu->Items[1].Caption, u"2. B  (/tmp/)");
    EXPECT_EQ(menu->Items[0].CheckState, 0);
    EXPECT_EQ(menu->Items[1].CheckState, 2) << "the open project is checked";
    // The index counts from 0, so this is the entry captioned 2. The command learns which project
    // was meant from the action's ListIndex, which the click sets.
    menu->Click(1);
    EXPECT_EQ(Frame->CommandLog.back(), "OpenRecentItem");
    EXPECT_EQ(Frame->RootActions->FindById(10012)->ListIndex, 1);
    // The test built this menu itself and has to free it.
    Free(menu);
}

TEST_F(GuiMainWindow, SlideCommandsRunOnlyWithTheSlidePanelsFocus)
{
    ASSERT_NE(Open(), nullptr);
    Frame->State.SlideCount = 3;
    Frame->State.SelectedSlides = 1;
    Frame->State.FileListFocused = true;
    Frame->Dialogs.Box = [](const std::string&, const UnicodeString&) { return 0; };
    int32_t exports = 0;
    Frame->SlideHooks.ExportImages = [&](int32_t) { ++exports; };  // in place of the dialog
    const size_t before = Frame->CommandLog.size();
    // Execute returns true even though the command is held back, so its result says nothing about
    // that; the unchanged log does.
    EXPECT_TRUE(Frame->RootActions->FindById(3032)->Execute());
    EXPECT_EQ(Frame->CommandLog.size(), before) << "export with the file list focused: nothing";
    Frame->State.SlidePanelFocused = true;
    Frame->RootActions->FindById(3032)->Execute();
    EXPECT_EQ(Frame->CommandLog.back(), "ExportSlides");
    EXPECT_EQ(exports, 1);
    // Takes the panel's focus away again, leaving the file list focused as in the refused export,
    // so that the style command is tried under the same conditions.
    Frame->State.SlidePanelFocused = false;
    int32_t wizardRuns = 0;
    Frame->Hooks.StyleWizard = [&](TStyleWizardRequest&) {
        ++wizardRuns;
        return false;
    };
    Frame->RootActions->FindById(3024)->Execute();
    EXPECT_EQ(wizardRuns, 1) << "style commands ignore the focus";
}

TEST_F(GuiMainWindow, TheProgressPanelCentresAndClampsItsBar)
{
    ASSERT_NE(Open(), nullptr);
    TProgressPanel* panel = CreateProgressPanel(Frame);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Width(), panel->ScaleX(254));
    // Makes the window narrower than the panel. At a scale of 1 the position is (200 - 254) / 2 =
    // -27: the panel stays centred and is not pushed back to the left edge.
    Frame->SetSize(200, 100);
    EXPECT_EQ(panel->GetPosition().X, (200 - panel->Width()) / 2) << "overhangs both sides";
    EXPECT_LT(panel->GetPosition().X, 0);
    EXPECT_EQ(panel->GetPosition().Y, (100 - panel->Height()) / 2);
    // 150 is above the range and is held at 100, in the stored value as well as in the label.
    panel->SetProgress(u"Publishing", 150);
    EXPECT_EQ(panel->Bar->Percent, 100.f);
    EXPECT_EQ(panel->Bar->LabelText(), u"100%");
    panel->SetProgress(nullptr, 42.54f);
    // The label keeps one decimal, so 42.54 shows as 42.5%, while the full 100 above shows none.
    EXPECT_EQ(panel->Bar->LabelText(), u"42.5%");
    // Both calls count as steps, including the one whose text is null.
    EXPECT_EQ(panel->StepCount, 2);
    Free(panel);
}

TEST(WaveCacheFolder, IsDeletedOnlyWhenNoCacheHoldsItsLock)
{
    test::TTempFolder dir;
    const UnicodeString folder = UTF8ToUnicode((dir.Path() / "WaveCache").string());
    // The subfolder makes sure that the folder is not empty, so the deletion has to work through
    // its contents.
    ForceDirectories(folder + u"/sub");
    const std::string lock = UnicodeToUTF8(WaveCacheLockFile(folder));
    // Opens the lock file at the path the cache itself uses, creating it if needed. O_CLOEXEC
    // keeps a started child process from inheriting the descriptor and holding the lock longer
    // than the test does.
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the open file, not to the process, so a second open in this same
    // process meets it just as another instance would. A shared lock is enough to prevent the
    // deletion.
    ASSERT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0);  // another instance's cache
    EXPECT_FALSE(DeleteUnusedWaveCacheFolder(folder));
    EXPECT_TRUE(DirectoryExists(folder + u"/sub"));
    ::close(fd);
    // Closing the only descriptor has released the lock, so the same call now succeeds and removes
    // the folder with its contents.
    EXPECT_TRUE(DeleteUnusedWaveCacheFolder(folder));
    EXPECT_FALSE(DirectoryExists(folder));
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

TEST_F(GuiMainWindow, AFileDroppedOnTheWindowOpensAndTheMediaKeysReachTheirActions)
{
    ASSERT_NE(Open(), nullptr);
    SDL_Event e{};
    e.type = SDL_DROPFILE;
    // The event names the window it belongs to, so the drop is addressed to the main window and
    // not to another one.
    e.drop.windowID = uint32_t(Services->ServiceForm->Controller->ExistingHandle());
    const char path[] = "/tmp/Holiday.kov";
    // SDL 2 has the receiver free a dropped file's name with SDL_free, so it must come from
    // SDL_malloc and not point to the local array. The size includes the closing zero.
    e.drop.file = static_cast<char*>(SDL_malloc(sizeof path));
    std::memcpy(e.drop.file, path, sizeof path);
    SDL_PushEvent(&e);
    // Waits for the note for at most 20 rounds of 5 ms, as the event may need more than one pass
    // through the loop.
    for (int i = 0; i < 20 && NoteAt("Drop:Holiday.kov") < 0; ++i) {
        SDL_WaitEventTimeout(nullptr, 5);
        Pump();
    }
    EXPECT_GE(NoteAt("Drop:Holiday.kov"), 0);
    EXPECT_EQ(NoteAt("OpenProject:Holiday.kov"), -1) << "a missing file is not opened";
    struct TKeyCase {
        int32_t Scancode;
        const char* Command;
    };
    for (const TKeyCase& k : {TKeyCase{SDL_SCANCODE_AUDIOPLAY, "TogglePreview"},
                              TKeyCase{SDL_SCANCODE_PAUSE, "TogglePreview"},
                              TKeyCase{SDL_SCANCODE_AUDIOSTOP, "PreviewToMark"},
                              TKeyCase{SDL_SCANCODE_AC_BACK, "PreviewToStart"}}) {
        SCOPED_TRACE(k.Command);
        // Goes the way a real key press does, from the scan code to SDL's key and then to the
        // virtual key, so a gap in that mapping fails here as well as a missing hot key. Play and
        // Pause share one command.
        const uint16_t vk = VirtualKeyOfSDLKey(SDL_GetKeyFromScancode(SDL_Scancode(k.Scancode)),
                                               k.Scancode, 0);
        EXPECT_TRUE(Key(vk, 0));
        EXPECT_EQ(Frame->CommandLog.back(), k.Command);
    }
}

}  // namespace
}  // namespace kov
