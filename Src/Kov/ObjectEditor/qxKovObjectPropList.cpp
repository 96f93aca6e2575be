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
#include "qxFrameCaption.h"
#include "qxFrameCaptionUtils.h"
#include "qxComboFontHelper.h"
#include "qxIni.h"
#include "qxCaseFolding.h"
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
    BuildStaticRows();
    BuildAnimatedRows();
    if (Tabs->TabIndex != ObjectPropListTab)
        Tabs->SetTabIndex(ObjectPropListTab);
    else
        TabChanged();
    SetKeyFrames({});
}

void TKovObjectPropList::Dispose()
{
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
    TPropCfg* cfg = row->Row;
    TOptionsLine* line = nullptr;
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
            break;
        }
        case pkDecimal: {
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
            break;
        }
        case pkCheckButton: {
            TOptionsLine* line = StaticList->AddLine(cfg->Role == prMainObject ? 8 : 5);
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
            TextMemo->GetEditor()->GetEvents()->Add(fcChange, this);
            break;
        }
        case pkColor:
        case pkColorAlpha:
            r->SetMainProp(AddRowLine(r)->AddProp(
                &CreateColorProp, cfg->Kind == pkColorAlpha ? u"Color_HEX,usealpha" : u"Color_HEX"));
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
            KOV_ASSERT_MSG(cfg->Index == i, "a dependent property row out of place");
            dependents.push_back(r);
        }
        r->EndLine = StaticList->LineCount();
        r->Visible = true;
        r->SetRowVisible(false);
    }
    for (TSimplePropHelper* d : dependents) {
        const int32_t control = d->Row->Index - d->Row->DependOffset;
        KOV_ASSERT_MSG(control >= 0 && control < int32_t(Rows.size()),
                       "a property row controlled by a row outside the table");
        Rows[size_t(control)]->AddDependent(d);
    }
    --UpdateLock;
}

void TKovObjectPropList::UpdateVisibleRows()
{
    ++StaticRefreshLock;
    TPropCfgList* table = GetPropCfgList();
    std::vector<uint8_t> types;
    for (TKovObjectProps* o : Objects)
        if (std::find(types.begin(), types.end(), o->Type) == types.end())
            types.push_back(o->Type);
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
        int32_t from = firstChanged;
        while (from > 0 && !StaticList->GetLine(from)->GetVisible())
            --from;
        StaticList->Realign(from);
    }
    --StaticRefreshLock;
    RefreshStaticValues();
}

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
    if (anim != AnimPictureState) {
        // Pictures and animated pictures show different sprite rows.
        AnimPictureState = anim;
        UpdateVisibleRows();
        return;
    }
    if (relayout)
        StaticList->Realign(0);
}

void TKovObjectPropList::RowValueChanged(TSimplePropHelper* row, bool cancelled)
{
    if (!row || !row->Visible || Objects.empty())
        return;
    if (cancelled) {
        NotifyChange(pckNothing);
        return;
    }
    ++StaticRefreshLock;
    row->WriteToObjects();
    --StaticRefreshLock;
    NotifyChange(pckStatic, row->Row->Key);
    RefreshStaticValues();
}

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
            highest = std::max(highest, StrToIntDef(Trim(p->ReadString(u"ImageIndex", {})), 0));
        for (TKovObjectProps* c : p->Children)
            stack.push_back(c);
    }
    return highest < 2147483647 ? highest + 1 : highest;
}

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
        if (!GifSpriteInfo(file, columns, rows, count, interval)) {
            columns = rows = count = 1;
            interval.clear();
        }
    } else if (object->ReadString(u"AnimEnable", {}) == u"1") {
        auto number = [object](const char16_t* key, int32_t def) {
            return StrToIntDef(Trim(object->ReadString(key, {})), def);
        };
        columns = number(u"AnimColumns", 1);
        rows = number(u"AnimRows", 1);
        count = number(u"AnimCount", 1);
        repeat = number(u"AnimRepCount", 0);
        interval = object->ReadString(u"AnimInterval", {});
    }
    if (Trim(interval).empty())
        interval = u"50";
    TIniItem::SetValue(object->ForceValue(u"AnimCount"), IntToStr(count));
    TIniItem::SetValue(object->ForceValue(u"AnimColumns"), IntToStr(columns));
    TIniItem::SetValue(object->ForceValue(u"AnimRows"), IntToStr(rows));
    TIniItem::SetValue(object->ForceValue(u"AnimInterval"), interval);
    TIniItem::SetValue(object->ForceValue(u"AnimRepCount"), IntToStr(repeat));
    TIniItem::SetValue(object->ForceValue(key), text);
    object->DetectType();
    if (!Objects.empty() && Objects.back() == object) {
        ++StaticRefreshLock;
        UpdateVisibleRows();
        --StaticRefreshLock;
    }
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
    } else if (code == fcChange && TextMemo && sender == TextMemo->GetEditor()) {
        if (UpdateLock == 0 && OnText && !Objects.empty()) {
            ++StaticRefreshLock;
            OnText(Objects);
            --StaticRefreshLock;
        }
    } else if (code == fcClick) {
        for (const TRef<TSimplePropHelper>& r : Rows)
            if ((r->MainProp && sender == r->MainProp->GetEditor() && r->Row->Kind == pkButton) ||
                (r->Secondary && sender == r->Secondary->GetEditor()) ||
                (r->CaptionProp && sender == r->CaptionProp->GetEditor())) {
                if (OnRowCommand && r->Visible && !Objects.empty())
                    OnRowCommand(r.Get());
                break;
            }
    } else if (code == fcChange && UpdateLock == 0) {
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

TKovObjectPropList* CreateObjectPropList(TFrameControl* owner)
{
    return HandToParent(new TKovObjectPropList(owner->CreateChildFrame()), u"PropList");
}

}  // namespace kov
