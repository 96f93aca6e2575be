// The create-style dialog from the main window on a real X server (RunOnXvfb.sh), as a new
// user meets it: slides 2-3 of the sample project selected, Ctrl+J shows the wizard with start
// 2 and count 2 (a screenshot of it), "Blue" typed over the selected name and Enter file the
// style in the user store, whose index then lists it; Ctrl+Shift+J shows the stored
// description as text (a screenshot of the editor); the styles dialog then lists "Blue" under
// "User Styles" (a click on that category, a screenshot), and a click on it plays its preview,
// whose region leaves the empty panel's colour. Runs only where the test command set
// KOV_XVFB_TEST.
#include "XvfbStudioSupport.h"
#include "GuiBackEndScopes.h"
#include "KovProject.h"
#include "StylePageCategoryList.h"
#include "StylePageHelper.h"
#include "StylePageQueue.h"
#include "StylePageStyleList.h"
#include "StylePageViewer.h"
#include "StylesDialog.h"
#include "StyleWizardForm.h"
#include "StyleWizardPages.h"
#include "StyleWizardStores.h"
#include "qxFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameEdit.h"
#include "qxFrameList.h"
#include "qxFrameMemo.h"
#include "qxIni.h"
#include "qxKOVStyleStorage.h"
#include "qxSlidePanel.h"
#include "qxTabOptionsList.h"
#include "qxKovSlideView.h"
#include "qxUTF8.h"
#include "qxCaseFolding.h"
#include "qxFrameShowViewer.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <filesystem>
#include <fstream>

namespace kov {
namespace {

test::TXvfbSteps GSwSteps;
void (*GSwSavedModalWait)() = nullptr;

void StyleWizardModalWait()
{
    GSwSteps.RunNext("the style wizard or the styles dialog never showed", [] {
        if (TFrameStyleWizardForm* d = RunningStyleWizard())
            FormServicesOf(d)->Close(false);
        if (TKOVStyleDlg* d = RunningStylesDialog())
            d->Finish(sdrClosed);
    });
    test::WaitAsBefore(GSwSavedModalWait);
}

// The running dialog's window, shown and painted.
SDL_Window* StyleWizardWindow()
{
    TFrameStyleWizardForm* d = RunningStyleWizard();
    return d ? test::ShownDialogWindow(FormServicesOf(d)) : nullptr;
}

// The running styles dialog's window, shown and painted.
SDL_Window* StylesDialogWindow()
{
    TKOVStyleDlg* d = RunningStylesDialog();
    return d ? test::ShownDialogWindow(FormServicesOf(d)) : nullptr;
}

// A left click on control's centre in the styles dialog's window (the modal loop takes it).
void ClickInStylesDialog(TFrameControl* control)
{
    ASSERT_NE(StylesDialogWindow(), nullptr);
    test::ClickInDialog(FormServicesOf(RunningStylesDialog()), control);
}

// The category tab of the styles dialog captioned text, or nil.
TFrameTab* StylesDialogTab(const UnicodeString& text)
{
    TKOVStyleDlg* d = RunningStylesDialog();
    TFrameTabList* tabs = d && d->StylePanel && d->StylePanel->CategoryPanel
                              ? d->StylePanel->CategoryPanel->TabList
                              : nullptr;
    for (int32_t i = 0; tabs && i < tabs->GetCount(); ++i)
        if (TFrameTab* tab = tabs->GetTab(i); tab && tab->Caption && tab->Caption->GetText() == text)
            return tab;
    return nullptr;
}

// The row of the styles dialog's style list captioned name, or nil.
TFrameControl* StyleRow(const UnicodeString& name)
{
    TKOVStyleDlg* d = RunningStylesDialog();
    TFrameList* list = d ? d->StylePanel->StylePanel->GetList() : nullptr;
    for (int32_t i = 0; list && i < list->GetCount(); ++i)
        if (TFrameCaption* c = list->GetItem(i)->GetCaption(); c && c->GetText() == name)
            return list->GetItem(i);
    return nullptr;
}

// The pixels of the styles dialog's preview region (the viewer panel above its position bar) on
// a screenshot of the screen, and their commonest colour.
struct TPreviewPixels {
    std::vector<test::TXvfbRgb> Pixels;
    test::TXvfbRgb Common;
    // The share of the pixels farther than a rounding step from other's commonest colour.
    double Changed(const TPreviewPixels& other) const
    {
        if (Pixels.empty() || other.Common.R < 0)
            return 0;
        size_t n = 0;
        for (const test::TXvfbRgb& p : Pixels)
            n += test::Distance(p, other.Common) > 12;
        return double(n) / double(Pixels.size());
    }
};

TPreviewPixels PreviewRegion(const test::TXvfbShot& shot)
{
    TPreviewPixels r;
    TKOVStyleDlg* d = RunningStylesDialog();
    TFrameControl* panel = d ? d->StylePanel->ViewerPanel : nullptr;
    SDL_Window* w = StylesDialogWindow();
    if (!panel || !w || shot.Rgb.empty())
        return r;
    auto* s = static_cast<TDrawFormServices*>(FormServicesOf(d));
    const TPoint origin = s->ServiceForm->ClientToScreen({0, 0});
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(w, &wx, &wy);
    const TPoint p = panel->ClientToScreen(0, 0);
    const int x0 = p.X - origin.X + wx, y0 = p.Y - origin.Y + wy;
    const int bar = panel->ScaleY(8);  // the position bar at the bottom
    std::map<test::TXvfbRgb, int> count;
    for (int y = y0 + 2; y < y0 + panel->Height() - bar - 2; y += 2)
        for (int x = x0 + 2; x < x0 + panel->Width() - 2; x += 2) {
            const test::TXvfbRgb c = shot.At(x, y);
            r.Pixels.push_back(c);
            ++count[c];
        }
    int most = 0;
    for (const auto& [c, n] : count)
        if (n > most) {
            most = n;
            r.Common = c;
        }
    return r;
}

void ShootStyleWizard(const char* name)
{
    SDL_Window* w = StyleWizardWindow();
    ASSERT_NE(w, nullptr);
    FormServicesOf(RunningStyleWizard())->FlushUpdates();
    SDL_Delay(200);
    SDL_Rect r{};
    SDL_GetWindowPosition(w, &r.x, &r.y);
    SDL_GetWindowSize(w, &r.w, &r.h);
    test::XvfbScreenshot(name, &r);
}

// Text typed and keys pressed in the dialog's window, as SDL delivers them.
void PushToStyleWizard(const char* text, SDL_Keycode key, SDL_Scancode code)
{
    SDL_Window* w = StyleWizardWindow();
    ASSERT_NE(w, nullptr);
    const uint32_t id = SDL_GetWindowID(w);
    if (text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = id;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
        SDL_PushEvent(&e);
    }
    if (key) {
        for (uint32_t type : {uint32_t(SDL_KEYDOWN), uint32_t(SDL_KEYUP)}) {
            SDL_Event e{};
            e.type = type;
            e.key.windowID = id;
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = key;
            e.key.keysym.scancode = code;
            SDL_PushEvent(&e);
        }
    }
}

// The texts of every caption inside control, depth first.
void CaptionTexts(TFrameControl* control, std::vector<std::string>& texts)
{
    if (auto* c = dynamic_cast<TFrameCaption*>(control))
        texts.push_back(UnicodeToUTF8(c->GetText()));
    for (int32_t i = 0; i < control->ChildCount(); ++i)
        CaptionTexts(control->GetChild(i), texts);
}

class XvfbStyleWizard : public test::XvfbMainWindowTest {
protected:
    void SetUp() override
    {
        test::XvfbMainWindowTest::SetUp();
        if (IsSkipped())
            return;
        PumpRounds = 250;
        // The program's folder ships the buttons folder, which the sources of styles name.
        std::filesystem::create_directories(Env->Root / "bin/All/Buttons");
        DrawFormsWith3D = true;  // as in the program: the styles dialog's preview is a GL view
        GSwSavedModalWait = DrawBackEnd().ModalWait;
        test::BeginModalWait(&StyleWizardModalWait);
        GSwSteps.clear();
    }
    void TearDown() override
    {
        test::XvfbMainWindowTest::TearDown();
        if (!test::OnXvfb())
            return;
        test::EndModalWait();
        GSwSteps.clear();
    }
    void ClickSlide(int index)
    {
        TKovSlideItem* item = Frame->SlidePanel->SlideView->SlideItem(index);
        Click(InWindow(PictureCentre(item)));
    }
};

TEST_F(XvfbStyleWizard, CtrlJFilesTheSelectedSlidesAsAStyleCtrlShiftJShowsItsText)
{
    // A copy: other cases open the shipped sample at the same time, and a project open elsewhere
    // stops the opening at the question whether to open it here as well.
    const std::filesystem::path folder = std::filesystem::path(Env->U("sample"));
    std::filesystem::copy(std::filesystem::u8path(KOV_SAMPLE_PROJECT_FOLDER), folder,
                          std::filesystem::copy_options::recursive);
    const std::string sample = (folder / "Sample Project.kov").string();
    ASSERT_TRUE(std::ifstream(sample).good()) << sample;
    ASSERT_NO_FATAL_FAILURE(OpenProjectShown(sample));
    TKovSlideView* view = Frame->SlidePanel->SlideView;
    ASSERT_TRUE(PumpUntil([&] { return view->ItemCount() >= 3; }));
    ClickSlide(1);
    SDL_SetModState(KMOD_LSHIFT);
    ClickSlide(2);
    SDL_SetModState(KMOD_NONE);
    ASSERT_TRUE(PumpUntil([&] { return Frame->GetProject()->Slides->GetSelectedCount() == 2; }))
        << "slides 2-3 selected";

    std::string range;
    GSwSteps.push_back({[] { return StyleWizardWindow() != nullptr; }, [&] {
                            TStyleWizardHelper* w = RunningStyleWizard()->WizardPages.Get();
                            range = UnicodeToUTF8(w->Slides->Edits[0]->GetText() + u" " +
                                                  w->Slides->Edits[1]->GetText());
                            ShootStyleWizard("style_wizard_create");
                            PushToStyleWizard("Blue", 0, SDL_SCANCODE_UNKNOWN);
                        }});
    GSwSteps.push_back({[] {
                            TFrameStyleWizardForm* d = RunningStyleWizard();
                            return d && d->WizardPages->Description->NameEdit->GetText() ==
                                            u"Blue";
                        },
                        [] {
                            ShootStyleWizard("style_wizard_typed");
                            PushToStyleWizard(nullptr, SDLK_RETURN, SDL_SCANCODE_RETURN);
                        }});
    PressKey(SDLK_j, SDL_SCANCODE_J, KMOD_LCTRL);
    ASSERT_TRUE(PumpUntil([&] { return GSwSteps.empty() && !RunningStyleWizard(); }));
    EXPECT_EQ(range, "2 2");
    TKovProject* project = Frame->GetProject();
    const UnicodeString guid = project->ReadString(u"::style_guid:");
    ASSERT_TRUE(IsStyleGUIDText(guid)) << UnicodeToUTF8(guid);
    EXPECT_EQ(project->ReadString(u"::style_name:My style"), u"Blue");
    // The user store's index on disk lists it.
    auto stored = New<TKOVStyleStorage>(GetKovProgram()->GetUserSlideStylesFolder() +
                                        u"styles.ini");
    TStyleInfo info;
    ASSERT_TRUE(stored->FindStyle(guid, info, kStyleKeyGUID));
    EXPECT_EQ(info.Name, u"Blue");
    EXPECT_NE(stored->GetTemplate(guid, kStyleKeyGUID), nullptr) << "the stored style loads";

    std::string firstLine;
    int32_t lines = 0;
    GSwSteps.push_back({[] { return StyleWizardWindow() != nullptr; }, [&] {
                            TFrameStyleWizardForm* d = RunningStyleWizard();
                            EXPECT_EQ(d->GetMode(), 1);
                            lines = d->EditorPage->Memo->GetLineCount();
                            firstLine = UnicodeToUTF8(d->EditorPage->Memo->GetLine(0));
                            ShootStyleWizard("style_wizard_edit");
                            PushToStyleWizard(nullptr, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
                        }});
    PressKey(SDLK_j, SDL_SCANCODE_J, KMOD_LCTRL | KMOD_LSHIFT);
    ASSERT_TRUE(PumpUntil([&] { return GSwSteps.empty() && !RunningStyleWizard(); }));
    EXPECT_GT(lines, 4);
    EXPECT_EQ(firstLine.rfind("<template", 0), 0u) << firstLine;
    EXPECT_NE(firstLine.find("name=\"Blue\""), std::string::npos) << firstLine;
    EXPECT_EQ(project->ReadString(u"::style_guid:"), guid) << "Escape changed nothing";

    // The styles dialog lists the new style under "User Styles".
    std::vector<std::string> userStyles, rowTexts;
    UnicodeString category, chosen;
    std::string previewState;
    TPreviewPixels emptyPreview, preview;
    std::thread looker;
    std::atomic<bool> seen{false};
    const std::function<void()> look = [&] {
        TKOVStyleDlg* d = RunningStylesDialog();
        if (seen.load() || !d)
            return;
        TViewerQueue* q = d->StylePanel->ViewerQueue;
        previewState = !q->Viewer              ? "no viewer"
                       : !q->Viewer->Engine()  ? "no engine"
                       : q->IsPending()        ? "pending"
                       : !q->Viewer->GetVisible() ? "hidden"
                                               : "shown";
        previewState += ", chosen " + UnicodeToUTF8(d->StylePanel->GetSelectedStyleId()) +
                        ", builds " + std::to_string(d->StylePanel->PreviewBuilds);
        if (previewState.rfind("shown", 0) != 0)
            return;
        preview = PreviewRegion(test::XvfbScreenshot("styles_dialog_preview"));
        if (preview.Changed(emptyPreview) <= 0.3)
            return;
        seen.store(true);
        chosen = d->StylePanel->GetSelectedStyleId();
        SDL_Window* w = StylesDialogWindow();
        SDL_Rect r{};
        SDL_GetWindowPosition(w, &r.x, &r.y);
        SDL_GetWindowSize(w, &r.w, &r.h);
        test::XvfbScreenshot("styles_dialog_blue_preview", &r);
        d->Finish(sdrClosed);
    };
    GSwSteps.push_back({[] { return StylesDialogWindow() && StylesDialogTab(u"User Styles"); },
                        [] { ClickInStylesDialog(StylesDialogTab(u"User Styles")); }});
    GSwSteps.push_back(
        {[] {
             TKOVStyleDlg* d = RunningStylesDialog();
             return d && d->StylePanel->CategoryPanel->GetSelectedCategory() == u"User Styles" &&
                    d->StylePanel->StylePanel->GetList()->GetCount() > 0;
         },
         [&] {
             TKOVStyleDlg* d = RunningStylesDialog();
             category = d->StylePanel->CategoryPanel->GetSelectedCategory();
             TFrameList* list = d->StylePanel->StylePanel->GetList();
             for (int32_t i = 0; i < list->GetCount(); ++i) {
                 if (TFrameCaption* c = list->GetItem(i)->GetCaption())
                     userStyles.push_back(UnicodeToUTF8(c->GetText()));
                 CaptionTexts(list->GetItem(i), rowTexts);
             }
             SDL_Window* w = StylesDialogWindow();
             FormServicesOf(d)->FlushUpdates();
             SDL_Delay(200);
             SDL_Rect r{};
             SDL_GetWindowPosition(w, &r.x, &r.y);
             SDL_GetWindowSize(w, &r.w, &r.h);
             const test::TXvfbShot shot = test::XvfbScreenshot("styles_dialog_user_styles", &r);
             emptyPreview = PreviewRegion(shot);
             if (TFrameControl* blue = StyleRow(u"Blue"))
                 ClickInStylesDialog(blue);
             // Chosen, the style is built on the worker and plays in the preview region. A
             // playing viewer runs its own loop, which takes posted calls but never waits as
             // the modal loop does: a clock thread posts the looks from here on.
             looker = std::thread([&] {
                 for (int i = 0; i < 120 && !seen.load(); ++i) {
                     std::this_thread::sleep_for(std::chrono::milliseconds(250));
                     if (!seen.load())
                         Post(look);
                 }
                 Post([&] {
                     if (TKOVStyleDlg* d = RunningStylesDialog())
                         d->Finish(sdrClosed);
                 });
             });
         }});
    Frame->ChooseSlideStyle();
    const bool closed =
        PumpUntil([&] { return GSwSteps.empty() && !RunningStylesDialog(); }, 2000);
    if (looker.joinable())
        looker.join();
    Pump();  // the thread's last posts
    ASSERT_TRUE(closed);
    EXPECT_TRUE(SameText(chosen, guid)) << "the click chose Blue; the preview: " << previewState;
    EXPECT_GT(preview.Changed(emptyPreview), 0.3)
        << "the preview region kept the background colour " << emptyPreview.Common.R << ","
        << emptyPreview.Common.G << "," << emptyPreview.Common.B;
    EXPECT_EQ(category, u"User Styles");
    EXPECT_NE(std::find(userStyles.begin(), userStyles.end(), "Blue"), userStyles.end())
        << "listed: " << ::testing::PrintToString(userStyles);
    for (const std::string& t : rowTexts)
        EXPECT_TRUE(t.empty() || t[0] != '?') << "a text missing from the language file: " << t;
}

}  // namespace
}  // namespace kov
