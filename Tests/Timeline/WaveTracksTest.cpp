// Sound-track edits of the audio rows: dropped sound files become clips one after another on a
// row or on a new row, a slide keeps one linked clip per track, overlap warnings, and every
// edit saves a project that loads back equal.
#include "TimelineTestUtil.h"
#include "qxAppPostman.h"
#include "qxApplication.h"
#include "qxEvents.h"
#include "qxIni.h"
#include "qxKovWaveForm.h"
#include "qxWaveCache.h"
#include "qxGraphPointList.h"
#include "qxKovMusicUtils.h"
#include "qxKovWaveEnvelope.h"
#include "qxKovWaveTracks.h"
#include "NewSlidePanelEvents.h"
#include "qxCommFrameControls.h"
#include "qxUTF8.h"
#include <filesystem>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace kov {
namespace {

// A model of rows clips, each clip 1 s long at whole seconds.
TRef<TTrackListAuto> Model(int32_t rows)
{
    // Row r holds one clip from second r to r + 1, so Model(3) has clips at 0, 1000 and 2000 ms.
    // The name takes a single digit, which serves up to ten rows.
    auto m = New<TTrackListAuto>();
    for (int32_t r = 0; r < rows; ++r) {
        UnicodeString guid;
        m->AddTrackWithFile(guid, r, {u"row" + UnicodeString(1, char16_t(u'0' + r)) + u".wav",
                                      1000 * r, 1000, 0});
    }
    return m;
}

// What the model saves, loaded back (into a model that knows the same slides), saved again:
// both texts of every clip must agree.
void ExpectReloadsEqual(TTrackList* model)
{
    auto saved = New<TIniObject>();
    model->SaveToIni(saved.Get());
    auto again = New<TTrackListAuto>();
    // Slide times and GUIDs go in before the load, so that links in the saved text find the slides
    // they refer to. A model of another type has none to pass on and is compared without them.
    if (auto* slides = dynamic_cast<TTrackListAuto*>(model)) {
        again->SetSlideTimes(slides->SlideTimes, slides->SlideCount);
        for (int32_t i = 0; i < int32_t(slides->SlideGUIDs.size()); ++i)
            again->SetSlideGUIDs(i, slides->SlideGUIDs[size_t(i)]);
    }
    ASSERT_TRUE(again->LoadFromIni(saved.Get(), false));
    // The counts are asserted first because the loops index both models with the same numbers. A
    // failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_EQ(again->GetCount(), model->GetCount());
    for (int32_t t = 0; t < model->GetCount(); ++t) {
        ASSERT_EQ(again->GetTrack(t)->Count(), model->GetTrack(t)->Count());
        for (int32_t i = 0; i < model->GetTrack(t)->Count(); ++i) {
            const TTrackFile& a = model->GetTrack(t)->Items[size_t(i)];
            const TTrackFile& b = again->GetTrack(t)->Items[size_t(i)];
            // The comparison covers these four fields. A change in how volumes, links, fades or
            // envelope texts are saved isn't noticed here and needs its own check.
            EXPECT_EQ(a.GUID, b.GUID);
            EXPECT_EQ(a.FileName, b.FileName);
            EXPECT_EQ(a.Start, b.Start) << "track " << t << " clip " << i;
            EXPECT_EQ(a.Duration, b.Duration);
        }
    }
}

const TDroppedSound kThree[] = {{u"a.wav", 10000}, {u"b.wav", 20000}, {u"c.wav", 5000}};

TEST(WaveTracks, DroppedFilesFollowOneAnother)
{
    auto m = Model(1);
    UnicodeString first;
    // The clips are laid end to end from 4000 ms: 4000, then 4000 + 10000 = 14000, then 14000 +
    // 20000 = 34000. The row's own clip at 0 keeps index 0, so the new ones are items 1 to 3, and
    // first receives the GUID of item 1.
    EXPECT_EQ(DropSoundClips(m.Get(), 0, false, 4000, kThree, first), 3);
    TTrackFileList* row = m->GetTrack(0);
    ASSERT_EQ(row->Count(), 4);
    EXPECT_EQ(row->Items[1].Start, 4000);
    EXPECT_EQ(row->Items[2].Start, 14000);
    EXPECT_EQ(row->Items[3].Start, 34000);
    EXPECT_EQ(row->Items[1].GUID, first);
    EXPECT_EQ(row->Items[3].Volume, 100);
    ExpectReloadsEqual(m.Get());
}

TEST(WaveTracks, DropsBetweenOrBelowRowsMakeATrack)
{
    struct TTargetCase {
        int32_t Target;
        bool Between;
        int32_t NewIndex;
        const char* Why;
    };
    // Between means "insert before Target", so rows from there on move down by one. Without it, a
    // Target at or past the row count appends, and the new index is then 3 whatever the number
    // was.
    const TTargetCase cases[] = {
        {2, true, 2, "between the second and third rows"},
        {3, false, 3, "below the last row"},
        {99, false, 3, "far below: appended"},
        {0, true, 0, "above the first row"},
    };
    for (const TTargetCase& c : cases) {
        SCOPED_TRACE(c.Why);
        auto m = Model(3);
        UnicodeString first;
        ASSERT_EQ(DropSoundClips(m.Get(), c.Target, c.Between, 0, kThree, first), 3);
        // One track is made for the whole drop, not one per file: 3 rows become 4 and the new one
        // holds all three clips.
        ASSERT_EQ(m->GetCount(), 4);
        EXPECT_EQ(m->GetTrack(c.NewIndex)->Count(), 3);
        EXPECT_FALSE(m->GetTrack(c.NewIndex)->GUID.empty());
        ExpectReloadsEqual(m.Get());
    }
}

TEST(WaveTracks, UnplayableDropsAreRefused)
{
    auto m = Model(1);
    UnicodeString first;
    // A duration of zero or less marks an entry as unplayable. The drop is aimed between rows,
    // where a new track would be made, to show that the files are looked at before the track is
    // inserted.
    const TDroppedSound none[] = {{u"folder", 0}, {u"picture.jpg", 0}, {u"bad.wav", -5}};
    EXPECT_EQ(DropSoundClips(m.Get(), 0, true, 0, none, first), 0);
    EXPECT_EQ(m->GetCount(), 1) << "no empty track is made";
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(DropSoundClips(m.Get(), -1, false, 0, kThree, first), 0) << "no target";

    // The clips last 1 ms so that the limit on their number is reached long before the end of the
    // time axis.
    std::vector<TDroppedSound> many(kMaxDroppedSounds + 500, {u"x.wav", 1});
    EXPECT_EQ(DropSoundClips(m.Get(), 0, false, 0, many, first), kMaxDroppedSounds);

    // From 2147483000 there are 647 ms left before the 32-bit limit of 2147483647, so a clip of
    // 10000 ms can't end on the axis.
    const TDroppedSound late[] = {{u"end.wav", 10000}};
    EXPECT_EQ(DropSoundClips(m.Get(), 0, true, 2147483000, late, first), 0)
        << "a clip past the end of the time axis is refused, not wrapped";
    EXPECT_EQ(m->GetCount(), 1) << "and leaves no empty track";
}

TEST(WaveTracks, ASlideKeepsOneLinkedClipPerTrack)
{
    auto m = Model(1);
    UnicodeString first;
    DropSoundClips(m.Get(), 0, false, 5000, kThree, first);
    m->SetSlideTimes({0, 10000, 20000, 30000}, 4);
    TTrackFileList* row = m->GetTrack(0);
    // A link is kept in two places, the clip's LinkIndex and the slide's entry in SlideGUIDs.
    // Linking has to change both, on the clip and slide that gain the link and on those that lose
    // it.
    ASSERT_TRUE(LinkClipToSlide(m.Get(), 0, 1, 3));
    const UnicodeString one = row->Items[1].GUID;
    // The slide's entry is a text that is searched for the GUID, since a slide may have one linked
    // clip on each of several tracks.
    EXPECT_NE(m->SlideGUIDs[3].find(one), UnicodeString::npos);
    ASSERT_TRUE(LinkClipToSlide(m.Get(), 0, 2, 3));
    EXPECT_EQ(row->Items[1].LinkIndex, -1) << "the other clip of the track lost the link";
    EXPECT_EQ(m->SlideGUIDs[3].find(one), UnicodeString::npos);
    EXPECT_EQ(row->Items[2].LinkIndex, 3);

    // Relinking from slide 3 (A) to slide 1 (B) leaves A without the clip.
    const UnicodeString two = row->Items[2].GUID;
    ASSERT_TRUE(LinkClipToSlide(m.Get(), 0, 2, 1));
    EXPECT_EQ(m->SlideGUIDs[3].find(two), UnicodeString::npos);
    EXPECT_NE(m->SlideGUIDs[1].find(two), UnicodeString::npos);
    // The result tells whether something changed, so repeating a link gives false just as a clip
    // index out of range does.
    EXPECT_FALSE(LinkClipToSlide(m.Get(), 0, 2, 1)) << "already linked there";
    EXPECT_FALSE(LinkClipToSlide(m.Get(), 0, 9, 1)) << "no such clip";
}

TEST(WaveTracks, OverlapsOfThreeAndClipsInsideClipsAreWarnedOf)
{
    struct TWarnCase {
        std::vector<TRect> Clips;
        std::vector<TRect> Warnings;
        const char* Why;
    };
    // A warning is the stretch where a clip meets one that is not its plain crossfade partner. In
    // the third case the clip from 80 meets the first one, which ends at 100, so 80 to 100 is
    // reported. The right edge is exclusive: clips that touch at 100 don't overlap.
    const TWarnCase cases[] = {
        {{{0, 0, 100, 10}, {90, 0, 200, 10}}, {}, "a crossfade of two is fine"},
        {{{0, 0, 100, 10}, {20, 0, 50, 10}}, {{20, 0, 50, 10}}, "strictly inside"},
        {{{0, 0, 100, 10}, {50, 0, 150, 10}, {80, 0, 200, 10}}, {{80, 0, 100, 10}},
         "the third meets the first"},
        {{{0, 0, 100, 10}, {100, 0, 200, 10}, {200, 0, 300, 10}}, {}, "end to end"},
        {{}, {}, "empty row"},
    };
    for (const TWarnCase& c : cases) {
        SCOPED_TRACE(c.Why);
        const std::vector<TRect> w = OverlapWarnings(c.Clips);
        // The sizes must agree before the loop may index the expected list.
        ASSERT_EQ(w.size(), c.Warnings.size());
        for (size_t i = 0; i < w.size(); ++i)
            EXPECT_TRUE(SameRect(w[i], c.Warnings[i]));
    }
}

// Audio rows on a windowless track list, 0.1 px/ms, rows 60 pixels high from y 100 of the
// root. Every change saves the model into an INI and reloads the rows from it, as the timeline
// does; the saved INI must load back equal.
struct TRowsCase {
    // C is declared before Rows because Rows is built on its list. Members are destroyed in
    // reverse order, so the rows go before the list they use.
    test::TTrackListCase C{60000, 0.1};
    TWaveTrackList Rows{C.List};
    TRef<TIniObject> Saved = New<TIniObject>();
    int32_t Changes = 0;

    // rows[i]: the clips (start, duration, offset into the file) of row i.
    explicit TRowsCase(const std::vector<std::vector<std::array<int32_t, 3>>>& rows)
    {
        // The list is 200 pixels high from y 100, so rows of 60 start at 100, 160 and 220 and the
        // space below the third begins at 280. The tests' pointer positions rest on these numbers.
        C.List->SetBoundsRect({0, 100, 400, 300});
        Rows.RowHeight = 60;
        for (size_t r = 0; r < rows.size(); ++r) {
            TTrackFileList* t = Rows.Tracks->InsertTrack(int32_t(r));
            for (size_t k = 0; k < rows[r].size(); ++k) {
                TTrackFile& f = t->Items[size_t(t->AddItem())];
                f.GUID = NewGUIDText();
                // Names such as /music/r0c1.wav differ from clip to clip. These files need not
                // exist, as the durations are given and not read.
                f.FileName = u"/music/r" + UnicodeString(1, char16_t(u'0' + r)) + u"c" +
                             UnicodeString(1, char16_t(u'0' + k)) + u".wav";
                f.Start = rows[r][k][0];
                f.Duration = rows[r][k][1];
                f.StartTime = rows[r][k][2];
            }
        }
        // Loading rebuilds the row and clip controls. A TWaveItem pointer taken before a change
        // must not be used after it, which is why the tests call Clip again. The handler captures
        // this, so a TRowsCase must not be copied or moved.
        Rows.OnChange = [this](TWaveTrackList* l) {
            ++Changes;
            l->SaveToIni(Saved.Get());
            l->LoadFromIni(Saved.Get());
        };
        // The clips were put straight into the model, so this call makes the controls for them. It
        // counts as a change, hence the reset after it.
        Rows.Changed();
        Changes = 0;
    }
    // Gives null for a missing row and for an item that is not a wave clip.
    TWaveItem* Clip(int32_t row, int32_t k) const
    {
        TWaveTrack* t = Rows.GetTrack(row);
        return t ? dynamic_cast<TWaveItem*>(t->GetItem(k)) : nullptr;
    }
    // The reference points into the model's own list, so read it again after a change and don't
    // keep it.
    const TTrackFile& Model(int32_t row, int32_t k) const
    {
        return Rows.Tracks->GetTrack(row)->Items[size_t(k)];
    }
    // Press at p, move in steps to q (with mods held), release.
    void DragFromTo(TPoint p, TPoint q, TShiftState mods = 0,
                    const std::function<void()>& beforeRelease = nullptr)
    {
        C.Press(p, mods);
        // The steps are cut to whole pixels but the last one lands exactly on q: a distance of 25
        // goes 6, 12, 18, 25. Several moves let a test show that a drag is reported once and not
        // per move.
        for (int32_t i = 1; i <= 4; ++i)
            C.Drag({p.X + (q.X - p.X) * i / 4, p.Y + (q.Y - p.Y) * i / 4}, mods);
        // Runs while the button is still down, the one moment at which a drag's temporary controls
        // can be looked at.
        if (beforeRelease)
            beforeRelease();
        C.Release(q, mods);
    }
};

TEST(AudioRows, EdgeAndShiftDragsChangeTheModelClip)
{
    enum TGrip { kLeft, kBody, kRight };
    struct TDragCase {
        TGrip Grip;
        int32_t Dx;
        TShiftState Mods;
        int32_t FileOffset;
        std::array<int32_t, 3> Want;  // start, duration, offset into the file
        int32_t NextStart;
        const char* Why;
    };
    // One pixel is 10 ms. Pulling the left edge by 25 pixels moves the start to 750, shortens the
    // clip to 750 and skips 250 ms of the file. Pulling it out by 30 pixels asks for 300 ms, but
    // only 100 ms of the file lie before the clip, so the start stops at 400.
    const TDragCase cases[] = {
        {kLeft, 25, 0, 0, {750, 750, 250}, 2000, "trimming the start by 250 ms"},
        {kLeft, -30, 0, 100, {400, 1100, 0}, 2000, "extending stops at the file's beginning"},
        {kRight, 100, ssShift, 0, {500, 2000, 0}, 3000, "a Shift drag pushes the later clips"},
        {kRight, 100, 0, 0, {500, 2000, 0}, 2000, "a plain edge drag pushes none"},
        {kBody, 60, ssShift, 0, {1100, 1000, 0}, 2600, "a Shift move carries the later clips"},
        {kBody, 60, 0, 0, {1100, 1000, 0}, 2000, "a plain move carries none"},
    };
    for (const TDragCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TRowsCase t({{{500, 1000, c.FileOffset}, {2000, 500, 0}}});
        TWaveItem* a = t.Clip(0, 0);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->FileOffset, c.FileOffset);
        // Pixel 0 and the last pixel are inside the edge zones. Pixel 30 is far enough from both
        // to take hold of the body.
        const int32_t x = c.Grip == kLeft ? 0 : c.Grip == kRight ? a->Width() - 1 : 30;
        const TPoint p = test::TTrackListCase::At(a, x, 30);
        t.DragFromTo(p, {p.X + c.Dx, p.Y}, c.Mods);
        // Four moves and a release make one change. The model is written when the drag ends.
        ASSERT_EQ(t.Changes, 1);
        EXPECT_EQ(t.Model(0, 0).Start, c.Want[0]);
        EXPECT_EQ(t.Model(0, 0).Duration, c.Want[1]);
        EXPECT_EQ(t.Model(0, 0).StartTime, c.Want[2]);
        EXPECT_EQ(t.Model(0, 1).Start, c.NextStart);
        // The change has rebuilt the rows, so the clip is fetched again; a is stale from here on.
        ASSERT_TRUE(t.Clip(0, 0));
        EXPECT_EQ(t.Clip(0, 0)->FileOffset, c.Want[2]) << "the start marker follows";
        ExpectReloadsEqual(t.Rows.Tracks.Get());
    }
}

TEST(AudioRows, ClipsMoveToOtherRowsOrNewOnes)
{
    struct TRowMoveCase {
        int32_t ToY;  // in the root, rows at 100, 160 and 220
        std::vector<int32_t> Counts;
        int32_t Row, Index;  // where the clip lands; -1: it stays where it was
        const char* Why;
    };
    // Rows begin at 100, 160 and 220. 190 is the middle of the second row, 221 is one pixel past a
    // border and so counts as between rows, 290 is below the last row's end at 280, and 20 is
    // above the list.
    const TRowMoveCase cases[] = {
        {190, {1, 2, 1}, 1, 0, "into the second row"},
        {221, {1, 1, 1, 1}, 2, 0, "between the second and third rows: a new track at 2"},
        {290, {1, 1, 1, 1}, 3, 0, "below the last row: a new last track"},
        {20, {2, 1, 1}, 0, 0, "far above the first row: the drag is cancelled, nothing lost"},
    };
    for (const TRowMoveCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TRowsCase t({{{500, 1000, 0}, {2500, 500, 0}}, {{3000, 500, 0}}, {{0, 500, 0}}});
        ASSERT_EQ(t.Rows.GetTrackCount(), 3);
        // The slides have to exist before a clip can be linked to one. The link is there to show
        // that a move between rows carries it along.
        t.Rows.Tracks->SetSlideTimes({0, 1000}, 2);
        ASSERT_TRUE(t.Rows.LinkItemToSlide(t.Clip(0, 0), 1));
        // The GUID is what still identifies the clip after the move, as both its row and its index
        // may change.
        const UnicodeString guid = t.Model(0, 0).GUID;
        t.Changes = 0;
        TWaveItem* clip = t.Clip(0, 0);
        const TPoint p = test::TTrackListCase::At(clip, 30, 30);
        t.DragFromTo(p, {p.X, c.ToY}, 0, [&] {
            // While dragged, a copy shows on the target row and the clip itself is hidden;
            // off all rows the clip stays in view.
            TWaveItem* ghost = clip->Ghost;
            // The one target without a row is y 20. There is no copy then, so the clip itself must
            // stay visible or it would vanish from the screen.
            EXPECT_EQ(ghost != nullptr, c.ToY > 100);
            EXPECT_EQ(clip->GetVisible(), !ghost);
            if (ghost) {
                EXPECT_EQ(ghost->Caption, clip->Caption);
                EXPECT_EQ(ghost->GetPosition().X, clip->GetPosition().X);
                // A new last track doesn't exist until the release. For the case that lands on row
                // 3 the copy is therefore shown on row 2, the last row there is.
                EXPECT_EQ(ghost->Track->Index, std::min(c.Row, 2));
            }
        });
        ASSERT_EQ(t.Rows.Tracks->GetCount(), int32_t(c.Counts.size()));
        for (size_t r = 0; r < c.Counts.size(); ++r)
            EXPECT_EQ(t.Rows.Tracks->GetTrack(int32_t(r))->Count(), c.Counts[r]) << "row " << r;
        int32_t row = -1, item = -1;
        ASSERT_TRUE(t.Rows.Tracks->FindItem(guid, row, item)) << "the clip keeps its GUID";
        EXPECT_EQ(row, c.Row);
        // Clips of a row are ordered by start: the moved clip at 500 comes before the one at 3000
        // in the second row, so it gets index 0.
        EXPECT_EQ(item, c.Index);
        EXPECT_EQ(t.Model(row, item).Start, 500);
        EXPECT_EQ(t.Model(row, item).LinkIndex, 1) << "and its link";
        EXPECT_EQ(t.Rows.GetTrackCount(), t.Rows.Tracks->GetCount()) << "one row per track";
        ExpectReloadsEqual(t.Rows.Tracks.Get());
    }
}

TEST(AudioRows, LockedRowsAndLockAllRefuseDrags)
{
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "LockAll" : "the row's own lock");
        TRowsCase t({{{500, 1000, 0}}});
        if (all)
            t.Rows.SetLockAll(true);
        else
            t.Rows.GetTrack(0)->SetLocked(true);
        const TPoint p = test::TTrackListCase::At(t.Clip(0, 0), 30, 30);
        // The first drag would move the clip by 600 ms and the second would stretch its right
        // edge. Both kinds of grip must be refused, with no change reported at all.
        t.DragFromTo(p, {p.X + 60, p.Y});
        t.DragFromTo(test::TTrackListCase::At(t.Clip(0, 0), t.Clip(0, 0)->Width() - 1, 30),
                     {p.X + 150, p.Y});
        EXPECT_EQ(t.Changes, 0);
        EXPECT_EQ(t.Model(0, 0).Start, 500);
        EXPECT_EQ(t.Model(0, 0).Duration, 1000);
    }
}

TEST(AudioRows, ARowPaintsRedWhereThreeClipsMeet)
{
    // The clips cover 0 to 1000, 500 to 1500 and 800 to 1800 ms. Where two of them overlap it is a
    // crossfade; the first and third meet from 800 to 1000, and that stretch alone is red.
    TRowsCase t({{{0, 1000, 0}, {500, 1000, 0}, {800, 1000, 0}}});
    test::TRecordingSurface s;
    t.Rows.GetTrack(0)->Paint(&s);
    std::vector<TRect> red;
    for (const auto& f : s.Fills)
        if (f.C == 0xFFFF0000)
            red.push_back(f.R);
    ASSERT_EQ(red.size(), 1u);
    EXPECT_EQ(red[0].Left, t.Clip(0, 2)->GetPosition().X);
    EXPECT_EQ(red[0].Right, t.Clip(0, 0)->GetBoundsRect().Right);
    // A clip is one pixel wider than its duration: 1000 ms take 101 pixels. The first clip thus
    // ends at 101 and the second starts at 50, which leaves 51.
    EXPECT_EQ(t.Clip(0, 1)->Overlap, 51) << "the crossfade width of the second clip";
}

TEST(AudioRows, AnOverlappedClipPaintsTheCrossfadeOverTheOverlap)
{
    // 400 ms of overlap at 0.1 px/ms: the clip before ends 40 pixels into this one.
    TRowsCase t({{{0, 1390, 0}, {1000, 1000, 0}}});
    test::TRecordingSurface s;
    t.Rows.GetTrack(0)->Paint(&s);
    TWaveItem* b = t.Clip(0, 1);
    ASSERT_EQ(b->Overlap, 40);
    // The height is part of the key, so it is set to a known 60 before drawing.
    b->SetSize(b->Width(), 60);
    b->DrawCaption(&s, {2, 1, b->Width() - 2, 59}, {0, 0, b->Width(), 60});
    EXPECT_EQ(b->CrossfadeKey, u"40:60:0:40");
    ASSERT_TRUE(b->CrossfadeImage);
    EXPECT_EQ(b->CrossfadeImage->Params.Width, 40);
    EXPECT_EQ(b->CrossfadeImage->Params.Height, 60);
    // Comparing the pointer after a second identical draw shows that the picture was reused and
    // not made again with the same content.
    TImage* first = b->CrossfadeImage.Get();
    b->DrawCaption(&s, {2, 1, b->Width() - 2, 59}, {0, 0, b->Width(), 60});
    EXPECT_EQ(b->CrossfadeImage.Get(), first) << "kept while the key is the same";
    // The last rectangle is the visible part of the clip. When it starts at 10 the picture begins
    // elsewhere in the crossfade, so the key has to differ or a stale picture would be shown.
    b->DrawCaption(&s, {2, 1, b->Width() - 2, 59}, {10, 0, b->Width(), 60});
    EXPECT_EQ(b->CrossfadeKey, u"40:60:10:40") << "scrolled by 10 pixels";
    b->Overlap = 0;
    b->DrawCaption(&s, {2, 1, b->Width() - 2, 59}, {0, 0, b->Width(), 60});
    EXPECT_FALSE(b->CrossfadeImage) << "freed without an overlap";
}

TEST(AudioRows, DroppedSoundFilesBecomeClipsAtThePointer)
{
    if (std::system("command -v sox >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "sox is not installed";
    // The process id in the name keeps test runs that go on at the same time out of each other's
    // folder.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kov-audiorows-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string wav = (dir / "tone.wav").string();
    ASSERT_EQ(std::system(("sox -q -n -r 8000 -c 1 -b 16 '" + wav + "' synth 2 sine 440").c_str()),
              0);
    TRowsCase t({{{0, 1000, 0}}, {{0, 1000, 0}}});
    const UnicodeString sound = UnicodeString(wav.begin(), wav.end());
    // Between the rows, 100 px from the rows' left: a new track at 1 with clips from 1 s on.
    EXPECT_EQ(t.Rows.DropFiles({sound, u"/nowhere/picture.jpg", sound}, {100, 161}), 2);
    ASSERT_EQ(t.Rows.Tracks->GetCount(), 3);
    ASSERT_EQ(t.Rows.Tracks->GetTrack(1)->Count(), 2);
    EXPECT_EQ(t.Model(1, 0).Start, 1000);
    EXPECT_EQ(t.Model(1, 1).Start, 3000);
    EXPECT_EQ(t.Model(1, 1).Duration, 2000);
    EXPECT_EQ(t.Rows.GetTrackCount(), 3);
    // Into the first row; far above the rows nothing is taken.
    EXPECT_EQ(t.Rows.DropFiles({sound}, {150, 130}), 1);
    EXPECT_EQ(t.Rows.Tracks->GetTrack(0)->Count(), 2);
    // y 10 is above the list, which starts at 100. A refused drop returns 0 and must not report a
    // change, as the count of two below confirms.
    EXPECT_EQ(t.Rows.DropFiles({sound}, {150, 10}), 0);
    EXPECT_EQ(t.Rows.DropFiles({u"/nowhere/x.wav"}, {150, 130}), 0);
    // A sound under another kind's name is not a sound file of the drop.
    const std::string renamed = (dir / "tone.txt").string();
    // The content is the same playable tone, so the refusal can only come from the file name's
    // extension.
    std::filesystem::copy_file(wav, renamed);
    EXPECT_EQ(t.Rows.DropFiles({UnicodeString(renamed.begin(), renamed.end())}, {150, 130}), 0);
    EXPECT_EQ(t.Changes, 2);
    ExpectReloadsEqual(t.Rows.Tracks.Get());
    std::filesystem::remove_all(dir);
}

TEST(AudioRows, ALinkedClipShowsItsBadgeAndSlideNumberAndTheStartMarker)
{
    TRowsCase t({{{500, 1000, 0}, {2000, 1000, 300}}});
    // Slide index 4 starts at 500 ms, as the first clip does, and the link to it goes on that
    // clip.
    t.Rows.Tracks->SetSlideTimes({0, 0, 0, 0, 500}, 5);
    ASSERT_TRUE(t.Rows.LinkItemToSlide(t.Clip(0, 0), 4));
    struct TPaintCase {
        int32_t Clip;
        size_t Images, Texts;
        bool Marker;
        const char* Why;
    };
    // The linked clip starts at the beginning of its file and the other has no link, so each case
    // shows one kind of decoration without the other.
    const TPaintCase cases[] = {
        {0, 1, 2, false, "linked to slide index 4: the badge, the number and the caption"},
        {1, 0, 1, true, "starting 300 ms into its file: the start marker and the caption"},
    };
    for (const TPaintCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TWaveItem* clip = t.Clip(0, c.Clip);
        ASSERT_TRUE(clip);
        test::TRecordingSurface s;
        clip->DrawCaption(&s, {2, 1, clip->Width() - 2, clip->Height() - 1},
                          {0, 0, clip->Width(), clip->Height()});
        EXPECT_EQ(s.Images.size(), c.Images);
        EXPECT_EQ(s.Texts.size(), c.Texts);
        // The start marker is recognised by its shape, a fill one pixel wide and 15 high at the
        // clip's left edge. Changing its size in the painting code means changing it here as well.
        const bool marker = std::any_of(s.Fills.begin(), s.Fills.end(), [](const auto& f) {
            return f.R.Left == 0 && f.R.Right == 1 && f.R.Height() == 15;
        });
        EXPECT_EQ(marker, c.Marker);
        if (c.Texts == 2) {
            EXPECT_GT(s.Texts[1].At.X, s.Texts[0].At.X) << "the caption follows the number";
        }
    }
    EXPECT_EQ(t.Clip(0, 0)->LinkIndex, 4);
}

TEST(AudioRows, WhereClipsOverlapThePreviousRightEdgeIsGrabbed)
{
    TRowsCase t({{{500, 1000, 0}, {1200, 1000, 0}}});
    TWaveItem* b = t.Clip(0, 1);
    // The first clip runs from 50 to 151 and the second starts at 120, so the edge lies 31 pixels
    // into the second clip.
    const int32_t edge = t.Clip(0, 0)->GetBoundsRect().Right - b->GetPosition().X;
    // The later clip lies on top. It answers 0 here so that the press goes through to the clip
    // below, whose right edge could not be reached otherwise.
    EXPECT_EQ(b->HitTest(edge, 30), 0) << "the previous clip's edge zone";
    EXPECT_EQ(b->HitTest(edge + 10, 30), tdmMove);
    EXPECT_EQ(b->HitTest(0, 30), tdmLeftEdge) << "its own left edge stays left of that zone";
}

TEST(AudioRows, HostileClipsLoadAndDragWithoutWrapping)
{
    // A clip of negative length, one of none, and one near the end of the 32-bit axis.
    TRowsCase t({{{-5000, -100, 0}, {100, 0, 0}, {1000, 1000, 0}, {2147483400, 3000, 0}}});
    ASSERT_EQ(t.Rows.GetTrack(0)->GetItemCount(), 4);
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_GE(t.Clip(0, k)->Width(), 1) << "clip " << k << " shows at least one pixel";
    // A Shift right-edge drag pushes the last clip to the end of the axis, not past it.
    TWaveItem* c = t.Clip(0, 2);
    const TPoint p = test::TTrackListCase::At(c, c->Width() - 1, 30);
    // 50 pixels are 500 ms. 2147483400 + 500 is past the limit, so the pushed clip has to stop at
    // 2147483647.
    t.DragFromTo(p, {p.X + 50, p.Y}, ssShift);
    ASSERT_EQ(t.Changes, 1);
    const TTrackFileList* row = t.Rows.Tracks->GetTrack(0);
    // The clip of negative length was loaded at -5000 and may stay there. A start below 0 on one
    // of the others would be the sign of a wrapped sum.
    for (const TTrackFile& f : row->Items)
        EXPECT_GE(int64_t(f.Start), f.Duration < 0 ? -5000 : 0) << "no start wrapped";
    EXPECT_EQ(row->Items.back().Start, 2147483647);
    ExpectReloadsEqual(t.Rows.Tracks.Get());
}

// The points of an envelope text.
std::vector<TGraphPoint> PointsOf(const UnicodeString& text)
{
    // Edits are checked by the points their text gives, which spares the tests from depending on
    // how the text is written.
    auto g = New<TGraphPointList>();
    ReadVolumeParams(g.Get(), text);
    std::vector<TGraphPoint> points;
    for (int32_t i = 0; i < g->Count; ++i)
        points.push_back(g->Get(i));
    return points;
}

// Root coordinates of point i of a clip's envelope editor.
TPoint EnvelopePoint(TWaveItem* clip, int32_t i)
{
    // The clip must have an editor, so envelopes have to be shown first. PointPos gives fractions
    // of a pixel in the editor's own coordinates; they are rounded because the mouse has whole
    // pixels.
    TWaveEnvelope* e = clip->Envelope;
    const auto p = e->Graph->PointPos(i, e->ScrollX, e->Height() - 1);
    return e->ClientToScreen(int32_t(std::lround(p.first)), int32_t(std::lround(p.second)));
}

TEST(AudioRows, EnvelopeEditorsLieOverTheirClipsWhileShown)
{
    TRowsCase t({{{500, 1000, 0}, {2000, 500, 0}}, {{3000, 500, 0}}});
    // A point is written as sample:level. At 44100 samples a second 11025 is 250 ms and 33075 is
    // 750 ms into the clip; level 65536 is full volume.
    t.Rows.Tracks->GetTrack(0)->Items[0].VolumeParams = u"11025:32768,33075:65536";
    t.Rows.Tracks->GetTrack(0)->Items[1].Volume = 40;
    // The two lines above changed the model behind the rows' back, so the rows are rebuilt from it
    // before anything is checked.
    ASSERT_TRUE(t.Rows.Changed());
    t.Changes = 0;
    EXPECT_FALSE(t.Clip(0, 0)->Envelope) << "none until envelopes are shown";
    t.Rows.SetShowEnvelopes(true);
    // The third number is the count of points expected. A clip without an envelope text still gets
    // one point, which stands for its volume.
    for (const auto [row, k, points] : {std::array{0, 0, 2}, {0, 1, 1}, {1, 0, 1}}) {
        SCOPED_TRACE("row " + std::to_string(row) + " clip " + std::to_string(k));
        TWaveItem* clip = t.Clip(row, k);
        ASSERT_TRUE(clip && clip->Envelope);
        TWaveEnvelope* e = clip->Envelope;
        // Positions are compared in root coordinates, which holds whichever parents the editor and
        // the clip have.
        EXPECT_EQ(e->ClientToScreen(0, 0).X, clip->ClientToScreen(0, 0).X);
        EXPECT_EQ(e->ClientToScreen(0, 0).Y, clip->ClientToScreen(0, 0).Y);
        EXPECT_EQ(e->Width(), clip->Width());
        EXPECT_EQ(e->Height(), clip->Height());
        EXPECT_EQ(e->Graph->Count, points);
        EXPECT_DOUBLE_EQ(e->Zoom, 0.1);
    }
    // 40 % of 65536 is 26214.4, cut to 26214.
    EXPECT_EQ(t.Clip(0, 1)->Envelope->Graph->Get(0).Y, 26214) << "a clip at 40 % without text";
    // Zooming lays them over their clips again.
    t.C.List->SetScale(0.2);
    t.C.List->UpdateLayout();
    EXPECT_EQ(t.Clip(0, 0)->Envelope->Width(), t.Clip(0, 0)->Width());
    EXPECT_EQ(t.Clip(0, 1)->Envelope->ClientToScreen(0, 0).X,
              t.Clip(0, 1)->ClientToScreen(0, 0).X);
    // The editor paints its line over the visible columns.
    test::TRecordingSurface s;
    t.Clip(0, 0)->Envelope->Paint(&s);
    EXPECT_EQ(s.Images.size(), 1u);
    t.Rows.SetShowEnvelopes(false);
    EXPECT_FALSE(t.Clip(0, 0)->Envelope);
    EXPECT_FALSE(t.Clip(1, 0)->Envelope);
    EXPECT_EQ(t.Changes, 0) << "showing edits nothing";
}

TEST(AudioRows, AnEnvelopeEditIsOneChangeOfTheModelClip)
{
    enum TEdit { kDragPoint, kAddOnLine, kRightOnOnlyPoint, kFadeIn, kBodyDrag };
    struct TEditCase {
        TEdit Edit;
        const char16_t* Text;
        const char* Why;
    };
    const TEditCase cases[] = {
        {kDragPoint, u"11025:32768,33075:32768", "a point dragged up in four steps"},
        {kAddOnLine, u"11025:32768,33075:32768", "a press on the line adds a point"},
        {kRightOnOnlyPoint, u"22050:32768", "the right button on the only point keeps its level"},
        {kFadeIn, u"11025:32768,33075:32768", "the fade-in handle dragged 20 pixels"},
        {kBodyDrag, u"11025:32768,33075:32768", "away from the line the clip itself moves"},
    };
    for (const TEditCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TRowsCase t({{{500, 1000, 0}}});
        t.Rows.Tracks->GetTrack(0)->Items[0].VolumeParams = c.Text;
        t.Rows.SetShowEnvelopes(true);
        ASSERT_TRUE(t.Rows.Changed());
        t.Changes = 0;
        TWaveItem* clip = t.Clip(0, 0);
        ASSERT_TRUE(clip && clip->Envelope);
        switch (c.Edit) {
        case kDragPoint: {
            // The drag goes straight up by 10 pixels. The bound below works out to 32768 + 18724 =
            // 51492, and the point's X must come back as exactly 33075, not as a value rounded to
            // a pixel.
            const TPoint p = EnvelopePoint(clip, 1);
            t.DragFromTo(p, {p.X, p.Y - 10});
            const std::vector<TGraphPoint> pts = PointsOf(t.Model(0, 0).VolumeParams);
            ASSERT_EQ(pts.size(), 2u);
            EXPECT_EQ(pts[0].Y, 32768);
            EXPECT_GT(pts[1].Y, 32768 + 8 * 65536 / 28);
            EXPECT_EQ(pts[1].X, 33075);
            break;
        }
        case kAddOnLine: {
            // Both points have the same level, so the line between them is flat and the middle at
            // a.Y lies on it.
            const TPoint a = EnvelopePoint(clip, 0), b = EnvelopePoint(clip, 1);
            const TPoint mid{(a.X + b.X) / 2, a.Y};
            t.C.Press(mid);
            t.C.Release(mid);
            EXPECT_EQ(PointsOf(t.Model(0, 0).VolumeParams).size(), 3u);
            break;
        }
        case kRightOnOnlyPoint: {
            const TPoint p = EnvelopePoint(clip, 0);
            // The only point can't simply go, since the clip would lose its level. The text
            // becomes empty and the level moves to Volume: 32768 of 65536 is 50 %.
            t.C.T.Mouse(p, fkDown, fbRight, ssRight);
            t.C.T.Mouse(p, fkUp, fbRight, 0);
            EXPECT_EQ(t.Model(0, 0).VolumeParams, u"");
            EXPECT_EQ(t.Model(0, 0).Volume, 50) << "the level became the clip's volume";
            break;
        }
        case kFadeIn: {
            // The handle sits in the top left corner of the editor. 20 pixels to the right are 200
            // ms of fade, and the envelope's points are left alone.
            const TPoint p = clip->Envelope->ClientToScreen(1, 1);
            t.DragFromTo(p, {p.X + 20, p.Y});
            EXPECT_EQ(t.Model(0, 0).FadeIn, 200);
            EXPECT_EQ(t.Model(0, 0).VolumeParams, c.Text);
            break;
        }
        case kBodyDrag: {
            // The level of 32768 puts the line around half height, so y 50 misses it. The editor
            // covers the clip, yet such a press has to reach the clip and move it by 30 pixels,
            // which is 300 ms.
            const TPoint p = clip->ClientToScreen(50, 50);
            t.DragFromTo(p, {p.X + 30, p.Y});
            EXPECT_EQ(t.Model(0, 0).Start, 800);
            EXPECT_EQ(t.Model(0, 0).VolumeParams, c.Text);
            break;
        }
        }
        EXPECT_EQ(t.Changes, 1) << "one change, one undo step";
        EXPECT_EQ(t.Model(0, 0).Start, c.Edit == kBodyDrag ? 800 : 500);
        ASSERT_TRUE(t.Clip(0, 0) && t.Clip(0, 0)->Envelope) << "rebuilt with the rows";
        // With an empty text the editor still shows the one point made from the volume, while
        // PointsOf finds none. One is taken off for that case.
        EXPECT_EQ(PointsOf(t.Model(0, 0).VolumeParams).size(),
                  size_t(t.Clip(0, 0)->Envelope->Graph->Count) -
                      (t.Model(0, 0).VolumeParams.empty() ? 1 : 0));
        ExpectReloadsEqual(t.Rows.Tracks.Get());
    }
}

TEST(AudioRows, AnEnvelopeDragScrollsTheListAndFollowsIt)
{
    TRowsCase t({{{500, 5000, 0}}});
    // The clip is 5000 ms long, so at 0.1 pixels a millisecond it is wider than the 400-pixel list
    // and the drag has a reason to scroll.
    t.Rows.Tracks->GetTrack(0)->Items[0].VolumeParams = u"11025:32768,198450:32768";
    t.Rows.SetShowEnvelopes(true);
    ASSERT_TRUE(t.Rows.Changed());
    t.Changes = 0;
    std::vector<int32_t> moves;
    int32_t ends = 0;
    t.Rows.OnDragMove = [&](TWaveTrackList*, int32_t x) { moves.push_back(x); };
    t.Rows.OnDragEnd = [&](TWaveTrackList*) { ++ends; };
    TWaveItem* clip = t.Clip(0, 0);
    ASSERT_TRUE(clip && clip->Envelope);
    const TPoint p = EnvelopePoint(clip, 0);
    // Taken before the drag. Scrolling moves the content and not the viewport, so the value stays
    // good.
    const int32_t viewportX = t.C.List->Viewport->ClientToScreen(0, 0).X;
    t.C.Press(p);
    t.C.Drag({p.X + 200, p.Y});
    t.C.Drag({p.X + 250, p.Y});
    ASSERT_EQ(moves.size(), 2u) << "every move of the drag asks the list to scroll";
    // The handler gets x relative to the viewport, not to the root or the clip.
    EXPECT_EQ(moves[1], p.X + 250 - viewportX);
    TWaveEnvelope* e = clip->Envelope;
    const int32_t before = e->Graph->Get(0).X;
    // One pixel is 10 ms or 441 samples, so 250 pixels move the point from 11025 to about 121275.
    // The tolerance is one pixel, for the rounding of the press position.
    EXPECT_NEAR(before, 11025 + 250 * 441, 441);
    // The timeline scrolls 50 pixels under the still mouse: the point stays under it, 50
    // pixels later in the clip.
    TFrameControl* content = t.C.List->Content;
    // Moving the content left by 50 is a scroll without a mouse event. The point must gain 50 *
    // 441 = 22050 samples from that alone, or it would slide away from the pointer.
    content->SetPosition(content->GetPosition().X - 50, content->GetPosition().Y);
    EXPECT_NEAR(e->Graph->Get(0).X, before + 50 * 441, 441);
    EXPECT_EQ(ends, 0);
    t.C.Release({p.X + 250, p.Y});
    EXPECT_EQ(ends, 1) << "the release stops the scrolling";
    EXPECT_EQ(t.Changes, 1);
    EXPECT_NEAR(PointsOf(t.Model(0, 0).VolumeParams)[0].X, before + 50 * 441, 441);
}

TEST(AudioRows, TheEnvelopeFollowsTheCopyOfAClipMovedToAnotherRow)
{
    TRowsCase t({{{500, 1000, 0}, {2500, 500, 0}}, {{3000, 500, 0}}});
    t.Rows.SetShowEnvelopes(true);
    TWaveItem* clip = t.Clip(0, 0);
    // A press at y 50 takes hold of the clip and not of its envelope, so this becomes a drag
    // between rows. y 190 is the middle of the second row.
    const TPoint p = test::TTrackListCase::At(clip, 30, 50);
    t.DragFromTo(p, {p.X, 190}, 0, [&] {
        // The clip itself is hidden while its copy shows, so the editor has to lie over the copy
        // or it would stay behind on the old row.
        ASSERT_TRUE(clip->Ghost && clip->Envelope);
        EXPECT_EQ(clip->Envelope->ClientToScreen(0, 0).Y, clip->Ghost->ClientToScreen(0, 0).Y);
        EXPECT_TRUE(clip->Envelope->GetVisible());
    });
    ASSERT_EQ(t.Rows.Tracks->GetCount(), 2);
    EXPECT_EQ(t.Rows.Tracks->GetTrack(1)->Count(), 2);
}

TEST(AudioRows, MuteAndLockIconsSitAtTheVisibleRightEdgeAndAClickClearsThem)
{
    TRowsCase t({{{500, 1000, 0}}, {{3000, 500, 0}}, {{0, 500, 0}}});
    // The flags are set in the model; the icons come with the rebuild that Changed does.
    t.Rows.Tracks->GetTrack(0)->IsMute = true;
    t.Rows.Tracks->GetTrack(1)->Locked = true;
    ASSERT_TRUE(t.Rows.Changed());
    t.Changes = 0;
    TWaveTrack* r0 = t.Rows.GetTrack(0);
    TWaveTrack* r1 = t.Rows.GetTrack(1);
    ASSERT_TRUE(r0->MuteIcon && r1->LockIcon);
    EXPECT_FALSE(r0->LockIcon);
    EXPECT_FALSE(r1->MuteIcon);
    EXPECT_FALSE(t.Rows.GetTrack(2)->MuteIcon || t.Rows.GetTrack(2)->LockIcon);
    EXPECT_EQ(r0->MuteIcon->Width(), 16);
    EXPECT_EQ(r0->MuteIcon->Height(), 16);
    EXPECT_EQ(r1->LockIcon->Width(), 12);
    EXPECT_EQ(r1->LockIcon->Height(), 14);
    TFrameControl* view = t.C.List->Viewport;
    // Both helpers work in root coordinates because an icon's parent scrolls with the content
    // while the viewport stands still.
    const auto right = [](TFrameControl* c) { return c->ClientToScreen(c->Width(), 0).X; };
    const auto top = [](TFrameControl* c) { return c->ClientToScreen(0, 0).Y; };
    // The row is far wider than the view, so an icon placed at the row's own right end would be
    // out of sight. It keeps 6 pixels from the viewport's edge instead.
    EXPECT_EQ(right(r1->LockIcon), right(view) - 6);
    EXPECT_EQ(top(r1->LockIcon), top(r1) + 5);
    EXPECT_EQ(right(r0->MuteIcon), right(view) - 6);
    EXPECT_EQ(top(r0->MuteIcon), top(r0) + 6);

    // LockAll locks every row: the mute icon moves left of the lock.
    t.Rows.SetLockAll(true);
    ASSERT_TRUE(r0->LockIcon && t.Rows.GetTrack(2)->LockIcon);
    EXPECT_EQ(right(r0->MuteIcon), r0->LockIcon->ClientToScreen(0, 0).X - 4);
    // Scrolled sideways the icons stay at the edge of what is seen.
    t.C.List->Content->SetPosition(-300, t.C.List->Content->GetPosition().Y);
    EXPECT_EQ(right(r0->LockIcon), right(view) - 6);
    EXPECT_EQ(right(r0->MuteIcon), r0->LockIcon->ClientToScreen(0, 0).X - 4);
    t.C.List->Content->SetPosition(0, t.C.List->Content->GetPosition().Y);
    t.Rows.SetLockAll(false);
    EXPECT_FALSE(r0->LockIcon) << "not locked itself";
    ASSERT_TRUE(r1->LockIcon);
    EXPECT_EQ(t.Changes, 0);

    // A click on an icon clears its flag: the model changes once and the rows reload.
    const TPoint mute = r0->MuteIcon->ClientToScreen(8, 8);
    t.C.Press(mute);
    t.C.Release(mute);
    EXPECT_EQ(t.Changes, 1);
    EXPECT_FALSE(t.Rows.IsTrackMuted(0));
    EXPECT_FALSE(t.Rows.GetTrack(0)->MuteIcon);
    // The click on the mute icon has rebuilt the rows, so the lock icon is looked up again and not
    // through r1.
    const TPoint lock = t.Rows.GetTrack(1)->LockIcon->ClientToScreen(6, 7);
    t.C.Press(lock);
    t.C.Release(lock);
    EXPECT_EQ(t.Changes, 2);
    EXPECT_FALSE(t.Rows.IsTrackLocked(1));
    EXPECT_FALSE(t.Rows.GetTrack(1)->LockIcon);
    EXPECT_FALSE(t.Rows.SetTrackLocked(9, true)) << "out of range";
    EXPECT_FALSE(t.Rows.SetTrackMuted(0, false)) << "unchanged";
    ExpectReloadsEqual(t.Rows.Tracks.Get());
}

TEST(AudioRows, DoubleAndContextClicksOfClipsGoToTheEventsCaller)
{
    TRowsCase t({{{500, 1000, 0}}, {{0, 500, 0}, {3000, 500, 0}}});
    auto events = New<TSlidePanelEvents>();
    // The caller passes the list on as the sender of its events, which the open handler checks.
    auto caller = New<TSlideEventsCaller>(t.C.List, events.Get());
    t.Rows.Events = caller.Get();
    std::vector<std::string> heard;
    events->OnOpenSoundClip = [&](TRefObject* sender, const UnicodeString& guid, int32_t a,
                                  int32_t b) {
        EXPECT_EQ(sender, t.C.List);
        heard.push_back("open " + UnicodeToUTF8(guid) + " " + std::to_string(a) + " " +
                        std::to_string(b));
    };
    events->OnSoundContextMenu = [&](TRefObject*, int32_t x, int32_t y, TRefObject* clip,
                                     int32_t a, int32_t b) {
        EXPECT_EQ(clip, t.Clip(a, b));
        heard.push_back("menu " + std::to_string(x) + "," + std::to_string(y) + " " +
                        std::to_string(a) + " " + std::to_string(b));
    };
    TWaveItem* clip = t.Clip(1, 1);
    const TPoint p = test::TTrackListCase::At(clip, 20, 30);
    // A double click is a press, a release, a press with the double click, a release.
    t.C.Press(p);
    t.C.Release(p);
    // The second press comes before the double click message, so a drag could begin here. The
    // start of 3000 checked below shows that none took effect.
    t.C.Press(p);
    t.C.T.Mouse(p, 3, fbLeft, ssLeft);
    t.C.Release(p);
    t.C.T.Mouse(p, fkDown, fbRight, ssRight);
    t.C.T.Mouse(p, fkUp, fbRight, 0);
    const std::string guid = UnicodeToUTF8(t.Model(1, 1).GUID);
    // Comparing the whole list also proves that the single clicks raised nothing and that each
    // event came once.
    EXPECT_EQ(heard, (std::vector<std::string>{
                         "open " + guid + " 1 1",
                         "menu " + std::to_string(p.X) + "," + std::to_string(p.Y) + " 1 1"}));
    EXPECT_EQ(t.Changes, 0) << "clicks edit nothing";
    EXPECT_EQ(t.Model(1, 1).Start, 3000);
    // The caller is declared after t and so is destroyed before it. Clearing the pointer keeps the
    // rows from holding a dead object in between.
    t.Rows.Events = nullptr;
}

class AudioRowWaves : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::system("command -v sox >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "sox is not installed";
        ASSERT_NE(AppPostman, nullptr);
        CreateApplication();
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp skipped the test, and the application was not created
        // then.
        if (Application)
            Free(Application);
    }
    test::TTempFolder Tmp;
};

// Ends the application's run once the clip's waveform is ready or failed.
class TClipWaveWaiter : public TEventHandler {
public:
    explicit TClipWaveWaiter(TWaveFormData* d) : Data(d) { d->GetEvents()->Add(1, this); }
    void HandleEvent(TRefObject*, int32_t code, void*) override
    {
        // Events with another code are ignored. A failure ends the run as well, so the test fails
        // at its next check and doesn't hang.
        if (code == 1 && (Data->IsReady() || (Data->Source && Data->Source->Failed)))
            Application->Terminate();
    }
    TWaveFormData* Data;
};

TEST_F(AudioRowWaves, TheCaptionFollowsTheExtractionAndTheWaveformIsPaintedBelowIt)
{
    const std::string wav = (Tmp.Path() / "tone.wav").string();
    ASSERT_EQ(std::system(("sox -q -n -r 44100 -c 1 -b 16 '" + wav + "' synth 3 sine 440 vol 0.5")
                              .c_str()),
              0);
    {
        TRowsCase t({{{0, 3000, 0}}});
        t.Rows.Tracks->GetTrack(0)->Items[0].FileName = Tmp / "tone.wav";
        // The store has to be in place before Changed, since the clips made by that call use it on
        // their first paint.
        t.Rows.Store = New<TWaveFormStore>(New<TWaveCache>(Tmp / "cache"));
        ASSERT_TRUE(t.Rows.Changed());
        TWaveItem* clip = t.Clip(0, 0);
        ASSERT_TRUE(clip);
        // A clip never drawn asks nothing of the cache: the first paint asks.
        EXPECT_EQ(clip->WaveData, nullptr);
        EXPECT_TRUE(t.Rows.Store->Queue.empty());
        EXPECT_EQ(clip->Caption, u"tone.wav");
        {
            test::TRecordingSurface first;
            clip->DrawCaption(&first, {2, 1, clip->Width() - 2, clip->Height() - 1},
                              {0, 0, clip->Width(), clip->Height()});
        }
        ASSERT_TRUE(clip->WaveData);
        EXPECT_EQ(t.Rows.Store->Queue.size(), 1u);
        EXPECT_EQ(clip->Caption, u"tone.wav") << "not changed inside the paint";
        // The paint has only posted the new caption, because changing it there would ask for
        // another paint from inside the first. Handling the waiting messages carries it out.
        Application->ProcessMessages(0, 0);
        // Either outcome is right: a quick extraction may have finished already, and the caption
        // is then the plain name again.
        EXPECT_TRUE(clip->Caption != u"tone.wav" || clip->WaveData->IsReady())
            << "the caption says the waveform is on its way right after the paint";
        clip->WaveData->Progress = 0.42f;
        clip->UpdateCaption();
        EXPECT_EQ(clip->Caption, u"42% - tone.wav");

        auto waiter = New<TClipWaveWaiter>(clip->WaveData.Get());
        Application->Run();
        ASSERT_TRUE(clip->WaveData->IsReady());
        EXPECT_EQ(clip->Caption, u"tone.wav") << "redone by the data's event";
        // A rebuild of the rows keeps the waveform of a clip shown before.
        ASSERT_TRUE(t.Rows.Changed());
        clip = t.Clip(0, 0);
        ASSERT_TRUE(clip && clip->WaveData && clip->WaveData->IsReady());

        test::TRecordingSurface s;
        clip->DrawCaption(&s, {2, 1, clip->Width() - 2, clip->Height() - 1},
                          {0, 0, clip->Width(), clip->Height()});
        // 3000 ms give 301 pixels, more than one tile of kWaveTileWidth, so the second image
        // starts where the first tile ends.
        ASSERT_EQ(s.Images.size(), 2u) << "301 pixels: two tiles";
        EXPECT_EQ(s.Images[0].At.X, 0);
        // The top 20 pixels belong to the caption; the tiles are made 20 pixels lower than the
        // clip to fit beneath it.
        EXPECT_EQ(s.Images[0].At.Y, 20);
        EXPECT_EQ(s.Images[1].At.X, kWaveTileWidth);
        EXPECT_EQ(s.Images[0].Image->Params.Height, clip->Height() - 20);
        // The waiter has a plain pointer to the data, so it goes before the clip and the store do.
        waiter.Reset();
    }
}

}  // namespace
}  // namespace kov
