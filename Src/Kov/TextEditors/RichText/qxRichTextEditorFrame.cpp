/*
 * Builds the rich text dialog (tool row, scrolled page with a width grip, status and button row)
 * and keeps its tools and the editing engine in step. Changes in the tools arrive in HandleEvent
 * and go to the engine or to the style used for typing. The engine reports back through
 * EditorChanged, which shows the style at the caret in the tools, with FUpdatingTools set so that
 * showing a style is not taken for an edit. InitControls must have run before anything loads,
 * sizes or saves text, since it makes the view and the engine. OpenRichTextEditor wraps a whole
 * session: load from the first object, run, and write text and size back to the objects when
 * confirmed.
 */
#include "qxRichTextEditorFrame.h"
#include "KovDocGeometryKeys.h"
#include "KovDocTextObjectKeys.h"
#include "KovLangTexts.h"
#include "RichTextStore.h"
#include "qxComboFontHelper.h"
#include "qxControlsCommon.h"
#include "qxDrawFrameUtils.h"
#include "qxFormServices.h"
#include "qxFrameContainers.h"
#include "qxFrameColorHelper.h"
#include "qxFrameControlStyles.h"
#include "qxFrameEdit.h"
#include "qxFrameMenuHelpers.h"
#include "qxFrameMessageBox.h"
#include "qxFrameRichText.h"
#include "qxFrameRichTextEditor.h"
#include "qxFrameScrollBox.h"
#include "qxIni.h"
#include "qxJSON.h"
#include "qxLocal.h"
#include "qxStdFrameControls.h"
#include "qxStdFrameEdit.h"
#include "qxUTF8.h"
#include <algorithm>
#include <cmath>

namespace kov {

using RichTextStore::TTextPosition;

namespace {

// In document units, before zoom. OpenRichTextEditor uses the same floor for the height.
constexpr int32_t kMinTextWidth = 64;
// Smaller sizes that are typed are raised to this; StepFontSize stops before going under it.
constexpr float kMinFontSize = 4;

const char16_t kLoremIpsum[] =
    u"Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt "
    u"ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation "
    u"ullamco laboris nisi ut aliquip ex ea commodo consequat. Duis aute irure dolor in "
    u"reprehenderit in voluptate velit esse cillum dolore eu fugiat nulla pariatur. Excepteur "
    u"sint occaecat cupidatat non proident, sunt in culpa qui officia deserunt mollit anim id "
    u"est laborum.\r";

// Sizes are kept to one decimal so that box, engine and typed text agree: 10.25 gives 102.5,
// rounds to 102 and becomes 10.2.
float RoundTenth(double v)
{
    return float(std::nearbyint(v * 10) / 10);  // halves to even
}

UnicodeString PlainNumber(float v)
{
    UnicodeString s = FloatToLocalStr(RoundTenth(v), 1, u'.');
    // Zeros are cut only behind a point; without this test 20 would shrink to 2.
    if (const size_t dot = s.find(u'.'); dot != UnicodeString::npos) {
        while (!s.empty() && s.back() == u'0')
            s.pop_back();
        if (!s.empty() && s.back() == u'.')
            s.pop_back();
    }
    return s;
}

}  // namespace

// The local separator goes in after trimming. ParseFontSizeText reads the result back, since it
// takes comma and point alike and stops at the p of the unit.
UnicodeString FormatFontSize(float size)
{
    UnicodeString s = PlainNumber(size);
    for (char16_t& c : s)
        if (c == u'.')
            c = DecimalSeparator;
    return s + u" pt";
}

// Spaces are skipped and the first other character that is no digit or separator ends the number,
// so "10,5 pt" gives 10.5. A leading minus leaves nothing to parse. On false, size is untouched.
bool ParseFontSizeText(const UnicodeString& text, float& size)
{
    std::string kept;
    for (char16_t c : text) {
        if (c == u' ')
            continue;
        if (c == u',' || c == u'.')
            kept += '.';
        else if (c >= u'0' && c <= u'9')
            kept += char(c);
        else
            break;
    }
    if (kept.empty())
        return false;
    // The whole kept text must be used up: for "1.2.3" the conversion stops at the second point,
    // and for a lone "." it never starts, so both are refused. A digit string too long for a
    // double becomes infinite and is refused too.
    char* end = nullptr;
    const double v = std::strtod(kept.c_str(), &end);
    if (end != kept.c_str() + kept.size() || !std::isfinite(v))
        return false;
    size = RoundTenth(v);
    return true;
}

// ---- grip

namespace qxRichTextEditorFrame {

TResizePanel::TResizePanel(TDrawFrame* frame) : TFramePanel(frame)
{
    SetColor(RGBAToColor32(127, 127, 255, 128));
}

// The grip is laid out one pixel wide, so three pixels on each side are added to make it easy to
// catch: x from -3 to 4 counts as a hit.
int32_t TResizePanel::HitTest(int32_t x, int32_t y)
{
    return y >= 0 && y <= Height() && x >= -3 && x <= Width() + 3 ? 1 : 0;
}

void TResizePanel::MouseEvent(TMouseEx& mouse)
{
    const TPoint at = GetPosition();
    // The pointer in the parent's coordinates.
    const TPoint p{mouse.Pos.X + at.X, mouse.Pos.Y + at.Y};
    if (mouse.Kind == fkDown && mouse.Button == fbLeft &&
        (mouse.Shift & (ssRight | ssMiddle)) == 0) {
        // The offset from pointer to grip origin, kept for the whole drag so the grip does not
        // jump to the pointer. Grip at 500, pressed at its x of 2: the offset is -2, and a pointer
        // moved to 540 reports 538.
        DragX = at.X - p.X;
        DragY = at.Y - p.Y;
    } else if (mouse.Kind == fkMove && (mouse.Shift & ssLeft)) {
        // Set on the first move, not on the press, so a plain click on the grip reports nothing.
        Dragging = true;
        if (OnMove)
            OnMove({p.X + DragX, p.Y + DragY});
    } else if (mouse.Kind == fkUp && mouse.Button == fbLeft && Dragging) {
        // Cleared before the last report: Relayout does nothing while Dragging is set, so it is
        // this final call that lets the content and the grip take their new places.
        Dragging = false;
        if (OnMove)
            OnMove({p.X + DragX, p.Y + DragY});
    }
    TFramePanel::MouseEvent(mouse);
}

}  // namespace qxRichTextEditorFrame

// ---- dialog

TRichTextEditorFrame::TRichTextEditorFrame(TFrameControl* owner, bool fillOwner)
    : TFormComponent(owner, fillOwner)
{
    RefusedKeyNotice = std::make_unique<TRefusedKeyNotice>([this] {
        SetStatus(GetLangText(u"Messages", u"LetterNotTyped",
                              u"Letter not typed: its key could not be read"));
    });
}

void TRichTextEditorFrame::Dispose()
{
    // The engine only borrows the view and the store, so it lets go of both before the base class
    // disposes of the dialog. OnChange holds this dialog's pointer and must not outlive it.
    if (Editor) {
        Editor->AttachView(nullptr, 1, 1);
        Editor->AttachStore(nullptr);
        Editor->OnChange = nullptr;
    }
    // From here on HandleEvent passes events to the base class only, so late ones from controls
    // being taken down do not reach the engine.
    Editor.Reset();
    TFormComponent::Dispose();
}

// The engine is made near the end on purpose: HandleEvent ignores the controls while Editor is
// null, so the texts and colours set during building count as no edits.
void TRichTextEditorFrame::InitControls()
{
    RootPanel = HandToParent(new TFrameContentPanel(CreateChildFrame(), this, true), u"");
    RootPanel->SetFillParent(true);
    RootPanel->BeginUpdate();
    if (const TControlStyles* s = GetStyles(); s && s->Store)
        RootPanel->SetColor(s->Store->RampColor(-0.2));

    ToolRow = RootPanel->AddRow(ScaleY(42));
    SampleButton = ToolRow->AddSpeedButton(u"Lorem ipsum", false);
    FontNameEdit = ToolRow->AddEdit(180);
    FontNameEdit->SetText(u"Arial");
    FontSizeEdit = ToolRow->AddEdit(80);
    // The size list: picking an item writes its text into the box, whose change applies it.
    TMenuHelper::AddItems(EditMenuHelperOf(FontSizeEdit),
                          u"8|9|10|11|12|14|16|18|20|22|24|26|28|36|48|72", u'|');
    // Losing the focus puts the box's text back into its standard form. The focus may be on the
    // box or on its inner edit, so both are listened to.
    FontSizeEdit->GetEvents()->Add(fcFocusChanged, this);
    if (FontSizeEdit->Editor)
        FontSizeEdit->Editor->GetEvents()->Add(fcFocusChanged, this);
    // Return in either box gives the focus back to the text.
    FontNameEdit->GetEvents()->Add(fcBubbleKey, this);
    FontSizeEdit->GetEvents()->Add(fcBubbleKey, this);
    BoldButton = ToolRow->AddSpeedButton(u"B", true);
    ItalicButton = ToolRow->AddSpeedButton(u"I", true);
    UnderlineButton = ToolRow->AddSpeedButton(u"U", true);
    TextColorButton = ToolRow->AddSpeedButton(u"", false);
    TextColorButton->SetName(u"F");
    TextColorButton->SetSize(ScaleX(42), TextColorButton->Height());
    BackColorCheck =
        ToolRow->AddCheckBox(GetTranslation(LangSection, u"BackColor", u"Back Color"));
    BackColorCheck->GetEvents()->Add(fcClick, this);
    BackColorButton = ToolRow->AddSpeedButton(u"", false);
    BackColorButton->SetName(u"B");
    BackColorButton->SetSize(ScaleX(42), BackColorButton->Height());
    BackColorButton->SetEnabled(false);
    // Without a background the swatch shows the tool row's own colour, the same rule as in
    // BackColorChanged.
    BackColor = ToolRow->GetColor();
    TextSwatch = ColorDlgHelperOf(TextColorButton);
    TextSwatch->GetEvents()->Add(fcChange, this);
    BackSwatch = ColorDlgHelperOf(BackColorButton);
    BackSwatch->GetEvents()->Add(fcChange, this);
    ShowSwatches();
    if (TFontComboHelper* fonts = AttachFontComboToEdit(FontNameEdit)) {
        // The edit's change applied the face; typing goes on in the text.
        fonts->OnClosed = [this](TComboHelper*, bool cancelled, const UnicodeString&) {
            if (!cancelled && View)
                View->SetFocus();
        };
    }

    MiddlePanel = RootPanel->AddPanel(true, 1.0f);
    MiddlePanel->GetEvents()->Add(fcMouseEvent, this);
    --GWheelEnabled;  // the wheel goes past these to the middle panel
    ScrollBox = HandToParent(new TFrameScrollBox(MiddlePanel->CreateChildFrame()), u"");
    MiddlePanel->AddItem(ScrollBox, 1.0f, ciStretchAcross);
    ScrollBox->SetScrollSteps(ScaleY(40), ScaleY(500));
    ScrollBox->SetHorzScrollSteps(ScaleX(40), ScaleX(500));
    View = HandToParent(new TFrameRichText(ScrollBox->CreateChildFrame(), true), u"View");
    View->SetPageColor(RGBAToColor32(64, 64, 64, 128));
    View->AutoHeight = true;
    View->SetSize(1024, 768);
    View->GetEvents()->Add(fcResize, this);
    View->GetEvents()->Add(fcKeyEvent, this);
    WidthGrip = HandToParent(
        new qxRichTextEditorFrame::TResizePanel(ScrollBox->CreateChildFrame()), u"Grip");
    WidthGrip->OnMove = [this](TPoint p) { GripMoved(p); };
    // Must match the decrement above, or the wheel would stay off for whatever consults the
    // counter later.
    ++GWheelEnabled;

    BottomRow = RootPanel->AddRow(ScaleY(54));
    StatusPanel = HandToParent(new TFramePanel(BottomRow->CreateChildFrame()), u"Status");
    StatusPanel->SetCaptionAlignment(1);
    BottomRow->AddItem(StatusPanel, 1.0f, ciStretchAcross);
    OkButton = BottomRow->AddButton(GetTranslation(u"Common", u"BtnOk", u"Ok"));
    OkButton->SetName(u"BtnOk");
    CancelButton = BottomRow->AddButton(GetTranslation(u"Common", u"BtnCancel", u"Cancel"));
    CancelButton->SetName(u"BtnCancel");
    RootPanel->EndUpdate();

    FontSize = 24;
    FontSizeEdit->SetText(FormatFontSize(FontSize));
    // Given to the store's style factory directly, as there is no engine yet to pass it on.
    View->Store->StyleFactory->SetFontSize(FontSize);
    Editor = New<TFrameRichTextEditor>();
    Editor->OnChange = [this](TFrameRichTextEditor*, bool changed) { EditorChanged(changed); };
    Editor->AttachStore(View->Store.Get());
    View->SetFocus();
    Editor->AttachView(View, View->FontScale, View->Zoom);
    // Looked for only after AttachView, since the caret is owned through the view's parent. Its
    // moves are what make the page scroll along while typing.
    if (Editor->Caret)
        Editor->Caret->GetEvents()->Add(fcMoved, this);
    Relayout();
}

void TRichTextEditorFrame::Resize()
{
    TFormComponent::Resize();
    Relayout();
}

void TRichTextEditorFrame::SetStatus(const UnicodeString& text)
{
    if (StatusPanel)
        StatusPanel->SetCaption(text);
    // Kept apart from the panel, so Status answers even when there is no panel.
    FStatus = text;
}

UnicodeString TRichTextEditorFrame::Status() const
{
    return FStatus;
}

// Places the content and the grip around the view's present size. It waits while the grip is
// dragged; the release calls it again through GripMoved.
void TRichTextEditorFrame::Relayout()
{
    if (!View || !ScrollBox || !WidthGrip || WidthGrip->Dragging)
        return;
    // The extra 20 units leave room at the right, so the grip on the view's edge can be reached.
    if (ScrollBox->Content)
        ScrollBox->Content->SetSize(View->Width() + ScaleX(20), View->Height());
    // The grip runs down the whole window even beside a short text: content 300 high in a panel of
    // 600 gives 600.
    const int32_t h = std::max(ScrollBox->Content ? ScrollBox->Content->Height() : 0,
                               MiddlePanel ? MiddlePanel->Height() : 0);
    WidthGrip->SetBoundsRect({View->Width(), 0, View->Width() + 1, h});
}

// The width is in document units and the height in the view's own: at zoom 2 a width of 300 makes
// the view 600 wide while the text still wraps at 300. A zoom that is not positive counts as 1.
void TRichTextEditorFrame::SetTextWidth(int32_t width, int32_t height)
{
    width = std::max(width, kMinTextWidth);
    const double z = View->Zoom > 0 ? View->Zoom : 1;
    View->SetSize(int32_t(std::lround(width * z)), height);
    View->SetDocWidth(width);
    Relayout();
}

void TRichTextEditorFrame::GripMoved(TPoint p)
{
    // The reverse of SetTextWidth: the grip stands at the view's right edge, so 600 at zoom 2 is a
    // text width of 300. The vertical movement is ignored.
    const int32_t w = View->Zoom > 0 ? int32_t(std::lround(p.X / View->Zoom)) : p.X;
    SetTextWidth(w, View->Height());
}

namespace {

// The widths and line heights a text carries are those of the fonts of whoever saved it (another
// machine, another font, a hand-made file): the editor measures with the fonts it draws with,
// or what is typed after a run lands on its ink and the saved widths stay wrong.
void ForgetStoredMeasures(RichTextStore::TTextStore& store)
{
    // Style and font may both be absent. A style shared by several runs is simply cleared more
    // than once.
    auto forget = [](TTextStyle* style) {
        if (style && style->Font)
            style->Font->Metrics = TTextFontMetrics{};
    };
    for (RichTextStore::TTextBlock* block : store.BlocksList) {
        forget(block->BlockStyle.Get());
        for (RichTextStore::TTextRun* run : block->RunList) {
            run->Width = -1;
            forget(run->Style.Get());
        }
        block->Touch();
    }
}

}  // namespace

// With useStoredWidth the text keeps the width it was saved with; without it the text is laid out
// again in the width the store had before loading. False means a failed load, with the reason in
// the status line.
bool TRichTextEditorFrame::LoadJSON(const TJSONItem* tree, bool useStoredWidth)
{
    if (!tree) {
        SetStatus(u" JSON load Fail");
        return false;
    }
    // Read before loading, which may replace it with the stored width. If it is not positive, the
    // loaded width stands.
    const int32_t before = View->Store->LayoutWidth;
    if (!View->Store->LoadFromJSON(tree, true)) {
        SetStatus(u" JSON Parse Error");
        return false;
    }
    // Must come before the layout below, so that it measures with the fonts of this machine.
    ForgetStoredMeasures(*View->Store);
    if (useStoredWidth)
        View->DocWidth = View->Store->LayoutWidth;
    else if (before > 0)
        View->Store->Layout(before);
    if (View->Store->LayoutWidth > 0)
        View->SetDocWidth(View->Store->LayoutWidth);
    View->FormatText(true);
    Relayout();
    // The store was filled behind the engine's back, so its idea of selection and caret has to be
    // renewed.
    Editor->SyncSelection();
    return true;
}

TRef<TJSONObject> TRichTextEditorFrame::GetJSON()
{
    return View->Store->SaveToJSON(true);
}

// The form's placement, a bar and ApplyMode; without a form and with nothing remembered this is
// "|-1". SetPlacement reads it back.
UnicodeString TRichTextEditorFrame::GetPlacement()
{
    UnicodeString s = FormServices ? SaveFormPlacement(FormServices, TRect{}) : UnicodeString();
    return s + u"|" + UTF8ToUnicode(std::to_string(ApplyMode));
}

void TRichTextEditorFrame::SetPlacement(const UnicodeString& text)
{
    const size_t bar = text.find(u'|');
    if (FormServices) {
        const TRect area = TFormServices::GetBoundsRect(FormServices);
        RestoreFormPlacement(FormServices, text.substr(0, bar), TRect{},
                             area.Width() * 4 / 5, area.Height() * 4 / 5);
    }
    // The remembered answer travels with the placement; anything else means ask.
    ApplyMode = -1;
    if (bar != UnicodeString::npos) {
        const std::string field = UnicodeToUTF8(text.substr(bar + 1));
        // Only these four texts are let through, so stoi cannot throw on a damaged setting;
        // anything else leaves ApplyMode at -1.
        if (field == "-1" || field == "0" || field == "1" || field == "2")
            ApplyMode = std::stoi(field);
    }
}

// Runs on each change of the box, so half-typed numbers are applied as well: the 1 of 12 gives the
// minimum of 4 for a moment. Text that does not parse leaves the size alone.
void TRichTextEditorFrame::ApplyFontSizeText()
{
    float size = 0;
    if (ParseFontSizeText(FontSizeEdit->GetText(), size)) {
        FontSize = std::max(size, kMinFontSize);
        Editor->SetFontSize(FontSize);
    }
    // The text is tidied only when the focus is elsewhere, or typing would be overwritten under
    // the user's hands.
    if (!FontSizeEdit->Focused() && !(FontSizeEdit->Editor && FontSizeEdit->Editor->Focused())) {
        const UnicodeString shown = FormatFontSize(FontSize);
        // Writing the box can lead back here through its change event; the texts then match and it
        // ends.
        if (FontSizeEdit->GetText() != shown)
            FontSizeEdit->SetText(shown);
    }
}

// Steps are 1 for small sizes and 2 for larger ones. The limits differ by direction so that steps
// undo each other across the border: 11 to 12 to 14 going up, and 14 to 12 to 11 going down.
void TRichTextEditorFrame::StepFontSize(bool grow)
{
    float size = FontSize;
    if (grow) {
        size += FontSize >= 12 ? 2 : 1;
    } else {
        // A step down from less than 5 would pass the minimum of 4.
        if (FontSize < 5)
            return;
        size -= FontSize >= 14 ? 2 : 1;
    }
    // The new size takes the same way as a typed one, so the limits and rounding there apply here
    // too.
    FontSizeEdit->SetText(PlainNumber(size));
    ApplyFontSizeText();
}

void TRichTextEditorFrame::ShowSwatches()
{
    // The old value is put back instead of false, because UpdateToolControls calls this with the
    // flag already set and still needs it afterwards.
    const bool saved = FUpdatingTools;
    FUpdatingTools = true;  // what the swatches show is no edit
    if (TextSwatch && TextSwatch->GetColor() != TextColor)
        TextSwatch->SetColor(TextColor);
    // BackColor may come without full alpha; comparing and showing it as opaque keeps the swatch
    // from being set again for the same colour.
    if (BackSwatch && BackSwatch->GetColor() != (BackColor | 0xFF000000))
        BackSwatch->SetColor(BackColor | 0xFF000000);
    FUpdatingTools = saved;
}

void TRichTextEditorFrame::SetTextColorValue(TColor32 c)
{
    TextColor = c | 0xFF000000;
    ShowSwatches();
    if (!FUpdatingTools)
        Editor->SetTextColor(TextColor);
}

void TRichTextEditorFrame::BackColorChanged()
{
    const bool on = BackColorCheck->GetChecked();
    // An enabled button means a background was in use until now, so BackColor is a real choice and
    // worth keeping. When the box is being ticked the button is still disabled, and the tool row's
    // colour does not overwrite the remembered one.
    if (BackColorButton->IsEnabled())
        RememberedBack = BackColor;
    BackColorButton->SetEnabled(on);
    BackColor = on ? RememberedBack : ToolRow->GetColor();
    ShowSwatches();
    // Only what is typed next takes the background; the selection keeps its own.
    View->Store->StyleFactory->SetBackColor(
        on ? TextColorFromRGB(uint8_t(BackColor >> 16), uint8_t(BackColor >> 8), uint8_t(BackColor))
           : kNoTextColor);
}

void TRichTextEditorFrame::UpdateToolControls(const TTextStyle* style)
{
    const RichTextStore::TTextStore* store = View->Store.Get();
    // With no text there is no style to show, so the tools keep what was picked for the first
    // typing. One paragraph without runs counts as no text.
    if (!style || !style->Font || store->BlockCount() == 0 ||
        (store->BlockCount() == 1 && store->GetBlock(0)->RunCount() == 0))
        return;
    // Set after the early return, so that path cannot leave it on.
    FUpdatingTools = true;
    FontSize = style->Font->Params.Size;
    FontSizeEdit->SetText(FormatFontSize(FontSize));
    FontNameEdit->SetText(UTF8ToUnicode(style->Font->Params.Name));
    TextColor = TextColorToColor32(style->Color, 0xFFFFFFFF);
    // A negative BackColor means text without a background.
    const bool back = style->BackColor >= 0;
    // A change event from this is not held back by FUpdatingTools: it runs BackColorChanged, which
    // sets BackColor and the typing style. The style's own values are written further down and
    // must stay behind this line to win.
    if (BackColorCheck->GetChecked() != back)
        BackColorCheck->SetChecked(back);
    BackColorButton->SetEnabled(back);
    if (back)
        BackColor = TextColorToColor32(style->BackColor, 0xFF000000);
    // Bits 0, 1 and 2 are bold, italic and underline, the same numbers HandleEvent gives to
    // SetStyleBit.
    BoldButton->SetDown(style->Font->HasStyleBit(0));
    ItalicButton->SetDown(style->Font->HasStyleBit(1));
    UnderlineButton->SetDown(style->Font->HasStyleBit(2));
    ShowSwatches();
    // Typing continues in the style at the caret.
    TTextStyleFactory& f = *View->Store->StyleFactory;
    f.SetFontParams(style->Font->Params);
    f.SetColor(style->Color);
    f.SetBackColor(style->BackColor);
    FUpdatingTools = false;
}

// With textChanged false, as for a mere move of the caret, only the tools follow.
void TRichTextEditorFrame::EditorChanged(bool textChanged)
{
    // The engine laid out and repainted what the change touched.
    if (textChanged)
        View->FormatText(false);
    // A selection shows its own style, whichever way it was made: that of its last character.
    RichTextStore::TTextStore* store = View->Store.Get();
    UpdateToolControls(
        store->StyleAtPosition(store->HasSelection() ? store->SelectionEnd() : store->Caret));
}

// Returns 0 for yes, 1 for no and 2 for cancel. ApplyMode -1 asks plainly, 0 asks with the offer
// to remember, and 1 and 2 are a remembered yes and no, which are answered at once as 0 and 1.
int32_t TRichTextEditorFrame::AskApplyChanges()
{
    if (ApplyMode == 1 || ApplyMode == 2)
        return ApplyMode - 1;
    bool remember = false;
    int32_t answer = 2;
    // When set, OnAsk stands in for the message box; it is told whether remembering is on offer.
    if (OnAsk) {
        answer = OnAsk(ApplyMode == 0, remember);
    } else {
        const UnicodeString text =
            GetTranslation(LangSection, u"ApplyTextChanges", u"Apply Changes");
        const UnicodeString caption = GetTranslation(u"Messages", u"Caption_Confirm", u"Confirm");
        const std::vector<UnicodeString> buttons = {
            GetTranslation(u"CommonDialogs", u"Yes", u"Yes"),
            GetTranslation(u"CommonDialogs", u"No", u"No"),
            GetTranslation(u"CommonDialogs", u"Cancel", u"Cancel")};
        TIconRef icon;
        GetMessageIcon(icon, 3);
        if (ApplyMode == 0)
            answer = ShowMessageBoxEx(FormServices, text, caption,
                                      GetTranslation(u"CommonDialogs", u"DontShow",
                                                     u"Don't show this again"),
                                      buttons, remember, icon, 0, 2);
        else
            answer = ShowMessageBox(FormServices, text, caption, buttons, icon, 0, 2);
    }
    // Cancel is not remembered, or the dialog could no longer be closed by this route. A
    // remembered no, answer 1, is stored as 2.
    if (remember && (answer == 0 || answer == 1))
        ApplyMode = answer + 1;
    return answer;
}

void TRichTextEditorFrame::CloseWith(bool ok)
{
    // Lets the next CloseQuery pass without a question, since the decision has been made. It has
    // to be set before Close, which may ask during the call.
    CloseAllowed = true;
    if (FormServices)
        FormServices->Close(ok);
}

bool TRichTextEditorFrame::CloseQuery()
{
    if (CloseAllowed) {
        // Good for one close only; a later attempt asks again.
        CloseAllowed = false;
        return true;
    }
    const int32_t answer = AskApplyChanges();
    // Yes and no both close the form, but through CloseWith, which carries the result. The attempt
    // being asked about is therefore refused in every case, and cancel leaves the dialog open.
    if (answer == 0 || answer == 1)
        CloseWith(answer == 0);
    return false;
}

void TRichTextEditorFrame::InsertSampleText()
{
    View->Store->InsertText(kLoremIpsum);
    View->FormatText(true);
    // The sample goes straight into the store, past the engine, which has to catch up with the
    // moved caret.
    Editor->SyncSelection();
    Relayout();
}

void TRichTextEditorFrame::SaveDebugJSON()
{
    TRef<TJSONObject> tree = GetJSON();
    bool ok = false;
    // A failed save may show as false or as an exception; both end in the status line and leave
    // the dialog running.
    try {
        ok = SaveJSONToFile(u"json2.txt", tree.Get(), jwIndent | jwBareNames);
    } catch (const std::exception&) {
        ok = false;
    }
    SetStatus(ok ? u" JSON saved: json2.txt" : u" JSON save failed");
}

// The content's position is the negative of the scroll offset. The offset stays between 0 and what
// does not fit: content 1000 high in a port of 600 allows 400, so 100 more from 350 stops at 400.
// Content that fits does not scroll.
void TRichTextEditorFrame::ScrollBy(int32_t dx, int32_t dy)
{
    TFramePanel* content = ScrollBox ? ScrollBox->Content : nullptr;
    TFramePanel* port = ScrollBox ? ScrollBox->Viewport : nullptr;
    if (!content || !port)
        return;
    const TPoint pos = content->GetPosition();
    const int32_t rx = std::max(0, content->Width() - port->Width());
    const int32_t ry = std::max(0, content->Height() - port->Height());
    const int32_t x = std::clamp(-pos.X + dx, 0, rx), y = std::clamp(-pos.Y + dy, 0, ry);
    if (x != -pos.X || y != -pos.Y)
        content->SetPosition(-x, -y);
}

void TRichTextEditorFrame::ScrollCaretIntoView()
{
    TFramePanel* content = ScrollBox ? ScrollBox->Content : nullptr;
    TFramePanel* port = ScrollBox ? ScrollBox->Viewport : nullptr;
    if (!content || !port || !Editor || !Editor->Caret)
        return;
    // The caret's rectangle in the content's coordinates.
    const TRect r = Editor->Caret->GetBoundsRect();
    const TPoint pos = content->GetPosition();
    const int32_t left = -pos.X, top = -pos.Y;
    const int32_t w = port->Width(), h = port->Height();
    int32_t dx = 0, dy = 0;
    // Scrolls by the least that shows the caret. With a port 400 high scrolled to 100, a caret
    // from 520 to 540 gives 540 - 400 - 100 = 40, which puts its lower edge on the port's.
    if (r.Top < top)
        dy = std::max(r.Top, 0) - top;
    else if (r.Bottom > top + h)
        dy = std::max(r.Bottom - h, 0) - top;
    if (r.Left < left)
        dx = std::max(r.Left, 0) - left;
    else if (r.Right > left + w)
        dx = std::max(r.Right - w, 0) - left;
    ScrollBy(dx, dy);
}

void TRichTextEditorFrame::BubbleKey(TKeyboardData& key)
{
    TFormComponent::BubbleKey(key);
    if (key.Handled || key.Kind != kdKeyDown)
        return;
    // The modifiers must match exactly, so Ctrl+Alt, which many layouts use to type brackets, does
    // not change the font size.
    const uint8_t mods = key.Shift & (ssShift | ssAlt | ssCtrl | ssCmd);
    if (key.Key == vkReturn && mods == ssCtrl) {
        key.Handled = true;
        CloseWith(true);
    } else if (key.Key == vkEscape && mods == 0) {
        key.Handled = true;
        // Escape asks only while no answer is remembered; with one, the key is used up and the
        // dialog stays open.
        if (ApplyMode <= 0) {
            const int32_t answer = AskApplyChanges();
            if (answer == 0 || answer == 1)
                CloseWith(answer == 0);
        }
    } else if (key.Key == vkF1 && mods == 0) {
        key.Handled = true;
        InsertSampleText();
    } else if (key.Key == vkF1 + 1 && mods == 0) {
        key.Handled = true;
        SaveDebugJSON();
    } else if ((key.Key == vkOem6 || key.Key == vkOem4) && mods == ssCtrl) {
        key.Handled = true;
        StepFontSize(key.Key == vkOem6);
    }
}

void TRichTextEditorFrame::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFormComponent::HandleEvent(sender, code, param);
    // Null until InitControls has made the engine and again after Dispose; the branches below rely
    // on it.
    if (!Editor)
        return;
    if ((sender == FontSizeEdit && (code == fcChange || code == fcFocusChanged)) ||
        (FontSizeEdit && sender == FontSizeEdit->Editor && code == fcFocusChanged)) {
        if (!FUpdatingTools)
            ApplyFontSizeText();
    } else if (sender == FontNameEdit && code == fcChange) {
        if (!FUpdatingTools)
            Editor->SetFontName(UnicodeToUTF8(FontNameEdit->GetText()));
    } else if (sender == TextSwatch && code == fcChange) {
        if (!FUpdatingTools)
            SetTextColorValue(TextSwatch->GetColor());
    } else if (sender == BackSwatch && code == fcChange) {
        if (!FUpdatingTools && BackColorCheck->GetChecked()) {
            BackColor = BackSwatch->GetColor();
            // As with the check box, only the style for further typing changes; selected text
            // keeps its background.
            View->Store->StyleFactory->SetBackColor(TextColorFromRGB(
                uint8_t(BackColor >> 16), uint8_t(BackColor >> 8), uint8_t(BackColor)));
        }
    } else if (sender == BackColorCheck && code == fcChange) {
        BackColorChanged();
    } else if (sender == BackColorCheck && code == fcClick) {
        View->SetFocus();
    } else if (sender == View && code == fcResize) {
        Relayout();
        // While the grip is dragged, scrolling to the caret would move the page away under the
        // pointer.
        if (!WidthGrip || !WidthGrip->Dragging)
            ScrollCaretIntoView();
    } else if (Editor->Caret && sender == Editor->Caret && code == fcMoved) {
        ScrollCaretIntoView();
    } else if (sender == MiddlePanel && code == fcMouseEvent) {
        auto* m = static_cast<TMouseEx*>(param);
        if (m && m->Kind == fkWheel && (m->Shift & ssCtrl) && m->WheelData.Delta != 0) {
            // Each notch zooms by a tenth, between a quarter and four times. At a limit the value
            // does not change and the layout is left alone.
            const double z = std::clamp(
                m->WheelData.Delta > 0 ? View->Zoom * 1.1 : View->Zoom / 1.1, 0.25, 4.0);
            if (z != View->Zoom) {
                View->SetZoom(z);
                // View and engine each hold a zoom of their own, so both must be given the same
                // value.
                Editor->SetEditorZoom(z);
                Relayout();
            }
        } else if (m && m->Kind == fkWheel) {
            // The wheel turned up scrolls towards the start: a Delta of 2 moves by -80 scaled
            // units. Sideways movement takes precedence and goes one step of 40 whatever its size.
            const int32_t sign = m->WheelData.Delta > 0 ? -1 : 1;
            if (m->WheelData.DeltaH != 0)
                ScrollBy((m->WheelData.DeltaH > 0 ? 1 : -1) * ScaleX(40), 0);
            else if (m->WheelData.Delta != 0)
                ScrollBy(0, sign * std::abs(m->WheelData.Delta) * ScaleY(40));
        }
    } else if (sender == SampleButton && code == fcClick) {
        InsertSampleText();
    } else if ((sender == BoldButton || sender == ItalicButton || sender == UnderlineButton) &&
               code == fcChange) {
        // Only the change: a click that toggled the button follows it, by when the tool row
        // may show the restyled text's neighbour.
        if (!FUpdatingTools) {
            auto* b = static_cast<TFrameSpeedButton*>(sender);
            Editor->SetStyleBit(sender == BoldButton ? 0 : sender == ItalicButton ? 1 : 2,
                                b->GetDown());
        }
    } else if (sender == View && code == fcKeyEvent) {
        auto* key = static_cast<TKeyboardData*>(param);
        const uint8_t mods = key ? key->Shift & (ssShift | ssAlt | ssCtrl | ssCmd) : 0;
        if (key && !key->Handled && key->Kind == kdKeyDown && mods == ssCtrl &&
            (key->Key == 'B' || key->Key == 'I' || key->Key == 'U')) {
            TFrameSpeedButton* b = key->Key == 'B'   ? BoldButton
                                   : key->Key == 'I' ? ItalicButton
                                                     : UnderlineButton;
            key->Handled = true;
            // The button is toggled rather than the text styled here, so key and click share the
            // branch above and the button always shows the result.
            b->SetDown(!b->GetDown());  // its change restyles
        }
    } else if (code == fcBubbleKey && (sender == FontNameEdit || sender == FontSizeEdit)) {
        auto* key = static_cast<TKeyboardData*>(param);
        if (key && !key->Handled && key->Kind == kdKeyDown && key->Key == vkReturn) {
            key->Handled = true;
            View->SetFocus();
        }
    } else if (code == fcClick && (sender == OkButton || sender == CancelButton)) {
        CloseWith(sender == OkButton);
    }
}

const char* const kRichTextSampleJson =
    "{size:[1024,185],storesize:1,styles:[[36,29,\"Arial\",24,0,16777215],[103,77,\"Courier "
    "New\",72,0,16777215]],blocks:[{runs:[[54,\"The\",1],[9],[74,\"quick\"],[9],[86,\"brown\"],"
    "[9],[41,\"fox\"],[9],[87,\"jumps\"],[9],[61,\"over\"],[9],[44,\"the\"],[9],[54,\"lazy\"],"
    "[9],[60,\"dog.\"]]},{runs:[[232,\"Text\",2],[58],[406,\"sample.\"]]}]}";

// The first object must exist and supplies the text and size; later null entries are skipped. When
// given, run takes the place of the modal loop and its result decides whether anything is written.
bool OpenRichTextEditor(std::span<TIniList* const> objects, TIniFile* settings,
                        const std::function<bool(TRichTextEditorFrame*)>& run)
{
    if (objects.empty() || !objects[0])
        return false;
    TRichTextEditorFrame* dialog = CreateRichTextEditor(nullptr);
    TFormServices* form = dialog->FormServices;
    bool ok = false;
    try {
        if (settings) {
            settings->ForceSection(u"RichTextEditor");
            dialog->SetPlacement(settings->ReadString(u"RichTextEditor", u"Form", u""));
        }
        const TSize size = ReadObjectSize(objects[0], {1024, 768});
        // Comes before loading, because LoadJSON with false lays the text out in the width the
        // store has by then.
        dialog->SetTextWidth(std::max(size.Width, kMinTextWidth),
                             std::max(size.Height, kMinTextWidth));
        const UnicodeString rich = ReadDoc(objects[0], DocKey::RichText);
        // An object without rich text opens with the sample.
        TRef<TJSONItem> tree =
            ParseJSONString(rich.empty() ? std::string(kRichTextSampleJson) : UnicodeToUTF8(rich));
        dialog->LoadJSON(tree.Get(), false);
        tree.Reset();
        ok = run ? run(dialog) : (form && form->ShowModal(nullptr));
        if (ok) {
            TRef<TJSONObject> json = dialog->GetJSON();
            TByteString bytes;
            JSONToBytes(bytes, json.Get(), jwBareNames);
            const UnicodeString text =
                UTF8ToUnicode(std::string(reinterpret_cast<const char*>(bytes.Data()), size_t(bytes.Length())));
            const int32_t width = dialog->View->Store->LayoutWidth;
            for (TIniList* object : objects) {
                if (!object)
                    continue;
                // Objects share the new width, but each keeps its own height; the laid-out height
                // is the fallback for one that has none.
                const int32_t height =
                    ReadObjectSize(object, {0, dialog->View->Store->LayoutHeight}).Height;
                WriteDoc(object, DocKey::RichText, text);
                WriteObjectSize(object, {width, height});
            }
        }
        // Written after a cancel too, since window placement and the remembered answer do not
        // depend on the text. It must be read before the form is freed.
        if (settings)
            settings->WriteString(u"RichTextEditor", u"Form", dialog->GetPlacement());
    } catch (...) {
        Free(form);
        throw;
    }
    Free(form);
    return ok;
}

bool OpenRichTextEditor(TIniFile* objects, const std::vector<UnicodeString>& sections,
                        TIniFile* settings, const std::function<bool(TRichTextEditorFrame*)>& run)
{
    if (!objects || sections.empty())
        return false;
    std::vector<TIniList*> nodes;
    // The order of the names is kept, so the first section is the one whose text is opened.
    for (const UnicodeString& section : sections)
        nodes.push_back(objects->ForceSection(section));
    return OpenRichTextEditor(nodes, settings, run);
}

TRichTextEditorFrame* CreateRichTextEditor(TFrameControl* owner)
{
    // Inside an owner the dialog gets no form of its own and no close question is hooked up here;
    // the caller sees to closing.
    if (owner) {
        auto* d = new TRichTextEditorFrame(owner, true);
        d->Start(true, true);
        return d;
    }
    TFormServices* s = CreateFormServices(4, true);
    s->IsMainForm = false;
    auto* d = new TRichTextEditorFrame(s->RootControl, true);
    d->Start(true, true);
    // The handler keeps a bare pointer to the dialog, so the dialog must live as long as the form
    // can ask.
    s->OnCloseQuery = [d](TFormServices*) { return d->CloseQuery(); };
    s->SetCaption(u"Rich Text Editor");
    return d;
}

}  // namespace kov
