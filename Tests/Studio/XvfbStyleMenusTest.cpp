// The styles dialog from the main window on a real X server (RunOnXvfb.sh), with the shipped
// styles and the program's own file dialog: a right click on a style opens the style menu, and
// the picture strip's "+" tile opens the open dialog, where two pictures typed by name land in
// the strip, and a style whose files are damaged is refused with a word. Runs only where the
// test command set KOV_XVFB_TEST.
#include "XvfbStudioSupport.h"
#include "GuiBackEndScopes.h"
#include "StylePageHelper.h"
#include "StylePagePropPanel.h"
#include "StylePageQueue.h"
#include "StylePageStrip.h"
#include "StylePageStyleList.h"
#include "StylesDialog.h"
#include "UiDriver.h"
#include "qxDrawMenus.h"
#include "qxFrameList.h"
#include "qxFrameMemo.h"
#include "qxIniUndo.h"
#include "KovProject.h"
#include "qxMenuServices.h"
#include "qxStdFrameControls.h"
#include "winWndAPI.h"
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kov {
namespace {

namespace fs = std::filesystem;

test::TXvfbSteps GStyleSteps;
void (*GStyleSavedModalWait)() = nullptr;

void CloseStyleWindows()
{
    for (const TMenuLevelInfo& l : OpenMenuLevels())
        l.Form->Close(false);
    if (TKOVStyleDlg* d = RunningStylesDialog())
        d->Finish(sdrClosed);
}

void StyleModalWait()
{
    GStyleSteps.RunNext("the styles dialog never came to the awaited state", CloseStyleWindows);
    test::WaitAsBefore(GStyleSavedModalWait);
}

void StyleMenuWait()
{
    GStyleSteps.RunNext("the styles dialog never came to the awaited state", CloseStyleWindows);
    TMsg msg;
    if (WndAPI->PeekMessage(msg, 0, 0, 0, PM_NOREMOVE))
        MenuLoopTakeMessage();
    else
        SDL_WaitEventTimeout(nullptr, 20);
}

// The newest shown window: the one that opened last.
uint32_t NewestWindow()
{
    uint32_t id = 0;
    for (uint32_t i = 1; i < 256; ++i)
        if (SDL_Window* w = SDL_GetWindowFromID(i))
            if (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN)
                id = i;
    return id;
}

class XvfbStyleMenus : public test::XvfbMainWindowTest {
protected:
    void SetUp() override
    {
        test::XvfbMainWindowTest::SetUp();
        if (IsSkipped())
            return;
        fs::create_directories(Env->Root / "bin/All/Buttons");
        fs::create_directories(Env->Root / "bin/All/StylesAndTransitions");
        fs::copy(fs::path(KOV_STUDIO_DATA) / "StylesAndTransitions/Slide Styles",
                 Env->Root / "bin/All/StylesAndTransitions/Slide Styles",
                 fs::copy_options::recursive);
        DrawFormsWith3D = true;  // as in the program: the previews are GL views
        PumpRounds = 250;
        GStyleSavedModalWait = DrawBackEnd().ModalWait;
        test::BeginModalWait(&StyleModalWait);
        test::BeginMenuWait(&StyleMenuWait);
        GStyleSteps.clear();
    }
    void TearDown() override
    {
        test::XvfbMainWindowTest::TearDown();
        if (!test::OnXvfb())
            return;
        test::EndModalWait();
        test::EndMenuWait();
        GStyleSteps.clear();
    }
    // A project of two solid slides, both selected, and the styles dialog opening on it; the
    // steps run inside its modal loop.
    void RunStylesDialog()
    {
        Env->Write("shows/Styles.kov", test::SolidSlidesProject({{200, 30, 30}, {30, 200, 30}},
                                                                3000));
        ASSERT_NO_FATAL_FAILURE(OpenProjectShown(Env->U("shows/Styles.kov")));
        TSlides* slides = Frame->GetProject()->Slides;
        slides->SetAllSelected(true);
        Frame->ChooseSlideStyle();
        ASSERT_TRUE(PumpUntil([&] { return GStyleSteps.empty() && !RunningStylesDialog(); }, 2000));
    }
    static bool DialogShown()
    {
        TKOVStyleDlg* d = RunningStylesDialog();
        return d && test::ShownDialogWindow(FormServicesOf(d)) && d->StylePanel &&
               d->StylePanel->StylePanel && d->StylePanel->StylePanel->GetList()->GetCount() > 1;
    }
};

TEST_F(XvfbStyleMenus, ARightClickOnAStyleOpensTheStyleMenu)
{
    std::vector<UnicodeString> rows;
    UnicodeString menuName;
    GStyleSteps.push_back({DialogShown, [] {
        TKOVStyleDlg* d = RunningStylesDialog();
        // Row 0 is the gap above the first style.
        TFrameControl* entry = d->StylePanel->StylePanel->GetList()->GetItem(1);
        TFormServices* form = FormServicesOf(d);
        const TPoint o = static_cast<TDrawFormServices*>(form)->ServiceForm->ClientToScreen({0, 0});
        const TPoint p = entry->ClientToScreen(entry->Width() / 2, entry->Height() / 2);
        const uint32_t win = test::TUiDriver::WindowOf(form);
        test::TUiDriver::Move(win, p.X - o.X, p.Y - o.Y);
        test::TUiDriver::Button(win, p.X - o.X, p.Y - o.Y, true, SDL_BUTTON_RIGHT);
        test::TUiDriver::Button(win, p.X - o.X, p.Y - o.Y, false, SDL_BUTTON_RIGHT);
    }});
    GStyleSteps.push_back(
        {[] {
             const auto levels = OpenMenuLevels();
             return levels.size() == 1 && levels[0].Form->ServiceForm->RepaintCount > 0;
         },
         [&] {
             const TMenuLevelInfo l = OpenMenuLevels()[0];
             l.Form->FlushUpdates();
             for (TQxMenuItem* r : l.Menu->Rows)
                 rows.push_back(r->Caption);
             test::XvfbScreenshot("styles_style_menu");
             l.Form->Close(false);
         }});
    GStyleSteps.push_back({[] { return OpenMenuLevels().empty(); },
                           [] { RunningStylesDialog()->Finish(sdrClosed); }});
    ASSERT_NO_FATAL_FAILURE(RunStylesDialog());
    ASSERT_EQ(rows.size(), 8u) << "the style menu: three items, a line, two, a line, one";
    EXPECT_NE(UnicodeToUTF8(rows[0]).find("Style"), std::string::npos) << UnicodeToUTF8(rows[0]);
    EXPECT_NE(UnicodeToUTF8(rows[7]).find("Delete"), std::string::npos) << UnicodeToUTF8(rows[7]);
}

TEST_F(XvfbStyleMenus, ThePlusTileOpensTheFileDialogAndTheChosenPicturesLandInTheStrip)
{
    std::vector<std::string> pictures;
    for (const char* colour : {"orange", "purple"}) {
        pictures.push_back(Env->U(std::string("media/") + colour + ".png"));
        fs::create_directories(fs::path(pictures.back()).parent_path());
        const std::string cmd =
            std::string("convert -size 64x48 xc:") + colour + " '" + pictures.back() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    std::vector<UnicodeString> before, after;
    uint32_t dialogWindow = 0;
    auto strip = [] { return RunningStylesDialog()->StylePanel->PictureListHelper.Get(); };
    GStyleSteps.push_back({DialogShown, [&] {
        TKOVStyleDlg* d = RunningStylesDialog();
        dialogWindow = test::TUiDriver::WindowOf(FormServicesOf(d));
        before = strip()->GetFiles();
        test::ClickInDialog(FormServicesOf(d), d->ArrowToggle);  // shows the strip
    }});
    auto plus = [] {
        TKOVStyleDlg* d = RunningStylesDialog();
        TFrameControl* add = d && d->StylePanel->PictureList
                                 ? d->StylePanel->PictureList->FindControl(u"additem", false)
                                 : nullptr;
        return add && add->GetVisible() && add->Width() > 0 ? add : nullptr;
    };
    GStyleSteps.push_back({[&] { return plus() != nullptr; }, [&] {
        test::XvfbScreenshot("styles_strip_before");
        test::ClickInDialog(FormServicesOf(RunningStylesDialog()), plus());
    }});
    // The program's open dialog: the two pictures typed by name, Enter.
    GStyleSteps.push_back({[&] { return NewestWindow() > dialogWindow; }, [&] {
        const uint32_t w = NewestWindow();
        test::XvfbScreenshot("styles_add_images_dialog");
        test::TUiDriver::Type(w, ("\"" + pictures[0] + "\" \"" + pictures[1] + "\"").c_str());
        test::TUiDriver::Enter(w);
    }});
    GStyleSteps.push_back({[&] { return strip()->GetFiles().size() == before.size() + 2; },
                           [&] {
                               after = strip()->GetFiles();
                               FormServicesOf(RunningStylesDialog())->FlushUpdates();
                               test::XvfbScreenshot("styles_strip_after");
                               RunningStylesDialog()->Finish(sdrClosed);
                           }});
    ASSERT_NO_FATAL_FAILURE(RunStylesDialog());
    ASSERT_EQ(after.size(), before.size() + 2);
    EXPECT_EQ(UnicodeToUTF8(after[after.size() - 2]), pictures[0]);
    EXPECT_EQ(UnicodeToUTF8(after.back()), pictures[1]);
}

// The refusal the property panel shows in place of a style's settings; empty when none.
std::string RefusalText()
{
    TKOVStyleDlg* d = RunningStylesDialog();
    std::vector<TFrameControl*> todo{
        d ? static_cast<TFrameControl*>(d->StylePanel->PropertyPanel) : nullptr};
    while (!todo.empty()) {
        TFrameControl* c = todo.back();
        todo.pop_back();
        if (!c)
            continue;
        if (auto* memo = dynamic_cast<TFrameMemo*>(c); memo && c->GetName() == u"refusal")
            return UnicodeToUTF8(memo->GetText());
        for (int32_t i = 0; i < c->ChildCount(); ++i)
            todo.push_back(c->GetChild(i));
    }
    return {};
}

// Two styles of the shipped folder damaged, one in its description (the list of its slides and
// pictures), one in its slides: each chosen after a sound one says why it cannot be used where
// the style's settings were, drops the sound one's preview and keeps Ok off; Enter applies
// nothing, and the project keeps its slides.
TEST_F(XvfbStyleMenus, AStyleWhoseFilesAreDamagedIsRefusedWithAWordAndNothingChanges)
{
    const fs::path styles = Env->Root / "bin/All/StylesAndTransitions/Slide Styles";
    struct TCase {
        const char* Guid;
        const char* File;
    };
    const TCase cases[] = {{"{5A1D0001-0000-4000-8000-000000000001}", "style.xml"},
                           {"{5A1D0002-0000-4000-8000-000000000002}", "source.kov"}};
    for (const TCase& c : cases) {
        std::ofstream out(styles / c.Guid / c.File, std::ios::binary | std::ios::trunc);
        out << "<template name=\"\x01\x02 [Slide";  // cut short, bytes of no text
    }
    const UnicodeString sound = u"{5A1D0000-0000-4000-8000-000000000000}";
    auto click = [](const UnicodeString& guid) {
        TKOVStyleDlg* d = RunningStylesDialog();
        TFrameList* list = d->StylePanel->StylePanel->GetList();
        for (int32_t i = 0; i < list->GetCount(); ++i)
            if (list->GetItem(i)->GetName() == guid)
                test::ClickInDialog(FormServicesOf(d), list->GetItem(i));
    };
    auto ready = [&] {
        TKOVStyleDlg* d = RunningStylesDialog();
        return d->StylePanel->GetSelectedStyleId() == sound && d->OkButton->IsEnabled() &&
               d->StylePanel->PreviewDocument != nullptr;
    };
    std::vector<std::string> refusals;
    std::vector<bool> okAfter, previewAfter, stayed;
    std::chrono::steady_clock::time_point enterAt;
    std::string stage = "opening";  // the last step run, for a failure's report
    // The viewer stays shut: a playing preview's loop holds the modal loop these steps run from.
    GStyleSteps.push_back({DialogShown, [&] {
        RunningStylesDialog()->StylePanel->ViewerQueue->Lock();
        click(sound);
    }});
    for (const TCase& c : cases) {
        const UnicodeString guid = UTF8ToUnicode(c.Guid);
        GStyleSteps.push_back({ready, [&, guid, c] {
            stage = std::string("chose ") + c.File;
            click(guid);
        }});
        GStyleSteps.push_back({[] { return !RefusalText().empty(); }, [&, c] {
            TKOVStyleDlg* d = RunningStylesDialog();
            refusals.push_back(RefusalText());
            okAfter.push_back(d->OkButton->IsEnabled());
            previewAfter.push_back(d->StylePanel->PreviewDocument != nullptr);
            FormServicesOf(d)->FlushUpdates();
            test::XvfbScreenshot(std::string("styles_refused_") + c.File);
            stage = std::string("refused ") + c.File;
            test::TUiDriver::Enter(test::TUiDriver::WindowOf(FormServicesOf(d)));
            enterAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        }});
        // Enter went by: the dialog is still there, then the sound style once more.
        GStyleSteps.push_back({[&] { return std::chrono::steady_clock::now() > enterAt; }, [&, c] {
            stage = std::string("after Enter on ") + c.File;
            stayed.push_back(RunningStylesDialog() != nullptr);
            if (RunningStylesDialog())
                click(sound);
        }});
    }
    GStyleSteps.push_back({ready, [] { RunningStylesDialog()->Finish(sdrClosed); }});
    ASSERT_NO_FATAL_FAILURE(RunStylesDialog());
    ASSERT_EQ(refusals.size(), 2u) << "last step: " << stage;
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].File);
        EXPECT_NE(refusals[i].find("cannot be used"), std::string::npos) << refusals[i];
        EXPECT_NE(refusals[i].find(cases[i].Guid), std::string::npos) << "names its folder";
        EXPECT_FALSE(okAfter[i]);
        EXPECT_FALSE(previewAfter[i]) << "the sound style's preview went";
        EXPECT_TRUE(stayed[i]) << "Enter applied nothing";
    }
    TSlides* slides = Frame->GetProject()->Slides;
    ASSERT_EQ(slides->GetCount(), 2);
    EXPECT_FALSE(Frame->GetProject()->Undo->CanUndo()) << "no change was recorded";
}

}  // namespace
}  // namespace kov
