// Halving with alpha, colour bleeding, thumbnails and the blending resize, against expectations
// computed here from the pictures' definitions.
#include "KovTest.h"
#include "SysBitmap.h"
#include "SysBitmapResize.h"
#include "SysFastDIB.h"
#include "SysHalfSizeImage.h"
#include "SysImageUtils.h"
#include "SysPixelFormat.h"
#include "qxImage.h"
#include "winImageUtils.h"
#include <algorithm>
#include <cmath>
#include <set>

namespace kov {
namespace {

TRef<TSysBitmap> RandomPicture(int32_t w, int32_t h, TPixelFormat* format, uint32_t seed,
                               int32_t transparentShare)
{
    TRef<TSysBitmap> b = CreateSysBitmap(w, h, format);
    uint32_t r = seed;
    auto next = [&] { return (r = r * 1103515245u + 12345u) >> 16; };
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = b->ScanLine(y);
        for (int32_t i = 0; i < w * b->BytesPerPixel(); ++i)
            row[i] = uint8_t(next());
        if (b->BytesPerPixel() == 4) {
            for (int32_t x = 0; x < w; ++x)
                if (int32_t(next() % 100) < transparentShare)
                    row[x * 4 + 3] = 0;
        }
    }
    return b;
}

// The half-size pixel by its definition: the weighted average of the taking-part pixels
// (alpha above 0), divided exactly and truncated; the filter's fixed reciprocals may give one
// less.
TFColorA HalfSizeReference(const TSysBitmap* s, int32_t x, int32_t y, int32_t n)
{
    const int32_t w = s->Width(), h = s->Height(), hw = w / 2, hh = h / 2;
    struct Tap {
        int32_t X, Y, W;
    };
    std::vector<Tap> taps;
    const bool left = x == 0, right = x == hw - 1, top = y == 0, bottom = y == hh - 1;
    if ((left || right) && (top || bottom)) {
        const int32_t xa = left ? 0 : w - 1, xb = left ? std::min(1, w - 1) : std::max(w - 2, 0);
        const int32_t ya = top ? 0 : h - 1, yb = top ? std::min(1, h - 1) : std::max(h - 2, 0);
        taps = {{xa, ya, 1}, {xb, ya, 1}, {xa, yb, 1}, {xb, yb, 1}};
    } else if (left || right) {
        const int32_t sx = left ? 0 : w - 1;
        taps = {{sx, 2 * y + n - 1, 1}, {sx, 2 * y + n, 2}, {sx, 2 * y + n + 1, 1}};
    } else if (top || bottom) {
        const int32_t sy = top ? 0 : h - 1;
        taps = {{2 * x - 2, sy, 1}, {2 * x - 1, sy, 2}, {2 * x, sy, 1}};
    } else {
        for (int32_t j = -1; j <= 1; ++j)
            for (int32_t i = -1; i <= 1; ++i)
                taps.push_back({2 * x + n + i, 2 * y + n + j, i == 0 && j == 0 ? 2 : 1});
    }
    int32_t sum[4] = {}, k = 0;
    for (const Tap& t : taps) {
        const uint8_t* p = s->ScanLine(t.Y) + t.X * 4;
        if (p[3] == 0)
            continue;
        for (int32_t c = 0; c < 4; ++c)
            sum[c] += p[c] * t.W;
        k += t.W;
    }
    if (k == 0)
        return {};
    return {uint8_t(sum[0] / k), uint8_t(sum[1] / k), uint8_t(sum[2] / k), uint8_t(sum[3] / k)};
}

// The phase (0 or 1) a half-size result was made with; -1 when it matches neither.
int32_t HalfSizePhaseOf(const TSysBitmap* s, const TSysBitmap* half)
{
    for (int32_t n : {0, 1}) {
        bool all = true;
        for (int32_t y = 0; all && y < s->Height() / 2; ++y) {
            for (int32_t x = 0; all && x < s->Width() / 2; ++x) {
                const TFColorA want = HalfSizeReference(s, x, y, n);
                const TFColorA got = half->Row32(y)[x];
                all = std::abs(got.b - want.b) <= 1 && std::abs(got.g - want.g) <= 1 &&
                      std::abs(got.r - want.r) <= 1 && std::abs(got.a - want.a) <= 1;
            }
        }
        if (all)
            return n;
    }
    return -1;
}

TEST(HalfSizeImage, AveragesVisiblePixelsWithAlternatingPhases)
{
    struct Case {
        int32_t W, H;
        const char* Why;
    };
    const Case cases[] = {
        {20, 14, "even sides"},
        {21, 15, "odd sides: the last pixel repeats"},
        {9, 8, "just large enough for an interior"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TSysBitmap> s = RandomPicture(c.W, c.H, A8R8G8B8, 7, 40);
        TRef<TSysBitmap> a = HalfSizeImage32(s.Get());
        TRef<TSysBitmap> b = HalfSizeImage32(s.Get());
        EXPECT_EQ(a->Width(), (c.W + 1) / 2);
        EXPECT_EQ(a->Height(), (c.H + 1) / 2);
        const int32_t pa = HalfSizePhaseOf(s.Get(), a.Get());
        const int32_t pb = HalfSizePhaseOf(s.Get(), b.Get());
        EXPECT_NE(pa, -1);
        EXPECT_EQ(pa + pb, 1) << "successive calls use both phases";
        if (c.W % 2 == 1) {
            for (int32_t y = 0; y < a->Height(); ++y)
                EXPECT_EQ(a->Row32(y)[c.W / 2].r, a->Row32(y)[c.W / 2 - 1].r);
        }
        if (c.H % 2 == 1) {
            EXPECT_EQ(a->Row32(c.H / 2)[2].g, a->Row32(c.H / 2 - 1)[2].g);
        }
    }
}

TEST(HalfSizeImage, SmallAndSparsePictures)
{
    // 2 x 2: a 4 x 4 result whose only computed pixel is the average of the four.
    TRef<TSysBitmap> s = CreateSysBitmap(2, 2, A8R8G8B8);
    s->Row32(0)[0] = {10, 20, 30, 255};
    s->Row32(0)[1] = {30, 20, 10, 255};
    s->Row32(1)[0] = {50, 60, 70, 100};
    s->Row32(1)[1] = {70, 60, 50, 100};
    TRef<TSysBitmap> h = HalfSizeImage32(s.Get());
    ASSERT_EQ(h->Width(), 4);
    ASSERT_EQ(h->Height(), 4);
    const TFColorA p = h->Row32(0)[0];
    EXPECT_EQ(p.b, 40);
    EXPECT_EQ(p.g, 40);
    EXPECT_EQ(p.a, 177);
    int32_t others = 0;
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            others += (x || y) && h->Row32(y)[x].a != 0;
    EXPECT_EQ(others, 0);

    // One visible pixel: the centre of its window in one phase (weight 2), a corner in the other
    // (weight 1); alone, it comes out unchanged either way.
    TRef<TSysBitmap> big = CreateSysBitmap(12, 12, A8R8G8B8);
    big->Row32(5)[5] = {11, 22, 33, 44};
    for (int32_t i = 0; i < 2; ++i) {
        TRef<TSysBitmap> r = HalfSizeImage32(big.Get());
        const TFColorA q = r->Row32(2)[2];
        EXPECT_EQ(q.b, 11);
        EXPECT_EQ(q.a, 44);
    }
    // One pixel wide: the far corners are not computed, nothing reads beyond the picture.
    TRef<TSysBitmap> thin = RandomPicture(1, 9, A8R8G8B8, 3, 0);
    EXPECT_EQ(HalfSizeImage32(thin.Get())->Height(), 5);
    EXPECT_THROW(HalfSizeImage32(CreateSysBitmap(4, 4, R8G8B8).Get()), EAssertionFailed);
}

TEST(HalfSizeImage, BleedingColoursTransparentPixels)
{
    // An opaque 2 x 2 block in the corner of a transparent 32 x 32 picture.
    TRef<TSysBitmap> s = CreateSysBitmap(32, 32, A8R8G8B8);
    s->FillRect({0, 0, 32, 32}, 0x00FFFFFF);
    s->FillRect({0, 0, 2, 2}, 0xFF804020);
    BleedTransparentColours(s.Get());
    const TFColorA near = s->Row32(3)[3], far = s->Row32(30)[30], block = s->Row32(1)[1];
    // Bled from the block (a weight of 3 divides by a reciprocal a little short of a third).
    EXPECT_NEAR(near.r, 0x80, 1);
    EXPECT_NEAR(near.b, 0x20, 1);
    EXPECT_EQ(near.a, 0) << "keeps its alpha";
    EXPECT_EQ(far.r, 0xFF) << "nothing visible within 8 pixels: unchanged";
    EXPECT_EQ(block.a, 255);

    // A picture with nothing visible stays as it is; so does a one-pixel-high one.
    TRef<TSysBitmap> clear = CreateSysBitmap(16, 16, A8R8G8B8);
    clear->FillRect({0, 0, 16, 16}, 0x00123456);
    BleedTransparentColours(clear.Get());
    EXPECT_EQ(clear->Row32(7)[7].g, 0x34);
    auto direct = New<TDirectBitmap>(8, 1, A8R8G8B8);
    BleedTransparentColoursOf(direct.Get());
    EXPECT_EQ(direct->Row(0)[0], 0);
}

TEST(Thumbnails, FitSizeAndFitsBox)
{
    struct Case {
        int32_t W, H, BW, BH, WantW, WantH;
        const char* Why;
    };
    const Case cases[] = {
        {400, 300, 200, 200, 200, 150, "landscape"},
        {300, 400, 200, 200, 150, 200, "portrait"},
        {5, 2, 4, 4, 4, 2, "1.6 rounds to even 2"},
        {3, 5, 6, 6, 4, 6, "3.6 rounds to 4"},
        {100, 100, 50, 80, 50, 50, "square into a tall box"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        const TSize s = FitSize(c.W, c.H, c.BW, c.BH);
        EXPECT_EQ(s.Width, c.WantW);
        EXPECT_EQ(s.Height, c.WantH);
    }
    EXPECT_TRUE(ImageFitsBox({200, 100}, {200, 300}));
    EXPECT_FALSE(ImageFitsBox({199, 100}, {200, 300}));
    EXPECT_FALSE(ImageFitsBox({201, 300}, {200, 300}));
}

// A store whose levels are made on request and remembered: level n of a w x h picture is a solid
// picture of w and h halved n times, rounding up.
class TLevelRecordingStore : public TSysBitmapStore {
public:
    TLevelRecordingStore(int32_t side, TPixelFormat* format)
        : TLevelRecordingStore({side, side}, format)
    {
    }
    TLevelRecordingStore(TSize size, TPixelFormat* format)
        : TSysBitmapStore(u"levels", size, format, {}), FSize(size)
    {
    }
    std::set<int32_t> Loaded;

protected:
    void LoadLevel(TLevelRecord& rec, int32_t level) override
    {
        Loaded.insert(level);
        TSize s = FSize;
        for (int32_t i = 0; i < level; ++i)
            s = {(s.Width + 1) / 2, (s.Height + 1) / 2};
        TRef<TSysBitmap> b = CreateSysBitmap(s.Width, s.Height, Params.PixelFormat);
        b->FillRect({0, 0, s.Width, s.Height},
                    Params.PixelFormat->HasAlpha ? 0x80406080 : 0xFF406080);
        rec.Bitmap = b;
        rec.Made = true;
    }

private:
    TSize FSize;
};

TEST(Thumbnails, DrawScaledThumbnailReadsTheFittingLevel)
{
    auto store = New<TLevelRecordingStore>(1000, R8G8B8);
    auto image = New<TImage>(store.Get());
    auto dst = New<TDirectBitmap>(100, 100, R8G8B8);
    DrawScaledThumbnail24(dst.Get(), image.Get(), {0, 0, 100, 100}, {0, 0, 1000, 1000}, true);
    EXPECT_EQ(store->Loaded, std::set<int32_t>{3}) << "the 125-pixel level";
    EXPECT_EQ(dst->Row(99)[99 * 3 + 2], 0x40);
    auto dst32 = New<TDirectBitmap>(100, 100, R8G8B8);
    EXPECT_THROW(DrawScaledThumbnail(dst32.Get(), image.Get(), {0, 0, 100, 100},
                                     {0, 0, 1000, 1000}, true),
                 EAssertionFailed);
}

TEST(Thumbnails, MakeThumbnailImage)
{
    auto store = New<TLevelRecordingStore>(400, A8R8G8B8);
    auto image = New<TImage>(store.Get());
    // Too large: a new picture of the fitted size, in the alpha format.
    TRef<TImage> t = MakeThumbnailImage(image.Get(), false, 160, 100, false, u"thumb");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Params.Width, 100);
    EXPECT_EQ(t->Params.Height, 100);
    EXPECT_EQ(t->Params.FileName, u"thumb");
    EXPECT_EQ(t->Params.PixelFormat, A8R8G8B8);
    auto* level0 = dynamic_cast<TSysBitmap*>(t->GetBitmap());
    ASSERT_TRUE(level0);
    EXPECT_EQ(level0->Row32(50)[50].a, 0x80);
    EXPECT_EQ(level0->Row32(99)[99].r, 0x40);
    // Fitting already: the image itself when consumed, else another handle on its store.
    TRef<TImage> clone = MakeThumbnailImage(image.Get(), false, 400, 500, false, u"x");
    EXPECT_NE(clone.Get(), image.Get());
    EXPECT_EQ(clone->Store(), image->Store());
    TImage* raw = image.Get();
    TRefObject::AddRef(raw);  // the reference handed over
    TRef<TImage> same = MakeThumbnailImage(raw, true, 400, 500, false, u"x");
    EXPECT_EQ(same.Get(), raw);
    // Small pictures stay small with noEnlarge; an empty box gives nothing.
    auto small = New<TImage>(New<TLevelRecordingStore>(20, R8G8B8).Get());
    TRef<TImage> kept = MakeThumbnailImage(small.Get(), false, 160, 90, true, u"s");
    EXPECT_EQ(kept->Params.Width, 20);
    EXPECT_EQ(kept->Params.PixelFormat, R8G8B8);
    EXPECT_EQ(MakeThumbnailImage(small.Get(), false, 160, 90, false, u"s")->Params.Height, 90);
    EXPECT_FALSE(MakeThumbnailImage(small.Get(), false, 0, 90, false, u"s"));
    EXPECT_FALSE(MakeThumbnailImage(nullptr, false, 10, 10, false, u"s"));
}

TEST(Thumbnails, MakeThumbnailDibOverTheBackground)
{
    for (TPixelFormat* const* format : {&R8G8B8, &A8R8G8B8}) {
        SCOPED_TRACE((*format)->HasAlpha ? "alpha over the background" : "opaque");
        auto image = New<TImage>(New<TLevelRecordingStore>(300, *format).Get());
        TRef<TFastDIB> dib = MakeThumbnailDib(image.Get(), 64, 48, MakeColor3(200, 0, 0));
        ASSERT_TRUE(dib);
        EXPECT_EQ(dib->Width(), 48);
        EXPECT_EQ(dib->Height(), 48);
        EXPECT_EQ(dib->BitCount(), 24);
        auto view = DibBitmapOf(dib.Get(), false);
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{47, 47}, std::pair{20, 30}}) {
            const TFColor c = view->Row24(y)[x];
            if ((*format)->HasAlpha) {
                // Alpha 0x80 of colour (0x40, 0x60, 0x80) over red 200.
                EXPECT_NEAR(c.r, 200 + 0x80 * (0x40 - 200) / 256, 1);
                EXPECT_NEAR(c.b, 0x80 * 0x80 / 256, 1);
            } else {
                EXPECT_EQ(c.r, 0x40);
                EXPECT_EQ(c.b, 0x80);
            }
        }
    }
}

// A picture far wider than the drawer's 16.16 samples reach is drawn from a deeper level, and a
// side that fitting rounds to nothing keeps one pixel.
TEST(Thumbnails, MakeThumbnailDibOfAVeryWidePicture)
{
    auto store = New<TLevelRecordingStore>(TSize{70000, 10}, R8G8B8);
    auto image = New<TImage>(store.Get());
    TRef<TFastDIB> dib = MakeThumbnailDib(image.Get(), 64, 48, MakeColor3(0, 0, 0));
    ASSERT_TRUE(dib);
    EXPECT_EQ(store->Loaded, std::set<int32_t>{2}) << "17500 pixels wide";
    EXPECT_EQ(dib->Width(), 64);
    EXPECT_EQ(dib->Height(), 1);
    EXPECT_EQ(DibBitmapOf(dib.Get(), false)->Row24(0)[10].r, 0x40);
}

TEST(BlendResized, StretchesAndBlendsInsideTheDestination)
{
    // A 2 x 2 opaque source stretched over 5 x 5: corners exact, the middle the even mix.
    TRef<TSysBitmap> src = CreateSysBitmap(2, 2, A8R8G8B8);
    src->Row32(0)[0] = {0, 0, 0, 255};
    src->Row32(0)[1] = {200, 0, 0, 255};
    src->Row32(1)[0] = {0, 100, 0, 255};
    src->Row32(1)[1] = {200, 100, 0, 255};
    TRef<TSysBitmap> dst = CreateSysBitmap(8, 8, R8G8B8);
    dst->FillRect({0, 0, 8, 8}, 0xFF0A0A0A);
    BlendResizedOnto24(dst.Get(), src.Get(), {-2, -1, 3, 4}, {0, 0, 2, 2});
    // Rectangle pixel (u, i) lands at (u - 2, i - 1); only those inside are drawn.
    EXPECT_EQ(dst->Row24(0)[0].b, 100) << "rectangle column 2, row 1";
    EXPECT_EQ(dst->Row24(0)[0].g, 25);
    EXPECT_EQ(dst->Row24(3)[2].b, 200) << "the far corner";
    EXPECT_EQ(dst->Row24(3)[2].g, 100);
    EXPECT_EQ(dst->Row24(0)[3].b, 10) << "beyond the rectangle";
    EXPECT_EQ(dst->Row24(4)[0].b, 10);

    // Alpha 0 leaves the destination; alpha 128 mixes half.
    TRef<TSysBitmap> half = CreateSysBitmap(3, 3, A8R8G8B8);
    half->FillRect({0, 0, 3, 3}, 0x80C8C8C8);
    half->Row32(0)[0].a = 0;
    half->Row32(0)[0].b = 0;
    dst->FillRect({0, 0, 8, 8}, 0xFF646464);
    BlendResizedOnto24(dst.Get(), half.Get(), {0, 0, 3, 3}, {0, 0, 3, 3});
    EXPECT_EQ(dst->Row24(0)[0].b, 100);
    EXPECT_EQ(dst->Row24(2)[2].b, 150);
    EXPECT_THROW(BlendResizedOnto24(half.Get(), half.Get(), {0, 0, 3, 3}, {0, 0, 3, 3}),
                 EAssertionFailed);
}

}  // namespace
}  // namespace kov
