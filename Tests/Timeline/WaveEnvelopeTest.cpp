// The volume envelope over a clip: loading and writing with a level factor, point drags
// (unity snapping, dropping onto a neighbour, Shift at a third), the fade handles, the right
// button, the wheel, the hint texts, and the clip's level kept by a level-only envelope.
#include "TimelineTestUtil.h"
#include "qxKovMusicUtils.h"
#include "qxKovWaveEnvelope.h"
#include "qxColors.h"
#include "qxCommFrameControls.h"

namespace kov {
namespace {

// A 200 x 42 envelope at 0.1 pixels per millisecond: 44100 samples are 100 pixels, level 0
// is row 41 and unity row 21.
struct TEnvelopeCase {
    // Levels run over 40 rows, from 0 on row 41 to 131072 on row 1, so a row is 3276.8 and the
    // default level 32768 is on row 41 - 10 = 31.
    test::TFixedTree T;
    TWaveEnvelope* Env = HandToParent(new TWaveEnvelope(T.Root->CreateChildFrame()), u"env");
    TEnvelopeParams Params;
    int32_t Changes = 0;
    explicit TEnvelopeCase(const UnicodeString& text = u"0:32768,44100:32768,88200:32768",
                           double zoom = 0.1)
    {
        Env->SetBoundsRect({20, 20, 220, 62});
        // The envelope keeps a pointer to this object's settings, and the callback holds this
        // object as well, so a case must stay where it was built and not be copied.
        Env->Settings = &Params;
        // Set before the text is loaded. The tests later expect exactly one change, so loading and
        // zooming must not report any.
        Env->OnChange = [this](TWaveEnvelope*) { ++Changes; };
        Env->SetEnvelope(text, 1.0f);
        Env->SetZoom(zoom);
    }
    void Send(uint8_t kind, int32_t x, int32_t y, int32_t button = fbLeft, TShiftState shift = 0)
    {
        TMouseEx m;
        m.Kind = kind;
        m.Button = kind == fkMove ? 0 : button;
        m.Shift = shift;
        m.Pos = {x, y};
        m.ScreenPos = Env->ClientToScreen(x, y);
        // The hit zone is looked up anew at every position, also in the middle of a drag. Capture
        // follows the envelope's own drag state, so a release with no drag running is sent as not
        // captured.
        m.HitResult = Env->HitTest(x, y);
        m.Captured = kind != fkDown && Env->DragState != 0;
        m.CaptureButton = m.Captured ? button : 0;
        Env->MouseEvent(m);
    }
    void Drag(TPoint from, TPoint to, TShiftState shift = 0)
    {
        Send(fkDown, from.X, from.Y, fbLeft, shift);
        Send(fkMove, to.X, to.Y, fbLeft, shift);
        Send(fkUp, to.X, to.Y, fbLeft, shift);
    }
    UnicodeString Text(float* factor = nullptr)
    {
        UnicodeString t;
        float f = 0;
        Env->GetEnvelope(t, f);
        if (factor)
            *factor = f;
        return t;
    }
};

TEST(WaveEnvelope, LoadsAndWritesWithALevelFactor)
{
    TEnvelopeCase c(u"");
    c.Env->SetEnvelope(u"", 0.5f);
    ASSERT_EQ(c.Env->Graph->Count, 1);
    // With no points in the text, the level is held by one point left of the clip. It counts as a
    // point in the graph but is written as empty text, and its level comes back as the factor:
    // 32768 / 65536 = 0.5.
    EXPECT_LT(c.Env->Graph->Get(0).X, 0) << "a level-only point";
    EXPECT_EQ(c.Env->Graph->Get(0).Y, 32768);
    float f = 0;
    EXPECT_EQ(c.Text(&f), u"");
    EXPECT_FLOAT_EQ(f, 0.5f);

    c.Env->SetEnvelope(u"0:65536,44100:32768", 2.0f);
    ASSERT_EQ(c.Env->Graph->Count, 2);
    EXPECT_EQ(c.Env->Graph->Get(0).Y, 131072);
    EXPECT_EQ(c.Env->Graph->Get(1).Y, 65536);
    EXPECT_EQ(c.Env->TopLevel, 131072);
    EXPECT_EQ(c.Text(&f), u"0:131072,44100:65536");
    // Loading multiplied the points by 2 and the text now holds the result. Returning 2 again
    // would double the levels at the next load.
    EXPECT_FLOAT_EQ(f, 1.0f) << "with points the level is in the text";
}

TEST(WaveEnvelope, APointDraggedNearUnitySnapsToIt)
{
    TEnvelopeCase c;
    EXPECT_EQ(c.Env->HitTest(100, 31), ehPoint);
    c.Drag({100, 31}, {100, 23});
    // Row 23 alone would mean 18 x 3276.8 = 58982, so the value can only come from the snap to
    // unity.
    EXPECT_EQ(c.Env->Graph->Get(1).Y, 65536) << "two pixels below the unity row";
    EXPECT_EQ(c.Env->Graph->Get(1).X, 44100);
    EXPECT_EQ(c.Changes, 1) << "one change at the release";
    c.Drag({100, 21}, {100, 17});
    // Four rows up are about 13107, which gives 78643. The bound of three rows leaves room for
    // rounding but rules out the snap.
    EXPECT_GT(c.Env->Graph->Get(1).Y, 65536 + 3 * 3276) << "four pixels away it moves";
}

TEST(WaveEnvelope, APointPushedPastItsNeighbourDropsOntoIt)
{
    TEnvelopeCase c;
    c.Send(fkDown, 100, 31);
    c.Send(fkMove, -10, 27);
    // Ten pixels past the neighbour the point is only held at its x and can still be pulled back.
    // At 40 pixels past it takes the neighbour's level too, and then counts as dropped.
    EXPECT_EQ(c.Env->Graph->Get(1).X, 0) << "stopped at the neighbour";
    EXPECT_TRUE(c.Env->HintVisible);
    c.Send(fkMove, -40, 31);
    EXPECT_EQ(c.Env->Graph->Get(1).X, 0);
    EXPECT_EQ(c.Env->Graph->Get(1).Y, 32768);
    EXPECT_FALSE(c.Env->HintVisible) << "dropped: the hint goes";
    c.Send(fkUp, -40, 31);
    // The dropped point lies exactly on its neighbour, and the duplicate is left out when the text
    // is written.
    EXPECT_EQ(c.Text(), u"0:32768,88200:32768") << "the saved text has lost it";
    EXPECT_EQ(c.Changes, 1);
}

TEST(WaveEnvelope, AShiftDragMovesTheLevelAtAThird)
{
    TEnvelopeCase c;
    c.Drag({100, 31}, {103, 16}, ssShift);
    EXPECT_EQ(c.Env->Graph->Get(1).X, 44100) << "more vertical than horizontal: x is kept";
    // 15 / 3 = 5 rows, and 5 x 3276.8 = 16384, so the level ends near 49152. This is row 26, too
    // far from unity to snap.
    EXPECT_NEAR(c.Env->Graph->Get(1).Y, 32768 + 5 * 131072 / 40, 2) << "15 pixels count as 5";
}

TEST(WaveEnvelope, TheRightButtonDeletesAndKeepsTheLastLevel)
{
    TEnvelopeCase c;
    c.Send(fkDown, 50, 31, fbRight);
    EXPECT_EQ(c.Env->Graph->Count, 3) << "a right press on the line does nothing";
    EXPECT_EQ(c.Changes, 0);
    c.Send(fkDown, 100, 31, fbRight);
    // The deletion happens and is reported at the press; no release is sent here.
    EXPECT_EQ(c.Text(), u"0:32768,88200:32768");
    EXPECT_EQ(c.Changes, 1);

    TEnvelopeCase one(u"0:32768");
    one.Send(fkDown, 0, 31, fbRight);
    float f = 0;
    EXPECT_EQ(one.Text(&f), u"");
    // Removing the only point would otherwise lose the level. It becomes a level-only envelope
    // instead, so the text is empty and the factor 32768 / 65536 = 0.5.
    EXPECT_FLOAT_EQ(f, 0.5f) << "the level travels in the factor";
    EXPECT_EQ(one.Changes, 1);
    // The clip keeps the level as its volume, not only its (now empty) envelope text.
    TTrackFile clip;
    clip.Volume = 100;
    clip.VolumeParams = u"0:32768";
    StoreClipEnvelope(one.Env, clip);
    EXPECT_EQ(clip.VolumeParams, u"");
    // Volume is a percentage, so the factor 0.5 is stored as 50. With the text empty, this is the
    // only place the level survives until the next load.
    EXPECT_EQ(clip.Volume, 50);
    LoadClipEnvelope(one.Env, clip);
    EXPECT_EQ(one.Text(&f), u"");
    EXPECT_FLOAT_EQ(f, 0.5f) << "and reloads it";
}

TEST(WaveEnvelope, FadeHandlesNeverCross)
{
    TEnvelopeCase c(u"0:65536");
    c.Env->FadeInMs = 500;
    c.Env->FadeOutMs = 500;
    // The fade lengths are plain fields, so setting them moves nothing. Setting the zoom again
    // places the handles: 500 x 0.1 = 50 from the left, and 199 - 50 = 149 counted from the last
    // column.
    c.Env->SetZoom(0.1);
    EXPECT_EQ(c.Env->FadeInX, 50);
    EXPECT_EQ(c.Env->FadeOutX, 149);
    ASSERT_EQ(c.Env->HitTest(50, 0), ehFadeIn);
    c.Drag({50, 0}, {180, 0});
    EXPECT_EQ(c.Env->FadeInX, 149) << "stopped at the fade-out handle";
    // The length is worked out from the stopped handle, 149 / 0.1, and not from the mouse at 180.
    EXPECT_EQ(c.Env->FadeInMs, 1490);
    EXPECT_EQ(c.Changes, 1);
    // Both handles are now on the same pixel, so the order of testing decides which one a press
    // takes.
    ASSERT_EQ(c.Env->HitTest(149, 0), ehFadeOut) << "the fade-out handle is tested first";
    c.Drag({149, 0}, {10, 0});
    EXPECT_EQ(c.Env->FadeOutX, 149) << "it cannot pass the fade-in handle either";

    TEnvelopeCase slow(u"0:65536", 0.002);
    slow.Env->FadeInMs = 62500;
    slow.Env->SetZoom(0.002);
    // 62500 ms x 0.002 = 125 pixels. A length over a minute is used so that the hint has to show
    // minutes as well.
    ASSERT_EQ(slow.Env->FadeInX, 125);
    slow.Send(fkMove, 125, 0);
    EXPECT_EQ(slow.Env->HintLeft, u"Fade In - ");
    EXPECT_EQ(slow.Env->HintRight, u"1:02.500");
}

TEST(WaveEnvelope, LevelsReadInDecibelsOrPercent)
{
    struct TLevelCase {
        int32_t Y;
        const char16_t *Db, *Percent;
    };
    // Decibels are 20 x log10 of the level: half is -6.021 and double +6.021. Level 0 has no
    // logarithm and needs its own text, and unity has a space where the others have a sign.
    const TLevelCase cases[] = {{32768, u"-6.021 dB", u"50%"},
                                {65536, u" 0.0 dB", u"100%"},
                                {0, u"-inf dB", u"0%"},
                                {131072, u"+6.021 dB", u"200%"}};
    for (const TLevelCase& l : cases) {
        SCOPED_TRACE(l.Y);
        EXPECT_EQ(FormatEnvelopeLevel(l.Y / 65536.0, true), UnicodeString(l.Db));
        EXPECT_EQ(FormatEnvelopeLevel(l.Y / 65536.0, false), UnicodeString(l.Percent));
    }
    TEnvelopeCase c;
    // Changed after the envelope was set up: it reads the settings through its pointer when it
    // makes the hint.
    c.Params.ShowDecibels = true;
    c.Send(fkMove, 100, 31);
    EXPECT_EQ(c.Env->HintLeft, u"0:01.000 ");
    EXPECT_EQ(c.Env->HintRight, u"-6.021 dB");
}

TEST(WaveEnvelope, TheWheelGoesToTheClip)
{
    TEnvelopeCase c;
    int32_t wheels = 0;
    c.Env->OnWheel = [&](TMouseEx&) {
        ++wheels;
        return true;
    };
    // Sent over a point, where a press would start a drag. The wheel must reach the handler even
    // there and leave the envelope unchanged.
    c.Send(fkWheel, 100, 31);
    EXPECT_EQ(wheels, 1);
    EXPECT_EQ(c.Env->DragState, 0);
    EXPECT_EQ(c.Changes, 0);
    EXPECT_EQ(c.Env->HitTest(100, 5), ehNone) << "away from points and line the clip gets it";
}

TEST(WaveEnvelope, TheHintIsPaintedBesideTheMouseInsideTheEditor)
{
    TEnvelopeCase c;
    c.Env->SetBoundsRect({0, 20, 400, 62});
    // Setting the zoom after the new bounds puts the handles in place for the wider editor, with
    // the fade-out handle at the right edge.
    c.Env->SetZoom(0.1);
    test::TRecordingSurface quiet;
    c.Env->Paint(&quiet);
    EXPECT_TRUE(quiet.Texts.empty()) << "no hint before the mouse comes";
    // Over the middle point (x 100, level 0.5 on row 31): the box right of the mouse.
    c.Send(fkMove, 100, 31);
    ASSERT_TRUE(c.Env->HintVisible);
    test::TRecordingSurface s;
    c.Env->Paint(&s);
    ASSERT_EQ(s.Texts.size(), 1u);
    EXPECT_GE(s.Texts[0].Clip.Left, 100) << "right of the mouse";
    EXPECT_GE(s.Texts[0].Clip.Top, 0);
    // Over the fade-out handle at the right edge: left of the mouse, inside the editor.
    c.Send(fkMove, c.Env->Width() - 2, 1);
    ASSERT_TRUE(c.Env->HintVisible);
    EXPECT_EQ(c.Env->HintLeft, u"Fade Out - ");
    test::TRecordingSurface r;
    c.Env->Paint(&r);
    ASSERT_EQ(r.Texts.size(), 1u);
    // On the right there are only 2 pixels left, so the box has to change sides and end at or
    // before the mouse.
    EXPECT_LE(r.Texts[0].Clip.Right, c.Env->Width() - 2);
    EXPECT_GE(r.Texts[0].Clip.Left, 0);
    // Away from every point, line and handle the hint goes.
    c.Send(fkMove, 50, 5);
    EXPECT_FALSE(c.Env->HintVisible);
    test::TRecordingSurface gone;
    c.Env->Paint(&gone);
    EXPECT_TRUE(gone.Texts.empty());
}

TEST(WaveEnvelope, APressOnTheLineAddsAPoint)
{
    TEnvelopeCase c;
    ASSERT_EQ(c.Env->HitTest(50, 31), ehLine);
    c.Drag({50, 31}, {50, 31});
    ASSERT_EQ(c.Env->Graph->Count, 4);
    // 50 pixels are 500 ms, or 22050 samples. The point goes in between its neighbours in time
    // order, so it has index 1, and a press without movement is already a change.
    EXPECT_EQ(c.Env->Graph->Get(1).X, 22050);
    EXPECT_EQ(c.Changes, 1);
}

TEST(WaveEnvelope, TheAddMarkerShowsWhereAPressOnTheLineAddsAPoint)
{
    struct TMarkerCase {
        TPoint Mouse;
        bool Shown;
        TPoint Centre;  // of the marker, control pixels, when shown
        const char* Why;
    };
    // Half level (row 31) from the clip's left edge to its right; points at x 0, 100, 200.
    const TMarkerCase cases[] = {
        {{50, 31}, true, {50, 31}, "on the line between two points"},
        {{50, 33}, true, {50, 31}, "a pixel or two off the line: still on the line"},
        {{150, 30}, true, {150, 31}, "between the second and third points"},
        {{100, 31}, false, {}, "over a point: no marker"},
        {{50, 5}, false, {}, "away from the line"},
        {{1, 1}, false, {}, "over the fade-in handle"},
    };
    for (const TMarkerCase& k : cases) {
        SCOPED_TRACE(k.Why);
        TEnvelopeCase c;
        c.Env->Graph->LineColor = 0xFFFFA064;
        // The marker has to be visible first. Otherwise the cases that expect it hidden would pass
        // even if nothing ever hid it.
        c.Send(fkMove, 60, 31);  // first shown on the line
        ASSERT_TRUE(c.Env->AddMarker && c.Env->AddMarker->GetVisible());
        c.Send(fkMove, k.Mouse.X, k.Mouse.Y);
        TFrameImage* m = c.Env->AddMarker;
        EXPECT_EQ(m->GetVisible(), k.Shown);
        if (!k.Shown)
            continue;
        // The width is 7 and half of it is 3 in whole numbers, so for x 50 the marker starts at 47
        // and its middle pixel is exactly on 50.
        EXPECT_EQ(m->GetPosition().X + m->Width() / 2, k.Centre.X);
        EXPECT_EQ(m->GetPosition().Y + m->Height() / 2, k.Centre.Y);
        // The line colour darkened towards black, a disc on a clear square.
        EXPECT_EQ(m->GetImage(),
                  EnvelopeMarkerImage(BlendColor32(0xFFFFA064, 0xFF000000, 80), 1.0));
        EXPECT_EQ(m->Width(), 7);
        EXPECT_GT(ImageAlphaAt(m->GetImage(), 3, 3), 200);
        EXPECT_EQ(ImageAlphaAt(m->GetImage(), 0, 0), 0);
        // The marker lies right under the mouse. If it took the press itself, the line below would
        // never get it and no point would be added.
        EXPECT_EQ(m->HitTest(3, 3), 0) << "a press on it reaches the line";
    }
}

TEST(WaveEnvelope, TheAddMarkerGoesAtAPressADragAndTheLeave)
{
    for (const char* what : {"press on the line", "press on a point", "leave"}) {
        SCOPED_TRACE(what);
        TEnvelopeCase c;
        c.Send(fkMove, 50, 31);
        ASSERT_TRUE(c.Env->AddMarker && c.Env->AddMarker->GetVisible());
        // Copied into a string so that the comparisons below look at the text; comparing the char
        // pointers would compare addresses.
        const std::string w = what;
        if (w == "leave") {
            c.Env->MouseLeave();
        } else {
            const int32_t x = w == "press on a point" ? 100 : 50;
            c.Send(fkDown, x, 31);
            // Checked before any movement: the press itself has to hide the marker, whether it
            // adds a point or takes hold of one.
            EXPECT_FALSE(c.Env->AddMarker->GetVisible());
            c.Send(fkMove, x, 20);  // the drag keeps it away
        }
        EXPECT_FALSE(c.Env->AddMarker->GetVisible());
    }
}

}  // namespace
}  // namespace kov
