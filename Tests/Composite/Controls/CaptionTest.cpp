// Captions, panels and image controls: truncation, alignment, filters, fonts that follow the
// parent, backgrounds, hit thresholds, zoom, the dimmed disabled look and baseline rows.
#include "ControlsTestUtil.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxCommFrameControls.h"
#include "qxDrawSurface.h"
#include "qxFrameCaption.h"
#include "qxImage.h"
#include "qxStdFrameControls.h"
#include "qxTextElement.h"

namespace kov {
namespace {

using test::TControlTree;
using test::TEventCounter;

// Runs the caption, panel and image controls on a fresh control tree for each case, with text
// measured by the real font services. Expected text widths are measured here with the control's
// own font and frame, so no case depends on the pixel widths of a particular font. Where a case
// must know what was painted and in which order, the control paints onto a surface that only
// records the calls. Images are made in memory from bitmaps of known alpha, so hit tests and
// dimming can be worked out by hand.
int32_t TextWidth(TFrameControl* c, const UnicodeString& text)
{
    TFontParams f;
    c->GetFont(f);
    auto e = c->Frame()->CreateTextElement(text, 1, int32_t(text.size()), f, 0);
    return e ? e->GetWidth() : 0;
}

// Records the images drawn and where.
class TRecordingSurface : public TDrawSurfaceEx {
public:
    void FillRect(const TRect& r, TColor32 c, double) override { Fills.push_back({r, c}); }
    void DrawText(TTextElement* e, TPoint p, const TRect&) override { Texts.push_back({e, p}); }
    void DrawImageAt(TImage* i, const TRect&, int32_t x, int32_t y) override
    {
        // Both ways of drawing an image end in the same list, so a case need not know which one
        // the control chose.
        Images.push_back({i, {x, y}});
    }
    void DrawImage(TImage* i, const TRect&, TImageDrawParams& p) override
    {
        // The position is fractional here; the casts cut it toward zero.
        Images.push_back({i, {int32_t(p.Position.X), int32_t(p.Position.Y)}});
    }
    std::vector<std::pair<TRect, TColor32>> Fills;
    // Raw pointers without a reference: read an entry only while the painted control still holds
    // the element.
    std::vector<std::pair<TTextElement*, TPoint>> Texts;
    std::vector<std::pair<TImage*, TPoint>> Images;
};

// The caller must hold the returned reference for as long as it compares image pointers.
TRef<TImage> SolidImage(int32_t w, int32_t h, TColor32 c)
{
    auto b = New<TDirectBitmap>(w, h, A8R8G8B8);
    b->FillRect({0, 0, w, h}, c);
    return CreateImageFromBitmap(b.Get(), true, u"");
}

TEST(FrameCaption, TruncatesWithAnEllipsisAndShowsAllWhenWidened)
{
    TControlTree t;
    TFrameCaption* c = CreateFrameCaption(t.Root->CreateChildFrame(), u"c");
    const UnicodeString text = u"Slides and transitions";
    c->SetText(text);
    const int32_t full = TextWidth(c, text);
    // Guards the case itself: with a text of 60 pixels or less, a width of 40 might not test
    // truncation properly.
    ASSERT_GT(full, 60);
    c->SetSize(40, 20);
    // Mode 2 is the truncated state and mode 1 the whole text; HeadCount is the number of
    // characters kept before the ellipsis.
    EXPECT_EQ(c->Mode(), 2);
    EXPECT_GT(c->HeadCount(), 0);
    EXPECT_LT(c->HeadCount(), int32_t(text.size()));
    // The head and the ellipsis are measured separately because they are painted as two text
    // elements; their sum must stay within the 40 pixels.
    const int32_t drawn = TextWidth(c, text.substr(0, size_t(c->HeadCount()))) +
                          TextWidth(c, u"\u2026");
    EXPECT_LE(drawn, 40);
    c->SetSize(full + 20, 20);
    EXPECT_EQ(c->Mode(), 1) << "widened: the whole text";
    EXPECT_EQ(c->TextPos().X, 0) << "left-to-right text aligns left by default";
}

// A head fitted once is kept for the same width; a new text or font in that width fits again.
TEST(FrameCaption, AnotherTextInTheSameWidthIsFittedAgain)
{
    TControlTree t;
    TFrameCaption* c = CreateFrameCaption(t.Root->CreateChildFrame(), u"c");
    c->SetText(u"Slides and transitions");
    c->SetSize(60, 20);
    ASSERT_EQ(c->Mode(), 2);
    const int32_t wideHead = c->HeadCount();
    // The width stays 60, so a head count remembered by width alone would still be that of the
    // first text.
    c->SetText(u"WWWWWWWWWWWWWWWWWWWWWW");
    ASSERT_EQ(c->Mode(), 2);
    EXPECT_LT(c->HeadCount(), wideHead) << "wide letters: fewer of them fit";
    EXPECT_LE(TextWidth(c, UnicodeString(size_t(c->HeadCount()), u'W')) + TextWidth(c, u"\u2026"), 60);
    // Only the height changes, from 20 to 21. Going back to the first text must then give the
    // first head count again.
    c->SetSize(60, 21);
    c->SetText(u"Slides and transitions");
    EXPECT_EQ(c->HeadCount(), wideHead);
}

TEST(FrameCaption, TruncationNeverSplitsASurrogatePair)
{
    TControlTree t;
    TFrameCaption* c = CreateFrameCaption(t.Root->CreateChildFrame(), u"c");
    // Six characters outside the 16-bit range, so 12 code units; a cut after an odd number of
    // units would leave half a pair.
    const UnicodeString text = u"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600";
    c->SetText(text);
    const int32_t full = TextWidth(c, text);
    // Tries each width below the full one. A head of 0 is even too, so widths too narrow for one
    // character also pass.
    for (int32_t w = 2; w < full; ++w) {
        c->SetSize(w, 20);
        SCOPED_TRACE(w);
        EXPECT_EQ(c->HeadCount() % 2, 0) << "a head of whole pairs only";
    }
}

TEST(FrameCaption, RightToLeftTextAlignsRightAndDrawsTheEllipsisFirst)
{
    TControlTree t;
    TFrameCaption* c = CreateFrameCaption(t.Root->CreateChildFrame(), u"c");
    const UnicodeString text = u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05E9\u05DC\u05D5\u05DD";
    c->SetText(text);
    ASSERT_TRUE(c->RightToLeft());
    const int32_t full = TextWidth(c, text);
    c->SetSize(full + 30, 20);
    // The control is 30 pixels wider than the text, so right alignment puts the text's left edge
    // at 30.
    EXPECT_EQ(c->TextPos().X, 30) << "alignment 0: right for right-to-left text";
    c->SetSize(full / 2, 20);
    ASSERT_EQ(c->Mode(), 2);
    TRecordingSurface s;
    c->Paint(&s);
    // A truncated caption paints two elements, and the list keeps the paint order: the ellipsis
    // first, lying to the left of the head.
    ASSERT_EQ(s.Texts.size(), 2u);
    EXPECT_LT(s.Texts[0].second.X, s.Texts[1].second.X);
    EXPECT_EQ(s.Texts[0].first->Length(), 1) << "the ellipsis comes first";
}

TEST(FrameCaption, ButtonFilterStripsAcceleratorsAndSameTextChangesNothing)
{
    TControlTree t;
    TFrameCaption* c = CreateFrameCaption(t.Root->CreateChildFrame(), u"c");
    c->SetTextFilter(&StripAccelerators);
    TEventCounter changes(c, fcChange);
    c->SetText(u"&Open");
    EXPECT_EQ(c->GetText(), u"Open");
    EXPECT_EQ(changes.Count, 1);
    // The comparison is made on the filtered text: the raw "&Open" differs from the stored "Open",
    // yet no change is reported.
    c->SetText(u"&Open");
    EXPECT_EQ(changes.Count, 1) << "no re-layout for the same shown text";
    // A doubled ampersand becomes one literal ampersand and a single one is dropped, so "&& "
    // stays as "& " and "&Exit" becomes "Exit".
    EXPECT_EQ(StripAccelerators(u"&&Save && &Exit"), u"&Save & Exit");
}

TEST(FrameCaption, TextColourIsItsOwnWhileTheRestFollowsTheParent)
{
    TControlTree t;
    TFramePanel* p = CreateFramePanel(t.Root->CreateChildFrame(), u"p");
    TFontParams pf;
    p->GetFont(pf);
    p->SetFont(pf);
    TFrameCaption* c = CreateFrameCaption(p->CreateChildFrame(), u"c");
    // Set before the panel's font changes, so the later blue has a red of the caption's own to
    // override if inheritance went wrong.
    c->SetTextColor(0xFFFF0000);
    pf.Size += 4;
    pf.Colors.Color = MakeColor3(0, 0, 255);
    p->SetFont(pf);
    TFontParams cf;
    c->GetFont(cf);
    EXPECT_EQ(cf.Size, pf.Size) << "size follows";
    EXPECT_EQ(cf.FontName, pf.FontName);
    EXPECT_EQ(cf.Colors.Color.r, 255) << "colour stays its own";
    EXPECT_EQ(cf.Colors.Color.b, 0);
    // The colour flag is missing from the mask, while name, size and style go on following the
    // panel.
    EXPECT_EQ(c->InheritMask(), ffName | ffSize | ffStyle);
}

TEST(FrameCaption, ChildImagesLineUpOnTheirBaselines)
{
    TControlTree t;
    TFrameCaption* c = CreateFrameCaption(t.Root->CreateChildFrame(), u"c");
    c->SetText(u"Row");
    auto* a = new TFrameControl(c->CreateChildFrame());
    auto* b = new TFrameControl(c->CreateChildFrame());
    // Both pointers are used after Free: the tree keeps the controls until its destructor frees
    // the children.
    Free(a);
    Free(b);
    a->SetSize(20, 30);
    // Baselines count down from a control's top. For 24 and 10 to meet, the second control must
    // lie 14 pixels lower than the first.
    a->Baseline = 24;
    b->SetSize(16, 14);
    b->Baseline = 10;
    c->SetSize(200, 40);
    c->Layout();
    EXPECT_EQ(a->GetPosition().Y + a->Baseline, b->GetPosition().Y + b->Baseline);
    EXPECT_EQ(b->GetPosition().X, a->GetPosition().X + 20) << "side by side";
    // 36 is the two widths, 20 + 16, with no gap added between the children and the text.
    EXPECT_EQ(c->GetPreferredWidth(), 36 + TextWidth(c, u"Row"));
}

TEST(FramePanel, IgnoresColourUnderABackgroundImage)
{
    TControlTree t;
    TFramePanel* p = CreateFramePanel(t.Root->CreateChildFrame(), u"p");
    p->SetSize(50, 50);
    auto img = SolidImage(4, 4, 0xFF00FF00);
    p->SetBackgroundImage(img.Get(), false);
    p->SetColor(0xFF123456);
    EXPECT_EQ(p->GetColor(), 0u);
    p->SetBackgroundImage(nullptr, false);
    // The same call works once the image is gone, so it was the image and not the value that
    // blocked it.
    p->SetColor(0xFF123456);
    EXPECT_EQ(p->GetColor(), 0xFF123456u);
}

TEST(FrameImage, HitsFollowTheThresholdAndOpacity)
{
    TControlTree t;
    TFrameImage* im = CreateFrameImage(t.Root->CreateChildFrame(), u"x");
    auto b = New<TDirectBitmap>(10, 10, A8R8G8B8);
    b->FillRect({0, 0, 5, 10}, 0xC0FF0000);  // alpha 192 on the left half
    b->FillRect({5, 0, 10, 10}, 0x60FF0000);  // alpha 96 on the right
    auto img = CreateImageFromBitmap(b.Get(), true, u"");
    im->SetImage(img.Get(), true, 0);
    // The control took the bitmap's size, so control points and bitmap pixels coincide in the hits
    // below.
    EXPECT_EQ(im->Width(), 10);
    EXPECT_EQ(im->HitTest(2, 2), 0) << "a new image control lets the mouse through";
    im->SetHitThreshold(128);
    EXPECT_EQ(im->HitTest(2, 2), 1);
    EXPECT_EQ(im->HitTest(7, 2), 0);
    im->SetOpacity(0.5f);
    EXPECT_EQ(im->HitTest(2, 2), 0) << "192 x 0.5 < 128";
    im->SetHitThreshold(0);
    // The effective alpha here is only 96 x 0.5 = 48, yet it hits, since a threshold of 0 ignores
    // alpha.
    EXPECT_EQ(im->HitTest(7, 2), 1) << "threshold 0: the rectangle";
}

TEST(FrameImage, ZoomTwiceCentredFillsTheControl)
{
    TControlTree t;
    TFrameImage* im = CreateFrameImage(t.Root->CreateChildFrame(), u"x");
    auto img = SolidImage(50, 50, 0xFF0000FF);
    im->SetImage(img.Get(), true, 0);
    im->SetSize(100, 100);
    // The zoomed image is 50 x 2 = 100 pixels, exactly the control's size, so centring leaves no
    // offset.
    im->SetZoom(2, 0.5, 0.5);
    const TRect r = im->GetImageRect();
    EXPECT_EQ(r.Left, 0);
    EXPECT_EQ(r.Top, 0);
    EXPECT_EQ(r.Right, 100);
    EXPECT_EQ(r.Bottom, 100);
    // With no offset the mapping is a plain division by the zoom: 50 / 2 = 25.
    const TPointF p = im->ControlToImage({50, 50});
    EXPECT_FLOAT_EQ(p.X, 25);
}

TEST(FrameImage, DisabledDrawsAtHalfAlphaUnlessKeptNormal)
{
    TControlTree t;
    TFrameImage* im = CreateFrameImage(t.Root->CreateChildFrame(), u"x");
    auto img = SolidImage(4, 4, 0xFF00FF00);
    im->SetImage(img.Get(), true, 0);
    im->SetEnabled(false);
    TRecordingSurface s;
    im->Paint(&s);
    ASSERT_EQ(s.Images.size(), 1u);
    // Half of 255 is 127.5, and the expected alpha is the lower whole number.
    EXPECT_EQ(ImageAlphaAt(s.Images[0].first, 1, 1), 127);
    im->SetDisabledLook(1);
    TRecordingSurface s2;
    im->Paint(&s2);
    // The very image that was set is drawn, not a dimmed copy of it.
    EXPECT_EQ(s2.Images[0].first, img.Get());
}

}  // namespace
}  // namespace kov
