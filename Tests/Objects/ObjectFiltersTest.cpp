// Colour filters: each kind rewrites the identity tables as its formulas say; chains, binding,
// option texts and revisions.
#include "ObjectsTestSupport.h"
#include "SysBitmap.h"
#include "qxKovObjectFilters.h"
#include "qxKovTypes2.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace kov {
namespace {

using test::KeyText;
using test::Std;
using test::TLeakCheck;

using TPixelMap = std::function<TFColorA(TFColorA)>;

// A document holding one "Filter" block with the given name and lines.
struct FilterDoc {
    // Keeps the document alive. Block points into it, and so does the Node of a filter bound to
    // that block, so this object has to outlive such a filter.
    TRef<TIniFile> Doc;
    TIniObject* Block = nullptr;
    // The id is the same {X} in each document, so two of them can pass for one filter in the
    // binding tests.
    explicit FilterDoc(const std::string& name, const std::string& lines = "")
    {
        Doc = test::LoadIniText("[F]\nobject " + name + ":Filter\n  id={X}\n" + lines + "end\n");
        Block = TIniFile::FindSection(Doc.Get(), u"F")->GetFirstObject();
    }
};

int32_t ClampByte(double v)
{
    // Written this way round so that a NaN also gives 0. Both limits are tested before the cast,
    // because casting a value such as 1e300 to an integer is undefined.
    if (!(v > 0))
        return 0;
    return v >= 255 ? 255 : int32_t(v);
}

TPixelMap PerChannel(std::function<int32_t(int32_t)> f)
{
    return [f](TFColorA p) {
        return TFColorA{uint8_t(f(p.b)), uint8_t(f(p.g)), uint8_t(f(p.r)), 255};
    };
}

TPixelMap Linear(double k, double d)
{
    // The offset is in steps of 0 to 255, and the sum is cut towards zero. Linear(-1, 255) turns 0
    // into 255 and 255 into 0.
    return PerChannel([=](int32_t v) { return ClampByte(std::trunc(v * k + d)); });
}

TPixelMap BrightContrast(int32_t b, int32_t c)
{
    // Contrast 0 gives an angle of pi / 4, whose tangent is 1, so k is 1. Contrast 100 gives an
    // angle of 0, where the division would fail, so k takes its upper limit. At -100 the angle is
    // pi / 2 and k is practically 0.
    const double theta = (100 - c) * M_PI * 0.0025;
    const double k = std::fabs(theta) > 0.001 ? std::clamp(1 / std::tan(theta), 0.0, 10000.0)
                                              : 10000.0;
    // The term (1 - k) * 0.5 keeps middle grey in place while the contrast changes. With k near 0
    // it alone remains, and each channel becomes 0.5 * 255 = 127.5, cut to 127.
    return Linear(k, (b / 255.0 * k + (1 - k) * 0.5) * 255);
}

TPixelMap Levels(double lo, double mid, double hi)
{
    // Equal ends would divide by zero; a scale of 1 then makes a threshold, black up to lo and
    // white above. With hi below lo the scale is negative, so the base is cut to 0 and the result
    // is black.
    const double scale = lo == hi ? 1 : 1 / (hi - lo);
    // A mid of 0 gives gamma 1 and 30 gives 70 / 130, about 0.54, which brightens. At -100 the
    // divisor would be 0, so the upper limit is used directly.
    const double gamma = mid == -100 ? 10 : std::clamp((100 - mid) / (mid + 100), 0.1, 10.0);
    return PerChannel([=](int32_t v) {
        const double base = std::clamp(std::max(0.0, v - lo) * scale, 0.0, 1.0);
        return ClampByte(std::trunc(255 * std::pow(base, gamma)));
    });
}

// kind 1: colorisation by luminance; 2: colour multiply; 3: double colour multiply.
TPixelMap Colorize(int32_t kind, int32_t r, int32_t g, int32_t b, int32_t amount)
{
    // The amount in 256ths: 75 gives 192 and 100 gives 256, which replaces the value by its
    // target.
    const int32_t a = int32_t(std::nearbyint(amount * 0.01 * 256));
    return [=](TFColorA p) {
        const int32_t lum = (p.r * 13933 + p.g * 46871 + p.b * 7471) >> 16;
        auto channel = [&](int32_t c, int32_t v) {
            if (kind == 1) {
                // A colour value of 128 leaves the luminance as it is, since 128 * lum / 128 =
                // lum; brighter values lift it and may pass 255.
                const int32_t target = (c * lum) >> 7;
                return std::min(255, v + (a * (target - v)) / 256);
            }
            if (kind == 2) {
                const int32_t target = (c * v) >> 8;
                // Rounds down, unlike the other two kinds, which cut towards zero. The target is
                // not above v here, so the difference is zero or negative and this matters: v 1, c
                // 107 and a 192 give -0.75, which becomes -1, where cutting would give 0.
                return std::min(255, v + int32_t(std::floor(a * (target - v) / 256.0)));
            }
            // Shifting by 7 instead of 8 doubles the product, so it is limited first: 255 * 200 /
            // 128 is 398 and becomes 255.
            const int32_t target = std::min(255, (c * v) >> 7);
            return std::min(255, v + (a * (target - v)) / 256);
        };
        return TFColorA{uint8_t(channel(b, p.b)), uint8_t(channel(g, p.g)),
                        uint8_t(channel(r, p.r)), 255};
    };
}

TPixelMap HSL(double hue, double sat, double light)
{
    // The three options in 256ths: 90 degrees become 64, a saturation of 25 becomes 64 and a
    // lightness of -10 becomes -26.
    const int32_t h = int32_t(std::nearbyint(hue / 360 * 256));
    const int32_t s = int32_t(std::nearbyint(sat * 2.56));
    const int32_t l = int32_t(std::nearbyint(light * 2.56));
    // The sign is taken off before the power and put back after it, as a negative base with the
    // exponent 1.5 has no real result. For s = 64 this is 0.25^1.5 = 0.125.
    const float a = s >= 0 ? std::pow(s / 256.0f, 1.5f) : -std::pow(-s / 256.0f, 1.5f);
    // Saturation is multiplied, not shifted. With a = 0.125 the factor is about 1.33, with a = 1
    // it is 2^2.4, about 5.28, and with a = -1 it is 0, which leaves grey.
    const float factor = std::pow(a + 1.0f, 2.4f);
    return [=](TFColorA p) {
        int32_t H = p.r, S = p.g, L = p.b;
        RGBToHSL255(H, S, L);
        // The cases step the hue by at most 128 either way, so one wrap brings it back into range.
        H += h;
        if (H < 0)
            H += 256;
        if (H > 255)
            H -= 256;
        S = std::clamp(int32_t(std::nearbyint(factor * float(S))), 0, 255);
        L = std::clamp(L + l, 0, 255);
        HSLToRGB255(H, S, L);
        return TFColorA{uint8_t(L), uint8_t(S), uint8_t(H), 255};
    };
}

// Runs the filter on the identity table of its kind and compares every pixel.
void ExpectTable(TObjectFilter* chain, int32_t kind, const TPixelMap& expected)
{
    // Fails only this helper: the calling test goes on after it.
    ASSERT_EQ(GetChainKind(chain), kind);
    // One table is rewritten in place and the other keeps the inputs for the expected formula.
    auto table = MakeIdentityColorTable(kind);
    auto identity = MakeIdentityColorTable(kind);
    // For kind 2 only one row is handed over, yet the loop below compares the whole height, so the
    // other rows must hold the right result as well.
    const int32_t rows = kind == 3 ? table->Height() : 1;
    ApplyChainToTable(chain, *table, table->Width(), rows);
    int32_t bad = 0;
    for (int32_t y = 0; y < table->Height(); ++y)
        for (int32_t x = 0; x < table->Width(); ++x) {
            const TFColorA want = expected(identity->Row32(y)[x]);
            const TFColorA got = table->Row32(y)[x];
            // Each wrong pixel is counted, but only the first four are printed, to keep the log
            // readable when a whole table is off.
            if (!SameColorA(want, got, false) && ++bad < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": want " << int(want.r) << ","
                              << int(want.g) << "," << int(want.b) << "," << int(want.a)
                              << " got " << int(got.r) << "," << int(got.g) << ","
                              << int(got.b) << "," << int(got.a);
        }
    EXPECT_EQ(bad, 0);
}

// Kind is 2 where each channel can be mapped by itself and 3 where the result depends on all three
// channels together.
struct KindCase {
    const char* Name;
    std::string Lines;
    int32_t Kind;
    TPixelMap Expected;
    const char* Why;
};

std::vector<KindCase> KindCases()
{
    // Options outside their range are expected to act like the nearest limit: Min -50, Med 500 and
    // Max 999 behave as 0, 100 and 255, Bright -300 as -100, and Hue 720 as 180. An empty text
    // checks the defaults.
    return {
        {"Levels", "", 2, Levels(0, 0, 255), "defaults: the identity"},
        {"Levels", "  Min=20\n  Med=30\n  Max=200\n", 2, Levels(20, 30, 200), "levels"},
        {"Levels", "  Med=-100\n", 2, Levels(0, -100, 255), "gamma 10 at -100"},
        {"Levels", "  Min=-50\n  Med=500\n  Max=999\n", 2, Levels(0, 100, 255), "clamped"},
        {"Levels", "  Min=200\n  Max=100\n", 2, Levels(200, 0, 100), "Max below Min"},
        {"BrightContrast", "  Bright=30\n  Contrast=40\n", 2, BrightContrast(30, 40), "both"},
        {"BrightContrast", "", 2, BrightContrast(0, 0), "contrast 0: k is 1"},
        {"BrightContrast", "  Contrast=-100\n", 2, BrightContrast(0, -100), "flat grey"},
        {"BrightContrast", "  Contrast=100\n  Bright=-300\n", 2, BrightContrast(-100, 100),
         "k 10000, bright clamped"},
        {"Invert", "", 2, Linear(-1, 255), "inversion"},
        {"Colorization", "  Color=155,130,99\n  Amount=60\n", 3, Colorize(1, 155, 130, 99, 60),
         "sepia at 60"},
        {"Colorization", "  Color=#808080\n", 3,
         [](TFColorA p) {
             // The weights sum past 65536: bright colours reach 257 and are cut to 255.
             const uint8_t lum =
                 uint8_t(std::min(255, (p.r * 13933 + p.g * 46871 + p.b * 7471) >> 16));
             return TFColorA{lum, lum, lum, 255};
         },
         "grey at 100: the luminance image"},
        {"Colorization", "  Color=#FF0000\n  Amount=0\n", 3, [](TFColorA p) { return p; },
         "amount 0: unchanged"},
        {"Colorization", "  Color=nonsense\n  Amount=100\n", 3, Colorize(1, 0, 0, 0, 100),
         "an invalid colour is the zero colour"},
        {"Colorisation2", "  Color=#6B7E92\n  Amount=75\n", 3, Colorize(2, 0x6B, 0x7E, 0x92, 75),
         "multiply"},
        {"Colorisation3", "  Color=#6B7E92\n  Amount=75\n", 3, Colorize(3, 0x6B, 0x7E, 0x92, 75),
         "double multiply"},
        {"Colorisation3", "  Color=#FFFFFF\n  Amount=100\n", 3, Colorize(3, 255, 255, 255, 100),
         "double multiply saturates"},
        {"HSL", "  Hue=90\n  Saturation=25\n  Lightness=-10\n", 3, HSL(90, 25, -10), "all three"},
        {"HSL", "  Saturation=-100\n", 3,
         [](TFColorA p) {
             int32_t h = p.r, s = p.g, l = p.b;
             RGBToHSL255(h, s, l);
             // With no saturation left, lightness alone sets all three channels.
             const uint8_t grey = uint8_t(l);
             return TFColorA{grey, grey, grey, 255};
         },
         "saturation -100 turns the table grey"},
        {"HSL", "  Saturation=100\n", 3, HSL(0, 100, 0), "saturation x 2^2.4"},
        {"HSL", "  Hue=-180\n  Lightness=100\n", 3, HSL(-180, 0, 100), "negative hue"},
        {"hsl", "  Hue=720\n", 3, HSL(180, 0, 0), "block names ignore case; hue clamped"},
    };
}

TEST(ColorFilters, EveryKindRewritesTheIdentityTableByItsFormula)
{
    TLeakCheck leaks;
    for (const KindCase& c : KindCases()) {
        SCOPED_TRACE(std::string(c.Name) + ": " + c.Why);
        // Made before the filter, so that it is destroyed after it and the filter's Node stays
        // valid.
        FilterDoc doc(c.Name, c.Lines);
        auto filter = CreateFilter(doc.Block);
        ASSERT_TRUE(filter);
        EXPECT_FALSE(filter->NotApplicable);
        ExpectTable(filter.Get(), c.Kind, c.Expected);
    }
}

TEST(ColorFilters, TheLinearGeneratorReadsKAndD)
{
    FilterDoc doc("Linear", "  k=1.5\n  d=-0.1\n");
    // Built and bound by hand here instead of through CreateFilter.
    auto filter = New<TLinearGenerator>();
    EXPECT_TRUE(filter->Bind(doc.Block));
    // The option d is a fraction of the full range, so -0.1 stands for an offset of -25.5 steps.
    ExpectTable(filter.Get(), 2, Linear(1.5, -0.1 * 255));
    FilterDoc huge("Linear", "  k=1e300\n  d=-1e300\n");
    auto extreme = New<TLinearGenerator>();
    // The offset outweighs or cancels the product for each input, so the whole table must come out
    // black.
    extreme->Bind(huge.Block);
    SCOPED_TRACE("saturated, not undefined");
    ExpectTable(extreme.Get(), 2, Linear(1e300, -1e300 * 255));
}

TEST(ColorFilters, SaturationPlus100MultipliesByTwoToThePower2point4)
{
    FilterDoc doc("HSL", "  Saturation=100\n");
    auto filter = CreateFilter(doc.Block);
    auto table = MakeIdentityColorTable(3);
    ApplyChainToTable(filter.Get(), *table, table->Width(), table->Height());
    // Red step 16, green 8, blue 8 of the identity table: (132, 66, 66), saturation 85.
    const TFColorA p = table->Row32(8 * 32 + 8)[16];
    int32_t h = p.r, s = p.g, l = p.b;
    RGBToHSL255(h, s, l);
    // 85 * 5.28 is far above the range, so 255 is expected. The tolerance covers the rounding on
    // the way through RGB and back.
    EXPECT_NEAR(s, std::min(255.0, 85 * std::pow(2.0, 2.4)), 3);
}

TEST(ColorFilters, TheIdentityTablesHaveTheirSizes)
{
    auto one = MakeIdentityColorTable(2);
    EXPECT_EQ(one->Width(), 256);
    EXPECT_EQ(one->Height(), 16);
    auto three = MakeIdentityColorTable(3);
    EXPECT_EQ(three->Width(), 32);
    // One row for each pair of 32 steps in two channels, 32 * 32, with the third channel along the
    // width.
    EXPECT_EQ(three->Height(), 1024);
    // The 32 steps must reach 255; otherwise white could not be looked up exactly.
    const TFColorA last = three->Row32(1023)[31];
    EXPECT_EQ(last.r, 255);
    EXPECT_EQ(last.g, 255);
    EXPECT_EQ(last.b, 255);
}

TEST(ColorFilters, UnknownNamesYieldNoFilter)
{
    FilterDoc doc("Sharpen");
    // Neither an unknown name nor a null block is an error; both give an empty reference.
    EXPECT_FALSE(CreateFilter(doc.Block));
    EXPECT_FALSE(CreateFilter(nullptr));
}

// A chain of two: first = Levels (Max 128), Next = Invert.
struct ChainFixture {
    // The documents come before Chain, so that they are destroyed after the filters that point
    // into them.
    FilterDoc LevelsDoc{"Levels", "  Max=128\n"};
    FilterDoc InvertDoc{"Invert"};
    TRef<TObjectFilter> Chain;
    TObjectFilter* Invert = nullptr;
    ChainFixture()
    {
        Chain = CreateFilter(LevelsDoc.Block);
        // Detach gives up the reference and the link below passes the filter to the chain. Invert
        // stays a plain pointer for the tests and must not be freed while the filter is linked.
        Invert = CreateFilter(InvertDoc.Block).Detach();
        LinkNext(Chain.Get(), Invert);
    }
};

TEST(ColorFilterChains, RunFromTheLastMemberToTheFirst)
{
    TLeakCheck leaks;
    ChainFixture c;
    const TPixelMap levels = Levels(0, 0, 128);
    const TPixelMap invert = Linear(-1, 255);
    // The order can be seen in the numbers: 200 is inverted to 55 and then stretched to 109,
    // whereas the other way round it would become 255 and then 0.
    ExpectTable(c.Chain.Get(), 2, [&](TFColorA p) { return levels(invert(p)); });
    // A disabled member stays linked but is passed over.
    c.Invert->Disabled = true;
    ExpectTable(c.Chain.Get(), 2, levels);
    c.Chain->Disabled = true;
    EXPECT_EQ(GetChainKind(c.Chain.Get()), 0) << "no enabled member";
}

TEST(ColorFilterChains, KindIsTheLargestOfTheEnabledMembers)
{
    FilterDoc hslDoc("HSL", "  Hue=10\n");
    ChainFixture c;
    TObjectFilter* hsl = CreateFilter(hslDoc.Block).Detach();
    // The chain now has members of kind 2, 2 and 3. A table that maps channels one by one could
    // not hold the mixing of the last, so the largest kind must win.
    LinkNext(c.Invert, hsl);
    EXPECT_EQ(GetChainKind(c.Chain.Get()), 3);
    hsl->Disabled = true;
    EXPECT_EQ(GetChainKind(c.Chain.Get()), 2);
    EXPECT_EQ(GetChainKind(nullptr), 0);
}

TEST(ColorFilterChains, ReverseDetachAndKeys)
{
    TLeakCheck leaks;
    ChainFixture c;
    // Takes the chain out of the fixture's reference, so from here the test has to free it itself.
    TObjectFilter* levels = c.Chain.Detach();
    TObjectFilter* first = ReverseChain(levels);
    EXPECT_EQ(first, c.Invert);
    EXPECT_EQ(first->Next, levels);
    EXPECT_EQ(levels->Next, nullptr);
    // Cuts the link and hands back the rest, which would leak if it were not linked again below.
    TObjectFilter* rest = DetachNext(first);
    EXPECT_EQ(rest, levels);
    EXPECT_EQ(first->Next, nullptr);
    EXPECT_TRUE(ChainKey(first).IsEmpty()) << "revisions sum to 0";
    first->BumpRevision();
    rest->BumpRevision();
    LinkNext(first, rest);
    // The sum of the two revisions, 1 + 1.
    EXPECT_EQ(Std(ChainKey(first)), "2");
    TByteString key;
    // Returns true only if the key text had to change, so a second call with the same state says
    // false. The text is the id followed by the revision of the filter given; no filter gives an
    // empty key.
    EXPECT_TRUE(UpdateStateKey(first, key));
    EXPECT_EQ(Std(key), "{X}1");
    EXPECT_FALSE(UpdateStateKey(first, key));
    EXPECT_TRUE(UpdateStateKey(nullptr, key));
    EXPECT_TRUE(key.IsEmpty());
    EXPECT_FALSE(UpdateStateKey(nullptr, key));
    // Frees the linked filter as well, which the leak check confirms.
    Free(first);
}

TEST(ColorFilterBinding, KeepsABindingOnlyForTheSameIdAndRevision)
{
    FilterDoc doc("Levels", "  $rev=4\n  Min=10\n");
    auto filter = CreateFilter(doc.Block);
    EXPECT_EQ(Std(filter->Id), "{X}");
    EXPECT_EQ(filter->Revision, 4);
    // One more than the revision of the block that was read.
    EXPECT_EQ(filter->LoadedRevision, 5);
    EXPECT_EQ(static_cast<TLevelsGenerator*>(filter.Get())->Low, 10);
    FilterDoc other("Levels", "  $rev=5\n  Min=99\n");
    EXPECT_FALSE(filter->Bind(other.Block)) << "another revision";
    // A refused binding must leave the filter on its old block.
    EXPECT_EQ(filter->Node, doc.Block);
    FilterDoc foreign("Levels", "  $rev=4\n  Min=99\n");
    // FilterDoc writes {X} each time, so a different id has to be set afterwards.
    TIniItem::SetValue(TIniList::FindKey(foreign.Block, u"id"), u"{Y}");
    EXPECT_FALSE(filter->Bind(foreign.Block)) << "another id";
    // The same id and revision but a changed Min, to tell apart what a second binding reads: Node
    // and Disable are taken over, Low is not.
    FilterDoc same("Levels", "  $rev=4\n  Min=99\n  Disable=1\n");
    EXPECT_TRUE(filter->Bind(same.Block));
    EXPECT_EQ(filter->Node, same.Block);
    EXPECT_TRUE(filter->Disabled);
    EXPECT_EQ(static_cast<TLevelsGenerator*>(filter.Get())->Low, 10)
        << "same revision: the parameters are not read again";
}

TEST(ColorFilterBinding, ANewFilterMakesTheBlockId)
{
    auto doc = test::LoadIniText("[F]\nobject Invert:Filter\nend\n");
    TIniObject* block = TIniFile::FindSection(doc.Get(), u"F")->GetFirstObject();
    auto filter = CreateFilter(block);
    EXPECT_EQ(filter->Id.Length(), 38);
    // The new id is also written into the block, so a later binding to that block finds the same
    // one.
    EXPECT_EQ(KeyText(block, u"id"), Std(filter->Id));
    EXPECT_EQ(filter->DisplayName, u"Invert") << "no translation: the name";
    UnicodeString caption;
    filter->GetCaption(caption);
    EXPECT_EQ(caption, u"Invert");
}

TEST(ColorFilterOptions, SetParamTextAnswersAndBumpsTheRevision)
{
    FilterDoc doc("Levels", "  Min=10\n");
    auto filter = CreateFilter(doc.Block);
    EXPECT_EQ(filter->GetParamCount(), 3);
    UnicodeString text;
    filter->GetParamText(text, 0);
    EXPECT_EQ(text, u"10");
    // The result tells what the edit did: 0 for nothing changed and 1 for a changed value. An
    // unchanged text must not raise the revision.
    EXPECT_EQ(filter->SetParamText(0, u"10"), 0) << "same text";
    EXPECT_EQ(filter->Revision, 0);
    EXPECT_EQ(filter->SetParamText(2, u"200"), 1) << "missing key made";
    EXPECT_EQ(KeyText(doc.Block, u"Max"), "200");
    EXPECT_EQ(filter->Revision, 1);
    // The block and the filter move to the new revision together, or the filter would refuse its
    // own block below.
    EXPECT_EQ(KeyText(doc.Block, u"$rev"), "1");
    EXPECT_EQ(filter->SetParamText(3, u"1"), 0) << "out of range";
    EXPECT_EQ(filter->SetParamText(-1, u"1"), 0);
    filter->GetParamText(text, 7);
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(filter->Bind(doc.Block)) << "its own block at the new revision";
    // The revision now differs from the loaded one, so this time the binding reads the parameters.
    EXPECT_EQ(static_cast<TLevelsGenerator*>(filter.Get())->High, 200) << "read again";
    std::vector<TFilterParamInfo> infos;
    filter->GetParamInfos(infos);
    ASSERT_EQ(infos.size(), 3u);
    // The infos use the same order as the indexes of SetParamText: Min, Med, Max.
    EXPECT_EQ(Std(infos[1].Key), "Med");
    EXPECT_EQ(infos[1].Min, -100);
    EXPECT_EQ(infos[2].Default, 255);
}

TEST(ColorFilterOptions, ColorisationEditsDropThePreset)
{
    FilterDoc doc("Colorization", "  Preset=Sepia\n  Color=155,130,99\n");
    auto filter = CreateFilter(doc.Block);
    UnicodeString caption;
    filter->GetCaption(caption);
    EXPECT_EQ(caption, u"Colorization: Sepia");
    // Setting the colour it already has keeps the preset.
    EXPECT_EQ(filter->SetParamText(0, u"155,130,99"), 0);
    EXPECT_NE(TIniList::FindKey(doc.Block, u"Preset"), nullptr);
    // A real change means the preset's name no longer fits, so its key is removed and the caption
    // loses it. The result is 2 instead of 1 in this case.
    EXPECT_EQ(filter->SetParamText(1, u"50"), 2);
    EXPECT_EQ(TIniList::FindKey(doc.Block, u"Preset"), nullptr);
    EXPECT_EQ(KeyText(doc.Block, u"$rev"), "1");
    filter->GetCaption(caption);
    EXPECT_EQ(caption, u"Colorization");
    std::vector<TFilterParamInfo> infos;
    filter->GetParamInfos(infos);
    EXPECT_EQ(infos[0].Kind, TFilterParamInfo::pkColor);
}

TEST(ColorFilterOptions, StateFlag)
{
    FilterDoc doc("Invert");
    auto filter = CreateFilter(doc.Block);
    // A block without a state key counts as on; SetState then writes the key.
    EXPECT_TRUE(filter->IsStateOn());
    filter->SetState(false);
    EXPECT_EQ(KeyText(doc.Block, u"state"), "0");
    EXPECT_FALSE(filter->IsStateOn());
}

}  // namespace
}  // namespace kov
