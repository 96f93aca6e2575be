// KovEditorGridFrame - the editor grid dialog.
#include "KovEditorGridFrame.h"
#include "ObjectEditorBackEnd.h"

#include "qxColors.h"
#include "qxDrawFrameUtils.h"
#include "qxFormServices.h"
#include "qxFrameEdit.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxFrameOptionsUtils.h"
#include "qxInputTypes.h"
#include "qxKovSlideView3D.h"
#include "qxLocal.h"
#include "qxStdFrameControls.h"
#include <algorithm>
#include <cmath>

namespace kov {


namespace {

UnicodeString GridText(const char16_t* key)
{
    return GetTranslationOrMark(u"Objects", key);
}

// Text that TryParseInt rejects, an empty edit included, gives the fallback, so callers need no
// error path of their own.
int32_t WholeNumber(const UnicodeString& text, int32_t fallback)
{
    int32_t v = 0;
    return TryParseInt(text, v) ? v : fallback;
}

// What the edit holds as typed (the row's own text is already limited and defaulted).
UnicodeString TypedText(TOptionsProp* row)
{
    // A float edit row is read through its inner edit control, so limits are left to
    // ApplyGridDialogTexts. Other rows, and a float row without an edit yet, give their own text;
    // a null row gives an empty string, which WholeNumber then turns into the default.
    if (auto* f = dynamic_cast<TOptionsPropFloatEdit*>(row))
        if (f->Edit)
            return f->Edit->GetText();
    return row ? row->GetText() : UnicodeString();
}

// The alpha byte is forced to FF here and again in ColorRowValue, so a colour passing through the
// dialog comes back fully opaque: 0x00102030 is shown as 0xFF102030.
UnicodeString ColorRowText(TColor32 c)
{
    return ColorToText(c | 0xFF000000u, 0, false).ToUnicode();
}

TColor32 ColorRowValue(TOptionsProp* row, TColor32 def)
{
    TByteString b;
    b.SetUnicode(row->GetText());
    return TextToColor32Def(b, def) | 0xFF000000u;
}

}  // namespace

// The cell has a lower limit but no upper one here, so "500" gives 500 although its row is
// declared with max:200. The other fields are clamped on both sides: an offset of "-250" becomes
// -100 and a cell number of "0" becomes 1.
void ApplyGridDialogTexts(TEditorGridSettings& g, const TGridDialogTexts& t)
{
    g.Cell = float(std::max(1, WholeNumber(t.Cell, 100)));
    g.HorCellNumber = std::clamp(WholeNumber(t.HorCells, 10), 1, kMaxGridCells);
    g.VertCellNumber = std::clamp(WholeNumber(t.VertCells, 10), 1, kMaxGridCells);
    g.OffsetX = float(std::clamp(WholeNumber(t.OffsetX, 0), -100, 100));
    g.OffsetY = float(std::clamp(WholeNumber(t.OffsetY, 0), -100, 100));
}

TEditorGridComponent::TEditorGridComponent(TFrameControl* owner, bool fillOwner)
    : TFrameDialogForm(owner, fillOwner)
{
    SetName(u"EditorGrid");
}

void TEditorGridComponent::InitControls()
{
    TFrameDialogForm::InitControls();
    OptionsList = new TFrameOptionsList(GetClientPanel(), false);
    Free(OptionsList);  // the client panel holds it
    OptionsList->Start(true, false);
    auto* component = static_cast<TFormComponent*>(OptionsList);
    component->MarginLeft = ScaleX(3);
    component->MarginTop = ScaleY(15);
    component->MarginRight = ScaleX(10);
    component->MarginBottom = ScaleY(10);
    OptionsList->SetFillOwner(true);
    // Lines added with format 1 line up on these scaled column stops; the magnetism line uses
    // format 0 instead.
    const int32_t stops[] = {0, ScaleX(170), ScaleX(240), ScaleX(310)};
    OptionsList->GetFormat(1)->AddColumns(stops, 4, 4);

    TOptionsLine* l = OptionsList->AddLine(1);
    l->AddProp(&CreateCaptionProp, GridText(u"LabelColor"));
    ColorEdit = l->AddProp(&CreateColorProp, u"Color_INT");
    Color2Edit = l->AddProp(&CreateColorProp, u"Color_INT");
    l = OptionsList->AddLine(1);
    // The initial texts of these rows are placeholders that LoadControls replaces with the values
    // in Grid.
    InPixelsCheck = l->AddProp(&CreateCheckBoxProp, GridText(u"Button_GridInPixels"), u"1");
    CellEdit = l->AddProp(&CreateFloatEditProp, u"min:1;max:200;dec:0;def:100", u"50");
    HorCellsEdit = l->AddProp(&CreateFloatEditProp, u"min:1;max:20;dec:0;def:10", u"10");
    VertCellsEdit = l->AddProp(&CreateFloatEditProp, u"min:1;max:20;dec:0;def:10", u"10");
    l = OptionsList->AddLine(0);
    MagnetismCheck = l->AddProp(&CreateCheckBoxProp, GridText(u"Button_GridMagnetism"), u"1");
    l = OptionsList->AddLine(1);
    l->AddProp(&CreateCaptionProp, GridText(u"LabelCellOffset"));
    OffsetXEdit = l->AddProp(&CreateFloatEditProp, u"min:-100;max:100;dec:0;def:0", u"0");
    OffsetYEdit = l->AddProp(&CreateFloatEditProp, u"min:-100;max:100;dec:0;def:0", u"0");
    // The handlers are attached after the last row exists, because one fcChange makes Apply read
    // every one of these rows.
    for (TOptionsProp* row : {ColorEdit, Color2Edit, InPixelsCheck, CellEdit, HorCellsEdit,
                              VertCellsEdit, MagnetismCheck, OffsetXEdit, OffsetYEdit}) {
        row->GetEditor()->GetEvents()->Add(fcChange, this);
        row->GetEditor()->GetEvents()->Add(fcBubbleKey, this);
    }
    GetEvents()->Add(fcBubbleKey, this);
}

void TEditorGridComponent::ShowSizeEdits(bool inPixels)
{
    CellEdit->GetEditor()->SetVisible(inPixels);
    HorCellsEdit->GetEditor()->SetVisible(!inPixels);
    VertCellsEdit->GetEditor()->SetVisible(!inPixels);
}

void TEditorGridComponent::LoadControls()
{
    // While this is set HandleEvent ignores changes. Otherwise a change raised by the first
    // SetText would run Apply, which would read rows not filled yet and overwrite the rest of Grid
    // with their placeholders.
    Loading = true;
    ColorEdit->SetText(ColorRowText(Grid.Color));
    Color2Edit->SetText(ColorRowText(Grid.Color2));
    InPixelsCheck->SetText(Grid.SizeInPixels ? u"1" : u"0");
    ShowSizeEdits(Grid.SizeInPixels);
    // The finite test comes first because clamp passes NaN through, and the clamp keeps lround's
    // result within int32_t. A cell of 12.6 is shown as 13, 0.2 as 1 and NaN as 100.
    const float cell = std::isfinite(Grid.Cell) ? std::clamp(Grid.Cell, 1.0f, 1.0e6f) : 100.0f;
    CellEdit->SetText(IntToStr(int32_t(std::lround(cell))));
    HorCellsEdit->SetText(IntToStr(Grid.HorCellNumber));
    VertCellsEdit->SetText(IntToStr(Grid.VertCellNumber));
    MagnetismCheck->SetText(Grid.Magnetism ? u"1" : u"0");
    // Same guard as for the cell: infinity or NaN shows 0, and -250 shows -100.
    auto offset = [](float v) {
        return IntToStr(std::isfinite(v) ? int32_t(std::lround(std::clamp(v, -100.0f, 100.0f)))
                                         : 0);
    };
    OffsetXEdit->SetText(offset(Grid.OffsetX));
    OffsetYEdit->SetText(offset(Grid.OffsetY));
    Loading = false;
}

void TEditorGridComponent::Apply()
{
    ++Applied;
    // The present colour is the default, so text that is no colour leaves the RGB part as it was.
    Grid.Color = ColorRowValue(ColorEdit, Grid.Color);
    Grid.Color2 = ColorRowValue(Color2Edit, Grid.Color2);
    Grid.SizeInPixels = InPixelsCheck->GetText() == u"1";
    Grid.Magnetism = MagnetismCheck->GetText() == u"1";
    // The braces fill TGridDialogTexts by position, so this order must follow its field order.
    ApplyGridDialogTexts(Grid, {TypedText(CellEdit), TypedText(HorCellsEdit),
                                TypedText(VertCellsEdit), TypedText(OffsetXEdit),
                                TypedText(OffsetYEdit)});
    if (View)
        View->SetGrid(Grid, true);
    if (OnChange)
        OnChange(Grid);
}

void TEditorGridComponent::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameDialogForm::HandleEvent(sender, code, param);
    // InPixelsCheck is null until InitControls has made the rows, so events arriving earlier stop
    // here after the base class has seen them.
    if (Loading || !InPixelsCheck)
        return;
    if (code == fcChange) {
        // Only the pixel check box changes which size edits show. Hidden edits are still read by
        // Apply, so their values survive switching back and forth.
        if (sender == InPixelsCheck->GetEditor())
            ShowSizeEdits(InPixelsCheck->GetText() == u"1");
        Apply();
        return;
    }
    if (code == fcBubbleKey && param) {
        auto* key = static_cast<TKeyboardData*>(param);
        if (key->Kind == kdKeyDown && key->Key == vkEscape && !key->Handled) {
            // The row editors and the dialog itself both report fcBubbleKey here, so one key press
            // can arrive more than once; marking it handled keeps a later arrival from closing the
            // form again.
            key->Handled = true;
            if (TFormServices* services = FormServicesOf(this))
                services->Close(false);
        }
    }
}

bool ShowEditorGridDialog(TFormServices* owner, TSlideView3D* view, int32_t x, int32_t y)
{
    TFormServices* services = CreateFormServices(3, false);
    // Frees the form services on every way out, after the return value has been computed; the
    // dialog is not freed separately.
    struct TFreeGridServices {
        TFormServices* S;
        ~TFreeGridServices() { Free(S); }
    } guard{services};
    services->IsMainForm = false;
    auto* dialog = CreateDialogForm<TEditorGridComponent>(services->RootControl);
    services->SetCaption(GridText(u"Button_GridCaption"));
    dialog->View = view;
    // Grid is copied before LoadControls reads it. Without a view the dialog shows the defaults of
    // TEditorGridSettings, and Apply then reports through OnChange alone.
    if (view)
        dialog->Grid = view->Grid;
    dialog->LoadControls();
    // The first size gives the list a width to lay out in; Realign then returns the content height
    // used for the final size. At scale 1, a content height of 100 gives 425 x 165, where 15 and
    // 10 repeat the list's top and bottom margins.
    dialog->SetClientSize(dialog->ScaleX(400), dialog->ScaleY(30));
    const int32_t content = dialog->OptionsList->Realign(0);
    dialog->SetClientSize(dialog->ScaleX(310 + 90 + 25), content + dialog->ScaleY(15 + 10 + 40));
    services->SetClientSize(dialog->Width(), dialog->Height());
    if (owner && owner->IsVisible()) {
        const TRect r = TFormServices::GetBoundsRect(owner);
        services->SetPosition(r.Left + x, r.Top + y);
        services->FitToMonitor(false);
    } else {
        services->CenterOnScreen();
    }
    // A function set in the back end replaces the modal loop and receives the finished, positioned
    // dialog; with none set, ShowModal runs.
    const auto& run = ObjectEditorBackEnd().EditorGridDialog;
    return run ? run(dialog) : services->ShowModal(owner);
}

}  // namespace kov
