// KovShadowFrame - the drop-shadow dialog.
#include "KovShadowFrame.h"
#include "KovShadowStoreUtils.h"
#include "ProgramTypes.h"
#include "qxControlsCommon.h"
#include "qxFormServices.h"
#include "qxFrameCaption.h"
#include "qxBitmap.h"
#include "qxCommFrameControls.h"
#include "qxControlStyles.h"
#include "qxFrameControlStyles.h"
#include "qxNinePatchUtils.h"
#include "SysLog.h"
#include "SysPixelFormat.h"
#include "qxInputTypes.h"
#include "qxFrameInputBox.h"
#include "qxFrameMessageBox.h"
#include "qxMenuServices.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxFrameRoundAngle.h"
#include "qxIni.h"
#include "qxLocal.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include "qyTypes.h"
#include <algorithm>
#include <exception>
#include <numbers>

namespace kov {

// --- the dialog ------------------------------------------------------------------------------

namespace {

// Builds and runs the drop-shadow dialog, whose rows are loaded from INI sections, edited, and
// written back on request. Build has to come first, since it creates the store, the preset list
// and the rows; then sections are added and Reload fills the rows. User edits arrive in
// HandleEvent, which brings the paired slider, dial or colour into line and then reports through
// OnChange. While FUpdating is above zero, changes made by the code itself are not treated as user
// edits. Presets travel the same rows: they are read out for saving and put back when applied.
constexpr double kShadowPi = std::numbers::pi;

UnicodeString ShadowLabel(const char16_t* key)
{
    return GetTranslationOrMark(u"DropShadowFrame", key);
}

// Row factory for AddProp: a proxy property carries a plain button as its editor, so Build can put
// the button in a line like any other cell and fetch it again with GetEditor.
TOptionsProp* CreatePresetButtonProp(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    TFrameButton* b = FrameButtonFactory(p->CreateChildFrame(), u"");
    b->SetAutoWidth(0);
    p->SetEditor(b, nullptr);
    return p;
}

// An item's tag is its base plus the preset's index, so 1003 applies preset 3 and 2003 deletes it.
// The distance between the bases leaves the apply tags room for indexes 0 to 999.
constexpr int32_t kPresetSaveTag = 1, kPresetApplyTag = 1000, kPresetDeleteTag = 2000;
// The code a menu click reaches the dialog with.
constexpr int32_t kPresetMenuClick = 5001;

// The editor control of a row, to tell which row an event came from.
TFrameControl* RowEditor(TOptionsProp* row)
{
    return row ? row->GetEditor() : nullptr;
}

}  // namespace

TRef<TImage> MakeSpreadIcon(int32_t index, TColor32 border, TColor32 back, TColor32 bar)
{
    // The border fill covers the whole square and the back fill all but its outer pixel, which
    // leaves a one-pixel frame. Each colour is made opaque whatever alpha the caller passes.
    constexpr int32_t kSide = 32;
    auto bitmap = New<TDirectBitmap>(kSide, kSide, A8R8G8B8);
    bitmap->FillRect({0, 0, kSide, kSide}, border | 0xFF000000);
    bitmap->FillRect({1, 1, kSide - 1, kSide - 1}, back | 0xFF000000);
    UnicodeString name = u"spread preview";
    // An index outside the curves skips the bars and keeps the neutral name; Build relies on this
    // for the extra icon after the last curve.
    if (index >= 0 && index < kCurvePresetCount) {
        TCurvesData curve;
        curve.SetPresetIndex(index);
        // The 28 columns sample the table from end to end: k = 0 reads entry 0 and k = 27 reads
        // 65529 / 256 = 255.
        for (int32_t k = 0; k < 28; ++k) {
            const int32_t v = curve.Table[size_t(k * 2427 / 256)];
            // A level of 0 still gives a bar two rows high, from 28 to 29, and a level of 255
            // starts at row 28 - 26 = 2, just inside the frame.
            bitmap->FillRect({k + 2, 28 - v * 27 / 256, k + 3, 30}, bar | 0xFF000000);
        }
        name = u"spread" + IntToStr(index);
    }
    return ImageFromBitmap(bitmap.Get(), true, name);
}

void TKovShadowFrame::RefreshSpreadIcon()
{
    // The image is null until Build has found a caption on the spread button, and Reload calls
    // this method regardless.
    if (!SpreadImage)
        return;
    // Text that is no number becomes -1, and like any index out of range it selects the last slot,
    // the empty frame.
    const int32_t i = ParseIntDef(SpreadRow->GetText(), -1);
    TImage* icon = SpreadIcons[i >= 0 && i < kCurvePresetCount ? i : kCurvePresetCount].Get();
    SpreadImage->SetImage(icon, false, 0);
}

void TKovShadowFrame::Dispose()
{
    // Presets is null when Build never ran and after an earlier Dispose, so a repeated call writes
    // nothing. The file must be written before the references are dropped below.
    if (Presets && !PresetsFile.empty()) {
        try {
            Presets->SaveToFile(PresetsFile);
        } catch (const std::exception& e) {
            // A folder that is gone or read-only keeps the presets out of the file; closing
            // the dialog (and the rows it wrote) must not fail for it.
            DebugOutput(u"shadow presets not saved: " + UTF8ToUnicode(e.what()));
        }
    }
    Presets.Reset();
    Store.Reset();
    TFrameDialogForm::Dispose();
}

// Creates the store and presets, then the rows, then the event hooks, and finally fits the
// dialog's height to its content. The rows hold no section data until AddSection and Reload have
// run.
void TKovShadowFrame::Build(TShadowKind kind, const UnicodeString& presetsFile)
{
    Store = New<TShadowSerializer>(ShadowKeyPrefix(kind));
    Presets = New<TDSPresetList>();
    PresetsFile = presetsFile;
    if (!PresetsFile.empty())
        Presets->LoadFromFile(PresetsFile);

    TFramePanel* client = GetClientPanel();
    Options = new TFrameOptionsList(client, false);
    Free(Options);  // the client panel holds it
    Options->Start(true, false);
    auto* component = static_cast<TFormComponent*>(Options);
    component->MarginLeft = ScaleX(3);
    component->MarginTop = ScaleY(4);
    component->MarginRight = ScaleX(10);
    component->MarginBottom = ScaleY(10);
    Options->SetFillOwner(true);
    const int32_t kind1[] = {0, ScaleX(140), ScaleX(280)};
    const int32_t kind2[] = {0, ScaleX(140), ScaleX(230), ScaleX(280)};
    Options->GetFormat(1)->AddColumns(kind1, 3, 3);
    Options->GetFormat(2)->AddColumns(kind2, 4, 4);

    // Starts a line whose first cell is the translated label; the callers add their editors behind
    // it.
    auto line = [this](int32_t format, const char16_t* label) {
        TOptionsLine* l = Options->AddLine(format);
        l->AddProp(&CreateCaptionProp, ShadowLabel(label));
        return l;
    };
    ColorRow = line(1, u"1")->AddProp(&CreateColorProp, u"Color_HEX,usealpha");
    ColorRow->SetName(u"::ShdColorA:0");
    TOptionsLine* l = line(2, u"7");
    // The slider gets no name while the edit does: the edit holds the stored value, and Reload
    // sets the slider from it after loading. The distance and size pairs work the same way.
    OpacitySlider = l->AddProp(&CreateTrackBarProp, u"max:100;dec:1");
    OpacityEdit = l->AddProp(&CreateFloatEditProp, u"max:100;dec:1;def:59");
    OpacityEdit->SetName(u"::Opacity:59");
    l = line(2, u"2");
    TOptionsProp* dialRow = l->AddProp(&CreateAngleDialRow);
    Dial = static_cast<TFrameRoundAngle*>(dialRow->GetEditor());
    // The dial reports radians and the edit shows degrees, so pi / 4 becomes 45. With FUpdating
    // raised, the edit's change does not turn the dial again, and for that reason Changed has to
    // be called here explicitly.
    Dial->OnAngle = [this](double radians) {
        if (FUpdating)
            return;
        ++FUpdating;
        AngleEdit->SetText(FloatToStrTrim(radians / kShadowPi * 180, 2));
        --FUpdating;
        Changed();
    };
    AngleEdit = l->AddProp(&CreateFloatEditProp, u"max:360;dec:1;def:45");
    AngleEdit->SetName(u"::Angle:45");
    l = line(2, u"3");
    // The slider position runs from 0 to 100 while the edit accepts up to 1000, so the two texts
    // must not be copied across directly; DistanceScale converts between them.
    DistanceSlider = l->AddProp(&CreateTrackBarProp, u"min:0;max:100;dec:7");
    DistanceEdit = l->AddProp(&CreateFloatEditProp, u"min:0;max:1000;dec:1;def:15");
    DistanceEdit->SetName(u"::Distance:15");
    l = line(2, u"5");
    SizeSlider = l->AddProp(&CreateTrackBarProp, u"min:0;max:100;dec:7");
    SizeEdit = l->AddProp(&CreateFloatEditProp, u"min:0;max:100;dec:2;def:16");
    SizeEdit->SetName(u"::Size:16");
    // The items are joined in curve order, because the row's text is later parsed as the curve
    // index.
    UnicodeString spreads;
    for (int32_t i = 0; i < kCurvePresetCount; ++i)
        spreads += (i ? u"|" : u"") + UnicodeString(u"   ") +
                   GetTranslationOrMark(u"Spreads", IntToStr(i));
    l = Options->AddLine(1);
    l->AddProp(&CreateSpacerProp);
    SpreadRow = l->AddProp(&CreateComboProp, spreads);
    SpreadRow->SetName(u"::SpreadIndex:0");
    {
        // These colours are used only when no control styles are available.
        TColor32 border = 0xFF808080, back = 0xFFFFFFFF, bar = 0xFF3070C0;
        if (TControlStyles* st = GetStyles()) {
            border = st->Store->RampColor(0.5);
            back = st->Store->RampColor(0);
            bar = st->SelFone;
        }
        // The bound is inclusive: the last pass, with index kCurvePresetCount, makes the empty
        // frame that RefreshSpreadIcon falls back to.
        for (int32_t i = 0; i <= kCurvePresetCount; ++i)
            SpreadIcons[i] = MakeSpreadIcon(i, border, back, bar);
        if (TFrameCaption* c = static_cast<TComboProp*>(SpreadRow)->Button->GetCaption())
            SpreadImage = c->AddImage(SpreadIcons[0].Get(), false);
    }
    l = Options->AddLine(1);
    l->AddProp(&CreateSpacerProp);
    PresetsButton = static_cast<TFrameButton*>(l->AddProp(&CreatePresetButtonProp)->GetEditor());
    PresetsButton->SetName(u"btn_presets");
    if (TFrameCaption* c = PresetsButton->GetCaption())
        c->SetText(GetTranslationOrMark(u"DropShadowPreset", u"4"));
    PresetsButton->GetEvents()->Add(fcClick, this);
    l = Options->AddLine(1);
    l->AddProp(&CreateSpacerProp);
    Shadow3DRow = l->AddProp(&CreateCheckBoxProp, GetTranslation(u"Objects", u"M_Obj_3DShadow",
                                                                 u"3D shadow"));
    Shadow3DRow->SetName(u"::3DShadow:0");
    // For other kinds the line is only hidden. The row itself exists for each kind, so
    // GetShadowParams can read it without a check.
    Options->SetLinesVisible(l->Index, l->Index, kind == TShadowKind::Object);

    // The dial is missing from this list because it reports through OnAngle instead.
    for (TOptionsProp* row : {ColorRow, OpacitySlider, OpacityEdit, AngleEdit, DistanceSlider,
                              DistanceEdit, SizeSlider, SizeEdit, SpreadRow, Shadow3DRow})
        if (TFrameControl* e = RowEditor(row))
            e->GetEvents()->Add(fcChange, this);
    // The spread row is watched itself as well as its editor, and HandleEvent accepts either one
    // as the sender.
    SpreadRow->GetEvents()->Add(fcChange, this);
    // Both key events are needed by the Up and Down stepping in HandleEvent; its test of the
    // Handled flag keeps one key press from stepping twice.
    for (TOptionsProp* row : {OpacityEdit, AngleEdit, DistanceEdit, SizeEdit}) {
        row->GetEditor()->GetEvents()->Add(fcKeyEvent, this);
        row->GetEditor()->GetEvents()->Add(fcBubbleKey, this);
    }

    OkButton = AddOkButton(GetTranslation(u"Common", u"BtnOK", u"OK"));
    CancelButton = AddCancelButton(GetTranslation(u"Common", u"BtnCancel", u"Cancel"));
    const int32_t width = ScaleX(294);
    // The width has to be set before Realign lays out the lines; the height of 30 is provisional
    // and is replaced by the content height plus the margins.
    SetClientSize(width, ScaleY(30));
    const int32_t content = Options->Realign(0);
    SetClientSize(width, content + component->MarginTop + component->MarginBottom);
    AlignPanels();
}

// Nothing is written to the sections here. They keep their old values until SaveToSections, so a
// handler that needs the current ones must read them from the dialog.
void TKovShadowFrame::Changed()
{
    if (OnChange)
        OnChange(this);
}

// Copies the opacity text to the partner control, then carries it into the colour's alpha. The
// colour branch of HandleEvent does the reverse, and FUpdating keeps the two from triggering each
// other.
void TKovShadowFrame::FollowOpacity(const UnicodeString& text, bool fromSlider)
{
    ++FUpdating;
    if (fromSlider)
        OpacityEdit->SetText(text);
    else
        OpacitySlider->SetText(text);
    double opacity = 0;
    // Half-typed text that is no number leaves the colour as it was.
    if (ParseShadowNumber(text, opacity)) {
        // The colour keeps its red, green and blue and takes the new alpha.
        const TColor32 c = StrToColor32(ColorRow->GetText());
        const auto alpha = uint32_t(AlphaOfOpacity(opacity));
        // An empty colour stands for sections with differing colours. It must stay empty, or a
        // mere opacity change would give them all one colour.
        if (!ColorRow->GetText().empty())
            ColorRow->SetText(ColorToText((c & 0x00FFFFFF) | alpha << 24, 1, true).ToUnicode());
    }
    --FUpdating;
}

// Sorts events in a fixed order: menu, presets button, arrow keys, then row changes. A row change
// handled here ends in Changed, while events of no concern to the dialog go to the base class.
void TKovShadowFrame::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // Events from a menu end here whatever their code; only the code registered in BuildPresetMenu
    // runs a command.
    if (auto* menu = dynamic_cast<TMenuDesc*>(sender)) {
        if (code == kPresetMenuClick)
            PresetCommand(menu->GetSelectedTag());
        return;
    }
    if (code == fcClick && sender == static_cast<TRefObject*>(PresetsButton) && PresetsButton) {
        // The menu opens below the button.
        const TPoint p = PresetsButton->ClientToScreen(0, PresetsButton->Height());
        if (TMenuDesc* menu = BuildPresetMenu())
            PopupMenu(FormServicesOf(this), menu, p.X, p.Y, true);
        return;
    }
    if ((code == fcKeyEvent || code == fcBubbleKey) && param && !FUpdating && Options) {
        auto* key = static_cast<TKeyboardData*>(param);
        for (TOptionsProp* row : {OpacityEdit, AngleEdit, DistanceEdit, SizeEdit}) {
            if (sender != row->GetEditor() || key->Handled || key->Kind != kdKeyDown ||
                (key->Key != vkUp && key->Key != vkDown))
                continue;
            // Up and Down step the number by one; the edit's change moves its slider or dial.
            double v = 0;
            // If the text is no number the key stays unhandled and goes on to the base class.
            if (ParseShadowNumber(row->GetText(), v)) {
                row->SetText(FloatToStrTrim(v + (key->Key == vkUp ? 1 : -1), 1));
                key->Handled = true;
            }
        }
        if (key->Handled)
            return;
    }
    // This is where changes made under FUpdating are turned away, so they reach neither the
    // branches below nor Changed.
    if (code != fcChange || FUpdating || !Options) {
        TFrameDialogForm::HandleEvent(sender, code, param);
        return;
    }
    auto* s = static_cast<TFrameControl*>(sender);
    if (s == RowEditor(ColorRow)) {
        const UnicodeString text = ColorRow->GetText();
        // Reload raises and lowers the same counter. Because it counts, the guard still holds when
        // Reload returns, which a plain flag would not ensure.
        ++FUpdating;
        if (text.empty()) {
            // Back to the mixed state: every section gets back the colour it had.
            Reload();
        } else {
            const TColor32 c = StrToColor32(text);
            // Turns alpha 0..255 into percent: an alpha of 128 gives 128 / 2.55 = 50.2.
            const UnicodeString o = FloatToStrTrim((c >> 24) / 2.55, 1);
            OpacityEdit->SetText(o);
            OpacitySlider->SetText(o);
        }
        --FUpdating;
    } else if (s == RowEditor(OpacityEdit)) {
        FollowOpacity(OpacityEdit->GetText(), false);
    } else if (s == RowEditor(OpacitySlider)) {
        FollowOpacity(OpacitySlider->GetText(), true);
    } else if (s == RowEditor(AngleEdit)) {
        double a = 0;
        // Text that does not parse leaves the dial where it stands; 45 degrees becomes 0.785
        // radians.
        if (ParseShadowNumber(AngleEdit->GetText(), a))
            Dial->SetAngle(a / 180 * kShadowPi);
    } else if (s == RowEditor(DistanceEdit) || s == RowEditor(SizeEdit)) {
        const bool distance = s == RowEditor(DistanceEdit);
        const TExpValueMap& m = distance ? DistanceScale : SizeScale;
        // The guard keeps the slider's own change from converting back and overwriting the number
        // the user is typing.
        ++FUpdating;
        (distance ? DistanceSlider : SizeSlider)
            ->SetText(m.ValueTextToSliderText((distance ? DistanceEdit : SizeEdit)->GetText()));
        --FUpdating;
    } else if (s == RowEditor(DistanceSlider) || s == RowEditor(SizeSlider)) {
        const bool distance = s == RowEditor(DistanceSlider);
        const TExpValueMap& m = distance ? DistanceScale : SizeScale;
        ++FUpdating;
        (distance ? DistanceEdit : SizeEdit)
            ->SetText(m.SliderTextToValueText((distance ? DistanceSlider : SizeSlider)->GetText()));
        --FUpdating;
    } else if (s == RowEditor(SpreadRow) || s == SpreadRow) {
        // Either sender counts, the row or its editor, to match the two hooks set in Build.
        RefreshSpreadIcon();
    } else if (s != RowEditor(Shadow3DRow)) {
        // The 3D switch has nothing to follow it and goes straight to Changed; a change from an
        // unknown sender is passed on without a report.
        TFrameDialogForm::HandleEvent(sender, code, param);
        return;
    }
    Changed();
}

void TKovShadowFrame::ClearSections()
{
    // Only the list of targets is emptied; the keys inside the sections stay as they are.
    // ShowShadowDialog uses this to point the same rows at another section.
    Store->Sections.clear();
}

void TKovShadowFrame::AddSection(TIniList* section)
{
    Store->Sections.push_back(section);
}

// Loads the named rows first and derives the sliders and the dial from them, so that order
// matters. It does not call Changed; a caller that wants a report has to make it.
void TKovShadowFrame::Reload()
{
    ++FUpdating;
    Store->LoadOptions(*Options);
    OpacitySlider->SetText(OpacityEdit->GetText());
    double a = 0;
    if (ParseShadowNumber(AngleEdit->GetText(), a))
        Dial->SetAngle(a / 180 * kShadowPi);
    DistanceSlider->SetText(DistanceScale.ValueTextToSliderText(DistanceEdit->GetText()));
    SizeSlider->SetText(SizeScale.ValueTextToSliderText(SizeEdit->GetText()));
    --FUpdating;
    // The change event of the spread row was ignored under the guard, so its icon is refreshed by
    // hand.
    RefreshSpreadIcon();
}

void TKovShadowFrame::SaveToSections()
{
    Store->SaveOptions(*Options);
}

TShadowDialogParams TKovShadowFrame::GetShadowParams()
{
    TShadowDialogParams p;
    p.Angle = ShadowNumberDef(AngleEdit->GetText(), kDefShadowAngle);
    p.Distance = ShadowNumberDef(DistanceEdit->GetText(), kDefShadowDistance);
    p.Size = ShadowNumberDef(SizeEdit->GetText(), kDefShadowSize);
    p.Opacity = ShadowNumberDef(OpacityEdit->GetText(), kDefShadowOpacity);
    p.SpreadIndex = ParseIntDef(SpreadRow->GetText(), 0);
    // Only the colour channels are taken, since the strength is in Opacity: 0xFF3070C0 gives red
    // 0x30, green 0x70 and blue 0xC0.
    const TColor32 c = StrToColor32(ColorRow->GetText());
    p.Red = uint8_t(c >> 16);
    p.Green = uint8_t(c >> 8);
    p.Blue = uint8_t(c);
    p.Shadow3D = Shadow3DRow->GetText() == u"1";
    return p;
}

TDSPresetParams TKovShadowFrame::CurrentPresetParams()
{
    TDSPresetParams p;
    const UnicodeString colorText = ColorRow->GetText();
    // A preset needs one definite colour, so an empty row is stored as black. The alpha comes from
    // the opacity row, not from the colour text.
    const TColor32 rgb = colorText.empty() ? 0 : StrToColor32(colorText) & 0x00FFFFFF;
    const double opacity = ShadowNumberDef(OpacityEdit->GetText(), kDefShadowOpacity);
    p.Color = rgb | uint32_t(AlphaOfOpacity(opacity)) << 24;
    p.Angle = ShadowNumberDef(AngleEdit->GetText(), kDefShadowAngle);
    p.Distance = ShadowNumberDef(DistanceEdit->GetText(), kDefShadowDistance);
    p.Size = ShadowNumberDef(SizeEdit->GetText(), kDefShadowSize);
    // Keeps the index within the curve table: text that is no number gives 0, and anything above
    // the last curve gives the last.
    p.Curve.SetPresetIndex(std::clamp(ParseIntDef(SpreadRow->GetText(), 0), 0,
                                      kCurvePresetCount - 1));
    return p;
}

// Sets the edits first and then derives the sliders and the dial from them, all under the guard,
// so that a whole preset is reported as one change at the end.
void TKovShadowFrame::ApplyPreset(const TDSPresetParams& p)
{
    ++FUpdating;
    // A negative index means the preset's curve is none of the listed ones; the row then keeps its
    // present choice.
    if (p.Curve.PresetIndex >= 0)
        SpreadRow->SetText(IntToStr(p.Curve.PresetIndex));
    ColorRow->SetText(ColorToText(p.Color | 0xFF000000, 2, false).ToUnicode());
    // The preset holds its opacity as the colour's alpha: 150 gives 150 * 100 / 255 = 58.8
    // percent.
    OpacityEdit->SetText(FloatToStrTrim((p.Color >> 24) * 100.0 / 255, 1));
    AngleEdit->SetText(FloatToStrTrim(p.Angle, 1));
    DistanceEdit->SetText(FloatToStrTrim(p.Distance, 1));
    SizeEdit->SetText(FloatToStrTrim(p.Size, 2));
    OpacitySlider->SetText(OpacityEdit->GetText());
    Dial->SetAngle(p.Angle / 180 * kShadowPi);
    DistanceSlider->SetText(DistanceScale.ValueTextToSliderText(DistanceEdit->GetText()));
    SizeSlider->SetText(SizeScale.ValueTextToSliderText(SizeEdit->GetText()));
    --FUpdating;
    RefreshSpreadIcon();
    Changed();
}

TMenuDesc* TKovShadowFrame::BuildPresetMenu()
{
    auto* menu = new TMenuDesc(u"PresetSelect");
    const std::vector<TDSPresetMenuItem> items = Presets->MenuItems();
    for (const TDSPresetMenuItem& item : items) {
        if (item.Command == u"save") {
            menu->AddTagItem(GetTranslationOrMark(u"DropShadowPreset", u"0"), kPresetSaveTag);
        } else if (item.Command == u"delete") {
            // The parent item carries tag 0, which PresetCommand ignores; the real commands are in
            // its submenu.
            menu->AddTagItem(GetTranslationOrMark(u"DropShadowPreset", u"6"), 0);
            auto* sub = new TMenuDesc(u"");
            for (size_t i = 0; i < item.Submenu.size(); ++i)
                sub->AddTagItem(item.Submenu[i], kPresetDeleteTag + int32_t(i));
            // The submenu is attached by position to the item just added, so no other item may be
            // added in between.
            menu->SetSubMenu(sub, menu->Count() - 1);
        } else if (item.Caption == u"-") {
            menu->AddSeparator();
        } else {
            menu->AddTagItem(item.Caption, kPresetApplyTag + item.Preset);
        }
    }
    // HandleEvent recognises menu clicks by this code.
    menu->AddClickHandler(this, true, kPresetMenuClick);
    return menu;
}

void TKovShadowFrame::PresetCommand(int32_t tag)
{
    TFormServices* form = FormServicesOf(this);
    // Uses the ConfirmPreset hook when one is set, otherwise a message box where button 0, OK,
    // counts as consent.
    const auto confirm = [this, form](const UnicodeString& text) {
        if (ConfirmPreset)
            return ConfirmPreset(text);
        return ShowMessageBox(form, text, GetTranslationOrMark(u"Messages", u"Caption_Confirm"),
                              {GetTranslationOrMark(u"Common", u"BtnOK"),
                               GetTranslationOrMark(u"Common", u"BtnCancel")},
                              {}, 0, 1) == 0;
    };
    if (tag == kPresetSaveTag) {
        // The variable goes in as the proposal and comes back as the user's answer; a cancelled or
        // empty answer saves nothing.
        UnicodeString name = Presets->ProposedName();
        const bool asked =
            AskPresetName ? AskPresetName(name)
                          : InputQuery(form, name, u"",
                                       GetTranslationOrMark(u"DropShadowPreset", u"3"),
                                       GetTranslationOrMark(u"DropShadowPreset", u"2"), u"", u"",
                                       false);
        if (!asked || name.empty())
            return;
        Presets->Save(name, CurrentPresetParams(), [&] {
            return confirm(GetTranslationOrMark(u"DropShadowPreset", u"AskReplace"));
        });
    } else if (tag >= kPresetDeleteTag) {
        // Delete tags are also above the apply base, so they have to be tested first; otherwise
        // 2003 would be taken for applying preset 1003.
        Presets->Delete(tag - kPresetDeleteTag, [&] {
            return confirm(GetTranslationOrMark(u"DropShadowPreset", u"AskDelete"));
        });
    } else if (tag >= kPresetApplyTag) {
        const size_t i = size_t(tag - kPresetApplyTag);
        // The tag comes from a menu built earlier, so the index is checked against the list before
        // use.
        if (i < Presets->Presets.size()) {
            Presets->Current = Presets->Presets[i].Get();
            ApplyPreset(Presets->Current->Params);
        }
    }
}

// Runs the dialog modally on one section. The rows are the working copy: the section is written
// only at the end, after Cancel has restored the rows from a snapshot.
bool ShowShadowDialog(TFormServices* owner, TShadowKind kind, TIniList* section,
                      const std::function<void(TKovShadowFrame*)>& onChange)
{
    KOV_ASSERT_MSG(section, "ShowShadowDialog: no section");
    TFormServices* services = CreateFormServices(3, false);
    const TFormServicesScope guard(services);
    services->IsMainForm = false;
    auto* dialog = CreateDialogForm<TKovShadowFrame>(services->RootControl);
    dialog->Build(kind, ShadowOptionsFile);
    dialog->AddSection(section);
    dialog->Reload();
    // What Cancel goes back to.
    auto snapshot = New<TIniFile>();
    TIniList* saved = snapshot->ForceSection(u"snapshot");
    // The store is pointed at the snapshot just long enough to save the freshly loaded rows there,
    // then back at the real section.
    dialog->ClearSections();
    dialog->AddSection(saved);
    dialog->SaveToSections();
    dialog->ClearSections();
    dialog->AddSection(section);
    services->SetCaption(GetTranslation(u"Objects", u"M_Obj_ShadowCaption", u"Shadow Dialog"));
    services->SetClientSize(dialog->Width(), dialog->Height());
    if (owner && owner->IsVisible())
        services->CenterInRect(TFormServices::GetBoundsRect(owner));
    else
        services->CenterOnScreen();
    // Set only after the rows are loaded, so that the callback hears of nothing from the
    // preparation.
    dialog->OnChange = onChange;
    const bool ok = services->ShowModal(owner);
    if (!ok) {
        // Reload reads from the snapshot, and the real section must be the target again before
        // SaveToSections below, or the restored values would go into the snapshot.
        dialog->ClearSections();
        dialog->AddSection(saved);
        dialog->Reload();
        dialog->ClearSections();
        dialog->AddSection(section);
        if (onChange)
            onChange(dialog);
    }
    dialog->SaveToSections();
    dialog->OnChange = nullptr;
    return ok;
}

}  // namespace kov
