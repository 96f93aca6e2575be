// UnitNewProject2 - the new-project dialog.
#include "UnitNewProject2.h"
#include "KovLangTexts.h"
#include "qxControlsCommon.h"
#include "qxFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameComboBox.h"
#include "qxFrameEdit.h"
#include "qxFrameOptionsList.h"
#include "qxFrameSpinEditHelper.h"
#include "qxStdFrameControls.h"
#include "qxStdFrameEdit.h"
#include "qxUTF8.h"
#include <string>

namespace kov {

// Asks for a project name and a frame size. Setup builds the rows, SetAspect writes a preset's
// size into the two fields, and a size typed by hand comes back through HandleEvent and turns the
// aspect to Custom. FWritingSize tells these two directions apart. CreateNewProjectFrame must call
// Setup first and FitToContent after the first values, since from then on aspect changes resize
// the form. The order of this table is shared with AspectText and the combo's items; width 0 marks
// the entry that leaves the size alone.
const TProjectAspectPreset kAspectPresets[8] = {
    {u"5-4", 1920, 1536},   {u"4-3", 1024, 768},   {u"3-2", 1920, 1280}, {u"16-10", 1920, 1200},
    {u"16-9", 1920, 1080},  {u"9-16", 1080, 1920}, {u"1-1", 1080, 1080}, {u"Custom", 0, 0}};

namespace {

// The limits are applied twice: to the spin helpers in Setup and again in SizeValue when the text
// is read.
constexpr int32_t kMinSize = 1, kMaxSize = 30000;

// The index is a position in kAspectPresets, and whatever is not listed reads as Custom. The texts
// must differ from one another, because the combo's OnSelect finds the entry by its text.
UnicodeString AspectText(int32_t i)
{
    switch (i) {
    case 0: return u"5:4";
    case 1: return u"4:3";
    case 2: return u"3:2";
    case 3: return u"16:10";
    case 4:
        return u"16:9 - " +
               GetLangText(u"ProjectOptions", u"Screen_AspectRatio_16-9", u"Wide screen");
    case 5:
        return u"9:16 - " + GetLangText(u"ProjectOptions", u"Screen_AspectRatio_9-16", u"Portrait");
    case 6: return u"1:1 - " + GetLangText(u"ProjectOptions", u"Screen_AspectRatio_1-1", u"Square");
    default: return GetLangText(u"Common", u"Custom", u"Custom");
    }
}

TOptionsProp* NewEditProp(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    TFrameEdit* e = CreateFrameEdit(p->CreateChildFrame());
    p->SetEditor(e, nullptr);
    return p;
}

// The combo is a plain button here; AttachButtonCombo adds the list to it in Setup.
TOptionsProp* NewComboProp(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    TFrameButton* b = FrameButtonFactory(p->CreateChildFrame(), u"AspectCombo");
    b->SetAutoWidth(0);
    p->SetEditor(b, nullptr);
    return p;
}

}  // namespace

void TKovNewProjectFrame::Setup(bool nameOnly)
{
    TFramePanel* client = GetClientPanel();
    OptionsList = new TFrameOptionsList(client, false);
    Free(OptionsList);  // the client panel holds it
    OptionsList->Start(true, false);
    auto* component = static_cast<TFormComponent*>(OptionsList);
    component->MarginLeft = component->MarginRight = ScaleX(15);
    component->MarginTop = component->MarginBottom = ScaleY(15);
    OptionsList->SetFillOwner(true);
    OptionsList->GetFormat(0)->Clear();
    OptionsList->GetFormat(0)->AddColumn(0);
    OptionsList->GetFormat(0)->AddColumn(ScaleX(113));
    // The size row starts at 113, under the second column of format 0: width at 113, the x at 200
    // and height at 220, before scaling.
    const int32_t sizeColumns[] = {113, 200, 220, 285};
    TOptionsLineFormat* f1 = OptionsList->GetFormat(1);
    f1->Clear();
    for (int32_t x : sizeColumns)
        f1->AddColumn(ScaleX(x));
    TOptionsLineFormat* f2 = OptionsList->GetFormat(2);  // defined, unused
    f2->Clear();
    for (int32_t x : {0, 113, 200, 220, 285, 300, 365})
        f2->AddColumn(ScaleX(x));

    TOptionsLine* nameLine = OptionsList->AddLine(0);
    nameLine->AddProp(&CreateCaptionProp,
                      GetLangText(u"ProjectName", u"LabelProjectName", u"Project name:"));
    NameEdit = static_cast<TFrameEdit*>(nameLine->AddProp(&NewEditProp)->GetEditor());

    ScreenLine = OptionsList->AddLine(0);
    ScreenLine->AddProp(&CreateCaptionProp,
                        GetLangText(u"ProjectOptions", u"Screen_Label12", u"Aspect ratio:"));
    AspectCombo = static_cast<TFrameButton*>(ScreenLine->AddProp(&NewComboProp)->GetEditor());
    AspectHelper = AttachButtonCombo(nullptr, AspectCombo, true);
    for (int32_t i = 0; i < 8; ++i)
        AspectHelper->Items.push_back(AspectText(i));
    AspectHelper->OnSelect = [this](TComboHelper* helper, TFrameControl*, const UnicodeString& text,
                                    bool final) {
        // Choices that are not final yet are passed over, so browsing the list does not overwrite
        // the size fields.
        if (!final)
            return;
        for (int32_t i = 0; i < 8; ++i)
            if (helper->Items[size_t(i)] == text)
                SetAspect(kAspectPresets[i].Value);
    };

    SizeLine = OptionsList->AddLine(1);
    WidthEdit = static_cast<TFrameEdit*>(SizeLine->AddProp(&NewEditProp)->GetEditor());
    WidthEdit->SetName(u"spin_aspect_width");
    SizeLine->AddProp(&CreateCaptionProp, u"x");
    HeightEdit = static_cast<TFrameEdit*>(SizeLine->AddProp(&NewEditProp)->GetEditor());
    HeightEdit->SetName(u"spin_aspect_height");
    for (TFrameEdit* e : {WidthEdit, HeightEdit}) {
        TSpinEditHelper* spin = SpinEditHelperOf(e);
        spin->SetNumberKind(0);
        spin->SetRange(kMinSize, kMaxSize);
        // Sends typed sizes to HandleEvent, which switches the aspect to Custom.
        e->GetEvents()->Add(fcChange, this);
    }
    OkButton = AddOkButton();
    CancelButton = AddCancelButton();
    FNameOnly = nameOnly;
    // The rows are hidden, not left out, so SetAspect and SetSize find their controls in the
    // name-only variant too. The range works because the two lines are added one after the other.
    if (nameOnly)
        OptionsList->SetLinesVisible(ScreenLine->Index, SizeLine->Index, false);
}

void TKovNewProjectFrame::SetSize(int32_t width, int32_t height)
{
    // Without the flag a preset could undo itself: going from 16-9 to 4-3, the width becomes 1024
    // while the height still reads 1080, and HandleEvent would take that for a typed size and
    // choose Custom.
    FWritingSize = true;
    WidthEdit->SetText(UTF8ToUnicode(std::to_string(width)));
    HeightEdit->SetText(UTF8ToUnicode(std::to_string(height)));
    FWritingSize = false;
}

// Text that does not parse falls back on the helper's Value. The result is limited before the
// conversion: "40000" gives 30000 and "0" gives 1. The negated test also catches a value that is
// not a number.
int32_t TKovNewProjectFrame::SizeValue(bool height)
{
    TSpinEditHelper* spin = SpinEditHelperOf(height ? HeightEdit : WidthEdit);
    const UnicodeString text = (height ? HeightEdit : WidthEdit)->GetText();
    double v = spin->TryParse(text) ? spin->GetValue() : spin->Value;
    if (!(v >= kMinSize))
        v = kMinSize;
    if (v > kMaxSize)
        v = kMaxSize;
    return int32_t(v);
}

// The size shows beside every aspect, so a preset's pixels are seen before they are chosen.
bool TKovNewProjectFrame::SizeFieldsVisible() const { return !FNameOnly; }

// A value that is not in the table changes nothing. FAspect is set before the size is written, so
// it already names the new preset when the fields change.
void TKovNewProjectFrame::SetAspect(const UnicodeString& value)
{
    int32_t index = -1;
    for (int32_t i = 0; i < 8; ++i)
        if (value == kAspectPresets[i].Value)
            index = i;
    if (index < 0)
        return;
    FAspect = value;
    AspectCombo->GetCaption()->SetText(AspectText(index));
    if (kAspectPresets[index].Width > 0)
        SetSize(kAspectPresets[index].Width, kAspectPresets[index].Height);
    OptionsList->SetLinesVisible(SizeLine->Index, SizeLine->Index, SizeFieldsVisible());
    OptionsList->Realign(0);
    // The size row shown or hidden: the form follows, so no field hides behind a scroll bar.
    if (FFitted)
        FitToContent();
}

// The width is set first, so the rows are measured at their final width. Without form services the
// frame alone is sized.
void TKovNewProjectFrame::FitToContent()
{
    FFitted = true;
    const int32_t width = ScaleX(396);
    SetClientSize(width, ScaleY(30));
    SetClientSize(width, ContentHeight());
    AlignPanels();
    if (TFormServices* services = FormServicesOf(this))
        services->SetClientSize(Width(), Height());
}

// Not a plain getter: Realign lays the rows out and returns their height, to which the two margins
// are added.
int32_t TKovNewProjectFrame::ContentHeight()
{
    auto* component = static_cast<TFormComponent*>(OptionsList);
    return OptionsList->Realign(0) + component->MarginTop + component->MarginBottom;
}

void TKovNewProjectFrame::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcChange && (sender == WidthEdit || sender == HeightEdit)) {
        // A size typed over a preset's makes the choice Custom; the typed numbers stay.
        if (FWritingSize || FAspect == u"Custom")
            return;
        // Compares the fields with the current preset: 1921 typed under 16-9 makes the choice
        // Custom, while typing 1920 again changes nothing.
        for (const TProjectAspectPreset& p : kAspectPresets)
            if (FAspect == p.Value &&
                (SizeValue(false) != p.Width || SizeValue(true) != p.Height))
                SetAspect(u"Custom");
        return;
    }
    // The button is recorded before the base class handles the click.
    if (code == fcClick && sender == OkButton)
        Confirmed = true;
    else if (code == fcClick && sender == CancelButton)
        Confirmed = false;
    TFrameDialogForm::HandleEvent(sender, code, param);
}

TKovNewProjectFrame* CreateNewProjectFrame(TFormServices* services, bool nameOnly,
                                           const UnicodeString& name)
{
    auto* dlg = CreateDialogForm<TKovNewProjectFrame>(services->RootControl);
    services->SetCaption(GetLangText(u"ProjectName", u"Caption2", u"New Project"));
    dlg->Setup(nameOnly);
    dlg->NameEdit->SetText(name);
    // Sets the starting values while FFitted is still false, so the form is fitted once, below,
    // and not at this call.
    dlg->SetAspect(u"16-9");
    dlg->SetSize(1920, 1080);
    dlg->FitToContent();
    dlg->NameEdit->SetFocus();
    // The whole name is selected, so typing replaces the suggested one.
    if (dlg->NameEdit->Editor)
        dlg->NameEdit->Editor->SelectAll();
    return dlg;
}

bool ShowNewProjectDialog(TFormServices* owner, bool nameOnly, int32_t& width, int32_t& height,
                          UnicodeString& name)
{
    TFormServices* s = CreateFormServices(4, false);
    bool result = false;
    try {
        TKovNewProjectFrame* dlg = CreateNewProjectFrame(s, nameOnly, name);
        if (owner)
            s->CenterInRect(TFormServices::GetBoundsRect(owner));
        else
            s->CenterOnScreen();
        result = s->ShowModal(owner) && dlg->Confirmed;
        // The caller's variables are written after a confirmed run alone, and the size stays
        // untouched when just the name was asked for. The fields are read before Free releases the
        // form.
        if (result) {
            name = dlg->NameEdit->GetText();
            if (!nameOnly) {
                width = dlg->SizeValue(false);
                height = dlg->SizeValue(true);
            }
        }
    } catch (...) {
        Free(s);
        throw;
    }
    Free(s);
    return result;
}

bool ShowNameDialog(TFormServices* owner, const UnicodeString& caption,
                    const UnicodeString& prompt, UnicodeString& text)
{
    TFormServices* s = CreateFormServices(4, false);
    bool result = false;
    try {
        TKovNewProjectFrame* dlg = CreateNewProjectFrame(s, true, text);
        // Comes after the creation, which sets the new-project caption itself.
        s->SetCaption(caption);
        // The label is the first prop of the first line, as Setup adds it. A line put in front of
        // the name row would send the prompt to the wrong control.
        if (auto* label = dynamic_cast<TFrameCaption*>(
                dlg->OptionsList->GetLine(0)->GetProp(0)->CaptionControl))
            label->SetText(prompt);
        if (owner)
            s->CenterInRect(TFormServices::GetBoundsRect(owner));
        else
            s->CenterOnScreen();
        result = s->ShowModal(owner) && dlg->Confirmed;
        if (result)
            text = dlg->NameEdit->GetText();
    } catch (...) {
        Free(s);
        throw;
    }
    Free(s);
    return result;
}

}  // namespace kov
