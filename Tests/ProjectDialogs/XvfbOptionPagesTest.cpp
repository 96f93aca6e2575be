// The navigation-bar page, the shadow dialog and the comment-font page on a real window
// (RunOnXvfb.sh): the page's preview holds the bar's picture on grey 128 while the dark preview
// is on and on white otherwise; the shadow dialog's dial turns with a click; the comment
// preview shows red sample lines; the custom-dialogs page's buttons keep their size. The pages
// run in English from the shipped language file, and every text they ask for must be there.
// Runs only where the test command set KOV_XVFB_TEST; KOV_SCREENSHOT_DIR keeps screenshots as
// PNG files.
#include "KovDocShowKeys.h"
#include "GuiTestUtil.h"
#include "UiDriver.h"
#include "KovDialogsFrame.h"
#include "KovLangTexts.h"
#include "TranslationScope.h"
#include "CustomNavBar.h"
#include "KovNavBarFrame.h"
#include "KovProject.h"
#include "KovShadowFrame.h"
#include "KovTextFontFrame.h"
#include "qxFrameOptionsList.h"
#include "qxFrameRoundAngle.h"
#include "qxImage.h"
#include "qxStdFrameControls.h"
#include "qxCommFrameControls.h"
#include "qxDrawFormServices.h"
#include "qxFormServices.h"
#include "qxForms.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include <SDL2/SDL.h>
#include <optional>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <string>

namespace kov {
namespace {

class XvfbOptionPages : public test::XvfbFormTest {
protected:
    void SetUp() override
    {
        test::XvfbFormTest::SetUp();
        LoadLanguageFiles(UTF8ToUnicode(std::string(KOV_TEST_DATA) + "/../../Data"), u"English");
        // Every text a page asks for and the language file lacks (it would show as a key name).
        Texts.emplace([this](const UnicodeString& section, const UnicodeString& key,
                             const UnicodeString& def) {
            UnicodeString text = GetLangText(section, key, def);
            if (text == def && (def.empty() || def[0] == u'?' || def == u"-notranslation-"))
                Missing.push_back(UnicodeToUTF8(section + u"/" + key));
            return text;
        });
    }
    void TearDown() override
    {
        Texts.reset();
        FreeLanguageFiles();
        test::XvfbFormTest::TearDown();
        EXPECT_TRUE(Missing.empty()) << "texts missing from English.ini, first: " << Missing[0];
    }
    std::vector<std::string> Missing;
    std::optional<test::TTranslationScope> Texts;
    uint32_t WindowId() { return uint32_t(Form->ServiceForm->Controller->ExistingHandle()); }
    void ShowAndSettle()
    {
        Form->Show();
        ASSERT_TRUE(PumpUntil([&] {
            SDL_Window* w = SDL_GetWindowFromID(WindowId());
            return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
        }));
        Settle();
    }
    void Shot(const std::string& name)
    {
        if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
            std::system(("import -silent -window root " + std::string(dir) + "/" + name).c_str());
    }
    // A point of control in the form's client pixels.
    TPoint At(TFrameControl* c, int32_t x, int32_t y)
    {
        const TPoint s = c->ClientToScreen(x, y);
        const TPoint o = Form->RootControl->ClientToScreen(0, 0);
        return {s.X - o.X, s.Y - o.Y};
    }
};

TEST_F(XvfbOptionPages, NavBarPreviewLiesOnGreyOnlyWithTheDarkPreview)
{
    auto project = New<TKovProject>();
    project->WriteOptionList(DocKey::NavButton, DocKey::NavButtonCount,
                             {u"home", u"pause", u"print"});
    project->WriteString(u"::opt_nav_schema:", u"Sky style");
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
        Form->SetCaption(u"KovNavBarPage");
        auto* page = CreateDialogForm<TKovNavBarFrame>(Form->RootControl);
        page->Build(project.Get(), UTF8ToUnicode(KOV_TEST_DATA "/../../Data/Navigation"), dark);
        page->Load();
        Form->SetBoundsRect({0, 0, page->Width(), page->Height()});
        ShowAndSettle();
        Shot(dark ? "navbar-page-dark.png" : "navbar-page.png");
        ASSERT_TRUE(page->Bar);
        ASSERT_TRUE(page->PreviewImage->GetImage());
        const uint32_t back = dark ? 0x808080 : 0xFFFFFF;
        TFramePanel* box = page->PreviewBox;
        const TPoint corner = At(box, box->Width() - 4, box->Height() - 4);
        EXPECT_EQ(test::WindowPixel(Form->ServiceForm, corner.X, corner.Y), back);
        // Inside the bar's picture something else than the background is drawn.
        TFrameImage* image = page->PreviewImage;
        int32_t differing = 0;
        for (int32_t y = 2; y < image->Height() - 2; y += 3)
            for (int32_t x = 2; x < image->Width() - 2; x += 3) {
                const TPoint p = At(image, x, y);
                if (test::WindowPixel(Form->ServiceForm, p.X, p.Y) != back)
                    ++differing;
            }
        EXPECT_GT(differing, 10);
        Free(Form);
        Form = nullptr;
        Pump();
    }
}

TEST_F(XvfbOptionPages, ShadowDialogPaintsItsRows)
{
    auto ini = New<TIniFile>();
    TIniList* section = ini->ForceSection(u"o");
    TIniList::WriteString(section, u"ShadowAngle", u"120");
    TIniList::WriteString(section, u"ShadowColor", u"200,30,30");
    Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    Form->SetCaption(u"KovShadowDialog");
    auto* dialog = CreateDialogForm<TKovShadowFrame>(Form->RootControl);
    dialog->Build(TShadowKind::Object, u"");
    dialog->AddSection(section);
    dialog->Reload();
    Form->SetBoundsRect({0, 0, dialog->Width(), dialog->Height()});
    ShowAndSettle();
    Shot("shadow-dialog.png");
    EXPECT_EQ(dialog->AngleEdit->GetText(), u"120");
    // The dial shows: its ring differs from the dialog's background.
    TFrameRoundAngle* dial = dialog->Dial;
    ASSERT_TRUE(dial->Face);
    const int32_t r = dial->Face->Params.Width / 2;
    const TPoint ring = At(dial, 1, r);
    const TPoint outside = At(dial, 2 * r + 4, r);
    EXPECT_NE(test::WindowPixel(Form->ServiceForm, ring.X, ring.Y),
              test::WindowPixel(Form->ServiceForm, outside.X, outside.Y));
    // A click straight below the centre turns the needle to 90 degrees.
    const TPoint below = At(dial, r, 2 * r - 3);
    test::TUiDriver::Click(test::TUiDriver::WindowOf(Form), below.X, below.Y);
    Settle();
    EXPECT_EQ(dialog->AngleEdit->GetText(), u"90");
    Shot("shadow-dialog-clicked.png");
    // Up in the angle edit steps the angle by one.
    const TPoint edit = At(dialog->AngleEdit->GetEditor(), 8, 8);
    test::TUiDriver::Click(test::TUiDriver::WindowOf(Form), edit.X, edit.Y);
    Settle();
    test::TUiDriver::Key(test::TUiDriver::WindowOf(Form), SDLK_UP, SDL_SCANCODE_UP);
    Settle();
    EXPECT_EQ(dialog->AngleEdit->GetText(), u"91");
    // The presets button opens the preset menu below itself.
    dialog->AskPresetName = [](UnicodeString& name) {
        name = u"Straight down";
        return true;
    };
    dialog->PresetCommand(1);
    const TPoint button = At(dialog->PresetsButton, 10, dialog->PresetsButton->Height() / 2);
    test::TUiDriver::Click(test::TUiDriver::WindowOf(Form), button.X, button.Y);
    // The menu runs a loop of its own: another thread takes the look once it is up, then
    // closes it with Escape as a user would.
    std::atomic<bool> shown{false};
    std::thread looker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        Shot("shadow-dialog-presets.png");
        std::system("xdotool key Escape");
        shown = true;
    });
    const bool closed = PumpUntil([&] { return bool(shown); }, 400);
    looker.join();
    ASSERT_TRUE(closed);
    Settle();
}

TEST_F(XvfbOptionPages, CommentFontPageShowsItsSampleLines)
{
    auto project = New<TKovProject>();
    project->WriteString(u"::Comment_FontName:", u"DejaVu Sans");
    project->WriteString(u"::Comment_FontColor:", u"255");
    Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    Form->SetCaption(u"KovCommentFont");
    auto* page = CreateDialogForm<TKovTextFontFrame>(Form->RootControl);
    page->Build(project.Get(), false);
    page->Load();
    Form->SetBoundsRect({0, 0, page->Width(), page->Height()});
    ShowAndSettle();
    Shot("comment-font-page.png");
    // Red text pixels somewhere in the preview.
    TFrameImage* image = page->PreviewImage;
    int32_t red = 0;
    for (int32_t y = 0; y < image->Height(); y += 2)
        for (int32_t x = 0; x < image->Width(); x += 2) {
            const TPoint p = At(image, x, y);
            const uint32_t c = test::WindowPixel(Form->ServiceForm, p.X, p.Y);
            if ((c >> 16) > 200 && ((c >> 8) & 0xFF) < 60 && (c & 0xFF) < 60)
                ++red;
        }
    EXPECT_GT(red, 5);
}

TEST_F(XvfbOptionPages, CustomDialogsPageKeepsItsButtonsWhole)
{
    auto project = New<TKovProject>();
    TIniFile* doc = project->Document();
    doc->WriteString(u"dialog_1_", u"SlideID", u"Welcome");
    doc->WriteString(u"Main", u"custom_dialog1", u"Welcome");
    doc->WriteString(u"Main", u"opt_customdialogscount", u"1");
    Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    Form->SetCaption(u"KovCustomDialogs");
    auto* page = CreateDialogForm<TKovDialogsFrame>(Form->RootControl);
    page->Build(project.Get());
    page->Load();
    Form->SetBoundsRect({0, 0, page->Width(), page->Height()});
    ShowAndSettle();
    Shot("custom-dialogs-page.png");
    // The delete cross sits on a button at least as wide as it is high, right of the editor
    // button and inside the page.
    for (TFrameButton* b : {page->AddButton, page->EditButton, page->DeleteButton}) {
        ASSERT_TRUE(b);
        EXPECT_GE(b->Width(), b->Height()) << UnicodeToUTF8(b->GetName());
    }
    const TPoint edit = At(page->EditButton, page->EditButton->Width(), 0);
    const TPoint del = At(page->DeleteButton, 0, 0);
    const TPoint delEnd = At(page->DeleteButton, page->DeleteButton->Width(), 0);
    EXPECT_GT(del.X, edit.X);
    EXPECT_LE(delEnd.X, page->Width());
}

}  // namespace
}  // namespace kov
