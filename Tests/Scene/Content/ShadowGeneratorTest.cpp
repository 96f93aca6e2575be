// Generated shadows: names both ways, the parse table, canvas reductions, gradients,
// normalized sizes, silhouettes, sharing by name and the placement of the drawn bitmap.
#include "ShadowGenerator2.h"
#include "SysBitmap.h"
#include "TextSeam.h"
#include "SysPixelFormat.h"
#include "qxFileAccessorIntf.h"
#include "qxImage.h"
#include "qxShadowServices.h"
#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <numbers>

namespace kov {
namespace {

using ShadowGenerator2::GetShadowImageName;
using ShadowGenerator2::kNoShadowSource;
using ShadowGenerator2::MakeShadowImageByName;
using ShadowGenerator2::NormalizeShadowParams;
using ShadowGenerator2::ParseShadowName;
using ShadowGenerator2::ReduceShadowCanvas;
using ShadowGenerator2::ShadowRampAlpha;
using ShadowGenerator2::TShadow;
using ShadowGenerator2::TShadowList;
using ShadowGenerator2::TShadowReduction;
using ShadowParams = ShadowGenerator2::TShadowParams;

// Pictures by name, and "Shadow: " names answered by the generator (as the slide host does).
class TShadowAccessor : public TFileAccessorIntf {
public:
    TRef<TStream> OpenStream(const UnicodeString&) override { return nullptr; }
    // Stored pictures come first, so a test can put a prepared image under a shadow name and have
    // it returned instead of a generated one. Generated shadows get this accessor passed on, which
    // lets the source named at the end of the shadow name be found here too. They are not stored,
    // so asking again makes them again.
    TRef<TImage> GetImage(const UnicodeString& name) override
    {
        ++Requests;
        auto it = Pictures.find(name);
        if (it != Pictures.end())
            return it->second;
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        return name.rfind(u"Shadow: ", 0) == 0 ? MakeShadowImageByName(name, this) : nullptr;
    }
    std::map<UnicodeString, TRef<TImage>> Pictures;
    int Requests = 0;
};

// Left half opaque, right half clear.
TRef<TImage> HalfOpaque(int w, int h, TPixelFormat* format = A8R8G8B8)
{
    TRef<TSysBitmap> b = CreateSysBitmap(w, h, format);
    // Row32 addresses four-byte pixels, so only the format with alpha is filled. Other formats
    // keep their fresh contents and serve as pictures without alpha.
    if (format == A8R8G8B8)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w / 2; ++x)
                b->Row32(y)[x] = {10, 20, 30, 255};
    return CreateImageFromBitmap(b.Get(), true, u"pic.png");
}

uint8_t AlphaAt(TImage* image, int x, int y)
{
    // For 32-bit bitmaps only. The cast is not checked, so the image must exist and hold a
    // TSysBitmap.
    auto* b = dynamic_cast<TSysBitmap*>(image->GetBitmap());
    return b->Row32(y)[x].a;
}

// A shadow record for a plain rectangle at the origin, with the same margin on both axes and no
// source picture. Tests that need a silhouette replace SourceName afterwards.
ShadowParams Box(float w, float h, float margin, float blur)
{
    ShadowParams p;
    p.SetSourceRect({0, 0, w, h});
    p.SetMargins(margin, margin);
    p.SetSize(blur);
    p.SourceName = kNoShadowSource;
    return p;
}

TEST(ShadowNames, WriteAndReadEveryField)
{
    ShadowParams p = Box(200, 100, 20, 16);
    p.SetGradientKind(8);
    p.SetGradientFrom(0);
    p.SetGradientTo(0);
    p.SourceName = u"pic.jpg";
    // Order of the fields: the four sides of the rectangle, both margins, background alpha, blur,
    // spread index, gradient kind, from and to, mip level, text tiles, and the source name last.
    EXPECT_EQ(GetShadowImageName(p), u"Shadow: 0:0:200:100:20:20:0:16:0:8:0:0:0:0:pic.jpg");
    // 99.125 is exact in a float but has three decimals, so it is rounded once when the name is
    // written. 1.5 and 0.25 survive unchanged.
    p.SetSourceRect({1.5f, 0.25f, 99.125f, 7});
    p.SetSpreadIndex(3);
    p.SetMipLevel(2);
    p.SetTextTiles(true);
    ShadowParams back;
    ParseShadowName(GetShadowImageName(p), back);
    // Names are compared rather than records: the first writing rounds the numbers, and writing
    // the parsed record again must change nothing more.
    EXPECT_EQ(GetShadowImageName(back), GetShadowImageName(p));
    EXPECT_EQ(back.SourceRect.Right, 99.13f);  // two decimals in the name
    EXPECT_TRUE(back.TextTiles);
    EXPECT_EQ(back.MipLevel, 2);
    // Setters drop the cached name.
    p.SetSize(3);
    EXPECT_TRUE(p.Key.empty());
}

TEST(ShadowNames, UnconvertibleFieldsTakeTheirDefaults)
{
    struct Case {
        const char16_t* Name;
        int Alpha, Kind;
        bool Tiles;
        const char16_t* Source;
        float Blur;
        const char* Why;
    };
    // Fields count from the prefix, and whatever follows the fourteenth is the source name, colons
    // included. A field that is present but unusable takes its default, such as 255 for the alpha,
    // 8 for the gradient kind or 0 for the blur.
    const Case cases[] = {
        {u"Shadow: 0:0:10:10:0:0:x:5:0:y:0:0:0:1:a:b.png", 255, 8, true, u"a:b.png", 5,
         "x and y do not convert; the source keeps its colon"},
        {u"Shadow: 0:0:10:10:0:0:300:nan:0:-1:0:0:0:yes:p", 255, 8, false, u"p", 0,
         "bytes out of range, no number, not exactly 1"},
        {u"Shadow: 1:2", 7, 3, false, u"kept", 9, "missing fields keep their values"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        ShadowParams p;
        // The starting values differ from the defaults, so the checks can tell a field that was
        // reset from one that was left alone.
        p.BackgroundAlpha = 7;
        p.GradientKind = 3;
        p.BlurSize = 9;
        p.SourceName = u"kept";
        ParseShadowName(c.Name, p);
        EXPECT_EQ(p.BackgroundAlpha, c.Alpha);
        EXPECT_EQ(p.GradientKind, c.Kind);
        EXPECT_EQ(p.TextTiles, c.Tiles);
        EXPECT_EQ(p.SourceName, c.Source);
        EXPECT_EQ(p.BlurSize, c.Blur);
    }
}

TEST(ShadowNames, BlursWithinTwoDecimalsShareOneImage)
{
    TShadowAccessor accessor;
    // Both blurs are written as 1.23 and so lead to the same name, while 1.3 below gives another.
    ShadowParams a = Box(80, 40, 10, 1.231f), b = Box(80, 40, 10, 1.234f);
    EXPECT_EQ(GetShadowImageName(a), GetShadowImageName(b));
    TRef<TShadow> sa = TShadow::CreateNormalized(a, &accessor);
    EXPECT_TRUE(sa->SameShadow(b));
    b.SetSize(1.3f);
    EXPECT_FALSE(sa->SameShadow(b));
}

TEST(ShadowCanvas, LargeCanvasesAreHalvedUntilTheyFit)
{
    struct Case {
        double W, H;
        int Count, RW, RH;
        bool Ok;
    };
    // Each halving quarters the pixel count. 4200 x 3200 still has 840 000 pixels after two steps
    // (1050 x 800) and needs a third, while 640 000 pass untouched. 12000 x 10 has few pixels but
    // one side that is too long, so it is halved as well.
    const Case cases[] = {
        {4200, 3200, 3, 525, 400, true},   // 13 440 000 pixels
        {12000, 10, 1, 6000, 5, true},     // one side too long
        {800, 800, 0, 800, 800, true},     // 640 000 pixels: as it is
        {0, 10, 0, 0, 0, false},           {-5, 10, 0, 0, 0, false},
        {NAN, 10, 0, 0, 0, false},         {INFINITY, 1, 0, 0, 0, false},
        {1e30, 1e30, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << " x " << c.H);
        TShadowReduction r;
        ASSERT_EQ(ReduceShadowCanvas(c.W, c.H, r), c.Ok);
        // For refused sizes there is no result to compare, and for 1e30 only the fact that the
        // reduction succeeds is checked.
        if (!c.Ok || c.W > 1e20)
            continue;
        EXPECT_EQ(r.Count, c.Count);
        // The factor is two to the power of the count: three halvings give 8, and 4200 / 8 = 525.
        EXPECT_EQ(r.Factor, std::ldexp(1.0, c.Count));
        EXPECT_EQ(r.Width, c.RW);
        EXPECT_EQ(r.Height, c.RH);
    }
}

TEST(ShadowCanvas, GradientKindsRampTheAlpha)
{
    const int w = 10, h = 4, from = 20, to = 220;
    struct Case {
        int Kind, X, Y, Want;
    };
    // The ramp divides by the full size and not by the size less one, so its last step stays short
    // of the end value: 20 + 3 x 200 / 4 = 170, not 220. Integer division cuts the fraction, as in
    // the diagonal case 20 + 5 x 200 / 14 = 91.
    const Case cases[] = {
        {4, 5, 0, from + (h - 1) * (to - from) / h},  // top row
        {4, 5, h - 1, from},                          // bottom row
        {5, 5, 0, from},
        {5, 5, h - 1, from + (h - 1) * (to - from) / h},
        {0, 3, 2, from + 5 * (to - from) / (w + h)},
        {2, 0, 0, from + (w - 1 + h - 1) * (to - from) / (w + h)},
        {6, w - 1, 1, from + (w - 1) * (to - from) / w},
        {8, 7, 3, from},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Kind);
        EXPECT_EQ(ShadowRampAlpha(c.Kind, c.X, c.Y, w, h, from, to), c.Want);
    }
}

TEST(ShadowCanvas, NormalizedShadowsCoverAboutFortyThousandPixels)
{
    struct Case {
        float W, H, M;
        float RW, RH, RM;
    };
    // Margins count towards the area. 1000 + 2 x 50 gives 1100 a side, and the scale sqrt(40000 /
    // 1210000), about 0.182, turns 1000 into 182 and 50 into 9, so the whole is 200 x 200 again.
    // 800 x 200 is simply halved.
    const Case cases[] = {{400, 100, 0, 400, 100, 0},
                          {800, 200, 0, 400, 100, 0},
                          {1000, 1000, 50, 182, 182, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.W);
        ShadowParams p = Box(c.W, c.H, c.M, 4);
        NormalizeShadowParams(p);
        EXPECT_EQ(p.SourceRect.Right, c.RW);
        EXPECT_EQ(p.SourceRect.Bottom, c.RH);
        EXPECT_EQ(p.MarginX, c.RM);
    }
}

TEST(ShadowImages, SilhouettesFollowTheSourcesAlpha)
{
    TShadowAccessor accessor;
    // The picture is registered under the name that the record carries, because the shadow's
    // source is looked up by name.
    accessor.Pictures[u"pic.png"] = HalfOpaque(40, 20);
    ShadowParams p = Box(40, 20, 0, 0);
    p.SourceName = u"pic.png";
    TRef<TShadow> s = TShadow::CreateFor(accessor.Pictures[u"pic.png"].Get(), p, 1, &accessor);
    ASSERT_TRUE(s->Image);
    // The generator may add a border of its own, so the offset of the picture inside the shadow is
    // taken from the resulting width instead of being assumed.
    const int margin = (s->Image->Params.Width - 40) / 2;
    EXPECT_EQ(s->Image->Params.FileName, GetShadowImageName(s->Params));
    // Column 5 lies in the opaque half and column 35 in the clear half, both well away from the
    // boundary at 20. Wide limits keep the test independent of exact alpha values.
    EXPECT_GT(AlphaAt(s->Image.Get(), margin + 5, margin + 10), 200);
    EXPECT_LT(AlphaAt(s->Image.Get(), margin + 35, margin + 10), 50);
    // A picture without alpha casts its rectangle.
    TRef<TImage> opaque = HalfOpaque(40, 20, R8G8B8);
    TRef<TShadow> box = TShadow::CreateFor(opaque.Get(), p, 1, &accessor);
    // The record still names pic.png on entry. CreateFor replaces that with the marker for no
    // source, so the shadow no longer depends on the picture.
    EXPECT_EQ(box->Params.SourceName, kNoShadowSource);
    ASSERT_TRUE(box->Image);
    EXPECT_GT(AlphaAt(box->Image.Get(), margin + 35, margin + 10), 200);
}

TEST(ShadowImages, BadRecordsGiveNoImage)
{
    TShadowAccessor accessor;
    const UnicodeString names[] = {
        u"Shadow: 0:0:0:0:0:0:0:4:0:8:255:255:0:0:N\\A",           // empty region
        u"Shadow: 0:0:-50:10:0:0:0:4:0:8:255:255:0:0:N\\A",        // negative width
        u"Shadow: 0:0:1e300:1e300:0:0:0:4:0:8:255:255:0:0:N\\A",   // no float
        u"Shadow: 0:0:10:10:0:0:0:1e30:0:8:255:255:0:0:N\\A",      // blur past every bitmap
        u"Shadow: 0:0:10:10:0:0:0:4:0:8:255:255:-3:0:missing.png", // missing picture
        u"Shadow: 0:0:10:10:0:0:0:4:0:8:255:255:-3:0:pic.png",     // negative mip level
    };
    // The last two names carry the same negative mip level. Since pic.png exists, the last one can
    // only be refused for its level and not for a missing source.
    accessor.Pictures[u"pic.png"] = HalfOpaque(10, 10);
    for (const UnicodeString& n : names) {
        SCOPED_TRACE(std::string(n.begin(), n.end()));
        EXPECT_FALSE(MakeShadowImageByName(n, &accessor));
    }
    // Huge but finite: reduced, then made.
    EXPECT_TRUE(MakeShadowImageByName(
        u"Shadow: 0:0:4000000:3000:0:0:0:4:0:8:255:255:0:0:N\\A", &accessor));
}

TEST(ShadowImages, TextTilesGetOneShadowEachOnAPlaceholder)
{
    TRef<TImage> a = HalfOpaque(40, 20), b = HalfOpaque(30, 30);
    ShadowParams p = Box(40, 20, 0, 2);
    p.SetTextTiles(true);
    auto generator = New<ShadowGenerator2::TShadowGenerator>(
        ShadowGenerator2::TShadowGenerator::TProgress());
    // The empty entry in the middle is skipped, so three tiles yield two shadows. The result is
    // only a small carrier image; the shadows hang on its store as a tag.
    TRef<TImage> set = generator->MakeShadowSet(p, {a->Store(), nullptr, b->Store()});
    ASSERT_TRUE(set);
    EXPECT_EQ(set->Params.Width, 16);
    auto* list = set->Store()->FindTag<TShadowList>();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Count(), 2);
    // A shadow fetched under that name takes the tiles' shadows along.
    TShadowAccessor accessor;
    p.SourceName = u"text";
    // The accessor looks at its stored pictures first, so CreateFor receives this prepared set and
    // not a newly generated shadow.
    accessor.Pictures[GetShadowImageName(p)] = set;
    TRef<TShadow> s = TShadow::CreateFor(a.Get(), p, 1, &accessor);
    ASSERT_EQ(s->SubShadows.size(), 2u);
    EXPECT_GT(s->SubShadows[1]->Image->Params.Width, 30);
}

class TShadowDrawRecorder : public TDrawer {
public:
    // One recorded DrawBitmap call. The parameters are copied because they arrive by reference,
    // while Image is only borrowed and is valid as long as the shadow that owns it.
    struct TCall {
        TVec3F Origin, AxisX, AxisY;
        TBitmapDrawParams Params;
        TImage* Image;
    };
    bool IsActive() override { return true; }
    bool DrawItem(TDrawItem*, const TDrawView&) override { return false; }
    bool DrawWithEffects(TDrawItem*) override { return false; }
    TRect GetContentRect() override { return {}; }
    void ReportQuad(TVec3F, TPointF, TVec3F, TVec3F, const TRectF&) override {}
    void DrawBitmap(TImage* image, TVec3F origin, TPointF, TVec3F axisX, TVec3F axisY,
                    const TBitmapDrawParams& params) override
    {
        Calls.push_back({origin, axisX, axisY, params, image});
    }
    void DrawBox(TVec3F, TPointF, TVec3F, TVec3F, const TBoxDrawParams&) override {}
    void PrepareBitmap(TImage*, const TBitmapDrawParams&) override {}
    std::vector<TCall> Calls;
};

TEST(ShadowDraw, TheBitmapLandsAroundTheRegionOffsetByDistance)
{
    TShadowAccessor accessor;
    auto drawer = New<TShadowDrawRecorder>();
    const uint8_t colour[3] = {200, 10, 20};
    ShadowParams p = Box(100, 50, 10, 4);
    p.SetMipLevel(1);
    // No picture is needed here: Box names no source, so the shadow is that of the rectangle
    // itself.
    TRef<TShadow> s = TShadow::CreateFor(nullptr, p, 1, &accessor);
    ASSERT_TRUE(s->Image);
    s->Draw(*drawer, {100, 200, 0}, {100, 50}, {2, 0, 0}, {0, 2, 0}, 50, 90, 0, colour);
    EXPECT_TRUE(drawer->Calls.empty());  // opacity 0
    s->Draw(*drawer, {100, 200, 0}, {100, 50}, {2, 0, 0}, {0, 2, 0}, 50, 90, 80, colour);
    ASSERT_EQ(drawer->Calls.size(), 1u);
    const TShadowDrawRecorder::TCall& c = drawer->Calls[0];
    // d = 50 % of sqrt(2 x 2) = 1, straight down; the bitmap's own margin goes back up-left,
    // at 2 (mip level 1) x 2 (axes) scene units a bitmap pixel.
    const double bm = (s->Image->Params.Width - 120) / 2.0;
    EXPECT_NEAR(c.Origin.X, 100 - bm * 4, 1e-3);
    EXPECT_NEAR(c.Origin.Y, 201 - (s->Image->Params.Height - 70) / 2.0 * 4, 1e-3);
    EXPECT_FLOAT_EQ(c.AxisX.X, 4);
    EXPECT_FLOAT_EQ(c.AxisY.Y, 4);
    EXPECT_EQ(c.Params.Opacity, 80);
    EXPECT_EQ(c.Params.TintOn, 1);
    EXPECT_EQ(c.Params.TintColor[0], 200);
    // Following the object: the offset runs along its (turned) axes.
    s->Params.OffsetFollowsObject = true;
    // The object is turned a quarter: its X axis now points down the scene. Direction 0 therefore
    // moves the shadow by 1 in scene Y, and the border across the bitmap's width runs along Y too,
    // which is why bm appears in this check.
    s->Draw(*drawer, {0, 0, 0}, {100, 50}, {0, 2, 0}, {-2, 0, 0}, 50, 0, 80, colour);
    EXPECT_NEAR(drawer->Calls[1].Origin.Y, 1 - bm * 4, 1e-3);
}

TEST(ShadowServices, TextPicturesGetTheirShadowsFromTheScene)
{
    // The text seam as both programs' wiring installs it: "Shadow: " names read as the scene
    // writes them.
    TSeamScope<TTextSeam> seam(kov::TextSeam(), {.ReadShadowName = &ReadTextShadowName});
    InitShadowServices();
    kov::TShadowNameFields text;
    ReadShadowName(u"Shadow: 0:0:30:20:5:5:0:2:0:8:255:255:0:0:N\\A", text);
    EXPECT_EQ(text.Rect.Right, 30);
    // Field8 is the eighth field of the name, which holds the blur.
    EXPECT_EQ(text.Field8, 2);
    TRef<kov::TShadowGenerator> gen = GetShadowGenerator();
    ASSERT_TRUE(gen);
    TShadowAccessor accessor;
    // A box anywhere on the slide: its shadow is the box's at the origin.
    text.Rect = {500, 400, 530, 420};
    EXPECT_TRUE(gen->ShadowOfParams(text, &accessor));
    TRef<TImage> picture = HalfOpaque(30, 20);
    // Back to the origin and to exactly the 30 x 20 of the picture, so region and source agree in
    // size.
    text.Rect = {0, 0, 30, 20};
    TRef<TImage> shadow = gen->ShadowOfImage(picture.Get(), picture->Params, text, 1, &accessor);
    EXPECT_TRUE(shadow);
    // The test gives up its own reference before the services are shut down. Afterwards
    // GetShadowGenerator must come back empty.
    gen.Reset();
    FinishShadowServices();
    EXPECT_FALSE(GetShadowGenerator());
}

}  // namespace
}  // namespace kov
