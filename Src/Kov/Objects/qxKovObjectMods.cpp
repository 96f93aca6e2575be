// qxKovObjectMods - keyframe modifiers bound from "Mod" blocks.
#include "qxKovObjectMods.h"
#include "qxKovObjectProps.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qxLocal.h"
#include "qxStringUtils.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

namespace kov {

namespace {

// ASCII letters compared without case; the names of groups and parameters are ASCII.
bool SameAsciiName(std::string_view a, const char16_t* b)
{
    // The walk is bounded by a's length, while b is a zero-terminated string of unknown length.
    size_t i = 0;
    for (; i < a.size(); ++i) {
        // When b is the shorter name its terminator is met here, so b is not read past its end. A
        // unit above 0x7F is refused before the cast to char below, which could otherwise turn it
        // into an unrelated ASCII letter.
        const char16_t c = b[i];
        if (c == 0 || c > 0x7F)
            return false;
        char x = a[i], y = char(c);
        if (x >= 'a' && x <= 'z')
            x = char(x - 32);
        if (y >= 'a' && y <= 'z')
            y = char(y - 32);
        if (x != y)
            return false;
    }
    // The whole of a matched, so the names are equal when b ends here too: "Pos" against "Pos.X"
    // stops at the point and is no match.
    return b[i] == 0;
}

// The index found is the group number that ObjectParamTable and the group masks use, so "scale"
// gives 2. An empty or unknown name gives -1.
int32_t FindGroupByName(std::string_view name)
{
    for (int32_t g = 0; g < kObjectGroupCount; ++g)
        if (SameAsciiName(name, ObjectGroupNames[g]))
            return g;
    return -1;
}

// Compares the full expression name within the rows of one group, so name must be "Pos.X" and not
// "X". A group without rows, such as Color, has an empty range and gives -1.
int32_t FindParamByName(int32_t group, std::string_view name)
{
    const TParamRange r = GetGroupRange(group);
    for (int32_t p = r.First; p < r.End; ++p)
        if (SameAsciiName(name, ObjectParamTable[p].ExprName))
            return p;
    return -1;
}

std::string GroupTimeName(int32_t group)
{
    return UnicodeToUTF8(ObjectGroupNames[group]) + ".T";
}

// The parser calls a plain function with an untyped context. LoadSettings stores the modifier
// itself there, so the cast has to name exactly that type.
TRef<TCalcFunc> ResolveModifierName(void* context, std::string_view source, int32_t start,
                                    int32_t length)
{
    return static_cast<TKovObjectMod*>(context)->ResolveIdentifier(source, start, length);
}

// The positions are used as fixed indexes in LoadParamInfos (0 caption, 1 id, 2 type, 3 range), so
// a new field belongs at the end.
constexpr const char16_t* kParamFields[] = {u"name", u"id", u"type", u"range"};
// The index of a word is stored as ModifierParamInfo::Type, so the order has to follow the enum
// there: "Float" is 2, which is ptFloat.
constexpr const char16_t* kParamTypes[] = {u"String", u"Int", u"Float", u"Color", u"Combo"};

// Up to three comma-separated numbers into range (the rest keep their defaults).
void ReadRange(const UnicodeString& text, double (&range)[3])
{
    int32_t pos = 1, start = 0, length = 0;
    for (double& r : range) {
        if (!NextCommaField(text, pos, start, length, true))
            break;
        TByteString field;
        field.SetUnicode(text, start, length);
        // The present value is handed in as the fallback. With the defaults 0, 100, 0 the text
        // "5,10" gives 5, 10, 0.
        r = field.ToFloatDef(r);
    }
}

// The modifier chains of one kind of slot, taken out of a keyframe while it binds again; what
// is not taken back is released, also when a check fails half-way.
struct TSpareChains {
    std::vector<TObjectFilter*> Chains;  // each in block order (its first member the oldest)
    uint8_t First = 0, End = 0;

    TSpareChains() = default;
    // A copy would release the same chains a second time from its destructor.
    TSpareChains(const TSpareChains&) = delete;
    TSpareChains& operator=(const TSpareChains&) = delete;
    ~TSpareChains() { Release(); }

    void TakeFrom(TKovModSlots& slots)
    {
        Chains = std::move(slots.Slots);
        // A moved-from vector has no guaranteed content, so it is emptied explicitly; PutInSlot
        // then grows the slots again from nothing.
        slots.Slots.clear();
        First = slots.First;
        End = slots.End;
        slots.First = slots.End = 0;
        // PutInSlot adds at the front, which leaves a chain with its newest member first. Turned
        // round, the head is the modifier of the earliest block, which is the order in which the
        // binding loop asks for them.
        for (TObjectFilter*& chain : Chains)
            chain = ReverseChain(chain);
    }
    TObjectFilter*& At(int32_t slot) { return Chains[size_t(slot)]; }
    bool Has(int32_t slot) const
    {
        // The null test matters while binding: an entry becomes null once its last member has been
        // taken back. The lower bound also keeps out a negative slot before the cast.
        return slot >= First && slot < End && size_t(slot) < Chains.size() &&
               Chains[size_t(slot)] != nullptr;
    }
    void Release()
    {
        // The entry is emptied before its chain is released, so a second call, such as the one
        // from the destructor after an explicit Release, finds nothing left.
        for (TObjectFilter*& chain : Chains)
            Free(std::exchange(chain, nullptr));
        Chains.clear();
    }
};

int32_t ChainLength(const TObjectFilter* first)
{
    int32_t n = 0;
    for (; first; first = first->Next)
        ++n;
    return n;
}

// Puts the modifier in front of the chain at slot, growing the slot array by doubling from 4
// and widening the used range.
void PutInSlot(TKovModSlots& slots, int32_t slot, TObjectFilter* mod)
{
    // The used range is kept in uint8_t, so a slot has to stay within the limit for the casts
    // below to keep its value.
    KOV_ASSERT_MSG(slot >= 0 && slot < kMaxModifierSlots, "Invalid modifier slot");
    if (slots.Slots.size() <= size_t(slot)) {
        // For slot 9 in an empty array the size goes 4, 8, 16 and is then cut to
        // kMaxModifierSlots. The cut size still holds the slot, because the assertion above keeps
        // slot below that limit.
        size_t size = std::max<size_t>(slots.Slots.size(), 4);
        while (size <= size_t(slot))
            size *= 2;
        slots.Slots.resize(std::min<size_t>(size, kMaxModifierSlots), nullptr);
    }
    mod->Next = slots.Slots[size_t(slot)];
    slots.Slots[size_t(slot)] = mod;
    // End of 0 means that no slot is used yet. First is 0 then as well, and taking the minimum
    // with it would pin the range to 0; so slot 5 gives 5 to 6, and slot 2 after it widens that to
    // 2 to 6.
    if (slots.End == 0) {
        slots.First = uint8_t(slot);
        slots.End = uint8_t(slot + 1);
    } else {
        slots.First = std::min(slots.First, uint8_t(slot));
        slots.End = std::max(slots.End, uint8_t(slot + 1));
    }
}

// Sets the flags the target gives, binds the modifier to the block and takes the smoothing
// setting of the Pos curve; false when the modifier belongs to another block or revision.
bool ConfigureModifier(TKovKeyFrame& frame, TKovObjectMod& mod, TIniObject* block,
                       const TModifierTarget& target)
{
    // LoadSettings decides by TFlag and GroupLevel whether there is an expression to compile, so
    // both are set before the modifier is bound.
    mod.TFlag = target.TFlag;
    mod.GroupLevel = target.Param < 0;
    // "Pos.T" is group level and applies, "Pos." is group level and carries settings without
    // applying, and "Pos.X" is not group level and applies.
    mod.Applies = !mod.GroupLevel || mod.TFlag;
    if (!mod.Bind(block))
        return false;
    // The key holds a percentage: 50 gives 0.5, and a missing key gives 0. When several blocks of
    // a keyframe qualify, the last one bound decides.
    if (!mod.Disabled && mod.GroupLevel &&
        TIniItem::GetValue(TIniList::FindKey(block, u"fn")) == u"smooth")
        frame.Smooth = float(TIniItem::GetInteger(TIniList::FindKey(block, u"Smooth"), 0)) / 100;
    return true;
}

}  // namespace

// ---- Getters of the props ----

TTimeGetter::TTimeGetter(TKovObjectProps* props, int32_t group)
    : TCalcFunc(GroupTimeName(group), 0, false), Props(props), Group(group)
{
    // The evaluator reads the segment's T in place.
    DirectValue = &props->Segments[group].T;
}

void TTimeGetter::Calc(CalcStack& stack)
{
    stack.Push(Props->Segments[Group].T);
}

TFieldGetter::TFieldGetter(TKovObjectProps* props, int32_t param)
    : TCalcFunc(UnicodeToUTF8(ObjectParamTable[param].ExprName), 0, false), Props(props),
      Param(param)
{
}

void TFieldGetter::Calc(CalcStack& stack)
{
    // Read when the expression runs, not when it compiles, so the result depends on what has been
    // written to Values by then.
    stack.Push(double(Props->Values[Param]));
}

TRef<TCalcFunc> ResolveObjectIdentifier(TKovObjectProps* props, std::string_view source,
                                        int32_t start, int32_t length, bool wantGroup)
{
    // The signs are tested first, so the sum of the two sizes cannot wrap and a span beyond the
    // source is refused.
    if (!props || start < 0 || length <= 0 || size_t(start) + size_t(length) > source.size())
        return {};
    const std::string_view text = source.substr(size_t(start), size_t(length));
    // Here the whole span is the group name; ResolveIdentifier has already cut off the ".T".
    if (wantGroup) {
        const int32_t g = FindGroupByName(text);
        if (g < 0)
            return {};
        return New<TTimeGetter>(props, g);
    }
    // The part before the last point chooses the group, then the full text is looked up among its
    // parameters. "Opacity" and "Blur" name both a group and a parameter and so resolve, while a
    // bare "Pos" finds its group but no parameter and gives nothing.
    const size_t dot = text.rfind('.');
    const int32_t g = FindGroupByName(dot == std::string_view::npos ? text : text.substr(0, dot));
    if (g < 0)
        return {};
    const int32_t p = FindParamByName(g, text);
    if (p < 0)
        return {};
    return New<TFieldGetter>(props, p);
}

bool ParseModifierTarget(const UnicodeString& text, TModifierTarget& target)
{
    // Set back first, so a text that is refused leaves the defaults and not the result of an
    // earlier call.
    target = TModifierTarget{};
    const std::string s = UnicodeToUTF8(text);
    const size_t dot = s.rfind('.');
    // The view points into s, which therefore has to stay alive and unchanged until the end.
    const std::string_view view(s);
    const int32_t g = FindGroupByName(dot == std::string::npos ? view : view.substr(0, dot));
    if (g < 0)
        return false;
    if (dot != std::string::npos && dot + 1 == s.size()) {
        target.Group = g;  // "Pos.": settings only
        return true;
    }
    // "Pos.T" has its point at 3 and a size of 5, so exactly one letter follows the point. This is
    // tested before the parameter names, so a parameter whose name ended in ".T" could not be
    // reached as a target.
    if (dot != std::string::npos && dot + 2 == s.size() && (s.back() == 'T' || s.back() == 't')) {
        target.Group = g;
        target.TFlag = true;
        return true;
    }
    const int32_t p = FindParamByName(g, view);
    if (p < 0)
        return false;  // a bare group name among others
    target.Group = g;
    target.Param = p;
    return true;
}

// ---- TKovObjectMod ----

void TKovObjectMod::Dispose()
{
    // The compiled program can refer to the same getter as ValueGetter, because ResolveIdentifier
    // hands that one out; both references are dropped here before the base class finishes.
    Program.Clear();
    ValueGetter = {};
    TObjectFilter::Dispose();
}

double TKovObjectMod::Evaluate(double value)
{
    // The stack is a member kept between runs, so what a failed run left on it has to go first. It
    // also means that one modifier cannot be evaluated from within its own evaluation.
    Stack.Clear();
    // The getter exists when an expression has asked for "value". The program reads the number
    // through this object, so it is stored before the run.
    if (ValueGetter != nullptr)
        ValueGetter->Value = value;
    // A failed run, or one that leaves no value or several, gives 0 and not the number passed in.
    if (!RunProgram(Program, Stack) || Stack.Count != 1)
        return 0;
    return Stack.Top;
}

bool TKovObjectMod::LoadSettings()
{
    if (GroupLevel && !TFlag)
        return true;  // carries settings only
    // The result of an earlier compile goes before the checks below, so an early false leaves no
    // old program behind. In those cases CompileError stays kCalcNoError, and the answer alone
    // tells of the failure.
    Program.Clear();
    CompileError = kCalcNoError;
    CompileErrorDetail.clear();
    const UnicodeString fn = TIniItem::GetValue(TIniList::FindKey(Node, u"fn"));
    const UnicodeString dst = TIniItem::GetValue(TIniList::FindKey(Node, u"dst"));
    // Set before compiling, because a lone "T" in the expression is resolved through Target.
    Target.SetUnicode(dst);
    if (fn.empty() || dst.empty())
        return false;
    CalcParser parser;
    parser.Source = UnicodeToUTF8(fn);
    // The limit counts UTF-8 bytes and not characters; an expression of exactly 256 bytes is still
    // compiled.
    if (parser.Source.size() > size_t(kMaxModifierExpression))
        return false;
    // Names are resolved during CompileExpression, so Node, Target and the owner's resolver must
    // already be in place.
    parser.Resolver = &ResolveModifierName;
    parser.Context = this;
    const bool ok = CompileExpression(parser, Program);
    // The parser is local, so its error is copied out before it goes.
    CompileError = parser.ErrorCode;
    CompileErrorDetail = parser.ErrorDetail;
    return ok;
}

int32_t TKovObjectMod::GetKind() const
{
    return 1;
}

TRef<TCalcFunc> TKovObjectMod::ResolveIdentifier(std::string_view source, int32_t start,
                                                  int32_t length)
{
    if (start < 0 || length <= 0 || size_t(start) + size_t(length) > source.size())
        return {};
    // The order of the lookups decides when names clash: functions, then the T forms, "value", the
    // keys of the block, and last the owner's parameters. A key called "Pos.X" therefore hides
    // that parameter, while a key called "value" is not reached.
    const std::string_view id = source.substr(size_t(start), size_t(length));
    if (TRef<TCalcFunc> f = FindFunction(id))
        return f;
    const char last = id.back();
    // A name that merely ends in t, such as "Offset", fits neither form below, leaves f empty and
    // goes on to the keys of the block.
    if (last == 'T' || last == 't') {
        TRef<TCalcFunc> f;
        if (OwnerResolver && length == 1) {
            // The T of the modifier's own group: the target up to its last point.
            std::string group = UnicodeToUTF8(Target.ToUnicode());
            // A target of "Scale.X" leaves "Scale", whereas "Opacity" has no point and is already
            // the group name.
            if (const size_t dot = group.rfind('.'); dot != std::string::npos)
                group.resize(dot);
            f = OwnerResolver(OwnerProps, group, 0, int32_t(group.size()), true);
        } else if (OwnerResolver && length > 2 && id[size_t(length) - 2] == '.') {
            // Two characters less drop the ".T": "Pos.T" has length 5 and passes on the three of
            // "Pos".
            f = OwnerResolver(OwnerProps, source, start, length - 2, true);
        }
        if (f != nullptr)
            return f;
    } else if (SameAsciiName(id, u"value")) {
        // The uses of "value" in an expression share one getter, and that is the one Evaluate
        // writes to. A second object would keep a number that is not updated.
        if (ValueGetter == nullptr)
            ValueGetter = New<TValueGetter>("value");
        return ValueGetter;
    }
    // A parameter key of the block: its value now, as a constant. A later change of the key
    // bumps the revision, and the next load compiles again.
    if (TIniItem* key = TIniList::FindKey(Node, UTF8ToUnicode(id)))
        return New<TMathConst>(std::string(id), TIniItem::GetFloat(key, 0));
    if (OwnerResolver)
        return OwnerResolver(OwnerProps, source, start, length, false);
    return {};
}

void TKovObjectMod::LoadParamInfos() const
{
    if (FInfosLoaded)
        return;
    // Marked before reading, so a modifier without a block or without descriptions is not searched
    // again. Descriptions changed later in the block are not picked up by this modifier.
    FInfosLoaded = true;
    FInfos.clear();
    if (!Node)
        return;
    // A negative count becomes 0, and a large one is cut so that a file cannot make the loop long.
    const int32_t count = std::clamp(
        TIniItem::GetInteger(TIniList::FindKey(Node, u"pcount"), 0), 0, kMaxModifierParams);
    UnicodeString fields[std::size(kParamFields)];
    for (int32_t i = 0; i < count; ++i) {
        const UnicodeString text = TIniItem::GetValue(Node->FindKeyNumbered(u"pinfo", i));
        // The id names the key that holds the value, so an entry without one is dropped. Because
        // of such gaps, an index in FInfos can be lower than the number of its "pinfo" key.
        if (ParseNamedFields(kParamFields, fields, text, u':', u';') < 0 || fields[1].empty())
            continue;
        int32_t type = -1;
        for (int32_t t = 0; t < int32_t(std::size(kParamTypes)); ++t)
            if (SameText(fields[2], kParamTypes[t]))
                type = t;
        if (type < 0)
            continue;
        ModifierParamInfo info;
        info.Caption = fields[0];
        info.Id.SetUnicode(fields[1]);
        info.Type = uint8_t(type);
        // The other types keep the default range of 0, 100, 0.
        if (type == ModifierParamInfo::ptInt || type == ModifierParamInfo::ptFloat)
            ReadRange(fields[3], info.Range);
        FInfos.push_back(std::move(info));
    }
}

const std::vector<ModifierParamInfo>& TKovObjectMod::ParamInfos() const
{
    LoadParamInfos();
    return FInfos;
}

int32_t TKovObjectMod::GetParamCount() const
{
    return int32_t(ParamInfos().size());
}

void TKovObjectMod::GetParamInfos(std::vector<TFilterParamInfo>& infos) const
{
    infos.clear();
    for (const ModifierParamInfo& m : ParamInfos()) {
        TFilterParamInfo& info = infos.emplace_back();
        info.Key = m.Id;
        info.Caption = m.Caption;
        info.Kind = m.Type;
        info.Min = m.Range[0];
        info.Max = m.Range[1];
        info.Default = m.Range[2];
        info.Values = m.Values;
        info.Captions = m.Captions;
    }
}

void TKovObjectMod::GetCaption(UnicodeString& text) const
{
    const UnicodeString name = Node ? Node->GetName() : DisplayName;
    // The name itself is the fallback, so a kind without a translation still shows something.
    const UnicodeString kind = GetTranslation(u"Objects", u"filter_" + name, name);
    if (!GroupLevel) {
        const UnicodeString target =
            Node ? TIniItem::GetValue(TIniList::FindKey(Node, u"dst")) : Target.ToUnicode();
        // For "Pos.X" the member is "X" and a single letter stays as it is. A longer one, such as
        // "Opacity", is looked up as "filter_Opacity".
        const size_t dot = target.rfind(u'.');
        UnicodeString member = dot == UnicodeString::npos ? target : target.substr(dot + 1);
        if (member.size() > 1)
            member = GetTranslation(u"Objects", u"filter_" + member, member);
        text = member + u": " + kind;
        return;
    }
    text = kind;
    UnicodeString preset = TIniList::ReadString(Node, u"Preset", u"");
    if (preset.empty())
        return;
    // A preset can be written as a section and a key with # between them: "Ease#In" looks up "In"
    // in the section "Ease" and shows "In" when there is no translation. Without a # the text is
    // shown as stored.
    if (const size_t hash = preset.find(u'#'); hash != UnicodeString::npos) {
        const UnicodeString key = preset.substr(hash + 1);
        preset = GetTranslation(preset.substr(0, hash), key, key);
    }
    text += u": " + preset;
}

int32_t TKovObjectMod::SetParamText(int32_t index, const UnicodeString& text)
{
    const int32_t answer = SetParamTextBase(index, text);
    // An answer of 0 or less is passed on as it is, and the preset stays.
    if (answer <= 0)
        return answer;
    // An edited modifier is no preset any more.
    Free(TIniList::FindKey(Node, u"Preset"));
    return answer + 1;
}

// ---- Binding ----

void BindKeyFrameModifiers(TKovKeyFrame& frame)
{
    // The old modifiers leave the frame first and come back one by one in block order, so a chain
    // ends up ordered by the present blocks, whatever was reused.
    TSpareChains spare[2];  // group slots, parameter slots
    spare[0].TakeFrom(frame.GroupMods);
    spare[1].TakeFrom(frame.ParamMods);
    // The list points to the same modifiers, so it is emptied before any of them can be released
    // below.
    frame.Modifiers.clear();
    TIniObject* node = frame.Node;
    for (TIniObject* block = node ? node->GetFirstObject() : nullptr; block;
         block = node->GetNextObject(block)) {
        if (block->Value().CompareUnicodeText(u"Mod") != 0)
            continue;
        TModifierTarget target;
        if (!ParseModifierTarget(TIniItem::GetValue(TIniList::FindKey(block, u"dst")), target))
            continue;
        const bool isParam = target.Param >= 0;
        const int32_t slot = isParam ? target.Param : target.Group;
        TKovModSlots& slots = isParam ? frame.ParamMods : frame.GroupMods;
        // The blocks met first fill the chain; the later ones for the same slot are passed over.
        if (ChainLength(slots.Get(slot)) >= kMaxFilterChain)
            continue;  // chains apply at most that many members
        TSpareChains& sp = spare[isParam ? 1 : 0];
        TKovObjectMod* mod = nullptr;
        if (sp.Has(slot)) {
            // A reference into the spare list, so taking the head or dropping the entry below
            // changes the list itself.
            TObjectFilter*& chain = sp.At(slot);
            auto* candidate = dynamic_cast<TKovObjectMod*>(chain);
            KOV_ASSERT_MSG(candidate != nullptr, "A modifier slot holds no modifier");
            // Just the oldest spare of the slot is tried. If it does not fit the block, the spare
            // entry of the slot is emptied, and the later blocks of this slot get new modifiers.
            if (ConfigureModifier(frame, *candidate, block, target)) {
                // The rest of the chain becomes the spare entry before PutInSlot overwrites Next;
                // otherwise those members would be lost.
                chain = std::exchange(candidate->Next, nullptr);
                mod = candidate;
            } else {
                Free(std::exchange(chain, nullptr));
            }
        }
        if (!mod) {
            auto fresh = New<TKovObjectMod>();
            // The resolver and its owner are set before configuring, because compiling the
            // expression can already ask for names of the props.
            fresh->OwnerResolver = &ResolveObjectIdentifier;
            fresh->OwnerProps = frame.Owner;
            if (!ConfigureModifier(frame, *fresh, block, target))
                continue;
            // The slot takes over the reference. A modifier that failed to configure is still held
            // by fresh and goes with it.
            mod = fresh.Detach();
        }
        mod->Group = target.Group;
        PutInSlot(slots, slot, mod);
        frame.Modifiers.push_back(mod);
    }
    // Released here and not at the end of the function, so the old modifiers are gone when the
    // owner recomputes its ranges.
    spare[0].Release();
    spare[1].Release();
    if (frame.Owner)
        frame.Owner->UpdateModifierRanges();
}

}  // namespace kov
