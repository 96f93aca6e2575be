// The main window's slide and file commands on generated media (ImageMagick pictures, an
// ffmpeg MP3, a folder), on the SDL offscreen driver: adding files with the duration rules,
// replacing, blank slides, rotation, shuffling, deleting, clearing, copy and paste, each one
// undo state that undo and redo restore exactly; the file list's selection texts, marks,
// folder roots, renaming and text comments.
#include "FileDialogScope.h"
#include "KovProject.h"
#include "RotationsLib2.h"
#include "SavedDocText.h"
#include "StudioTestSupport.h"
#include "TextCommentsUtils.h"
#include "UnitMainSettings.h"
#include "qxActions.h"
#include "qxClipbrd.h"
#include "qxFileListPanel.h"
#include "qxFileListView3.h"
#include "qxFrameEdit.h"
#include "qxIni.h"
#include "qxIniUndo.h"
#include "qxKOVSlideManager.h"
#include "qxMenuServices.h"
#include "qxSlidePanel.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include "qxVideoSource.h"
#include "qxStrings.h"
#include "winDialogs.h"
#include "StudioSeam.h"
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

namespace kov {
namespace {

// The document as saved (see SavedDocText), which must be writable.
std::string DocText(TIniFile* doc)
{
    bool saved = false;
    std::string text = test::SavedDocText(doc, &saved);
    // A document that can't be saved is recorded as a failure but the text still comes back,
    // because a gtest ASSERT can't be used in a function that returns a value. The test then goes
    // on and compares whatever text there is.
    EXPECT_TRUE(saved);
    return text;
}

// Fixture for the tests below. Each test starts with an open main window on a new, empty project,
// drives it through Frame, and checks the slide names, the saved document text, the undo position
// and the keys of the message boxes. Picture, Mp3 and Clip make the media on disk under the
// environment's "media/" folder, so a test states its own input files.
class GuiSlideCommands : public test::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NE(Open(), nullptr);
        // Accepts the new project dialog at once and leaves its three values as the program passed
        // them in, so the project gets the program's own defaults.
        Frame->Dialogs.NewProject = [](bool, int32_t&, int32_t&, UnicodeString&) { return true; };
        // No box waits for a user: its key is noted and BoxAnswer is returned. The lambda reads
        // BoxAnswer through this at the time of the call, so a test may change the answer between
        // two commands.
        Frame->Dialogs.Box = [this](const std::string& key, const UnicodeString&) {
            Boxes.push_back(key);
            return BoxAnswer;
        };
        Frame->NewProject();
        ASSERT_NE(Project(), nullptr);
        // The undo list must be empty here, since tests count states from this point; the first
        // one expects position 1 after a single command.
        ASSERT_FALSE(Project()->Undo->CanUndo());
        Media = UTF8ToUnicode(Env->U("media/"));
    }
    void TearDown() override
    {
        // gtest runs TearDown even when an ASSERT in SetUp failed, so the window may not exist
        // yet.
        if (Frame) {
            // The tests leave an edited project behind. Clearing the flag and answering the save
            // question from code lets the window close with nobody there to click.
            GetKovProgram()->ProjectModified = false;
            Frame->Questions.SaveChanges = [] { return 1; };
        }
        MainWindowTest::TearDown();
    }
    TKovProject* Project() { return Frame->GetProject(); }
    // "mediasize" once the window's size worker answered (through the window's queue); without
    // a size to come, after a short while.
    UnicodeString MediaSizeShown(bool some = true)
    {
        // Waits up to 500 times 10 ms, about 5 s, when a size must come, and 30 times 10 ms when
        // none should. SDL_WaitEventTimeout with a null event leaves the event in the queue, so
        // Pump still gets to handle it. The loop ends as soon as the text is filled.
        for (int i = 0; i < (some ? 500 : 30) && Frame->StatusTexts["mediasize"].empty(); ++i) {
            SDL_WaitEventTimeout(nullptr, 10);
            Pump();
        }
        return Frame->StatusTexts["mediasize"];
    }
    TSlides* Slides() { return Project()->Slides; }
    // A picture made by ImageMagick (orientation: the EXIF tag written, 0 none).
    UnicodeString Picture(const std::string& name, const char* colour = "red", int orientation = 0)
    {
        const std::string path = Env->U("media/" + name);
        std::filesystem::create_directories(Env->U("media"));
        // The path stands in single quotes for the shell, so a name passed in must not hold a
        // single quote itself. Tests that need such a name make a plain picture first and copy it
        // with std::filesystem, which involves no shell.
        std::string cmd = std::string("convert -size 64x48 xc:") + colour + " '" + path + "'";
        if (orientation)
            cmd += " && exiftool -q -overwrite_original -n -Orientation=" +
                   std::to_string(orientation) + " '" + path + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return UTF8ToUnicode(path);
    }
    // A picture whose name starts with a dash and holds quotes, a dollar and a newline.
    UnicodeString Dashed()
    {
        const std::string name = "-rf '$(x)'\n.png";
        std::filesystem::create_directories(Env->U("media"));
        // copy_file throws when the target exists already, so this can be called once per test
        // environment.
        std::filesystem::copy_file(UnicodeToUTF8(Picture("plain.png")), Env->U("media/" + name));
        return UTF8ToUnicode(Env->U("media/" + name));
    }
    UnicodeString Mp3(const std::string& name)
    {
        const std::string path = Env->U("media/" + name);
        std::filesystem::create_directories(Env->U("media"));
        // Half a second of a generated sine tone. The -y makes ffmpeg overwrite an existing file
        // instead of asking, which would stall the test.
        const std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i sine=d=0.5 '" + path + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return UTF8ToUnicode(path);
    }
    // A clip file: its content is never read, the parameters come from FakeClips.
    UnicodeString Clip(const std::string& name)
    {
        Env->Write("media/" + name, "clip");
        return UTF8ToUnicode(Env->U("media/" + name));
    }
    // Replaces the reading of clip parameters by a lookup in FakeClips. The lookup happens on each
    // call, so clips may be registered after this. A file that isn't in the map gets default
    // parameters, and the folder plays no part: two clips of the same name in different folders
    // would share one entry.
    void FakeVideoParams()
    {
        Frame->SlideHooks.VideoParams = [this](TVideoParams& p, const UnicodeString& file) {
            p = TVideoParams();
            auto it = FakeClips.find(UnicodeToUTF8(ExtractFileName(file)));
            if (it != FakeClips.end())
                p = it->second;
        };
    }
    static TVideoParams ClipParams(int32_t passMs, int32_t frames, double fps)
    {
        TVideoParams p;
        p.PassDurationMs = passMs;
        p.FrameCount = frames;
        p.FPS = fps;
        // The rate is stored as a whole number over 1, so 30 becomes 30/1 and 0 becomes 0/1. A
        // fractional rate such as 29.97 would be cut to 29/1 and disagree with FPS.
        p.FpsNum = int32_t(fps);
        p.FpsDen = 1;
        return p;
    }
    // The slide IDs in list order. Since a slide added from a file is named after it without the
    // extension, a test can read the order of the slides from this list.
    std::vector<std::string> Names()
    {
        std::vector<std::string> n;
        for (int32_t i = 0; i < Slides()->GetCount(); ++i)
            n.push_back(UnicodeToUTF8(Slides()->GetItem(i)->GetSlideID()));
        return n;
    }
    // Replaces the whole selection. The first index listed becomes the current slide, so the order
    // of the arguments matters; with an empty list the current slide stays where it was.
    // UpdateSlideState comes last so that the frame works from the finished selection.
    void Select(std::initializer_list<int32_t> indexes)
    {
        Slides()->SetAllSelected(false);
        for (int32_t i : indexes)
            Slides()->GetItem(i)->SetSelected(true);
        if (indexes.size() > 0)
            Slides()->SetCurrentIndex(*indexes.begin(), false);
        Frame->UpdateSlideState();
    }
    // Three coloured picture slides A, B, C (one undo state).
    void ThreeSlides()
    {
        // Adding the three files in one call is what makes them a single undo state. A failing
        // ASSERT here leaves just this helper, not the test that called it.
        ASSERT_TRUE(Frame->AddFilesAsSlides(
            -1, 0, {Picture("A.png", "red"), Picture("B.png", "green"), Picture("C.png", "blue")}));
        ASSERT_EQ(Slides()->GetCount(), 3);
    }
    // The position in the undo list. Tests take it before a command and compare afterwards: plus
    // one means the command was one undoable edit, the same value means that it did nothing.
    int32_t States() { return Project()->Undo->GetCurrentState(); }
    // Runs a slide action as its key would, with the slide list focused.
    void RunSlideAction(int32_t id)
    {
        Frame->State.SlidePanelFocused = true;
        TAction* a = Frame->RootActions->FindById(id);
        ASSERT_NE(a, nullptr);
        a->Execute();
    }

    // Ends in a slash, so a file name can be appended directly.
    UnicodeString Media;
    // Keyed by the file name with its extension and without its folder, for example "ten.mp4".
    std::map<std::string, TVideoParams> FakeClips;
    // The keys of all boxes shown so far, in order. Nothing clears them between commands, so a
    // test that expects an exact list clears it first.
    std::vector<std::string> Boxes;
    // What a box returns: 0 confirms and 1 cancels in the question asked before clearing the
    // slides.
    int32_t BoxAnswer = 0;
};

TEST_F(GuiSlideCommands, PicturesAnMp3AndAFolderAddThreeSlidesInListOrder)
{
    std::vector<UnicodeString> sounds;
    // With this hook set, the sound files are handed over here. Without it the project options
    // dialog would open, as a later test shows.
    Frame->SlideHooks.SoundtrackFiles = [&](const std::vector<UnicodeString>& s) { sounds = s; };
    std::filesystem::create_directories(Env->U("media/Folder"));
    // Six inputs of which three become slides: the pictures at 0, 2 and 4. The MP3 goes to the
    // soundtrack, and the folder and the missing file are passed over without failing the call.
    const std::vector<UnicodeString> files = {
        Picture("One.png"), Mp3("Song.mp3"), Picture("Two.jpg", "green"),
        UTF8ToUnicode(Env->U("media/Folder")), Picture("Three.png", "blue"),
        UTF8ToUnicode(Env->U("media/missing.png"))};
    ASSERT_TRUE(Frame->AddFilesAsSlides(-1, 0, files));
    EXPECT_EQ(Names(), (std::vector<std::string>{"One", "Two", "Three"}));
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(ExtractFileName(sounds[0]), u"Song.mp3");
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Slides()->GetItem(i)->GetDuration(), Project()->GetDefDuration());
        EXPECT_TRUE(Slides()->GetItem(i)->IsSelected()) << "the new slides are the selection";
        EXPECT_EQ(ExtractFileName(Slides()->GetItem(i)->GetMainFileName()),
                  ExtractFileName(files[size_t(i == 0 ? 0 : i == 1 ? 2 : 4)]));
        EXPECT_TRUE(Frame->FileViewManager()->IsUsed(Slides()->GetItem(i)->GetMainFileName()))
            << "the file list marks what the project uses";
    }
    EXPECT_EQ(States(), 1) << "one command, one undo state";
    EXPECT_FALSE(Frame->AddFilesAsSlides(-1, 0, {})) << "no files: nothing";
    EXPECT_EQ(States(), 1);
}

// Files dropped on a gap of the slide list become slides at that gap; the slides around keep
// their durations (the gap is a place in the list, not a time in the show).
TEST_F(GuiSlideCommands, FilesDroppedOnTheSlideListLandAtTheGap)
{
    ThreeSlides();
    std::vector<int32_t> durations;
    for (int32_t i = 0; i < 3; ++i)
        durations.push_back(Slides()->GetItem(i)->GetDuration());
    struct Case {
        int32_t Gap;
        std::vector<std::string> Names;
    };
    // A gap counts the slides in front of it: 0 is before A, 1 is between A and B, 3 is behind C.
    // The value -1 means no particular gap and puts the files at the end.
    const Case cases[] = {{3, {"A", "B", "C", "D"}}, {1, {"A", "D", "B", "C"}},
                          {0, {"D", "A", "B", "C"}}, {-1, {"A", "B", "C", "D"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Gap);
        ASSERT_TRUE(Frame->SlidePanel->Requests.InsertFiles(c.Gap, {Picture("D.png", "white")}));
        EXPECT_EQ(Names(), c.Names);
        // Here k counts the old slides alone, so the new one doesn't shift the comparison. For gap
        // 1 the list is A, D, B, C: at i = 2 stands B, and it is compared with durations[1].
        for (int32_t i = 0, k = 0; i < Slides()->GetCount(); ++i)
            if (Names()[size_t(i)] != "D") {
                EXPECT_EQ(Slides()->GetItem(i)->GetDuration(), durations[size_t(k++)])
                    << Names()[size_t(i)] << " keeps its duration";
            }
        // Takes D out again so that every row starts from A, B, C.
        Frame->Undo();
        ASSERT_EQ(Slides()->GetCount(), 3);
    }
}

// Without a soundtrack hook of its own, an MP3 among the added files opens the project options
// on their Music tab with the file to add (it said the options were not available).
TEST_F(GuiSlideCommands, AnAddedMp3OpensTheProjectOptionsOnTheMusicTab)
{
    std::vector<UnicodeString> files;
    int32_t page = -1, runs = 0;
    // The replacement dialog sits in an optional so that the test can end it at a chosen point,
    // before the checks, and not just when the function returns.
    std::optional<TSeamScope<TStudioSeam>> dialog;
    dialog.emplace(StudioSeam(),
                   TStudioSeam{.ProjectOptionsDialog = [&](TFormServices*, TKovProject*,
                                                           TProjectOptionsRun& run) {
                       ++runs;
                       page = run.Page;
                       files = run.Files;
                   }});
    Frame->SlideHooks.SoundtrackFiles = nullptr;
    ASSERT_TRUE(Frame->AddFilesAsSlides(-1, 0, {Picture("One.png"), Mp3("Song.mp3")}));
    // The dialog may open later than the call that added the files, through the window's queue, so
    // the test pumps events until it has run, at most 20 rounds of 5 ms.
    for (int i = 0; i < 20 && runs == 0; ++i) {
        SDL_WaitEventTimeout(nullptr, 5);
        Pump();
    }
    dialog.reset();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(page, 1) << "the Music tab";
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(ExtractFileName(files[0]), u"Song.mp3");
    EXPECT_EQ(std::count(Boxes.begin(), Boxes.end(), "NotAvailable"), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"One"}));
}

TEST_F(GuiSlideCommands, ClipsTakeTheirLengthsByTheDurationRules)
{
    FakeVideoParams();
    struct TCase {
        const char* File;
        TVideoParams Params;
        int32_t Want;  // 0: the project's default slide duration
        const char* Why;
    };
    // With no stated length, 90 frames at 30 per second give 3000 ms. A stated 2000 ms gives 5000,
    // neither the 2000 nor the 3000 that the same frames would yield: a stated length takes
    // precedence over the frames and is raised when it is short. A stated 7000 is kept. The length
    // worked out from frames isn't raised.
    const TCase cases[] = {
        {"frames.mp4", ClipParams(0, 90, 30), 3000, "no stated length: frames and rate"},
        {"short.mp4", ClipParams(2000, 90, 30), 5000, "a stated length below the default"},
        {"long.mkv", ClipParams(7000, 0, 0), 7000, "a stated length above the default"},
        {"unknown.avi", ClipParams(0, 0, 0), 0, "nothing known: the default"},
    };
    for (const TCase& c : cases)
        FakeClips[c.File] = c.Params;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        // Each clip is inserted at the current count, that is at the end, so the last slide is the
        // one to check.
        ASSERT_TRUE(Frame->AddFilesAsSlides(-1, Slides()->GetCount(), {Clip(c.File)}));
        TSlide* s = Slides()->GetItem(Slides()->GetCount() - 1);
        EXPECT_EQ(s->GetDuration(), c.Want ? c.Want : Project()->GetDefDuration());
    }
}

TEST_F(GuiSlideCommands, ReplacingTheMainFileFollowsTheNameAndDurationRules)
{
    FakeVideoParams();
    // 300 frames at 30 per second make 10 s, and 180 make 6 s. Neither clip states a length, so
    // the slides take these values as they are.
    FakeClips["ten.mp4"] = ClipParams(0, 300, 30);
    FakeClips["six.mp4"] = ClipParams(0, 180, 30);
    ThreeSlides();
    Frame->AddFilesAsSlides(-1, 3, {Clip("ten.mp4"), Clip("ten.mp4")});
    ASSERT_EQ(Slides()->GetCount(), 5);
    Slides()->GetItem(1)->SetSlideID(u"My own name");
    // Slides 3 and 4 both hold the 10 s clip. Setting 8 s here makes the duration differ from the
    // clip's length, and that difference is how a duration changed by hand is told from one taken
    // over from the file.
    Slides()->GetItem(4)->SetDuration(8000);  // changed by the user
    Frame->InsertBlankSlide(false);
    // The inserted slide becomes the current one, so its index is read rather than assumed. The
    // fixed indexes 0 to 4 in the table rely on it standing behind those slides.
    const int32_t blank = Slides()->GetCurrentIndex();
    const UnicodeString d = Picture("D.png", "yellow");
    const UnicodeString six = Clip("six.mp4");
    struct TCase {
        int32_t Index;
        UnicodeString File;
        const char* Name;
        int32_t Duration;  // -1: unchanged
        const char* Why;
    };
    // The rows run in order on the same slides and build on each other. Slide 0 first becomes
    // picture D and in the last row turns from D into the clip, so its duration goes to 10000.
    // Moving a row can change what the later ones start from.
    const TCase cases[] = {
        {0, d, "D", -1, "named after its old file: renamed"},
        {1, d, "My own name", -1, "a name the user gave stays"},
        {blank, d, "D", -1, "a blank slide takes the file's name"},
        {2, Media + u"nothere.png", "Blank slide", -1, "a missing file: blank by name only"},
        {3, six, "six", 6000, "a 10 s clip on a 10 s slide: the new clip's length"},
        {4, six, "six", 8000, "a slide the user changed keeps its 8 s"},
        {0, Media + u"ten.mp4", "ten", 10000, "a picture made a clip: the clip's length"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TSlide* s = Slides()->GetItem(c.Index);
        const int32_t before = s->GetDuration();
        Frame->SetSlideFile(c.Index, c.File);
        EXPECT_EQ(UnicodeToUTF8(s->GetSlideID()), c.Name);
        EXPECT_EQ(s->GetDuration(), c.Duration < 0 ? before : c.Duration);
        // For a missing file just the name and the duration are checked, not which main file the
        // slide then reports.
        if (FileExists(c.File)) {
            EXPECT_EQ(s->GetMainFileName(), c.File);
        }
    }
    const std::string first = DocText(Project()->Document());
    const size_t at = first.find("[Slide1]");
    EXPECT_NE(first.find(":Video", at), std::string::npos) << "the picture object became a video";
    // Searching for ":Image" from the first slide's section and from the second's must give the
    // same place. A picture object left on the first slide would be found earlier and make the two
    // positions differ.
    EXPECT_EQ(first.find(":Image", at), first.find(":Image", first.find("[Slide2]")))
        << "no picture object is left on the slide";
}

TEST_F(GuiSlideCommands, ReplacingOutsideTheListIsAProgrammingError)
{
    ThreeSlides();
    // With three slides the valid indexes are 0 to 2, so 3 and -1 are the nearest ones outside on
    // either side. A wrong index has to throw, not be ignored without a word.
    EXPECT_THROW(Frame->ReplaceMainObject(3, Media + u"A.png", u""), std::exception);
    EXPECT_THROW(Frame->ReplaceMainObject(-1, Media + u"A.png", u""), std::exception);
}

TEST_F(GuiSlideCommands, BlankSlidesGoBeforeTheOneSelectedSlideElseAtTheEnd)
{
    ThreeSlides();
    struct TCase {
        std::vector<int32_t> Selected;
        bool Timeline;
        int32_t Cursor;
        int32_t Want;
        const char* Why;
    };
    // The third row selects slide 1 just as the second does, yet expects the end: in the timeline
    // the cursor decides, not the selection.
    const TCase cases[] = {
        {{0, 2}, false, 0, 3, "two selected: after the last slide"},
        {{1}, false, 0, 1, "one selected: before it"},
        {{1}, true, 1000000, 3, "timeline, cursor after the last start: at the end"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        // Cuts the list back to three slides from the end, whichever they are. After the second
        // row the list is A, Blank slide, B, C, and what stays is A, Blank slide, B. That is
        // enough, since the checks look at the position of the new slide and not at its
        // neighbours.
        while (Slides()->GetCount() > 3) {
            Select({Slides()->GetCount() - 1});
            Slides()->DeleteSelected(false, true);
        }
        Slides()->SetAllSelected(false);
        for (int32_t i : c.Selected)
            Slides()->GetItem(i)->SetSelected(true);
        Slides()->SetCurrentIndex(c.Selected.back(), false);
        Frame->State.ViewMode = c.Timeline ? 1 : 0;
        Slides()->SetCurrentTime(c.Cursor, false);
        const std::vector<std::string> before = Names();
        Frame->InsertBlankSlide(true);
        ASSERT_EQ(Slides()->GetCount(), 4);
        EXPECT_EQ(Slides()->GetItem(c.Want)->GetSlideID(), u"Blank slide");
        EXPECT_EQ(Slides()->GetCurrentIndex(), c.Want);
        EXPECT_EQ(Slides()->GetSelectedCount(), 1);
    }
    Frame->State.ViewMode = 0;
}

TEST_F(GuiSlideCommands, RotationWalksTheFourOrientationsBothWays)
{
    const UnicodeString plain = Picture("plain.jpg");
    const UnicodeString exif = Picture("exif.jpg", "green", 6);
    Frame->AddFilesAsSlides(-1, 0, {plain, exif});
    int32_t angle = 0;
    // The turns of this picture are counted from 6. Without the tag it would start at 1 and the
    // third row of the table would mean something else.
    ASSERT_EQ(GetImageOrientation(exif, angle), 6) << "the EXIF tag was written";
    const int32_t states = States();
    struct TCase {
        int32_t Slide, Direction;
        std::vector<int32_t> Codes;  // after each of four turns
    };
    // A turn to the right walks the EXIF codes 1, 6, 3, 8 and back to 1; a turn to the left walks
    // them the other way. The tagged picture enters the same circle at 6. Four turns lead back to
    // the start, so the second row can begin with the plain picture at 1 again.
    const TCase cases[] = {
        {0, 1, {6, 3, 8, 1}},
        {0, -1, {8, 3, 6, 1}},
        {1, 1, {3, 8, 1, 6}},
    };
    for (const TCase& c : cases) {
        Select({c.Slide});
        const UnicodeString file = Slides()->GetItem(c.Slide)->GetMainFileName();
        for (int32_t code : c.Codes) {
            // Action 3012 turns one way and 3013 the other.
            RunSlideAction(c.Direction > 0 ? 3012 : 3013);
            EXPECT_EQ(GetImageOrientation(file, angle), code);
        }
    }
    // Three rows of four turns each make the twelve states.
    EXPECT_EQ(States(), states + 12) << "each turn is an edit of its own";
    // Undo takes the turns back one by one, the EXIF picture's to its own tag.
    const UnicodeString exifFile = Slides()->GetItem(1)->GetMainFileName();
    // The row of the tagged picture ran last, so its turns are undone first. They went from 6 to
    // 3, 8, 1 and 6, so going back shows 1, 8, 3 and finally the 6 of the file itself.
    for (int32_t code : {1, 8, 3, 6}) {
        Frame->Undo();
        EXPECT_EQ(GetImageOrientation(exifFile, angle), code);
    }
    // The redo ends at 6, the code this picture had at the start, and the turns from the file list
    // below therefore show the same sequence once more.
    for (int32_t code : {3, 8, 1, 6}) {
        Frame->Redo();
        EXPECT_EQ(GetImageOrientation(exifFile, angle), code) << "redo turns it again";
    }

    // The same turns from the file list, on the EXIF picture.
    Frame->FileList->SetItems({{plain}, {exif}});
    Frame->FileList->Items[1].Selected = true;
    Frame->FileList->FocusedIndex = 1;
    for (int32_t code : {3, 8, 1, 6}) {
        Frame->RotateFiles(1);
        EXPECT_EQ(GetImageOrientation(exif, angle), code);
    }
    // The two rows for the plain picture brought it back to 1, so any other value here would come
    // from the file list's turns reaching a file that isn't selected.
    EXPECT_EQ(GetImageOrientation(plain, angle), 1) << "unselected files stay";
}

// The program's own folder (its sample's pictures) is everybody's: a turn or a rename there says
// so and writes nothing, not even for the pictures of the selection that lie elsewhere.
TEST_F(GuiSlideCommands, PicturesOfTheProgramsFolderAreNeverChanged)
{
    const std::string photos = "bin/All/Examples/Sample Project/Photos/";
    std::filesystem::create_directories(Env->U(photos));
    const UnicodeString own = UTF8ToUnicode(Env->U(photos + "Sunset.jpg"));
    std::filesystem::copy_file(UnicodeToUTF8(Picture("sunset.jpg")), UnicodeToUTF8(own));
    const UnicodeString mine = Picture("mine.jpg", "green");
    // One picture inside the program's folder and one outside stand in the same project, so a
    // selection of both shows whether one refused file stops the whole command.
    ASSERT_TRUE(Frame->AddFilesAsSlides(-1, 0, {own, mine}));
    const std::string info = Env->U(photos + "HarbelFolderInfo2.ini");
    int32_t angle = 0;
    struct TCase {
        const char* Why;
        std::function<void()> Run;
    };
    // Each row reaches the files by another way: the slides, the file list, and renaming. All must
    // end in the same refusal.
    const TCase cases[] = {
        {"the slide's picture turned", [&] {
             Select({0, 1});
             RunSlideAction(3012);
         }},
        {"the file turned in the file list", [&] {
             Frame->FileList->SetItems({{own}, {mine}});
             Frame->FileList->Items[0].Selected = true;
             Frame->FileList->Items[1].Selected = true;
             Frame->RotateFiles(-1);
         }},
        {"the file renamed", [&] {
             Frame->FileList->SetItems({{own}});
             Frame->FileList->Items[0].Selected = true;
             Frame->FileList->FocusedIndex = 0;
             // The refusal has to come before the name can be edited, so a rename that starts at
             // all fails the test.
             Frame->SlideHooks.StartRename = [](int32_t) { ADD_FAILURE() << "rename started"; };
             Frame->RenameFile();
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        Boxes.clear();
        c.Run();
        // Comparing the whole list demands exactly one box, even when two pictures are selected.
        EXPECT_EQ(Boxes, (std::vector<std::string>{"ProgramFolderIsReadOnly"})) << "it says so";
        EXPECT_FALSE(std::filesystem::exists(info)) << "nothing written beside the sample";
        EXPECT_EQ(GetImageOrientation(own, angle), 1);
        EXPECT_EQ(GetImageOrientation(mine, angle), 1) << "the command as a whole did nothing";
    }
    // The user's own picture alone turns as before.
    Boxes.clear();
    Select({1});
    RunSlideAction(3012);
    EXPECT_TRUE(Boxes.empty());
    // One turn to the right from 1 gives 6, which also shows that the refused commands left no
    // turn pending for this picture.
    EXPECT_EQ(GetImageOrientation(mine, angle), 6);
}

TEST_F(GuiSlideCommands, ShuffleKeepsTheSetAndDoesNothingInTheTimeline)
{
    Frame->AddFilesAsSlides(-1, 0,
                            {Picture("1.png"), Picture("2.png"), Picture("3.png"),
                             Picture("4.png"), Picture("5.png"), Picture("6.png")});
    // The names "1" to "6" are added in ascending order, so this list is sorted already and can be
    // compared with the sorted result of the shuffle further down.
    std::vector<std::string> sorted = Names();
    Select({2});
    const int32_t states = States();
    Frame->State.ViewMode = 1;
    RunSlideAction(3008);
    EXPECT_EQ(Names(), sorted) << "the timeline keeps the order";
    EXPECT_EQ(States(), states);
    Frame->State.ViewMode = 0;
    bool moved = false;
    // A shuffle can by chance return the order it started with; for six slides that is one order
    // out of 720. Up to eight tries keep such a chance from failing the test.
    for (int round = 0; round < 8 && !moved; ++round) {
        RunSlideAction(3008);
        moved = Names() != sorted;
    }
    EXPECT_TRUE(moved) << "one selected slide shuffles them all";
    std::vector<std::string> now = Names();
    std::sort(now.begin(), now.end());
    EXPECT_EQ(now, sorted);
    EXPECT_GT(States(), states);
    // Redo must bring back this very order. Shuffling again instead of restoring would give
    // another text.
    const std::string after = DocText(Project()->Document());
    Frame->Undo();
    Frame->Redo();
    EXPECT_EQ(DocText(Project()->Document()), after);
}

TEST_F(GuiSlideCommands, EachCommandIsOneUndoStateThatUndoAndRedoRestoreExactly)
{
    ThreeSlides();
    Frame->AddFilesAsSlides(-1, 3, {Picture("D.png", "yellow")});
    const UnicodeString e = Picture("E.png", "white");
    test::TFileDialogScope dialogs;
    // Answers the file dialog with E.png. Both the list and the single name are filled, so the
    // choice is found whichever of the two the command reads.
    dialogs = [&](TSaveDialog& d) {
        d.Files->Add(e);
        d.FileName = e;
        return true;
    };
    struct TCase {
        const char* Why;
        std::function<void()> Prepare;
        int32_t Action;
        std::vector<std::string> Want;
    };
    // Each row starts from A, B, C, D, because the last step of the loop undoes the command. For
    // the paste, A and D are copied and go in before the selected slide 1: A, then A and D, then
    // B, C, D.
    const TCase cases[] = {
        {"delete two", [&] { Select({1, 2}); }, 3005, {"A", "D"}},
        {"insert blank", [&] { Select({1}); }, 3003, {"A", "Blank slide", "B", "C", "D"}},
        {"clear, confirmed", [&] { BoxAnswer = 0; }, 3007, {}},
        {"copy then paste",
         [&] {
             // Copying is part of the preparation, ahead of the point where the text and the undo
             // position are taken, so the check for one new state measures the paste alone.
             Select({0, 3});
             RunSlideAction(3001);
             Frame->ClipboardChanged();
             Select({1});
         },
         3002, {"A", "A", "D", "B", "C", "D"}},
        {"replace by the open dialog", [&] { Select({2}); }, 3019, {"A", "B", "E", "D"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        c.Prepare();
        // Taken after Prepare, so that whatever the selection or the copy did isn't counted as a
        // change made by the command.
        const std::string before = DocText(Project()->Document());
        const std::vector<std::string> names = Names();
        const int32_t state = States();
        RunSlideAction(c.Action);
        EXPECT_EQ(Names(), c.Want);
        EXPECT_EQ(States(), state + 1);
        const std::string after = DocText(Project()->Document());
        ASSERT_TRUE(Frame->State.CanUndo);
        // Undo and redo run through their actions, 12002 and 12003, as the user would start them;
        // the closing Undo is called directly.
        Frame->RootActions->FindById(12002)->Execute();
        EXPECT_EQ(Names(), names);
        EXPECT_EQ(DocText(Project()->Document()), before) << "undo restores the document";
        Frame->RootActions->FindById(12003)->Execute();
        EXPECT_EQ(Names(), c.Want);
        EXPECT_EQ(DocText(Project()->Document()), after) << "redo restores it again";
        // The redo left the command applied. This takes it back for the next row.
        Frame->Undo();
    }
    dialogs.Reset();
}

TEST_F(GuiSlideCommands, ClearAsksFirstAndCancelKeepsEverything)
{
    ThreeSlides();
    // Makes the question come back as cancelled; the answer 0 would clear the list.
    BoxAnswer = 1;
    const int32_t state = States();
    RunSlideAction(3007);
    EXPECT_EQ(Boxes.back(), "ClearImageList");
    EXPECT_EQ(Slides()->GetCount(), 3);
    EXPECT_EQ(States(), state);
}

TEST_F(GuiSlideCommands, CommandsWithoutASelectionOrSlidesDoNothing)
{
    // The empty project comes first, because the second round adds the slides to the same project.
    for (bool withSlides : {false, true}) {
        SCOPED_TRACE(withSlides ? "slides, none selected" : "no slides");
        if (withSlides) {
            ThreeSlides();
            // Slides that were just added are selected, so the selection has to be cleared to get
            // slides with none chosen.
            Slides()->SetAllSelected(false);
            Frame->UpdateSlideState();
        }
        const std::string before = DocText(Project()->Document());
        const int32_t state = States();
        // Only notes written from here on are looked at, since the list also holds those from
        // opening the window and from the first round.
        const size_t notes = Notes.size();
        for (int32_t id : {3001, 3005, 3009, 3012, 3013, 3017, 3019, 3020, 3023}) {
            SCOPED_TRACE(id);
            Frame->State.SlidePanelFocused = true;
            Frame->RootActions->FindById(id)->Execute();
            // Straight calls skip the update rules: the commands check for themselves.
            Frame->RunCommand(id < 10000 ? 2 : 4, id, nullptr);
        }
        // The same commands called as plain methods. With nothing selected each must return
        // without touching the document, and ShowSlideOptions must report false.
        Frame->RotateSlidePictures(1);
        Frame->ShowSlideFileInfo();
        Frame->ReplaceSlideFile();
        EXPECT_FALSE(Frame->ShowSlideOptions(true));
        Frame->EditSlideComment();
        Frame->SetSlideComment(u"text");
        EXPECT_EQ(DocText(Project()->Document()), before);
        EXPECT_EQ(States(), state);
        for (size_t i = notes; i < Notes.size(); ++i)
            EXPECT_EQ(Notes[i].rfind("NotAvailable", 0), std::string::npos) << Notes[i];
    }
}

TEST_F(GuiSlideCommands, HostileClipboardTextsAreRefusedWhole)
{
    ThreeSlides();
    const std::string before = DocText(Project()->Document());
    // All three carry the right first line, so they are recognised as slides and have to be
    // refused by their content: no slide at all, a negative slide time, and a very high slide
    // number together with a store path that leads out of its folder.
    const char16_t* texts[] = {
        u";Kovalite-Slides-Clipboard-V9\n",
        u";Kovalite-Slides-Clipboard-V9\n[Slide0]\nCopiedSlideTime=-5\n",
        u";Kovalite-Slides-Clipboard-V9\n[Slide20001]\n[Main]\nPathToProjectStore=../../etc\n",
    };
    for (const char16_t* t : texts) {
        Clipbrd()->SetText(t);
        Frame->ClipboardChanged();
        Select({0});
        RunSlideAction(3002);
        EXPECT_EQ(Slides()->GetCount(), 3);
    }
    // The slide count alone wouldn't show a partial paste. The unchanged text proves that nothing
    // from the other sections, such as the store path, got into the project either.
    EXPECT_EQ(DocText(Project()->Document()), before);
}

// ---- the file list ----

TEST_F(GuiSlideCommands, TheStatusBarShowsTheFocusedFileOrFolder)
{
    // The window's own first listing lands first: it would replace the test's items later.
    for (int i = 0; i < 300 && Frame->FileModel->GetCount() == 0; ++i) {
        SDL_WaitEventTimeout(nullptr, 10);
        Pump();
    }
    const UnicodeString pic = Picture("Sized.png");
    std::filesystem::create_directories(Env->U("media/Sub"));
    TFrameFileListView* list = Frame->FileList.Get();
    // The second value of an item marks it as a folder.
    list->SetItems({{pic}, {Media + u"Sub/", true}});
    Frame->OnFileSelectionChanged();
    EXPECT_EQ(Frame->StatusTexts["mediafilename"], u"") << "nothing selected: cleared";
    list->Items[0].Selected = true;
    list->FocusedIndex = 0;
    Frame->OnFileSelectionChanged();
    // Read before any event is pumped, so a size measured by the worker can't have arrived yet. A
    // size left over from an earlier file would show up here as well.
    EXPECT_EQ(Frame->StatusTexts["mediasize"], u"") << "measured on the worker, not at once";
    EXPECT_EQ(MediaSizeShown(), u"64 x 48");
    EXPECT_EQ(Frame->StatusTexts["mediafilename"], pic);
    EXPECT_FALSE(Frame->StatusTexts["mediafilesize"].empty());
    // The picture stays selected too. The texts must follow the focused item, which is now the
    // folder.
    list->Items[1].Selected = true;
    list->FocusedIndex = 1;
    Frame->OnFileSelectionChanged();
    EXPECT_EQ(Frame->StatusTexts["mediafilesize"], u"Folder");
    EXPECT_EQ(Frame->StatusTexts["mediasize"], u"");
    // A sound file has no picture size (its preview icon is no picture of its own).
    const UnicodeString song = Mp3("Song.mp3");
    list->SetItems({{song}});
    list->Items[0].Selected = true;
    list->FocusedIndex = 0;
    Frame->OnFileSelectionChanged();
    EXPECT_EQ(Frame->StatusTexts["mediafilename"], song);
    // Nothing is meant to arrive, so this waits out the short limit of about 300 ms before it
    // accepts the empty text.
    EXPECT_EQ(MediaSizeShown(false), u"") << "an MP3";
}

// After New Project the file line names no file of the project before; with a file selected
// in the file list, that file.
TEST_F(GuiSlideCommands, ANewProjectsStatusBarNamesNoPictureOfTheOneBefore)
{
    const UnicodeString pic = Picture("Before.png");
    ASSERT_TRUE(Frame->AddFilesAsSlides(-1, 0, {pic}));
    Select({0});
    Frame->WriteSlideInfo();
    ASSERT_EQ(Frame->StatusTexts["mediafilename"], pic);
    ASSERT_EQ(Frame->StatusTexts["mediasize"], u"64 x 48");
    TFrameFileListView* list = Frame->FileList.Get();
    const UnicodeString other = Picture("Other.png", "blue");
    // The first round has no file selected and expects empty texts; the second has one selected
    // and expects that file, never the old project's picture.
    for (const bool fileSelected : {false, true}) {
        SCOPED_TRACE(fileSelected ? "a file selected in the list" : "nothing selected");
        list->SetItems({{other}});
        list->Items[0].Selected = fileSelected;
        list->FocusedIndex = fileSelected ? 0 : -1;
        Select({0});
        Frame->WriteSlideInfo();
        // The slide added before makes the project count as modified. It is cleared so that
        // starting a new project raises no question about saving.
        GetKovProgram()->ProjectModified = false;
        Frame->NewProject();
        ASSERT_EQ(Slides()->GetCount(), 0);
        Frame->WriteSlideInfo();
        EXPECT_EQ(Frame->StatusTexts["mediafilename"], fileSelected ? other : UnicodeString());
        EXPECT_EQ(MediaSizeShown(fileSelected), fileSelected ? u"64 x 48" : u"");
        EXPECT_EQ(Frame->StatusTexts["slideduration"], u"") << "no slide, no duration";
        EXPECT_EQ(Frame->StatusTexts["fullslideduration"], u"");
        if (!fileSelected) {
            EXPECT_EQ(Frame->StatusTexts["mediafilesize"], u"");
        }
        // Puts a slide back into the new, empty project, because the next round again begins by
        // selecting slide 0.
        ASSERT_TRUE(Frame->AddFilesAsSlides(-1, 0, {pic}));
    }
}

// The file list's sort commands order it by the key (folders first), Reverse turns the order,
// and Select all selects every file (the ".." item stays out).
TEST_F(GuiSlideCommands, TheFileListSortsAndSelectsAllFromItsCommands)
{
    ASSERT_NE(Frame->FileModel, nullptr);
    std::filesystem::create_directories(Env->U("sorted/Sub"));
    // The three sizes and extensions are chosen so that each sort key gives its own order: by name
    // a, b, c; by size b (300), a (200), c (100); by extension bmp, jpg, png, which is c, a, b. A
    // command that used the wrong key would be noticed.
    Env->Write("sorted/b.png", std::string(300, 'x'));
    Env->Write("sorted/a.jpg", std::string(200, 'x'));
    Env->Write("sorted/c.bmp", std::string(100, 'x'));
    // The window's own first listing lands before the test's folder is asked for.
    for (int i = 0; i < 300 && Frame->FileModel->GetCount() == 0; ++i) {
        SDL_WaitEventTimeout(nullptr, 10);
        Pump();
    }
    Frame->FileModel->SetFolder(UTF8ToUnicode(Env->U("sorted/")));
    // Four entries are expected, the folder Sub and three files. The listing arrives through the
    // window's queue, so the test pumps until they are there, for about 10 s at most.
    for (int i = 0; i < 1000 && Frame->FileModel->GetCount() < 4; ++i) {
        SDL_WaitEventTimeout(nullptr, 10);
        Pump();
    }
    // The names in the model's present order, each followed by a space, without the ".." item. The
    // expected texts in the table therefore end in a space too.
    auto order = [&] {
        std::string names;
        for (int32_t i = 0; i < Frame->FileModel->GetCount(); ++i)
            if (!Frame->FileModel->GetItem(i)->IsUpItem())
                names += UnicodeToUTF8(Frame->FileModel->GetItem(i)->Name) + " ";
        return names;
    };
    // Whether a ".." item leads the list is left open, and it is taken off the count when it is
    // there.
    ASSERT_EQ(Frame->FileModel->GetCount() - (Frame->FileModel->GetItem(0)->IsUpItem() ? 1 : 0), 4)
        << order();
    struct TStep {
        int32_t Id;
        const char* Order;
    };
    // Size puts the largest first; folders stay first in the reversed order too.
    for (const TStep& s : {TStep{2507, "Sub b.png a.jpg c.bmp "}, TStep{2504, "Sub c.bmp a.jpg b.png "},
                           TStep{2503, "Sub a.jpg b.png c.bmp "}, TStep{2508, "Sub c.bmp b.png a.jpg "},
                           TStep{2508, "Sub a.jpg b.png c.bmp "}}) {
        SCOPED_TRACE(s.Id);
        Frame->RunCommand(1, s.Id, nullptr);
        EXPECT_EQ(order(), s.Order);
    }
    // After the two reversals the state must be back at key 0, set by command 2503, and not
    // reversed.
    EXPECT_EQ(Frame->State.FileSortKey, 0);
    EXPECT_FALSE(Frame->State.FileSortReversed);
    Frame->RunCommand(1, 2511, nullptr);
    // The four are Sub and the three files, so folders are selected along with the files.
    EXPECT_EQ(Frame->FileModel->GetSelectedCount(), 4);
    EXPECT_EQ(Frame->FileList->SelectedCount(), 4) << "the window's list follows";
}

TEST_F(GuiSlideCommands, FileItemsAddAsSlidesAndGetTheirMarks)
{
    const UnicodeString a = Picture("FA.png"), b = Picture("FB.png"), c = Picture("FC.png");
    std::filesystem::create_directories(Env->U("media/Dir"));
    TFrameFileListView* list = Frame->FileList.Get();
    list->SetItems({{a}, {Media + u"Dir/", true}, {b}, {c}});
    // A folder and a file are selected together. Activating must add the file and pass over the
    // folder, even though both belong to the selection.
    list->Items[1].Selected = list->Items[2].Selected = true;
    list->FocusedIndex = 2;
    Frame->OnFileActivate();
    EXPECT_EQ(Names(), (std::vector<std::string>{"FB"})) << "the selected file, not the folder";
    EXPECT_TRUE(Frame->FileViewManager()->IsUsed(b));
    EXPECT_FALSE(Frame->FileViewManager()->IsUsed(a));
    // Adds every file in the list whatever is selected, again without the folder. FB gets a second
    // slide, which the check of the marks below depends on.
    Frame->AddAllFiles();
    EXPECT_EQ(Names(), (std::vector<std::string>{"FB", "FA", "FB", "FC"}));
    for (const UnicodeString& f : {a, b, c})
        EXPECT_TRUE(Frame->FileViewManager()->IsUsed(f));
    std::vector<UnicodeString> folders;
    Frame->CollectSelectedFolders(folders);
    EXPECT_EQ(folders.size(), 1u);
    Select({0});
    // Deletes the first slide, one of the two that show FB. The mark must stay while another slide
    // still uses the file.
    RunSlideAction(3005);
    EXPECT_TRUE(Frame->FileViewManager()->IsUsed(b)) << "slide 3 still shows it";
    // The first undo brings the deleted slide back and the second takes away the slides of
    // AddAllFiles. One slide with FB remains, so FA is no longer in use.
    Frame->Undo();
    Frame->Undo();
    EXPECT_FALSE(Frame->FileViewManager()->IsUsed(a)) << "the marks follow undo";
}

// A project may name its pictures relative to its folder ("Photos/Sunset.jpg", as the sample
// does): the file information and the outside editor take the file below the project's folder,
// wherever the program runs from.
TEST_F(GuiSlideCommands, ASlideFileStoredRelativeToTheProjectIsFoundBelowItsFolder)
{
    const std::filesystem::path folder = Env->U("show");
    std::filesystem::create_directories(folder / "Photos");
    std::filesystem::copy_file(UnicodeToUTF8(Picture("Sunset.jpg")), folder / "Photos/Sunset.jpg");
    const std::string project = (folder / "Show.kov").string();
    // A small hand-written project: the picture is named relative to the folder, and
    // ProjectFilePath states where the project itself lies.
    std::ofstream(project) << "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
                              "minorversion=34\ntype=save\nProjectFilePath="
                           << project
                           << "\n[Slide1]\nbstyle=1\nobject Container:Root\n  object Photo:Image\n"
                              "    ImageIndex=1\n    ImageName=Photos/Sunset.jpg\n  end\nend\n"
                              "[times]\nopt_slidescount=1\nopt_synchpos1=3000\n";
    std::vector<UnicodeString> missing;
    // Collects the files reported as missing instead of opening a dialog. The list must stay
    // empty, which shows that the check for missing files looks below the project's folder too.
    Frame->Dialogs.MissingFiles = [&](const std::vector<UnicodeString>& m, bool) {
        missing = m;
        return TRef<TIniFile>();
    };
    ASSERT_TRUE(Frame->OpenProject(UTF8ToUnicode(project), nullptr, false));
    EXPECT_TRUE(missing.empty()) << "the picture is there, below the project's folder";
    ASSERT_EQ(Slides()->GetCount(), 1);
    Select({0});
    ASSERT_EQ(Slides()->GetItem(0)->GetMainFileName(), u"Photos/Sunset.jpg") << "kept as stored";
    std::vector<std::pair<UnicodeString, int32_t>> info;
    Frame->SlideHooks.FileInfo = [&](const UnicodeString& f, int32_t k) { info.push_back({f, k}); };
    RunSlideAction(3023);
    ASSERT_EQ(info.size(), 1u);
    // The slide keeps "Photos/Sunset.jpg" as stored, while the information command receives the
    // full path. The path is completed when the file is used, and the document isn't rewritten for
    // it.
    EXPECT_EQ(info[0].first, UTF8ToUnicode((folder / "Photos/Sunset.jpg").string()));
    EXPECT_EQ(info[0].second, 0);
    EXPECT_EQ(Frame->CurrentSlideFile(), info[0].first) << "the outside editor's file too";
}

TEST_F(GuiSlideCommands, RenameInfoAndShowInFolderNeedOneFocusedItem)
{
    const UnicodeString a = Picture("RA.png"), b = Dashed();
    TFrameFileListView* list = Frame->FileList.Get();
    list->SetItems({{a}, {b}});
    std::vector<int32_t> renamed;
    std::vector<UnicodeString> shown, info;
    Frame->SlideHooks.StartRename = [&](int32_t i) { renamed.push_back(i); };
    Frame->SlideHooks.ShowInFolder = [&](const UnicodeString& f) { shown.push_back(f); };
    Frame->SlideHooks.FileInfo = [&](const UnicodeString& f, int32_t) { info.push_back(f); };
    list->Items[0].Selected = list->Items[1].Selected = true;
    list->FocusedIndex = 1;
    // Two items are selected and one of them has the focus. All three commands must refuse this,
    // so neither the focus alone nor the selection alone is enough.
    Frame->RenameFile();
    Frame->ShowFileInShell();
    Frame->ShowFileInfo();
    EXPECT_TRUE(renamed.empty() && shown.empty() && info.empty()) << "two selected: nothing";
    // Leaves item 1, which is both focused and now the only one selected, so each command runs
    // exactly once and on that item.
    list->Items[0].Selected = false;
    Frame->RenameFile();
    Frame->ShowFileInShell();
    Frame->ShowFileInfo();
    EXPECT_EQ(renamed, std::vector<int32_t>{1});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], b) << "an odd name goes through as it is";
    EXPECT_EQ(info.size(), 1u);
}

// A name the file system refuses keeps the file and the edit, and the window says why.
TEST_F(GuiSlideCommands, ARefusedRenameInTheFileBrowserIsToldInABox)
{
    ASSERT_NE(Frame->FilePanel, nullptr);
    std::filesystem::create_directories(Env->U("renamed"));
    Env->Write("renamed/a.png", "a");
    Env->Write("renamed/b.png", "b");
    for (int i = 0; i < 300 && Frame->FileModel->GetCount() == 0; ++i) {
        SDL_WaitEventTimeout(nullptr, 10);
        Pump();
    }
    Frame->FileModel->SetFolder(UTF8ToUnicode(Env->U("renamed/")));
    int32_t a = -1;
    for (int i = 0; i < 1000 && a < 0; ++i) {
        SDL_WaitEventTimeout(nullptr, 10);
        Pump();
        // The row is found by its name, since a ".." item or the sort order can move it. The loop
        // also covers the wait for the listing of the new folder.
        for (int32_t j = 0; j < Frame->FileModel->GetCount(); ++j)
            if (Frame->FileModel->GetItem(j)->Name == u"a.png")
                a = j;
    }
    ASSERT_GE(a, 0);
    ASSERT_TRUE(Frame->FilePanel->StartRename(a));
    // Just "b", without an extension. It collides with b.png, which shows that the edit holds the
    // name alone and that the file's own extension is added before the check.
    Frame->FilePanel->GetRenameEdit()->SetText(u"b");
    Boxes.clear();
    EXPECT_FALSE(Frame->FilePanel->CommitRename()) << "never over another file";
    EXPECT_EQ(Boxes, std::vector<std::string>{"RenameRefused"});
    EXPECT_NE(Frame->FilePanel->GetRenameEdit(), nullptr) << "the edit stays for another try";
    EXPECT_TRUE(std::filesystem::exists(Env->U("renamed/a.png")));
}

TEST_F(GuiSlideCommands, TheFolderTreeMenuOffersItsTwoRootEntries)
{
    std::filesystem::create_directories(Env->U("media/Root"));
    const UnicodeString root = Media + u"Root/";
    Frame->SlideHooks.ChooseFolder = [&](UnicodeString& f) {
        f = root;
        return true;
    };
    // The first round adds a root and the second removes it, so the order matters: the menu for a
    // folder that is no root offers adding alone, and the one for a root allows deleting too.
    for (bool isRoot : {false, true}) {
        TMenuDesc* menu = Frame->BuildFolderTreeMenu(root, isRoot);
        ASSERT_EQ(menu->Count(), 2);
        EXPECT_EQ(menu->Items[0].Caption, u"Add Folder Root?");
        EXPECT_EQ(menu->Items[0].Disabled, 0);
        EXPECT_EQ(menu->Items[1].Caption, u"Delete Folder Root?");
        EXPECT_EQ(menu->Items[1].Disabled != 0, !isRoot);
        menu->Click(isRoot ? 1 : 0);
        // The menu belongs to the caller, who has to free it after use.
        Free(menu);
        EXPECT_EQ(Frame->LinkedRoots.size(), isRoot ? 0u : 1u);
    }
    // Both calls get the same folder from the ChooseFolder hook, so the second one meets a root
    // that is there already.
    Frame->AddFolderRoot();
    Frame->AddFolderRoot();
    EXPECT_EQ(Frame->TreeRoots.size(), 1u) << "a root that exists is not added again";
}

TEST_F(GuiSlideCommands, TheFileMenuDropsTheShellEntryAndItsSeparator)
{
    Frame->FileList->SetItems({{Picture("M.png")}});
    Frame->FileList->FocusedIndex = 0;
    Frame->FileList->Items[0].Selected = true;
    Frame->ShowFileContextMenu(10, 10);
    ASSERT_FALSE(Frame->LastMenu.empty());
    // Separators are entries with the text "-". When an entry is left out, its separator must go
    // as well, or the menu would begin with a line or show two in a row.
    EXPECT_NE(Frame->LastMenu.front().first, u"-");
    for (size_t i = 1; i < Frame->LastMenu.size(); ++i)
        EXPECT_FALSE(Frame->LastMenu[i].first == u"-" && Frame->LastMenu[i - 1].first == u"-");
}

TEST_F(GuiSlideCommands, SplitterAndTableSwitchFollowTheirThresholds)
{
    struct TCase {
        int32_t Width;
        bool Shown, Stored;
    };
    // The tree is shown from a width of 40 on, but the setting is stored as on only above 40. At
    // exactly 40 the tree is therefore visible while the stored value is still off.
    for (const TCase& c : {TCase{39, false, false}, TCase{40, true, false}, TCase{41, true, true}}) {
        SCOPED_TRACE(c.Width);
        Frame->OnTreeSplitterMoved(c.Width, true);
        EXPECT_EQ(Frame->State.FileTreeShown, c.Shown);
        EXPECT_EQ(Frame->ShowTree, c.Stored);
    }
    Frame->ToggleFileListTable();
    EXPECT_EQ(Frame->FileListStyle, 2);
    Frame->ToggleFileListTable();
    EXPECT_EQ(Frame->FileListStyle, 1);
    EXPECT_FALSE(Frame->State.FileListTable);
}

TEST_F(GuiSlideCommands, ATextCommentGoesToEverySelectedSlideInOneUndoState)
{
    ThreeSlides();
    Select({0, 2});
    const int32_t state = States();
    // The line break splits the text into two comment lines, as the comparison below expects.
    // Slide 1 isn't selected and must keep no comment at all.
    Frame->SetSlideComment(u"Hello\nWorld");
    EXPECT_EQ(States(), state + 1);
    for (int32_t i = 0; i < 3; ++i) {
        std::vector<UnicodeString> lines;
        GetCommentLines(i, lines, Project());
        const std::vector<UnicodeString> want =
            i == 1 ? std::vector<UnicodeString>{} : std::vector<UnicodeString>{u"Hello", u"World"};
        EXPECT_EQ(lines, want) << i;
    }
    bool asked = false;
    // Stands in for the comment dialog: it changes the first slide's comment itself and returns
    // true, as if confirmed. The command around it turns that change into one undo state.
    Frame->SlideHooks.TextComment = [&] {
        asked = true;
        SetCommentByIndex(0, {u"Edited"}, Project());
        return true;
    };
    Frame->EditSlideComment();
    EXPECT_TRUE(asked);
    EXPECT_EQ(States(), state + 2);
    // Undoes the edit alone. The comment set before it has a state of its own and must show again.
    Frame->Undo();
    std::vector<UnicodeString> lines;
    GetCommentLines(0, lines, Project());
    EXPECT_EQ(lines, (std::vector<UnicodeString>{u"Hello", u"World"}));
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

TEST_F(GuiSlideCommands, CancellingSlideOptionsUndoesWhatTheDialogChanged)
{
    ThreeSlides();
    Select({1});
    const std::string before = DocText(Project()->Document());
    const int32_t state = States();
    std::vector<int32_t> tabs;
    // Stands in for the options dialog: it changes the slide, reports the change to the undo
    // object as a real edit would, and then returns false for cancelled. The command has to take
    // the change back itself.
    Frame->SlideHooks.SlideOptions = [&](bool forSelection) {
        EXPECT_TRUE(forSelection);
        tabs.push_back(Frame->SlideOptionsTab);
        Slides()->GetItem(1)->SetSlideID(u"Changed in the dialog");
        Project()->Undo->MarkSlideChanged(1);
        return false;
    };
    RunSlideAction(3009);
    Frame->EditSlideEffect();
    // The first call comes from action 3009 and sees tab 1. EditSlideEffect switches to tab 2 for
    // its own call and puts the setting back afterwards, which the next check confirms.
    EXPECT_EQ(tabs, (std::vector<int32_t>{1, 2})) << "the effect button opens the effect tab";
    EXPECT_EQ(Frame->SlideOptionsTab, 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(DocText(Project()->Document()), before);
    // Neither call may leave a state behind. If the cancelled change had been taken back by one
    // undo too many, the three slides would be gone as well.
    EXPECT_EQ(States(), state);
    EXPECT_TRUE(Project()->Undo->CanUndo()) << "the adding of the slides can still be undone";
    EXPECT_TRUE(Frame->State.CanUndo);
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

TEST_F(GuiSlideCommands, APastedSlidesSoundAndClipsGoBackWithOneUndo)
{
    ThreeSlides();
    Select({1});
    const std::string before = DocText(Project()->Document());
    // A slide as another program window might have copied it: 1500 ms long, with a linked music
    // item and, in a section of its own, a video clip. Pasting it touches the slide list, the
    // soundtrack and the tracks at once.
    Clipbrd()->SetText(u";Kovalite-Slides-Clipboard-V9\r\n"
                       u"[Slide1]\r\nCopiedSlideTime=1500\r\n"
                       u"object Linked:Music\r\n  object Track1:TMusicTrack\r\n"
                       u"    object Item1:TMusicItem\r\n      FileName=/x.wav\r\n"
                       u"      GUID={1}\r\n    end\r\n  end\r\nend\r\n"
                       u"[Tracks]\r\nobject C:VideoClip\r\n  ClipGUID={C}\r\nend\r\n");
    Frame->ClipboardChanged();
    RunSlideAction(3002);
    ASSERT_EQ(Slides()->GetCount(), 4);
    const std::string after = DocText(Project()->Document());
    EXPECT_NE(after.find("x.wav"), std::string::npos) << "the sound joined the soundtrack";
    // A single undo has to cover all three places. Comparing the whole saved text finds a leftover
    // in any of them.
    Frame->Undo();
    EXPECT_EQ(DocText(Project()->Document()), before) << "sound and clip went with the slide";
    Frame->Redo();
    EXPECT_EQ(DocText(Project()->Document()), after);
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

// A file name may hold line breaks, brackets, quotes and a leading dash: such a name would
// write lines of its own into the project file, so the file is refused with a message; quotes,
// brackets and a leading dash are taken as they are.
TEST_F(GuiSlideCommands, FileNamesWithLineBreaksAreRefusedOthersTakenAsTheyAre)
{
    std::filesystem::create_directories(Env->U("media"));
    const UnicodeString base = Picture("base.png");
    // Copies the picture through the file system, as such names couldn't be passed to the shell
    // command in Picture.
    auto copy = [&](const std::string& name) {
        std::filesystem::copy_file(UnicodeToUTF8(base), Env->U("media/" + name));
        return UTF8ToUnicode(Env->U("media/" + name));
    };
    // Written out as it is, this name would start a [Main] section of its own in the project file
    // and set the width to 1. The check after reading the file back looks for exactly that.
    const UnicodeString broken = copy("a\n[Main]\nopt_scr_width=1\n.png");
    const UnicodeString odd = copy("-x \"q\" [r] '$(s)'.png");
    ASSERT_TRUE(Frame->AddFilesAsSlides(-1, 0, {broken, odd}));
    // The refused file brings one box and doesn't stop the other from being added.
    EXPECT_EQ(Boxes, std::vector<std::string>{"FileNameNotStored"});
    ASSERT_EQ(Slides()->GetCount(), 1);
    EXPECT_EQ(Slides()->GetItem(0)->GetSlideID(), u"-x \"q\" [r] '$(s)'");
    Frame->SetSlideFile(0, broken);
    EXPECT_EQ(Slides()->GetItem(0)->GetMainFileName(), odd) << "nor does a replacement take it";
    auto stream = New<TMemoryStream>();
    ASSERT_TRUE(Project()->Document()->SaveToStream(stream.Get(), false));
    // Saving leaves the stream at its end, so it must be set back before the document can be read
    // from it.
    stream->SetPosition(0);
    auto reread = New<TIniFile>();
    ASSERT_TRUE(reread->LoadFromStream(stream.Get()));
    // The width of the new project is still 1920, so no line from a file name was taken for a
    // setting.
    EXPECT_EQ(reread->ReadString(u"Main", u"opt_scr_width", u""), u"1920");
    EXPECT_EQ(reread->ReadString(u"Slide1", u"SlideID", u""), u"-x \"q\" [r] '$(s)'");
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

// The project's defaults for new pictures reach each added slide's main object.
TEST_F(GuiSlideCommands, NewPicturesTakeTheProjectsObjectDefaults)
{
    struct TCase {
        const char16_t* Spec;
        const char16_t* Value;
        const char* Want;  // text the slide's section holds afterwards
        const char* Why;
    };
    const TCase cases[] = {
        {u"::opt_slidemode:0", u"1", "FitMode=Cover", "slide mode 1 covers the slide"},
        {u"::opt_scrpercent:100", u"80", "ScaleX=80", "a smaller picture"},
        {u"::opt_global_ShadowEnable:0", u"1", "ShadowEnable=1", "the global shadow"},
        {u"::Comment_DefText:", u"Hello", "Hello", "the default comment"},
        // Stored escaped, as the options' memo writes it: two lines, not one with a "\n" in it.
        {u"::Comment_DefText:", u"Hello\\nWorld", "Text=Hello\\nWorld",
         "a default comment of two lines"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        // A new project for every row, so that a default set by one row can't help the next one to
        // pass.
        Frame->NewProject();
        Project()->WriteString(c.Spec, c.Value);
        ASSERT_TRUE(Frame->AddFilesAsSlides(-1, 0, {Picture("D.png")}));
        const std::string text = DocText(Project()->Document());
        // The search begins at the slide's section. A value such as "Hello" is also stored as the
        // project's default, and finding it there would say nothing about the slide.
        const size_t slide = text.find("[Slide1]");
        ASSERT_NE(slide, std::string::npos);
        EXPECT_NE(text.find(c.Want, slide), std::string::npos);
        // Keeps the next round's new project from asking whether to save this one.
        GetKovProgram()->ProjectModified = false;
    }
}

}  // namespace
}  // namespace kov
