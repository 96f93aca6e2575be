// The object tree: loading through the factory, placement, drawing, commit and change flags,
// hit tests and the size survey.
#include "ObjectsSeam.h"
#include "KovShowModel.h"
#include "SlideTestSupport.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxKovBox.h"
#include "qxKovButton.h"
#include "qxKovImage.h"
#include <filesystem>
#include <gtest/gtest.h>

namespace kov::test {
namespace {

// A slide of 800 x 600 with a box, a splitter holding a box, an unknown type and a hidden box.
constexpr std::string_view kProject =
    "  object A:Box\n    GUID={A}\n    Size=200,100\n    Color1=255,0,0\n    Alpha1=128\n"
    "  end\n"
    "  object S:Splitter\n    GUID={S}\n    Size=400,300\n    FitMode=None\n"
    "    object B:Box\n      GUID={B}\n      Size=100,100\n      FitMode=None\n"
    "      PosMode=Absolute\n      Color1=0,255,0\n"
    "    end\n"
    "  end\n"
    "  object U:Gizmo\n    GUID={U}\n  end\n"
    "  object H:Box\n    GUID={H}\n    Size=10,10\n    DeltaTime1=6000\n  end\n";

// Follows one project from text to drawing: which objects the factory makes, where they land at
// time 1000, what the drawer receives, and when the change flags clear.
TEST(ObjectTree, ProjectLoadsDrawsAndCommits)
{
    // Declared before the world so that it is destroyed after it; the slide, its objects and the
    // document are already released when the check ends.
    TLeakCheck leaks;
    TSlideWorld w;
    TKovSlide* slide = w.LoadObjects(kProject);
    // U leaves no gap in the child list, so H, fourth in the text, is child 2.
    ASSERT_EQ(slide->GetChildCount(), 3) << "the unknown type makes no object";
    EXPECT_EQ(slide->NativeSize.Width, 800);
    auto* a = dynamic_cast<TKovBox*>(slide->GetChild(0));
    // The splitter type is a TKovBox too, told apart only by IsSplitter, hence the same cast for
    // both.
    auto* s = dynamic_cast<TKovBox*>(slide->GetChild(1));
    ASSERT_TRUE(a && s);
    EXPECT_TRUE(s->IsSplitter);
    ASSERT_EQ(s->GetChildCount(), 1);
    auto* b = s->GetChild(0);
    EXPECT_EQ(Std(slide->GetChild(2)->Name), "H");

    slide->UpdateAndPlace(1000, true, true);
    // A: PlaceInto 800 x 600 from 200 x 100 gives a fit of 4, centred on the slide.
    EXPECT_DOUBLE_EQ(a->ScaleX, 4);
    ExpectVec(a->Matrix.Origin, {400, 300, 0});
    // RectOrigin is the box's top left corner relative to its pivot in unscaled units: minus half
    // of 200 x 100, although the box is shown four times larger.
    EXPECT_EQ(a->RectOrigin.X, -100);
    EXPECT_EQ(a->RectOrigin.Y, -50);
    // B sits in the splitter (no fit) at absolute (0, 0): the splitter's centre.
    ExpectVec(b->Matrix.Origin, {400, 300, 0});
    EXPECT_TRUE(a->Visible);
    EXPECT_FALSE(slide->GetChild(2)->Visible) << "its window starts after the slide";

    TRecordingDrawer d;
    d.DrawItem(slide, d.CurrentView());
    // The slide's background, then A, the splitter (nothing) with B, then H (nothing).
    EXPECT_EQ(d.Kinds(), "draw box item box item item box item");
    // The first recorded box is the slide's background, so A and B are at 1 and 2.
    const auto boxes = d.Of("box");
    ASSERT_EQ(boxes.size(), 3u);
    const TDrawCall& ba = boxes[1];
    // The drawn corner is the matrix origin plus RectOrigin times the scale: 400 - 100 x 4 = 0 and
    // 300 - 50 x 4 = 100. The axes span the whole box, 200 x 4 and 100 x 4.
    ExpectVec(ba.Origin, {0, 100, 0});
    ExpectVec(ba.AxisX, {800, 0, 0});
    ExpectVec(ba.AxisY, {0, 400, 0});
    EXPECT_EQ(ba.Box.FillMode, 8);
    // Alpha1=128 becomes the top byte 0x80 and Color1=255,0,0 the three bytes below it. B has no
    // Alpha1 key and comes out opaque, with 0xFF on top.
    EXPECT_EQ(ba.Box.Color1, 0x80FF0000u);
    EXPECT_FLOAT_EQ(ba.Box.Opacity, 100);
    const TDrawCall& bb = boxes[2];
    // B is drawn at its own size: half of 100 taken from its centre (400, 300) gives (350, 250).
    ExpectVec(bb.Origin, {350, 250, 0});
    ExpectVec(bb.AxisX, {100, 0, 0});
    EXPECT_EQ(bb.Box.Color1, 0xFF00FF00u);
    EXPECT_FALSE(slide->IsChanged()) << "drawing commits";

    // The same time again changes nothing: no update, no redraw.
    slide->UpdateAndPlace(1000, true, true);
    EXPECT_FALSE(slide->IsChanged());
}

// A change flag must be raised by a difference in the result, not by the passing of time or by a
// key frame being crossed.
TEST(ObjectTree, UnchangedPlacementRaisesNoRedrawButBlurDoes)
{
    TSlideWorld w;
    // The first two keys are equal, so everything interpolated between 0 and 1000 stays the same.
    // From 1000 to 2000 only the blur differs, so a later change can come from nothing else.
    TKovSlide* slide = w.LoadObjects("object A:Box\nSize=100,100\n" +
                                     Key(0, kBlurG | kPosG, "Blur=0\nPosition=10,10") +
                                     Key(1000, kBlurG | kPosG, "Blur=0\nPosition=10,10") +
                                     Key(2000, kBlurG | kPosG, "Blur=0.5\nPosition=10,10") +
                                     "end\n");
    TKovObject* a = slide->GetChild(0);
    TRecordingDrawer d;
    slide->UpdateAndPlace(100, true, true);
    // Drawing clears the flag raised by the first placement. Without it the check after the second
    // placement would still see the old change.
    d.DrawItem(slide, d.CurrentView());
    slide->UpdateAndPlace(900, true, true);
    EXPECT_FALSE(a->IsChanged()) << "nothing moved between 100 and 900";
    // Half way between the keys at 1000 and 2000, so the blur lies between 0 and 0.5 while the
    // position stays at 10,10.
    slide->UpdateAndPlace(1500, true, true);
    EXPECT_TRUE(a->IsChanged()) << "the blur grew";
    EXPECT_GT(a->GetBlur(), 0);
}

// Runs the same parent and child twice, differing only in NestedOpacity. The parent is fully
// transparent and the child has no opacity key of its own.
TEST(ObjectTree, NestedOpacityZeroSkipsTheSubtree)
{
    for (bool nested : {true, false}) {
        SCOPED_TRACE(nested ? "nested" : "not nested");
        TSlideWorld w;
        TKovSlide* slide = w.LoadObjects(
            std::string("object P:Box\nSize=100,100\nNestedOpacity=") + (nested ? "1" : "0") +
            "\n" + Key(0, kOpacityG, "Opacity=0") + "object C:Box\nSize=10,10\nend\nend\n");
        // Time 0 is the parent's only key, so its opacity is exactly 0 here.
        slide->UpdateAndPlace(0, false, true);
        TRecordingDrawer d;
        d.DrawItem(slide, d.CurrentView());
        // The background always; the child only without nested opacity.
        EXPECT_EQ(d.Of("box").size(), nested ? 1u : 2u);
        // A subtree that is passed over must still have its flags cleared, or the slide would go
        // on reporting a change after each drawing.
        EXPECT_FALSE(slide->IsChanged()) << "skipped children are committed too";
    }
}

// Both ends belong to the window, and the end has a small tolerance so that rounding in the time
// does not hide an object on its last frame.
TEST(ObjectTree, VisibleWindowHoldsItsEndsWithinTolerance)
{
    struct Case {
        double Time;
        bool Visible;
        const char* Why;
    };
    // Slide 0..5000 with an outgoing effect of 500: the window is [0 + 1000, 5500 - 500].
    constexpr Case kCases[] = {
        {999, false, "before the start delta"},
        {1000, true, "the start itself"},
        {5000, true, "the end exactly"},
        {5000.000005, true, "past the end within 0.00001"},
        {5000.1, false, "past the end"},
    };
    TSlideWorld w;
    // DeltaTime1 is added to the slide's start and DeltaTime2 taken from its end, which includes
    // the outgoing effect passed as the last argument: 5000 + 500 - 500 = 5000.
    w.Load("[Main]\n[Times]\nopt_slidescount=1\nopt_synchpos1=5000\n[Slide1]\n"
           "object Container:Root\nobject A:Box\nSize=10,10\nDeltaTime1=1000\n"
           "DeltaTime2=500\nend\nend\n",
           0, 0, 500);
    // The same slide is placed again for each time, so Visible also has to switch on and off again
    // as the time moves on.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        w.Slide->UpdateAndPlace(c.Time, false, true);
        EXPECT_EQ(w.Child(0)->Visible, c.Visible);
    }
}

// Loading a slide again from the same document must not replace its objects, so pointers to them,
// at the top or nested, stay valid.
TEST(ObjectTree, ReloadKeepsTheObjectsOfKnownProps)
{
    TLeakCheck leaks;
    TSlideWorld w;
    TKovSlide* slide = w.LoadObjects(kProject);
    // Taken before the reload, to be compared by address afterwards; equal names or GUIDs alone
    // would not prove that the objects were kept.
    TKovObject* a = slide->GetChild(0);
    TKovObject* b = slide->GetChild(1)->GetChild(0);
    // The sections come from the document already loaded, so the second load meets the nodes that
    // the first one used.
    slide->LoadFromProject(TIniFile::FindSection(w.Doc.Get(), u"Main"),
                           TIniFile::FindSection(w.Doc.Get(), u"Slide1"),
                           &ShowModelOf(w.Doc.Get())->Times, false, 0, 0, 0);
    EXPECT_EQ(slide->GetChild(0), a);
    EXPECT_EQ(slide->GetChild(1)->GetChild(0), b);
    // B is inside the splitter, so the search has to go below the slide's direct children. A GUID
    // that no object has gives null.
    EXPECT_EQ(slide->FindByGUID(Bytes("{B}")), b);
    EXPECT_EQ(slide->FindByGUID(Bytes("{none}")), nullptr);
}

// Placement of one box in an 800 x 600 slide, against values computed here.
TEST(ObjectPlacement, PivotPositionAndFitModes)
{
    // Keys go into the object's block as they are and Frames holds its key frames, empty when the
    // defaults are meant. The other fields are the expected placement, and Why names the case in a
    // failure.
    struct Case {
        const char* Keys;
        std::string Frames;
        TVec3F Origin;
        TPointF RectOrigin;
        double Scale;
        const char* Why;
    };
    // The box is 100 x 50, so a centred pivot gives RectOrigin (-50, -25). A percent centre moves
    // it by half the size per 100: -50 - 50 = -100. An absolute one is subtracted as it stands:
    // -50 - 10 = -60 and -25 + 5 = -20. The ratios to the slide are 800 / 100 = 8 and 600 / 50 =
    // 12; Cover takes 12 and PlaceInto 8.
    const Case kCases[] = {
        {"FitMode=None", "", {400, 300, 0}, {-50, -25}, 1, "no fit: own units"},
        {"FitMode=None", Key(0, 1 << kgCenter, "CenterPos=100,0"), {400, 300, 0}, {-100, -25}, 1,
         "Center.X 100 puts the pivot on the right edge"},
        {"FitMode=None\nCenterMode=Absolute", Key(0, 1 << kgCenter, "CenterPos=10,-5"),
         {400, 300, 0}, {-60, -20}, 1, "absolute centre: middle plus own units"},
        {"FitMode=None", Key(0, kPosG, "Position=100,-50"), {800, 150, 0}, {-50, -25}, 1,
         "percent position: half the parent per 100"},
        {"FitMode=None\nPosMode=Absolute", Key(0, kPosG, "Position=30,40"), {430, 340, 0},
         {-50, -25}, 1, "absolute position"},
        {"FitMode=Cover", "", {400, 300, 0}, {-50, -25}, 12, "cover: the larger ratio"},
        {"FitMode=placeinto", "", {400, 300, 0}, {-50, -25}, 8, "place into, any case"},
        {"FitMode=None", Key(0, kScaleG, "ScaleX=50\nScaleY=200"), {400, 300, 0}, {-50, -25},
         0.5, "scale in percent"},
        {"FitMode=None", Key(0, kPosG, "Position=0,0\nZPos=100"), {400, 300, 300}, {-50, -25}, 1,
         "Pos.Z in percent of half the parent height"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        // A fresh world for each case, so that no placement or key is carried over from the one
        // before.
        TSlideWorld w;
        TKovSlide* slide = w.LoadObjects(std::string("object A:Box\nSize=100,50\n") + c.Keys +
                                         "\n" + c.Frames + "end\n");
        slide->UpdateAndPlace(0, false, true);
        TKovObject* a = slide->GetChild(0);
        ExpectVec(a->Matrix.Origin, c.Origin);
        EXPECT_FLOAT_EQ(a->RectOrigin.X, c.RectOrigin.X);
        EXPECT_FLOAT_EQ(a->RectOrigin.Y, c.RectOrigin.Y);
        EXPECT_NEAR(a->ScaleX, c.Scale, 1e-9);
    }
}

// A child's position is measured along its parent's axes, so turning and scaling the parent moves
// the child as well.
TEST(ObjectPlacement, ChildPositionFollowsTheRotatedScaledParent)
{
    TSlideWorld w;
    TKovSlide* slide = w.LoadObjects(
        "object P:Box\nSize=200,100\nFitMode=None\n" +
        Key(0, kScaleG | (1 << kgAngle), "ScaleX=200\nScaleY=200\nAngle=90") +
        "object C:Box\nSize=10,10\nFitMode=None\n" + Key(0, kPosG, "Position=100,0") +
        "end\nend\n");
    slide->UpdateAndPlace(0, false, true);
    TKovObject* p = slide->GetChild(0);
    TKovObject* c = p->GetChild(0);
    // The parent's X axis is (0, 2, 0) after a quarter turn at 200 percent: half its width
    // along it is 100 x 2 downwards.
    ExpectVec(p->Matrix.X, {0, 2, 0});
    // Position 100 is half the parent's width, 100 units. Along the axis (0, 2, 0) that is 200
    // downwards from the parent's centre: 300 + 200 = 500, with X still 400.
    ExpectVec(c->Matrix.Origin, {400, 500, 0});
    // The child has no scale or angle keys, so its axis is the parent's unchanged.
    ExpectVec(c->Matrix.X, {0, 2, 0});
}

TEST(ObjectPlacement, DegenerateSizesStayFinite)
{
    // Cover inside a parent without size, and an object without size: nothing infinite.
    TSlideWorld w;
    // Each object reaches a different ratio: C has 0 / 100, D has 0 / 0 for its width, and E, with
    // the default fit, has 800 / 0. A plain division would give NaN or infinity for the last two.
    TKovSlide* slide = w.LoadObjects(
        "object P:Splitter\nSize=0,0\nFitMode=None\n"
        "object C:Box\nSize=100,50\nFitMode=Cover\nend\n"
        "object D:Box\nSize=0,50\nFitMode=Cover\nend\nend\n"
        "object E:Box\nSize=0,0\nend\n");
    slide->UpdateAndPlace(0, false, true);
    TRecordingDrawer d;
    d.DrawItem(slide, d.CurrentView());
    // C, D and E, the objects that are fitted to their parent. P has no fit and so no ratio to go
    // wrong.
    for (TKovObject* o : {slide->GetChild(0)->GetChild(0), slide->GetChild(0)->GetChild(1),
                          slide->GetChild(1)}) {
        EXPECT_TRUE(std::isfinite(o->ScaleX));
        EXPECT_TRUE(std::isfinite(o->Matrix.X.X));
    }
    // Drawing multiplies the sizes and scales once more, so the recorded calls are checked as well
    // as the matrices.
    for (const TDrawCall& c : d.Calls) {
        EXPECT_TRUE(std::isfinite(c.Origin.X) && std::isfinite(c.AxisX.X) &&
                    std::isfinite(c.AxisY.Y));
    }
}

// HideMode acts on the side that faces the viewer, and ChildInvis=1 passes the result on to the
// children.
TEST(ObjectPlacement, HideModeHidesFacesAndChildInvisHidesTheSubtree)
{
    struct Case {
        int32_t HideMode;
        float AngleY;
        bool Visible;
    };
    // An AngleY of 180 shows the back. Mode 1 hides the back, mode 2 the front, mode 3 both and
    // mode 0 neither.
    constexpr Case kCases[] = {
        {0, 0, true}, {0, 180, true}, {1, 0, true}, {1, 180, false},
        {2, 0, false}, {2, 180, true}, {3, 0, false}, {3, 180, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.HideMode) + " at " + std::to_string(c.AngleY));
        TSlideWorld w;
        TKovSlide* slide = w.LoadObjects(
            "object A:Box\nSize=100,100\nChildInvis=1\nHideMode=" + std::to_string(c.HideMode) +
            "\n" + Key(0, 1 << kgAngle, "AngleY=" + std::to_string(c.AngleY)) +
            "object B:Box\nSize=10,10\nend\nend\n");
        slide->UpdateAndPlace(0, false, true);
        TKovObject* a = slide->GetChild(0);
        EXPECT_EQ(a->IsFaceVisible(), c.Visible);
        // B has no HideMode of its own; it is hidden only because A's visible side is.
        EXPECT_EQ(a->GetChild(0)->Hidden, !c.Visible);
    }
}

// Later children lie in front of earlier ones, so where A and B overlap the search must give B.
// The point returned is in the units of the object that was hit.
TEST(ObjectGeometry, HitTestsFindTheTopmostObject)
{
    TSlideWorld w;
    // B's Position 25 is a quarter of the slide's half width: 400 + 100 = 500, so B reaches from
    // 450 to 550 and overlaps A from 450 to 500.
    TKovSlide* slide = w.LoadObjects(
        "object A:Box\nSize=200,200\nFitMode=None\nend\n"
        "object B:Box\nSize=100,100\nFitMode=None\n" + Key(0, kPosG, "Position=25,0") +
        "end\n"
        "object Z:Box\nSize=100,100\nFitMode=None\n" +
        Key(0, kScaleG, "ScaleX=100\nScaleY=0") + "end\n");
    slide->UpdateAndPlace(0, false, true);
    TPointF local;
    // B covers (450..550, 250..350) in front of A (300..500, 200..400).
    EXPECT_EQ(slide->FindObjectAt(460, 300, local, nullptr, nullptr), slide->GetChild(1));
    // Measured from B's pivot: 460 - 500 = -40. Against A the same point would give 60, so the
    // value also tells which object was used.
    EXPECT_NEAR(local.X, -40, 1e-3);
    EXPECT_EQ(slide->FindObjectAt(320, 300, local, nullptr, nullptr), slide->GetChild(0));
    EXPECT_NEAR(local.X, -80, 1e-3);
    EXPECT_EQ(slide->FindObjectAt(700, 300, local, nullptr, nullptr), nullptr);
    // The last argument decides whether the children count: with false only the slide is asked,
    // with true a hit on B is enough.
    EXPECT_FALSE(slide->HitTestAt(460, 300, local, false)) << "the slide itself is never hit";
    EXPECT_TRUE(slide->HitTestAt(460, 300, local, true));

    // The flattened box Z is singular: hit only when the host's filter accepts it.
    TKovObject* z = slide->GetChild(2);
    // ScaleY=0 makes the matrix's Y axis zero, so it has no inverse to bring a point into the
    // box's units.
    EXPECT_FALSE(z->MatrixInvertible);
    EXPECT_FALSE(z->HitTest({400, 300}, local));
    // Accepting every object in the filter gets Z considered, but cannot give it an area.
    w.Host->ObjectFilter = [](TKovObject*) { return true; };
    EXPECT_FALSE(z->HitTest({400, 300}, local)) << "a flat object still has no area to hit";
}

// Checks both directions: corners from object units to the screen, and a screen point back to
// object units at the object's depth.
TEST(ObjectGeometry, ScreenCornersProjectThroughTheCamera)
{
    TSlideWorld w;
    // ZPos is in percent of half the slide's height: 400 percent of 300 is 1200.
    TKovSlide* slide = w.LoadObjects("object A:Box\nSize=100,100\nFitMode=None\n" +
                                     Key(0, kPosG, "Position=0,0\nZPos=400") + "end\n");
    slide->UpdateAndPlace(0, false, true);
    TKovObject* a = slide->GetChild(0);
    TPointF s[4];
    a->GetScreenCorners(s, 0);
    // z = 1200 with the camera at -600: half size on screen, around the centre.
    EXPECT_NEAR(s[0].X, 375, 1e-3);
    EXPECT_NEAR(s[0].Y, 275, 1e-3);
    EXPECT_NEAR(s[2].X, 425, 1e-3);
    TPointF local;
    // The point is 20 from the centre on the screen, which is 40 in the object's own units at half
    // size. Without the projection it would come back as 20.
    EXPECT_TRUE(a->HitTest({420, 320}, local));
    EXPECT_NEAR(local.X, 40, 1e-3);
    EXPECT_NEAR(local.Y, 40, 1e-3);
    TVec3F c[4];
    // The second argument is a margin added on each side: 400 - 50 - 5 = 345 and 400 + 50 + 5 =
    // 455. These corners are in slide space and not projected.
    a->GetCorners(c, 5);
    ExpectVec(c[0], {345, 245, 1200});
    ExpectVec(c[2], {455, 355, 1200});
    // The reverse of placing by percent: (600 - 400) / 400, (450 - 300) / 300 and 150 / 300 are
    // each 50 percent.
    ExpectVec(a->PointToPosition({600, 450, 150}), {50, 50, 50});
}

// The survey looks at an object over the whole slide, so the render size fits its largest
// appearance and not the one at the current time.
TEST(ObjectSurvey, ExtentsAndDepthFactor)
{
    TSlideWorld w;
    // A box that grows to 200 percent and one that comes to the camera plane.
    TKovSlide* slide = w.LoadObjects(
        "object A:Box\nSize=100,50\nFitMode=None\n" +
        Key(0, kScaleG, "ScaleX=100\nScaleY=100") + Key(2000, kScaleG, "ScaleX=200\nScaleY=200") +
        "end\n"
        "object B:Box\nSize=100,50\nFitMode=None\n" + Key(0, kPosG, "Position=0,0\nZPos=0") +
        Key(3000, kPosG, "Position=0,0\nZPos=-400") + "end\n");
    // Time 1000 is only half way through A's growth, so an extent of 200 can come only from the
    // later key at 2000.
    slide->UpdateAndPlace(1000, false, true);
    TKovObject* a = slide->GetChild(0);
    TKovObject* b = slide->GetChild(1);
    EXPECT_TRUE(slide->SurveyDone);
    EXPECT_DOUBLE_EQ(a->ExtentWidth, 200);
    EXPECT_DOUBLE_EQ(a->ExtentHeight, 100);
    EXPECT_DOUBLE_EQ(a->DepthFactor, 1);
    EXPECT_FLOAT_EQ(a->RenderWidth, 200);
    // B reaches z = -1200, the plane through the camera point at twice its depth.
    EXPECT_DOUBLE_EQ(b->DepthFactor, 10);
    EXPECT_FLOAT_EQ(b->RenderWidth, 1000);
    // The survey put the tree back at the time it was asked for.
    EXPECT_NEAR(a->ScaleX, 1.5, 1e-6);
}

// A picture of 3200 x 2400 whose levels are made on request, counted.
class TCountingStore : public TSysBitmapStore {
public:
    // The base class gets a name, the full size and the format, but no pixels; these come only
    // through LoadLevel.
    TCountingStore() : TSysBitmapStore(u"big.jpg", {3200, 2400}, R8G8B8, {}) {}
    // The levels in the order they were asked for, with an entry for each call, so that a repeated
    // load would show.
    std::vector<int32_t> Asked;

protected:
    // Makes an empty bitmap instead of decoding a file. Each level halves both sides, so level 2
    // is 3200 >> 2 by 2400 >> 2, or 800 x 600.
    void LoadLevel(TLevelRecord& rec, int32_t level) override
    {
        Asked.push_back(level);
        rec.Level = level;
        rec.Bitmap = CreateSysBitmap(3200 >> level, 2400 >> level, R8G8B8);
        // Marks the record as filled; the test below relies on a second request for the level not
        // coming here again.
        rec.Made = true;
    }
};

// Decoding ahead must pick the same level as the drawing does later; otherwise the early work is
// wasted and the picture is loaded twice.
TEST(ObjectSurvey, DecodingAheadMakesTheLevelTheTextureTakes)
{
    TSlideWorld w;
    auto store = New<TCountingStore>();
    // The accessor hands out this image for the name in the object's ImageName key, so each level
    // it needs is counted by the store.
    w.Accessor->Pictures[u"big.jpg"] = New<TImage>(store.Get());
    TKovSlide* slide = w.LoadObjects("object I:Image\nImageName=big.jpg\nend\n"
                                     "object T:Text\nText=Hi\nShadowEnable=0\nend\n");
    // Called without placing the slide first, so it has to find the size on screen by itself.
    slide->DecodeAhead();
    auto* image = dynamic_cast<TKovImage*>(slide->GetChild(0));
    ASSERT_TRUE(image);
    EXPECT_GT(image->MipLevel, 0) << "a picture four times the slide's size";
    // Exactly one entry: no full-size level on the way and no second try.
    ASSERT_EQ(store->Asked, std::vector<int32_t>{image->MipLevel});
    // The drawing's request (the level as a row-pointer bitmap) finds it made.
    TBitmap* level = store->GetMipBitmap(image->MipLevel, nullptr, BitmapClassOf<TSysBitmap>());
    ASSERT_TRUE(level);
    EXPECT_EQ(level->Width(), 3200 >> image->MipLevel);
    EXPECT_EQ(store->Asked.size(), 1u);
}

TEST(ObjectSurvey, SlideWithoutKeyFramesIsSurveyedAsItStands)
{
    // Nothing moves: the one state is the size drawn (left unsurveyed, a picture would be
    // loaded at full size however small it is shown).
    TSlideWorld w;
    // Neither box has a key frame, so there are no key times at which a survey could measure them.
    TKovSlide* slide = w.LoadObjects("object A:Box\nSize=100,50\nFitMode=None\nend\n"
                                     "object B:Box\nSize=300,20\nFitMode=None\nend\n");
    slide->UpdateAndPlace(0, false, true);
    TKovObject* a = slide->GetChild(0);
    TKovObject* b = slide->GetChild(1);
    EXPECT_TRUE(slide->SurveyDone);
    // Without fit or scaling the size on screen is the Size key itself, 100 x 50 here and 300 x 20
    // for B.
    EXPECT_FLOAT_EQ(a->RenderWidth, 100);
    EXPECT_FLOAT_EQ(a->RenderHeight, 50);
    EXPECT_FLOAT_EQ(b->RenderWidth, 300);
    EXPECT_FLOAT_EQ(b->RenderHeight, 20);
}

}  // namespace
}  // namespace kov::test

namespace kov::test {
namespace {

// Generates a button's face without any theme drawing: 80 x 40 for whatever name is asked, a width
// the test can recognise in the drawn calls.
TRef<TImage> FaceOf(TKovSlideHost&, const UnicodeString& name)
{
    TRef<TSysBitmap> b = CreateSysBitmap(80, 40, A8R8G8B8);
    return CreateImageFromBitmap(b.Get(), true, name);
}

// Takes the place of the theme reader: it ignores the stream and the name and reports success with
// a face of 40 x 40.
bool AnyTheme(TStream*, const UnicodeString&, TButtonTheme& theme)
{
    theme.FaceHeight = theme.FaceWidth = 40;
    return true;
}

TEST(ObjectTree, EveryTypeOfAProjectDrawsInOrder)
{
    TSlideWorld w;
    RegisterImageGenerator(u"Button: ", &FaceOf);
    TSeamScope<TObjectsSeam> seam(ObjectsSeam(), {.ReadButtonTheme = &AnyTheme});
    {
        TRef<TSysBitmap> b = CreateSysBitmap(200, 100, R8G8B8);
        w.Accessor->Pictures[u"p.png"] = CreateImageFromBitmap(b.Get(), true, u"p.png");
    }
    {
        // The theme's file only has to exist and open, since AnyTheme reads nothing from it. The
        // inner block closes the stream before the slide is loaded.
        std::filesystem::create_directories(w.Folder.Path() / "Aqua");
        auto s = OpenFileStreamWrite(w.Folder / "Aqua/btn.ini", true);
    }
    w.Host->BasePath = w.Folder.Path().u16string() + u"/";
    TKovSlide* slide = w.LoadObjects(
        "object A:Box\nSize=100,100\nFitMode=None\nend\n"
        "object I:Image\nImageName=p.png\nFitMode=None\n" +
        Key(0, 1 << kgPos, "Position=-50,0") + "end\n"
        "object T:Text\nText=Hi\nShadowEnable=0\nend\n"
        "object U:Unknown\nend\n"
        "object B:Button\nTheme=Aqua\nobject C:Text\nText=OK\nend\nend\n"
        "object S:Splitter\nSize=10,10\nobject X:Box\nSize=5,5\nend\nend\n");
    // A, I, T, B and S; the unknown U is dropped, and C and X belong to the button and the
    // splitter.
    ASSERT_EQ(slide->GetChildCount(), 5);
    slide->UpdateAndPlace(0, false, true);
    TRecordingDrawer d;
    d.DrawItem(slide, d.CurrentView());
    // Background; box; image; text; button face then its caption; the splitter's box only.
    EXPECT_EQ(d.Kinds(),
              "draw box item box item bitmap item bitmap item bitmap item bitmap item item box");
    const auto bitmaps = d.Of("bitmap");
    ASSERT_EQ(bitmaps.size(), 4u);
    // The picture at a quarter of the slide's width, in its own pixels (no fit).
    ExpectVec(bitmaps[0].Origin, {200, 300, 0});
    ExpectVec(bitmaps[0].AxisX, {1, 0, 0});
    // The anchor is the middle of the picture, 200 / 2, in its own pixels, and one pixel is one
    // slide unit along the axis.
    EXPECT_EQ(bitmaps[0].Anchor.X, 100);
    EXPECT_EQ(bitmaps[2].Image->Params.Width, 80) << "the button's face";
    EXPECT_FALSE(slide->IsChanged());
    // The slide goes before the generator is unregistered, so no button is left that could still
    // ask for its face.
    w.Slide.Reset();
    UnregisterImageGenerator(u"Button: ");
}

// A dialog's own opacity is multiplied into its objects, although it is set on the dialog after
// loading and is no key of theirs.
TEST(ObjectTree, DialogOpacityReachesItsObjects)
{
    TSlideWorld w;
    auto dialog = New<TKovDialog>(w.Host.Get(), 9, nullptr);
    // Kept in the world because the dialog's objects work on the nodes of this document.
    w.Doc = LoadIniText("[Main]\n[Times]\n[D]\nobject Container:Root\nobject A:Box\nSize=10,10\n"
                        "end\nend\n");
    dialog->LoadFromProject(TIniFile::FindSection(w.Doc.Get(), u"Main"),
                            TIniFile::FindSection(w.Doc.Get(), u"D"),
                            &ShowModelOf(w.Doc.Get())->Times, false, 0, 0, 0);
    dialog->Opacity = 40;
    dialog->UpdateAndPlace(0, false, true);
    EXPECT_FLOAT_EQ(dialog->GetChild(0)->GetOpacity(), 40);
    TRecordingDrawer d;
    d.DrawItem(dialog.Get(), d.CurrentView());
    // A slide's list starts with "draw box" for its background; here the only box is A.
    EXPECT_EQ(d.Kinds(), "draw draw box") << "no background";
    EXPECT_FLOAT_EQ(d.Of("box")[0].Box.Opacity, 40);
}

}  // namespace
}  // namespace kov::test
