// The placement geometry of an object in its parent's pixels, and the property list's position
// and size of an object at one keyframe, on slides loaded from text.
#include "qxKovObjectUtils.h"

#include "SlideTestSupport.h"
#include "qxKovObjectPropUtils.h"
#include "qxKovObjects4.h"
#include <cmath>

namespace kov::test {
namespace {

// A 1920 x 1080 slide whose root holds the object text, placed at time 0.
struct TGeoWorld : TSlideWorld {
    // The screen and output sizes are set before the objects are loaded and placed, so the root is
    // already 1920 x 1080 when children are fitted to it. The returned pointer is used only while
    // this world is alive.
    TKovSlide* Place(const std::string& objects)
    {
        Host->ScreenSize = {1920, 1080};
        Output = {1920, 1080};
        TKovSlide* slide = LoadObjects(objects);
        slide->UpdateAndPlace(0, false, true);
        return slide;
    }
};

// Builds the text of one 400 x 300 box. The order is fixed: plain keys, then keyframes, then
// nested objects, all before the closing "end".
std::string Box(std::string_view keys, std::string_view frames = "", std::string_view inner = "")
{
    return "object A:Box\nSize=400,300\n" + std::string(keys) + "\n" + std::string(frames) +
           std::string(inner) + "end\n";
}

void ExpectPoint(TPointF p, float x, float y, float tolerance = 1e-3f)
{
    EXPECT_NEAR(p.X, x, tolerance);
    EXPECT_NEAR(p.Y, y, tolerance);
}

TEST(ObjectGeometry, PivotFramePutsCenterOnCornersAndMiddle)
{
    struct Case {
        int Cx, Cy;
        float X, Y;
        const char* Why;
    };
    // CenterPos runs from -100 to 100 across the box, so a pivot coordinate is (c + 100) / 200 of
    // the size: 50 gives 150 / 200 * 400 = 300 and -50 gives 50 / 200 * 300 = 75.
    constexpr Case kCases[] = {
        {-100, -100, 0, 0, "top left corner"},
        {0, 0, 200, 150, "middle"},
        {100, 100, 400, 300, "bottom right corner"},
        {50, -50, 300, 75, "between"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        TGeoWorld w;
        TKovSlide* slide = w.Place(Box("FitMode=None", Key(0, 1 << kgCenter,
            "CenterPos=" + std::to_string(c.Cx) + "," + std::to_string(c.Cy))));
        TPlaneBasis frame;
        PivotFrame(slide->GetChild(0), frame);
        ExpectPoint(frame.Origin, c.X, c.Y);
        // The box is neither turned nor scaled here, so the axes stay the unit vectors and only
        // the origin moves with the centre.
        ExpectPoint(frame.A, 1, 0);
        ExpectPoint(frame.B, 0, 1);
    }
}

TEST(ObjectGeometry, FittedSizeFollowsTheFitMode)
{
    struct Case {
        const char* Keys;
        float W, H;
        const char* Why;
    };
    // The slide is 1920 / 400 = 4.8 times as wide as the box and 1080 / 300 = 3.6 times as high.
    // PlaceInto takes 3.6 for both sides, giving 1440 x 1080, and Cover takes 4.8, giving 1920 x
    // 1440.
    constexpr Case kCases[] = {
        {"FitMode=None", 400, 300, "own size"},
        {"FitMode=PlaceInto", 1440, 1080, "the smaller ratio"},
        {"FitMode=Cover", 1920, 1440, "the larger ratio"},
        {"FitMode=PlaceInto\nScaleX=50", 1440, 1080, "the fitted size leaves Scale out"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        TGeoWorld w;
        TKovObject* a = w.Place(Box(c.Keys))->GetChild(0);
        const TSizeF s = FittedSize(a);
        EXPECT_NEAR(s.Width, c.W, 1e-2);
        EXPECT_NEAR(s.Height, c.H, 1e-2);
    }
}

TEST(ObjectGeometry, TextIsFittedByTheParentsHeightWhateverItsFit)
{
    // PlaceInto is the telling case: for a 300 x 100 object the smaller ratio would be 1920 / 300
    // = 6.4, while the height ratio is 10.8 and gives 3240 x 1080. Cover would reach the same size
    // by its own rule.
    for (uint8_t mode : {kfmPlaceInto, kfmCover}) {
        SCOPED_TRACE(int(mode));
        TGeoWorld w;
        TKovObject* t = w.Place("object T:Text\nText=x\nend\n")->GetChild(0);
        ASSERT_EQ(t->Props->Type, kotText);
        // A fixed native size keeps the expected numbers independent of how the text itself is
        // measured.
        t->SetNativeSize({300, 100});
        t->FitMode = mode;
        const TSizeF s = FittedSize(t);
        EXPECT_NEAR(s.Width, 3240, 1e-2);
        EXPECT_NEAR(s.Height, 1080, 1e-2);
        // There is no new placement after this change, so FittedSize has to follow the FitMode
        // held at the time of the call.
        t->FitMode = kfmNone;
        EXPECT_NEAR(FittedSize(t).Height, 100, 1e-3) << "no fit: own size";
    }
}

TEST(ObjectGeometry, DisplaySizeAndPercentRoundTripThroughScale)
{
    TGeoWorld w;
    TKovObject* a =
        w.Place(Box("FitMode=PlaceInto", Key(0, kScaleG, "ScaleX=50\nScaleY=25")))->GetChild(0);
    // Scale applies on top of the fitted 1440 x 1080: 50 percent of 1440 is 720 and 25 percent of
    // 1080 is 270.
    const TSizeF d = DisplaySize(a);
    EXPECT_NEAR(d.Width, 720, 1e-2);
    EXPECT_NEAR(d.Height, 270, 1e-2);
    // The percentages are of the native size, not the fitted one: 720 / 400 = 180 percent and 270
    // / 300 = 90 percent. The two inverse calls below must therefore reach the same scale from
    // different bases.
    ExpectPoint(DisplayPercent(a), 180, 90);
    double sx = 0, sy = 0;
    ASSERT_TRUE(SizeToScale(a, 720, 270, sx, sy));
    EXPECT_NEAR(sx, 50, 1e-6);
    EXPECT_NEAR(sy, 25, 1e-6);
    ASSERT_TRUE(NativePercentToScale(a, 180, 90, sx, sy));
    EXPECT_NEAR(sx, 50, 1e-4);
    EXPECT_NEAR(sy, 25, 1e-4);
    // The slide root has no parent: no size, no scale.
    EXPECT_FALSE(SizeToScale(w.Slide.Get(), 10, 10, sx, sy));
    ExpectPoint({DisplaySize(w.Slide.Get()).Width, DisplaySize(w.Slide.Get()).Height}, 0, 0);
    ExpectPoint({NativeSize(w.Slide.Get()).Width, NativeSize(w.Slide.Get()).Height}, 1920, 1080);
}

TEST(ObjectGeometry, ZeroSizedObjectsGiveNoScaleAndDoNotFail)
{
    TGeoWorld w;
    TKovObject* a = w.Place("object A:Box\nSize=0,0\nFitMode=Cover\nend\n")->GetChild(0);
    double sx = 0, sy = 0;
    // A zero native size leaves nothing to divide by, so the conversion must report failure
    // instead of an infinite or NaN scale.
    EXPECT_FALSE(SizeToScale(a, 10, 10, sx, sy));
    ExpectPoint(DisplayPercent(a), 0, 0);
    TPointF pos;
    // A position needs only the parent's size, which is not zero here, so this conversion still
    // succeeds.
    EXPECT_TRUE(PositionForTopLeft(a, {10, 10}, pos));
}

TEST(ObjectGeometry, PercentPositionIsHalfTheParentPer100)
{
    TGeoWorld w;
    TKovObject* a = w.Place(Box("FitMode=None", Key(0, kPosG, "Position=100,-50")))->GetChild(0);
    // Position 100 is half the parent's side: 100 / 100 * 960 = 960 across and -50 / 100 * 540 =
    // -270 down, measured from the middle of the slide.
    ExpectPoint(PixelPosition(a), 960, -270);
    // The corner: pivot (1920, 270) of the 1920 x 1080 slide minus half the box.
    ExpectPoint(TopLeftInParent(a), 1920 - 200, 270 - 150);
}

// Any modes, angle, scale and centre: asking for the current corner (or pivot) gives back the
// position value the object holds.
TEST(ObjectGeometry, PositionsOfTheCurrentPlaceGiveTheCurrentPosition)
{
    struct Case {
        const char* Keys;
        const char* Frame;
        float PosX, PosY;
        const char* Why;
    };
    const Case kCases[] = {
        {"FitMode=None", "Position=10,20", 10, 20, "plain percent"},
        {"FitMode=PlaceInto\nPosMode=Absolute", "Position=-300,125", -300, 125, "absolute"},
        {"FitMode=Cover\nCenterMode=Absolute", "Position=-40,60\nCenterPos=30,-70", -40, 60,
         "absolute centre, cover"},
        {"FitMode=PlaceInto", "Position=25,-75\nAngle=30\nScaleX=40\nScaleY=150\nCenterPos=-80,20",
         25, -75, "turned, scaled, off centre"},
        {"FitMode=None\nPosMode=Absolute", "Position=5,7\nAngle=-135\nCenterPos=100,100", 5, 7,
         "pivot on the corner, turned backwards"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        TGeoWorld w;
        // One mask covers every group a row may set, so all rows go through the same keyframe at
        // time 0.
        TKovObject* a = w.Place(Box(c.Keys, Key(0, kPosG | kScaleG | (1 << kgAngle) |
                                                       (1 << kgCenter), c.Frame)))
                            ->GetChild(0);
        // Checked first, so that a row whose position was not loaded stops here and is not
        // mistaken for a geometry error.
        ASSERT_FLOAT_EQ(a->Param(kpPosX), c.PosX);
        TPointF pos;
        // The two inverses are tested apart: this one has to undo the turn, scale and centre to
        // get from the corner to the pivot, while PositionForPixels starts from the pivot offset
        // itself.
        ASSERT_TRUE(PositionForTopLeft(a, TopLeftInParent(a), pos));
        ExpectPoint(pos, c.PosX, c.PosY, 2e-3f);
        ASSERT_TRUE(PositionForPixels(a, PixelPosition(a), pos));
        ExpectPoint(pos, c.PosX, c.PosY, 2e-3f);
    }
}

TEST(ObjectGeometry, PixelPositionIsMeasuredFromTheParentsPivot)
{
    // The parent's pivot sits at its top left corner: a child at Pos 10, 10 (percent of the
    // 400 x 300 parent) has its pivot 20, 15 pixels from that corner, not from the middle.
    TGeoWorld w;
    TKovSlide* slide = w.Place(Box("FitMode=None", Key(0, 1 << kgCenter, "CenterPos=-100,-100"),
                                   "object C:Box\nSize=10,10\nFitMode=None\n" +
                                       Key(0, kPosG, "Position=10,10") + "end\n"));
    TKovObject* c = slide->GetChild(0)->GetChild(0);
    ExpectPoint(PixelPosition(c), 20, 15);
    // The child's own centre is left at its middle, so the corner is half of its 10 x 10 size
    // before the pivot.
    ExpectPoint(TopLeftInParent(c), 20 - 5, 15 - 5);
    TPointF pos;
    ASSERT_TRUE(PositionForPixels(c, {40, -30}, pos));
    // Half the parent is 200 x 150 pixels, so 40 / 200 gives 20 percent and -30 / 150 gives -20
    // percent.
    ExpectPoint(pos, 20, -20);
    EXPECT_FALSE(PositionForPixels(slide, {0, 0}, pos)) << "the root has no parent";
    EXPECT_FALSE(PositionForTopLeft(nullptr, {0, 0}, pos));
}

TEST(ObjectGeometry, PolarVector)
{
    // Angle 0 must be exact. The other angles need a tolerance, since pi has no exact floating
    // point value and the sine or cosine may miss zero slightly. Y grows downwards, so 90 degrees
    // points down.
    const TPointF right = PolarVector(0, 5);
    EXPECT_EQ(right.X, 5.0f);
    EXPECT_EQ(right.Y, 0.0f);
    ExpectPoint(PolarVector(90, 2), 0, 2, 1e-6f);
    ExpectPoint(PolarVector(180, 1), -1, 0, 1e-6f);
    ExpectPoint(PolarVector(-90, 3), 0, -3, 1e-6f);
}

}  // namespace
}  // namespace kov::test

namespace kov::test {
namespace {

// A box with keyframes at 0 and 2000 ms, placed at 1000 ms.
struct TKeyWorld : TSlideWorld {
    // This initializer runs before the constructor body loads the slide, so the callback reads
    // Slide when it is called instead of keeping a pointer now. It captures this, so a copied or
    // moved world would leave it pointing at the old one.
    TRef<TKovObjectPropHelper> Helper =
        New<TKovObjectPropHelper>([this]() -> TKovObject* { return Slide.Get(); });
    // Belongs to the slide's tree and is set once that is loaded. Inside this struct the name
    // hides the Box text builder.
    TKovObject* Box = nullptr;
    TKeyWorld()
    {
        Host->ScreenSize = {1920, 1080};
        Output = {1920, 1080};
        LoadObjects("object A:Box\nSize=400,300\nFitMode=None\n" +
                    Key(0, kPosG | kScaleG, "Position=10,20\nScaleX=100\nScaleY=100") +
                    Key(2000, kPosG | kScaleG, "Position=50,50\nScaleX=200\nScaleY=50") +
                    "end\n");
        // The time lies between the keyframes, so values read at keyframe 1 differ from the
        // current placement and the helper has to place the object at 2000 ms to convert them.
        Slide->UpdateAndPlace(1000, false, true);
        Box = Slide->GetChild(0);
    }
};

TEST(ObjectPropHelper, ConvertsAtTheKeyFrameAndPlacesBack)
{
    TKeyWorld w;
    w.Helper->Bind(w.Box->Props, 1);
    ASSERT_EQ(w.Helper->Object, w.Box);
    const double before = w.Box->Props->LastTime;
    // Position 50, 50 at keyframe 1 is half of 960 and half of 540. For the sizes below, index 0
    // is in pixels, 400 * 200 percent by 300 * 50 percent, and index 1 is in percent of the native
    // size.
    ExpectPoint(w.Helper->GetPos(1), 480, 270);
    ExpectPoint(w.Helper->GetSize(0), 800, 150);
    ExpectPoint(w.Helper->GetSize(1), 200, 50);
    EXPECT_DOUBLE_EQ(w.Box->Props->LastTime, before) << "placed back";
    // The setters convert back into keyframe values: 960 / 960 gives PosX 100, -540 / 540 gives
    // PosY -100, and a height of 600 over 300 gives ScaleY 200.
    w.Helper->SetPos(1, {960, -540});
    w.Helper->SetSize(0, {400, 600});
    float v = 0;
    TKovKeyFrame* key = w.Box->Props->KeyFrames.Get(1);
    ASSERT_TRUE(TKovKeyFrame::GetParam(key, kpPosX, v));
    EXPECT_NEAR(v, 100, 1e-3);
    ASSERT_TRUE(TKovKeyFrame::GetParam(key, kpPosY, v));
    EXPECT_NEAR(v, -100, 1e-3);
    ASSERT_TRUE(TKovKeyFrame::GetParam(key, kpScaleY, v));
    EXPECT_NEAR(v, 200, 1e-3);
    TKovKeyFrame::GetParam(w.Box->Props->KeyFrames.Get(0), kpPosX, v);
    EXPECT_NEAR(v, 10, 1e-3) << "the other keyframe is left alone";
    // The corner in pixels: the pivot of Pos 100, -100 less half the 400 x 600 size.
    ExpectPoint(w.Helper->GetPos(0), 960 + 960 - 200, 540 - 540 - 300);
}

TEST(ObjectPropHelper, RatiosAreCachedUntilTheNextBind)
{
    TKeyWorld w;
    w.Helper->Bind(w.Box->Props, 1);
    // With false the ratio is that of the scales, 200 / 50 = 4; with true it is that of the pixel
    // sizes, 800 / 150.
    EXPECT_DOUBLE_EQ(w.Helper->GetAspectRatio(false, 0), 4);
    EXPECT_NEAR(w.Helper->GetAspectRatio(true, 0), 800.0 / 150, 1e-6);
    w.Helper->SetSize(0, {100, 100});
    EXPECT_DOUBLE_EQ(w.Helper->GetAspectRatio(false, 0), 4) << "cached";
    w.Helper->Bind(w.Box->Props, 1);
    // The 100 x 100 size set above means ScaleX 25 and ScaleY 33.33, whose ratio is 0.75. It shows
    // up only after the new Bind drops the cached 4.
    EXPECT_NEAR(w.Helper->GetAspectRatio(false, 0), 0.75, 1e-6);
    // A keyframe that is not there converts nothing.
    w.Helper->Bind(w.Box->Props, 9);
    ExpectPoint(w.Helper->GetPos(0), 0, 0);
    // Must be harmless with no keyframe to write to; only indices 0 and 1 exist.
    w.Helper->SetPos(0, {5, 5});
    EXPECT_DOUBLE_EQ(w.Helper->GetAspectRatio(false, 0), 1) << "Scale defaults of no keyframe";
    // Binding null must clear both the object and the GUID left by the previous binding.
    w.Helper->Bind(nullptr, 0);
    EXPECT_EQ(w.Helper->Object, nullptr);
    EXPECT_TRUE(w.Helper->GUID.IsEmpty());
}

}  // namespace
}  // namespace kov::test
