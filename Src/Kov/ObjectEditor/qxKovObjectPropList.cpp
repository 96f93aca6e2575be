/*
 * Builds and drives a two-tab panel: one list has rows made from a property table for the selected
 * objects, the other has rows for each keyframe group. The constructor builds both lists once;
 * later SetObjects and SetKeyFrames swap the selection and the rows are shown, hidden and
 * refilled. Edits arrive in HandleEvent, are written to the objects or keyframes, and leave
 * through NotifyChange. UpdateLock marks texts the panel sets itself, and StaticRefreshLock holds
 * back refreshes while values are written; both are counters, so each increment needs its
 * decrement.
 */
#include "qxKovObjectPropList.h"
#include "KovDocBoxKeys.h"
#include "KovDocObjectKeys.h"
#include "KovDocMediaKeys.h"
#include "KovDocImageKeys.h"

#include "qxKovObjectPropListCfg.h"
#include "KovEditorImages.h"
#include "KovObjectEditorCommands.h"
#include "qxFormServices.h"
#include "qxFrameHint.h"
#include "qxImage.h"
#include "qxKovButtonWizard.h"
#include "KovShadowFrame.h"
#include "qxLocal.h"
#include "ProgramTypes.h"
#include "qxKovObjectEditorMods.h"
#include "qxKovObjectFilters.h"
#include "qxApplication.h"
#include "qxPasRes.h"
#include "qxStdFrameControls.h"
#include "KovLangTexts.h"
#include "qxCommFrameControls.h"
#include "qxControlStyles.h"
#include "qxFrameControlStyles.h"
#include "qxControlsCommon.h"
#include "qxFrameLiteTabs.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxFrameCaption.h"
#include "qxFrameCaptionUtils.h"
#include "qxComboFontHelper.h"
#include "qxFloatEditHelper.h"
#include "qxKovObjectEditorControls.h"
#include "qxFrameEdit.h"
#include "qxStdFrameEdit.h"
#include "qxIni.h"
#include "qxMenuServices.h"
#include "qxCaseFolding.h"
#include "qxKovObjectProps.h"
#include "qxStringUtils.h"
#include "qxUTF8.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kov {

// Outlives the panel: TabChanged stores the tab here and the next panel's constructor opens on it.
int32_t ObjectPropListTab = 0;

namespace {


// Keyframes of these objects have no animated parameters to show.
bool HasNoAnimation(uint8_t type)
{
    return type == kotSplitter || type == kotMaskStencil || type == kotMaskContent;
}

// A comma counts as the decimal point and the whole text has to be a number: "1,5" gives 1.5,
// while "12px", "1,000.5" and an empty text fail. Infinity and NaN are refused too, so callers get
// a finite value whenever this returns true.
bool ParseFloatText(const UnicodeString& text, double& value)
{
    std::string s = UnicodeToUTF8(Trim(text));
    std::replace(s.begin(), s.end(), ',', '.');
    if (s.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(s.c_str(), &end);
    return end && *end == 0 && std::isfinite(value);
}

UnicodeString FloatText(double v, int32_t decimals = 3)
{
    // decimals places at most, trailing zeros dropped.
    if (!std::isfinite(v))
        return {};
    // Large enough for the longest double: a sign, 309 digits, the point and 6 decimals.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 6), v);
    std::string s = buf;
    // Zeros are dropped only while a point is present, so "12.500" becomes "12.5" and "100.000"
    // becomes "100", but "100" printed with 0 decimals keeps its zeros.
    while (s.find('.') != std::string::npos && (s.back() == '0' || s.back() == '.')) {
        const bool dot = s.back() == '.';
        s.pop_back();
        if (dot)
            break;
    }
    // A small negative value rounds to a signed zero: -0.0001 with 3 decimals prints as "-0.000"
    // and is trimmed to "-0".
    if (s == "-0")
        s = "0";
    return UTF8ToUnicode(s);
}

// The groups of the Animation tab, top to bottom.
struct TAnimGroupDef {
    int32_t Group;
    const char16_t* Section;
    const char16_t* Key;
    const char16_t* Default;
    int32_t Label;  // measure label, -1 none
    int32_t Decimals;
    bool Clamp;
    // Up to three value fields; RowCount tells how many are filled, and the others are left as
    // empty braces.
    struct {
        const char16_t* Letter;
        int32_t Param;
        double Min, Max;
        bool Clamp;
    } Rows[3];
    int32_t RowCount;
};
// The order here is the order on screen. A row's Min and Max go to its drag handle in
// AttachParamController, but SetParam limits a value only when the row's Clamp is true: an opacity
// of 150 becomes 100, while an angle of 400 stays 400. The colour group has no value rows, only
// its check box and its modifiers list.
constexpr TAnimGroupDef kAnimGroups[] = {
    {kgPos, u"Objects", u"M_Pan", u"Pan", 0, 3, false,
     {{u"X", kpPosX, -100, 100, false}, {u"Y", kpPosY, -100, 100, false},
      {u"Z", kpPosZ, -100, 100, false}}, 3},
    {kgScale, u"Objects", u"M_Zoom", u"Zoom", 1, 3, false,
     {{u"X", kpScaleX, 0, 200, false}, {u"Y", kpScaleY, 0, 200, false}, {}}, 2},
    {kgAngle, u"Objects", u"M_Rotate", u"Rotate", -1, 3, false,
     {{u"C", kpAngle, -360, 360, false}, {u"Y", kpAngleY, -360, 360, false},
      {u"X", kpAngleX, -360, 360, false}}, 3},
    {kgCenter, u"Objects", u"M_Center", u"Center", -1, 3, false,
     {{u"X", kpCenterX, -100, 100, false}, {u"Y", kpCenterY, -100, 100, false}, {}}, 2},
    {kgFrame, u"Objects", u"M_Framing", u"Zoom && Shift", -1, 3, true,
     {{u"S", kpFrameS, 100, 2147483647.0, true}, {u"X", kpFrameX, -100, 100, true},
      {u"Y", kpFrameY, -100, 100, true}}, 3},
    {kgOpacity, u"Objects", u"M_Opacity", u"Opacity", -1, 1, true,
     {{u"A", kpOpacity, 0, 100, true}, {}, {}}, 1},
    {kgBlur, u"ColorCorrect", u"Blur", u"Blur", -1, 1, false,
     {{u"R", kpBlur, -20, 400, false}, {u"D", kpBlurDir, -360, 360, false},
      {u"B", kpBlurBokeh, 0, 100, true}}, 3},
    {kgColor, u"ColorCorrect", u"Caption", u"Color correction", -1, 0, false, {{}, {}, {}}, 0},
};

struct TParamDef {
    double Min = 0, Max = 0;
    bool Clamp = false;
    int32_t Decimals = 3;
};
// A parameter without a row in the table gets an empty range, no clamping and 3 decimals.
TParamDef ParamDefOf(int32_t p)
{
    for (const TAnimGroupDef& g : kAnimGroups)
        for (int32_t i = 0; i < g.RowCount; ++i)
            if (g.Rows[i].Param == p)
                return {g.Rows[i].Min, g.Rows[i].Max, g.Rows[i].Clamp, g.Decimals};
    return {};
}

// The value a row's letter resets to.
double ParamResetValue(int32_t p)
{
    // Scale and opacity rest at 100. Other parameters take the value nearest to 0 inside their
    // range: the framing's "S" has a minimum of 100 and gives 100, blur with its range of -20 to
    // 400 gives 0.
    if (p == kpScaleX || p == kpScaleY || p == kpOpacity)
        return 100;
    const TParamDef d = ParamDefOf(p);
    if (d.Min > 0)
        return d.Min;
    return d.Max >= 0 ? 0 : d.Max;
}

int32_t GroupOfParam(int32_t p)
{
    return p >= 0 && p < kObjectParamCount ? ObjectParamTable[p].Group : -1;
}

bool EndsWithGif(const UnicodeString& file)
{
    const UnicodeString t = Trim(file);
    return t.size() >= 4 && SameText(t.substr(t.size() - 4), u".gif");
}

}  // namespace

// --- row groups ---------------------------------------------------------------------------------

void TOptionsPropGroup::SetVisible(bool visible)
{
    for (TOptionsProp* p : Props)
        p->SetVisible(visible);
}

// The first member answers for the group, which holds as long as visibility is changed through
// SetVisible. An empty group counts as hidden.
bool TOptionsPropGroup::IsVisible() const
{
    if (Props.empty())
        return false;
    return Props.front()->GetVisible();
}

// --- formats ------------------------------------------------------------------------------------

TPropListFormats ComputePropListFormats(int32_t w, int32_t x0, int32_t g, int32_t toggleStep,
                                        int32_t checkWidth)
{
    TPropListFormats f;
    const int32_t w1 = std::max(0, w - x0);
    // Three equal pairs of a narrow cell (g wide) and a wide one. With x0 = 0, w = 300 and g = 18
    // the columns are 0, 18, 100, 118, 200 and 218. For format 11 with the same numbers, a
    // checkWidth of 130 puts the button at 148, 0 puts it at 118, and 200 is cut to half the width
    // and puts it at 168.
    const int32_t c0 = x0, c1 = x0 + g, c2 = x0 + w1 / 3, c3 = x0 + w1 / 3 + g,
                  c4 = x0 + 2 * w1 / 3, c5 = x0 + 2 * w1 / 3 + g;
    // The captions take a third, the values two: a list's longest entry ("Gaussian, extended")
    // needs them at the column's default width.
    f.Columns[0] = {x0};
    f.Columns[2] = {x0, c4};
    f.Columns[3] = {c0, c1, c2, c3, c4, c5};
    f.Columns[4] = {c0, c3, c4};
    f.Columns[5] = {c0, c3};
    f.Columns[6] = {x0 + 1, x0 + 1 + toggleStep, x0 + 1 + 2 * toggleStep,
                    x0 + 1 + 3 * toggleStep, c3};
    f.Columns[7] = {c0, c3, c4, c5};
    f.Columns[8] = {c0, c5};
    f.Columns[9] = {c0, c1, c2, c3, c4, c5};
    f.Columns[10] = {c0, c3, (c5 + w) / 2};
    // A check box with a button beside it: the box takes what its caption needs (a third at
    // least, half at most) and the button gives way.
    f.Columns[11] = {c0, x0 + std::max(w1 / 3, std::min(checkWidth, w1 / 2)) + g};
    return f;
}

// The width the check boxes of list's lines that have a button beside them need to show their
// captions whole, with the fonts they draw with (0 while they cannot measure). Every line counts,
// shown or not, so that the column stays where it is when the selection changes.
static int32_t MeasureCheckColumn(TFrameOptionsList* list)
{
    int32_t need = 0;
    for (TOptionsLine* line : list->Lines) {
        TOptionsProp* p = line->Format == 11 ? line->GetProp(0) : nullptr;
        auto* box = p ? dynamic_cast<TFrameCheckBox*>(p->GetEditor()) : nullptr;
        TFrameCaption* c = box ? box->GetCaption() : nullptr;
        const int32_t pref = c ? c->GetPreferredWidth() : 0;
        if (pref <= 0)
            continue;
        // The box and its gap, then the caption.
        const TRect r = c->GetBoundsRect();
        // The space before the caption is taken from the side the box stands on, so it is measured
        // from the right edge when the box runs right to left. A caption that starts at 20 and
        // prefers 110, with margins of 2 and 2, needs 134.
        const int32_t w = pref + (box->RightToLeft ? box->Width() - r.Right : r.Left);
        need = std::max(need, w + p->MarginLeft + p->MarginRight);
    }
    return need;
}

// --- the panel ----------------------------------------------------------------------------------

TKovObjectPropList::TKovObjectPropList(TDrawFrame* frame) : TFrameControl(frame)
{
    Tabs = CreateLiteTabs(this);
    Tabs->AddTab(GetLangText(u"Objects", u"Tab_StaticProps", u"Properties"));
    Tabs->AddTab(GetLangText(u"Objects", u"Tab_AnimatedProps", u"Animation"));
    Tabs->GetEvents()->Add(fcChange, this);
    Host = CreateFramePanel(CreateChildFrame(), u"PropHost");
    TControlStyles* styles = GetStyles();
    Host->SetColor(styles && styles->Store ? styles->Store->RampColor(0.1) : 0xFFF3F3F3);
    Host->SetClipChildren(true);
    StaticList = CreateOptionsList(Host);
    AnimatedList = CreateOptionsList(Host);
    for (TFrameOptionsList* list : {StaticList, AnimatedList}) {
        const int32_t m = Scale(8);
        list->MarginLeft = list->MarginTop = list->MarginRight = list->MarginBottom = m;
        if (list->Panel)
            list->Panel->GetEvents()->Add(fcResize, this);
    }
    // The rows made next take their columns from formats 2 to 11, so these are filled first. The
    // check boxes do not exist yet; their width is measured when a list's panel is resized.
    UpdateAllLineFormats();
    BuildStaticRows();
    BuildAnimatedRows();
    // A change of index reaches TabChanged through the tabs' event. When the index already matches
    // there is no change to report, so TabChanged is called directly; it hides the list of the
    // other tab. Both lists must exist by then.
    if (Tabs->TabIndex != ObjectPropListTab)
        Tabs->SetTabIndex(ObjectPropListTab);
    else
        TabChanged();
    // Starts from an empty selection, which disables the animated lines and blanks their fields.
    SetKeyFrames({});
}

void TKovObjectPropList::Dispose()
{
    // A posted ModsPosted holds a pointer to this panel, so it must not be left waiting once the
    // panel goes.
    if (FModsCall) {
        Free(FModsCall);  // never ran: cancelled
        FModsCall = nullptr;
    }
    // The rows are disposed while the lists they point to still exist; the base class is disposed
    // last. VisibleRows holds plain pointers into Rows and is emptied with it.
    for (const TRef<TSimplePropHelper>& r : Rows)
        r->Dispose();
    Rows.clear();
    VisibleRows.clear();
    SimpleHelper = nullptr;
    KeyFrames.clear();
    Objects.clear();
    BlurDirectionRow.Clear();
    BlurBokehRow.Clear();
    TFrameControl::Dispose();
}

UnicodeString TKovObjectPropList::GetShadowDialogPlacement()
{
    if (ShadowForm) {
        const UnicodeString text = SaveFormPlacement(ShadowForm, ShadowReference);
        // The offset alone: the dialog keeps its own size.
        const size_t first = text.find(u',');
        // Cuts the text at its second comma: "10,20,640,480" gives "10,20". With fewer than two
        // commas the search yields npos and the whole text is kept.
        const size_t second =
            first == UnicodeString::npos ? first : text.find(u',', first + 1);
        ShadowPlacement = text.substr(0, second);
    }
    return ShadowPlacement;
}

// Runs the dialog modally on the nodes of the selected objects, or of their text children when
// textChild is set. Accepting it writes through ApplyShadowDialog and then finishes the row's
// command; cancelling sends pckNothing, which tells the listener that the attempt is over without
// an edit.
void TKovObjectPropList::OpenShadowDialog(TSimplePropHelper* row, bool textChild)
{
    if (Objects.empty() || !row)
        return;
    TFormServices* owner = FormServicesOf(this);
    ShadowReference = owner ? TFormServices::GetBoundsRect(owner) : TRect{};
    ShadowForm = CreateFormServices(3, false);
    ShadowForm->IsMainForm = false;
    ShadowDialog = CreateDialogForm<TKovShadowFrame>(ShadowForm->RootControl);
    ShadowDialog->Build(TShadowKind::Object, ShadowOptionsFile);
    ShadowForm->SetCaption(GetTranslation(u"Objects", u"M_Obj_ShadowCaption", u"Shadow Dialog"));
    ShadowForm->SetClientSize(ShadowDialog->Width(), ShadowDialog->Height());
    const TRect size = TFormServices::GetBoundsRect(ShadowForm);
    RestoreFormPlacement(ShadowForm, ShadowPlacement, ShadowReference, size.Width(),
                         size.Height());
    // ApplyShadowDialog reads this flag to write to the same nodes that were loaded here.
    ShadowTextChild = textChild;
    ShadowDialog->ClearSections();
    for (TKovObjectProps* o : Objects) {
        TKovObjectProps* edited = textChild ? GetTextProps(o) : o;
        if (edited && edited->Node)
            ShadowDialog->AddSection(edited->Node);
    }
    ShadowDialog->Reload();
    const bool ok = ShadowForm->ShowModal(owner);
    if (ok) {
        ApplyShadowDialog();
        row->CommandDone();
    } else {
        NotifyChange(pckNothing);
    }
    // The nodes may go with the next edit: only the dialog's place is kept for the next run.
    GetShadowDialogPlacement();
    ShadowDialog->ClearSections();
    // The placement has been read by now, as that needs the living form. Both pointers are then
    // cleared because GetShadowDialogPlacement and ApplyShadowDialog test them to tell whether a
    // dialog is open.
    Free(ShadowForm);
    ShadowForm = nullptr;
    ShadowDialog = nullptr;
}

// The dialog writes its own values into the nodes first; the 3D flag is then added to each
// object's node, and the preview comes last so that it shows both.
void TKovObjectPropList::ApplyShadowDialog()
{
    if (!ShadowDialog)
        return;
    ShadowDialog->SaveToSections();
    const UnicodeString state =
        ShadowDialog->Shadow3DRow ? ShadowDialog->Shadow3DRow->GetText() : UnicodeString();
    for (TKovObjectProps* o : Objects) {
        TKovObjectProps* edited = ShadowTextChild ? GetTextProps(o) : o;
        // An undecided box (the objects differ) leaves each its own.
        if (edited && (state == u"0" || state == u"1"))
            WriteDoc(edited->Node, DocKey::Shadow3D, state == u"1");
    }
    if (OnPreview)
        OnPreview(Objects);
}

void TKovObjectPropList::Resize()
{
    const int32_t tabsH = ScaleY(24);
    if (Tabs)
        Tabs->SetBoundsRect({0, 0, Width(), tabsH});
    // The lower edge never rises above the tabs, so a panel shorter than the tab strip gives the
    // host a height of 0 and not a negative one.
    if (Host)
        Host->SetBoundsRect({0, tabsH, Width(), std::max(tabsH, Height())});
    TFrameControl::Resize();
}

// Recomputes formats 2 to 11 for one list. The result depends on the client width and on the
// widest check box beside a button, so both are remembered for each list.
void TKovObjectPropList::UpdateLineFormats(TFrameOptionsList* list, int32_t& rememberedWidth)
{
    if (!list)
        return;
    const int32_t w = list->GetClientSize().Width;
    const int32_t checks = MeasureCheckColumn(list);
    int32_t& rememberedChecks = list == StaticList ? StaticChecks : AnimatedChecks;
    // Nothing to do while both measures are unchanged. They are stored before Realign runs, so a
    // resize event raised by Realign with the same width ends here.
    if (w == rememberedWidth && checks == rememberedChecks)
        return;
    rememberedWidth = w;
    rememberedChecks = checks;
    TOptionsLineFormat* f0 = list->GetFormat(0);
    const int32_t x0 = f0->Count() > 0 ? f0->Positions[0] : 0;
    const TPropListFormats formats =
        ComputePropListFormats(w, x0, ScaleX(18), Scale(26), checks);
    // Formats 0 and 1 are left alone; format 0's first column is the origin x0 that the others are
    // computed from.
    for (int32_t i = 2; i <= 11; ++i) {
        TOptionsLineFormat* f = list->GetFormat(i);
        f->Clear();
        for (int32_t x : formats.Columns[i])
            f->AddColumn(x);
    }
    ++FormatLayouts;
    list->Realign(0);
}

void TKovObjectPropList::UpdateAllLineFormats()
{
    UpdateLineFormats(StaticList, StaticWidth);
    UpdateLineFormats(AnimatedList, AnimatedWidth);
}

void TKovObjectPropList::SelectTab(int32_t index)
{
    if (Tabs && index >= 0 && index < Tabs->GetTabCount())
        Tabs->SetTabIndex(index);
}

int32_t TKovObjectPropList::GetTabIndex() const
{
    return Tabs ? Tabs->TabIndex : 0;
}

void TKovObjectPropList::TabChanged()
{
    // Remembered for the next panel before the listener is told.
    ObjectPropListTab = Tabs->TabIndex;
    StaticList->SetVisible(Tabs->TabIndex == 0);
    AnimatedList->SetVisible(Tabs->TabIndex == 1);
    if (OnTabChange)
        OnTabChange(Tabs->TabIndex);
}

// Gives each group of kAnimGroups a header line with its check box and link, then its value line
// if it has values, a hidden modifiers line and a spacer. The controls are recorded in arrays
// indexed by group or parameter, and HandleEvent later finds the sender by comparing it with those
// entries.
void TKovObjectPropList::BuildAnimatedRows()
{
    // Keeps the texts set during the build from being taken as edits. The list is laid out once,
    // after the lock is released.
    ++UpdateLock;
    AnimatedList->AddLine(0)->AddProp(&CreateSpacerProp)->MinHeight = ScaleY(12);
    for (const TAnimGroupDef& g : kAnimGroups) {
        TOptionsLine* header = AnimatedList->AddLine(2);
        GroupLines[g.Group] = header;
        GroupChecks[g.Group] = header->AddProp(&CreateCheckBoxProp, {}, u"1");
        // The caption's own filter turns "&&" into "&"; the row's setup would strip it first.
        if (auto* c = dynamic_cast<TFrameCaption*>(GroupChecks[g.Group]->CaptionControl))
            c->SetText(GetLangText(g.Section, g.Key, g.Default));
        GroupChecks[g.Group]->GetEditor()->GetEvents()->Add(fcChange, this);
        if (g.Label >= 0) {
            // The box sizes itself to its caption, so that the unit follows the caption.
            if (auto* box = dynamic_cast<TFrameCheckBox*>(GroupChecks[g.Group]->GetEditor()))
                box->SetAutoSize(true);
            MeasureLabels[g.Label] =
                CreateMeasureLabel(GroupChecks[g.Group]->GetEditor(), MeasureUnitText(0));
            // No units of its own: its click reaches the panel, which offers the units menu.
            MeasureLabels[g.Label]->GetEvents()->Add(fcClick, this);
        }
        GroupLinks[g.Group] = header->AddProp(
            &CreateCaptionProp, g.Group == kgColor
                                    ? GetLangText(u"Objects", u"AddFilter", u"filters")
                                    : GetLangText(u"Objects", u"AddMod", u"add mod..."));
        // The menu opened from this link is recognised by the same "filter:" prefix in its title.
        GroupLinks[g.Group]->SetName(u"filter:" + IntToStr(g.Group));
        if (auto* c = dynamic_cast<TFrameCaption*>(GroupLinks[g.Group]->GetEditor())) {
            HyperlinkHelperOf(c)->SetInactive(false);
            HyperlinkHelperOf(c)->SetAlwaysColored(true);
            c->SetCentered(3);
            c->GetEvents()->Add(fcClick, this);
        }
        if (g.RowCount > 0) {
            // The scale group has two values and uses the last two cells of its line for the lock
            // button and the zoom caption, which BuildScaleLock adds. The cells are filled from
            // left to right, so it has to run after the value fields are in place.
            TOptionsLine* values = AnimatedList->AddLine(g.Group == kgScale ? 9 : 3);
            GroupValueLines[g.Group].push_back(values);
            for (int32_t i = 0; i < g.RowCount; ++i) {
                const int32_t p = g.Rows[i].Param;
                TOptionsProp* letter = values->AddProp(&CreateCaptionProp, g.Rows[i].Letter);
                if (auto* c = dynamic_cast<TFrameCaption*>(letter->GetEditor())) {
                    c->SetCentered(1);
                    c->GetEvents()->Add(fcClick, this);
                }
                // Typed values keep their precision; refreshes show the group's decimals.
                UnicodeString setup;
                // Only clamped rows hand their limits to the edit: opacity gets "Min:0;Max:100;",
                // pan gets an empty setup and accepts values beyond its drag range.
                if (g.Rows[i].Clamp)
                    setup += u"Min:" + FloatText(g.Rows[i].Min) + u";Max:" +
                             FloatText(g.Rows[i].Max) + u";";
                TOptionsProp* edit = values->AddProp(&CreateFloatEditProp, setup);
                // ApplyAnimatedEdit sends the same "field" name with its change, so the two
                // spellings belong together.
                edit->SetName(u"field" + IntToStr(p));
                edit->GetEditor()->GetEvents()->Add(fcChange, this);
                ParamLetters[p] = letter;
                ParamEdits[p] = edit;
                AttachParamController(p, letter, g.Rows[i].Min, g.Rows[i].Max,
                                      g.Rows[i].Clamp, g.Decimals);
                // Letter and field are kept as a pair, so that SetKeyFrames can hide both when the
                // blur mode has no use for them.
                if (p == kpBlurDir) {
                    BlurDirectionRow.Add(letter);
                    BlurDirectionRow.Add(edit);
                } else if (p == kpBlurBokeh) {
                    BlurBokehRow.Add(letter);
                    BlurBokehRow.Add(edit);
                }
            }
        }
        if (g.Group == kgScale && !GroupValueLines[g.Group].empty())
            BuildScaleLock(GroupValueLines[g.Group].back());
        AddModsLine(g.Group);
        AnimatedList->AddLine(0)->AddProp(&CreateSpacerProp)->MinHeight = ScaleY(6);
    }
    TOptionsLine* timeLine = AnimatedList->AddLine(10);
    timeLine->AddProp(&CreateCaptionProp,
                      GetLangText(u"Objects", u"M_KeypointTime", u"KeyFrame time"));
    TimeEdit = timeLine->AddProp(&CreateEditProp);
    TimeEdit->GetEditor()->GetEvents()->Add(fcChange, this);
    timeLine->AddProp(&CreateCaptionProp, GetLangText(u"Common", u"Milliseconds1", u"ms."));
    AnimatedList->AddLine(0)->AddProp(&CreateSpacerProp)->MinHeight = ScaleY(12);
    --UpdateLock;
    AnimatedList->Realign(0);
}

// Makes the letter a drag handle for its field and sets the range, reset value and context menu.
// ParamEdits[p] must already hold the field, since it is looked up there.
void TKovObjectPropList::AttachParamController(int32_t p, TOptionsProp* letter, double min,
                                               double max, bool clamp, int32_t decimals)
{
    auto* edit = dynamic_cast<TOptionsPropFloatEdit*>(ParamEdits[p]);
    if (!edit || !edit->Edit || !letter || !letter->GetEditor())
        return;
    // The letter's cell is the drag handle (a child of the caption itself would take the
    // place of its text); its grip reaches a little beyond it.
    TFloatEditHelper* h =
        AttachDragHandle(edit->Edit, letter, ScaleX(4), ScaleY(2), true);
    if (!h)
        return;
    // The range is given in either case, but the flags that bind the drag and the typed text are
    // set only for clamped parameters.
    h->SetRange(min, max, clamp ? uint8_t(feBoundDrag | feClampText) : uint8_t(0));
    h->Decimals = decimals;
    h->DefaultValue = ParamResetValue(p);
    // The menus for pan and zoom work on the keyframes and not on the field's text, so they bring
    // their own handlers for a choice and for a reset. A menu closed without a choice has a
    // negative Selected and changes nothing.
    if (p == kpPosX || p == kpPosY || p == kpPosZ) {
        h->MenuBuilder = [p](TFloatEditHelper*, TMenuDesc* menu) { FillPanMenu(menu, p); };
        h->MenuChosen = [this, p](TFloatEditHelper*, TMenuDesc* menu) {
            const int32_t tag = menu->GetSelectedTag();
            if (menu->Selected >= 0)
                ApplyPanValue(p, tag);
        };
        h->OnReset = [this, p](TFloatEditHelper*) { ResetPanValue(p); };
    } else if (p == kpScaleX || p == kpScaleY) {
        h->MenuBuilder = [](TFloatEditHelper*, TMenuDesc* menu) { FillZoomMenu(menu); };
        h->MenuChosen = [this, p](TFloatEditHelper*, TMenuDesc* menu) {
            if (menu->Selected >= 0)
                ApplyZoomValue(p, menu->GetSelectedTag() == kZoomOriginalTag);
        };
        h->OnReset = [this, p](TFloatEditHelper*) { ResetZoomValue(p); };
    } else if (p == kpAngle || p == kpAngleY || p == kpAngleX) {
        // No handler for the choice is set here: each item carries its angle as its command, such
        // as "90".
        h->MenuBuilder = [](TFloatEditHelper*, TMenuDesc* menu) { FillRotateMenu(menu); };
    }
}

void TKovObjectPropList::BuildScaleLock(TOptionsLine* line)
{
    TOptionsProp* lock = line->AddProp(&CreateSpeedButtonProp);
    ScaleLockButton = dynamic_cast<TFrameSpeedButton*>(lock->GetEditor());
    if (ScaleLockButton) {
        ScaleLockButton->SetTabStop(false);
        SetControlHint(ScaleLockButton, GetLangText(u"Objects", u"SyncObjectScales",
                                                    u"Lock/Unlock object Scales values"));
        ScaleLockButton->GetEvents()->Add(fcClick, this);
    }
    ZoomCaption = line->AddProp(&CreateCaptionProp, u"100%");
    // The lock's picture is wider than the letter column it stands in: the caption starts past it.
    ZoomCaption->MarginLeft = ScaleX(18);
    if (auto* c = dynamic_cast<TFrameCaption*>(ZoomCaption->GetEditor())) {
        HyperlinkHelperOf(c)->SetInactive(false);
        HyperlinkHelperOf(c)->SetAlwaysColored(true);
        c->GetEvents()->Add(fcClick, this);
    }
    UpdateScaleLockImage();
}

// Picks the picture and the factor to draw it with. A scale of 1.25 gives the 100 picture at 1.25;
// 1.5 gives the 150 picture at 1; 2 gives the 150 picture at about 1.33. A scale that is zero,
// negative or not finite counts as 1.
UnicodeString ScaleLockImageName(bool locked, double scale, double& drawScale)
{
    if (!std::isfinite(scale) || scale <= 0)
        scale = 1;
    // The 150 pictures are drawn at two thirds: at 1.5 they come out at their own size.
    const bool large = scale >= 1.5;
    drawScale = large ? scale * 2 / 3 : scale;
    return UnicodeString(locked ? u"linked" : u"unlinked") + (large ? u"150.png" : u"100.png");
}

// Replaces the button's picture with the one for the present lock state and screen scale. The old
// image is freed first, so that the caption never holds two.
void TKovObjectPropList::UpdateScaleLockImage()
{
    if (!ScaleLockButton)
        return;
    if (ScaleLockImage) {
        Free(ScaleLockImage);
        ScaleLockImage = nullptr;
    }
    // A negative ScaleLock shows the linked picture with the button up; SetScaleLock refuses to
    // change that state.
    ScaleLockButton->SetDown(ScaleLock == 1);
    double draw = 1;
    // Scaling 1000 units and dividing again recovers the scale factor to three decimals, as ScaleX
    // returns whole pixels.
    const double scale = double(ScaleX(1000)) / 1000;
    ScaleLockImageShown = ScaleLockImageName(ScaleLock != 0, scale, draw);
    const bool large = ScaleLockImageShown.find(u"150") != UnicodeString::npos;
    TRef<TPasRes> res = ScaleLock != 0 ? (large ? GetLinked150Image() : GetLinked100Image())
                                       : (large ? GetUnlinked150Image() : GetUnlinked100Image());
    TRef<TImage> glyph = res ? LoadImageFromStreamNoOwn(res.Get(), ScaleLockImageShown)
                             : TRef<TImage>();
    if (!glyph)
        return;  // no picture: the button keeps its down state
    ScaleLockImage = ScaleLockButton->GetCaption()->AddImage(glyph.Get(), true);
    // At a factor of 1 the image keeps its own size. Otherwise both the box and the zoom are set,
    // so that the scaled picture fills the box exactly.
    if (ScaleLockImage && std::fabs(draw - 1) > 1e-4) {
        ScaleLockImage->SetSize(int32_t(std::lround(ScaleLockImage->Width() * draw)),
                                int32_t(std::lround(ScaleLockImage->Height() * draw)));
        ScaleLockImage->SetZoom(draw, 0, 0);
    }
}

// Handles the zoom caption's menu, whose tags come from FillZoomMenu: 1 sets both scales to 100,
// kZoomOriginalTag sets the original size. Both components change whatever the scale lock says,
// which differs from the menu on a single letter (ApplyZoomValue).
void TKovObjectPropList::ApplyOriginalSizeMenu(int32_t tag)
{
    if (tag != 1 && tag != kZoomOriginalTag)
        return;
    for (size_t i = 0; i < KeyFrames.size(); ++i) {
        TKovKeyFrame* k = KeyFrames[i];
        // A keyframe that does not key the scale group keeps its values; the same test guards the
        // other edits of group values.
        if (!k->KeysGroup(kgScale))
            continue;
        const uint8_t type = k->Owner ? k->Owner->Type : uint8_t(kotUnknown);
        if (tag == 1) {
            k->SetParam(kpScaleX, 100);
            k->SetParam(kpScaleY, 100);
        } else if (type == kotText || type == kotButton) {
            const float zoom = type == kotText ? 15.0f : 8.2f;
            k->SetParam(kpScaleX, zoom);
            k->SetParam(kpScaleY, zoom);
        } else if (TKovObjectPropHelper* m = MeasureOf(i)) {
            // Sets the size to 100 by 100 in mode 1, the mode used for the "pt" unit. Text and
            // buttons take a fixed zoom instead, the same numbers as in ApplyZoomValue.
            m->SetSize(1, {100, 100});
        }
    }
    RefreshAnimatedValues();
    NotifyChange(pckAnimatedValue);
}

void TKovObjectPropList::ResetPanValue(int32_t p)
{
    ApplyPanValue(p, 0);
}

void TKovObjectPropList::ResetZoomValue(int32_t p)
{
    ApplyZoomValue(p, false);
}

// The tag is the percentage itself, except kPanZeroPixels, which asks for zero in pixels. Z has no
// such item, and ApplyPanValue ignores that tag for Z as well.
void FillPanMenu(TMenuDesc* menu, int32_t p)
{
    if (!menu)
        return;
    menu->AddTagItem(u"0%", 0);
    if (p != kpPosZ)
        menu->AddTagItem(u"0 px", TKovObjectPropList::kPanZeroPixels);
    menu->AddTagItem(u"-100%", -100);
    menu->AddTagItem(u"+100%", 100);
}

void FillZoomMenu(TMenuDesc* menu)
{
    if (!menu)
        return;
    menu->AddTagItem(u"100%", 1);
    menu->AddTagItem(GetLangText(u"Objects", u"M_ZoomSetOriginal", u"Original Size"),
                     TKovObjectPropList::kZoomOriginalTag);
}

void FillRotateMenu(TMenuDesc* menu)
{
    // A menu that already has items is left as it is, so a second call does not double the angles.
    if (!menu || menu->Count() > 0)
        return;
    for (int32_t a : {-360, -180, -90, 0, 90, 180, 360})
        menu->AddItem(IntToStr(a) + u"\u00B0", IntToStr(a));
}

// Takes a new selection, works out which groups suit all of its objects, and refreshes the rows.
// Call it again whenever the keyframes are replaced, because the panel goes on using the pointers
// it was given.
void TKovObjectPropList::SetKeyFrames(std::span<TKovKeyFrame* const> frames)
{
    KeyFrames.clear();
    // The drawn objects may be new ones of the same keys (an undo builds the slide again): the
    // measures let go of the objects they were bound to and bind again at their next use.
    for (const TRef<TKovObjectPropHelper>& m : Measures)
        if (m)
            m->Bind(nullptr, 0);
    // The code below reads Owner->Type without a test, so keyframes without an owner are dropped
    // here, along with objects that have no animated values.
    for (TKovKeyFrame* k : frames)
        if (k && k->Owner && !HasNoAnimation(k->Owner->Type))
            KeyFrames.push_back(k);
    // The flags start as true only if there is a keyframe, and one unsuitable object clears them.
    // An empty selection therefore leaves them all false.
    const bool any = !KeyFrames.empty();
    AllImageOrVideo = any;
    AllFilterable = any;
    OneIsAudio = false;
    bool blur23 = any, blur2 = any;
    for (TKovKeyFrame* k : KeyFrames) {
        const uint8_t t = k->Owner->Type;
        if (t != kotImage && t != kotVideo)
            AllImageOrVideo = false;
        // The range test relies on the type numbers from kotImage to kotVideo standing together.
        if (!(t == kotFrame || t == kotBox || (t >= kotImage && t <= kotVideo) || t == kotViewport))
            AllFilterable = false;
        if (t == kotAudio)
            OneIsAudio = true;
        // Read as the object reads it.
        const int32_t mode = TIniItem::GetInteger(FindDocKey(k->Owner->Node, DocKey::BlurMode),
                                                  DocKey::BlurMode.Default);
        if (mode != 2 && mode != 3)
            blur23 = false;
        if (mode != 2)
            blur2 = false;
    }
    // Direction is shown when every keyframe's object has blur mode 2 or 3, bokeh only when every
    // one has mode 2. With one object of each mode, direction stays and bokeh goes.
    BlurDirectionRow.SetVisible(blur23);
    BlurBokehRow.SetVisible(blur2);
    BlurDirectionShown = blur23;
    BlurBokehShown = blur2;
    RefreshAnimatedValues();
    AnimatedList->Realign(0);
}

// Shows the time rounded to whole milliseconds if the keyframes agree, otherwise a blank field.
// Times of 999.6 and 1000.4 both round to 1000 and show "1000". The value shown is kept in
// LastKeyFrameTime, against which ApplyTimeEdit compares; a blank field stores kNoKeyFrameTime.
void TKovObjectPropList::RefreshKeyFrameTime()
{
    if (!TimeEdit)
        return;
    ++UpdateLock;
    TimeEdit->GetEditor()->SetEnabled(!KeyFrames.empty());
    LastKeyFrameTime = kNoKeyFrameTime;
    bool same = !KeyFrames.empty();
    int64_t t = 0;
    for (size_t i = 0; i < KeyFrames.size() && same; ++i) {
        // The time is limited before rounding so that the result fits an int64; a time that is not
        // finite counts as 0.
        const double ms = KeyFrames[i]->Time;
        const int64_t r = std::isfinite(ms) ? int64_t(std::llround(std::clamp(ms, -9e15, 9e15)))
                                            : 0;
        if (i == 0)
            t = r;
        else if (r != t)
            same = false;
    }
    if (same) {
        LastKeyFrameTime = t;
        TimeEdit->SetText(Int64ToStr(t));
    } else {
        TimeEdit->SetText({});
    }
    --UpdateLock;
}

// Returns the helper that converts keyframe i between percent and the other units, made on first
// use and kept by position in the selection. Null means there is no slide root or the object could
// not be bound, and callers must be ready for that.
TKovObjectPropHelper* TKovObjectPropList::MeasureOf(size_t i)
{
    if (!SlideRoot || i >= KeyFrames.size())
        return nullptr;
    if (Measures.size() < KeyFrames.size())
        Measures.resize(KeyFrames.size());
    if (!Measures[i])
        Measures[i] = TRef<TKovObjectPropHelper>::Adopt(new TKovObjectPropHelper(SlideRoot));
    TKovObjectPropHelper* m = Measures[i].Get();
    // A slot may still serve a keyframe of an earlier selection, so the key index and the object's
    // GUID are compared, and the helper is bound again if either differs.
    if (m->KeyIndex != KeyFrames[i]->Index || !m->Object ||
        m->GUID.ToUnicode() != ReadObjectGuid(KeyFrames[i]->Owner->Node))
        m->Bind(KeyFrames[i]->Owner, KeyFrames[i]->Index);
    return m->Object ? m : nullptr;
}

// Reads one parameter as the panel shows it: pan and zoom in the chosen unit, the rest as stored.
// False means there is no such keyframe or the value is not finite.
bool TKovObjectPropList::GetKeyFrameParam(int32_t i, int32_t p, double& value)
{
    KOV_ASSERT_MSG(p >= 0 && p < kObjectParamCount, "an animated parameter out of range");
    value = 0;
    if (i < 0 || size_t(i) >= KeyFrames.size())
        return false;
    TKovKeyFrame* k = KeyFrames[size_t(i)];
    const bool pan = p == kpPosX || p == kpPosY;
    const bool zoom = p == kpScaleX || p == kpScaleY;
    const int32_t unit = pan ? MeasureUnits[0] : zoom ? MeasureUnits[1] : 0;
    // Unit 1 ("px") maps to helper mode 0 and unit 2 ("pt") to mode 1. If no helper can be had,
    // the code falls through to the stored percentage.
    if ((pan || zoom) && unit != 0)
        if (TKovObjectPropHelper* m = MeasureOf(size_t(i))) {
            const TPointF v = pan ? m->GetPos(unit == 1 ? 0 : 1) : m->GetSize(unit == 1 ? 0 : 1);
            value = (p == kpPosX || p == kpScaleX) ? v.X : v.Y;
            return std::isfinite(value);
        }
    float f = 0;
    TKovKeyFrame::GetParam(k, p, f);
    value = f;
    // The framing shift is shown with its sign turned: a stored -20 reads as 20, and SetParam
    // turns it back. Zero is left out so that it does not become a negative zero.
    if ((p == kpFrameX || p == kpFrameY) && value != 0)
        value = -value;
    return std::isfinite(value);
}

// Succeeds if the keyframes that key this group agree to within 0.0001, and gives the first one's
// value; the others are skipped. Values of 50 and 50.00005 give 50. Values of 50 and 51 fail, as
// does a selection in which none keys the group, and the field is then left blank.
bool TKovObjectPropList::GetCommonParam(int32_t p, double& value)
{
    KOV_ASSERT_MSG(p >= 0 && p < kObjectParamCount, "an animated parameter out of range");
    const int32_t g = GroupOfParam(p);
    bool found = false;
    for (size_t i = 0; i < KeyFrames.size(); ++i) {
        if (!KeyFrames[i]->KeysGroup(g))
            continue;
        double v = 0;
        if (!GetKeyFrameParam(int32_t(i), p, v))
            return false;
        if (!found) {
            value = v;
            found = true;
        } else if (std::fabs(v - value) >= 1e-4) {
            return false;
        }
    }
    return found;
}

// Brings the whole Animation tab in line with the selected keyframes: check boxes, links, value
// fields, modifier lines and the time. UpdateLock covers the texts set on the way, and the
// measures forget their cached values first, since the keyframes may have changed.
void TKovObjectPropList::RefreshAnimatedValues()
{
    ++UpdateLock;
    for (const TRef<TKovObjectPropHelper>& m : Measures)
        if (m)
            m->ResetCache();
    const bool any = !KeyFrames.empty();
    bool relayout = false;
    for (int32_t g = 0; g < kObjectGroupCount; ++g) {
        if (!GroupLines[g])
            continue;
        bool shown = true;
        // Audio has use for the position and scale groups only; one audio object in the selection
        // disables the rest for all.
        if (OneIsAudio && g != kgPos && g != kgScale)
            shown = false;
        else if (g == kgColor)
            shown = AllFilterable;
        else if (g == kgFrame)
            shown = AllImageOrVideo;
        GroupLines[g]->SetEnabled(any && shown);
        if (GroupLinks[g])
            GroupLinks[g]->GetEditor()->SetEnabled(KeyFrames.size() == 1 && shown);
        int32_t keyed = 0;
        for (TKovKeyFrame* k : KeyFrames)
            keyed += k->KeysGroup(g) ? 1 : 0;
        // The check box has three states. With three keyframes, three that key the group give "1",
        // two give "2" (mixed) and none gives "0".
        const bool on = shown && keyed > 0 && keyed == int32_t(KeyFrames.size());
        const bool mixed = shown && keyed > 0 && !on;
        GroupChecks[g]->SetText(on ? u"1" : mixed ? u"2" : u"0");
        // Comes after the check box's text on purpose: a change event from that text runs
        // GroupCheckChanged, which disables the values of a mixed group, while here they stay
        // editable.
        for (TOptionsLine* l : GroupValueLines[g])
            l->SetEnabled(any && shown && keyed > 0);
        // The call stands on the left of the "or" so that it runs for each group; the other way
        // round it would be skipped once relayout is true.
        relayout = RefreshModsLine(g, any && shown) || relayout;
    }
    for (int32_t p = 0; p < kObjectParamCount; ++p) {
        if (!ParamEdits[p])
            continue;
        double v = 0;
        ShowParamText(p, GetCommonParam(p, v) ? FloatText(v, ParamDefOf(p).Decimals)
                                              : UnicodeString());
    }
    --UpdateLock;
    RefreshKeyFrameTime();
    if (relayout)
        AnimatedList->Realign(0);
}

void TKovObjectPropList::ShowParamText(int32_t p, const UnicodeString& text)
{
    TOptionsProp* prop = ParamEdits[p];
    if (!prop)
        return;
    // The edit being typed in keeps its text (and caret) while it stands for the value shown:
    // every keystroke comes back here through the undo step it makes.
    auto* edit = dynamic_cast<TOptionsPropFloatEdit*>(prop);
    if (edit && edit->Edit && edit->Edit->Editor && edit->Edit->Editor->Focused()) {
        const UnicodeString typed = edit->Edit->GetText();
        double a = 0, b = 0;
        // Typing "12," parses as 12 and matches a shown "12", so the text is left alone. Both
        // sides are compared at the parameter's own number of decimals, because the shown text has
        // been rounded to it.
        if (typed == text ||
            (ParseFloatText(typed, a) && ParseFloatText(text, b) &&
             FloatText(a, ParamDefOf(p).Decimals) == FloatText(b, ParamDefOf(p).Decimals)))
            return;
    }
    prop->SetText(text);
}

// Refreshes X and Y of the position alone, for edits of other groups that move the object when
// positions are shown in pixels.
void TKovObjectPropList::RefreshPanEdits()
{
    ++UpdateLock;
    for (int32_t p : {int32_t(kpPosX), int32_t(kpPosY)}) {
        double v = 0;
        ShowParamText(p, GetCommonParam(p, v) ? FloatText(v, 3) : UnicodeString());
    }
    --UpdateLock;
}

// Writes one value, given in the unit on display, to the keyframes that key its group. single
// leaves the other scale component alone even when the lock is on. It neither refreshes nor
// notifies; the caller does that.
void TKovObjectPropList::SetParam(int32_t p, double value, bool single)
{
    KOV_ASSERT_MSG(p >= 0 && p < kObjectParamCount, "an animated parameter out of range");
    if (!std::isfinite(value))
        return;
    const TParamDef def = ParamDefOf(p);
    if (def.Clamp && def.Min < def.Max)
        value = std::clamp(value, def.Min, def.Max);
    const int32_t g = GroupOfParam(p);
    const bool pan = p == kpPosX || p == kpPosY;
    const bool zoom = p == kpScaleX || p == kpScaleY;
    const bool locked = zoom && ScaleLock == 1 && !single;
    const bool isX = p == kpPosX || p == kpScaleX;
    // Keeps the value within what a float can hold before the conversion.
    auto toFloat = [](double v) { return float(std::clamp(v, -3.0e38, 3.0e38)); };
    for (size_t i = 0; i < KeyFrames.size(); ++i) {
        TKovKeyFrame* k = KeyFrames[i];
        if (!k->KeysGroup(g))
            continue;
        const int32_t unit = pan ? MeasureUnits[0] : zoom ? MeasureUnits[1] : 0;
        TKovObjectPropHelper* m = (pan || zoom) && unit != 0 ? MeasureOf(i) : nullptr;
        if (m) {
            const int32_t mode = unit == 1 ? 0 : 1;
            if (pan) {
                TPointF pos = m->GetPos(mode);
                (isX ? pos.X : pos.Y) = float(value);
                m->SetPos(mode, pos);
            } else if (locked) {
                // The ratio is width to height and is read before the size is replaced. At a ratio
                // of 2, setting X to 300 makes Y 150, and setting Y to 100 makes X 200.
                const double ratio = m->GetAspectRatio(true, mode);
                TPointF size{float(value), float(value)};
                if (isX)
                    size.Y = float(value / ratio);
                else
                    size.X = float(value * ratio);
                m->SetSize(mode, size);
            } else {
                TPointF size = m->GetSize(mode);
                (isX ? size.X : size.Y) = float(value);
                m->SetSize(mode, size);
            }
            continue;
        }
        // The sign is turned back from the form GetKeyFrameParam shows, with zero written as a
        // plain 0.
        if (p == kpFrameX || p == kpFrameY) {
            k->SetParam(p, value == 0 ? 0.0f : toFloat(-value));
            continue;
        }
        if (!locked) {
            k->SetParam(p, toFloat(value));
            continue;
        }
        // The keyframe keeps its ratio of Scale.X to Scale.Y (1 when a side is about 0).
        const double sx = k->StoredParam(kpScaleX), sy = k->StoredParam(kpScaleY);
        const double ratio = std::fabs(sx) > 1e-4 && std::fabs(sy) > 1e-4 ? sx / sy : 1.0;
        // The ratio was taken from the stored pair before this write. Stored scales of 80 and 40
        // give a ratio of 2, so setting X to 100 makes Y 50.
        k->SetParam(p, toFloat(value));
        if (isX)
            k->SetParam(kpScaleY, toFloat(value / ratio));
        else
            k->SetParam(kpScaleX, toFloat(value * ratio));
    }
}

// Each group is one bit of Groups: group 2 sets or clears the bit worth 4, and the other bits are
// kept.
void TKovObjectPropList::SetGroupKeyed(int32_t group, bool keyed)
{
    if (group < 0 || group >= kObjectGroupCount)
        return;
    for (TKovKeyFrame* k : KeyFrames)
        k->SetGroups(keyed ? (k->Groups | (1 << group)) : (k->Groups & ~(1 << group)));
}

void TKovObjectPropList::SetObjects(std::span<TKovObjectProps* const> objects)
{
    Objects.assign(objects.begin(), objects.end());
    UpdateVisibleRows();
}

// One helper serves all callers and is bound again on each call, so a result must not be kept
// across a call for another object.
TKovSimplePropHelper* TKovObjectPropList::BoundSimpleHelper(TKovObjectProps* object)
{
    if (!SlideRoot || !object)
        return nullptr;
    if (!SimpleHelper)
        SimpleHelper = TRef<TKovSimplePropHelper>::Adopt(new TKovSimplePropHelper(SlideRoot));
    SimpleHelper->Bind(object);
    return SimpleHelper.Get();
}

// --- static rows --------------------------------------------------------------------------------

TOptionsLine* TKovObjectPropList::AddRowLine(TSimplePropHelper* row)
{
    // PairPosition decides the line: 0 takes a line of its own, 1 opens a line for two values, and
    // 2 continues the line opened before it.
    TPropCfg* cfg = row->Row;
    TOptionsLine* line = nullptr;
    if (cfg->PairPosition == 1 && !cfg->Caption.empty()) {
        // A pair's caption names both of its values ("Shown from start / until end (ms)") and
        // is often longer than a caption column can be: it gets a line of its own, the values
        // sit below it in the value columns.
        row->CaptionProp =
            StaticList->AddLine(0)->AddProp(&CreateCaptionProp, PropCaptionText(cfg->Caption));
        line = StaticList->AddLine(7);
        line->AddProp(&CreateSpacerProp);
        return line;
    }
    // The second of a pair joins the line added last, so the two rows of a pair must follow each
    // other in the table. A row without a caption uses format 0 and gets the full width.
    if (cfg->PairPosition == 1)
        line = StaticList->AddLine(7);
    else if (cfg->PairPosition == 2 && StaticList->LineCount() > 0)
        line = StaticList->GetLine(StaticList->LineCount() - 1);
    else
        line = StaticList->AddLine(cfg->Caption.empty() ? 0 : 5);
    if (!cfg->Caption.empty()) {
        // The gradient's second colour: a "–" link that swaps the two colours.
        const bool swapLink = cfg->Kind == pkColorAlpha && cfg->Caption == u"-";
        row->CaptionProp = line->AddProp(&CreateCaptionProp,
                                         swapLink ? UnicodeString(u"\u2013")
                                                  : PropCaptionText(cfg->Caption));
        if (auto* c = dynamic_cast<TFrameCaption*>(row->CaptionProp->GetEditor())) {
            if (cfg->PairPosition == 2)
                c->SetCentered(1);
            if (swapLink) {
                HyperlinkHelperOf(c)->SetInactive(false);
                c->GetEvents()->Add(fcClick, this);
            }
        }
    }
    return line;
}

// Makes one helper and its controls for each row of the table, for all object types at once.
// Nothing is built again when the selection changes; UpdateVisibleRows only shows and hides. Rows
// keeps the table's order, so a table index is also an index into Rows.
void TKovObjectPropList::BuildStaticRows()
{
    ++UpdateLock;
    TPropCfgList* table = GetPropCfgList();
    Rows.clear();
    std::vector<TSimplePropHelper*> dependents;
    for (int32_t i = 0; i < table->Count(); ++i) {
        TPropCfg* cfg = table->GetRow(i);
        auto row = TRef<TSimplePropHelper>::Adopt(new TSimplePropHelper);
        Rows.push_back(row);
        TSimplePropHelper* r = row.Get();
        r->Owner = this;
        r->List = StaticList;
        r->Row = cfg;
        KOV_ASSERT_MSG(cfg->Types != 0, "a property row without object types");
        // FirstLine and EndLine enclose the lines this row adds, EndLine being one past the last.
        // The second of a pair normally adds none and has an empty range.
        r->FirstLine = StaticList->LineCount();
        if (!cfg->GroupCaption.empty())
            StaticList->AddLine(0)->AddProp(&CreateGroupCaptionProp,
                                            PropCaptionText(cfg->GroupCaption));
        else if (i == 0)
            StaticList->AddLine(0);
        switch (cfg->Kind) {
        case pkButton: {
            TOptionsProp* b =
                StaticList->AddLine(0)->AddProp(&CreateButtonProp, PropCaptionText(cfg->Caption));
            r->SetMainProp(b);
            b->GetEditor()->GetEvents()->Add(fcClick, this);
            break;
        }
        case pkName:
        case pkText:
        case pkFile:
        case pkInteger: {
            TOptionsProp* e = AddRowLine(r)->AddProp(&CreateEditProp);
            r->SetMainProp(e);
            if (cfg->Role == prAction)
                ActionParam = r;
            // Files are chosen from the edit's drop-down button; the action argument has one
            // for the kinds that choose (set with its value).
            if (cfg->Kind == pkFile || cfg->Role == prAction)
                if (auto* edit = dynamic_cast<TFrameEdit*>(e->GetEditor())) {
                    if (cfg->Kind == pkFile)
                        edit->SetButtonKind(ebDropDown);
                    edit->GetEvents()->Add(fcClick, this);
                }
            break;
        }
        case pkDecimal: {
            // The limits are passed only if they form a range. A row from 0 to 100 with 1 decimal
            // and a fallback of 50 gives "Min:0;Max:100;Dec:1;Def:50".
            const UnicodeString setup =
                (cfg->Minimum < cfg->Maximum
                     ? u"Min:" + FloatText(cfg->Minimum) + u";Max:" + FloatText(cfg->Maximum) + u";"
                     : UnicodeString()) +
                u"Dec:" + IntToStr(cfg->Decimals) + u";Def:" + FloatText(cfg->Fallback);
            r->SetMainProp(AddRowLine(r)->AddProp(&CreateFloatEditProp, setup));
            break;
        }
        case pkCheck: {
            TOptionsProp* c =
                StaticList->AddLine(0)->AddProp(&CreateCheckBoxProp, PropCaptionText(cfg->Caption));
            r->SetMainProp(c);
            // The crop sides and the border width go in percent or pixels: a click on the
            // unit beside their check box switches.
            if (cfg->Role == prCanvasCrop || cfg->Role == prPictureBorder) {
                // Slot 2 of the measure labels belongs to the crop and slot 3 to the border; slots
                // 0 and 1 are pan and zoom on the Animation tab. These two labels hold their own
                // pair of units and report a switch with fcChange.
                const int32_t label = cfg->Role == prPictureBorder ? 3 : 2;
                if (auto* box = dynamic_cast<TFrameCheckBox*>(c->GetEditor()))
                    box->SetAutoSize(true);
                MeasureLabels[label] =
                    CreateMeasureLabel(c->GetEditor(), MeasureUnitText(MeasureUnits[label]));
                MeasureLabels[label]->SetUnits({u"%", u"px"}, 1, 2);
                MeasureLabels[label]->UnitIndex = MeasureUnits[label] == 1 ? 1 : 0;
                MeasureLabels[label]->GetEvents()->Add(fcChange, this);
            }
            break;
        }
        case pkCheckButton: {
            // Format 8 puts the button in the last narrow part of the line, while format 11 sets
            // its place by the measured check box captions.
            TOptionsLine* line = StaticList->AddLine(cfg->Role == prMainObject ? 8 : 11);
            r->SetMainProp(line->AddProp(&CreateCheckBoxProp, PropCaptionText(cfg->Caption)));
            r->Secondary = line->AddProp(&CreateButtonProp, cfg->ItemCaptions.empty()
                                                                ? UnicodeString(u"...")
                                                                : PropCaptionText(cfg->ItemCaptions));
            r->Secondary->GetEditor()->SetEnabled(false);
            r->Secondary->GetEditor()->GetEvents()->Add(fcClick, this);
            break;
        }
        case pkList: {
            UnicodeString captions;
            size_t start = 0;
            const UnicodeString& items = cfg->ItemCaptions;
            // Splits the captions at the bars, translates each one and joins them again. An empty
            // entry still gets its bar, also at the start or the end, so that the captions stay in
            // step with ItemValues. The test of start tells the first entry from a later one that
            // follows an empty caption.
            while (!items.empty() && start <= items.size()) {
                const size_t bar = items.find(u'|', start);
                captions += (captions.empty() && start == 0 ? u"" : u"|") +
                            PropCaptionText(items.substr(
                                start, bar == UnicodeString::npos ? bar : bar - start));
                if (bar == UnicodeString::npos)
                    break;
                start = bar + 1;
            }
            TOptionsProp* combo = AddRowLine(r)->AddProp(&CreateComboProp, captions);
            combo->SetItems(cfg->ItemValues);
            r->SetMainProp(combo);
            if (cfg->Role == prAction)
                ActionCombo = r;
            break;
        }
        case pkMemo: {
            TextMemo = AddRowLine(r)->AddProp(&CreateMemoProp);
            TextMemo->MinHeight = ScaleY(100);
            // The memo is the row's editor, as an edit is: each typed character goes into the
            // selected objects as one change, the memo keeping the focus and the caret (the
            // commit alone left the objects' text as it was, and the refresh took the focus).
            r->SetMainProp(TextMemo);
            break;
        }
        case pkColor:
        case pkColorAlpha:
            r->SetMainProp(AddRowLine(r)->AddProp(
                &CreateColorProp, cfg->Kind == pkColorAlpha ? u"Color_HEX,usealpha" : u"Color_HEX"));
            r->AttachColorPreview();
            break;
        case pkFont: {
            TOptionsProp* f = AddRowLine(r)->AddProp(&CreateButtonProp);
            AttachFontComboToButton(f->GetEditor(), true);
            r->SetMainProp(f);
            break;
        }
        case pkFontStyle: {
            TOptionsLine* line = StaticList->AddLine(6);
            for (const char16_t* t : {u"B", u"I", u"U"}) {
                TOptionsProp* b = r->AddSubProp(line, &CreateSpeedButtonProp, t);
                if (auto* c = dynamic_cast<TFrameCaption*>(b->CaptionControl)) {
                    TFontParams font;
                    c->GetFont(font);
                    font.Style = uint8_t(t[0] == u'B' ? 1 : t[0] == u'I' ? 2 : 4);
                    c->SetFont(font, 0);
                }
            }
            // Fills the fourth toggle column of format 6, so that the colour lands in the fifth,
            // the value column.
            line->AddProp(&CreateSpacerProp);
            r->AddSubProp(line, &CreateColorProp, u"Color_INT");
            break;
        }
        case pkLink: {
            TOptionsProp* l =
                StaticList->AddLine(0)->AddProp(&CreateCaptionProp, PropCaptionText(cfg->Caption));
            if (auto* c = dynamic_cast<TFrameCaption*>(l->GetEditor())) {
                HyperlinkHelperOf(c)->SetInactive(false);
                HyperlinkHelperOf(c)->SetAlwaysColored(true);
                c->SetCentered(3);
                c->GetEvents()->Add(fcClick, this);
            }
            r->CaptionProp = l;
            break;
        }
        case pkGroupOnly:
            break;
        }
        if (cfg->DependOffset != 0) {
            // The offset is counted from the row's Index, so that has to equal its place in the
            // table.
            KOV_ASSERT_MSG(cfg->Index == i, "a dependent property row out of place");
            dependents.push_back(r);
        }
        r->EndLine = StaticList->LineCount();
        // The controls have just been made and are showing; the row is then hidden until
        // UpdateVisibleRows finds a selection it suits.
        r->Visible = true;
        r->SetRowVisible(false);
    }
    // Linked after the loop, when every row exists, so a controlling row may stand before or after
    // its dependent. Index 12 with an offset of 2 is controlled by row 10.
    for (TSimplePropHelper* d : dependents) {
        const int32_t control = d->Row->Index - d->Row->DependOffset;
        KOV_ASSERT_MSG(control >= 0 && control < int32_t(Rows.size()),
                       "a property row controlled by a row outside the table");
        Rows[size_t(control)]->AddDependent(d);
    }
    --UpdateLock;
}

// Shows the rows that suit every type in the selection. Each distinct type adds 1 to TypeCount of
// its rows, and a row is shown if its count equals the number of types. With a text and an image
// selected, a row for both counts 2 and shows, a row for text alone counts 1 and is hidden.
void TKovObjectPropList::UpdateVisibleRows()
{
    ++StaticRefreshLock;
    TPropCfgList* table = GetPropCfgList();
    std::vector<uint8_t> types;
    for (TKovObjectProps* o : Objects)
        if (std::find(types.begin(), types.end(), o->Type) == types.end())
            types.push_back(o->Type);
    // Starts from the rows now visible, since one that no longer fits gets no count and would
    // otherwise never be looked at. Hidden rows join when a type counts them for the first time.
    std::vector<TSimplePropHelper*> candidates = VisibleRows;
    for (uint8_t t : types)
        for (int32_t id : table->RowsOfType(t)) {
            TSimplePropHelper* r = Rows[size_t(id)].Get();
            if (r->TypeCount++ == 0 && !r->Visible)
                candidates.push_back(r);
        }
    const int32_t n = int32_t(types.size());
    int32_t firstChanged = -1;
    VisibleRows.clear();
    for (TSimplePropHelper* r : candidates) {
        const bool show = n > 0 && r->TypeCount == n;
        // Back to 0 for the next run, as the counting above expects to start there.
        r->TypeCount = 0;
        if (show != r->Visible) {
            r->SetRowVisible(show);
            if (firstChanged < 0 || r->FirstLine < firstChanged)
                firstChanged = r->FirstLine;
        }
        if (show)
            VisibleRows.push_back(r);
    }
    std::sort(VisibleRows.begin(), VisibleRows.end(),
              [](const TSimplePropHelper* a, const TSimplePropHelper* b) {
                  return a->Row->Index < b->Row->Index;
              });
    VisibleRows.erase(std::unique(VisibleRows.begin(), VisibleRows.end()), VisibleRows.end());
    if (firstChanged >= 0) {
        // Layout restarts at the first line that changed, or at the nearest visible line above it,
        // so the lines before that are not laid out again.
        int32_t from = firstChanged;
        while (from > 0 && !StaticList->GetLine(from)->GetVisible())
            --from;
        StaticList->Realign(from);
    }
    // Released before the refresh, which returns at once while the lock is held. If a caller holds
    // the lock too, the refresh is left to that caller.
    --StaticRefreshLock;
    RefreshStaticValues();
}

// Loads the visible rows from the selected objects. Does nothing while StaticRefreshLock is held,
// because the objects may then be half written.
void TKovObjectPropList::RefreshStaticValues()
{
    if (StaticRefreshLock > 0)
        return;
    ++UpdateLock;
    bool relayout = false;
    bool anim = false;
    for (TSimplePropHelper* r : VisibleRows) {
        if (r->LoadFromObjects())
            relayout = true;
        if (r->Row->Kind == pkCheck && r->Row->Role == prAnimatedImage)
            anim = r->Value == u"1";
    }
    --UpdateLock;
    // A switch between picture and animated picture changes which rows belong here.
    // UpdateVisibleRows calls this method again; the new state is stored before that, so the
    // second pass finds no difference and ends.
    if (anim != AnimPictureState) {
        // Pictures and animated pictures show different sprite rows.
        AnimPictureState = anim;
        UpdateVisibleRows();
        return;
    }
    if (relayout)
        StaticList->Realign(0);
}

// Called when the user has changed or abandoned a row's value. The order is to write to the
// objects, then notify, then refresh the rows, with the lock held only during the write so that no
// row reloads between two objects.
void TKovObjectPropList::RowValueChanged(TSimplePropHelper* row, bool cancelled)
{
    if (!row || !row->Visible || Objects.empty())
        return;
    if (cancelled) {
        NotifyChange(pckNothing);
        return;
    }
    // "Custom" is no style of its own: it opens the wizard, whose preset becomes the style.
    if (row->Row->Key == DocKey::ButtonTheme.Name &&
        SameText(row->GetEditorValue(), u"Custom")) {
        // The first object's theme is where the wizard starts. If the wizard is cancelled, the
        // refresh puts the stored theme back in place of "Custom"; otherwise the chosen theme goes
        // to all selected objects.
        UnicodeString theme = ReadDoc(Objects[0]->Node, DocKey::ButtonTheme);
        const bool ok = OnButtonWizard ? OnButtonWizard(theme)
                                       : RunButtonWizard(FormServicesOf(this), theme);
        if (!ok) {
            RefreshStaticValues();
            NotifyChange(pckNothing);
            return;
        }
        ++StaticRefreshLock;
        for (TKovObjectProps* object : Objects)
            row->WriteToObject(object, theme);
        --StaticRefreshLock;
        NotifyChange(pckStatic, row->Row->Key);
        RefreshStaticValues();
        return;
    }
    ++StaticRefreshLock;
    row->WriteToObjects();
    --StaticRefreshLock;
    NotifyChange(pckStatic, row->Row->Key);
    RefreshStaticValues();
}

// Climbs from the first selected object to the root, then walks the whole tree for the highest
// index among images, animated images and videos. Indices 1 and 4 give 5, and a tree without any
// gives 1. The largest int32 is returned unchanged, as adding 1 would overflow.
int32_t TKovObjectPropList::NextMainObjectIndex()
{
    if (Objects.empty())
        return 1;
    TKovObjectProps* root = Objects[0];
    while (root->Parent)
        root = root->Parent;
    int32_t highest = 0;
    std::vector<TKovObjectProps*> stack{root};
    while (!stack.empty()) {
        TKovObjectProps* p = stack.back();
        stack.pop_back();
        if (p->Type == kotImage || p->Type == kotAniImage || p->Type == kotVideo)
            highest = std::max(highest, ReadImageIndex(p->Node));
        for (TKovObjectProps* c : p->Children)
            stack.push_back(c);
    }
    return highest < 2147483647 ? highest + 1 : highest;
}

// Fills in the whole sprite record when a picture is switched to or from animated, then stores the
// switch itself and lets the object find its type again.
void TKovObjectPropList::AnimatedPictureChanged(TKovObjectProps* object,
                                                const UnicodeString& key,
                                                const UnicodeString& text)
{
    // The sprite record: a GIF's own frames, else what the object holds, else one frame.
    int32_t columns = 1, rows = 1, count = 1, repeat = 0;
    UnicodeString interval;
    UnicodeString file;
    if (FileNameProvider && FileNameProvider(object, file) && GifSpriteInfo &&
        EndsWithGif(file)) {
        // If the GIF cannot be read, whatever the call left in the numbers is replaced by a single
        // frame.
        if (!GifSpriteInfo(file, columns, rows, count, interval)) {
            columns = rows = count = 1;
            interval.clear();
        }
    } else if (ReadDoc(object->Node, DocKey::AnimEnable)) {
        auto number = [object](const char16_t* key, int32_t def) {
            return StrToIntDef(Trim(object->ReadString(key, {})), def);
        };
        columns = ReadDoc(object->Node, DocKey::AnimColumns);
        rows = number(DocKey::AnimRows.Name, 1);
        count = number(DocKey::AnimCount.Name, 1);
        repeat = number(DocKey::AnimRepCount.Name, 0);
        interval = object->ReadString(DocKey::AnimInterval.Name, {});
    }
    if (Trim(interval).empty())
        interval = u"50";
    TIniItem::SetValue(object->ForceValue(DocKey::AnimCount.Name), IntToStr(count));
    if (object->Node)
        WriteDoc(object->Node, DocKey::AnimColumns, columns);
    TIniItem::SetValue(object->ForceValue(DocKey::AnimRows.Name), IntToStr(rows));
    TIniItem::SetValue(object->ForceValue(DocKey::AnimInterval.Name), interval);
    TIniItem::SetValue(object->ForceValue(DocKey::AnimRepCount.Name), IntToStr(repeat));
    TIniItem::SetValue(object->ForceValue(key), text);
    // Runs after the record and the switch are written, so that the type is found from the new
    // values.
    object->DetectType();
    // Rows are updated once, with the last selected object, not after each one. The lock keeps
    // UpdateVisibleRows from loading values while the row is still being written.
    if (!Objects.empty() && Objects.back() == object) {
        ++StaticRefreshLock;
        UpdateVisibleRows();
        --StaticRefreshLock;
    }
}

// Takes the text of one field, writes it to the keyframes and reports the change. Nothing is sent
// for a value they already share, except at the end of a drag, which is reported even when the
// last step brought no new value.
void TKovObjectPropList::ApplyAnimatedEdit(int32_t param)
{
    if (param < 0 || param >= kObjectParamCount || !ParamEdits[param] || KeyFrames.empty())
        return;
    double v = 0;
    // Half-typed text such as "-" is not a number; the keyframes keep their values until it
    // becomes one.
    if (!ParseFloatText(ParamEdits[param]->GetText(), v))
        return;
    auto* edit = dynamic_cast<TOptionsPropFloatEdit*>(ParamEdits[param]);
    TFloatEditHelper* helper =
        edit && edit->Edit ? FloatEditHelperOf(edit->Edit, false, nullptr) : nullptr;
    const bool dragging = helper && helper->IsDragging();
    const bool dragEnd = helper && helper->Final;
    double common = 0;
    if (!dragEnd && GetCommonParam(param, common) && std::fabs(common - v) <= 1e-4)
        return;  // nothing new: no change record
    const bool zoom = param == kpScaleX || param == kpScaleY;
    // Shift while dragging one Zoom component moves it alone.
    const bool single = zoom && (dragging || dragEnd) && helper->GetDragModifiers() == 2;
    SetParam(param, v, single);
    if (single)
        for (const TRef<TKovObjectPropHelper>& m : Measures)
            if (m)
                m->ResetCache();
    // With the lock on, SetParam has changed the other component as well, so its field is brought
    // up to date. UpdateLock keeps that text from coming back as an edit of its own.
    if (zoom && ScaleLock == 1 && !single) {
        const int32_t other = param == kpScaleX ? kpScaleY : kpScaleX;
        double o = 0;
        ++UpdateLock;
        ParamEdits[other]->SetText(GetCommonParam(other, o) ? FloatText(o, 3) : UnicodeString());
        --UpdateLock;
    }
    if (param >= kpScaleX && param <= kpCenterY && MeasureUnits[0] == 1)
        RefreshPanEdits();  // a pixel position follows size, rotation and centre
    // The field's name goes along, so that the listener can recognise a run of edits to the same
    // value.
    NotifyChange(pckAnimatedValue, u"field" + IntToStr(param));
}

// Reads whole milliseconds. An empty text, a lone minus or any other character means 0, so "12a"
// gives 0 and "-5" gives -5. Nothing is written or reported if the result is the time already
// shown.
void TKovObjectPropList::ApplyTimeEdit()
{
    const UnicodeString t = Trim(TimeEdit->GetText());
    bool valid = !t.empty();
    int64_t v = 0;
    for (size_t i = 0; i < t.size() && valid; ++i) {
        if (t[i] == u'-' && i == 0)
            continue;
        valid = t[i] >= u'0' && t[i] <= u'9';
        v = std::min<int64_t>(v * 10 + (t[i] - u'0'), 100000000000LL);  // saturates
    }
    if (!valid || (t.size() == 1 && t[0] == u'-'))
        v = 0;
    else if (t[0] == u'-')
        v = -v;
    // The loop stops growing at 100000000000, far below the int64 limit; here the time is cut to
    // the int32 range, leaving out the lowest number.
    v = std::clamp<int64_t>(v, -2147483647, 2147483647);
    if (KeyFrames.empty() || v == LastKeyFrameTime)
        return;
    LastKeyFrameTime = v;
    for (TKovKeyFrame* k : KeyFrames) {
        k->SetTime(double(v));
        k->SaveTime();
    }
    NotifyChange(pckKeyFrameTime);
}

// Also runs when RefreshAnimatedValues sets the check box, because HandleEvent does not test
// UpdateLock for it. In that case only the lines are enabled or disabled; a click by the user goes
// on to key the group and report it.
void TKovObjectPropList::GroupCheckChanged(int32_t group)
{
    const bool on = GroupChecks[group]->GetText() == u"1";
    for (TOptionsLine* l : GroupValueLines[group])
        l->SetEnabled(on && GroupLines[group]->IsEnabled());
    if (UpdateLock > 0)
        return;
    SetGroupKeyed(group, on);
    NotifyChange(pckStatic);
    RefreshAnimatedValues();
}

// The lock and then the units in label order, separated by commas: a locked scale with pan in
// percent, zoom in pixels, crop in percent and border in pixels is "1,0,1,0,1". SetUnitsText reads
// this form.
UnicodeString TKovObjectPropList::GetUnitsText() const
{
    UnicodeString t = ScaleLock == 1 ? u"1" : u"0";
    for (int32_t u : MeasureUnits)
        t += u"," + IntToStr(u);
    return t;
}

// Reads at most five fields and skips the bad ones singly, so a short or damaged text still sets
// what it can. Labels without a field keep their unit.
void TKovObjectPropList::SetUnitsText(const UnicodeString& text)
{
    std::vector<UnicodeString> fields;
    size_t start = 0;
    for (int32_t n = 0; n < 5; ++n) {
        const size_t comma = text.find(u',', start);
        fields.push_back(Trim(text.substr(start, comma == UnicodeString::npos ? comma
                                                                             : comma - start)));
        if (comma == UnicodeString::npos)
            break;
        start = comma + 1;
    }
    if (!fields.empty() && (fields[0] == u"0" || fields[0] == u"1"))
        SetScaleLock(fields[0] == u"1");
    // Field i belongs to label i - 1. Pan and zoom accept units 0 to 2, crop and border only 0 and
    // 1: "1,2,0,1,2" locks the scale, sets pan to "pt", zoom to percent and crop to pixels, and
    // leaves the border as it was.
    for (size_t i = 1; i < fields.size(); ++i) {
        const int32_t u = StrToIntDef(fields[i], -1);
        if (u >= 0 && u <= 2 && (i < 3 || u <= 1))
            SetMeasureUnit(int32_t(i - 1), u);
    }
}

void TKovObjectPropList::SetScaleLock(bool locked)
{
    const int32_t v = locked ? 1 : 0;
    // A negative ScaleLock is fixed and cannot be switched from here.
    if (ScaleLock < 0 || ScaleLock == v)
        return;
    ScaleLock = v;
    UpdateScaleLockImage();
    for (const TRef<TKovObjectPropHelper>& m : Measures)
        if (m)
            m->ResetCache();
}

// Switches one label's unit and shows the values again in it; the objects and keyframes are not
// altered. Labels 0 and 1 concern the Animation tab, 2 and 3 the static rows, which is why a
// different refresh follows.
void TKovObjectPropList::SetMeasureUnit(int32_t label, int32_t unit)
{
    // Returning on an unchanged unit also ends the round trip when the label itself reported the
    // switch.
    if (label < 0 || label > 3 || unit < 0 || unit > 2 || MeasureUnits[label] == unit)
        return;
    MeasureUnits[label] = unit;
    if (TMeasureLabel* l = MeasureLabels[label]) {
        l->SetText(MeasureUnitText(unit));
        // The pan and zoom labels have no units of their own, so only the crop and border labels
        // get an index.
        if (size_t(unit) < l->Units.size())
            l->UnitIndex = unit;
    }
    if (label <= 1) {
        for (const TRef<TKovObjectPropHelper>& m : Measures)
            if (m)
                m->ResetCache();
        RefreshAnimatedValues();
    } else {
        RefreshStaticValues();
    }
}

// Finds the label number in a menu title: "measure2" gives 2, while "measure", "measure4" and
// "measure12" give -1. It must match the titles made in MeasureLabelClicked.
int32_t TKovObjectPropList::MeasureMenuLabel(const UnicodeString& name)
{
    static const UnicodeString kPrefix = u"measure";
    if (name.size() != kPrefix.size() + 1 || name.compare(0, kPrefix.size(), kPrefix) != 0)
        return -1;
    const char16_t c = name.back();
    return c >= u'0' && c <= u'3' ? int32_t(c - u'0') : -1;
}

void TKovObjectPropList::MeasureLabelClicked(int32_t label)
{
    TMeasureLabel* l = label >= 0 && label <= 3 ? MeasureLabels[label] : nullptr;
    if (!l)
        return;
    TFormServices* fs = FormServicesOf(l);
    // Without menu services a click steps through the units instead: percent, pixels, points and
    // back to percent.
    if (!fs || !fs->GetMenuServices()) {
        SetMeasureUnit(label, (MeasureUnits[label] + 1) % 3);
        return;
    }
    l->ResetHover();
    TMenuDesc* menu =
        MeasureUnitsMenu(this, MeasureUnits[label], u"measure" + IntToStr(label), true);
    const TPoint at = l->ClientToScreen(0, l->Height());
    PopupMenu(fs, menu, at.X, at.Y, true);
}

// Sets one position component from a menu tag. Ordinary tags are stored directly as the
// percentage, whatever unit is on display.
void TKovObjectPropList::ApplyPanValue(int32_t p, int32_t tag)
{
    if (p != kpPosX && p != kpPosY && p != kpPosZ)
        return;
    if (tag == kPanZeroPixels && p == kpPosZ)
        return;  // no pixels in depth
    for (size_t i = 0; i < KeyFrames.size(); ++i) {
        TKovKeyFrame* k = KeyFrames[i];
        if (!k->KeysGroup(kgPos))
            continue;
        if (tag == kPanZeroPixels) {
            if (TKovObjectPropHelper* m = MeasureOf(i)) {
                // The whole position is read and written back, so that the other component is
                // kept. A keyframe without a measure is left as it was.
                TPointF pos = m->GetPos(0);
                (p == kpPosX ? pos.X : pos.Y) = 0;
                m->SetPos(0, pos);
            }
        } else {
            k->SetParam(p, float(tag));
        }
    }
    RefreshAnimatedValues();
    NotifyChange(pckAnimatedValue);
}

// Sets one scale component to 100 percent or to the original size, and with the lock on moves the
// other to keep the proportions.
void TKovObjectPropList::ApplyZoomValue(int32_t p, bool original)
{
    if (p != kpScaleX && p != kpScaleY)
        return;
    const bool isX = p == kpScaleX;
    for (size_t i = 0; i < KeyFrames.size(); ++i) {
        TKovKeyFrame* k = KeyFrames[i];
        if (!k->KeysGroup(kgScale))
            continue;
        const uint8_t type = k->Owner ? k->Owner->Type : uint8_t(kotUnknown);
        const bool textLike = type == kotText || type == kotButton;
        // For objects other than text and buttons the original size is 100 in helper mode 1. With
        // the lock on and a ratio of 2, choosing it for X gives 100 by 50, and for Y 200 by 100.
        if (original && !textLike) {
            if (TKovObjectPropHelper* m = MeasureOf(i)) {
                TPointF size = m->GetSize(1);
                if (ScaleLock == 1) {
                    const double ratio = m->GetAspectRatio(true, 1);
                    size = isX ? TPointF{100.0f, float(100 / ratio)}
                               : TPointF{float(100 * ratio), 100.0f};
                } else {
                    (isX ? size.X : size.Y) = 100;
                }
                m->SetSize(1, size);
            }
            continue;
        }
        const double value = original ? (type == kotText ? 15.0 : 8.2) : 100.0;
        // Both scales are read before either is written, or the ratio would be taken from a
        // changed pair. A side close to 0 gives a ratio of 1, which also avoids dividing by 0.
        const double sx = k->StoredParam(kpScaleX), sy = k->StoredParam(kpScaleY);
        const double ratio = std::fabs(sx) > 1e-4 && std::fabs(sy) > 1e-4 ? sx / sy : 1.0;
        k->SetParam(p, float(value));
        if (ScaleLock == 1)
            k->SetParam(isX ? kpScaleY : kpScaleX, float(isX ? value / ratio : value * ratio));
    }
    RefreshAnimatedValues();
    NotifyChange(pckAnimatedValue);
}

namespace {

// A row holding a group's modifiers list, as wide as the line.
TOptionsProp* CreateModsListProp(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    auto* list = HandToParent(new TKovModPropsList(p->CreateChildFrame()), u"mods");
    p->SetEditor(list, nullptr);
    return p;
}

// Looks in three places: the group's own modifiers, the filters for the colour group, and the
// modifiers of each parameter in the group's range, where End is one past the last.
bool KeyFrameHasMods(const TKovKeyFrame* k, int32_t group)
{
    if (!k)
        return false;
    if (k->GroupMods.Has(group))
        return true;
    if (group == kgColor)
        return k->Filters != nullptr;
    const TParamRange r = GetGroupRange(group);
    for (int32_t p = r.First; p < r.End; ++p)
        if (k->ParamMods.Has(p))
            return true;
    return false;
}

}  // namespace

// Adds the group's modifiers line, hidden until RefreshModsLine finds something to list. Changes
// in the list come back to ModsListChanged with the group's number.
void TKovObjectPropList::AddModsLine(int32_t group)
{
    TOptionsLine* line = AnimatedList->AddLine(0);
    TOptionsProp* prop = line->AddProp(&CreateModsListProp);
    auto* list = dynamic_cast<TKovModPropsList*>(prop->GetEditor());
    if (!list)
        return;
    list->OnChange = [this, group](int32_t code, TKovModProps* entry, int32_t index) {
        ModsListChanged(group, code, entry, index);
    };
    // Scrolled to, the line keeps a little room above and below it.
    line->OnGetVisibleRect = [this](TOptionsLine* l) {
        const TRect r = l->GetBoundsRect();
        const int32_t m = ScaleY(10);
        return TRect{r.Left, r.Top - m, r.Right, r.Bottom + m};
    };
    line->SetVisible(false);
    ModsLines[group] = line;
    ModsLists[group] = list;
}

// Fills the group's modifiers list and returns whether the line appeared, vanished or changed
// height, so that the caller lays the list out once for all groups.
bool TKovObjectPropList::RefreshModsLine(int32_t group, bool enabled)
{
    TOptionsLine* line = ModsLines[group];
    TKovModPropsList* list = ModsLists[group];
    if (!line || !list)
        return false;
    const bool wasShown = line->GetVisible();
    const int32_t wasHeight = list->Height();
    // Modifiers are listed for a single keyframe only; with none or several selected the line
    // stays hidden.
    TKovKeyFrame* k = KeyFrames.size() == 1 ? KeyFrames[0] : nullptr;
    const bool show = enabled && KeyFrameHasMods(k, group);
    // The chains to list: the group's time modifiers, then its filters or the value
    // modifiers of each of its parameters in parameter order.
    std::vector<std::pair<TObjectFilter*, int32_t>> chains;
    if (show) {
        if (TObjectFilter* f = k->GroupMods.Get(group))
            chains.push_back({f, kmcTimeModifier});
        if (group == kgColor) {
            if (k->Filters)
                chains.push_back({k->Filters, kmcFilter});
        } else {
            const TParamRange r = GetGroupRange(group);
            for (int32_t p = r.First; p < r.End; ++p)
                if (TObjectFilter* f = k->ParamMods.Get(p))
                    chains.push_back({f, kmcValueModifier});
        }
    }
    // The entries already showing those blocks stay as they are (a value being typed in one
    // keeps its text).
    std::vector<TObjectFilter*> wanted;
    for (const auto& [first, category] : chains) {
        std::vector<TObjectFilter*> chain;
        // The length limit also ends the walk if the links should form a loop.
        for (TObjectFilter* f = first; f && int32_t(chain.size()) < kMaxFilterChain; f = f->Next)
            chain.push_back(f);
        // Each chain goes in last block first, so blocks a, b, c are expected as entries c, b, a.
        // This has to agree with the order AddChain(first, true, ...) produces, or the comparison
        // below would fail and rebuild the list at each refresh.
        wanted.insert(wanted.end(), chain.rbegin(), chain.rend());
    }
    bool same = int32_t(wanted.size()) == list->InUse;
    for (int32_t i = 0; same && i < list->InUse; ++i)
        same = list->GetEntry(i)->Object.Get() == wanted[size_t(i)];
    if (!same) {
        list->Clear();
        for (const auto& [first, category] : chains)
            list->AddChain(first, true, category);
        list->Layout();
    }
    line->SetVisible(show);
    return show != wasShown || (show && list->Height() != wasHeight);
}

// Opens the menu of modifiers under the group's link. It needs exactly one keyframe, as the chosen
// modifier is added to that one.
void TKovObjectPropList::ShowModsMenu(int32_t group)
{
    if (group < 0 || group >= kObjectGroupCount || KeyFrames.size() != 1 || !GroupLinks[group])
        return;
    TFrameControl* link = GroupLinks[group]->GetEditor();
    TFormServices* fs = FormServicesOf(link);
    if (!fs)
        return;
    // The choice arrives later as an event of the menu, and HandleEvent reads from here which
    // group it was meant for.
    ModsMenuGroup = group;
    // Counts the blur rows now showing, from 1 to 3: radius is always there, direction and bokeh
    // depend on the blur mode.
    const int32_t blurRows =
        group == kgBlur ? 1 + (BlurDirectionShown ? 1 : 0) + (BlurBokehShown ? 1 : 0) : 0;
    UnicodeString caption;
    if (auto* c = GroupChecks[group] ? dynamic_cast<TFrameCaption*>(
                                           GroupChecks[group]->CaptionControl)
                                     : nullptr)
        caption = c->GetText();
    TMenuDesc* menu = BuildModsMenu(group, caption, blurRows);
    menu->AddClickHandler(this, true, fcClick);
    const TPoint at = link->ClientToScreen(0, link->Height());
    PopupMenu(fs, menu, at.X, at.Y, true);
}

// Adds the chosen modifier to the first keyframe's node and returns false if nothing was added,
// which shows as an empty id.
bool TKovObjectPropList::ApplyModsMenuCommand(int32_t group, const UnicodeString& command)
{
    if (group < 0 || group >= kObjectGroupCount || KeyFrames.empty() || !KeyFrames[0]->Node)
        return false;
    TKovKeyFrame* k = KeyFrames[0];
    const UnicodeString id = ApplyModCommand(k->Node, command);
    if (id.empty())
        return false;
    // The modifiers are read back from the node first, so that the refresh can list the new one.
    // The group is keyed as well, and the notice carries the new modifier's id.
    k->ReloadModifiers();
    SetGroupKeyed(group, true);
    RefreshAnimatedValues();
    NotifyChange(pckModifiers, {}, id);
    return true;
}

// Takes the notices of a modifiers list. Layout and scrolling are handled on the spot, live
// colours only redraw the preview, and finished edits are reported through NotifyChange.
void TKovObjectPropList::ModsListChanged(int32_t group, int32_t code, TKovModProps* entry,
                                         int32_t index)
{
    TOptionsLine* line = group >= 0 && group < kObjectGroupCount ? ModsLines[group] : nullptr;
    switch (code) {
    case kmnExpanded:
        AnimatedList->Realign(0);
        if (line)
            line->ScrollIntoView();
        break;
    case kmnParamFocused:
        if (line && entry && line->GetProp(0)) {
            // The entry's row in the list's pixels.
            const int32_t top = line->GetBoundsRect().Top + line->GetProp(0)->GetBoundsRect().Top +
                                entry->GetBoundsRect().Top;
            // If the index names no row of the entry, the whole entry is scrolled into view.
            TRect row{0, 0, 0, entry->Height()};
            if (index >= 0 && index < int32_t(entry->Rows.size()) && entry->Rows[size_t(index)])
                row = entry->Rows[size_t(index)]->GetBoundsRect();
            AnimatedList->ScrollRectIntoView(top + row.Top, top + row.Bottom);
        }
        break;
    case kmnLiveColor:
        if (OnPreview)
            OnPreview(Objects);
        break;
    case kmnParamChanged:
        if (entry && entry->Object)
            NotifyChange(pckModifiers, u"mod" + IntToStr(index), entry->Object->Id.ToUnicode());
        break;
    case kmnColorCancelled:
        // The modifier has its first colour again: the view shows it instead of the tried one.
        if (OnPreview)
            OnPreview(Objects);
        NotifyChange(pckNothing);
        break;
    case kmnEntryChanged:
        // The work is put off until the list has finished its own event, because the refresh may
        // clear the entries that are raising it. Several changes before the posted call runs share
        // that one call.
        ModsChangePending = true;
        if (Application && !FModsCall)
            FModsCall = Application->PostCall(TCallMethod(this, &TKovObjectPropList::ModsPosted),
                                              nullptr, 0, nullptr);
        break;
    default:
        break;
    }
}

void TKovObjectPropList::ModsPosted(void*, int32_t, TRefObject*)
{
    // The call is running and must not be freed by Dispose any more; clearing the pointer also
    // lets the next change post a new one.
    FModsCall = nullptr;
    FlushModsChange();
}

void TKovObjectPropList::FlushModsChange()
{
    if (!ModsChangePending)
        return;
    // Cleared before the work, so that a change made during it sets the flag anew, and a second
    // flush without a new change does nothing.
    ModsChangePending = false;
    for (TKovKeyFrame* k : KeyFrames)
        k->ReloadModifiers();
    RefreshAnimatedValues();
    NotifyChange(pckModifiers);
}

// The single way out for changes. Without keyframes only static changes and pckNothing pass, since
// the other kinds speak of keyframes the listener would not find.
void TKovObjectPropList::NotifyChange(uint8_t kind, const UnicodeString& name,
                                      const UnicodeString& text)
{
    if (!OnChange)
        return;
    if (KeyFrames.empty() && kind != pckStatic && kind != pckNothing)
        return;
    TPropChangeInfo info;
    info.Kind = kind;
    info.KeyFrames = KeyFrames;
    // A modifier change counts as one however many keyframes are selected; the other kinds give
    // the number selected.
    info.Count = kind == pckModifiers ? 1 : int32_t(KeyFrames.size());
    info.Name = name;
    info.Text = text;
    OnChange(info);
}

// Finds the sender by comparing it with the controls recorded during the build. The order of the
// branches matters: special senders come first, and the general click and change branches near the
// end take what is left. The base class sees each event afterwards, so no branch may return early.
void TKovObjectPropList::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == Tabs && code == fcChange) {
        TabChanged();
    } else if (code == fcResize && StaticList && sender == StaticList->Panel) {
        UpdateLineFormats(StaticList, StaticWidth);
    } else if (code == fcResize && AnimatedList && sender == AnimatedList->Panel) {
        UpdateLineFormats(AnimatedList, AnimatedWidth);
    } else if (code == fcChange && TextMemo && sender == TextMemo->GetEditor()) {
        // The lock holds back the refresh of static rows while the listener handles the text, so
        // that the memo is not reloaded under the caret.
        if (UpdateLock == 0 && OnText && !Objects.empty()) {
            ++StaticRefreshLock;
            OnText(Objects);
            --StaticRefreshLock;
        }
    } else if (code == fcChange && UpdateLock == 0 &&
               std::find(std::begin(MeasureLabels), std::end(MeasureLabels), sender) !=
                   std::end(MeasureLabels)) {
        const int32_t label = int32_t(
            std::find(std::begin(MeasureLabels), std::end(MeasureLabels), sender) -
            std::begin(MeasureLabels));
        SetMeasureUnit(label, MeasureLabels[label]->UnitIndex);
    } else if (code == fcChange &&
               std::any_of(std::begin(GroupChecks), std::end(GroupChecks),
                           [sender](TOptionsProp* c) { return c && sender == c->GetEditor(); })) {
        for (int32_t g = 0; g < kObjectGroupCount; ++g)
            if (GroupChecks[g] && sender == GroupChecks[g]->GetEditor())
                GroupCheckChanged(g);
    } else if (code == fcClick && ScaleLockButton && sender == ScaleLockButton) {
        // Where the lock is fixed (negative), the button is popped up again after the click.
        if (ScaleLock >= 0)
            SetScaleLock(ScaleLock != 1);
        else
            ScaleLockButton->SetDown(false);
    } else if (code == fcClick && ZoomCaption && sender == ZoomCaption->GetEditor()) {
        TFrameControl* c = ZoomCaption->GetEditor();
        if (TFormServices* fs = FormServicesOf(c)) {
            auto* menu = new TMenuDesc(u"zoomcaption");
            FillZoomMenu(menu);
            menu->AddClickHandler(this, false, fcClick);
            const TPoint at = c->ClientToScreen(0, c->Height());
            PopupMenu(fs, menu, at.X, at.Y, true);
        }
    } else if (code == fcClick &&
               std::find(std::begin(MeasureLabels), std::end(MeasureLabels), sender) !=
                   std::end(MeasureLabels)) {
        MeasureLabelClicked(int32_t(
            std::find(std::begin(MeasureLabels), std::end(MeasureLabels), sender) -
            std::begin(MeasureLabels)));
    } else if (code == fcClick && dynamic_cast<TMenuDesc*>(sender) &&
               MeasureMenuLabel(static_cast<TMenuDesc*>(sender)->Title) >= 0) {
        // Menus are told apart by their titles, as they are made anew for each use and no pointer
        // to them is kept.
        auto* menu = static_cast<TMenuDesc*>(sender);
        SetMeasureUnit(MeasureMenuLabel(menu->Title), menu->GetSelectedTag());
    } else if (code == fcClick && dynamic_cast<TMenuDesc*>(sender) &&
               static_cast<TMenuDesc*>(sender)->Title == u"zoomcaption") {
        ApplyOriginalSizeMenu(static_cast<TMenuDesc*>(sender)->GetSelectedTag());
    } else if (code == fcClick && dynamic_cast<TMenuDesc*>(sender) &&
               static_cast<TMenuDesc*>(sender)->Title.starts_with(u"filter:")) {
        ApplyModsMenuCommand(ModsMenuGroup,
                             UTF8ToUnicode(static_cast<TMenuDesc*>(sender)->GetSelectedCommand()));
    } else if (code == fcClick) {
        // Three searches follow: group links, parameter letters and static rows. The link test
        // repeats the check for a single keyframe that ShowModsMenu makes.
        for (int32_t g = 0; g < kObjectGroupCount; ++g)
            if (GroupLinks[g] && sender == GroupLinks[g]->GetEditor() && KeyFrames.size() == 1)
                ShowModsMenu(g);
        // A click on a letter puts the reset value into its field. UpdateLock is not raised, so a
        // change event from the field is applied like a typed value.
        for (int32_t p = 0; p < kObjectParamCount; ++p)
            if (ParamLetters[p] && sender == ParamLetters[p]->GetEditor() && ParamEdits[p] &&
                ParamEdits[p]->GetEditor()->IsEnabled())
                ParamEdits[p]->SetText(FloatText(ParamResetValue(p), 3));
        for (const TRef<TSimplePropHelper>& r : Rows)
            if (r->MainProp && sender == r->MainProp->GetEditor() &&
                (r->Row->Kind == pkFile || r.Get() == ActionParam)) {
                // Only the drop-down part: a click into the text is for typing.
                auto* edit = dynamic_cast<TFrameEdit*>(sender);
                // The row must be showing and have objects, or there would be nothing to write the
                // choice to.
                if (edit && edit->PressedPart >= 1 && r->Visible && !Objects.empty())
                    r->DropDown();
                break;
            } else if ((r->MainProp && sender == r->MainProp->GetEditor() &&
                        r->Row->Kind == pkButton) ||
                (r->Secondary && sender == r->Secondary->GetEditor()) ||
                (r->CaptionProp && sender == r->CaptionProp->GetEditor())) {
                if (r->Visible && !Objects.empty()) {
                    // The command runs first, then the listener is told which row it was.
                    r->RunCommand();
                    if (OnRowCommand)
                        OnRowCommand(r.Get());
                }
                break;
            }
    } else if (code == fcChange && UpdateLock == 0) {
        // Reached only while UpdateLock is 0, so texts the panel sets itself do not arrive here as
        // edits.
        if (TimeEdit && sender == TimeEdit->GetEditor()) {
            ApplyTimeEdit();
        } else {
            for (int32_t p = 0; p < kObjectParamCount; ++p)
                if (ParamEdits[p] && sender == ParamEdits[p]->GetEditor()) {
                    ApplyAnimatedEdit(p);
                    break;
                }
        }
    }
    TFrameControl::HandleEvent(sender, code, param);
}

// The numbers are the units kept in MeasureUnits and stored by GetUnitsText, so their order must
// not change.
UnicodeString MeasureUnitText(int32_t unit)
{
    switch (unit) {
    case 0: return u"%";
    case 1: return u"px";
    case 2: return u"pt";
    default: return {};
    }
}

// Reads the number behind a prefix: with "field", "field12" gives 12 and "field-3" gives -3. A
// name without digits, with other characters or with another prefix fails and leaves index at 0.
bool ParseFieldIndex(const UnicodeString& name, const UnicodeString& prefix, int32_t& index)
{
    index = 0;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    size_t i = prefix.size();
    const bool negative = name[i] == u'-';
    if (negative)
        ++i;
    // At most nine characters may follow, so the largest value is 999999999 and the sum below
    // cannot overflow.
    if (i >= name.size() || name.size() - i > 9)
        return false;
    int32_t v = 0;
    for (; i < name.size(); ++i) {
        if (name[i] < u'0' || name[i] > u'9')
            return false;
        v = v * 10 + (name[i] - u'0');
    }
    index = negative ? -v : v;
    return true;
}

UnicodeString AnimatedValueText(double value, int32_t decimals)
{
    return FloatText(value, decimals);
}

TKovObjectPropList* CreateObjectPropList(TFrameControl* owner)
{
    return HandToParent(new TKovObjectPropList(owner->CreateChildFrame()), u"PropList");
}

}  // namespace kov
