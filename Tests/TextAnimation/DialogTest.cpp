// The text animation dialog on a form without a window: the rules it opens with (defaults,
// scaled durations), the user text block from a slide object, the selector's order, what Ok
// writes, the form state, the grips on the time track, and the preview's playback, keys, zoom
// and glyph placements.
#include "ObjectsTestSupport.h"
#include "TextAnimationTestUtil.h"
#include "qxFrameCaption.h"
#include "qxFrameEdit.h"
#include "qxFrameMediaControls.h"
#include "qxTextTransformOptionsFrame.h"
#include "qxTextTransformOptionsUtils.h"
#include "qxTextTransformer.h"
#include "qxStdFrameControls.h"
#include "qyClock.h"

namespace kov {
namespace {

using test::TextAnimationFixture;
namespace tf = qxTextTransformOptionsFrame;

// A text object shown from 1000 ms to 9000 ms (two keyframes) whose rules were made for 4000 ms.
constexpr std::string_view kTextObject =
    "  object T:Text\n    GUID={00000000-0000-0000-0000-000000000006}\n"
    "    Text=\"Hello\\nWorld\"\n    FontName=DejaVu Sans\n    TextAlign=right\n"
    "    TextTransform=1\n    TextBaseTime=4000\n"
    "    TextParams={mod:3,in:{ord:1,dur:30,glstl:\"Fade\"},out:{effstl:\".eq\",dur:20},zz:1}\n"
    "    object KeyPoint1:KeyPoint\n      Time=1000\n      grps=255\n    end\n"
    "    object KeyPoint2:KeyPoint\n      Time=9000\n      grps=255\n    end\n  end\n";

// The scripted forms scope is a member, so it exists before SetUp creates the dialog and is still
// there when TearDown frees it. Tests either use the dialog as created, with only the sample
// texts, or call OpenFor to give it a slide object.
struct DialogFixture : TextAnimationFixture {
    test::TScriptedFormsScope Forms;
    TTextTransformOptionsFrame* Dialog = nullptr;
    TFormServices* Services = nullptr;
    test::TSlideFixture Slide;

    void SetUp() override
    {
        TextAnimationFixture::SetUp();
        Dialog = CreateTextAnimationDialog(true);
        Services = Dialog->FormServices;
        Services->SetClientSize(900, 600);
        // List comes from the base fixture. Pointing it at the dialog's options list lets the base
        // helpers, such as Text and At, read the dialog's rules.
        List = Dialog->List;
    }
    void TearDown() override
    {
        // Freeing the form services takes the dialog and its controls along, inside one frame
        // update. The shared images go after that, when no control is left that could show them,
        // and the base fixture is torn down last.
        BeginFrameUpdate();
        Free(Services);
        EndFrameUpdate();
        FreeTextAnimationImages();
        TextAnimationFixture::TearDown();
    }
    // The host's steps before the form runs.
    void OpenFor(TKovObjectProps* object)
    {
        // The user block comes first because its time span is needed to scale the rules below.
        TRef<tf::TTextBlock> user = tf::MakeUserTextBlock(object);
        UnicodeString params;
        int64_t baseTime = 0;
        GetTextAnimation(object, params, baseTime);
        // The scale relates the time the rules were made for to the time the object is shown now.
        // A base of 4000 ms on a span of 8000 ms gives 0.5, so an effect keeps its length in
        // milliseconds while its percentage halves.
        Dialog->LoadAnimation(params, tf::EffectTimeScale(user.Get(), double(baseTime)));
        Dialog->SetBlockTimes({user->Duration, user->StartTrim, user->EndTrim}, false);
        // Index 0 puts the user text ahead of the samples and makes it the selected block.
        Dialog->InsertTextBlock(0, user, true);
    }
    // Hands a key press straight to the dialog, with no window involved. The result is the Handled
    // flag: true when the dialog used the key, false when it is left for the form.
    bool Key(uint16_t key, TShiftState shift = 0)
    {
        TKeyboardData k{key, shift, kdKeyDown, false};
        Dialog->BubbleKey(k);
        return k.Handled;
    }
};

// This object has no rules and no base time. The defaults therefore load unscaled, 30 staying 30,
// and fixed effect times are off.
TEST_F(DialogFixture, AnObjectWithoutAnimationOpensWithTheDefaultRules)
{
    Slide.Load("  object T:Text\n    Text=Hi\n  end\n");
    OpenFor(Slide.Child(0));
    EXPECT_TRUE(List->IsDirectionOn(0));
    EXPECT_TRUE(List->IsDirectionOn(1));
    EXPECT_EQ(Text(u"in.effstl"), u"Linear_Dissolve");
    EXPECT_DOUBLE_EQ(List->GetDuration(0), 30);
    EXPECT_EQ(Text(u"in.glstl"), u"Fade");
    EXPECT_EQ(Text(u"out.effstl"), u".eq");
    EXPECT_DOUBLE_EQ(List->GetDuration(1), 30);
    EXPECT_FALSE(Dialog->FixedEffectTimes());
}

TEST_F(DialogFixture, ABaseTimeScalesTheDurationsAndOkStoresTheSpan)
{
    Slide.Load(kTextObject);
    TKovObjectProps* object = Slide.Child(0);
    OpenFor(object);
    // The keyframes at 1000 and 9000 ms give the span of 8000.
    EXPECT_EQ(Dialog->Effective(), 8000);
    EXPECT_DOUBLE_EQ(List->GetDuration(0), 15) << "4000 ms rules on an 8000 ms span: halved";
    EXPECT_DOUBLE_EQ(List->GetDuration(1), 10);
    EXPECT_TRUE(Dialog->FixedEffectTimes());

    // Ok: the host writes the text and, with fixed times, the user block's duration.
    const UnicodeString text = Dialog->GetAnimationText();
    // With fixed times the current duration is stored as the new base time; otherwise 0 is stored,
    // which ties the rules to no particular length.
    ASSERT_TRUE(SetTextAnimation(object, text, true, Dialog->FixedEffectTimes()
                                                         ? double(Dialog->Blocks[0]->Duration)
                                                         : 0));
    UnicodeString params;
    int64_t base = 0;
    GetTextAnimation(object, params, base);
    // The base must move to 8000 together with the halved durations. If 4000 stayed beside dur:15,
    // the next opening would halve the rules again.
    EXPECT_EQ(base, 8000);
    EXPECT_NE(params.find(u"zz:1"), UnicodeString::npos) << "keys the dialog does not edit stay";
    EXPECT_NE(params.find(u"dur:15"), UnicodeString::npos);
}

// The first load sets a known state. The second text breaks off in the middle and comes with a
// scale of 2, so an unchanged duration of 40 shows that neither the rules nor the scale were
// applied.
TEST_F(DialogFixture, RulesThatDoNotParseLeaveTheListAsItWas)
{
    Dialog->LoadAnimation(u"{mod:2,out:{dur:40}}", 0);
    Dialog->LoadAnimation(u"{mod:3,in:", 2);
    EXPECT_EQ(TJSONItem::GetInteger(At(u"mod"), 0), 2);
    EXPECT_DOUBLE_EQ(List->GetDuration(1), 40);
    Dialog->LoadAnimation(u"[1,2]", 0);
    EXPECT_EQ(TJSONItem::GetInteger(At(u"mod"), 0), 2) << "an array is no rules";
}

TEST_F(DialogFixture, TheUserBlockTakesTheObjectsTextSpanAndFont)
{
    Slide.Load(kTextObject);
    TRef<tf::TTextBlock> b = tf::MakeUserTextBlock(Slide.Child(0));
    EXPECT_EQ(b->Lines, (std::vector<UnicodeString>{u"Hello", u"World"}))
        << "quotes around the whole text go; the escaped break splits";
    EXPECT_EQ(b->Duration, 8000);
    // The trims of 1000 and -1000 are equal and opposite, so the effective length stays the full
    // 8000 ms.
    EXPECT_EQ(b->StartTrim, 1000);
    EXPECT_EQ(b->EndTrim, -1000);
    EXPECT_EQ(b->Effective(), 8000);
    EXPECT_EQ(b->Font.FontName, u"DejaVu Sans");
    // The object's right alignment arrives as 2.
    EXPECT_EQ(b->Alignment, 2);
    EXPECT_EQ(b->SourceObject, Slide.Child(0));
    EXPECT_EQ(b->Caption, u"User Text");
}

// Before an object is opened the three samples fill indexes 0 to 2. The user block goes in at 0
// and moves them to 1 to 3, so index 3 is then the three-line sample that was selected at the
// start.
TEST_F(DialogFixture, TheSelectorListsTheUserTextThenTheSamples)
{
    EXPECT_EQ(Dialog->Selected, Dialog->Blocks[2]) << "the three-line sample at the start";
    EXPECT_EQ(Dialog->Selected->Lines.size(), 3u);
    Slide.Load(kTextObject);
    OpenFor(Slide.Child(0));
    EXPECT_EQ(Dialog->SelectorItems,
              (std::vector<UnicodeString>{u"User Text", u"Sample Text 1", u"Sample Text 2",
                                          u"Sample Text 3"}));
    EXPECT_EQ(Dialog->Selected, Dialog->Blocks[0]);
    ASSERT_TRUE(Dialog->SelectTextBlock(3));
    EXPECT_EQ(Dialog->Selected->Lines.size(), 3u);
    EXPECT_EQ(Dialog->Selected->Effective(), 8000) << "the samples take the object's times";
    // Index 4 is one past the last block; the call refuses it and returns false.
    EXPECT_FALSE(Dialog->SelectTextBlock(4));
    // A null block is refused with -1 in place of an index.
    EXPECT_EQ(Dialog->InsertTextBlock(0, {}, true), -1);
}

// The state is a text of fields split by bars. After the first bar come the zoom in hundredths of
// a percent, so 150% is 15000, and the width of the options column. The part before the first bar
// is left out of the comparisons.
TEST_F(DialogFixture, TheFormStateRoundTrips)
{
    Dialog->ZoomEdit->SetText(u"150%");
    Dialog->ApplyZoom();
    const UnicodeString state = Dialog->GetFormState(nullptr);
    const size_t bar = state.find(u'|');
    // Without a bar the substr call below would throw, so the test has to end here.
    ASSERT_NE(bar, UnicodeString::npos);
    EXPECT_EQ(state.substr(bar), u"|15000|" + IntToStr(Dialog->OptionsColumn->Width()));
    // A different zoom text goes in first; otherwise the 150% below could simply be left over.
    Dialog->ZoomEdit->SetText(u"100%");
    Dialog->RestoreFormState(nullptr, state);
    EXPECT_EQ(Dialog->ZoomEdit->GetText(), u"150%");
    const UnicodeString again = Dialog->GetFormState(nullptr);
    EXPECT_EQ(again.substr(again.find(u'|')), state.substr(bar));
    // None of the three fields is usable here: one is a word, one is negative and one is a letter.
    Dialog->RestoreFormState(nullptr, u"garbage|-5|x");
    EXPECT_EQ(Dialog->ZoomEdit->GetText(), u"150%") << "a damaged state changes nothing";
}

// --- grips -------------------------------------------------------------------------------------

TEST_F(DialogFixture, GripsShowTheEffectTimesAndTheirOverlap)
{
    // A length of 10000 ms makes the numbers easy to follow: 1 percent is 100 ms, so a duration of
    // 30 is 3000 ms.
    Dialog->SetBlockTimes({10000, 0, 0}, true);
    Dialog->LoadAnimation(u"{mod:3,in:{ord:1,dur:30},out:{dur:30}}", 0);
    Dialog->UpdateOverlapBand();
    ASSERT_TRUE(Dialog->Grips[0]->Label && Dialog->Grips[1]->Label);
    EXPECT_EQ(Dialog->Grips[0]->EffectTime, 3000);
    EXPECT_FALSE(Dialog->OverlapBand->GetVisible()) << "30 % and 30 %: apart";

    // The in effect covers 0 to 0.6 of the track and the out effect covers 0.4 to 1, counted back
    // from the end. The band must span the shared part, 0.4 to 0.6.
    Dialog->LoadAnimation(u"{mod:3,in:{ord:1,dur:60},out:{dur:60}}", 0);
    Dialog->UpdateOverlapBand();
    ASSERT_TRUE(Dialog->OverlapBand->GetVisible());
    // XFromPosition counts from the tracker's own left edge. Adding the tracker's position gives
    // the coordinates the band's bounds are in.
    const double x40 = Dialog->Tracker->XFromPosition(0.4) + Dialog->Tracker->GetPosition().X;
    const double x60 = Dialog->Tracker->XFromPosition(0.6) + Dialog->Tracker->GetPosition().X;
    const TRect band = Dialog->OverlapBand->GetBoundsRect();
    EXPECT_NEAR(band.Left, x40, 2);
    EXPECT_NEAR(band.Right, x60, 2);

    // Mode 1 leaves only the in effect on. The out rules still say 60, but a direction that is off
    // counts as no time at all.
    Dialog->LoadAnimation(u"{mod:1,in:{ord:1,dur:60},out:{dur:60}}", 0);
    Dialog->UpdateOverlapBand();
    EXPECT_FALSE(Dialog->Grips[1]->GetVisible()) << "an effect that is off hides its grip";
    EXPECT_EQ(Dialog->Grips[1]->EffectTime, 0);
    EXPECT_EQ(Dialog->Grips[1]->Fraction, 0);
}

TEST_F(DialogFixture, GripLabelsShowSecondsWithTheUnit)
{
    Dialog->SetBlockTimes({10000, 0, 0}, true);
    Dialog->LoadAnimation(u"{mod:3,in:{ord:1,dur:30},out:{dur:30}}", 0);
    Dialog->UpdateOverlapBand();
    for (TGrip* g : Dialog->Grips)
        EXPECT_EQ(g->EffectTime, 3000);
    // The label text is checked through the formatter itself: 3000 ms becomes seconds with one
    // decimal, and the second argument adds the unit.
    EXPECT_EQ(tf::FormatEffectTime(Dialog->Grips[1]->EffectTime, true), u"3.0 s");
}

// The out effect runs from its grip to the end of the track, so dragging the grip left makes it
// longer. A point 500 pixels before the track must be held at the start, which gives 100 percent
// and no more.
TEST_F(DialogFixture, DraggingTheOutGripPastTheStartGivesTheWholeDuration)
{
    Dialog->SetBlockTimes({10000, 0, 0}, true);
    Dialog->LoadAnimation(u"{mod:3,in:{ord:1,dur:30},out:{dur:30}}", 0);
    Dialog->UpdateOverlapBand();
    TGrip* out = Dialog->Grips[1];
    // The press lands one pixel inside the grip. The screen position is worked out before the
    // drag, because the grip may move with the mouse.
    const TPoint at = out->ClientToScreen(1, 1);
    TMouseEx m;
    m.Kind = fkDown;
    m.Button = fbLeft;
    m.Shift = ssLeft;
    m.ScreenPos = at;
    out->MouseEvent(m);
    m.Kind = fkMove;
    // A move names no button of its own; the left button held during the drag shows only in Shift,
    // which keeps its value from the press.
    m.Button = 0;
    m.ScreenPos = {Dialog->Tracker->ClientToScreen(0, 0).X - 500, at.Y};
    out->MouseEvent(m);
    EXPECT_DOUBLE_EQ(List->GetDuration(1), 100);
}

// The two grips mirror each other. Number 0 has its right angle at the bottom right and number 1
// at the bottom left, so the same checks run with the x positions swapped.
TEST(TextAnimationGrips, TrianglesFillTheirHalfOfTheSquare)
{
    const int32_t g = 9;
    for (int32_t index : {0, 1}) {
        TImage* image = GetGripImage(index, g);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->Params.Width, g);
        TDirectBitmap* bmp = image->GetDirectBitmap();
        // A pixel takes four bytes, in the order blue, green, red, alpha.
        auto alpha = [&](int32_t x, int32_t y) { return bmp->Row(y)[x * 4 + 3]; };
        // With a size of 9 this is column 8 for index 0 and column 0 for index 1; farX is then the
        // other edge.
        const int32_t rightAngleX = index == 0 ? g - 1 : 0;
        const int32_t farX = g - 1 - rightAngleX;
        EXPECT_EQ(alpha(rightAngleX, g - 1), 255) << "the right angle is covered";
        EXPECT_EQ(alpha(farX, 0), 0) << "the opposite corner is empty";
        // The slanted edge may cover a pixel only in part, so the far end of the row need only be
        // above 0, not 255.
        EXPECT_GT(alpha(farX, g - 1), 0) << "the base row reaches across";
        EXPECT_GT(alpha(rightAngleX, 0), 0) << "the vertical edge reaches the top";
        // The colour is read at the right angle, where the pixel is fully covered and no blending
        // at the edge can change the value.
        EXPECT_EQ(bmp->Row(g - 1)[rightAngleX * 4 + 2], 160) << "red";
        EXPECT_EQ(bmp->Row(g - 1)[rightAngleX * 4 + 0], 200) << "blue";
    }
    // This test has no fixture whose TearDown would drop the images, so it does so itself.
    FreeTextAnimationImages();
}

// --- preview and playback ----------------------------------------------------------------------

TEST_F(DialogFixture, EndStopsAtTheEndAndSpaceRestartsFromTheStart)
{
    // The manual clock moves only on Advance, so playback positions are exact: 1000 ms of 4000 is
    // 0.25. It has to be in place before playback starts.
    test::TManualClock clock;
    Dialog->SetBlockTimes({4000, 0, 0}, true);
    EXPECT_TRUE(Key(vkSpace));
    EXPECT_TRUE(Dialog->Playing);
    clock.Advance(1000);
    Dialog->Update();
    EXPECT_NEAR(Dialog->TrackerValue(), 0.25, 0.01);
    EXPECT_TRUE(Key(vkEnd));
    EXPECT_FALSE(Dialog->Playing) << "End stops";
    EXPECT_DOUBLE_EQ(Dialog->TrackerValue(), 1);
    // Space at the very end must go back to 0. Starting from 1 would finish at once.
    EXPECT_TRUE(Key(vkSpace));
    EXPECT_TRUE(Dialog->Playing);
    Dialog->Update();
    EXPECT_NEAR(Dialog->TrackerValue(), 0, 0.001) << "restarts from 0";
    // 5000 ms overshoots the 4000 ms length. The position must stop at 1, neither running on to
    // 1.25 nor wrapping to 0.25.
    clock.Advance(5000);
    Dialog->Update();
    EXPECT_FALSE(Dialog->Playing) << "no looping";
    EXPECT_DOUBLE_EQ(Dialog->TrackerValue(), 1);
    EXPECT_TRUE(Key(vkHome));
    EXPECT_DOUBLE_EQ(Dialog->TrackerValue(), 0);
    EXPECT_FALSE(Key(vkReturn)) << "other keys go on to the form";
}

// A step in milliseconds becomes a share of the duration: 10 / 1000 moves the position by 0.01. A
// duration of 0 cannot be divided by, so a fixed step of 0.1 is used there.
TEST_F(DialogFixture, ArrowsStepTenOrAHundredMilliseconds)
{
    struct TCase {
        int64_t Duration;
        uint16_t Key;
        TShiftState Shift;
        double Want;
        const char* Why;
    };
    const TCase cases[] = {
        {1000, vkRight, 0, 0.51, "10 ms of 1 s"},
        {1000, vkRight, ssCtrl, 0.6, "Ctrl: 100 ms"},
        {1000, vkLeft, 0, 0.49, "back"},
        {0, vkRight, 0, 0.6, "no duration: a tenth"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        Dialog->SetBlockTimes({c.Duration, 0, 0}, true);
        // Starting in the middle leaves room on both sides, so no step is cut off at 0 or 1.
        Dialog->Seek(0.5);
        EXPECT_TRUE(Key(c.Key, c.Shift));
        EXPECT_NEAR(Dialog->TrackerValue(), c.Want, 1e-4);
    }
}

TEST_F(DialogFixture, WheelZoomStaysBetweenTenAndTwoHundredFiftyPercent)
{
    auto dot = New<tf::TTextBlock>();
    dot->Lines = {u"."};  // every step re-renders: a small text keeps the test quick
    Dialog->InsertTextBlock(0, dot, true);
    // The loops take more steps than the range needs, so the limits themselves are tested: 40 up
    // to reach 250% and 80 down to reach 10%.
    for (int32_t i = 0; i < 40; ++i)
        Dialog->WheelZoom(1);
    EXPECT_EQ(Dialog->ZoomEdit->GetText(), u"250%");
    EXPECT_DOUBLE_EQ(Dialog->Selected->Scale, 2.5f);
    for (int32_t i = 0; i < 80; ++i)
        Dialog->WheelZoom(-1);
    EXPECT_EQ(Dialog->ZoomEdit->GetText(), u"10%");
    // Text that is not a number leaves the scale alone, which here still holds the lower limit of
    // 0.1.
    Dialog->ZoomEdit->SetText(u"abc");
    Dialog->ApplyZoom();
    EXPECT_DOUBLE_EQ(Dialog->Selected->Scale, 0.1f) << "no number: nothing changes";
    Dialog->ZoomEdit->SetText(u"75,5%");
    Dialog->ApplyZoom();
    EXPECT_FLOAT_EQ(Dialog->Selected->Scale, 0.755f) << "a comma decimal";
}

// The engine gives positions in its own space, and the dialog shifts them so that the union of the
// glyphs sits in the middle of the preview. Each glyph is checked backwards: its expected pivot
// point in the control must map to the engine's pivot in the glyph's picture.
TEST_F(DialogFixture, GlyphsArePlacedWhereTheEngineSaysPlusTheCentringOffset)
{
    Dialog->SetBlockTimes({4000, 0, 0}, true);
    Dialog->Seek(0.5);
    ASSERT_FALSE(Dialog->Glyphs.empty()) << "the sample text renders";
    ASSERT_TRUE(Dialog->Transformer);
    const TRect u = Dialog->Union;
    // Half of the width left over beside the union. For example, a preview 500 wide and a union of
    // 300 give an offset of 100.
    const int32_t ox = (Dialog->Preview->Width() - (u.Right - u.Left)) / 2;
    const int32_t oy = (Dialog->Preview->Height() - (u.Bottom - u.Top)) / 2;
    for (size_t i = 0; i < Dialog->Glyphs.size(); ++i) {
        // The glyph controls and the engine's parameters run in parallel, so the same index means
        // the same glyph.
        const TGlyphDrawParams& p = Dialog->Transformer->GlyphParams[i];
        TGlyphImage* g = Dialog->Glyphs[i];
        ASSERT_GT(p.Opacity, 0) << "between the phases every glyph shows";
        // The pivot lands at the engine's position plus the offset, in the host's coordinates.
        const TPointF pivotInControl{p.X + ox - g->GetPosition().X,
                                     p.Y + oy - g->GetPosition().Y};
        const TPointF back = g->ControlToImage(pivotInControl);
        EXPECT_NEAR(back.X, p.PivotX, 0.01) << i;
        EXPECT_NEAR(back.Y, p.PivotY, 0.01) << i;
    }
    // Seeking only moves the existing glyphs, while changed options need new pictures. Counting
    // builds shows both, and that one change causes exactly one rebuild.
    const int32_t built = Dialog->BuildCount;
    Dialog->Seek(0.7);
    EXPECT_EQ(Dialog->BuildCount, built) << "a new phase does not rebuild";
    List->SetDuration(0, 10, 3, true);
    EXPECT_EQ(Dialog->BuildCount, built + 1) << "an options change does";
}

TEST_F(DialogFixture, F6OutlinesEveryGlyph)
{
    Dialog->Seek(0.5);
    ASSERT_FALSE(Dialog->Glyphs.empty());
    // Function key codes follow one another, so F1 plus 5 is F6. The key is a toggle: the second
    // press below takes the outlines away again.
    EXPECT_TRUE(Key(vkF1 + 5));
    for (TGlyphImage* g : Dialog->Glyphs)
        EXPECT_TRUE(g->Framed);
    EXPECT_TRUE(Key(vkF1 + 5));
    EXPECT_FALSE(Dialog->Glyphs[0]->Framed);
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

// The property row's action over two selected text objects, answered by a script.
struct HostFixture : test::TextAnimationFixture {
    test::TScriptedFormsScope Forms;
    test::TSlideFixture Slide;
    // The settings outlive a single dialog run, which is how the second run of a test finds the
    // form state the first one stored.
    TRef<TIniFile> Settings = New<TIniFile>();
    // The objects are looked up anew on each call, and the loaded slide must hold at least two of
    // them.
    std::vector<TKovObjectProps*> Selection()
    {
        return {Slide.Child(0), Slide.Child(1)};
    }
};

// Runs the dialog twice over the same two objects and settings: first with Ok, which must write
// rules to both objects, then with Cancel, which must write none. Both runs must store the form
// state.
TEST_F(HostFixture, OkWritesEveryObjectAndCancelStillKeepsTheFormState)
{
    Slide.Load(std::string(kTextObject) + "  object U:Text\n    Text=Other\n  end\n");
    // The script plays the user once the form is up. The cast relies on the dialog being the first
    // child of the root control.
    test::TScriptedServices::Script = [](test::TScriptedServices* s) {
        auto* d = static_cast<TTextTransformOptionsFrame*>(s->RootControl->GetChild(0));
        d->ZoomEdit->SetText(u"50%");
        d->List->SetDuration(0, 25, 3, true);
        // Turning fixed times off is what leads to the base time of 0 checked below.
        d->FixedTimes->SetChecked(false);
        d->OkButton->FireEvent(fcClick, nullptr);
    };
    int32_t expanded = 0;
    EXPECT_TRUE(EditTextAnimation(Selection(), Settings.Get(), nullptr,
                                  [&](const UnicodeString& line) {
                                      ++expanded;
                                      return line;
                                  }));
    // The first object's text has two lines and the second object's has one. Two calls mean that
    // only the first object supplies the user text.
    EXPECT_EQ(expanded, 2) << "each line of the user text through the macros";
    for (TKovObjectProps* o : Selection()) {
        UnicodeString params;
        // Starting at -1 tells a 0 that was really read from a variable that was never set.
        int64_t base = -1;
        GetTextAnimation(o, params, base);
        EXPECT_NE(params.find(u"dur:25"), UnicodeString::npos);
        EXPECT_EQ(base, 0) << "without fixed times the rules follow the span";
    }
    const UnicodeString state = Settings->ReadString(u"TextAnimation", u"Form", u"");
    // The 50% zoom is stored in hundredths of a percent, hence 5000.
    EXPECT_NE(state.find(u"|5000|"), UnicodeString::npos);

    test::TScriptedServices::Script = [](test::TScriptedServices* s) {
        auto* d = static_cast<TTextTransformOptionsFrame*>(s->RootControl->GetChild(0));
        EXPECT_EQ(d->ZoomEdit->GetText(), u"50%") << "the stored state comes back";
        d->ZoomEdit->SetText(u"200%");
        // The rules written by the first run hold dur:25, so any dur:90 found later could only
        // come from this cancelled run.
        d->List->SetDuration(0, 90, 3, true);
        d->CancelButton->FireEvent(fcClick, nullptr);
    };
    EXPECT_FALSE(EditTextAnimation(Selection(), Settings.Get(), nullptr, {}));
    UnicodeString params;
    int64_t base = 0;
    GetTextAnimation(Slide.Child(1), params, base);
    EXPECT_EQ(params.find(u"dur:90"), UnicodeString::npos) << "Cancel writes no rules";
    EXPECT_NE(Settings->ReadString(u"TextAnimation", u"Form", u"").find(u"|20000|"),
              UnicodeString::npos)
        << "Cancel still stores the form state";
    EXPECT_FALSE(EditTextAnimation({}, Settings.Get(), nullptr, {})) << "nothing selected";
    FreeTextAnimationImages();
}

// Sends Escape through the form's key path instead of clicking the Cancel button. The duration is
// changed first, so that a wrongly stored result would show up as dur:90.
TEST_F(HostFixture, EscapeCancelsTheDialog)
{
    Slide.Load(std::string(kTextObject) + "  object U:Text\n    Text=Other\n  end\n");
    bool closed = false;
    test::TScriptedServices::Script = [&](test::TScriptedServices* s) {
        auto* d = static_cast<TTextTransformOptionsFrame*>(s->RootControl->GetChild(0));
        d->List->SetDuration(0, 90, 3, true);
        s->Tree.Key(vkEscape);
        // This is read right after the key, while the script still runs, because the services
        // object belongs to that run.
        closed = s->Closed;
    };
    EXPECT_FALSE(EditTextAnimation(Selection(), Settings.Get(), nullptr, {}));
    EXPECT_TRUE(closed) << "Escape ended the run";
    UnicodeString params;
    int64_t base = 0;
    GetTextAnimation(Slide.Child(1), params, base);
    EXPECT_EQ(params.find(u"dur:90"), UnicodeString::npos);
    FreeTextAnimationImages();
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

// Compares counts of live objects around a second round of opening and freeing. The first round
// may leave caches filled, so only growth after it would mean that objects stay behind.
TEST(TextAnimationDialogLife, AFreedDialogLeavesNoObjectsBehind)
{
    test::TScriptedFormsScope forms;
    auto openAndFree = [] {
        TTextTransformOptionsFrame* d = CreateTextAnimationDialog(true);
        d->FormServices->SetClientSize(900, 600);
        d->Seek(0.5);  // glyph pictures made
        d->LoadAnimation(u"{mod:1,in:{ord:1,dur:50}}", 0);  // and made again
        BeginFrameUpdate();
        Free(d->FormServices);
        EndFrameUpdate();
        FreeTextAnimationImages();
    };
    // Live objects of a class, from the leak report ("TImage: 2 (256 bytes)").
    auto live = [](const std::string& cls) {
        const std::string report = BuildLeakReport(), key = "\n" + cls + ": ";
        // A line break in front of both the report and the name ties the match to the start of a
        // line, so one class name cannot be found inside a longer one.
        const size_t at = ("\n" + report).find(key);
        // The search position is valid here because the same line break is put in front again. The
        // number is read up to the first character that is no digit, and a class that the report
        // does not list counts as 0.
        return at == std::string::npos ? 0 : std::atoi(("\n" + report).c_str() + at + key.size());
    };
    openAndFree();  // the caches of styles, fonts and texts fill once
    const int32_t images = live("TImage"), bitmaps = live("TDirectBitmap");
    openAndFree();
    EXPECT_EQ(live("TImage"), images) << "the glyph pictures went with the dialog";
    EXPECT_EQ(live("TDirectBitmap"), bitmaps);
    // Glyph controls belong to the dialog and to no cache, so the count must be 0 and not merely
    // unchanged.
    EXPECT_EQ(live("TGlyphImage"), 0);
}

}  // namespace
}  // namespace kov
