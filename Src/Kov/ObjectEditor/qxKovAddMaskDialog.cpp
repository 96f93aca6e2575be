#include "qxKovAddMaskDialog.h"
#include "ObjectEditorBackEnd.h"

#include "KovEditorImages.h"
#include "qxCommFrameControls.h"
#include "qxFrameCaption.h"
#include "qxFormServices.h"
#include "qxFrameDialogForm.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxImage.h"
#include "qxLocal.h"
#include "qxPasRes.h"
#include "qxStdFrameControls.h"
#include "qxStringUtils.h"
#include "qyStringUtils.h"
#include <algorithm>
#include <cmath>

namespace kov {


namespace {

// Thirteen characters long; IsPresetMaskName has that length written in as a number, so the two
// must change together.
constexpr const char16_t* kPresetMaskPrefix = u"PresetedMask:";
// Indexed by the kind value itself, so the order must follow the kpmk constants: entry 3 is
// kpmkWave.
constexpr const char16_t* kMaskKindKeys[6] = {u"Type1", u"Type2",       u"Lens",
                                              u"Wave",  u"CircleWaves", u"PlasmaWaves"};
// The position is the mode's number and also its index in the combo, which GetMaskMode reads back.
constexpr const char16_t* kMaskModeKeys[4] = {u"MaskMode_Opacity", u"MaskMode_Displacement",
                                              u"MaskMode_ChromaDisplacement",
                                              u"MaskMode_Gradient"};
// The position is the Direction value stored in the mask record, 0 to 3.
constexpr const char16_t* kMaskDirKeys[4] = {u"DirLR", u"DirTB", u"DirRL", u"DirBT"};
// The kinds of each family, in list order.
constexpr uint8_t kOpacityKinds[3] = {kpmkType1, kpmkType2, kpmkPlasmaWaves};
// Both family arrays need exactly three entries: SetKindList loops over three and GetKind clamps
// its index to 0..2.
constexpr uint8_t kDisplacementKinds[3] = {kpmkLens, kpmkWave, kpmkCircleWaves};

UnicodeString MaskText(const char16_t* section, const char16_t* key)
{
    return GetTranslationOrMark(section, key);
}

// A number of the row's text ("," read as "."); false when it is none.
bool MaskRowNumber(TOptionsProp* row, double& v)
{
    // A null row counts as empty text and so as no number.
    UnicodeString t = Trim(row ? row->GetText() : UnicodeString());
    std::replace(t.begin(), t.end(), u',', u'.');
    if (t.empty())
        return false;
    double x = 0;
    // v is written only after this test, so a caller's value survives text that does not parse or
    // is not finite.
    if (!TryLocalStrToFloat(t, x) || !std::isfinite(x))
        return false;
    v = x;
    return true;
}

UnicodeString MaskValueText(double v)
{
    return FloatToStrTrim(v, 2);
}

}  // namespace

bool IsPresetMaskName(const UnicodeString& name)
{
    return name.size() >= 13 && name.compare(0, 13, kPresetMaskPrefix) == 0;
}

bool IsDisplacementPresetMask(const UnicodeString& name)
{
    // The prefix is tested first, so the parser is not run on other names.
    return IsPresetMaskName(name) && IsNormalMapKind(ParsePresetMaskName(name).Kind);
}

uint32_t AddMaskValueLines(uint8_t k)
{
    uint32_t lines = 0;
    if (k == kpmkType1 || k == kpmkType2 || k == kpmkLens || k == kpmkPlasmaWaves)
        lines |= 1u << 3;
    if (k == kpmkWave)
        lines |= 1u << 4 | 1u << 7;
    if (k == kpmkType1 || k == kpmkWave || k == kpmkCircleWaves || k == kpmkPlasmaWaves)
        lines |= 1u << 5;
    if (k == kpmkWave || k == kpmkCircleWaves || k == kpmkPlasmaWaves)
        lines |= 1u << 6;
    return lines;
}

TAddMaskComponent::TAddMaskComponent(TFrameControl* owner, bool displacementFirst,
                                     int32_t purpose)
    : TFormComponent(owner, true), DisplacementFirst(displacementFirst), Purpose(purpose)
{
    SetName(u"AddMask");
}

void TAddMaskComponent::InitControls()
{
    Options = new TFrameOptionsList(this, false);
    Free(Options);  // this component holds it
    Options->Start(true, false);
    auto* component = static_cast<TFormComponent*>(Options);
    component->MarginLeft = ScaleX(3);
    component->MarginTop = ScaleY(15);
    component->MarginRight = ScaleX(10);
    component->MarginBottom = ScaleY(10);
    Options->SetFillOwner(true);
    const int32_t f1[] = {0, ScaleX(150), ScaleX(320)};
    const int32_t f2[] = {0, ScaleX(220), ScaleX(320)};
    const int32_t f3[] = {0, ScaleX(150), ScaleX(220), ScaleX(250), ScaleX(320)};
    const int32_t f4[] = {0, ScaleX(150), ScaleX(220), ScaleX(250)};
    Options->GetFormat(1)->AddColumns(f1, 3, 3);
    Options->GetFormat(2)->AddColumns(f2, 3, 3);
    Options->GetFormat(3)->AddColumns(f3, 5, 5);
    Options->GetFormat(4)->AddColumns(f4, 4, 4);
    Options->GetFormat(5)->AddColumns(f4, 4, 4);

    // The family the rows start with. DisplacementFirst counts only when the user may choose the
    // mode; a fixed purpose decides by itself.
    const bool d = Purpose == kamDisplacement || (Purpose == kamChooseMode && DisplacementFirst);
    auto caption = [](TOptionsLine* l, const char16_t* section, const char16_t* key) {
        return l->AddProp(&CreateCaptionProp, MaskText(section, key));
    };
    // 0: the mask mode.
    Lines[0] = Options->AddLine(1);
    caption(Lines[0], u"Objects", u"MaskMode");
    UnicodeString modes;
    for (int32_t i = 0; i < 4; ++i)
        modes += (i ? u"|" : u"") + MaskText(u"Objects", kMaskModeKeys[i]);
    // The row gets its value even when the next line hides it, because GetMaskMode still reads it:
    // a dialog for displacement shapes only reports mode 1, one for opacity shapes mode 0.
    ModeRow = Lines[0]->AddProp(&CreateComboProp, modes, d ? u"1" : u"0");
    Lines[0]->SetVisible(Purpose == kamChooseMode);
    // 1: the kind.
    Lines[1] = Options->AddLine(1);
    caption(Lines[1], u"AddMask", u"Label1");
    KindRow = Lines[1]->AddProp(&CreateComboProp);
    SetKindList(d, d ? kpmkCircleWaves : kpmkType2);
    // 2: the size.
    Lines[2] = Options->AddLine(3);
    caption(Lines[2], u"AddMask", u"Label2");
    WidthRow = Lines[2]->AddProp(&CreateFloatEditProp, u"min:1;max:1024;dec:0;def:1024", u"1024");
    LinkRow = Lines[2]->AddProp(&CreateSpeedButtonProp);
    if (auto* b = dynamic_cast<TFrameSpeedButton*>(LinkRow->GetEditor())) {
        b->Toggle = true;
        b->SetTabStop(false);
        if (TRef<TPasRes> res = GetLinked100Image())
            if (TRef<TImage> glyph = LoadImageFromStreamNoOwn(res.Get(), u"linked100.png"))
                b->GetCaption()->AddImage(glyph.Get(), true);
        b->GetEvents()->Add(fcClick, this);
    }
    HeightRow = Lines[2]->AddProp(&CreateFloatEditProp, u"min:1;max:1024;dec:0;def:1024", u"1024");
    // 3: the first value.
    Lines[3] = Options->AddLine(4);
    Value1Caption = caption(Lines[3], u"AddMask", d ? u"NormalStr" : u"Label4");
    // The setup depends on the starting family only. UpdateForKind changes the maximum later when
    // the kind moves between the 0..100 and 0..1000 ranges.
    Value1Row = Lines[3]->AddProp(&CreateFloatEditProp,
                                  d ? u"min:0;max:1000;dec:2;def:200" : u"min:0;max:100;dec:2;def:50",
                                  d ? u"200" : u"50");
    Percent1 = Lines[3]->AddProp(&CreateCaptionProp, u"%");
    // 4: the direction.
    Lines[4] = Options->AddLine(1);
    caption(Lines[4], u"AddMask", u"WaveDir");
    UnicodeString dirs;
    for (int32_t i = 0; i < 4; ++i)
        dirs += (i ? u"|" : u"") + MaskText(u"Common", kMaskDirKeys[i]);
    DirectionRow = Lines[4]->AddProp(&CreateComboProp, dirs, u"0");
    // 5: the second value.
    Lines[5] = Options->AddLine(4);
    Value2Caption = caption(Lines[5], u"AddMask", d ? u"WaveStr" : u"Label5");
    Value2Row = Lines[5]->AddProp(&CreateFloatEditProp, u"min:0;max:100;dec:2;def:0",
                                  d ? u"5" : u"50");
    Percent2 = Lines[5]->AddProp(&CreateCaptionProp, u"%");
    // 6: the offset or seed, with the zero check.
    Lines[6] = Options->AddLine(5);
    Value3Caption = caption(Lines[6], u"AddMask", u"WaveOffset");
    Value3Row = Lines[6]->AddProp(&CreateFloatEditProp, u"min:0;max:100;dec:0;def:0", u"0");
    Lines[6]->AddProp(&CreateCaptionProp, u"");
    ZeroRow = Lines[6]->AddProp(&CreateCheckBoxProp, MaskText(u"AddMask", u"ZeroCheck"), u"0");
    // The offset starts at 0, where the check stays disabled; HandleEvent enables it once the
    // offset is a number other than 0.
    ZeroRow->GetEditor()->SetEnabled(false);
    // 7: the angle.
    Lines[7] = Options->AddLine(4);
    caption(Lines[7], u"AddMask", u"WaveAngle");
    AngleRow = Lines[7]->AddProp(&CreateFloatEditProp, u"min:0;max:360;dec:2;def:0", u"0");
    // Subscribed after the rows have their start values. The link button is not among them: it has
    // its own click subscription and is only read when a size changes.
    for (TOptionsProp* row : {ModeRow, KindRow, WidthRow, HeightRow, Value1Row, DirectionRow,
                              Value2Row, Value3Row, ZeroRow, AngleRow})
        row->GetEditor()->GetEvents()->Add(fcChange, this);
    PreviewImage = CreateFrameImage(CreateChildFrame(), u"Preview");
    PreviewImage->SetBackgroundColor(0xFF808080);
    Generator = New<TMaskGenerator>();
}

// Refills the kind combo with one family and selects shown. A kind from the other family is not
// found and leaves index 0. Updating is raised so that the new text does not reach HandleEvent as
// a user's change.
void TAddMaskComponent::SetKindList(bool displacement, uint8_t shown)
{
    KindsDisplacement = displacement;
    const uint8_t* kinds = displacement ? kDisplacementKinds : kOpacityKinds;
    UnicodeString items;
    int32_t index = 0;
    for (int32_t i = 0; i < 3; ++i) {
        items += (i ? u"|" : u"") + MaskText(u"AddMask", kMaskKindKeys[kinds[i]]);
        if (kinds[i] == shown)
            index = i;
    }
    ++Updating;
    KindRow->SetSetup(items);
    KindRow->SetText(IntToStr(index));
    --Updating;
}

// The combo holds a position within the family, not a kind: text "1" is kpmkWave while the
// displacement family is listed and kpmkType2 otherwise. Text that is no number reads as 0.
uint8_t TAddMaskComponent::GetKind()
{
    const int32_t i = std::clamp(StrToIntDef(KindRow->GetText(), 0), 0, 2);
    return (KindsDisplacement ? kDisplacementKinds : kOpacityKinds)[i];
}

int32_t TAddMaskComponent::GetMaskMode()
{
    return std::clamp(StrToIntDef(ModeRow->GetText(), 0), 0, 3);
}

// Reads all the value rows, including hidden ones, so the record and the name made from it also
// carry values the current kind does not show.
TPresetMaskParams TAddMaskComponent::GetOptions()
{
    TPresetMaskParams p;
    p.Kind = GetKind();
    // A size that does not parse or has a fraction becomes 1024, anything below 2 becomes 1 and
    // larger values stop at 1024: "12.5" gives 1024, "0" gives 1, "300" gives 300.
    auto size = [](TOptionsProp* row) {
        double v = 0;
        if (!MaskRowNumber(row, v) || v != std::floor(v))
            return kAddMaskMaxSize;
        return v < 2 ? 1 : int32_t(std::min<double>(v, kAddMaskMaxSize));
    };
    p.Width = size(WidthRow);
    p.Height = size(HeightRow);
    double v = 0;
    // The first value falls back to 0.01 when its text is no number, while the other three fall
    // back to 0.
    p.Param1 = MaskRowNumber(Value1Row, v) ? float(v) : 0.01f;
    p.Param2 = MaskRowNumber(Value2Row, v) ? float(v) : 0.0f;
    p.Param3 = MaskRowNumber(Value3Row, v) ? float(v) : 0.0f;
    p.Param4 = MaskRowNumber(AngleRow, v) ? float(v) : 0.0f;
    p.ZeroAtOrigin = ZeroRow->GetText() == u"1";
    p.Direction = std::clamp(StrToIntDef(DirectionRow->GetText(), 0), 0, 3);
    return p;
}

void TAddMaskComponent::LoadFromName(const UnicodeString& name)
{
    ++Updating;
    if (IsPresetMaskName(name)) {
        LastOptions = ParsePresetMaskName(name);
        // p refers to LastOptions, not to a copy. Updating must stay above zero while the rows are
        // written, or a change event could run UpdatePreview and overwrite the values still being
        // read.
        const TPresetMaskParams& p = LastOptions;
        // Kinds 1 to 5 are taken as they are; 0 and unknown numbers such as 9 become Type1.
        const uint8_t kind = p.Kind >= 1 && p.Kind <= 5 ? p.Kind : uint8_t(kpmkType1);
        SetKindList(IsNormalMapKind(kind), kind);
        ++Updating;
        DirectionRow->SetText(IntToStr(p.Direction >= 1 && p.Direction <= 3 ? p.Direction : 0));
        Value1Row->SetText(MaskValueText(p.Param1));
        Value2Row->SetText(MaskValueText(p.Param2));
        Value3Row->SetText(MaskValueText(p.Param3));
        AngleRow->SetText(MaskValueText(p.Param4));
        ZeroRow->SetText(p.ZeroAtOrigin ? u"1" : u"0");
        // Set by hand because the change event that normally does this is ignored while Updating
        // is raised.
        ZeroRow->GetEditor()->SetEnabled(p.Param3 != 0);
        WidthRow->SetText(IntToStr(p.Width));
        HeightRow->SetText(IntToStr(p.Height));
        --Updating;
    }
    // Runs for other names too, so that the default rows get their captions, visible lines and
    // first preview.
    UpdateForKind();
    UpdatePreview();
    --Updating;
}

// Adapts captions, limits and visible lines to the kind in the combo. It changes no values, so
// callers write the rows first and call this afterwards.
void TAddMaskComponent::UpdateForKind()
{
    const uint8_t k = GetKind();
    auto setCaption = [](TOptionsProp* row, const char16_t* key) {
        if (auto* c = dynamic_cast<TFrameCaption*>(row->GetEditor()))
            c->SetText(MaskText(u"AddMask", key));
    };
    setCaption(Value3Caption, k == kpmkPlasmaWaves ? u"Seed" : u"WaveOffset");
    auto* v1 = static_cast<TOptionsPropFloatEdit*>(Value1Row);
    const bool grey = k == kpmkType1 || k == kpmkType2 || k == kpmkPlasmaWaves;
    if (grey) {
        setCaption(Value1Caption, k == kpmkPlasmaWaves ? u"Contrast" : u"Label4");
        setCaption(Value2Caption, k == kpmkPlasmaWaves ? u"Scale" : u"Label5");
        v1->Max = 100;
    } else {
        setCaption(Value2Caption, u"WaveStr");
        setCaption(Value1Caption, u"NormalStr");
        v1->Max = 1000;
    }
    // The percent signs belong to the kinds whose first value runs to 100; the displacement kinds
    // run to 1000 and show none.
    Percent1->GetEditor()->SetVisible(grey);
    Percent2->GetEditor()->SetVisible(grey);
    const uint32_t lines = AddMaskValueLines(k);
    for (int32_t i = 3; i < 8; ++i)
        Lines[i]->SetVisible((lines >> i) & 1);
    ZeroRow->GetEditor()->SetVisible(k == kpmkWave);
    // Hidden lines must be closed up before UpdatePreview runs, since it places the picture below
    // the lowest visible line.
    Options->Realign(0);
}

// Gives a newly chosen mode its own start values and kind: opacity 50/50 with Type2, gradient
// 40/50 with PlasmaWaves, displacement 200/5 with CircleWaves, chroma displacement 200/5 with
// Lens.
void TAddMaskComponent::MaskModeChanged(int32_t mode)
{
    ++Updating;
    if (mode == kmmOpacity || mode == kmmGradient) {
        Value2Row->SetText(u"50");
        Value1Row->SetText(mode == kmmGradient ? u"40" : u"50");
        SetKindList(false, mode == kmmGradient ? kpmkPlasmaWaves : kpmkType2);
    } else {
        // The maximum may still be 100 from an opacity kind, so it is raised before 200 is
        // written.
        static_cast<TOptionsPropFloatEdit*>(Value1Row)->Max = 1000;
        Value1Row->SetText(u"200");
        Value2Row->SetText(u"5");
        Value3Row->SetText(u"0");
        SetKindList(true, mode == kmmDisplacement ? kpmkCircleWaves : kpmkLens);
    }
    // The handler was off for all these writes, so the layout and the preview are brought up to
    // date once, after the last of them.
    --Updating;
    UpdateForKind();
    UpdatePreview();
}

void TAddMaskComponent::SetLinkDown(bool down)
{
    if (auto* b = dynamic_cast<TFrameSpeedButton*>(LinkRow->GetEditor()))
        b->SetDown(down);
}

void TAddMaskComponent::UpdatePreview()
{
    if (!Options || !PreviewImage)
        return;
    int32_t bottom = 0;
    for (TOptionsLine* l : Lines)
        if (l->GetVisible())
            bottom = std::max(bottom, l->GetBoundsRect().Bottom);
    const int32_t w = std::max(1, Options->Width()), h = ScaleY(130);
    // Done before the comparison below, because a change of kind can move the lines even when no
    // new picture is needed.
    PreviewImage->SetBoundsRect({0, bottom + ScaleY(10) + ScaleY(15), w, bottom + ScaleY(25) + h});
    TPresetMaskParams p = GetOptions();
    // ScaleX(1000) / 1000 is the display scale to three decimals. At scale 1.5 a 200-pixel mask is
    // generated 300 wide for the preview; the name still gets 200, because GetOptions is read
    // again for it.
    p.Width = std::max(1, int32_t(std::lround(p.Width * ScaleX(1000) / 1000.0)));
    p.Height = std::max(1, int32_t(std::lround(p.Height * ScaleY(1000) / 1000.0)));
    if (PreviewValid && SamePresetMask(p, LastOptions))
        return;
    LastOptions = p;
    // Marked valid before generating, so a mask that yields no picture is not tried again until
    // the rows change.
    PreviewValid = true;
    ++PreviewsMade;
    PreviewPicture = Generator->Generate(p);
    if (!PreviewPicture) {
        PreviewImage->SetImage(nullptr, false, 2);
        return;
    }
    PreviewImage->SetImage(PreviewPicture.Get(), true, 2);
    // Each axis has its own factor, so the picture fills the whole preview area and a non-square
    // mask does not keep its proportions.
    const double sx = double(w) / p.Width, sy = double(h) / p.Height;
    PreviewImage->SetImageTransform({0, 0}, {0, 0}, {float(sx), 0}, {0, float(sy)});
}

void TAddMaskComponent::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFormComponent::HandleEvent(sender, code, param);
    if (!Options)
        return;
    // Pressing the link changes no size by itself; the other size follows at the next edit of
    // width or height.
    if (code == fcClick && LinkRow && sender == LinkRow->GetEditor())
        return;
    if (code != fcChange || Updating > 0)
        return;
    auto is = [sender](TOptionsProp* row) { return row && sender == row->GetEditor(); };
    const bool linked = LinkRow->GetText() == u"1";
    if (is(ModeRow)) {
        MaskModeChanged(GetMaskMode());
        return;
    }
    if (is(Value3Row)) {
        double v = 0;
        ZeroRow->GetEditor()->SetEnabled(MaskRowNumber(Value3Row, v) && v != 0);
    } else if (is(WidthRow) && linked) {
        // Without the guard, writing the height would raise a change event that copies it back
        // into the width.
        ++Updating;
        HeightRow->SetText(WidthRow->GetText());
        --Updating;
    } else if (is(HeightRow) && linked) {
        ++Updating;
        WidthRow->SetText(HeightRow->GetText());
        --Updating;
    } else if (is(KindRow)) {
        UpdateForKind();
    }
    UpdatePreview();
}

// The caller's codes are not the kam constants: code 2 means opacity, while kamChooseMode has the
// value 2. Any other code, such as 0, takes the family from the name, so a Lens name gives
// kamDisplacement.
int32_t AddMaskPurpose(int32_t code, const UnicodeString& name)
{
    return code == 1   ? kamChooseMode
           : code == 2 ? kamOpacity
           : code == 3 ? kamDisplacement
           : IsDisplacementPresetMask(name) ? kamDisplacement
                                            : kamOpacity;
}

bool AddMaskDialogResult(TAddMaskComponent* dialog, bool ok, UnicodeString& name, int32_t& mode)
{
    if (ok)
        name = FormatPresetMaskName(dialog->GetOptions());
    mode = dialog->GetMaskMode();
    return ok;
}

bool ShowAddMaskDialog(TFormServices* owner, UnicodeString& name, int32_t& mode, int32_t purpose,
                       bool displacementFirst)
{
    // Resolved from the incoming name before the dialog can replace it.
    const int32_t p = AddMaskPurpose(purpose, name);
    TFormServices* services = CreateFormServices(3, false);
    // The guard lives until the function returns, so AddMaskDialogResult in the return statement
    // can still read the rows.
    const TFormServicesScope guard(services);
    services->IsMainForm = false;
    auto* dialog = CreateDialogForm<TFrameDialogForm>(services->RootControl);
    dialog->AddOkButton(GetTranslationOrMark(u"Common", u"BtnOK"));
    dialog->AddCancelButton(GetTranslationOrMark(u"Common", u"BtnCancel"));
    auto* mask = new TAddMaskComponent(dialog->GetClientPanel(), displacementFirst, p);
    Free(mask);  // the client panel holds it
    mask->Start(true, false);
    dialog->SetClientSize(dialog->ScaleX(380), dialog->ScaleY(473));
    services->SetCaption(GetTranslationOrMark(u"AddMask", u"Caption"));
    services->SetClientSize(dialog->Width(), dialog->Height());
    // LoadFromName uses the rows without null checks, so the component must have been started
    // before this call.
    mask->LoadFromName(name);
    if (owner && owner->IsVisible())
        services->CenterInRect(TFormServices::GetBoundsRect(owner));
    else
        services->CenterOnScreen();
    const auto& run = ObjectEditorBackEnd().AddMaskDialog;
    const bool ok = run ? run(mask) : services->ShowModal(owner);
    return AddMaskDialogResult(mask, ok, name, mode);
}

}  // namespace kov
