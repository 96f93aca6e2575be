// HEIC, HEIF, AVIF, WebP and TIFF stills through the image loader: sizes, colours, alpha,
// profiles, tile grids, the container's rotation, and damaged files.
#include "FFMpegImageDec.h"
#include "HeifTestWriter.h"
#include "KovTest.h"
#include "MediaFixtures.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxColorProfile.h"
#include "qxHeifUtils.h"
#include "qxImage.h"
#include "qxStream.h"
#include <algorithm>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <iterator>

namespace kov {
namespace {

using test::HeifBytes;
using test::MediaFixture;

// The channels are int so that differences may go negative and products with an alpha do not wrap.
struct TRgb {
    int R, G, B;
};
// The four quadrants of the test picture: top left, top right, bottom left, bottom right.
constexpr TRgb kQuadrants[4] = {{200, 40, 40}, {40, 180, 60}, {50, 70, 210}, {230, 220, 90}};

// A 64 x 48 picture of four flat quadrants; extra: further ImageMagick options.
std::string QuadrantPicture(const std::string& extra = "")
{
    // The canvas starts in the first colour and three rectangles cover the rest. Rectangle corners
    // are inclusive, so 32,0 to 63,23 is 32 x 24 pixels. ImageMagick works through its arguments
    // in order, so extra must come last: it carries the later options and the output file. The
    // colours here have to agree with kQuadrants.
    return "convert -size 64x48 xc:'rgb(200,40,40)' -fill 'rgb(40,180,60)' -draw "
           "'rectangle 32,0 63,23' -fill 'rgb(50,70,210)' -draw 'rectangle 0,24 31,47' -fill "
           "'rgb(230,220,90)' -draw 'rectangle 32,24 63,47' " +
           extra;
}

std::u16string QuadrantHeic()
{
    // The picture passes through a lossless 24-bit PNG, so whatever loss the tests see comes from
    // the HEIC coding alone.
    return MediaFixture("quadrants.heic", QuadrantPicture("PNG24:{out}.png") +
                                              " && heif-enc -q 95 {out}.png -o {out}");
}

std::string PathUtf8(const std::u16string& s) { return std::filesystem::path(s).string(); }

HeifBytes HeifFileBytes(const std::u16string& path)
{
    std::ifstream f(std::filesystem::path(path), std::ios::binary);
    return HeifBytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A name used again is overwritten, as in the loops that rewrite turned.heic or badgrid.heic for
// each case. The stream closes within its statement, so the returned path can be opened at once.
std::u16string WriteTemp(const std::string& name, const HeifBytes& bytes)
{
    const std::filesystem::path p = test::MediaFixtureFolder().Path() / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              std::streamsize(bytes.size()));
    return p.u16string();
}

// R8G8B8 and A8R8G8B8 both keep blue, green and red in their first three bytes, so only the step
// between pixels differs and one reader serves both. The image must be backed by a TSysBitmap, and
// x and y must lie inside it.
TRgb RgbAt(const TImage* image, int x, int y)
{
    auto* b = dynamic_cast<TSysBitmap*>(image->GetBitmap());
    const int bpp = b->BytesPerPixel();
    const uint8_t* p = b->ScanLine(y) + bpp * x;
    return {p[2], p[1], p[0]};
}

// The tolerance applies to each channel separately. These are expectations, not assertions, so one
// run shows how far all three channels are off.
void ExpectNear(TRgb got, TRgb want, int tolerance)
{
    EXPECT_NEAR(got.R, want.R, tolerance);
    EXPECT_NEAR(got.G, want.G, tolerance);
    EXPECT_NEAR(got.B, want.B, tolerance);
}

// The quadrant centres of a 64 x 48 picture.
void ExpectQuadrants(const TImage* image, int tolerance)
{
    // The points are in the order of kQuadrants. Each is the middle of a 32 x 24 quadrant, for
    // example 16,12, well away from the colour edges where lossy coding and shared chroma samples
    // blend neighbours.
    const int at[4][2] = {{16, 12}, {48, 12}, {16, 36}, {48, 36}};
    for (int q = 0; q < 4; ++q) {
        SCOPED_TRACE(q);
        ExpectNear(RgbAt(image, at[q][0], at[q][1]), kQuadrants[q], tolerance);
    }
}

TEST(StillImages, HeicDecodesAsLibheifDoesIt)
{
    const std::u16string heic = QuadrantHeic();
    // libheif's own conversion of the same file is the reference.
    const std::u16string ref = MediaFixture(
        "quadrants-ref.png", "heif-convert --quiet '" + PathUtf8(heic) + "' {out}");
    TRef<TImage> image = LoadImageFromFile(heic);
    TRef<TImage> expected = LoadImageFromFile(ref);
    ASSERT_TRUE(image);
    ASSERT_TRUE(expected);
    EXPECT_EQ(image->Params.Width, 64);
    EXPECT_EQ(image->Params.Height, 48);
    EXPECT_EQ(image->Params.PixelFormat, R8G8B8);
    // The largest channel difference over all 3072 pixels is collected and checked once, so a
    // wrong decode gives one message instead of thousands.
    int worst = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const TRgb a = RgbAt(image.Get(), x, y), b = RgbAt(expected.Get(), x, y);
            worst = std::max({worst, std::abs(a.R - b.R), std::abs(a.G - b.G),
                              std::abs(a.B - b.B)});
        }
    // Both pictures come from the same coded data and share its loss, so only conversion rounding
    // may separate them. The check against the drawn colours below has to allow for the coding
    // loss as well, hence 12.
    EXPECT_LE(worst, 2);
    ExpectQuadrants(image.Get(), 12);
    EXPECT_FALSE(image->Store()->ColorProfile);
}

TEST(StillImages, EveryHeifCodingGivesTheSameColours)
{
    struct Case {
        const char* Name;
        std::string Command;
        int Tolerance;
        const char* Why;
    };
    // The cases that start from 8-bit colour share this prefix. The 10-bit case builds its own
    // command, because it needs a 16-bit PNG to have finer samples to code.
    const std::string png = QuadrantPicture("PNG24:{out}.png") + " && heif-enc ";
    // Matrix coefficients of 0 mean the planes hold the RGB values themselves, so the lossless
    // case has no colour conversion to lose precision in and can be held to 1. The limited case
    // checks that the matrix and range are read from the file: video range taken as full range
    // would shift the colours.
    const Case cases[] = {
        {"c444.heic", png + "-q 95 -p chroma=444 {out}.png -o {out}", 12, "4:4:4 chroma"},
        {"c422.heic", png + "-q 95 -p chroma=422 {out}.png -o {out}", 12, "4:2:2 chroma"},
        {"lossless.heic",
         png + "-L -p chroma=444 --matrix_coefficients=0 {out}.png -o {out}", 1,
         "lossless 4:4:4 (libheif 1.15 writes it one off in places; heif-convert agrees)"},
        {"deep.heic",
         QuadrantPicture("-depth 16 PNG48:{out}.png") +
             " && heif-enc -b 10 -q 95 {out}.png -o {out}",
         12, "10 bits: converted by libheif"},
        {"limited.heic",
         png + "-q 95 --full_range_flag=0 --matrix_coefficients=1 {out}.png -o {out}",
         12, "BT.709 in video range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TImage> image = LoadImageFromFile(MediaFixture(c.Name, c.Command));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->Params.Width, 64);
        ExpectQuadrants(image.Get(), c.Tolerance);
    }
    // A grey picture is coded as luma alone.
    TRef<TImage> grey = LoadImageFromFile(MediaFixture(
        "grey.heic", "convert -size 64x48 xc:'rgb(90,90,90)' -colorspace Gray PNG8:{out}.png && "
                     "heif-enc -q 95 {out}.png -o {out}"));
    ASSERT_TRUE(grey);
    // With no chroma planes to read, the decoder still has to give three equal channels.
    ExpectNear(RgbAt(grey.Get(), 10, 10), {90, 90, 90}, 4);
}

TEST(StillImages, AlphaPicturesOpenWithTheirAlpha)
{
    struct Case {
        const char* Name;
        const char* Command;
    };
    // The alpha expression makes the left half opaque and the right half a quarter opaque: 0.25 *
    // 255 = 63.75, stored as 64. For WebP, -exact keeps the encoder from altering colours under
    // transparent pixels.
    const Case cases[] = {
        {"alpha.heic", " -alpha set -channel A -fx 'i<32?1:0.25' +channel PNG32:{out}.png && "
                       "heif-enc -q 95 {out}.png -o {out}"},
        {"alpha.webp", " -alpha set -channel A -fx 'i<32?1:0.25' +channel PNG32:{out}.png && "
                       "cwebp -quiet -q 95 -exact {out}.png -o {out}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TRef<TImage> image = LoadImageFromFile(MediaFixture(c.Name, QuadrantPicture(c.Command)));
        ASSERT_TRUE(image);
        ASSERT_EQ(image->Params.PixelFormat, A8R8G8B8);
        auto* b = dynamic_cast<TSysBitmap*>(image->GetBitmap());
        // Four bytes a pixel with alpha last, so 4 * 16 + 3 is the alpha of x = 16 in the opaque
        // half, and 4 * 48 + 3 that of x = 48 in the other.
        EXPECT_NEAR(b->ScanLine(12)[4 * 16 + 3], 255, 3);
        EXPECT_NEAR(b->ScanLine(12)[4 * 48 + 3], 64, 3);
        // The colours must be the drawn ones on the right half too; a loader that multiplied them
        // by the alpha would give about a quarter of each.
        ExpectQuadrants(image.Get(), 12);
    }
}

TEST(StillImages, OtherFormatsOpenAsImages)
{
    struct Case {
        const char* Name;
        std::string Command;
        int Tolerance;
    };
    // The tolerance follows the loss of each path: AVIF and WebP are coded lossily, the deeper
    // TIFF is only rounded to 8 bits, and the 8-bit LZW one has to come back exactly.
    const Case cases[] = {
        {"quadrants.avif",
         QuadrantPicture("PNG24:{out}.png") + " && heif-enc -A -q 95 {out}.png -o {out}", 14},
        {"quadrants.webp",
         QuadrantPicture("PNG24:{out}.png") + " && cwebp -quiet -q 95 {out}.png -o {out}", 12},
        // ImageMagick writes 16-bit samples here; swscale brings them to 8 bits.
        {"quadrants.tif", QuadrantPicture("TIFF:{out}"), 2},
        {"quadrants.tiff", QuadrantPicture("-depth 8 -compress lzw TIFF:{out}"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TRef<TImage> image = LoadImageFromFile(MediaFixture(c.Name, c.Command));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->Params.Width, 64);
        EXPECT_EQ(image->Params.Height, 48);
        ExpectQuadrants(image.Get(), c.Tolerance);
    }
}

// The coded picture of the quadrant file, as a 1 x 1 grid of 64 x 48 the way heif-enc writes
// it (its one tile is coded 64 x 64).
test::THeifFileSpec QuadrantSpec()
{
    // Taking the coded picture out of the heif-enc file lets the tests wrap it in a container of
    // their own and vary one property at a time. The output size matters: 64 x 48 hides the lower
    // 16 rows of the 64 x 64 tile.
    test::THeifFileSpec spec;
    spec.Tiles = test::ReadHeifPictures(PathUtf8(QuadrantHeic()));
    spec.OutputWidth = 64;
    spec.OutputHeight = 48;
    return spec;
}

// The ICC profile to embed: the built-in Adobe RGB one, as a file for the tools.
std::u16string AdobeIccFile()
{
    return WriteTemp("adobe.icc", AdobeRGBProfile->Data);
}

TEST(StillImages, EmbeddedProfilesReachTheStore)
{
    const HeifBytes icc = AdobeRGBProfile->Data;
    const std::string iccFile = PathUtf8(AdobeIccFile());
    test::THeifFileSpec spec = QuadrantSpec();
    // The spec describes a grid of one, so more than one coded picture would make the later
    // failures misleading.
    ASSERT_EQ(spec.Tiles.size(), 1u);
    spec.Icc = icc;
    struct Case {
        std::u16string Path;
        const char* Why;
    };
    const Case cases[] = {
        {WriteTemp("profile.heic", test::WriteHeif(spec)), "a HEIF colour property"},
        {MediaFixture("profile.webp", QuadrantPicture("PNG24:{out}.png") +
                                          " && cwebp -quiet {out}.png -o {out}.plain.webp && "
                                          "webpmux -set icc '" + iccFile +
                                          "' {out}.plain.webp -o {out}"),
         "a WebP ICCP chunk"},
        {MediaFixture("profile.tif", QuadrantPicture("-profile '" + iccFile + "' TIFF:{out}")),
         "a TIFF profile tag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TImage> image = LoadImageFromFile(c.Path);
        ASSERT_TRUE(image);
        ASSERT_TRUE(image->Store()->ColorProfile);
        // The profile has to arrive byte for byte, whichever container carried it.
        EXPECT_EQ(image->Store()->ColorProfile->Data, icc);
        // The numbers are still the drawn ones, so the loader hands the profile over and does not
        // apply it to the pixels. Converting from Adobe RGB here would break this check.
        ExpectQuadrants(image.Get(), 12);
    }
}

TEST(StillImages, TileGridsPaintEveryTileCroppedToTheOutput)
{
    // Four 64 x 64 tiles of one colour each; the grid shows 120 x 100 of their 128 x 128.
    const std::u16string tiles = MediaFixture(
        "tiles.heic",
        "convert -size 64x64 xc:'rgb(200,40,40)' PNG24:{out}.0.png && "
        "convert -size 64x64 xc:'rgb(40,180,60)' PNG24:{out}.1.png && "
        "convert -size 64x64 xc:'rgb(50,70,210)' PNG24:{out}.2.png && "
        "convert -size 64x64 xc:'rgb(230,220,90)' PNG24:{out}.3.png && "
        "heif-enc -q 95 {out}.0.png {out}.1.png {out}.2.png {out}.3.png -o {out}");
    test::THeifFileSpec spec;
    spec.Tiles = test::ReadHeifPictures(PathUtf8(tiles));
    // The tiles fill the grid row by row in the order heif-enc was given them, which matches the
    // order of kQuadrants.
    ASSERT_EQ(spec.Tiles.size(), 4u);
    spec.Columns = spec.Rows = 2;
    // The full grid is 128 x 128. At 120 x 100 the right tiles show 56 of their columns and the
    // lower ones 36 of their rows, so tiles must be cut when painted and not scaled.
    spec.OutputWidth = 120;
    spec.OutputHeight = 100;
    TRef<TImage> image = LoadImageFromFile(WriteTemp("grid.heic", test::WriteHeif(spec)));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Params.Width, 120);
    EXPECT_EQ(image->Params.Height, 100);
    // One point near each corner of the shown picture, each in another tile. The last, 119,99, is
    // the final visible pixel: column 55, row 35 of the fourth tile.
    const int at[4][2] = {{2, 2}, {119, 2}, {2, 99}, {119, 99}};
    for (int q = 0; q < 4; ++q) {
        SCOPED_TRACE(q);
        ExpectNear(RgbAt(image.Get(), at[q][0], at[q][1]), kQuadrants[q], 12);
    }
}

TEST(StillImages, GridsWhoseTilesDoNotMatchDoNotDecode)
{
    const std::u16string tiles = MediaFixture(
        "tiles3.heic", "convert -size 64x64 xc:'rgb(200,40,40)' PNG24:{out}.0.png && "
                       "heif-enc -q 95 {out}.0.png {out}.0.png {out}.0.png -o {out}");
    struct Case {
        int Columns, Rows;
        const char* Why;
    };
    // One case has too few tiles and the other too many; both must fail, not show a partly filled
    // picture.
    const Case cases[] = {{2, 2, "three tiles for a grid of four"}, {1, 2, "three for two"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        test::THeifFileSpec spec;
        spec.Tiles = test::ReadHeifPictures(PathUtf8(tiles));
        ASSERT_EQ(spec.Tiles.size(), 3u);
        spec.Columns = c.Columns;
        spec.Rows = c.Rows;
        // The output covers the grid exactly, so the number of tiles is the one thing wrong with
        // the file.
        spec.OutputWidth = 64 * c.Columns;
        spec.OutputHeight = 64 * c.Rows;
        TRef<TImage> image = LoadImageFromFile(WriteTemp("badgrid.heic", test::WriteHeif(spec)));
        // Refused at once, or a store whose level 0 cannot be made.
        if (image) {
            // Loading may succeed without touching the tiles. The failure then has to appear when
            // the bitmap is asked for, as EImageError.
            EXPECT_THROW(image->GetBitmap(), EImageError);
        }
    }
}

TEST(StillImages, HeifPicturesAreTurnedByTheirRotationOnce)
{
    struct Case {
        int Irot;  // counter-clockwise quarter turns (upper bits ignored)
        int Degrees, Width, Quadrant;  // clockwise turn; shown width; quadrant now top left
    };
    // One counter-clockwise quarter turn is 270 degrees clockwise: the top right quadrant moves to
    // the top left and the width becomes 48. 0xFD ends in the bits 01, so it must act like 1.
    const Case cases[] = {
        {0, 0, 64, 0}, {1, 270, 48, 1}, {2, 180, 64, 3}, {3, 90, 48, 2}, {0xFD, 270, 48, 1},
    };
    test::THeifFileSpec spec = QuadrantSpec();
    ASSERT_EQ(spec.Tiles.size(), 1u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Irot);
        spec.Irot = c.Irot;
        const HeifBytes bytes = test::WriteHeif(spec);
        const std::u16string path = WriteTemp("turned.heic", bytes);
        EXPECT_EQ(GetHeifFileRotation(path, true), c.Degrees);
        TRef<TImage> image = LoadImageFromFile(path);
        ASSERT_TRUE(image);
        // Together with the corner colour this catches a turn made twice: for an Irot of 1 that
        // would give width 64 with quadrant 3 at the top left, instead of 48 with quadrant 1.
        EXPECT_EQ(image->Params.Width, c.Width);
        ExpectNear(RgbAt(image.Get(), 3, 3), kQuadrants[c.Quadrant], 12);
    }
    // A file that cannot be opened counts as not turned, so callers get 0 and not an exception.
    EXPECT_EQ(GetHeifFileRotation(u"/no/such/file.heic", false), 0);
    EXPECT_EQ(GetHeifFileRotation(u"turned.jpg", true), 0);
    EXPECT_TRUE(IsHeifFileExt(u"a.HEIC"));
    EXPECT_TRUE(IsHeifFileExt(u"a.avif"));
    // The whole extension has to match; a name that merely begins like a known one is not enough.
    EXPECT_FALSE(IsHeifFileExt(u"a.heics"));
}

// Our picture against libheif's own rendering of the same file (heif-convert applies the
// transformations itself), at every pixel whose 5 x 5 neighbourhood in the reference is flat:
// at colour edges the two chroma upsamplings may differ.
void ExpectLikeReference(const TImage* image, const TImage* ref, int tolerance)
{
    ASSERT_EQ(image->Params.Width, ref->Params.Width);
    ASSERT_EQ(image->Params.Height, ref->Params.Height);
    const int w = image->Params.Width, h = image->Params.Height;
    int compared = 0;
    // The margin of two pixels keeps the 5 x 5 neighbourhood inside the picture.
    for (int y = 2; y + 2 < h; ++y)
        for (int x = 2; x + 2 < w; ++x) {
            const TRgb r = RgbAt(ref, x, y);
            bool flat = true;
            for (int dy = -2; dy <= 2 && flat; ++dy)
                for (int dx = -2; dx <= 2 && flat; ++dx) {
                    const TRgb n = RgbAt(ref, x + dx, y + dy);
                    // The three channel differences are summed, and one neighbour at 12 or more
                    // ends both loops through their conditions.
                    flat = std::abs(n.R - r.R) + std::abs(n.G - r.G) + std::abs(n.B - r.B) < 12;
                }
            if (!flat)
                continue;
            ++compared;
            const TRgb a = RgbAt(image, x, y);
            ASSERT_LE(std::max({std::abs(a.R - r.R), std::abs(a.G - r.G), std::abs(a.B - r.B)}),
                      tolerance)
                << "at " << x << "," << y;
        }
    // Without this, a reference with no flat areas would pass with nothing compared. A 64 x 48
    // picture needs more than 1024 compared pixels.
    EXPECT_GT(compared, w * h / 3);
}

TEST(StillImages, HeifCropsAndMirrorsApplyInTheirAssociationOrder)
{
    using test::HeifClapBox;
    using test::HeifImirBox;
    using test::HeifIrotBox;
    struct Case {
        const char* Why;
        std::vector<HeifBytes> Transforms;
        // Width and Height are those after all the transforms, so a quarter turn exchanges them.
        int Width, Height, Quadrant, Degrees;  // shown size, quadrant now top left, turn
        bool Reference = true;                 // libheif renders it too
    };
    // The arguments are four fractions: width, height, and the offset of the aperture's centre
    // from the picture's centre. Left is 64/2 + 0 - 40/2 = 12 and top 48/2 + 0 - 30/2 = 9. The
    // second case below gives 32 - 5 - 16 = 11 and 24 + 3.5 - 10.5 = 17.
    const HeifBytes centred = HeifClapBox(40, 1, 30, 1, 0, 1, 0, 1);  // (12, 9) .. (52, 39)
    // The same turn and mirror appear in both orders. Turned first, the top right quadrant comes
    // to the top left and the mirror then brings quadrant 0 there; mirrored first, the turn brings
    // quadrant 3. Code that ignored the association order would fail one of the two.
    const Case cases[] = {
        {"a centred aperture", {centred}, 40, 30, 0, 0},
        {"an aperture moved to odd offsets: (11, 17) .. (43, 38)",
         {HeifClapBox(32, 1, 21, 1, -5, 1, 7, 2)}, 32, 21, 0, 0},
        {"top and bottom change places", {HeifImirBox(0)}, 64, 48, 2, 0},
        {"left and right change places", {HeifImirBox(1)}, 64, 48, 1, 0},
        {"a quarter turn, then top and bottom", {HeifIrotBox(1), HeifImirBox(0)}, 48, 64, 0,
         270},
        {"top and bottom, then a quarter turn", {HeifImirBox(0), HeifIrotBox(1)}, 48, 64, 3,
         270},
        {"crop, turn, mirror: the usual order", {centred, HeifIrotBox(3), HeifImirBox(1)}, 30, 40,
         0, 90},
        {"an aperture taken on the turned picture",
         {HeifIrotBox(1), HeifClapBox(24, 1, 20, 1, -8, 1, -10, 1)}, 24, 20, 1, 270},
        {"an aperture outside the picture is left out",
         {HeifClapBox(40, 1, 30, 1, 100, 1, 0, 1)}, 64, 48, 0, 0, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        test::THeifFileSpec spec = QuadrantSpec();
        ASSERT_EQ(spec.Tiles.size(), 1u);
        spec.Transforms = c.Transforms;
        // Each case gets its own number, so its HEIC and the PNG rendered from it stay a pair.
        const std::string name = "transformed" + std::to_string(n++);
        const std::u16string path = WriteTemp(name + ".heic", test::WriteHeif(spec));
        // The reported turn comes from the rotation boxes alone; crops and mirrors around them
        // leave it unchanged.
        EXPECT_EQ(GetHeifFileRotation(path, true), c.Degrees);
        TRef<TImage> image = LoadImageFromFile(path);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->Params.Width, c.Width);
        EXPECT_EQ(image->Params.Height, c.Height);
        ExpectNear(RgbAt(image.Get(), 3, 3), kQuadrants[c.Quadrant], 12);
        // For the aperture outside the picture only our own rule is checked, that the picture is
        // shown whole.
        if (!c.Reference)
            continue;
        const std::filesystem::path png = test::MediaFixtureFolder().Path() / (name + ".png");
        ASSERT_TRUE(test::RunTool("heif-convert --quiet '" + PathUtf8(path) + "' '" +
                                  png.string() + "'"));
        TRef<TImage> ref = LoadImageFromFile(png.u16string());
        ASSERT_TRUE(ref);
        ExpectLikeReference(image.Get(), ref.Get(), 3);
    }
}

// Colours stored multiplied by their alpha (heif-enc marks them so) come out straight; the
// same picture without the mark is taken as it is.
TEST(StillImages, PremultipliedHeifColoursComeOutStraight)
{
    // The quadrants with alpha 255, 204, 128 and 0, their colours multiplied by it.
    const int alphas[4] = {255, 204, 128, 0};
    // The canvas starts fully transparent, so a half-transparent rectangle has nothing beneath it
    // to blend with and keeps its own colour and alpha.
    std::string draw = "convert -size 64x48 xc:none";
    const int rects[4][4] = {{0, 0, 31, 23}, {32, 0, 63, 23}, {0, 24, 31, 47}, {32, 24, 63, 47}};
    // Adding 127 rounds the division to the nearest: 210 at alpha 128 gives (26880 + 127) / 255 =
    // 105.
    auto times = [](int c, int a) { return (c * a + 127) / 255; };
    for (int q = 0; q < 4; ++q) {
        const TRgb& k = kQuadrants[q];
        const int a = alphas[q];
        // The colours are multiplied before drawing, so the PNG already holds premultiplied
        // values. The alpha goes in as a fraction of 1, with enough digits to come back as the
        // same 8-bit number.
        draw += fmt::format(" -fill 'rgba({},{},{},{:.6f})' -draw 'rectangle {},{} {},{}'",
                            times(k.R, a), times(k.G, a), times(k.B, a), a / 255.0, rects[q][0],
                            rects[q][1], rects[q][2], rects[q][3]);
    }
    draw += " PNG32:{out}.png && heif-enc -q 95 ";
    // Both files are made from the same pixels; the mark is the only difference, so any difference
    // in the loaded colours is due to it.
    const std::u16string premultiplied =
        MediaFixture("premultiplied.heic", draw + "--premultiplied-alpha {out}.png -o {out}");
    const std::u16string straight = MediaFixture("premultiplied-unmarked.heic",
                                                 draw + "{out}.png -o {out}");
    const int at[4][2] = {{16, 12}, {48, 12}, {16, 36}, {48, 36}};
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "marked premultiplied" : "not marked");
        TRef<TImage> image = LoadImageFromFile(marked ? premultiplied : straight);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->Params.PixelFormat, A8R8G8B8);
        auto* b = dynamic_cast<TSysBitmap*>(image->GetBitmap());
        // The last quadrant is left out because at alpha 0 its colour was multiplied down to black
        // and cannot be recovered. Its alpha alone is checked after the loop.
        for (int q = 0; q < 3; ++q) {
            SCOPED_TRACE(q);
            const TRgb& k = kQuadrants[q];
            const int a = alphas[q];
            EXPECT_NEAR(b->ScanLine(at[q][1])[4 * at[q][0] + 3], a, 3);
            // For the green of quadrant 1 the file holds 180 * 204 / 255 = 144. Marked, it must be
            // divided back to 180; unmarked, it must stay 144.
            const TRgb want = marked ? k : TRgb{times(k.R, a), times(k.G, a), times(k.B, a)};
            ExpectNear(RgbAt(image.Get(), at[q][0], at[q][1]), want, 12);
        }
        EXPECT_NEAR(b->ScanLine(36)[4 * 48 + 3], 0, 3);
    }
}

// The size in a box counts its own header. A three-byte body gives 11 with the plain header; with
// headerKind 1 the 32-bit field holds 1 and the real size, 16 + 3 = 19, follows the type in eight
// bytes. Kind 2 writes 0, which is only valid for the last box in its parent.
HeifBytes Box(const char* type, const HeifBytes& body, int headerKind = 0)
{
    HeifBytes b;
    if (headerKind == 1) {  // a 64-bit size
        test::HeifPut(b, 1, 4);
        b.insert(b.end(), type, type + 4);
        test::HeifPut(b, 16 + body.size(), 8);
    } else {
        test::HeifPut(b, headerKind == 2 ? 0 : 8 + body.size(), 4);  // 2: to the parent's end
        b.insert(b.end(), type, type + 4);
    }
    test::HeifAppend(b, body);
    return b;
}

// n should not exceed the size of b, since resize would then add zeros instead of cutting.
HeifBytes Cut(HeifBytes b, size_t n)
{
    b.resize(n);
    return b;
}

TEST(StillImages, RotationReaderWalksEveryBoxHeaderForm)
{
    auto file = [](int metaKind, int ipcoKind, HeifBytes irot, bool tail) {
        // The free box stands in front so that the reader has to step over a neighbour by its size
        // before it reaches the rotation.
        HeifBytes ipco = Box("free", {1, 2, 3});
        test::HeifAppend(ipco, Box("irot", irot));
        // The meta box has four bytes of version and flags before its first child; a reader that
        // skipped none would take them for a box size.
        HeifBytes meta = {0, 0, 0, 0};
        test::HeifAppend(meta, Box("iprp", Box("ipco", ipco, ipcoKind)));
        HeifBytes out = Box("ftyp", {'h', 'e', 'i', 'c', 0, 0, 0, 0});
        test::HeifAppend(out, Box("meta", meta, metaKind));
        if (tail)
            test::HeifAppend(out, Box("mdat", {9, 9}));
        return out;
    };
    struct Case {
        HeifBytes Bytes;
        int Degrees;
        const char* Why;
    };
    // In the cut case the ftyp box takes 16 bytes and the meta header and flags end at 28, so 30
    // bytes stop two bytes into the size of iprp. A stated size of 4 cannot even cover the 8-byte
    // header, so the walk must end there.
    const Case cases[] = {
        {file(0, 0, {1}, true), 270, "plain headers"},
        {file(1, 0, {3}, true), 90, "a 64-bit size"},
        {file(0, 2, {2}, false), 180, "a size of 0 runs to the parent's end"},
        {file(2, 0, {1}, false), 270, "the last box of the file with a size of 0"},
        {file(0, 0, {}, true), 0, "an empty rotation property"},
        {Cut(file(0, 0, {1}, true), 30), 0, "cut inside the meta box"},
        {{0, 0, 0, 4, 'm', 'e', 't', 'a', 0, 0, 0, 0, 0, 0, 0, 0}, 0,
         "a size below the header's"},
        {{0, 0, 0, 8, 'f', 't', 'y', 'p'}, 0, "too short to hold anything"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        auto s = New<TMemoryStream>();
        if (!c.Bytes.empty())
            s->Write(c.Bytes, int32_t(c.Bytes.size()));
        // The reader has to find the boxes from the start of the stream wherever the position
        // stands, and leave the caller's position as it was.
        s->SetPosition(3);
        EXPECT_EQ(GetHeifStreamRotation(*s), c.Degrees);
        EXPECT_EQ(s->GetPosition(), 3) << "the position is put back";
    }
}

// The folding of crops, turns and mirrors into one crop, the mirrors before the turn, and the
// turn, for a 64 x 48 picture; apertures that cannot be applied are left out.
TEST(StillImages, HeifTransformFoldsThePropertiesInOrder)
{
    using test::HeifClapBox;
    using test::HeifImirBox;
    using test::HeifIrotBox;
    struct Case {
        const char* Why;
        std::vector<HeifBytes> Transforms;
        // The rectangle is in coordinates of the stored picture, before any mirror or turn. So an
        // aperture at left 0, 20 wide, taken after a left-right mirror becomes 64 - 0 - 20 = 44.
        // One over the top 10 rows after a clockwise quarter turn becomes the left 10 columns.
        THeifTransform Want;
    };
    // Associated is expected in every case, also with no properties or with an aperture that is
    // left out.
    auto want = [](int32_t l, int32_t t, int32_t w, int32_t h, bool fx, bool fy, int32_t rot) {
        THeifTransform x;
        x.Left = l, x.Top = t, x.Width = w, x.Height = h, x.FlipX = fx, x.FlipY = fy;
        x.Rotation = rot;
        x.Associated = true;
        return x;
    };
    // The half-pixel case has width 40.5, rounded to 41, and left 32 - 20.25 = 11.75, rounded down
    // to 11. The one past the left edge runs from 32 - 30 - 20 = -18 to 22, so 22 columns remain.
    // The largest numbers need 64-bit arithmetic: the right edge comes out at 31 and the top at
    // 23, which leaves 31 x 25.
    const Case cases[] = {
        {"no properties", {}, want(0, 0, 64, 48, false, false, 0)},
        {"a half-pixel aperture: the size rounds to the nearest, the edge down",
         {HeifClapBox(81, 2, 30, 1, 0, 1, 0, 1)}, want(11, 9, 41, 30, false, false, 0)},
        {"an aperture reaching past the left edge is cut there",
         {HeifClapBox(40, 1, 48, 1, -30, 1, 0, 1)}, want(0, 0, 22, 48, false, false, 0)},
        {"a zero denominator", {HeifClapBox(40, 1, 30, 0, 0, 1, 0, 1)},
         want(0, 0, 64, 48, false, false, 0)},
        {"an aperture of no height", {HeifClapBox(40, 1, 0, 1, 0, 1, 0, 1)},
         want(0, 0, 64, 48, false, false, 0)},
        {"the largest numbers do not overflow: left -2^32 - 32 and top 23.5, both cut",
         {HeifClapBox(0xFFFFFFFF, 1, 0xFFFFFFFF, 1, INT32_MIN, 1, INT32_MAX, 1)},
         want(0, 23, 31, 25, false, false, 0)},
        {"two mirrors of one axis cancel", {HeifImirBox(1), HeifImirBox(1)},
         want(0, 0, 64, 48, false, false, 0)},
        {"two quarter turns", {HeifIrotBox(1), HeifIrotBox(1)},
         want(0, 0, 64, 48, false, false, 180)},
        {"left and right after a quarter turn are top and bottom before it",
         {HeifIrotBox(3), HeifImirBox(1)}, want(0, 0, 64, 48, false, true, 90)},
        {"an aperture after a mirror is mirrored back",
         {HeifImirBox(1), HeifClapBox(20, 1, 48, 1, -22, 1, 0, 1)},
         want(44, 0, 20, 48, true, false, 0)},
        {"an aperture after a turn is turned back",
         {HeifIrotBox(3), HeifClapBox(48, 1, 10, 1, 0, 1, -27, 1)},
         want(0, 0, 10, 48, false, false, 90)},
    };
    test::THeifFileSpec spec = QuadrantSpec();
    ASSERT_EQ(spec.Tiles.size(), 1u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        spec.Transforms = c.Transforms;
        const HeifBytes bytes = test::WriteHeif(spec);
        auto s = New<TMemoryStream>();
        s->Write(bytes, int32_t(bytes.size()));
        s->SetPosition(5);
        const THeifTransform t = GetHeifStreamTransform(*s, 64, 48);
        EXPECT_EQ(s->GetPosition(), 5) << "the position is put back";
        // Comparing the fields as vectors makes a failure print all eight values of both sides at
        // once.
        EXPECT_EQ((std::vector<int32_t>{t.Left, t.Top, t.Width, t.Height, t.FlipX, t.FlipY,
                                        t.Rotation, t.Associated}),
                  (std::vector<int32_t>{c.Want.Left, c.Want.Top, c.Want.Width, c.Want.Height,
                                        c.Want.FlipX, c.Want.FlipY, c.Want.Rotation,
                                        c.Want.Associated}));
    }
    // No meta box, or one cut short: the whole picture, nothing associated.
    for (const size_t cut : {size_t(0), size_t(40), size_t(200)}) {
        SCOPED_TRACE(cut);
        // On the intact file these would give a 40 x 30 crop at 12,9 with a mirror, so a result of
        // 0,0 and 64 x 48 shows that nothing was taken from the damaged box.
        spec.Transforms = {HeifClapBox(40, 1, 30, 1, 0, 1, 0, 1), HeifImirBox(1)};
        HeifBytes bytes = Cut(test::WriteHeif(spec), cut);
        auto s = New<TMemoryStream>();
        if (!bytes.empty())
            s->Write(bytes, int32_t(bytes.size()));
        const THeifTransform t = GetHeifStreamTransform(*s, 64, 48);
        EXPECT_EQ((std::vector<int32_t>{t.Left, t.Top, t.Width, t.Height, t.FlipX, t.FlipY}),
                  (std::vector<int32_t>{0, 0, 64, 48, 0, 0}));
    }
}

// Every cut of a file, and bytes that only look like one, open as nothing or as a picture, and
// a picture that cannot decode reports its missing level.
TEST(StillImages, DamagedFilesNeverCrash)
{
    // Declared first, so it is destroyed last, after every image and stream of the test has been
    // released.
    test::TLeakCheck leaks;
    struct Case {
        std::u16string Path;
        const char16_t* Name;
    };
    const Case cases[] = {
        {QuadrantHeic(), u"x.heic"},
        {MediaFixture("quadrants.webp", QuadrantPicture("PNG24:{out}.png") +
                                            " && cwebp -quiet -q 95 {out}.png -o {out}"),
         u"x.webp"},
        {MediaFixture("quadrants.tif", QuadrantPicture("TIFF:{out}")), u"x.tif"},
    };
    int opened = 0;
    for (const Case& c : cases) {
        const HeifBytes whole = HeifFileBytes(c.Path);
        // The cuts below rely on this: 40 lies inside the file, and size - 9 cannot wrap below
        // zero.
        ASSERT_GT(whole.size(), 64u);
        const size_t cuts[] = {0, 1, 7, 16, 40, whole.size() / 3, whole.size() / 2,
                               whole.size() - 9, whole.size() - 1};
        for (size_t cut : cuts) {
            // Six elements are copied, which for x.tif takes in the terminating zero. A new name
            // needs at least five characters to stay within its array.
            SCOPED_TRACE(testing::Message() << std::string(c.Name, c.Name + 6) << " cut " << cut);
            HeifBytes bytes(whole.begin(), whole.begin() + long(cut));
            // Flipped bytes in the middle: damage that keeps the length.
            HeifBytes flipped = whole;
            // Up to 24 bytes from the cut on are changed, fewer near the end: a cut of size - 9
            // changes nine. The mask is not zero, so each byte touched really differs.
            for (size_t i = cut; i < std::min(flipped.size(), cut + 24); ++i)
                flipped[i] ^= 0x5A;
            for (const HeifBytes* b : {&bytes, &flipped}) {
                TByteString data;
                data.SetBytes(*b);
                TRef<TImage> image;
                try {
                    image = LoadImageFromBytes(data, c.Name);
                    // Opening alone may not decode anything, so the bitmap is requested inside the
                    // try block as well. Exceptions other than TCommonException are not caught and
                    // fail the test.
                    if (image && image->GetBitmap())
                        ++opened;
                } catch (const TCommonException&) {
                    // a store whose level 0 cannot be made says so
                }
            }
        }
    }
    // Some of the damage is light enough to leave a readable picture. A count of 0 would mean the
    // decoders were never exercised past their first checks.
    EXPECT_GT(opened, 0);
}

// The decoder is used in the order Open, DecodeTiles, PaintTiles, Close. A step taken too early or
// after Close returns false and does not throw.
TEST(StillImages, DecoderPaintsOnlyItsOwnSize)
{
    test::TLeakCheck leaks;
    const std::u16string path = QuadrantHeic();
    TRef<TStream> stream = ReadFile(path);
    ASSERT_TRUE(stream);
    auto decoder = New<TFFMpegStillImageDecoder>();
    EXPECT_FALSE(decoder->Open(nullptr, path, 0));
    // The refused null stream above must leave the decoder usable, as the same object is opened
    // here.
    ASSERT_TRUE(decoder->Open(stream.Get(), path, 0));
    EXPECT_EQ(decoder->Width(), 64);
    EXPECT_FALSE(decoder->PaintTiles(CreateSysBitmap(64, 48, R8G8B8).Get())) << "not decoded";
    ASSERT_TRUE(decoder->DecodeTiles());
    // The target must have exactly the decoder's size; one column less is refused. The refusal
    // keeps the decoded tiles, so the next call can still paint them, here into a bitmap with an
    // alpha channel the picture itself lacks.
    EXPECT_FALSE(decoder->PaintTiles(CreateSysBitmap(63, 48, R8G8B8).Get()));
    EXPECT_TRUE(decoder->PaintTiles(CreateSysBitmap(64, 48, A8R8G8B8).Get()));
    decoder->Close();
    // Closing resets the size as well, so a stale width cannot be taken for an open picture.
    EXPECT_EQ(decoder->Width(), 0);
    EXPECT_FALSE(decoder->DecodeTiles());
}

}  // namespace
}  // namespace kov
