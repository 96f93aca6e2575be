// The theme dialog on a real X server (RunOnXvfb.sh), input pushed as SDL events: a click on a
// style's check box adds its row and turns Ok on, the dialog is shown at its default size, and
// Ok closes it with the theme written into the themes section. Runs only where the test command
// set KOV_XVFB_TEST; KOV_SCREENSHOT_DIR keeps PNG copies.
#include "ProjectBackEnd.h"
#include "ThemeEditorTestSupport.h"
#include "GuiTestUtil.h"
#include "ThemeEditorDialog.h"
#include "UiDriver.h"
#include "KovLangTexts.h"
#include "qxUTF8.h"
#include "qxDrawFormServices.h"
#include "qxStdFrameControls.h"
#include <SDL2/SDL.h>
#include <cstdlib>

namespace kov::test {
namespace {

// Services stays null until the test body creates it, and Mapped, Click and Shot all dereference
// it, so they may be called only after that.
class XvfbThemeDialog : public GuiAppTest {
protected:
    void SetUp() override
    {
        KOV_SKIP_WITHOUT_XVFB();
        GuiAppTest::SetUp();
        DrawFormsWith3D = false;
        WriteThemeStore(Folder, {{1, "Framed picture", "Pictures"}, {2, "Title", "Texts"}});
        Store = New<TKOVStyleStorage>(Folder.IndexPath());
        ASSERT_TRUE(English->LoadFromFile(UTF8ToUnicode(KOV_SHIPPED_ENGLISH)));
        // The lambda captures this and reads English, so TearDown has to clear the hook before the
        // fixture is destroyed.
        ProjectBackEnd().LangText = [this](const UnicodeString& section, const UnicodeString& key,
                              const UnicodeString& def) {
            return English->ReadString(section, key, def);
        };
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after a skip in SetUp. In that case the base SetUp never
        // ran, so there is nothing to undo.
        if (!test::OnXvfb())
            return;
        // Null when the test ended before it created the form services.
        if (Services)
            Free(Services);
        Pump();
        ProjectBackEnd().LangText = nullptr;
        DrawFormsWith3D = true;
        GuiAppTest::TearDown();
    }
    bool Mapped()
    {
        // Polled by the script's first step. A shown window is not enough: at least one repaint
        // must have happened before the screenshot and the click.
        SDL_Window* w = SDL_GetWindowFromID(TUiDriver::WindowOf(Services));
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) &&
               Services->ServiceForm->RepaintCount > 0;
    }
    void Click(TFrameControl* c, int32_t x, int32_t y)
    {
        // Both points are in screen coordinates, so their difference is the position inside the
        // window. With the control's point at (340, 260) and the root at (300, 200), the click
        // goes to (40, 60).
        const TPoint s = c->ClientToScreen(x, y);
        const TPoint o = Services->RootControl->ClientToScreen(0, 0);
        TUiDriver::Click(TUiDriver::WindowOf(Services), s.X - o.X, s.Y - o.Y);
    }
    void Shot(const char* name)
    {
        // Pending repaints go out first, because import captures the root window as it looks at
        // that moment.
        Services->FlushUpdates();
        if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
            std::system(("import -silent -window root " + std::string(dir) + "/" + name).c_str());
    }

    TStoreFolder Folder;
    TRef<TKOVStyleStorage> Store;
    TRef<TIniFile> English = New<TIniFile>();
    TDrawFormServices* Services = nullptr;
};

TEST_F(XvfbThemeDialog, ACheckedStyleTurnsOkOnAndOkWritesTheTheme)
{
    auto doc = New<TIniFile>();
    TIniSection* themes = doc->ForceSection(u"Themes");
    Services = static_cast<TDrawFormServices*>(CreateFormServices(1, false));
    auto settings = New<TIniSection>();  // empty, as the program's first run has it
    TKOVThemeDlg* dlg = ShowThemeDialog(Services, themes, u"", settings.Get(), {});
    dlg->SetStores(Store.Get(), nullptr);
    dlg->LoadThemeByKey(themes, u"");
    Services->SetCaption(u"KovThemeDialog");
    const TRect bounds = TFormServices::GetBoundsRect(Services);
    TStyleListItem* title = dlg->Editor->TreeEntryOf(U(Guid(2)));
    ASSERT_NE(title, nullptr);
    // Starts as true so that the check below fails if the script never gets to read the button.
    bool okBefore = true;
    bool closedOk = false;
    dlg->OnClose = [&](bool ok) { closedOk = ok; };
    // The script is set up before ShowModal, which blocks until the dialog closes. The steps
    // capture locals by reference, and these outlive the modal run.
    TUiDriver ui([this](std::function<void()> f) { Post(std::move(f)); });
    ui.Script({
        [this] { return Mapped(); },
        [&] {
            okBefore = dlg->OkButton->IsEnabled();
            Shot("theme-dialog-empty.png");
            Click(title->Box, title->Box->Width() / 2, title->Box->Height() / 2);
            return true;
        },
        [&] { return dlg->Editor->StyleRowCount() == 1 && dlg->OkButton->IsEnabled(); },
        [&] {
            Shot("theme-dialog-one-style.png");
            Click(dlg->OkButton, dlg->OkButton->Width() / 2, dlg->OkButton->Height() / 2);
            return true;
        },
    });
    const bool ok = Services->ShowModal(nullptr);
    EXPECT_FALSE(okBefore) << "Ok is off without a style";
    EXPECT_TRUE(ok);
    EXPECT_TRUE(closedOk);
    EXPECT_EQ(bounds.Right - bounds.Left, 950);
    EXPECT_EQ(bounds.Bottom - bounds.Top, 700);
    // The dialog is still usable here, since Services is freed only in TearDown.
    ASSERT_TRUE(dlg->SaveThemeToSection(themes));
    // Falls back to the first object, so the check does not depend on the group's name.
    TIniObject* g = themes->FindObjectOfType(u"My themes", u"grouptheme");
    if (!g)
        g = themes->GetFirstObject();
    ASSERT_NE(g, nullptr);
    TIniObject* t = g->GetFirstObject();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(S8(TIniList::ReadString(t, u"Item1", {})), Guid(2));
}

}  // namespace
}  // namespace kov::test
