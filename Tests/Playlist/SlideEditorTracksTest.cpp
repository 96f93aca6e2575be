// The object editor's audio strip: the time axis, which items get waves, when a waveform is
// asked again, row heights and the content height.
#include "ControlLibTestUtil.h"
#include "KovTest.h"
#include "qxFrameCaption.h"
#include "qxKovSlideEditorTracks.h"
#include "qxKovWaveForm.h"
#include "qxWaveCache.h"
#include "qxUTF8.h"

namespace kov::test {
namespace {

// Checks how an audio strip turns a track model into rows and waves inside a time span. TStrip
// gives each test a strip, a model and a waveform store whose cache lies in a temporary folder. A
// test fills the model with Add, sets the time span, passes model and store to SetTracks and reads
// the rows; later changes to the model are followed by Rebuild. The slide covers x 100 to 299,
// which is the scale behind the pixel numbers.
struct TStrip {
    TFixedTree T;
    TTempFolder Dir;
    // Dir has to be declared before Store: the cache path comes from it, and members are destroyed
    // in reverse order, so the store goes before its folder.
    TRef<TWaveFormStore> Store =
        New<TWaveFormStore>(New<TWaveCache>(UTF8ToUnicode(Dir.Path().string() + "/cache")));
    TRef<TTrackList> Model = New<TTrackList>(nullptr);
    TSlideTrackList* S = CreateSlideTrackList(T.Root.Get(), u"strip");
    TStrip()
    {
        S->SetBoundsRect({0, 0, 400, 200});
        S->DefaultCaption = u"Track";
        S->SetLayout(100, 100, 299);  // 200 pixels for the slide
    }
    // Adds an item and first creates whatever tracks are needed to reach the index; on an empty
    // model, track 1 brings track 0 with it. The GUID also names the file, so it is set before
    // FileName. The reference returned points into the model, so a test can go on changing the
    // item.
    TTrackFile& Add(int32_t track, const char16_t* guid, int32_t start, int32_t duration)
    {
        while (Model->GetCount() <= track)
            Model->InsertTrack(Model->GetCount());
        TTrackFileList* t = Model->GetTrack(track);
        TTrackFile& f = t->Items[size_t(t->AddItem())];
        f.GUID = guid;
        f.FileName = u"/none/" + f.GUID + u".wav";
        f.Start = start;
        f.Duration = duration;
        return f;
    }
    // Lists the GUIDs of a row's waves in the order the row holds them.
    std::vector<UnicodeString> Waves(int32_t row)
    {
        std::vector<UnicodeString> v;
        for (TSlideTrackWave* w : S->Rows[size_t(row)]->Waves)
            v.push_back(w->Item.GUID);
        return v;
    }
};

TEST(SlideEditorTracks, TimesMapOntoTheSlidesPixels)
{
    TStrip s;
    // 4000 ms on 200 pixels is 0.05 pixels per ms, so 12000 lies at 100 + 2000 * 0.05 = 200. Times
    // outside the slide are not clamped: 8000 comes out at 0, left of the slide's edge at 100.
    s.S->SetTimeSpan(10000, 14000);
    EXPECT_EQ(s.S->TimeToX(10000), 100);
    EXPECT_EQ(s.S->TimeToX(12000), 200);
    EXPECT_EQ(s.S->TimeToX(14000), 300);
    EXPECT_EQ(s.S->TimeToX(8000), 0);
    EXPECT_DOUBLE_EQ(s.S->PixelsPerMs(), 200.0 / 4000);
}

TEST(SlideEditorTracks, ItemsTouchingTheSlideAtEitherEndGetWaves)
{
    TStrip s;
    // Both ends of the span count as inside. This item ends at 9999, one ms short, and gets no
    // wave, while the next ends at exactly 10000 and does. At the far end 14000 is in and 14001 is
    // out.
    s.Add(0, u"before", 0, 9999);
    s.Add(0, u"endsAtStart", 9000, 1000);
    s.Add(0, u"inside", 11000, 500);
    s.Add(0, u"runsPast", 13000, 9000);
    s.Add(0, u"startsAtEnd", 14000, 100);
    s.Add(0, u"after", 14001, 100);
    s.Model->GetTrack(0)->FileName = u"Music";
    s.Add(1, u"x", 0, 100);
    s.S->SetTimeSpan(10000, 14000);
    s.S->SetTracks(s.Model.Get(), s.Store.Get());
    EXPECT_EQ(s.Waves(0), (std::vector<UnicodeString>{u"endsAtStart", u"inside", u"runsPast",
                                                      u"startsAtEnd"}));
    EXPECT_EQ(s.S->Rows[0]->Caption->GetText(), u"Music");
    // A track without a name of its own falls back to DefaultCaption and its number, counted from
    // 1.
    EXPECT_EQ(s.S->Rows[1]->Caption->GetText(), u"Track 2");
    TSlideTrackWave* past = s.S->Rows[0]->Waves[2];
    // 13000 maps to 100 + 3000 * 0.05 = 250. The item runs to 22000, which is x 700 on the same
    // scale, so the wave keeps its full length beyond the strip.
    EXPECT_EQ(past->GetPosition().X, 250);
    EXPECT_GT(past->GetBoundsRect().Right, 400) << "clipped at the strip's edge when painted";
}

// The item covers 5000, but a span of no length has no scale to place it with. The row and its
// caption are made all the same.
TEST(SlideEditorTracks, AnEmptySpanShowsCaptionsOnly)
{
    TStrip s;
    s.Add(0, u"a", 0, 100000);
    s.S->SetTimeSpan(5000, 5000);
    s.S->SetTracks(s.Model.Get(), s.Store.Get());
    ASSERT_EQ(s.S->RowCount(), 1);
    EXPECT_TRUE(s.Waves(0).empty());
    EXPECT_EQ(s.S->Rows[0]->Caption->GetText(), u"Track 1");
}

TEST(SlideEditorTracks, OnlyAMovedOrReplacedItemAsksForItsWaveformAgain)
{
    TStrip s;
    s.Add(0, u"a", 10000, 2000);
    s.S->SetTimeSpan(10000, 14000);
    s.S->SetTracks(s.Model.Get(), s.Store.Get());
    EXPECT_EQ(s.S->TileRequests, 1);
    TTrackFile& f = s.Model->GetTrack(0)->Items[0];
    // The item is changed in place in the model. Volume and fades leave the request count at 1;
    // the start offset and the GUID, changed one at a time below, each add one request.
    f.Volume = 50;
    f.FadeIn = 300;
    s.S->Rebuild();
    EXPECT_EQ(s.S->TileRequests, 1) << "volume and fades keep the tile";
    f.StartTime = 700;
    s.S->Rebuild();
    EXPECT_EQ(s.S->TileRequests, 2) << "a new start offset";
    f.GUID = u"b";
    s.S->Rebuild();
    EXPECT_EQ(s.S->TileRequests, 3) << "a replaced file's new GUID";
    // The store files the request under "sl:" followed by the item's GUID.
    EXPECT_EQ(s.Store->Keys.count(u"sl:b"), 1u);
}

// The editor hands the strip its tracks as it shows it: a strip that gets them while it is hidden
// or has no height makes its rows once it has room (it stayed empty until shown again).
TEST(SlideEditorTracks, TracksGivenWhileHiddenOrFlatShowWhenTheStripGetsRoom)
{
    struct TCase {
        const char* Name;
        bool Hide;
        TRect Before;
    };
    for (const TCase& c : {TCase{"hidden", true, {0, 0, 400, 200}},
                           TCase{"no height", false, {0, 0, 400, 0}}}) {
        SCOPED_TRACE(c.Name);
        TStrip s;
        s.Add(0, u"a", 10000, 2000);
        s.S->SetBoundsRect(c.Before);
        s.S->SetVisible(!c.Hide);
        s.S->SetTimeSpan(10000, 14000);
        s.S->SetTracks(s.Model.Get(), s.Store.Get());
        EXPECT_EQ(s.S->RowCount(), 0);
        // Both calls run in both cases, but each case needs just one of them: the flat strip gets
        // its height from the bounds, and the hidden one already has these bounds and waits for
        // SetVisible.
        s.S->SetBoundsRect({0, 0, 400, 200});
        s.S->SetVisible(true);
        ASSERT_EQ(s.S->RowCount(), 1);
        EXPECT_EQ(s.Waves(0), (std::vector<UnicodeString>{u"a"}));
        EXPECT_TRUE(s.S->Divider->GetVisible());
    }
}

// Zoom 1 stands for a row of 25 pixels, so 0.5 would give 12.5 and is raised to 20, while 2 gives
// 50. Setting a height works backwards: 30 pixels make the zoom 30 / 25 = 1.2.
TEST(SlideEditorTracks, RowHeightsFollowTheZoomAboveTheMinimum)
{
    TStrip s;
    s.S->SetZoom(0.5);
    EXPECT_EQ(s.S->RowHeight, 20) << "zoom 50: the minimum, not 12 or 13";
    s.S->SetZoom(2);
    EXPECT_EQ(s.S->RowHeight, 50);
    s.S->SetRowHeight(10);
    EXPECT_EQ(s.S->RowHeight, 20);
    s.S->SetRowHeight(30);
    EXPECT_DOUBLE_EQ(s.S->Zoom, 30.0 / 25);
}

TEST(SlideEditorTracks, ADroppedTrackShrinksTheContentByOneRow)
{
    TStrip s;
    for (int32_t t = 0; t < 3; ++t)
        s.Add(t, u"a", 0, 100);
    s.S->SetTimeSpan(0, 1000);
    s.S->SetTracks(s.Model.Get(), s.Store.Get());
    const int32_t h = s.S->ContentHeight;
    EXPECT_EQ(h, s.S->DividerHeight + 3 * s.S->RowHeight);
    s.Model->DeleteTrack(2);
    s.S->Rebuild();
    EXPECT_EQ(s.S->RowCount(), 2);
    EXPECT_EQ(s.S->ContentHeight, h - s.S->RowHeight);
}

// The press at y 1 takes hold of the divider. Moving up to -19 is 20 pixels, so a live 220 is
// reported for the strip of 200; the release at -29 is 30 pixels and reports 230 as final. The
// callback does not resize the strip, so both count from 200.
TEST(SlideEditorTracks, TheDividerDragReportsTheNewHeight)
{
    TStrip s;
    std::vector<std::pair<int32_t, bool>> calls;
    s.S->OnResize = [&](int32_t h, bool live) { calls.emplace_back(h, live); };
    s.S->SetTimeSpan(0, 1000);
    s.S->Rebuild();
    s.T.Mouse({50, 1}, fkDown, fbLeft, ssLeft);
    s.T.Mouse({50, -19}, fkMove, 0, ssLeft);
    s.T.Mouse({50, -29}, fkUp, fbLeft, 0);
    EXPECT_EQ(calls, (std::vector<std::pair<int32_t, bool>>{{220, true}, {230, false}}));
}

}  // namespace
}  // namespace kov::test
