// The rich text view on a device whose characters are 7 pixels wide and lines 16 high (ascent
// 12): sizes at a zoom, wrapping that follows the control, mouse selection and the selection's
// tint measured in painted pixels.
#include "FixedTextDevice.h"
#include "RichEditTestUtil.h"
#include "RichTextTestUtil.h"
#include "qxDrawSurface.h"
#include "qxFrameRichText.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

namespace kov {
namespace {

using namespace richedit::test;
using RichTextStore::TTextBlockLine;
using RichTextStore::TTextPosition;
using RichTextStore::test::RunTexts;
using test::kFixedAdvance;

// Paints fills into a grid, blending by alpha; text draws nothing.
class TBlendSurface : public TDrawSurfaceEx {
public:
    // The grid starts opaque black, so a pixel that no fill reaches can't be mistaken for the page
    // or the tint.
    TBlendSurface(int32_t w, int32_t h) : W(w), H(h), Pixels(size_t(w * h), 0xFF000000) {}
    void FillRect(const TRect& r, TColor32 c, double) override
    {
        // The rectangle is moved by the surface's origin and cut to its clip, and the loops clamp
        // it to the grid as well, so no write lands outside Pixels.
        const TRect d = IntersectRects(OffsetRect(r, Origin.X, Origin.Y), ClipRect);
        const uint32_t a = c >> 24;
        for (int32_t y = std::max(0, d.Top); y < std::min(H, d.Bottom); ++y)
            for (int32_t x = std::max(0, d.Left); x < std::min(W, d.Right); ++x) {
                TColor32& p = Pixels[size_t(y * W + x)];
                // The result is opaque whatever the alpha of the fill; only the three colour
                // channels are blended. With 100 over 64 at alpha 128 a channel becomes (12800 +
                // 8128 + 127) / 255 = 82.
                TColor32 out = 0xFF000000;
                for (int shift = 0; shift < 24; shift += 8) {
                    const uint32_t s = c >> shift & 0xFF, t = p >> shift & 0xFF;
                    out |= ((s * a + t * (255 - a) + 127) / 255) << shift;
                }
                p = out;
            }
    }
    // Text is counted rather than drawn, so a probe inside a character reads the background and
    // tint alone.
    void DrawText(TTextElement*, TPoint, const TRect&) override { ++Texts; }
    void DrawImageAt(TImage*, const TRect&, int32_t, int32_t) override {}
    void DrawImage(TImage*, const TRect&, TImageDrawParams&) override {}
    TColor32 At(int32_t x, int32_t y) const { return Pixels[size_t(y * W + x)]; }
    int32_t W, H, Texts = 0;
    std::vector<TColor32> Pixels;
};

// View is a plain pointer: the reference made in SetUp ends with its statement and the control
// tree keeps the view alive. It must not be used once Root is released.
struct FrameRichText : ::testing::Test {
    TRef<test::TFixedTextDevice> Device = New<test::TFixedTextDevice>();
    TRef<TDrawFrame> RootFrame = TDrawFrame::CreateRoot(Device.Get());
    TRef<TFrameControl> Root;
    TFrameRichText* View = nullptr;

    void SetUp() override
    {
        Root = New<TFrameControl>(RootFrame.Get());
        Root->SetSize(800, 400);
        View = New<TFrameRichText>(Root->CreateChildFrame(), false).Get();
        View->SetSize(400, 200);
    }
    void TearDown() override
    {
        BeginFrameUpdate();
        Root.Reset();
        EndFrameUpdate();
    }
    void Type(const char16_t* text)
    {
        // InsertText only changes the store here; the FormatText call after it lays the text out,
        // so tests can read lines and panels straight away.
        View->Store->InsertText(text);
        View->FormatText(false);
    }
    void Mouse(int32_t x, int32_t y, uint8_t kind, TShiftState shift = 0)
    {
        // Regions are brought up to date before each event, because the tests resize the view
        // between events and the dispatch has to find it at its present place.
        Device->UpdateRegions(RootFrame.Get(), {0, 0}, {0, 0, 800, 400});
        // A move carries no button of its own, so a drag has to pass ssLeft in the shift state to
        // count as one.
        Device->DispatchMouse(RootFrame.Get(), {x, y}, {x, y}, shift, kind,
                              kind == fkMove ? 0 : fbLeft, true);
    }
    TFrameTextBlock* Block(int32_t i) const
    {
        return static_cast<TFrameTextBlock*>(View->Store->GetBlock(i));
    }
};

TEST_F(FrameRichText, ZoomScalesTheViewPanelsAndClicks)
{
    Type(u"abcdefghijklmnopqrstuvwxyz\rsecond");
    View->SetZoom(2);
    View->AutoHeight = true;
    View->SetDocWidth(300);
    EXPECT_EQ(View->Width(), 600);
    EXPECT_EQ(View->Store->LayoutWidth, 300);
    // Panels are measured in control pixels and blocks in document pixels, so height and top both
    // double at zoom 2 while LayoutWidth stays 300.
    for (int32_t i = 0; i < 2; ++i) {
        const TFrameTextBlock* b = Block(i);
        ASSERT_TRUE(b->Panel);
        EXPECT_GT(b->FormattedHeight, 0);
        EXPECT_EQ(b->Panel->Height(), 2 * b->FormattedHeight);
        EXPECT_EQ(b->Panel->Width(), 600);
        EXPECT_EQ(b->Panel->GetPosition().Y, 2 * b->Top);
    }
    EXPECT_EQ(View->Height(), 2 * View->Store->LayoutHeight);
    // Control x 200 is document x 100: between characters 14 and 15 (7 pixels each).
    Mouse(200, 10, fkDown);
    EXPECT_EQ(View->Store->Caret.Block, 0);
    EXPECT_EQ(View->Store->Caret.Offset, 100 / kFixedAdvance);
    EXPECT_FALSE(View->Store->HasSelection());
    // A drag extends the selection from the press.
    Mouse(2 * 7 * 20, 10, fkMove, ssLeft);
    EXPECT_EQ(View->Store->Anchor.Offset, 14);
    EXPECT_EQ(View->Store->Caret.Offset, 20);
}

TEST_F(FrameRichText, FollowsTheControlWidthNeverBelowTheMinimum)
{
    Type(u"aaaaaa bbbbbb cccccc");  // words of 42 pixels, spaces of 7
    struct TStep {
        int32_t Width, DocWidth;
        size_t Lines;
    };
    // The whole text needs 3 * 42 + 2 * 7 = 140 pixels and two words need 91. So 200 holds one
    // line, 100 breaks after the second word, and 10 is raised to 64, which holds one word a line.
    // The last step shows that the text widens again after the minimum was used.
    for (const TStep& step : {TStep{200, 200, 1}, TStep{100, 100, 2}, TStep{10, 64, 3},
                              TStep{300, 300, 1}}) {
        View->SetSize(step.Width, 100);
        EXPECT_EQ(View->Store->LayoutWidth, step.DocWidth) << step.Width;
        EXPECT_EQ(Block(0)->Lines.size(), step.Lines) << step.Width;
    }
}

TEST_F(FrameRichText, DoubleClickSelectsTheWord)
{
    Type(u"hello world again");
    // x 56 is offset 8, inside "world", which runs from offset 6 to 11. Positions are written as
    // offset first, then paragraph.
    Mouse(7 * 8, 5, fkDown, ssLeft);
    Mouse(7 * 8, 5, 3, ssLeft);
    EXPECT_EQ(View->Store->Anchor, (TTextPosition{6, 0}));
    EXPECT_EQ(View->Store->Caret, (TTextPosition{11, 0}));
}

TEST_F(FrameRichText, CrossRunSelectionTintsExactlyItsCharacters)
{
    const TColor32 page = RGBAToColor32(64, 64, 64, 255);
    View->SetPageColor(page);
    Type(u"abc def");  // runs "abc", " ", "def"
    // The selection has to cross two run borders for this test to mean anything, so the split into
    // three runs is checked first.
    ASSERT_EQ(RunTexts(Block(0)).size(), 3u);
    View->Store->SetSelection({1, 0}, {5, 0});  // "bc d"
    Device->UpdateRegions(RootFrame.Get(), {0, 0}, {0, 0, 800, 400});
    TBlendSurface s(800, 400);
    Device->PaintFrames(&s, RootFrame.Get(), {0, 0}, {0, 0, 800, 400});
    EXPECT_GT(s.Texts, 0);
    const TTextBlockLine& line = Block(0)->Lines.at(0);
    const int32_t top = line.Baseline - line.LineAscent, bottom = line.Baseline + line.LineDescent;
    // (100, 100, 255) at alpha 128 over (64, 64, 64).
    const auto mix = [](uint32_t s, uint32_t t) { return (s * 128 + t * 127 + 127) / 255; };
    const TColor32 tint = RGBAToColor32(mix(100, 64), mix(100, 64), mix(255, 64), 255);
    struct TProbe {
        int32_t X, Y;
        TColor32 Expected;
    };
    // The pairs sit on either side of each edge: x 6 and 7 around the start of "b", x 34 and 35
    // around the end of "d". x 21 is the first pixel of the second run, where overlapping fills
    // would blend twice and give another colour. The rows check that the tint fills the line's
    // height and stops there.
    const TProbe probes[] = {
        {1 * 7 - 1, line.Baseline, page}, {1 * 7, line.Baseline, tint},
        {3 * 7, line.Baseline, tint},     {5 * 7 - 1, line.Baseline, tint},
        {5 * 7, line.Baseline, page},     {10, top, tint},
        {10, bottom - 1, tint},
        {10, bottom, page},
    };
    for (const TProbe& p : probes)
        EXPECT_EQ(s.At(p.X, p.Y), p.Expected) << p.X << "," << p.Y;
}

TEST_F(FrameRichText, TransparentPageAddsNothing)
{
    TRect r{0, 0, 0, 0};
    // With no page colour the view reports an empty client rectangle; a half transparent colour is
    // already enough to make it report its full width.
    View->GetClientRect(r);
    EXPECT_TRUE(IsZeroRect(r));
    View->SetPageColor(RGBAToColor32(1, 2, 3, 128));
    View->GetClientRect(r);
    EXPECT_EQ(r.Right, View->Width());
}

TEST_F(FrameRichText, ParagraphsOwnTheirPanels)
{
    Type(u"a\rb\rc");
    EXPECT_EQ(View->ChildCount(), 3);
    // The selection runs from the start of the first paragraph to offset 1 of the third, which is
    // all the text. Replacing it joins the three paragraphs into one, and the panels of the
    // removed ones must leave the view with them.
    View->Store->SetSelection({0, 0}, {1, 2});
    View->Store->InsertText(u"x");
    EXPECT_EQ(View->ChildCount(), 1);
    EXPECT_EQ(PlainText(View->Store.Get()), "x");
}

}  // namespace
}  // namespace kov
