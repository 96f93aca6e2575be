// Tests of the rich-text style values: the factory, the JSON array form, comparison, the
// diagnostic text, colours and TFormatedText.
#include "RichTextTestUtil.h"
#include "RichTextTypes.h"
#include "qxColors.h"
#include "qxJSON.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <string>

namespace kov {
namespace {

using RichTextStore::test::Json;
using RichTextStore::test::JsonText;

// Checks the style values that runs share and the factory that makes them. Setters change the
// factory's pending parameters, and GetStyle turns them into a style object, reusing its cached
// one as long as nobody else holds it. HoldStyle takes a counted reference to that object, which
// is how the tests play the part of a run: after it, a change has to produce a new object. The
// JSON functions read into such a factory and write from a style, and TFormatedText collects
// styled runs by comparing style values, not pointers.
TRef<TTextStyle> HoldStyle(TTextStyleFactory& f)
{
    return TRef<TTextStyle>::Share(f.GetStyle());
}

// One array to read and the style expected from it. When Ok is false the expected values after it
// are not looked at, because the factory must then still give the old style. A colour of -1 means
// none.
struct StyleReadCase {
    const char* Json;
    bool WithMetrics;
    bool Ok;
    const char* Name;
    float Size;
    uint8_t Style;
    TTextColor Color, Back;
    const char* Why;
};
// The factory starts as "Prev" 9 bold, red on blue before each row.
const StyleReadCase kStyleReads[] = {
    {R"(["Arial",12])", false, true, "Arial", 12, 0, 0xFF0000, 0x0000FF,
     "name and size only keep the colours of the style before"},
    {R"(["Arial",12,0,255])", false, true, "Arial", 12, 0, 255, -1,
     "a colour without background clears the background"},
    {R"(["Arial",12,31,1,2])", false, true, "Arial", 12, 15, 1, 2, "only four style bits"},
    {R"(["Arial",0])", false, false, "", 0, 0, 0, 0, "size 0"},
    {R"(["Arial",-3])", false, false, "", 0, 0, 0, 0, "negative size"},
    {R"(["Arial","big"])", false, false, "", 0, 0, 0, 0, "size not a number"},
    {R"(["Arial"])", false, false, "", 0, 0, 0, 0, "size missing"},
    {R"(["Arial",1e400])", false, false, "", 0, 0, 0, 0, "a size beyond any number"},
    {R"(["Arial",1e39])", false, true, "Arial", kMaxTextFontSize, 0, 0xFF0000, 0x0000FF,
     "a size beyond a float"},
    {R"(["Arial",1e30])", false, true, "Arial", kMaxTextFontSize, 0, 0xFF0000, 0x0000FF,
     "an absurd size"},
    {R"(["Arial",0.001])", false, true, "Arial", kMinTextFontSize, 0, 0xFF0000, 0x0000FF,
     "a tiny size: the smallest the layout uses"},
    {R"(["",12])", false, false, "", 0, 0, 0, 0, "empty name"},
    {"[\"\xff\xfe" "B\",12]", false, false, "", 0, 0, 0, 0, "a name that is not UTF-8"},
    {R"("Arial")", false, false, "", 0, 0, 0, 0, "not an array"},
    {R"({})", false, false, "", 0, 0, 0, 0, "an empty object is an array without a name"},
    {R"([36,29])", true, false, "", 0, 0, 0, 0, "too short with metrics"},
    {R"([36,29,"Courier New",72,0,16777215])", true, true, "Courier New", 72, 0, 0xFFFFFF, -1,
     "with metrics"},
};

TEST(RichTextStyles, StyleFromJSONReadsOnlyWellFormedArrays)
{
    for (const StyleReadCase& c : kStyleReads) {
        SCOPED_TRACE(c.Why);
        // Every row gets a new factory, since a successful read changes the current style and
        // would alter what the next row starts from.
        auto f = New<TTextStyleFactory>();
        f->SetFont("Prev", 9, tsBold);
        f->SetColor(0xFF0000);
        f->SetBackColor(0x0000FF);
        // Holding the style is what gives the pointer check below its force: a read that changed
        // anything would make the factory build a new object, so the same pointer means that
        // nothing was changed.
        TRef<TTextStyle> before = HoldStyle(*f);
        auto item = Json(c.Json);
        EXPECT_EQ(StyleFromJSON(*f, item.Get(), c.WithMetrics), c.Ok);
        TTextStyle* s = f->GetStyle();
        if (!c.Ok) {
            EXPECT_EQ(s, before.Get()) << "the factory is unchanged";
            continue;
        }
        EXPECT_EQ(s->FontName(), c.Name);
        EXPECT_EQ(s->FontSize(), c.Size);
        // The bits are masked to the low four: 31 is binary 11111 and reads as 15.
        EXPECT_EQ(s->Font->Params.Style, c.Style);
        EXPECT_EQ(s->Color, c.Color);
        EXPECT_EQ(s->BackColor, c.Back);
    }
}

TEST(RichTextStyles, StoredMetricsReadBackAsMeasured)
{
    auto f = New<TTextStyleFactory>();
    TTextFontMetrics m;
    ASSERT_TRUE(StyleFromJSON(*f, Json(R"([0,0,"Arial",12])").Get(), true));
    // Stored metrics of 0,0 are kept as -1,0 in the field, and GetMetrics gives them back as 0,0
    // and returns true. That way a stored zero still counts as measured, unlike a fresh font, for
    // which GetMetrics returns false.
    EXPECT_EQ(f->GetStyle()->Font->Metrics, (TTextFontMetrics{-1, 0}));
    EXPECT_TRUE(f->GetStyle()->Font->GetMetrics(m));
    EXPECT_EQ(m, (TTextFontMetrics{0, 0}));
    ASSERT_TRUE(StyleFromJSON(*f, Json(R"([36,29,"Arial",12])").Get(), true));
    EXPECT_TRUE(f->GetStyle()->Font->GetMetrics(m));
    EXPECT_EQ(m, (TTextFontMetrics{36, 29}));
}

// A style given by its parts, always at size 12, and the exact text it must be written as.
struct StyleWriteCase {
    const char* Name;
    uint8_t Bits;
    TTextColor Color, Back;
    bool WithMetrics;
    const char* Expected;
};
// The array is read by position, so a later member forces the ones before it: a background of 255
// alone still writes style bits 0 and colour -1 in front. Trailing members that hold no
// information are left out.
const StyleWriteCase kStyleWrites[] = {
    {"Arial", 0, -1, -1, false, R"(["Arial",12])"},
    {"Arial", 0, -1, -1, true, R"([0,0,"Arial",12])"},
    {"Arial", tsBold, -1, -1, false, R"(["Arial",12,1])"},
    {"Arial", 0, 0xFF0000, -1, false, R"(["Arial",12,0,16711680])"},
    {"Arial", 0, -1, 255, false, R"(["Arial",12,0,-1,255])"},
    {"", 0, -1, -1, false, ""},
};

TEST(RichTextStyles, StyleToJSONWritesOnlyWhatDiffersFromNoColour)
{
    for (const StyleWriteCase& c : kStyleWrites) {
        SCOPED_TRACE(c.Expected);
        auto f = New<TTextStyleFactory>();
        f->SetFont(c.Name, 12, c.Bits);
        f->SetColor(c.Color);
        f->SetBackColor(c.Back);
        auto a = StyleToJSON(f->GetStyle(), c.WithMetrics);
        EXPECT_EQ(JsonText(a.Get()), c.Expected);
        // A style with an empty font name has no JSON form, which the empty expected text has
        // already checked, so there is nothing to read back.
        if (!a)
            continue;
        // Colours left out mean "as the style before": start from no colours.
        auto g = New<TTextStyleFactory>();
        // A new factory starts with white text, 0xFFFFFF. Without this call the rows that leave
        // the colour out would read back as white and fail the comparison.
        g->SetColor(-1);
        ASSERT_TRUE(StyleFromJSON(*g, a.Get(), c.WithMetrics));
        EXPECT_TRUE(SameStyle(g->GetStyle(), f->GetStyle())) << "reads back as written";
    }
}

TEST(RichTextStyles, FactoryReusesItsStyleUntilARunHoldsIt)
{
    auto f = New<TTextStyleFactory>();
    f->SetFont("Arial", 12, 0);
    // This pointer holds no reference, so the factory stays the only owner and may change the
    // object in place.
    TTextStyle* first = f->GetStyle();
    EXPECT_EQ(f->GetStyle(), first) << "no setter between: the same object";

    f->SetColor(0x00FF00);
    EXPECT_EQ(f->GetStyle(), first) << "nobody else holds it: changed in place";
    EXPECT_EQ(first->Color, 0x00FF00);

    TRef<TTextStyle> held = HoldStyle(*f);
    // Metrics are set on the held font so that the checks below can tell a shared font, which has
    // them, from a new one, which does not.
    held->Font->SetMetrics({36, 29});
    f->SetColor(0x0000FF);
    TTextStyle* second = f->GetStyle();
    EXPECT_NE(second, held.Get()) << "a held style never changes";
    EXPECT_EQ(held->Color, 0x00FF00);
    EXPECT_EQ(second->Font.Get(), held->Font.Get()) << "a colour change shares the font";

    TRef<TTextStyle> held2 = HoldStyle(*f);
    // The size belongs to the font, so this change needs a new font as well as a new style. The
    // held style keeps its font, its size of 12 and its metrics.
    f->SetFontSize(14);
    TTextStyle* third = f->GetStyle();
    EXPECT_NE(third->Font.Get(), held->Font.Get());
    TTextFontMetrics m;
    EXPECT_FALSE(third->Font->GetMetrics(m)) << "a fresh font is not measured";
    EXPECT_EQ(held->FontSize(), 12.0f);
    EXPECT_TRUE(held->Font->GetMetrics(m));
}

TEST(RichTextStyles, SettersMarkOnlyRealChanges)
{
    auto f = New<TTextStyleFactory>();
    f->SetFont("Arial", 12, 1);
    // GetStyle takes up the pending changes and clears Dirty, so whatever the setters below mark
    // is their own doing.
    f->GetStyle();
    f->SetFont("Arial", 12, 1);
    // White text and no background are what a new factory has, and bit 0 is already set by style
    // 1, so none of these calls changes a value.
    f->SetColor(0xFFFFFF);
    f->SetBackColor(-1);
    f->SetFontStyleBit(0, true);
    EXPECT_EQ(f->Dirty, 0);
    // The first argument is a bit number and not a mask: bit 1 has the value 2, and 1 | 2 gives 3.
    f->SetFontStyleBit(1, true);
    EXPECT_EQ(f->Params.Style, 3);
    EXPECT_EQ(f->Dirty, 1);
    f->GetStyle();
    f->SetFontSize(std::numeric_limits<float>::quiet_NaN());
    f->GetStyle();
    // NaN is unequal even to itself, so setting it again marks a change although GetStyle has just
    // cleared the mark. A caller that keeps passing NaN never gets the benefit of the cached
    // style.
    f->SetFontSize(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(f->Dirty, 1) << "a NaN size always counts as a change";
}

TEST(RichTextStyles, SameStyleComparesValuesNotObjects)
{
    // Each call uses a factory of its own, so two styles with equal values are different objects.
    // The returned reference keeps the style alive once the local factory is gone.
    auto make = [](const char* name, float size, TTextColor c, TTextColor b) {
        auto f = New<TTextStyleFactory>();
        f->SetFont(name, size, 0);
        f->SetColor(c);
        f->SetBackColor(b);
        TRef<TTextStyle> s = HoldStyle(*f);
        f->ReleaseCache();
        return s;
    };
    auto a = make("Arial", 12, 1, -1);
    auto a2 = make("Arial", 12, 1, -1);
    // Only one of the two equal styles gets metrics, so the comparison further down shows that a
    // measured and an unmeasured font match.
    a2->Font->SetMetrics({50, 40});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(SameStyle(nullptr, nullptr));
    EXPECT_FALSE(SameStyle(a.Get(), nullptr));
    EXPECT_FALSE(SameStyle(nullptr, a.Get()));
    EXPECT_TRUE(SameStyle(a.Get(), a.Get()));
    EXPECT_TRUE(SameStyle(a.Get(), a2.Get())) << "metrics take no part";
    EXPECT_FALSE(SameStyle(a.Get(), make("arial", 12, 1, -1).Get())) << "names are case-sensitive";
    EXPECT_FALSE(SameStyle(a.Get(), make("Arial", 13, 1, -1).Get()));
    EXPECT_FALSE(SameStyle(a.Get(), make("Arial", 12, 2, -1).Get()));
    EXPECT_FALSE(SameStyle(a.Get(), make("Arial", 12, 1, 0).Get()));
    // Two NaN sizes do not compare equal, so such styles are never merged by value.
    EXPECT_FALSE(SameStyle(make("Arial", nan, 1, -1).Get(), make("Arial", nan, 1, -1).Get()));
}

TEST(RichTextStyles, DiagnosticTextIsExact)
{
    auto f = New<TTextStyleFactory>();
    f->SetFont("Arial", 12, 0);
    EXPECT_EQ(f->GetStyle()->ToString(), u"\"Arial\";12;[];FFFFFF;;");
    // Style names are listed in the order of their bits, and colours are six hex digits, red
    // first.
    f->SetFont("Times", 10.5f, tsBold | tsUnderline);
    f->SetColor(0x0000FF);
    f->SetBackColor(0xFF0000);
    EXPECT_EQ(f->GetStyle()->ToString(), u"\"Times\";10.5;[Bold,Underline];0000FF;FF0000;");
    f->SetFont("Ünï", 8.25f, 15);
    // Only the text colour is cleared. Its field becomes empty, while the background set earlier
    // stays, which gives ";;FF0000;" at the end.
    f->SetColor(-1);
    EXPECT_EQ(f->GetStyle()->ToString(),
              u"\"Ünï\";8.25;[Bold,Italic,Underline,StrikeOut];;FF0000;");
}

TEST(RichTextStyles, ColoursKeepRedGreenAndBlue)
{
    // Red is in the highest of the three bytes, so 0x12, 0x34 and 0x56 join to 0x123456.
    EXPECT_EQ(TextColorFromRGB(0x12, 0x34, 0x56), 0x123456);
    uint8_t r = 0, g = 0, b = 0;
    TextColorToRGB(0x123456, r, g, b);
    EXPECT_EQ(r, 0x12);
    EXPECT_EQ(g, 0x34);
    EXPECT_EQ(b, 0x56);
    // Red text must stay red in the A8R8G8B8 colours the drawers take.
    const TColor32 red = TextColorToColor32(0xFF0000, 0);
    EXPECT_EQ(red, 0xFFFF0000u);
    EXPECT_EQ(Color32ToColor3(red).r, 255);
    EXPECT_EQ(Color32ToColor3(red).b, 0);
    EXPECT_EQ(TextColorToColor32(0x0000FF, 0), 0xFF0000FFu);
    // A text colour has no alpha, so a real one comes out opaque with FF on top. For -1 the second
    // argument is returned as it is, including its own alpha of 0x12.
    EXPECT_EQ(TextColorToColor32(-1, 0x12345678u), 0x12345678u);
}

TEST(RichTextStyles, FontToFontParamsIsTransparent)
{
    auto font = New<TTextFont>();
    InitTextFontParams(font->Params, "DejaVu Sans", 20, tsItalic | tsStrikeOut);
    // The font itself has no colours, so text and background colour are passed in and end up as
    // Color and Color2. The UTF-8 font name is converted to UTF-16 on the way.
    const TFontParams p = FontToFontParams(*font, MakeColor3(255, 0, 0), MakeColor3(0, 0, 255));
    EXPECT_EQ(p.FontName, u"DejaVu Sans");
    EXPECT_EQ(p.Size, 20.0f);
    EXPECT_EQ(p.Style, tsItalic | tsStrikeOut);
    EXPECT_EQ(p.Colors.Color.r, 255);
    EXPECT_EQ(p.Colors.Color2.b, 255);
    EXPECT_NE(p.Colors.Mode, 0);
}

TEST(RichTextStyles, FormatedTextMergesRunsOfTheSameStyle)
{
    auto f = New<TTextStyleFactory>();
    f->SetFont("Arial", 12, 0);
    TRef<TTextStyle> a = HoldStyle(*f);
    f->SetColor(1);
    TRef<TTextStyle> b = HoldStyle(*f);
    // Back to the first colour while the style b is held: the factory has to build a third object,
    // equal in value to a but not the same one, which the merge test needs.
    f->SetColor(0xFFFFFF);
    f->GetStyle();
    TRef<TTextStyle> a2 = HoldStyle(*f);
    ASSERT_NE(a.Get(), a2.Get());

    auto t = New<TFormatedText>();
    t->AddRun(a.Get(), u"one ");
    t->AddRun(a2.Get(), u"two");
    ASSERT_EQ(t->Blocks.size(), 1u);
    ASSERT_EQ(t->Blocks[0]->Runs.size(), 1u) << "same style, other object: one run";
    EXPECT_EQ(t->Blocks[0]->Runs[0].Text, u"one two");
    EXPECT_EQ(t->Styles.size(), 1u);

    t->AddRun(b.Get(), u"x");
    // The style a was added before, but b is now the last one, so it is appended again and the
    // list grows to 3. The list can therefore hold equal entries.
    t->AddRun(a.Get(), u"y");
    EXPECT_EQ(t->Blocks[0]->Runs.size(), 3u);
    EXPECT_EQ(t->Styles.size(), 3u) << "only the last style is compared";
    t->NewBlock();
    // The last style is again a, so the new block's run adds no fourth entry. Blocks are joined by
    // a carriage return in GetText.
    t->AddRun(a.Get(), u"z");
    EXPECT_EQ(t->GetText(), u"one twoxy\rz");

    auto copy = New<TFormatedText>();
    copy->Assign(*t);
    EXPECT_EQ(copy->GetText(), t->GetText());
    EXPECT_EQ(copy->Styles.size(), 3u) << "the run after the break repeats the last style";

    auto empty = New<TFormatedText>();
    // On an empty text NewBlock has to supply the block before the break too, so there are two
    // blocks, and the text is the single break between them.
    empty->NewBlock();
    EXPECT_EQ(empty->Blocks.size(), 2u);
    EXPECT_EQ(empty->GetText(), u"\r");
    t->Clear();
    EXPECT_TRUE(t->Blocks.empty());
    EXPECT_TRUE(t->Styles.empty());
}

TEST(RichTextStyles, ArraysGrowByFourThenSixteenThenDouble)
{
    // Each row is the current capacity, the count needed and the new capacity. Growth repeats
    // until the count fits: from 0 for 13 it goes 4, 8, 12 and then 16 more to 28.
    const size_t rows[][3] = {{0, 1, 4}, {4, 5, 8}, {8, 9, 12}, {12, 13, 28},
                              {60, 61, 76}, {76, 77, 152}, {0, 13, 28}};
    for (const auto& r : rows)
        EXPECT_EQ(RichGrowCapacity(r[0], r[1]), r[2]) << r[0] << " for " << r[1];
}

}  // namespace
}  // namespace kov
