// Opening projects in the main window on a real X server (RunOnXvfb.sh, a server per case): a
// project moved with its pictures to another folder shows them in its thumbnails (their
// colours on the screen, not placeholders); one whose picture was deleted shows the
// missing-files window listing the picture under the name and folder the project stores.
// Runs only where the test command set KOV_XVFB_TEST.
#include "XvfbStudioSupport.h"
#include "GuiBackEndScopes.h"
#include "KovProject.h"
#include "UnitMissingFiles.h"
#include "qxForms.h"
#include "qxFrameEdit.h"
#include "qxKovSlideView.h"
#include "qxSlidePanel.h"
#include "qxUTF8.h"
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace kov {
namespace {

using TLifeRgb = test::TXvfbRgb;

bool LifeNear(TLifeRgb a, TLifeRgb b) { return test::Distance(a, b) <= 6; }

TKovMissingFilesFrame* FindMissingFilesFrame(TFrameControl* control)
{
    if (!control)
        return nullptr;
    if (auto* f = dynamic_cast<TKovMissingFilesFrame*>(control))
        return f;
    for (int32_t i = 0; i < control->ChildCount(); ++i)
        if (TKovMissingFilesFrame* f = FindMissingFilesFrame(control->GetChild(i)))
            return f;
    return nullptr;
}

// What the missing-files window showed: its rows' stored paths and folder texts, and its title.
struct TMissingSeen {
    bool Shown = false;
    std::vector<std::pair<UnicodeString, UnicodeString>> Rows;
    UnicodeString Caption;
};
TMissingSeen GLifeMissing;
void (*GLifeSavedModalWait)() = nullptr;

// While a modal window runs: a missing-files window is read, photographed and closed with
// Escape, as a user leaves it.
void LifeModalWait()
{
    if (!GLifeMissing.Shown)
        if (auto* form = dynamic_cast<TServiceForm*>(FirstForm()))
            if (TKovMissingFilesFrame* f = FindMissingFilesFrame(form->RootControl))
                if (form->Services && form->Services->IsVisible()) {
                    GLifeMissing.Shown = true;
                    for (const auto& row : f->Rows)
                        GLifeMissing.Rows.push_back(
                            {row.OldPath, row.Folder ? row.Folder->GetText() : u""});
                    GLifeMissing.Caption = form->Services->GetCaption();
                    form->Services->FlushUpdates();
                    test::XvfbScreenshot("life_missing_files");
                    const uint32_t id = uint32_t(form->Controller->ExistingHandle());
                    for (uint32_t type : {uint32_t(SDL_KEYDOWN), uint32_t(SDL_KEYUP)}) {
                        SDL_Event e{};
                        e.type = type;
                        e.key.windowID = id;
                        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
                        e.key.keysym.sym = SDLK_ESCAPE;
                        e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
                        SDL_PushEvent(&e);
                    }
                }
    test::WaitAsBefore(GLifeSavedModalWait);
}

class XvfbProjectLifeCycle : public test::XvfbMainWindowTest {
protected:
    void SetUp() override
    {
        test::XvfbMainWindowTest::SetUp();
        if (IsSkipped())
            return;
        GLifeMissing = {};
        GLifeSavedModalWait = DrawBackEnd().ModalWait;
        test::BeginModalWait(&LifeModalWait);
    }
    void TearDown() override
    {
        test::XvfbMainWindowTest::TearDown();
        if (test::OnXvfb())
            test::EndModalWait();
    }
    // A solid picture of 160 x 90 made by ImageMagick.
    void Picture(const std::string& relative, const char* colour)
    {
        std::filesystem::create_directories((Env->Root / relative).parent_path());
        ASSERT_EQ(std::system(("convert -size 160x90 xc:'" + std::string(colour) + "' '" +
                               Env->U(relative) + "'")
                                  .c_str()),
                  0);
    }
    // A 160 x 90 project whose slides each show one picture filling them.
    static std::string PicturesProject(const std::vector<std::string>& pictures)
    {
        std::string t = "[Main]\nfiletype=Project file of KOV Vantor Studio\nglobalversion=1\n"
                        "minorversion=34\ntype=save\nopt_scr_width=160\nopt_scr_height=90\n";
        for (size_t i = 0; i < pictures.size(); ++i)
            t += "[Slide" + std::to_string(i + 1) +
                 "]\nbstyle=1\nobject Container:Root\n  object Image1:Image\n    ImageName=" +
                 pictures[i] + "\n    ImageIndex=1\n  end\nend\n";
        t += "[times]\nopt_slidescount=" + std::to_string(pictures.size()) + "\n";
        for (size_t i = 0; i < pictures.size(); ++i)
            t += "opt_synchpos" + std::to_string(i + 1) + "=" + std::to_string(2000 * (i + 1)) +
                 "\n";
        return t;
    }
    // Waits for every thumbnail, then the screen colour at the centre of each.
    std::vector<TLifeRgb> ThumbnailColours(int32_t count, const char* shot)
    {
        std::vector<TLifeRgb> colours;
        TKovSlideView* view = Frame->SlidePanel ? Frame->SlidePanel->SlideView : nullptr;
        if (!view)
            return colours;
        const bool ready = PumpUntil([&] { return ThumbnailsReady(view, count); }, 3000);
        EXPECT_TRUE(ready) << "the thumbnails arrive";
        // A window that closed just now leaves its area to be repainted.
        for (int i = 0; i < 10; ++i) {
            SDL_WaitEventTimeout(nullptr, 20);
            Pump();
        }
        Services->FlushUpdates();
        const test::TXvfbShot screen = test::XvfbScreenshot(shot);
        for (int32_t i = 0; i < count; ++i) {
            const TPoint c = PictureCentre(view->SlideItem(i));
            colours.push_back(screen.At(c.X, c.Y));
        }
        return colours;
    }
};

TEST_F(XvfbProjectLifeCycle, AMovedProjectShowsItsPicturesAndADeletedOneIsListedAsStored)
{
    namespace fs = std::filesystem;
    Picture("trip/red.png", "#dc1e1e");
    Picture("trip/blue.png", "#2832dc");
    Picture("trip/green.png", "#1ec828");
    const std::string red = Env->U("trip/red.png"), blue = Env->U("trip/blue.png"),
                      green = Env->U("trip/green.png");
    Env->Write("trip/Trip.kov", PicturesProject({red, blue}));
    Env->Write("trip/Gone.kov", PicturesProject({red, green}));
    fs::create_directories(Env->Root / "elsewhere");
    fs::rename(Env->Root / "trip", Env->Root / "elsewhere" / "trip 2");
    fs::remove(Env->Root / "elsewhere" / "trip 2" / "green.png");

    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Mapped(); }));
    FocusWindow();
    PumpUntil([&] { return NoteAt("Request:1") >= 0; });
    ASSERT_NE(Frame->SlidePanel, nullptr);

    // Moved with its pictures: no window, the pictures in the thumbnails.
    ASSERT_TRUE(
        Frame->OpenProject(UTF8ToUnicode(Env->U("elsewhere/trip 2/Trip.kov")), nullptr, false));
    EXPECT_FALSE(GLifeMissing.Shown) << "nothing is missing";
    const std::vector<TLifeRgb> moved = ThumbnailColours(2, "life_moved_project");
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_TRUE(LifeNear(moved[0], {0xdc, 0x1e, 0x1e}))
        << moved[0].R << "," << moved[0].G << "," << moved[0].B;
    EXPECT_TRUE(LifeNear(moved[1], {0x28, 0x32, 0xdc}))
        << moved[1].R << "," << moved[1].G << "," << moved[1].B;

    // A deleted picture: the window lists it by the name and folder the project stores.
    ASSERT_TRUE(
        Frame->OpenProject(UTF8ToUnicode(Env->U("elsewhere/trip 2/Gone.kov")), nullptr, false));
    ASSERT_TRUE(GLifeMissing.Shown);
    ASSERT_EQ(GLifeMissing.Rows.size(), 1u);
    EXPECT_EQ(GLifeMissing.Rows[0].first, UTF8ToUnicode(green));
    EXPECT_EQ(GLifeMissing.Rows[0].second, UTF8ToUnicode(Env->U("trip")));
    EXPECT_EQ(GLifeMissing.Caption, u"Missing Files (1)");
    // Left without replacements, the project opens with the picture it still has.
    const std::vector<TLifeRgb> gone = ThumbnailColours(2, "life_deleted_picture");
    ASSERT_EQ(gone.size(), 2u);
    EXPECT_TRUE(LifeNear(gone[0], {0xdc, 0x1e, 0x1e}));
    EXPECT_FALSE(LifeNear(gone[1], {0x1e, 0xc8, 0x28})) << "a placeholder, not the picture";
}

}  // namespace
}  // namespace kov
