// The slide-side rich-text store: runs rendered through the glyph cache at the store's scale,
// their colours, keeping and freeing images, cancelling, and the duration texts.
#include "KovTest.h"
#include "RichTextTestUtil.h"
#include "TextTestUtil.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include "qxKovRichTextStore.h"
#include <cmath>
#include <limits>

namespace kov::RichTextStore::test {
namespace {

using kov::test::PixelAt;

// Reads the JSON and lays it out at the given width. The runs have positions after this but no
// images; those come with rendering, so a test can still set scale and phase first.
TRef<TKovTextStore> LoadStore(const std::string& json, int32_t width)
{
    auto store = New<TKovTextStore>();
    EXPECT_TRUE(store->LoadFromJSON(Json(json).Get(), false));
    store->Layout(width);
    return store;
}

// The index in the result is the run's place in the walk across all blocks. The pointers lead into
// the store, which therefore has to outlive the list.
std::vector<TKovTextRun*> Runs(TKovTextStore* store)
{
    std::vector<TKovTextRun*> runs;
    store->ForEachRun([&](TKovTextRun* run, const TRunContext&, bool&) { runs.push_back(run); });
    return runs;
}

// Opaque colour of the most opaque pixel, and whether any pixel is fully transparent.
struct TInk {
    uint32_t Strongest = 0;
    bool AnyClear = false;
};
// Scans row by row from the top left. Among pixels of equal alpha the first one found stays,
// because the comparison is strict; an image without any opacity leaves Strongest at 0.
TInk InkOf(TImage* image)
{
    TInk ink;
    const TDirectBitmap* b = image->GetDirectBitmap();
    for (int32_t y = 0; y < b->Height(); ++y)
        for (int32_t x = 0; x < b->Width(); ++x) {
            const uint32_t px = PixelAt(b, x, y);
            ink.AnyClear |= (px >> 24) == 0;
            if ((px >> 24) > (ink.Strongest >> 24))
                ink.Strongest = px;
        }
    return ink;
}

TEST(KovRichTextStore, SampleRunsRenderAtTheStoresScaleWithTheirBaselines)
{
    ::kov::test::TDpiScope dpi(96);
    // The store is made while the 96 dpi scope is active, which gives a pixel factor of 1 whatever
    // the machine's own setting is.
    auto store = LoadStore(kSampleJson, 1024);
    EXPECT_DOUBLE_EQ(store->PixelFactor, 1.0);
    // Scale comes before rendering, because a change of scale frees the images that are already
    // there.
    store->SetScale(0.5);
    store->Phase = {0.25f, 0.75f};
    store->RenderAllRuns();
    const auto runs = Runs(store.Get());
    ASSERT_EQ(runs.size(), 20u);
    // "The" at Arial 24 and "Text" at Courier New 72: three times the height at the same scale.
    TImage* small = runs[0]->Image.Get();
    TImage* big = runs[17]->Image.Get();
    ASSERT_TRUE(small && big);
    // The sizes 72 and 24 give a ratio of 3. The wide tolerance is needed because the two fonts
    // differ in line height and the heights are whole pixels.
    const double ratio = double(big->GetDirectBitmap()->Height()) / small->GetDirectBitmap()->Height();
    EXPECT_NEAR(ratio, 3.0, 0.6);
    // 24 * 0.5 * 1.2 = 14.4 pixels, with 1.2 as a rough line height; 6 pixels either way leave
    // room for margins and rounding.
    EXPECT_NEAR(small->GetDirectBitmap()->Height(), 24 * 0.5 * 1.2, 6);
    EXPECT_GT(runs[0]->TopExtent, 1);
    EXPECT_GE(runs[0]->LeftExtent, 1);
    // The pen origin: phase plus layout position times the scale, baselines below the block tops.
    std::vector<TPointF> origins;
    store->ForEachRun([&](TKovTextRun* run, const TRunContext& c, bool&) {
        origins.push_back(store->RunPixelOrigin(run, c));
    });
    // The first run starts at the left edge, so its X is the phase alone. The third has 54 + 9 =
    // 63 layout units in front of it: 0.25 + 63 * 0.5 = 31.75. The phase is added after scaling
    // and is not halved.
    EXPECT_FLOAT_EQ(origins[0].X, 0.25f);
    EXPECT_FLOAT_EQ(origins[2].X, 0.25f + (54 + 9) * 0.5f);
    const int32_t baseline0 = store->GetBlock(0)->Lines[0].Baseline;
    EXPECT_FLOAT_EQ(origins[0].Y, 0.75f + baseline0 * 0.5f);
    // Baselines are relative to their block, so a run of the second block needs that block's top
    // added before scaling.
    EXPECT_FLOAT_EQ(origins[17].Y,
                    0.75f + (store->GetBlock(1)->Top + store->GetBlock(1)->Lines[0].Baseline) * 0.5f);
}

TEST(KovRichTextStore, ColoursAndBackgrounds)
{
    // 16711680 is 0xFF0000. In the last case the text is 255, or 0x0000FF, on 65280, or 0x00FF00:
    // the background makes all pixels opaque, so the first pixel scanned counts as the strongest,
    // and that is background in the corner, not text.
    struct Case {
        const char* Colors;  // colour and background of the style array
        uint32_t Ink;        // the strongest pixel's red, green and blue
        bool Clear;          // transparent pixels remain
    } cases[] = {
        {"-1,-1", 0xFFFFFF, true},
        {"16711680,-1", 0xFF0000, true},
        {"255,65280", 0x00FF00, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Colors);
        auto store = LoadStore(std::string("{storesize:1,styles:[[20,16,\"DejaVu Sans\",48,0,") +
                                   c.Colors + "]],blocks:[{runs:[[90,\"Hi\",1]]}]}",
                               500);
        store->RenderAllRuns();
        // at() throws on an empty list, so a store that read no runs fails the test and is not
        // read past its end.
        TKovTextRun* run = Runs(store.Get()).at(0);
        ASSERT_TRUE(run->Image);
        const TInk ink = InkOf(run->Image.Get());
        EXPECT_EQ(ink.Strongest >> 24, 255u);
        EXPECT_EQ(ink.Strongest & 0xFFFFFF, c.Ink);
        EXPECT_EQ(ink.AnyClear, c.Clear);
    }
}

TEST(KovRichTextStore, SetScaleKeepsOrFreesImagesAndChangesFreeThem)
{
    auto store = LoadStore(kSampleJson, 1024);
    store->RenderAllRuns();
    auto runs = Runs(store.Get());
    // Kept only to compare addresses: the same address later on means that the image was neither
    // freed nor rendered again.
    TImage* first = runs[0]->Image.Get();
    ASSERT_TRUE(first);
    store->SetScale(1.0);
    EXPECT_EQ(runs[0]->Image.Get(), first) << "same scale";
    store->RenderAllRuns();
    EXPECT_EQ(runs[0]->Image.Get(), first) << "a run with an image is not rendered again";
    store->SetScale(0.25);
    for (TKovTextRun* run : runs)
        EXPECT_FALSE(run->Image);
    store->RenderAllRuns();
    ASSERT_TRUE(runs[2]->Image);
    // Changing a text frees the image of that run alone. The block is passed along with the run,
    // and the first run of the same walk keeps its image.
    runs[2]->SetText(store->GetBlock(0), u"slow");
    EXPECT_FALSE(runs[2]->Image) << "a changed run needs a new image";
    EXPECT_TRUE(runs[0]->Image);
}

TEST(KovRichTextStore, CancellingLeavesTheLaterRunsWithoutImages)
{
    auto store = LoadStore(kSampleJson, 1024);
    int32_t seen = 0;
    // The flag is raised just before the fifth run is rendered. RenderRun sees it, makes no image
    // and sets cancel, which ends the walk; the runs with index 0 to 3 were finished before that
    // and keep theirs.
    store->ForEachRun([&](TKovTextRun* run, const TRunContext& c, bool& cancel) {
        if (++seen == 5)
            store->Cancelled = true;  // as the main thread does when a newer render comes
        store->RenderRun(run, c, cancel);
    });
    EXPECT_EQ(seen, 5) << "the walk ends at the cancelled run";
    const auto runs = Runs(store.Get());
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ(bool(runs[i]->Image), i < 4) << i;
}

TEST(KovRichTextStore, HostileSizesAndScalesMakeNoImage)
{
    // Style sizes are refused when read; the render scale comes from the object's size on
    // screen, and a huge or broken factor must not ask for an unbounded image.
    const double scales[] = {std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(), -1.0, 1e9};
    // Each factor gets a store of its own, so no image or scale from the one before can hide a
    // result. RenderAllRuns has to return normally and simply leave the runs without images.
    for (double scale : scales) {
        SCOPED_TRACE(scale);
        auto store = LoadStore(kSampleJson, 1024);
        store->SetScale(scale);
        store->RenderAllRuns();
        for (TKovTextRun* run : Runs(store.Get()))
            EXPECT_FALSE(run->Image);
    }
}

TEST(KovRichTextStore, PixelsPerInchComeFromTheHook)
{
    ::kov::test::TDpiScope dpi(192);
    // The factor is 96 / 192 = 0.5. It is taken when the store is made, so the scope above has to
    // come first.
    auto store = New<TKovTextStore>();
    EXPECT_DOUBLE_EQ(store->PixelFactor, 0.5);
}

TEST(KovRichTextStore, DurationTexts)
{
    // Fields count from the right: seconds, minutes, hours, days; "2:0:0:0" is 2 * 86400000. A
    // fifth field in front is ignored, and a sixth makes the text invalid, which gives 0. Spaces
    // around the text are accepted, other characters are not. "1." is valid while "12:" is not.
    // "0.14449" gives 145, where rounding once to the nearest would give 144.
    struct Case {
        const char* Text;
        int64_t Ms;
    } parse[] = {
        {"90", 90000},       {"1:30", 90000},       {"1:30.5", 90500},   {"1.2345", 1235},
        {"0:00.000", 0},     {"1:02:03.456", 3723456}, {"-5", -5000},     {"x-5", 0},
        {"12:", 0},          {"", 0},               {"1.5 ", 1500},       {"1.5x", 0},
        {"2:0:0:0", 172800000}, {"9:2:0:0:0", 172800000}, {"1:2:0:0:0:0", 0},
        {"0.9995", 1000},    {"0.14449", 145},      {"99999999999999999999", 0},
        {"1.", 1000},        {"  -1:00", -60000},
    };
    for (const Case& c : parse)
        EXPECT_EQ(ParseDurationText(c.Text), c.Ms) << c.Text;
    struct Fmt {
        int64_t Ms;
        const char* Text;
    } format[] = {
        {0, "0:00.000"}, {3723456, "1:02:03.456"}, {90500, "1:30.500"}, {5, "0:00.005"},
        {-5000, "-0:05.000"}, {3600000, "1:00:00.000"},
    };
    for (const Fmt& f : format) {
        EXPECT_EQ(FormatDurationText(f.Ms), f.Text) << f.Ms;
        // Whatever is formatted must parse back to the same number of milliseconds, the negative
        // value included: -5000 becomes "-0:05.000" and returns as -5000.
        EXPECT_EQ(ParseDurationText(FormatDurationText(f.Ms)), f.Ms) << f.Ms;
    }
    // The lowest int64_t has no positive counterpart, so its text cannot be read back as a
    // magnitude with a sign. The parser answers 0, as it does for the twenty nines above.
    EXPECT_EQ(ParseDurationText(FormatDurationText(std::numeric_limits<int64_t>::min())), 0)
        << "no overflow on the way back";
}

}  // namespace
}  // namespace kov::RichTextStore::test
