// The thumbnail rules that need no GPU: the fitted size for a box and a screen aspect, the
// render options key, thumbnail names, the dark-border frame and the image files of a slide.
#include "AsyncSlideRenderer.h"
#include "SlideListTestSupport.h"
#include "SlideRenderer.h"
#include "SysPixelFormat.h"
#include <gtest/gtest.h>

namespace kov::test {
namespace {

struct FitCase {
    TSize Box;
    double Aspect;
    TSize Want;
    const char* Why;
};
// The aspect gives the size first; then come rounding, evening, the minimum and the cap. For {101,
// 200} the sides go from 101 to 102, and the box caps just the width back to 101. For {1000, 10}
// the width is 10 * 16 / 9 = 17.8, so 18.
const FitCase kFitCases[] = {
    {{160, 120}, 16.0 / 9.0, {160, 90}, "wide screen in a 4:3 box: full width"},
    {{160, 120}, 4.0 / 3.0, {160, 120}, "the box's own aspect fills it"},
    {{160, 160}, 4.0 / 3.0, {160, 120}, "a square box: full width"},
    {{90, 160}, 16.0 / 9.0, {90, 52}, "a tall box: 90 / 1.78 = 50.6 rounds to 51, made even"},
    {{7, 5}, 1.0, {7, 5}, "the 8 x 6 minimum is capped by the box"},
    {{101, 200}, 1.0, {101, 102}, "an odd side is made even before the caps"},
    {{1000, 10}, 16.0 / 9.0, {18, 10}, "a flat box: full height"},
    {{100, 100}, 1000.0, {100, 6}, "an absurd aspect keeps the 6-pixel minimum"},
    {{0, 100}, 1.0, {0, 0}, "an empty box"},
    {{1, 1}, 1.0, {1, 1}, "the smallest box"},
};

TEST(ThumbnailRules, FitSizeToAspectKeepsWithinTheBox)
{
    for (const FitCase& c : kFitCases) {
        SCOPED_TRACE(c.Why);
        const TSize got = FitSizeToAspect(c.Box, c.Aspect);
        EXPECT_EQ(got.Width, c.Want.Width);
        EXPECT_EQ(got.Height, c.Want.Height);
    }
}

TEST(ThumbnailRules, RenderOptionsKeyHasOneFieldPerKey)
{
    TRef<TIniFile> doc = SlideIniFromText("[Main]\nopt_scr_width=1280\nopt_logo_fn=C:\\logo.png\n"
                                     "[Empty]\nother=1\n");
    // 19 colons separate 20 fields. An unset option keeps its empty field, and a null section
    // gives the same key as one without options.
    EXPECT_EQ(GetRenderOptionsKey(TIniFile::FindSection(doc.Get(), u"Empty")),
              UnicodeString(19, u':'));
    EXPECT_EQ(GetRenderOptionsKey(nullptr), UnicodeString(19, u':'));
    const UnicodeString key = GetRenderOptionsKey(TIniFile::FindSection(doc.Get(), u"Main"));
    // The width is the fifth field and the logo the seventeenth: 4 + 12 + 3 separators make 19.
    // The colon inside the path is kept as it is.
    EXPECT_EQ(key, u"::::1280" + UnicodeString(11, u':') + u":C:\\logo.png:::");
}

TEST(ThumbnailRules, ThumbnailNamesTellSlidesFromPictures)
{
    // The id comes in as UTF-8 and the name is UTF-16, so two bytes become one character. With
    // false the file argument is left out; with true the id is.
    EXPECT_EQ(MakeThumbnailName("id-\xC3\xA9", u"x.jpg", false), u"slide:id-\u00E9");
    EXPECT_EQ(MakeThumbnailName("id", u"/p/x.jpg", true), u"pic:/p/x.jpg");
}

TEST(ThumbnailRules, ADarkBorderBandGetsAGreyFrame)
{
    struct Case {
        int X, Y;  // one bright pixel (-1: none)
        bool Framed;
        const char* Why;
    };
    // In a 64 x 48 picture the right band covers columns 47 to 63 and the bottom band rows 31 to
    // 47. A bright pixel inside a band prevents the frame.
    const Case cases[] = {
        {-1, -1, true, "an all-black picture"},
        {15, 30, false, "bright within 16 pixels of the left edge"},
        {40, 30, true, "bright in the middle"},
        {64 - 17, 30, false, "bright in the right band (17 columns)"},
        {64 - 18, 30, true, "just inside the right band"},
        {30, 48 - 17, false, "bright in the bottom band (17 rows)"},
    };
    // Runs with three and four bytes per pixel, as the byte offset of a column depends on the
    // format.
    for (TPixelFormat* format : {R8G8B8, A8R8G8B8}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Why);
            TRef<TSysBitmap> b = CreateSysBitmap(64, 48, format);
            for (int y = 0; y < 48; ++y)
                std::fill_n(b->ScanLine(y), 64 * b->GetBytesPerPixel(), uint8_t(3));
            if (c.X >= 0)
                std::fill_n(b->ScanLine(c.Y) + c.X * b->GetBytesPerPixel(), 3, uint8_t(200));
            EXPECT_EQ(ApplyDarkBorder(b.Get()), c.Framed);
            const TRgb corner = RgbAt(b.Get(), 0, 0), edge = RgbAt(b.Get(), 63, 20);
            const TRgb inner = RgbAt(b.Get(), 1, 1);
            // 64 is the grey of the frame, 3 the untouched fill. The pixel at {1, 1} has to stay 3
            // in both cases.
            const int want = c.Framed ? 64 : 3;
            EXPECT_TRUE(NearRgb(corner, {want, want, want}, 0));
            EXPECT_TRUE(NearRgb(edge, {want, want, want}, 0));
            EXPECT_TRUE(NearRgb(inner, {3, 3, 3}, 0)) << "only the outermost frame";
        }
    }
    TRef<TSysBitmap> one = CreateSysBitmap(1, 1, R8G8B8);
    one->ScanLine(0)[0] = one->ScanLine(0)[1] = one->ScanLine(0)[2] = 0;
    EXPECT_TRUE(ApplyDarkBorder(one.Get())) << "a one-pixel picture is all frame";
}

TEST(ThumbnailRules, FilesListTagCollectsNestedImageNames)
{
    TRef<TIniFile> doc = SlideIniFromText(
        "[Slide1]\nPicture=ignored.jpg\nobject Container:Root\n"
        " object A:Image\n  ImageName=/p/a.jpg\n  object B:image\n   ImageName=/p/\xC3\xA9.png\n"
        "  end\n end\n object T:Text\n  ImageName=/p/text.png\n end\n"
        " object E:IMAGE\n  ImageName=\n end\n object D:Image\n  ImageName=/p/a.jpg\n end\nend\n");
    auto tag = New<TSlideFilesListTag>(TIniFile::FindSection(doc.Get(), u"Slide1"));
    // /p/a.jpg appears in A and D but counts once, and the nested B adds the second file. The
    // empty name in E adds nothing, and the spelling of the type in upper or lower case does not
    // matter.
    EXPECT_EQ(tag->Files.size(), 2u);
    EXPECT_TRUE(tag->UsesFile(u"/p/a.jpg"));
    EXPECT_TRUE(tag->UsesFile(u"/p/\u00E9.png"));
    EXPECT_FALSE(tag->UsesFile(u"/p/text.png")) << "only image blocks";
    EXPECT_FALSE(tag->UsesFile(u"/P/A.JPG")) << "names match exactly";
    // A picture named by a plain key of the section, outside an image block, is not collected.
    EXPECT_FALSE(tag->UsesFile(u"ignored.jpg"));
}

}  // namespace
}  // namespace kov::test
