// Glyph styles and the text animation rules.
#include "KovTest.h"
#include "TextSeam.h"
#include "qxJSON.h"
#include "qxTextTransformUtils.h"
#include "qxTextTransformer.h"
#include "qxUTF8.h"
#include <cmath>

namespace kov {
namespace {

// The tests check text animation at two levels. An animator turns a progress from 0 to 1 into a
// glyph's opacity, position, axes and blur, using keys read from JSON: a test sets the progress,
// then computes the draw parameters. A transformer deals each glyph a time slot in an in phase and
// in an out phase: a test adds glyphs, distributes them and reads the slots, or sets a time and
// reads the resulting parameters. Expected numbers are worked out by hand from the settings, and
// malformed settings must still give finite values.
TRef<TJSONItem> Json(const char* text)
{
    TRef<TJSONItem> j = ParseJSONString(text);
    // A fatal assertion cannot be used in a function that returns a value, so a parse failure is
    // recorded here and the null item goes on to the caller.
    EXPECT_TRUE(j) << text;
    return j;
}

// Lets two items be compared as strings; the order of members counts too.
std::string JsonText(const TJSONItem* item)
{
    std::string s;
    JSONToString(s, item);
    return s;
}

TRef<TGlyphAnimator> StyleAnimator(const char16_t* name, bool reversed)
{
    int32_t index = -2;
    TRef<TJSONItem> json = BuildGlyphStyle(name, reversed, index);
    EXPECT_TRUE(json) << UnicodeToUTF8(name);
    auto a = New<TGlyphAnimator>(json.Get());
    a->Reversed = reversed;
    return a;
}

// The raw progress whose ease-out value is e.
double EaseOutInverse(double e)
{
    // Solves e = 1 - (1 - t)^2 for t, so e must not exceed 1. For e = 0.5 it gives about 0.293,
    // and easing that returns 0.5.
    return 1 - std::sqrt(1 - e);
}

TEST(GlyphAnimator, DefaultFadesInLinearly)
{
    auto a = New<TGlyphAnimator>();
    EXPECT_EQ(a->KeyCount, 1);
    a->SetProgress(0.25);
    TGlyphDrawParams p;
    // The box is left 10, top 20, width 8 and height 16, so the centre lies at 10 + 4 = 14 and 20
    // + 8 = 28.
    a->ComputeDrawParams(p, 10, 20, 8, 16);
    EXPECT_FLOAT_EQ(p.Opacity, 0.25f);
    EXPECT_FLOAT_EQ(p.X, 14);  // the pivot at the glyph's centre
    EXPECT_FLOAT_EQ(p.Y, 28);
    EXPECT_FLOAT_EQ(p.PivotX, 4);
    EXPECT_FLOAT_EQ(p.AxisX.X, 1);
    EXPECT_FLOAT_EQ(p.AxisY.Y, 1);
}

TEST(GlyphAnimator, BuiltinStylesStartMoveAndRest)
{
    // Every built-in style: invisible at 0, at rest at its place at 1, finite in between.
    for (int32_t i = 0; i < kBuiltinGlyphStyleCount; ++i) {
        SCOPED_TRACE(UnicodeToUTF8(kBuiltinGlyphStyles[i]));
        for (bool reversed : {false, true}) {
            TRef<TGlyphAnimator> a = StyleAnimator(kBuiltinGlyphStyles[i], reversed);
            // The first style runs linearly and the others ease out, which decides the opacity
            // expected half way.
            EXPECT_EQ(a->Easing, i == 0 ? 0 : 2);
            TGlyphDrawParams p;
            a->SetProgress(0);
            a->ComputeDrawParams(p, 5, 6, 10, 40);
            EXPECT_EQ(p.Opacity, 0);
            a->SetProgress(1);
            a->ComputeDrawParams(p, 5, 6, 10, 40);
            EXPECT_EQ(p.Opacity, 1);
            // At rest the pivot is back at the glyph's corner, so X is 5 and not the centre 5 + 10
            // / 2 = 10. The comparisons are exact: a resting glyph must not be off by a rounding
            // error.
            EXPECT_EQ(p.X, 5);
            EXPECT_EQ(p.Y, 6);
            EXPECT_EQ(p.PivotX, 0);
            a->SetProgress(0.5);
            a->ComputeDrawParams(p, 5, 6, 10, 40);
            // Eased out, 0.5 becomes 1 - 0.5 * 0.5 = 0.75; the linear style keeps 0.5.
            EXPECT_NEAR(p.Opacity, i == 0 ? 0.5 : 0.75, 1e-6);
            for (float v : {p.X, p.Y, p.Z, p.AxisX.X, p.AxisX.Y, p.AxisX.Z, p.AxisY.X, p.AxisY.Y,
                            p.AxisY.Z})
                EXPECT_TRUE(std::isfinite(v));
        }
    }
    EXPECT_EQ(FindBuiltinStyle(u"zoomin"), -1);  // names are exact
}

TEST(GlyphAnimator, StyleCasesOfTheTable)
{
    TGlyphDrawParams p;
    TRef<TGlyphAnimator> zoom = StyleAnimator(u"ZoomIn", false);
    // Undoes the easing, so that the zoom is exactly half way and both axes have length 0.5.
    zoom->SetProgress(EaseOutInverse(0.5));
    zoom->ComputeDrawParams(p, 0, 0, 20, 40);
    EXPECT_NEAR(p.AxisX.X, 0.5, 1e-5);
    EXPECT_NEAR(p.AxisY.Y, 0.5, 1e-5);

    // Just after the start "SlideUp" sits 200 % of half the height (40 px) below its place.
    TRef<TGlyphAnimator> slide = StyleAnimator(u"SlideUp", false);
    // A progress this small shows the first key's values: eased it is about 2e-9, which moves a 40
    // px offset by far less than the tolerance.
    slide->SetProgress(1e-9);
    slide->ComputeDrawParams(p, 0, 100, 20, 40);
    EXPECT_NEAR(p.Y - (100 + 20), 40, 1e-3);
    EXPECT_NEAR(p.X, 10, 1e-3);

    // "RotateX" reversed starts at -90 degrees about the x axis: the y axis points into z.
    TRef<TGlyphAnimator> rot = StyleAnimator(u"RotateX", true);
    rot->SetProgress(1e-9);
    rot->ComputeDrawParams(p, 0, 0, 20, 40);
    EXPECT_NEAR(p.AxisY.Y, 0, 1e-5);
    EXPECT_NEAR(p.AxisY.Z, 1, 1e-5);
    TRef<TGlyphAnimator> fwd = StyleAnimator(u"RotateX", false);
    fwd->SetProgress(1e-9);
    fwd->ComputeDrawParams(p, 0, 0, 20, 40);
    // Forward, the same style starts from the opposite angle, so only the sign of z changes.
    EXPECT_NEAR(p.AxisY.Z, -1, 1e-5);

    // "SlideLeft" measures horizontal units by the height (aspect 1).
    TRef<TGlyphAnimator> left = StyleAnimator(u"SlideLeft", false);
    left->SetProgress(1e-9);
    left->ComputeDrawParams(p, 0, 0, 10, 40);
    // The centre is at 5. The offset is 200 % of half the height, 2 * 20 = 40; measured by the
    // width it would be only 2 * 5 = 10.
    EXPECT_NEAR(p.X - 5, 40, 1e-3);
}

TEST(GlyphAnimator, KeyBeyondTheListedTimesUsesTimeOne)
{
    // The digit in "op2" is an index into kf, which lists a single time here, so index 2 has no
    // entry of its own.
    auto a = New<TGlyphAnimator>(Json("{kf:[0.5],par:{op2:{x:0}}}").Get());
    EXPECT_EQ(a->KeyTime(2), 1.0);
    EXPECT_EQ(a->KeyTime(0), 0.5);
    a->SetProgress(0.75);  // before the only key (time 1): its value
    TGlyphDrawParams p;
    a->ComputeDrawParams(p, 0, 0, 10, 10);
    // Ahead of the first key its value is held. A blend from the start would have shown some
    // opacity by now.
    EXPECT_EQ(p.Opacity, 0);
}

TEST(GlyphAnimator, WritesAndReadsBackTheSameKeys)
{
    // The keys use times 0 and 2 and skip 1, so a key's place in the list differs from its time
    // index: the second key has place 1 and index 2.
    auto a = New<TGlyphAnimator>(Json("{kf:[0,0.5,0.8],par:{op0:{x:0},op2:{x:50}}}").Get());
    ASSERT_EQ(a->OpLists[goOpacity].size(), 2u);
    const std::string text = JsonText(a->ToJSON().Get());
    EXPECT_NE(text.find("op0"), std::string::npos);
    EXPECT_NE(text.find("op2"), std::string::npos);
    auto b = New<TGlyphAnimator>(a->ToJSON().Get());
    EXPECT_EQ(b->KeyTimes, a->KeyTimes);
    ASSERT_EQ(b->OpLists[goOpacity].size(), 2u);
    EXPECT_EQ(b->OpLists[goOpacity][1].TimeIndex, 2);
    EXPECT_EQ(b->OpLists[goOpacity][1].Value.X, 50);
    // Writing what was read back must give the very same text, so loading and saving a style
    // repeatedly does not alter it.
    EXPECT_EQ(JsonText(b->ToJSON().Get()), text);
    // Interpolation between the two keys, and towards rest after the last.
    TGlyphDrawParams p;
    b->SetProgress(0.4);
    b->ComputeDrawParams(p, 0, 0, 1, 1);
    EXPECT_NEAR(p.Opacity, 0.25, 1e-6);  // half way from key 0 (0) to key 2 (50, time 0.8)
    b->SetProgress(0.9);
    b->ComputeDrawParams(p, 0, 0, 1, 1);
    // From the last key at 0.8 the value heads for full opacity at 1. Time 0.9 is half way, so 0.5
    // gains half of the missing 0.5 and reaches 0.75.
    EXPECT_NEAR(p.Opacity, 0.5 + 0.5 * 0.5, 1e-6);
}

TEST(GlyphAnimator, BadStyleJSONTakesDefaultsAndStaysFinite)
{
    struct Case { const char* Text; const char* Why; };
    // 1e999 is beyond the range of a double, while 1e300 fits a double but not a float, so a value
    // can overflow while it is read or later, when it is stored in the draw parameters.
    const Case kCases[] = {
        {"{sm:1.5,kf:3,par:{op:7,xx1:{x:1},op99999999999999999999:{x:1e999}}}", "bad members"},
        {"{glasp:1e999,kf:[1e999,-1e999],par:{pan0:{x:1e300,y:-1e300,z:1e300}}}", "huge numbers"},
        {"{glasp:-5,par:{rot0:{x:1e30,y:1e30,z:1e30},sz1:{x:1e30}}}", "huge angles"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        auto a = New<TGlyphAnimator>(Json(c.Text).Get());
        // Times strictly between 0 and 1 make the animator work with the bad keys instead of just
        // taking the hidden or resting state.
        for (double t : {0.1, 0.5, 0.9}) {
            a->SetProgress(t);
            TGlyphDrawParams p;
            a->ComputeDrawParams(p, 1, 2, 30, 40);
            for (float v : {p.Opacity, p.X, p.Y, p.Z, p.PivotX, p.PivotY, p.AxisX.X, p.AxisX.Y,
                            p.AxisX.Z, p.AxisY.X, p.AxisY.Y, p.AxisY.Z, p.Blur})
                EXPECT_TRUE(std::isfinite(v));
            EXPECT_GE(p.Opacity, 0);
            EXPECT_LE(p.Opacity, 1);
        }
    }
    // A fractional mode is not rounded to 1 or 2; it falls back to linear.
    auto a = New<TGlyphAnimator>(Json("{sm:1.5}").Get());
    EXPECT_EQ(a->Easing, 0);
    EXPECT_FALSE(a->LoadFromJSONText(u"not json"));
}

TEST(GlyphAnimator, UnknownStyleAsksThePresetStore)
{
    int32_t index = 0;
    {
        TSeamScope<TTextSeam> none(TextSeam(), {});
        EXPECT_FALSE(BuildGlyphStyle(u"Mine", false, index)) << "no preset store";
        // The index was 0 before the call, so this shows that it is written even when no style is
        // found.
        EXPECT_EQ(index, -1);
    }
    // The reader's result decides, not the text: for "Other" it fills in valid JSON but returns
    // false, so no style may come back. For "Broken" it returns true with text that does not
    // parse, which must also end in no style.
    TSeamScope<TTextSeam> seam(
        TextSeam(), {.ReadGlyphStylePreset = [](const UnicodeString& name, UnicodeString& json) {
            if (name == u"Broken") {
                json = u"{oops";
                return true;
            }
            json = u"{sm:1,kf:[0],par:{blr0:{x:40}}}";
            return name == u"Mine";
        }});
    TRef<TJSONItem> style = BuildGlyphStyle(u"Mine", false, index);
    ASSERT_TRUE(style);
    // A preset is a valid style without a place in the built-in list, so -1 alone does not mean
    // failure; the returned item tells that.
    EXPECT_EQ(index, -1);
    auto a = New<TGlyphAnimator>(style.Get());
    EXPECT_EQ(a->Easing, 1);
    ASSERT_EQ(a->OpLists[goBlur].size(), 1u);
    EXPECT_FALSE(BuildGlyphStyle(u"Broken", false, index));
    EXPECT_FALSE(BuildGlyphStyle(u"Other", false, index));
}

// ---- Transformer ----

TRef<TTextTransformer> Transformer(const char* settings)
{
    // A null pointer passes a null item, for which the transformer uses its default settings.
    return New<TTextTransformer>(settings ? Json(settings) : TRef<TJSONItem>());
}

// Places glyphs of 10 x 20 side by side on one line. The word number is i / glyphsPerWord, so the
// default of 1000 puts a short row into a single word. Word numbers begin at 0 again in each call.
void AddRow(TTextTransformer& t, int32_t n, int32_t line = 0, int32_t glyphsPerWord = 1000)
{
    for (int32_t i = 0; i < n; ++i)
        t.AddGlyph(10, 20, i * 10, line * 20, line, i / glyphsPerWord);
}

void ExpectRange(const TGlyphTimeRange& r, double a, double b)
{
    EXPECT_NEAR(r.Start, a, 1e-9);
    EXPECT_NEAR(r.End, b, 1e-9);
}

TEST(TextTransformer, DefaultSettingsDealThreeGlyphs)
{
    TRef<TTextTransformer> t = Transformer(nullptr);
    AddRow(*t, 3);
    t->Distribute();
    // Index 0 of the time ranges is the in phase and index 1 the out phase. Each phase lasts 0.3,
    // the out phase ending at 1, and three glyphs share it at 0.1 each.
    ExpectRange(t->Glyphs[0].TimeRanges[0], 0.0, 0.1);
    ExpectRange(t->Glyphs[1].TimeRanges[0], 0.1, 0.2);
    ExpectRange(t->Glyphs[2].TimeRanges[0], 0.2, 0.3);
    ExpectRange(t->Glyphs[0].TimeRanges[1], 0.7, 0.8);
    ExpectRange(t->Glyphs[1].TimeRanges[1], 0.8, 0.9);
    ExpectRange(t->Glyphs[2].TimeRanges[1], 0.9, 1.0);
    EXPECT_EQ(t->Phases[0].StyleIndex, 0);
    EXPECT_TRUE(t->Phases[1].Animator->Reversed);
}

// The in slots of n single-glyph units with one group of direction dir taking time percent.
std::vector<double> SlotStarts(int32_t dir, int32_t n, int32_t groups = 1, int32_t perWord = 1)
{
    // A duration of 100 percent stretches the in phase over the whole time from 0 to 1, so the
    // starts can be read directly as fractions of the phase. The rule orders words, and with one
    // glyph per word each glyph is a unit.
    std::string s = "{mod:1,in:{ord:2,dur:100,wd:{gcnt:" + std::to_string(groups);
    for (int32_t g = 1; g <= groups; ++g)
        s += ",g" + std::to_string(g) + ":{dir:" + std::to_string(dir) + ",time:100}";
    s += "}}}";
    TRef<TTextTransformer> t = Transformer(s.c_str());
    // n counts words here, so the row needs n * perWord glyphs.
    AddRow(*t, n * perWord, 0, perWord);
    t->Distribute();
    std::vector<double> starts;
    for (const TGlyphTransform& g : t->Glyphs)
        starts.push_back(g.TimeRanges[0].Start);
    return starts;
}

TEST(TextTransformer, OrdersOfTheGroups)
{
    // dir 2 over five units: slots 2 1 0 1 2 (three slots of a third); over four: 1 0 0 1.
    const double third = 1.0 / 3;
    std::vector<double> five = SlotStarts(2, 5);
    const double slot5[] = {2, 1, 0, 1, 2};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(five[i], slot5[i] * third, 1e-9) << i;
    std::vector<double> four = SlotStarts(2, 4);
    const double slot4[] = {1, 0, 0, 1};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(four[i], slot4[i] * 0.5, 1e-9) << i;
    // Direction 3 mirrors direction 2: the slots are 0 1 2 1 0, so the middle unit comes last, at
    // 2/3.
    std::vector<double> ends = SlotStarts(3, 5);  // both ends first
    EXPECT_NEAR(ends[0], 0, 1e-9);
    EXPECT_NEAR(ends[2], 2 * third, 1e-9);
    std::vector<double> back = SlotStarts(1, 3);
    EXPECT_GT(back[0], back[2]);
    std::vector<double> all = SlotStarts(4, 3);
    // Direction 4 puts all units into one slot, hence three starts at exactly 0.
    EXPECT_EQ(all, (std::vector<double>{0, 0, 0}));
    std::vector<double> wild = SlotStarts(-3, 3);  // out of range: all at once
    EXPECT_EQ(wild, all);
}

TEST(TextTransformer, GroupsDealWordsRoundRobin)
{
    // Four words of two glyphs, two groups forward: words 0 and 2, 1 and 3 share the phase.
    std::vector<double> s = SlotStarts(0, 4, 2, 2);
    EXPECT_EQ(s[0], s[1]);  // the glyphs of a word share its slot
    EXPECT_NEAR(s[0], 0, 1e-9);
    EXPECT_NEAR(s[2], 0, 1e-9);  // word 1 starts group 2
    // Both groups run side by side over the whole phase. Each has two words, so its second one
    // starts at 1/2. The list holds glyphs, so word w begins at s[2 * w]: s[4] is word 2 and s[6]
    // is word 3.
    EXPECT_NEAR(s[4], 0.5, 1e-9);
    EXPECT_NEAR(s[6], 0.5, 1e-9);
}

TEST(TextTransformer, SplitLevelsOrderInsideEachLine)
{
    // Word rule split by lines: each line's words run forward over the whole phase; the second
    // line uses the second group (backward).
    TRef<TTextTransformer> t = Transformer(
        "{mod:1,in:{ord:2,dur:100,wd:{gcnt:2,split:2,g1:{dir:0,time:100},g2:{dir:1,time:100}}}}");
    // Word numbers run on across the lines, 0 to 3, so it is the line argument that splits them,
    // not a restart of the count.
    for (int32_t line = 0; line < 2; ++line)
        for (int32_t w = 0; w < 2; ++w)
            t->AddGlyph(10, 20, w * 10, line * 20, line, line * 2 + w);
    t->Distribute();
    ExpectRange(t->Glyphs[0].TimeRanges[0], 0, 0.5);
    ExpectRange(t->Glyphs[1].TimeRanges[0], 0.5, 1);
    // The second line runs backward, so its first word gets the later half and its last word the
    // earlier one.
    ExpectRange(t->Glyphs[2].TimeRanges[0], 0.5, 1);
    ExpectRange(t->Glyphs[3].TimeRanges[0], 0, 0.5);
    EXPECT_EQ(t->Phases[0].Rules[0].Split, 2);
}

TEST(TextTransformer, OutPhaseVariants)
{
    const char* in = "in:{ord:1,dur:30,glstl:\"SlideUp\",gl:{g1:{dir:0,time:100}}}";
    auto make = [&](const std::string& out) {
        // The joined string is a temporary that lives to the end of this statement, long enough
        // for the settings to be parsed from it.
        TRef<TTextTransformer> t = Transformer(("{mod:3," + std::string(in) + ",out:" + out + "}")
                                                   .c_str());
        AddRow(*t, 3);
        t->Distribute();
        return t;
    };
    // ".rev": the same units backwards, the style forward.
    TRef<TTextTransformer> rev = make("{effstl:\".rev\",dur:30}");
    // The out phase fills the last 0.3, from 0.7 on. Backwards, the last glyph leaves first, at
    // 0.7, and the first glyph leaves last, at 0.9.
    ExpectRange(rev->Glyphs[2].TimeRanges[1], 0.7, 0.8);
    ExpectRange(rev->Glyphs[0].TimeRanges[1], 0.9, 1.0);
    EXPECT_FALSE(rev->Phases[1].Animator->Reversed);
    EXPECT_TRUE(rev->Phases[1].OutForward);
    // ".eq": the same order, the style reversed.
    TRef<TTextTransformer> eq = make("{effstl:\".eq\",dur:30}");
    ExpectRange(eq->Glyphs[0].TimeRanges[1], 0.7, 0.8);
    EXPECT_TRUE(eq->Phases[1].Animator->Reversed);
    // Own settings with "glrev": the style forward.
    TRef<TTextTransformer> own = make("{effstl:\"x\",dur:60,glrev:1,glstl:\"ZoomIn\"}");
    EXPECT_FALSE(own->Phases[1].Animator->Reversed);
    // A duration of 60 percent makes the out phase begin at 1 - 0.6 = 0.4.
    ExpectRange(own->Glyphs[1].TimeRanges[1], 0.4, 1.0);  // no rules: the whole phase
    EXPECT_EQ(own->Phases[1].StyleIndex, 1);
}

TEST(TextTransformer, GlyphsAppearRestAndLeave)
{
    TRef<TTextTransformer> t = Transformer(nullptr);
    AddRow(*t, 3);
    t->Distribute();
    t->SetTime(0.05f);
    // Time 0.05 is the middle of this glyph's in slot from 0 to 0.1, so the linear fade has
    // reached a half.
    EXPECT_NEAR(t->GlyphParams[0].Opacity, 0.5, 1e-5);
    EXPECT_EQ(t->GlyphParams[2].Opacity, 0);  // before its slot
    t->SetTime(0.5f);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(t->GlyphParams[size_t(i)].Opacity, 1);
        EXPECT_EQ(t->GlyphParams[size_t(i)].X, float(i * 10));
    }
    t->SetTime(0.85f);
    // At 0.85 the first glyph is past its out slot, 0.7 to 0.8, the second is in the middle of 0.8
    // to 0.9, and the third has not reached 0.9 yet.
    EXPECT_EQ(t->GlyphParams[0].Opacity, 0);  // gone
    EXPECT_NEAR(t->GlyphParams[1].Opacity, 0.5, 1e-5);
    EXPECT_EQ(t->GlyphParams[2].Opacity, 1);
    // The same time again changes nothing, even a record changed meanwhile.
    t->GlyphParams[2].Opacity = 0.25f;
    t->SetTime(0.85f);
    EXPECT_EQ(t->GlyphParams[2].Opacity, 0.25f);
    t->SetTime(5.0f);  // clamped to the end
    EXPECT_EQ(t->GlyphParams[2].Opacity, 0);
}

TEST(TextTransformer, PhaseToJSONReadsBackEqual)
{
    // Elsewhere ord 1 goes with gl and ord 2 with wd; 7 here goes with gl, wd and ln together, so
    // the in phase carries rules at three levels.
    TRef<TTextTransformer> t = Transformer(
        "{mod:3,in:{ord:7,dur:40,glstl:\"ZoomRotate\",gl:{g1:{dir:2,time:50}},"
        "wd:{gcnt:2,split:2,g1:{dir:1,time:30},g2:{dir:3,time:70}},ln:{g1:{dir:4,time:100}}},"
        "out:{effstl:\"own\",dur:25,glrev:1,ga:{sm:3,kf:[0],par:{ctr0:{x:10,y:5}}},"
        "gl:{g1:{dir:0,time:100}},ord:1}}");
    for (int32_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        TRef<TJSONItem> phase = PhaseToJSON(t->Phases[k]);
        TRef<TJSONObject> settings = NewJSONObject();
        settings->GetList()->AddNamed(u"mod", NewJSONInteger(3));
        // A clone goes into the new tree, so the phase itself stays unchanged for the comparison
        // below.
        settings->GetList()->AddNamed(u"in", phase->Clone());
        if (k == 1) {
            TRef<TJSONItem> out = phase->Clone();
            // The phase is marked as having its own settings, since the values ".rev" and ".eq"
            // would derive it from the in phase instead.
            out->GetList()->AddNamed(u"effstl", NewJSONString(u"own"));
            settings->GetList()->AddNamed(u"out", out);
        }
        TRef<TTextTransformer> back = New<TTextTransformer>(TRef<TJSONItem>(settings));
        EXPECT_EQ(JsonText(PhaseToJSON(back->Phases[k]).Get()), JsonText(phase.Get()));
    }
    const std::string in = JsonText(PhaseToJSON(t->Phases[0]).Get());
    EXPECT_NE(in.find("glstl:\"ZoomRotate\""), std::string::npos);
    EXPECT_NE(in.find("ord:7"), std::string::npos);
    const std::string out = JsonText(PhaseToJSON(t->Phases[1]).Get());
    EXPECT_NE(out.find("glrev:1"), std::string::npos);
    EXPECT_NE(out.find("ga:"), std::string::npos);
}

TEST(TextTransformer, ScaleDurationsMultipliesPositiveDurations)
{
    TRef<TJSONItem> s = Json("{in:{dur:30},out:{dur:0}}");
    ScaleDurations(s.Get(), 2);
    EXPECT_DOUBLE_EQ(TJSONItem::GetFloat(FindPath(s.Get(), u"in.dur"), 0), 60);
    // The fallback of -1 tells a stored 0 from a missing member, so this shows that a zero
    // duration is kept.
    EXPECT_EQ(TJSONItem::GetFloat(FindPath(s.Get(), u"out.dur"), -1), 0);
    // Neither a negative factor nor 1 may change anything, so the duration must still be 60
    // afterwards.
    ScaleDurations(s.Get(), -1);
    ScaleDurations(s.Get(), 1);
    EXPECT_DOUBLE_EQ(TJSONItem::GetFloat(FindPath(s.Get(), u"in.dur"), 0), 60);
    TRef<TTextTransformer> t =
        CreateTextTransformer(u"{mod:1,in:{dur:10,ord:1,gl:{g1:{time:100}}}}", 3);
    // The factor 3 turns 10 percent into 30, which the transformer keeps as the fraction 0.3.
    EXPECT_NEAR(t->Phases[0].Duration, 0.3, 1e-9);
}

TEST(TextTransformer, BadSettingsTakeDefaultsAndStayFinite)
{
    struct Case { const char* Text; const char* Why; };
    const Case kCases[] = {
        {"{mod:1,in:{ord:1,dur:50,gl:{gcnt:0}}}", "no groups: the rule is off"},
        {"{mod:1,in:{ord:1,dur:50,gl:{gcnt:2000000000,g1:{time:100}}}}", "groups capped"},
        {"{mod:1,in:{ord:1,dur:1e999,gl:{g1:{time:2000000000}}}}", "huge duration and time"},
        {"{mod:3,in:{ord:99,dur:1e300,glstl:\"nope\",ga:7},out:{dur:-4}}", "nonsense"},
        {"{mod:1.5,in:{dur:30}}", "mod with a fraction"},
        {"[1,2]", "not an object"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        TRef<TTextTransformer> t = Transformer(c.Text);
        // Five glyphs in words of two give the words 0 0 1 1 2, so the last word is a short one.
        AddRow(*t, 5, 0, 2);
        // Times now run from 0 to 1000 instead of 0 to 1, and the loop below takes in both ends.
        t->SetTimeRange(0, 1000);
        for (float time : {0.f, 10.f, 400.f, 999.f, 1000.f}) {
            t->SetTime(time);
            for (const TGlyphDrawParams& p : t->GlyphParams)
                for (float v : {p.Opacity, p.X, p.Y, p.Z, p.AxisX.X, p.AxisY.Y})
                    EXPECT_TRUE(std::isfinite(v));
        }
    }
    TRef<TTextTransformer> off = Transformer(kCases[0].Text);
    // A rule without groups is left out altogether, so code that walks the rules does not meet one
    // with an empty group list.
    EXPECT_TRUE(off->Phases[0].Rules.empty());
    TRef<TTextTransformer> capped = Transformer(kCases[1].Text);
    // The count comes straight from the settings; without a cap, two billion groups would be set
    // up for five glyphs.
    EXPECT_EQ(capped->Phases[0].Rules[0].Groups.size(), size_t(kMaxAnimateGroups));
}

}  // namespace
}  // namespace kov
