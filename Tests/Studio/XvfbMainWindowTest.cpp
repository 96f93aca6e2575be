// The main window on a real X server (RunOnXvfb.sh, a server per case), input pushed as SDL
// events: the first start's size, a click on "File" (its drop-down's captions in a screenshot,
// the lit entry in the style's colour), Ctrl+N with the actions disabled, and the save question
// when the window is closed after an edit, and the soundtrack export through its options dialog
// and the save dialog to a WAV, with its progress panel in a screenshot. Runs only where the
// test command set KOV_XVFB_TEST.
#include "FileDialogScope.h"
#include "ExportBackEnd.h"
#include "KovShowModel.h"
#include "GuiBackEndScopes.h"
#include "ObjectEditorBackEnd.h"
#include "KovAudioExport.h"
#include "StudioBackEnd.h"
#include "KovProgressPanel.h"
#include "KovProject.h"
#include "qxStrings.h"
#include "KovProjectFile.h"
#include "KovSoundtrackModel.h"
#include "XvfbStudioSupport.h"
#include "UnitMainToolbars.h"
#include "KovProject.h"
#include "qxFrameLiteTabs.h"
#include "qxKOVDialogTheme.h"
#include "qxStdFrameControls.h"
#include "qxStrings.h"
#include "qxControlStyles.h"
#include "qxFrameControlStyles.h"
#include "qxToolBarStore.h"
#include "qyStudioCommandLine.h"
#include "qxUTF8.h"
#include "qxActions.h"
#include "qxFrameCaption.h"
#include "qxIni.h"
#include "qxDrawMenuServices.h"
#include "qxDrawMenus.h"
#include "qxForms.h"
#include "qxKovObjectEditor.h"
#include "qxKovObjectEditorFrame.h"
#include "qxKovObjectPropList.h"
#include "qxKovObjectProps.h"
#include "qxKovSlide.h"
#include "qxFrameMediaControls.h"
#include "qxKovObjectEditorControls.h"
#include "qxKovAddMaskDialog.h"
#include "qxStdFrameControls.h"
#include "qxKovObjects4.h"
#include "KovUndo.h"
#include "qxKovSlideEditorTracks.h"
#include "qxKovSlideTimeline.h"
#include "qxKovWaveForm.h"
#include "qxKovObjectsTree.h"
#include "qxKovSlideView3D.h"
#include "qxMenuServices.h"
#include "winDialogs.h"
#include "winWndAPI.h"
#include "qxClipbrd.h"
#include <optional>
#include <atomic>
#include <deque>
#include <filesystem>
#include <iterator>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace kov {
namespace {

test::TXvfbSteps GStudioSteps;
void (*GSavedModalWait)() = nullptr;

// Runs the next step once it is ready; gives up after about ten seconds.
void RunStudioStep()
{
    GStudioSteps.RunNext("the window never reached the state the next step waits for", [] {
        for (const TMenuLevelInfo& l : OpenMenuLevels())
            l.Form->Close(false);
    });
}

void StudioMenuWait()
{
    RunStudioStep();
    TMsg msg;
    if (WndAPI->PeekMessage(msg, 0, 0, 0, PM_NOREMOVE))
        MenuLoopTakeMessage();
    else
        SDL_WaitEventTimeout(nullptr, 20);
}

void StudioModalWait()
{
    RunStudioStep();
    test::WaitAsBefore(GSavedModalWait);
}

// The screen's pixels as 0xRRGGBB.
struct TStudioShot : test::TXvfbShot {
    uint32_t At(int x, int y) const { return Packed(x, y); }
};

TStudioShot StudioScreenshot(const char* name) { return {test::XvfbScreenshot(name)}; }

// The newest shown window: the box or dialog that opened last.
uint32_t NewestShownWindow()
{
    uint32_t id = 0;
    for (uint32_t i = 1; i < 256; ++i)
        if (SDL_Window* w = SDL_GetWindowFromID(i))
            if (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN)
                id = i;
    return id;
}

// The export's encoder holds on after its first progress report until the test has looked at
// the panel (0 not yet there, 1 holding, 2 let go).
std::atomic<int32_t> GExportGate{0};

int32_t GatedSoundtrackEncoder(TIniFile* source, const UnicodeString& fileName, int32_t format,
                               int32_t bitrate, TSoundtrackProgress progress)
{
    auto gated = [progress](TRefObject* sender, int64_t done, int64_t total, bool& cancel) {
        progress(sender, done, total, cancel);
        int32_t first = 0;
        if (GExportGate.compare_exchange_strong(first, 1))
            GExportGate.wait(1);
    };
    return ExportSoundtrack(ShowModelOf(source).Get(), fileName, format, bitrate,
                            TSoundtrackProgress::Of(gated));
}

class XvfbStudioMain : public test::XvfbMainWindowTest {
protected:
    void SetUp() override
    {
        test::XvfbMainWindowTest::SetUp();
        if (IsSkipped())
            return;
        PumpRounds = 250;
        test::BeginMenuWait(&StudioMenuWait);
        GSavedModalWait = DrawBackEnd().ModalWait;
        test::BeginModalWait(&StudioModalWait);
        GStudioSteps.clear();
    }
    void TearDown() override
    {
        if (!test::OnXvfb())
            return;
        // A worker still held at the gate must be able to finish.
        GExportGate = 2;
        GExportGate.notify_all();
        test::XvfbMainWindowTest::TearDown();
        test::EndMenuWait();
        test::EndModalWait();
        GStudioSteps.clear();
    }
    void PushKeyPress(uint32_t window, SDL_Keycode key)
    {
        PushKey(window, key, true, 0);
        PushKey(window, key, false, 0);
    }
    // Opens the window and waits until it is shown, focused and painted.
    void OpenShown()
    {
        ASSERT_NE(Open(), nullptr);
        ASSERT_TRUE(PumpUntil([&] { return Mapped(); }));
        const std::string cmd = "xdotool search --sync --name '" +
                                UnicodeToUTF8(GetKovProgram()->ProductTitle) +
                                "' windowfocus --sync >/dev/null 2>&1";
        std::system(cmd.c_str());
        PumpUntil([&] { return Services->IsActive(); });
        Services->FlushUpdates();
    }
    // Ctrl+N as the keyboard sends it (the input layer reads the modifiers from SDL's state).
    void PushCtrlN()
    {
        SDL_SetModState(KMOD_LCTRL);
        PushKey(WindowId(), SDLK_LCTRL, true, KMOD_LCTRL);
        PushKey(WindowId(), SDLK_n, true, KMOD_LCTRL);
        PushKey(WindowId(), SDLK_n, false, KMOD_LCTRL);
        PushKey(WindowId(), SDLK_LCTRL, false, 0);
        for (int i = 0; i < 10; ++i) {
            SDL_WaitEventTimeout(nullptr, 20);
            Pump();
        }
        SDL_SetModState(KMOD_NONE);
    }
};

TEST_F(XvfbStudioMain, FirstStartOpensAt1024By768)
{
    OpenShown();
    int w = 0, h = 0;
    PumpUntil([&] {
        SDL_GetWindowSize(SDL_GetWindowFromID(WindowId()), &w, &h);
        return w == 1024 && h == 768;
    });
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    EXPECT_GT(WindowMenuHeight(Services), 0) << "the menu bar shows";
}

TEST_F(XvfbStudioMain, FileMenuOpensOnAClickWithItsCaptions)
{
    OpenShown();
    auto* menus = dynamic_cast<TDrawMenuServices*>(Services->GetMenuServices());
    ASSERT_NE(menus, nullptr);
    const TRect file = MenuBarItemRect(Services, 0);
    ASSERT_FALSE(file.Right <= file.Left) << "no File entry on the bar";
    const TPoint origin = Services->ServiceForm->ClientToScreen({0, 0});
    std::vector<UnicodeString> rows;
    bool looked = false;
    GStudioSteps.push_back(
        {[] {
             const auto levels = OpenMenuLevels();
             return levels.size() == 1 && levels[0].Form->ServiceForm->RepaintCount > 0;
         },
         [&] {
             const TMenuLevelInfo l = OpenMenuLevels()[0];
             l.Form->FlushUpdates();
             Services->FlushUpdates();
             for (TQxMenuItem* r : l.Menu->Rows)
                 rows.push_back(r->Caption);
             const TRect box = TFormServices::GetBoundsRect(l.Form);
             const TStudioShot shot = StudioScreenshot("studio_file_menu");
             ASSERT_GE(shot.Rgb.size(), size_t(1280 * 1024 * 3)) << "no screenshot";
             EXPECT_EQ(shot.At(origin.X + file.Left + 2, origin.Y + file.Top + 2),
                       menus->Theme->Highlight & 0xFFFFFF)
                 << "the lit entry is in the style's colour";
             // The first row's caption: text pixels (neither the face nor the frame) lie in
             // the row's left part.
             const TRect row0 = l.RowRect(0);
             int32_t ink = 0;
             const uint32_t face = menus->Theme->BarColor & 0xFFFFFF;
             for (int32_t y = row0.Top; y < row0.Bottom; ++y)
                 for (int32_t x = row0.Left + 4; x < row0.Left + 120; ++x)
                     ink += shot.At(box.Left + x, box.Top + y) != face;
             EXPECT_GT(ink, 20) << "the caption is drawn";
             looked = true;
             l.Form->Close(false);
         }});
    PushClick(WindowId(), (file.Left + file.Right) / 2, (file.Top + file.Bottom) / 2);
    ASSERT_TRUE(PumpUntil([&] { return looked && OpenMenuLevels().empty(); }));
    const std::vector<UnicodeString> expected = {
        u"&New Project", u"-", u"&Open Project...", u"&Save Project", u"Save Project &As...",
        u"&Back Up Project...", u"-", u"&Templates", u"&Recent Projects", u"-", u"E&xit"};
    EXPECT_EQ(rows, expected);
}

TEST_F(XvfbStudioMain, DisabledShortcutCtrlNDoesNothing)
{
    OpenShown();
    Frame->Dialogs.NewProject = [](bool, int32_t&, int32_t&, UnicodeString&) { return false; };
    Frame->SetActionsDisabled(true, false);
    PushCtrlN();
    EXPECT_EQ(std::count(Frame->CommandLog.begin(), Frame->CommandLog.end(), "NewProject"), 0);
    Frame->SetActionsDisabled(false, false);
    PushCtrlN();
    EXPECT_EQ(std::count(Frame->CommandLog.begin(), Frame->CommandLog.end(), "NewProject"), 1)
        << "enabled again, the same keys run New";
}

TEST_F(XvfbStudioMain, SaveQuestionComesWhenClosingAfterAnEdit)
{
    OpenShown();
    Frame->MarkModified();
    const int32_t formsBefore = LivingFormServices();
    bool asked = false;
    int32_t iconPixels = 0;
    GStudioSteps.push_back({[&] { return LivingFormServices() > formsBefore; }, [&] {
                                asked = true;
                                // Escape answers Cancel.
                                // The box is the newest shown window.
                                uint32_t id = 0;
                                for (uint32_t i = 1; i < 256; ++i)
                                    if (SDL_Window* w = SDL_GetWindowFromID(i))
                                        if (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN)
                                            id = i;
                                // The box's region of the screen shows its question icon.
                                for (int i = 0; i < 5; ++i) {
                                    SDL_WaitEventTimeout(nullptr, 20);
                                    Pump();
                                }
                                const TStudioShot shot = StudioScreenshot("studio_save_question");
                                int x = 0, y = 0, w = 0, h = 0;
                                SDL_GetWindowPosition(SDL_GetWindowFromID(id), &x, &y);
                                SDL_GetWindowSize(SDL_GetWindowFromID(id), &w, &h);
                                for (int py = y; py < y + h; ++py)
                                    for (int px = x; px < x + w; ++px)
                                        iconPixels += shot.At(px, py) == 0x1B72E7u;
                                PushKey(id, SDLK_ESCAPE, true, 0);
                                PushKey(id, SDLK_ESCAPE, false, 0);
                            }});
    EXPECT_FALSE(CloseWindow()) << "Cancel keeps the window";
    EXPECT_TRUE(asked);
    EXPECT_GT(iconPixels, 50) << "the question icon in the box's region";
    EXPECT_NE(CurrentMainFrame(), nullptr);
    EXPECT_GE(NoteAt("SaveQuestion:2"), 0);
}

// Light and dark: the four tool bars and two status bars show in their strips on the window's
// background; a pressed button shows the speed buttons' "down" face. A splitter moved by the
// mouse is where it was after a restart.
TEST_F(XvfbStudioMain, ToolBarsInLightAndDarkAndTheSplitterAfterARestart)
{
    for (const char* f : {"toolbarconf.ini", "toolbar-default.ini"})
        Env->Write(std::string("bin/") + f, ReadText((std::string(KOV_STUDIO_DATA "/") + f).c_str()));
    for (uint8_t theme : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(theme ? "dark" : "light");
        GetKovProgram()->DarkAppearance = theme == 1;
        OpenShown();
        ASSERT_TRUE(Frame->HorzPanel && Frame->ToolEvents);
        TKOVFormHorzPanel* p = Frame->HorzPanel;
        TControlStyles* styles = Frame->GetStyles();
        ASSERT_TRUE(styles);
        EXPECT_EQ(styles->IsDark(), theme == 1);
        // Window coordinates of a control's point (the menu bar lies above the root) and the
        // screen point of it.
        const int32_t menu = WindowMenuHeight(Services);
        const TPoint client = Frame->ClientToScreen(0, 0);
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(SDL_GetWindowFromID(WindowId()), &wx, &wy);
        const auto window = [&](TFrameControl* c, int32_t x, int32_t y) {
            const TPoint q = c->ClientToScreen(x, y);
            return TPoint{q.X - client.X, q.Y - client.Y + menu};
        };
        const auto screen = [&](TFrameControl* c, int32_t x, int32_t y) {
            const TPoint w = window(c, x, y);
            return TPoint{wx + w.X, wy + w.Y};
        };
        TStudioShot shot = StudioScreenshot(theme ? "studio_bars_dark" : "studio_bars_light");
        ASSERT_GE(shot.Rgb.size(), size_t(1280 * 1024 * 3)) << "no screenshot";
        // The strips' empty middle shows the window's background colour.
        const uint32_t background = styles->DefFone & 0xFFFFFF;
        for (TFrameControl* strip : {static_cast<TFrameControl*>(p->TopStrip),
                                     static_cast<TFrameControl*>(p->StatusStrip)}) {
            const TPoint at = screen(strip, strip->Width() * 3 / 4, strip->Height() / 2);
            EXPECT_EQ(shot.At(at.X, at.Y), background) << UnicodeToUTF8(strip->GetName());
        }
        // Items sit in their strips: the bars' counts from the shipped arrangement.
        TToolBarStore* store = Frame->ToolEvents->Store.Get();
        EXPECT_EQ(store->GetToolBar(u"top-left")->GetCount(), 11);
        EXPECT_EQ(store->GetToolBar(u"top-right")->GetCount(), 2);
        EXPECT_EQ(store->GetToolBar(u"bottom-right")->GetCount(), 5);
        EXPECT_EQ(store->GetToolBar(u"statusbar-left")->GetCount(), 3);

        // Press (and hold) the new-project button: its face turns to the "down" state colour.
        int32_t newProjects = 0;
        Frame->Command(4, 10002) = {"NewProject", [&](TAction*) { ++newProjects; }};
        TFrameControl* button = store->FindItem(u"newproject");
        ASSERT_TRUE(button);
        const TPoint local = window(button, button->Width() / 2, button->Height() / 2);
        SDL_Event m{};
        m.type = SDL_MOUSEMOTION;
        m.motion.windowID = WindowId();
        m.motion.x = local.X;
        m.motion.y = local.Y;
        SDL_PushEvent(&m);
        SDL_Event d{};
        d.type = SDL_MOUSEBUTTONDOWN;
        d.button.windowID = WindowId();
        d.button.button = SDL_BUTTON_LEFT;
        d.button.state = SDL_PRESSED;
        d.button.clicks = 1;
        d.button.x = local.X;
        d.button.y = local.Y;
        SDL_PushEvent(&d);
        PumpUntil([&] { return false; });
        Services->FlushUpdates();
        shot = StudioScreenshot(theme ? "studio_pressed_dark" : "studio_pressed_light");
        TStyleState* down = styles->Store->GetItemState(u"spdbtn", u"down", float(styles->ScaleX));
        ASSERT_TRUE(down);
        // The face colour laid over the window's background by its alpha.
        const uint32_t alpha = down->Fone >> 24;
        const auto blend = [&](int shift) {
            const uint32_t f = (down->Fone >> shift) & 0xFF, b = (background >> shift) & 0xFF;
            return int((f * alpha + b * (255 - alpha) + 127) / 255);
        };
        const int face[3] = {blend(16), blend(8), blend(0)};
        int32_t match = 0;
        for (int32_t y = 0; y < button->Height(); ++y)
            for (int32_t x = 0; x < button->Width(); ++x) {
                const TPoint at = screen(button, x, y);
                const uint32_t px = shot.At(at.X, at.Y);
                match += std::abs(int((px >> 16) & 0xFF) - face[0]) <= 6 &&
                         std::abs(int((px >> 8) & 0xFF) - face[1]) <= 6 &&
                         std::abs(int(px & 0xFF) - face[2]) <= 6;
            }
        EXPECT_GT(match, button->Width() * button->Height() / 4)
            << "the pressed face in the style's colour";
        SDL_Event u = d;
        u.type = SDL_MOUSEBUTTONUP;
        u.button.state = SDL_RELEASED;
        SDL_PushEvent(&u);
        EXPECT_TRUE(PumpUntil([&] { return newProjects == 1; })) << "the release clicks it";

        // Drag the splitter 50 pixels up, close and open again.
        const TPoint bar = window(p->HorzSplitter, p->HorzSplitter->Width() / 2, 2);
        const int32_t before = p->HorzSplitter->GetPosition().Y;
        SDL_Event a{};
        a.type = SDL_MOUSEMOTION;
        a.motion.windowID = WindowId();
        a.motion.x = bar.X;
        a.motion.y = bar.Y;
        SDL_PushEvent(&a);
        SDL_Event press = d;
        press.button.x = a.motion.x;
        press.button.y = a.motion.y;
        SDL_PushEvent(&press);
        for (int step = 1; step <= 5; ++step) {
            SDL_Event mv = a;
            mv.motion.y = a.motion.y - step * 10;
            mv.motion.state = SDL_BUTTON_LMASK;
            SDL_PushEvent(&mv);
            PumpUntil([&] { return false; });
        }
        SDL_Event release = press;
        release.type = SDL_MOUSEBUTTONUP;
        release.button.state = SDL_RELEASED;
        release.button.y = a.motion.y - 50;
        SDL_PushEvent(&release);
        PumpUntil([&] { return false; });
        const int32_t moved = p->HorzSplitter->GetPosition().Y;
        EXPECT_EQ(moved, before - 50) << "the drag moved the splitter";
        const int32_t stored = Frame->LayoutState.SlideViewHeight;
        Frame->Questions.SaveChanges = [] { return 1; };
        GetKovProgram()->ProjectModified = false;
        ASSERT_TRUE(CloseWindow());
        FreeKovProgram();
        GetKovProgram()->DarkAppearance = theme == 1;
        OpenShown();
        EXPECT_EQ(Frame->LayoutState.SlideViewHeight, stored);
        EXPECT_EQ(Frame->HorzPanel->HorzSplitter->GetPosition().Y, moved)
            << "the splitter sits where it was left";
        GetKovProgram()->ProjectModified = false;
        Frame->Questions.SaveChanges = [] { return 1; };
        ASSERT_TRUE(CloseWindow());
        FreeKovProgram();
        // A fresh arrangement for the other theme.
        std::filesystem::remove_all(Env->Root / "config");
    }
}

TEST_F(XvfbStudioMain, ProjectFromTheCommandLineCtrlSAndMissingFiles)
{
    // The project named on the command line opens at start, its name in the title.
    const std::string show = Env->U("shows/Summer.kov");
    Env->Write("shows/Summer.kov",
               "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
               "minorversion=34\ntype=save\nopt_scr_width=160\nopt_scr_height=90\n[Slide1]\n"
               "bstyle=1\n[times]\nopt_slidescount=1\nopt_synchpos1=1500\n");
    qyCommandLine::SetProgramArguments({u"KovVantorStudio", UTF8ToUnicode(show)});
    OpenShown();
    ASSERT_TRUE(PumpUntil(
        [&] { return GetKovProgram()->CurrentProjectFile == UTF8ToUnicode(show); }));
    qyCommandLine::FreeProgramArguments();
    EXPECT_EQ(UnicodeToUTF8(Services->GetCaption()),
              "Summer - " + UnicodeToUTF8(GetKovProgram()->ProductTitle));
    const char* xtitle = SDL_GetWindowTitle(SDL_GetWindowFromID(WindowId()));
    EXPECT_EQ(std::string(xtitle ? xtitle : ""), UnicodeToUTF8(Services->GetCaption()));
    // An edit, then Ctrl+S as the keyboard sends it writes the file.
    Frame->GetProject()->WriteString(u"::opt_scr_width:1920", u"321");
    Frame->MarkModified();
    SDL_SetModState(KMOD_LCTRL);
    PushKey(WindowId(), SDLK_LCTRL, true, KMOD_LCTRL);
    PushKey(WindowId(), SDLK_s, true, KMOD_LCTRL);
    PushKey(WindowId(), SDLK_s, false, KMOD_LCTRL);
    PushKey(WindowId(), SDLK_LCTRL, false, 0);
    PumpUntil([&] { return !GetKovProgram()->ProjectModified; });
    SDL_SetModState(KMOD_NONE);
    EXPECT_FALSE(GetKovProgram()->ProjectModified);
    EXPECT_NE(Env->Read("shows/Summer.kov").find("opt_scr_width=321"), std::string::npos);
    // A project whose picture was deleted shows the missing-files window listing it.
    const std::string picture = Env->U("gone/photo.bmp");
    Env->Write("shows/Gone.kov",
               "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
               "minorversion=34\ntype=save\nopt_scr_width=160\nopt_scr_height=90\n[Slide1]\n"
               "bstyle=1\nobject Container:Root\n  object Image1:Image\n    ImageName=" +
                   picture +
                   "\n    ImageIndex=1\n  end\nend\n[times]\nopt_slidescount=1\n"
                   "opt_synchpos1=1500\n");
    const int32_t formsBefore = LivingFormServices();
    std::string listed;
    GStudioSteps.push_back({[&] { return LivingFormServices() > formsBefore; }, [&] {
                                StudioScreenshot("studio_missing_files");
                                uint32_t id = 0;
                                for (uint32_t i = 1; i < 256; ++i)
                                    if (SDL_Window* w = SDL_GetWindowFromID(i))
                                        if (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN)
                                            id = i;
                                const char* t = SDL_GetWindowTitle(SDL_GetWindowFromID(id));
                                listed = t ? t : "";
                                PushKey(id, SDLK_ESCAPE, true, 0);
                                PushKey(id, SDLK_ESCAPE, false, 0);
                            }});
    EXPECT_TRUE(Frame->OpenProject(UTF8ToUnicode(Env->U("shows/Gone.kov")), nullptr, false));
    EXPECT_EQ(listed, "Missing Files (1)");
    EXPECT_GE(NoteAt("MissingFiles:replace"), 0);
}

TEST_F(XvfbStudioMain, ObjectEditorTakesTheWindowAndItsCloseQueryGivesItBack)
{
    OpenShown();
    Env->Write("shows/One.kov",
               "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
               "minorversion=34\ntype=save\nopt_scr_width=160\nopt_scr_height=90\n[Slide1]\n"
               "bstyle=1\n[times]\nopt_slidescount=1\nopt_synchpos1=1500\n");
    ASSERT_TRUE(Frame->OpenProject(UTF8ToUnicode(Env->U("shows/One.kov")), nullptr, false));
    SDL_Window* window = SDL_GetWindowFromID(WindowId());
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    // In the upper right: the window's own content, then the editor's property column.
    const int mx = x + w - w / 8, my = y + h / 3;
    Services->FlushUpdates();
    const uint32_t before = StudioScreenshot("object_editor_before").At(mx, my);
    Frame->RunCommand(2, 3011, nullptr);  // the tool bar's "objectsandanimation"
    ASSERT_NE(Frame->ObjectEditor, nullptr);
    for (int i = 0; i < 10; ++i) {
        SDL_WaitEventTimeout(nullptr, 20);
        Pump();
    }
    Services->FlushUpdates();
    const uint32_t open = StudioScreenshot("object_editor_open").At(mx, my);
    EXPECT_NE(open, before) << "the editor covers the window";
    EXPECT_TRUE(Frame->State.ActionsDisabled);
    // The form's close, as the window's close button asks it: the editor closes.
    Frame->Questions.CloseEditorOrExit = [](bool&) { return 0; };
    Services->ServiceForm->Close();
    PumpUntil([&] { return Frame->ObjectEditor == nullptr; });
    ASSERT_EQ(Frame->ObjectEditor, nullptr);
    for (int i = 0; i < 10; ++i) {
        SDL_WaitEventTimeout(nullptr, 20);
        Pump();
    }
    EXPECT_EQ(StudioScreenshot("object_editor_closed").At(mx, my), before);
    EXPECT_FALSE(Frame->State.ActionsDisabled);
    EXPECT_NE(CurrentMainFrame(), nullptr) << "the program stays";
}

// Three solid slides (red, green, blue); the first holds two boxes.
std::string EditorProject()
{
    std::string t = test::SolidSlidesProject({{200, 30, 30}, {30, 200, 30}, {30, 30, 200}}, 3000);
    const std::string slide1 = "[Slide1]\n";
    const size_t at = t.find(slide1);
    const size_t end = t.find("[Slide2]");
    t.insert(end, "object Container:Root\n"
                  "object Left:Box\nGUID={L}\nobject K:KeyPoint\nTime=0\nend\nend\n"
                  "object Right:Box\nGUID={R}\nobject K:KeyPoint\nTime=0\nend\nend\nend\n");
    (void)at;
    return t;
}

// The middle of a control in the pixels of the window at (wx, wy) (no window manager: the
// window's position is its client area's).
TPoint WindowMiddle(TFrameControl* c, int wx, int wy)
{
    const TPoint s = c->ClientToScreen(c->Width() / 2, c->Height() / 2);
    return {s.X - wx, s.Y - wy};
}

TEST_F(XvfbStudioMain, ObjectEditorShowsTheSlideStepsAndClosesWithItsLayoutSaved)
{
    DrawFormsWith3D = true;  // the slide view draws through the GL drawer
    OpenShown();
    Env->Write("shows/Three.kov", EditorProject());
    ASSERT_TRUE(Frame->OpenProject(UTF8ToUnicode(Env->U("shows/Three.kov")), nullptr, false));
    Frame->GetProject()->Slides->SetCurrentIndex(0, false);
    ObjectEditorEmbedded = true;
    Frame->RunCommand(2, 3011, nullptr);  // the tool bar's "objectsandanimation"
    ASSERT_NE(Frame->ObjectEditor, nullptr);
    ASSERT_TRUE(PumpUntil([&] {
        return ActiveObjectEditorFrame && ActiveObjectEditorFrame->Editor->Source &&
               ActiveObjectEditorFrame->Editor->Shown &&
               ActiveObjectEditorFrame->Editor->SlideView->GetSlide();
    }));
    TKovObjectEditor* editor = ActiveObjectEditorFrame->Editor;
    PumpAWhile(20);
    Services->FlushUpdates();
    SDL_Window* window = SDL_GetWindowFromID(WindowId());
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window, &wx, &wy);
    // Inside the slide, near its top left corner: away from the boxes in the middle.
    auto slidePoint = [&] {
        const TRect r = editor->SlideView->GetGeometry().SlideRect;
        return editor->SlideView->ClientToScreen(r.Left + r.Width() / 10,
                                                 r.Top + r.Height() / 10);
    };
    TPoint at = slidePoint();
    test::TXvfbShot shot = test::XvfbScreenshot("object_editor_slide1");
    EXPECT_LT(test::Distance(shot.At(at.X, at.Y), {200, 30, 30}), 24) << "slide 1 is red";
    // The picture and the view's background sit where the view's geometry says, below the
    // window's menu bar too: red just inside the slide's bottom edge, the view's background
    // just below it.
    {
        const TRect r = editor->SlideView->GetGeometry().SlideRect;
        const TPoint in = editor->SlideView->ClientToScreen(r.Left + r.Width() / 2, r.Bottom - 4);
        const TPoint out = editor->SlideView->ClientToScreen(r.Left + r.Width() / 2, r.Bottom + 4);
        EXPECT_LT(test::Distance(shot.At(in.X, in.Y), {200, 30, 30}), 24) << "inside the bottom";
        const TColor32 back = editor->SlideView->BackColor;
        const test::TXvfbRgb backRgb{int((back >> 16) & 0xFF), int((back >> 8) & 0xFF),
                                     int(back & 0xFF)};
        EXPECT_LE(test::Distance(shot.At(out.X, out.Y), backRgb), 2)
            << "the view's own background below the slide";
    }
    // A tree row per object, each with its name drawn.
    ASSERT_NE(editor->ObjectsTree->Row(0), nullptr);
    ASSERT_NE(editor->ObjectsTree->Row(1), nullptr);
    EXPECT_EQ(editor->ObjectsTree->Row(2), nullptr);
    for (int32_t i = 0; i < 2; ++i) {
        TKovObjectTreeItem* row = editor->ObjectsTree->Row(i);
        const TPoint a = row->ClientToScreen(0, row->Height() / 2);
        const int y = a.Y;
        const test::TXvfbRgb back = shot.Background(a.X, a.X + row->Width(), y);
        int drawn = 0;
        for (int x = a.X; x < a.X + row->Width(); ++x)
            if (test::Distance(shot.At(x, y), back) > 60)
                ++drawn;
        EXPECT_GT(drawn, 3) << "row " << i << " shows its name";
    }
    EXPECT_NE(Services->GetCaption().find(u"Slide 1 of 3"), UnicodeString::npos);

    // Play: the time cursor and its label move; a second click stops.
    TSlideTimeline* timeline = editor->SlideTimeline;
    ASSERT_NE(timeline->Tracker, nullptr);
    const int32_t startX = timeline->Tracker->GetPosition().X;
    Click(WindowMiddle(timeline->PlayButton, wx, wy));
    EXPECT_TRUE(PumpUntil([&] { return timeline->Playing && timeline->CursorTime > 600; }));
    EXPECT_GT(timeline->Tracker->GetPosition().X, startX);
    ASSERT_NE(timeline->Tracker->Label, nullptr);
    EXPECT_GT(timeline->Tracker->Label->ClientToScreen(0, 0).X,
              timeline->ClientToScreen(0, 0).X + startX - timeline->Tracker->Label->Width())
        << "the label goes with the cursor";
    Services->FlushUpdates();
    test::XvfbScreenshot("object_editor_playing");
    Click(WindowMiddle(timeline->PlayButton, wx, wy));
    EXPECT_TRUE(PumpUntil([&] { return !timeline->Playing; }));

    // Next slide: the green slide, its caption.
    Click(WindowMiddle(editor->NextSlideButton, wx, wy));
    ASSERT_TRUE(PumpUntil([&] {
        return ActiveObjectEditorFrame && ActiveObjectEditorFrame->Source &&
               ActiveObjectEditorFrame->Source->SlideIndex == 1 &&
               editor->Source == ActiveObjectEditorFrame->Source.Get();
    }));
    PumpAWhile(20);
    Services->FlushUpdates();
    at = slidePoint();
    shot = test::XvfbScreenshot("object_editor_slide2");
    EXPECT_LT(test::Distance(shot.At(at.X, at.Y), {30, 200, 30}), 24) << "slide 2 is green";
    EXPECT_NE(Services->GetCaption().find(u"Slide 2 of 3"), UnicodeString::npos);
    EXPECT_EQ(editor->ObjectsTree->Row(0), nullptr) << "slide 2 has no objects";

    // Close: the window comes back and the layout is stored.
    editor->PropsW = 333;
    Click(WindowMiddle(editor->CloseButton, wx, wy));
    ASSERT_TRUE(PumpUntil([&] { return Frame->ObjectEditor == nullptr; }));
    EXPECT_EQ(ActiveObjectEditorFrame, nullptr);
    EXPECT_FALSE(Frame->State.ActionsDisabled);
    EXPECT_NE(CurrentMainFrame(), nullptr) << "the program stays";
    EXPECT_EQ(GetKovProgram()->ReadInt(u":ObjectEditor:PropsW:0"), 333);
    EXPECT_EQ(GetKovProgram()->ReadInt(u":ObjectEditor:TimelineH:0"), editor ? 200 : 0);
}

TEST_F(XvfbStudioMain, EditorGesturesAddDragRotateAndMaskABox)
{
    DrawFormsWith3D = true;  // the slide view draws through the GL drawer
    OpenShown();
    Env->Write("shows/Gestures.kov", EditorProject());
    ASSERT_TRUE(
        Frame->OpenProject(UTF8ToUnicode(Env->U("shows/Gestures.kov")), nullptr, false));
    Frame->GetProject()->Slides->SetCurrentIndex(1, false);  // the green slide, no objects
    ObjectEditorEmbedded = true;
    Frame->RunCommand(2, 3011, nullptr);
    ASSERT_TRUE(PumpUntil([&] {
        return ActiveObjectEditorFrame && ActiveObjectEditorFrame->Editor->Source &&
               ActiveObjectEditorFrame->Editor->Shown &&
               ActiveObjectEditorFrame->Editor->SlideView->GetSlide();
    }));
    TKovObjectEditor* editor = ActiveObjectEditorFrame->Editor;
    PumpAWhile(20);
    SDL_Window* window = SDL_GetWindowFromID(WindowId());
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window, &wx, &wy);
    // A press, moves with the button held and a release, as SDL delivers a drag.
    auto drag = [&](TPoint from, TPoint to, int steps) {
        PushMouse(SDL_MOUSEMOTION, from, false);
        PushMouse(SDL_MOUSEBUTTONDOWN, from, true);
        for (int i = 1; i <= steps; ++i)
            PushMouse(SDL_MOUSEMOTION,
                      {from.X + (to.X - from.X) * i / steps, from.Y + (to.Y - from.Y) * i / steps},
                      true);
        PushMouse(SDL_MOUSEBUTTONUP, to, false);
    };
    // The add-box button of the top tool bar.
    TFrameSpeedButton* addBox = editor->CommandButton(3);
    ASSERT_NE(addBox, nullptr);
    Click(WindowMiddle(addBox, wx, wy));
    ASSERT_TRUE(PumpUntil([&] { return editor->GetSelectedProps().size() == 1; }));
    TKovObjectProps* box = editor->GetSelectedProps().front();
    const TByteString guid = box->GUID;
    PumpAWhile(10);
    Services->FlushUpdates();
    test::XvfbScreenshot("editor_gestures_added");
    // Drag it 100 view pixels to the right from a point inside it away from its pivot.
    auto corners = [&](TPointF (&c)[4]) {
        TKovObject* o = editor->SlideView->FindObjectByGUID(guid);
        ASSERT_NE(o, nullptr);
        o->GetScreenCorners(c, 0);
    };
    TPointF c[4];
    corners(c);
    auto viewToWindow = [&](TPointF slide) {
        const TPointF v = editor->SlideView->SlideToView({slide.X, slide.Y, 0});
        const TPoint s = editor->SlideView->ClientToScreen(int32_t(std::lround(v.X)),
                                                           int32_t(std::lround(v.Y)));
        return TPoint{s.X - wx, s.Y - wy};
    };
    const TPoint grab = viewToWindow({c[0].X + (c[2].X - c[0].X) * 0.3f,
                                      c[0].Y + (c[2].Y - c[0].Y) * 0.3f});
    auto* undo = dynamic_cast<TKovUndo*>(Frame->GetProject()->Undo);
    ASSERT_NE(undo, nullptr);
    const int32_t stepsBefore = undo->GetCurrentState();
    drag(grab, {grab.X + 100, grab.Y}, 10);
    ASSERT_TRUE(PumpUntil([&] { return editor->DragState == TKovObjectEditor::kdsIdle; }));
    EXPECT_EQ(undo->GetCurrentState(), stepsBefore + 1)
        << "the drag is one undo step";
    TPointF moved[4];
    corners(moved);
    const float viewDx = editor->SlideView->SlideToView({moved[0].X, moved[0].Y, 0}).X -
                         editor->SlideView->SlideToView({c[0].X, c[0].Y, 0}).X;
    EXPECT_NEAR(viewDx, 100, 3) << "the box followed the mouse";
    // Rotate it by its top right corner: press just outside the corner, swing downwards.
    const TPoint outside = viewToWindow({moved[1].X, moved[1].Y});
    const TPoint ring{outside.X + 9, outside.Y - 9};
    drag(ring, {ring.X + 10, ring.Y + 60}, 8);
    ASSERT_TRUE(PumpUntil([&] { return editor->DragState == TKovObjectEditor::kdsIdle; }));
    PumpAWhile(10);
    Services->FlushUpdates();
    test::XvfbScreenshot("editor_gestures_rotated");
    // A mask shape from the add-mask dialog (its Ok taken as the user would).
    TObjectEditorBackEnd backEnd1Table;
    backEnd1Table.AddMaskDialog = [](TAddMaskComponent*) { return true; };
    std::optional<TBackEndScope<TObjectEditorBackEnd>> backEnd1(
        std::in_place, ObjectEditorBackEnd(), std::move(backEnd1Table));
    EXPECT_TRUE(editor->ExecuteIfEnabled(8));
    backEnd1.reset();
    PumpAWhile(10);
    Services->FlushUpdates();
    test::XvfbScreenshot("editor_gestures_masked");
    Click(WindowMiddle(editor->CloseButton, wx, wy));
    ASSERT_TRUE(PumpUntil([&] { return Frame->ObjectEditor == nullptr; }));
    ASSERT_TRUE(Frame->SaveProject(false));
    const std::string saved = Env->Read("shows/Gestures.kov");
    const size_t slide2 = saved.find("[Slide2]");
    ASSERT_NE(slide2, std::string::npos);
    const std::string slide = saved.substr(slide2, saved.find("[Slide3]") - slide2);
    EXPECT_NE(slide.find("PresetedMask:1024:1024:"), std::string::npos) << slide;
    EXPECT_NE(slide.find(":ViewPort"), std::string::npos) << slide;
    EXPECT_NE(slide.find("GUID=" + UnicodeToUTF8(guid.ToUnicode())), std::string::npos);
    EXPECT_NE(slide.find("Angle"), std::string::npos) << "the rotation is kept: " << slide;
    EXPECT_NE(slide.find("Position="), std::string::npos) << "the move is kept: " << slide;
}

// One dark slide of 3 s holding a yellow box a quarter of its size, keyed at 0 ms.
std::string KeyframesProject()
{
    return test::SolidSlidesProject({{30, 30, 120}}, 3000) +
           "object Container:Root\n"
           "object Box:Box\nGUID={B}\nSize=100,100\nColor1=255,220,0\n"
           "object K:KeyPoint\nTime=0\ngrps=255\nScaleX=25\nScaleY=25\nend\nend\nend\n";
}

// The [Slide1] section of a saved project.
std::string SlideSection(const std::string& saved)
{
    const size_t at = saved.find("[Slide1]");
    if (at == std::string::npos)
        return {};
    const size_t end = saved.find("\n[", at + 1);
    return saved.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST_F(XvfbStudioMain, KeyframesAddedOnTheTimelineMoveTheBoxAndUndo)
{
    DrawFormsWith3D = true;  // the slide view draws through the GL drawer
    OpenShown();
    Env->Write("shows/Keys.kov", KeyframesProject());
    ASSERT_TRUE(Frame->OpenProject(UTF8ToUnicode(Env->U("shows/Keys.kov")), nullptr, false));
    ASSERT_TRUE(Frame->SaveProject(false));
    const std::string savedBefore = SlideSection(Env->Read("shows/Keys.kov"));
    ASSERT_NE(savedBefore.find("object Box:Box"), std::string::npos) << savedBefore;
    Frame->GetProject()->Slides->SetCurrentIndex(0, false);
    ObjectEditorEmbedded = true;
    Frame->RunCommand(2, 3011, nullptr);
    ASSERT_TRUE(PumpUntil([&] {
        return ActiveObjectEditorFrame && ActiveObjectEditorFrame->Editor->Source &&
               ActiveObjectEditorFrame->Editor->Shown &&
               ActiveObjectEditorFrame->Editor->SlideView->GetSlide();
    }));
    TKovObjectEditor* editor = ActiveObjectEditorFrame->Editor;
    PumpAWhile(20);
    SDL_Window* window = SDL_GetWindowFromID(WindowId());
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window, &wx, &wy);
    TKovSlide* slide = editor->SlideView->GetSlide();
    ASSERT_TRUE(slide && slide->Props && slide->Props->Children.size() == 1u);
    const TByteString guid = slide->Props->Children[0]->GUID;
    // A point of the box on the screen, where the view draws it now: f of the way from its
    // first corner to the opposite one (its middle carries the selection's centre mark).
    auto boxPoint = [&](float f) {
        TKovObject* o = editor->SlideView->FindObjectByGUID(guid);
        if (!o)
            return TPoint{-1, -1};
        TPointF c[4];
        o->GetScreenCorners(c, 0);
        const TPointF v = editor->SlideView->SlideToView(
            {c[0].X + (c[2].X - c[0].X) * f, c[0].Y + (c[2].Y - c[0].Y) * f, 0});
        return editor->SlideView->ClientToScreen(int32_t(std::lround(v.X)),
                                                 int32_t(std::lround(v.Y)));
    };
    auto* undo = dynamic_cast<TKovUndo*>(Frame->GetProject()->Undo);
    ASSERT_NE(undo, nullptr);
    const int32_t stepsBefore = undo->GetCurrentState();
    // Select the box with a click in the view: its line comes on the timeline.
    const TPoint start = boxPoint(0.5f);
    ASSERT_GE(start.X, 0);
    Click({start.X - wx, start.Y - wy});
    TSlideTimeline* timeline = editor->SlideTimeline;
    ASSERT_TRUE(PumpUntil([&] { return timeline->GetLineCount() == 1; }));
    TKovObjectProps* box = timeline->Lines[0]->Props;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->KeyFrames.Count(), 1);
    // A click in the line's time area at 2 s moves the cursor there.
    TObjectLine* line = timeline->Lines[0];
    const TPoint at2s = timeline->ClientToScreen(timeline->TimeToX(2000), 0);
    const TPoint lineMid = line->ClientToScreen(0, line->Height() / 2);
    Click({at2s.X - wx, lineMid.Y - wy});
    const double slack = 1 / std::max(timeline->Axis.PixelsPerMs, 0.001) + 1;
    EXPECT_NEAR(timeline->CursorTime, 2000, slack) << "the click moves the cursor";
    // Ins adds a keyframe there, selected.
    PressKey(SDLK_INSERT, SDL_SCANCODE_INSERT);
    // Each undo step reads the slide again: the box's properties are looked up anew.
    auto keyCount = [&] {
        return timeline->GetLineCount() == 1 && timeline->Lines[0]->Props
                   ? timeline->Lines[0]->Props->KeyFrames.Count()
                   : -1;
    };
    Services->FlushUpdates();
    test::XvfbScreenshot("keyframes_added");
    ASSERT_TRUE(PumpUntil([&] { return keyCount() == 2; })) << keyCount();
    box = timeline->Lines[0]->Props;
    EXPECT_NEAR(box->KeyFrames.Get(1)->Time, 2000, slack);
    ASSERT_EQ(timeline->SelectedKeyFrames.size(), 1u);
    EXPECT_EQ(timeline->SelectedKeyFrames[0], box->KeyFrames.Get(1));
    EXPECT_EQ(undo->GetCurrentState(), stepsBefore + 1) << "the keyframe is one undo step";
    // The Animation tab: a new keyframe keys nothing until its Pan box is checked; then Pan
    // in pixels, 400 typed into Pan X.
    TKovObjectPropList* props = editor->PropList;
    Click(WindowMiddle(props->Tabs->GetCaption(1), wx, wy));
    ASSERT_TRUE(PumpUntil([&] { return props->GetTabIndex() == 1; }));
    TFrameControl* panCheck = props->GroupChecks[kgPos]->GetEditor();
    const TPoint panBox = panCheck->ClientToScreen(panCheck->Height() / 2, panCheck->Height() / 2);
    Click({panBox.X - wx, panBox.Y - wy});
    ASSERT_TRUE(PumpUntil([&] { return props->GroupChecks[kgPos]->GetText() == u"1"; }));
    EXPECT_EQ(undo->GetCurrentState(), stepsBefore + 2) << "keying Pan is a step of its own";
    // The Pan unit opens the units menu under it; "Pixels (px)" is chosen with the mouse.
    std::vector<UnicodeString> unitRows;
    int32_t menuTop = -1;
    GStudioSteps.push_back(
        {[] {
             const auto levels = OpenMenuLevels();
             return levels.size() == 1 && levels[0].Form->ServiceForm->RepaintCount > 0;
         },
         [&] {
             const TMenuLevelInfo l = OpenMenuLevels()[0];
             l.Form->FlushUpdates();
             Services->FlushUpdates();
             for (TQxMenuItem* r : l.Menu->Rows)
                 unitRows.push_back(r->Caption);
             menuTop = TFormServices::GetBoundsRect(l.Form).Top;
             test::XvfbScreenshot("keyframes_units_menu");
             const TRect px = l.RowRect(1);
             PushClick(uint32_t(l.Form->ServiceForm->Controller->ExistingHandle()),
                       px.Left + 12, (px.Top + px.Bottom) / 2);
         }});
    TMeasureLabel* panUnit = props->MeasureLabels[0];
    const int32_t unitBottom = panUnit->ClientToScreen(0, panUnit->Height()).Y;
    Click(WindowMiddle(panUnit, wx, wy));
    ASSERT_TRUE(PumpUntil([&] { return props->MeasureUnits[0] == 1; }));
    EXPECT_TRUE(GStudioSteps.empty());
    EXPECT_EQ(unitRows, (std::vector<UnicodeString>{u"Percentage (%)", u"Pixels (px)",
                                                    u"Original Points (pt)"}));
    EXPECT_NEAR(menuTop, unitBottom, 8) << "the menu opens under the unit";
    EXPECT_EQ(panUnit->Text, u"px");
    TFrameControl* panX = props->ParamEdits[kpPosX]->GetEditor();
    Click(WindowMiddle(panX, wx, wy));
    PressKey(SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL);
    for (const char* digit : {"4", "0", "0"}) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = WindowId();
        std::snprintf(e.text.text, sizeof e.text.text, "%s", digit);
        SDL_PushEvent(&e);
        PumpAWhile(3);
    }
    PumpAWhile(10);
    EXPECT_EQ(UnicodeToUTF8(props->ParamEdits[kpPosX]->GetText()), "400");
    double shownX = 0;
    ASSERT_TRUE(props->GetCommonParam(kpPosX, shownX));
    EXPECT_NEAR(shownX, 400, 0.5) << "the keyframe's left edge is 400 pixels in";
    EXPECT_EQ(undo->GetCurrentState(), stepsBefore + 3) << "the typed digits are one step";
    Services->FlushUpdates();
    test::XvfbScreenshot("keyframes_pan_typed");
    // Play past 2 s, then look at 0 s and 2 s.
    Click(WindowMiddle(timeline->PlayButton, wx, wy));
    EXPECT_TRUE(PumpUntil([&] { return timeline->Playing && timeline->CursorTime > 2100; }));
    Click(WindowMiddle(timeline->PlayButton, wx, wy));
    EXPECT_TRUE(PumpUntil([&] { return !timeline->Playing; }));
    const test::TXvfbRgb yellow{255, 220, 0};
    auto pixel = [](const test::TXvfbShot& shot, TPoint p) { return shot.At(p.X, p.Y); };
    // The view draws on its own frame clock: shots are taken until the box shows (a few).
    auto shotAt = [&](double t, const char* name, TPoint& left, TPoint& right) {
        const TPoint x = timeline->ClientToScreen(timeline->TimeToX(t), 0);
        Click({x.X - wx, lineMid.Y - wy});
        test::TXvfbShot shot;
        for (int i = 0; i < 10; ++i) {
            PumpAWhile(20);
            Services->FlushUpdates();
            left = boxPoint(0.3f);
            right = boxPoint(0.7f);
            shot = test::XvfbScreenshot(name);
            if (test::Distance(pixel(shot, left), yellow) < 40)
                break;
        }
        return shot;
    };
    TPoint left0, right0, left2, right2;
    const test::TXvfbShot shot0 = shotAt(0, "keyframes_at_0s", left0, right0);
    const test::TXvfbShot shot2 = shotAt(2000, "keyframes_at_2s", left2, right2);
    EXPECT_LT(test::Distance(pixel(shot0, left0), yellow), 40) << "the box at 0 s";
    EXPECT_LT(test::Distance(pixel(shot2, left2), yellow), 40) << "the box at 2 s";
    EXPECT_GT(left2.X - left0.X, 20) << "it moved right";
    EXPECT_GT(test::Distance(pixel(shot2, left0), yellow), 100) << "gone from its 0 s place";
    EXPECT_GT(test::Distance(pixel(shot0, right2), yellow), 100) << "not yet at its 2 s place";
    // Ctrl+Z from the timeline takes back one step a press: the typed Pan X, the keying of
    // Pan (a keyframe added with Ins keys no group until one is checked), the keyframe. The
    // slide is then as it was saved.
    Click({at2s.X - wx, lineMid.Y - wy});
    struct Back {
        int32_t Keys;
        bool PanKeyed;
    };
    const Back backs[] = {{2, true}, {2, false}, {1, false}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("Ctrl+Z " + std::to_string(i + 1));
        PressKey(SDLK_z, SDL_SCANCODE_Z, KMOD_LCTRL);
        ASSERT_TRUE(PumpUntil([&] { return undo->GetCurrentState() == stepsBefore + 2 - i; }));
        ASSERT_TRUE(PumpUntil([&] { return keyCount() == backs[i].Keys; })) << keyCount();
        TKovObjectProps* now = timeline->Lines[0]->Props;
        if (backs[i].Keys == 2) {
            EXPECT_EQ(now->KeyFrames.Get(1)->KeysGroup(kgPos), backs[i].PanKeyed);
        }
    }
    Click(WindowMiddle(editor->CloseButton, wx, wy));
    ASSERT_TRUE(PumpUntil([&] { return Frame->ObjectEditor == nullptr; }));
    ASSERT_TRUE(Frame->SaveProject(false));
    // Reading the rows added the keys they show, empty (as saved projects keep them).
    auto withoutEmptyKeys = [](const std::string& text) {
        std::string out, line;
        for (size_t at = 0; at < text.size();) {
            const size_t end = std::min(text.find('\n', at), text.size());
            line = text.substr(at, end - at);
            at = end + 1;
            const bool empty = line.size() >= 2 && line.compare(line.size() - 2, 2, "=\r") == 0;
            if (!empty && line.find("TreeNode=") == std::string::npos)
                out += line + "\n";
        }
        return out;
    };
    EXPECT_EQ(withoutEmptyKeys(SlideSection(Env->Read("shows/Keys.kov"))),
              withoutEmptyKeys(savedBefore));
}

// The editor's header button 11 shows the strip of the project's sound tracks under the slide
// timeline: a row per track, the waveform of each sound that overlaps the slide; again, it
// hides it.
TEST_F(XvfbStudioMain, EditorAudioStripShowsTheSoundTracksOfTheSlide)
{
    DrawFormsWith3D = true;
    OpenShown();
    const std::string wav = Env->U("shows/tone.wav");
    std::string text = EditorProject();
    // Track 1 plays the tone from 0 for 6 s; track 2 from 4 s on, after slide 1.
    const std::string item = "object I0:TMusicItem\nGUID={E0000000-0000-0000-0000-00000000000";
    text.insert(text.find("[Times]"),
                "object Music:Music\nobject T0:TMusicTrack\n" + item + "A}\nFileName=" + wav +
                    "\nDuration=6000\nend\nend\nobject T1:TMusicTrack\n" + item +
                    "B}\nFileName=" + wav +
                    "\nCrossMode=1\nPause=4000\nDuration=2000\nend\nend\nend\n");
    Env->Write("shows/Sound.kov", text);
    const std::string sox = "sox -q -n -r 22050 -c 1 '" + wav + "' synth 6 sine 330 vol 0.8";
    ASSERT_EQ(std::system(sox.c_str()), 0);
    ASSERT_TRUE(Frame->OpenProject(UTF8ToUnicode(Env->U("shows/Sound.kov")), nullptr, false));
    Frame->GetProject()->Slides->SetCurrentIndex(0, false);
    ObjectEditorEmbedded = true;
    Frame->RunCommand(2, 3011, nullptr);
    ASSERT_TRUE(PumpUntil([&] {
        return ActiveObjectEditorFrame && ActiveObjectEditorFrame->Editor->Source &&
               ActiveObjectEditorFrame->Editor->Shown;
    }));
    TSlideTimeline* timeline = ActiveObjectEditorFrame->Editor->SlideTimeline;
    ASSERT_TRUE(timeline->Tracks);
    TFrameMediaButton* wave = nullptr;
    for (TFrameMediaButton* b : timeline->Buttons)
        if (b && b->GetName() == u"11")
            wave = b;
    ASSERT_NE(wave, nullptr);
    SDL_Window* window = SDL_GetWindowFromID(WindowId());
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window, &wx, &wy);
    const bool shownBefore = timeline->WaveformShown;
    if (shownBefore) {
        Click(WindowMiddle(wave, wx, wy));  // a stored setting showed it: start hidden
        ASSERT_TRUE(PumpUntil([&] { return !timeline->WaveformShown; }));
    }
    EXPECT_FALSE(timeline->Tracks->GetVisible());
    Click(WindowMiddle(wave, wx, wy));
    ASSERT_TRUE(PumpUntil([&] { return timeline->WaveformShown; }));
    TSlideTrackList* strip = timeline->Tracks;
    EXPECT_TRUE(strip->GetVisible());
    EXPECT_GT(strip->Height(), 0);
    EXPECT_EQ(strip->GetPosition().Y + strip->Height(), timeline->Height()) << "at the bottom";
    ASSERT_EQ(strip->RowCount(), 2) << "a row per sound track";
    ASSERT_EQ(strip->Rows[0]->Waves.size(), 1u) << "the music plays over slide 1";
    EXPECT_EQ(strip->Rows[1]->Waves.size(), 0u) << "the second sound starts after slide 1";
    TSlideTrackWave* w = strip->Rows[0]->Waves[0];
    ASSERT_TRUE(w->Data);
    ASSERT_TRUE(PumpUntil([&] { return w->Data->IsReady(); }, 1500));
    PumpAWhile(10);
    Services->FlushUpdates();
    const test::TXvfbShot shot = test::XvfbScreenshot("object_editor_audio_strip");
    ASSERT_FALSE(shot.Rgb.empty());
    // The waveform's colour (89, 190, 135) across the slide's part of the row.
    int32_t waved = 0;
    for (int32_t x = strip->SlideStartX + 2; x < strip->SlideEndX - 2; ++x)
        for (int32_t y = 0; y < w->Height(); ++y) {
            const TPoint at = w->ClientToScreen(x - w->GetPosition().X, y);
            waved += test::Distance(shot.At(at.X, at.Y), {89, 190, 135}) < 30;
        }
    EXPECT_GT(waved, (strip->SlideEndX - strip->SlideStartX) / 2) << "the waveform is drawn";
    Click(WindowMiddle(wave, wx, wy));
    ASSERT_TRUE(PumpUntil([&] { return !timeline->WaveformShown; }));
    EXPECT_FALSE(strip->GetVisible());
    if (shownBefore) {
        Click(WindowMiddle(wave, wx, wy));
        PumpUntil([&] { return timeline->WaveformShown; });
    }
    Click(WindowMiddle(ActiveObjectEditorFrame->Editor->CloseButton, wx, wy));
    ASSERT_TRUE(PumpUntil([&] { return Frame->ObjectEditor == nullptr; }));
    GetKovProgram()->ProjectModified = false;
    Frame->Questions.SaveChanges = [] { return 1; };
}

TEST_F(XvfbStudioMain, ObjectEditorRunsInAModalWindowOfItsOwn)
{
    DrawFormsWith3D = true;  // the slide view draws through the GL drawer
    OpenShown();
    Env->Write("shows/Three.kov", EditorProject());
    ASSERT_TRUE(Frame->OpenProject(UTF8ToUnicode(Env->U("shows/Three.kov")), nullptr, false));
    Frame->GetProject()->Slides->SetCurrentIndex(2, false);
    ObjectEditorEmbedded = false;
    UnicodeString caption;
    test::TXvfbShot shot;
    TPoint at{};
    GStudioSteps.push_back(
        {[] {
             if (!ActiveObjectEditorFrame || !ActiveObjectEditorFrame->Editor->Shown ||
                 !ActiveObjectEditorFrame->Editor->SlideView->GetSlide())
                 return false;
             SDL_Window* w = SDL_GetWindowFromID(NewestShownWindow());
             return w != nullptr;
         },
         [&] {
             TKovObjectEditorFrame* f = ActiveObjectEditorFrame;
             f->FormServices->FlushUpdates();
             for (int i = 0; i < 10; ++i) {
                 SDL_WaitEventTimeout(nullptr, 20);
                 Pump();
             }
             f->FormServices->FlushUpdates();
             caption = f->FormServices->GetCaption();
             const TRect r = f->Editor->SlideView->GetGeometry().SlideRect;
             at = f->Editor->SlideView->ClientToScreen(r.Left + r.Width() / 10,
                                                       r.Top + r.Height() / 10);
             shot = test::XvfbScreenshot("object_editor_modal");
             f->FormServices->Close(true);
         }});
    Frame->RunCommand(2, 3011, nullptr);
    ObjectEditorEmbedded = true;
    EXPECT_TRUE(GStudioSteps.empty());
    EXPECT_EQ(Frame->ObjectEditor, nullptr) << "nothing stays embedded";
    EXPECT_EQ(ActiveObjectEditorFrame, nullptr);
    EXPECT_EQ(caption, u"Objects and Animation (Slide 3 of 3)");
    EXPECT_LT(test::Distance(shot.At(at.X, at.Y), {30, 30, 200}), 24) << "slide 3 is blue";
    EXPECT_FALSE(Frame->State.ActionsDisabled);
}

TEST_F(XvfbStudioMain, BackUpShowsItsPanelWithAPercentage)
{
    // A project of a few large pictures, so the panel stays up for a screenshot.
    std::string slides;
    for (int i = 1; i <= 4; ++i) {
        const std::string pic = Env->U("b/pic" + std::to_string(i) + ".bmp");
        Env->Write("b/pic" + std::to_string(i) + ".bmp",
                   "BM" + std::string(size_t(24) << 20, char('0' + i)));
        slides += "[Slide" + std::to_string(i) +
                  "]\nbstyle=1\nobject Container:Root\n  object Image1:Image\n    ImageName=" +
                  pic + "\n    ImageIndex=1\n  end\nend\n";
    }
    std::string times = "[times]\nopt_slidescount=4\n";
    for (int i = 1; i <= 4; ++i)
        times += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(i * 1500) + "\n";
    Env->Write("b/Show.kov", "[Main]\nfiletype=Project file of KOV Vantor Studio\n"
                             "globalversion=1\nminorversion=34\ntype=save\nopt_scr_width=160\n"
                             "opt_scr_height=90\n" + slides + times);
    OpenShown();
    PumpUntil([&] { return NoteAt("Request:1") >= 0; });
    ASSERT_TRUE(Frame->OpenProject(UTF8ToUnicode(Env->U("b/Show.kov")), nullptr, false));
    const UnicodeString zip = UTF8ToUnicode(Env->U("b/Show backup.zip"));
    test::TFileDialogScope dialogs;
    dialogs = [&](TSaveDialog& d) {
        d.Files->Add(zip);
        d.FileName = zip;
        return true;
    };
    // The note at the end is a modal box: answered here, so that the loop below goes on.
    std::vector<std::string> boxes;
    Frame->Dialogs.Box = [&](const std::string& key, const UnicodeString&) {
        boxes.push_back(key);
        return 0;
    };
    Frame->BackupProject();
    dialogs.Reset();
    ASSERT_GE(NoteAt("BackupStarted"), 0);
    bool shot = false;
    std::string percent;
    for (int i = 0; i < 3000 && NoteAt("BackupDone") < 0 && NoteAt("BackupFailed") < 0; ++i) {
        SDL_WaitEventTimeout(nullptr, 5);
        Pump();
        if (!shot) {
            for (const std::string& n : Notes)
                if (n.rfind("BackupProgress:", 0) == 0 && n != "BackupProgress:0")
                    percent = n;
            if (!percent.empty()) {
                Services->FlushUpdates();
                StudioScreenshot("studio_backup_panel");
                shot = true;
            }
        }
    }
    EXPECT_GE(NoteAt("BackupDone"), 0);
    EXPECT_TRUE(shot) << "the panel showed a percentage";
    EXPECT_TRUE(FileExists(zip));
    EXPECT_EQ(boxes, (std::vector<std::string>{"BackupDone"}));
    Frame->Dialogs.Box = nullptr;
}

// A project with 3 s of music: Alt+E runs the export command, which asks for the format (Enter
// takes WAV), then for the file (Enter takes the proposed name in the Documents folder), shows
// its progress panel over the window while the encoder works, and writes the WAV.
TEST_F(XvfbStudioMain, SoundtrackExportWritesAWavThroughTheBoxes)
{
    namespace fs = std::filesystem;
    const fs::path music = Env->Root / "music.wav";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i "
                           "sine=frequency=440:sample_rate=44100 -t 3 -ac 2 -c:a pcm_s16le '" +
                           music.string() + "'")
                              .c_str()),
              0);
    OpenShown();
    auto doc = New<TIniFile>();
    doc->WriteBool(u"Main", u"globalversion", true);
    doc->WriteInteger(u"Times", u"opt_slidescount", 2);
    doc->WriteInteger(u"Times", u"opt_synchpos1", 1500);
    doc->WriteInteger(u"Times", u"opt_synchpos2", 3000);
    doc->WriteString(u"Slide1", u"bfn", u"");
    doc->WriteString(u"Slide2", u"bfn", u"");
    TIniObject* block = TIniObject::Create(doc->ForceSection(u"Main"), u"Music", u"Music");
    TIniObject* track = TIniObject::Create(block, u"Track1", u"TMusicTrack");
    TIniObject* item = TIniObject::Create(track, u"Item1", u"TMusicItem");
    TIniList::WriteString(item, u"FileName", UTF8ToUnicode(music.string()));
    TIniList::WriteString(item, u"Duration", u"3000");
    UnicodeString error;
    ASSERT_TRUE(LoadProjectIni(doc.Get(), Frame->GetProject(), &error)) << UnicodeToUTF8(error);
    Frame->GetProject()->WriteString(u"::projectname:Project1", u"song");

    ExportBackEnd().SoundtrackReader = &CreateProjectSoundtrackReader;
    // The library's own dialogs, the encoder gated by the test.
    const TBackEndScope<TStudioBackEnd> gated(StudioBackEnd(),
                                              {.AudioExportEncode = &GatedSoundtrackEncoder});
    GExportGate = 0;
    struct TRestore {
        ~TRestore() { ExportBackEnd().SoundtrackReader = nullptr; }
    } restore;

    const int32_t formsBefore = LivingFormServices();
    std::string optionsCaption, saveCaption;
    uint32_t optionsWindow = 0;
    // The options dialog: Enter confirms WAV.
    GStudioSteps.push_back({[&] { return LivingFormServices() > formsBefore; }, [&] {
                                SDL_SetModState(KMOD_NONE);  // Alt is up again
                                optionsWindow = NewestShownWindow();
                                optionsCaption =
                                    SDL_GetWindowTitle(SDL_GetWindowFromID(optionsWindow));
                                StudioScreenshot("export_options");
                                PushKeyPress(optionsWindow, SDLK_RETURN);
                            }});
    // The save dialog, a window of its own: Enter saves under the proposed name.
    GStudioSteps.push_back({[&] { return NewestShownWindow() > optionsWindow; }, [&] {
                                const uint32_t id = NewestShownWindow();
                                saveCaption = SDL_GetWindowTitle(SDL_GetWindowFromID(id));
                                StudioScreenshot("export_save");
                                PushKeyPress(id, SDLK_RETURN);
                            }});
    // Alt+E, the command's shortcut, as the keyboard sends it.
    SDL_SetModState(KMOD_LALT);
    PushKey(WindowId(), SDLK_LALT, true, KMOD_LALT);
    PushKey(WindowId(), SDLK_e, true, KMOD_LALT);
    PushKey(WindowId(), SDLK_e, false, KMOD_LALT);
    PushKey(WindowId(), SDLK_LALT, false, 0);
    ASSERT_TRUE(PumpUntil([&] { return GStudioSteps.empty() && Frame->SoundExporter; }))
        << "both boxes came";
    SDL_SetModState(KMOD_NONE);
    EXPECT_EQ(optionsCaption, "Export Soundtrack to File");
    EXPECT_EQ(saveCaption, "Save As");
    ASSERT_NE(Frame->SoundExporter, nullptr);
    // The panel while the encoder holds after its first report (the report may have reached
    // the window while the keys were still being pumped).
    auto findPanel = [&]() -> TProgressPanel* {
        for (int32_t i = 0; i < Frame->ChildCount(); ++i)
            if (auto* p = dynamic_cast<TProgressPanel*>(Frame->GetChild(i)))
                return p;
        return nullptr;
    };
    ASSERT_TRUE(PumpUntil([&] {
        TProgressPanel* p = findPanel();
        return GExportGate == 1 && p && p->StepCount >= 2;
    })) << "the progress panel shows over the window with the first report";
    TProgressPanel* panel = findPanel();
    EXPECT_EQ(panel->TextLabel->GetText(), u"Writing the soundtrack 19%")
        << "the first 102400 of 529200 bytes";
    int32_t finishedMs = -1;
    auto finished = [&](const UnicodeString&, int32_t ms) { finishedMs = ms; };
    TKovAudioExport* exporter = Frame->SoundExporter;
    exporter->OnFinished = decltype(exporter->OnFinished)::Of(finished);
    struct TForget {
        TKovAudioExport* E;
        ~TForget() { E->OnFinished = {}; }
    } forget{exporter};
    Services->FlushUpdates();
    const TStudioShot shot = StudioScreenshot("export_progress");
    ASSERT_GE(shot.Rgb.size(), size_t(1280 * 1024 * 3)) << "no screenshot";
    const TPoint at = panel->ClientToScreen(0, 0);
    // The panel's face shows at its corner; its text and bar are drawn in other colours.
    const uint32_t face = shot.At(at.X + 3, at.Y + 3);
    int32_t ink = 0;
    for (int32_t y = 0; y < panel->Height(); ++y)
        for (int32_t x = 0; x < panel->Width(); ++x)
            ink += shot.At(at.X + x, at.Y + y) != face;
    EXPECT_GT(ink, 200) << "the text and the bar are drawn";
    const TPoint windowAt = Frame->ClientToScreen(0, 0);
    EXPECT_NE(shot.At(windowAt.X + 2, windowAt.Y + Frame->Height() / 2), face)
        << "the panel stands out from the window";

    GExportGate = 2;
    GExportGate.notify_all();
    ASSERT_TRUE(PumpUntil([&] { return finishedMs >= 0; }));
    EXPECT_EQ(finishedMs, 3000);
    panel = nullptr;
    for (int32_t i = 0; i < Frame->ChildCount(); ++i)
        if (dynamic_cast<TProgressPanel*>(Frame->GetChild(i)))
            panel = static_cast<TProgressPanel*>(Frame->GetChild(i));
    EXPECT_EQ(panel, nullptr) << "the panel goes when the export is done";
    const fs::path wav = Env->Root / "home/Documents/song.wav";
    ASSERT_TRUE(fs::exists(wav));
    EXPECT_EQ(fs::file_size(wav), 44u + 3u * 44100u * 4u) << "3 s of 16-bit stereo at 44.1 kHz";
    std::ifstream in(wav, std::ios::binary);
    char head[12] = {};
    in.read(head, 12);
    EXPECT_EQ(std::string(head, 4), "RIFF");
    EXPECT_EQ(std::string(head + 8, 4), "WAVE");
}

TEST_F(XvfbStudioMain, LayoutTabsAndTheCollapseButtonByMouse)
{
    for (const char* f : {"toolbarconf.ini", "toolbar-default.ini"})
        Env->Write(std::string("bin/") + f, ReadText((std::string(KOV_STUDIO_DATA "/") + f).c_str()));
    OpenShown();
    TKOVFormHorzPanel* p = Frame->HorzPanel;
    ASSERT_TRUE(p);
    const int32_t menu = WindowMenuHeight(Services);
    const TPoint client = Frame->ClientToScreen(0, 0);
    const auto window = [&](TFrameControl* c, int32_t x, int32_t y) {
        const TPoint q = c->ClientToScreen(x, y);
        return TPoint{q.X - client.X, q.Y - client.Y + menu};
    };
    // The timeline tab: its layout, with the two zoom buttons beside the collapse button.
    const TPoint tab = window(p->ViewTabs, p->ViewTabs->Width() * 3 / 4, p->ViewTabs->Height() / 2);
    PushClick(WindowId(), tab.X, tab.Y);
    EXPECT_TRUE(PumpUntil([&] { return Frame->LayoutState.TimelineMode; }));
    EXPECT_TRUE(p->ZoomInButton->GetVisible());
    EXPECT_LE(p->ZoomInButton->GetBoundsRect().Right, p->ZoomOutButton->GetBoundsRect().Left);
    // Back to the slide list, then the collapse button maximises it.
    const TPoint slides = window(p->ViewTabs, p->ViewTabs->Width() / 4, p->ViewTabs->Height() / 2);
    PushClick(WindowId(), slides.X, slides.Y);
    EXPECT_TRUE(PumpUntil([&] { return !Frame->LayoutState.TimelineMode; }));
    const int32_t splitterY = p->HorzSplitter->GetPosition().Y;
    const TPoint collapse =
        window(p->CollapseButton, p->CollapseButton->Width() / 2, p->CollapseButton->Height() / 2);
    PushClick(WindowId(), collapse.X, collapse.Y);
    EXPECT_TRUE(PumpUntil([&] { return Frame->LayoutState.SlidesMaximized; }));
    EXPECT_FALSE(p->UpperArea->GetVisible());
    Services->FlushUpdates();
    // The picture shows on the button: some of its pixels are the picture's grey.
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(SDL_GetWindowFromID(WindowId()), &wx, &wy);
    TStudioShot shot = StudioScreenshot("studio_collapse");
    ASSERT_FALSE(shot.Rgb.empty()) << "no screenshot";
    int32_t grey = 0;
    for (int32_t y = 0; y < p->CollapseButton->Height(); ++y)
        for (int32_t x = 0; x < p->CollapseButton->Width(); ++x) {
            const TPoint w = window(p->CollapseButton, x, y);
            const uint32_t px = shot.At(wx + w.X, wy + w.Y);
            grey += std::abs(int((px >> 16) & 0xFF) - 0x80) <= 12 &&
                    std::abs(int((px >> 8) & 0xFF) - 0x88) <= 12 &&
                    std::abs(int(px & 0xFF) - 0x90) <= 12;
        }
    EXPECT_GE(grey, 20) << "the chevron picture";
    PushClick(WindowId(), collapse.X, collapse.Y);
    EXPECT_TRUE(PumpUntil([&] { return !Frame->LayoutState.SlidesMaximized; }));
    EXPECT_TRUE(p->UpperArea->GetVisible());
    EXPECT_EQ(p->HorzSplitter->GetPosition().Y + p->HorzSplitter->Height(), splitterY + 6)
        << "the splitter back where it was";
    GetKovProgram()->ProjectModified = false;
    Frame->Questions.SaveChanges = [] { return 1; };
}

// Slides another program put on the clipboard while the studio runs, its window staying in
// front: the Slide menu offers Paste, and a click on the row pastes them. (SDL tells of no
// copy made while another program already held the clipboard: Paste stayed grey, a click on
// it did nothing, until the window came forward again.) The other program is xclip, given
// first a plain text, which greys Paste, then the slides this studio copied.
TEST_F(XvfbStudioMain, ClipboardOfAnotherProgramPastedFromTheSlideMenu)
{
    if (std::system("command -v xclip >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no xclip to play the other program";
    const std::vector<test::TXvfbRgb> colours = {{220, 30, 30}, {30, 200, 40}, {40, 60, 220}};
    Env->Write("shows/Colours.kov", test::SolidSlidesProject(colours, 3000, true));
    ASSERT_NO_FATAL_FAILURE(OpenProjectShown(Env->U("shows/Colours.kov")));
    TSlides* slides = Frame->GetProject()->Slides;
    ASSERT_EQ(slides->GetCount(), 3);
    slides->SetAllSelected(false);
    slides->GetItem(1)->SetSelected(true);
    Frame->State.SlidePanelFocused = true;
    Frame->RunCommand(2, 3001, nullptr);
    ASSERT_TRUE(Frame->State.SlidesOnClipboard);
    Env->Write("slides.txt", UnicodeToUTF8(Clipbrd()->GetText()));
    Env->Write("plain.txt", "plain text");

    // xclip in the foreground serves the clipboard until another program takes it.
    std::vector<pid_t> owners;
    struct TEnd {
        std::vector<pid_t>& Pids;
        ~TEnd()
        {
            for (pid_t p : Pids) {
                kill(p, SIGTERM);
                waitpid(p, nullptr, 0);
            }
        }
    } end{owners};
    auto own = [&](const std::string& file) {
        std::string a0 = "xclip", a1 = "-quiet", a2 = "-selection", a3 = "clipboard", a4 = "-i",
                    a5 = Env->U(file);
        char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), a5.data(),
                        nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawnp(&pid, "xclip", nullptr, nullptr, argv, environ), 0);
        owners.push_back(pid);
    };
    ASSERT_NO_FATAL_FAILURE(own("plain.txt"));
    ASSERT_TRUE(PumpUntil([&] { return !Frame->State.SlidesOnClipboard; }))
        << "a plain text on the clipboard greys Paste";
    ASSERT_NO_FATAL_FAILURE(own("slides.txt"));
    ASSERT_TRUE(PumpUntil([&] { return Frame->State.SlidesOnClipboard; }))
        << "slides copied by another program while it held the clipboard make Paste ready";

    // The Slide menu by a click on the bar, then its Paste row.
    const TRect bar = MenuBarItemRect(Services, 3);
    ASSERT_FALSE(bar.Right <= bar.Left) << "no Slide entry on the bar";
    std::vector<UnicodeString> rows;
    bool pasteEnabled = false;
    GStudioSteps.push_back(
        {[] {
             const auto levels = OpenMenuLevels();
             return levels.size() == 1 && levels[0].Form->ServiceForm->RepaintCount > 0;
         },
         [&] {
             const TMenuLevelInfo l = OpenMenuLevels()[0];
             l.Form->FlushUpdates();
             int32_t paste = -1;
             for (size_t i = 0; i < l.Menu->Rows.size(); ++i) {
                 rows.push_back(l.Menu->Rows[i]->Caption);
                 if (l.Menu->Rows[i]->Caption == u"&Paste")
                     paste = int32_t(i);
             }
             test::XvfbScreenshot("slide_menu_paste");
             ASSERT_GE(paste, 0) << "a Paste row";
             pasteEnabled = !(l.Menu->Rows[size_t(paste)]->Flags & mfDisabled);
             const TRect r = l.RowRect(paste);
             PushClick(uint32_t(l.Form->ServiceForm->Controller->ExistingHandle()),
                       r.Left + 12, (r.Top + r.Bottom) / 2);
         }});
    PushClick(WindowId(), (bar.Left + bar.Right) / 2, (bar.Top + bar.Bottom) / 2);
    ASSERT_TRUE(PumpUntil([&] { return GStudioSteps.empty() && OpenMenuLevels().empty(); }));
    EXPECT_TRUE(pasteEnabled) << "Paste is offered";
    EXPECT_TRUE(PumpUntil([&] { return slides->GetCount() == 4; }))
        << "the click on Paste pasted the slide; slides: " << slides->GetCount();
}

}  // namespace
}  // namespace kov
