// The theme windows from the main window on a real X server (RunOnXvfb.sh), with the shipped
// styles: the styles dialog, opened on the Themes tab with a theme that shuffles its styles,
// builds and plays it, and "Make Random theme" builds another order; its menu's Theme Create
// opens the theme editor, whose tool buttons show their signs whole, and where a click on a
// style's box fills the preview pane with the preview's sample pictures. Runs only where the test command set KOV_XVFB_TEST.
#include "XvfbStudioSupport.h"
#include "GuiBackEndScopes.h"
#include "StudioWiringSupport.h"
#include "StylePageHelper.h"
#include "StylePageQueue.h"
#include "StylePageThemeProps.h"
#include "StylePageViewer.h"
#include "StylesDialog.h"
#include "ThemeEditor.h"
#include "ThemeEditorDialog.h"
#include "ThemePanel.h"
#include "UnitSlideOptions.h"
#include "kovEffectHelper3.h"
#include "kovEffectOptItems.h"
#include "kovProjEffectHelper.h"
#include "qxFrameOptionsList.h"
#include "qxFrameShowViewer.h"
#include "qxIni.h"
#include "qxKovEffects.h"
#include "qxKovSlideControls.h"
#include "KovProject.h"
#include "qxKovSlideView.h"
#include "qxSlidePanel.h"
#include "qxStdFrameControls.h"
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

namespace kov {
namespace {

namespace fs = std::filesystem;

constexpr char16_t kFramed[] = u"{5A1D0001-0000-4000-8000-000000000001}";
constexpr char16_t kFourParts[] = u"{5A1D0002-0000-4000-8000-000000000002}";
constexpr char16_t kNoStyle[] = u"{5A1D0000-0000-4000-8000-000000000000}";

test::TXvfbSteps GThemeSteps;
void (*GThemeSavedModalWait)() = nullptr;

void CloseThemeWindows()
{
    if (TKOVThemeDlg* d = RunningThemeDialog())
        d->Finish(0);
    if (TKOVStyleDlg* d = RunningStylesDialog())
        d->Finish(sdrClosed);
}

void RunThemeStep()
{
    GThemeSteps.RunNext("a theme window never came to the awaited state", CloseThemeWindows);
}

void ThemeModalWait()
{
    RunThemeStep();
    test::WaitAsBefore(GThemeSavedModalWait);
}

// The built theme's styles in the order they play.
std::string StyleOrder(TIniFile* doc)
{
    std::string order;
    TIniSection* times = doc ? TIniFile::FindSection(doc, u"ThemeTimes") : nullptr;
    for (int32_t i = 0; times && i < times->Count(); ++i)
        order += UnicodeToUTF8(times->Items(i)->GetName()) + " ";
    return order;
}

// The share of a screen rectangle's pixels (every second one each way) in strong colour: the
// sample pictures' sky and grass, never the grey stand-ins of missing pictures.
double ShareColourful(const test::TXvfbShot& shot, const SDL_Rect& r)
{
    size_t all = 0, colourful = 0;
    for (int y = r.y; y < r.y + r.h; y += 2)
        for (int x = r.x; x < r.x + r.w; x += 2) {
            const test::TXvfbRgb c = shot.At(x, y);
            ++all;
            colourful += std::max({c.R, c.G, c.B}) - std::min({c.R, c.G, c.B}) > 60;
        }
    return all ? double(colourful) / double(all) : 0;
}

class XvfbThemeEditor : public test::XvfbMainWindowTest {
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
        // The user's theme: three of the shipped styles, shuffled.
        const std::string item1 = UnicodeToUTF8(kFramed), item2 = UnicodeToUTF8(kFourParts),
                          item3 = UnicodeToUTF8(kNoStyle);
        const fs::path themes =
            fs::path(UnicodeToUTF8(GetKovProgram()->GetUserThemesFolder())) / "Themes.ini";
        fs::create_directories(themes.parent_path());
        std::ofstream(themes) << "[Themes]\nminorversion=34\nobject Mine:grouptheme\n"
                                 "  object Shuffled:theme\n    Count=3\n    Item1="
                              << item1 << "\n    Item2=" << item2 << "\n    Item3=" << item3
                              << "\n    IsRandom=1\n  end\nend\n";
        TIniSection* select = GetKovProgram()->GetSettingsIni()->ForceSection(u"StyleSelect");
        TIniList::WriteString(select, u"mode", u"sdmTheme");
        TIniList::WriteString(select, u"activetheme", u"Mine|Shuffled");
        DrawFormsWith3D = true;  // as in the program: the previews are GL views
        PumpRounds = 250;
        GThemeSavedModalWait = DrawBackEnd().ModalWait;
        test::BeginModalWait(&ThemeModalWait);
        GThemeSteps.clear();
    }
    void TearDown() override
    {
        test::XvfbMainWindowTest::TearDown();
        if (!test::OnXvfb())
            return;
        test::EndModalWait();
        GThemeSteps.clear();
        Wiring.reset();
    }
    // The studio's own seams (the slide options' transition editor among them), put back after
    // the case.
    std::optional<test::TStudioWiring> Wiring;
};

TEST_F(XvfbThemeEditor, RandomThemeBuildsAnotherOrderAndTheEditorsPaneShowsThePreview)
{
    // A copy: other cases open the shipped sample at the same time, and a project open elsewhere
    // stops the opening at the question whether to open it here as well.
    const std::filesystem::path folder = std::filesystem::path(Env->U("sample"));
    std::filesystem::copy(std::filesystem::u8path(KOV_SAMPLE_PROJECT_FOLDER), folder,
                          std::filesystem::copy_options::recursive);
    const std::string sample = (folder / "Sample Project.kov").string();
    ASSERT_NO_FATAL_FAILURE(OpenProjectShown(sample));
    TKovSlideView* view = Frame->SlidePanel->SlideView;
    ASSERT_TRUE(PumpUntil([&] { return view->ItemCount() >= 3; }));
    // Three pictures for the theme: slides 1-3 chosen.
    Click(InWindow(PictureCentre(view->SlideItem(0))));
    SDL_SetModState(KMOD_LSHIFT);
    Click(InWindow(PictureCentre(view->SlideItem(2))));
    SDL_SetModState(KMOD_NONE);
    ASSERT_TRUE(PumpUntil([&] { return Frame->GetProject()->Slides->GetSelectedCount() == 3; }));

    auto styles = [] { return RunningStylesDialog(); };
    auto built = [&] {
        TKOVStyleDlg* d = styles();
        return d && test::ShownDialogWindow(FormServicesOf(d)) && d->BuiltTheme &&
               !d->StylePanel->ViewerQueue->IsPending();
    };
    std::string firstOrder, randomOrder;
    TIniFile* shownDoc = nullptr;
    int32_t clicks = 0;
    // "Make Random theme" until the order differs (a new seed may draw the same order).
    std::function<void()> random = [&] {
        TKOVStyleDlg* d = styles();
        shownDoc = d->BuiltTheme.Get();
        ++clicks;
        test::ClickInDialog(FormServicesOf(d), d->ThemePanel->PropertyPanel->RandomButton);
        GThemeSteps.push_front({[&] { return built() && styles()->BuiltTheme.Get() != shownDoc; },
                                [&] {
                                    randomOrder = StyleOrder(styles()->BuiltTheme.Get());
                                    if (randomOrder == firstOrder && clicks < 8)
                                        random();
                                }});
    };
    GThemeSteps.push_back({built, [&] {
                               TKOVStyleDlg* d = styles();
                               firstOrder = StyleOrder(d->BuiltTheme.Get());
                               TStylePropList* props = d->ThemePanel->PropertyPanel;
                               ASSERT_TRUE(props && props->RandomButton &&
                                           props->RandomButton->GetVisible());
                               random();
                           }});
    // Theme Create of the menu: the styles dialog closes and the main window opens the editor.
    GThemeSteps.push_back({[&] { return !randomOrder.empty(); },
                           [&] {
                               test::XvfbScreenshot("theme_random_preview");
                               styles()->MenuCommand("menu_ThemeCreate");
                           }});

    SDL_Rect pane{};
    test::TXvfbRgb empty;
    double shown = 0, colourful = 0;
    std::string state;
    std::atomic<bool> seen{false}, done{false};
    GThemeSteps.push_back(
        {[] {
             TKOVThemeDlg* d = RunningThemeDialog();
             return d && test::ShownDialogWindow(FormServicesOf(d)) &&
                    d->Editor->TreeEntryOf(kFramed);
         },
         [&] {
             TKOVThemeDlg* d = RunningThemeDialog();
             FormServicesOf(d)->FlushUpdates();
             SDL_Delay(200);
             pane = test::ScreenRectOf(FormServicesOf(d), d->Editor->PreviewPanel);
             const test::TXvfbShot shot = test::XvfbScreenshot("theme_editor_empty");
             empty = shot.Background(pane.x, pane.x + pane.w, pane.y + pane.h / 2);
             // The four tool buttons show their signs whole (an ellipsis on three of them
             // left them to be told apart by trying: the first of those deletes a style).
             const std::pair<TFrameControl*, const char16_t*> tools[] = {
                 {d->Editor->AddButton, u"+"}, {d->Editor->DelButton, u"\u2212"},
                 {d->Editor->UpButton, u"\u2191"}, {d->Editor->DownButton, u"\u2193"}};
             for (const auto& [control, sign] : tools) {
                 auto* button = dynamic_cast<TFrameButton*>(control);
                 ASSERT_NE(button, nullptr);
                 EXPECT_EQ(button->GetCaption()->GetText(), UnicodeString(sign));
                 EXPECT_EQ(button->GetCaption()->Mode(), 1) << "the sign is drawn whole";
             }
             TStyleListItem* framed = d->Editor->TreeEntryOf(kFramed);
             test::ClickInDialog(FormServicesOf(d), framed->Box);
         }});
    // The preview plays in a loop of its own, which takes posted calls but never waits as the
    // modal loop does: from here on a clock thread posts the looks.
    const std::function<void()> look = [&] {
        TKOVThemeDlg* d = RunningThemeDialog();
        if (seen.load() || !d)
            return;
        TFrameShowViewer* v = d->PreviewViewer ? d->PreviewViewer->GetViewer() : nullptr;
        state = "rows " + std::to_string(d->Editor->StyleRowCount()) +
                (v ? v->Engine() ? ", playing" : ", no engine" : ", no viewer");
        if (!v || !v->Engine())
            return;
        const test::TXvfbShot shot = test::XvfbScreenshot("theme_editor_pane");
        shown = test::ShareUnlike(shot, pane, empty);
        colourful = ShareColourful(shot, pane);
        if (shown <= 0.3 || colourful <= 0.2)
            return;
        seen.store(true);
        SDL_Rect r{};
        SDL_Window* w = test::ShownDialogWindow(FormServicesOf(d));
        SDL_GetWindowPosition(w, &r.x, &r.y);
        SDL_GetWindowSize(w, &r.w, &r.h);
        test::XvfbScreenshot("theme_editor_preview", &r);
        d->Finish(0);
    };
    // One look waits at a time: a screenshot may take longer than the clock's step.
    std::atomic<bool> posted{false};
    std::thread looker([&] {
        for (int i = 0; i < 240 && !done.load(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            if (posted.exchange(true))
                continue;
            Post([&] {
                if (pane.w > 0)
                    look();
                else
                    RunThemeStep();
                posted.store(false);
            });
        }
        Post(CloseThemeWindows);  // what never came is reported below
    });
    Frame->ChooseSlideStyle();
    const bool closed = PumpUntil(
        [&] { return GThemeSteps.empty() && !RunningStylesDialog() && !RunningThemeDialog(); },
        2000);
    if (!closed || !seen.load())
        CloseThemeWindows();
    done.store(true);
    looker.join();
    Pump();  // the thread's last posts
    ASSERT_TRUE(closed);
    EXPECT_FALSE(firstOrder.empty());
    EXPECT_NE(randomOrder, firstOrder) << "after " << clicks << " clicks";
    EXPECT_TRUE(seen.load()) << "the pane kept its colour " << empty.R << "," << empty.G << ","
                             << empty.B << " (" << shown << " unlike, " << colourful
                             << " in colour); " << state;
}

// A style's slide comes on the project's default transition (with the style's own duration),
// and every reader says what that plays: slide 5 of the sample (mosaic, 1.2 s), Slide Style,
// "Framed Picture", OK. The sample ticks no transition in its options, so the default plays
// none: the tile reads 0.0, and the slide's Transition page (from the tile's button) shows the
// default chosen with a line that says no transition plays, where it once read "Project
// default, own duration, 2 s" over a cut and nothing else.
TEST_F(XvfbThemeEditor, AStyledSlidesTransitionPageSaysWhatItPlays)
{
    Wiring.emplace();
    Env->Write("bin/All/StylesAndTransitions/Transitions/effectstore.ini",
               ReadText(KOV_STUDIO_DATA "/StylesAndTransitions/Transitions/effectstore.ini"));
    const std::filesystem::path folder = std::filesystem::path(Env->U("sample"));
    std::filesystem::copy(std::filesystem::u8path(KOV_SAMPLE_PROJECT_FOLDER), folder,
                          std::filesystem::copy_options::recursive);
    ASSERT_NO_FATAL_FAILURE(OpenProjectShown((folder / "Sample Project.kov").string()));
    TKovSlideView* view = Frame->SlidePanel->SlideView;
    ASSERT_TRUE(PumpUntil([&] { return view->ItemCount() >= 5; }));
    Click(InWindow(PictureCentre(view->SlideItem(4))));
    TKovProject* project = Frame->GetProject();
    ASSERT_TRUE(PumpUntil([&] {
        return project->Slides->GetSelectedCount() == 1 && project->Slides->GetItem(4)->IsSelected();
    }));
    auto effectOf = [&](int32_t i) {
        TEffectProp* e = project->Effects->GetSlideEffect(0, i);
        return (e ? UnicodeToUTF8(e->GetName()) : std::string("none")) + " " +
               std::to_string(project->Slides->GetEffectTime(i, false));
    };
    ASSERT_EQ(effectOf(4), "mosaic 1200");
    ASSERT_FALSE(project->Effects->HasCheckedEffect()) << "the sample ticks no transition";
    TIniSection* select = GetKovProgram()->GetSettingsIni()->ForceSection(u"StyleSelect");
    TIniList::WriteString(select, u"mode", u"sdmStyle");
    TIniList::WriteString(select, u"activestyle", kFramed);
    bool applied = false;
    GThemeSteps.push_back(
        {[] {
             TKOVStyleDlg* d = RunningStylesDialog();
             return d && test::ShownDialogWindow(FormServicesOf(d)) && d->OkButton &&
                    d->OkButton->IsEnabled() && d->StylePanel->IsPreviewCurrent() &&
                    !d->StylePanel->ViewerQueue->IsPending();
         },
         [&] {
             TKOVStyleDlg* d = RunningStylesDialog();
             EXPECT_EQ(d->StylePanel->GetSelectedStyleId(), kFramed);
             test::ClickInDialog(FormServicesOf(d), d->OkButton);
             applied = true;
         }});
    // The dialogs' previews play in loops of their own: a clock thread posts the steps.
    // (Its calls may still wait in the queue when the case ends: they hold what they use.)
    std::atomic<bool> done{false};
    auto posted = std::make_shared<std::atomic<bool>>(false);
    std::thread clock([this, &done, posted] {
        for (int i = 0; i < 480 && !done.load(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            if (posted->exchange(true))
                continue;
            Post([posted] {
                RunThemeStep();
                posted->store(false);
            });
        }
        Post([] {
            CloseThemeWindows();
            if (TKovSlideOptionsFrame* d = TSlideOptionsDialogRun::Current)
                d->FormServices->Close(false);
        });
    });
    struct TJoin {
        std::atomic<bool>& Done;
        std::thread& Clock;
        ~TJoin()
        {
            Done.store(true);
            Clock.join();
        }
    } join{done, clock};
    Frame->ChooseSlideStyle();
    ASSERT_TRUE(PumpUntil([&] { return applied && !RunningStylesDialog(); }, 2000));
    ASSERT_EQ(project->Slides->GetCount(), 12);
    ASSERT_NE(project->Slides->GetItem(4)->GetSection()->FindObject(u"Container"), nullptr)
        << "slide 5 is the style's";
    // The style's slide: the project default with a duration of its own, which plays nothing
    // in a project that ticks no transition.
    EXPECT_EQ(effectOf(4), "defowntime 0");
    ASSERT_TRUE(PumpUntil([&] { return ThumbnailsReady(view, 12) && !view->IsAnimating(); }, 3000));
    Services->FlushUpdates();
    TKovSlideItem* tile = view->SlideItem(4);
    ASSERT_TRUE(tile && tile->EffectTimeEdit);
    EXPECT_EQ(UnicodeToUTF8(tile->EffectTimeEdit->GetText()), "0.0") << "the tile says it";
    test::XvfbScreenshot("style_framed_applied");

    // The tile's transition button: the Transition page shows what the slide plays.
    const UnicodeString note =
        GetEffectText(u"DefaultPlaysNone", u"No transition plays?");
    std::string chosen;
    std::vector<std::string> texts, cut;
    GThemeSteps.push_back(
        {[] {
             TKovSlideOptionsFrame* d = TSlideOptionsDialogRun::Current;
             return d && d->Transitions && d->Transitions->List &&
                    d->Transitions->List->GetSelectedEffect() &&
                    d->Transitions->List->PropertyList->LineCount() > 0;
         },
         [&] {
             TKovSlideOptionsFrame* d = TSlideOptionsDialogRun::Current;
             d->FormServices->FlushUpdates();
             chosen = UnicodeToUTF8(d->Transitions->List->GetSelectedEffect()->GetName());
             std::function<void(TFrameControl*)> walk = [&](TFrameControl* c) {
                 if (!c || !c->GetVisible())
                     return;
                 if (auto* caption = dynamic_cast<TFrameCaption*>(c))
                     texts.push_back(UnicodeToUTF8(caption->GetText()));
                 for (int32_t i = 0; i < c->ChildCount(); ++i)
                     walk(c->GetChild(i));
             };
             walk(d->Transitions->List->PropertyList);
             cut = test::CutCaptions(d->Transitions->List->PropertyList);
             test::XvfbScreenshot("style_framed_transition_page");
             d->CancelButton->Click();
         }});
    ASSERT_TRUE(PumpUntil([&] { return !view->IsAnimating(); }));
    TFrameControl* button = tile->EffectButton;
    Click(InWindow(button->ClientToScreen(button->Width() / 2, button->Height() / 2)));
    ASSERT_TRUE(PumpUntil([&] { return GThemeSteps.empty() && !TSlideOptionsDialogRun::Current; },
                          2000));
    EXPECT_EQ(chosen, "defowntime") << "the page shows the transition the style wrote";
    EXPECT_NE(std::find(texts.begin(), texts.end(), UnicodeToUTF8(note)), texts.end())
        << "the page says that no transition plays";
    EXPECT_EQ(cut, std::vector<std::string>{}) << "cut on the Transition page";
}

}  // namespace
}  // namespace kov
