// The small dialogs on scripted form services (no window): the signed shift the direction
// buttons give, Cancel answering 0; a comment written to every selected slide while the memo
// shows only the current slide's; the outside editor's choice (default or own program, the
// browse accepting only programs); the display chooser's buttons, Escape and placement; the
// About box's version line, its layout without a logo and the credits swapped in.
#include "ControlLibTestUtil.h"
#include "EnglishTextsScope.h"
#include "KovAboutFrame.h"
#include "KovChooseDisplayFrame.h"
#include "KovChooseEditorFrame.h"
#include "KovProject.h"
#include "KovSynchActionsFrame.h"
#include "KovTextCommentMultiLine.h"
#include "KovTextMacrosMenu.h"
#include "qxMenuServices.h"
#include "ProjectTestSupport.h"
#include "TextCommentsUtils.h"
#include "qxFormServices.h"
#include "qxDrawFrameUtils.h"
#include "qxFrameOptionsList.h"
#include "ProgramTypes.h"
#include "qxFrameCaption.h"
#include "qxIni.h"
#include "qxFrameMemo.h"
#include "qxInputTypes.h"
#include "qxLocal.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"
#include "qyScreen.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <vector>

namespace kov {
namespace {

// Drives the dialogs from inside their own runs. A test stores a lambda in the static
// TScriptedServices::Script and calls the dialog's Show or Choose function; while that call runs,
// the lambda reaches the open frame through its class's Current, edits and clicks it, and copies
// what it sees into locals that are checked after the call returns. An ASSERT in a lambda leaves
// only the lambda, so flags such as closed are checked again outside. Scripts and hooks are static
// and capture locals by reference, so they are cleared before those locals go. Plain functions
// such as ChooseDisplayBounds and AboutVersionText are called directly.
TEST(GuiSynchActions, TheDirectionSignsTheShiftAndCancelAnswersNothing)
{
    test::TScriptedFormsScope forms;
    struct TCase {
        bool Backward, Ok;
        int32_t Want;
        const char* Why;
    };
    const TCase cases[] = {
        {true, true, -2000, "2 s backward"},
        {false, true, 2000, "2 s forward (the forward button is down at start)"},
        {true, false, 0, "Cancel"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        bool closed = false;
        test::TScriptedServices::Script = [&](test::TScriptedServices* s) {
            TKovSynchActions* d = TKovSynchActions::Current;
            ASSERT_NE(d, nullptr);
            // The first case leaves the dialog set to backward, so this also shows in the next
            // case that the direction is not carried over from one run to the next.
            EXPECT_FALSE(d->Backward());
            if (c.Backward)
                d->BackButton->Editor->Click();
            EXPECT_EQ(d->Backward(), c.Backward);
            // The forward button's text is its state, "1" for down and "0" for up. Pressing the
            // back button must release it, or both directions would be down at once.
            EXPECT_EQ(d->ForwardButton->GetText(), c.Backward ? u"0" : u"1") << "one is down";
            // The typed time is positive in all three cases; the sign comes from the direction
            // alone. With the back button down 2000 becomes -2000, and Cancel turns the same input
            // into 0.
            d->TimeEdit->SetText(u"2000");
            (c.Ok ? d->OkButton : d->CancelButton)->Click();
            // Read right after the click, while the services object is at hand. A button that set
            // the answer but left the form open would leave this false.
            closed = s->Closed;
        };
        EXPECT_EQ(ShowSynchActions(nullptr, 0), c.Want);
        EXPECT_TRUE(closed) << "the button ends the run";
    }
    test::TScriptedServices::Script = nullptr;
}

// The link above the memo opens the macros menu; a chosen macro takes the memo's selection.
TEST(GuiCommentEditor, TheFieldLinkOpensTheMacrosMenuAndInsertsTheChoice)
{
    test::TScriptedFormsScope forms;
    TRef<TKovProject> project = test::ProjectWithSlides({3000});
    SetCommentByIndex(0, {u"Photo "}, project.Get());
    std::vector<UnicodeString> lines;
    test::TScriptedServices::Script = [&](test::TScriptedServices*) {
        TKovCommentMultiLine* d = TKovCommentMultiLine::Current;
        ASSERT_NE(d, nullptr);
        ASSERT_NE(d->MacrosLink, nullptr);
        EXPECT_EQ(d->MacrosLink->GetText(), GetTranslationOrMark(u"TextEdit", u"Label3"));
        // The menu is created by the first click on the link, so the pointer has to be null here
        // and set after the click below.
        EXPECT_EQ(d->MacrosMenu.Get(), nullptr) << "made on first use";
        auto* memo = dynamic_cast<TFrameMemo*>(d->Memo->Editor);
        ASSERT_NE(memo, nullptr);
        // Replacing the whole text with the same words puts the insertion point after the trailing
        // blank. The macro then lands behind "Photo " and does not overwrite it.
        memo->SelectAll();
        memo->ReplaceSelection(u"Photo ");
        d->MacrosLink->Click();
        ASSERT_NE(d->MacrosMenu.Get(), nullptr);
        ASSERT_NE(d->MacrosMenu->Menu, nullptr);
        // Pins the item's position before it is clicked by index: if the menu were reordered, this
        // line would fail first and explain the wrong macro further down.
        EXPECT_EQ(d->MacrosMenu->Menu->Items[10].Command, "10") << "the slide number";
        d->MacrosMenu->Menu->Click(10);
        // The lines are taken from the open dialog, before Cancel. The insertion is therefore
        // checked in the memo itself, while the call can still answer false for a cancelled edit.
        lines = d->Lines();
        d->CancelButton->Click();
    };
    EXPECT_FALSE(ShowCommentEditor(nullptr, project.Get()));
    test::TScriptedServices::Script = nullptr;
    EXPECT_EQ(lines, (std::vector<UnicodeString>{u"Photo <%SlideIndex%>"}));
}

TEST(GuiCommentEditor, ACommentGoesToEverySelectedSlideAndShowsTheCurrentOnesFirst)
{
    test::TScriptedFormsScope forms;
    TRef<TKovProject> project = test::ProjectWithSlides({3000, 3000, 3000});
    SetCommentByIndex(0, {u"First slide"}, project.Get());
    SetCommentByIndex(1, {u"Second", u"slide"}, project.Get());
    // Slide 1 is current, slides 0 and 1 are selected and slide 2 is neither. The three roles
    // differ, so the test can tell "shown from the current slide" from "written to the selected
    // ones".
    project->Slides->SetCurrentIndex(1, true);
    project->Slides->GetItem(0)->SetSelected(true);
    project->Slides->GetItem(1)->SetSelected(true);
    bool shown = false, closed = false;
    test::TScriptedServices::Script = [&](test::TScriptedServices* s) {
        TKovCommentMultiLine* d = TKovCommentMultiLine::Current;
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Lines(), (std::vector<UnicodeString>{u"Second", u"slide"}))
            << "the current slide's comment only";
        // The memo's text is an escaped form. After the C++ literal is read it holds a backslash
        // and an n, which means a line break, and a doubled backslash, which means one. OK must
        // therefore store two lines, "New" and "comment C:\x".
        d->Memo->SetText(u"New\\ncomment C:\\\\x");
        shown = true;
        d->OkButton->Click();
        closed = s->Closed;
    };
    EXPECT_TRUE(ShowCommentEditor(nullptr, project.Get()));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(closed) << "OK ends the run";
    const std::vector<UnicodeString> want = {u"New", u"comment C:\\x"};
    for (int32_t i = 0; i < 2; ++i) {
        std::vector<UnicodeString> lines;
        GetCommentLines(i, lines, project.Get());
        EXPECT_EQ(lines, want) << i;
    }
    std::vector<UnicodeString> third;
    GetCommentLines(2, third, project.Get());
    EXPECT_TRUE(third.empty()) << "not selected";
    // Cancel changes nothing.
    test::TScriptedServices::Script = [&](test::TScriptedServices*) {
        TKovCommentMultiLine::Current->Memo->SetText(u"Dropped");
        TKovCommentMultiLine::Current->CancelButton->Click();
    };
    EXPECT_FALSE(ShowCommentEditor(nullptr, project.Get()));
    std::vector<UnicodeString> lines;
    // Slide 0 is still selected in the second run, so it would have received "Dropped" had Cancel
    // written anything. It must still hold the lines of the first run.
    GetCommentLines(0, lines, project.Get());
    EXPECT_EQ(lines, want);
    test::TScriptedServices::Script = nullptr;
}

// A null property, or one without an editor, counts as disabled, so callers can ask without
// checking the pointers first.
bool EditorEnabled(TOptionsProp* p)
{
    return p && p->Editor && p->Editor->IsEnabled();
}

// As a click on the radio does.
void Pick(TOptionsProp* radio)
{
    // The cast is unchecked, so the property passed in must be one whose editor is a radio button.
    static_cast<TFrameRadioButton*>(radio->Editor)->SetChecked(true);
}

TEST(GuiChooseEditor, TheOwnProgramNeedsItsPathAndOkAnswersTheChoice)
{
    test::TProgramEnv env;
    test::TScriptedFormsScope forms;
    struct TCase {
        const char16_t* Start;
        bool ChooseOwn, ChooseDefault, Ok;
        const char16_t* Want;  // the path after the run
        bool Confirmed;
        const char* Why;
    };
    // The path goes in and comes out through the same variable, and the return value only tells
    // whether OK was pressed. In the third row "/usr/bin/gimp" goes in, the default radio is
    // picked and OK empties the path; the fourth row makes the same pick, but Cancel answers false
    // and leaves the path as it was.
    const TCase cases[] = {
        {u"", false, false, true, u"", true, "empty: the default program, OK keeps it empty"},
        {u"/usr/bin/gimp", false, false, true, u"/usr/bin/gimp", true, "a set program stays"},
        {u"/usr/bin/gimp", false, true, true, u"", true, "the default chosen: the path goes"},
        {u"/usr/bin/gimp", false, true, false, u"/usr/bin/gimp", false, "Cancel keeps it"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        bool closed = false;
        test::TScriptedServices::Script = [&](test::TScriptedServices* s) {
            TChooseEditorFrame* d = TChooseEditorFrame::Current;
            ASSERT_NE(d, nullptr);
            // The starting radio follows from the path alone: an empty one opens on the default
            // program, any other on the own program.
            const bool own = c.Start[0] != 0;
            EXPECT_EQ(d->OwnProgram(), own);
            EXPECT_EQ(d->PathEdit->GetText(), c.Start);
            EXPECT_EQ(EditorEnabled(d->PathEdit), own) << "the edit follows the radio";
            EXPECT_EQ(EditorEnabled(d->BrowseButton), own);
            if (c.ChooseDefault) {
                Pick(d->DefaultRadio);
                EXPECT_FALSE(d->OwnProgram());
                EXPECT_FALSE(EditorEnabled(d->PathEdit));
            }
            (c.Ok ? d->OkButton : d->CancelButton)->Click();
            closed = s->Closed;
        };
        UnicodeString path = c.Start;
        EXPECT_EQ(ChooseEditor(nullptr, cekPicture, path, false), c.Confirmed);
        EXPECT_EQ(path, c.Want);
        EXPECT_TRUE(closed) << "the button ends the run";
    }
    test::TScriptedServices::Script = nullptr;
}

TEST(GuiChooseEditor, BrowseTakesOnlyAFileThatRunsAndTheCaptionFollowsTheKind)
{
    test::TProgramEnv env;
    test::TScriptedFormsScope forms;
    const std::filesystem::path folder = env.Folder().Path();
    const std::string script = (folder / "edit.sh").string();
    const std::string text = (folder / "notes.txt").string();
    // The temporary stream closes at the end of the statement, so both files are complete on disk
    // before the permissions are changed.
    std::ofstream(script) << "#!/bin/sh\n";
    std::ofstream(text) << "text\n";
    // Only the script gets the execute bit. That bit, not the extension or the content, is what
    // sets the two files apart in this test.
    std::filesystem::permissions(script, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    std::vector<UnicodeString> offered, refused;
    // Stands in for the file dialog. The start is recorded before the size is compared, so the
    // first call sees 1 and answers the text file, and later calls answer the script.
    TChooseEditorFrame::BrowseHook = [&](const UnicodeString& start) {
        offered.push_back(start);
        return offered.size() == 1 ? UTF8ToUnicode(text) : UTF8ToUnicode(script);
    };
    TChooseEditorFrame::RefusedHook = [&](const UnicodeString& f) { refused.push_back(f); };
    UnicodeString caption;
    bool hintShown = true;
    test::TScriptedServices::Script = [&](test::TScriptedServices* s) {
        TChooseEditorFrame* d = TChooseEditorFrame::Current;
        ASSERT_NE(d, nullptr);
        caption = s->Caption;
        // Visibility is read from the hint's parent, and a hint without a parent counts as hidden.
        // It has to be read during the run and kept in a local for the check afterwards.
        hintShown = d->Hint->Parent() && d->Hint->Parent()->GetVisible();
        // A click on the disabled button must not reach the hook. If it did, it would use up the
        // text file answer and shift the two real browses that follow.
        d->BrowseButton->Editor->Click();
        EXPECT_TRUE(offered.empty()) << "browse is off with the default program";
        Pick(d->OwnRadio);
        ASSERT_TRUE(d->OwnProgram());
        EXPECT_TRUE(EditorEnabled(d->PathEdit));
        // This browse answers notes.txt. The file is handed to the refused hook and the edit stays
        // empty, while the dialog stays open for a second try.
        d->BrowseButton->Editor->Click();
        EXPECT_EQ(d->PathEdit->GetText(), u"") << "a text file is no program";
        d->BrowseButton->Editor->Click();
        EXPECT_EQ(d->PathEdit->GetText(), UTF8ToUnicode(script));
        d->OkButton->Click();
    };
    UnicodeString path;
    EXPECT_TRUE(ChooseEditor(nullptr, cekVideo, path, false));
    EXPECT_EQ(path, UTF8ToUnicode(script));
    EXPECT_EQ(refused, std::vector<UnicodeString>{UTF8ToUnicode(text)});
    EXPECT_EQ(offered.size(), 2u);
    EXPECT_EQ(caption, GetTranslationOrMark(u"ChooseEditor", u"VideoCaption"));
    EXPECT_FALSE(hintShown) << "the first-use label only when asked";
    EXPECT_TRUE(IsRunnableProgram(UTF8ToUnicode(script)));
    EXPECT_FALSE(IsRunnableProgram(UTF8ToUnicode(text)));
    // A folder normally carries an execute bit as well, so testing the permission alone would
    // accept it as a program.
    EXPECT_FALSE(IsRunnableProgram(UTF8ToUnicode(folder.string()))) << "a folder";
    EXPECT_FALSE(IsRunnableProgram(u""));
    // Both hooks are static and refer to this test's vectors and strings, so a later dialog would
    // call into dead locals if they stayed set.
    TChooseEditorFrame::BrowseHook = nullptr;
    TChooseEditorFrame::RefusedHook = nullptr;
    test::TScriptedServices::Script = nullptr;
}

// Three displays side by side, the middle one with a task bar at its bottom.
std::vector<TDisplayInfo> GFakeDisplays;
// DisplayAPI holds plain function pointers, which cannot carry captured state. The fakes are
// therefore free functions that share the global list.
int32_t FakeDisplayCount() { return int32_t(GFakeDisplays.size()); }
bool FakeDisplayInfo(int32_t i, TDisplayInfo& info)
{
    // An index out of range answers false and leaves info untouched.
    if (i < 0 || i >= FakeDisplayCount())
        return false;
    info = GFakeDisplays[size_t(i)];
    return true;
}
bool FakeDisplayCursor(TPoint& p)
{
    p = {0, 0};
    return true;
}
bool FakeDisplaySaver(bool) { return true; }

// Replaces the display functions with the fakes for one test and puts the real ones back
// afterwards. The environment and the scripted forms are members, so they exist before SetUp and
// are destroyed only after TearDown has cleared the script.
class GuiChooseDisplay : public testing::Test {
protected:
    void SetUp() override
    {
        // Each entry is the display's full bounds followed by its work area. Only the middle
        // display differs between the two: its work area ends at 760 instead of 800, which leaves
        // 40 for the task bar.
        GFakeDisplays = {{{0, 0, 1000, 800}, {0, 0, 1000, 800}},
                         {{1000, 0, 2000, 800}, {1000, 0, 2000, 760}},
                         {{2000, 0, 3000, 800}, {2000, 0, 3000, 800}}};
        Saved = DisplayAPI;
        DisplayAPI = {&FakeDisplayCount, &FakeDisplayInfo, &FakeDisplayCursor, &FakeDisplaySaver};
    }
    void TearDown() override
    {
        // The fake monitors stay listed: enumerating again would start SDL's video here.
        DisplayAPI = Saved;
        test::TScriptedServices::Script = nullptr;
    }
    TDisplayAPI Saved{};
    test::TProgramEnv Env;
    test::TScriptedFormsScope Forms;
};

TEST_F(GuiChooseDisplay, OneButtonPerDisplayTheClickedOneAnswersAndEscapeAnswersNone)
{
    // Displays are numbered from 1 in the answer, while Buttons is indexed from 0: clicking
    // Buttons[2] must answer 3. Escape answers -1, which no display number can equal.
    struct TCase {
        int32_t Click;  // 0: Escape
        int32_t Want;
    };
    for (const TCase c : {TCase{3, 3}, TCase{1, 1}, TCase{0, -1}}) {
        SCOPED_TRACE(c.Click);
        std::vector<UnicodeString> captions;
        bool closed = false;
        test::TScriptedServices::Script = [&](test::TScriptedServices* s) {
            TKovChooseDisplay* d = TKovChooseDisplay::Current;
            ASSERT_NE(d, nullptr);
            // A button without a caption adds an empty string, so the list keeps one entry per
            // button and the comparison below shows which one is wrong.
            for (TFrameButton* b : d->Buttons)
                captions.push_back(b->GetCaption() ? b->GetCaption()->GetText() : UnicodeString());
            ASSERT_EQ(d->Buttons.size(), 3u);
            EXPECT_TRUE(d->Buttons[0]->IsDefault()) << "Enter takes the first";
            if (c.Click > 0) {
                d->Buttons[size_t(c.Click - 1)]->Click();
            } else {
                TKeyboardData key{};
                key.Kind = kdKeyDown;
                key.Key = vkEscape;
                // The key goes to the dialog itself and not to a button, so Escape has to work
                // whichever control has the focus.
                d->BubbleKey(key);
            }
            closed = s->Closed;
        };
        EXPECT_EQ(ChooseDisplay(nullptr, {10, 10}, 3), c.Want);
        EXPECT_TRUE(closed);
        const UnicodeString word = GetTranslationOrMark(u"ChooseDisplay", u"Button");
        EXPECT_EQ(captions, (std::vector<UnicodeString>{word + u" 1", word + u" 2", word + u" 3"}));
    }
}

TEST_F(GuiChooseDisplay, TheDialogOpensAtThePointInsideThatDisplaysWorkArea)
{
    struct TCase {
        TPoint At;
        TRect Want;
        const char* Why;
    };
    // The dialog is 300 by 100. In the second row 1900 + 300 passes the right edge at 2000, so
    // left becomes 1700, and 700 + 100 passes the work area's bottom at 760, so top becomes 660.
    // In the last row the point is on no display, so the first is used: left rises to 0 and top
    // drops to 700.
    const TCase cases[] = {
        {{100, 100}, {100, 100, 400, 200}, "fits where asked"},
        {{1900, 700}, {1700, 660, 2000, 760}, "moved left and up inside the second display"},
        {{2950, 10}, {2700, 10, 3000, 110}, "the third display's right edge"},
        {{-500, 5000}, {0, 700, 300, 800}, "outside every display: the first"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        const TRect r = ChooseDisplayBounds(c.At, {300, 100});
        EXPECT_EQ(r.Left, c.Want.Left);
        EXPECT_EQ(r.Top, c.Want.Top);
        EXPECT_EQ(r.Right, c.Want.Right);
        EXPECT_EQ(r.Bottom, c.Want.Bottom);
    }
}

using test::TEnglishTexts;

// The maker's pages the program ships (the Help menu's, the Mac player's) are on the site the
// About box names: a user is never sent to two addresses.
TEST(GuiAbout, TheShippedPagesAreOnTheAboutBoxsSite)
{
    auto host = [](const UnicodeString& page) {
        const size_t start = page.find(u"://");
        if (start == UnicodeString::npos)
            return UnicodeString();
        return page.substr(0, page.find(u'/', start + 3));
    };
    auto english = New<TIniFile>();
    auto settings = New<TIniFile>();
    ASSERT_TRUE(english->LoadFromFile(UTF8ToUnicode(KOV_TEST_DATA "/../../Data/English.ini")));
    ASSERT_TRUE(settings->LoadFromFile(UTF8ToUnicode(KOV_TEST_DATA "/../../Data/Settings.ini")));
    const UnicodeString site = host(english->ReadString(u"About", u"WebPage", u""));
    // An empty site would equal the empty host of a missing page key, and the comparisons below
    // would pass without comparing anything.
    ASSERT_FALSE(site.empty());
    EXPECT_EQ(english->ReadString(u"About", u"WebAddress", u""), site.substr(site.find(u"://") + 3));
    for (const char16_t* key : {u"HelpPage", u"WhatsNewPage"}) {
        SCOPED_TRACE(UnicodeToUTF8(key));
        EXPECT_EQ(host(settings->ReadString(u"Help", key, u"")), site);
    }
}

TEST(GuiAbout, TheVersionLineShowsOnlyTheMinorNumberThatCounts)
{
    test::TProgramEnv env;
    TEnglishTexts english;
    struct TCase {
        const char16_t *Minor, *Release, *Build, *Want;
        const char* Why;
    };
    // The release text brings its own leading blank, while the build gets one only when it is set.
    // The minor number is dropped when it is empty or exactly "0"; "05" is compared as text and
    // stays, giving "12.05".
    const TCase cases[] = {
        {u"0", u"", u"Build 7", u" 12 Build 7", "minor 0: no \".0\""},
        {u"", u"", u"", u" 12", "nothing else set: no trailing blank"},
        {u"5", u" r4", u"Build 7", u" 12.5 r4 Build 7", "minor, release and build"},
        {u"05", u"", u"", u" 12.05", "a minor with a leading zero is not 0"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TAboutVersion v;
        v.Product = u"Kov";
        v.Major = u"12";
        v.Number = u"12";
        v.Minor = c.Minor;
        v.ReleaseSuffix = c.Release;
        v.Build = c.Build;
        EXPECT_EQ(AboutVersionText(v), u"Version" + UnicodeString(c.Want));
        EXPECT_EQ(AboutTitleText(v), u"Kov 12");
    }
    const std::vector<UnicodeString> credits = AboutCreditLines();
    ASSERT_FALSE(credits.empty());
    EXPECT_EQ(credits.front(), u"Developed by:") << "a heading translated";
}

TEST(GuiAbout, WithoutALogoTheTitleKeepsItsPlaceAndTheCreditsSwapInWithoutResizing)
{
    // The program object made here points the shadow presets into the test's folder.
    struct TKeepShadowFile {
        // Copied when the object is made, which is before env exists. Locals are destroyed in
        // reverse order, so the old value returns only after env is gone.
        UnicodeString Saved = ShadowOptionsFile;
        ~TKeepShadowFile() { ShadowOptionsFile = Saved; }
    } keep;
    test::TProgramEnv env;
    TEnglishTexts english;
    test::TScriptedFormsScope forms;
    // The normal title has to run first: the long product name is written into the program object
    // shared by both rounds and is not put back.
    for (const bool longTitle : {false, true}) {
        SCOPED_TRACE(longTitle ? "a very long title" : "the program's title");
        if (longTitle)
            env.Program()->ProductName = UnicodeString(200, u'W');
        std::vector<UnicodeString> opened;
        TKovAboutFrame::OpenPageHook = [&](const UnicodeString& page) { opened.push_back(page); };
        bool closed = false;
        test::TScriptedServices::Script = [&](test::TScriptedServices* s) {
            TKovAboutFrame* d = TKovAboutFrame::Current;
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->Logo->GetImage(), nullptr) << "no logo file";
            // The two distances are scaled separately and then added. Scaling their sum could
            // round differently and miss by a pixel.
            EXPECT_EQ(d->Title->GetBoundsRect().Left, d->ScaleX(30) + d->ScaleX(35));
            EXPECT_EQ(d->Title->GetText(),
                      env.Program()->ProductName + u" " + env.Program()->MajorVersion);
            EXPECT_EQ(d->VersionLine->GetText().find(u".0"), UnicodeString::npos);
            // Taken before the team button is clicked, so the checks after the click can show that
            // the swap did not resize the dialog.
            const int32_t width = d->Width(), height = d->Height();
            if (longTitle)
                EXPECT_GT(width, d->ScaleX(720)) << "the dialog widens for the title";
            else
                EXPECT_EQ(width, d->ScaleX(720));
            EXPECT_GE(height, d->Credits->GetBoundsRect().Bottom) << "the credits' place kept";
            EXPECT_FALSE(d->Credits->GetVisible());
            EXPECT_TRUE(d->TeamButton->GetVisible());
            d->TeamButton->Click();
            EXPECT_TRUE(d->Credits->GetVisible());
            EXPECT_FALSE(d->TeamButton->GetVisible());
            EXPECT_EQ(d->Width(), width);
            EXPECT_EQ(d->Height(), height);
            EXPECT_EQ(d->Credits->GetLine(0), GetLangText(u"About", u"5", u""));
            d->WebLink->Click();
            d->OkButton->Click();
            closed = s->Closed;
        };
        EXPECT_TRUE(ShowAboutDialog(nullptr));
        EXPECT_TRUE(closed);
        // The vector is new in each round, so this proves that one click on the link opens one
        // page, and that neither showing the dialog nor pressing OK opens another.
        EXPECT_EQ(opened, std::vector<UnicodeString>{u"https://kovvantor.org/"});
    }
    TKovAboutFrame::OpenPageHook = nullptr;
    test::TScriptedServices::Script = nullptr;
}

}  // namespace
}  // namespace kov
