// The main window's project life cycle on the SDL offscreen driver, on temporary folders: New,
// Open, Open recent, templates, Save, Save as, the save question's three answers, the recent
// list, the title, failures that leave the open project as it was, the start project's
// precedence, autosave's conditions and the recovery copy; the new-project and missing-files
// dialogs driven headless.
#include "FileDialogScope.h"
#include "ProjectHostSeam.h"
#include "KovProject.h"
#include "KovProjectConverter1.h"
#include "KovProjectDialogs.h"
#include "KovRecovery.h"
#include "KovShowModel.h"
#include "ProgramTypes.h"
#include "SDLInput.h"
#include "StudioTestSupport.h"
#include "UnitMainToolbars.h"
#include "UnitMissingFiles.h"
#include "qxToolBarStore.h"
#include "UnitNewProject2.h"
#include "qxFrameOptionsList.h"
#include "qxFrameCaption.h"
#include "qxFrameEdit.h"
#include "qxFrameToolBar.h"
#include "qxActions.h"
#include "qxIni.h"
#include "qxIniUndo.h"
#include "qxKOVSlideManager.h"
#include "qxStrings.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include "qyStudioCommandLine.h"
#include "winDialogs.h"
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <optional>

namespace kov {
namespace {

using test::MainWindowTest;

// A project with one picture slide naming picture.
std::string PictureProject(const std::string& picture)
{
    // Tests search this text for exact pieces and replace them, such as "minorversion=34" and
    // "ref=quick" with its line end, so a changed spelling here breaks them. The [times] section
    // stands last, so a file cut in half loses its slide count and slide times. The one synch
    // position, 1500, makes the slide last 1500 ms.
    return "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
           "minorversion=34\ntype=save\nopt_scr_width=160\nopt_scr_height=90\n"
           "object TheEffect:AnEffect\n  time=1000\nend\n"
           "[Slide1]\nbstyle=1\nbcolor=255\nobject TheEffect:AnEffect\n  ref=quick\nend\n"
           "object Container:Root\n  object Image1:Image\n"
           "    GUID={5A1E0000-0000-4000-8000-000000000004}\n    ImageName=" +
           picture +
           "\n    ImageIndex=1\n    object KeyPoint1:keypoint\n    end\n  end\nend\n"
           "[times]\nopt_slidescount=1\nopt_synchpos1=1500\n";
}

// Runs a real main window with its modal questions replaced by prepared answers. Tests fill the
// answers, drive the window and then read what was recorded: box keys, dialog folders,
// missing-file reports and notes. Message boxes are answered by key and keep their answer until it
// is changed, while file dialog answers are used up one at a time.
class GuiLifeCycle : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Each run of a file dialog takes one answer from the front of DialogAnswers. An empty
        // list and an empty string both mean that the user cancelled, so a dialog no test has
        // prepared for cannot hang the run or write a file.
        FDialogs.emplace([this](TSaveDialog& d) {
            ++DialogRuns;
            DialogDirs.push_back(d.InitialDir);
            if (DialogAnswers.empty())
                return false;
            const UnicodeString answer = DialogAnswers.front();
            DialogAnswers.erase(DialogAnswers.begin());
            if (answer.empty())
                return false;
            d.Files->Add(answer);
            d.FileName = answer;
            return true;
        });
        // The navigation scheme new projects name, as the program folder ships it.
        Env->Write("bin/All/NavBar/Video style.kovtpl/NavBar.ini", "[NavBar]\n");
        // The shipped tool bars, for the state of "saveproject".
        for (const char* f : {"toolbarconf.ini", "toolbar-default.ini"})
            Env->Write(std::string("bin/") + f,
                       ReadText((std::string(KOV_STUDIO_DATA "/") + f).c_str()));
        ASSERT_NE(Open(), nullptr);
        Pump();  // the start request
        // Returns the number of the button pressed. A key without an entry in Answers gets 0,
        // which is the consenting button in these tests: Save for "SaveQuestion", open anyway for
        // "ProjectFileIsLocked". The other numbers depend on the box: 1 is Don't save in
        // "SaveQuestion" but Cancel in "ProjectFileIsLocked".
        Frame->Dialogs.Box = [this](const std::string& key, const UnicodeString& text) {
            Boxes.push_back(key);
            BoxTexts.push_back(UnicodeToUTF8(text));
            auto it = Answers.find(key);
            return it == Answers.end() ? 0 : it->second;
        };
        // NewWidth and NewHeight are 0 unless a test sets them, and a new project then reads as
        // 1920 wide. The name is fixed, so tests can expect "Holiday" in the project and in the
        // title.
        Frame->Dialogs.NewProject = [this](bool, int32_t& w, int32_t& h, UnicodeString& name) {
            w = NewWidth;
            h = NewHeight;
            name = u"Holiday";
            return NewConfirmed;
        };
        // Both modes are recorded, but only the replace mode can hand back a table. In report mode
        // the result is null, as it is in replace mode while Replacement is unset.
        Frame->Dialogs.MissingFiles = [this](const std::vector<UnicodeString>& missing,
                                             bool replace) -> TRef<TIniFile> {
            MissingSeen.push_back({missing, replace});
            return replace ? Replacement : TRef<TIniFile>();
        };
    }
    void TearDown() override
    {
        // The notes show the order in which the window did its work, which is of use only when a
        // check has failed.
        if (HasFailure())
            for (const std::string& n : Notes)
                std::printf("  note: %s\n", n.c_str());
        // Clears the changed mark so that a test which ends with unsaved edits does not meet the
        // save question while the window is taken down. Frame is null where a test has closed the
        // window itself.
        if (Frame)
            GetKovProgram()->ProjectModified = false;
        FDialogs.reset();
        qyCommandLine::FreeProgramArguments();
        MainWindowTest::TearDown();
    }
    UnicodeString Path(const std::string& relative) { return UTF8ToUnicode(Env->U(relative)); }
    // A project saved by the window itself (untitled, then Save with the dialog).
    UnicodeString SavedProject(const std::string& relative)
    {
        // NewProject asks the save question when the open project has changes. With the default
        // answer 0 that would save the old project first and could use up a dialog answer, so
        // callers holding a changed project set the answer to 1 beforehand.
        Frame->NewProject();
        std::filesystem::create_directories((Env->Root / relative).parent_path());
        // Assigning the list, not appending to it, drops answers left from an earlier step, so the
        // save dialog is sure to get this path.
        DialogAnswers = {Path(relative)};
        EXPECT_TRUE(Frame->SaveProject(false));
        return Path(relative);
    }
    bool Modified() { return GetKovProgram()->ProjectModified; }
    // Gives the names directly in the folder, without those in subfolders. A set makes two
    // listings comparable whatever order the file system returns.
    std::set<std::string> Listing(const std::string& relative)
    {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(Env->Root / relative))
            names.insert(e.path().filename().string());
        return names;
    }
    // Reads the state from the tool bar's store and not from the window's own flag, so that a test
    // can tell whether the two agree. It is also false while no tool bar store exists, so a false
    // result tells something only beside a true one in the same setting.
    bool SaveItemEnabled()
    {
        return Frame->ToolEvents && Frame->ToolEvents->Store &&
               Frame->ToolEvents->Store->IsItemEnabled(u"saveproject");
    }
    UnicodeString Title() { return Frame->FormServices->GetCaption(); }

    // Keys of the boxes shown, oldest first, with their texts at the same index in BoxTexts.
    // Neither is cleared between steps, so a test that compares the whole list clears it first.
    std::vector<std::string> Boxes;
    std::vector<std::string> BoxTexts;
    // Button numbers by box key. An entry stays in force until it is overwritten, also through
    // helpers such as SavedProject.
    std::map<std::string, int32_t> Answers;
    std::vector<UnicodeString> DialogAnswers;
    std::vector<UnicodeString> DialogDirs;  // where each dialog started
    int32_t DialogRuns = 0;
    int32_t NewWidth = 0, NewHeight = 0;
    bool NewConfirmed = true;
    TRef<TIniFile> Replacement;
    // One entry per call of the missing-files hook: the paths, and whether replacements were asked
    // for (true) or the files were just reported (false).
    std::vector<std::pair<std::vector<UnicodeString>, bool>> MissingSeen;

private:
    // Optional because the scope is to begin in SetUp and end in TearDown, before the base class
    // takes the window down, and not with the fixture object.
    std::optional<test::TFileDialogScope> FDialogs;
};

TEST_F(GuiLifeCycle, NewWritesItsSizeOrAspectAndLeavesTheRightState)
{
    struct TCase {
        bool Template;
        int32_t W, H;
        // The expected names follow from the size: 1920 by 1200 is 1.6, so "16-10", and 1024 by
        // 768 gives "4-3". 1280 by 720 is 16 to 9, for which an empty text is expected.
        const char16_t* Aspect;  // the "AspectRatio" stored; nil: not looked at
        const char16_t* Width;   // nil: not looked at
        bool Modified;
    };
    // With a template the size stays the template's; a preset's aspect is stored.
    const TCase cases[] = {
        {false, 0, 0, nullptr, u"1920", false},
        {false, 1024, 768, nullptr, u"1024", false},
        {true, 1920, 1200, u"16-10", u"640", true},
        {true, 1280, 720, u"", u"640", true},
        {true, 1024, 768, u"4-3", u"640", true},
    };
    // The default template: "DefaultProject.kov" in the user's folder.
    const UnicodeString templateFile = GetKovProgram()->DefaultProjectFile;
    // Creating or removing the default template file is what chooses between the two kinds of new
    // project, so each round sets the file's state itself and does not rely on the round before.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.W);
        if (c.Template) {
            std::ofstream(UnicodeToUTF8(templateFile))
                << "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
                   "minorversion=34\ntype=save\nopt_scr_width=640\nopt_scr_height=480\n"
                   "projectname=Tpl\n[times]\nopt_slidescount=0\n";
        } else {
            std::remove(UnicodeToUTF8(templateFile).c_str());
        }
        // A project made from a template counts as changed, so without this the next NewProject
        // would ask the save question first.
        GetKovProgram()->ProjectModified = false;
        NewWidth = c.W;
        NewHeight = c.H;
        Frame->NewProject();
        TKovProject* p = Frame->GetProject();
        if (c.Width) {
            // The part after the last colon is the default for a missing key. For the first case,
            // with size 0 by 0, this passes whether 1920 was written or is just the default.
            EXPECT_EQ(p->ReadString(u"::opt_scr_width:1920"), c.Width);
        }
        if (c.Aspect) {
            EXPECT_EQ(p->Document()->ReadString(u"Main", u"AspectRatio", u""), c.Aspect);
        }
        EXPECT_EQ(Modified(), c.Modified);
        // Saving is offered for an unchanged project too as long as it has no file, unlike a saved
        // project, where the flag follows the changes.
        EXPECT_TRUE(Frame->SaveProjectEnabled);
        EXPECT_TRUE(SaveItemEnabled()) << "an untitled project can be saved";
        EXPECT_TRUE(GetKovProgram()->CurrentProjectFile.empty()) << "untitled";
        // The template says "projectname=Tpl", so this also shows that the name given in the
        // dialog wins over the template's.
        EXPECT_EQ(p->ReadString(u"::projectname:Project1"), u"Holiday");
        EXPECT_EQ(Title(), u"Holiday - " + GetKovProgram()->ProductTitle);
    }
}

TEST_F(GuiLifeCycle, TheSaveQuestionsThreeAnswersBeforeNewOpenAndClose)
{
    // The order counts: the project saved last, mine.kov, is the open one, and other.kov is left
    // as the target to open.
    const UnicodeString other = SavedProject("p/other.kov");
    const UnicodeString file = SavedProject("p/mine.kov");
    TKovProject* before = Frame->GetProject();
    Frame->MarkModified();
    // Cancel: nothing changes, for each dropping operation.
    Answers["SaveQuestion"] = 2;
    Frame->NewProject();
    EXPECT_TRUE(Frame->OpenProjectDialog(other) == false);
    EXPECT_EQ(Frame->GetProject(), before);
    EXPECT_TRUE(Modified());
    EXPECT_FALSE(CloseWindow());
    // One question each for New, Open and closing the window. The save question was not asked
    // while the two projects were being prepared, as neither had changes then.
    EXPECT_EQ(std::count(Boxes.begin(), Boxes.end(), "SaveQuestion"), 3);
    // Don't save: the operation goes on without writing.
    const auto stamp = std::filesystem::last_write_time(UnicodeToUTF8(file));
    Answers["SaveQuestion"] = 1;
    EXPECT_TRUE(Frame->OpenProjectDialog(other));
    EXPECT_NE(Frame->GetProject(), before);
    EXPECT_EQ(GetKovProgram()->CurrentProjectFile, other);
    EXPECT_EQ(std::filesystem::last_write_time(UnicodeToUTF8(file)), stamp);
    // Save: written first, then the operation.
    Frame->GetProject()->WriteString(u"::opt_scr_width:1920", u"777");
    Frame->MarkModified();
    Answers["SaveQuestion"] = 0;
    Frame->NewProject();
    EXPECT_TRUE(GetKovProgram()->CurrentProjectFile.empty());
    std::ifstream in(UnicodeToUTF8(other));
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find("opt_scr_width=777"), std::string::npos);
    // Closing with Save on an untitled project whose dialog is cancelled stays open.
    Frame->MarkModified();
    // The "SaveQuestion" answer is still 0, so closing tries to save. The project has no file,
    // which brings up the save dialog, and the empty answer cancels it. The failed save must stop
    // the closing, or the changes would be lost.
    DialogAnswers = {u""};
    EXPECT_FALSE(CloseWindow());
    Answers["SaveQuestion"] = 1;
    EXPECT_TRUE(CloseWindow());
}

// Every command that drops a changed project asks first: Cancel keeps it with its changes,
// Don't save goes on without writing, Save writes it and goes on.
TEST_F(GuiLifeCycle, EveryCommandThatDropsTheProjectTakesTheSaveQuestionsThreeAnswers)
{
    // Runs five commands against three answers, fifteen rounds in all, and then Exit by itself,
    // since a successful Exit ends the window the other rounds need.
    TKovProgram* program = GetKovProgram();
    const UnicodeString other = SavedProject("q/other.kov");
    const UnicodeString sample = program->GetSampleProjectFile();
    std::filesystem::create_directories(UnicodeToUTF8(program->SampleProjectFolder));
    const std::string small = "[Main]\nfiletype=Project file of KOV Vantor Studio\n"
                              "globalversion=1\nminorversion=34\ntype=save\n[Slide1]\nbstyle=1\n"
                              "[times]\nopt_slidescount=1\nopt_synchpos1=1500\n";
    std::ofstream(UnicodeToUTF8(sample)) << small;
    const UnicodeString tpl = program->TemplatesFolder + u"/Trip.kovtpl/Trip.kov";
    std::filesystem::create_directories(std::filesystem::path(UnicodeToUTF8(tpl)).parent_path());
    std::ofstream(UnicodeToUTF8(tpl)) << small;
    struct TOp {
        const char* Name;
        std::function<void()> Run;
    };
    // The sample project and the template were written to disk above because these entries open
    // real files. The items opened by index rely on the lists that every round sets anew.
    const TOp ops[] = {
        {"New", [&] { Frame->RunCommand(4, 10002, nullptr); }},
        {"Open", [&] { Frame->OpenProjectDialog(other); }},
        {"Open recent", [&] { Frame->OpenRecentItem(0); }},
        {"Template", [&] { Frame->OpenTemplateItem(0); }},
        {"Sample project", [&] { Frame->RunCommand(4, 15005, nullptr); }},
    };
    // Raised before use in every round, so the rounds write 101 to 115. A number found in the file
    // can then only come from the save of the same round and not from an earlier one.
    int32_t width = 100;
    for (const TOp& op : ops)
        for (const int32_t answer : {2, 1, 0}) {
            SCOPED_TRACE(std::string(op.Name) + " answered " + std::to_string(answer));
            // The round before may have left a changed project, after Cancel for instance.
            // SavedProject starts with NewProject, so the question is answered with Don't save
            // until the set-up is done.
            Answers["SaveQuestion"] = 1;
            const UnicodeString mine = SavedProject("q/mine.kov");
            // SavedProject has just put mine.kov into the recent list. Setting the list again
            // makes index 0 other.kov, a file different from the open one.
            program->RecentProjects = {other};
            program->Templates = {u"Trip"};
            Frame->GetProject()->WriteInt(u"::opt_scr_width:1920", ++width);
            Frame->MarkModified();
            TKovProject* before = Frame->GetProject();
            Boxes.clear();
            Answers["SaveQuestion"] = answer;
            op.Run();
            EXPECT_EQ(std::count(Boxes.begin(), Boxes.end(), "SaveQuestion"), 1);
            // The file on disk is read, not the project in memory, because the edit is in memory
            // whatever the answer was.
            const bool written = Env->Read("q/mine.kov").find(
                                     "opt_scr_width=" + std::to_string(width)) != std::string::npos;
            EXPECT_EQ(written, answer == 0);
            // The project object is replaced exactly when the command goes ahead, so the same
            // pointer means that Cancel kept it.
            EXPECT_EQ(Frame->GetProject() == before, answer == 2);
            if (answer == 2) {
                EXPECT_TRUE(Modified());
                EXPECT_EQ(program->CurrentProjectFile, mine);
            }
        }
    // Exit: Cancel keeps the window; Save writes and closes.
    Answers["SaveQuestion"] = 1;
    SavedProject("q/mine.kov");
    Frame->GetProject()->WriteInt(u"::opt_scr_width:1920", 4321);
    Frame->MarkModified();
    // Cancel comes first because Save closes the window and would leave nothing to ask again. The
    // edit survives the Cancel and is what the second pass writes.
    for (const int32_t answer : {2, 0}) {
        Answers["SaveQuestion"] = answer;
        Frame->RunCommand(4, 10014, nullptr);
        // The window goes away through the message loop, not inside the command. After Save the
        // loop ends as soon as the window is gone. After Cancel it uses up its 20 turns, which
        // gives a wrongly posted close time to show itself.
        for (int i = 0; i < 20 && CurrentMainFrame(); ++i)
            Pump();
        EXPECT_EQ(CurrentMainFrame() != nullptr, answer == 2);
    }
    EXPECT_NE(Env->Read("q/mine.kov").find("opt_scr_width=4321"), std::string::npos);
    // The window no longer exists, so the fixture's pointers are cleared. TearDown looks at Frame
    // to decide whether there is a window to settle.
    Frame = nullptr;
    Services = nullptr;
}

TEST_F(GuiLifeCycle, SaveAsOpenAndTheTitleRecentListAndLock)
{
    const UnicodeString file = SavedProject("shows/Summer trip.kov");
    const UnicodeString product = GetKovProgram()->ProductTitle;
    EXPECT_EQ(Title(), u"Summer trip - " + product);
    EXPECT_FALSE(Modified());
    EXPECT_FALSE(Frame->SaveProjectEnabled);
    EXPECT_FALSE(SaveItemEnabled());
    // The lock is a file beside the project that exists while the project is open. Later steps use
    // it to see which file the window holds.
    EXPECT_TRUE(FileExists(LockFileNameOf(file))) << "the project holds its lock";
    Frame->MarkModified();
    EXPECT_TRUE(Frame->SaveProjectEnabled);
    EXPECT_TRUE(SaveItemEnabled()) << "the tool bar shows it at once";
    EXPECT_EQ(Title(), u"Summer trip - " + product) << "the title names the file, changed or not";
    // Save as moves the lock and clears the publishing names.
    Frame->GetProject()->WriteString(u"::opt_exefn:", u"/x/show.exe");
    DialogAnswers = {Path("shows/copy.kov")};
    EXPECT_TRUE(Frame->SaveProject(true));
    // The default after the colon is empty, so this holds whether Save as blanks the key or
    // removes it.
    EXPECT_EQ(Frame->GetProject()->ReadString(u"::opt_exefn:"), u"");
    EXPECT_FALSE(FileExists(LockFileNameOf(file)));
    EXPECT_TRUE(FileExists(LockFileNameOf(Path("shows/copy.kov"))));
    EXPECT_EQ(GetKovProgram()->RecentProjects,
              (std::vector<UnicodeString>{Path("shows/copy.kov"), file}));
    // Reopen the first: recent order changes; the title follows.
    Answers["SaveQuestion"] = 1;
    EXPECT_TRUE(Frame->OpenProjectDialog(file));
    EXPECT_EQ(Title(), u"Summer trip - " + product);
    EXPECT_EQ(GetKovProgram()->RecentProjects.front(), file);
    // Open through the dialog.
    DialogAnswers = {Path("shows/copy.kov")};
    EXPECT_TRUE(Frame->OpenProjectDialog(u""));
    EXPECT_EQ(GetKovProgram()->CurrentProjectFile, Path("shows/copy.kov"));
    EXPECT_EQ(Frame->DialogPath, Path("shows"));
    // Takes off the folder and the .kov extension. A path with another extension comes back whole,
    // folder included, as the next check shows.
    EXPECT_EQ(TMainFrame::ProjectNameFromPath(u"/a/Summer trip.kov"), u"Summer trip");
    EXPECT_EQ(TMainFrame::ProjectNameFromPath(u"/a/b.kv"), u"/a/b.kv");
}

TEST_F(GuiLifeCycle, AnOpenedProjectTakesSlideKeysAndUndoingBackToItLeavesNothingToSave)
{
    const UnicodeString file = SavedProject("shows/Keys.kov");
    // Drops the project that was saved from memory, so the following open has to load it from
    // disk. The undo history under test then starts at a freshly loaded project.
    Frame->NewProject();
    ASSERT_TRUE(Frame->OpenProjectDialog(file));
    // Sends a key press straight to the window and returns whether it was handled. The pump lets
    // work posted by the key finish before the caller looks at the result.
    auto key = [this](uint16_t k, TShiftState shift) {
        TKeyboardData d;
        d.Key = k;
        d.Shift = shift;
        d.Kind = kdKeyDown;
        Frame->KeyEvent(d);
        Pump();
        return d.Handled;
    };
    TKovProject* p = Frame->GetProject();
    TAction* blank = Frame->SlideActions->FindById(3003);
    ASSERT_NE(blank, nullptr);
    // An action's Disabled flag is brought up to date by Update, so without this call the check
    // might see the state from before the open.
    blank->Update();
    EXPECT_FALSE(blank->Disabled) << "Insert Blank Slide works right after the open";
    EXPECT_TRUE(key(vkInsert, 0));
    ASSERT_EQ(p->Slides->GetCount(), 1);
    EXPECT_TRUE(Modified());
    // The changed mark has to follow the position in the undo history: one insert and one undo
    // lead back to the loaded state, so there is nothing to save. The redo below makes the project
    // changed again.
    EXPECT_TRUE(key('Z', ssCtrl));
    EXPECT_EQ(p->Slides->GetCount(), 0);
    EXPECT_FALSE(Modified()) << "undone back to the saved project";
    EXPECT_FALSE(SaveItemEnabled());
    EXPECT_TRUE(key('Y', ssCtrl));
    EXPECT_TRUE(Modified()) << "redone: the blank slide is not saved";
    // Saved with the slide; an undo and another edit replace the saved state by one of the
    // same number that differs.
    EXPECT_TRUE(Frame->SaveProject(false));
    // Count the opened project as state 0 and the inserted slide as state 1, which was just saved.
    // Undo returns to 0, the new caption becomes another state 1, and undo and redo arrive at that
    // one. Comparing numbers alone would call it saved, though the file has a slide and the
    // project has none.
    EXPECT_TRUE(key('Z', ssCtrl));
    EXPECT_TRUE(Modified());
    p->WriteString(u"::opt_scr_caption:", u"Another caption");
    p->Undo->SaveState();
    EXPECT_TRUE(key('Z', ssCtrl));
    EXPECT_TRUE(key('Y', ssCtrl));
    EXPECT_EQ(p->Slides->GetCount(), 0);
    EXPECT_TRUE(Modified()) << "a state of the saved number, not the saved project";
}

TEST_F(GuiLifeCycle, TheStatusBarsFileFieldsGiveWayToTheSlidesFields)
{
    const UnicodeString path =
        u"/home/someone/Pictures/Holidays in the mountains/2026 summer/IMG_20260715_183000.jpg";
    // The fields are spread over two bars: the slide texts on the left one and the file fields on
    // the right one, whose items are found by name.
    auto* left = static_cast<TToolBarHelper_StatusBar*>(Frame->ToolEvents->StatusLeftBar);
    auto* right = Frame->ToolEvents->StatusRightBar;
    auto* file = dynamic_cast<TFrameCaption*>(right->FindItem(u"mediafilename"));
    ASSERT_NE(file, nullptr);
    // Two widths too narrow for the long path and one with room for it. The narrow ones check that
    // the fields do not overlap, the wide one that the name is not shortened without need.
    for (const int32_t width : {1024, 800, 2400}) {
        SCOPED_TRACE(width);
        Frame->FormServices->SetClientSize(width, 700);
        Pump();
        // The bars are equally wide, which the checks below rely on when they compare a position
        // in one bar with a position in the other.
        ASSERT_EQ(right->Host()->Width(), left->Host()->Width());
        // What a selected slide's file shows.
        Frame->SetStatusText("slidelabelinbar", u"Slide 12 of 12");
        Frame->SetStatusText("slideduration", u"Duration: 12.5 s");
        Frame->SetStatusText("fullslideduration", u"Duration with transition: 14.0 s");
        Frame->SetStatusText("mediafilename", path);
        Frame->SetStatusText("mediasize", u"6000 x 4000");
        // The file name must start at or to the right of the point where the left bar's text ends.
        // Next, the picture size must still end inside the bar, so the long name has to give up
        // the space.
        EXPECT_GE(file->GetBoundsRect().Left, left->ContentRight())
            << "the file name is not written over the durations";
        EXPECT_LE(right->FindItem(u"mediasize")->GetBoundsRect().Right, right->Host()->Width());
        if (width == 2400) {
            EXPECT_EQ(file->Width(), file->GetPreferredWidth()) << "room enough: the whole name";
        }
    }
}

TEST_F(GuiLifeCycle, TheRecentListKeepsOneEntryPerFileNewestFirstWithinItsLimit)
{
    // Adds p0 to p11, twelve files for a list of ten. The two oldest, p0 and p1, fall out, so the
    // list runs from p11 at the front to p2 at the back.
    for (int32_t i = 0; i < 12; ++i)
        Frame->AddToRecentProjects(u"/s/p" + UTF8ToUnicode(std::to_string(i)) + u".kov");
    auto& recent = GetKovProgram()->RecentProjects;
    ASSERT_EQ(recent.size(), 10u);
    EXPECT_EQ(recent.front(), u"/s/p11.kov");
    EXPECT_EQ(recent.back(), u"/s/p2.kov");
    // Names are compared without regard to case, so this is the p5.kov already listed. The old
    // entry gives way, which keeps the count at ten and drops no other file.
    Frame->AddToRecentProjects(u"/S/P5.KOV");
    EXPECT_EQ(recent.size(), 10u);
    EXPECT_EQ(recent.front(), u"/S/P5.KOV") << "one entry, at the top, spelled as given";
    EXPECT_EQ(std::count_if(recent.begin(), recent.end(),
                            [](const UnicodeString& f) { return LowerCase(f) == u"/s/p5.kov"; }),
              1);
    // Open recent on a deleted file does nothing and keeps the entry.
    TKovProject* before = Frame->GetProject();
    // Entry 0 names a file that was never created. The open project must stay, and the entry is
    // kept too.
    Frame->OpenRecentItem(0);
    EXPECT_EQ(Frame->GetProject(), before);
    EXPECT_EQ(recent.front(), u"/S/P5.KOV");
    Frame->ClearRecentProjects();
    EXPECT_TRUE(recent.empty());
}

// The editor's open reads the show once, at the loader, and the slides take the times it read;
// a damaged file is refused there, once, with the loader's message, and read by nothing else.
TEST_F(GuiLifeCycle, OpeningAProjectReadsTheShowOnce)
{
    std::filesystem::create_directories(Env->Root / "once");
    Env->Write("once/two.kov",
               "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
               "minorversion=34\ntype=save\nopt_scr_width=160\nopt_scr_height=90\n"
               "[Slide1]\nbstyle=1\nbcolor=255\n[Slide2]\nbstyle=1\nbcolor=65280\n"
               "[times]\nopt_synchpos1=1500\nopt_synchpos2=4000\nopt_slidescount=2\n");
    // The second slide would end at 1000, before the first one ends at 1500. Times that run
    // backwards are what makes this file damaged.
    Env->Write("once/damaged.kov",
               "[Main]\nminorversion=34\n[Slide1]\n[Slide2]\n[times]\nopt_synchpos1=1500\n"
               "opt_synchpos2=1000\nopt_slidescount=2\n");
    // The counters are running totals that include earlier loads, so the test compares differences
    // between snapshots and not the values themselves.
    const TShowLoadCounts before = ShowLoadCounts();
    ASSERT_TRUE(Frame->OpenProject(Path("once/two.kov"), nullptr, false));
    const TShowLoadCounts opened = ShowLoadCounts();
    EXPECT_EQ(opened.Loads - before.Loads, 1u);
    EXPECT_EQ(opened.TimeWalks - before.TimeWalks, 1u);
    TSlides* slides = Frame->GetProject()->Slides;
    ASSERT_EQ(slides->GetCount(), 2);
    // Synch positions are the end times of the slides from the start of the show. The first slide
    // therefore lasts 1500 and the second 4000 - 1500 = 2500.
    EXPECT_EQ(slides->GetItem(0)->GetDuration(), 1500);
    EXPECT_EQ(slides->GetItem(1)->GetDuration(), 2500);

    Boxes.clear();
    BoxTexts.clear();
    EXPECT_FALSE(Frame->OpenProject(Path("once/damaged.kov"), nullptr, false));
    EXPECT_EQ(Boxes, (std::vector<std::string>{"UnknownKovFormat"}));
    const TShowLoadCounts refused = ShowLoadCounts();
    EXPECT_EQ(refused.Loads - opened.Loads, 1u);
    // The refused file also counts one time walk, since the fault lies in its times and is found
    // while they are read. A second walk would mean that something else had read the file again.
    EXPECT_EQ(refused.TimeWalks - opened.TimeWalks, 1u);
}

TEST_F(GuiLifeCycle, EveryFailedOpenLeavesTheOpenProjectAndItsLockAsTheyWere)
{
    const UnicodeString file = SavedProject("p/kept.kov");
    // The open project gets unsaved changes on purpose, so that the loop can check that a failed
    // open does not lose the changed mark.
    Frame->MarkModified();
    TKovProject* before = Frame->GetProject();
    Answers["SaveQuestion"] = 1;
    // Announces three slides but has one slide section and no synch positions.
    Env->Write("p/damaged.kov", "[main]\nMinorVersion=34\n[Slide1]\n[times]\nopt_slidescount=3\n");
    Env->Write("p/text.kov", "just some text\n");
    const std::string whole = PictureProject(Env->U("p/photo.bmp"));
    Env->Write("p/truncated.kov", whole.substr(0, whole.size() / 2));
    Env->Write("p/empty.kov", "");
    // The length is given because the text has zero bytes in it and would otherwise end at the
    // first one. The 16 bytes are 8 of PNG signature, 4 up to the second carriage return and 4 of
    // "IHDR".
    Env->Write("p/binary.kov", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    // Otherwise like a readable file, but with a count of two billion slides. It has to be refused
    // before the count is used for a loop or an allocation, or the test would run out of time or
    // memory.
    Env->Write("p/huge.kov", "[Main]\nminorversion=34\n[Slide1]\nbstyle=1\n[times]\n"
                             "opt_slidescount=2000000000\nopt_synchpos1=1500\n");
    Env->Write("p/locked.kov", Env->Read("p/kept.kov"));
    // Another holder of the lock of locked.kov.
    auto holder = New<TKovProject>();
    ASSERT_TRUE(holder->Lock(Path("p/locked.kov")));
    Answers["ProjectFileIsLocked"] = 1;  // Cancel
    struct TCase {
        const char* File;
        const char* Box;
    };
    for (const TCase& c : {TCase{"p/none.kov", "NoProjectFile"},
                           TCase{"p/damaged.kov", "UnknownKovFormat"},
                           TCase{"p/text.kov", "UnknownKovFormat"},
                           TCase{"p/truncated.kov", "UnknownKovFormat"},
                           TCase{"p/empty.kov", "UnknownKovFormat"},
                           TCase{"p/binary.kov", "UnknownKovFormat"},
                           TCase{"p/huge.kov", "UnknownKovFormat"},
                           TCase{"p/locked.kov", "ProjectFileIsLocked"}}) {
        SCOPED_TRACE(c.File);
        Boxes.clear();
        EXPECT_FALSE(Frame->OpenProject(Path(c.File), nullptr, false));
        // Compares the whole list, so a second message for the same failure would be an error too.
        EXPECT_EQ(Boxes, (std::vector<std::string>{c.Box}));
        EXPECT_EQ(Frame->GetProject(), before);
        // The program-wide current project is a separate reference from the window's, and both
        // must still name the old project after a failed load.
        EXPECT_EQ(GetCurrentProject(), before);
        EXPECT_EQ(GetKovProgram()->CurrentProjectFile, file);
        EXPECT_TRUE(before->IsLocked());
        EXPECT_TRUE(Modified()) << "the open project's changes stay";
    }
    // Open anyway on the lock question.
    Answers["ProjectFileIsLocked"] = 0;
    // Open anyway goes ahead although the holder still has the lock. After this success the old
    // project is gone and its lock file with it, while every failure above left both in place.
    EXPECT_TRUE(Frame->OpenProject(Path("p/locked.kov"), nullptr, false));
    EXPECT_FALSE(FileExists(LockFileNameOf(file))) << "the old lock went with the old project";
    holder = nullptr;
}

// A lock file left by a program that was killed is held by nobody: the project opens without the
// question and takes the lock over, also where the lock file cannot be written any more.
TEST_F(GuiLifeCycle, AStaleLockLeftByAKilledProgramIsTakenOverSilently)
{
    SavedProject("s/kept.kov");
    struct TCase {
        const char* Name;
        bool ReadOnly;
    };
    for (const TCase& c : {TCase{"stale", false}, TCase{"stale-readonly", true}}) {
        SCOPED_TRACE(c.Name);
        const std::string kov = std::string("s/") + c.Name + ".kov";
        Env->Write(kov, Env->Read("s/kept.kov"));
        const UnicodeString file = Path(kov);
        // The lock file has the project's name with the extension .lock. It is written by hand
        // here, so it exists without anyone holding it, which is the state a killed program leaves
        // behind.
        Env->Write(std::string("s/") + c.Name + ".lock", "");
        if (c.ReadOnly)
            std::filesystem::permissions(UnicodeToUTF8(LockFileNameOf(file)),
                                         std::filesystem::perms::owner_read);
        // Whether a lock is held is decided by a live holder and not by the file being there. The
        // same function returns true for held.kov further down, where a holder exists.
        EXPECT_FALSE(ProjectLockIsHeld(file));
        Boxes.clear();
        EXPECT_TRUE(Frame->OpenProject(file, nullptr, false));
        EXPECT_EQ(Boxes, std::vector<std::string>{});
        EXPECT_EQ(GetKovProgram()->CurrentProjectFile, file);
        // With a read-only lock file the open itself has to succeed silently, but whether the lock
        // could be taken is left open.
        if (!c.ReadOnly) {
            EXPECT_TRUE(Frame->GetProject()->IsLocked()) << "the lock taken over";
        }
    }
    // A lock a running holder has is no stale one.
    Env->Write("s/held.kov", Env->Read("s/kept.kov"));
    auto holder = New<TKovProject>();
    ASSERT_TRUE(holder->Lock(Path("s/held.kov")));
    EXPECT_TRUE(ProjectLockIsHeld(Path("s/held.kov")));
    Answers["ProjectFileIsLocked"] = 1;
    Boxes.clear();
    EXPECT_FALSE(Frame->OpenProject(Path("s/held.kov"), nullptr, false));
    EXPECT_EQ(Boxes, std::vector<std::string>{"ProjectFileIsLocked"});
    holder = nullptr;
    // Releasing the holder is enough to free the lock, without any clean-up by the test.
    EXPECT_FALSE(ProjectLockIsHeld(Path("s/held.kov")));
}

// A file of a newer program asks before it loads: Cancel leaves the open project as it was, OK
// loads what can be loaded. Saving over a file converted from an older layout asks too, and
// Cancel writes nothing.
TEST_F(GuiLifeCycle, NewerAndConvertedProjectsAskBeforeTheyAreLoadedOrOverwritten)
{
    const UnicodeString file = SavedProject("v/kept.kov");
    Frame->MarkModified();
    TKovProject* before = Frame->GetProject();
    std::string newer = PictureProject(Env->U("v/photo.bmp"));
    // The number 15 is the length of "minorversion=34". The version is the only difference from a
    // normal project, so the question must come from it.
    newer.replace(newer.find("minorversion=34"), 15, "minorversion=35");
    Env->Write("v/newer.kov", newer);
    // Cancel is tried first because it must leave the kept project open for the comparison. OK
    // replaces that project and so has to come last.
    for (const int32_t answer : {1, 0}) {
        SCOPED_TRACE(answer);
        Boxes.clear();
        Answers["UnknownKovFormat2"] = answer;
        const bool opened = Frame->OpenProject(Path("v/newer.kov"), nullptr, false);
        EXPECT_EQ(opened, answer == 0);
        ASSERT_FALSE(Boxes.empty());
        // Looks at the first box only: the version question has to come before anything else the
        // load may report. The picture named in the file does not exist, so the load has more to
        // deal with than the version.
        EXPECT_EQ(Boxes[0], "UnknownKovFormat2");
        if (answer == 1) {
            EXPECT_EQ(Frame->GetProject(), before);
            EXPECT_EQ(GetKovProgram()->CurrentProjectFile, file);
            EXPECT_TRUE(Modified());
        } else {
            EXPECT_EQ(Frame->GetProject()->Slides->GetCount(), 1);
            EXPECT_EQ(GetKovProgram()->CurrentProjectFile, Path("v/newer.kov"));
        }
    }
    // A project of an older layout opens converted; saving over it asks first: Cancel keeps the
    // file and the changes, Save writes it in the current layout.
    Env->Write("v/old.kov", "[main]\nglobalversion=1\nMinorVersion=33\nopt_scr_width=160\n"
                            "opt_scr_height=90\nobject TheEffect:AnEffect\n  time=1000\nend\n[Slide1]\nbstyle=1\n"
                            "bcolor=255\nobject TheEffect:AnEffect\n  ref=quick\nend\n"
                            "[times]\nopt_slidescount=1\nopt_synchpos1=1500\n");
    // The stored text is compared as a whole later, so that Cancel is seen to leave every byte of
    // the old file alone.
    const std::string stored = Env->Read("v/old.kov");
    // The converter is needed while the old layout is being opened, so it is started before and
    // finished right after. The result is checked only then, so that a failed open does not leave
    // it running.
    StartOldLayoutConverter();
    const bool opened = Frame->OpenProject(Path("v/old.kov"), nullptr, false);
    FinishOldLayoutConverter();
    ASSERT_TRUE(opened);
    Frame->GetProject()->WriteString(u"::opt_scr_width:1920", u"640");
    Frame->MarkModified();
    // Cancel comes first, as the old layout can be asked about only while it is still on disk.
    // After the save the question has no more cause, which the last lines of the test check.
    for (const int32_t answer : {1, 0}) {
        SCOPED_TRACE(answer);
        Boxes.clear();
        Answers["ReSaveOldProject"] = answer;
        EXPECT_EQ(Frame->SaveProject(false), answer == 0);
        EXPECT_EQ(Boxes.empty() ? "" : Boxes[0], "ReSaveOldProject");
        EXPECT_EQ(Env->Read("v/old.kov") == stored, answer == 1);
        EXPECT_EQ(Modified(), answer == 1);
    }
    std::string saved = Env->Read("v/old.kov");
    // The old file spells the key "MinorVersion". Lower case lets the search find the new version
    // number whatever spelling the save uses.
    std::transform(saved.begin(), saved.end(), saved.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    EXPECT_NE(saved.find("minorversion=34"), std::string::npos);
    Boxes.clear();
    Frame->MarkModified();
    EXPECT_TRUE(Frame->SaveProject(false));
    EXPECT_TRUE(Boxes.empty()) << "asked once: the saved file is of the current layout";
}

TEST_F(GuiLifeCycle, SaveFailuresKeepTheChangesAndReadOnlyFilesAreNotReplaced)
{
    const UnicodeString file = SavedProject("ro/show.kov");
    const std::string before = Env->Read("ro/show.kov");
    Frame->GetProject()->WriteString(u"::opt_scr_width:1920", u"555");
    Frame->MarkModified();
    ::chmod(UnicodeToUTF8(file).c_str(), 0444);
    Boxes.clear();
    // Set to true beforehand so that the false found below must have been written by the failed
    // save.
    Frame->SaveResult = true;
    // Replacing a file by a new one needs write permission for the folder, not for the file, so
    // the system would allow it here. The refusal has to come from the save looking at the file's
    // own mode.
    EXPECT_FALSE(Frame->SaveProject(false));
    EXPECT_EQ(Boxes, (std::vector<std::string>{"CanNotSaveProject"}));
    EXPECT_FALSE(Frame->SaveResult);
    EXPECT_TRUE(Modified());
    EXPECT_EQ(Env->Read("ro/show.kov"), before);
    struct stat st {};
    ::stat(UnicodeToUTF8(file).c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0444u) << "file modes are left alone";
    // Opening it does not change its mode either.
    Answers["SaveQuestion"] = 1;
    // The changes that could not be saved are given up with Don't save, and the file is loaded
    // again from disk.
    EXPECT_TRUE(Frame->OpenProjectDialog(file));
    ::stat(UnicodeToUTF8(file).c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    ::chmod(UnicodeToUTF8(file).c_str(), 0644);
    // Cancelled save dialog: nothing written.
    Frame->NewProject();
    Frame->MarkModified();
    DialogAnswers = {u""};
    EXPECT_FALSE(Frame->SaveProject(true));
    EXPECT_TRUE(Modified());
}

// A project whose folder was made read-only: Save says so naming the folder (the project
// file itself could be written, but a save writes a new file beside it), writes nothing, and
// leaves the project open and modified; Save As into another folder then saves it.
TEST_F(GuiLifeCycle, ASaveIntoAReadOnlyFolderNamesTheFolderAndSaveAsElsewhereWorks)
{
    const UnicodeString file = SavedProject("locked/show.kov");
    const std::string before = Env->Read("locked/show.kov");
    const std::string folder = Env->U("locked");
    Frame->GetProject()->WriteString(u"::opt_scr_width:1920", u"777");
    Frame->MarkModified();
    // Taken just before the folder is closed for writing. It includes the lock file, so the later
    // comparison shows both that nothing was added and that nothing was lost.
    const std::set<std::string> listed = Listing("locked");
    ::chmod(folder.c_str(), 0555);
    Boxes.clear();
    BoxTexts.clear();
    EXPECT_FALSE(Frame->SaveProject(false));
    ::chmod(folder.c_str(), 0755);
    // The folder's mode was put back before this line because ASSERT leaves the test on failure,
    // and a folder without write permission could not be emptied when the temporary tree is
    // removed.
    ASSERT_EQ(Boxes, (std::vector<std::string>{"CanNotSaveProject"}));
    EXPECT_NE(BoxTexts[0].find("The project cannot be saved."), std::string::npos);
    // The message breaks its lines with a carriage return, so the folder is looked for directly
    // after one.
    EXPECT_NE(BoxTexts[0].find("The folder cannot be written to:\r" + folder), std::string::npos)
        << BoxTexts[0];
    EXPECT_TRUE(Modified());
    EXPECT_EQ(Frame->GetProject()->Slides->GetCount(), 0);
    EXPECT_EQ(Frame->GetProject()->ReadString(u"::opt_scr_width:1920"), u"777");
    EXPECT_EQ(Env->Read("locked/show.kov"), before);
    EXPECT_EQ(Listing("locked"), listed) << "no half-written file left beside it";
    // Elsewhere.
    ::chmod(folder.c_str(), 0555);
    std::filesystem::create_directories(Env->Root / "free");
    DialogAnswers = {Path("free/show.kov")};
    Boxes.clear();
    // The old folder is read-only again during this save, so the new path has to work without
    // writing to the folder the project came from.
    EXPECT_TRUE(Frame->SaveProject(true));
    ::chmod(folder.c_str(), 0755);
    EXPECT_TRUE(Boxes.empty());
    EXPECT_FALSE(Modified());
    EXPECT_NE(Env->Read("free/show.kov").find("opt_scr_width=777"), std::string::npos);
}

TEST_F(GuiLifeCycle, SaveKeepsExactlyOneBackupHoldingThePreviousVersion)
{
    // Backups are an option that is off by default, as the 0 after the key's last colon shows, so
    // the test switches it on before the first save.
    GetKovProgram()->WriteString(u":Main:sav_savebackup:0", u"1");
    const UnicodeString file = SavedProject("b/show.kov");
    const std::string first = Env->Read("b/show.kov");
    Frame->GetProject()->WriteString(u"::opt_scr_width:1920", u"801");
    EXPECT_TRUE(Frame->SaveProject(false));
    // The backup is the file as it was before this save. With widths 801 and 802, the first .bak
    // holds the text from before 801 and the second one the text with 801.
    EXPECT_EQ(Env->Read("b/show.kov.bak"), first);
    const std::string second = Env->Read("b/show.kov");
    Frame->GetProject()->WriteString(u"::opt_scr_width:1920", u"802");
    EXPECT_TRUE(Frame->SaveProject(false));
    EXPECT_EQ(Env->Read("b/show.kov.bak"), second);
    // Counts by extension, so a numbered or dated second backup ending in .bak would be noticed as
    // well.
    size_t baks = 0;
    for (const auto& e : std::filesystem::directory_iterator(Env->Root / "b"))
        baks += e.path().extension() == ".bak";
    EXPECT_EQ(baks, 1u);
    // A backup that cannot be made leaves the save to go on.
    SavedProject("b2/show.kov");
    // Creates a folder with the backup's name and a file inside it. A folder that is not empty
    // cannot be replaced by a file, so making the backup must fail.
    Env->Write("b2/show.kov.bak/in the way", "x");
    Frame->GetProject()->WriteString(u"::opt_scr_width:1920", u"803");
    Boxes.clear();
    EXPECT_TRUE(Frame->SaveProject(false));
    EXPECT_TRUE(Boxes.empty());
    EXPECT_NE(Env->Read("b2/show.kov").find("opt_scr_width=803"), std::string::npos);
}

// The file browser's folder reaches the project by several roads (the settings and the
// project's own key without a trailing separator, the browser's listing with one); the saved
// text is the same whichever came last.
TEST_F(GuiLifeCycle, TheImagesFolderIsSavedInOneFormWhateverRoadItCameBy)
{
    std::filesystem::create_directories(Env->Root / "pictures");
    Env->Write("pictures/a.png", "x");
    SavedProject("f/show.kov");
    const std::string folder = Env->U("pictures");
    // Cuts out the one line with the folder, from the key to the end of the line. It gives
    // "(none)" for a missing key, so a project without the key cannot pass for one with an empty
    // folder.
    auto imagesFolder = [&] {
        const std::string text = Env->Read("f/show.kov");
        const size_t at = text.find("ImagesFolder=");
        return at == std::string::npos ? std::string("(none)")
                                       : text.substr(at, text.find_first_of("\r\n", at) - at);
    };
    Frame->FileListPath = UTF8ToUnicode(folder);  // as the settings hold it
    Frame->GetProject()->WriteString(u"::opt_scr_width:1920", u"801");
    ASSERT_TRUE(Frame->SaveProject(false));
    const std::string fromSettings = imagesFolder();
    // The browser lists the folder: the window takes its folder from the listing.
    Frame->FileModel->SetFolder(UTF8ToUnicode(folder + "/"));
    // The listing arrives through the message loop some time later, so the loop goes on until the
    // window's folder differs from the one set above. A thousand waits of 10 ms limit it to about
    // ten seconds. SDL_WaitEventTimeout with a null event leaves the event in the queue for Pump.
    for (int i = 0; i < 1000 && Frame->FileListPath == UTF8ToUnicode(folder); ++i) {
        SDL_WaitEventTimeout(nullptr, 10);
        Pump();
    }
    // Makes sure that the second save really starts from the other spelling. Without the change
    // the two saves would agree for no good reason.
    ASSERT_NE(Frame->FileListPath, UTF8ToUnicode(folder)) << "the listing came";
    Frame->GetProject()->WriteString(u"::opt_scr_width:1920", u"802");
    ASSERT_TRUE(Frame->SaveProject(false));
    EXPECT_EQ(imagesFolder(), fromSettings);
    // The saved form ends with a separator. Comparing the two saves alone would not show this,
    // since both could lack it.
    EXPECT_EQ(fromSettings, "ImagesFolder=" + folder + "/");
}

TEST_F(GuiLifeCycle, MissingFilesAreReportedAndAReplacementTableReopensWithNewPaths)
{
    const std::string oldPic = Env->U("old/photo.bmp");
    // "BM" is the signature at the start of a BMP file, and the zeros bring it to 62 bytes.
    Env->Write("new/photo.bmp", std::string("BM") + std::string(60, '\0'));
    Env->Write("m/show.kov", PictureProject(oldPic));
    Replacement = New<TIniFile>();
    // The table maps old path to new path in the section "Files". The open finds it through the
    // hook and loads the project again with the new paths.
    Replacement->WriteString(u"Files", UTF8ToUnicode(oldPic), Path("new/photo.bmp"));
    EXPECT_TRUE(Frame->OpenProject(Path("m/show.kov"), nullptr, false));
    ASSERT_EQ(MissingSeen.size(), 1u) << "the second load does not look again";
    EXPECT_TRUE(MissingSeen[0].second);
    EXPECT_EQ(MissingSeen[0].first, (std::vector<UnicodeString>{UTF8ToUnicode(oldPic)}));
    ASSERT_EQ(Frame->GetProject()->Slides->GetCount(), 1);
    // The slide must name the new file, and the file view must mark that file as used. Both have
    // to be taken from the second load and not from the first.
    EXPECT_EQ(Frame->GetProject()->Slides->GetItem(0)->GetMainFileName(), Path("new/photo.bmp"));
    EXPECT_TRUE(Frame->FileViewManager()->IsUsed(Path("new/photo.bmp")));
    // Saving a project with a missing file reports it and saves all the same.
    Replacement = nullptr;
    MissingSeen.clear();
    Env->Write("m/two.kov", PictureProject(oldPic));
    // Without a replacement table the project opens all the same and goes on naming the missing
    // file, which gives the save below something to report.
    EXPECT_TRUE(Frame->OpenProject(Path("m/two.kov"), nullptr, false));
    Boxes.clear();
    EXPECT_TRUE(Frame->SaveProject(false));
    EXPECT_EQ(Boxes, (std::vector<std::string>{"ErrorOnSave1"}));
    // Entry 0 comes from the open, which asks for replacements, and entry 1 from the save, which
    // only reports.
    ASSERT_EQ(MissingSeen.size(), 2u);
    EXPECT_FALSE(MissingSeen[1].second) << "report mode";
}

// The replacement table reopens the project while its first load is still on the stack: the
// project that stays open holds the lock, and the lock file stays, so another studio is asked.
TEST_F(GuiLifeCycle, AProjectReopenedWithReplacementsKeepsItsLock)
{
    const std::string oldPic = Env->U("old/photo.bmp");
    Env->Write("new/photo.bmp", std::string("BM") + std::string(60, '\0'));
    Env->Write("m/show.kov", PictureProject(oldPic));
    Replacement = New<TIniFile>();
    Replacement->WriteString(u"Files", UTF8ToUnicode(oldPic), Path("new/photo.bmp"));
    const UnicodeString file = Path("m/show.kov");
    ASSERT_TRUE(Frame->OpenProject(file, nullptr, false));
    ASSERT_EQ(MissingSeen.size(), 1u);
    // Two project objects exist for a moment during the reopening, and both concern the same lock
    // file. When the first one goes, it must not take away the lock of the one that stays.
    EXPECT_TRUE(Frame->GetProject()->IsLocked());
    EXPECT_TRUE(FileExists(LockFileNameOf(file))) << "the lock file is still there";
    auto second = New<TKovProject>();
    // IsLocked shows what the project believes about itself. A second object trying to take the
    // lock shows whether it really keeps others out.
    EXPECT_FALSE(second->Lock(file)) << "another studio cannot take the lock";
    second = nullptr;
    // Closing lets it go.
    Frame->NewProject();
    EXPECT_FALSE(FileExists(LockFileNameOf(file)));
}

TEST_F(GuiLifeCycle, TheStartProjectFollowsItsPrecedence)
{
    TKovProgram* program = GetKovProgram();
    const UnicodeString last = SavedProject("s/last.kov");
    const UnicodeString arg = SavedProject("s/Arg.kov");
    GetKovProgram()->ProjectModified = false;
    // A recovery copy left by an instance that ended without closing.
    const UnicodeString copy = program->RecoveredProjectsFolder + u"/{LEFT}.kov";
    {
        // Reads the project under either spelling of its name. What matters is a complete project
        // text to which the recovery section can be added.
        std::string text = Env->Read("s/arg.kov").empty() ? Env->Read("s/Arg.kov")
                                                           : Env->Read("s/arg.kov");
        // The added section marks the file as a recovered project and names last.kov as the
        // original, although the text comes from Arg.kov. The window must therefore take the name
        // from this section.
        text += "[RecoveryData]\nIsRecoveredProject=1\nOriginalFN=" + UnicodeToUTF8(last) + "\n";
        std::ofstream(UnicodeToUTF8(copy)) << text;
    }
    struct TCase {
        bool Recovery;
        const char* CommandLine;
        bool Last;
        const char* Expect;
    };
    // Each row takes away the source that won in the row before: first the recovery copy, then a
    // usable argument, then the last project. "s/notes.txt" is no project and was never created,
    // so the start has to pass over it.
    const TCase cases[] = {
        {true, "s/ARG.KOV", true, "Start:Recovery"},
        {false, "s/ARG.KOV", true, "Start:CommandLine"},
        {false, "s/notes.txt", true, "Start:LastProject"},
        {false, nullptr, false, "Start:Empty"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Expect);
        if (!c.Recovery)
            std::remove(UnicodeToUTF8(copy).c_str());
        // The first argument is the program's own name, as on a real command line, so the project
        // is the second one.
        std::vector<UnicodeString> args{u"KovVantorStudio"};
        if (c.CommandLine)
            args.push_back(Path(c.CommandLine));
        qyCommandLine::SetProgramArguments(args);
        Frame->LastProject = c.Last ? last : u"";
        Notes.clear();
        bool fromRecovery = false;
        GetKovProgram()->ProjectModified = false;
        Frame->OpenStartProject(fromRecovery);
        // NoteAt gives a negative number for a note that was not written. Notes was cleared for
        // this round, so the note belongs to this start.
        EXPECT_GE(NoteAt(c.Expect), 0);
        EXPECT_EQ(fromRecovery, c.Recovery);
        if (c.Recovery) {
            EXPECT_EQ(program->CurrentProjectFile, last) << "the original name";
            EXPECT_EQ(Frame->DialogPath, ExtractFilePath(last, false))
                << "File > Open starts in the project's folder, not the recovery copies'";
            // A recovered project has the original's name but not its content on disk, so it must
            // count as changed, or it could be closed without a question.
            EXPECT_TRUE(Modified());
            // The copy that was found is used up, but the work is still unsaved. The window
            // therefore holds a new recovery copy at once, so another crash does not lose it.
            EXPECT_FALSE(FileExists(copy)) << "the found copy is gone";
            EXPECT_TRUE(Frame->Recovery()->Holding()) << "a fresh copy of its own";
            const UnicodeString tail = GetLangText(u"Messages", u"RecoveredProject", u"");
            EXPECT_EQ(Title().substr(Title().size() - tail.size()), tail);
            Frame->MarkModified();
            EXPECT_EQ(Title().substr(Title().size() - tail.size()), tail) << "after an edit too";
        }
        if (std::string(c.Expect) == "Start:CommandLine") {
            // The argument was given as "ARG.KOV" while the file is "Arg.kov". The window must
            // take over the stored spelling, which later decides the name in the title and the
            // lists.
            EXPECT_EQ(program->CurrentProjectFile, arg) << "the name as stored on disk";
        }
    }
    // The first start opens the sample project; without it, the default template.
    program->FirstRun = true;
    std::filesystem::create_directories(UnicodeToUTF8(program->SampleProjectFolder));
    std::filesystem::copy_file(UnicodeToUTF8(last), UnicodeToUTF8(program->GetSampleProjectFile()));
    Notes.clear();
    bool fromRecovery = false;
    // The last row of the table left no project on the command line and no last project, so
    // nothing stands before the sample in this start.
    Frame->OpenStartProject(fromRecovery);
    EXPECT_GE(NoteAt("Start:Sample"), 0);
    EXPECT_FALSE(FileExists(LockFileNameOf(program->GetSampleProjectFile())))
        << "no lock on the sample";
    std::remove(UnicodeToUTF8(program->GetSampleProjectFile()).c_str());
    std::filesystem::copy_file(UnicodeToUTF8(last), UnicodeToUTF8(program->DefaultProjectFile));
    Notes.clear();
    Frame->OpenStartProject(fromRecovery);
    EXPECT_GE(NoteAt("Start:Template"), 0);
    EXPECT_TRUE(program->CurrentProjectFile.empty()) << "a template opens untitled";
}

// A project's change is copied for recovery by the window's timer soon after it, without a
// save; opening or saving writes no copy. The project opened last is in the settings file as
// soon as it is open (a studio that is killed never gets to write its settings).
TEST_F(GuiLifeCycle, AChangeGetsARecoveryCopyAndTheOpenProjectIsStoredAsTheLastAtOnce)
{
    TKovProgram* program = GetKovProgram();
    const UnicodeString file = SavedProject("r/Show.kov");
    Answers["SaveQuestion"] = 1;
    ASSERT_TRUE(Frame->OpenProjectDialog(file));
    const UnicodeString folder = program->RecoveredProjectsFolder;
    // The error code overload yields an empty list when the folder does not exist yet, where the
    // other one would throw.
    auto copies = [&] {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(UnicodeToUTF8(folder), ec))
            names.push_back(e.path().string());
        return names;
    };
    // Calls the timer's handler with an unchanged project: opening alone must not cause a copy.
    Frame->RecoveryTick();
    EXPECT_TRUE(copies().empty()) << "nothing to lose";
    {
        auto settings = New<TIniFile>();
        // Reads the settings file itself and not the program's values in memory, since after a
        // kill only what is on disk counts.
        ASSERT_TRUE(settings->LoadFromFile(program->OptionsFile));
        EXPECT_EQ(settings->ReadString(u"Options", u"opt_lastop", u""), file);
        EXPECT_EQ(settings->ReadString(u"RecentProjects", u"RecentLst1", u""), file);
    }
    const int32_t slides = Frame->GetProject()->Slides->GetCount();
    Frame->InsertBlankSlide(true);  // as the command does: an undo state, a change
    Pump();
    ASSERT_EQ(Frame->GetProject()->Slides->GetCount(), slides + 1);
    ASSERT_TRUE(Modified());
    ASSERT_TRUE(Frame->Recovery()->Pending()) << "the change waits for the timer";
    EXPECT_TRUE(Frame->RecoveryTimerActive());
    // The edit only marks a copy as pending and starts the timer. Writing at once would slow down
    // every edit.
    EXPECT_TRUE(copies().empty()) << "written by the timer, once the edit is done";
    Frame->RecoveryTick();  // the timer's call (the real window's timer: the Xvfb case)
    EXPECT_GE(NoteAt("RecoveryCopy"), 0);
    EXPECT_FALSE(Frame->RecoveryTimerActive()) << "nothing waits any more";
    ASSERT_EQ(copies().size(), 1u);
    std::ifstream in(copies()[0]);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // With the slides counted from 1, the new slide has the number of the old count plus one.
    // Finding its section shows that the copy was made from the project in memory, as the file on
    // disk lacks the slide.
    EXPECT_NE(text.find("[Slide" + std::to_string(slides + 1) + "]"), std::string::npos)
        << "the new slide is in the copy";
    EXPECT_NE(text.find("OriginalFN=" + UnicodeToUTF8(file)), std::string::npos);
    EXPECT_TRUE(Frame->Recovery()->Holding());
    EXPECT_FALSE(Frame->Recovery()->Pending());
    // A save lets the copy go.
    EXPECT_TRUE(Frame->SaveProject(false));
    // Once the file on disk holds everything, a copy left behind would be offered at the next
    // start as unsaved work.
    EXPECT_TRUE(copies().empty());
}

TEST_F(GuiLifeCycle, AutosaveRunsOnlyWhenAllSixConditionsHold)
{
    TKovProgram* program = GetKovProgram();
    SavedProject("a/auto.kov");
    program->WriteString(u":Main:sav_autosave:0", u"1");
    program->WriteString(u":Main:sav_autosaveminutes:7", u"0");
    Frame->AfterStart();
    // The setting is 0 minutes, which would otherwise arm a timer without a pause. The period is
    // raised to 1 minute, that is 60000 ms.
    EXPECT_EQ(Frame->AutosaveInterval(), 60000) << "0 minutes arm a one-minute period";
    bool active = true;
    Frame->Dialogs.WindowActive = [&] { return active; };
    struct TCase {
        // Called with true to make the condition hold and with false to break it. For "timer
        // active" false does nothing, because the timer has no plain switch, and the loop below
        // stops it instead.
        const char* Name;
        std::function<void(bool on)> Set;
    };
    const TCase cases[] = {
        {"modified", [&](bool on) { program->ProjectModified = on; }},
        {"not a template",
         [&](bool on) { Frame->GetProject()->WriteString(u"::IsTemplate:0", on ? u"0" : u"1"); }},
        {"timer active", [&](bool on) { on ? Frame->RestartAutosave() : (void)0; }},
        {"no preview", [&](bool on) { Frame->PreviewPlaying = !on; }},
        {"autosave on",
         [&](bool on) { program->WriteString(u":Main:sav_autosave:0", on ? u"1" : u"0"); }},
        {"window active", [&](bool on) { active = on; }},
    };
    auto saves = [&] { return std::count(Notes.begin(), Notes.end(), "Saved:auto.kov"); };
    // Runs one step beyond the table. Rounds 0 to 5 break the condition of that number while the
    // other five hold, and round 6 breaks none and must be the only one that saves.
    for (size_t off = 0; off <= std::size(cases); ++off) {
        SCOPED_TRACE(off < std::size(cases) ? cases[off].Name : "all hold");
        for (size_t i = 0; i < std::size(cases); ++i)
            cases[i].Set(true);
        Frame->RestartAutosave();
        if (off < std::size(cases)) {
            cases[off].Set(false);
            // Restarting with the option off stops the timer. The option is then switched on again
            // without a restart, so the stopped timer is the one condition that fails.
            if (std::string(cases[off].Name) == "timer active") {
                program->WriteString(u":Main:sav_autosave:0", u"0");
                Frame->RestartAutosave();
                program->WriteString(u":Main:sav_autosave:0", u"1");
            }
        }
        const auto before = saves();
        Frame->AutosaveTick();
        // The difference counts just this tick's saves, as Notes also holds those of earlier
        // steps.
        EXPECT_EQ(saves() - before, off == std::size(cases) ? 1 : 0);
        EXPECT_TRUE(Frame->AutosaveActive() || off < std::size(cases));
    }
    Frame->PreviewPlaying = false;
    program->ProjectModified = false;
}

TEST_F(GuiLifeCycle, AMovedProjectOpensWithItsPicturesFromItsNewFolder)
{
    Env->Write("old/photo.bmp", std::string("BM") + std::string(60, '\0'));
    // The project stores the full path of the picture in the old folder. After the rename that
    // path leads nowhere, so the picture can be found only beside the project in its new place.
    Env->Write("old/show.kov", PictureProject(Env->U("old/photo.bmp")));
    std::filesystem::rename(Env->Root / "old", Env->Root / "moved");
    EXPECT_TRUE(Frame->OpenProject(Path("moved/show.kov"), nullptr, false));
    EXPECT_TRUE(MissingSeen.empty()) << "nothing is missing";
    ASSERT_EQ(Frame->GetProject()->Slides->GetCount(), 1);
    EXPECT_EQ(Frame->GetProject()->Slides->GetItem(0)->GetMainFileName(),
              Path("moved/photo.bmp"));
}

// An opened project's play cursor stands where the first slide's transition ends, still inside
// the slide when the transition fills it.
TEST_F(GuiLifeCycle, ThePlayCursorStartsWhereTheFirstTransitionEnds)
{
    Env->Write("c/photo.bmp", std::string("BM") + std::string(60, '\0'));
    const std::string whole = PictureProject(Env->U("c/photo.bmp"));  // the slide lasts 1500 ms
    // The cursor is the smaller of the transition's length and the last millisecond of the slide.
    // A transition of 800 in a slide of 1500 gives 800, while one of 1500 gives 1499, as 1500
    // already belongs to the time after the slide.
    for (const auto& [transition, cursor] : {std::pair{800, 800}, {1500, 1499}}) {
        SCOPED_TRACE(transition);
        std::string text = whole;
        // The number 10 is the length of "ref=quick" with its line end. The change starts from the
        // untouched text each time, so the second pass still finds what it replaces.
        text.replace(text.find("ref=quick\n"), 10,
                     "ref=fade\n  time=" + std::to_string(transition) + "\n");
        Env->Write("c/show.kov", text);
        ASSERT_TRUE(Frame->OpenProject(Path("c/show.kov"), nullptr, false));
        ASSERT_EQ(Frame->GetProject()->Slides->GetItem(0)->GetEffectTime(), transition);
        EXPECT_EQ(Frame->GetProject()->Slides->GetCurrentTime(), cursor);
    }
}

TEST_F(GuiLifeCycle, TheSampleProjectOpensUnlockedAndIsSavedElsewhere)
{
    TKovProgram* program = GetKovProgram();
    const UnicodeString sample = program->GetSampleProjectFile();
    std::filesystem::create_directories(UnicodeToUTF8(program->SampleProjectFolder));
    // The mark IsTemplate=1 is part of the stored file. It stays with the project through Save as,
    // which is why the saved copy is kept out of the recent list further down.
    std::ofstream(UnicodeToUTF8(sample))
        << "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
           "minorversion=34\ntype=save\nIsTemplate=1\n[Slide1]\nbstyle=1\n[times]\n"
           "opt_slidescount=1\nopt_synchpos1=1500\n";
    Frame->RunCommand(4, 15005, nullptr);
    EXPECT_EQ(program->CurrentProjectFile, sample);
    EXPECT_FALSE(FileExists(LockFileNameOf(sample))) << "no lock question, no lock";
    EXPECT_TRUE(Frame->GetProject()->ReadBool(u"::IsTemplate:0")) << "kept as stored";
    EXPECT_TRUE(program->RecentProjects.empty() ||
                program->RecentProjects.front() != sample);
    // Save runs Save as; choosing the sample itself asks again.
    DialogAnswers = {sample, Path("mine/Copy.kov")};
    std::filesystem::create_directories(Env->Root / "mine");
    DialogRuns = 0;
    EXPECT_TRUE(Frame->SaveProject(false));
    // The first answer is the sample's own path, which is refused, and the second is accepted. A
    // count of 2 shows that the dialog came back by itself and that the sample was not
    // overwritten.
    EXPECT_EQ(DialogRuns, 2);
    EXPECT_EQ(program->CurrentProjectFile, Path("mine/Copy.kov"));
    std::ifstream in(UnicodeToUTF8(sample));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}).find("Copy"), std::string::npos)
        << "the sample stays as shipped";
    EXPECT_TRUE(program->RecentProjects.empty()) << "a template-marked save leaves the list";
    // Open recent brings a listed project back.
    const UnicodeString other = SavedProject("mine/Other.kov");
    Answers["SaveQuestion"] = 1;
    EXPECT_TRUE(Frame->OpenProjectDialog(Path("mine/Copy.kov")));
    // Other.kov was saved first and Copy.kov opened after it, so the list has Copy.kov at 0 and
    // Other.kov at 1. Opening entry 1 then has to move it to the front.
    ASSERT_EQ(program->RecentProjects.size(), 2u);
    EXPECT_EQ(program->RecentProjects[1], other);
    Frame->OpenRecentItem(1);
    EXPECT_EQ(program->CurrentProjectFile, other);
    EXPECT_EQ(Frame->LastProject, other);
    EXPECT_EQ(program->RecentProjects.front(), other);
    EXPECT_EQ(other, Path("mine/Other.kov"));
}

// The sample project lives in the program's folder: a project made after it was open is not
// offered that folder to be saved in, but the folder of the user's own last project.
TEST_F(GuiLifeCycle, ANewProjectAfterTheSampleIsNotOfferedTheSamplesFolder)
{
    TKovProgram* program = GetKovProgram();
    const UnicodeString own = SavedProject("mine/Own.kov");
    std::filesystem::create_directories(UnicodeToUTF8(program->SampleProjectFolder));
    std::ofstream(UnicodeToUTF8(program->GetSampleProjectFile()))
        << "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
           "minorversion=34\ntype=save\n[Slide1]\nbstyle=1\n[times]\nopt_slidescount=1\n"
           "opt_synchpos1=1500\n";
    Frame->RunCommand(4, 15005, nullptr);
    ASSERT_EQ(program->CurrentProjectFile, program->GetSampleProjectFile());
    Frame->NewProject();
    DialogAnswers = {u""};
    DialogDirs.clear();
    EXPECT_FALSE(Frame->SaveProject(false));
    ASSERT_EQ(DialogDirs.size(), 1u);
    EXPECT_TRUE(SameFileName(DialogDirs[0], ExtractFilePath(own, false)))
        << UnicodeToUTF8(DialogDirs[0]);
}

TEST_F(GuiLifeCycle, TemplatesAreSavedListedAndOpenedAsUntitledProjects)
{
    TKovProgram* program = GetKovProgram();
    const UnicodeString source = SavedProject("t/source.kov");
    Frame->GetProject()->WriteString(u"::opt_scr_width:1920", u"1234");
    // The studio's project host seam, whose name box answers "Wedding".
    TProjectHostSeam answered;
    // Fills the seam with the window's usual answers first, so that replacing InputQuery
    // afterwards changes just the name box.
    TMainFrame::AnswerProjectQuestions(answered);
    answered.InputQuery = [](TFormComponent*, const UnicodeString&, const UnicodeString&,
                             const UnicodeString&, const UnicodeString&, UnicodeString& text) {
        text = u"Wedding";
        return true;
    };
    TSeamScope<TProjectHostSeam> host(ProjectHostSeam(), std::move(answered));
    Frame->SaveAsTemplate();
    ASSERT_EQ(program->Templates, (std::vector<UnicodeString>{u"Wedding"}));
    // Saving as a template writes another file. The open project must neither take that file's
    // name nor keep the template mark, or its next save would go astray.
    EXPECT_EQ(program->CurrentProjectFile, source) << "the open project keeps its file";
    EXPECT_FALSE(Frame->GetProject()->ReadBool(u"::IsTemplate:0"));
    // Loading it asks the save question first: Cancel keeps the project.
    Frame->MarkModified();
    TKovProject* before = Frame->GetProject();
    Answers["SaveQuestion"] = 2;
    Frame->OpenTemplateItem(0);
    EXPECT_EQ(Frame->GetProject(), before);
    Answers["SaveQuestion"] = 1;
    // Taken after the cancelled attempt, so the comparison below covers exactly the one successful
    // load of the template.
    const auto recent = program->RecentProjects;
    Frame->OpenTemplateItem(0);
    EXPECT_NE(Frame->GetProject(), before);
    EXPECT_TRUE(program->CurrentProjectFile.empty()) << "a template opens untitled";
    EXPECT_EQ(Frame->GetProject()->ReadString(u"::opt_scr_width:1920"), u"1234");
    EXPECT_FALSE(Frame->GetProject()->ReadBool(u"::IsTemplate:0"));
    EXPECT_EQ(program->RecentProjects, recent) << "templates stay out of the recent list";
    EXPECT_TRUE(Frame->SaveProjectEnabled);
    // The list has one entry, so index 5 must be ignored and not read beyond the end.
    Frame->OpenTemplateItem(5);  // outside the list: nothing
}

TEST_F(GuiLifeCycle, BackUpSavesAnUntitledProjectFirstAndWritesTheArchive)
{
    Env->Write("b/photo.bmp", std::string("BM") + std::string(60, '\0'));
    Env->Write("b/show.kov", PictureProject(Env->U("b/photo.bmp")));
    EXPECT_TRUE(Frame->OpenProject(Path("b/show.kov"), nullptr, false));
    // Untitled: the two-button question; Cancel stops.
    Frame->NewProject();
    Answers["BackupSaveQuestion"] = 1;
    Frame->BackupProject();
    // Backup() is null as long as no backup has been started, so it shows that both ways of
    // cancelling stop before any packing begins.
    EXPECT_EQ(Frame->Backup(), nullptr);
    // Save, with its dialog cancelled: nothing either.
    Answers["BackupSaveQuestion"] = 0;
    DialogAnswers = {u""};
    Frame->BackupProject();
    EXPECT_EQ(Frame->Backup(), nullptr);
    // A saved project packs at once into the archive the save dialog names.
    EXPECT_TRUE(Frame->OpenProject(Path("b/show.kov"), nullptr, false));
    DialogAnswers = {Path("b/out/backup.zip")};
    std::filesystem::create_directories(Env->Root / "b/out");
    Frame->BackupProject();
    ASSERT_NE(Frame->Backup(), nullptr);
    EXPECT_GE(NoteAt("BackupStarted"), 0);
    // The packing goes on while the message loop runs and reports its end through notes. The loop
    // ends on success and on failure alike, and 2000 waits of 5 ms limit it to about ten seconds.
    for (int i = 0; i < 2000 && NoteAt("BackupDone") < 0 && NoteAt("BackupFailed") < 0; ++i) {
        SDL_WaitEventTimeout(nullptr, 5);
        Pump();
    }
    EXPECT_GE(NoteAt("BackupDone"), 0);
    EXPECT_TRUE(std::filesystem::exists(Env->Root / "b/out/backup.zip"));
    ASSERT_FALSE(Boxes.empty());
    EXPECT_EQ(Boxes.back(), "BackupDone") << "a note says where the archive went";
    EXPECT_FALSE(Modified()) << "the open project's state is put back";
}

TFrameFileListView::TItem FileItem(const UnicodeString& path, bool folder = false)
{
    TFrameFileListView::TItem item;
    item.Path = path;
    item.IsFolder = folder;
    return item;
}

TEST(FileViewManager, MarksAreReferenceCountedPerFoldedPathAndSkipFolders)
{
    auto list = New<TFrameFileListView>();
    auto m = New<TKOVFileViewManager>(list.Get());
    m->IsDark = [] { return false; };
    // The third item is a folder whose path differs from the first file's only by case-neutral
    // spelling and the separator at the end. It is there to catch a match that ignores the
    // separator.
    list->SetItems({FileItem(u"/p/A.JPG"), FileItem(u"/p/b.jpg"), FileItem(u"/p/A.JPG/", true)});
    EXPECT_FALSE(list->Item(0).HasFont) << "nothing is marked before the first AddFile";
    // Removing, clearing and closing an update that was never opened must all be harmless while no
    // file has been added.
    m->RemoveFile(u"/p/x.jpg");
    m->Clear();
    m->EndUpdate();
    EXPECT_FALSE(list->Item(0).HasFont);
    // Case is ignored, so this and the next call count two uses of item 0. The mark must then
    // survive the first RemoveFile and go with the second.
    m->AddFile(u"/p/a.jpg");
    m->AddFile(u"/P/A.jpg");  // two slides, one file
    EXPECT_TRUE(list->Item(0).Font.Style & 1);
    EXPECT_EQ(list->Item(0).Font.Colors.Color.r, 78);
    EXPECT_FALSE(list->Item(1).Font.Style & 1);
    // Adding the path with a separator must neither mark the folder nor count as a third use of
    // the file. If it did, item 0 would still be marked after the two removals.
    m->AddFile(u"/p/a.jpg/");
    EXPECT_FALSE(list->Item(2).Font.Style & 1) << "folders are never marked";
    EXPECT_TRUE(m->RemoveFile(u"/p/A.jpg"));
    EXPECT_TRUE(list->Item(0).Font.Style & 1) << "one use left";
    EXPECT_TRUE(m->RemoveFile(u"/p/a.jpg"));
    EXPECT_FALSE(list->Item(0).Font.Style & 1);
    EXPECT_FALSE(m->RemoveFile(u"/p/never.jpg"));
    // Brackets re-mark once, at the outermost end; the list's own changes re-mark too.
    m->BeginUpdate();
    m->BeginUpdate();
    m->AddFile(u"/p/b.jpg");
    // Closes the inner bracket only. The file is counted as used from AddFile on, but the list
    // shows it after the outer bracket is closed.
    m->EndUpdate();
    EXPECT_FALSE(list->Item(1).Font.Style & 1);
    m->EndUpdate();
    EXPECT_TRUE(list->Item(1).Font.Style & 1);
    // The new items arrive without marks. The manager has to notice the change and mark /P/B.JPG
    // again from the use it still counts.
    list->SetItems({FileItem(u"/q/c.jpg"), FileItem(u"/P/B.JPG")});
    EXPECT_TRUE(list->Item(1).Font.Style & 1);
    // A copy counts each path once.
    auto viewerList = New<TFrameFileListView>();
    auto viewer = New<TKOVFileViewManager>(viewerList.Get());
    // Gives the path a second use, so that the copy below can be told apart: it has a single use
    // there, and one RemoveFile on the copy is enough to end it.
    m->AddFile(u"/p/b.jpg");
    viewer->AssignFrom(m.Get());
    EXPECT_TRUE(viewer->IsUsed(u"/p/b.jpg"));
    EXPECT_FALSE(viewer->IsUsed(u"/p/a.jpg")) << "paths whose uses were removed are not copied";
    viewer->RemoveFile(u"/p/b.jpg");
    EXPECT_FALSE(viewer->IsUsed(u"/p/b.jpg"));
}

class GuiProjectDialogs : public MainWindowTest {
protected:
    UnicodeString Path(const std::string& relative) { return UTF8ToUnicode(Env->U(relative)); }
};

TEST_F(GuiProjectDialogs, TheNewProjectDialogsPresetsAndCustomSize)
{
    TFormServices* s = CreateFormServices(4, false);
    // The frame belongs to the form services it was created with. It is not freed by itself and
    // must not be used after Free(s).
    TKovNewProjectFrame* d = CreateNewProjectFrame(s, false, u"Trip");
    EXPECT_EQ(d->NameEdit->GetText(), u"Trip");
    EXPECT_EQ(d->Aspect(), u"16-9");
    // SizeValue gives the width for false and the height for true.
    EXPECT_EQ(d->SizeValue(false), 1920);
    EXPECT_EQ(d->SizeValue(true), 1080);
    EXPECT_TRUE(d->SizeFieldsVisible()) << "a preset's size shows beside it";
    EXPECT_TRUE(d->SizeLine->GetVisible());
    d->SetAspect(u"9-16");
    EXPECT_EQ(d->SizeValue(false), 1080);
    d->SetAspect(u"Custom");
    EXPECT_EQ(d->SizeValue(false), 1080) << "Custom keeps the preset's numbers";
    EXPECT_EQ(d->SizeValue(true), 1920);
    d->SetAspect(u"4-3");
    EXPECT_EQ(d->Aspect(), u"4-3");
    // The 4-3 preset is 1024 by 768, so this text changes nothing. The switch to "Custom" has to
    // depend on the value and not on the field having been edited.
    d->WidthEdit->SetText(u"1024");
    EXPECT_EQ(d->Aspect(), u"4-3") << "the preset's own numbers keep it";
    d->WidthEdit->SetText(u"1000");
    EXPECT_EQ(d->Aspect(), u"Custom") << "a size typed over a preset's";
    EXPECT_EQ(d->SizeValue(false), 1000);
    // Typing a width changes only the width. The height keeps the preset's 768, so the shape is no
    // longer 4 to 3.
    EXPECT_EQ(d->SizeValue(true), 768);
    // The name-only variant shows neither the aspect nor the size.
    TFormServices* named = CreateFormServices(4, false);
    TKovNewProjectFrame* n = CreateNewProjectFrame(named, true, u"Name");
    EXPECT_FALSE(n->SizeFieldsVisible());
    EXPECT_FALSE(n->SizeLine->GetVisible());
    EXPECT_FALSE(n->ScreenLine->GetVisible());
    Free(named);
    // Typed values stay within 1 to 30000; no text is no crash.
    d->WidthEdit->SetText(u"99999");
    d->HeightEdit->SetText(u"");
    // The text 99999 is brought down to the upper limit when the value is read. For the empty
    // height no exact number is expected, only one inside the limits.
    EXPECT_EQ(d->SizeValue(false), 30000);
    EXPECT_GE(d->SizeValue(true), 1);
    EXPECT_LE(d->SizeValue(true), 30000);
    Free(s);
}

TEST_F(GuiProjectDialogs, TheMissingFilesWindowFindsReplacementsAndBuildsItsTable)
{
    Env->Write("new/a.jpg", "x");
    Env->Write("new/b.mp3", "x");
    // Three kinds of path: a picture with a drive letter and backslashes, a sound file with
    // slashes, and a text file that is neither and also has no replacement in the new folder.
    const UnicodeString a = u"C:\\Old\\a.jpg", b = u"/old/b.mp3", c = u"/old/c.txt";
    TFormServices* s = CreateFormServices(4, false);
    TKovMissingFilesFrame* d = CreateMissingFilesFrame(s, {a, b, c}, true);
    EXPECT_TRUE(d->HasImages);
    EXPECT_TRUE(d->HasAudio);
    EXPECT_EQ(d->Rows[2].Kind, 0) << "another kind is kind 0";
    EXPECT_NE(d->FindButton, nullptr);
    EXPECT_EQ(d->SelectedRow(), 0);
    // The number in the caption is the count of files still missing. It starts at 3 and falls to 1
    // once a.jpg and b.mp3 are found.
    EXPECT_NE(d->CaptionText().find(u"(3)"), UnicodeString::npos);
    // A pick of another name asks; the second answer leaves the row as it was.
    UnicodeString pick = Path("new/other.jpg");
    Env->Write("new/other.jpg", "x");
    int32_t asked = 0;
    // Captures pick by reference, so assigning pick later changes what the next search returns
    // without setting the hook again.
    d->AskFile = [&](const UnicodeString&, const UnicodeString&) { return pick; };
    d->AskAnotherName = [&](const UnicodeString&) {
        ++asked;
        return 1;
    };
    d->FindReplacement(0);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(d->Rows[0].NewPath.empty());
    // The same name: no question, and the others found in that folder follow.
    pick = Path("new/a.jpg");
    d->FindReplacement(0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(d->Rows[0].NewPath, Path("new/a.jpg"));
    // The user picked a file for row 0 only. Row 1 is filled because a file of its name lies in
    // the same folder, and row 2 stays empty because new/c.txt does not exist.
    EXPECT_EQ(d->Rows[1].NewPath, Path("new/b.mp3"));
    EXPECT_TRUE(d->Rows[2].NewPath.empty());
    EXPECT_NE(d->CaptionText().find(u"(1)"), UnicodeString::npos);
    TRef<TIniFile> table = d->ReplacementTable();
    EXPECT_EQ(table->ReadString(u"Files", a, u""), Path("new/a.jpg"));
    // The table can be read with either kind of slash, whichever one the project used. Here the
    // backslash path is found with slashes, and on the next line the slash path with backslashes.
    EXPECT_EQ(table->ReadString(u"Files", u"C:/Old/a.jpg", u""), Path("new/a.jpg"));
    EXPECT_EQ(table->ReadString(u"Files", u"\\old\\b.mp3", u""), Path("new/b.mp3"));
    EXPECT_EQ(table->ReadString(u"Files", c, u""), u"");
    Free(s);
    // Report mode: Ok only. An empty list shows nothing.
    s = CreateFormServices(4, false);
    d = CreateMissingFilesFrame(s, {a}, false);
    EXPECT_EQ(d->CancelButton, nullptr);
    EXPECT_EQ(d->FindButton, nullptr);
    Free(s);
    // With nothing missing no window is opened, which is also why a null parent does no harm here.
    // The null result means that there is no replacement table.
    EXPECT_EQ(ShowMissingFiles(nullptr, {}, true).Get(), nullptr);
    // The extension is in capitals, so the kind of file must be found without regard to case. The
    // number 11 is the length of "Audio Files", the start of the filter text.
    EXPECT_EQ(MissingFileFilter(u"/x/y.MP3").substr(0, 11), u"Audio Files");
}

}  // namespace
}  // namespace kov
