// Row editors on a real X server (RunOnXvfb.sh), input pushed as SDL events: a page with one row
// of every kind loaded from an INI file beside a page of value-bound items loaded from a JSON
// file. Typing, a spin click, a drop-down pick and a check toggle end in saved documents equal
// to hand-written ones, and the colour row's swatch shows the stored colour. Runs only where the
// test command set KOV_XVFB_TEST; KOV_SCREENSHOT_DIR keeps a PNG copy of the screenshot.
#include "ControlLibTestUtil.h"
#include "GuiTestUtil.h"
#include "KovTest.h"
#include "UiDriver.h"
#include "kovEffectControls.h"
#include "kovEffectProps.h"
#include "qxDrawFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameColorHelper.h"
#include "qxFrameComboBox.h"
#include "qxFrameControlValues.h"
#include "qxFrameEdit.h"
#include "qxFrameJSONOptionsList.h"
#include "qxFrameList.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxFrameOptionsUtils.h"
#include "qxIni.h"
#include "qxJSON.h"
#include "qxPopupForm.h"
#include "qxStdFrameControls.h"
#include "qxStdFrameEdit.h"
#include "qxStyledControls.h"
#include "qxUTF8.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace kov {
namespace {

struct TRowKind {
    TOptionsPropFactory Factory;
    const char16_t* Setup;
    const char16_t* Key;
};

// The rows the test drives come first, so that they show without scrolling.
const TRowKind kRowKinds[] = {
    {&CreateEditProp, nullptr, u"edit"},
    {&CreateSecondsProp, nullptr, u"seconds"},
    {&CreateComboProp, u"Left|Centre|Right", u"combo"},
    {&CreateCheckBoxProp, u"Loop", u"check"},
    {&CreateColorProp, u"Color_RGB", u"color"},
    {&CreateTrackBarProp, u"max:100;dec:1", u"slider"},
    {&CreateFloatEditProp, u"min:0;max:100;dec:2;def:16", u"number"},
    {&CreateListBoxProp, u"x|y|z", u"list"},
    {&CreateRadioProp, u"Radio", u"radio"},
    {&CreateEditTextProp, nullptr, u"text"},
    {&CreateMultilineProp, nullptr, u"para"},
    {&CreateMemoProp, nullptr, u"memo"},
    {&CreateButtonProp, u"Go", u"button"},
    {&CreateSpeedButtonProp, u"Tool", u"speed"},
    {&CreateIntegerSpinProp, nullptr, u"count"},
    {&CreateSliderComboProp, nullptr, u"amount"},
    {&CreatePercentProp, nullptr, u"percent"},
    {&CreatePercentFineProp, nullptr, u"fine"},
    {&CreateDirectionPairProp, u"1", u"pair"},
    {&CreateDirection9Prop, u"1", u"dir9"},
    {&CreateDirection3Prop, nullptr, u"three"},
    {&CreateButtonTableProp, nullptr, u"table"},
    {&CreateTable4x2Prop, nullptr, u"grid"},
    {&CreateTable3x3Prop, nullptr, u"square"},
    {&CreateTable3x3ReversedProp, nullptr, u"reversed"},
    {&CreateTableCrossProp, nullptr, u"cross"},
    {&CreateCheckListProp, nullptr, u"checks"},
    {&CreateItemNumberProp, nullptr, u"item"},
};

// The page as a project stores it. "table" is a button table set up from its own text.
const char kIniBefore[] =
    "[Page]\n"
    "edit=Old\n"
    "seconds=1500\n"
    "combo=0\n"
    "check=0\n"
    "color=40,120,200\n"
    "slider=40\n"
    "number=12.5\n"
    "list=1\n"
    "radio=1\n"
    "text=plain\n"
    "para=words\n"
    "memo=a\\nb\\\\c\n"
    "button=Go\n"
    "speed=1\n"
    "count=7\n"
    "amount=30\n"
    "percent=0.25\n"
    "fine=1.5\n"
    "pair=01\n"
    "dir9=000010000\n"
    "three=100\n"
    "table=0110\n"
    "grid=10000001\n"
    "square=10101010\n"
    "reversed=01010101\n"
    "cross=0110\n"
    "checks=101\n"
    "item=2\n"
    "[Other]\n"
    "keep=1\n";

// After typing "New" into the edit, one click on the seconds row's upper spin button, picking
// "Right" from the drop-down and ticking the check box; every other value comes back as read.
// The document is written as the program writes INI files: a byte order mark and CR LF.
const char kIniAfter[] =
    "\xEF\xBB\xBF"
    "[Page]\r\n"
    "edit=New\r\n"
    "seconds=2000\r\n"
    "combo=2\r\n"
    "check=1\r\n"
    "color=40,120,200\r\n"
    "slider=40\r\n"
    "number=12.5\r\n"
    "list=1\r\n"
    "radio=1\r\n"
    "text=plain\r\n"
    "para=words\r\n"
    "memo=a\\nb\\\\c\r\n"
    "button=Go\r\n"
    "speed=1\r\n"
    "count=7\r\n"
    "amount=30\r\n"
    "percent=0.25\r\n"
    "fine=1.5\r\n"
    "pair=01\r\n"
    "dir9=000010000\r\n"
    "three=100\r\n"
    "table=0110\r\n"
    "grid=10000001\r\n"
    "square=10101010\r\n"
    "reversed=01010101\r\n"
    "cross=0110\r\n"
    "checks=101\r\n"
    "item=2\r\n"
    "[Other]\r\n"
    "keep=1\r\n";

const char kJsonBefore[] =
    "{\"caption\":{\"title\":\"Hello\",\"size\":12,\"bold\":\"0\",\"mode\":\"in\"}}";
// After typing "World" into the title and ticking "bold" (a check box writes an integer).
const char kJsonAfter[] =
    "{\"caption\":{\"title\":\"World\",\"size\":12,\"bold\":1,\"mode\":\"in\"}}";

class TCaptionPanel : public TJSONOptionsPanel {
public:
    using TJSONOptionsPanel::TJSONOptionsPanel;
    void BuildItems() override
    {
        if (AddItem(Title, oikEdit, u"title"))
            Title->SetCaption(u"Title");
        if (AddItem(Size, oikEdit, u"size")) {
            Size->SetCaption(u"Size");
            Size->Value->SetKind(cvkInteger);
        }
        if (AddItem(Bold, oikCheckBox, u"bold"))
            Bold->SetCaption(u"Bold");
        if (AddItem(Mode, oikButton, u"mode")) {
            Mode->SetCaption(u"Mode");
            Mode->Value->SetList(Modes.AddFromText(u"in|out", u'|'));
        }
    }
    TPanelOptionItem *Title = nullptr, *Size = nullptr, *Bold = nullptr, *Mode = nullptr;
    TVariantList Modes;
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class XvfbRowKinds : public test::XvfbFormTest {
protected:
    // A point of a control in the client pixels of its form.
    static TPoint FormPoint(TFrameControl* c, int32_t x, int32_t y)
    {
        const TPoint s = c->ClientToScreen(x, y);
        const TPoint o = GetRootControl(c)->ClientToScreen(0, 0);
        return {s.X - o.X, s.Y - o.Y};
    }
    static TPoint Centre(TFrameControl* c) { return FormPoint(c, c->Width() / 2, c->Height() / 2); }
    static bool Mapped(TFormServices* s)
    {
        SDL_Window* w = SDL_GetWindowFromID(test::TUiDriver::WindowOf(s));
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
    }
};

TEST_F(XvfbRowKinds, EveryRowKindAndAJsonPageAreEditedAndSavedBack)
{
    test::TTempFolder temp;
    const std::string iniPath = (temp.Path() / "page.ini").string();
    const std::string jsonPath = (temp.Path() / "page.json").string();
    std::ofstream(iniPath, std::ios::binary) << kIniBefore;
    std::ofstream(jsonPath, std::ios::binary) << kJsonBefore;

    Form = static_cast<TDrawFormServices*>(CreateFormServices(0, false));
    Form->SetBoundsRect({4, 4, 634, 474});
    Form->SetCaption(u"KovRowKinds");
    TFrameOptionsList* page = CreateOptionsList(Form->RootControl);
    page->SetBoundsRect({0, 0, 380, 470});
    std::vector<TOptionsProp*> rows;
    for (const TRowKind& k : kRowKinds) {
        TOptionsLine* line = page->AddLine(1);
        line->AddProp(&CreateCaptionProp, k.Key);
        TOptionsProp* p = line->AddProp(k.Factory, k.Setup ? k.Setup : u"");
        p->SetName(UnicodeString(u":Page:") + k.Key + u":");
        rows.push_back(p);
    }
    page->GetFormat(1)->AddColumn(8);
    page->GetFormat(1)->AddColumn(110);
    SetupButtonTable(static_cast<TFrameButtonTable*>(rows[21]->Editor),
                     u"col:2;row:2;used:1111");
    for (const char16_t* name : {u"Top", u"Middle", u"Bottom"})
        static_cast<TFrameCheckList*>(rows[26]->Editor)->AddCheckBox()->GetCaption()->SetText(name);
    ComboHelperOf(rows[27]->Editor)->AddItems({u"A", u"B", u"C"});
    page->Realign(0);

    auto doc = New<TIniFile>();
    ASSERT_TRUE(doc->LoadFromFile(UTF8ToUnicode(iniPath)));
    auto store = New<TIniOptionsStore>();
    store->Ini = doc.Get();
    store->LoadOptions(*page);

    auto* json = HandToParent(new TJSONOptionList(Form->RootControl->CreateChildFrame()), u"");
    json->SetBoundsRect({390, 0, 630, 470});
    auto* panel = HandToParent(new TCaptionPanel(json, u"caption.", 0), u"");
    TRef<TJSONItem> parsed = ParseJSONString(ReadAll(jsonPath));
    ASSERT_TRUE(parsed && parsed->GetKind() == jkObject);
    json->SetData(TRef<TJSONObject>::Share(static_cast<TJSONObject*>(parsed.Get())));

    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Mapped(Form) && Form->ServiceForm->RepaintCount > 0; }));
    ASSERT_EQ(std::system("xdotool search --sync --name KovRowKinds windowfocus --sync"), 0);
    ASSERT_TRUE(PumpUntil([&] { return Form->IsActive(); }));
    const uint32_t win = test::TUiDriver::WindowOf(Form);

    // Typing into the edit row: the focusing click selects the old text.
    auto* edit = static_cast<TFrameEdit*>(rows[0]->Editor);
    test::TUiDriver::Click(win, Centre(edit).X, Centre(edit).Y);
    ASSERT_TRUE(PumpUntil([&] { return edit->Editor->Focused(); }));
    test::TUiDriver::Type(win, "New");
    EXPECT_TRUE(PumpUntil([&] { return rows[0]->GetText() == u"New"; }))
        << UnicodeToUTF8(rows[0]->GetText());

    // One click on the seconds row's upper spin button: half a second more.
    auto* seconds = static_cast<TFrameEdit*>(rows[1]->Editor);
    const TRect up = seconds->Layout.Parts[2].Rect;
    const TPoint upAt = FormPoint(seconds, (up.Left + up.Right) / 2, (up.Top + up.Bottom) / 2);
    test::TUiDriver::Click(win, upAt.X, upAt.Y);
    EXPECT_TRUE(PumpUntil([&] { return rows[1]->GetText() == u"2000"; }))
        << UnicodeToUTF8(rows[1]->GetText());

    // The drop-down opens under its button and "Right" is picked from its list.
    auto* combo = static_cast<TComboProp*>(rows[2]);
    test::TUiDriver::Click(win, Centre(combo->Button).X, Centre(combo->Button).Y);
    ASSERT_TRUE(PumpUntil([&] { return combo->Combo->IsOpen(); }));
    TFormServices* popup = combo->Combo->Popup->FormServices;
    ASSERT_TRUE(PumpUntil([&] { return Mapped(popup); }));
    TFrameList* items = combo->Combo->GetList();
    ASSERT_EQ(items->GetCount(), 3);
    const TPoint pick = Centre(items->GetItem(2));
    const uint32_t popupWin = test::TUiDriver::WindowOf(popup);
    test::TUiDriver::Move(popupWin, pick.X, pick.Y);
    test::TUiDriver::Click(popupWin, pick.X, pick.Y);
    EXPECT_TRUE(PumpUntil([&] { return !combo->Combo->IsOpen(); }));
    EXPECT_EQ(combo->GetText(), u"2");
    EXPECT_EQ(combo->Button->GetCaption()->GetText(), u"Right");

    // The check box ticked by a click.
    TFrameControl* check = rows[3]->Editor;
    const TPoint box = FormPoint(check, 6, check->Height() / 2);
    test::TUiDriver::Click(win, box.X, box.Y);
    EXPECT_TRUE(PumpUntil([&] { return rows[3]->GetText() == u"1"; }));

    // The JSON page: a new title typed, "bold" ticked.
    auto* title = static_cast<TEditValue*>(panel->Title->Value.Get());
    test::TUiDriver::Click(win, Centre(title->Edit).X, Centre(title->Edit).Y);
    ASSERT_TRUE(PumpUntil([&] { return title->Edit->Editor->Focused(); }));
    test::TUiDriver::Type(win, "World");
    EXPECT_TRUE(PumpUntil([&] { return title->Edit->GetText() == u"World"; }));
    auto* bold = static_cast<TCheckBoxValue*>(panel->Bold->Value.Get());
    const TPoint boldBox = FormPoint(bold->CheckBox, 6, bold->CheckBox->Height() / 2);
    test::TUiDriver::Click(win, boldBox.X, boldBox.Y);
    EXPECT_TRUE(PumpUntil([&] { return bold->CheckBox->GetChecked(); }));

    // The colour row's swatch shows the stored colour.
    Form->FlushUpdates();
    for (int i = 0; i < 5; ++i) {
        SDL_WaitEventTimeout(nullptr, 10);
        Pump();
    }
    auto* color = static_cast<TOptionsProp_Color*>(rows[4]);
    const TRect swatch = ColorSwatchRect(color->Button->Width(), color->Button->Height(),
                                         ControlStylesOf(color->Button)->ScaleX);
    ASSERT_FALSE(swatch.IsEmpty());
    const TPoint inSwatch = FormPoint(color->Button, (swatch.Left + swatch.Right) / 2,
                                      (swatch.Top + swatch.Bottom) / 2);
    // The swatch is drawn as an image: a channel may round by one.
    const uint32_t seen = test::WindowPixel(Form->ServiceForm, inSwatch.X, inSwatch.Y);
    const int stored[3] = {40, 120, 200};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(int((seen >> (16 - 8 * i)) & 255), stored[i], 1) << std::hex << seen;
    if (const char* dir = std::getenv("KOV_SCREENSHOT_DIR")) {
        std::system(("import -silent -window root " + std::string(dir) + "/rowkinds.png").c_str());
        // For the eye: the rows further down.
        test::TUiDriver::Move(win, 40, 300);
        for (int i = 0; i < 30; ++i)
            test::TUiDriver::Wheel(win, 40, 300, -1.0f);
        for (int i = 0; i < 10; ++i) {
            SDL_WaitEventTimeout(nullptr, 10);
            Pump();
        }
        Form->FlushUpdates();
        std::system(("import -silent -window root " + std::string(dir) + "/rowkinds-end.png").c_str());
    }

    EXPECT_TRUE(store->IsModified(*page));
    store->SaveOptions(*page);
    ASSERT_TRUE(doc->SaveToFile(UTF8ToUnicode(iniPath)));
    EXPECT_EQ(ReadAll(iniPath), kIniAfter);

    json->SaveValues();
    ASSERT_TRUE(SaveJSONToFile(UTF8ToUnicode(jsonPath), json->Data.Get(), 0));
    EXPECT_EQ(ReadAll(jsonPath), kJsonAfter);
}

}  // namespace
}  // namespace kov
