// kovEffectOptItems - the option rows of a transition.
#include "kovEffectOptItems.h"
#include "KovDocTransitionKeys.h"
#include "KovLangTexts.h"
#include "kovEffectControls.h"
#include "kovEffectProps.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxFrameCaption.h"
#include "qxFrameCaptionUtils.h"
#include "qxFrameComboBox.h"
#include "qxFrameControlStyles.h"
#include "qxFrameEdit.h"
#include "qxFrameOptionsUtils.h"
#include "qxFrameOptionsProps.h"
#include "qxFrameSliderCombobox.h"
#include "qxFrameSpinEditHelper.h"
#include "qxInputTypes.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qxLocal.h"
#include "qxStdFrameControls.h"
#include "qxTemplateIniUtils.h"
#include "qxUTF8.h"
#include "qyTypes.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kov {

namespace {

// Layout metrics at 96 dots per inch: margin, field width, gap, wide control.
constexpr double kMargin = 10, kField = 75, kGap = 20, kWide = 200;

// A list without a style set is laid out at scale 1.
double ListScale(TFrameOptionsList* list)
{
    TControlStyles* s = list->GetStyles();
    return s ? s->ScaleX : 1.0;
}

// Gives at least one part, even for an empty text. Callers that build items from the parts
// therefore test for an empty text first, or they would add one blank item.
std::vector<UnicodeString> SplitText(const UnicodeString& text, char16_t sep)
{
    std::vector<UnicodeString> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(sep, start);
        if (at == UnicodeString::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// The value of the first "name:value" field named name (ignoring case): the part between the
// first and the second ":"; empty when there is none.
UnicodeString SpecField(const std::vector<UnicodeString>& fields, const UnicodeString& name)
{
    for (const UnicodeString& f : fields) {
        const size_t colon = f.find(u':');
        // A part without a colon is no field and is passed over, and the first field of that name
        // wins.
        if (colon == UnicodeString::npos || !SameText(f.substr(0, colon), name))
            continue;
        // The value ends at a second colon: "caption:Speed:x" gives "Speed". A value can therefore
        // not hold a colon itself.
        const size_t end = f.find(u':', colon + 1);
        return f.substr(colon + 1, end == UnicodeString::npos ? UnicodeString::npos
                                                              : end - colon - 1);
    }
    return {};
}

// A limit field: the default when absent, 0 when it is no number.
double NumberField(const UnicodeString& text, double def)
{
    if (text.empty())
        return def;
    double v = 0;
    // A number that parses but is infinite or not a number also becomes 0, so it cannot end up as
    // a limit.
    if (!TryLocalStrToFloat(text, v) || !std::isfinite(v))
        return 0;
    return v;
}

// The single choice flag travels to the direction rows as their setup text: "1" for one choice,
// empty for several.
UnicodeString SingleSetup(bool single) { return single ? u"1" : u""; }

// Ties a row to the entry: it shows the value stored under the key and takes the key as its name.
// Named rows stand for values of the entry, so a row that is no value must stay without a name.
TOptionsProp* ValueRow(TOptionsLine* line, TOptionsPropFactory factory, TEffectProp* e,
                       const UnicodeString& key, const UnicodeString& setup = {})
{
    TOptionsProp* row = line->AddProp(factory, setup, e->GetValue(key));
    row->SetName(key);
    return row;
}

// Captions get no name, which keeps them apart from the rows that hold a value of the entry.
void Label(TOptionsLine* line, const UnicodeString& text)
{
    line->AddProp(&CreateCaptionProp, text);
}

void Group(TFrameOptionsList* list, const TEffectTextLookup& text, const UnicodeString& key,
           const UnicodeString& def)
{
    list->AddGroupCaption(text(key, def));
}

void EndSpacer(TFrameOptionsList* list)
{
    list->AddLine(0)->AddProp(&CreateSpacerProp);
}

// Gives null when there is no row or its editor is not an edit field. The limit helpers below then
// leave the limits alone and still write the value.
TFrameEdit* EditOf(TOptionsProp* row)
{
    return row ? dynamic_cast<TFrameEdit*>(row->Editor) : nullptr;
}

// Slider limits of a slider row; decimals below 0 keep the row kind's. The value is written
// again afterwards: written under the row kind's limits, 0.2 would have shown as "0".
void SliderLimits(TOptionsProp* row, double min, double max, int32_t decimals,
                  const UnicodeString& value)
{
    if (TFrameEdit* edit = EditOf(row))
        if (TSliderComboHelper* slider = AttachSliderCombo(row, edit)) {
            // The limits and decimals go in first and the text last, so that the text is formatted
            // under the new limits.
            slider->Min = min;
            slider->Max = max;
            if (decimals >= 0)
                slider->SetDecimals(decimals);
        }
    row->SetText(value);
}

void SliderMinimum(TOptionsProp* row, double min, const UnicodeString& value)
{
    if (TFrameEdit* edit = EditOf(row))
        if (TSliderComboHelper* slider = AttachSliderCombo(row, edit))
            slider->Min = min;
    row->SetText(value);
}

void SpinMinimum(TOptionsProp* row, double min, const UnicodeString& value)
{
    if (TFrameEdit* edit = EditOf(row)) {
        TSpinEditHelper* spin = SpinEditHelperOf(edit);
        // Just the lower limit changes; the upper one is read back from the helper and kept.
        spin->SetRange(min, spin->Max);
    }
    row->SetText(value);
}

// Items of a check list row: radio items in single choice, check boxes otherwise; the wheel
// passes to the list.
void AddCheckItems(TOptionsProp* row, bool single, const std::vector<UnicodeString>& captions)
{
    auto* checks = dynamic_cast<TFrameCheckList*>(row->Editor);
    // With another kind of editor there is nothing to add items to, and the row is left as it is.
    if (!checks)
        return;
    for (const UnicodeString& caption : captions) {
        TFrameControl* item = nullptr;
        if (single) {
            TFrameRadioButton* rb = checks->AddRadioButton();
            rb->GetCaption()->SetText(caption);
            item = rb;
        } else {
            TFrameCheckBox* cb = checks->AddCheckBox();
            cb->GetCaption()->SetText(caption);
            item = cb;
        }
        item->SetWheelEnabled(false);
    }
    // The list is laid out first, so that the row around it can measure it with its new items.
    checks->Layout();
    row->Layout();
}

TOptionsProp* CheckListRow(TOptionsLine* line, TEffectProp* e, const UnicodeString& key,
                           bool single, const std::vector<UnicodeString>& captions)
{
    TOptionsProp* row = line->AddProp(&CreateCheckListProp);
    row->SetName(key);
    // The items have to exist before the value is set, because the value says which of them are
    // checked.
    AddCheckItems(row, single, captions);
    row->SetText(e->GetValue(key));
    return row;
}

// Caption rule of the edit-like items: no caption, a format-1 line; else a format-2 line after
// the caption's label.
TOptionsLine* CaptionLine(TFrameOptionsList* list, const TEffectTextLookup& text,
                          const std::vector<UnicodeString>& fields)
{
    const UnicodeString caption = SpecField(fields, u"caption");
    if (caption.empty())
        return list->AddLine(1);
    TOptionsLine* line = list->AddLine(2);
    Label(line, text(caption, caption));
    return line;
}

// Shared by the transitions whose directions differ just in the table shown; the caller passes the
// factory of that table. The returned line count is taken before the caller adds its end spacer.
int32_t DirectionsBlock(TEffectProp* e, TFrameOptionsList* list, bool single,
                        const TEffectTextLookup& text, TOptionsPropFactory table)
{
    Group(list, text, u"Directions", u"Directions?");
    ValueRow(list->AddLine(2), table, e, DocKey::EffectDirection.Name, SingleSetup(single));
    return list->LineCount();
}

int32_t CaptionWidth(TFrameOptionsList* list, const UnicodeString& text)
{
    // The probe is created where the real captions live, in the list's panel if it has one, so
    // that it is measured under the same conditions. It is freed again before the width is
    // returned.
    TFrameControl* host = list->Panel ? static_cast<TFrameControl*>(list->Panel) : list;
    TFrameCaption* probe = CreateFrameCaption(host->CreateChildFrame(), u"");
    probe->SetText(text);
    const int32_t w = probe->GetPreferredWidth();
    Free(probe);
    return w;
}

}  // namespace

// --- texts and formats --------------------------------------------------------------------------

UnicodeString GetEffectText(const UnicodeString& key, const UnicodeString& def)
{
    // The key is first brought into the form the language texts use, then looked for in three
    // sections in this order. The first text that is not empty wins, and the default is used when
    // none has one.
    const UnicodeString langKey = TextToLangKey(key);
    for (const char16_t* section : {u"Effects", u"Objects", u"Common"}) {
        UnicodeString t = GetLangText(section, langKey, u"");
        if (!t.empty())
            return t;
    }
    return def;
}

// Sets the columns of the line formats 1, 2 and 4. Format 3 depends on the rows themselves and is
// left to FitFieldColumns, which has to run after they are added.
void SetupOptionFormats(TFrameOptionsList* list, const TEffectTextLookup& text)
{
    const double s = ListScale(list);
    const int32_t M = int32_t(kMargin * s), F = int32_t(kField * s), G = int32_t(kGap * s);
    TOptionsLineFormat* f1 = list->GetFormat(1);
    f1->Clear();
    // At scale 1 the columns are 10, 85, 105, 180 and 190: a field, a narrow gap for a sign such
    // as "x", a second field, a margin, and the place where the center link of the shapes begins.
    for (int32_t x : {M, M + F, M + F + G, M + 2 * F + G, 2 * M + 2 * F + G})
        f1->AddColumn(x);
    // Both captions of the common options stand in the same column, so it takes the width of the
    // longer one in the current language.
    int32_t L = std::max(CaptionWidth(list, text(u"TransitionEffectDuration",
                                                 u"Transition effect duration?")),
                         CaptionWidth(list, text(u"ThicknessOfSmoothingLine",
                                                 u"Thickness of smoothing line?")));
    // In a list too narrow for the longer caption and a field the captions' column gives way
    // (its texts are cut), never the field: the duration stays a field one can type in.
    const int32_t client = list->GetClientSize().Width;
    // In a list 200 wide at scale 1 the caption column may take 200 - 75 - 30 = 95. The field then
    // runs from 115 to 190 and leaves the right margin free. The column never gets narrower than
    // the margin, and a list that has no width yet sets no limit.
    if (client > 0 && L > client - F - 3 * M)
        L = std::max(client - F - 3 * M, M);
    TOptionsLineFormat* f2 = list->GetFormat(2);
    f2->Clear();
    for (int32_t x : {M, L + 2 * M, L + 2 * M + F})
        f2->AddColumn(x);
    TOptionsLineFormat* f4 = list->GetFormat(4);
    f4->Clear();
    f4->AddColumn(M);
    f4->AddColumn(int32_t(kWide * 1.5 * s));
}

// Finds the widest cell of each column over the lines of format 3, with the field width as the
// least. All format 3 lines share the result, so their fields stand below each other; lines added
// later are not measured.
void FitFieldColumns(TFrameOptionsList* list)
{
    const double s = ListScale(list);
    const int32_t M = int32_t(kMargin * s), F = int32_t(kField * s);
    TOptionsLineFormat* f3 = list->GetFormat(3);
    f3->Clear();
    std::vector<int32_t> widths;
    for (int32_t i = 0; i < list->LineCount(); ++i) {
        TOptionsLine* line = list->GetLine(i);
        if (line->Format != 3)
            continue;
        for (int32_t k = 0; k < line->PropCount(); ++k) {
            TOptionsProp* row = line->GetProp(k);
            // A line with more cells than those before it opens new columns, which begin at the
            // field width.
            if (int32_t(widths.size()) < k + 1)
                widths.resize(size_t(k + 1), F);
            const int32_t cell = row->GetPreferredWidth() + row->MarginLeft + row->MarginRight;
            widths[size_t(k)] = std::max(widths[size_t(k)], cell);
        }
    }
    int32_t x = M;
    f3->AddColumn(x);
    for (int32_t w : widths) {
        // Columns are running sums of the widths. At scale 1 cells of 60, 90 and 40 count as 75,
        // 90 and 75 and give columns at 10, 85, 175 and 250.
        x += w;
        f3->AddColumn(x);
    }
}

// --- blocks and built-in types ------------------------------------------------------------------

int32_t AddTimeOptions(TEffectProp* e, TFrameOptionsList* list, const TEffectTextLookup& text)
{
    Group(list, text, u"TransitionEffectDuration", u"Transition effect duration?");
    TOptionsLine* line = list->AddLine(1);
    ValueRow(line, &CreateSecondsProp, e, DocKey::EffectTime.Name);
    // The last line is still the one just added, so the unit lands right after the field.
    Label(list->GetLastLine(), text(u"Seconds1", u"s?"));
    return list->LineCount();
}

int32_t AddCommonOptions(TEffectProp* e, TFrameOptionsList* list, const TEffectTextLookup& text)
{
    Group(list, text, u"CommonOptions", u"Common options?");
    TOptionsLine* time = list->AddLine(2);
    Label(time, text(u"TransitionEffectDuration", u"Transition effect duration?"));
    ValueRow(time, &CreateSecondsProp, e, DocKey::EffectTime.Name);
    TOptionsLine* smooth = list->AddLine(2);
    Label(smooth, text(u"ThicknessOfSmoothingLine", u"Thickness of smoothing line?"));
    ValueRow(smooth, &CreatePercentFineProp, e, DocKey::EffectSmoothness.Name);
    return list->LineCount();
}

// Adds no option, just the closing spacer, and therefore returns 0 lines.
int32_t AddDefaultOptions(TEffectProp*, TFrameOptionsList* list, bool, const TEffectTextLookup&)
{
    EndSpacer(list);
    return 0;
}

int32_t AddQuickOptions(TEffectProp* e, TFrameOptionsList* list, bool single,
                        const TEffectTextLookup& text)
{
    return AddDefaultOptions(e, list, single, text);
}

int32_t AddDefOwnTimeOptions(TEffectProp* e, TFrameOptionsList* list, bool,
                             const TEffectTextLookup& text)
{
    // The count is taken before the spacer, so it covers the lines with options and not the
    // closing one. The builders below keep to the same order.
    const int32_t n = AddTimeOptions(e, list, text);
    EndSpacer(list);
    return n;
}

int32_t AddDissolveOptions(TEffectProp* e, TFrameOptionsList* list, bool single,
                           const TEffectTextLookup& text)
{
    return AddDefOwnTimeOptions(e, list, single, text);
}

int32_t AddHourhandOptions(TEffectProp* e, TFrameOptionsList* list, bool single,
                           const TEffectTextLookup& text)
{
    AddCommonOptions(e, list, text);
    Group(list, text, u"Directions", u"Directions?");
    // The keys do not follow the headings here: the rows under "Directions" edit the action value,
    // and those under "Variants" edit the direction value. Swapping them would store each choice
    // under the other key.
    ValueRow(list->AddLine(2), &CreateDirectionPairProp, e, DocKey::EffectAction.Name,
             SingleSetup(single));
    Group(list, text, u"Variants", u"Variants?");
    ValueRow(list->AddLine(2), &CreateDirection9Prop, e, DocKey::EffectDirection.Name,
             SingleSetup(single));
    Group(list, text, u"Offset", u"Offset?");
    TOptionsLine* offset = list->AddLine(1);
    ValueRow(offset, &CreatePercentProp, e, DocKey::HourHandOffset.Name);
    Label(offset, u"%");
    const int32_t n = list->LineCount();
    EndSpacer(list);
    return n;
}

// Besides its options this takes two rectangles for choosing the center on the slide. That makes
// its signature differ from the other builders, so AddEffectOptions calls it apart from its table.
int32_t AddShapesOptions(TEffectProp* e, TFrameOptionsList* list, bool single,
                         const TEffectTextLookup& text, const TRect& hitRect,
                         const TRect& mapRect)
{
    AddCommonOptions(e, list, text);
    Group(list, text, u"Directions", u"Directions?");
    // As with the hour hand, the two ways of moving are stored as the action, while the shape
    // itself is stored under the direction key.
    CheckListRow(list->AddLine(2), e, DocKey::EffectAction.Name, single,
                 {text(u"ToCenter", u"To the center?"), text(u"FromCenter", u"From the center?")});
    Group(list, text, u"shapes", u"Shapes?");
    ValueRow(list->AddLine(2), &CreateDirection3Prop, e, DocKey::EffectDirection.Name,
             SingleSetup(single));
    Group(list, text, u"CenterOfEffect", u"Center of effect?");
    TOptionsLine* centre = list->AddLine(1);
    // The rows for x and y are kept at hand because the target link below writes the chosen point
    // into their edit fields.
    TOptionsProp* x = ValueRow(centre, &CreateSliderComboProp, e, DocKey::ShapesCenterX.Name);
    Label(centre, u"x");
    TOptionsProp* y = ValueRow(centre, &CreateSliderComboProp, e, DocKey::ShapesCenterY.Name);
    // The empty label fills the fourth column of format 1, so that the target link falls into the
    // fifth.
    Label(centre, u"");
    TOptionsProp* target = centre->AddProp(&CreateCenterTargetProp);
    target->SetName(u"centertarget");
    if (auto* t = dynamic_cast<TOptionsProp_CenterTarget*>(target)) {
        t->SetTargetRects(hitRect, mapRect);
        // Either edit may be null if a row has another kind of editor; the target tests both
        // before it writes.
        t->SetCoordinateEdits(EditOf(x), EditOf(y));
    }
    const int32_t n = list->LineCount();
    EndSpacer(list);
    return n;
}

int32_t AddGatesOptions(TEffectProp* e, TFrameOptionsList* list, bool single,
                        const TEffectTextLookup& text)
{
    AddCommonOptions(e, list, text);
    const int32_t n = DirectionsBlock(e, list, single, text, &CreateTable4x2Prop);
    EndSpacer(list);
    return n;
}

int32_t AddPageOptions(TEffectProp* e, TFrameOptionsList* list, bool single,
                       const TEffectTextLookup& text)
{
    AddCommonOptions(e, list, text);
    const int32_t n = DirectionsBlock(e, list, single, text, &CreateTable3x3Prop);
    EndSpacer(list);
    return n;
}

int32_t AddMosaicOptions(TEffectProp* e, TFrameOptionsList* list, bool,
                         const TEffectTextLookup& text)
{
    AddTimeOptions(e, list, text);
    Group(list, text, u"Parts", u"Parts?");
    TOptionsLine* parts = list->AddLine(1);
    // The mosaic needs at least one column and one row, so both spin fields start at 1. The value
    // is passed again because SpinMinimum writes it once more under the new limit.
    SpinMinimum(ValueRow(parts, &CreateIntegerSpinProp, e, DocKey::MosaicColumns.Name), 1,
                e->GetValue(DocKey::MosaicColumns.Name));
    Label(parts, u"x");
    SpinMinimum(ValueRow(parts, &CreateIntegerSpinProp, e, DocKey::MosaicRows.Name), 1,
                e->GetValue(DocKey::MosaicRows.Name));
    Group(list, text, u"Appearance", u"Appearence?");
    // The lower limit of 1 is all that is set here; the upper limit and the decimals stay those of
    // the slider row.
    SliderMinimum(ValueRow(list->AddLine(1), &CreateSliderComboProp, e,
                           DocKey::MosaicAppearance.Name),
                  1, e->GetValue(DocKey::MosaicAppearance.Name));
    const int32_t n = list->LineCount();
    EndSpacer(list);
    return n;
}

namespace {
// Push's lines without their end spacer.
int32_t PushLines(TEffectProp* e, TFrameOptionsList* list, bool single,
                  const TEffectTextLookup& text)
{
    AddTimeOptions(e, list, text);
    // Flip and Swap go on with more groups after these lines, so the count and the closing spacer
    // are left to the callers.
    return DirectionsBlock(e, list, single, text, &CreateTableCrossProp);
}
}  // namespace

int32_t AddPushOptions(TEffectProp* e, TFrameOptionsList* list, bool single,
                       const TEffectTextLookup& text)
{
    const int32_t n = PushLines(e, list, single, text);
    EndSpacer(list);
    return n;
}

// Ends with two spacers, the one from AddPushOptions and its own. The count comes from the first
// call and covers neither.
int32_t AddSlideOptions(TEffectProp* e, TFrameOptionsList* list, bool single,
                        const TEffectTextLookup& text)
{
    const int32_t n = AddPushOptions(e, list, single, text);
    EndSpacer(list);
    return n;
}

int32_t AddCurlingOptions(TEffectProp* e, TFrameOptionsList* list, bool single,
                          const TEffectTextLookup& text)
{
    AddTimeOptions(e, list, text);
    Group(list, text, u"Action", u"Action?");
    CheckListRow(list->AddLine(1), e, DocKey::EffectAction.Name, single,
                 {text(u"Unfolding", u"Unfolding?"), text(u"Folding", u"Folding?")});
    DirectionsBlock(e, list, single, text, &CreateTable3x3ReversedProp);
    Group(list, text, u"Options", u"Options?");
    // The value is the number of an item in the combo box. The three items are therefore added
    // before SetText, which would otherwise have nothing to pick from.
    TOptionsProp* pipe = list->AddLine(4)->AddProp(&CreateItemNumberProp);
    pipe->SetName(DocKey::CurlingPipe.Name);
    if (TComboHelper* combo = ComboHelperOf(pipe->Editor))
        combo->AddItems({text(u"RollingPipe", u"Rolling up to pipe?"),
                         text(u"ParallelMotion", u"Parallel motion?"),
                         text(u"BothVariants", u"Both variants?")});
    pipe->SetText(e->GetValue(DocKey::CurlingPipe.Name));
    TOptionsLine* radius = list->AddLine(3);
    Label(radius, text(u"Radius", u"Radius?"));
    ValueRow(radius, &CreatePercentProp, e, DocKey::CurlingRadius.Name);
    Label(radius, u"%");
    TOptionsLine* colour = list->AddLine(3);
    // A check box and the field it belongs to share a line but are two values with two keys: one
    // says whether the color is used, the other which color it is. The volume line below is built
    // the same way.
    TOptionsProp* useColour = colour->AddProp(
        &CreateCheckBoxProp, text(u"BackSideColor", u"Color of the Back Side?"),
        e->GetValue(DocKey::CurlingUseColor.Name));
    useColour->SetName(DocKey::CurlingUseColor.Name);
    ValueRow(colour, &CreateColorProp, e, DocKey::CurlingColor.Name, u"Color_HEX");
    TOptionsLine* volume = list->AddLine(3);
    TOptionsProp* useVolume = volume->AddProp(&CreateCheckBoxProp,
                                              text(u"Volume3D", u"3D Volume?"),
                                              e->GetValue(DocKey::CurlingUseVolume.Name));
    useVolume->SetName(DocKey::CurlingUseVolume.Name);
    // The volume runs from 0.05 to 0.5, so it needs two decimals to show its lowest value.
    SliderLimits(ValueRow(volume, &CreateSliderComboProp, e, DocKey::CurlingVolume.Name), 0.05,
                 0.5, 2, e->GetValue(DocKey::CurlingVolume.Name));
    const int32_t n = list->LineCount();
    // Comes after the radius, color and volume lines, since the columns are measured from what
    // those lines hold. The realignment then follows the new columns.
    FitFieldColumns(list);
    list->Realign(0);
    EndSpacer(list);
    return n;
}

int32_t AddFlipOptions(TEffectProp* e, TFrameOptionsList* list, bool single,
                       const TEffectTextLookup& text)
{
    PushLines(e, list, single, text);
    // This spacer closes the direction block and sets it off from the options that follow. Another
    // one closes the whole list at the end.
    EndSpacer(list);
    Group(list, text, u"Options", u"Options?");
    TOptionsLine* volume = list->AddLine(3);
    Label(volume, text(u"Volume3D", u"3D Volume?"));
    SliderLimits(ValueRow(volume, &CreateSliderComboProp, e, DocKey::FlipVolume.Name), 0.05, 0.5, 2,
                 e->GetValue(DocKey::FlipVolume.Name));
    // The check boxes carry their captions themselves, so their lines use format 0 and take no
    // part in the column widths of format 3.
    list->AddLine(0)
        ->AddProp(&CreateCheckBoxProp,
                  text(u"RotationAxisMiddleSlide", u"Rotation axis in the middle of slide?"),
                  e->GetValue(DocKey::FlipSpinCenter.Name))
        ->SetName(DocKey::FlipSpinCenter.Name);
    list->AddLine(0)
        ->AddProp(&CreateCheckBoxProp, text(u"NonLinearSpeed", u"Non-linear speed?"),
                  e->GetValue(DocKey::FlipNonLinearSpeed.Name))
        ->SetName(DocKey::FlipNonLinearSpeed.Name);
    // The volume line is the one line of format 3 here, and its columns can be set once it is
    // complete.
    FitFieldColumns(list);
    const int32_t n = list->LineCount();
    EndSpacer(list);
    return n;
}

int32_t AddSwapOptions(TEffectProp* e, TFrameOptionsList* list, bool single,
                       const TEffectTextLookup& text)
{
    PushLines(e, list, single, text);
    EndSpacer(list);
    Group(list, text, u"Options", u"Options?");
    // One slider line of Swap: the key of the value, the caption key with its default text, and
    // the range with the decimals shown.
    struct TSwapRow {
        const char16_t *Key, *Caption, *Default;
        double Min, Max;
        int32_t Decimals;
    };
    // Depth goes from 1 to 10 and the angle from 0 to 90 in whole numbers, while the distance from
    // 0.5 to 3 has two decimals. A new slider needs just one more line here.
    static constexpr TSwapRow kRows[] = {
        {DocKey::SwapDepth.Name, u"Depth", u"Depth?", 1, 10, 0},
        {DocKey::SwapDistance.Name, u"Distance", u"Distance?", 0.5, 3, 2},
        {DocKey::SwapAngle.Name, u"Angle", u"Angle?", 0, 90, 0}};
    for (const TSwapRow& r : kRows) {
        TOptionsLine* line = list->AddLine(3);
        Label(line, text(r.Caption, r.Default));
        SliderLimits(ValueRow(line, &CreateSliderComboProp, e, r.Key), r.Min, r.Max, r.Decimals,
                     e->GetValue(r.Key));
    }
    FitFieldColumns(list);
    const int32_t n = list->LineCount();
    EndSpacer(list);
    return n;
}

// --- user props ---------------------------------------------------------------------------------

TOptionsProp* AddFloatSliderItem(TFrameOptionsList* list, const TEffectTextLookup& text,
                                 const UnicodeString& spec, const UnicodeString& value)
{
    // The fields of this item are separated by commas.
    // "caption:Speed,minvalue:2,maxvalue:8,default:5" gives a labelled slider from 2 to 8 that
    // shows 5 when no value is passed in.
    const std::vector<UnicodeString> fields = SplitText(spec, u',');
    const UnicodeString shown = value.empty() ? SpecField(fields, u"default") : value;
    TOptionsLine* line = CaptionLine(list, text, fields);
    TOptionsProp* row = line->AddProp(&CreateSliderComboProp, {}, shown);
    const UnicodeString decimals = SpecField(fields, u"decimal");
    // Without limits in the spec the slider runs from 0 to 100 with 2 decimals. The decimals are
    // held between 0 and 16, so "decimal:20" counts as 16.
    SliderLimits(row, NumberField(SpecField(fields, u"minvalue"), 0),
                 NumberField(SpecField(fields, u"maxvalue"), 100),
                 std::clamp(int32_t(NumberField(decimals, 2)), 0, 16), shown);
    return row;
}

TOptionsProp* AddEditIntItem(TFrameOptionsList* list, const TEffectTextLookup& text,
                             const UnicodeString& spec, const UnicodeString& value)
{
    const std::vector<UnicodeString> fields = SplitText(spec, u',');
    TOptionsLine* line = CaptionLine(list, text, fields);
    const UnicodeString shown = value.empty() ? SpecField(fields, u"default") : value;
    TOptionsProp* row = line->AddProp(&CreateFloatEditProp);
    const UnicodeString decimalText = SpecField(fields, u"decimal");
    const int32_t decimals = std::clamp(int32_t(NumberField(decimalText, 2)), 0, 16);
    // Fractions have to be asked for. Without a decimal field the field takes whole numbers,
    // though the count above falls back to 2, and "decimal:0" means whole numbers as well.
    const bool fractional = !decimalText.empty() && decimals != 0;
    const double min = NumberField(SpecField(fields, u"minvalue"), 0);
    const double max = NumberField(SpecField(fields, u"maxvalue"), 100);
    if (TFrameEdit* edit = EditOf(row)) {
        TSpinEditHelper* spin = SpinEditHelperOf(edit);
        spin->SetRange(min, max);
        spin->Decimals = decimals;
        spin->SetNumberKind(fractional ? 1 : 0);
        // Written again after the number kind is set, so that the count from the spec stands
        // whatever that call does to it.
        if (fractional)
            spin->Decimals = decimals;
    }
    // The row has limits of its own beside those of the spin helper. Both get the same range, as a
    // value could otherwise pass one and fail the other.
    if (auto* f = dynamic_cast<TOptionsPropFloatEdit*>(row)) {
        f->Min = min;
        f->Max = max;
        f->Decimals = fractional ? decimals : 0;
    }
    // Comes last, so the value is shown under the range and decimals set above.
    row->SetText(shown);
    return row;
}

TOptionsProp* AddEditItem(TFrameOptionsList* list, const TEffectTextLookup& text,
                          const UnicodeString& spec, const UnicodeString& value)
{
    const std::vector<UnicodeString> fields = SplitText(spec, u',');
    TOptionsLine* line = CaptionLine(list, text, fields);
    // This item names its default "edit", not "default" as the number items do.
    return line->AddProp(&CreateEditProp, {}, value.empty() ? SpecField(fields, u"edit") : value);
}

TOptionsProp* AddComboItem(TFrameOptionsList* list, const TEffectTextLookup& text,
                           const UnicodeString& spec, const UnicodeString& value)
{
    const std::vector<UnicodeString> fields = SplitText(spec, u',');
    const UnicodeString items = SpecField(fields, u"items");
    TOptionsProp* row = list->AddLine(4)->AddProp(&CreateItemNumberProp);
    if (TComboHelper* combo = ComboHelperOf(row->Editor)) {
        std::vector<UnicodeString> texts;
        // An empty list must not be split, as that would give one blank item. "items:Slow|Fast"
        // gives two, each looked up in the language texts with its own word as the default.
        if (!items.empty())
            for (const UnicodeString& item : SplitText(items, u'|'))
                texts.push_back(text(item, item));
        combo->AddItems(texts);
    }
    UnicodeString shown = value.empty() ? SpecField(fields, u"default") : value;
    // The value is an item number, not its text. With neither a value nor a default in the spec
    // the first item is shown.
    if (shown.empty())
        shown = u"1";
    row->SetText(shown);
    return row;
}

TOptionsProp* AddListItem(TFrameOptionsList* list, bool single, const TEffectTextLookup& text,
                          const UnicodeString& spec, const UnicodeString& value)
{
    // The fields are split at semicolons here, unlike in the number, edit and combo items, which
    // split at commas.
    const UnicodeString items = SpecField(SplitText(spec, u';'), u"items");
    TOptionsProp* row = list->AddLine(1)->AddProp(&CreateCheckListProp);
    // A name to begin with: AddUserPropOptions replaces it by the id of the prop when the item
    // comes from there.
    row->SetName(DocKey::EffectAction.Name);
    std::vector<UnicodeString> captions;
    if (!items.empty())
        for (const UnicodeString& item : SplitText(items, u'|'))
            captions.push_back(text(item, item));
    AddCheckItems(row, single, captions);
    row->SetText(value);
    return row;
}

TOptionsProp* AddButtonsItem(TFrameOptionsList* list, bool single, const TEffectTextLookup&,
                             const UnicodeString& spec, const UnicodeString& value)
{
    TOptionsProp* row = list->AddLine(2)->AddProp(&CreateButtonTableProp);
    if (auto* table = dynamic_cast<TFrameButtonTable*>(row->Editor)) {
        // The table gets its buttons from the spec before the row is laid out and the value is
        // set, as both depend on the buttons.
        SetupButtonTable(table, spec);
        table->SetMultiSelect(!single);
    }
    row->Layout();
    row->SetText(value);
    return row;
}

// Picks the item by its kind, ignoring case. Null means that no row holds a value: either the kind
// is "group", which adds just a heading, or it is unknown and adds nothing. The caller must then
// not name or fill a row.
TOptionsProp* AddOptionItem(TFrameOptionsList* list, bool single, const TEffectTextLookup& text,
                            const UnicodeString& kind, const UnicodeString& spec,
                            const UnicodeString& value)
{
    if (SameText(kind, u"floatslider"))
        return AddFloatSliderItem(list, text, spec, value);
    if (SameText(kind, u"combo"))
        return AddComboItem(list, text, spec, value);
    if (SameText(kind, u"edit"))
        return AddEditItem(list, text, spec, value);
    if (SameText(kind, u"editint"))
        return AddEditIntItem(list, text, spec, value);
    if (SameText(kind, u"group")) {
        // "type:group:Looks" is captioned "Looks": the text after the kind (up to the next
        // field), not the kind word itself; a bare "group:Looks" still reads "Looks".
        const size_t end = spec.find(u';');
        const std::vector<UnicodeString> parts = SplitText(spec.substr(0, end), u':');
        const UnicodeString caption = parts.size() > 2 && SameText(parts[1], kind) ? parts[2]
                                      : parts.size() > 1                          ? parts[1]
                                                                                  : UnicodeString();
        list->AddGroupCaption(text(caption, caption));
        return nullptr;
    }
    if (SameText(kind, u"list")) {
        Group(list, text, u"Variants", u"Variants?");
        TOptionsProp* row = AddListItem(list, single, text, spec, value);
        // A line without rows sets the list off from the item that follows. It is added after the
        // row is built and does not change what is returned.
        list->AddLine(0);
        return row;
    }
    if (SameText(kind, u"buttons")) {
        Group(list, text, u"Directions", u"Directions?");
        TOptionsProp* row = AddButtonsItem(list, single, text, spec, value);
        list->AddLine(0);
        return row;
    }
    return nullptr;
}

// Builds the options of transitions that describe them in their own numbered props. The numbers
// are collected and put in order first, then each prop is split into fields and handed to
// AddOptionItem by its type. The result counts the lines added here, the duration included.
int32_t AddUserPropOptions(TEffectProp* e, TFrameOptionsList* list, bool single,
                           const TEffectTextLookup& text)
{
    const int32_t before = list->LineCount();
    AddTimeOptions(e, list, text);
    int32_t count = 0;
    // A count that is missing or unreadable means no props, and just the duration is shown.
    if (!TryParseInt(e->GetValue(DocKey::EffectUserPropCount.Name), count))
        count = 0;
    // Only the props the entry holds: a downloaded transition may claim any count.
    std::vector<int64_t> present;
    const UnicodeString UserPropName = DocKey::EffectUserProp.Name;
    // An entry that stands for another one has its props in that target, so the target's items are
    // searched.
    TEffectProp* holder = e->Target() ? e->Target() : e;
    if (count > 0 && holder->Obj) {
        TIniList* obj = reinterpret_cast<TIniList*>(holder->Obj);
        for (int32_t i = 0; i < obj->Count(); ++i) {
            TIniItem* item = obj->Items(i);
            if (!item)
                continue;
            const int64_t n = NumberedNameNumber(item->Name(), UnicodeToUTF8(UserPropName));
            // Numbers begin at 1 and end at the stated count. With a count of 3 and props 1, 3 and
            // 7 held, 1 and 3 are kept. The work is bounded by what is held, not by the count.
            if (n >= 1 && n <= count)
                present.push_back(n);
        }
    }
    // The items are held in any order, so they are sorted as numbers, which puts 10 after 2. A
    // number found twice then stands side by side and is reduced to one, or its option would
    // appear twice.
    std::sort(present.begin(), present.end());
    present.erase(std::unique(present.begin(), present.end()), present.end());
    for (int64_t n : present) {
        const UnicodeString prop = e->GetValue(UserPropName + IntToStr(int32_t(n)));
        const std::vector<UnicodeString> fields = SplitText(prop, u';');
        const UnicodeString kind = SpecField(fields, u"type");
        // A prop without a type cannot be shown and is left out; the others keep their order.
        if (kind.empty())
            continue;
        // An empty value is passed so that the item first shows the default from its spec. A
        // stored value replaces it below.
        TOptionsProp* row = AddOptionItem(list, single, text, kind, prop, u"");
        if (!row)
            continue;
        const UnicodeString id = SpecField(fields, u"id");
        // The id is the key under which the entry stores this value, so the row takes it as its
        // name.
        row->SetName(id);
        // A transition that never stored the key keeps the item's own default.
        if (!id.empty())
            if (const UnicodeString stored = e->GetValue(id); !stored.empty())
                row->SetText(stored);
    }
    return list->LineCount() - before;
}

void AddNoTransitionNote(TFrameOptionsList* list, const TEffectTextLookup& text)
{
    // No name: the named rows are the entry's values.
    Label(list->AddLine(4), text(u"DefaultPlaysNone", u"No transition plays?"));
}

int32_t AddEffectOptions(TEffectProp* e, TFrameOptionsList* list, bool single,
                         const TEffectTextLookup& text, const TRect& hitRect,
                         const TRect& mapRect)
{
    using TBuilder = int32_t (*)(TEffectProp*, TFrameOptionsList*, bool,
                                 const TEffectTextLookup&);
    // Ties a transition's name to the function that builds its options. The functions share one
    // signature, so some of them take arguments they do not use.
    struct TNamedBuilder {
        const char16_t* Name;
        TBuilder Build;
    };
    static constexpr TNamedBuilder kBuilders[] = {
        {u"default", &AddDefaultOptions},   {u"defowntime", &AddDefOwnTimeOptions},
        {u"dissolve", &AddDissolveOptions}, {u"quick", &AddQuickOptions},
        {u"hourhand", &AddHourhandOptions}, {u"gates", &AddGatesOptions},
        {u"page", &AddPageOptions},         {u"mosaic", &AddMosaicOptions},
        {u"push", &AddPushOptions},         {u"slide", &AddSlideOptions},
        {u"curling", &AddCurlingOptions},   {u"flip", &AddFlipOptions},
        {u"swap", &AddSwapOptions},
    };
    // The name decides alone. A name found neither here nor in the table is treated as a
    // transition that describes its options in its own props.
    const UnicodeString name = e->GetName();
    if (SameText(name, u"shapes"))
        return AddShapesOptions(e, list, single, text, hitRect, mapRect);
    for (const TNamedBuilder& b : kBuilders)
        if (SameText(name, b.Name))
            return b.Build(e, list, single, text);
    return AddUserPropOptions(e, list, single, text);
}

// --- centre target ------------------------------------------------------------------------------

TOptionsProp_CenterTarget::TOptionsProp_CenterTarget(TDrawFrame* frame) : TOptionsProp(frame) {}

// The target listens to both edits. It leaves them before it goes, so that an edit destroyed later
// does not report to an object that no longer exists.
void TOptionsProp_CenterTarget::Dispose()
{
    SetCoordinateEdits(nullptr, nullptr);
    TOptionsProp::Dispose();
}

// Both rectangles are compared with the mouse position on the screen, so they have to be given in
// screen coordinates. The first says where the mouse counts, the second is the area the point is
// measured against.
void TOptionsProp_CenterTarget::SetTargetRects(const TRect& hit, const TRect& map)
{
    HitRect = hit;
    MapRect = map;
}

void TOptionsProp_CenterTarget::SetCoordinateEdits(TFrameEdit* editX, TFrameEdit* editY)
{
    // The old edits are left before the new ones are stored, otherwise the target would go on
    // listening to fields it no longer knows.
    for (TFrameEdit* old : {EditX, EditY})
        if (old)
            old->GetEvents()->Remove(fcDestroy, this);
    EditX = editX;
    EditY = editY;
    // Listening for the destruction of an edit lets HandleEvent drop the pointer in time, as the
    // edits are not owned here.
    for (TFrameEdit* edit : {EditX, EditY})
        if (edit)
            edit->GetEvents()->Add(fcDestroy, this);
}

// The value is a text "x,y" with both as shares of the slide area: "1,0" is its right upper
// corner. After a write the text is made again from what was understood, so a bad value comes back
// empty.
void TOptionsProp_CenterTarget::AccessValue(UnicodeString& text, const UnicodeString& newText,
                                            bool write)
{
    if (write) {
        const size_t comma = newText.find(u',');
        double x = 0, y = 0;
        // The comma is tested first, as the two parts can be cut out just when there is one. Both
        // have to be finite numbers; otherwise there is no point and the coordinates go back to 0.
        HasPoint = comma != UnicodeString::npos &&
                   TryLocalStrToFloat(newText.substr(0, comma), x) &&
                   TryLocalStrToFloat(newText.substr(comma + 1), y) && std::isfinite(x) &&
                   std::isfinite(y);
        PointX = HasPoint ? float(x) : 0;
        PointY = HasPoint ? float(y) : 0;
    }
    text = HasPoint ? FloatToStrTrim(PointX, 16) + u"," + FloatToStrTrim(PointY, 16)
                    : UnicodeString();
}

// While the mouse is dragged the point is taken over quietly. On release the listeners are told
// and the two edits are filled.
void TOptionsProp_CenterTarget::Commit(bool notify)
{
    HasPoint = true;
    if (!notify)
        return;
    FireEvent(kCenterTargetCommitted, nullptr);
    // The edits show whole percents of the shares held here: 0.375 becomes 37.5 and is rounded to
    // 38. An edit that is gone is passed over.
    if (EditX)
        EditX->SetText(IntToStr(int32_t(std::lround(double(PointX) * 100))));
    if (EditY)
        EditY->SetText(IntToStr(int32_t(std::lround(double(PointY) * 100))));
}

// Choosing is a drag: pressing the button on the link begins it, moving over the slide takes the
// point along, and releasing over the slide commits it. A release elsewhere ends the drag without
// a commit.
void TOptionsProp_CenterTarget::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TOptionsProp::HandleEvent(sender, code, param);
    // An edit is going away. Its pointer is cleared so that a later commit does not write to it.
    if (code == fcDestroy) {
        if (sender == EditX)
            EditX = nullptr;
        if (sender == EditY)
            EditY = nullptr;
        return;
    }
    if (code != fcMouseEvent || sender != CaptionControl || !param)
        return;
    auto& mouse = *static_cast<TMouseEx*>(param);
    const TPoint p = mouse.ScreenPos;
    // The left and top edges belong to the area, the right and bottom ones do not, so neighbouring
    // areas would not share a pixel.
    const bool inside =
        p.X >= HitRect.Left && p.X < HitRect.Right && p.Y >= HitRect.Top && p.Y < HitRect.Bottom;
    // The point relative to the slide area; an empty area relates nothing and the point stays.
    auto take = [&] {
        const double w = double(MapRect.Right) - MapRect.Left;
        const double h = double(MapRect.Bottom) - MapRect.Top;
        if (w == 0 || h == 0)
            return false;
        // For an area from 100 to 500 a position of 200 gives (200 - 100) / 400 = 0.25. The width
        // and height are floating point, so the division keeps the fraction.
        PointX = float((p.X - MapRect.Left) / w);
        PointY = float((p.Y - MapRect.Top) / h);
        return true;
    };
    if (mouse.Kind == fkDown && mouse.Button == 1) {
        Capturing = true;
    } else if (mouse.Kind == fkUp && Capturing) {
        Capturing = false;
        // An area without width or height yields no new point. The release then commits the point
        // held before, if there is one.
        if (inside && (take() || HasPoint))
            Commit(true);
    } else if (mouse.Kind == fkMove && (Capturing || (mouse.Shift & ssLeft)) && inside) {
        if (take())
            Commit(false);
    }
    mouse.Cursor = Capturing ? 5 : 0;
}

// Builds the link that starts the drag and makes it both the caption and the editor of the row.
// HandleEvent accepts mouse events just from the caption control, so the link must be the one set
// there.
TOptionsProp* CreateCenterTargetProp(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsProp_CenterTarget(frame), u"");
    TFrameCaption* link = CreateFrameCaption(p->CreateChildFrame(), u"centertarget link");
    link->SetText(GetEffectText(u"centertarget", u"Choose center of effect?"));
    // The link has to receive the mouse itself, as the drag begins with a press on it.
    link->SetMouseTransparent(false);
    HyperlinkHelperOf(link);
    p->LinkImage = CreateFrameImage(link->CreateChildFrame(), u"");
    link->Layout();
    p->SetEditor(link, link);
    link->GetEvents()->Add(fcMouseEvent, p);
    link->GetEvents()->Add(fcMouseLeave, p);
    return p;
}

}  // namespace kov
