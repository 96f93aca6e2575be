// Slide comments: the comment object in the project's style, and the style's preview.
#include "KovAnchorPositions.h"
#include "KovDocTextKeys.h"
#include "KovProject.h"
#include "ProjectEditTestSupport.h"
#include "ProjectTestSupport.h"
#include "SysPixelFormat.h"
#include "TextCommentsUtils.h"
#include "qxBitmap.h"
#include "qxParamText.h"
#include "qxTextProducer2.h"
#include "qxVectorText.h"
#include <cmath>

namespace kov::test {
namespace {

// Tests slide comments on a one-slide project in memory, then the preview bitmap of a comment
// style. A comment is a text object marked IsComment under the slide's root, with its place and
// scale in a KeyPoint1 child; setting lines creates, changes or removes it, and restyling applies
// the project's Comment_ keys again. Expected places and scales are computed from the anchor and
// text layout functions, not written as fixed numbers, so they follow the font in use. The preview
// is judged by where pixels of the text and shadow colours lie.
class Comments : public testing::Test {
protected:
    void SetUp() override
    {
        UseTestLanguage();
        TIniSection* main = P->Document()->ForceSection(u"Main");
        TIniList::WriteString(main, u"Comment_Position", u"Bottom");
        TIniList::WriteString(main, u"Comment_LineHeight", u"5");
        Root = P->Slides->GetItem(0)->GetRootContainer();
        // A neighbour of the comment, so a removal that took too much would show.
        TIniObject::Create(Root, u"Pic", u"Image");
    }
    // Members are built in this order and destroyed in reverse, so the environment outlives the
    // project.
    TProgramEnv Env;
    TRef<TKovProject> P = ProjectWithSlides({3000});
    // Points into the slide that P holds and keeps nothing alive itself.
    TIniObject* Root = nullptr;
    // Looked up afresh on each call, because setting an empty comment removes the object.
    TIniObject* Comment() { return FindCommentObject(Root); }
    // Call this only while a comment exists, as it goes through the result of Comment().
    TIniObject* KeyPoint() { return Comment()->FindObjectOfType(u"KeyPoint1", u"KeyPoint"); }
};

TEST_F(Comments, ANewCommentIsPlacedAndScaledToTheLineHeight)
{
    SetCommentByIndex(0, {u"Hello", u"World"}, P.Get());
    TIniObject* c = Comment();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetName(), u"Comment");
    EXPECT_EQ(TIniItem::GetValue(c), u"Text");
    EXPECT_EQ(Key(c, u"IsComment") + Key(c, u"FitMode"), u"1Cover");
    // Stored as a text object reads its text back: no quotes around it (they would show).
    EXPECT_EQ(Key(c, u"Text"), u"Hello\\nWorld");
    // The stored two-character \n comes back as a carriage return and line feed.
    EXPECT_EQ(ReadObjectText(c), u"Hello\r\nWorld");
    EXPECT_EQ(Key(c, u"TextColor") + u"|" + Key(c, u"TextAlign"), u"255,255,255|Center");
    TPointF pos, dir;
    GetAnchorOffsets(kapBottom, 3, pos, dir);
    EXPECT_EQ(Key(KeyPoint(), u"Position"), FloatToIniText(pos.X) + u"," + FloatToIniText(pos.Y));
    EXPECT_EQ(Key(KeyPoint(), u"CenterPos"), FloatToIniText(dir.X) + u"," + FloatToIniText(dir.Y));
    // Two lines of 5 percent each: 5 / (line height) x (block height) of the same layout.
    TFontParams font = DefaultFontParams;
    // The fixture sets no comment font, and the expected layout uses Arial.
    font.FontName = u"Arial";
    TRef<TVectorText> layout = CreateVectorText(font, {u"Hello", u"World"});
    // With a line height of 20 and a block height of 44, for example, this gives 5 / 20 x 44 = 11
    // percent for the whole block.
    const double scale = 5 / layout->GetLineHeight(1) * layout->GetBitmapSize(1, 0).Height;
    // The scale was stored as text, so it is compared with a small tolerance.
    EXPECT_NEAR(TIniItem::GetFloat(TIniList::FindKey(KeyPoint(), u"ScaleX"), 0), scale, 1e-5);
    EXPECT_EQ(Key(KeyPoint(), u"ScaleY"), Key(KeyPoint(), u"ScaleX"));
    EXPECT_GT(scale, 9);  // two lines and a margin
    std::vector<UnicodeString> lines;
    GetCommentLines(0, lines, P.Get());
    EXPECT_EQ(lines, (std::vector<UnicodeString>{u"Hello", u"World"}));
}

TEST_F(Comments, AnEmptyListRemovesOnlyTheComment)
{
    // No lines at all and a single empty line both mean no comment.
    for (const std::vector<UnicodeString>& empty :
         {std::vector<UnicodeString>{}, std::vector<UnicodeString>{u""}}) {
        SetCommentByIndex(0, {u"Note"}, P.Get());
        ASSERT_TRUE(Comment());
        SetCommentByIndex(0, empty, P.Get());
        EXPECT_EQ(Comment(), nullptr);
        EXPECT_EQ(ChildNames(Root), u"Pic");
    }
}

TEST_F(Comments, ChangingTheTextKeepsThePlaceAndRestylingMovesIt)
{
    SetCommentByIndex(0, {u"One"}, P.Get());
    // Kept as the stored texts, so even a recalculation that only changed the digits would fail
    // the test.
    const UnicodeString pos = Key(KeyPoint(), u"Position"), scale = Key(KeyPoint(), u"ScaleX");
    SetCommentFirstLine(0, u"Two", P.Get());
    UnicodeString first;
    GetCommentFirstLine(first, 0, P.Get());
    EXPECT_EQ(first, u"Two");
    EXPECT_EQ(Key(KeyPoint(), u"Position"), pos);
    EXPECT_EQ(Key(KeyPoint(), u"ScaleX"), scale);
    // A user's move stays too, until the style is applied again.
    TIniList::WriteString(KeyPoint(), u"Position", u"1,2");
    // The style now says Top, but setting new text must not pick that up; only the restyle below
    // does.
    TIniList::WriteString(P->Document()->ForceSection(u"Main"), u"Comment_Position", u"Top");
    SetCommentByIndex(0, {u"Three"}, P.Get());
    EXPECT_EQ(Key(KeyPoint(), u"Position"), u"1,2");
    RestyleCommentByIndex(0, P.Get());
    TPointF top, dir;
    GetAnchorOffsets(kapTop, 3, top, dir);
    EXPECT_EQ(Key(KeyPoint(), u"Position"), FloatToIniText(top.X) + u"," + FloatToIniText(top.Y));
    GetCommentFirstLine(first, 0, P.Get());
    EXPECT_EQ(first, u"Three");
    // Control characters do not reach the stored value.
    SetCommentByIndex(0, {u"a\tb\x01" u"c"}, P.Get());
    GetCommentFirstLine(first, 0, P.Get());
    EXPECT_EQ(first, u"abc");
}

TEST_F(Comments, ACommentInAGroupIsFoundOneInAKeyPointNot)
{
    // The marked text under Pic's key point comes first in the document, so a search that entered
    // key points would return it instead of Note.
    TRef<TIniFile> doc = IniDocFromText(
        "[S]\nobject Root:Root\n  object Pic:Image\n    object KeyPoint1:KeyPoint\n"
        "      object T:Text\n        IsComment=1\n      end\n    end\n  end\n"
        "  object Group:Box\n    object Note:Text\n      IsComment=1\n      Text=\"a\\nb\"\n"
        "    end\n  end\nend\n");
    TIniObject* root = Block(doc.Get(), u"S:Root");
    EXPECT_EQ(FindCommentObject(root), Block(doc.Get(), u"S:Root:Group:Note"));
    std::vector<UnicodeString> lines;
    ReadCommentText(root, lines);
    EXPECT_EQ(lines, (std::vector<UnicodeString>{u"a", u"b"}));
    Free(Block(doc.Get(), u"S:Root:Group"));
    // T is still there with its IsComment mark, yet it does not count.
    EXPECT_EQ(FindCommentObject(root), nullptr);
}

// ---- the preview ----

struct TInk {
    // X and Y are sums while InkOf scans and become the centre of the ink at its end; Weight is
    // the number of matching pixels.
    double Weight = 0, X = 0, Y = 0;
    // The limits start crossed over, so the first matching pixel sets both; without ink MaxY stays
    // -1.
    int32_t MinY = 1 << 30, MaxY = -1;
};

// Where pixels of the colour (by their alpha) lie in bitmap.
TInk InkOf(const TDirectBitmap& b, uint8_t r, uint8_t g, uint8_t blue, uint8_t minAlpha = 128)
{
    TInk ink;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) {
            // Four bytes per pixel, in the order blue, green, red, alpha.
            const uint8_t* p = b.Row(y) + 4 * x;
            // A channel may be off by up to 40, which still counts slightly blended pixels but
            // keeps red text and green shadow apart.
            if (p[3] < minAlpha || std::abs(p[2] - r) > 40 || std::abs(p[1] - g) > 40 ||
                std::abs(p[0] - blue) > 40)
                continue;
            ink.Weight += 1;
            ink.X += x;
            ink.Y += y;
            ink.MinY = std::min(ink.MinY, y);
            ink.MaxY = std::max(ink.MaxY, y);
        }
    // Without a match the centre stays at 0,0 instead of dividing by zero.
    if (ink.Weight > 0)
        ink.X /= ink.Weight, ink.Y /= ink.Weight;
    return ink;
}

TEST(CommentPreview, TextInItsRowsAndTheShadowAtItsOffset)
{
    TCommentStyle style;
    style.Lines = {u"Hi", u"Ho"};
    style.TextColor = 0xFFFF0000;
    style.ShadowColor = 0xFF00FF00;
    style.ShadowOpacity = 100;
    style.ShadowAngle = 0;
    // The distance is in percent of the line height: 300 percent of 20 pixels is 60, and angle 0
    // points right.
    style.ShadowDistance = 300;  // three lines to the right, clear of the text
    auto target = New<TDirectBitmap>(200, 100, A8R8G8B8);
    RenderCommentPreview(style, 20, 200, 100, *target);
    // The shadow's limit is an alpha of 30 instead of 128, so its faint pixels count towards the
    // centre as well.
    const TInk red = InkOf(*target, 255, 0, 0), green = InkOf(*target, 0, 255, 0, 30);  // soft
    ASSERT_GT(red.Weight, 50);
    ASSERT_GT(green.Weight, 50);
    // Lines of 20 pixels (20 percent of 100): both lines inked, nothing below the block.
    TFontParams font = DefaultFontParams;
    font.FontName = u"Arial";
    TRef<TVectorText> layout = CreateVectorText(font, style.Lines);
    // Scales the layout so that one line is 20 pixels high, as in the preview.
    const double s = 20 / layout->GetLineHeight(1);
    // Ink above row 20 belongs to the first line, and ink at row 20 or lower shows that the second
    // was drawn.
    EXPECT_LT(red.MinY, 20);
    EXPECT_GE(red.MaxY, 20);
    EXPECT_LT(red.MaxY, layout->GetBitmapSize(s, 0).Height);
    // The shadow's ink sits 60 pixels (300 percent of a line) to the right, level with the text.
    EXPECT_NEAR(green.X - red.X, 60, 3);
    EXPECT_NEAR(green.Y, red.Y, 3);

    // Lines that are all empty draw nothing.
    style.Lines = {u"", u""};
    auto empty = New<TDirectBitmap>(200, 100, A8R8G8B8);
    RenderCommentPreview(style, 20, 200, 100, *empty);
    // The style still has its full-strength shadow, so an alpha of 0 everywhere rules out stray
    // shadow as well as text.
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 200; ++x)
            ASSERT_EQ(empty->Row(y)[4 * x + 3], 0);
}

}  // namespace
}  // namespace kov::test
