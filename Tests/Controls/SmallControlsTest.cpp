// The small pieces of the control library: the time row of option pages (stored milliseconds,
// empty and hostile values), clipped fills and frame outlines, the left-right button's one
// report per click burst on the manual clock, and the information icon (sizes per scale, the
// dark inversion, the hint text and its box).
#include "ControlLibTestUtil.h"
#include "SysLock.h"
#include "qxCommFrameControls.h"
#include "qxFrameExtraControls.h"
#include "qxFrameIconHint.h"
#include "qxFrameMessageBox.h"
#include "qxFrameOptionsList.h"
#include "qxFrameRectUtils.h"
#include "qxImage.h"
#include "qxKovFrameOptionsProps.h"
#include "qxKovTimeEdit.h"
#include "qxStdFrameControls.h"
#include "qxStdFrameEdit.h"
#include "qxStrings.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"

namespace kov {
namespace {

// Builds small controls and drawing helpers in an in-memory frame tree, drives them through their
// calls and reads back text, pixels, sizes or events. Time rows go through this host, whose tree
// must outlive the two plain pointers into it. Drawing tests paint on a surface that starts as
// zeros, so a pixel that is not zero was painted. The button test moves a process-wide manual
// clock by hand and switches it off at its end. The hint tests let a script answer each box that a
// click opens.
struct TTimeRowHost {
    TTimeRowHost()
    {
        List = CreateOptionsList(Tree.Root.Get());
        // The cast is unchecked, so it holds only as long as CreateTimeEditProp builds a
        // TTimeEditOptionsProp.
        Row = static_cast<TTimeEditOptionsProp*>(List->AddLine()->AddProp(&CreateTimeEditProp));
    }
    UnicodeString Shown() const { return Row->TimeEdit->GetText(); }
    test::TFixedTree Tree;
    TFrameOptionsList* List = nullptr;
    TTimeEditOptionsProp* Row = nullptr;
};

TEST(TimeEditRow, StoredMillisecondsShowAsSecondsAndReadBack)
{
    TTimeRowHost h;
    EXPECT_TRUE(h.Row->IsValueEditor());
    EXPECT_EQ(h.Row->GetText(), u"0") << "starts at 0";
    h.Row->SetText(u"2500");
    EXPECT_EQ(h.Shown(), u"2.5");
    EXPECT_EQ(h.Row->GetText(), u"2500");
    // The same value again is not set again: a text typed for it stays as typed.
    h.Row->TimeEdit->Editor->SelectAll();
    // Replacing the whole selection acts like typing: the text becomes 2.50 while the time it
    // stands for stays 2500 ms.
    h.Row->TimeEdit->Editor->ReplaceSelection(u"2.50");
    // If the typed text gave another time, the SetText below would be a real change and would
    // prove nothing about equal values.
    ASSERT_EQ(h.Row->TimeEdit->GetTime(), 2500);
    h.Row->SetText(u"2500");
    EXPECT_EQ(h.Shown(), u"2.50");
    // 61000 ms is one minute and 1.0 second, so the seconds are padded to two digits behind the
    // minute.
    h.Row->SetText(u"61000");
    EXPECT_EQ(h.Shown(), u"1:01.0") << "minutes only when the value needs them";
}

TEST(TimeEditRow, EmptyAndBadStoredValues)
{
    struct Case {
        const char16_t* Write;
        const char16_t* Read;
        const char* Why;
    } cases[] = {
        {u"", u"", "empty empties the field"},
        {u"1500", u"1500", "a value fills it again"},
        {u"abc", u"1500", "not a number: kept"},
        {u"12.5", u"1500", "not an integer: kept"},
        {u"-", u"1500", "a sign alone: kept"},
        {u" 7", u"1500", "blanks: kept"},
        {u"99999999999999999999999", u"1500", "too many digits: kept"},
        {u"-4000", u"0", "negative: the field has no range, so 0"},
        {u"999999999999999999", u"235929599999", "beyond the field: clamped, not wrapped"},
    };
    // One row serves all the cases, so their order matters: the 1500 written by the second case is
    // what the five rejected texts after it must leave in place.
    TTimeRowHost h;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        h.Row->SetText(c.Write);
        EXPECT_EQ(h.Row->GetText(), c.Read);
    }
    h.Row->SetText(u"");
    // The shortcut that skips an equal value must not apply to an emptied field, or this 0 would
    // be dropped and the row would still read back as empty.
    h.Row->SetText(u"0");
    EXPECT_EQ(h.Row->GetText(), u"0") << "a value equal to the hidden time still shows";
    EXPECT_FALSE(h.Shown().empty());
}

TEST(TimeEditRow, ParserTable)
{
    // The limit is tested on both sides: 235929599999 passes unchanged and one more is cut back to
    // it. The 18-digit negative text parses and is then clamped, while the 19-digit one is refused
    // although it would fit in an int64_t.
    struct Case {
        const char16_t* Text;
        bool Ok;
        int64_t Value;
    } cases[] = {
        {u"0", true, 0},
        {u"-0", true, 0},
        {u"2500", true, 2500},
        {u"-2500", true, -2500},
        {u"235929599999", true, TimeEditValueLimit},
        {u"235929600000", true, TimeEditValueLimit},
        {u"-999999999999999999", true, -TimeEditValueLimit},
        {u"1234567890123456789", false, 0},
        {u"", false, 0},
        {u"+5", false, 0},
        {u"5x", false, 0},
        {u"\x0661", false, 0},  // an Arabic-Indic digit is not a decimal digit here
    };
    for (const Case& c : cases) {
        // No case expects 42, so finding it afterwards shows that a failed parse leaves the output
        // variable untouched.
        int64_t v = 42;
        EXPECT_EQ(ParseTimeEditValue(c.Text, v), c.Ok);
        EXPECT_EQ(v, c.Ok ? c.Value : 42);
    }
}

TEST(FrameRects, FillClippedRectCutsToTheClipAndSkipsTransparentColours)
{
    test::TPixelSurface s(10, 10);
    // Right and bottom edges are exclusive, so this clip covers pixels 2 to 7 in both directions.
    // The fill calls take x, y, width and height instead of edges.
    const TRect clip{2, 2, 8, 8};
    // The top byte of a colour is its alpha. This rectangle overlaps the clip, so the empty result
    // can only come from the alpha of 0.
    EXPECT_TRUE(FillClippedRect(&s, 0, 0, 5, 5, clip, 0x00FF0000).IsEmpty());
    EXPECT_EQ(s.At(3, 3), 0u) << "alpha 0 draws nothing";
    // The fill starts at x 8, exactly where the clip ends. Touching edges share no pixel, so the
    // result is the all-zero rectangle.
    const TRect miss = FillClippedRect(&s, 8, 0, 2, 10, clip, 0xFF00FF00);
    EXPECT_RECT(miss, 0, 0, 0, 0);
    EXPECT_EQ(s.At(9, 5), 0u);
    // 0 to 5 cut by 2 to 8 leaves 2 to 5 each way, so (4, 4) is the last pixel inside; (1, 1) lies
    // before the clip and (5, 5) just past the exclusive corner.
    const TRect hit = FillClippedRect(&s, 0, 0, 5, 5, clip, 0xFF0000FF);
    EXPECT_RECT(hit, 2, 2, 5, 5);
    EXPECT_EQ(s.At(2, 2), 0xFF0000FFu);
    EXPECT_EQ(s.At(1, 1), 0u);
    EXPECT_EQ(s.At(5, 5), 0u);
}

TEST(FrameRects, DrawFrameRectDrawsTheOutlineOnly)
{
    struct Case {
        TRect R;
        int32_t Painted;
        const char* Why;
    } cases[] = {
        {{1, 1, 6, 5}, 14, "5 x 4: 5 + 5 + 2 + 2"},
        {{1, 1, 6, 2}, 5, "one pixel high: top and bottom overlap, no sides"},
        {{0, 0, 1, 1}, 1, "a single pixel"},
        {{3, 3, 3, 3}, 0, "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        test::TPixelSurface s(10, 10);
        DrawFrameRect(&s, c.R, {0, 0, 10, 10}, 0xFF112233);
        // A pixel drawn twice counts once, so this measures which pixels are covered. The 5 x 4
        // case covers 20 less the 3 x 2 inside, which is 14.
        int32_t n = 0;
        for (TColor32 p : s.Pixels)
            n += p != 0;
        EXPECT_EQ(n, c.Painted);
    }
    test::TPixelSurface s(10, 10);
    DrawFrameRect(&s, {1, 1, 6, 5}, {0, 0, 10, 10}, 0xFF112233);
    EXPECT_EQ(s.At(3, 2), 0u) << "the inside stays";
    EXPECT_EQ(s.At(1, 3), 0xFF112233u);
    EXPECT_EQ(s.At(5, 3), 0xFF112233u);
    test::TPixelSurface c(10, 10);
    // The clip ends at x 3, so the top line is painted up to x 2 and the right side at x 5 is
    // lost.
    DrawFrameRect(&c, {1, 1, 6, 5}, {0, 0, 3, 10}, 0xFF112233);
    EXPECT_EQ(c.At(5, 1), 0u) << "clipped";
    EXPECT_EQ(c.At(2, 1), 0xFF112233u);
}

// Notes which half stood behind each report. ClickedButton has to be read during the event,
// because the button has cleared it by the time ProcessUpdates returns.
struct TClickCounter : TEventHandler {
    void HandleEvent(TRefObject* sender, int32_t code, void*) override
    {
        // The cast relies on this handler being attached to left-right buttons only.
        if (code == fcClick)
            Halves.push_back(static_cast<TFrameLeftRightButton*>(sender)->ClickedButton);
    }
    std::vector<TFrameSpeedButton*> Halves;
};

TEST(LeftRightButton, ABurstOfClicksReportsOnceThenTheOtherHalfReportsItself)
{
    SetManualTime(true);
    SetManualTimeMs(1000);
    {
        // The inner scope destroys the tree and its button while the clock is still manual.
        test::TFixedTree t;
        TFrameLeftRightButton* b = CreateLeftRightButton(t.Root->CreateChildFrame());
        EXPECT_EQ(b->LeftButton->Width(), 23);
        EXPECT_EQ(b->RightButton->GetPosition().X, 22) << "the halves share a column";
        // The right half starts at 22 and is 23 wide, which gives 45 instead of 46.
        EXPECT_EQ(b->Width(), 45);
        EXPECT_EQ(b->Height(), 23);
        TClickCounter counter;
        b->GetEvents()->Add(fcClick, &counter);
        // The clicks land at 1000 and 1020 ms. At 1060 the first is 60 ms old and the second only
        // 40, so a report at that point shows that the second click does not restart the wait.
        b->LeftButton->Click();
        AdvanceManualTime(20);
        b->LeftButton->Click();
        t.Device->ProcessUpdates();
        EXPECT_TRUE(counter.Halves.empty()) << "reported only after 50 ms";
        AdvanceManualTime(40);
        t.Device->ProcessUpdates();
        ASSERT_EQ(counter.Halves.size(), 1u);
        EXPECT_EQ(counter.Halves[0], b->LeftButton);
        EXPECT_EQ(b->ClickedButton, nullptr);
        AdvanceManualTime(60);
        // This click comes at 1120 ms and is checked at 1171, just past its own wait, so it forms
        // a burst of its own.
        b->RightButton->Click();
        AdvanceManualTime(51);
        t.Device->ProcessUpdates();
        ASSERT_EQ(counter.Halves.size(), 2u);
        EXPECT_EQ(counter.Halves[1], b->RightButton);
        EXPECT_EQ(b->PendingCount, 0);
        // The counter is declared after the tree and is destroyed first, so it must be taken off
        // the button while both still exist.
        b->GetEvents()->RemoveHandler(&counter);
    }
    SetManualTime(false);
}

TEST(LeftRightButton, HalvesScaleWithTheStyleSet)
{
    // 144 pixels per inch is 1.5 times the base of 96.
    test::TFixedTree t(144);
    TFrameLeftRightButton* b = CreateLeftRightButton(t.Root->CreateChildFrame());
    EXPECT_EQ(b->LeftButton->Width(), 34) << "nearest(23 x 1.5) = 34.5 rounds to even";
    // Two halves of 34 less the shared column; the total follows from the rounded halves, not from
    // scaling 45, which would give 67.5.
    EXPECT_EQ(b->Width(), 67);
}

TEST(IconHint, IconSizesFollowTheScaleBuckets)
{
    // Each step is tested on both sides: 119 still gives the 16-pixel icon and 120 the next size.
    // Between steps the size holds instead of scaling smoothly.
    struct Case {
        float Ppi;
        int32_t Size;
    } cases[] = {{96, 16}, {119, 16}, {120, 20}, {143, 20}, {144, 24}, {191, 24}, {192, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Ppi);
        test::TFixedTree t(c.Ppi);
        TFramePanel* p = CreateFramePanel(t.Root->CreateChildFrame(), u"");
        TPopupHintHelper* h = PopupHintHelperOf(p);
        EXPECT_EQ(PopupHintHelperOf(p), h) << "one helper per control";
        for (int32_t state = 0; state < 3; ++state) {
            TImage* icon = h->GetIcon(state);
            ASSERT_NE(icon, nullptr);
            EXPECT_EQ(icon->Params.Width, c.Size);
            EXPECT_EQ(icon->Params.Height, c.Size);
        }
        ASSERT_NE(h->IconControl, nullptr);
        EXPECT_EQ(h->IconControl->GetName(), u"IconImage");
        EXPECT_EQ(h->IconControl->Width(), c.Size);
    }
}

TEST(IconHint, DarkStyleSetsInvertTheIconsColours)
{
    test::TFixedTree light;
    TFramePanel* lp = CreateFramePanel(light.Root->CreateChildFrame(), u"");
    TImage* normal = PopupHintHelperOf(lp)->GetIcon(0);
    // The dark set uses 96 like the light one, so both icons have the same size and can be
    // compared pixel by pixel.
    auto darkStyles = New<TControlStyles>(GetStylesStore(1), 96.f, 96.f);
    ASSERT_TRUE(darkStyles->IsDark()) << "theme 1 is the dark set";
    // The set is swapped before the second panel is made, so that panel's helper takes its icon
    // from the dark set. The first icon was fetched beforehand.
    light.Root->Styles = darkStyles;
    TFramePanel* dp = CreateFramePanel(light.Root->CreateChildFrame(), u"");
    TImage* inverted = PopupHintHelperOf(dp)->GetIcon(0);
    ASSERT_NE(inverted, normal);
    // Copying into bitmaps of a known 32-bit format lets a row be read as an array of TColor32,
    // whatever the format of the icons themselves.
    TDirectBitmap a(16, 16, A8R8G8B8), b(16, 16, A8R8G8B8);
    a.CopyFrom(normal->GetBitmap());
    b.CopyFrom(inverted->GetBitmap());
    const auto pa = reinterpret_cast<const TColor32*>(a.Row(8))[8];
    const auto pb = reinterpret_cast<const TColor32*>(b.Row(8))[8];
    EXPECT_EQ(pb, InvertColor32(pa));
    EXPECT_EQ(pb >> 24, pa >> 24) << "alpha kept";
    // The tree gets its own set back before it is torn down.
    light.Root->Styles = light.Styles;
}

TEST(IconHint, TwoHintLinesOpenABoxOfTwoLinesOnAClick)
{
    test::TScriptedFormsScope scope;
    test::TFixedTree t;
    TFramePanel* p = CreateFramePanel(t.Root->CreateChildFrame(), u"");
    TPopupHintHelper* h = PopupHintHelperOf(p);
    h->GetHintLines()->Add(u"A");
    h->GetHintLines()->Add(u"B");
    EXPECT_EQ(h->HintText(), u"A\r\nB");
    int32_t opened = 0;
    UnicodeString caption;
    std::vector<UnicodeString> lines;
    // The script acts as the user whenever a form opens, and its Escape dismisses the box. It
    // captures locals by reference, so it must not run after this test returns.
    test::TScriptedServices::Script = [&](test::TScriptedServices* s) {
        ++opened;
        caption = s->Caption;
        // With any other first child the cast gives null, the lines stay empty and the comparison
        // below fails instead of the test crashing.
        auto* box = dynamic_cast<TFrameMessageBox*>(s->Tree.Root->GetChild(0));
        if (box)
            for (TFrameCaption* c : box->Lines)
                lines.push_back(c->GetText());
        s->Tree.Key(vkEscape);
    };
    h->IconControl->Click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(caption, u"Information") << "no stray question mark";
    // This check has to come before the next click, because the script appends the lines of each
    // box without clearing the list.
    EXPECT_EQ(lines, (std::vector<UnicodeString>{u"A", u"B"}));
    EXPECT_EQ(h->IconControl->GetImage(), h->GetIcon(1)) << "hovered after the box closed";
    p->Click();
    EXPECT_EQ(opened, 2) << "a click on the control opens it too";
    h->GetHintLines()->Clear();
    h->GetHintLines()->Add(u"bell\x07 tab\t nul\x01");
    p->Click();
    EXPECT_EQ(opened, 3) << "control characters show and the box still answers";
}

}  // namespace
}  // namespace kov
