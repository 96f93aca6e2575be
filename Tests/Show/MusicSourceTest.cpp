// The music of a show as the music player takes it: the play list and each slide's sounds.
#include "ShowTestSupport.h"
#include "MusicConverterUtils.h"
#include "qxCompositeClasses.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxKovMusicSource2.h"

namespace kov {
namespace {

using test::ShowDoc;
using test::ShowText;
using test::SourceOver;

// Checks what the music player is given for a show: a play list and, for each slide, a description
// and a length of its sounds. The tests write a show as text, ShowDoc parses it, SourceOver puts a
// show source over the document and a TKovMusicSource is made from that source. MusicBlock and
// Comment supply the music objects, one for the whole show and one for a slide. The last test also
// compares the show source's times with ReadSlideClipRegion.
std::string MusicBlock(int32_t ms, bool repeat)
{
    return "object Music:Music\n object T:TMusicTrack\n  object I:TMusicItem\n"
           "   FileName=song.mp3\n   Duration=" + std::to_string(ms) +
           "\n  end\n end\n object O:TMusicOptions\n  IsRepeat=" + (repeat ? "1" : "0") +
           "\n end\nend\n";
}

std::string Comment(const char* file, int32_t ms)
{
    return std::string("object Music:Music\n object C:TSoundComment\n  FileName=") + file +
           "\n  Duration=" + std::to_string(ms) + "\n end\nend\n";
}

TEST(MusicSource, WithoutAMusicObjectMusicIsOnAndTheListEmpty)
{
    TRef<TIniFile> doc = ShowDoc(ShowText("", "", {{5000}, {10000}}));
    TRef<TKovMusicSource> m = New<TKovMusicSource>(SourceOver(doc.Get()).Get());
    EXPECT_TRUE(m->MusicEnabled);
    EXPECT_EQ(m->PlayList->Count(), 0);
    ASSERT_EQ(m->SlideInfos.size(), 2u);
    EXPECT_EQ(m->SlideInfos[0]->NextSlide, 1);
    // After the last slide the index wraps to the first; NextSlide counts from 0.
    EXPECT_EQ(m->SlideInfos[1]->NextSlide, 0);
    EXPECT_EQ(m->SlideInfos[1]->Times[0], 5000);
    EXPECT_EQ(m->SlideInfos[1]->Times[1], 10000);
    EXPECT_TRUE(m->SlideInfos[0]->Description.empty());
    // Index 5 of an empty list gives an item without name or length, not a failure.
    const TMusicItemInfo none = m->PlayList->GetItem(5);
    EXPECT_TRUE(none.FileName.empty());
    EXPECT_EQ(none.Duration, 0);
}

TEST(MusicSource, RepeatingListsMoveLaterRoundsOnAndDisabledMusicReadsNothing)
{
    TRef<TIniFile> doc =
        ShowDoc(ShowText(MusicBlock(60000, true) + "opt_syncmode=1\n", "", {{5000}}));
    TRef<TKovMusicSource> m = New<TKovMusicSource>(SourceOver(doc.Get()).Get());
    ASSERT_EQ(m->PlayList->Count(), 1);
    EXPECT_TRUE(m->PlayList->Repeat);
    EXPECT_TRUE(m->Synced);
    // Index 3 of a list with one item is that item in its fourth round, so it starts after three
    // whole rounds: 3 * 60000 = 180000.
    const TMusicItemInfo third = m->PlayList->GetItem(3);
    EXPECT_EQ(third.StartTime, 180000);
    EXPECT_EQ(third.Duration, 60000);
    EXPECT_TRUE(IsCompositeText(third.FileName));

    // substr(20) drops the block's own opening line, 19 characters with its newline, and one space
    // of indent, so that music_disable becomes the first key of a single Music object.
    TRef<TIniFile> off = ShowDoc(ShowText(
        "object Music:Music\n music_disable=1\n" + MusicBlock(60000, true).substr(20), "",
        {{5000}}));
    m = New<TKovMusicSource>(SourceOver(off.Get()).Get());
    EXPECT_FALSE(m->MusicEnabled);
    EXPECT_EQ(m->PlayList->Count(), 0);
}

TEST(MusicSource, SlideSoundsEndWithTheSlideOrPlayOnToTheNextComment)
{
    // Slide 1 has a long comment; slide 3 brings a comment of its own.
    const std::vector<test::TSlideSpec> slides = {
        {4000, "dissolve", 0, Comment("long.wav", 60000)},
        {8000},
        {12000, "dissolve", 0, Comment("next.wav", 1000)},
        {16000}};
    TRef<TIniFile> cut = ShowDoc(ShowText("", "", slides));
    TRef<TKovMusicSource> m = New<TKovMusicSource>(SourceOver(cut.Get()).Get());
    EXPECT_TRUE(m->CutSlideSounds);
    // The slide lasts 4000 ms, so the 60000 ms file is cut there; slide 3 lasts 4000 ms too, but
    // its 1000 ms file ends first. The shorter of the two counts.
    EXPECT_EQ(m->SlideInfos[0]->Length, 4000);
    EXPECT_EQ(m->SlideInfos[2]->Length, 1000);
    EXPECT_TRUE(m->SlideInfos[1]->Description.empty());

    TRef<TIniFile> on = ShowDoc(ShowText("opt_fullyplaysound=1\n", "", slides));
    m = New<TKovMusicSource>(SourceOver(on.Get()).Get());
    EXPECT_FALSE(m->CutSlideSounds);
    EXPECT_EQ(m->SlideInfos[0]->Length, 8000);   // to the end of slide 2
    EXPECT_EQ(m->SlideInfos[2]->Length, 1000);   // its own file is shorter than the rest
}

TEST(MusicSource, AFailedRecordingDoesNotEndTheSlideSoundsBeforeIt)
{
    // Slide 3's comment is a recording that failed: it plays nothing, so slide 1's sounds play
    // on over it as over a slide without a comment.
    auto firstLength = [](const std::string& third) {
        const std::vector<test::TSlideSpec> slides = {
            {4000, "dissolve", 0, Comment("long.wav", 60000)},
            {8000},
            {12000, "dissolve", 0, third},
            {16000}};
        TRef<TIniFile> doc = ShowDoc(ShowText("opt_fullyplaysound=1\n", "", slides));
        return New<TKovMusicSource>(SourceOver(doc.Get()).Get())->SlideInfos[0]->Length;
    };
    const auto without = firstLength("");
    // Slide 3 begins at 8000, so a longer sound must have passed over it. The exact length is left
    // open and serves as the measure for the failed recordings below.
    EXPECT_GT(without, 8000);
    EXPECT_EQ(firstLength(Comment("next.wav", 1000)), 8000);
    // The file name error marks the failed recording, in small or capital letters, and its 1000 ms
    // then count for nothing.
    EXPECT_EQ(firstLength(Comment("error", 1000)), without);
    EXPECT_EQ(firstLength(Comment("ERROR", 1000)), without);
}

TEST(MusicSource, AClipGivesASlideWithoutAMusicObjectASound)
{
    TRef<TIniFile> doc = ShowDoc(ShowText(
        "", "",
        {{4000},
         {9000, "dissolve", 0,
          "object V:Video\n FileName=film.mp4\n StartKOVTime=1000\n Duration=3000\nend\n"}}));
    TRef<TKovMusicSource> m = New<TKovMusicSource>(SourceOver(doc.Get()).Get());
    EXPECT_TRUE(m->SlideInfos[0]->Description.empty());
    // The clip starts 1000 ms into the slide and lasts 3000, so the sounds end at 4000, within the
    // slide's 5000.
    EXPECT_EQ(m->SlideInfos[1]->Length, 4000);
    TRef<TCompositeParams> mix = New<TCompositeParams>();
    ASSERT_TRUE(mix->LoadFromText(m->SlideInfos[1]->Description));
    ASSERT_EQ(mix->Count(), 1);
    EXPECT_EQ(mix->Get(0)->FileName, u"film.mp4");
    EXPECT_EQ(mix->Get(0)->TimeLine, 1000);
}

// The music source takes each slide's clip region from the show source's times; they are the
// region the document's own reading gives (the soundtrack export's), transitions and a
// repeating show's wrap included.
TEST(MusicSource, ClipRegionsAreTheDocumentsRegions)
{
    // 60000 ms is longer than any region here, so the sound's end shows where the region was cut.
    const std::string fx = "object A:Audio\n FileName=fx.wav\n StartKOVTime=200\n"
                           " Duration=60000\nend\n";
    const std::vector<test::TSlideSpec> slides = {
        {4000, "dissolve", 500, fx}, {9000, "dissolve", 1200, fx}, {9000, "dissolve", 300},
        {15000, "dissolve", 800, fx}, {16000, "default", 0, fx}};
    const std::string kDissolve = "  object dissolve:dissolve\n    checked=1\n  end\n";
    for (const char* repeat : {"repeat", "stop"}) {
        SCOPED_TRACE(repeat);
        TRef<TIniFile> doc =
            ShowDoc(ShowText(std::string("opt_repeat=") + repeat + "\n", kDissolve, slides, 700));
        TRef<qxKovSource2::TKovSource> src = SourceOver(doc.Get());
        TRef<TKovMusicSource> m = New<TKovMusicSource>(src.Get());
        TRef<TKOVEffectManager> effects =
            New<TKOVEffectManager>(new TIniEffectManagerData(doc.Get()));
        for (int32_t i = 0; i < int32_t(slides.size()); ++i) {
            SCOPED_TRACE(i + 1);
            TSlideTiming t;
            src->GetTiming(i, t);
            // This reading counts slides from 1, GetTiming from 0.
            const TSlideClipRegion r = ReadSlideClipRegion(src->Model.Get(), effects.Get(), 0, i + 1);
            EXPECT_EQ(r.Start, t.SlideStart);
            // The region lasts until the slide's out-transition is over: with a start of 0, an
            // OutStart of 4000 and an OutDuration of 1200 it would be 5200 ms.
            EXPECT_EQ(r.Length, t.OutDuration + t.OutStart - t.SlideStart);
            if (slides[size_t(i)].Extra.empty())
                continue;
            // The audio object is cut where the region ends.
            TRef<TCompositeParams> mix = New<TCompositeParams>();
            ASSERT_TRUE(mix->LoadFromText(m->SlideInfos[size_t(i)]->Description));
            ASSERT_EQ(mix->Count(), 1);
            // The sound starts 200 ms into the region, so that much less of it is left: 5000 of
            // 5200 ms.
            EXPECT_EQ(mix->Get(0)->Duration, int32_t(r.Length) - 200);
        }
    }
}

}  // namespace
}  // namespace kov
