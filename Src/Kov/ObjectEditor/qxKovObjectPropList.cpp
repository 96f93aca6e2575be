#include "qxKovObjectPropList.h"

#include "qxKovObjectPropListCfg.h"
#include "KovLangTexts.h"
#include "qxCommFrameControls.h"
#include "qxControlStyles.h"
#include "qxFrameControlStyles.h"
#include "qxControlsCommon.h"
#include "qxFrameLiteTabs.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxKovObjectProps.h"
#include "qxStringUtils.h"
#include "qxUTF8.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kov {

int32_t ObjectPropListTab = 0;

namespace {


// Keyframes of these objects have no animated parameters to show.
bool HasNoAnimation(uint8_t type)
{
    return type == kotSplitter || type == kotMaskStencil || type == kotMaskContent;
}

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

UnicodeString FloatText(double v)
{
    // Three decimals at most, trailing zeros dropped.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", std::round(v * 1000) / 1000);
    std::string s = buf;
    while (s.find('.') != std::string::npos && (s.back() == '0' || s.back() == '.')) {
        const bool dot = s.back() == '.';
        s.pop_back();
        if (dot)
            break;
    }
    if (s == "-0")
        s = "0";
    return UTF8ToUnicode(s);
}

// The editor row a static row's kind gets; nil for kinds the panel leaves to dialogs.
TOptionsPropFactory StaticEditorOf(const TPropCfg* row)
{
    if (row->Role != prPlain && row->Role != prHandler)
        return nullptr;
    switch (row->Kind) {
    case pkCheck:
    case pkCheckButton:
        return &CreateCheckBoxProp;
    case pkName:
    case pkText:
    case pkList:
    case pkFile:
    case pkMemo:
    case pkColor:
    case pkColorAlpha:
    case pkFont:
    case pkInteger:
    case pkDecimal:
        return &CreateEditProp;
    default:
        return nullptr;
    }
}

}  // namespace

// --- row groups ---------------------------------------------------------------------------------

void TOptionsPropGroup::SetVisible(bool visible)
{
    for (TOptionsProp* p : Props)
        if (TFrameControl* line = p->Parent())
            line->SetVisible(visible);
}

bool TOptionsPropGroup::IsVisible() const
{
    if (Props.empty())
        return false;
    TFrameControl* line = Props.front()->Parent();
    return line && line->GetVisible();
}

// --- formats ------------------------------------------------------------------------------------

TPropListFormats ComputePropListFormats(int32_t w, int32_t x0, int32_t g, int32_t toggleStep)
{
    TPropListFormats f;
    const int32_t w1 = std::max(0, w - x0);
    const int32_t c0 = x0, c1 = x0 + g, c2 = x0 + w1 / 3, c3 = x0 + w1 / 3 + g,
                  c4 = x0 + 2 * w1 / 3, c5 = x0 + 2 * w1 / 3 + g;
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
    return f;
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
    UpdateAllLineFormats();
    BuildAnimatedRows();
    if (Tabs->TabIndex != ObjectPropListTab)
        Tabs->SetTabIndex(ObjectPropListTab);
    else
        TabChanged();
    SetKeyFrames({});
}

void TKovObjectPropList::Dispose()
{
    StaticRows.clear();
    KeyFrames.clear();
    Objects.clear();
    BlurDirectionRow.Clear();
    BlurBokehRow.Clear();
    TFrameControl::Dispose();
}

void TKovObjectPropList::Resize()
{
    const int32_t tabsH = ScaleY(24);
    if (Tabs)
        Tabs->SetBoundsRect({0, 0, Width(), tabsH});
    if (Host)
        Host->SetBoundsRect({0, tabsH, Width(), std::max(tabsH, Height())});
    TFrameControl::Resize();
}

void TKovObjectPropList::UpdateLineFormats(TFrameOptionsList* list, int32_t& rememberedWidth)
{
    if (!list)
        return;
    const int32_t w = list->GetClientSize().Width;
    if (w == rememberedWidth)
        return;
    rememberedWidth = w;
    TOptionsLineFormat* f0 = list->GetFormat(0);
    const int32_t x0 = f0->Count() > 0 ? f0->Positions[0] : 0;
    const TPropListFormats formats =
        ComputePropListFormats(w, x0, ScaleX(18), Scale(26));
    for (int32_t i = 2; i <= 10; ++i) {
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
    ObjectPropListTab = Tabs->TabIndex;
    StaticList->SetVisible(Tabs->TabIndex == 0);
    AnimatedList->SetVisible(Tabs->TabIndex == 1);
    if (OnTabChange)
        OnTabChange(Tabs->TabIndex);
}

void TKovObjectPropList::BuildAnimatedRows()
{
    ++UpdateLock;
    TOptionsLine* timeLine = AnimatedList->AddLine(10);
    timeLine->AddProp(&CreateCaptionProp, GetLangText(u"Objects", u"KeyFrameTime", u"Time"));
    TimeEdit = timeLine->AddProp(&CreateEditProp);
    TimeEdit->GetEditor()->GetEvents()->Add(fcChange, this);
    for (int32_t g = 0; g < kObjectGroupCount; ++g) {
        GroupLines[g] = AnimatedList->AddLine(2);
        GroupLines[g]->AddProp(&CreateGroupCaptionProp,
                               GetLangText(u"Objects", u"Group_" + UnicodeString(ObjectGroupNames[g]),
                                           UnicodeString(ObjectGroupNames[g])));
        const TParamRange range = GetGroupRange(g);
        for (int32_t p = range.First; p < range.End && p < kObjectParamCount; ++p) {
            TOptionsLine* line = AnimatedList->AddLine(5);
            line->AddProp(&CreateCaptionProp, UnicodeString(ObjectParamTable[p].ExprName));
            ParamEdits[p] = line->AddProp(&CreateEditProp);
            ParamEdits[p]->SetName(u"field" + IntToStr(p));
            ParamEdits[p]->GetEditor()->GetEvents()->Add(fcChange, this);
            if (p == kpBlurDir)
                BlurDirectionRow.Add(ParamEdits[p]);
            else if (p == kpBlurBokeh)
                BlurBokehRow.Add(ParamEdits[p]);
        }
    }
    --UpdateLock;
    AnimatedList->Realign(0);
}

void TKovObjectPropList::SetKeyFrames(std::span<TKovKeyFrame* const> frames)
{
    KeyFrames.clear();
    for (TKovKeyFrame* k : frames)
        if (k && k->Owner && !HasNoAnimation(k->Owner->Type))
            KeyFrames.push_back(k);
    const bool any = !KeyFrames.empty();
    AllImageOrVideo = any;
    AllFilterable = any;
    OneIsAudio = false;
    bool blur23 = any, blur2 = any;
    for (TKovKeyFrame* k : KeyFrames) {
        const uint8_t t = k->Owner->Type;
        if (t != kotImage && t != kotVideo)
            AllImageOrVideo = false;
        if (!(t == kotFrame || t == kotBox || (t >= kotImage && t <= kotVideo) || t == kotViewport))
            AllFilterable = false;
        if (t == kotAudio)
            OneIsAudio = true;
        const int32_t mode = StrToIntDef(k->Owner->ReadString(u"BlurMode", u"0"), 0);
        if (mode != 2 && mode != 3)
            blur23 = false;
        if (mode != 2)
            blur2 = false;
    }
    BlurDirectionRow.SetVisible(blur23);
    BlurBokehRow.SetVisible(blur2);
    if (GroupLines[kgFrame])
        GroupLines[kgFrame]->SetVisible(AllImageOrVideo);
    if (GroupLines[kgColor])
        GroupLines[kgColor]->SetVisible(AllFilterable);
    const TParamRange frameRange = GetGroupRange(kgFrame);
    for (int32_t p = frameRange.First; p < frameRange.End && p < kObjectParamCount; ++p)
        if (ParamEdits[p])
            ParamEdits[p]->Parent()->SetVisible(AllImageOrVideo);
    RefreshAnimatedValues();
    AnimatedList->Realign(0);
}

void TKovObjectPropList::RefreshKeyFrameTime()
{
    if (!TimeEdit)
        return;
    ++UpdateLock;
    TimeEdit->SetText(KeyFrames.empty() ? UnicodeString() : FloatText(KeyFrames[0]->Time));
    TimeEdit->GetEditor()->SetEnabled(!KeyFrames.empty());
    --UpdateLock;
}

void TKovObjectPropList::RefreshAnimatedValues()
{
    ++UpdateLock;
    for (int32_t p = 0; p < kObjectParamCount; ++p) {
        if (!ParamEdits[p])
            continue;
        UnicodeString text;
        if (!KeyFrames.empty()) {
            float v = 0;
            TKovKeyFrame::GetParam(KeyFrames[0], p, v);
            text = FloatText(v);
            // A value the selection does not share shows empty.
            for (size_t i = 1; i < KeyFrames.size(); ++i) {
                float w = 0;
                TKovKeyFrame::GetParam(KeyFrames[i], p, w);
                if (w != v) {
                    text.clear();
                    break;
                }
            }
        }
        ParamEdits[p]->SetText(text);
        ParamEdits[p]->GetEditor()->SetEnabled(!KeyFrames.empty());
    }
    --UpdateLock;
    RefreshKeyFrameTime();
}

void TKovObjectPropList::SetObjects(std::span<TKovObjectProps* const> objects)
{
    Objects.assign(objects.begin(), objects.end());
    UpdateVisibleRows();
}

void TKovObjectPropList::UpdateVisibleRows()
{
    ++StaticRefreshLock;
    ++UpdateLock;
    if (StaticList->LineCount() > 0)
        StaticList->DeleteLines(0, StaticList->LineCount() - 1);
    StaticRows.clear();
    std::vector<uint8_t> types;
    for (TKovObjectProps* o : Objects)
        types.push_back(o->Type);
    TPropCfgList* table = GetPropCfgList();
    for (int32_t index : table->RowsOfSelection(types)) {
        TPropCfg* row = table->GetRow(index);
        if (!row || row->Caption.empty() || row->PairPosition == 2)
            continue;
        TOptionsPropFactory factory = StaticEditorOf(row);
        if (!factory)
            continue;
        if (!row->GroupCaption.empty())
            StaticList->AddLine(2)->AddProp(&CreateGroupCaptionProp,
                                            PropCaptionText(row->GroupCaption));
        TOptionsLine* line = StaticList->AddLine(5);
        line->AddProp(&CreateCaptionProp, PropCaptionText(row->Caption));
        TOptionsProp* editor = line->AddProp(factory);
        editor->GetEditor()->GetEvents()->Add(fcChange, this);
        StaticRows.push_back({row, editor, line});
    }
    --UpdateLock;
    --StaticRefreshLock;
    RefreshStaticValues();
    StaticList->Realign(0);
}

void TKovObjectPropList::RefreshStaticValues()
{
    if (StaticRefreshLock > 0)
        return;
    ++UpdateLock;
    for (TStaticRow& r : StaticRows) {
        UnicodeString value;
        if (!Objects.empty() && !r.Row->LoadValue(Source, Objects[0], value))
            LoadPlainValue(r.Row, Objects[0], value);
        r.Editor->SetText(value);
    }
    // Rows that follow another row's value.
    for (TStaticRow& r : StaticRows) {
        if (r.Row->DependOffset == 0 && !r.Row->DependPredicate)
            continue;
        const int32_t control = r.Row->Index - std::abs(r.Row->DependOffset);
        for (TStaticRow& c : StaticRows)
            if (c.Row->Index == control) {
                bool shows = true;
                if (r.Row->DependPredicate)
                    shows = PredicateShows(r.Row->DependPredicate, c.Editor->GetText());
                else
                    shows = (c.Editor->GetText() == u"1") == (r.Row->DependOffset > 0);
                r.Line->SetVisible(shows);
            }
    }
    --UpdateLock;
}

void TKovObjectPropList::ApplyStaticEdit(TStaticRow& row)
{
    if (Objects.empty())
        return;
    const UnicodeString text = row.Editor->GetText();
    ++StaticRefreshLock;
    for (TKovObjectProps* o : Objects)
        if (!row.Row->SaveValue(Source, o, text))
            SavePlainValue(row.Row, o, text);
    --StaticRefreshLock;
    if ((row.Row->Kind == pkMemo || row.Row->Role == prLineSpacing) && OnText)
        OnText(Objects);
    NotifyChange(pckStatic, row.Row->Key);
    RefreshStaticValues();
    StaticList->Realign(0);
}

void TKovObjectPropList::ApplyAnimatedEdit(int32_t param)
{
    double v = 0;
    if (KeyFrames.empty() || !ParamEdits[param] || !ParseFloatText(ParamEdits[param]->GetText(), v))
        return;
    for (TKovKeyFrame* k : KeyFrames)
        k->SetParam(param, float(v));
    NotifyChange(pckAnimatedValue, u"field" + IntToStr(param));
}

void TKovObjectPropList::ApplyTimeEdit()
{
    double v = 0;
    if (KeyFrames.empty() || !ParseFloatText(TimeEdit->GetText(), v))
        return;
    v = std::clamp(v, -2147483647.0, 2147483647.0);
    for (TKovKeyFrame* k : KeyFrames) {
        k->SetTime(v);
        k->SaveTime();
    }
    NotifyChange(pckKeyFrameTime);
}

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
    info.Count = kind == pckModifiers ? 1 : int32_t(KeyFrames.size());
    info.Name = name;
    info.Text = text;
    OnChange(info);
}

void TKovObjectPropList::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == Tabs && code == fcChange) {
        TabChanged();
    } else if (code == fcResize && StaticList && sender == StaticList->Panel) {
        UpdateLineFormats(StaticList, StaticWidth);
    } else if (code == fcResize && AnimatedList && sender == AnimatedList->Panel) {
        UpdateLineFormats(AnimatedList, AnimatedWidth);
    } else if (code == fcChange && UpdateLock == 0) {
        if (TimeEdit && sender == TimeEdit->GetEditor()) {
            ApplyTimeEdit();
        } else {
            bool done = false;
            for (int32_t p = 0; p < kObjectParamCount && !done; ++p)
                if (ParamEdits[p] && sender == ParamEdits[p]->GetEditor()) {
                    ApplyAnimatedEdit(p);
                    done = true;
                }
            for (size_t i = 0; i < StaticRows.size() && !done; ++i)
                if (sender == StaticRows[i].Editor->GetEditor()) {
                    ApplyStaticEdit(StaticRows[i]);
                    done = true;
                }
        }
    }
    TFrameControl::HandleEvent(sender, code, param);
}

TKovObjectPropList* CreateObjectPropList(TFrameControl* owner)
{
    return HandToParent(new TKovObjectPropList(owner->CreateChildFrame()), u"PropList");
}

}  // namespace kov
