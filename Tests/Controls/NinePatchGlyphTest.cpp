// Nine-patch drawing and lists, the vector glyphs (sizes, cache keys, coverage against cairo
// filling the same paths) and image rescaling.
#include "ControlLibTestUtil.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxBitmapRescale.h"
#include "qxControlStyles.h"
#include "qxImage.h"
#include "qxNinePatchUtils.h"
#include "qxSvgUtils.h"
#include "qxVectorGlyphs.h"
#include <cairo/cairo.h>
#include <cmath>

namespace kov {
namespace {

// Builds the picture the nine-patch tests cut up. Blue is x * 8 and green is y * 8, at most 232,
// so neither wraps in a byte and each pixel differs from every other. A cell copied from the wrong
// column or row therefore shows up as a wrong colour.
TRef<TSysBitmap> Gradient30()
{
    TRef<TSysBitmap> b = CreateSysBitmap(30, 30, A8R8G8B8);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            b->Row32(y)[x] = {uint8_t(x * 8), uint8_t(y * 8), uint8_t(x + y), 255};
    return b;
}

// Compares alpha as well as the three colours, so a pixel with the right colour but lost opacity
// still counts as different.
bool SamePixel(TFColorA a, TFColorA b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

TEST(NinePatchDraw, CornersKeepTheirPixelsAndCellsMeetInTheMiddle)
{
    TRef<TSysBitmap> src = Gradient30();
    TNinePatch rec;
    // The result tells whether the centre cell is one colour. Here the centre is columns and rows
    // 10 to 19 of the gradient, so it must be false; the record is loaded all the same and is
    // drawn below.
    EXPECT_FALSE(NinePatchLoad(rec, src.Get(), 10, 10, 10, 10)) << "a graded centre";
    TRef<TSysBitmap> dst = CreateSysBitmap(100, 50, A8R8G8B8);
    NinePatchDraw(dst.Get(), {0, 0, 100, 50}, rec);
    // Corner cells are copied at their own size. The right ones start at 100 - 10 = 90 in the
    // destination and 30 - 10 = 20 in the source, the bottom ones at 50 - 10 = 40 and again 20.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            EXPECT_TRUE(SamePixel(dst->Row32(y)[x], src->Row32(y)[x]));
            EXPECT_TRUE(SamePixel(dst->Row32(y)[90 + x], src->Row32(y)[20 + x]));
            EXPECT_TRUE(SamePixel(dst->Row32(40 + y)[x], src->Row32(20 + y)[x]));
            EXPECT_TRUE(SamePixel(dst->Row32(40 + y)[90 + x], src->Row32(20 + y)[20 + x]));
        }

    // Margins of 20 and 20 on 30 pixels: both inner lines at 15, no centre cell.
    TNinePatch wide;
    // True although the picture is a gradient: with both inner lines at 15 the centre is empty and
    // there is nothing in it to stretch.
    EXPECT_TRUE(NinePatchLoad(wide, src.Get(), 20, 20, 20, 20));
    TRef<TSysBitmap> d2 = CreateSysBitmap(30, 30, A8R8G8B8);
    NinePatchDraw(d2.Get(), {0, 0, 30, 30}, wide);
    // Drawn at its own size, the picture must come back unchanged. Steps of 7 visit 0, 7, 14, 21
    // and 28, which lie on both sides of the inner line at 15.
    for (int y = 0; y < 30; y += 7)
        for (int x = 0; x < 30; x += 7)
            EXPECT_TRUE(SamePixel(d2->Row32(y)[x], src->Row32(y)[x])) << x << "," << y;

    // One row high: the margins meet at the top, the bottom cells take the row, each showing
    // the first source row of its cell.
    TRef<TSysBitmap> line = CreateSysBitmap(100, 1, A8R8G8B8);
    NinePatchDraw(line.Get(), {0, 0, 100, 1}, rec);
    for (int x = 0; x < 10; ++x)
        EXPECT_TRUE(SamePixel(line->Row32(0)[x], src->Row32(20)[x]));

    // A source rectangle outside the picture is cut to it; nothing left clears the record.
    TNinePatch cut;
    // The picture ends at 30, so the rectangle keeps 30 - 20 = 10 pixels each way. The bounds hold
    // that remaining size, not the coordinates in the picture.
    NinePatchLoadRect(cut, src.Get(), {20, 20, 60, 60}, 2, 2, 2, 2);
    EXPECT_EQ(cut.Bounds.Right, 10);
    EXPECT_EQ(cut.Bounds.Bottom, 10);
    // Starts at 40, past the edge at 30. The record still holds the bitmap of the call before, so
    // this also shows that a failed load drops old content.
    NinePatchLoadRect(cut, src.Get(), {40, 40, 60, 60}, 2, 2, 2, 2);
    EXPECT_FALSE(cut.Bitmap);
    // Drawing a record without a bitmap must simply return; the test only needs to get past this
    // call.
    NinePatchDraw(dst.Get(), {0, 0, 100, 50}, cut);
}

TEST(NinePatchDraw, ATransparentOneColourCentreLeavesTheDestination)
{
    // Three pixels of opaque red frame surround a 3 by 3 centre with alpha 0. The channels are
    // listed blue, green, red, alpha, so {0, 0, 255, 255} is red.
    TRef<TSysBitmap> src = CreateSysBitmap(9, 9, A8R8G8B8);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            src->Row32(y)[x] = (x >= 3 && x < 6 && y >= 3 && y < 6) ? TFColorA{9, 9, 9, 0}
                                                                    : TFColorA{0, 0, 255, 255};
    TNinePatch rec;
    EXPECT_TRUE(NinePatchLoad(rec, src.Get(), 3, 3, 3, 3));
    // Bit 0 is expected to be set for this centre, which has one colour and is fully transparent.
    EXPECT_EQ(rec.Flags & 1, 1);
    TRef<TSysBitmap> dst = CreateSysBitmap(40, 40, A8R8G8B8);
    dst->FillRect({0, 0, 40, 40}, 0xFF00FF00);
    NinePatchDraw(dst.Get(), {0, 0, 40, 40}, rec);
    // Pixel (20, 20) is in the centre cell, which runs from 3 to 36, and must keep the green fill.
    // A plain copy would have written alpha 0 over it. Pixel (20, 0) is in the top edge and takes
    // the frame's red.
    EXPECT_EQ(ColorAToColor32(dst->Row32(20)[20]), 0xFF00FF00u);
    EXPECT_EQ(ColorAToColor32(dst->Row32(0)[20]), 0xFFFF0000u);
}

// The fixed-point stretch against the same bilinear mapping in doubles.
TEST(NinePatchDraw, StretchStaysWithinOneOfADoubleReference)
{
    TRef<TSysBitmap> src = Gradient30();
    // Overwrites the smooth gradient with values that wrap at 256. Neighbours then differ by large
    // jumps, for which an error in the interpolation weight changes the result far more than it
    // would in a gentle slope.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            src->Row32(y)[x] = {uint8_t((x * 37 + y * 11) & 255), uint8_t((x * x + y) & 255),
                                uint8_t(y * 8), 255};
    TNinePatch rec;
    // No margins: the whole picture is the centre cell, so a single stretch covers the
    // destination.
    NinePatchLoad(rec, src.Get(), 0, 0, 0, 0);
    // Neither size is a multiple of 30, so the sample positions fall on many different fractions
    // between source pixels.
    const int W = 73, H = 41;
    TRef<TSysBitmap> dst = CreateSysBitmap(W, H, A8R8G8B8);
    NinePatchDraw(dst.Get(), {0, 0, W, H}, rec);
    int worst = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The first and last pixels map exactly onto the first and last source pixels. With W
            // = 73, x = 72 gives 29 and x = 36 gives 14.5, an equal mix of columns 14 and 15.
            const double sx = x * 29.0 / (W - 1), sy = y * 29.0 / (H - 1);
            // In the last column x0 is already 29, so x0 + 1 would read outside the picture. The
            // clamp is harmless there because the fraction is 0.
            const int x0 = int(sx), y0 = int(sy), x1 = std::min(x0 + 1, 29),
                      y1 = std::min(y0 + 1, 29);
            const double fx = sx - x0, fy = sy - y0;
            auto ch = [&](int xx, int yy, int c) {
                const TFColorA p = src->Row32(yy)[xx];
                return double(c == 0 ? p.b : c == 1 ? p.g : p.r);
            };
            const TFColorA got = dst->Row32(y)[x];
            for (int c = 0; c < 3; ++c) {
                const double top = ch(x0, y0, c) + (ch(x1, y0, c) - ch(x0, y0, c)) * fx;
                const double bot = ch(x0, y1, c) + (ch(x1, y1, c) - ch(x0, y1, c)) * fx;
                const double want = top + (bot - top) * fy;
                const int have = c == 0 ? got.b : c == 1 ? got.g : got.r;
                // Rounds the distance up, so 1.2 counts as 2 and fails. The small subtraction
                // keeps a distance of exactly 1 from becoming 2 through noise in the doubles.
                worst = std::max(worst, int(std::ceil(std::fabs(have - want) - 1e-9)));
            }
        }
    EXPECT_LE(worst, 1);
}

TEST(NinePatchList, ClearFreesTheRecordsAndKeepsTheCapacity)
{
    TRef<TSysBitmap> src = Gradient30();
    TNinePatchList list;
    NinePatchListClear(list);
    EXPECT_EQ(list.Count, 0) << "clearing an empty list changes nothing";
    // Append returns the index of the new record, which is then loaded in place. Three records
    // leave the capacity at 4.
    for (int i = 0; i < 3; ++i)
        NinePatchLoad(list[NinePatchListAppend(list)], src.Get(), 4, 4, 4, 4);
    EXPECT_EQ(list.Capacity(), 4);
    TRef<TImage> image = CreateNinePatchListBitmap(50, 20, list);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Params.Width, 50);
    // A width of 0 gives no image rather than an empty one.
    EXPECT_FALSE(CreateNinePatchListBitmap(0, 20, list));
    NinePatchListClear(list);
    EXPECT_EQ(list.Count, 0);
    // Reads slots past Count on purpose: they are still within the capacity, and their bitmaps
    // must have been released.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(list[i].Bitmap);
    EXPECT_EQ(NinePatchListAppend(list), 0);
    EXPECT_EQ(list.Capacity(), 4);
    // One record was appended above, so the fourth of these is the fifth in all and no longer fits
    // in 4.
    for (int i = 0; i < 4; ++i)
        NinePatchListAppend(list);
    EXPECT_EQ(list.Capacity(), 8) << "doubles when full";
}

// --- glyphs ----------------------------------------------------------------------------------

TEST(VectorGlyphs, SizesAtScaleOneAndTwoAndTheDropDownKey)
{
    struct Case {
        double Scale;
        bool Expanded;
        int W, H;
    };
    // Scale 2 after scale 1: each scale keeps arrows of its own size.
    const Case cases[] = {{1, false, 6, 9}, {1, true, 9, 6}, {2, false, 12, 19}, {2, true, 19, 12},
                          {1, false, 6, 9}};
    // The expanded arrow has the collapsed arrow's size with the sides swapped. Scaling is no
    // plain doubling: 9 becomes 19 at scale 2, so the sizes are listed instead of computed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Scale);
        TRef<TImage> a = GetUIGlyphBitmap(GetStylesStore(0), c.Scale, c.Expanded, false);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->Params.Width, c.W);
        EXPECT_EQ(a->Params.Height, c.H);
    }
    // Compares addresses. Both temporary references live until the comparison is done, so an
    // uncached second image could not reuse the address of the first.
    EXPECT_EQ(GetUIGlyphBitmap(nullptr, 1, false, true).Get(),
              GetUIGlyphBitmap(nullptr, 1, false, true).Get()) << "one scale, one image";
    TRef<TImage> d = GetDropDownArrowGlyph(1, 0xFF000000);
    EXPECT_EQ(d->Params.Width, 7);
    EXPECT_EQ(d->Params.Height, 4);
    // The key joins the name, the scale and the colour, alpha first in eight hex digits. The scale
    // is written without padding zeros, and two scales or colours must not share a key.
    EXPECT_TRUE(DropDownArrowKey(1.5, 0xFF000000) == u"DropDownArrow:1.5:#FF000000");
    EXPECT_TRUE(DropDownArrowKey(1.25, 0x80FF0000) == u"DropDownArrow:1.25:#80FF0000");
    TRef<TImage> left = GetSideArrowGlyph(1, 0);
    EXPECT_EQ(left->Params.Width, 5);
    EXPECT_EQ(left->Params.Height, 9);
    TRef<TImage> gear = GetGearMenuGlyph(1.5, 0xFF000000);
    EXPECT_EQ(gear->Params.Width, 24);
    EXPECT_EQ(gear->Params.Height, 15);
    TRef<TImage> bar = CreateBarGlyph(1, 0xFF102030);
    EXPECT_EQ(bar->Params.Width, 20);
    EXPECT_EQ(bar->Params.Height, 4);
    EXPECT_EQ(GetDialGlyph(1, 0xFF000000)->Params.Width, 40);
}

TEST(VectorGlyphs, RoundRectOfNoWidthIsNilAndRescaleByOneIsTheSameImage)
{
    // A size of zero or less in either direction gives no image, so callers have to expect null.
    EXPECT_FALSE(CreateRoundRectImage(0, 10, 2, 0xFF000000));
    EXPECT_FALSE(CreateRoundRectImage(10, -1, 2, 0xFF000000));
    TRef<TImage> r = CreateRoundRectImage(40, 12, 3, 0xFF000000);
    ASSERT_TRUE(r);
    // With the last argument true a factor of 1 hands back the image itself, which is then shared.
    // With false, as in the next call, the caller gets an image of its own.
    EXPECT_EQ(RescaleImage(r.Get(), 1, true).Get(), r.Get());
    TRef<TImage> copy = RescaleImage(r.Get(), 1, false);
    EXPECT_NE(copy.Get(), r.Get());
    TRef<TImage> half = RescaleImage(r.Get(), 0.5, true);
    EXPECT_EQ(half->Params.Width, 20);
    EXPECT_EQ(half->Params.Height, 6);
    // Zero, negative and not-a-number factors still give an image, at least one pixel wide.
    // Not-a-number needs care in the rescaling because every ordering comparison with it is false.
    for (double bad : {0.0, -3.0, std::nan("")}) {
        TRef<TImage> tiny = RescaleImage(r.Get(), bad, false);
        ASSERT_TRUE(tiny);
        EXPECT_EQ(tiny->Params.Width, 1);
    }
    // This variant takes the target size in pixels, not a factor.
    EXPECT_EQ(RescaleImageBitmap(r.Get(), 80, 24, false)->Params.Width, 80);
}

// Alpha of the image at (x, y).
uint8_t AlphaAt(TImage* image, int x, int y)
{
    return GetImageSysBitmap(image, true, false, false)->Row32(y)[x].a;
}

// Our coverage against cairo's fill of the same path stretched the same way.
void CompareWithCairo(const char16_t* text, int w, int h, const char* name)
{
    SCOPED_TRACE(name);
    TPathData path;
    // A failed parse leaves only this helper; the calling test goes on with its next path.
    ASSERT_EQ(ParseSvgPath(text, path), 0);
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    // Close entries are left out so that whatever coordinates they hold cannot widen the box.
    for (int i = 0; i < path.Count; ++i)
        if (path.Points[size_t(i)].Kind != pkClose) {
            minX = std::min(minX, path.Points[size_t(i)].X);
            maxX = std::max(maxX, path.Points[size_t(i)].X);
            minY = std::min(minY, path.Points[size_t(i)].Y);
            maxY = std::max(maxY, path.Points[size_t(i)].Y);
        }
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    // Cairo applies the transform set last to the points first: they are moved to the origin, then
    // scaled so that the box fills w by h. In the other order the shift would not be scaled. The
    // path needs a width and a height above zero, since both are divisors.
    cairo_scale(cr, w / double(maxX - minX), h / double(maxY - minY));
    cairo_translate(cr, -minX, -minY);
    // Only moves, lines and closes are passed on, so the helper suits paths made of straight
    // lines.
    for (int i = 0; i < path.Count; ++i) {
        const TPathPoint& p = path.Points[size_t(i)];
        if (p.Kind == pkMoveTo)
            cairo_move_to(cr, p.X, p.Y);
        else if (p.Kind == pkLineTo)
            cairo_line_to(cr, p.X, p.Y);
        else if (p.Kind == pkClose)
            cairo_close_path(cr);
    }
    // Opaque black makes the alpha of a pixel equal to its coverage, from 0 to 255.
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_fill(cr);
    // Finishes pending drawing before the pixels are read directly.
    cairo_surface_flush(s);
    TRef<TImage> ours = RenderPathImage(text, w, h, 0xFF000000);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    double sumOurs = 0, sumCairo = 0;
    int worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The format keeps alpha in the top byte of a native 32-bit pixel, which is byte 3 on
            // a little-endian machine. Rows are stepped by the stride, which may be larger than w
            // * 4.
            const int a = data[y * stride + x * 4 + 3];
            const int b = AlphaAt(ours.Get(), x, y);
            sumOurs += b;
            sumCairo += a;
            worst = std::max(worst, std::abs(a - b));
        }
    // The pixel pointer belongs to the surface, so both are released only after the loop has read
    // everything.
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    // The total may differ by 3 percent plus one full pixel. For 20 covered pixels, 5100, that is
    // 153 + 255 = 408; the fixed part keeps tiny glyphs from failing over a single edge pixel.
    EXPECT_NEAR(sumOurs, sumCairo, sumCairo * 0.03 + 255);
    // The sum alone would miss a shifted shape with the right area, so each pixel is bounded too,
    // at 48 of 255.
    EXPECT_LE(worst, 48);
}

TEST(VectorGlyphs, CoverageFollowsCairoFillingTheSamePaths)
{
    // The first three sizes are those the glyph getters return above; the large chevron adds long
    // slanted edges.
    CompareWithCairo(kTreeArrowCollapsedPath, 6, 9, "collapsed arrow, scale 1");
    CompareWithCairo(kTreeArrowExpandedPath, 19, 12, "expanded arrow, scale 2");
    CompareWithCairo(kDropDownArrowPath, 7, 4, "drop-down arrow");
    CompareWithCairo(kDropDownArrowPath, 13, 7, "drop-down arrow, scale 2");
    CompareWithCairo(kTreeArrowCollapsedPath, 65, 99, "large chevron");
}

}  // namespace
}  // namespace kov
