// Keyframe modifiers: targets, binding of "Mod" blocks, names of expressions, parameter
// descriptions, captions, and their effect through CalcAtTime.
#include "CountingNew.h"
#include "ObjectsTestSupport.h"
#include "qxCalc.h"
#include "qxCalcUtils.h"
#include "qxIni.h"
#include "qxKovObjectMods.h"
#include "qxKovObjectProps.h"
#include "qxLocal.h"
#include "TranslationScope.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include <gtest/gtest.h>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kov {
namespace {

using test::TSlideFixture;

// One "Mod" block: its name and its key lines.
struct TModText {
    // Goes into the text as "object <Name>:Mod"; tests later find the block in the document by
    // this name, and captions are built from it.
    std::string Name;
    // Each entry becomes one line of the block, written as key=value.
    std::vector<std::string> Keys;
};
struct TFrameText {
    int32_t Time;
    std::string Keys;  // "\n"-separated
    std::vector<TModText> Mods;
};

// Builds the text of one image object with a KeyPoint block for each frame, numbered from 1.
// Frames, keys and modifiers are written in the order given, and the tests on block order depend
// on that.
std::string ObjectText(const std::vector<TFrameText>& frames)
{
    std::string text = "  object P:Image\n    GUID={P}\n";
    for (size_t i = 0; i < frames.size(); ++i) {
        text += "    object KeyPoint" + std::to_string(i + 1) + ":KeyPoint\n";
        text += "      Time=" + std::to_string(frames[i].Time) + "\n";
        size_t start = 0;
        const std::string& keys = frames[i].Keys;
        // Splits the keys at line ends. With "grps=1\nOpacity=60" the first line ends at 6 and
        // start becomes 7; the second ends at the size, 17, and start becomes 18, which stops the
        // loop. Empty keys add no line, and a final line end adds no blank one.
        while (start < keys.size()) {
            size_t end = keys.find('\n', start);
            if (end == std::string::npos)
                end = keys.size();
            text += "      " + keys.substr(start, end - start) + "\n";
            start = end + 1;
        }
        for (const TModText& m : frames[i].Mods) {
            text += "      object " + m.Name + ":Mod\n";
            for (const std::string& k : m.Keys)
                text += "        " + k + "\n";
            text += "      end\n";
        }
        text += "    end\n";
    }
    return text + "  end\n";
}

// Loads a slide with one object and gives short access to its keyframes, modifiers and computed
// values. P is set once in Load and not refreshed by Reload, so tests that reload depend on the
// load keeping the same child object.
struct ModSlide {
    TSlideFixture F;
    TKovObjectProps* P = nullptr;

    void Load(int32_t duration, const std::vector<TFrameText>& frames)
    {
        // The duration must be in place before the load. It also ends the stretch after the last
        // keyframe, which the tests with one keyframe measure T against.
        F.Times = {duration, 0, 0};
        F.Load(ObjectText(frames));
        P = F.Child(0);
    }
    // Loads the object again from the document tree as it now stands, not from the text, so edits
    // made to its nodes since the last load take effect here.
    void Reload() { F.Root->LoadFromNode(test::RootBlock(F.Doc.Get()), F.Times); }
    TKovKeyFrame* Key(int32_t i) const { return P->KeyFrames.Get(i); }
    TKovObjectMod* ParamMod(int32_t frame, int32_t p) const
    {
        // The cast gives null for an empty slot and also for a filter of another class, so callers
        // assert the result before using it.
        return dynamic_cast<TKovObjectMod*>(Key(frame)->ParamMods.Get(p));
    }
    TKovObjectMod* GroupMod(int32_t frame, int32_t g) const
    {
        return dynamic_cast<TKovObjectMod*>(Key(frame)->GroupMods.Get(g));
    }
    // Runs a whole pass and returns one of its values. The other values and the segments stay in P
    // until the next pass, so a test may read them right after this call.
    float At(double time, int32_t p)
    {
        P->CalcAtTime(time, false);
        return P->Values[p];
    }
};

// Accepts null, so a modifier that did not bind shows up as a readable text mismatch instead of a
// crash.
std::string Listing(const TKovObjectMod* mod)
{
    return mod ? ListCalcProgram(mod->Program) : "(no modifier)";
}

// ---- Targets ----

TEST(ModifierTarget, ParsesGroupsTimesAndParameters)
{
    struct Case {
        const char16_t* Text;
        bool Valid;
        int32_t Group, Param;
        bool TFlag;
        const char* Why;
    };
    const Case cases[] = {
        {u"", false, -1, -1, false, "empty"},
        {u"Pos", false, -1, -1, false, "a bare group name is no target"},
        {u"Color", false, -1, -1, false, "a group without parameters"},
        {u"Pos.", true, kgPos, -1, false, "a final point: settings only"},
        {u"pos.t", true, kgPos, -1, true, "lower case .t: T of group 1"},
        {u"Pos.T", true, kgPos, -1, true, "T of the position"},
        {u"Color.T", true, kgColor, -1, true, "T of the colour blend"},
        {u"Opacity", true, kgOpacity, kpOpacity, false, "a parameter named like its group"},
        {u"Angle", true, kgAngle, kpAngle, false, "the Angle parameter"},
        {u"angle.X", true, kgAngle, kpAngleX, false, "case ignored"},
        {u"Pos.Y", true, kgPos, kpPosY, false, "second of a pair"},
        {u"Frame.S", true, kgFrame, kpFrameS, false, "the zoom"},
        {u"Blur.Bokeh", true, kgBlur, kpBlurBokeh, false, "a longer member"},
        {u"Pos.Q", false, -1, -1, false, "no such member"},
        {u"Pos.TT", false, -1, -1, false, "more than one character after the point"},
        {u".T", false, -1, -1, false, "no group"},
        {u"Scale.X.T", false, -1, -1, false, "a parameter's T is no target"},
        {u"Foo.X", false, -1, -1, false, "unknown group"},
        {u" Pos.X", false, -1, -1, false, "blanks are part of the text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TModifierTarget t;
        ASSERT_EQ(ParseModifierTarget(c.Text, t), c.Valid);
        // A refused target ends the case here, so the -1 entries in those rows are fillers and say
        // nothing about what the parser leaves in t.
        if (!c.Valid)
            continue;
        EXPECT_EQ(t.Group, c.Group);
        EXPECT_EQ(t.Param, c.Param);
        EXPECT_EQ(t.TFlag, c.TFlag);
    }
}

// The resolver gets a range inside a longer source and a flag that says whether a group or a
// parameter is wanted. The same text can succeed with one flag and fail with the other, as "Pos"
// does.
TEST(ModifierTarget, ObjectIdentifiersNameGroupTimesAndParameters)
{
    struct Case {
        const char* Text;
        bool WantGroup;
        const char* Name;  // of the getter; null: none
        const char* Why;
    };
    const Case cases[] = {
        {"Pos", true, "Pos.T", "a group's T"},
        {"color", true, "Color.T", "any group, any case"},
        {"Pos.X", true, nullptr, "a parameter is no group"},
        {"Pos", false, nullptr, "a group is no parameter"},
        {"Pos.X", false, "Pos.X", "a parameter"},
        {"opacity", false, "Opacity", "a parameter without a point"},
        {"Frame.Y", false, "Frame.Y", "the last parameter"},
        {"Frame.Q", false, nullptr, "no such member"},
        {"Pos.X.Y", false, nullptr, "the group is the text before the last point"},
        {"", false, nullptr, "empty"},
    };
    auto props = New<TKovObjectProps>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // The parentheses prove that only the given range is read. "Pos" becomes "(Pos)" with 5
        // characters, passed as start 1 and length 3; the empty text is passed as length 0.
        const std::string source = std::string("(") + c.Text + ")";
        TRef<TCalcFunc> f = ResolveObjectIdentifier(props.Get(), source, 1,
                                                    int32_t(source.size()) - 2, c.WantGroup);
        if (!c.Name) {
            EXPECT_EQ(f, nullptr);
            continue;
        }
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Name, c.Name);
        EXPECT_EQ(f->ArgCount, 0);
        EXPECT_FALSE(f->Foldable) << "read at run time";
    }
    EXPECT_EQ(ResolveObjectIdentifier(nullptr, "Pos", 0, 3, true), nullptr) << "no props";
    // Start 1 plus length 3 is 4, one more than the 3 characters of the source.
    EXPECT_EQ(ResolveObjectIdentifier(props.Get(), "Pos", 1, 3, true), nullptr)
        << "a range past the text";

    // Both inputs are written straight into the object, without a pass, so the result shows that
    // the getters read the object itself. The product is 9.375, which float and double both hold
    // exactly.
    props->Segments[kgScale].T = 0.75;
    props->Values[kpPosY] = 12.5f;
    CalcParser parser;
    parser.Source = "Scale.T*Pos.Y";
    parser.Context = props.Get();
    // A name that ends in T is taken as a group's T, and its last two characters are cut off:
    // "Scale.T" with length 7 is looked up as the group "Scale" with length 5, while "Pos.Y" goes
    // through whole. The test on length keeps the shortened length above zero. The context must be
    // the props pointer, because the lambda casts it back.
    parser.Resolver = [](void* ctx, std::string_view src, int32_t start, int32_t length) {
        const bool group = length > 2 && src[size_t(start + length - 1)] == 'T';
        return ResolveObjectIdentifier(static_cast<TKovObjectProps*>(ctx), src, start,
                                       group ? length - 2 : length, group);
    };
    CalcProgram program;
    ASSERT_TRUE(CompileExpression(parser, program));
    CalcStack stack;
    ASSERT_TRUE(RunProgram(program, stack));
    EXPECT_DOUBLE_EQ(stack.Top, 0.75 * 12.5);
}

// ---- Binding ----

TEST(ModBinding, BindsEachTargetIntoItsSlot)
{
    struct Case {
        const char* Dst;
        const char* Fn;
        int32_t GroupSlot, ParamSlot;  // -1: none
        bool Applies;
        const char* Why;
    };
    const Case cases[] = {
        {"Pos", "value", -1, -1, false, "not a target: ignored"},
        {"", "value", -1, -1, false, "no target"},
        {"Pos.", "smooth", kgPos, -1, false, "settings only"},
        {"pos.t", "value*value", kgPos, -1, true, "a T modifier of group 1"},
        {"Scale.Y", "value+1", -1, kpScaleY, true, "a parameter modifier"},
        {"Angle", "value", -1, kpAngle, true, "Angle, the parameter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        ModSlide s;
        s.Load(3000, {{0, "", {{"Wobble", {std::string("dst=") + c.Dst, std::string("fn=") + c.Fn}}}},
                      {1000, "", {}}});
        const TKovKeyFrame* k = s.Key(0);
        // A row names at most one slot, so a keyframe holds either one modifier or none. An
        // ignored target must also leave both slot ranges empty.
        const int32_t expected = c.GroupSlot >= 0 || c.ParamSlot >= 0 ? 1 : 0;
        ASSERT_EQ(k->ModifierCount(), expected);
        if (expected == 0) {
            EXPECT_EQ(k->GroupMods.End, 0);
            EXPECT_EQ(k->ParamMods.End, 0);
            continue;
        }
        const TKovObjectMod* mod =
            c.GroupSlot >= 0 ? s.GroupMod(0, c.GroupSlot) : s.ParamMod(0, c.ParamSlot);
        ASSERT_NE(mod, nullptr);
        EXPECT_EQ(k->Modifiers[0], mod);
        EXPECT_EQ(mod->GroupLevel, c.GroupSlot >= 0);
        EXPECT_EQ(mod->Applies, c.Applies);
        EXPECT_FALSE(mod->NotApplicable);
        // A parameter modifier takes its group from the parameter table, so Scale.Y reports the
        // group of kpScaleY although it sits in the parameter slots.
        EXPECT_EQ(mod->Group, c.GroupSlot >= 0 ? c.GroupSlot
                                               : ObjectParamTable[c.ParamSlot].Group);
        const TKovModSlots& slots = c.GroupSlot >= 0 ? k->GroupMods : k->ParamMods;
        const int32_t slot = c.GroupSlot >= 0 ? c.GroupSlot : c.ParamSlot;
        // First and End form a half-open range around the used slots. With a single modifier it
        // covers exactly one slot, and Has must answer false for the index just past it.
        EXPECT_EQ(slots.First, slot);
        EXPECT_EQ(slots.End, slot + 1);
        EXPECT_GE(slots.Slots.size(), 4u) << "slot arrays start at 4";
        EXPECT_TRUE(slots.Has(slot));
        EXPECT_FALSE(slots.Has(slot + 1));
        EXPECT_FALSE(mod->Id.IsEmpty()) << "a block without id gets one";
        if (!c.Applies) {
            EXPECT_TRUE(mod->Program.Empty()) << "settings only: nothing compiled";
        }
    }
}

TEST(ModBinding, SmoothSettingSetsThePositionSmoothing)
{
    struct Case {
        std::vector<std::string> Keys;
        float Smooth;
        const char* Why;
    };
    // Smooth is given in percent and stored as a fraction, so 50 becomes 0.5. It counts only with
    // a target that ends in the point, the exact word "smooth" and a block that is not disabled;
    // otherwise the keyframe keeps 0.
    const Case cases[] = {
        {{"dst=Pos.", "fn=smooth", "Smooth=50"}, 0.5f, "percent"},
        {{"dst=Pos.", "fn=smooth", "Smooth=50", "Disable=1"}, 0, "disabled: nothing"},
        {{"dst=Pos.", "fn=Smooth", "Smooth=50"}, 0, "the word is exact"},
        {{"dst=Pos.", "fn=smooth"}, 0, "no percentage: 0"},
        {{"dst=Pos.X", "fn=smooth", "Smooth=50"}, 0, "a parameter modifier carries no setting"},
        {{"dst=Pos.", "fn=smooth", "Smooth=100"}, 1, "the full Catmull-Rom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        ModSlide s;
        s.Load(3000, {{0, "", {{"Smoothing", c.Keys}}}, {1000, "", {}}});
        EXPECT_FLOAT_EQ(s.Key(0)->Smooth, c.Smooth);
        // The setting belongs to the keyframe that holds the block and must not spread to the next
        // one.
        EXPECT_FLOAT_EQ(s.Key(1)->Smooth, 0);
    }
}

TEST(ModBinding, SmoothingIsResetWhenItsBlockGoes)
{
    ModSlide s;
    s.Load(3000, {{0, "", {{"Smoothing", {"dst=Pos.", "fn=smooth", "Smooth=100"}}}},
                  {1000, "", {}}});
    ASSERT_FLOAT_EQ(s.Key(0)->Smooth, 1);
    // This removes the block from the document; the reload that follows must bring Smooth back to
    // 0 itself, since no block is left that could write a value.
    Free(s.Key(0)->Node->FindObject(u"Smoothing"));
    s.Reload();
    EXPECT_FLOAT_EQ(s.Key(0)->Smooth, 0);
    EXPECT_EQ(s.Key(0)->ModifierCount(), 0);
}

// Opacity runs from 60 to 100 in the first second, so it is 80 at 500 ms before any modifier. Both
// modifiers aim at the same parameter, and the first block halves the value before the second adds
// 10.
struct TwoOpacityMods : ModSlide {
    TwoOpacityMods()
    {
        Load(3000, {{0, "grps=1\nOpacity=60",
                     {{"Half", {"dst=Opacity", "fn=value*0.5"}},
                      {"Plus", {"dst=Opacity", "fn=value+10"}}}},
                    {1000, "grps=1\nOpacity=100", {}}});
    }
};

TEST(ModBinding, TwoModifiersOfOneParameterApplyInBlockOrder)
{
    TwoOpacityMods s;
    // The numbers tell the two orders apart: halving first gives 50, while adding first would give
    // (80 + 10) * 0.5 = 45.
    EXPECT_FLOAT_EQ(s.At(500, kpOpacity), 50) << "80 * 0.5 + 10";
    EXPECT_FLOAT_EQ(s.At(1500, kpOpacity), 100) << "keyframe 1 has no modifier";
    const TKovKeyFrame* k = s.Key(0);
    ASSERT_EQ(k->ModifierCount(), 2);
    EXPECT_TRUE(k->GroupHasModifiers(kgOpacity));
    EXPECT_FALSE(k->GroupHasModifiers(kgPos));
}

TEST(ModBinding, ReloadingReusesUnchangedModifiers)
{
    TwoOpacityMods s;
    // A copy of the plain pointers, kept only to compare addresses after a reload. They must not
    // be followed, since a reload may replace the modifiers.
    std::vector<TObjectFilter*> before = s.Key(0)->Modifiers;
    s.Reload();
    EXPECT_EQ(s.Key(0)->Modifiers, before) << "both objects kept, in block order";
    EXPECT_FLOAT_EQ(s.At(500, kpOpacity), 50);

    // A changed block (new revision) gets a new modifier; the one before it stays.
    TIniObject* plus = s.Key(0)->Node->FindObject(u"Plus");
    TIniItem::SetValue(TIniList::ForceKey(plus, u"fn"), u"value+20");
    // The new revision goes with the new text, as it marks the block as changed. At 500 ms the
    // result is then 80 * 0.5 + 20 = 60.
    TIniList::ForceKey(plus, u"$rev")->SetInteger(7);
    s.Reload();
    ASSERT_EQ(s.Key(0)->ModifierCount(), 2);
    EXPECT_EQ(s.Key(0)->Modifiers[0], before[0]);
    EXPECT_FLOAT_EQ(s.At(500, kpOpacity), 60) << "recompiled from the new text";

    // A block that goes takes its modifier with it.
    Free(s.Key(0)->Node->FindObject(u"Half"));
    s.Reload();
    ASSERT_EQ(s.Key(0)->ModifierCount(), 1);
    EXPECT_FLOAT_EQ(s.At(500, kpOpacity), 100) << "80 + 20";
}

// A disabled modifier leaves the plain value, 80 at 500 ms, unlike an invalid one, which yields 0.
TEST(ModBinding, DisabledModifierDoesNothing)
{
    ModSlide s;
    s.Load(3000, {{0, "grps=1\nOpacity=60", {{"Half", {"dst=Opacity", "fn=value*0.5", "Disable=1"}}}},
                  {1000, "grps=1\nOpacity=100", {}}});
    EXPECT_FLOAT_EQ(s.At(500, kpOpacity), 80);
    // Only the Disable key changes and $rev stays as it was, so a load has to read this key again
    // even for a block whose revision is the same.
    TIniItem::SetValue(TIniList::ForceKey(s.Key(0)->Node->FindObject(u"Half"), u"Disable"), u"0");
    s.Reload();
    EXPECT_FLOAT_EQ(s.At(500, kpOpacity), 40) << "enabled again without a new revision";
}

TEST(ModBinding, InvalidExpressionsYieldZero)
{
    struct Case {
        std::string Fn;
        bool Compiles;
        int32_t Error;
        float Expected;  // Opacity at 500 ms: 80 before the modifier
        const char* Why;
    };
    // The length limit is tested on both sides: "value+" has 6 bytes, so 250 zeros and the 1 make
    // 257, and 249 zeros make 256. The leading zeros do not change the number, so the longest
    // accepted text adds 1 to 80 and gives 81.
    const Case cases[] = {
        {"", false, kCalcNoError, 0, "empty fn"},
        {"value*", false, kCalcExpected, 0, "incomplete"},
        {"value*Speed", false, kCalcUnknownName, 0, "unknown name"},
        {"1/(value-value)", true, kCalcNoError, 0, "a division by zero at run time"},
        {"value+" + std::string(250, '0') + "1", false, kCalcNoError, 0, "fn above 256 bytes"},
        {"value+" + std::string(249, '0') + "1", true, kCalcNoError, 81, "fn of 256 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        ModSlide s;
        s.Load(3000, {{0, "grps=1\nOpacity=60", {{"M", {"dst=Opacity", "fn=" + c.Fn}}}},
                      {1000, "grps=1\nOpacity=100", {}}});
        const TKovObjectMod* mod = s.ParamMod(0, kpOpacity);
        ASSERT_NE(mod, nullptr) << "an invalid modifier stays in its slot";
        // CompileError alone does not tell whether an expression can be used: an empty or overlong
        // fn is refused with kCalcNoError, and only NotApplicable shows it. The division by zero
        // compiles and fails later, when it runs.
        EXPECT_EQ(mod->NotApplicable, !c.Compiles);
        EXPECT_EQ(mod->CompileError, c.Error);
        EXPECT_FLOAT_EQ(s.At(500, kpOpacity), c.Expected);
    }
}

// A filter that is no modifier, put into a modifier slot by hand.
class TStrangerFilter : public TObjectFilter {
public:
    // Reports success, so the failure the test expects cannot come from loading the settings.
    bool LoadSettings() override { return true; }
};

TEST(ModBinding, ASlotHoldingNoModifierIsAnInternalError)
{
    ModSlide s;
    s.Load(3000, {{0, "", {{"M", {"dst=Opacity", "fn=value"}}}}, {1000, "", {}}});
    auto stranger = New<TStrangerFilter>();
    // Detach passes the reference on to the slot. Setting the filter must succeed, as the call
    // stands outside the check; the type is tested by the reload that follows.
    s.Key(0)->SetParamModifier(kpOpacity, stranger.Detach());
    EXPECT_THROW(s.Reload(), EAssertionFailed);
}

// ---- Names of expressions ----

TEST(ModNames, ParameterKeysCompileAsConstants)
{
    ModSlide s;
    // pinfo0 declares Factor as a parameter, and the key of the same name holds its value. The
    // expression then compiles with that value built in, which the listing shows as "mulc 0.5"
    // with no call to read it.
    s.Load(3000, {{0, "grps=1\nOpacity=60",
                   {{"Scale", {"dst=Opacity", "fn=value*Factor", "Factor=0.5", "Preset=Half",
                               "pcount=1", "pinfo0=name:Factor;id:Factor;type:Float;range:0,1"}}}},
                  {1000, "grps=1\nOpacity=100", {}}});
    TKovObjectMod* mod = s.ParamMod(0, kpOpacity);
    ASSERT_NE(mod, nullptr);
    EXPECT_EQ(Listing(mod), "call value\nmulc 0.5\n");
    EXPECT_FLOAT_EQ(s.At(500, kpOpacity), 40);

    TIniObject* block = mod->Node;
    EXPECT_EQ(mod->SetParamText(0, u"0.5"), 0) << "the same text changes nothing";
    EXPECT_EQ(mod->SetParamText(0, u"0.25"), 2);
    // The block was loaded without a $rev key, and the first real change writes 1.
    EXPECT_EQ(test::KeyText(block, u"$rev"), "1");
    EXPECT_EQ(test::KeyText(block, u"Factor"), "0.25");
    EXPECT_EQ(TIniList::FindKey(block, u"Preset"), nullptr) << "no preset any more";
    EXPECT_EQ(Listing(mod), "call value\nmulc 0.5\n") << "compiled again only by a load";
    EXPECT_EQ(mod->SetParamText(1, u"3"), 0) << "no such parameter";

    s.Reload();
    // The edit was made through the modifier itself, so the load keeps the object and compiles it
    // again. In the reuse test the block was edited from outside under a new revision, and there a
    // new modifier takes over.
    EXPECT_EQ(s.ParamMod(0, kpOpacity), mod) << "the same object, bound to the new revision";
    EXPECT_EQ(Listing(mod), "call value\nmulc 0.25\n");
    EXPECT_FLOAT_EQ(s.At(500, kpOpacity), 20);
}

TEST(ModNames, TIsTheTOfTheTargetGroup)
{
    struct Case {
        const char* Dst;
        const char* Fn;
        const char* Listing;
        const char* Why;
    };
    // A bare T stands for the T of the group the modifier's target belongs to. Listings show
    // getters by their table names, whatever case the expression uses. Getters stay as calls
    // because they are read at run time, while an expression of constants such as Sin(Pi/2) is
    // worked out when it compiles.
    const Case cases[] = {
        {"Angle.X", "T*100", "call Angle.T\nmulc 100\n", "T of Angle for Angle.X"},
        {"Angle.X", "t*100", "call Angle.T\nmulc 100\n", "lower case"},
        {"Opacity", "T", "call Opacity.T\n", "a target without a point"},
        {"Scale.T", "T", "call Scale.T\n", "a T modifier"},
        {"Opacity", "value+Pos.T", "call value\ncall Pos.T\nadd\n", "another group's T"},
        {"Opacity", "value+pos.x", "call value\ncall Pos.X\nadd\n", "another parameter"},
        {"Opacity", "VALUE", "call value\n", "value in any case"},
        {"Opacity", "Sin(Pi/2)", "load 1\n", "the function table first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        ModSlide s;
        s.Load(3000, {{0, "", {{"M", {std::string("dst=") + c.Dst, std::string("fn=") + c.Fn}}}},
                      {1000, "", {}}});
        ASSERT_EQ(s.Key(0)->ModifierCount(), 1);
        // Taken from the list of all modifiers rather than from a slot, because the rows mix T
        // targets, which sit in group slots, with parameter targets.
        const auto* mod = dynamic_cast<const TKovObjectMod*>(s.Key(0)->Modifiers[0]);
        EXPECT_EQ(Listing(mod), c.Listing);
    }
}

TEST(ModNames, GettersReadTheRunningPass)
{
    // Opacity follows the Angle group's progress; Scale.X adds Pos.X as computed in this pass.
    ModSlide s;
    s.Load(4000, {{0, "grps=15\nAngle=0\nOpacity=0\nPosition=10,0\nScaleX=100",
                   {{"A", {"dst=Angle.X", "fn=T*100"}}, {"B", {"dst=Scale.X", "fn=value+Pos.X"}}}},
                  {2000, "grps=15\nAngle=90\nOpacity=0\nPosition=30,0\nScaleX=100", {}}});
    // The last time stays just below 2000, where the second keyframe, which has no modifiers,
    // takes over. At 500 ms t is 0.25, so Angle.X is 25, Pos.X is 15 and Scale.X is 100 + 15 =
    // 115.
    for (double time : {0.0, 500.0, 1000.0, 1999.0}) {
        SCOPED_TRACE(time);
        const double t = time / 2000;
        EXPECT_FLOAT_EQ(s.At(time, kpAngleX), float(t * 100));
        // Reads the pass run by the line above, so the two checks must stay in this order. Scale.X
        // comes out right only if Pos.X is computed before it.
        EXPECT_FLOAT_EQ(s.P->Values[kpScaleX], float(100 + 10 + 20 * t));
    }
}

// ---- Parameter descriptions and captions ----

TEST(ModParams, DescriptionsFollowTheirFieldRules)
{
    struct Case {
        const char* Info;
        bool Kept;
        uint8_t Type;
        // The defaults are 0, 100, 0, and the numbers given replace them from the left, so
        // "range:5" yields 5, 100, 0. Rows that are dropped leave this empty, and it is not
        // compared.
        double Range[3];
        const char* Why;
    };
    const Case cases[] = {
        {"name:Speed;id:s;type:Float;range:1,10,2", true, 2, {1, 10, 2}, "every field"},
        {"name:Count;id:n;type:int;range:5", true, 1, {5, 100, 0}, "type ignores case, range defaults"},
        {"name:Tint;id:c;type:Color;range:1,2,3", true, 3, {0, 100, 0}, "range only for numbers"},
        {" name : Label ; id : l ; type : String ", true, 0, {0, 100, 0}, "blanks"},
        {"id:m;type:Combo", true, 4, {0, 100, 0}, "the caption may be left out"},
        {"name:x;type:Float", false, 0, {}, "no key"},
        {"name:x;id:k;type:Angle", false, 0, {}, "unknown type"},
        {"name:x;id:k", false, 0, {}, "no type"},
        {"id:k;name:x;type:Float", false, 0, {}, "out of order"},
        {"name:x;id:k;kind:Float", false, 0, {}, "unknown field"},
    };
    std::vector<std::string> keys = {"dst=Opacity", "fn=value",
                                     "pcount=" + std::to_string(std::size(cases))};
    for (size_t i = 0; i < std::size(cases); ++i)
        keys.push_back("pinfo" + std::to_string(i) + "=" + cases[i].Info);
    ModSlide s;
    s.Load(3000, {{0, "", {{"M", keys}}}, {1000, "", {}}});
    const TKovObjectMod* mod = s.ParamMod(0, kpOpacity);
    ASSERT_NE(mod, nullptr);
    const std::vector<ModifierParamInfo>& infos = mod->ParamInfos();
    // Counts only the descriptions that were kept, since a dropped one leaves no gap in the list.
    // The kept rows come first in the table, so infos[3] is also pinfo3.
    size_t next = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        if (!c.Kept)
            continue;
        ASSERT_LT(next, infos.size());
        const ModifierParamInfo& info = infos[next++];
        EXPECT_EQ(info.Type, c.Type);
        for (int32_t r = 0; r < 3; ++r)
            EXPECT_DOUBLE_EQ(info.Range[r], c.Range[r]);
    }
    EXPECT_EQ(next, infos.size());
    EXPECT_EQ(mod->GetParamCount(), 5);
    EXPECT_EQ(infos[0].Caption, u"Speed");
    EXPECT_EQ(test::Std(infos[0].Id), "s");
    EXPECT_EQ(infos[3].Caption, u"Label");
    std::vector<TFilterParamInfo> filterInfos;
    mod->GetParamInfos(filterInfos);
    ASSERT_EQ(filterInfos.size(), 5u);
    EXPECT_EQ(filterInfos[0].Kind, TFilterParamInfo::pkFloat);
    EXPECT_DOUBLE_EQ(filterInfos[0].Max, 10);
}

TEST(ModParams, CountIsCappedAndDescriptionsAreReadOnce)
{
    ModSlide s;
    // The huge count must not lead to as many lookups. pinfo300 is named within pcount but lies
    // beyond the cap, and the numbers without a pinfo key add nothing, so one description remains.
    s.Load(3000, {{0, "", {{"M", {"dst=Opacity", "fn=value", "pcount=2000000000",
                                  "pinfo0=id:a;type:Float", "pinfo300=id:b;type:Float"}}}},
                  {1000, "", {}}});
    TKovObjectMod* mod = s.ParamMod(0, kpOpacity);
    ASSERT_NE(mod, nullptr);
    EXPECT_EQ(mod->GetParamCount(), 1) << "descriptions beyond the cap are not read";
    // The new key lies within pcount, but the list has already been read, so the count stays at 1.
    TIniItem::SetValue(TIniList::ForceKey(mod->Node, u"pinfo1"), u"id:c;type:Int");
    EXPECT_EQ(mod->GetParamCount(), 1) << "read once for the life of the modifier";
}

// Captions are checked against a small translation table that is in force only while a test of
// this class runs.
class ModCaptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Block names and parameter names are looked up in "Objects" with the prefix "filter_",
        // and a preset such as "Ease#InOut" as key InOut in section Ease. Anything else returns
        // the default it was called with, which is how the tests see the fallback for untranslated
        // names.
        FGerman.emplace([](const UnicodeString& section, const UnicodeString& key,
                           const UnicodeString& def) -> UnicodeString {
            if (section == u"Objects" && key == u"filter_Wobble")
                return u"Wackeln";
            if (section == u"Objects" && key == u"filter_Opacity")
                return u"Deckkraft";
            if (section == u"Ease" && key == u"InOut")
                return u"Sanft";
            return def;
        });
    }
    // Ends the translation here, so that later tests do not see the German texts.
    void TearDown() override { FGerman.reset(); }
    // Loads a slide with one modifier and returns its caption as UTF-8. The block name selects the
    // kind of modifier shown, and a target that does not bind gives "(not bound)", which no
    // expected caption matches.
    std::string Caption(const std::vector<std::string>& keys, const char* name = "Wobble")
    {
        ModSlide s;
        s.Load(3000, {{0, "", {{name, keys}}}, {1000, "", {}}});
        if (s.Key(0)->ModifierCount() != 1)
            return "(not bound)";
        UnicodeString text;
        s.Key(0)->Modifiers[0]->GetCaption(text);
        return UnicodeToUTF8(text);
    }
    std::optional<test::TTranslationScope> FGerman;
};

TEST_F(ModCaptions, ParameterTargetsNameTheMemberAndTheKind)
{
    EXPECT_EQ(Caption({"dst=Pos.X", "fn=value"}), "X: Wackeln") << "one character: as it is";
    EXPECT_EQ(Caption({"dst=Opacity", "fn=value"}), "Deckkraft: Wackeln");
    EXPECT_EQ(Caption({"dst=Frame.S", "fn=value"}, "Zoomer"), "S: Zoomer")
        << "untranslated kind: the block name";
    EXPECT_EQ(Caption({"dst=Opacity", "fn=value", "Preset=Ease#InOut"}), "Deckkraft: Wackeln")
        << "presets show for group targets only";
}

TEST_F(ModCaptions, GroupTargetsNameTheKindAndThePreset)
{
    EXPECT_EQ(Caption({"dst=Pos.T", "fn=value"}), "Wackeln");
    EXPECT_EQ(Caption({"dst=Pos.T", "fn=value", "Preset=Bounce"}), "Wackeln: Bounce");
    EXPECT_EQ(Caption({"dst=Pos.T", "fn=value", "Preset=Ease#InOut"}), "Wackeln: Sanft");
    EXPECT_EQ(Caption({"dst=Pos.T", "fn=value", "Preset=Ease#Linear"}), "Wackeln: Linear")
        << "an untranslated preset shows its key";
    EXPECT_EQ(Caption({"dst=Pos.", "fn=smooth"}), "Wackeln");
}

// ---- Through CalcAtTime ----

// y at x of the easing curve (0,0) (x1,y1) (x2,y2) (1,1), by bisection on the parameter.
double EaseAt(double x1, double y1, double x2, double y2, double x)
{
    // One coordinate of a cubic Bezier curve whose end points are 0 and 1: the term of the first
    // point drops out and that of the last is s cubed.
    auto bez = [](double a, double b, double s) {
        const double u = 1 - s;
        return 3 * a * s * u * u + 3 * b * s * s * u + s * s * s;
    };
    // Bisection needs x to rise with the parameter, which holds while x1 and x2 lie between 0 and
    // 1. After 60 halvings the interval is 2^-60 wide, far below the tolerances used. For the
    // curve 0.42, 0, 0.58, 1, x = 0.5 gives y = 0.5.
    double lo = 0, hi = 1;
    for (int32_t i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (bez(x1, x2, mid) < x ? lo : hi) = mid;
    }
    return bez(y1, y2, (lo + hi) / 2);
}

TEST(ModCalc, EasedTimeMovesAlongTheCurve)
{
    ModSlide s;
    s.Load(4000, {{0, "grps=2\nPosition=0,0",
                   {{"Ease", {"dst=Pos.T", "fn=QSplineGraph(value,0.42,0,0.58,1)"}}}},
                  {2000, "grps=2\nPosition=200,100", {}}});
    // The four constant control values are built into the compiled call, so only the running value
    // is passed as an argument.
    EXPECT_EQ(Listing(s.GroupMod(0, kgPos)),
              "call value\ncall(1) QSplineGraph-opt(0.42:0;0.58:1)\n");
    for (int32_t step = 0; step <= 20; ++step) {
        const double time = step * 100.0;
        SCOPED_TRACE(time);
        const double eased = EaseAt(0.42, 0, 0.58, 1, time / 2000);
        // One T modifier moves both coordinates, since X and Y are blended with the same T of the
        // position group.
        EXPECT_NEAR(s.At(time, kpPosX), 200 * eased, 0.01);
        EXPECT_NEAR(s.P->Values[kpPosY], 100 * eased, 0.01);
        if (step < 20) {  // at the last keyframe T restarts for the tail
            EXPECT_NEAR(s.P->Segments[kgPos].T, eased, 1e-4) << "T itself is reshaped";
        }
    }
    EXPECT_NEAR(s.At(500, kpPosX), 200 * EaseAt(0.42, 0, 0.58, 1, 0.25), 0.01)
        << "backwards in time";
    // Without easing, a quarter of the way from 0 to 200 would be exactly 50.
    EXPECT_LT(s.At(500, kpPosX), 50) << "eased in: behind the straight line";
}

TEST(ModCalc, OneKeyFrameModifiersActOnlyAfterTheKeyFrame)
{
    ModSlide s;
    // With one keyframe there is nothing to blend, so the opacity stays 40 and only T moves. T
    // runs from the keyframe at 1000 to the end of the slide at 3000: 0.5 at 2000 gives 60, and 1
    // at the end gives 80.
    s.Load(3000, {{1000, "grps=1\nOpacity=40", {{"Fade", {"dst=Opacity", "fn=value+T*40"}}}}});
    EXPECT_FLOAT_EQ(s.At(0, kpOpacity), 40) << "before the keyframe";
    EXPECT_FLOAT_EQ(s.At(1000, kpOpacity), 40) << "at the keyframe";
    EXPECT_FLOAT_EQ(s.At(2000, kpOpacity), 60) << "T = (2000 - 1000) / (3000 - 1000)";
    EXPECT_FLOAT_EQ(s.At(3000, kpOpacity), 80);
    // Going back in time checks that T from the later passes does not linger.
    EXPECT_FLOAT_EQ(s.At(500, kpOpacity), 40) << "before again";
}

TEST(ModCalc, OneKeyFrameTimeModifierReshapesT)
{
    ModSlide s;
    // The T modifier has to run before the parameter modifier that reads T. At 2000 ms T is 0.5
    // and becomes 0.25, so the opacity is 40 + 25 = 65; with the plain T it would be 90.
    s.Load(3000, {{1000, "grps=1\nOpacity=40",
                   {{"Sq", {"dst=Opacity.T", "fn=value*value"}},
                    {"Fade", {"dst=Opacity", "fn=value+T*100"}}}}});
    EXPECT_FLOAT_EQ(s.At(2000, kpOpacity), 65) << "T = 0.5 squared";
}

TEST(ModCalc, EvaluationAllocatesNothing)
{
    ModSlide s;
    s.Load(10000, {{0, "grps=3\nPosition=0,0\nOpacity=0",
                    {{"Ease", {"dst=Pos.T", "fn=QSplineGraph(value,0.42,0,0.58,1)"}},
                     {"Wob", {"dst=Opacity", "fn=value+20*Sin(T*Pi*4)*Lerp(1,0,T)"}},
                     {"Tie", {"dst=Pos.Y", "fn=Pos.X*0.5+Opacity"}}}},
                   {10000, "grps=3\nPosition=500,0\nOpacity=100", {}}});
    // One pass lets the stacks and the curve's solver path grow; the second allocates nothing.
    for (int32_t frame = 0; frame < 600; ++frame)
        s.At(frame * (1000.0 / 60), kpOpacity);
    // The second pass uses the same 600 times as the first, so it takes no path that is new. The
    // loop holds no test macros, because their own allocations on this thread would be counted
    // too.
    const int64_t before = test::ThreadAllocations();
    for (int32_t frame = 0; frame < 600; ++frame)
        s.At(frame * (1000.0 / 60), kpOpacity);
    EXPECT_EQ(test::ThreadAllocations(), before);
    const double t = 0.5, pi = 3.141592653589793;
    // Halfway through, the sine of 2 Pi is 0, so the opacity is 50. The eased Pos.X is 250 there,
    // and Pos.Y becomes 125 + 50 = 175, which needs the opacity of this same pass.
    const float opacity = s.At(5000, kpOpacity);
    EXPECT_NEAR(opacity, 50 + 20 * std::sin(t * pi * 4) * (1 - t), 1e-3);
    EXPECT_NEAR(s.P->Values[kpPosY], s.P->Values[kpPosX] * 0.5 + opacity, 1e-3);
}

}  // namespace
}  // namespace kov
