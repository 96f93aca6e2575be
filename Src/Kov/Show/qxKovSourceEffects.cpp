// qxKovSource2 - the show source: the transition of every slide, from the catalogue entry the
// slide references, and the random transitions dealt out for "default" and "defowntime".
#include "qxKovSource2.h"
#include "qxKovSlideRandom.h"
#include "qxKovEffects.h"
#include "KovDocTransitionKeys.h"
#include "KovShowDocument.h"
#include "qxCaseFolding.h"
#include "qxColors.h"
#include "qxIni.h"
#include "qxStringUtils.h"
#include "qyThreads2.h"
#include "qyTypes.h"
#include <charconv>
#include <cmath>
#include <numeric>
#include <string>

namespace kov::qxKovSource2 {

namespace {

// More templates than this are not kept: a catalogue with many user transitions of many
// variants must not make every show source copy them all.
constexpr size_t kMaxRandomTemplates = 4096;

// A number in the catalogue's text ("." decimal point, any locale); def when it does not
// parse or is not finite.
double ParseNumber(const UnicodeString& text, double def)
{
    std::string ascii;
    for (char16_t c : text) {
        if (c >= 0x80)
            return def;
        ascii.push_back(char(c));
    }
    const size_t first = ascii.find_first_not_of(" \t");
    if (first == std::string::npos)
        return def;
    const size_t last = ascii.find_last_not_of(" \t");
    const char* b = ascii.data() + first;
    const char* e = ascii.data() + last + 1;
    // from_chars accepts a leading minus but not a plus, so one plus is stepped over here and
    // "+1.5" reads as 1.5.
    if (b < e && *b == '+')
        ++b;
    double v = 0;
    const auto [end, ec] = std::from_chars(b, e, v);
    // The end test refuses trailing text, so "12ms" gives def and not 12. The finite test is
    // needed because from_chars also reads "inf" and "nan".
    if (ec != std::errc() || end != e || !std::isfinite(v))
        return def;
    return v;
}

// Reads one entry's values in the type the document key calls for. The entry is borrowed, so a
// reader must not outlive it.
class TEntryReader {
public:
    explicit TEntryReader(TEffectProp* entry) : FEntry(entry) {}

    UnicodeString Text(const char16_t* key) { return FEntry->GetValue(key); }
    UnicodeString Text(const TDocTextKey& key) { return Text(key.Name); }
    // A missing, unreadable or infinite number is the key's default.
    double Number(const TDocFloatKey& key) { return ParseNumber(Text(key.Name), key.Default); }
    int32_t Integer(const TDocIntKey& key)
    {
        return StrToIntDef(Trim(Text(key.Name)), key.Default);
    }
    // "1" and "0"; anything else is the key's default.
    uint8_t Switch(const TDocBoolKey& key)
    {
        const UnicodeString t = Trim(Text(key.Name));
        return t == u"1" ? 1 : t == u"0" ? 0 : key.Default ? 1 : 0;
    }

private:
    TEffectProp* FEntry;
};

// Character position (from 1) of a flag string: set only for "1"; past the end unset.
uint8_t FlagAt(const UnicodeString& flags, size_t position)
{
    return position >= 1 && position <= flags.size() && flags[position - 1] == u'1' ? 1 : 0;
}

// Counts the set flags in the half-open range from..to and stops early at the end of a short
// vector: {1, 0, 1, 1} from 0 to 2 gives 1.
int32_t CountSet(const std::vector<uint8_t>& flags, size_t from, size_t to)
{
    int32_t n = 0;
    for (size_t i = from; i < to && i < flags.size(); ++i)
        n += flags[i] ? 1 : 0;
    return n;
}

TRef<TKovEffect> MakeEffect(int32_t type)
{
    return New<TKovEffect>(type);
}

// Copies the variant's section into an object without a parent, which can then live in an effect
// apart from the catalogue. Null when the entry yields no section for the variant.
TRef<TIniObject> VariantBlock(TEffectProp* entry, int32_t variant)
{
    TRef<TIniSection> section = entry->CreateEffectIni(variant);
    if (!section)
        return nullptr;
    TRef<TIniObject> obj =
        TRef<TIniObject>::Adopt(TIniObject::Create(nullptr, section->GetName(), u"EffectIni"));
    obj->Assign(section.Get());
    return obj;
}

// The first enabled variant of a user transition, as a stand-alone block for the renderer.
TRef<TIniObject> FirstEnabledVariant(TEffectProp* entry)
{
    const int32_t count = entry->GetVariantCount();
    for (int32_t j = 0; j < count; ++j) {
        if (entry->IsVariantChecked(j))
            return VariantBlock(entry, j);
    }
    return nullptr;
}

// Built-in kinds by their standard index in the catalogue.
const char16_t* NameOfStdIndex(int32_t index)
{
    // The position in the table is the index, and CreateEffectForEntry tests 0, 1 and 3 against
    // this same order, so a name inserted in the middle would break both.
    static constexpr const char16_t* kNames[] = {
        u"default", u"defowntime", u"dissolve", u"quick", u"hourhand", u"shapes", u"gates",
        u"page",    u"mosaic",     u"push",     u"slide", u"curling",  u"flip",   u"swap",
    };
    return index >= 0 && index < int32_t(std::size(kNames)) ? kNames[index] : u"";
}

}  // namespace

// Fills an effect with the switches and numbers of its kind. Variants becomes the number of
// combinations the enabled switches allow, from which PickRandomEffect later draws one. The
// positions in Flags are a contract with NarrowEffect, which finds actions, directions and options
// by index, so a changed layout here must be matched there.
TRef<TKovEffect> CreateBuiltInEffect(TEffectProp* entry, const UnicodeString& name)
{
    TEntryReader r(entry);
    TRef<TKovEffect> e;
    // Both lambdas write by index without a size check, so Flags must be given its full size
    // before they are called.
    auto actions = [&](std::vector<uint8_t>& flags) {
        const UnicodeString a = r.Text(DocKey::EffectAction);
        flags[0] = FlagAt(a, 1);
        flags[1] = FlagAt(a, 2);
    };
    // The first two characters change places: "1000" sets flags[1] and "0100" sets flags[0], while
    // the third and fourth keep their order.
    auto fourDirections = [&](std::vector<uint8_t>& flags) {
        const UnicodeString d = r.Text(DocKey::EffectDirection);
        flags[0] = FlagAt(d, 2);
        flags[1] = FlagAt(d, 1);
        flags[2] = FlagAt(d, 3);
        flags[3] = FlagAt(d, 4);
    };
    if (name == u"dissolve" || name == u"mosaic") {
        const bool mosaic = name == u"mosaic";
        e = MakeEffect(mosaic ? kovEffectMosaic : kovEffectDissolve);
        e->Flags = {uint8_t(ParseDoc(r.Text(DocKey::EffectVariantOn.Name),
                                           DocKey::EffectVariantOn))};
        // A mosaic gets three integers here; CreateSlideEffect adds the fourth once the slide's
        // index is known.
        if (mosaic) {
            e->IntParams = {r.Integer(DocKey::MosaicColumns), r.Integer(DocKey::MosaicRows),
                            r.Integer(DocKey::MosaicAppearance)};
        }
        e->Variants = e->Flags[0] ? 1 : 0;
    } else if (name == u"hourhand") {
        e = MakeEffect(kovEffectHourHand);
        e->Flags.assign(11, 0);
        actions(e->Flags);
        const UnicodeString d = r.Text(DocKey::EffectDirection);
        for (size_t i = 0; i < 9; ++i)
            e->Flags[2 + i] = FlagAt(d, i + 1);
        e->FloatParams = {float(r.Number(DocKey::HourHandOffset))};
        e->SetSmoothness(r.Number(DocKey::HourHandSmoothness));
        // An action and a direction are chosen independently, hence the product: two actions and
        // three directions make 6. If either row is empty the product is 0 and the effect is
        // refused below.
        e->Variants = CountSet(e->Flags, 0, 2) * CountSet(e->Flags, 2, 11);
    } else if (name == u"shapes") {
        e = MakeEffect(kovEffectShapes);
        e->Flags.assign(5, 0);
        actions(e->Flags);
        const UnicodeString d = r.Text(DocKey::EffectDirection);
        for (size_t i = 0; i < 3; ++i)
            e->Flags[2 + i] = FlagAt(d, i + 1);
        e->IntParams = {r.Integer(DocKey::ShapesCenterX), r.Integer(DocKey::ShapesCenterY)};
        e->SetSmoothness(r.Number(DocKey::EffectSmoothness));
        e->Variants = CountSet(e->Flags, 0, 2) * CountSet(e->Flags, 2, 5);
    } else if (name == u"gates" || name == u"page") {
        e = MakeEffect(name == u"gates" ? kovEffectGates : kovEffectPage);
        e->Flags.assign(8, 0);
        const UnicodeString d = r.Text(DocKey::EffectDirection);
        for (size_t i = 0; i < 8; ++i)
            e->Flags[i] = FlagAt(d, i + 1);
        e->SetSmoothness(r.Number(DocKey::EffectSmoothness));
        // These kinds have no action pair, so each enabled direction is one combination.
        e->Variants = CountSet(e->Flags, 0, 8);
    } else if (name == u"push" || name == u"slide") {
        e = MakeEffect(name == u"push" ? kovEffectPush : kovEffectSlide);
        e->Flags.assign(4, 0);
        fourDirections(e->Flags);
        e->Variants = CountSet(e->Flags, 0, 4);
    } else if (name == u"curling") {
        e = MakeEffect(kovEffectCurling);
        e->Flags.assign(12, 0);
        actions(e->Flags);
        const UnicodeString d = r.Text(DocKey::EffectDirection);
        // The directions are read back to front: character 8 goes to Flags[2] and character 1 to
        // Flags[9].
        for (size_t i = 0; i < 8; ++i)
            e->Flags[2 + i] = FlagAt(d, 8 - i);
        // These two are options and not directions. They sit past the range counted into Variants,
        // and NarrowEffect leaves them alone too.
        e->Flags[10] = r.Switch(DocKey::CurlingUseColor);
        e->Flags[11] = r.Switch(DocKey::CurlingUseVolume);
        // Stored with red and blue exchanged, as the renderer reads it.
        const uint32_t c = StrToColor32(r.Text(DocKey::CurlingColor));
        // For example 0x112233 becomes 0x332211; a top byte, if there is one, is dropped.
        const uint32_t swapped = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
        e->IntParams = {r.Integer(DocKey::CurlingPipe), int32_t(swapped)};
        e->FloatParams = {float(r.Number(DocKey::CurlingRadius)),
                          float(r.Number(DocKey::CurlingVolume))};
        e->Variants = CountSet(e->Flags, 0, 2) * CountSet(e->Flags, 2, 10);
    } else if (name == u"flip") {
        e = MakeEffect(kovEffectFlip);
        e->Flags.assign(6, 0);
        fourDirections(e->Flags);
        e->Flags[4] = r.Switch(DocKey::FlipSpinCenter);
        e->Flags[5] = r.Switch(DocKey::FlipNonLinearSpeed);
        e->FloatParams = {float(r.Number(DocKey::FlipVolume))};
        // Flags 4 and 5 are options, so the count ends at 4, the same limit NarrowEffect uses for
        // a flip.
        e->Variants = CountSet(e->Flags, 0, 4);
    } else if (name == u"swap") {
        e = MakeEffect(kovEffectSwap);
        e->Flags.assign(4, 0);
        fourDirections(e->Flags);
        e->FloatParams = {float(r.Number(DocKey::SwapDepth)), float(r.Number(DocKey::SwapDistance)),
                          float(r.Number(DocKey::SwapAngle))};
        e->Variants = CountSet(e->Flags, 0, 4);
    } else {
        // A name that matched no kind above is taken for a user transition: one combination, whose
        // content is the block in Source.
        e = MakeEffect(kovEffectObjects);
        e->Flags = {1};
        e->Variants = 1;
        e->Source = FirstEnabledVariant(entry);
    }
    // With no combination enabled there is nothing to show. CreateSlideEffect turns the null into
    // a cut, and BuildRandomEffects leaves the entry out, which keeps Variants at 1 or more for
    // the modulo in PickRandomEffect.
    if (e->Variants <= 0)
        return nullptr;
    e->Name = name;
    return e;
}

// The vectors are copied, so NarrowEffect can clear flags in the clone while the template in
// RandomEffects stays whole for later picks. Source is a shared reference to the same block.
TRef<TKovEffect> CloneEffect(const TKovEffect* effect)
{
    if (!effect)
        return nullptr;
    TRef<TKovEffect> e = MakeEffect(effect->Type);
    e->IntParams = effect->IntParams;
    e->FloatParams = effect->FloatParams;
    e->Flags = effect->Flags;
    e->Name = effect->Name;
    e->SetSmoothness(effect->Smoothness);
    e->Variants = effect->Variants;
    e->Source = effect->Source;
    return e;
}

// Reduces the enabled flags to combination k, counted from 0 in flag order; k must be below
// Variants. With both actions on and directions {1, 0, 1} the order is first action with direction
// 0, first with 2, second with 0, second with 2. So k = 2 turns {1, 1, 1, 0, 1} into {0, 1, 1, 0,
// 0}.
void NarrowEffect(TKovEffect* effect, int32_t k)
{
    std::vector<uint8_t>& flags = effect->Flags;
    const int32_t type = effect->Type;
    if (type == kovEffectHourHand || type == kovEffectShapes || type == kovEffectCurling) {
        // Two action switches and a row of directions: combination k keeps one action and one
        // direction when both actions are on; a row of a disabled action keeps its copy.
        const size_t f = type == kovEffectHourHand ? 11 : type == kovEffectShapes ? 5 : 10;
        // The copy below runs from element 2 to f, so a shorter vector is padded first. For a
        // curling f is 10 of its 12 flags, which lets the two options pass unchanged.
        if (flags.size() < f)
            flags.resize(f, 0);
        const std::vector<uint8_t> directions(flags.begin() + 2, flags.begin() + long(f));
        std::vector<uint8_t> grid[2] = {directions, directions};
        int32_t c = 0;
        for (size_t a = 0; a < 2; ++a) {
            if (!flags[a])
                continue;
            // Cleared first and set again only when combination k falls into this action's row,
            // while c goes on counting across both rows.
            flags[a] = 0;
            for (size_t d = 0; d < directions.size(); ++d) {
                if (!directions[d])
                    continue;
                grid[a][d] = c == k ? 1 : 0;
                flags[a] = flags[a] || c == k;
                ++c;
            }
        }
        for (size_t d = 0; d < directions.size(); ++d)
            flags[2 + d] = grid[0][d] || grid[1][d];
        return;
    }
    // A flip narrows its four directions and keeps its two options; the other kinds use the whole
    // vector. For a push with {1, 0, 1, 1} and k = 1 the result is {0, 0, 1, 0}, because flags
    // that are off are not counted.
    const size_t limit = type == kovEffectFlip ? std::min<size_t>(4, flags.size()) : flags.size();
    int32_t c = 0;
    for (size_t i = 0; i < limit; ++i) {
        if (!flags[i])
            continue;
        flags[i] = c == k ? 1 : 0;
        ++c;
    }
}

TRef<TKovEffect> TKovSource::CreateEffectForEntry(TEffectProp* entry)
{
    // The names of these three match no branch of CreateBuiltInEffect, so without this test they
    // would come out as user transitions and enter the random set.
    const int32_t index = entry->GetStdIndex();
    if (index == 0 || index == 1 || index == 3)
        return nullptr;  // the random entries and the cut
    return CreateBuiltInEffect(entry, NameOfStdIndex(index));
}

// Rebuilds the templates together with RandomOrder, a permutation of their indices.
// PickRandomEffect uses one to index the other, so the two must change together.
void TKovSource::BuildRandomEffects()
{
    RandomEffects.clear();
    // A negative or unreadable default time becomes 0, which makes the "default" slides cuts.
    DefaultTransitionTime = std::max(0.0, ParseNumber(Effects->GetDefaultTimeText(), 0.0));
    const int32_t count = Effects->GetCount();
    for (int32_t i = 0; i < count && RandomEffects.size() < kMaxRandomTemplates; ++i) {
        TEffectProp* entry = Effects->GetEffect(i);
        // An entry in another check state passes; a custom one is then filtered variant by variant
        // below.
        if (!entry || entry->GetCheckState() == kEffectUnchecked)
            continue;
        if (!SameText(entry->GetKind(), u"custom")) {
            if (TRef<TKovEffect> t = CreateEffectForEntry(entry))
                RandomEffects.push_back(std::move(t));
            continue;
        }
        const int32_t variants = entry->GetVariantCount();
        for (int32_t j = 0; j < variants && RandomEffects.size() < kMaxRandomTemplates; ++j) {
            // Each checked variant that has a slide becomes a template of its own. A custom entry
            // with five of them is therefore drawn five times per pass, a built-in kind once,
            // however many directions it has.
            if (!entry->IsVariantChecked(j) || !entry->GetVariantSlide(j))
                continue;
            TRef<TKovEffect> t = MakeEffect(kovEffectObjects);
            t->Source = VariantBlock(entry, j);
            t->Variants = 1;
            t->Flags = {1};
            t->Name = entry->GetName();
            RandomEffects.push_back(std::move(t));
        }
    }
    RandomOrder.resize(RandomEffects.size());
    std::iota(RandomOrder.begin(), RandomOrder.end(), 0);
    Shuffle(RandomOrder);
}

// Picks a template, then one of its combinations. The deterministic path works from index and
// writes neither PickCounter nor Parity, so the order in which slides are asked for does not
// matter. The random path ignores index apart from the check for a negative one, and advances both
// members.
TRef<TKovEffect> TKovSource::PickRandomEffect(int32_t index)
{
    const int32_t n = int32_t(RandomEffects.size());
    if (n == 0 || index < 0)
        return nullptr;
    const bool deterministic = Deterministic.load(std::memory_order_acquire);
    const TKovEffect* tmpl;
    if (deterministic) {
        // The catalogue's order, never a shuffled one: two renders of a show must agree.
        tmpl = RandomEffects[size_t(index % n)].Get();
    } else {
        // p is the position in the current pass. With three templates, three picks from p = 0 use
        // each of them once before the order is shuffled again.
        const int32_t p = PickCounter % n;
        // Going back to 0 avoids a signed overflow and simply begins a new pass.
        PickCounter = PickCounter == INT32_MAX ? 0 : PickCounter + 1;
        if (p == 0)
            Shuffle(RandomOrder);  // each pass through the set in a new order
        tmpl = RandomEffects[size_t(RandomOrder[size_t(p)])].Get();
    }
    KOV_ASSERT(tmpl->Variants >= 1);
    const int32_t variants = tmpl->Variants;
    int32_t k;
    if (deterministic) {
        // The combination should share the parity of index, flipped when Parity is 1. With Parity
        // 0, index 4 and 3 variants, k starts at 1 and moves to 2. Index 5 starts at 2 and wraps
        // to 0, so an odd count can miss the parity, but k stays in range. A single variant stays
        // at 0.
        k = index % variants;
        if ((Parity ^ (index & 1)) != (k & 1))
            k = k + 1 == variants ? 0 : k + 1;
    } else {
        // Random picks alternate between even and odd combinations, so consecutive
        // directions differ.
        k = Random(variants);
        // Parity 0 asks for an odd k and 1 for an even one. With 4 variants and Parity 0, a draw
        // of 2 becomes 3; Parity is then 1 and a draw of 1 becomes 2. The wrap to 0 keeps k in
        // range.
        if ((k % 2 == 0) != (Parity != 0))
            k = k + 1 == variants ? 0 : k + 1;
        Parity = Parity ? 0 : 1;
    }
    TRef<TKovEffect> e = CloneEffect(tmpl);
    NarrowEffect(e.Get(), k);
    return e;
}

// Null means a cut, and time is then 0. Both outputs are cleared before the first return, so a
// caller finds defined values on every path.
TRef<TKovEffect> TKovSource::CreateSlideEffect(int32_t index, double& time, double& smoothLine)
{
    time = 0;
    smoothLine = 0;
    if (SlideCount < 1 || index < 0)
        return nullptr;
    // Indices past the end start over: with 10 slides, 12 means slide 2.
    index %= SlideCount;
    // Held until the function returns, since the entry belongs to the catalogue and a random pick
    // changes the shared counters. The guard below leaves the lock on every return and on an
    // exception.
    FIniLock->Enter();
    struct TLeave {
        TCriticalSection* Lock;
        ~TLeave() { Lock->Leave(); }
    } leave{FIniLock.Get()};
    TEffectProp* entry = Effects->GetSlideEffect(0, index);
    if (!entry)
        return nullptr;
    // The same length the slide's times were built with.
    time = std::max(0, entry->GetTime());
    smoothLine = ParseNumber(entry->GetValue(DocKey::EffectSmoothness.Name),
                             DocKey::EffectSmoothness.Default);
    const UnicodeString& name = entry->GetName();
    TRef<TKovEffect> effect;
    // Both names take a random effect and its smoothness; they differ in length. With 1500 in the
    // entry and a default of 2000, "default" lasts 2000 and "defowntime" 1500.
    if (name == u"default" || name == u"defowntime") {
        effect = PickRandomEffect(index);
        if (name == u"default")
            time = DefaultTransitionTime;
        smoothLine = effect ? effect->Smoothness : 0.0;
    } else if (name != u"quick") {
        // A named transition keeps its enabled directions together, as only random picks are
        // narrowed. "quick" gets no effect and ends as a cut.
        effect = CreateBuiltInEffect(entry, name);
    }
    if (!effect)
        time = 0;
    // Done here so that a mosaic from either path gets the value. The slide's index repeats from
    // render to render, while otherwise each call draws a new number.
    if (effect && effect->Type == kovEffectMosaic) {
        if (effect->IntParams.size() < 4)
            effect->IntParams.resize(4, 0);
        effect->IntParams[3] =
            Deterministic.load(std::memory_order_acquire) ? index : RandomSeed24();
    }
    if (!(time > 0))
        return nullptr;  // a cut
    return effect;
}

}  // namespace kov::qxKovSource2
