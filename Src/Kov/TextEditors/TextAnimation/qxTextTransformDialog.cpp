// qxTextTransformDialog - the text animation dialog: blocks, layout, rules, preview, playback.
#include "qxTextTransformOptionsFrame.h"
#include "KovDocTextObjectKeys.h"
#include "qxTextTransformAnimationProps.h"
#include "qxTextTransformOptionsUtils.h"
#include "KovLangTexts.h"
#include "qxKovObjectProps.h"
#include "qxControlsCommon.h"
#include "qxFrameCaption.h"
#include "qxFrameComboBox.h"
#include "qxFrameContainers.h"
#include "qxFrameControlStyles.h"
#include "qxFrameControlValues.h"
#include "qxStyledControls.h"
#include "qxControlStyles.h"
#include "qxFrameEdit.h"
#include "qxFrameMediaControls.h"
#include "qxFormServices.h"
#include "qxIni.h"
#include "qxJSON.h"
#include "qxParamText.h"
#include "qxStdFrameControls.h"
#include "qxTextProducer2.h"
#include "qxTextTransformer.h"
#include "qxVectorText.h"
#include "qyClock.h"
#include "qyScreen.h"
#include "qyTypes.h"
#include <algorithm>
#include <cmath>

namespace kov {
namespace qxTextTransformOptionsFrame {

// Defaults for the sample blocks. MakeUserTextBlock replaces the font name and style, but size 72
// and the colours stay for user text too.
TTextBlock::TTextBlock()
{
    Font.FontName = u"Arial";
    Font.Size = 72;
    Font.Colors.Color = MakeColor3(255, 255, 255);
    Font.Colors.Color2 = MakeColor3(0, 0, 0);
}

// Releases the reference MakeUserTextBlock took; sample blocks have no source object.
void TTextBlock::Dispose()
{
    if (SourceObject)
        Free(SourceObject);
    SourceObject = nullptr;
    TRefObject::Dispose();
}

// The time the preview plays, in milliseconds: 5000 with trims of 500 and 1000 leaves 3500. Trims
// longer than the duration give 0, and a negative trim adds time.
int64_t TTextBlock::Effective() const
{
    return std::max<int64_t>(0, Duration - StartTrim - EndTrim);
}

// Gives the factor LoadAnimation applies to stored durations: a base time of 4000 on a 2000 ms
// block gives 2. Zero means the effect has no fixed times, and a NaN base time also ends there. A
// block without a duration gives 1, which leaves the stored numbers as they are.
double EffectTimeScale(const TTextBlock* block, double baseTime)
{
    if (!(baseTime > 0))
        return 0;
    if (!block || block->Duration <= 0)
        return 1;
    return baseTime / double(block->Duration);
}

namespace {

int64_t RoundMs(double v)
{
    // Rounding a NaN or an infinity to an integer has no defined result, so they become 0. The
    // clamp keeps huge values inside the int64_t range.
    if (!std::isfinite(v))
        return 0;
    return int64_t(std::llround(std::clamp(v, -9.0e15, 9.0e15)));
}

// Never returns an empty vector: empty text is one empty line. "\r\n" counts as one break, a lone
// "\r" or "\n" as one each, and a break at the end adds an empty last line.
std::vector<UnicodeString> SplitLines(const UnicodeString& text)
{
    std::vector<UnicodeString> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

}  // namespace

// Without an object the result is a default block with no lines, not nil.
TRef<TTextBlock> MakeUserTextBlock(TKovObjectProps* object)
{
    auto block = New<TTextBlock>();
    if (!object)
        return block;
    // The block keeps the object for as long as it lives, so it holds a counted reference, which
    // its Dispose gives back.
    TRefObject::AddRef(object);
    block->SourceObject = object;
    double start = 0, span = 0;
    GetDisplaySpan(object, start, span);
    const int64_t s = RoundMs(start), end = RoundMs(start + span);
    block->Duration = RoundMs(span);
    // The trims are 32-bit fields; times beyond that range stop at the limit and do not wrap
    // round.
    block->StartTrim = int32_t(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
    block->EndTrim = int32_t(std::clamp<int64_t>(block->Duration - end, INT32_MIN, INT32_MAX));
    block->Caption = GetLangText(u"TextTransform", u"TextMode_UserText", u"User Text");
    UnicodeString text = ReadObjectText(object->Node);
    // One enclosing pair of quotes is removed. The length test keeps a text that is a single quote
    // from counting as both ends.
    if (text.size() >= 2 && text.front() == u'"' && text.back() == u'"')
        text = text.substr(1, text.size() - 2);
    block->Lines = SplitLines(text);
    block->Font.FontName = ReadDoc(object->Node, DocKey::FontName);
    block->Font.Style = ReadFontStyle(object->Node);
    block->Alignment = uint8_t(ReadDoc(object->Node, DocKey::TextAlign));
    block->LineSpacing = float(ReadDoc(object->Node, DocKey::LineSpacing));
    return block;
}

// Works line by line, so a line break inside an expanded value does not start a new line of the
// block. The result is used for display only: EditTextAnimation writes back the animation, not the
// text.
void ApplyTextMacros(TTextBlock* block,
                     const std::function<UnicodeString(const UnicodeString&)>& expander)
{
    if (!block || !expander)
        return;
    for (UnicodeString& line : block->Lines)
        line = expander(line);
}

}  // namespace qxTextTransformOptionsFrame

namespace tf = qxTextTransformOptionsFrame;

namespace {

constexpr const char16_t* kDialogSection = u"TextTransform";

// An empty rectangle when there is no screen.
TRect WorkArea()
{
    TRect r{};
    if (TScreen* screen = GetScreen())
        screen->GetWorkAreaRect(r);
    return r;
}
constexpr int32_t kMaxBlocks = 1000;

// The factor is turned into hundredths of a percent: 1 gives 10000 and "100%", 0.333 gives 3330
// and "33.3%". The fraction is padded to two digits first, so 10005 reads "100.05%" and not
// "100.5%".
UnicodeString ZoomText(double zoom)
{
    // At most two decimals, trailing zeros dropped.
    const int64_t hundredths = std::llround(zoom * 100 * 100);
    UnicodeString text = IntToStr(int32_t(hundredths / 100));
    const int32_t frac = int32_t(hundredths % 100);
    if (frac != 0) {
        text += u"." + IntToStrPad(frac, 2, u'0');
        while (text.back() == u'0')
            text.pop_back();
    }
    return text + u"%";
}

// The zoom edit's text as a factor; 0 when it is no number.
double ZoomFromText(UnicodeString text)
{
    while (!text.empty() && text.back() <= u' ')
        text.pop_back();
    if (!text.empty() && text.back() == u'%')
        text.pop_back();
    // A decimal comma is accepted, so "66,6%" gives 0.666.
    const size_t comma = text.find(u',');
    if (comma != UnicodeString::npos)
        text[comma] = u'.';
    std::string s8;
    for (char16_t c : text) {
        // Text with any character outside ASCII is no number. The test also makes the narrowing to
        // char exact.
        if (c > 127)
            return 0;
        s8 += char(c);
    }
    char* end = nullptr;
    const double v = std::strtod(s8.c_str(), &end);
    // The number must reach the end of the text: "100x" and empty text give 0, which ApplyZoom
    // ignores.
    if (s8.empty() || !end || *end != 0 || !std::isfinite(v))
        return 0;
    return v / 100;
}

}  // namespace

TTextTransformOptionsFrame::TTextTransformOptionsFrame(TFrameControl* owner)
    : TFormComponent(owner, true)
{
}

// The blocks are freed by hand because InsertTextBlock detached them from their smart pointers.
// Selected only points at one of them.
void TTextTransformOptionsFrame::Dispose()
{
    FreePreview();
    for (TTextBlock* b : Blocks)
        Free(b);
    Blocks.clear();
    Selected = nullptr;
    Producer = {};
    TFormComponent::Dispose();
}

void TTextTransformOptionsFrame::InitControls()
{
    TControlStyles* styles = ControlStylesOf(this);
    // Makes the preview text twice the size of its font, times the display scale: size 72 at 100%
    // zoom and scale 1 is built at 144.
    PreviewScale = 2 * (styles ? styles->ScaleX : 1.0);
    Producer = New<TTextProducer>();
    Box = CreateContentPanel(CreateChildFrame(), this, true);
    Box->SetFillParent(true);
    Box->SetGaps(0, 1);
    if (styles && styles->Store)
        Box->SetColor(styles->Store->RampColor(-0.2));
    Box->BeginUpdate();

    ToolRow = Box->AddRow(ScaleY(34));
    ToolRow->SetMargins(ScaleX(10), ScaleY(4), ScaleX(10), ScaleY(4));
    ToolRow->SetGaps(ScaleX(6), 0);
    TextMode = ToolRow->AddButton(u"");
    TextMode->SetName(u"TextMode");
    if (TComboHelper* combo = AttachButtonCombo(nullptr, TextMode, true)) {
        combo->OnSelect = [this](TComboHelper* helper, TFrameControl*, const UnicodeString& text,
                                 bool final) {
            // The caption follows every step through the list, but the block changes only on the
            // final choice, so that browsing does not rebuild the preview.
            TextMode->GetCaption()->SetText(text);
            if (!final)
                return;
            // The combo reports text, not an index, so the block is found by its caption and the
            // first equal one is taken.
            for (size_t i = 0; i < SelectorItems.size(); ++i)
                if (SelectorItems[i] == text) {
                    SelectTextBlock(int32_t(i));
                    break;
                }
        };
    }
    ZoomEdit = ToolRow->AddEdit(ScaleX(75));
    ZoomEdit->SetName(u"Zoom");
    ZoomEdit->SetText(u"100%");
    if (TComboHelper* combo = AttachEditCombo(nullptr, ZoomEdit, true))
        combo->AddItems({u"200%", u"150%", u"100%", u"75%", u"50%", u"25%", u"10%"});
    // Added after the starting text is set, so that first SetText does not reach HandleEvent.
    ZoomEdit->GetEvents()->Add(fcChange, this);
    FixedTimes = ToolRow->AddCheckBox(
        GetLangText(kDialogSection, u"FixEffTimes", u"Fixed Effect Times") + u"    ");
    FixedTimes->SetName(u"FixedTimes");

    TFrameContentPanel* main = Box->AddPanel(false, 1);
    TFrameContentPanel* previewColumn = main->AddPanel(true, 1);
    Preview = CreateFramePanel(previewColumn->CreateChildFrame(), u"Preview");
    Preview->SetColor(0xFF000000u);
    Preview->SetClipChildren(true);
    Preview->SetTabStop(true);
    previewColumn->AddItem(Preview, 1, ciStretchAcross);
    Preview->GetEvents()->Add(fcMouseEvent, this);  // the wheel zooms, a press plays
    GlyphHost = CreateFramePanel(Preview->CreateChildFrame(), u"");
    GlyphHost->SetHitMode(0);
    Preview->GetEvents()->Add(fcResize, this);
    TimeRow = previewColumn->AddRow(ScaleY(28));
    TimeRow->SetGaps(ScaleX(8), 0);
    TimeRow->SetMargins(ScaleX(10), 0, ScaleX(10), 0);
    PlayButton = CreateMediaButton(TimeRow->CreateChildFrame(), 0);
    PlayButton->SetImageIndex(msPlay);
    PlayButton->GetEvents()->Add(fcClick, this);
    TimeRow->AddItem(PlayButton, 0, 0);
    CurrentLabel = CreateFramePanel(TimeRow->CreateChildFrame(), u"CurrentTime");
    CurrentLabel->SetHitMode(2);
    CurrentLabel->GetEvents()->Add(fcMouseEvent, this);
    TimeRow->AddItem(CurrentLabel, 0, 0);
    Tracker = CreateMediaTracker(TimeRow->CreateChildFrame(), 1, 1);
    Tracker->GetEvents()->Add(fcChange, this);
    TimeRow->AddItem(Tracker, 1, 0);
    TotalLabel = CreateFramePanel(TimeRow->CreateChildFrame(), u"TotalTime");
    TimeRow->AddItem(TotalLabel, 0, 0);
    OverlapBand = CreateFramePanel(TimeRow->CreateChildFrame(), u"");
    OverlapBand->SetHitMode(0);
    OverlapBand->SetVisible(false);
    TimeRow->GetEvents()->Add(fcResize, this);

    OptionsColumn = main->AddColumn(ScaleX(300));
    List = CreateTextOptionsList(OptionsColumn);
    // Connected after CreateTextOptionsList has loaded the starting rules, so that load does not
    // rebuild the preview.
    List->OnChange = [this](TFrameOptionsList2*, TPanelOptionItem*, bool) { OptionsChanged(); };
    CreateContentPanelResizer(OptionsColumn, 0);

    TFrameContentPanel* buttons = Box->AddRow(ScaleY(54));
    buttons->SetMargins(ScaleX(10), ScaleY(12), ScaleX(10), ScaleY(12));
    buttons->SetGaps(ScaleX(6), 0);
    TFramePanel* gap = CreateFramePanel(buttons->CreateChildFrame(), u"");
    gap->SetHitMode(0);
    buttons->AddItem(gap, 1, 0);
    OkButton = buttons->AddButton(GetLangText(u"Common", u"BtnOk", u"Ok"));
    OkButton->SetName(u"BtnOk");
    CancelButton = buttons->AddButton(GetLangText(u"Common", u"BtnCancel", u"Cancel"));
    CancelButton->SetName(u"BtnCancel");
    CancelButton->SetCancel(true);  // Escape cancels, as in the program's other dialogs
    Box->EndUpdate();

    for (int32_t i = 0; i < 2; ++i)
        Grips[i] = HandToParent(new TGrip(this, i), u"");

    // The samples: the three-line text ends up last and selected.
    const UnicodeString stem = GetLangText(kDialogSection, u"TextMode_SampleText", u"Sample Text");
    const std::vector<std::vector<UnicodeString>> samples = {
        {u"The quick brown", u"fox jumps over", u"the lazy dog."},
        {u"Some sample text"},
        {u"Header"}};
    // Each sample goes in at index 0 and pushes the earlier ones down, so the captions end up
    // numbered 1, 2, 3 from the top. Only the first one made is selected, and it stays so while it
    // moves to the end.
    for (int32_t i = 0; i < 3; ++i) {
        auto b = New<TTextBlock>();
        b->Caption = stem + u" " + IntToStr(3 - i);
        b->Lines = samples[size_t(i)];
        InsertTextBlock(0, b, i == 0);
    }
    ApplyTextBlock();
    // Puts the tracker at the start and draws the first frame.
    Seek(0);
}

// Returns the index the block landed at, which is index clamped to the list, or -1 for a nil block
// or a full list. The new block is selected on request, and also when nothing was selected before.
int32_t TTextTransformOptionsFrame::InsertTextBlock(int32_t index, TRef<TTextBlock> block,
                                                    bool select)
{
    if (!block || int32_t(Blocks.size()) >= kMaxBlocks)
        return -1;
    const int32_t at = std::clamp(index, 0, int32_t(Blocks.size()));
    // From here the list owns the block's reference, and Dispose frees it.
    Blocks.insert(Blocks.begin() + at, block.Detach());
    SelectorItems.clear();
    // An insert shifts the blocks behind it, so all indexes and the selector's items are built
    // anew. SelectorItems must stay in step with Blocks, as the combo uses its positions as block
    // indexes.
    for (size_t i = 0; i < Blocks.size(); ++i) {
        Blocks[i]->Index = int32_t(i);
        SelectorItems.push_back(Blocks[i]->Caption);
    }
    if (TextMode) {
        if (TComboHelper* combo = ComboHelperOf(TextMode)) {
            combo->Items.clear();
            combo->AddItems(SelectorItems);
        }
        // The selector fits its widest caption.
        const UnicodeString shown = TextMode->GetCaption()->GetText();
        int32_t widest = 0;
        // The button can only measure the caption it shows, so each caption is set in turn and the
        // widest kept. The text shown before is put back afterwards.
        for (auto it = SelectorItems.rbegin(); it != SelectorItems.rend(); ++it) {
            TextMode->GetCaption()->SetText(*it);
            widest = std::max(widest, TextMode->GetPreferredWidth());
        }
        TextMode->GetCaption()->SetText(shown);
        TextMode->SetSize(widest + ScaleX(6), TextMode->Height());
        if (ToolRow)
            ToolRow->RequestLayout();
    }
    if (select || !Selected) {
        // Cleared first so that SelectTextBlock cannot take its early way out for a block already
        // selected.
        Selected = nullptr;
        SelectTextBlock(at);
    }
    return at;
}

// False only for an index out of range. Choosing the selected block again returns true without any
// work, so code that needs a refresh sets Selected to nil first.
bool TTextTransformOptionsFrame::SelectTextBlock(int32_t index)
{
    if (index < 0 || index >= int32_t(Blocks.size()))
        return false;
    if (Blocks[size_t(index)] == Selected)
        return true;
    Selected = Blocks[size_t(index)];
    if (TextMode)
        TextMode->GetCaption()->SetText(Selected->Caption);
    // The scale is kept per block while the zoom box is shared, so a newly selected block has to
    // take over the current zoom. ApplyZoom does nothing when the scales already agree, hence the
    // ApplyTextBlock after it.
    ApplyZoom();
    ApplyTextBlock();
    UpdateTimeLabels();
    UpdateOverlapBand();
    return true;
}

// All blocks get the same times, so the samples play as long as the user's text.
void TTextTransformOptionsFrame::SetBlockTimes(const tf::TBlockTimes& times, bool reselect)
{
    for (TTextBlock* b : Blocks) {
        b->Duration = times.Duration;
        b->StartTrim = times.StartTrim;
        b->EndTrim = times.EndTrim;
    }
    if (reselect && Selected) {
        // The index is read before Selected is cleared. The second selection then runs in full and
        // refreshes the preview, labels and overlap band with the new times.
        const int32_t index = Selected->Index;
        Selected = nullptr;
        SelectTextBlock(index);
    }
}

// Stored durations are multiplied by scale on their way in, and a scale above 0 also ticks the
// fixed times box. EffectTimeScale supplies the value.
void TTextTransformOptionsFrame::LoadAnimation(const UnicodeString& text, double scale)
{
    TRef<TJSONItem> tree;
    if (text.empty()) {
        // The engine's own default rules, unscaled.
        auto engine = New<TTextTransformer>();
        tree = TJSONItem::Clone(engine->Options.Get());
        scale = 0;
    } else {
        TByteString bytes;
        bytes.SetUnicode(text);
        tree = ParseJSON(bytes);
    }
    // Text that does not parse to a JSON object leaves the options column as it was.
    if (tree && TJSONItem::IsObject(tree.Get())) {
        ScaleDurations(tree.Get(), scale);
        TRef<TJSONObject> data = NewJSONObject();
        data->CopyFrom(tree.Get());
        if (List)
            List->SetData(data);
    }
    if (FixedTimes)
        FixedTimes->SetChecked(scale > 0);
}

// Takes the list's values with the keys the editor does not show, written as JSON with bare names.
// Empty when the list has not been made.
UnicodeString TTextTransformOptionsFrame::GetAnimationText()
{
    if (!List)
        return {};
    TRef<TJSONObject> values = List->GetValues();
    TByteString bytes;
    JSONToBytes(bytes, values.Get(), jwBareNames);
    return bytes.ToUnicode();
}

bool TTextTransformOptionsFrame::FixedEffectTimes() const
{
    return FixedTimes && FixedTimes->GetChecked();
}

int64_t TTextTransformOptionsFrame::Effective() const
{
    return Selected ? Selected->Effective() : 0;
}

// Three fields split by "|": the form's placement, the zoom in hundredths of a percent and the
// column width. Zoom 1 with a column of 300 ends in "|10000|300". RestoreFormState reads the same
// order, so the two must change together.
UnicodeString TTextTransformOptionsFrame::GetFormState(TFormServices* reference)
{
    TRect r = reference ? TFormServices::GetBoundsRect(reference) : WorkArea();
    const UnicodeString placement = FormServices ? SaveFormPlacement(FormServices, r) : u"";
    return placement + u"|" + IntToStr(int32_t(std::llround(Zoom * 100 * 100))) + u"|" +
           IntToStr(OptionsColumn ? OptionsColumn->Width() : 0);
}

void TTextTransformOptionsFrame::RestoreFormState(TFormServices* reference,
                                                  const UnicodeString& text)
{
    std::vector<UnicodeString> fields(1);
    for (char16_t c : text) {
        if (c == u'|')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    // Empty or short text still gives three fields, so the indexes below are valid and each
    // missing part simply keeps its default.
    fields.resize(std::max<size_t>(fields.size(), 3));
    const TRect r =
        reference ? TFormServices::GetBoundsRect(reference) : WorkArea();
    // The default size passed along is 80 percent of the reference rectangle: 1920 by 1080 gives
    // 1536 by 864.
    if (FormServices)
        RestoreFormPlacement(FormServices, fields[0], r, (r.Right - r.Left) * 8 / 10,
                             (r.Bottom - r.Top) * 8 / 10);
    int64_t zoom = 0;
    if (TextToInt64(fields[1], zoom) && zoom > 0 && ZoomEdit) {
        // Within the wheel's range: a damaged setting gives no giant preview.
        zoom = std::clamp<int64_t>(zoom, 1000, 25000);
        // The zoom goes through the edit's text because ApplyZoom reads it from there.
        ZoomEdit->SetText(ZoomText(double(zoom) / 10000));
        ApplyZoom();
    }
    int64_t width = 0;
    if (OptionsColumn && TextToInt64(fields[2], width) && width > 0) {
        // The stored width is held between 200 and 2000 scaled pixels, so the column can neither
        // vanish nor swallow the preview by a wild number.
        const int32_t w = int32_t(std::clamp<int64_t>(width, ScaleX(200), ScaleX(2000)));
        OptionsColumn->SetSize(w, OptionsColumn->Height());
        if (TContentItem* item = OptionsColumn->OwnItem)
            item->SetWeight(0, true);
        if (Box)
            Box->RequestLayout();
    }
}

// --- preview -----------------------------------------------------------------------------------

void TTextTransformOptionsFrame::FreePreview()
{
    // Last to first: each leaves its parent's child arrays from the back.
    for (auto it = Glyphs.rbegin(); it != Glyphs.rend(); ++it)
        Free(*it);
    Glyphs.clear();
    GlyphRects.clear();
    // A nil Transformer is the sign for DrawPreview to build the glyphs again. It has to go
    // together with Glyphs and GlyphRects, since all three are matched by index.
    Transformer = {};
    Union = {};
}

// Lays the text out anew after a change of block or zoom. The options are not read here;
// DrawPreview takes them when it rebuilds.
void TTextTransformOptionsFrame::ApplyTextBlock()
{
    if (!Selected || !Producer)
        return;
    TFontParams font = Selected->Font;
    // Works on a copy of the font, so the block keeps its own size and repeated zooming does not
    // add up.
    font.Size = float(font.Size * PreviewScale * Selected->Scale);
    TRef<TVectorText> text = CreateVectorText(font, Selected->Lines);
    Producer->SetVectorText(text.Detach(), true);
    Producer->Alignment = Selected->Alignment;
    Producer->LineSpacing = Selected->LineSpacing;
    // Dropped after the producer has its new text and before drawing, otherwise DrawPreview would
    // go on showing the old glyphs.
    FreePreview();
    DrawPreview(TrackerValue());
}

// Text that is no positive number, such as a half-typed one, leaves zoom and preview unchanged.
void TTextTransformOptionsFrame::ApplyZoom()
{
    if (!ZoomEdit)
        return;
    const double z = ZoomFromText(ZoomEdit->GetText());
    if (!(z > 0) || !Selected)
        return;
    Zoom = z;
    // An equal scale skips the costly rebuild. The comparison is in float because Scale is stored
    // that way.
    if (Selected->Scale == float(z))
        return;
    Selected->Scale = float(z);
    ApplyTextBlock();
}

// Each notch is a factor of 1.1, held within 10% to 250%: 100% goes up to 110% and then 121%. A
// delta below 1 zooms out.
void TTextTransformOptionsFrame::WheelZoom(int32_t delta)
{
    double z = delta < 1 ? Zoom / 1.1 : Zoom * 1.1;
    z = std::clamp(z, 0.1, 2.5);
    const UnicodeString text = ZoomText(z);
    // At a limit the text does not change, so further notches rebuild nothing. ApplyZoom reads the
    // rounded text back, so Zoom and the box agree.
    if (ZoomEdit && text != ZoomEdit->GetText()) {
        ZoomEdit->SetText(text);
        ApplyZoom();
    }
}

double TTextTransformOptionsFrame::TrackerValue() const
{
    return Tracker ? double(Tracker->Position) : 0.0;
}

// Draws the moment x, a fraction of the effective time from 0 to 1. The glyph controls and the
// transformer are built only when FreePreview has cleared them; every other call, as during
// playback, just moves the existing ones.
void TTextTransformOptionsFrame::DrawPreview(double x)
{
    const int64_t eff = Effective();
    // Set before the tests below, so the time is shown even when there is nothing to draw yet. At
    // x 0.25 of 2000 ms it shows 500 ms.
    if (CurrentLabel)
        CurrentLabel->SetCaption(tf::FormatTimeLabel(std::llround(double(eff) * x)));
    if (!Selected || !Producer || !List || !GlyphHost)
        return;
    if (!Transformer) {
        TRef<TJSONObject> values = List->GetValues();
        Transformer = New<TTextTransformer>(TRef<TJSONItem>::Share(values.Get()));
        TTxtBmpList items;
        Producer->RenderItems(0xFFFFFFFFu, 0x00FFFFFFu, 5.0 / 9.0, false, false, {0, 0}, items);
        Union = {};
        bool any = false;
        for (int32_t i = 0; i < items.Count(); ++i) {
            TTxtBmpItem* item = items.Items(i);
            // An item without an image is left out of the transformer and of both lists alike,
            // which keeps their indexes equal.
            if (!item || !item->Image)
                continue;
            const TRect r = item->GetRect();
            // The first rectangle is taken as it is; joining it with the empty starting one could
            // stretch the union to the origin.
            Union = any ? UnionRect(Union, r) : r;
            any = true;
            Transformer->AddGlyph(float(item->Image->Params.Width),
                                  float(item->Image->Params.Height), item->Pos.X, item->Pos.Y,
                                  item->Line, item->Word);
            auto* g = HandToParent(new TGlyphImage(GlyphHost->CreateChildFrame()), u"");
            g->SetHitThreshold(256);
            g->SetImage(item->Image.Get(), true, 0);  // the control takes a reference
            g->SetPosition(r.Left, r.Top);
            g->SetFramed(GlyphFrames);
            Glyphs.push_back(g);
            GlyphRects.push_back(r);
        }
        // With a range of 0 to 1 the transformer runs on the same fraction as the tracker, so
        // trims and durations do not matter to it.
        Transformer->SetTimeRange(0, 1);
        Transformer->Distribute();
        ++BuildCount;
    }
    Transformer->SetTime(float(std::clamp(x, 0.0, 1.0)));
    const int32_t uw = Union.Right - Union.Left, uh = Union.Bottom - Union.Top;
    // Half the room left beside the text: a preview 800 wide and a union 600 wide give 100. Larger
    // text gives a negative offset and is cut off at both sides by the preview.
    const int32_t ox = Glyphs.empty() ? 0 : (Preview->Width() - uw) / 2;
    const int32_t oy = Glyphs.empty() ? 0 : (Preview->Height() - uh) / 2;
    GlyphHost->SetBoundsRect({0, 0, Preview->Width(), Preview->Height()});
    // The shorter length bounds the loop, so neither array is read past its end.
    const size_t n = std::min(Glyphs.size(), Transformer->GlyphParams.size());
    for (size_t i = 0; i < n; ++i) {
        TGlyphImage* g = Glyphs[i];
        const TGlyphDrawParams& p = Transformer->GlyphParams[i];
        // The control sits where the glyph rests, so its outline (F6) frames the glyph.
        g->SetPosition(GlyphRects[i].Left + ox, GlyphRects[i].Top + oy);
        g->SetFramed(GlyphFrames);
        g->SetOpacity(std::clamp(p.Opacity, 0.0f, 1.0f));
        // A glyph that cannot be seen needs no transform. For the others the control's own
        // position is subtracted, because the transform works inside the control while the
        // engine's positions are those of the whole text.
        if (p.Opacity > 0)
            g->SetImageTransform({p.X + float(ox) - float(g->GetPosition().X),
                                  p.Y + float(oy) - float(g->GetPosition().Y)},
                                 {p.PivotX, p.PivotY}, {p.AxisX.X, p.AxisX.Y},
                                 {p.AxisY.X, p.AxisY.Y});
    }
}

// Any change of the rules discards the glyphs, so DrawPreview builds a transformer with the new
// values at the moment now shown.
void TTextTransformOptionsFrame::OptionsChanged()
{
    FreePreview();
    DrawPreview(TrackerValue());
    UpdateOverlapBand();
}

// --- playback ----------------------------------------------------------------------------------

void TTextTransformOptionsFrame::SetPlaying(bool on)
{
    if (on == Playing)
        return;
    Playing = on;
    if (PlayButton)
        PlayButton->SetImageIndex(on ? msPause : msPlay);
    if (!on)
        return;
    const double v = TrackerValue();
    // The start is dated back by the part already played: at 0.25 of 2000 ms it lies 500 ms before
    // now, so Update carries on from there. At the end nothing is subtracted, so playing starts
    // over.
    PlayStart = GetTickMs64() - (v < 1 ? std::llround(double(Effective()) * v) : 0);
    QueueUpdate();
}

// One step of playback. The position comes from the clock and not from counted frames, so slow
// drawing skips frames but keeps the speed.
void TTextTransformOptionsFrame::Update()
{
    TFormComponent::Update();
    if (!Playing)
        return;
    const int64_t eff = Effective();
    // With no effective time there is nothing to play, and the division below would be by zero.
    if (eff <= 0) {
        SetPlaying(false);
        return;
    }
    double x = double(GetTickMs64() - PlayStart) / double(eff);
    // Playing stops here, but the last position is still drawn below, so the animation rests
    // exactly on its final frame.
    if (x < 0 || x >= 1) {
        x = x < 0 ? 0 : 1;
        SetPlaying(false);
    }
    if (Tracker)
        Tracker->SetPosition(x);
    DrawPreview(x);
    // Each step asks for the next one, so the chain ends as soon as Playing is false.
    if (Playing)
        QueueUpdate();
}

// Playback is stopped while the tracker moves and then started again, because only SetPlaying
// works out PlayStart from the new position.
void TTextTransformOptionsFrame::Seek(double x)
{
    // Going to the very end stops for good; resuming there would begin again at 0.
    const bool resume = Playing && x < 1;
    SetPlaying(false);
    if (Tracker)
        Tracker->SetPosition(x);
    DrawPreview(std::clamp(x, 0.0, 1.0));
    if (resume)
        SetPlaying(true);
}

// Only key presses nobody has handled are looked at. Keys without a meaning here go to the base
// class and stay unhandled, so others can still use them.
void TTextTransformOptionsFrame::BubbleKey(TKeyboardData& key)
{
    if (key.Kind != kdKeyDown || key.Handled) {
        TFormComponent::BubbleKey(key);
        return;
    }
    const int64_t eff = Effective();
    // An arrow key moves by 10 ms, or 100 ms with Ctrl, turned into a fraction: at 2000 ms that is
    // 0.005 or 0.05. Without an effective time the step is a tenth of the track.
    const double step = eff <= 0 ? 0.1 : ((key.Shift & ssCtrl) ? 100.0 : 10.0) / double(eff);
    switch (key.Key) {
    case vkSpace:
        SetPlaying(!Playing);
        break;
    case vkHome:
        Seek(0);
        break;
    case vkEnd:
        Seek(1);
        break;
    case vkLeft:
        Seek(std::max(0.0, TrackerValue() - step));
        break;
    case vkRight:
        Seek(std::min(1.0, TrackerValue() + step));
        break;
    // F6 toggles the outlines round the glyph controls. DrawPreview passes the flag to existing
    // glyphs, so nothing is rebuilt.
    case vkF1 + 5:
        GlyphFrames = !GlyphFrames;
        DrawPreview(TrackerValue());
        break;
    default:
        TFormComponent::BubbleKey(key);
        return;
    }
    key.Handled = true;
}

void TTextTransformOptionsFrame::MouseEvent(TMouseEx& mouse)
{
    if (mouse.Kind == fkWheel) {
        WheelZoom(mouse.WheelData.Delta);
        return;
    }
    if (IsLeftPressAlone(mouse)) {
        if (Preview)
            Preview->SetFocus();
        SetPlaying(!Playing);
    }
    TFormComponent::MouseEvent(mouse);
}

// Clicks and changes that belong to a known control are used up here. A resize is acted on and
// then still passed to the base class.
void TTextTransformOptionsFrame::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcClick && sender == OkButton && FormServices) {
        FormServices->Close(true);
        return;
    }
    if (code == fcClick && sender == CancelButton && FormServices) {
        FormServices->Close(false);
        return;
    }
    if (code == fcClick && sender == PlayButton) {
        if (Preview)
            Preview->SetFocus();
        SetPlaying(!Playing);
        return;
    }
    if (code == fcChange && sender == ZoomEdit) {
        ApplyZoom();
        return;
    }
    if (code == fcChange && sender == Tracker) {
        // Grabbing the tracker while playing pauses, as Update would otherwise pull it from under
        // the mouse. The flag remembers to go on afterwards.
        if (Tracker->Tracking && Playing) {
            SetPlaying(false);
            ResumeAfterDrag = true;
        }
        DrawPreview(TrackerValue());
        // The first change after the drag ends resumes playback, and SetPlaying takes up the
        // position where the tracker was dropped.
        if (!Tracker->Tracking && ResumeAfterDrag) {
            ResumeAfterDrag = false;
            SetPlaying(true);
        }
        return;
    }
    if (code == fcMouseEvent && sender == Preview && param) {
        auto* mouse = static_cast<TMouseEx*>(param);
        if (mouse->Kind == fkWheel) {
            WheelZoom(mouse->WheelData.Delta);
        } else if (IsLeftPressAlone(*mouse)) {
            Preview->SetFocus();
            SetPlaying(!Playing);
        }
        return;
    }
    if (code == fcMouseEvent && sender == CurrentLabel && param) {
        auto* mouse = static_cast<TMouseEx*>(param);
        // A press on the current time goes back to the start. Playback is stopped first and
        // started again only if it was running, so that it counts from 0.
        if (IsLeftPressAlone(*mouse)) {
            const bool was = Playing;
            SetPlaying(false);
            if (Tracker)
                Tracker->SetPosition(0);
            DrawPreview(0);
            if (was)
                SetPlaying(true);
        }
        return;
    }
    // The glyph offsets depend on the preview's size, so they are worked out again; the glyphs
    // themselves are kept.
    if (code == fcResize && (sender == TimeRow || sender == Preview)) {
        DrawPreview(TrackerValue());
        UpdateOverlapBand();
    }
    TFormComponent::HandleEvent(sender, code, param);
}

void TTextTransformOptionsFrame::Resize()
{
    TFormComponent::Resize();
    UpdateOverlapBand();
}

// The current time label is sized with the full time in it, then gets its real text, so that its
// width does not change while playing.
void TTextTransformOptionsFrame::UpdateTimeLabels()
{
    const int64_t eff = Effective();
    if (CurrentLabel) {
        CurrentLabel->SetCaption(tf::FormatTimeLabel(eff));
        CurrentLabel->SetSize(CurrentLabel->GetPreferredWidth(), CurrentLabel->Height());
    }
    if (TotalLabel) {
        TotalLabel->SetCaption(tf::FormatTimeLabel(eff));
        TotalLabel->SetSize(TotalLabel->GetPreferredWidth(), TotalLabel->Height());
    }
    if (TimeRow)
        TimeRow->RequestLayout();
    if (CurrentLabel)
        CurrentLabel->SetCaption(tf::FormatTimeLabel(std::llround(double(eff) * TrackerValue())));
}

// --- the dialog's form -------------------------------------------------------------------------

TTextTransformOptionsFrame* CreateTextAnimationDialog(bool modal)
{
    TFormServices* services = CreateFormServices(modal ? 4 : 0, true);
    services->IsMainForm = false;
    services->SetMinSize(700, 500);
    services->SetCaption(GetLangText(kDialogSection, u"TextFrameCaption", u"!Text Animation Options"));
    auto* dialog = new TTextTransformOptionsFrame(services->RootControl);
    // Set before Start, so that code which runs there can already reach the form. Ok, Cancel and
    // the placement functions all depend on it.
    dialog->FormServices = services;
    dialog->Start(true, true);
    Free(dialog);  // the form's tree holds it
    return dialog;
}

// The first object supplies the text, times and animation shown; after Ok the result is written to
// every object in the selection. Returns false without opening anything when there is no first
// object.
bool EditTextAnimation(const std::vector<TKovObjectProps*>& selection, TIniFile* settings,
                       TFormServices* reference,
                       const std::function<UnicodeString(const UnicodeString&)>& expander)
{
    if (selection.empty() || !selection[0])
        return false;
    TTextTransformOptionsFrame* dialog = CreateTextAnimationDialog(true);
    TFormServices* services = dialog->FormServices;
    // The dialog is still read after ShowModal returns, so the form has to live until the end of
    // this function.
    const TFormServicesScope guard(services);
    if (settings)
        dialog->RestoreFormState(reference, settings->ReadString(u"TextAnimation", u"Form", u""));
    TRef<tf::TTextBlock> user = tf::MakeUserTextBlock(selection[0]);
    // Expanded before the block goes into the dialog, so the preview shows the text with its
    // macros filled in.
    tf::ApplyTextMacros(user.Get(), expander);
    UnicodeString params;
    int64_t baseTime = 0;
    GetTextAnimation(selection[0], params, baseTime);
    dialog->LoadAnimation(params, tf::EffectTimeScale(user.Get(), double(baseTime)));
    // No reselection is needed, since inserting the user's block below selects it and refreshes
    // everything.
    dialog->SetBlockTimes({user->Duration, user->StartTrim, user->EndTrim}, false);
    const int64_t userDuration = user->Duration;
    dialog->InsertTextBlock(0, user, true);
    const bool ok = services->ShowModal(reference);
    if (ok) {
        const UnicodeString text = dialog->GetAnimationText();
        // With fixed times the user's duration is stored as the base the effect times refer to; 0
        // means they follow the object's length. It is the untrimmed duration, the same one
        // EffectTimeScale divides by.
        const double base = dialog->FixedEffectTimes() ? double(userDuration) : 0.0;
        for (TKovObjectProps* object : selection)
            SetTextAnimation(object, text, true, base);
    }
    // The placement, zoom and column width are kept after Cancel as well.
    if (settings)
        settings->WriteString(u"TextAnimation", u"Form", dialog->GetFormState(reference));
    return ok;
}

}  // namespace kov
