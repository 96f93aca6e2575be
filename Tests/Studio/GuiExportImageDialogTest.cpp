// The export-to-images dialog on the SDL offscreen driver, built as ShowExportImageDialog
// builds it but not run: the locked size in the project's aspect, the settings and the project's
// folder and name stored at a Cancel, the JPEG, cursor and effect rules, the pictures folder
// proposed for a project inside the sample folder, names that would leave the folder refused;
// and the progress window over a gated worker: the pictures counted, the end shown, Cancel, and
// the keys that stop the run and close the window.
#include "../SlideList/SlideListTestSupport.h"
#include "KovExportToImageFrame.h"
#include "StudioTestSupport.h"
#include "qxDrawFormServices.h"
#include "qxFormServices.h"
#include "qxFrameEdit.h"
#include "qxFrameOptionsList.h"
#include "qxFrameSmallProgress.h"
#include "qxIni.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include "winShellFolders.h"
#include <SDL2/SDL.h>
#include <filesystem>
#include <string>
#include <vector>

namespace kov {
namespace {

// Builds the export dialog or its progress window on form services that never enter a modal loop,
// then drives the controls directly and reads back the edits, the collected options or the stored
// settings. SetUp supplies empty settings and a four-slide 1280x720 project, OpenDialog puts a
// dialog over both, and CloseDialog frees it, which is also the moment its choices are stored.
// Settings and Project outlive each dialog, so a test can close one and open another on what the
// first left behind. Callbacks and hand-made messages stand in for the export and its worker.
class GuiExportImageDialog : public test::GuiAppTest {
protected:
    void SetUp() override
    {
        test::GuiAppTest::SetUp();
        Settings = New<TIniFile>();
        Project = test::ProjectFromText(
            test::SolidShowText({{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {9, 9, 9}}, 1280, 720));
    }
    void TearDown() override
    {
        // The form goes first, while the application set up by the base class still exists. The
        // dialog also works on raw pointers to Project and Settings, which the fixture releases
        // only after TearDown.
        CloseDialog();
        test::GuiAppTest::TearDown();
    }
    // A range of 0 picks all slides, 1 the selected ones and 2 the slide at the cursor, while -1
    // leaves the choice to the stored settings. Call CloseDialog before opening a second dialog,
    // because Services is simply overwritten here.
    TExportImageFrame* OpenDialog(int32_t range = -1, const UnicodeString& sample = {})
    {
        Services = CreateFormServices(3, false);
        Services->IsMainForm = false;
        Dialog = CreateDialogForm<TExportImageFrame>(Services->RootControl);
        Dialog->Services = Services;
        Dialog->Build(Project.Get(), Settings.Get(), range, sample);
        return Dialog;
    }
    void CloseDialog()
    {
        // The dialog is created on the root control of Services, so freeing Services is the only
        // release it gets. Clearing both pointers lets TearDown call this again after a test has
        // closed the dialog itself.
        if (Services)
            Free(Services);
        Services = nullptr;
        Dialog = nullptr;
    }
    // Setting a button's or box's state in code is not the same as a user's press, so tests send
    // the click event as well when the dialog has to react.
    static void Click(TFrameControl* c) { c->FireEvent(fcClick, nullptr); }
    TRef<TIniFile> Settings;
    TRef<TKovProject> Project;
    TFormServices* Services = nullptr;
    TExportImageFrame* Dialog = nullptr;
};

TEST_F(GuiExportImageDialog, TheLockKeepsTheProjectsAspect)
{
    TExportImageFrame* d = OpenDialog();
    ASSERT_TRUE(d->LockButton->GetDown()) << "locked by default";
    EXPECT_EQ(d->HeightEdit->GetText(), u"1080") << "1920 wide in 16:9";
    d->WidthEdit->SetText(u"1000");
    EXPECT_EQ(d->HeightEdit->GetText(), u"562") << "562.5 rounds to the even 562";
    // The lock works in both directions: 500 * 16 / 9 is 888.9, which rounds to 889.
    d->HeightEdit->SetText(u"500");
    EXPECT_EQ(d->WidthEdit->GetText(), u"889");
    // Unlocked, the sides are free; locking again takes the height from the width.
    d->LockButton->SetDown(false);
    d->WidthEdit->SetText(u"640");
    EXPECT_EQ(d->HeightEdit->GetText(), u"500");
    // SetDown only changes the button's state. The click after it makes the dialog recompute, and
    // 640 * 9 / 16 gives 360.
    d->LockButton->SetDown(true);
    Click(d->LockButton);
    EXPECT_EQ(d->HeightEdit->GetText(), u"360");
}

TEST_F(GuiExportImageDialog, CancelStillStoresTheChoicesAndTheProjectsFolderAndName)
{
    TExportImageFrame* d = OpenDialog();
    // The lock must be off first, or typing one side would rewrite the other and the odd height
    // below would not survive.
    d->LockButton->SetDown(false);
    d->WidthEdit->SetText(u"800");
    d->HeightEdit->SetText(u"12x");
    d->SetFormat(kImageFormatJpeg);
    d->QualityEdit->SetText(u"55");
    Click(d->AllRadio);
    d->FolderEdit->SetText(u"/tmp/pictures/");
    d->NameEdit->SetText(u"Trip");
    CloseDialog();  // as Cancel ends it
    const TExportImageOptions o = ReadExportImageOptions(Settings.Get());
    EXPECT_FALSE(o.SizeLock);
    EXPECT_EQ(o.Width, u"800");
    EXPECT_EQ(o.Height, u"12x") << "kept as typed";
    EXPECT_EQ(o.Quality, u"55");
    EXPECT_EQ(o.Format, kImageFormatJpeg);
    EXPECT_EQ(o.Which, 0);
    // The folder and the name go into the project's own document, while the size, format, quality
    // and range go into the shared settings.
    TIniFile* doc = Project->Document();
    EXPECT_EQ(doc->ReadString(u"Main", u"SaveImagesName", u""), u"Trip");
    EXPECT_EQ(doc->ReadString(u"Main", u"SaveImagesPath", u""), u"/tmp/pictures/");
    // The next dialog opens on them.
    TExportImageFrame* again = OpenDialog();
    EXPECT_EQ(again->Format(), kImageFormatJpeg);
    EXPECT_EQ(again->Which(), 0);
    EXPECT_EQ(again->NameEdit->GetText(), u"Trip");
}

TEST_F(GuiExportImageDialog, JpegShowsItsQualityAndIsNeverTransparent)
{
    TExportImageFrame* d = OpenDialog(0);
    d->FolderEdit->SetText(u"/tmp/");
    EXPECT_FALSE(d->QualityEdit->GetVisible());
    EXPECT_TRUE(d->TranspBox->IsEnabled());
    // The box is ticked while PNG-style transparency is still on offer, so the later check shows
    // that the format overrules a ticked box and not just an empty one.
    d->TranspBox->SetChecked(true);
    d->SetFormat(kImageFormatJpeg);
    EXPECT_TRUE(d->QualityEdit->GetVisible());
    EXPECT_TRUE(d->QualityLabel->GetVisible());
    EXPECT_FALSE(d->TranspBox->IsEnabled());
    TSlideSaverOptions o;
    UnicodeString error;
    ASSERT_TRUE(d->CollectOptions(o, error)) << UnicodeToUTF8(error);
    EXPECT_FALSE(o.Transparent) << "whatever the box holds";
    EXPECT_EQ(o.Format, kImageFormatJpeg);
    // No quality was typed, so this is the default taken from empty settings.
    EXPECT_EQ(o.Quality, 80);
    EXPECT_EQ(o.First, 0);
    // Indexes count from 0 and Last is inclusive, so four slides give 0 to 3.
    EXPECT_EQ(o.Last, 3);
    EXPECT_TRUE(o.AllSlides);
}

TEST_F(GuiExportImageDialog, TheEffectBelongsToTheCursorsSlideAlone)
{
    TExportImageFrame* d = OpenDialog(2);
    d->FolderEdit->SetText(u"/tmp/");
    // Moving the cursor after the dialog is open also has to count: time 5000 falls in the slide
    // with index 2, which is what First reports below.
    Project->Slides->SetCurrentTime(5000, false);
    EXPECT_TRUE(d->EffectLine->GetVisible()) << "offered for the slide at the cursor";
    d->EffectBox->SetChecked(true);
    Click(d->EffectBox);
    EXPECT_FALSE(d->TranspLine->GetVisible()) << "a frame with effects is never transparent";
    TSlideSaverOptions o;
    UnicodeString error;
    ASSERT_TRUE(d->CollectOptions(o, error));
    EXPECT_TRUE(o.Effects);
    EXPECT_EQ(o.First, 2);
    EXPECT_EQ(o.Position, 5000);
    EXPECT_TRUE(o.AllSlides) << "the cursor's slide is written selected or not";
    // The effect box stays ticked here. Leaving the cursor's slide hides its row, and
    // CollectOptions must then ignore the tick.
    Click(d->AllRadio);
    EXPECT_FALSE(d->CurPosRadio->GetChecked());
    EXPECT_FALSE(d->EffectLine->GetVisible());
    EXPECT_TRUE(d->TranspLine->GetVisible());
    ASSERT_TRUE(d->CollectOptions(o, error));
    EXPECT_FALSE(o.Effects) << "whatever the box holds";
    // A position of -1 means that no single moment is asked for.
    EXPECT_EQ(o.Position, -1);
}

TEST_F(GuiExportImageDialog, AProjectInsideTheSampleFolderProposesThePicturesFolder)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("kov-sample-" + std::to_string(getpid()));
    // Both folders really exist on disk, and the process id in the root's name keeps parallel test
    // runs apart.
    std::filesystem::create_directories(root / "Sample Project");
    std::filesystem::create_directories(root / "Mine");
    const UnicodeString sample = UTF8ToUnicode((root / "Sample Project").string());
    Project->FileName = UTF8ToUnicode((root / "Sample Project" / "Sample.kov").string());
    EXPECT_EQ(OpenDialog(-1, sample)->FolderEdit->GetText(), GetMediaFolder(1, true));
    CloseDialog();
    // Closing the first dialog stored its proposed folder in the project. Without blanking it, the
    // second dialog would open on that stored folder and the proposal would not be tested.
    Project->Document()->WriteString(u"Main", u"SaveImagesPath", u"");
    Project->FileName = UTF8ToUnicode((root / "Mine" / "Trip.kov").string());
    EXPECT_EQ(OpenDialog(-1, sample)->FolderEdit->GetText(),
              UTF8ToUnicode((root / "Mine").string() + "/"))
        << "elsewhere the project's own folder";
    CloseDialog();
    std::filesystem::remove_all(root);
}

TEST_F(GuiExportImageDialog, ANameThatWouldLeaveTheFolderIsRefused)
{
    TExportImageFrame* d = OpenDialog(0);
    d->FolderEdit->SetText(u"/tmp/out");
    TSlideSaverOptions o;
    UnicodeString error;
    // A separator of either kind is refused anywhere in the name, and so is the bare parent
    // folder, since the name is joined straight onto the folder to form the path prefix.
    for (const char16_t* name : {u"../up", u"a/b", u"..", u"x\\y"}) {
        SCOPED_TRACE(UnicodeToUTF8(name));
        d->NameEdit->SetText(name);
        EXPECT_FALSE(d->CollectOptions(o, error));
        EXPECT_FALSE(error.empty());
    }
    d->NameEdit->SetText(u"Pics");
    ASSERT_TRUE(d->CollectOptions(o, error));
    EXPECT_EQ(o.PathPrefix, u"/tmp/out/Pics") << "a typed folder gets its separator";
}

TEST_F(GuiExportImageDialog, OkRunsTheExportWithTheChoices)
{
    TExportImageFrame* d = OpenDialog(1);
    d->FolderEdit->SetText(u"/tmp/");
    int32_t runs = 0;
    std::vector<UnicodeString> errors;
    TSlideSaverOptions ran;
    // The callback takes the place of the real export and keeps a copy of the options. It refers
    // to locals of this test, and the dialog is freed only in TearDown, so closing must not call
    // it.
    d->Export = [&](TExportImageFrame*, const TSlideSaverOptions& o) {
        ++runs;
        ran = o;
    };
    d->ShowError = [&](const UnicodeString& text) { errors.push_back(text); };
    d->OkClicked();
    EXPECT_EQ(runs, 0) << "nothing selected: refused with a message, nothing run";
    EXPECT_EQ(errors.size(), 1u);
    // One selected slide narrows the range to itself, so First and Last are both 1.
    Project->Slides->GetItem(1)->SetSelected(true);
    d->SetFormat(kImageFormatJpeg);
    d->OkClicked();
    ASSERT_EQ(runs, 1);
    EXPECT_EQ(ran.First, 1);
    EXPECT_EQ(ran.Last, 1);
    EXPECT_FALSE(ran.AllSlides) << "only the selected ones";
    EXPECT_EQ(ran.Format, kImageFormatJpeg);
    EXPECT_EQ(ran.Width, 1920);
    EXPECT_EQ(ran.Height, 1080);
    // Enter held as the progress window closes comes back to the closing dialog as a new
    // press: the export does not run again.
    d->OkClicked();
    EXPECT_EQ(runs, 1);
}

// The progress window fed the worker's messages as they arrive: the counter and the bar follow
// the pictures, the end of the run (its error naming the file) shows and leaves Close.
TEST_F(GuiExportImageDialog, TheProgressWindowCountsThePicturesAndShowsTheEnd)
{
    Services = CreateFormServices(3, false);
    Services->IsMainForm = false;
    auto* w = CreateDialogForm<TExportProgressFrame>(Services->RootControl);
    w->Services = Services;
    w->BuildWindow(3);
    EXPECT_TRUE(UnicodeToUTF8(w->CounterText).ends_with(" 1 of 3")) << UnicodeToUTF8(w->CounterText);
    EXPECT_TRUE(w->CancelButton->GetVisible());
    EXPECT_FALSE(w->CloseButton->GetVisible());
    // The wrapper keeps its own reference and releases it when the lambda returns, so a progress
    // message is only lent to the window. The end message below is handed over instead.
    auto picture = [&](int32_t number) {
        auto wrapper = New<TImgWrapper>();
        wrapper->Number = number;
        TRefObject* item = wrapper.Get();
        w->SaverMessage(kImageExportProgress, item);
    };
    // Picture numbers count from 1, so the first message leaves the counter at the value it had
    // when the window was built.
    picture(1);
    EXPECT_TRUE(UnicodeToUTF8(w->CounterText).ends_with(" 1 of 3"));
    picture(2);
    EXPECT_TRUE(UnicodeToUTF8(w->CounterText).ends_with(" 2 of 3"));
    EXPECT_TRUE(w->CancelButton->GetVisible()) << "still running";
    // The worker fails on the third file: the window says so and offers Close.
    auto end = New<TImageExportEnd>();
    end->Written = 2;
    end->Error = u"Cannot write /ro/Slide3.png: permission denied";
    TRefObject* item = end.Get();
    // A second reference keeps the object alive for the rest of the test, whatever the window does
    // with the one it is given.
    TRef<TImageExportEnd> keep = end;
    end.Detach();  // the window takes the message's reference
    w->SaverMessage(kImageExportEnd, item);
    // SaverMessage takes the pointer by reference and clears it to tell the sender that ownership
    // has passed.
    EXPECT_EQ(item, nullptr) << "kept by the window";
    EXPECT_EQ(w->CounterText, u"Cannot write /ro/Slide3.png: permission denied");
    EXPECT_TRUE(w->CloseButton->GetVisible());
    EXPECT_FALSE(w->CancelButton->GetVisible());
}

TEST_F(GuiExportImageDialog, CancelAsksFirstAndContinueChangesNothing)
{
    Services = CreateFormServices(3, false);
    Services->IsMainForm = false;
    auto* w = CreateDialogForm<TExportProgressFrame>(Services->RootControl);
    w->Services = Services;
    w->BuildWindow(10);
    bool answer = false;
    int32_t asked = 0;
    // True means stop and false means continue. The window asks through this callback, so no
    // message box has to be answered.
    w->ConfirmCancel = [&] {
        ++asked;
        return answer;
    };
    w->CancelClicked();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(w->CancelButton->GetVisible()) << "Continue: nothing changes";
    answer = true;
    w->CancelClicked();
    // A confirmed Cancel puts the window in its finished state at once, with no end message from a
    // worker.
    EXPECT_FALSE(w->CancelButton->GetVisible());
    EXPECT_TRUE(w->CloseButton->GetVisible());
    EXPECT_FALSE(w->Progress->GetVisible());
}

// Escape while the run goes asks whether to stop it; once the run is over (done, failed or
// stopped), Enter and Escape both press Close.
TEST_F(GuiExportImageDialog, EnterAndEscapeCloseTheFinishedWindow)
{
    // Keys enter at the root control, so they take the form's own route and do not depend on which
    // button has the focus.
    auto key = [](TFrameControl* c, uint16_t vk) {
        TKeyboardData k;
        k.Key = vk;
        k.Kind = kdKeyDown;
        c->BubbleKey(k);
    };
    struct Case {
        const char* end;
        uint16_t vk;
    };
    for (const Case& c : {Case{"done", vkReturn}, Case{"done", vkEscape},
                          Case{"failed", vkReturn}, Case{"stopped", vkEscape}}) {
        SCOPED_TRACE(std::string(c.end) + (c.vk == vkReturn ? " Enter" : " Escape"));
        Services = CreateFormServices(3, false);
        Services->IsMainForm = false;
        auto* w = CreateDialogForm<TExportProgressFrame>(Services->RootControl);
        w->Services = Services;
        w->BuildWindow(2);
        int32_t asked = 0;
        // The comma expression counts the question and then answers yes, so one Escape is enough
        // to stop the run.
        w->ConfirmCancel = [&] { return ++asked, true; };
        // ModalResult belongs to the derived class, hence the cast. It is the sign that Close was
        // pressed, as no modal loop runs here.
        auto* form = dynamic_cast<TDrawFormServices*>(Services);
        ASSERT_NE(form, nullptr);
        key(Services->RootControl, vkReturn);
        EXPECT_FALSE(form->ModalResult) << "Enter while the run goes does nothing";
        if (std::string(c.end) == "stopped") {
            key(Services->RootControl, vkEscape);
            EXPECT_EQ(asked, 1) << "Escape asks whether to stop";
        } else {
            auto end = New<TImageExportEnd>();
            end->Written = 2;
            if (std::string(c.end) == "failed")
                end->Error = u"Cannot write /ro/Slide2.png: permission denied";
            TRefObject* item = end.Get();
            end.Detach();  // the window takes the message's reference
            w->SaverMessage(kImageExportEnd, item);
        }
        ASSERT_TRUE(w->CloseButton->GetVisible());
        key(Services->RootControl, c.vk);
        EXPECT_TRUE(form->ModalResult) << "the key pressed Close";
        // In the stopped case Escape is pressed twice but the question comes once, because the
        // second press meets a finished window and closes it.
        EXPECT_EQ(asked, std::string(c.end) == "stopped" ? 1 : 0);
        // Each pass builds its own window, so this one must go before Services is overwritten.
        CloseDialog();
    }
}

}  // namespace
}  // namespace kov
