// The transition of every slide: named kinds, cuts, random picks and their narrowing.
#include "ShowTestSupport.h"
#include "qxKovEffects.h"
#include "qyTypes.h"
#include <algorithm>
#include <set>

namespace kov {
namespace {

using test::ShowDoc;
using test::ShowText;
using test::SourceOver;

// Builds shows from text and checks the transition that the source creates for a slide. Entry and
// Slides write the catalogue and the slide list, ShowText and ShowDoc turn them into a document,
// and SourceOver makes the source whose CreateSlideEffect returns the effect along with its time
// and softness. A slide either names an entry or draws from RandomEffects, the checked entries.
// Where a test needs repeatable picks, it sets Deterministic after the source exists and before it
// asks for the effects concerned.
std::string Entry(const std::string& name, int stdidx, const std::string& keys)
{
    return "  object " + name + ":" + name + "\n    stdidx=" + std::to_string(stdidx) + "\n" +
           keys + "  end\n";
}

// Slides end at 10000, 20000 and so on. A time of 0 makes ShowText leave out the slide's own time
// line.
std::vector<test::TSlideSpec> Slides(int32_t count, const std::string& ref, int32_t time = 0)
{
    std::vector<test::TSlideSpec> slides;
    for (int32_t i = 0; i < count; ++i)
        slides.push_back({10000 * (i + 1), ref, time});
    return slides;
}

// Copies the flags into ints, so that they compare directly with brace lists of 0 and 1.
std::vector<int> Bits(const TKovEffect* e)
{
    return std::vector<int>(e->Flags.begin(), e->Flags.end());
}

TEST(TransitionSelection, CutsGiveNoObject)
{
    // Neither entry has checked=1, which leaves the random set empty; that is what turns "default"
    // into a cut below.
    const std::string entries = Entry("dissolve", 2, "") + Entry("gates", 6, "    direction=1\n");
    struct Case {
        const char* Ref;
        int32_t Time;
        const char* Why;
    };
    const Case cases[] = {
        {"quick", 0, "the cut entry"},
        {"quick", 800, "the cut entry with a time"},
        {"dissolve", 0, "no time"},
        {"gates", 0, "no time"},
        {"default", 0, "random pick without checked entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TIniFile> doc = ShowDoc(ShowText("", entries, {{5000, c.Ref, c.Time}}));
        TRef<qxKovSource2::TKovSource> src = SourceOver(doc.Get());
        // Starting at -1 shows that the call writes the time even when it returns no effect.
        double time = -1, smooth = -1;
        EXPECT_FALSE(src->CreateSlideEffect(0, time, smooth));
        EXPECT_EQ(time, 0);
        EXPECT_EQ(src->Timings[0].TransitionIn, 0);
    }
}

TEST(TransitionSelection, ANamedDissolvePlaysUnlessItsEntrySaysOffAndIsPickedOnlyWhenChecked)
{
    struct Case {
        const char* Keys;
        bool Plays;   // slide 1 names it
        bool Picked;  // slide 2 plays the show's transition
    };
    // The two uses read "checked" differently. A named entry plays unless the value is 0, so a
    // missing or unreadable one still plays, while the random set takes the entry only with a 1.
    const Case cases[] = {
        {"", true, false},  // the sample project's list
        {"    checked=1\n", true, true},
        {"    checked=0\n", false, false},
        {"    checked=on\n", true, false},
        {"    key=checked\n", true, false},
        {"    key=checked\n    checked=1\n", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keys);
        TRef<TIniFile> doc = ShowDoc(ShowText("", Entry("dissolve", 2, c.Keys),
                                              {{5000, "dissolve", 300}, {10000, "default", 0}}));
        TRef<qxKovSource2::TKovSource> src = SourceOver(doc.Get());
        double time = -1, smooth = -1;
        EXPECT_EQ(bool(src->CreateSlideEffect(0, time, smooth)), c.Plays);
        // Slide 2 is not built here: the size of the random set already tells whether its
        // "default" would have something to pick.
        EXPECT_EQ(src->RandomEffects.size(), c.Picked ? 1u : 0u);
    }
}

TEST(TransitionSelection, NamedKindsFillTheirOptions)
{
    const std::string entries =
        Entry("dissolve", 2, "") + Entry("mosaic", 8, "    cols=4\n    rows=x\n") +
        Entry("curling", 11,
              "    action=01\n    direction=10000001\n    usecolor=1\n    color=#102030\n"
              "    radius=2.5\n") +
        Entry("flip", 12, "    direction=0110\n    spin_center=1\n    3dvolume=bad\n") +
        Entry("swap", 13, "    direction=1111\n    angle=30\n") +
        Entry("hourhand", 4, "    action=11\n    direction=1100000001111\n    smoothline=0.05\n");
    TRef<TIniFile> doc = ShowDoc(ShowText(
        "", entries,
        {{1000, "dissolve", 300},
         {2000, "mosaic", 300},
         {3000, "curling", 300},
         {4000, "flip", 300},
         {5000, "swap", 300},
         {6000, "hourhand", 300}}));
    TRef<qxKovSource2::TKovSource> src = SourceOver(doc.Get());
    // Needed for the mosaic below, whose last parameter is otherwise a random seed and could not
    // be compared with a fixed value.
    src->Deterministic = true;
    double time, smooth;
    TRef<TKovEffect> e = src->CreateSlideEffect(0, time, smooth);
    ASSERT_TRUE(e);
    EXPECT_EQ(time, 300);
    EXPECT_EQ(e->Type, kovEffectDissolve);
    EXPECT_EQ(Bits(e.Get()), (std::vector<int>{1}));
    EXPECT_EQ(e->Variants, 1);

    e = src->CreateSlideEffect(1, time, smooth);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Type, kovEffectMosaic);
    // The 4 is cols, and the closing 1 is the seed, taken from slide index 1.
    EXPECT_EQ(e->IntParams, (std::vector<int32_t>{4, 1, 0, 1})) << "unreadable rows: 1; seed";

    e = src->CreateSlideEffect(2, time, smooth);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Type, kovEffectCurling);
    // Directions in reverse order: the 8th character first.
    EXPECT_EQ(Bits(e.Get()), (std::vector<int>{0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0}));
    // The flags start with two for the actions and eight for the directions. One action times two
    // directions gives two variants.
    EXPECT_EQ(e->Variants, 2);
    ASSERT_EQ(e->IntParams.size(), 2u);
    EXPECT_EQ(e->IntParams[0], 1);
    // The mask drops the top byte, so only the colour is compared: #102030 is held as 0x302010.
    EXPECT_EQ(uint32_t(e->IntParams[1]) & 0xFFFFFF, 0x302010u) << "red and blue exchanged";
    EXPECT_EQ(e->FloatParams, (std::vector<float>{2.5f, 0.125f}));
    EXPECT_EQ(e->Smoothness, 0.001) << "curling keeps the hard edge";

    e = src->CreateSlideEffect(3, time, smooth);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Type, kovEffectFlip);
    // Direction characters 2, 1, 3, 4, then the spin and speed switches.
    EXPECT_EQ(Bits(e.Get()), (std::vector<int>{1, 0, 1, 0, 1, 0}));
    // direction=0110 sets characters 2 and 3, which land in flags 0 and 2 because the first two
    // characters change places.
    EXPECT_EQ(e->Variants, 2);
    EXPECT_EQ(e->FloatParams, (std::vector<float>{0.5f}));

    e = src->CreateSlideEffect(4, time, smooth);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Type, kovEffectSwap);
    // Swap has no action key here, so its four set directions alone make the variants.
    EXPECT_EQ(e->Variants, 4);
    EXPECT_EQ(e->FloatParams, (std::vector<float>{4.0f, 1.0f, 30.0f}));

    e = src->CreateSlideEffect(5, time, smooth);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Type, kovEffectHourHand);
    // Two actions and nine directions make 11 flags. The direction text has 13 characters, and its
    // last four, all 1, must change neither the flags nor the variants.
    EXPECT_EQ(e->Flags.size(), 11u) << "characters past nine directions are not read";
    EXPECT_EQ(e->Variants, 2 * 2);
    EXPECT_EQ(e->Smoothness, 0.001) << "softness below 0.1 is none";
    // The softness handed back is the entry's own 0.05, although the effect itself was given
    // 0.001; the two values are not interchangeable.
    EXPECT_EQ(smooth, 0.05);
}

TEST(TransitionSelection, HourhandCombinationsKeepOneActionAndOneDirection)
{
    TRef<TIniFile> doc = ShowDoc(ShowText(
        "", Entry("hourhand", 4, "    action=11\n    direction=110000000\n") +
                Entry("half", 4, "    action=10\n    direction=110000000\n"),
        {{1000, "hourhand", 300}, {2000, "half", 300}}));
    TRef<qxKovSource2::TKovSource> src = SourceOver(doc.Get());
    // The second argument follows the order of the entries: 0 is "hourhand" and 1 is "half".
    TEffectProp* both = src->Effects->GetSlideEffect(0, 0);
    TRef<TKovEffect> all = qxKovSource2::CreateBuiltInEffect(both, u"hourhand");
    ASSERT_TRUE(all);
    ASSERT_EQ(all->Variants, 4);
    // The action changes slowest. Combination k keeps action k / 2 and direction k % 2, so k = 2
    // keeps the second action (flag 1) with the first direction (flag 2).
    const std::vector<int> expected[] = {
        {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
        {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0},
    };
    for (int32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        // NarrowEffect changes the effect it is given, so each combination starts from a fresh
        // clone that still has every option set.
        TRef<TKovEffect> e = qxKovSource2::CloneEffect(all.Get());
        qxKovSource2::NarrowEffect(e.Get(), k);
        EXPECT_EQ(Bits(e.Get()), expected[k]);
    }
    // Only the first action: two combinations, and the disabled action's row keeps both
    // directions.
    TRef<TKovEffect> half =
        qxKovSource2::CreateBuiltInEffect(src->Effects->GetSlideEffect(0, 1), u"hourhand");
    ASSERT_TRUE(half);
    ASSERT_EQ(half->Variants, 2);
    for (int32_t k = 0; k < 2; ++k) {
        TRef<TKovEffect> e = qxKovSource2::CloneEffect(half.Get());
        qxKovSource2::NarrowEffect(e.Get(), k);
        EXPECT_EQ(Bits(e.Get()), (std::vector<int>{1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0}));
    }
}

TEST(TransitionSelection, DefaultTakesTheCatalogueTimeAndDefOwnTimeItsOwn)
{
    // Gates is the sole checked entry, so both random picks must be gates and only their times can
    // differ.
    const std::string entries = Entry("gates", 6, "    checked=1\n    direction=1\n");
    TRef<TIniFile> doc = ShowDoc(
        ShowText("", entries, {{5000, "default"}, {10000, "defowntime", 700}}, 1200));
    TRef<qxKovSource2::TKovSource> src = SourceOver(doc.Get());
    double time, smooth;
    TRef<TKovEffect> e = src->CreateSlideEffect(0, time, smooth);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Type, kovEffectGates);
    // Slide 0 has no time of its own and takes the 1200 of the catalogue's root block.
    EXPECT_EQ(time, 1200);
    EXPECT_EQ(smooth, e->Smoothness);
    e = src->CreateSlideEffect(1, time, smooth);
    ASSERT_TRUE(e);
    // "defowntime" draws from the same random set but keeps the slide's 700 instead of the 1200.
    EXPECT_EQ(time, 700);
    // The timings must hold the same durations as the effects, or a slide's window would not match
    // its transition.
    EXPECT_EQ(src->Timings[0].TransitionIn, 1200);
    EXPECT_EQ(src->Timings[1].TransitionIn, 700);
}

TEST(TransitionSelection, DeterministicPicksFollowTheIndexAndTheParityRule)
{
    struct Case {
        const char* Direction;
        std::vector<int> Kept;  // the set direction kept by slides 0, 1, 2, ...
    };
    const Case cases[] = {
        // Four directions: slide I keeps combination I mod 4.
        {"11110000", {0, 1, 2, 3, 0, 1, 2, 3}},
        // Three: slide 3 would take combination 0 (even) on an odd slide, so it takes 1; slide
        // 4 takes 2 for 1, slide 5 wraps from 2 to 0.
        {"10101000", {0, 2, 4, 2, 4, 0, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Direction);
        TRef<TIniFile> doc = ShowDoc(ShowText(
            "", Entry("gates", 6, std::string("    checked=1\n    direction=") + c.Direction + "\n"),
            Slides(int32_t(c.Kept.size()), "default")));
        TRef<qxKovSource2::TKovSource> src = SourceOver(doc.Get());
        src->Deterministic = true;
        for (size_t i = 0; i < c.Kept.size(); ++i) {
            SCOPED_TRACE(i);
            double time, smooth;
            TRef<TKovEffect> e = src->CreateSlideEffect(int32_t(i), time, smooth);
            ASSERT_TRUE(e);
            std::vector<int> bits(8, 0);
            // Kept holds flag positions, not combination numbers: in 10101000 the combinations 0,
            // 1 and 2 sit at positions 0, 2 and 4. Slide 4 starts at 4 mod 3 = 1, moves on to 2
            // because 1 is odd, and so keeps position 4. Slides 6 and 7 get 0 and 1, whose parity
            // already fits.
            bits[size_t(c.Kept[i])] = 1;
            EXPECT_EQ(Bits(e.Get()), bits);
        }
    }
}

TEST(TransitionSelection, RandomPicksDealEveryTemplateOncePerPassInNewOrders)
{
    SetRandSeed(99);
    const std::string entries = Entry("gates", 6, "    checked=1\n    direction=11\n") +
                                Entry("page", 7, "    checked=1\n    direction=11\n") +
                                Entry("push", 9, "    checked=1\n    direction=1111\n") +
                                Entry("swap", 13, "    checked=0\n    direction=1111\n");
    // One slide is enough, since without Deterministic each call for slide 0 deals the next
    // template instead of repeating the last one.
    TRef<TIniFile> doc = ShowDoc(ShowText("", entries, Slides(1, "default")));
    TRef<qxKovSource2::TKovSource> src = SourceOver(doc.Get());
    ASSERT_EQ(src->RandomEffects.size(), 3u) << "the unchecked entry is left out";
    std::set<std::vector<int32_t>> orders;
    int lastParity = -1;
    for (int pass = 0; pass < 20; ++pass) {
        std::vector<int32_t> kinds;
        // Three templates make one pass, so three calls must bring each kind exactly once, in
        // whatever order.
        for (int k = 0; k < 3; ++k) {
            double time, smooth;
            TRef<TKovEffect> e = src->CreateSlideEffect(0, time, smooth);
            ASSERT_TRUE(e);
            kinds.push_back(e->Type);
            // Picks alternate between even and odd combinations.
            int set = 0;
            for (size_t i = 0; i < e->Flags.size(); ++i)
                set += e->Flags[i] ? 1 : 0;
            // Narrowing leaves a single direction set, whose position is then the number of the
            // combination picked.
            EXPECT_EQ(set, 1);
            const int combination =
                int(std::find(e->Flags.begin(), e->Flags.end(), 1) - e->Flags.begin());
            const int parity = combination % 2;  // every direction is set: position = k
            // lastParity lives outside both loops, so the alternation must also hold from the last
            // pick of a pass to the first of the next.
            if (lastParity >= 0) {
                EXPECT_NE(parity, lastParity);
            }
            lastParity = parity;
        }
        std::vector<int32_t> sorted = kinds;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<int32_t>{kovEffectGates, kovEffectPage, kovEffectPush}));
        orders.insert(kinds);
    }
    // Three kinds have six orders; twenty passes with the same one would mean that the order is
    // never dealt anew.
    EXPECT_GT(orders.size(), 1u) << "the order is shuffled again for every pass";
}

TEST(TransitionSelection, MosaicSeedIsTheSlideIndexOnlyWhenDeterministic)
{
    TRef<TIniFile> doc = ShowDoc(ShowText(
        "", Entry("mosaic", 8, "    checked=1\n"), Slides(3, "mosaic", 500)));
    TRef<qxKovSource2::TKovSource> src = SourceOver(doc.Get());
    double time, smooth;
    std::set<int32_t> seeds;
    // The same slide is asked for six times, so differing seeds cannot come from the index. The
    // bounds are those of a 24-bit seed.
    for (int i = 0; i < 6; ++i) {
        TRef<TKovEffect> e = src->CreateSlideEffect(1, time, smooth);
        ASSERT_EQ(e->IntParams.size(), 4u);
        EXPECT_GE(e->IntParams[3], 0);
        EXPECT_LE(e->IntParams[3], 16777215);
        seeds.insert(e->IntParams[3]);
    }
    EXPECT_GT(seeds.size(), 1u);
    // The switch works on a source already in use: from here on the seed is the slide index.
    src->Deterministic = true;
    EXPECT_EQ(src->CreateSlideEffect(1, time, smooth)->IntParams[3], 1);
    // The show has three slides, so index 5 is the third slide in its second round and gets the
    // same seed as index 2.
    EXPECT_EQ(src->CreateSlideEffect(5, time, smooth)->IntParams[3], 2) << "slide 5 mod 3";
}

TEST(TransitionSelection, TwoDeterministicSourcesAgree)
{
    const std::string entries =
        Entry("gates", 6, "    checked=1\n    direction=11100000\n") +
        Entry("hourhand", 4, "    checked=1\n    action=11\n    direction=111000000\n") +
        Entry("mosaic", 8, "    checked=1\n") +
        Entry("curling", 11, "    checked=1\n    action=10\n    direction=11111111\n");
    const std::string text = ShowText("", entries, Slides(1000, "default"));
    TRef<TIniFile> docA = ShowDoc(text), docB = ShowDoc(text);
    // The seed is set before each source is built, because the random set is shuffled during
    // construction. Effects that still agree prove that deterministic picks do not depend on that
    // order.
    SetRandSeed(1);
    TRef<qxKovSource2::TKovSource> a = SourceOver(docA.Get());
    SetRandSeed(2);  // a different shuffle of the random set
    TRef<qxKovSource2::TKovSource> b = SourceOver(docB.Get());
    a->Deterministic = true;
    b->Deterministic = true;
    for (int32_t i = 0; i < 1000; ++i) {
        double ta, sa, tb, sb;
        TRef<TKovEffect> ea = a->CreateSlideEffect(i, ta, sa);
        TRef<TKovEffect> eb = b->CreateSlideEffect(i, tb, sb);
        ASSERT_TRUE(ea && eb);
        ASSERT_EQ(ea->Type, eb->Type) << i;
        ASSERT_EQ(ea->Flags, eb->Flags) << i;
        // This includes the mosaic's seed, which would differ between the sources if it were still
        // drawn at random.
        ASSERT_EQ(ea->IntParams, eb->IntParams) << i;
        ASSERT_EQ(ta, tb);
    }
}

TEST(TransitionSelection, UserTransitionsCarryTheirVariantContent)
{
    // The entry is of type custom and is checked, so it can be reached both ways: slide 0 names
    // it, and slide 1 draws it as the single member of the random set.
    const std::string entries = "  object Solo:custom\n    checked=1\n  end\n";
    TRef<TIniFile> doc = ShowDoc(ShowText("", entries, {{5000, "Solo", 900}, {9000, "default"}}));
    TRef<qxKovSource2::TKovSource> src = SourceOver(doc.Get());
    double time, smooth;
    TRef<TKovEffect> e = src->CreateSlideEffect(0, time, smooth);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Type, kovEffectObjects);
    EXPECT_EQ(Bits(e.Get()), (std::vector<int>{1}));
    // An objects effect plays the content in its Source, so the source must be there and hold at
    // least one object.
    ASSERT_TRUE(e->Source);
    EXPECT_NE(e->Source->GetFirstObject(), nullptr);
    ASSERT_EQ(src->RandomEffects.size(), 1u);
    // The random path must attach the content as well, not just set the type.
    e = src->CreateSlideEffect(1, time, smooth);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Type, kovEffectObjects);
    EXPECT_TRUE(e->Source);
}

}  // namespace
}  // namespace kov
