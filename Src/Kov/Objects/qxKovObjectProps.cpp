// qxKovObjectProps - object props and keyframes bound to their project blocks.
#include "qxKovObjectProps.h"
#include "KovDocFrameKeys.h"
#include "KovDocImageKeys.h"
#include "KovDocKeyPointKeys.h"
#include "KovDocObjectKeys.h"
#include "KovDocTextObjectKeys.h"
#include "qxKovObjectFilters.h"
#include "qxKovObjectMods.h"
#include "qxIni.h"
#include "qyTypes.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace kov {

// The rows of one group must stand together, because BuildLookups turns them into one range, and
// the second column must equal the position. The second number of a pair follows its base
// directly, has a pair offset of 1 and no file key, since both are stored under the key of the
// base. The last row, with group 255, closes the table and is no parameter.
const TObjectParamInfo ObjectParamTable[kObjectParamCount + 1] = {
    {0, 0, u"Opacity", DocKey::KeyOpacity.Name, 0, 0.01, 100},
    {1, 1, u"Pos.X", DocKey::KeyPosition.Name, 0, 0.01, 0},
    {1, 2, u"Pos.Y", nullptr, 1, 0.01, 0},
    {1, 3, u"Pos.Z", DocKey::KeyDepth.Name, 0, 0.01, 0},
    {2, 4, u"Scale.X", DocKey::KeyScaleX.Name, 0, 0.01, 100},
    {2, 5, u"Scale.Y", DocKey::KeyScaleY.Name, 0, 0.01, 100},
    {3, 6, u"Angle", DocKey::KeyAngle.Name, 0, 1.0 / 360, 0},
    {3, 7, u"Angle.X", DocKey::KeyAngleX.Name, 0, 1.0 / 360, 0},
    {3, 8, u"Angle.Y", DocKey::KeyAngleY.Name, 0, 1.0 / 360, 0},
    {4, 9, u"Center.X", DocKey::KeyCenter.Name, 0, 0.01, 0},
    {4, 10, u"Center.Y", nullptr, 1, 0.01, 0},
    {5, 11, u"Blur", DocKey::KeyBlur.Name, 0, 0.01, 0},
    {5, 12, u"Blur.Dir", DocKey::KeyBlurDirection.Name, 0, 0.01, 0},
    {5, 13, u"Blur.Bokeh", DocKey::KeyBokeh.Name, 0, 0.01, 0},
    {7, 14, u"Frame.S", DocKey::KeyZoom.Name, 0, 0.01, 100},
    {7, 15, u"Frame.X", DocKey::KeyFrameOffsetX.Name, 0, 0.01, 0},
    {7, 16, u"Frame.Y", DocKey::KeyFrameOffsetY.Name, 0, 0.01, 0},
    {255, 17, nullptr, nullptr, 0, 1, 0},
};

// The position is the group number and also the bit in a keyframe's Groups mask. Color, at 6, has
// no rows in the parameter table; GroupHasModifiers answers for it from the filter chain.
const char16_t* const ObjectGroupNames[kObjectGroupCount] = {
    u"Opacity", u"Pos", u"Scale", u"Angle", u"Center", u"Blur", u"Color", u"Frame"};

namespace {

struct TTypeWord {
    const char16_t* Word;
    uint8_t Type;
};
// ParseObjectType takes the first row that matches, so a word may stand here once;
// InitObjectPropsModule asserts that every word leads back to its own type.
constexpr TTypeWord kTypeWords[] = {
    {u"Frame", kotFrame},         {u"Box", kotBox},
    {u"Splitter", kotSplitter},   {u"Image", kotImage},
    {u"AniImage", kotAniImage},   {DocKey::kTextObjectType, kotText},
    {u"Button", kotButton},       {u"Video", kotVideo},
    {u"Viewport", kotViewport},   {u"MaskStencil", kotMaskStencil},
    {u"MaskContent", kotMaskContent}, {u"Audio", kotAudio},
    {DocKey::kRichTextObjectType, kotRichText},
};

// A keyframe's origin is the position of its word in the document's list.
static_assert(int32_t(DocKey::kKeyOriginSlideBegin) == int32_t(koSlideBegin) &&
              int32_t(DocKey::kKeyOriginPrevEffectEnd) == int32_t(koPrevEffectEnd) &&
              int32_t(DocKey::kKeyOriginNextEffectBegin) == int32_t(koNextEffectBegin) &&
              int32_t(DocKey::kKeyOriginSlideEnd) == int32_t(koSlideEnd));

// The lookups derived from the parameter table.
struct TParamLookups {
    // First is included and End is not: Frame has the parameters 14 to 16 and the range 14 to 17.
    TParamRange GroupRange[kObjectGroupCount];
    // The first parameter of the pair, or -1 for a parameter with a key of its own: 1 for both
    // Pos.X and Pos.Y, 9 for both Center.X and Center.Y.
    int32_t PairBase[kObjectParamCount];
    // Entry 0 is the position pair and entry 1 the centre pair, in table order. RefreshValues and
    // SetParam choose PositionList or CenterList by entry 0, so the two pairs must not change
    // places in the table.
    int32_t PairFirst[2];
    int32_t PairCount;
};

TParamLookups BuildLookups()
{
    // Starts zeroed, since an End of 0 below means that no row of the group has been met yet.
    TParamLookups l{};
    l.PairCount = 0;
    for (int32_t p = 0; p < kObjectParamCount; ++p) {
        const TObjectParamInfo& info = ObjectParamTable[p];
        TParamRange& r = l.GroupRange[info.Group & 7];
        if (r.End == 0)
            r.First = uint8_t(p);
        r.End = uint8_t(p + 1);
        l.PairBase[p] = -1;
        // The bound on p + 1 keeps the closing row of the table from counting as the second half
        // of a pair.
        if (info.PairOffset == 0 && p + 1 < kObjectParamCount &&
            ObjectParamTable[p + 1].PairOffset == 1) {
            // A third pair would not be stored but is still counted, so that the assertion in
            // InitObjectPropsModule notices it.
            if (l.PairCount < 2)
                l.PairFirst[l.PairCount] = p;
            ++l.PairCount;
            l.PairBase[p] = p;
        } else if (info.PairOffset == 1) {
            l.PairBase[p] = p - 1;
        }
    }
    return l;
}

// Reads ObjectParamTable while it is initialized, so it has to be defined after the table in the
// same source file.
const TParamLookups GLookups = BuildLookups();

TByteString AsciiBytes(const char16_t* text)
{
    TByteString b;
    b.SetUnicode(text);
    return b;
}

// A stored number as a single: NaN gives def, the rest is cut to the single range, so no
// value of a file makes the narrowing undefined.
float NarrowToSingle(double v, float def)
{
    if (std::isnan(v))
        return def;
    return float(std::clamp(v, double(-FLT_MAX), double(FLT_MAX)));
}

int32_t SaturateToInt32(double v)
{
    // NaN fails both comparisons below and would reach the cast, where converting it is undefined.
    // The cast itself cuts the fraction, so callers round first in the way they need.
    if (std::isnan(v))
        return 0;
    if (v <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (v >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int32_t(v);
}

double OriginTimeOf(uint8_t origin, const TKovSlideTimes& t)
{
    // With a Duration of 5000 and an OutEffect of 800 the next effect begins at 4200. The slide's
    // begin and any unknown origin count from 0.
    switch (origin) {
    case koPrevEffectEnd:
        return t.InEffect;
    case koNextEffectBegin:
        return double(t.Duration) - t.OutEffect;
    case koSlideEnd:
        return t.Duration;
    default:
        return 0;
    }
}

void SetKeyBytes(TIniList* list, const char16_t* key, const TByteString& bytes)
{
    if (list)
        TIniItem::SetValue(TIniList::ForceKey(list, key), bytes.ToUnicode());
}

TByteString FloatText(double v, int32_t decimals)
{
    TByteStringBuilder b;
    b.InsertFloat(-1, v, decimals);
    return b.Build();
}

TByteString KeyPointName(int32_t number)
{
    // Numbers start at 1: the callers pass an index plus one or a running count.
    TByteStringBuilder b;
    b.InsertUnicode(-1, u"KeyPoint");
    b.InsertInt(-1, number);
    return b.Build();
}

bool IsKeyPointBlock(const TIniObject* obj)
{
    return obj->Value().CompareUnicodeText(u"KeyPoint") == 0;
}

}  // namespace

TParamRange GetGroupRange(int32_t group)
{
    if (group < 0 || group >= kObjectGroupCount)
        return {};
    return GLookups.GroupRange[group];
}

int32_t GetPairBase(int32_t param)
{
    // As an unsigned number a negative index becomes very large, so one comparison covers both
    // ends.
    return uint32_t(param) < uint32_t(kObjectParamCount) ? GLookups.PairBase[param] : -1;
}

uint8_t ParseObjectType(const TByteString& word)
{
    for (const TTypeWord& w : kTypeWords)
        if (word.CompareUnicodeText(w.Word) == 0)
            return w.Type;
    return kotUnknown;
}

int32_t GroupMaskOfType(uint8_t type)
{
    // Bit g stands for group g. Audio's 6 is bits 1 and 2, Pos and Scale; 255 is all eight groups,
    // 127 leaves out Frame, and 63 leaves out Color and Frame.
    switch (type) {
    case kotAudio:
        return 6;
    case kotImage:
    case kotVideo:
        return 255;
    case kotFrame:
    case kotBox:
    case kotAniImage:
    case kotText:
    case kotButton:
    case kotViewport:
        return 127;
    case kotSplitter:
    case kotMaskStencil:
    case kotMaskContent:
        return 0;
    default:
        return 63;
    }
}

void InitObjectPropsModule()
{
    // Runs one row further than the parameters, to check the closing row as well.
    for (int32_t p = 0; p <= kObjectParamCount; ++p) {
        const TObjectParamInfo& info = ObjectParamTable[p];
        KOV_ASSERT_MSG(info.Index == p, "Invalid kov keyframe param index");
        KOV_ASSERT_MSG(info.Multiplier != 0, "Invalid keyframe Value multiplier");
        if (p == kObjectParamCount) {
            KOV_ASSERT_MSG(info.Group == 255, "Invalid Group Range");
            break;
        }
        KOV_ASSERT_MSG(info.Group >= 0 && info.Group < kObjectGroupCount, "Invalid Group Range");
        // The second number of a pair must have no key and every other row must have one:
        // RefreshValues and SetParam use FileKey for single parameters without testing it.
        KOV_ASSERT_MSG((info.PairOffset == 1) == (info.FileKey == nullptr),
                       "Invalid keyframe pair key");
    }
    KOV_ASSERT_MSG(GLookups.PairCount == 2, "Invalid keyframe pair count");
    for (const TTypeWord& w : kTypeWords)
        KOV_ASSERT_MSG(ParseObjectType(AsciiBytes(w.Word)) == w.Type, "Invalid object type word");
}

// ---- TKovKeyFrameList ----

void TKovKeyFrameList::MarkChanged(bool bump)
{
    // A change is pending while the two counters differ. With bump the count moves on; without it
    // the present state is marked as already seen.
    if (bump) {
        // Wraps past the largest value to 1: 0 is the "never computed" mark of the segments.
        FChangeCount = FChangeCount == std::numeric_limits<int32_t>::max() ? 1 : FChangeCount + 1;
    } else {
        FSeenCount = FChangeCount;
    }
}

// ---- TKovKeyFrame ----

void TKovKeyFrame::LoadFromNode(TIniObject* node, const TKovSlideTimes& times)
{
    // Set back here because binding the modifiers writes Smooth just when a block asks for it;
    // otherwise the value of an earlier load would stay.
    Smooth = 0;
    Node = node;
    const uint8_t type = Owner ? Owner->Type : uint8_t(kotUnknown);
    // The stored mask is cut to the groups the object's type can key, so the owner must know its
    // type before its keyframes load.
    Groups = TypeHasNoKeyFrames(type)
                 ? 0
                 : ReadDoc(node, DocKey::KeyGroups) & GroupMaskOfType(type);
    Origin = uint8_t(ReadKeyFrameOrigin(node));
    // The block stores a distance from the origin, while Time counts from the slide's begin. A
    // stored -200 from a next effect that begins at 4200 gives 4000.
    Time = ReadKeyFrameTime(node) + OriginTimeOf(Origin, times);
    // Both lists are split before RefreshValues, which takes the pair values from them.
    TIniItem::GetValueList(FindDocKey(node, DocKey::KeyPosition), PositionList, ',');
    TIniItem::GetValueList(FindDocKey(node, DocKey::KeyCenter), CenterList, ',');
    RefreshValues();
    LoadFilters();
    BindKeyFrameModifiers(*this);
}

void TKovKeyFrame::ReloadModifiers()
{
    // For changes to the filter and modifier blocks alone: time, groups and values are not read
    // again. Unlike LoadFromNode, this also marks the keyframes as changed.
    LoadFilters();
    BindKeyFrameModifiers(*this);
    MarkChanged();
}

void TKovKeyFrame::RefreshValues()
{
    for (int32_t p = 0; p < kObjectParamCount; ++p) {
        const TObjectParamInfo& info = ObjectParamTable[p];
        const int32_t base = GLookups.PairBase[p];
        if (base < 0) {
            // Every single number of a keyframe reads as the document's keyframe numbers do.
            const TDocFloatKey key{DocBlock::KeyPoint, info.FileKey, info.Default,
                                   DocKey::kKeyFrameNumber};
            FValues[p] = float(ReadDoc(Node, key));
            continue;
        }
        const TCommaList& list = base == GLookups.PairFirst[0] ? PositionList : CenterList;
        const int32_t offset = p - base;
        // A text of "10" gives 10 for Pos.X and the table default for Pos.Y, as the second entry
        // is missing. An entry that is present but holds no number gives 0.
        FValues[p] = list.GetCount() > offset ? NarrowToSingle(list.GetFloatDef(offset, 0), 0)
                                              : info.Default;
    }
}

void TKovKeyFrame::LoadFilters()
{
    // The filters held now, cut apart; those whose block is unchanged are kept.
    std::vector<TObjectFilter*> old;
    for (TObjectFilter* f = Filters; f;) {
        // Each member is cut from its successor, so it can be kept or released by itself.
        TObjectFilter* next = std::exchange(f->Next, nullptr);
        old.push_back(f);
        f = next;
    }
    Filters = nullptr;
    int32_t count = 0;
    for (TIniObject* obj = Node ? Node->GetFirstObject() : nullptr; obj;
         obj = Node->GetNextObject(obj)) {
        if (obj->Value().CompareUnicodeText(u"Filter") != 0)
            continue;
        // Blocks beyond the limit are not looked at; the earlier ones win.
        if (count >= kMaxFilterChain)
            break;
        TObjectFilter* filter = nullptr;
        for (TObjectFilter*& o : old)
            if (o && o->Bind(obj)) {
                // Taken out of the old list, so that two equal blocks cannot end up sharing one
                // filter.
                filter = std::exchange(o, nullptr);
                break;
            }
        if (!filter)
            filter = CreateFilter(obj).Detach();
        // A block that yields no filter is passed over and does not count towards the limit.
        if (!filter)
            continue;
        // Each member goes in front: the chain runs from its last member, the first block.
        filter->Next = Filters;
        Filters = filter;
        ++count;
    }
    for (TObjectFilter* o : old)
        Free(o);
}

bool TKovKeyFrame::GetParam(const TKovKeyFrame* frame, int32_t p, float& value)
{
    KOV_ASSERT_MSG(uint32_t(p) < uint32_t(kObjectParamCount), "Invalid kov keyframe param index");
    // The block may hold a number for a group that the keyframe does not key; the table default is
    // given then, not that number. The caller gets a usable value even if it ignores the answer.
    if (!frame || !frame->KeysGroup(ObjectParamTable[p].Group)) {
        value = ObjectParamTable[p].Default;
        return false;
    }
    value = frame->FValues[p];
    return true;
}

void TKovKeyFrame::SetParam(int32_t p, float value)
{
    KOV_ASSERT_MSG(uint32_t(p) < uint32_t(kObjectParamCount), "Invalid kov keyframe param index");
    if (Owner && TypeHasNoKeyFrames(Owner->Type))
        return;
    const TObjectParamInfo& info = ObjectParamTable[p];
    const int32_t base = GLookups.PairBase[p];
    // A parameter with its own key is written alone, with 6 decimals, and needs no list.
    if (base < 0) {
        SetKeyBytes(Node, info.FileKey, FloatText(value, 6));
        FValues[p] = value;
    } else {
        const bool first = base == GLookups.PairFirst[0];
        TCommaList& list = first ? PositionList : CenterList;
        const int32_t offset = p - base;
        const int32_t n = list.GetCount();
        TByteStringBuilder b;
        // The whole text of the pair is built again. With "10,20", setting Pos.X replaces entry 0
        // and copies the bytes of "20" as they stand; entries after the second survive too.
        // Setting Pos.Y in an empty list runs to index 1 and leaves entry 0 empty.
        for (int32_t i = 0; i <= std::max(offset, n - 1); ++i) {
            if (i > 0)
                b.AppendByte(',');
            if (i == offset)
                b.InsertFloat(-1, double(value), 16);
            else if (i < n)
                b.InsertBytes(-1, list.GetBytes(i));
        }
        const TByteString text = b.Build();
        SetKeyBytes(Node, ObjectParamTable[base].FileKey, text);
        // The list is split from the text just written and both values are read from it again, so
        // block, list and values agree down to the rounding of the text.
        list.Split(text, ',');
        for (int32_t q = base; q < base + 2; ++q)
            FValues[q] = list.GetCount() > q - base
                             ? NarrowToSingle(list.GetFloatDef(q - base, 0), 0)
                             : ObjectParamTable[q].Default;
    }
    // Setting a value also keys its group; without the bit GetParam would go on answering with the
    // default.
    Groups |= 1 << info.Group;
    if (Node)
        WriteDoc(Node, DocKey::KeyGroups, Groups);
    MarkChanged();
}

void TKovKeyFrame::SetGroups(int32_t mask)
{
    const uint8_t type = Owner ? Owner->Type : uint8_t(kotUnknown);
    if (TypeHasNoKeyFrames(type))
        return;
    // Cut to the type before comparing, so asking for groups the type cannot key is no change and
    // does not bump the counter.
    mask &= GroupMaskOfType(type);
    if (mask == Groups)
        return;
    Groups = mask;
    if (Node)
        WriteDoc(Node, DocKey::KeyGroups, Groups);
    MarkChanged();
}

void TKovKeyFrame::SetTime(double ms)
{
    // Changes memory alone: the block gets the time in SaveTime, and the keyframe may stand out of
    // order until SortKeyFrames runs.
    Time = ms;
    MarkChanged();
}

void TKovKeyFrame::SaveTime()
{
    if (!Owner)
        return;
    // The blocks are put in the order of the keyframes before any time is written to them.
    if (Owner->KeyFrames.Reordered())
        Owner->RenumberKeyPoints();
    uint8_t origin = koSlideBegin;
    if (!Owner->FixedOrigins) {
        // The first origin whose time matches within 1e-4 is taken. With an InEffect of 1000 a
        // keyframe at 1000 is stored as 0 from the end of the previous effect, and so follows that
        // effect when its length changes. One at 1500 that matches none is stored as 1500 from the
        // slide's begin.
        for (uint8_t o : {koPrevEffectEnd, koNextEffectBegin, koSlideEnd})
            if (std::fabs(Time - Owner->OriginTime(o)) <= 1e-4) {
                origin = o;
                break;
            }
    }
    Origin = origin;
    if (!Node)
        return;
    // The distance is rounded to a whole number and held within int32_t for the file; Time keeps
    // its fraction.
    WriteKeyFrameTime(Node, origin,
                      SaturateToInt32(std::nearbyint(Time - Owner->OriginTime(origin))));
}

bool TKovKeyFrame::GroupHasModifiers(int32_t group) const
{
    if (group == kgColor)
        return Filters != nullptr;
    const TParamRange r = GetGroupRange(group);
    // Looks at the parameter slots alone, so a modifier on the group's T does not count here.
    for (int32_t p = r.First; p < r.End; ++p)
        if (ParamMods.Get(p))
            return true;
    return false;
}

TIniObject* TKovKeyFrame::RemovableNode() const
{
    // The last keyframe of an object is not offered for removal, nor is a keyframe without an
    // owner.
    return Owner && Owner->KeyFrames.Count() > 1 ? Node : nullptr;
}

void TKovKeyFrame::SetGroupModifier(int32_t slot, TObjectFilter* first)
{
    SetModifier(GroupMods, slot, first);
}

void TKovKeyFrame::SetParamModifier(int32_t slot, TObjectFilter* first)
{
    SetModifier(ParamMods, slot, first);
}

void TKovKeyFrame::SetModifier(TKovModSlots& slots, int32_t slot, TObjectFilter* first)
{
    KOV_ASSERT_MSG(slot >= 0 && slot < kMaxModifierSlots, "Invalid modifier slot");
    if (slots.Slots.size() <= size_t(slot))
        slots.Slots.resize(size_t(slot) + 1, nullptr);
    // The slot takes over the reference to first and releases what it held, so first must not be
    // the chain already there. Null empties the slot.
    Free(std::exchange(slots.Slots[size_t(slot)], first));
    // Counted anew over all slots, because emptying a slot can shrink the range at either end.
    slots.First = 0;
    slots.End = 0;
    for (size_t i = 0; i < slots.Slots.size(); ++i)
        if (slots.Slots[i]) {
            if (slots.End == 0)
                slots.First = uint8_t(i);
            slots.End = uint8_t(i + 1);
        }
    // Rebuilt from the slots, group chains first and then parameter chains. BindKeyFrameModifiers
    // fills the same list in block order, so its order is nothing to rely on.
    Modifiers.clear();
    for (const TKovModSlots* s : {&GroupMods, &ParamMods})
        for (TObjectFilter* chain : s->Slots)
            for (TObjectFilter* f = chain; f; f = f->Next)
                Modifiers.push_back(f);
    MarkChanged();
}

void TKovKeyFrame::ReleaseModifiers()
{
    for (TKovModSlots* s : {&GroupMods, &ParamMods}) {
        for (TObjectFilter*& chain : s->Slots)
            Free(std::exchange(chain, nullptr));
        s->Slots.clear();
        s->First = s->End = 0;
    }
    Modifiers.clear();
}

void TKovKeyFrame::MarkChanged()
{
    if (Owner)
        Owner->KeyFrames.MarkChanged(true);
}

void TKovKeyFrame::Dispose()
{
    // Skipped for a keyframe that ReleaseKeyFramesFrom has already detached. Otherwise the
    // keyframe removes itself from the owner's list, which needs Index to be its true position.
    if (TKovObjectProps* owner = std::exchange(Owner, nullptr)) {
        auto& items = owner->KeyFrames.FItems;
        KOV_ASSERT_MSG(uint32_t(Index) < items.size() && items[size_t(Index)] == this,
                       ClassName() + " Index mismatch");
        owner->KeyFrames.MarkChanged(true);
        items.erase(items.begin() + Index);
        // The keyframes behind it have moved one place forward.
        for (size_t i = size_t(Index); i < items.size(); ++i)
            items[i]->Index = int32_t(i);
        if (items.size() <= 1)
            owner->ResetSegments();
    }
    // Owner is already null here, so releasing the modifiers cannot touch the former owner.
    ReleaseModifiers();
    Free(std::exchange(Filters, nullptr));
    TRefObject::Dispose();
}

// ---- TKovObjectProps: tree ----

TKovObjectProps::TKovObjectProps()
{
    DefaultValues();
}

void TKovObjectProps::DefaultValues()
{
    for (int32_t p = 0; p < kObjectParamCount; ++p)
        Values[p] = ObjectParamTable[p].Default;
}

void TKovObjectProps::Dispose()
{
    Free(std::exchange(DrawObject, nullptr));
    Clear();
    TRefObject::Dispose();
}

void TKovObjectProps::SetDrawObject(TRefObject* obj)
{
    // The new reference is taken before the old one is dropped; setting the same object again
    // could otherwise destroy it in between.
    TRefObject::AddRef(obj);
    Free(std::exchange(DrawObject, obj));
}

void TKovObjectProps::Clear()
{
    Node = nullptr;
    ClearChildren();
    ReleaseKeyFramesFrom(0);
    // Releasing the keyframes bumped the counter; this marks the emptied state as seen.
    KeyFrames.MarkChanged(false);
}

void TKovObjectProps::ReleaseKeyFramesFrom(int32_t start)
{
    auto& items = KeyFrames.FItems;
    if (start < 0)
        start = 0;
    // Works from the end, so the keyframes that stay keep their right Index without renumbering.
    while (int32_t(items.size()) > start) {
        // Taken out of the list first, so that a reference held elsewhere keeps a detached
        // keyframe rather than a stale entry.
        TKovKeyFrame* kf = items.back();
        items.pop_back();
        // Without an owner, Dispose leaves the list alone; the entry is already gone from it.
        kf->Owner = nullptr;
        KeyFrames.MarkChanged(true);
        Free(kf);
    }
    if (items.size() <= 1)
        ResetSegments();
}

int32_t TKovObjectProps::AddChild(TKovObjectProps* child)
{
    KOV_ASSERT_MSG(child, "AddChild without a child");
    // No reference is added: the list takes over the caller's, and ClearChildren drops it later.
    Children.push_back(child);
    child->Parent = this;
    child->IndexInParent = int32_t(Children.size()) - 1;
    InvalidateChildHash();
    return child->IndexInParent;
}

int32_t TKovObjectProps::DeleteChildren(int32_t start, int32_t count)
{
    const int32_t n = ChildCount();
    if (start < 0 || start >= n || count < 1)
        return 0;
    // With 5 children, a start of 3 and a count of 10 this gives 2. Cutting by n - start also
    // avoids adding two large numbers.
    count = std::min(count, n - start);
    // The children are taken out but neither released nor detached from Parent; whoever calls this
    // is left holding them.
    Children.erase(Children.begin() + start, Children.begin() + start + count);
    for (int32_t i = start; i < ChildCount(); ++i)
        Children[size_t(i)]->IndexInParent = i;
    InvalidateChildHash();
    return count;
}

TKovObjectProps* TKovObjectProps::FindChild(const TByteString& guid) const
{
    // Up to three children are compared directly. Above that a map from GUID to index is built on
    // first use, so whatever changes the list or a child's GUID has to invalidate it.
    if (Children.size() <= 3) {
        for (TKovObjectProps* c : Children)
            if (c->GUID.SameBytes(guid))
                return c;
        return nullptr;
    }
    if (!FChildHashValid) {
        FChildHash.clear();
        for (size_t i = 0; i < Children.size(); ++i) {
            const TByteString& g = Children[i]->GUID;
            FChildHash.emplace(std::string(reinterpret_cast<const char*>(g.Data()),
                                           size_t(g.Length())),
                               int32_t(i));  // keeps the first of equal GUIDs
        }
        FChildHashValid = true;
    }
    const auto it = FChildHash.find(
        std::string(reinterpret_cast<const char*>(guid.Data()), size_t(guid.Length())));
    return it == FChildHash.end() ? nullptr : Children[size_t(it->second)];
}

int32_t TKovObjectProps::IndexOfChild(const TKovObjectProps* child) const
{
    for (size_t i = 0; i < Children.size(); ++i)
        if (Children[i] == child)
            return int32_t(i);
    return -1;
}

void TKovObjectProps::ClearChildren()
{
    std::vector<TKovObjectProps*> old;
    // The list is emptied before any child is released, so code that runs during the release sees
    // no half-freed children.
    old.swap(Children);
    InvalidateChildHash();
    for (TKovObjectProps* c : old) {
        // A child still referenced elsewhere must not keep a pointer to this parent.
        c->Parent = nullptr;
        Free(c);
    }
}

TKovObjectProps* TKovObjectProps::FindInTree(const TByteString& guid) const
{
    // Direct children come before deeper levels, and the object itself is not tested.
    if (TKovObjectProps* c = FindChild(guid))
        return c;
    for (TKovObjectProps* c : Children)
        if (TKovObjectProps* found = c->FindInTree(guid))
            return found;
    return nullptr;
}

TKovObjectProps* TKovObjectProps::FindSameInTree(TKovObjectProps* root, TKovObjectProps* props)
{
    if (!root || !props)
        return nullptr;
    // For C in B in the topmost A the path is C, B. It is walked backwards from root: first B is
    // looked for, then C below the B found. A topmost props has an empty path and gives root
    // itself; a missing step gives null.
    std::vector<TKovObjectProps*> path;  // props up to, not including, its topmost ancestor
    for (TKovObjectProps* p = props; p->Parent; p = p->Parent)
        path.push_back(p);
    TKovObjectProps* current = root;
    for (auto it = path.rbegin(); it != path.rend() && current; ++it)
        current = current->FindInTree((*it)->GUID);
    return current;
}

void TKovObjectProps::DetectType()
{
    Type = Node ? ParseObjectType(Node->Value()) : uint8_t(kotUnknown);
    // An image with animation switched on counts as AniImage, which takes the Frame group out of
    // its mask (127 instead of 255).
    if (Type == kotImage && ReadDoc(Node, DocKey::AnimEnable))
        Type = kotAniImage;
}

// ---- Loading ----

void TKovObjectProps::LoadFromNode(TIniObject* node, const TKovSlideTimes& times)
{
    Node = node;
    Duration = times.Duration;
    InEffect = times.InEffect;
    OutEffect = times.OutEffect;
    Name = node ? node->Name() : TByteString();
    // Comes before the keyframes, since their loading asks the owner for its type.
    DetectType();
    // The times are about to be read unscaled from the block, so an earlier rescale no longer
    // holds.
    TimeScale = 1;
    for (int32_t i = 0; i < 2; ++i) {
        DeltaTime[i] = ReadDoc(Node, DocKey::ObjectDeltaTime,
                               i ? DocKey::kDeltaTimeEnd : DocKey::kDeltaTimeStart);
    }
    TreeNode = TIniItem::GetInteger(FindDocKey(Node, DocKey::TreeNode), DocKey::TreeNode.Default);

    int32_t k = 0;
    int32_t i = 0;
    bool outOfOrder = false;
    bool usingSpare = false;
    std::vector<TKovObjectProps*> spare;
    for (TIniObject* obj = node ? node->GetFirstObject() : nullptr; obj;
         obj = node->GetNextObject(obj)) {
        if (IsKeyPointBlock(obj)) {
            if (k >= kMaxKeyFrames)
                continue;
            // Keyframes are reused by position, not by identity; loading overwrites what they held
            // and keeps the unchanged filters and modifiers.
            TKovKeyFrame* kf = KeyFrames.Get(k);
            if (!kf)
                kf = AppendKeyFrame();
            kf->LoadFromNode(obj, times);
            // Sorting waits until after the loop, because moving keyframes now would break the
            // match between blocks and positions.
            if (k > 0 && kf->Time < KeyFrames.Get(k - 1)->Time)
                outOfOrder = true;
            KeyFrames.MarkChanged(true);
            ++k;
            continue;
        }
        if (i >= kMaxChildObjects)
            continue;
        const TByteString guid = EnsureObjectGuidItem(obj)->Value();
        TKovObjectProps* child = nullptr;
        // While the children come in the old order they stay in place. With A, B, C before and A,
        // C, D now, A stays; at C the old B and C become spares, C is taken back from them, D is
        // made new, and B is released at the end.
        if (!usingSpare && i < ChildCount() && Children[size_t(i)]->GUID.SameBytes(guid)) {
            child = Children[size_t(i)];
        } else {
            if (!usingSpare) {
                // The first mismatch: the rest of the old children become the spare list.
                spare.assign(Children.begin() + std::min(i, ChildCount()), Children.end());
                Children.resize(size_t(std::min(i, ChildCount())));
                InvalidateChildHash();
                usingSpare = true;
            }
            // A spare is taken once, so a second block with the same GUID gets an object of its
            // own.
            for (TKovObjectProps*& s : spare)
                if (s && s->GUID.SameBytes(guid)) {
                    child = std::exchange(s, nullptr);
                    break;
                }
            if (!child) {
                child = new TKovObjectProps;
                AfterConstruction(child);
                child->GUID = guid;
            }
            AddChild(child);
        }
        // Repeated for children that stayed in place, which do not go through AddChild.
        child->Parent = this;
        child->IndexInParent = i;
        child->LoadFromNode(obj, times);
        ++i;
    }
    if (i == 0) {
        ClearChildren();
    } else if (!usingSpare && i < ChildCount()) {
        std::vector<TKovObjectProps*> rest(Children.begin() + i, Children.end());
        Children.resize(size_t(i));
        InvalidateChildHash();
        for (TKovObjectProps* c : rest) {
            c->Parent = nullptr;
            Free(c);
        }
    }
    for (TKovObjectProps* s : spare)
        if (s) {
            s->Parent = nullptr;
            Free(s);
        }
    // Surplus keyframes go before the sort, which would otherwise mix their old times with the new
    // ones.
    ReleaseKeyFramesFrom(k);
    if (outOfOrder)
        SortKeyFrames();

    // Different counters leave a change pending, so the first calculation does not take the state
    // as already seen.
    KeyFrames.FChangeCount = 1;
    KeyFrames.FSeenCount = 0;
    ResetSegments();
    UpdateModifierRanges();
    if (KeyFrames.Count() == 0) {
        DefaultValues();
    } else {
        // The return value does not matter here: for groups the first keyframe does not key,
        // GetParam fills in the default.
        for (int32_t p = 0; p < kObjectParamCount; ++p)
            TKovKeyFrame::GetParam(KeyFrames.Get(0), p, Values[p]);
    }
    CalcAtTime(0, false);
}

// ---- Block access ----

TIniItem* TKovObjectProps::FindValue(const UnicodeString& key) const
{
    return TIniList::FindKey(Node, key);
}

TIniItem* TKovObjectProps::ForceValue(const UnicodeString& key)
{
    return TIniList::ForceKey(Node, key);
}

UnicodeString TKovObjectProps::ReadString(const UnicodeString& key,
                                          const UnicodeString& def) const
{
    return TIniList::ReadString(Node, key, def);
}

bool TKovObjectProps::ReadBool(const UnicodeString& key, bool def) const
{
    return TIniList::ReadBool(Node, key, def);
}

bool TKovObjectProps::HasTextTransform() const
{
    return ReadDoc(Node, DocKey::TextTransform);
}

void TKovObjectProps::GetTextTransform(UnicodeString& params, int64_t& baseTime) const
{
    params.clear();
    baseTime = 0;
    if (!HasTextTransform())
        return;
    params = ReadDoc(Node, DocKey::TextParams);
    baseTime = TIniItem::GetInt64(FindDocKey(Node, DocKey::TextBaseTime), 0);
}

bool TKovObjectProps::SetTextTransform(bool on, const UnicodeString& params, double baseTime)
{
    if (!Node)
        return false;
    WriteDoc(Node, DocKey::TextTransform, on);
    WriteDoc(Node, DocKey::TextParams, params);
    const double r = std::nearbyint(baseTime);
    int64_t t = 0;
    // The limits lie just inside the int64_t range of about 9.22e18, since casting a double beyond
    // it is undefined. NaN fails both comparisons and leaves 0.
    if (r >= 9.2e18)
        t = std::numeric_limits<int64_t>::max();
    else if (r <= -9.2e18)
        t = std::numeric_limits<int64_t>::min();
    else if (!std::isnan(r))
        t = int64_t(r);
    ForceValue(DocKey::TextBaseTime.Name)->SetInt64(t);
    return true;
}

void GetDisplaySpan(const TKovObjectProps* props, double& start, double& span)
{
    start = span = 0;
    if (props)
        props->GetKeyFrameSpan(start, span);
}

void GetTextAnimation(const TKovObjectProps* props, UnicodeString& params, int64_t& baseTime)
{
    params.clear();
    baseTime = 0;
    if (props)
        props->GetTextTransform(params, baseTime);
}

bool SetTextAnimation(TKovObjectProps* props, const UnicodeString& params, bool enabled,
                      double baseTime)
{
    return props && props->SetTextTransform(enabled, params, baseTime);
}

double TKovObjectProps::GetDeltaTime(int32_t i) const
{
    return DeltaTime[i & 1] * TimeScale;
}

void TKovObjectProps::SetDeltaTime(int32_t i, double ms)
{
    i &= 1;
    // Written as a negation so that a NaN scale is refused as well; the scale is a divisor below.
    if (!Node || !(TimeScale > 0))
        return;
    // The block holds unscaled time: with a TimeScale of 2, setting 500 stores 250.
    const double v = ms / TimeScale;
    // Differences up to 1e-4 are not written, and neither is NaN, for which the comparison is
    // false.
    if (!(std::fabs(DeltaTime[i] - v) > 1e-4))
        return;
    TIniItem::SetValue(Node->ForceKeyNumbered(DocKey::ObjectDeltaTime.Name,
                                              i ? DocKey::kDeltaTimeEnd : DocKey::kDeltaTimeStart),
                       FloatText(v, 6).ToUnicode());
}

bool TKovObjectProps::GetVisibleRange(int32_t& start, int32_t& end) const
{
    // The second delta counts back from the slide's end: a Duration of 5000 and a delta of 300
    // give an end of 4700. Both numbers are filled in even when the answer is false.
    start = SaturateToInt32(std::nearbyint(GetDeltaTime(0)));
    end = SaturateToInt32(double(Duration) - std::nearbyint(GetDeltaTime(1)));
    return Node != nullptr;
}

void TKovObjectProps::SetTreeNode(int32_t value)
{
    TreeNode = value;
    if (!Node)
        return;
    // The value 1 is stored by leaving the key out.
    if (value == 1)
        Free(FindDocKey(Node, DocKey::TreeNode));
    else
        WriteDoc(Node, DocKey::TreeNode, value);
}

bool TKovObjectProps::SetTreeNodeFlag(int32_t bits, bool on)
{
    const int32_t v = on ? (TreeNode | bits) : (TreeNode & ~bits);
    if (v == TreeNode)
        return false;
    SetTreeNode(v);
    return true;
}

bool TKovObjectProps::IsSelected() const
{
    return (TreeNode & 2) != 0;
}

void TKovObjectProps::SetSelected(bool on)
{
    SetTreeNodeFlag(2, on);
    // The selected frames belong to the selection and go with it.
    if (!on)
        Free(FindValue(u"$SelFrames"));
}

bool TKovObjectProps::GetSelFrames(UnicodeString& text) const
{
    TIniItem* item = FindValue(u"$SelFrames");
    text = TIniItem::GetValue(item);
    return item != nullptr;
}

void TKovObjectProps::SetSelFrames(const UnicodeString& text)
{
    if (text.empty())
        Free(FindValue(u"$SelFrames"));
    else
        TIniItem::SetValue(ForceValue(u"$SelFrames"), text);
}

void TKovObjectProps::ApplyAspect(int32_t w, int32_t h)
{
    // Both factors start at 0.01, plain percent, and stay so when the aspect is off or unusable or
    // the size is empty.
    FrameFactorX = 0.01f;
    FrameFactorY = 0.01f;
    const double a = TIniItem::GetFloat(FindDocKey(Node, DocKey::Aspect), DocKey::Aspect.Default);
    if (!ReadDoc(Node, DocKey::EnableAspect) || !(a > 0) || !std::isfinite(a) || w <= 0 || h <= 0)
        return;
    // Just one axis is enlarged. For 1920 by 1080 an aspect of 1 is below 1.78, so X becomes 1920
    // / 1080 * 0.01, about 0.0178; an aspect of 2 makes Y 1080 * 2 / 1920 * 0.01 = 0.01125.
    if (a < double(w) / h)
        FrameFactorX = NarrowToSingle(w / (h * a) * 0.01, 0.01f);
    else
        FrameFactorY = NarrowToSingle(h * (a / w) * 0.01, 0.01f);
}

void TKovObjectProps::SetValue(int32_t index, float value)
{
    KOV_ASSERT_MSG(uint32_t(index) < uint32_t(kObjectParamCount), "Invalid kov keyframe param index");
    // Changes the computed value alone; no keyframe and no block is written.
    Values[index] = value;
}

// ---- Keyframe editing ----

TKovKeyFrame* TKovObjectProps::AppendKeyFrame()
{
    auto* kf = new TKovKeyFrame;
    AfterConstruction(kf);
    kf->Owner = this;
    kf->Index = KeyFrames.Count();
    KeyFrames.FItems.push_back(kf);
    return kf;
}

TKovKeyFrame* TKovObjectProps::AddKeyFrame(double time, const TKovKeyFrame* templ)
{
    if (TypeHasNoKeyFrames(Type) || !Node || KeyFrames.Count() >= kMaxKeyFrames ||
        !std::isfinite(time))
        return nullptr;
    // Where the block goes: after the last keyframe at or before the time, else before the
    // first keyframe's block, else before the first child object, else after the keys.
    const TKovKeyFrame* before = nullptr;
    // Runs to the end without stopping, so among keyframes of equal time the last one counts and
    // the new block goes behind it.
    for (int32_t j = 0; j < KeyFrames.Count(); ++j)
        if (KeyFrames.Get(j)->Time <= time)
            before = KeyFrames.Get(j);
    auto inBlock = [this](const TKovKeyFrame* kf) {
        // A position is meaningful just for a block that sits directly in Node.
        return kf && kf->Node && kf->Node->Parent() == Node;
    };
    int32_t pos = Node->KeyInsertPos();
    if (inBlock(before))
        pos = before->Node->Index() + 1;
    else if (inBlock(KeyFrames.Get(0)))
        pos = KeyFrames.Get(0)->Node->Index();
    else if (TIniObject* first = Node->GetFirstObject())
        pos = first->Index();
    TIniObject* block =
        TIniObject::Create(nullptr, KeyPointName(KeyFrames.Count() + 1).ToUnicode(), u"KeyPoint");
    // A refused block was not taken over by the tree and has to be released here.
    if (!Node->Insert(pos, block)) {
        Free(block);
        return nullptr;
    }
    TKovKeyFrame* kf = AppendKeyFrame();
    KeyFrames.MarkChanged(true);
    // Loading the nearly empty block attaches it and fills in defaults, so the real time and
    // values have to be set after it.
    kf->LoadFromNode(block, {Duration, InEffect, OutEffect});
    kf->SetTime(time);
    for (int32_t p = 0; p < kObjectParamCount; ++p) {
        float v = Values[p];
        if (templ && templ->KeysGroup(ObjectParamTable[p].Group))
            TKovKeyFrame::GetParam(templ, p, v);
        // SetParam writes to the block and keys the group of each parameter it sets.
        kf->SetParam(p, v);
    }
    // Must follow the loop, which has keyed the groups as a side effect. Without a template the
    // mask ends at 0: the values are stored but no group is keyed.
    kf->SetGroups(templ ? templ->Groups : 0);
    SortKeyFrames();
    SaveTimes(false, false);
    return kf;
}

void TKovObjectProps::SortKeyFrames()
{
    auto& items = KeyFrames.FItems;
    if (items.size() < 2)
        return;
    // Stable, so keyframes of equal time keep their order. The comparison needs times that are not
    // NaN; AddKeyFrame refuses such a time at the start.
    std::stable_sort(items.begin(), items.end(),
                     [](const TKovKeyFrame* a, const TKovKeyFrame* b) { return a->Time < b->Time; });
    for (size_t j = 0; j < items.size(); ++j)
        if (items[j]->Index != int32_t(j)) {
            items[j]->Index = int32_t(j);
            // Remembered so that the next saving of times puts the blocks into the new order as
            // well.
            KeyFrames.FReorder = 1;
        }
}

void TKovObjectProps::RenumberKeyPoints()
{
    KeyFrames.FReorder = 0;
    if (!Node)
        return;
    // Becomes the lowest position held by a keyframe block. If none sits in Node it stays at the
    // maximum, and the second loop then has nothing to insert.
    int32_t start = std::numeric_limits<int32_t>::max();
    for (TKovKeyFrame* kf : KeyFrames.FItems)
        if (kf->Node && kf->Node->Parent() == Node) {
            const TByteString name = KeyPointName(kf->Index + 1);
            if (!kf->Node->Name().SameBytes(name))
                kf->Node->SetNameBytes(name);
            start = std::min(start, kf->Node->Index());
        }
    int32_t pos = start;
    // Placed one after another from that position, the blocks end up in keyframe order.
    for (TKovKeyFrame* kf : KeyFrames.FItems)
        if (kf->Node && kf->Node->Parent() == Node)
            Node->Insert(pos++, kf->Node);
}

void TKovObjectProps::RenameKeyPoints()
{
    int32_t count = 0;
    for (TKovKeyFrame* kf : KeyFrames.FItems) {
        if (!kf->Node || kf->Node->Parent() != Node)
            continue;
        ++count;
        // The running count falls behind Index + 1 once an earlier keyframe has no block in Node.
        // With three keyframes and the second block gone, the third is reached with a count of 2
        // and becomes KeyPoint2; Index itself stays.
        if (count < kf->Index + 1)
            kf->Node->SetNameBytes(KeyPointName(count));
    }
}

void TKovObjectProps::SaveTimes(bool recurse, bool writeDeltas)
{
    if (KeyFrames.Reordered())
        RenumberKeyPoints();
    for (TKovKeyFrame* kf : KeyFrames.FItems)
        kf->SaveTime();
    if (writeDeltas) {
        // Both deltas are read with the old scale before it is set to 1; reading the second one
        // later would lose its scaling.
        const double d0 = GetDeltaTime(0);
        const double d1 = GetDeltaTime(1);
        TimeScale = 1;
        SetDeltaTime(0, std::nearbyint(d0));
        SetDeltaTime(1, std::nearbyint(d1));
    }
    if (recurse)
        for (TKovObjectProps* c : Children)
            c->SaveTimes(true, writeDeltas);
}

void TKovObjectProps::KeyFramesChanged(bool resort)
{
    // Sorted before the segments are reset, since those lie between neighbouring keyframes.
    if (resort)
        SortKeyFrames();
    if (KeyFrames.Count() > 1)
        ResetSegments();
    KeyFrames.MarkChanged(true);
}

void TKovObjectProps::GetKeyFrameSpan(double& first, double& span) const
{
    const int32_t n = KeyFrames.Count();
    first = n > 0 ? KeyFrames.Get(0)->Time : 0;
    // A single keyframe at 1000 in a Duration of 5000 spans 4000, up to the slide's end. Without
    // keyframes the span is the whole Duration from 0; with two or more it ends at the last one.
    span = (n >= 2 ? KeyFrames.Get(n - 1)->Time : double(Duration)) - first;
}

bool TKovObjectProps::GetKeyFrameRange(int32_t& first, int32_t& last) const
{
    const int32_t n = KeyFrames.Count();
    if (n == 0)
        return false;
    // Rounded outwards for times from 0 up: 999.6 gives 999, and 2000.2 gives 2001. Without
    // keyframes both numbers are left untouched.
    first = SaturateToInt32(std::trunc(KeyFrames.Get(0)->Time));
    last = SaturateToInt32(std::ceil(KeyFrames.Get(n - 1)->Time));
    return true;
}

void TKovObjectProps::RescaleTimes(const TKovSlideTimes& times, double scale, bool useOrigins)
{
    Duration = times.Duration;
    InEffect = times.InEffect;
    OutEffect = times.OutEffect;
    FixedOrigins = useOrigins ? 0 : 1;
    // The negated test also catches NaN; such a scale, or one that is too small or infinite,
    // counts as 1.
    if (!(scale >= 1e-4) || !std::isfinite(scale))
        scale = 1;
    TimeScale = scale;
    // Kept aside and put back after sorting, so that rescaling does not itself count as a change
    // of the keyframes.
    const int32_t changeCount = KeyFrames.FChangeCount;
    const int32_t seenCount = KeyFrames.FSeenCount;
    bool outOfOrder = false;
    for (int32_t j = 0; j < KeyFrames.Count(); ++j) {
        TKovKeyFrame* kf = KeyFrames.Get(j);
        // Time is scaled in place and the blocks are not written, so a second call works on times
        // already scaled. Rounding can make two neighbours equal but cannot swap them.
        kf->Time = std::nearbyint(scale * kf->Time);
        if (j > 0 && kf->Time < KeyFrames.Get(j - 1)->Time)
            outOfOrder = true;
    }
    if (outOfOrder)
        SortKeyFrames();
    KeyFrames.FChangeCount = changeCount;
    KeyFrames.FSeenCount = seenCount;
    ResetSegments();
    for (TKovObjectProps* c : Children)
        c->RescaleTimes(times, scale, useOrigins);
}

double TKovObjectProps::OriginTime(uint8_t origin) const
{
    return OriginTimeOf(origin, {Duration, InEffect, OutEffect});
}

}  // namespace kov
