// Waveform tiles: the peak level per zoom, the column reduction, tiles kept while scrolling at
// one zoom, the rectified picture, and the store that queues each sound file once.
#include "TimelineTestUtil.h"
#include "qxAppPostman.h"
#include "qxApplication.h"
#include "qxBitmap.h"
#include "qxEvents.h"
#include "qxKovWaveForm.h"
#include "qxWaveCache.h"
#include <cstdlib>
#include <filesystem>

namespace kov {
namespace {

// Every group of every level reads (-64, 64) on both channels; requests are recorded.
class TFlatPeaks : public TWavePeakReader {
public:
    // The spans handed back view the members Min and Max, so the next call overwrites what an
    // earlier caller was given. Two values are stored for each group, one per channel.
    bool GetPeaks(std::span<const int8_t>& mins, std::span<const int8_t>& maxs, int64_t position,
                  int32_t count, int32_t level) override
    {
        Requests.push_back({position, count, level});
        Min.assign(size_t(count) * 2, -64);
        Max.assign(size_t(count) * 2, 64);
        mins = Min;
        maxs = Max;
        return true;
    }
    struct TRequest {
        int64_t Position;
        int32_t Count, Level;
    };
    std::vector<TRequest> Requests;
    std::vector<int8_t> Min, Max;
};

TEST(WaveTiles, PicksTheLevelOfOneToTwoGroupsAPixel)
{
    struct TLevelCase {
        double Zoom;  // pixels per millisecond
        int32_t Level;
    };
    // Zoom / 44.1 is pixels per sample. 11.025 gives 4 samples a pixel, so level 1 with groups of
    // 2 leaves 2 groups a pixel. The last case has 441 million samples a pixel, which would ask
    // for about level 28, and the answer stops at 18.
    const TLevelCase cases[] = {{44.1, 0}, {22.05, 0}, {11.025, 1}, {0.0441, 9}, {0.0000001, 18}};
    for (const TLevelCase& c : cases) {
        SCOPED_TRACE(c.Zoom);
        EXPECT_EQ(TilePeakLevel(c.Zoom / 44.1), c.Level);
    }
    auto peaks = New<TFlatPeaks>();
    TPeakColumn columns[kWaveTileColumns];
    // At 0.001 pixels a sample a group of 512 samples is 0.512 pixels wide. The request covers 260
    // pixels, 4 more than the 256 columns, which makes 508 groups.
    ASSERT_TRUE(GetTilePeaks(peaks.Get(), 100000, 0, 256, 0.001, 2, columns));
    ASSERT_EQ(peaks->Requests.size(), 1u);
    EXPECT_EQ(peaks->Requests[0].Level, 9) << "groups of 512 samples, 1.95 a pixel";
    EXPECT_EQ(peaks->Requests[0].Position % 2048, 0) << "from the coarse section: 4 groups";
    EXPECT_EQ(peaks->Requests[0].Count, int32_t(std::ceil(260 / 0.512)));
    for (const TPeakColumn& c : std::span(columns, 256)) {
        // Columns store levels as bytes around a zero line of 127: 127 - 64 is 63 and 127 + 64 is
        // 191.
        EXPECT_EQ(c.Min, 63);
        EXPECT_EQ(c.Max, 191);
    }
}

// A data object that is ready on a made-up map.
TRef<TWaveFormData> ReadyData(TRef<TFlatPeaks>& peaks)
{
    // Setting Source and Map by hand makes the data ready without opening a sound. The caller gets
    // the same reader back through peaks, so it can count the requests.
    auto d = New<TWaveFormData>();
    d->Source = New<TWaveLocator>();
    peaks = New<TFlatPeaks>();
    d->Map = peaks;
    return d;
}

TEST(WaveTiles, ScrollingAtOneZoomKeepsTheTilesItCan)
{
    TRef<TFlatPeaks> peaks;
    TRef<TWaveFormData> d = ReadyData(peaks);
    // Pixels 300 to 899 are shown. 300 is 44 pixels into tile 1 and 899 lies in tile 3, hence
    // three tiles with a first offset of 44.
    d->UpdateTiles(300, 600, 1.0);
    EXPECT_EQ(d->FirstTile, 1);
    EXPECT_EQ(d->FirstOffset, 44);
    ASSERT_EQ(d->TileCount, 3);
    EXPECT_EQ(d->Tiles[0]->TileIndex, 1);
    EXPECT_EQ(d->Tiles[2]->TileIndex, 3);
    // Tile 2 begins at pixel 512, which is 512 * 44.1 = 22579.2 samples, rounded to 22579.
    EXPECT_EQ(d->Tiles[1]->StartSample, int32_t(std::nearbyint(512 / (1.0 / 44.1))));
    TWaveTile* two = d->Tiles[1].Get();
    TWaveTile* three = d->Tiles[2].Get();
    EXPECT_EQ(peaks->Requests.size(), 3u);

    // Pixels 600 to 1199 need tiles 2 to 4. Tiles 2 and 3 must move to the front of the array as
    // the same objects, which the pointers taken above prove.
    d->UpdateTiles(600, 600, 1.0);
    ASSERT_EQ(d->TileCount, 3);
    EXPECT_EQ(d->FirstTile, 2);
    EXPECT_EQ(d->Tiles[0].Get(), two);
    EXPECT_EQ(d->Tiles[1].Get(), three);
    EXPECT_EQ(d->Tiles[2]->TileIndex, 4);
    EXPECT_EQ(peaks->Requests.size(), 4u) << "only tile 4 was reduced";

    d->UpdateTiles(600, 600, 2.0);
    EXPECT_NE(d->Tiles[0].Get(), two) << "a zoom change makes every tile again";
    EXPECT_EQ(peaks->Requests.size(), 7u);

    // A negative start is not rounded to a tile before 0: the first tile stays 0 and the offset
    // says it begins 10 pixels to the right of the view's left edge.
    d->UpdateTiles(-10, 20, 2.0);
    EXPECT_EQ(d->FirstTile, 0);
    EXPECT_EQ(d->FirstOffset, -10);
    EXPECT_EQ(d->TileCount, 1);

    // Start plus width would overflow 32 bits here. The width is cut to kMaxWaveTileSpan before
    // tiles are counted, while the first tile still comes from the uncut start.
    d->UpdateTiles(2147483000, 2147483647, 2.0);
    EXPECT_LE(d->TileCount, kMaxWaveTileSpan / 256 + 1) << "a hostile width is cut";
    EXPECT_EQ(d->FirstTile, 2147483000 / 256);

    auto waiting = New<TWaveFormData>();
    waiting->UpdateTiles(0, 500, 1.0);
    EXPECT_EQ(waiting->TileCount, 0) << "nothing before the map is open";
}

TEST(WaveTiles, ARectifiedSilentColumnPaintsTheBottomRowOnly)
{
    auto tile = New<TWaveTile>();
    // Column 5 spans the whole byte range. The other columns keep the silent value a new tile
    // starts with.
    tile->Peaks[5] = {0, 255};
    TImage* image = tile->GetImage(40, 0xFF00FF00, true);
    ASSERT_TRUE(image);
    TDirectBitmap* b = image->GetDirectBitmap();
    auto at = [&](int32_t x, int32_t y) {
        return reinterpret_cast<const TColor32*>(b->Row(y))[x];
    };
    for (int32_t y = 0; y < 40; ++y) {
        SCOPED_TRACE(y);
        // Rectified, the level is measured up from the bottom row. Silence has no height, yet one
        // row is still painted, so a silent stretch shows as a thin line and not as a gap.
        EXPECT_EQ(at(0, y) != 0, y == 39) << "(127, 127): row 39 alone";
        EXPECT_NE(at(5, y), 0u) << "a full-scale column fills the height";
    }
    EXPECT_EQ(tile->GetImage(40, 0xFF00FF00, true), image) << "cached for the height";
    TImage* plain = tile->GetImage(41, 0xFF00FF00, false);
    EXPECT_NE(plain, image);
}

class WaveStore : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(AppPostman, nullptr);
        CreateApplication();
    }
    // The test body's own references are gone by now, and Tmp is removed later still, with the
    // fixture.
    void TearDown() override { Free(Application); }
    test::TTempFolder Tmp;
};

// Ends the application's run once data is ready.
class TReadyWaiter : public TEventHandler {
public:
    explicit TReadyWaiter(TWaveFormData* d) : Data(d) { d->GetEvents()->Add(1, this); }
    void HandleEvent(TRefObject*, int32_t, void*) override
    {
        ++Events;
        // A failed source ends the run too. Waiting for readiness alone would leave Run going
        // forever on a file that can't be read.
        if (Data->IsReady() || (Data->Source && Data->Source->Failed))
            Application->Terminate();
    }
    // Not owned: the tests reset the waiter before they let go of the data.
    TWaveFormData* Data;
    int32_t Events = 0;
};

TEST_F(WaveStore, TwoKeysOfOneFileShareOneQueuedEntry)
{
    const std::string wav = (Tmp.Path() / "tone.wav").string();
    ASSERT_EQ(std::system(("sox -q -n -r 44100 -c 2 -b 16 '" + wav +
                           "' synth 3 sine 440 vol 0.5")
                              .c_str()),
              0);
    auto store = New<TWaveFormStore>(New<TWaveCache>(Tmp / "cache"));
    // The key decides which data object is returned and the file decides which source it uses. Two
    // clips of one sound therefore have their own tiles but share one extraction.
    TRef<TWaveFormData> a = store->GetData(u"{clip-a}", Tmp / "tone.wav");
    TRef<TWaveFormData> b = store->GetData(u"{clip-b}", Tmp / "tone.wav");
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_EQ(a->Source.Get(), b->Source.Get());
    EXPECT_EQ(store->Queue.size(), 1u) << "queued once";
    EXPECT_EQ(store->GetData(u"{clip-a}", Tmp / "tone.wav").Get(), a.Get());

    a->Progress = 0.42f;
    // The captions end in a separator because a clip puts its file name after them.
    EXPECT_EQ(WaveStateCaption(a.Get()), u"42% - ");
    a->Progress = 0;
    EXPECT_EQ(WaveStateCaption(a.Get()), u"Wait: ");

    // The waiter listens to a alone, so b being ready afterwards shows that the shared entry
    // serves both.
    auto waiter = New<TReadyWaiter>(a.Get());
    Application->Run();
    ASSERT_TRUE(a->IsReady());
    EXPECT_TRUE(b->IsReady());
    EXPECT_EQ(a->Map.Get(), b->Map.Get()) << "one peak map for both";
    EXPECT_TRUE(store->Queue.empty());
    EXPECT_EQ(WaveStateCaption(a.Get()), u"");

    // 300 pixels at 0.1 pixels a millisecond are the whole 3 seconds and reach into a second tile.
    // Column 10 is 100 ms in, well inside the tone.
    a->UpdateTiles(0, 300, 0.1);
    ASSERT_EQ(a->TileCount, 2);
    const TPeakColumn c = a->Tiles[0]->Peaks[10];
    EXPECT_LT(c.Min, 127 - 40) << "a half-scale tone reaches about 63 below the line";
    EXPECT_GT(c.Max, 127 + 40);

    b.Reset();
    // Data held by nobody but the store is dropped. Its slot stays in Items as an empty reference,
    // so the other indexes don't shift.
    store->ReleaseIdle();
    EXPECT_TRUE(store->Items[0]) << "a is still held";
    EXPECT_FALSE(store->Items[1]) << "b's slot is empty";
    waiter.Reset();
    a.Reset();
    store.Reset();
}

TEST_F(WaveStore, AMissingFileIsAnErrorNotAStall)
{
    auto store = New<TWaveFormStore>(New<TWaveCache>(Tmp / "cache"));
    TRef<TWaveFormData> none = store->GetData(u"{x}", u"");
    EXPECT_EQ(WaveStateCaption(none.Get()), u"Error: ") << "no file, no entry";
    // A missing file still gets a source and a place in the queue. The failure shows once the
    // application runs, and the entry must then leave the queue.
    TRef<TWaveFormData> gone = store->GetData(u"{y}", Tmp / "gone.wav");
    auto waiter = New<TReadyWaiter>(gone.Get());
    Application->Run();
    EXPECT_FALSE(gone->IsReady());
    EXPECT_EQ(WaveStateCaption(gone.Get()), u"Error: ");
    EXPECT_TRUE(store->Queue.empty()) << "the next file may go";
    waiter.Reset();
    none.Reset();
    gone.Reset();
    store.Reset();
}

}  // namespace
}  // namespace kov
