// The object editor's property panel on a real X server (RunOnXvfb.sh): the Properties tab of
// a box and the Animation tab of its keyframe drawn in English, with the units beside Pan and
// Zoom; a pushed click on a group's check box unkeys the group; a picture's border unit beside
// its box switches to pixels on a click; the rows' buttons open the shadow, text animation,
// rich text and file dialogs. Runs only where the test
// command set KOV_XVFB_TEST; KOV_SCREENSHOT_DIR keeps PNG copies of the screenshots.
#include "GuiTestUtil.h"
#include "GuiBackEndScopes.h"
#include "IniTestDoc.h"
#include "KovLangTexts.h"
#include "KovTest.h"
#include "UiDriver.h"
#include "qxControlsCommon.h"
#include "qxDrawFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameColorHelper.h"
#include "qxFrameEdit.h"
#include "qxFrameOptionsProps.h"
#include "qxFrameOptionsList.h"
#include "qxIni.h"
#include "qxKovObjectEditorControls.h"
#include "qxKovObjectEditorMods.h"
#include "qxKovObjectFilters.h"
#include "qxKovObjectPropList.h"
#include "qxKovObjectPropListCfg.h"
#include "qxKovObjectProps.h"
#include "qxUTF8.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>
#include <unistd.h>

namespace kov {
namespace {

// The fill goes from Color1 to Color2, and the colour dialog test relies on Color1 starting as
// "255". The keyframe has the low eight bits of grps set, so the Center group is keyed before the
// first test clicks it off. The three closing "end" lines belong to the key, the box and the
// container.
constexpr const char* kSlide =
    "[Slide1]\nobject Container:Root\nobject Shape:Box\nGUID={B}\nFillMode=HGradient\n"
    "Color1=255\nColor2=16711680\nSize=320,200\nobject Key:KeyPoint\nTime=0\n"
    "grps=255\nend\nend\nend\n";

// Each test builds its own form and stores it in Form; the fixture only frees it. Pixels are read
// and clicks are sent in form coordinates, which FormPoint works out from a control's own
// coordinates.
class XvfbPropList : public test::GuiAppTest {
protected:
    void SetUp() override
    {
        // The skip comes before the base SetUp, so a run without the X server starts no GUI.
        // Google Test still calls TearDown after a skip in SetUp, which is why TearDown asks
        // OnXvfb itself.
        KOV_SKIP_WITHOUT_XVFB();
        test::GuiAppTest::SetUp();
        // This is a global switch, so TearDown turns it on again for whatever test runs next in
        // the process.
        DrawFormsWith3D = false;
    }
    void TearDown() override
    {
        // A skipped test never ran the base SetUp, so there is nothing to undo.
        if (!test::OnXvfb())
            return;
        // Form is still null when a test stops at an assertion before it creates the form.
        if (Form)
            Free(Form);
        // Events are pumped once more after the form is gone and before the base class takes the
        // application down.
        Pump();
        DrawFormsWith3D = true;
        test::GuiAppTest::TearDown();
    }
    // Converts through screen coordinates and takes off the origin of the control's root. With the
    // root at screen (4, 4) and the control at (34, 104), the control's point (8, 10) is (42, 114)
    // on screen and (38, 110) in the form.
    static TPoint FormPoint(TFrameControl* c, int32_t x, int32_t y)
    {
        const TPoint s = c->ClientToScreen(x, y);
        const TPoint o = GetRootControl(c)->ClientToScreen(0, 0);
        return {s.X - o.X, s.Y - o.Y};
    }
    static bool Mapped(TFormServices* s)
    {
        // SDL returns null for an id it doesn't know, and that counts as not mapped, so callers
        // can poll this before the window exists.
        SDL_Window* w = SDL_GetWindowFromID(test::TUiDriver::WindowOf(s));
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }
    // Pixels of c darker than the panel's light background: drawn text.
    int32_t DarkPixels(TFrameControl* c)
    {
        // Walks the whole area of the control, which therefore has to be scrolled into view and
        // already painted. Callers settle and flush the form before they count.
        int32_t dark = 0;
        for (int32_t y = 0; y < c->Height(); ++y)
            for (int32_t x = 0; x < c->Width(); ++x) {
                const TPoint p = FormPoint(c, x, y);
                const uint32_t px = test::WindowPixel(Form->ServiceForm, p.X, p.Y);
                // The limit is on the sum of the three channels, 330, and not on each one: grey
                // 100 sums to 300 and counts, grey 110 sums to 330 and does not. The top byte is
                // ignored. The comparison adds 1 or 0.
                dark += int((px >> 16) & 255) + int((px >> 8) & 255) + int(px & 255) < 3 * 110;
            }
        return dark;
    }
    void Shot(const char* name)
    {
        // Without the variable nothing is run. The command's result is dropped, so a screenshot
        // that fails does not fail the test.
        if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
            std::system(("import -silent -window root " + std::string(dir) + "/" + name).c_str());
    }
    // Stays null until a test creates its form; TearDown frees it.
    TDrawFormServices* Form = nullptr;
};

// Loads the slide, shows the list on a real window and counts dark pixels on each tab to prove
// that text was drawn. It then sends one real click and follows it through to the keyframe's data
// and to the change report.
TEST_F(XvfbPropList, BothTabsDrawTheirRowsAndAGroupBoxUnkeysItsGroup)
{
    // The language goes in before the property configuration is dropped and before the list is
    // created, so that the captions are built from the English texts.
    LoadLanguageFiles(UTF8ToUnicode(std::string(KOV_TEST_DATA) + "/../../Data"), u"English");
    FinishPropCfgModule();  // built again in English
    TRef<TIniFile> doc = test::IniDocFromText(kSlide);
    auto root = New<TKovObjectProps>();
    // The container becomes the root, its first child is the box, and the box's first keyframe is
    // the key. Both are kept below as plain pointers, so root has to live as long as they are
    // used.
    root->LoadFromNode(TIniFile::FindSection(doc.Get(), u"Slide1")->FindObject(u"Container"),
                       TKovSlideTimes{5000, 0, 0});
    TKovObjectProps* box = root->Children.at(0);
    TKovKeyFrame* key = box->KeyFrames.Get(0);

    Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    // The rectangle is left, top, right, bottom: 364 - 4 by 604 - 4 gives a form of 360 x 600, the
    // size the list gets below.
    Form->SetBoundsRect({4, 4, 364, 604});
    // The caption is also how xdotool finds the window further down, so the two names have to stay
    // the same.
    Form->SetCaption(u"KovPropList");
    TKovObjectPropList* list = CreateObjectPropList(Form->RootControl);
    list->SetBoundsRect({0, 0, 360, 600});
    int32_t records = 0;
    // Counts every report whatever its kind, so an extra one from showing the objects or switching
    // tabs would break the count of one at the end.
    list->OnChange = [&](const TPropChangeInfo&) { ++records; };
    TKovObjectProps* objects[] = {box};
    TKovKeyFrame* frames[] = {key};
    list->SetObjects(objects);
    list->SetKeyFrames(frames);
    list->SelectTab(0);

    Form->Show();
    // Being mapped is not enough: the form must also have painted at least once before its pixels
    // mean anything.
    ASSERT_TRUE(PumpUntil([&] { return Mapped(Form) && Form->ServiceForm->RepaintCount > 0; }));
    // With --sync xdotool waits for the window to appear and to take the focus. The form learns of
    // its focus only when its own events are pumped, hence the separate wait for IsActive.
    ASSERT_EQ(std::system("xdotool search --sync --name KovPropList windowfocus --sync"), 0);
    ASSERT_TRUE(PumpUntil([&] { return Form->IsActive(); }));
    const uint32_t win = test::TUiDriver::WindowOf(Form);
    // The flush paints what is still pending, and the settling before and after it lets the layout
    // finish and the result reach the window. The same three steps come before most pixel counts
    // and screenshots here.
    Settle();
    Form->FlushUpdates();
    Settle();
    Shot("proplist_properties.png");
    // The fill mode's caption and the size's two halves are drawn.
    for (int32_t id : {4, 7, 8}) {
        TSimplePropHelper* r = list->Rows[size_t(id)].Get();
        // Stops the test when the row has no caption control, because DarkPixels would use the
        // null pointer.
        ASSERT_TRUE(r->Visible && r->CaptionProp) << id;
        EXPECT_GT(DarkPixels(r->CaptionProp), 8) << "row " << id << " has no caption drawn";
    }

    // The rows of the other tab have to be laid out and painted afresh, so the settle and flush
    // steps are repeated before any pixel is read.
    list->SelectTab(1);
    Settle();
    Form->FlushUpdates();
    Settle();
    Shot("proplist_animation.png");
    for (int32_t g : {int32_t(kgPos), int32_t(kgScale), int32_t(kgOpacity)})
        EXPECT_GT(DarkPixels(list->GroupChecks[g]), 8) << "group " << g;
    // A unit is a much shorter text than a group's caption, so fewer dark pixels are asked for.
    EXPECT_GT(DarkPixels(list->MeasureLabels[0]), 4) << "the Pan unit";

    // A pushed click on the Center group's box unkeys the group.
    TFrameControl* check = list->GroupChecks[kgCenter]->GetEditor();
    // The click goes 8 pixels in from the left edge at half height, onto the box and not onto the
    // caption beside it.
    const TPoint at = FormPoint(check, 8, check->Height() / 2);
    test::TUiDriver::Click(win, at.X, at.Y);
    ASSERT_TRUE(PumpUntil([&] { return !key->KeysGroup(kgCenter); }));
    // The click must be reported exactly once; a handler that fires for both the box and the group
    // would give 2.
    EXPECT_EQ(records, 1);
    Settle();
    Form->FlushUpdates();
    Settle();
    Shot("proplist_unkeyed.png");
}

// Uses a picture with crop and border switched on, brings the border row into view, checks where
// its unit label sits, and then clicks the label to change the unit.
TEST_F(XvfbPropList, CropAndBorderUnitsSitBesideTheirBoxesAndSwitchOnAClick)
{
    LoadLanguageFiles(UTF8ToUnicode(std::string(KOV_TEST_DATA) + "/../../Data"), u"English");
    FinishPropCfgModule();
    // EnableCrop and EnableBorder are set for the rows this test is about. The picture has a
    // keyframe too, but only the object is handed to the list, as the test stays on the first tab.
    TRef<TIniFile> doc = test::IniDocFromText(
        "[Slide1]\nobject Container:Root\nobject Photo:Image\nGUID={P}\nEnableCrop=1\n"
        "EnableBorder=1\nobject Key:KeyPoint\nTime=0\ngrps=255\nend\nend\nend\n");
    auto root = New<TKovObjectProps>();
    root->LoadFromNode(TIniFile::FindSection(doc.Get(), u"Slide1")->FindObject(u"Container"),
                       TKovSlideTimes{5000, 0, 0});
    Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    Form->SetBoundsRect({4, 4, 364, 604});
    Form->SetCaption(u"KovPropList");
    TKovObjectPropList* list = CreateObjectPropList(Form->RootControl);
    list->SetBoundsRect({0, 0, 360, 600});
    TKovObjectProps* objects[] = {root->Children.at(0)};
    list->SetObjects(objects);
    list->SelectTab(0);
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Mapped(Form) && Form->ServiceForm->RepaintCount > 0; }));
    ASSERT_EQ(std::system("xdotool search --sync --name KovPropList windowfocus --sync"), 0);
    ASSERT_TRUE(PumpUntil([&] { return Form->IsActive(); }));
    const uint32_t win = test::TUiDriver::WindowOf(Form);
    // The border row is far down the list: it is scrolled into view first.
    TMeasureLabel* border = list->MeasureLabels[3];
    ASSERT_NE(border, nullptr);
    // Scrolls to the box that the label is anchored to. This has to come before FormPoint is
    // called, since scrolling moves the label and an earlier point would miss it.
    list->StaticList->ScrollControlIntoView(border->Anchor);
    Settle();
    Form->FlushUpdates();
    Settle();
    Shot("proplist_border_unit.png");
    EXPECT_GT(DarkPixels(border), 4) << "the border's unit is drawn";
    // A box that took the whole row would push its unit to the far edge; less than half of the
    // list's width leaves the unit close to the caption.
    EXPECT_LT(border->Anchor->Width(), list->StaticList->Width() / 2)
        << "the box is as wide as its caption, the unit just after it";
    const TPoint at = FormPoint(border, border->Width() / 2, border->Height() / 2);
    test::TUiDriver::Click(win, at.X, at.Y);
    // Waits for the stored unit to change first; the label's text and the saved units text are
    // checked only after that.
    ASSERT_TRUE(PumpUntil([&] { return list->MeasureUnits[3] == 1; }));
    EXPECT_EQ(border->Text, u"px");
    EXPECT_EQ(list->GetUnitsText(), u"1,0,0,0,1");
}

// Opens the colour dialog with a real click and lets a background job pick a colour and cancel.
// The object must take the tried colour while the dialog is open and hold the old one again after
// Escape, with no edit reported.
TEST_F(XvfbPropList, AColourRowsDialogPreviewsOnTheObjectAndEscapePutsTheColourBack)
{
    LoadLanguageFiles(UTF8ToUnicode(std::string(KOV_TEST_DATA) + "/../../Data"), u"English");
    FinishPropCfgModule();
    TRef<TIniFile> doc = test::IniDocFromText(kSlide);
    auto root = New<TKovObjectProps>();
    root->LoadFromNode(TIniFile::FindSection(doc.Get(), u"Slide1")->FindObject(u"Container"),
                       TKovSlideTimes{5000, 0, 0});
    TKovObjectProps* box = root->Children.at(0);

    Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    Form->SetBoundsRect({4, 4, 364, 604});
    Form->SetCaption(u"KovPropList");
    TKovObjectPropList* list = CreateObjectPropList(Form->RootControl);
    list->SetBoundsRect({0, 0, 360, 600});
    int32_t records = 0;
    // Reports of kind pckNothing are left out, so only real edits count.
    list->OnChange = [&](const TPropChangeInfo& i) { records += i.Kind != pckNothing; };
    std::vector<std::string> previewed;
    // Reads the colour from the object itself at the moment of the preview, which shows that the
    // value was already stored when the callback ran.
    list->OnPreview = [&](std::span<TKovObjectProps* const> o) {
        previewed.push_back(UnicodeToUTF8(TIniItem::GetValue(o[0]->FindValue(u"Color1"))));
    };
    TKovObjectProps* objects[] = {box};
    list->SetObjects(objects);
    list->SelectTab(0);
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Mapped(Form) && Form->ServiceForm->RepaintCount > 0; }));
    ASSERT_EQ(std::system("xdotool search --sync --name KovPropList windowfocus --sync"), 0);
    ASSERT_TRUE(PumpUntil([&] { return Form->IsActive(); }));
    const uint32_t win = test::TUiDriver::WindowOf(Form);
    Settle();
    Form->FlushUpdates();
    Settle();

    // The first fill colour's button opens the colour dialog; while it is open a background
    // job tries a colour in it, photographs the screen and types Escape into it.
    TSimplePropHelper* row = list->Rows[5].Get();
    ASSERT_TRUE(row->Visible && row->MainProp);
    TFrameControl* button = row->MainProp->GetEditor();
    TColorDlgHelper* swatch = dynamic_cast<TOptionsProp_Color*>(row->MainProp)->Swatch;
    // Without LivePreview on the swatch, a colour picked in the open dialog would not reach the
    // object before Ok.
    ASSERT_TRUE(swatch && swatch->LivePreview);
    // DialogState is 0 before the dialog opens as well as after it closes, so the wait below needs
    // this flag to tell the two apart.
    bool opened = false;
    swatch->OnGetForm = [&]() -> TFormServices* {
        opened = true;
        return nullptr;  // the button's form
    };
    const char* dir = std::getenv("KOV_SCREENSHOT_DIR");
    // The job runs the same steps with or without a screenshot folder. The "png:" prefix names the
    // format because /dev/null has no extension to take it from.
    const std::string shot = dir ? std::string(dir) + "/proplist_colour_dialog.png"
                                 : std::string("/dev/null");
    // The click lands in the dialog's colour field (its place on this 640 x 640 screen).
    ASSERT_EQ(std::system(("(sleep 2; xdotool mousemove 60 380 click 1; sleep 0.5; "
                           "import -silent -window root png:" + shot +
                           "; xdotool key Escape) >/dev/null 2>&1 &")
                              .c_str()),
              0);
    // The job was started before this click because the dialog keeps this thread in its own loop,
    // so input has to come from another process. Its first sleep of 2 seconds leaves the dialog
    // time to open.
    const TPoint at = FormPoint(button, button->Width() / 2, button->Height() / 2);
    test::TUiDriver::Click(win, at.X, at.Y);
    // The dialog runs inside this pump and returns once Escape closed it.
    ASSERT_TRUE(PumpUntil([&] { return opened && swatch->DialogState == 0; }, 400));
    // One preview comes from the tried colour and one from putting the old colour back. More are
    // allowed, so only the first and the last are compared.
    ASSERT_GE(previewed.size(), 2u) << "the tried colour, then the first one back";
    EXPECT_NE(previewed.front(), "255") << "the tried colour reached the object";
    EXPECT_EQ(previewed.back(), "255");
    EXPECT_EQ(TIniItem::GetValue(box->FindValue(u"Color1")), u"255");
    // The values kept for undoing the preview must be dropped when the dialog closes.
    EXPECT_TRUE(row->PreviewSaved.empty());
    EXPECT_EQ(records, 0) << "a cancelled dialog is no edit";
    Settle();
    Form->FlushUpdates();
    Settle();
    Shot("proplist_colour_cancelled.png");
}

// First checks where the line of an existing modifier sits and that it is drawn, then adds a
// second modifier to another group through the link, the popup menu and the keyboard.
TEST_F(XvfbPropList, AModifiersLineShowsUnderItsGroupAndTheAddMenuPutsOneUnderAnother)
{
    LoadLanguageFiles(UTF8ToUnicode(std::string(KOV_TEST_DATA) + "/../../Data"), u"English");
    FinishPropCfgModule();
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("kov_xvfb_mods_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The stream is a temporary, so the file is closed and complete at the end of this statement,
    // before its name is handed over. One value template and no other section leave a single item
    // in Opacity's menu.
    std::ofstream(folder / "mods.ini") << "[Valuemods]\nobject Half:Mod\n  fn=value*0.5\nend\n";
    SetModsIniFileName((folder / "mods.ini").u16string());
    // The box's keyframe carries a modifier of Pan X.
    TRef<TIniFile> doc = test::IniDocFromText(
        "[Slide1]\nobject Container:Root\nobject Shape:Box\nGUID={B}\nSize=320,200\n"
        "object Key:KeyPoint\nTime=0\ngrps=255\nobject Half:Mod\nid={H}\ndst=Pos.X\n"
        "fn=value*0.5\nend\nend\nend\nend\n");
    auto root = New<TKovObjectProps>();
    root->LoadFromNode(TIniFile::FindSection(doc.Get(), u"Slide1")->FindObject(u"Container"),
                       TKovSlideTimes{5000, 0, 0});
    TKovKeyFrame* key = root->Children.at(0)->KeyFrames.Get(0);

    Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    Form->SetBoundsRect({4, 4, 364, 604});
    Form->SetCaption(u"KovPropList");
    TKovObjectPropList* list = CreateObjectPropList(Form->RootControl);
    list->SetBoundsRect({0, 0, 360, 600});
    std::vector<TPropChangeInfo> records;
    list->OnChange = [&](const TPropChangeInfo& i) { records.push_back(i); };
    TKovObjectProps* objects[] = {root->Children.at(0)};
    TKovKeyFrame* frames[] = {key};
    list->SetObjects(objects);
    list->SetKeyFrames(frames);
    list->SelectTab(1);
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Mapped(Form) && Form->ServiceForm->RepaintCount > 0; }));
    ASSERT_EQ(std::system("xdotool search --sync --name KovPropList windowfocus --sync"), 0);
    ASSERT_TRUE(PumpUntil([&] { return Form->IsActive(); }));
    const uint32_t win = test::TUiDriver::WindowOf(Form);
    Settle();
    Form->FlushUpdates();
    Settle();

    // The Pan line lists the modifier between the Pan values and the Zoom header.
    TOptionsLine* panMods = list->ModsLines[kgPos];
    ASSERT_TRUE(panMods->GetVisible());
    ASSERT_EQ(list->ModsLists[kgPos]->InUse, 1);
    // The line must start at or below the end of the last Pan value and end at or above the Zoom
    // header, so it overlaps neither.
    EXPECT_GE(panMods->GetBoundsRect().Top, list->GroupValueLines[kgPos].back()->GetBoundsRect().Bottom);
    EXPECT_LE(panMods->GetBoundsRect().Bottom, list->GroupLines[kgScale]->GetBoundsRect().Top);
    EXPECT_GT(DarkPixels(list->ModsLists[kgPos]->GetEntry(0)->Caption), 8)
        << "the modifier's caption is drawn";
    // Opacity has no modifier yet, so its line takes no place in the list.
    EXPECT_FALSE(list->ModsLines[kgOpacity]->GetVisible());
    Shot("proplist_mods_line.png");

    // Opacity's "add mod..." link opens the menu of its templates; Down and Return choose the
    // only one, which lands in the keyframe and shows under Opacity.
    TFrameControl* link = list->GroupLinks[kgOpacity]->GetEditor();
    // The link has to be visible before its position is worked out below, as the click is sent to
    // a point in the window and not to the control.
    list->AnimatedList->ScrollRectIntoView(list->GroupLines[kgOpacity]->GetBoundsRect().Top,
                                           list->GroupLines[kgOpacity]->GetBoundsRect().Bottom);
    Settle();
    Form->FlushUpdates();
    Settle();
    // Started before the click so that the keys come from another process while the menu is open;
    // the sleep of 1.5 seconds gives the menu time to appear.
    ASSERT_EQ(std::system("(sleep 1.5; xdotool key Down; sleep 0.3; xdotool key Return) "
                          ">/dev/null 2>&1 &"),
              0);
    const TPoint at = FormPoint(link, link->Width() / 2, link->Height() / 2);
    test::TUiDriver::Click(win, at.X, at.Y);
    ASSERT_TRUE(PumpUntil([&] { return !records.empty(); }, 400));
    // The list remembers which group's link opened the menu, and the chosen template goes to that
    // group.
    EXPECT_EQ(list->ModsMenuGroup, kgOpacity);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Kind, pckModifiers);
    EXPECT_TRUE(key->ParamMods.Has(kpOpacity));
    Settle();
    Form->FlushUpdates();
    Settle();
    ASSERT_TRUE(list->ModsLines[kgOpacity]->GetVisible());
    EXPECT_GT(DarkPixels(list->ModsLists[kgOpacity]->GetEntry(0)->Caption), 8);
    Shot("proplist_mods_added.png");
    // The file name is global, so it is cleared before the folder it points into is deleted.
    SetModsIniFileName(UnicodeString());
    std::filesystem::remove_all(folder);
}

// Each dialog a row's button opens shows over the panel: a background job photographs the
// screen while it is open and types Escape, which closes it without an edit.
TEST_F(XvfbPropList, RowButtonsOpenTheirDialogsAndEscapeLeavesTheObjects)
{
    LoadLanguageFiles(UTF8ToUnicode(std::string(KOV_TEST_DATA) + "/../../Data"), u"English");
    FinishPropCfgModule();
    // The order of the four objects matters: the cases below pick them by index, from 0 for the
    // box to 3 for the picture.
    TRef<TIniFile> doc = test::IniDocFromText(
        "[Slide1]\nobject Container:Root\n"
        "object Shape:Box\nGUID={B}\nShadowEnable=1\nSize=320,200\nend\n"
        "object Caption:Text\nGUID={T}\nText=Sample\nShadowEnable=1\nTextTransform=1\nend\n"
        "object Note:RichText\nGUID={R}\nSize=400,200\nend\n"
        "object Photo:Image\nGUID={P}\nFile=/usr/share/pixmaps/none.png\nend\n"
        "end\n");
    auto root = New<TKovObjectProps>();
    root->LoadFromNode(TIniFile::FindSection(doc.Get(), u"Slide1")->FindObject(u"Container"),
                       TKovSlideTimes{5000, 0, 0});
    Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    Form->SetBoundsRect({4, 4, 364, 604});
    Form->SetCaption(u"KovPropList");
    TKovObjectPropList* list = CreateObjectPropList(Form->RootControl);
    list->SetBoundsRect({0, 0, 360, 600});
    std::vector<uint8_t> kinds;
    list->OnChange = [&](const TPropChangeInfo& i) { kinds.push_back(i.Kind); };
    // Hands the list the object's own File value as its current file name, so the file row can
    // open its dialog without the rest of the editor.
    list->FileNameProvider = [](TKovObjectProps* o, UnicodeString& file) {
        file = o->ReadString(u"File", {});
        return true;
    };
    list->SelectTab(0);
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Mapped(Form) && Form->ServiceForm->RepaintCount > 0; }));
    ASSERT_EQ(std::system("xdotool search --sync --name KovPropList windowfocus --sync"), 0);
    ASSERT_TRUE(PumpUntil([&] { return Form->IsActive(); }));
    const uint32_t win = test::TUiDriver::WindowOf(Form);
    struct Case {
        // Index into the children of the root.
        int32_t Object;
        // Row id, used as an index into the list's Rows.
        int32_t Row;
        // File name of the dialog's screenshot; the panel's own gets "panel_" in front of it.
        const char* Shot;
        const char* Keys;  // what closes the dialog without an edit
    };
    const Case cases[] = {
        {0, 82, "proplist_shadow_dialog.png", "xdotool key Escape"},
        {1, 66, "proplist_text_animation_dialog.png", "xdotool key Escape"},
        // The rich text editor asks whether to apply the text: No (Tab from Yes, Space).
        {2, 67, "proplist_rich_text_dialog.png",
         "xdotool key Escape; sleep 1.5; xdotool key Tab; sleep 0.3; xdotool key space"},
        {3, 1, "proplist_file_dialog.png", "xdotool key Escape"},
    };
    const char* dir = std::getenv("KOV_SCREENSHOT_DIR");
    // Counts the forms made: a dialog that opened made one.
    static int32_t madeForms = 0;
    // Static because the lambda below captures nothing and still has to reach the allocator.
    static TFormServicesAllocator made;
    // The current allocator has to be saved before it is replaced, or the wrapper would end up
    // calling itself.
    made = DrawBackEnd().FormServices;
    test::BeginFormServices([](uint8_t kind, TColor32 color) {
        ++madeForms;
        return made(kind, color);
    });
    // Puts the allocator back on every way out, including a failed ASSERT, which returns from the
    // middle of the loop.
    struct TRestore {
        ~TRestore() { test::EndFormServices(); }
    } restore;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Shot);
        TKovObjectProps* objects[] = {root->Children.at(size_t(c.Object))};
        list->SetObjects(objects);
        Settle();
        Form->FlushUpdates();
        Settle();
        TSimplePropHelper* row = list->Rows[size_t(c.Row)].Get();
        ASSERT_TRUE(row->Visible);
        // The secondary button is taken where a row has one; otherwise the main editor is the
        // thing to click. A row with neither gives null and stops the test below.
        TFrameControl* button = row->Secondary   ? row->Secondary->GetEditor()
                                : row->MainProp ? row->MainProp->GetEditor()
                                                : nullptr;
        ASSERT_NE(button, nullptr);
        Shot((std::string("panel_") + c.Shot).c_str());
        const std::string shot =
            dir ? std::string(dir) + "/" + c.Shot : std::string("/dev/null");
        TKovObjectProps* object = objects[0];
        // Joins the values the four dialogs could change into one text. A missing key adds nothing
        // while an empty one still adds ";", so a key that a dialog merely creates shows up as a
        // difference too.
        const auto keys = [object] {
            std::string text;
            for (const char16_t* k : {u"ShadowAngle", u"3DShadow", u"RichText", u"File"})
                if (TIniItem* item = object->FindValue(k))
                    text += UnicodeToUTF8(TIniItem::GetValue(item)) + ";";
            UnicodeString params;
            int64_t base = 0;
            GetTextAnimation(object, params, base);
            return text + UnicodeToUTF8(params);
        };
        const std::string before = keys();
        // Drops the reports of the earlier cases and of showing this object, so only the dialog's
        // own remain.
        kinds.clear();
        ASSERT_EQ(std::system(("(sleep 3; import -silent -window root png:" + shot + "; " +
                               c.Keys + ") >/dev/null 2>&1 &")
                                  .c_str()),
                  0);
        // A file row's button is the drop-down part at the edit's right end.
        const bool edit = dynamic_cast<TFrameEdit*>(button) != nullptr;
        // In an edit the click goes 6 pixels in from the right end, so a 120 pixel wide one is
        // clicked at x = 114; other buttons are clicked in the middle.
        const TPoint at = FormPoint(button, edit ? button->Width() - 6 : button->Width() / 2,
                                    button->Height() / 2);
        // The counter runs on over all cases, so it is compared with its value just before the
        // click. ModalCount alone would not do, since it is 0 before the dialog opens as well.
        const int32_t formsBefore = madeForms;
        test::TUiDriver::Click(win, at.X, at.Y);
        // The dialog runs inside this pump and returns once Escape closed it.
        ASSERT_TRUE(PumpUntil([&] { return madeForms > formsBefore && Form->ModalCount == 0; },
                              600));
        Pump();
        // A cancelled dialog may report nothing at all or a single pckNothing; any other kind
        // would be an edit.
        EXPECT_TRUE(kinds.empty() || kinds == std::vector<uint8_t>{pckNothing});
        EXPECT_EQ(keys(), before) << "Escape changes no object";
    }
}

}  // namespace
}  // namespace kov
