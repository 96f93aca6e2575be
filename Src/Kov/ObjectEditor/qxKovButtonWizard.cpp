/*
 * Lets the user edit a button's look in three states and keep such looks as presets.
 * TButtonGenerationDialog places a TBtnWizardPanel above a button row and holds the preset lists.
 * The panel's rows write straight into the Generator's States, from which both the preview and the
 * preset text are made. The button row's TButtonPresetManager shows the lists in a popup and
 * passes choices, saves and deletions back through the dialog. The panel raises Updating while it
 * fills rows itself, and whoever replaces the generator's content must refill the rows, as
 * LoadPreset does. RunButtonWizard takes a theme text in and hands the edited one back.
 */
#include "qxKovButtonWizard.h"
#include "ObjectEditorBackEnd.h"

#include "qxCommFrameControls.h"
#include "qxDrawSurface.h"
#include "qxFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameCaptionUtils.h"
#include "qxFrameColorHelper.h"
#include "qxFrameControls.h"
#include "qxFrameInputBox.h"
#include "qxFrameListBox.h"
#include "qxFrameMessageBox.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxImage.h"
#include "qxJSON.h"
#include "qxLocal.h"
#include "qxMenuServices.h"
#include "qxPopupForm.h"
#include "qxStringUtils.h"
#include "qxStyledButton.h"
#include "qxStyledSpeedButton.h"
#include "qxTemplateIniUtils.h"
#include "qxTabOptionsList.h"
#include "qxUTF8.h"
#include "qxVectorGlyphs.h"
#include "qyStringUtils.h"
#include <algorithm>
#include <chrono>
#include <cmath>

namespace kov {


namespace {

constexpr const char16_t* kWizardSection = u"ButtonWizzardDialog";
// A theme text that starts with this carries the whole preset text after it; RunButtonWizard cuts
// it off and puts it back.
constexpr const char16_t* kCustomButtonThemePrefix = u"CustomBtn:";
constexpr int32_t kButtonWizardReopenGuardMs = 500;

struct TFillTypeText {
    const char16_t* Key;
    const char16_t* Default;
};
// The position is the fill type's number, used as the combo index and stored in FillType, so
// entries cannot be reordered freely.
constexpr TFillTypeText kFillTypeTexts[5] = {
    {u"BTNSettings_ColorType_Mono", u"Single color?"},
    {u"BTNSettings_ColorType_YGradient", u"Vertical gradient?"},
    {u"BTNSettings_ColorType_Y3Gradient", u"Vertiacal 3 part gradient?"},
    {u"BTNSettings_ColorType_HGradient", u"Horizontal gradient?"},
    {u"BTNSettings_ColorType_H3Gradient", u"Horizontal 3 part gradient?"},
};

UnicodeString PanelText(const char16_t* key, const char16_t* def)
{
    return GetTranslation(kWizardSection, key, def);
}

// A steady clock, because only differences between two readings are used and a change of the
// system time must not disturb them.
int64_t WizardClockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The radius and width rows show fractions as percent with at most two decimals.
UnicodeString PercentText(double fraction)
{
    return FloatToStrTrim(fraction * 100.0, 2);
}

// A row that is not a colour row, or has no swatch, reads as opaque black.
TColor32 RowColor(TOptionsProp* row)
{
    auto* c = dynamic_cast<TOptionsProp_Color*>(row);
    return c && c->Swatch ? c->Swatch->GetColor() : 0xFF000000u;
}

void ShowRowColor(TOptionsProp* row, uint32_t color)
{
    if (auto* c = dynamic_cast<TOptionsProp_Color*>(row); c && c->Swatch)
        c->Swatch->SetColor(color);
}

void EnableRow(TOptionsProp* row, bool on)
{
    if (row && row->GetEditor())
        row->GetEditor()->SetEnabled(on);
}

// Switches the captions and gap cells of the line along with its editors; a null line is ignored.
void EnableLine(TOptionsLine* line, bool on)
{
    if (!line)
        return;
    for (int32_t i = 0; i < line->PropCount(); ++i)
        EnableRow(line->GetProp(i), on);
}

}  // namespace

// The largest rectangle three times as wide as high that fits the area. 260 x 190 gives 260 x 86
// because the width limits it; 300 x 50 gives 150 x 50. Negative sizes count as 0.
TSize ButtonPreviewSize(int32_t width, int32_t height)
{
    int32_t w = std::max(0, width), h = std::max(0, height);
    if (w < 3 * h)
        h = w / 3;
    else
        w = 3 * h;
    return {w, h};
}

// Returns base when it is free or there is no list, otherwise the first free numbered name: with
// "A" and "A1" taken, "A2".
UnicodeString ProposeButtonPresetName(const TButtonPresetList* list, const UnicodeString& base)
{
    if (!list || list->IndexOfName(base) < 0)
        return base;
    for (int32_t i = 1;; ++i) {
        UnicodeString name = base + IntToStr(i);
        if (list->IndexOfName(name) < 0)
            return name;
    }
}

// The first lookup has an empty default, so a key the wizard's section lacks is noticed and then
// sought in "Common", where def is the last resort. A text that is present but empty also falls
// through.
UnicodeString ButtonWizardText(const UnicodeString& key, const UnicodeString& def)
{
    UnicodeString t = GetTranslation(kWizardSection, key, UnicodeString());
    if (t.empty())
        t = GetTranslation(u"Common", key, def);
    return t;
}

// --- the wizard panel ------------------------------------------------------------------------

TBtnWizardPanel::TBtnWizardPanel(TFrameControl* owner) : TFormComponent(owner, true)
{
    SetName(u"ButtonWizard");
    Generator = New<TButtonGenerator>();
}

void TBtnWizardPanel::Dispose()
{
    // Set before the base class tears down the children, so that HandleEvent ignores what they
    // still fire.
    FDisposing = true;
    TFormComponent::Dispose();
}

// The stored parameters of the tab on show, by reference: writing to them edits the preset
// directly. For the values as drawn, with None's filled in, use GetMergedState.
TButtonStateParams& TBtnWizardPanel::Active()
{
    return Generator->States[GetStateIndex()];
}

void TBtnWizardPanel::InitControls()
{
    PreviewPanel = CreateFramePanel(CreateChildFrame(), u"PreviewPanel");
    PreviewPanel->SetClipChildren(true);
    Preview = CreateFrameImage(PreviewPanel->CreateChildFrame(), u"Preview");
    SampleCaption = CreateFrameCaption(Preview->CreateChildFrame(), u"SampleCaption");
    TFontParams font;
    SampleCaption->GetFont(font);
    font.Size = 16;
    SampleCaption->SetFontFields(font, ffSize);
    SampleCaption->SetText(u"Caption");
    SampleCaption->SetMouseTransparent(true);
    StateTabs = CreateTabList(PreviewPanel->CreateChildFrame(), u"StateTabs");
    StateTabs->CompactTabs = true;  // three tabs share the preview's width
    StateTabs->BeginUpdate();
    StateTabs->InsertTab(0, PanelText(u"State_None", u"None?"));
    StateTabs->InsertTab(1, PanelText(u"State_Hot", u"Hot?"));
    StateTabs->InsertTab(2, PanelText(u"State_Pressed", u"Pressed?"));
    StateTabs->EndUpdate();
    // Selected before the subscription on the next line, so the first selection does not come back
    // as a change of state.
    StateTabs->SetActiveControl(StateTabs->GetTab(0));
    StateTabs->GetEvents()->Add(fcActiveControlChanged, this);

    Settings = new TFrameOptionsList(this, false);
    Free(Settings);  // this component holds it
    Settings->Start(true, false);
    Settings->SetClipped(true);
    // The list needs its width before the rows are filled, since the columns are computed from it.
    LayoutPanels();
    TButtonStateParams r;
    GetMergedState(r);
    FillSettings(r);
    UpdatePreview();
}

// Tabs were inserted as None, Hot, Pressed, so the tab index is also the index into
// Generator->States. No active tab, or an index outside 0..2, counts as None.
int32_t TBtnWizardPanel::GetStateIndex()
{
    TFrameTab* tab = StateTabs ? StateTabs->GetActiveTab() : nullptr;
    const int32_t i = tab ? StateTabs->IndexOf(tab) : 0;
    return i >= 0 && i <= 2 ? i : 0;
}

void TBtnWizardPanel::SelectState(int32_t state)
{
    if (TFrameTab* tab = StateTabs ? StateTabs->GetTab(state) : nullptr)
        StateTabs->SetActiveControl(tab);
}

void TBtnWizardPanel::GetMergedState(TButtonStateParams& out)
{
    Generator->GetMergedState(out, GetStateIndex());
}

// Recomputes the four line formats from the list's width. With L = 280 and m = 10, q is 120 and t
// is 76: two-field lines start at 20, 140, 150 and 270, three-colour lines at 20, 96, 106, 182,
// 192 and 268. The 10-unit steps between fields are the gap columns.
void TBtnWizardPanel::LayoutColumns()
{
    if (!Settings)
        return;
    const int32_t m = ScaleX(10), L = std::max(0, Settings->Width());
    const int32_t q = (L - 4 * m) / 2, t = (L - 5 * m) / 3;
    const int32_t f1[] = {2 * m};
    const int32_t f2[] = {2 * m, 2 * m + q, 3 * m + q, 3 * m + 2 * q};
    const int32_t f3[] = {2 * m, 3 * m + 2 * q};
    const int32_t f4[] = {2 * m, 2 * m + t, 3 * m + t, 3 * m + 2 * t, 4 * m + 2 * t, 4 * m + 3 * t};
    const std::pair<const int32_t*, int32_t> formats[] = {{f1, 1}, {f2, 4}, {f3, 2}, {f4, 6}};
    for (int32_t i = 0; i < 4; ++i) {
        TOptionsLineFormat* f = Settings->GetFormat(i + 1);
        // Runs again on every resize and refill, so the old columns have to go first.
        f->Clear();
        f->AddColumns(formats[i].first, formats[i].second, formats[i].second);
    }
    Settings->Realign(0);
}

// Rebuilds all rows from r, the merged parameters of the tab on show. None gets plain captions;
// Hot and Pressed get check boxes that say whether a group has its own value or follows None.
void TBtnWizardPanel::FillSettings(const TButtonStateParams& r)
{
    ++Updating;
    // Remembers which state the rows stand for; HandleEvent compares it with the active tab to see
    // whether a refill is needed.
    FShownState = GetStateIndex();
    const bool own = FShownState != 0;
    Settings->DeleteLines(0, Settings->LineCount() - 1);
    // The rows these pointers named went with the deleted lines. They are cleared so that neither
    // HandleEvent nor SetFillType uses one before it is made again.
    FillCheck = FillTypeRow = RadiusRow = WidthRow = BorderColorRow = nullptr;
    std::fill(std::begin(ColorRows), std::end(ColorRows), nullptr);
    std::fill(std::begin(OwnChecks), std::end(OwnChecks), nullptr);
    FillTypeLine = FillColorLine = nullptr;

    auto subscribe = [this](TOptionsProp* row) {
        row->GetEditor()->GetEvents()->Add(fcChange, this);
        return row;
    };
    // The header: a caption on None, the fill group's own check box elsewhere.
    TOptionsLine* header = Settings->AddLine(own ? 3 : 1);
    header->SetName(u"LineID_Header");
    if (own) {
        // The first flag speaks for the whole fill group; OwnFlagChanged sets all of them alike.
        FillCheck = subscribe(header->AddProp(
            &CreateCheckBoxProp, PanelText(u"CheckBox_FillType", u"Use self fill colors?"),
            r.OwnFill[0] ? u"1" : u"0"));
        FillCheck->SetEditorName(u"CheckBox_FillType");
    } else {
        header->AddProp(&CreateCaptionProp,
                        PanelText(u"BTNSettings_ColorHeader", u"Button color settings?"));
    }
    // The fill kind.
    FillTypeLine = Settings->AddLine(3);
    FillTypeLine->SetName(u"LineID_FillType");
    UnicodeString kinds;
    for (int32_t i = 0; i < 5; ++i)
        kinds += (i ? u"|" : u"") + PanelText(kFillTypeTexts[i].Key, kFillTypeTexts[i].Default);
    FillTypeRow = subscribe(FillTypeLine->AddProp(&CreateComboProp, kinds,
                                                  IntToStr(std::min<int32_t>(r.FillType, 4))));
    FillTypeRow->SetEditorName(u"BTNSettings_ColorFillType");

    // Radius, border size, border colour: an own check box (or a caption) and the value.
    struct TValueRow {
        const char16_t* Line;
        const char16_t* Check;
        const char16_t* Key;
        const char16_t* Default;
        bool Checked;
    };
    const TValueRow rows[3] = {
        {u"LineID_Radius", u"CheckBox_Radius", u"BTNSettings_BorderRadius", u"Border radius?",
         r.OwnRadius},
        {u"LineID_BorderWidth", u"CheckBox_BorderWidth", u"BTNSettings_BorderSize",
         u"Border size?", r.OwnWidth},
        {u"LineID_BorderColor", u"CheckBox_BorderColor", u"BTNSettings_ColorBorder",
         u"Border color?", r.OwnBorderColor},
    };
    TOptionsProp* values[3] = {};
    for (int32_t i = 0; i < 3; ++i) {
        const TValueRow& v = rows[i];
        TOptionsLine* line = Settings->AddLine(2);
        line->SetName(v.Line);
        if (own) {
            OwnChecks[i] = subscribe(line->AddProp(&CreateCheckBoxProp, PanelText(v.Key, v.Default),
                                                   v.Checked ? u"1" : u"0"));
            OwnChecks[i]->SetEditorName(v.Check);
        } else {
            line->AddProp(&CreateCaptionProp, PanelText(v.Key, v.Default));
        }
        // An empty caption takes up the gap column, so that the value lands in the third column.
        line->AddProp(&CreateCaptionProp, u"");
        // Radius and border width are stored as fractions and edited as percent, so the 0..100
        // range stands for 0 to 1.
        if (i < 2) {
            values[i] = line->AddProp(&CreateFloatEditProp, u"min:0;max:100;dec:2;def:0",
                                      PercentText(i == 0 ? r.Radius : r.Width));
        } else {
            values[i] = line->AddProp(&CreateColorProp, u"Color_HEX,usealpha");
            ShowRowColor(values[i], r.BorderColor);
        }
        subscribe(values[i])->SetEditorName(v.Key);
        // On None the values are the base of the other states and can be edited at once; elsewhere
        // only with the own check ticked.
        EnableRow(values[i], !own || v.Checked);
    }
    RadiusRow = values[0];
    WidthRow = values[1];
    BorderColorRow = values[2];
    // Lowered before SetFillType, which then also stores the kind in the active state, besides
    // building the colour line that FillSettings itself does not make.
    --Updating;
    SetFillType(r.FillType);
    if (FillCheck)
        OwnFlagChanged(3, FillCheck->GetText() == u"1");
    LayoutColumns();
}

// Replaces the colour line with one that has as many cells as the kind needs: one for a single
// colour, two for a gradient, three for a three-part gradient. It is also used while Updating is
// raised, and then only the display changes.
void TBtnWizardPanel::SetFillType(int32_t kind)
{
    kind = std::clamp(kind, 0, 4);
    int32_t at = Settings->LineCount();
    // An existing colour line is replaced in place; the first one goes right below the fill kind.
    if (FillColorLine) {
        at = FillColorLine->Index;
        Settings->DeleteLines(at, at);
        FillColorLine = nullptr;
    } else if (FillTypeLine) {
        at = FillTypeLine->Index + 1;
    }
    if (Updating == 0)
        Active().FillType = uint8_t(kind);
    // Read after the kind is stored. A state without its own fill gets None's colours here, which
    // are the ones its preview uses.
    TButtonStateParams m;
    GetMergedState(m);
    std::fill(std::begin(ColorRows), std::end(ColorRows), nullptr);
    const bool three = kind == bfY3Gradient || kind == bfH3Gradient;
    FillColorLine = Settings->InsertLine(at, three ? 4 : 2);
    FillColorLine->SetName(u"LineID_FillColor");
    ++Updating;
    // c is the index of the colour field, not the place on the line. A three-part gradient is
    // added in the order 0, 2, 1, so Color3 stands in the middle and ColorRows[2] still means
    // Color3.
    auto cell = [this, &m](int32_t c) {
        TOptionsProp* row = FillColorLine->AddProp(&CreateColorProp, u"Color_HEX,usealpha");
        const uint32_t colors[3] = {m.Color1, m.Color2, m.Color3};
        ShowRowColor(row, colors[c]);
        row->SetEditorName(UnicodeString(u"BTNSettings_Color") + IntToStr(c + 1));
        row->GetEditor()->GetEvents()->Add(fcChange, this);
        ColorRows[c] = row;
    };
    cell(0);
    if (kind != bfMono) {
        FillColorLine->AddProp(&CreateCaptionProp, u"");
        if (three) {
            cell(2);  // the middle colour stands between start and end
            FillColorLine->AddProp(&CreateCaptionProp, u"");
        }
        cell(1);
    }
    // The new cells start enabled, so a state that follows None has to lock them again.
    if (FillCheck)
        EnableLine(FillColorLine, FillCheck->GetText() == u"1");
    --Updating;
    Settings->Realign(at);
}

void TBtnWizardPanel::FillTypeChanged()
{
    SetFillType(FillTypeRow ? StrToIntDef(FillTypeRow->GetText(), 0) : 0);
}

// Groups are 0 radius, 1 border width, 2 border colour and 3 fill. The flag is stored only for Hot
// and Pressed and only for a user's change; the row is then shown again from the merged state.
void TBtnWizardPanel::OwnFlagChanged(int32_t group, bool checked)
{
    TButtonStateParams& s = Active();
    if (FShownState != 0 && Updating == 0) {
        if (group == 0)
            s.OwnRadius = checked;
        else if (group == 1)
            s.OwnWidth = checked;
        else if (group == 2)
            s.OwnBorderColor = checked;
        else
            std::fill(std::begin(s.OwnFill), std::end(s.OwnFill), checked);
    }
    ++Updating;
    // Read after the flag has changed. With radius 20 on None and 50 stored for Hot, unticking
    // shows 20 and ticking again shows 50, since the stored value itself is not touched.
    TButtonStateParams m;
    GetMergedState(m);
    if (group == 0 && RadiusRow) {
        EnableRow(RadiusRow, checked);
        RadiusRow->SetText(PercentText(m.Radius));
    } else if (group == 1 && WidthRow) {
        EnableRow(WidthRow, checked);
        WidthRow->SetText(PercentText(m.Width));
    } else if (group == 2 && BorderColorRow) {
        EnableRow(BorderColorRow, checked);
        ShowRowColor(BorderColorRow, m.BorderColor);
    } else if (group == 3 && FillTypeRow) {
        FillTypeRow->SetText(IntToStr(std::min<int32_t>(m.FillType, 4)));
        // Updating is above zero here, so SetFillType rebuilds the colour line without storing
        // None's kind as the state's own.
        FillTypeChanged();
        EnableLine(FillTypeLine, checked);
        EnableLine(FillColorLine, checked);
    }
    --Updating;
    UpdatePreview();
}

// Shows the newly chosen tab. Writing the merged values into the state means that a check ticked
// later starts from the value on screen and not from an older one.
void TBtnWizardPanel::StateChanged()
{
    const int32_t state = GetStateIndex();
    TButtonStateParams r;
    GetMergedState(r);
    // The fields that follow None now hold None's values in the state itself.
    if (state != 0)
        Generator->States[state] = r;
    FillSettings(r);
    UpdatePreview();
}

void TBtnWizardPanel::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFormComponent::HandleEvent(sender, code, param);
    if (!Settings || FDisposing)
        return;
    if (code == fcActiveControlChanged && sender == StateTabs) {
        // Without an active tab GetStateIndex would answer 0, and the rows would be refilled for
        // None by mistake.
        if (!StateTabs->GetActiveTab())
            return;
        if (GetStateIndex() != FShownState)
            StateChanged();
        return;
    }
    if (code != fcChange || Updating > 0)
        return;
    auto is = [sender](TOptionsProp* row) { return row && sender == row->GetEditor(); };
    TButtonStateParams& s = Active();
    if (is(BorderColorRow)) {
        s.BorderColor = RowColor(BorderColorRow);
    } else if (is(ColorRows[0]) || is(ColorRows[1]) || is(ColorRows[2])) {
        // In the same order as ColorRows, so the index that matches the sender also finds the
        // field.
        uint32_t* fields[3] = {&s.Color1, &s.Color2, &s.Color3};
        for (int32_t i = 0; i < 3; ++i)
            if (is(ColorRows[i]))
                *fields[i] = RowColor(ColorRows[i]);
    } else if (is(FillTypeRow)) {
        FillTypeChanged();
    } else if (is(RadiusRow)) {
        // The text is limited to the row's range before it becomes a fraction: "12.5" gives 0.125
        // and "150" gives 1.
        s.Radius = static_cast<TOptionsPropFloatEdit*>(RadiusRow)->Clamp(RadiusRow->GetText()) * 0.01;
    } else if (is(WidthRow)) {
        s.Width = static_cast<TOptionsPropFloatEdit*>(WidthRow)->Clamp(WidthRow->GetText()) * 0.01;
    } else if (is(FillCheck)) {
        OwnFlagChanged(3, FillCheck->GetText() == u"1");
        // OwnFlagChanged has already drawn the preview.
        return;
    } else {
        for (int32_t g = 0; g < 3; ++g)
            if (is(OwnChecks[g])) {
                OwnFlagChanged(g, OwnChecks[g]->GetText() == u"1");
                return;
            }
        // Events from controls that are not among the rows must not cost another render.
        return;
    }
    UpdatePreview();
}

void TBtnWizardPanel::LayoutPanels()
{
    if (!PreviewPanel || !Settings)
        return;
    const int32_t W = Width(), H = Height();
    // Half the width for the preview, at least 240 units, but never more than there is. At scale 1
    // a width of 560 gives 280, 400 gives 240, and 200 gives 200, which leaves the settings no
    // room.
    const int32_t left = std::min(W, std::max(ScaleX(240), W / 2));
    PreviewPanel->SetBoundsRect({0, 0, left, std::min(ScaleY(240), H)});
    StateTabs->SetBoundsRect({0, 0, left, ScaleY(25)});
    auto* list = static_cast<TFormComponent*>(Settings);
    // The list must not stretch over the whole panel, because it shares it with the preview.
    list->SetFillOwner(false);
    Settings->SetBoundsRect({left, 0, W, H});
    LayoutColumns();
}

void TBtnWizardPanel::Resize()
{
    TFormComponent::Resize();
    LayoutPanels();
    UpdatePreview();
}

// Renders the active state afresh on every call and fits it below the tabs. In a 280 x 235 preview
// panel with 25-unit tabs the area is 280 x 210, and the button becomes 260 x 86 at (10, 87).
void TBtnWizardPanel::UpdatePreview()
{
    if (!Preview || !Generator)
        return;
    const int32_t state = GetStateIndex();
    PreviewPicture = Generator->RenderState(state);
    ++PreviewsMade;
    const int32_t top = StateTabs->Height();
    const int32_t areaW = PreviewPanel->Width(), areaH = PreviewPanel->Height() - top;
    const int32_t m = ScaleX(10);
    PreviewSize = ButtonPreviewSize(areaW - 2 * m, areaH - 2 * m);
    const int32_t x = (areaW - PreviewSize.Width) / 2, y = top + (areaH - PreviewSize.Height) / 2;
    Preview->SetBoundsRect({x, y, x + PreviewSize.Width, y + PreviewSize.Height});
    if (!PreviewPicture || PreviewSize.Width <= 0) {
        Preview->SetImage(nullptr, false, 2);
        return;
    }
    Preview->SetImage(PreviewPicture.Get(), true, 2);
    // The lower bound of 1 keeps a picture without width or height from dividing by zero.
    const double sx = double(PreviewSize.Width) / std::max(1, PreviewPicture->Params.Width);
    const double sy = double(PreviewSize.Height) / std::max(1, PreviewPicture->Params.Height);
    Preview->SetImageTransform({0, 0}, {0, 0}, {float(sx), 0}, {0, float(sy)});
    // The caption is laid out first so that its size is known. It is a child of the preview image,
    // so it is centred in the image's own coordinates.
    SampleCaption->Layout();
    const int32_t cw = SampleCaption->Width(), ch = SampleCaption->Height();
    SampleCaption->SetBoundsRect({(PreviewSize.Width - cw) / 2, (PreviewSize.Height - ch) / 2,
                                  (PreviewSize.Width + cw) / 2, (PreviewSize.Height + ch) / 2});
}

// --- the preset browser ----------------------------------------------------------------------

namespace {

constexpr int32_t kPresetHoverMs = 500;   // rest on the saved-presets entry before it opens
constexpr int32_t kSubListHideMs = 500;   // away from the lists before the side list hides
constexpr TColor32 kPresetGlyphColor = 0xFF909090u;  // readable on the light and dark sets

// A cross, drawn as one outline so that it fills.
constexpr const char16_t* kDeleteCrossPath =
    u"M1 0L5.5 4.5L10 0L11 1L6.5 5.5L11 10L10 11L5.5 6.5L1 11L0 10L4.5 5.5L0 1Z";
// A right-pointing triangle.
constexpr const char16_t* kSideArrowPath = u"M0 0L4 4L0 8Z";

// The control's scale to three decimals, at least 0.01; 1 without a control.
double ItemScale(TFrameControl* c) { return c ? std::max(0.01, c->ScaleX(1000) / 1000.0) : 1.0; }

// The name is both the key and the default, so a name with no translation shows as it is. A preset
// without a name shows a single space.
UnicodeString PresetCaption(TJSONItem* tree)
{
    TJSONItem* name = TJSONList::FindByName(TJSONItem::AsList(tree), u"Name");
    const UnicodeString n = name ? TJSONItem::GetString(name) : UnicodeString();
    return n.empty() ? UnicodeString(u" ") : GetTranslation(u"ButtonPresets", n, n);
}

}  // namespace

TButtonListItem::TButtonListItem(TFrameList* list, int32_t index, bool readOnly)
    : TFrameListItem(list, index), ReadOnly(readOnly)
{
    // Items of a read-only list have no cross, and DeleteButton stays null; the other methods test
    // for that.
    if (ReadOnly)
        return;
    DeleteButton = CreateStyledSpeedButton(CreateChildFrame(), u"BTNList_PresetDelete");
    DeleteButton->SetTabStop(false);
    const int32_t side = ScaleX(16), glyph = std::max(1, ScaleX(11));
    DeleteButton->SetSize(side, side);
    if (TRef<TImage> cross = RenderPathImage(kDeleteCrossPath, glyph, glyph, kPresetGlyphColor))
        DeleteButton->GetCaption()->AddImage(cross.Get(), true);
    DeleteButton->GetEvents()->Add(fcClick, this);
}

void TButtonListItem::Dispose()
{
    if (DeleteButton)
        DeleteButton->GetEvents()->RemoveHandler(this);
    DeleteButton = nullptr;
    Thumbnail = nullptr;
    Look = {};
    Preset = {};
    TFrameListItem::Dispose();
}

void TButtonListItem::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcClick && DeleteButton && sender == static_cast<TRefObject*>(DeleteButton)) {
        // Nothing of this item may be used after the event: the manager can delete the preset and
        // free the item while handling it. Returning here also keeps the click on the cross from
        // reaching the base class.
        FireEvent(kButtonPresetDeleteEvent, nullptr);
        return;
    }
    TFrameListItem::HandleEvent(sender, code, param);
}

// Binds the item to a preset and draws a small picture of its None state beside the name. Without
// a tree, or when nothing can be rendered, the item shows text only.
void TButtonListItem::SetPreset(TJSONItem* tree)
{
    // Shares the list's own tree object; DeletePreset later finds the preset by comparing this
    // pointer.
    Preset = TRef<TJSONItem>::Share(tree);
    TFrameCaption* caption = GetCaption();
    caption->SetText(PresetCaption(tree));
    if (Thumbnail) {
        Free(Thumbnail);
        Thumbnail = nullptr;
    }
    Look = tree ? RenderPresetTree(tree, bsNone) : TRef<TImage>();
    if (!Look || Look->Params.Height <= 0)
        return;
    // The look at the mip level whose height first falls to 25 units (a 402-pixel look shows
    // its fourth level at scale 1).
    const int32_t most = ScaleY(25);
    // Counts how often the height must be halved: 100 goes to 50 and then 25, so level 2 at scale
    // 1. The limit of 16 bounds the loop.
    int32_t level = 0;
    for (int32_t h = Look->Params.Height; h > most && level < 16; h /= 2)
        ++level;
    TRef<TImage> thumb;
    try {
        thumb = CreateImageFromBitmap(Look->Store()->GetMipBitmap(level, nullptr, nullptr), true,
                                      u"");
    } catch (const std::exception&) {
        thumb = {};  // a look that does not render shows the name alone
    }
    if (!thumb)
        return;
    Thumbnail = caption->AddImage(thumb.Get(), true);
    caption->SetSpacing(ScaleX(3));
    caption->SetImagePosition(0);
    caption->Layout();
    // The picture changes the size the item needs, so a measured size from before no longer holds.
    DropSizeCache();
}

void TButtonListItem::Resize()
{
    TFrameListItem::Resize();
    if (!DeleteButton)
        return;
    const int32_t x = Width() - ScaleX(3) - DeleteButton->Width();
    DeleteButton->SetPosition(x, (Height() - DeleteButton->Height()) / 2);
}

int32_t TButtonListItem::GetHeightForWidth(int32_t w)
{
    int32_t h = TFrameListItem::GetHeightForWidth(w);
    if (DeleteButton) {
        const TItemPadding pad = GetPadding();
        // A short caption must not make the row lower than the cross with its padding.
        h = std::max(h, pad.Top + pad.Bottom + DeleteButton->Height());
    }
    return h;
}

TButtonSubListItem::TButtonSubListItem(TFrameList* list, int32_t index, const UnicodeString& text)
    : TFrameListItem(list, index)
{
    GetCaption()->SetText(text);
    const double s = ItemScale(this);
    Arrow = RenderPathImage(kSideArrowPath, std::max(1, int32_t(std::lround(5 * s))),
                            std::max(1, int32_t(std::lround(9 * s))), kPresetGlyphColor);
}

void TButtonSubListItem::Paint(TDrawSurfaceEx* surface)
{
    // The base paints first, so the arrow ends up on top of the item's background.
    TFrameListItem::Paint(surface);
    if (!Arrow || !surface)
        return;
    const int32_t aw = Arrow->Params.Width, ah = Arrow->Params.Height;
    const int32_t x = Width() - ScaleX(10) - aw, y = (Height() - ah) / 2;
    surface->DrawImageAt(Arrow.Get(), TRect{0, 0, Width(), Height()}, x, y);
}

void TButtonSubListItem::MouseEvent(TMouseEx& mouse)
{
    TFrameListItem::MouseEvent(mouse);
    if (mouse.Kind != fkMove)
        return;
    // Each move starts the wait again, so the list opens only after the pointer has rested on the
    // entry.
    HoverPending = true;
    HoverStart = Now ? Now() : WizardClockMs();
    QueueUpdate();
}

void TButtonSubListItem::MouseLeave()
{
    HoverPending = false;
    TFrameListItem::MouseLeave();
}

// Polls the hover time by queueing itself again until 500 ms have passed since the last move. The
// flag is cleared before OnOpen runs, so one rest opens the list once.
void TButtonSubListItem::Update()
{
    TFrameListItem::Update();
    if (!HoverPending)
        return;
    if ((Now ? Now() : WizardClockMs()) - HoverStart < kPresetHoverMs) {
        QueueUpdate();
        return;
    }
    HoverPending = false;
    if (OnOpen)
        OnOpen(this);
}

// A click opens the side list at once and cancels the hover wait, which would otherwise open it a
// second time.
void TButtonSubListItem::Click()
{
    TFrameListItem::Click();
    HoverPending = false;
    if (OnOpen)
        OnOpen(this);
}

void TButtonSubListItem::Resize()
{
    TFrameListItem::Resize();
    TFrameCaption* caption = FindCaption();
    if (!caption)
        return;
    const int32_t cw = caption->GetPreferredWidth(), ch = caption->GetHeightForWidth(cw);
    // Centred and then moved left by 29 units: with width 200 and a caption of 80 it starts at 60
    // - 29 = 31. The left edge stops at 0 for long texts.
    const int32_t x = std::max(0, (Width() - cw) / 2 - ScaleX(10) - ScaleX(16) - ScaleX(3));
    caption->SetBoundsRect({x, (Height() - ch) / 2, x + cw, (Height() - ch) / 2 + ch});
}

int32_t TButtonSubListItem::GetHeightForWidth(int32_t w)
{
    const TItemPadding pad = GetPadding();
    return std::max(TFrameListItem::GetHeightForWidth(w), ScaleY(25) + pad.Top + pad.Bottom);
}

TButtonPresetManager::TButtonPresetManager(TFrameButton* button, TButtonGenerationDialog* dialog)
    : ManageButton(button), Dialog(dialog)
{
    if (ManageButton)
        ManageButton->GetEvents()->Add(fcClick, this);
}

void TButtonPresetManager::Dispose()
{
    if (ManageButton)
        ManageButton->GetEvents()->RemoveHandler(this);
    ManageButton = nullptr;
    SubListPresets = {};
    if (Popup) {
        // The close callback refers to this object, so it is removed before the popup's form is
        // freed.
        Popup->OnClose = nullptr;
        // Fetched while Popup is still set. The member pointers are cleared before the form goes,
        // so later calls find no popup and return.
        TFormServices* services = FormServicesOf(Popup);
        Popup = nullptr;
        MainList = SubList = nullptr;
        Separator = nullptr;
        Free(services);
    }
    TEventHandler::Dispose();
}

int64_t TButtonPresetManager::Clock() const { return Now ? Now() : WizardClockMs(); }

// Returns the index of the chosen button. Callers put the confirming button first and treat
// anything but 0 as a refusal. Ask, when set, replaces the message box.
int32_t TButtonPresetManager::AskBox(const UnicodeString& title, const UnicodeString& text,
                                     const std::vector<UnicodeString>& buttons)
{
    if (Ask)
        return Ask(title, text, buttons);
    TIconRef icon;
    GetMessageIcon(icon, 3);
    return ShowMessageBox(Dialog ? Dialog->Form : nullptr, text, title, buttons, icon, 0, 1);
}

TFrameList* TButtonPresetManager::GetMainList() const { return MainList ? MainList->List : nullptr; }
TFrameList* TButtonPresetManager::GetSubList() const { return SubList ? SubList->List : nullptr; }
bool TButtonPresetManager::SubListShown() const { return SubList && SubList->GetVisible(); }

// Builds the popup once; later showings reuse it and only refill the lists.
void TButtonPresetManager::MakePopup()
{
    if (Popup)
        return;
    Popup = CreatePopup<TPopupForm>(psmCurrent);
    Popup->SetName(u"ButtonPresets");
    // ShowPopup measures from this moment to tell the closing click from a new one.
    Popup->OnClose = [this](TPopupForm*) { PopupClosedAt = Clock(); };
    auto makeList = [this](const UnicodeString& name) {
        TFrameListBox* box = CreateFrameListBox(Popup, name);
        box->ListFillsContent = true;
        box->Viewport->SetColor(0);
        box->List->SetColor(0);
        box->List->HotTrack = true;
        // Both lists report mouse moves and leaving, which is how HandleEvent knows when to start
        // or cancel hiding the side list.
        box->List->GetEvents()->Add(fcMouseEvent, this);
        box->List->GetEvents()->Add(fcMouseLeave, this);
        return box;
    };
    MainList = makeList(u"MainList");
    SubList = makeList(u"SubList");
    // The side list's update event serves as the clock for its delayed hiding.
    SubList->GetEvents()->Add(fcUpdate, this);
    Popup->GetEvents()->Add(fcMouseEvent, this);
    Popup->GetEvents()->Add(fcMouseLeave, this);
    Separator = CreateFramePanel(Popup->CreateChildFrame(), u"Separator");
    Separator->SetColor(kPresetGlyphColor);
}

void TButtonPresetManager::AddPresets(TButtonPresetList* presets, TFrameList* target)
{
    if (!presets || !target)
        return;
    for (int32_t i = 0; i < presets->GetCount(); ++i) {
        auto* item = new TButtonListItem(target, target->GetCount(), presets->ReadOnly);
        Free(item);  // the list holds it
        item->SetPreset(presets->GetItem(i));
        item->GetEvents()->Add(fcClick, this);
        // Only presets of a writable list can be deleted. Their items also report the mouse,
        // because the side list must stay open while the pointer is over them.
        if (!presets->ReadOnly) {
            item->GetEvents()->Add(kButtonPresetDeleteEvent, this);
            item->GetEvents()->Add(fcMouseEvent, this);
            item->GetEvents()->Add(fcMouseLeave, this);
        }
    }
}

// Read-only presets go straight into the main list, while a writable list with presets becomes one
// entry at index 0. An empty writable list gets no entry, and DeletePreset relies on that after
// the last deletion.
void TButtonPresetManager::FillPopup()
{
    MakePopup();
    TFrameList* main = GetMainList();
    main->BeginUpdate();
    main->Clear();
    for (const TRef<TButtonPresetList>& list : Dialog ? Dialog->PresetLists
                                                      : std::vector<TRef<TButtonPresetList>>{}) {
        if (list->ReadOnly) {
            AddPresets(list.Get(), main);
        } else if (list->GetCount() > 0) {
            // The user's presets open beside the list, from an entry on top.
            auto* entry = new TButtonSubListItem(
                main, 0, GetTranslation(kWizardSection, u"SubListCaption", u"Saved presets?"));
            Free(entry);
            entry->Now = Now;
            entry->OnOpen = [this](TButtonSubListItem* e) { ShowSubList(e); };
            entry->GetEvents()->Add(fcMouseEvent, this);
            entry->GetEvents()->Add(fcMouseLeave, this);
        }
    }
    main->EndUpdate();
}

void TButtonPresetManager::ShowPopup()
{
    // Closed at 10000 ms, a click at 10300 is ignored and one at 10500 opens the popup again.
    const int64_t now = Clock();
    // The click that closed the popup must not open it again.
    if ((Popup && Popup->IsShown()) || now - PopupClosedAt < kButtonWizardReopenGuardMs)
        return;
    MakePopup();
    // Each showing starts with the side list closed and empty, whatever the last one left behind.
    GetSubList()->Clear();
    SubListPresets = {};
    SubList->SetVisible(false);
    HidePending = false;
    FillPopup();
    LayoutPopup();
    // A handler set here takes over the showing; the popup is filled and laid out but not opened
    // by this method.
    if (OnPopup) {
        OnPopup(Popup);
        return;
    }
    // A popup that could not be shown counts as closed now, so clicks in the next 500 ms are
    // ignored too.
    if (!ManageButton || !Popup->PopupAtControl(ManageButton, false, false))
        PopupClosedAt = now;
}

void TButtonPresetManager::ShowSubList(TButtonSubListItem* entry)
{
    if (!Popup || !Dialog)
        return;
    // The entry's place among the entries stands for the writable list of that place.
    int32_t which = 0;
    for (int32_t i = 0; i < GetMainList()->GetCount() && GetMainList()->GetItem(i) != entry; ++i)
        which += dynamic_cast<TButtonSubListItem*>(GetMainList()->GetItem(i)) != nullptr;
    TButtonPresetList* found = nullptr;
    // The counter goes down only for writable lists that hold presets, because the tests to its
    // left stop the others first. With which at 0 the first such list is taken.
    for (const TRef<TButtonPresetList>& list : Dialog->PresetLists)
        if (!list->ReadOnly && list->GetCount() > 0 && which-- == 0) {
            found = list.Get();
            break;
        }
    SubListPresets = {};
    TFrameList* sub = GetSubList();
    sub->BeginUpdate();
    sub->Clear();
    if (found) {
        AddPresets(found, sub);
        // Remembers the open list: SavePreset saves into it first, and DeletePreset uses it to
        // know whether its item is on show.
        SubListPresets = TRef<TButtonPresetList>::Share(found);
    }
    sub->EndUpdate();
    SubList->SetVisible(found != nullptr);
    HidePending = false;
    LayoutPopup();
}

// Also forgets the open list, so SavePreset goes back to the first writable list of the dialog.
void TButtonPresetManager::HideSubList()
{
    HidePending = false;
    SubListPresets = {};
    if (SubList)
        SubList->SetVisible(false);
    LayoutPopup();
}

// Gives both lists the same width and the same height, that of the taller one and at least 25
// units. With a 200-wide button the popup is 200 wide, or 401 with the side list, the extra 1
// being the separator.
void TButtonPresetManager::LayoutPopup()
{
    if (!Popup)
        return;
    const int32_t a = ManageButton ? std::max(ManageButton->Width(), Popup->ScaleX(120))
                                   : Popup->ScaleX(200);
    // Items are laid out before their total height is asked for.
    GetMainList()->LayoutItems();
    int32_t b = std::max(GetMainList()->GetHeightForWidth(a), Popup->ScaleY(25));
    if (SubListShown())
        b = std::max(b, GetSubList()->GetHeightForWidth(a));
    MainList->SetBoundsRect({0, 0, a, b});
    MainList->AlignList();
    Separator->SetBoundsRect({a, 0, a + 1, b});
    Separator->SetVisible(SubListShown());
    SubList->SetBoundsRect({a + 1, 0, 2 * a + 1, b});
    if (SubListShown())
        SubList->AlignList();
    Popup->SetSize(SubListShown() ? 2 * a + 1 : a, b);
}

// The preset goes through text, so the generator works on its own copy and later edits do not
// change the tree in the list.
void TButtonPresetManager::ChoosePreset(TJSONItem* tree)
{
    std::string text;
    JSONToString(text, tree);
    Dialog->LoadPreset(UTF8ToUnicode(text));
    if (Dialog->Form)
        Dialog->Form->FlushUpdates();
    if (Popup && Popup->IsShown())
        Popup->Close();
}

// Asks for a name and stores the current look under it, in the side list's presets when that is
// open, else in the first writable list. An existing name is replaced only after a question.
void TButtonPresetManager::SavePreset()
{
    if (!Dialog)
        return;
    TButtonPresetList* target = SubListPresets.Get();
    if (!target)
        for (const TRef<TButtonPresetList>& list : Dialog->PresetLists)
            if (!list->ReadOnly) {
                target = list.Get();
                break;
            }
    if (!target || target->ReadOnly)
        return;
    UnicodeString name = ProposeButtonPresetName(
        target, ButtonWizardText(u"BTNSettings_NewPresetName", u"My button?"));
    bool ok = false;
    if (AskName) {
        ok = AskName(name);
    } else {
        TInputBoxFrame* box = CreateInputBox(
            ButtonWizardText(u"BTNList_PresetName_Header", u"Save preset?"),
            ButtonWizardText(u"BTNList_PresetName_Caption", u"Preset name?"), u"", u"", u"",
            false);
        box->Validation = &InputBoxOkWhenNotEmpty;
        box->ValidationData = box;
        TFormServices* services = FormServicesOf(box);
        ok = box->Execute(Dialog->Form, name, true);
        // Freed only after Execute has put the entered text into name.
        Free(services);
    }
    // A name of blanks only becomes empty here and ends the saving just as Cancel does.
    name = Trim(name);
    if (!ok || name.empty())
        return;
    const int32_t index = target->IndexOfName(name);
    if (index < 0) {
        // The name is part of the preset text, so it has to be set before the text is made.
        Dialog->SetPresetName(name);
        if (target->AddFromText(Dialog->GetPresetText()))
            Dialog->SavePresetList(target);
        return;
    }
    const UnicodeString text = ReplaceDoubleHash(
        ButtonWizardText(u"MSG_ButtonPreset_Replace",
                         u"?Preset '##' already exists. What do you want to do?"),
        name);
    const int32_t answer = AskBox(name, text,
                                  {ButtonWizardText(u"BtnReplace", u"?Replace"),
                                   ButtonWizardText(u"BtnCancel_nohotkey", u"?Cancel")});
    // Replace is the first button, index 0. The generator gets the new name only after this, so a
    // refusal leaves it as it was.
    if (answer != 0)
        return;
    Dialog->SetPresetName(name);
    // Put at the old index, so the preset keeps its place in the list.
    target->Replace(index, Dialog->GetPresetJSON(), true);
    Dialog->SavePresetList(target);
}

// Asks first and then removes by tree rather than by index. The file is written only when
// something was really removed. Read-only lists and indexes without a preset are ignored.
void TButtonPresetManager::DeletePreset(int32_t list, int32_t index)
{
    if (!Dialog || list < 0 || list >= int32_t(Dialog->PresetLists.size()))
        return;
    TButtonPresetList* presets = Dialog->PresetLists[size_t(list)].Get();
    TJSONItem* tree = presets->GetItem(index);
    if (presets->ReadOnly || !tree)
        return;
    const int32_t answer = AskBox(
        ButtonWizardText(u"MSG_ButtonPreset_DeleteCaption", u"Delete preset?"),
        ButtonWizardText(u"MSG_ButtonPreset_Delete", u"?Do you really want to delete the preset?"),
        {ButtonWizardText(u"BtnOK", u"Ok?"), ButtonWizardText(u"BtnCancel", u"Cancel?")});
    if (answer != 0)
        return;
    if (presets->Remove(tree))
        Dialog->SavePresetList(presets);
}

void TButtonPresetManager::DeletePreset(TButtonListItem* item)
{
    if (!Dialog || !item || !item->Preset || item->ReadOnly)
        return;
    for (int32_t l = 0; l < int32_t(Dialog->PresetLists.size()); ++l) {
        TButtonPresetList* presets = Dialog->PresetLists[size_t(l)].Get();
        for (int32_t i = 0; i < presets->GetCount(); ++i)
            if (presets->GetItem(i) == item->Preset.Get()) {
                // The other DeletePreset returns nothing, so an unchanged count is the sign that
                // the user refused or nothing was removed.
                const int32_t before = presets->GetCount();
                DeletePreset(l, i);
                if (presets->GetCount() == before)
                    return;
                // The side list and the main list's entry follow the list.
                TFrameList* sub = GetSubList();
                if (sub && SubListPresets.Get() == presets) {
                    // The item is taken out of the list and its events before it is freed; this
                    // object handles the very event the item is firing.
                    item->SetIndex(-1);
                    item->GetEvents()->RemoveHandler(this);
                    Free(item);
                    // With the last preset gone the entry in the main list must go too, which a
                    // refill does. Otherwise only the heights change.
                    if (presets->GetCount() == 0) {
                        FillPopup();
                        HideSubList();
                    } else {
                        LayoutPopup();
                    }
                }
                // The item may be freed by now and the loop conditions read it, so the search has
                // to end here.
                return;
            }
    }
}

void TButtonPresetManager::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TEventHandler::HandleEvent(sender, code, param);
    if (code == fcClick && ManageButton && sender == static_cast<TRefObject*>(ManageButton)) {
        ShowPopup();
        return;
    }
    if (auto* item = dynamic_cast<TButtonListItem*>(sender)) {
        if (code == fcClick && item->Preset) {
            ChoosePreset(item->Preset.Get());
            return;
        }
        if (code == kButtonPresetDeleteEvent) {
            DeletePreset(item);
            return;
        }
    }
    // Leaving one control often means entering the next. A pending hide is called off when the
    // mouse is over the entry or a move falls inside the side list's rectangle.
    if (code == fcMouseEvent && HidePending && param) {
        auto* mouse = static_cast<TMouseEx*>(param);
        auto* control = dynamic_cast<TFrameControl*>(sender);
        if (dynamic_cast<TButtonSubListItem*>(sender)) {
            HidePending = false;
        } else if (mouse->Kind == fkMove && control && SubList && SubListShown()) {
            const TPoint p = mouse->ScreenPos;
            const TPoint o = SubList->ClientToScreen(0, 0);
            // The right and bottom edges lie outside: a list 200 wide at 100 covers x from 100 to
            // 299.
            if (p.X >= o.X && p.Y >= o.Y && p.X < o.X + SubList->Width() &&
                p.Y < o.Y + SubList->Height())
                HidePending = false;
        }
        return;
    }
    // Hiding is only started here. The pointer has 500 ms to reach the side list, and the queued
    // update checks the time.
    if (code == fcMouseLeave && SubListShown()) {
        HidePending = true;
        HideStart = Clock();
        SubList->QueueUpdate();
        return;
    }
    // Polls like the hover wait: hides when more than 500 ms have passed, otherwise asks for
    // another update.
    if (code == fcUpdate && SubList && sender == static_cast<TRefObject*>(SubList) &&
        HidePending) {
        if (Clock() - HideStart > kSubListHideMs)
            HideSubList();
        else
            SubList->QueueUpdate();
    }
}

// --- the button row --------------------------------------------------------------------------

TBTNWizardModalHelper::TBTNWizardModalHelper(TFrameControl* panel,
                                             TButtonGenerationDialog* dialog)
    : TModalFormHelper(panel, mfOk | mfCancel)
{
    ManageButton = CreateStyledButton(panel->CreateChildFrame(), u"BTNList_PresetManage");
    ManageButton->SetTabStop(false);
    ManageButton->SetAutoWidth(0);  // the row gives it its width
    AddPresetLink = CreateFrameCaption(panel->CreateChildFrame(), u"Caption_AddNewButton");
    // The link has to receive the mouse to be clicked.
    AddPresetLink->SetMouseTransparent(false);
    HyperlinkHelperOf(AddPresetLink)->SetAlwaysColored(true);
    AddPresetLink->GetEvents()->Add(fcClick, this);
    Manager = TRef<TButtonPresetManager>::Adopt(new TButtonPresetManager(ManageButton, dialog));
    // Called here because the preset button and the link exist only from this point on; both
    // overrides skip controls that are missing.
    UpdateCaptions();
    AlignButtons();
}

void TBTNWizardModalHelper::Dispose()
{
    // The manager goes first, while the button it listens to still exists, so it can remove its
    // handler.
    Manager = {};
    TModalFormHelper::Dispose();
}

void TBTNWizardModalHelper::UpdateCaptions()
{
    TModalFormHelper::UpdateCaptions();
    if (ManageButton)
        ManageButton->GetCaption()->SetText(GetText(u"BTNList_PresetManage", u"Manage Preset?"));
    if (AddPresetLink) {
        AddPresetLink->SetText(
            GetTranslation(kWizardSection, u"BTNList_AddPreset", u"BTNList_AddPreset"));
        AddPresetLink->Layout();
    }
}

// Adds the preset button and the link at the left of the row. With m = 10 the button spans 10 to
// 210 and the link starts at 220. The link's width comes from its text, so the row has to be
// aligned again after the captions change.
void TBTNWizardModalHelper::AlignButtons()
{
    TModalFormHelper::AlignButtons();
    if (!Panel || !ManageButton || !AddPresetLink)
        return;
    const int32_t m = Panel->ScaleX(10);
    const int32_t bw = Panel->ScaleX(200), bh = OkButton ? OkButton->Height() : Panel->ScaleY(25);
    const int32_t y = (Panel->Height() - bh) / 2;
    ManageButton->SetBoundsRect({m, y, m + bw, y + bh});
    const int32_t lw = AddPresetLink->GetPreferredWidth();
    const int32_t lh = AddPresetLink->GetHeightForWidth(lw);
    const int32_t ly = y + (bh - lh) / 2;
    AddPresetLink->SetBoundsRect({m + m + bw, ly, m + m + bw + lw, ly + lh});
}

void TBTNWizardModalHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TModalFormHelper::HandleEvent(sender, code, param);
    if (code == fcClick && AddPresetLink && sender == static_cast<TRefObject*>(AddPresetLink) &&
        Manager)
        Manager->SavePreset();
}

// --- the dialog ------------------------------------------------------------------------------

TButtonGenerationDialog::TButtonGenerationDialog(TFormServices* owner, TFrameControl* root)
    : Owner(owner), Root(root)
{
    // Without a root the dialog makes its own form. With one it lives inside the given control,
    // Form stays null and Execute answers false.
    if (!Root) {
        Form = CreateFormServices(3, false);
        Form->IsMainForm = false;
        Root = Form->RootControl;
    }
    const int32_t w = Root->ScaleX(560), h = Root->ScaleY(280);
    if (Form) {
        Form->SetClientSize(w, h);
        if (owner && owner->IsVisible())
            Form->CenterInRect(TFormServices::GetBoundsRect(owner));
        else
            Form->CenterOnScreen();
        Form->FitToMonitor(false);
        Form->SetCaption(ButtonWizardText(u"caption", u"Button Dialog?"));
    } else {
        Root->SetSize(w, h);
    }
    Root->GetEvents()->Add(fcResize, this);
    ClientPanel = CreateFramePanel(Root->CreateChildFrame(), u"ClientPanel");
    ButtonsPanel = CreateFramePanel(Root->CreateChildFrame(), u"ButtonsPanel");
    Panel = new TBtnWizardPanel(ClientPanel);
    Free(Panel);  // the client panel holds it
    Panel->Start(true, false);
    ButtonRow = new TBTNWizardModalHelper(ButtonsPanel, this);
    // The tag keeps the button row alive with its panel; the Free below gives up the creator's
    // hold.
    ButtonsPanel->AddTag(ButtonRow);
    Free(ButtonRow);
    ButtonRow->OnText = [](UnicodeString& text, const UnicodeString& key,
                           const UnicodeString& def) { text = ButtonWizardText(key, def); };
    ButtonRow->OnResult = [this](TModalFormHelper*, int32_t code) { ModalResult(code); };
    // The captions made in the row's constructor came before OnText was set, so they are looked up
    // again, and Layout then aligns the row to the new texts.
    ButtonRow->UpdateCaptions();
    Layout();
    // Gives the panel a complete preset to start with, even when no built-in list has an entry to
    // replace it below.
    LoadPreset(DefaultButtonPreset);
    // The order matters: index 0 is the read-only built-in list, whose first preset is loaded
    // below, and index 1 is the user's writable one.
    PresetLists.push_back(LoadButtonPresetList(ButtonPresetsBuiltinFolder, true));
    PresetLists.push_back(LoadButtonPresetList(ButtonPresetsUserFolder, false));
    if (PresetLists[0]->GetCount() > 0)
        if (TJSONItem* first = PresetLists[0]->GetItem(0)) {
            std::string text;
            JSONToString(text, first);
            LoadPreset(UTF8ToUnicode(text));
        }
}

void TButtonGenerationDialog::Dispose()
{
    PresetLists.clear();
    PresetTree = {};
    if (Root)
        Root->GetEvents()->RemoveHandler(this);
    // The manager holds a plain pointer to this dialog and may outlive it. Its methods test the
    // pointer before they use the lists.
    if (ButtonRow && ButtonRow->Manager)
        ButtonRow->Manager->Dialog = nullptr;
    if (Form) {
        // The members are cleared before the form is freed, so that Layout and ModalResult do
        // nothing if they are called meanwhile. A root passed in by the caller is not freed.
        TFormServices* f = Form;
        Form = nullptr;
        Root = nullptr;
        Free(f);
    }
    TEventHandler::Dispose();
}

void TButtonGenerationDialog::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TEventHandler::HandleEvent(sender, code, param);
    if (code == fcResize && sender == Root)
        Layout();
}

void TButtonGenerationDialog::Layout()
{
    if (!Root || !ClientPanel || !ButtonsPanel)
        return;
    const int32_t W = Root->Width(), H = Root->Height();
    // The button row gets 45 units at scale 1, or the whole height if there is less: in a 560 x
    // 280 form it covers 235 to 280 and the panel 0 to 235.
    const int32_t bh = std::min(H, Root->ScaleY(40) + Root->ScaleY(10) / 2);
    ButtonsPanel->SetBoundsRect({0, H - bh, W, H});
    ClientPanel->SetBoundsRect({0, 0, W, H - bh});
    if (Panel)
        Panel->SetBoundsRect({0, 0, W, H - bh});
    if (ButtonRow)
        ButtonRow->AlignButtons();
}

// Replaces the generator's content and then the rows and the preview; the tab on show stays the
// same. PresetTree is taken from the generator, not from text, so it matches what would be saved.
void TButtonGenerationDialog::LoadPreset(const UnicodeString& text)
{
    Panel->Generator->LoadFromText(text);
    PresetTree = Panel->Generator->ToJSON();
    TButtonStateParams r;
    Panel->GetMergedState(r);
    Panel->FillSettings(r);
    Panel->UpdatePreview();
}

bool TButtonGenerationDialog::Execute()
{
    if (!Form)
        return false;
    Form->SetCaption(ButtonWizardText(u"Caption", u"Button Wizard?"));
    return Form->ShowModal(Owner);
}

UnicodeString TButtonGenerationDialog::GetPresetText() const
{
    return Panel->Generator->SaveToText();
}

void TButtonGenerationDialog::SetPresetName(const UnicodeString& name)
{
    Panel->Generator->SetName(name);
    // Keeps the stored tree in step with the generator's new name.
    PresetTree = Panel->Generator->ToJSON();
}

TRef<TJSONObject> TButtonGenerationDialog::GetPresetJSON() const
{
    return Panel->Generator->ToJSON();
}

// Saves the given list, or every writable one when list is null. A list that cannot be written is
// reported and makes the result false, but the loop goes on to the others.
bool TButtonGenerationDialog::SavePresetList(const TButtonPresetList* list)
{
    bool ok = true;
    for (const TRef<TButtonPresetList>& l : PresetLists) {
        if ((list && l.Get() != list) || (!list && l->ReadOnly))
            continue;
        try {
            SaveButtonPresetList(l.Get());
        } catch (const TCommonException& e) {
            // The preset stays in the list for the rest of the dialog; the user must know
            // it is not on disk.
            ok = false;
            const UnicodeString text =
                ReplaceDoubleHash(ButtonWizardText(u"MSG_ButtonPreset_WriteFailed",
                                                   u"The presets could not be saved to '##'."),
                                  l->FilePath) +
                u"\n" + UTF8ToUnicode(e.what());
            // A handler set here gets the message instead of a message box.
            if (OnWriteError) {
                OnWriteError(text);
            } else {
                TIconRef icon;
                GetMessageIcon(icon, 2);
                ShowMessageBox(Form, text, ButtonWizardText(u"Caption", u"Button Wizard?"),
                               {ButtonWizardText(u"BtnOK", u"Ok?")}, icon, 0, 0);
            }
        }
    }
    return ok;
}

// The code is kept even without a form. With one, closing it with true for mrOk alone ends the
// modal run.
void TButtonGenerationDialog::ModalResult(int32_t code)
{
    ModalResultCode = code;
    if (Form)
        Form->Close(code == mrOk);
}

bool RunButtonWizard(TFormServices* owner, UnicodeString& theme, TFrameControl* root)
{
    const UnicodeString prefix = kCustomButtonThemePrefix;
    // An empty or shorter theme text does not match and counts as not custom; the default preset
    // is then loaded.
    const bool custom = theme.compare(0, prefix.size(), prefix) == 0;
    auto dialog = TRef<TButtonGenerationDialog>::Adopt(new TButtonGenerationDialog(owner, root));
    dialog->LoadPreset(custom ? theme.substr(prefix.size()) : UnicodeString(DefaultButtonPreset));
    const auto& run = ObjectEditorBackEnd().ButtonWizard;
    const bool ok = run ? run(dialog.Get()) : dialog->Execute();
    // After Ok the theme is a custom one even if it was not before; after Cancel it stays as
    // passed in.
    if (ok)
        theme = prefix + dialog->GetPresetText();
    // Comes after the preset text has been read, because it frees the form and the panel in it.
    dialog->Dispose();
    return ok;
}

}  // namespace kov
