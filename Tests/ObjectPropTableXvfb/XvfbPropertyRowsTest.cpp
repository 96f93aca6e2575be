// The property rows of a fixture image and the opacity group's modifiers panel on a real X
// server (RunOnXvfb.sh): the rows' captions are drawn where the rows are, and a pushed click
// on the group's add button applies a template from "mods.ini" to the keyframe, whose block
// appears in the saved project and in the panel. Runs only where the test command set
// KOV_XVFB_TEST; KOV_SCREENSHOT_DIR keeps a PNG copy of the screenshot.
#include "GuiTestUtil.h"
#include "KovTest.h"
#include "UiDriver.h"
#include "qxControlsCommon.h"
#include "qxDrawFormServices.h"
#include "qxFrameOptionsList.h"
#include "qxFrameColorHelper.h"
#include "qxFrameEdit.h"
#include "qxFrameOptionsProps.h"
#include "qxIni.h"
#include "KovLangTexts.h"
#include "qxKovObjectEditorMods.h"
#include "qxKovObjectPropListCfg.h"
#include "qxKovObjectProps.h"
#include "qxMenuServices.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"
#include <SDL2/SDL.h>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace kov {
namespace {

constexpr const char* kProject =
    "[Slide1]\r\nobject Container:Root\r\nobject Photo:Image\r\nImageName=photo.jpg\r\n"
    "Filtering=Nearest\r\nHideMode=1\r\nMipLodBias=0.1\r\nobject Key:KeyPoint\r\nTime=0\r\n"
    "grps=255\r\nobject Levels:Filter\r\nid={A}\r\nstate=0\r\nend\r\n"
    "object Colorization:Filter\r\nid={B}\r\nColor=#C81E1E\r\nend\r\nend\r\nend\r\nend\r\n";
constexpr const char* kMods =
    "[Speed]\r\nobject Wave:Mod\r\nfn=T*T\r\nend\r\n"
    "[Valuemods]\r\nobject Half:Mod\r\nfn=value*Factor\r\nFactor=0.5\r\npcount=1\r\n"
    "pinfo0=name:Factor;id:Factor;type:Float;range:0,10\r\nend\r\n";

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The add button of the panel: applies the first template of the group's menu.
class TAddHandler : public TEventHandler {
public:
    void HandleEvent(TRefObject*, int32_t code, void*) override
    {
        if (code != fcClick)
            return;
        auto menu = TRef<TMenuDesc>::Adopt(BuildModsMenu(kgOpacity, u"Opacity", 3));
        for (const TMenuItemDesc& item : menu->Items)
            if (!item.IsSeparator() && !item.SubMenu) {
                Added = ApplyModCommand(Key, UTF8ToUnicode(item.Command));
                break;
            }
        if (OnAdded)
            OnAdded();
    }
    TIniObject* Key = nullptr;
    UnicodeString Added;
    std::function<void()> OnAdded;
};

class XvfbPropertyRows : public test::GuiAppTest {
protected:
    void SetUp() override
    {
        KOV_SKIP_WITHOUT_XVFB();
        test::GuiAppTest::SetUp();
        DrawFormsWith3D = false;
    }
    void TearDown() override
    {
        if (!test::OnXvfb())
            return;
        if (Form)
            Free(Form);
        Pump();
        DrawFormsWith3D = true;
        SetModsIniFileName(UnicodeString());
        test::GuiAppTest::TearDown();
    }
    static TPoint FormPoint(TFrameControl* c, int32_t x, int32_t y)
    {
        const TPoint s = c->ClientToScreen(x, y);
        const TPoint o = GetRootControl(c)->ClientToScreen(0, 0);
        return {s.X - o.X, s.Y - o.Y};
    }
    static bool Mapped(TFormServices* s)
    {
        SDL_Window* w = SDL_GetWindowFromID(test::TUiDriver::WindowOf(s));
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }
    TDrawFormServices* Form = nullptr;
};

TEST_F(XvfbPropertyRows, RowsShowTheirCaptionsAndAClickAddsAModifier)
{
    test::TTempFolder temp;
    const std::string projectPath = (temp.Path() / "project.kov").string();
    std::ofstream(projectPath, std::ios::binary) << kProject;
    std::ofstream(temp.Path() / "mods.ini", std::ios::binary) << kMods;
    SetModsIniFileName((temp.Path() / "mods.ini").u16string());
    // The rows in English, from the shipped language file.
    LoadLanguageFiles(UTF8ToUnicode(std::string(KOV_TEST_DATA) + "/../../Data"), u"English");
    FinishPropCfgModule();  // built again in English
    auto doc = New<TIniFile>();
    ASSERT_TRUE(doc->LoadFromFile(UTF8ToUnicode(projectPath)));
    TIniObject* root = TIniFile::FindSection(doc.Get(), u"Slide1")->FindObject(u"Container");
    auto props = New<TKovObjectProps>();
    props->LoadFromNode(root, TKovSlideTimes{5000, 0, 0});
    TKovObjectProps* image = props->Children.at(0);
    ASSERT_EQ(image->Type, kotImage);

    Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    Form->SetBoundsRect({4, 4, 604, 464});
    Form->SetCaption(u"KovPropertyRows");
    TFrameOptionsList* page = CreateOptionsList(Form->RootControl);
    page->SetBoundsRect({0, 0, 300, 460});
    page->GetFormat(1)->AddColumn(6);
    page->GetFormat(1)->AddColumn(150);
    TPropCfgList* table = GetPropCfgList();
    struct TShown {
        TOptionsProp* Caption;
        TOptionsProp* Editor;
        TPropCfg* Row;
    };
    std::vector<TShown> shown;
    // The first rows of the image that have a caption of their own.
    for (int32_t index : table->RowsOfType(kotImage)) {
        TPropCfg* row = table->GetRow(index);
        if (row->Caption.empty() || row->PairPosition == 2 || row->DependOffset != 0)
            continue;
        if (shown.size() == 8)
            break;
        TOptionsLine* line = page->AddLine(1);
        TOptionsProp* caption = line->AddProp(&CreateCaptionProp, PropCaptionText(row->Caption));
        TOptionsProp* editor = line->AddProp(row->Kind == pkCheck ? &CreateCheckBoxProp
                                                                  : &CreateEditProp,
                                             u"");
        UnicodeString value;
        if (!row->LoadValue(nullptr, image, value))
            LoadPlainValue(row, image, value);
        editor->SetText(value);
        shown.push_back({caption, editor, row});
    }
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_EQ(shown[0].Caption->GetCaption(), u"Name");

    // The opacity group's panel under an add button.
    TOptionsLine* groupLine = page->AddLine(1);
    groupLine->AddProp(&CreateCaptionProp, u"Opacity");
    TOptionsProp* add = groupLine->AddProp(&CreateButtonProp, u"Add");
    auto* mods = HandToParent(new TKovModPropsList(Form->RootControl->CreateChildFrame()), u"mods");
    TKovKeyFrame* frame = image->KeyFrames.Get(0);
    ASSERT_TRUE(frame && frame->Filters);
    auto refill = [&] {
        image->LoadFromNode(image->Node, TKovSlideTimes{5000, 0, 0});
        TKovKeyFrame* k = image->KeyFrames.Get(0);
        mods->Clear();
        for (TObjectFilter* f : k->Modifiers)
            mods->AddChain(f, true, kmcValueModifier);
        if (k->Filters)
            mods->AddChain(k->Filters, true, kmcFilter);
        mods->Layout();
    };
    page->Realign(0);
    mods->SetBoundsRect({310, 10, 590, 40});
    refill();
    ASSERT_EQ(mods->InUse, 2);
    auto handler = New<TAddHandler>();
    handler->Key = frame->Node;
    handler->OnAdded = refill;
    add->Editor->GetEvents()->Add(fcClick, handler.Get());

    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Mapped(Form) && Form->ServiceForm->RepaintCount > 0; }));
    ASSERT_EQ(std::system("xdotool search --sync --name KovPropertyRows windowfocus --sync"), 0);
    ASSERT_TRUE(PumpUntil([&] { return Form->IsActive(); }));
    const uint32_t win = test::TUiDriver::WindowOf(Form);

    // A pushed click on the add button makes the modifier's block.
    const TPoint at = FormPoint(add->Editor, add->Editor->Width() / 2, add->Editor->Height() / 2);
    test::TUiDriver::Click(win, at.X, at.Y);
    ASSERT_TRUE(PumpUntil([&] { return !handler->Added.empty(); }));
    EXPECT_EQ(mods->InUse, 3) << "the panel lists the new modifier beside the filters";
    Settle();
    Form->FlushUpdates();
    Settle();

    // Each caption's cells hold drawn text: pixels darker than the background.
    for (const TShown& s : shown) {
        SCOPED_TRACE(UnicodeToUTF8(s.Row->Caption));
        TFrameControl* c = s.Caption;
        int dark = 0;
        for (int32_t y = 0; y < c->Height(); ++y)
            for (int32_t x = 0; x < std::min(c->Width(), 140); ++x) {
                const TPoint p = FormPoint(c, x, y);
                const uint32_t px = test::WindowPixel(Form->ServiceForm, p.X, p.Y);
                const int lum = int((px >> 16) & 255) + int((px >> 8) & 255) + int(px & 255);
                dark += lum < 3 * 110;
            }
        EXPECT_GT(dark, 8) << "no text drawn in the caption";
    }
    // The colorisation's colour parameter shows as a colour button whose swatch is the stored
    // colour, not as text.
    TPropPanel* colourRow = nullptr;
    for (int32_t i = 0; i < mods->InUse && !colourRow; ++i)
        for (TPropPanel* row : mods->GetEntry(i)->Rows)
            if (row->GetVisible() && row->Kind == TFilterParamInfo::pkColor)
                colourRow = row;
    ASSERT_NE(colourRow, nullptr);
    ASSERT_TRUE(colourRow->ColorButton && colourRow->ColorButton->GetVisible());
    EXPECT_FALSE(colourRow->Edit->GetVisible());
    {
        TFrameControl* swatch = colourRow->Swatch;
        const TPoint p = FormPoint(swatch, swatch->Width() / 2, swatch->Height() / 2);
        const uint32_t px = test::WindowPixel(Form->ServiceForm, p.X, p.Y);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((px >> shift) & 255), int((0xC81E1Eu >> shift) & 255), 2)
                << "the swatch shows the stored colour, " << std::hex << px;
    }
    if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR"))
        std::system(("import -silent -window root " + std::string(dir) + "/propertyrows.png").c_str());

    // A click on the colour button opens the colour dialog; Escape cancels it: the panel
    // reports the cancel once and the stored colour stays.
    std::vector<int32_t> codes;
    mods->OnChange = [&codes](int32_t code, TKovModProps*, int32_t) { codes.push_back(code); };
    // Escape until the dialog is gone, for two minutes at the most: on a busy machine it may show
    // late, or take the first key before its focus arrives (a lost key left it open for good).
    std::system("(for i in $(seq 240); do w=$(xdotool search --onlyvisible --name 'Color Dialog' "
                "| head -1); if [ -n \"$w\" ]; then xdotool windowfocus --sync \"$w\"; sleep 0.3; "
                "xdotool key Escape; sleep 0.5; elif [ $i -gt 1 ] && [ -n \"$seen\" ]; then exit 0; "
                "fi; [ -n \"$w\" ] && seen=1; sleep 0.25; done) >/dev/null 2>&1 &");
    const TPoint colourAt = FormPoint(colourRow->ColorButton, colourRow->ColorButton->Width() / 2,
                                      colourRow->ColorButton->Height() / 2);
    test::TUiDriver::Click(win, colourAt.X, colourAt.Y);
    auto count = [&codes](int32_t code) { return std::count(codes.begin(), codes.end(), code); };
    ASSERT_TRUE(PumpUntil([&] { return count(kmnColorCancelled) > 0; }));
    Settle();
    // The clicked button took the focus first (code 1); nothing was applied.
    EXPECT_EQ(count(kmnColorCancelled), 1);
    EXPECT_EQ(count(kmnLiveColor) + count(kmnParamChanged), 0);
    UnicodeString kept;
    colourRow->Entry->Object->GetParamText(kept, colourRow->ParamIndex);
    EXPECT_EQ(kept, u"#C81E1E");

    // The saved project holds the new block in the keyframe, with its template's content.
    ASSERT_TRUE(doc->SaveToFile(UTF8ToUnicode(projectPath)));
    const std::string saved = ReadAll(projectPath);
    EXPECT_NE(saved.find("object Wave:Mod\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("dst=Opacity.t\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("id=" + UnicodeToUTF8(handler->Added)), std::string::npos) << saved;
    EXPECT_TRUE(Reported().empty());
    FreeLanguageFiles();
    FinishPropCfgModule();
}

}  // namespace
}  // namespace kov
