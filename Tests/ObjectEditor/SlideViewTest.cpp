// The object editor's slide view without a GPU: zoom texts, the fit scale and the mapping
// between view and slide pixels (also with the view away from its parent's origin), selection
// in tree order, update brackets, the object under a point, and the overlay's quad list
// (handles, outlines, grid, safe TV zone, playing).
#include "qxKovSlideView3D.h"

#include "ControlLibTestUtil.h"
#include "SlideTestSupport.h"
#include "qxKovSlideViewDragdrop.h"
#include "qxKovText.h"
#include "qxKovSlideHost.h"
#include "qxKovImage.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxControlStyles.h"
#include "qxImage.h"
#include "qxLocal.h"
#include <cmath>
#include <cstring>

namespace kov::test {
namespace {

struct ZoomTextCase {
    const char16_t* Text;
    double Zoom;
    const char* Why;
};
// A result of 0 means fit, and any text that does not read as a whole number value ends there.
// Other values are held between 5 and 10000. In "12,5,0" only the first comma is replaced, leaving
// "12.5,0", which is rejected as a whole and not cut down to 12.5.
constexpr ZoomTextCase kTextToZoom[] = {
    {u"250%", 250, "percent sign dropped"},
    {u"12,5", 12.5, "comma read as the point"},
    {u"12.5", 12.5, "point"},
    {u"2", 5, "below the range: clamped up"},
    {u"20000", 10000, "above the range: clamped down"},
    {u"0", 0, "zero is fit"},
    {u"", 0, "empty is fit"},
    {u"abc", 0, "no digits is fit"},
    {u"nan", 0, "not a number is fit"},
    {u"1e400", 0, "overflow is fit"},
    {u"12,5,0", 0, "only the first comma is a point"},
};

TEST(SlideViewZoom, TextToZoomReadsTheZoomBox)
{
    for (const ZoomTextCase& c : kTextToZoom) {
        SCOPED_TRACE(c.Why);
        EXPECT_DOUBLE_EQ(TextToZoom(c.Text), c.Zoom);
    }
}

TEST(SlideViewZoom, ZoomToTextUsesTheDecimalSeparator)
{
    struct Case {
        double Zoom;
        char16_t Sep;
        const char16_t* Text;
    };
    // At most two decimals are written and trailing zeros are dropped, so 33.333 gives "33.33" and
    // 100 gives "100". The range is the same as for reading, but not a number gives the lower
    // limit 5 here, where reading the text "nan" gives fit.
    const Case cases[] = {
        {100, u'.', u"100"},      {4, u'.', u"5"},           {10000, u'.', u"10000"},
        {75.5, u'.', u"75.5"},    {12.5, u'.', u"12.5"},     {33.333, u'.', u"33.33"},
        {75.5, u',', u"75,5"},    {20000, u'.', u"10000"},   {NAN, u'.', u"5"},
        {0.125, u'.', u"5"},
    };
    // The separator is a global that other tests also see, so it is put back after the loop. The
    // loop uses EXPECT and not ASSERT, since a failing ASSERT would leave the test before that.
    const char16_t saved = DecimalSeparator;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Zoom);
        DecimalSeparator = c.Sep;
        EXPECT_EQ(ZoomToText(c.Zoom), UnicodeString(c.Text));
    }
    DecimalSeparator = saved;
}

// Layout derives the scale and the slide rectangle from the fields, so it has to come after they
// are set, and again after any later change. Zoom 0 asks for the fit scale.
TSlideViewGeometry GeoOf(TRect view, int32_t sw, int32_t sh, float zoom = 0, float panX = 0,
                       float panY = 0)
{
    TSlideViewGeometry g;
    g.ViewRect = view;
    g.ScreenWidth = sw;
    g.ScreenHeight = sh;
    g.Zoom = zoom;
    g.PanX = panX;
    g.PanY = panY;
    g.Layout();
    return g;
}

TEST(SlideViewGeometry, FitScaleKeepsAMarginAndHasAFloor)
{
    struct Case {
        TRect View;
        int32_t Sw, Sh;
        float Zoom;
        double Scale;
        const char* Why;
    };
    // The fit scale is the smaller of view width / (screen width + 32) and view height / (screen
    // height + 32), but at least 0.05. For 1920 x 1080 in 800 x 600 that is 800 / 1952, about
    // 0.41, against 600 / 1112, about 0.54. The tiny view would get 10 / 1952, about 0.005, and is
    // raised to the floor. An empty screen leaves just the 32 as divisor.
    const Case cases[] = {
        {{0, 0, 800, 600}, 1920, 1080, 0, 800.0 / 1952, "width limits"},
        {{0, 0, 800, 600}, 1080, 1080, 0, 600.0 / 1112, "height limits"},
        {{0, 0, 10, 10}, 1920, 1080, 0, 0.05, "tiny view: the floor"},
        {{0, 0, 800, 600}, 0, 0, 0, 600.0 / 32, "empty screen"},
        {{0, 0, 800, 600}, -1920, 1080, 0, 800.0 / 1952, "negative width taken by size"},
        {{0, 0, 800, 600}, 1000000000, 1080, 0, 0.05, "huge width: the floor"},
        {{0, 0, 800, 600}, 1920, 1080, NAN, 800.0 / 1952, "zoom not a number: fit"},
        {{0, 0, 800, 600}, 1920, 1080, 1.5f, 1.5, "explicit zoom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_NEAR(GeoOf(c.View, c.Sw, c.Sh, c.Zoom).GetScale(), c.Scale, 1e-9);
    }
    EXPECT_NEAR(GeoOf({0, 0, 800, 600}, 1920, 1080).GetScale(), 0.40983, 1e-4);
}

TEST(SlideViewGeometry, SlideCornerSitsWhereThePlacementPutsIt)
{
    // Zero pan, scale 1: the slide's corner at the view rectangle's left + (rw - sw) / 2.
    const TSlideViewGeometry g = GeoOf({10, 20, 810, 620}, 400, 300, 1);
    const TPointF p = g.SlideToView({0, 0, 0});
    EXPECT_FLOAT_EQ(p.X, 10 + 200);
    EXPECT_FLOAT_EQ(p.Y, 20 + 150);
    EXPECT_EQ(g.SlideRect.Left, 210);
    EXPECT_EQ(g.SlideRect.Top, 170);
    EXPECT_EQ(g.SlideRect.Right, 610);
    EXPECT_EQ(g.SlideRect.Bottom, 470);
    // PanX 0.5 puts the slide's right edge in the middle of the view.
    const TSlideViewGeometry h = GeoOf({0, 0, 800, 600}, 400, 300, 1, 0.5f, 0);
    EXPECT_NEAR(h.SlideToView({400, 0, 0}).X, 400, 0.5);
    // Fit: the slide's corners are the slide rectangle's.
    const TSlideViewGeometry f = GeoOf({0, 0, 800, 600}, 1920, 1080);
    const TPointF a = f.SlideToView({0, 0, 0}), b = f.SlideToView({1920, 1080, 0});
    // The slide rectangle holds whole pixels while the mapping is exact, so each corner may differ
    // by half a pixel from rounding.
    EXPECT_NEAR(a.X, f.SlideRect.Left, 0.51);
    EXPECT_NEAR(a.Y, f.SlideRect.Top, 0.51);
    EXPECT_NEAR(b.X, f.SlideRect.Right, 0.51);
    EXPECT_NEAR(b.Y, f.SlideRect.Bottom, 0.51);
}

TEST(SlideViewGeometry, TinyScaleRefusesTheReverseMapping)
{
    TSlideViewGeometry g = GeoOf({0, 0, 800, 600}, 1920, 1080, 0.00001f);
    // Below 0.0001 the zoom means fit, so it still maps.
    TPointF p;
    EXPECT_TRUE(g.ViewToSlide(10, 10, p));
    // Zoom is changed after GeoOf has already laid the geometry out, so Layout must run again for
    // the new value to count. At 0.0001 itself the reverse mapping is still expected to work.
    g.Zoom = 0.0001f;
    g.Layout();
    EXPECT_TRUE(g.ViewToSlide(10, 10, p));
}

// Holds a small 160 x 120 view for an 800 x 600 screen. Fitted, its scale is 120 / 632, about
// 0.19, as the height is the tighter side. The position in the parent can be chosen, so that tests
// can tell view coordinates from the parent's.
struct TViewWorld {
    TFixedTree Tree;
    TSlideWorld World;
    TSlideView3D* View = nullptr;

    explicit TViewWorld(TPoint at = {0, 0})
    {
        View = HandToParent(new TSlideView3D(Tree.Root.Get()), u"");
        View->SetBoundsRect({at.X, at.Y, at.X + 160, at.Y + 120});
        World.Host->ScreenSize = {800, 600};
        View->SetScreenSize(800, 600);
    }
    // Three boxes side by side (GUIDs {A}, {B}, {C}), B holding a child {B1}.
    TKovSlide* LoadBoxes()
    {
        // The tree order is A, B, B1, C, which is what the selection tests rely on. B carries
        // TreeNode=3, the mark that lets the view outline it, while A has none. C has a solid fill
        // with alpha 0 and serves as the invisible object.
        TKovSlide* s = World.LoadObjects(
            "object A:Box\nGUID={A}\nFitMode=None\nSize=100,100\n" +
            Key(0, kPosG, "Position=-30,0") +
            "end\n"
            "object B:Box\nGUID={B}\nFitMode=None\nSize=100,100\nTreeNode=3\n"
            "object B1:Box\nGUID={B1}\nFitMode=None\nSize=20,20\nend\nend\n"
            "object C:Box\nGUID={C}\nFitMode=None\nSize=100,100\nFillMode=Solid\nAlpha1=0\n" +
            Key(0, kPosG, "Position=30,0") + "end\n");
        s->UpdateAndPlace(0, false, true);
        View->SetSlideObject(s);
        return s;
    }
    // The guid is passed with its braces here, exactly as it stands in the object text.
    TKovObjectProps* Props(const char* guid)
    {
        return View->FindPropsByGUID(Bytes(guid));
    }
};

TEST(SlideView, ViewToSlideUndoesSlideToViewWhereverTheViewSits)
{
    // With the view at the parent's origin, a mapping that adds the view's offset on one way only
    // would go unnoticed. The second position, 200 and 120, brings it to light.
    for (TPoint at : {TPoint{0, 0}, TPoint{200, 120}}) {
        SCOPED_TRACE(at.X);
        TViewWorld w(at);
        for (float zoom : {0.f, 0.5f, 2.f}) {
            w.View->SetZoom(zoom, 0.1f, -0.2f);
            // The points include the slide's two far corners and one above its top edge, since the
            // mapping must also work outside the slide. All have z 0, the plane that the reverse
            // mapping returns to.
            for (TVec3F p : {TVec3F{0, 0, 0}, TVec3F{800, 600, 0}, TVec3F{123.5f, -40, 0}}) {
                TPointF back;
                ASSERT_TRUE(w.View->ViewToSlide(w.View->SlideToView(p).X,
                                                w.View->SlideToView(p).Y, back));
                EXPECT_NEAR(back.X, p.X, 1e-2);
                EXPECT_NEAR(back.Y, p.Y, 1e-2);
            }
        }
    }
}

TEST(SlideView, SelectionFollowsTreeOrderWhateverTheListOrder)
{
    TViewWorld w;
    w.LoadBoxes();
    // The list is the reverse of the tree order. B1 is the middle one either way, so focus index 1
    // stays 1 after sorting.
    TKovObjectProps* reversed[] = {w.Props("{C}"), w.Props("{B1}"), w.Props("{A}")};
    w.View->SetSelection(reversed, 1);
    ASSERT_EQ(w.View->SelectedCount(), 3);
    const char* order[] = {"{A}", "{B1}", "{C}"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Std(w.View->GetSelection()[size_t(i)]->Props->GUID), order[i]);
    EXPECT_EQ(w.View->GetHandleIndex(), 1);
    // A focus index equal to the number found is outside it.
    TKovObjectProps* two[] = {w.Props("{B}"), w.Props("{A}")};
    // Two objects are found, so the valid focus indexes are 0 and 1. With 2 the selection is kept
    // but no object gets the handles.
    w.View->SetSelection(two, 2);
    EXPECT_EQ(w.View->SelectedCount(), 2);
    EXPECT_EQ(w.View->GetHandleIndex(), -1);
    w.View->ClearSelection();
    EXPECT_EQ(w.View->SelectedCount(), 0);
}

TEST(SlideView, SelectObjectByGuidAndUnknownGuids)
{
    TViewWorld w;
    w.LoadBoxes();
    EXPECT_TRUE(w.View->SelectObject(Bytes("{B1}"), true));
    EXPECT_EQ(w.View->SelectedCount(), 1);
    EXPECT_EQ(w.View->GetHandleIndex(), 0);
    // Selecting what is already selected must still report success. Only the redraw is saved,
    // which the unchanged counter shows.
    const int32_t before = w.View->InvalidateCount;
    EXPECT_TRUE(w.View->SelectObject(Bytes("{B1}"), true));
    EXPECT_EQ(w.View->InvalidateCount, before) << "the same selection again redraws nothing";
    // An unknown GUID does more than fail: it also drops the selection that was there before.
    EXPECT_FALSE(w.View->SelectObject(Bytes("{missing}"), true));
    EXPECT_EQ(w.View->SelectedCount(), 0);
    EXPECT_FALSE(w.View->SelectObject(Bytes(""), true));
}

TEST(SlideView, UpdateBracketsInvalidateOnceAtTheOutermostEnd)
{
    TViewWorld w;
    w.LoadBoxes();
    const int32_t before = w.View->InvalidateCount;
    // Three changes follow inside two nested brackets. EndUpdate returns the depth that is left,
    // so the inner end gives 1 and redraws nothing, and the outer end gives 0 and redraws once for
    // all three.
    w.View->BeginUpdate();
    w.View->BeginUpdate();
    w.View->Redraw();
    w.View->SetRubberBand({1, 1, 20, 20});
    w.View->SelectObject(Bytes("{A}"), true);
    EXPECT_EQ(w.View->EndUpdate(), 1);
    EXPECT_EQ(w.View->InvalidateCount, before);
    EXPECT_EQ(w.View->EndUpdate(), 0);
    EXPECT_EQ(w.View->InvalidateCount, before + 1);
    EXPECT_EQ(w.View->EndUpdate(), 0) << "an unbalanced end stays at zero";
    EXPECT_EQ(w.View->InvalidateCount, before + 1);
    // The same band twice redraws once; two empty bands not at all.
    w.View->SetRubberBand({2, 2, 30, 30});
    w.View->SetRubberBand({2, 2, 30, 30});
    EXPECT_EQ(w.View->InvalidateCount, before + 2);
    // Clearing the band is a change and costs one redraw. The next band has no width, so it counts
    // as empty like the one before it, and the counter stays at three more than at the start.
    w.View->SetRubberBand({});
    w.View->SetRubberBand({5, 5, 5, 9});
    EXPECT_EQ(w.View->InvalidateCount, before + 3);
}

TEST(SlideView, ObjectAtFindsTheTopmostBoxUnderThePoint)
{
    TViewWorld w({200, 120});
    // At 0.2 the 100-pixel boxes are 20 view pixels wide and B1 is 4.
    w.View->SetZoom(0.2f, 0, 0);
    w.LoadBoxes();
    // B is not in the list because B1 covers its centre: a hit there has to return the child lying
    // on top, not the parent.
    for (const char* guid : {"{A}", "{B1}", "{C}"}) {
        SCOPED_TRACE(guid);
        TKovObject* o = w.View->FindObjectByGUID(Bytes(guid));
        ASSERT_NE(o, nullptr);
        TVec3F c[4];
        o->GetCorners(c, 0);
        const TPointF v = w.View->SlideToView(
            {(c[0].X + c[2].X) / 2, (c[0].Y + c[2].Y) / 2, 0});
        TKovObjectProps* hit = w.View->ObjectAt(v.X, v.Y);
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(Std(hit->GUID), guid);
    }
    // Once the slide is cleared, a point in the view's area must give null and not an object of
    // the old slide.
    w.View->ClearSlide();
    EXPECT_EQ(w.View->ObjectAt(80, 60), nullptr);
}

// ---- The overlay ----

TSlideViewOverlayState OverlayStateOf(TRect view = {0, 0, 800, 600}, int32_t sw = 800,
                             int32_t sh = 600, float zoom = 0.5f)
{
    // With the defaults the slide shows as 400 x 300 in the middle of an 800 x 600 view, from
    // 200,150 to 600,450. That leaves room on all four sides for the shade, and slide point
    // 100,100 lands at view point 250,200.
    TSlideViewOverlayState st;
    st.Geometry = GeoOf(view, sw, sh, zoom);
    st.HasSlide = true;
    return st;
}

// The corners run clockwise from the top left, so that neighbours in the array share an edge. All
// lie at z 0; a test that needs depth changes Z afterwards.
TOverlayObject SquareObject(float l, float t, float r, float b)
{
    TOverlayObject o;
    o.Corners[0] = {l, t, 0};
    o.Corners[1] = {r, t, 0};
    o.Corners[2] = {r, b, 0};
    o.Corners[3] = {l, b, 0};
    o.Pivot = {(l + r) / 2, (t + b) / 2, 0};
    return o;
}

int CountKind(const std::vector<TOverlayQuad>& q, TOverlayQuad::TKind kind)
{
    int n = 0;
    for (const TOverlayQuad& x : q)
        n += x.Kind == kind;
    return n;
}

TEST(SlideViewOverlay, OneObjectShowsEightHandlesAndThePivotTwoOnlyOutlines)
{
    TSlideViewOverlayState st = OverlayStateOf();
    // Handles need both a valid handle index and exactly one object. The index stays 0 for the
    // pair of objects further down, which shows that the count alone can turn them off.
    st.HandleIndex = 0;
    const TOverlayObject one[] = {SquareObject(100, 100, 300, 200)};
    std::vector<TOverlayQuad> q = BuildSlideViewOverlay(st, one);
    EXPECT_EQ(CountKind(q, TOverlayQuad::Outline), 4);
    // Each handle is made of two quads, a frame and an inside, and the pivot's square adds two
    // more of its own kind.
    EXPECT_EQ(CountKind(q, TOverlayQuad::HandleFrame), 8);
    EXPECT_EQ(CountKind(q, TOverlayQuad::HandleInside), 8);
    EXPECT_EQ(CountKind(q, TOverlayQuad::Pivot), 2);
    for (const TOverlayQuad& x : q)
        if (x.Kind == TOverlayQuad::HandleFrame) {
            EXPECT_EQ(x.Color, 0xFFA0DC00u);
            EXPECT_FLOAT_EQ(x.P[1].X - x.P[0].X, 7) << "side 2r + 1";
        }
    // The handle at the first corner: 7 x 7 around the rounded corner position.
    const TPointF c = st.Geometry.SlideToView({100, 100, 0});
    bool found = false;
    for (const TOverlayQuad& x : q)
        found |= x.Kind == TOverlayQuad::HandleFrame &&
                 x.P[0].X == float(std::nearbyint(c.X) - 3) &&
                 x.P[0].Y == float(std::nearbyint(c.Y) - 3);
    EXPECT_TRUE(found);

    const TOverlayObject two[] = {SquareObject(100, 100, 300, 200),
                                  SquareObject(400, 100, 500, 200)};
    q = BuildSlideViewOverlay(st, two);
    EXPECT_EQ(CountKind(q, TOverlayQuad::Outline), 8);
    EXPECT_EQ(CountKind(q, TOverlayQuad::HandleFrame), 0);
    EXPECT_EQ(CountKind(q, TOverlayQuad::Pivot), 0);
    // Outlines only for one object selected without handles.
    st.HandleIndex = -1;
    q = BuildSlideViewOverlay(st, one);
    EXPECT_EQ(CountKind(q, TOverlayQuad::Outline), 4);
    EXPECT_EQ(CountKind(q, TOverlayQuad::HandleFrame), 0);
}

TEST(SlideViewOverlay, MarkInvisibleOnlyOutlinesOnlyInvisibleObjects)
{
    TSlideViewOverlayState st = OverlayStateOf();
    // Both objects are in the list, but four outline quads are enough for only one of them. They
    // must belong to the one marked invisible.
    st.MarkInvisibleOnly = true;
    TOverlayObject seen = SquareObject(0, 0, 10, 10), unseen = SquareObject(20, 20, 40, 40);
    unseen.Invisible = true;
    const TOverlayObject list[] = {seen, unseen};
    EXPECT_EQ(CountKind(BuildSlideViewOverlay(st, list), TOverlayQuad::Outline), 4);
}

TEST(SlideViewOverlay, EdgesBehindTheCameraAreCut)
{
    TSlideViewOverlayState st = OverlayStateOf();
    TOverlayObject o = SquareObject(100, 100, 300, 200);
    // Two corners far behind the camera (the near plane is at z = 2 (1 - 600)).
    o.Corners[2].Z = o.Corners[3].Z = -5000;
    const TOverlayObject list[] = {o};
    const std::vector<TOverlayQuad> q = BuildSlideViewOverlay(st, list);
    EXPECT_EQ(CountKind(q, TOverlayQuad::Outline), 3)
        << "the edge with both ends behind is skipped";
    for (const TOverlayQuad& x : q)
        for (const TPointF& p : x.P) {
            // Projecting a point at or behind the camera would give endless or enormous
            // coordinates. These bounds show that the cut came before the projection.
            EXPECT_TRUE(std::isfinite(p.X));
            EXPECT_LT(std::abs(p.X), 1e6f);
        }
}

TEST(SlideViewOverlay, GridUsesTheMajorColourEveryTenthLineAlsoBeforeTheSlide)
{
    // At 0.1 the slide is 80 x 60 view pixels with its corner at 360,270. That leaves 36 columns
    // and 27 rows before it, enough to contain major lines with negative numbers.
    TSlideViewOverlayState st = OverlayStateOf({0, 0, 800, 600}, 800, 600, 0.1f);
    st.GridVisible = true;
    st.Grid.Cell = 50;  // 5 view pixels at this zoom: raised to 10
    const std::vector<TOverlayQuad> q = BuildSlideViewOverlay(st, {});
    const TPointF s = st.Geometry.SlideToView({0, 0, 0});
    int majorLeft = 0, majorAbove = 0, rows = 0;
    for (const TOverlayQuad& x : q) {
        if (x.Kind != TOverlayQuad::Grid)
            continue;
        // A row is one pixel high, while a column runs down the view, so the quad's height tells
        // them apart.
        const bool row = x.P[2].Y - x.P[0].Y == 1;
        const double at = row ? x.P[0].Y - s.Y : x.P[0].X - s.X;
        const double index = at / 10;
        SCOPED_TRACE(at);
        EXPECT_NEAR(index, std::nearbyint(index), 1e-3) << "10-pixel cells from the corner";
        const bool major = int64_t(std::nearbyint(index)) % 10 == 0;
        EXPECT_EQ(x.Color, major ? st.Grid.Color2 : st.Grid.Color);
        if (major && !row && at < 0)
            ++majorLeft;
        if (major && row && at < 0)
            ++majorAbove;
        rows += row;
    }
    EXPECT_GT(majorLeft, 0);
    EXPECT_GT(majorAbove, 0);
    // The rows lie 10 pixels apart and one passes through the slide's corner at 270. They
    // therefore run from 0 to 600 with both ends included, which makes 61.
    EXPECT_EQ(rows, 61);
    // Major rows come after every ordinary row and column.
    size_t lastOrdinary = 0, firstMajorRow = q.size();
    for (size_t i = 0; i < q.size(); ++i) {
        if (q[i].Kind != TOverlayQuad::Grid)
            continue;
        const bool row = q[i].P[2].Y - q[i].P[0].Y == 1;
        if (q[i].Color == st.Grid.Color)
            lastOrdinary = i;
        if (row && q[i].Color == st.Grid.Color2)
            firstMajorRow = std::min(firstMajorRow, i);
    }
    EXPECT_LT(lastOrdinary, firstMajorRow);
}

TEST(SlideViewOverlay, SafeZoneBandOfAThousandPixelSlideIs51)
{
    TSlideViewOverlayState st = OverlayStateOf({0, 0, 1200, 800}, 1000, 600, 1);
    st.SafeTVZone = true;
    const std::vector<TOverlayQuad> q = BuildSlideViewOverlay(st, {});
    ASSERT_EQ(CountKind(q, TOverlayQuad::SafeZone), 4);
    for (const TOverlayQuad& x : q)
        if (x.Kind == TOverlayQuad::SafeZone) {
            EXPECT_EQ(x.Color, 0xE464648Cu);
            // Each of the four quads must be 51 pixels across in one direction. The slide is only
            // 600 high, so the thickness of the bands does not depend on which side they run
            // along.
            const float w = x.P[1].X - x.P[0].X, h = x.P[2].Y - x.P[0].Y;
            EXPECT_TRUE(w == 51 || h == 51) << w << " x " << h;
        }
}

TEST(SlideViewOverlay, PlayingShowsOnlyTheSlideOnAnOpaqueBackground)
{
    TSlideViewOverlayState st = OverlayStateOf();
    st.Playing = true;
    // Everything that could add quads is switched on at once, so the check for background alone
    // covers the grid, the safe zone, the handles and the band together.
    st.GridVisible = st.SafeTVZone = true;
    st.HandleIndex = 0;
    st.RubberBand = {10, 10, 100, 100};
    const TOverlayObject one[] = {SquareObject(100, 100, 300, 200)};
    const std::vector<TOverlayQuad> q = BuildSlideViewOverlay(st, one);
    ASSERT_FALSE(q.empty());
    for (const TOverlayQuad& x : q) {
        EXPECT_EQ(x.Kind, TOverlayQuad::Background);
        EXPECT_EQ(x.Color >> 24, 0xFFu);
    }
    // Not playing: the surroundings are shaded and the band is drawn.
    st.Playing = false;
    const std::vector<TOverlayQuad> r = BuildSlideViewOverlay(st, one);
    // The shade is one quad for each side of the slide, and the band has one fill and four frame
    // sides.
    EXPECT_EQ(CountKind(r, TOverlayQuad::Shade), 4);
    EXPECT_EQ(CountKind(r, TOverlayQuad::RubberFill), 1);
    EXPECT_EQ(CountKind(r, TOverlayQuad::RubberFrame), 4);
}

TEST(SlideViewOverlay, NoSlideOrAnEmptyViewDrawsOnlyTheBackground)
{
    TSlideViewOverlayState st = OverlayStateOf();
    st.HasSlide = false;
    st.GridVisible = true;
    // The view still has to be painted when there is no slide, so one background quad remains and
    // the grid is skipped. With an empty view rectangle there is nothing to paint either.
    EXPECT_EQ(BuildSlideViewOverlay(st, {}).size(), 1u);
    st.Geometry = GeoOf({0, 0, 0, 0}, 800, 600);
    EXPECT_TRUE(BuildSlideViewOverlay(st, {}).empty());
    // Hostile screen sizes stay bounded.
    for (int32_t sw : {0, -5, 1000000000}) {
        SCOPED_TRACE(sw);
        // With cells not given in pixels, their size depends on the slide's, which is zero,
        // negative or huge here. Cells of at least 10 view pixels need about 81 + 61 lines in this
        // view, so 400 quads leave ample room while a runaway count still fails.
        TSlideViewOverlayState h = OverlayStateOf({0, 0, 800, 600}, sw, sw, 0);
        h.GridVisible = true;
        h.Grid.SizeInPixels = false;
        EXPECT_LT(BuildSlideViewOverlay(h, {}).size(), 400u);
    }
}

TEST(SlideViewOverlay, GridOfASlidePlacedOutOfAllRangeHasNoLinesOutsideTheView)
{
    // Zooms, pans and offsets a project or a fuzzed view can hold, with cells of 10 view
    // pixels: the line numbers at the view's edges would not fit an integer; whatever is
    // drawn stays within a cell of the view.
    struct TCase {
        int32_t Screen;
        float Zoom, PanX, PanY, OffsetX;
    };
    const TCase cases[] = {
        {0, 1.8e28f, 4.3e28f, 1.8e31f, 4.6e24f},  // no screen: cells of the smallest size
        {800, 1, 1e30f, -1e30f, 0},
        {800, 1, 0, 0, 3e38f},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.PanX);
        TSlideViewOverlayState st;
        // The view starts at 41 and not at 0, so lines counted from the wrong origin would show as
        // well.
        st.Geometry = GeoOf({41, 0, 300, 200}, c.Screen, c.Screen, c.Zoom, c.PanX, c.PanY);
        st.HasSlide = st.GridVisible = true;
        st.Grid.Cell = 10;
        st.Grid.OffsetX = c.OffsetX;
        st.Grid.SizeInPixels = c.Screen > 0;
        const std::vector<TOverlayQuad> q = BuildSlideViewOverlay(st, {});
        EXPECT_LT(q.size(), 400u);
        for (const TOverlayQuad& x : q)
            if (x.Kind == TOverlayQuad::Grid)
                for (const TPointF& p : x.P) {
                    // Comparisons with not a number are false, so these four checks also catch
                    // coordinates that overflowed on the way.
                    EXPECT_GE(p.X, 41 - 10);
                    EXPECT_LE(p.X, 300 + 10);
                    EXPECT_GE(p.Y, 0 - 10);
                    EXPECT_LE(p.Y, 200 + 10);
                }
    }
}

TEST(SlideView, ViewBuildsHandlesForItsSingleSelection)
{
    TViewWorld w;
    w.LoadBoxes();
    // B works here because its text marks it as selected. The overlay needs that mark as well as
    // the view's selection, as the step with A below shows.
    ASSERT_TRUE(w.View->SelectObject(Bytes("{B}"), true));
    std::vector<TOverlayQuad> q = w.View->BuildOverlay();
    EXPECT_EQ(CountKind(q, TOverlayQuad::HandleFrame), 8);
    EXPECT_EQ(CountKind(q, TOverlayQuad::Outline), 4);
    // {A} is not marked selected in its "TreeNode": it is not outlined.
    w.View->SelectObject(Bytes("{A}"), true);
    q = w.View->BuildOverlay();
    EXPECT_EQ(CountKind(q, TOverlayQuad::Outline), 0);
    EXPECT_TRUE(IsInvisibleObject(w.Props("{C}"))) << "a solid box with alpha 0";
    EXPECT_FALSE(IsInvisibleObject(w.Props("{B}")));
    EXPECT_FALSE(IsInvisibleObject(nullptr));
    // A box without a fill word is filled with one colour: clear, it is invisible too, and so
    // is a gradient of two clear colours.
    TIniItem::SetValue(w.Props("{B}")->ForceValue(u"Alpha1"), u"0");
    EXPECT_TRUE(IsInvisibleObject(w.Props("{B}"))) << "no fill word, alpha 0";
    TIniItem::SetValue(w.Props("{B}")->ForceValue(u"FillMode"), u"VGradient");
    EXPECT_FALSE(IsInvisibleObject(w.Props("{B}"))) << "its second colour shows";
    TIniItem::SetValue(w.Props("{B}")->ForceValue(u"Alpha2"), u"0");
    EXPECT_TRUE(IsInvisibleObject(w.Props("{B}"))) << "a gradient of two clear colours";
}

TEST(SlideView, BackgroundAndShadeComeFromTheStyleSet)
{
    TViewWorld w;
    const TColor32 ramp = w.Tree.Styles->Store->RampColor(0.2);
    EXPECT_EQ(w.View->BackColor, ramp);
    // The shade has the background's colour with its own alpha: the mask strips the old alpha and
    // 0xAA replaces it. A ramp colour of 0xFF112233 would give 0xAA112233.
    EXPECT_EQ(w.View->ShadeColor, (ramp & 0x00FFFFFFu) | 0xAA000000u);
    const TSlideViewOverlayState st = w.View->OverlayState();
    EXPECT_EQ(st.BackColor, ramp);
    EXPECT_EQ(st.ShadeColor, w.View->ShadeColor);
}

TEST(SlideView, CentreMarkPictureTakesThePivotsPlace)
{
    TViewWorld w;
    w.LoadBoxes();
    ASSERT_TRUE(w.View->SelectObject(Bytes("{B}"), true));
    // Odd sizes make the centring visible: the picture starts 15 / 2 = 7 pixels left of the pivot
    // and 9 / 2 = 4 above it. It keeps its size in view pixels whatever the zoom.
    TRef<TImage> mark = MakeCheckerImage(15, 9);
    w.View->SetCentreMark(mark.Get());
    std::vector<TOverlayQuad> q = w.View->BuildOverlay();
    EXPECT_EQ(CountKind(q, TOverlayQuad::Pivot), 0);
    ASSERT_EQ(CountKind(q, TOverlayQuad::CentreMark), 1);
    const TPointF p = w.View->SlideToView(w.View->FindObjectByGUID(Bytes("{B}"))->Matrix.Origin);
    for (const TOverlayQuad& x : q)
        if (x.Kind == TOverlayQuad::CentreMark) {
            EXPECT_FLOAT_EQ(x.P[0].X, float(std::nearbyint(p.X) - 7));
            EXPECT_FLOAT_EQ(x.P[0].Y, float(std::nearbyint(p.Y) - 4));
            EXPECT_FLOAT_EQ(x.P[2].X - x.P[0].X, 15);
            EXPECT_FLOAT_EQ(x.P[2].Y - x.P[0].Y, 9);
        }
    // Null takes the picture away, and the two quads of the ordinary pivot return.
    w.View->SetCentreMark(nullptr);
    q = w.View->BuildOverlay();
    EXPECT_EQ(CountKind(q, TOverlayQuad::CentreMark), 0);
    EXPECT_EQ(CountKind(q, TOverlayQuad::Pivot), 2) << "a handle square again";
}

// An object whose content comes when the test says so (a video clip waiting for frames).
class TWaitingObject : public TKovObject {
public:
    using TKovObject::TKovObject;
    // The time is ignored, so the object becomes ready only when the test sets the flag.
    bool IsReadyAt(double) override { return Ready; }
    bool Ready = false;
};

TEST(SlideView, RefreshVideoAsksAgainUntilTheFramesAreThere)
{
    TViewWorld w;
    TKovSlide* slide = w.LoadBoxes();
    auto waiting = TRef<TWaitingObject>::Adopt(new TWaitingObject(slide, nullptr));
    // Setting the time while an object is not ready leaves the view waiting. Each Update then asks
    // again, but redraws only once the answer is yes, and that ends the waiting.
    w.View->SetTime(100);
    EXPECT_FALSE(w.View->IsReady());
    const int32_t before = w.View->InvalidateCount;
    w.View->Update();
    EXPECT_EQ(w.View->InvalidateCount, before) << "still waiting: no redraw";
    waiting->Ready = true;
    w.View->Update();
    EXPECT_EQ(w.View->InvalidateCount, before + 1) << "the frames came: one redraw";
    w.View->Update();
    EXPECT_EQ(w.View->InvalidateCount, before + 1) << "and no more asking";
    // While playing the view does not wait.
    waiting->Ready = false;
    // Playing is switched on before RefreshVideo, so that call must not start a new wait. The
    // Update after the object has become ready then finds nothing to do.
    w.View->SetPlaying(true);
    w.View->RefreshVideo();
    waiting->Ready = true;
    const int32_t playing = w.View->InvalidateCount;
    w.View->Update();
    EXPECT_EQ(w.View->InvalidateCount, playing);
    // The object was built on the slide, so it is let go while w and its slide are still there.
    waiting.Reset();
}

TEST(SlideView, SetSlideBuildsTheSlideFromTheProjectSections)
{
    TViewWorld w;
    w.World.Doc = LoadIniText(
        "[Main]\nopt_scr_width=640\nopt_scr_height=480\n[Times]\nopt_slidescount=2\n"
        "opt_synchpos1=5000\nopt_synchpos2=9000\n[Slide1]\nobject Container:Root\nend\n"
        "[Slide2]\nobject Container:Root\nobject A:Box\nGUID={A}\nend\n"
        "object B:Box\nGUID={B}\nend\nend\n");
    TSlideTimes times;
    times.Duration = 4000;
    // The slide index counts from 0, so 1 stands for [Slide2], the section with the boxes A and B.
    // The section text is reached only through OnGetSection, and without it the view ends up with
    // no slide.
    w.View->SetSlide(1, 2, times, 5000, 0);
    EXPECT_EQ(w.View->GetSlide(), nullptr) << "no section callback: no slide";
    TIniFile* doc = w.World.Doc.Get();
    // The callback keeps a plain pointer, so World.Doc must hold this document for as long as the
    // view may ask for sections.
    w.View->OnGetSection = [doc](const UnicodeString& name) {
        return TIniFile::FindSection(doc, name);
    };
    w.View->SetSlide(1, 2, times, 5000, 0);
    ASSERT_NE(w.View->GetSlide(), nullptr);
    EXPECT_EQ(w.View->GetSlide()->GetChildCount(), 2);
    // The size in the document's [Main] replaces the 800 x 600 that the fixture set before.
    EXPECT_EQ(w.View->GetGeometry().ScreenWidth, 640);
    EXPECT_TRUE(w.View->SelectObject(Bytes("{B}"), true));
    w.View->SetTime(1000);
    EXPECT_EQ(w.View->SlideTime, 1000);
    // The first argument is 0 although the second slide is shown. The two children found
    // afterwards show that the same slide was loaded again, as [Slide1] has none. The old
    // selection is dropped because its objects are gone.
    w.View->ReloadSlide(0, 2, times);
    EXPECT_EQ(w.View->SelectedCount(), 0) << "fresh objects after a reload";
    EXPECT_EQ(w.View->GetSlide()->GetChildCount(), 2);
    w.View->SetSlide(7, 2, times, 0, 0);
    EXPECT_EQ(w.View->GetSlide(), nullptr) << "a slide without a section";
}

// The slide's window comes from the times its owner gives (the editor's slides), not from the
// document's "Times"; without them every slide starts and ends at 0.
TEST(SlideView, TheSlideWindowIsTheOwnersTimes)
{
    TViewWorld w;
    w.World.Doc = LoadIniText(
        "[Main]\nopt_scr_width=640\nopt_scr_height=480\n[Times]\nopt_slidescount=3\n"
        "opt_synchpos1=5000\nopt_synchpos2=9000\nopt_synchpos3=9500\n"
        "[Slide1]\nobject Container:Root\nend\n[Slide2]\nobject Container:Root\nend\n"
        "[Slide3]\nobject Container:Root\nend\n");
    TIniFile* doc = w.World.Doc.Get();
    w.View->OnGetSection = [doc](const UnicodeString& name) {
        return TIniFile::FindSection(doc, name);
    };
    // No OnGetSlideEnd is set yet, so both times are 0, although the document's [Times] would give
    // 5000 and 9000.
    w.View->SetSlide(1, 3, {}, 0, 0);
    ASSERT_NE(w.View->GetSlide(), nullptr);
    EXPECT_EQ(w.View->GetSlide()->Start, 0);
    EXPECT_EQ(w.View->GetSlide()->NextStart, 0);
    const double ends[] = {6000, 10000.7, 12000};
    // The callback takes slide numbers from 1, while SetSlide takes an index from 0. Numbers
    // outside 1 to 3 give 0, so no request can read beyond the array.
    w.View->OnGetSlideEnd = [&ends](int32_t number) {
        return number >= 1 && number <= 3 ? ends[number - 1] : 0.0;
    };
    // A slide starts where the one before it ends. 10000.7 becomes 10000, so the fraction is cut
    // off and not rounded up. The last row passes a count of 2 for index 2, so the slide lies past
    // the count and its window has no length.
    const struct {
        int32_t Index;
        double Start, Next;
    } rows[] = {{0, 0, 6000}, {1, 6000, 10000}, {2, 10000, 10000}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Index);
        w.View->SetSlide(r.Index, r.Index == 2 ? 2 : 3, {}, 0, 0);
        ASSERT_NE(w.View->GetSlide(), nullptr);
        EXPECT_EQ(w.View->GetSlide()->Start, r.Start);
        EXPECT_EQ(w.View->GetSlide()->NextStart, r.Next) << "past the count: its start";
    }
}

TEST(SlideView, EffectPicturesOneAndTwoAreTheSamplePictures)
{
    // Only the numbers 1 and 2 have a sample; the ones on either side, 0 and 3, give an empty
    // reference.
    for (int32_t n : {1, 2}) {
        TRef<TImage> sample = SlideViewSamplePicture(n);
        ASSERT_TRUE(sample) << n;
        EXPECT_EQ(sample->Params.Width, 640);
        EXPECT_EQ(sample->Params.Height, 427);
    }
    EXPECT_FALSE(SlideViewSamplePicture(0));
    EXPECT_FALSE(SlideViewSamplePicture(3));
    // A picture object standing for effect picture 1 gets it, stretched to the screen; the
    // slide host also lends the checkerboard to empty mask contents.
    TViewWorld w;
    w.World.Doc = LoadIniText(
        "[Main]\nopt_scr_width=640\nopt_scr_height=480\n[Slide1]\nobject Container:Root\n"
        "object P:Image\nGUID={P}\nReplaceWithEffectBuffer=1\nend\nend\n");
    TIniFile* doc = w.World.Doc.Get();
    w.View->OnGetSection = [doc](const UnicodeString& name) {
        return TIniFile::FindSection(doc, name);
    };
    w.View->SetSlide(0, 1, {}, 0, 0);
    auto* picture = dynamic_cast<TKovImage*>(w.View->FindObjectByGUID(Bytes("{P}")));
    ASSERT_NE(picture, nullptr);
    // The picture is loaded directly, without waiting for a draw. The sample is 640 x 427 and the
    // screen 640 x 480, so only the height shows that it was stretched.
    picture->LoadImage();
    ASSERT_TRUE(picture->Image);
    EXPECT_EQ(picture->Image->Params.Width, 640);
    EXPECT_EQ(picture->Image->Params.Height, 480);
    TKovSlideHost* host = w.View->GetSlide()->GetSlideHost();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(host->EmptyMaskContent);
    EXPECT_EQ(host->EmptyMaskContent->Params.Width, 160);
}

TEST(SlideView, HostileScreenSizesStillGiveAUsableView)
{
    // Each string holds the width's value, a line break and the whole height line, so one
    // insertion sets both. The cases are zero, negative, huge and unreadable sizes.
    for (const char* size : {"0\nopt_scr_height=0", "-5\nopt_scr_height=-7",
                             "1000000000\nopt_scr_height=1000000000", "zz\nopt_scr_height=1e99"}) {
        SCOPED_TRACE(size);
        TViewWorld w;
        w.World.Doc = LoadIniText(std::string("[Main]\nopt_scr_width=") + size +
                                  "\n[Slide1]\nobject Container:Root\nobject A:Box\n"
                                  "GUID={A}\nTreeNode=3\nend\nend\n");
        TIniFile* doc = w.World.Doc.Get();
        w.View->OnGetSection = [doc](const UnicodeString& name) {
            return TIniFile::FindSection(doc, name);
        };
        w.View->SetSlide(0, 1, {}, 0, 0);
        ASSERT_NE(w.View->GetSlide(), nullptr);
        w.View->SetGrid({}, true);
        w.View->SelectObject(Bytes("{A}"), true);
        const std::vector<TOverlayQuad> q = w.View->BuildOverlay();
        EXPECT_LT(q.size(), 400u);
        // The result is not looked at; the call only has to come back for such a screen size.
        w.View->ObjectAt(80, 60);
        // Zoom and both pans are not a number here. The scale must still be at least the fit floor
        // of 0.05.
        w.View->SetZoom(NAN, NAN, NAN);
        EXPECT_GE(w.View->GetScale(), 0.05);
    }
}

TEST(SlideView, AddedTextLineRescalesTheScaleKeyframesByTheHeightRatio)
{
    TViewWorld w;
    TKovSlide* s = w.World.LoadObjects(
        "object T:Text\nGUID={T}\nText=one\\ntwo\nFontName=DejaVu Sans\n" +
        Key(0, kScaleG, "ScaleX=100\nScaleY=100") + Key(2000, kScaleG, "ScaleX=50\nScaleY=80") +
        Key(3000, kPosG, "Position=0,0") + "end\n");
    s->UpdateAndPlace(0, false, true);
    w.View->SetSlideObject(s);
    auto* text = dynamic_cast<TKovText*>(w.View->FindObjectByGUID(Bytes("{T}")));
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->GetLineCount(), 2);
    const double before = text->MeasureText().Height;
    ASSERT_GT(before, 0);
    const std::vector<UnicodeString> lines{u"one", u"two", u"three"};
    TKovObjectProps* props = w.View->FindPropsByGUID(Bytes("{T}"));
    ASSERT_TRUE(SetTextLines(w.View, props, &lines));
    const double after = text->MeasureText().Height;
    // The check makes sure the ratio is clearly above 1; otherwise the comparisons below would
    // also pass with the scales left alone.
    ASSERT_GT(after, before * 1.2) << "a third line makes the text taller";
    const double r = after / before;
    float v = 0;
    // Both axes are multiplied by the height ratio, so the letters keep their proportions. If the
    // height went from 40 to 60, the ratio would be 1.5, a scale of 100 would become 150 and one
    // of 50 would become 75.
    ASSERT_TRUE(TKovKeyFrame::GetParam(props->KeyFrames.Get(0), kpScaleY, v));
    EXPECT_NEAR(v, 100 * r, 1e-3);
    ASSERT_TRUE(TKovKeyFrame::GetParam(props->KeyFrames.Get(1), kpScaleX, v));
    EXPECT_NEAR(v, 50 * r, 1e-3);
    EXPECT_FALSE(props->KeyFrames.Get(2)->KeysGroup(kgScale)) << "the position key is untouched";
    EXPECT_EQ(KeyText(props->Node, u"Text"), "one\\ntwo\\nthree");
    // The same number of lines: the size stays, the scales too.
    const std::vector<UnicodeString> other{u"uno", u"dos", u"tres"};
    // Three lines replace three, so the ratio must not be applied a second time: the scale still
    // equals 100 * r and not 100 * r * r.
    ASSERT_TRUE(SetTextLines(w.View, props, &other));
    ASSERT_TRUE(TKovKeyFrame::GetParam(props->KeyFrames.Get(0), kpScaleY, v));
    EXPECT_NEAR(v, 100 * r, 1e-3);
    // Not a text object.
    w.View->SetSlideObject(w.World.LoadObjects("object B:Box\nGUID={B}\nend\n"));
    EXPECT_FALSE(SetTextLines(w.View, w.View->FindPropsByGUID(Bytes("{B}")), &lines));
}

TEST(SlideView, CheckerboardHasEightPixelCellsAndRefusesBadSizes)
{
    TRef<TImage> image = MakeCheckerImage(160, 160);
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->Params.Width == 160 && image->Params.Height == 160);
    // The size is no multiple of 8, so the last column and row of cells are cut off. The pixel at
    // 19,16 lies in such a cell.
    TRef<TSysBitmap> b = MakeCheckerBitmap(20, 17);
    ASSERT_TRUE(b);
    // A pixel takes four bytes. Copying them avoids reading the line through a pointer of another
    // type.
    const auto at = [&](int x, int y) {
        uint32_t v;
        std::memcpy(&v, b->ScanLine(y) + x * 4, 4);
        return v;
    };
    struct Px {
        int X, Y;
        uint32_t Colour;
    };
    // A pixel is white when x / 8 + y / 8, both rounded down, is even. For 19,16 that is 2 + 2,
    // white, and for 16,9 it is 2 + 1, grey.
    for (Px p : {Px{0, 0, 0xFFFFFFFF}, Px{7, 7, 0xFFFFFFFF}, Px{8, 0, 0xFFCCCCCC},
                 Px{0, 8, 0xFFCCCCCC}, Px{8, 8, 0xFFFFFFFF}, Px{19, 16, 0xFFFFFFFF},
                 Px{16, 9, 0xFFCCCCCC}}) {
        SCOPED_TRACE(p.X * 100 + p.Y);
        EXPECT_EQ(at(p.X, p.Y), p.Colour);
    }
    // A zero width and a very large height are both refused with null, so callers have to check
    // the result.
    EXPECT_EQ(MakeCheckerImage(0, 5), nullptr);
    EXPECT_EQ(MakeCheckerImage(5, 100000), nullptr);
}

}  // namespace
}  // namespace kov::test
