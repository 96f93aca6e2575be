// Sound-track edits of the audio rows: dropped sound files become clips one after another on a
// row or on a new row, a slide keeps one linked clip per track, overlap warnings, and every
// edit saves a project that loads back equal.
#include "TimelineTestUtil.h"
#include "qxIni.h"
#include "qxKovMusicUtils.h"
#include "qxKovWaveTracks.h"

namespace kov {
namespace {

// A model of rows clips, each clip 1 s long at whole seconds.
TRef<TTrackListAuto> Model(int32_t rows)
{
    auto m = New<TTrackListAuto>();
    for (int32_t r = 0; r < rows; ++r) {
        UnicodeString guid;
        m->AddTrackWithFile(guid, r, {u"row" + UnicodeString(1, char16_t(u'0' + r)) + u".wav",
                                      1000 * r, 1000, 0});
    }
    return m;
}

// What the model saves, loaded back, saved again: both texts of every clip must agree.
void ExpectReloadsEqual(TTrackList* model)
{
    auto saved = New<TIniObject>();
    model->SaveToIni(saved.Get());
    auto again = New<TTrackListAuto>();
    ASSERT_TRUE(again->LoadFromIni(saved.Get(), false));
    ASSERT_EQ(again->GetCount(), model->GetCount());
    for (int32_t t = 0; t < model->GetCount(); ++t) {
        ASSERT_EQ(again->GetTrack(t)->Count(), model->GetTrack(t)->Count());
        for (int32_t i = 0; i < model->GetTrack(t)->Count(); ++i) {
            const TTrackFile& a = model->GetTrack(t)->Items[size_t(i)];
            const TTrackFile& b = again->GetTrack(t)->Items[size_t(i)];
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
    const TDroppedSound none[] = {{u"folder", 0}, {u"picture.jpg", 0}, {u"bad.wav", -5}};
    EXPECT_EQ(DropSoundClips(m.Get(), 0, true, 0, none, first), 0);
    EXPECT_EQ(m->GetCount(), 1) << "no empty track is made";
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(DropSoundClips(m.Get(), -1, false, 0, kThree, first), 0) << "no target";

    std::vector<TDroppedSound> many(kMaxDroppedSounds + 500, {u"x.wav", 1});
    EXPECT_EQ(DropSoundClips(m.Get(), 0, false, 0, many, first), kMaxDroppedSounds);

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
    ASSERT_TRUE(LinkClipToSlide(m.Get(), 0, 1, 3));
    const UnicodeString one = row->Items[1].GUID;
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
        ASSERT_EQ(w.size(), c.Warnings.size());
        for (size_t i = 0; i < w.size(); ++i)
            EXPECT_TRUE(SameRect(w[i], c.Warnings[i]));
    }
}

}  // namespace
}  // namespace kov
