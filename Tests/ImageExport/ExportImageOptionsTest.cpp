// The export dialog's choices without a window: stored options, sizes kept in the screen's
// aspect, the slide range of each choice and the file names' prefix.
#include "KovExportToImageFrame.h"
#include "SlideListTestSupport.h"
#include "qxIni.h"
#include <gtest/gtest.h>

namespace kov::test {
namespace {

// Feeds hand-made inputs to the plain functions that stand between the export dialog and its
// worker and compares what comes back. Options are read from ini text or written to an ini object
// in memory and read again, and typed sizes and qualities become numbers. Projects built from text
// supply the slides, the selection and the cursor time from which a choice's range and saver
// options are worked out. Each test builds its own ini or project, but inside a test the order
// counts, because later checks rest on the selection or time set before them.
TEST(ExportImageOptions, DefaultsWithoutSettingsAndOutOfListValuesComeBackInRange)
{
    const TExportImageOptions none = ReadExportImageOptions(nullptr);
    EXPECT_TRUE(none.SizeLock);
    EXPECT_EQ(none.Width, u"1920");
    EXPECT_EQ(none.Which, 1);
    TRef<TIniFile> ini = SlideIniFromText(
        "[ExportImageOptions]\nFormat=7\nWhich=-3\nWidth=abc\nTransp=1\nSizeLock=0\n");
    const TExportImageOptions o = ReadExportImageOptions(ini.Get());
    EXPECT_EQ(o.Format, kImageFormatPng) << "a format past the list";
    // The choice -3 falls back to the default 1; clamping it to the nearest choice would give 0.
    EXPECT_EQ(o.Which, 1);
    EXPECT_EQ(o.Width, u"abc") << "texts are kept as typed";
    EXPECT_TRUE(o.Transp);
    EXPECT_FALSE(o.SizeLock);
}

TEST(ExportImageOptions, WrittenOptionsReadBackTheSame)
{
    auto ini = New<TIniFile>();
    TExportImageOptions o;
    o.SizeLock = false;
    o.Width = u"800";
    // A height that is no plain number must survive the round trip: turning texts into usable
    // numbers is left to functions such as ExportHeightOf.
    o.Height = u"12x";
    o.Quality = u"55";
    o.Format = kImageFormatJpeg;
    o.Which = 2;
    o.ShowEff = true;
    WriteExportImageOptions(ini.Get(), o);
    const TExportImageOptions back = ReadExportImageOptions(ini.Get());
    EXPECT_EQ(back.Height, u"12x");
    EXPECT_EQ(back.Format, kImageFormatJpeg);
    EXPECT_EQ(back.Which, 2);
    EXPECT_TRUE(back.ShowEff);
    EXPECT_FALSE(back.SizeLock);
}

TEST(ExportImageOptions, SizesAndQualityFallBackAndStayInRange)
{
    // One text goes through all three readers because their limits differ: sizes stay within 1 to
    // 9999, quality within 0 to 100. Text that is no number takes the default, while a number out
    // of range moves to the nearest limit.
    struct Case { const char16_t* Text; int32_t W, H, Q; const char* Why; };
    constexpr Case kCases[] = {
        {u"", 1920, 1080, 80, "empty"},
        {u"wide", 1920, 1080, 80, "not a number"},
        {u"0", 1, 1, 0, "zero"},
        {u"-5", 1, 1, 0, "negative"},
        {u"640", 640, 640, 100, "in range (quality capped)"},
        {u"99999", 9999, 9999, 100, "too large"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(ExportWidthOf(c.Text), c.W);
        EXPECT_EQ(ExportHeightOf(c.Text), c.H);
        EXPECT_EQ(ExportQualityOf(c.Text), c.Q);
    }
}

TEST(ExportImageOptions, ALockedSizeKeepsTheScreensAspectRoundingHalvesToEven)
{
    // Width over height, so a height is width / aspect and a width is height * aspect: 500 * 1.778
    // = 888.9, which gives 889.
    const double aspect = 1280.0 / 720.0;
    EXPECT_EQ(LockedHeightFor(1000, aspect), 562) << "562.5 rounds to the even 562";
    EXPECT_EQ(LockedWidthFor(500, aspect), 889);
    // 9999 / 0.01 is 999900, far past the largest size.
    EXPECT_EQ(LockedHeightFor(9999, 0.01), 9999) << "capped";
    // 1 * 0.01 would round to 0, a picture without pixels.
    EXPECT_EQ(LockedWidthFor(1, 0.01), 1) << "at least one pixel";
}

TEST(ExportImageOptions, EachChoiceCoversItsSlides)
{
    TRef<TKovProject> p =
        ProjectFromText(SolidShowText({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}}));
    // No expected result is -9, so an output the function leaves unset fails its check.
    int32_t first = -9, last = -9, position = -9;
    ASSERT_TRUE(ImageExportRange(p.Get(), 0, first, last, position));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 4);
    EXPECT_EQ(position, -1);
    EXPECT_FALSE(ImageExportRange(p.Get(), 1, first, last, position)) << "nothing selected";
    p->Slides->GetItem(2)->SetSelected(true);
    p->Slides->GetItem(4)->SetSelected(true);
    ASSERT_TRUE(ImageExportRange(p.Get(), 1, first, last, position));
    // The range runs from the first selected slide to the last and so spans the unselected index
    // 3; leaving that one out is up to AllSlides in the saver's options.
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 4);
    // Slides last 2 s each: 7000 ms lies in slide 4; 6000, slide 4's start, still shows slide 3.
    struct Cursor { int32_t T, Slide; };
    // The show is 10000 ms long, so 60000 lies past its end and gives the last slide.
    for (Cursor c : {Cursor{7000, 3}, Cursor{6000, 2}, Cursor{0, 0}, Cursor{60000, 4}}) {
        SCOPED_TRACE(c.T);
        p->Slides->SetCurrentTime(c.T, false);
        ASSERT_TRUE(ImageExportRange(p.Get(), 2, first, last, position));
        EXPECT_EQ(first, c.Slide);
        EXPECT_EQ(last, c.Slide);
        EXPECT_EQ(position, c.T);
    }
}

TEST(ExportImageOptions, TheCursorsSlideIsWrittenSelectedOrNotAndTheSelectionOnlySelected)
{
    TRef<TKovProject> p = ProjectFromText(SolidShowText({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}));
    p->Slides->GetItem(0)->SetSelected(true);
    p->Slides->GetItem(2)->SetSelected(true);
    // Slide 2 runs from 2000 to 4000 ms, so the cursor stands in the one slide that is not
    // selected.
    p->Slides->SetCurrentTime(3000, false);
    struct Case { int32_t Which; bool All, Effects, Transparent; const char* Why; };
    constexpr Case kCases[] = {
        {0, true, false, true, "all slides, no effects outside the cursor"},
        {1, false, false, true, "the selection skips slide 2"},
        {2, true, true, false, "the unselected slide 2 under the cursor; no alpha with effects"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        TSlideSaverOptions o;
        // Both flags start set in each case, so a flag found cleared was cleared by the call.
        o.Effects = true;
        o.Transparent = true;
        ASSERT_TRUE(ImageExportSaverOptions(p.Get(), c.Which, o));
        EXPECT_EQ(o.AllSlides, c.All);
        EXPECT_EQ(o.Effects, c.Effects);
        // Transparent may stay set beside Effects; what counts is the pair, as effects rule out
        // alpha.
        EXPECT_EQ(o.Transparent && !o.Effects, c.Transparent);
    }
    TSlideSaverOptions jpeg;
    jpeg.Format = kImageFormatJpeg;
    jpeg.Transparent = true;
    ImageExportSaverOptions(p.Get(), 0, jpeg);
    EXPECT_FALSE(jpeg.Transparent) << "a JPEG is never transparent";
}

TEST(ExportImageOptions, TheNamePrefixStaysInsideTheChosenFolder)
{
    // A null Prefix stands for a refusal, which must also come with an error text.
    struct Case { const char16_t* Folder; const char16_t* Name; const char16_t* Prefix;
                  const char* Why; };
    constexpr Case kCases[] = {
        {u"/tmp/Pics/", u"Slide", u"/tmp/Pics/Slide", "a folder with its separator"},
        {u"/tmp/Pics", u"Slide", u"/tmp/Pics/Slide", "a typed folder gets its separator"},
        {u"/tmp/Pics", u"", u"/tmp/Pics/", "no name: numbers alone"},
        {u"/tmp/Pics", u"../Slide", nullptr, "climbing out is refused"},
        {u"/tmp/Pics", u"sub/Slide", nullptr, "a separator is refused"},
        {u"/tmp/Pics", u"sub\\Slide", nullptr, "a stored separator too"},
        {u"/tmp/Pics", u"a..b", nullptr, "two dots are refused"},
        {u"", u"Slide", nullptr, "no folder"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        // Declared inside the loop, so an error left by one case cannot satisfy the next.
        UnicodeString prefix, error;
        const bool ok = ImageExportPathPrefix(c.Folder, c.Name, prefix, error);
        EXPECT_EQ(ok, c.Prefix != nullptr);
        if (c.Prefix)
            EXPECT_EQ(prefix, c.Prefix);
        else
            EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace kov::test
