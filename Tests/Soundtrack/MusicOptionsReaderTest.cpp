// Music blocks into mix descriptions: placement, cross-fades, pauses, links to slides, muted and
// random tracks, sound comments and hostile numbers.
#include "IniTestDoc.h"
#include "KovTest.h"
#include "MusicConverterUnit.h"
#include "qxCompositeAudioSource.h"
#include "qxCompositeClasses.h"
#include "qxIni.h"
#include "qxStrHashLookup.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include <string>
#include <vector>

namespace kov {
namespace {

using test::IniDocFromText;

// The section has to be in the text, because FindSection's result is used unchecked. Callers keep
// the TIniFile alive in a TRef while they use the plain pointer returned here.
TIniList* MusicOf(TIniFile* ini, const char16_t* section = u"Main")
{
    return TIniFile::FindSection(ini, section)->FindObjectOfType(u"Music", u"Music");
}

// Parses the mix text the reader wrote back into objects, so the tests compare start times,
// lengths and envelopes instead of the wording of the text.
TRef<TCompositeParams> Mix(const UnicodeString& text)
{
    TRef<TCompositeParams> p = New<TCompositeParams>();
    p->LoadFromText(text);
    return p;
}

// (time, value) pairs of envelope k of item i.
std::vector<std::pair<int32_t, int32_t>> Env(TCompositeParams& p, int i, int k)
{
    // An envelope index with no envelope gives an empty list, so a comparison fails and prints the
    // points instead of crashing. The item index gets no such check, which is why the tests assert
    // the mix's item count before calling this.
    std::vector<std::pair<int32_t, int32_t>> r;
    TVolumeParams* env = p.Get(i)->Volumes->Get(k);
    if (env)
        for (auto& pt : env->Points)
            r.emplace_back(pt->Time, pt->Value);
    return r;
}

using Points = std::vector<std::pair<int32_t, int32_t>>;

TEST(MusicOptionsReader, TwoTracksLastAsLongAsTheLongerEachFromZero)
{
    // T1 plays A and then B, 3000 + 4000 = 7000 ms, while T2 holds only C with 5000 ms. The music
    // lasts as long as the longer track, 7000, not the sum of 12000. Items come out track by
    // track, so C is item 2 and starts again from 0.
    TRef<TIniFile> ini = IniDocFromText(
        "[Main]\n"
        "object Music:Music\n"
        " object T1:TMusicTrack\n"
        "  object A:TMusicItem\n   FileName=a.wav\n   Duration=3000\n  end\n"
        "  object B:TMusicItem\n   FileName=b.wav\n   Duration=4000\n  end\n"
        " end\n"
        " object T2:TMusicTrack\n"
        "  object C:TMusicItem\n   FileName=c.wav\n   Duration=5000\n  end\n"
        " end\n"
        " object O:TMusicOptions\n  IsRepeat=1\n end\n"
        "end\n");
    TRef<TMusicOptionsReader> r = New<TMusicOptionsReader>(ShowModelOf(ini.Get()).Get());
    r->ReadMusic(MusicOf(ini.Get()), {}, false);
    EXPECT_EQ(r->MusicDuration, 7000);
    EXPECT_TRUE(r->IsRepeat);
    TRef<TCompositeParams> p = Mix(r->MusicMix);
    ASSERT_EQ(p->Count(), 3);
    EXPECT_EQ(p->Get(0)->TimeLine, 0);
    EXPECT_EQ(p->Get(1)->TimeLine, 3000);
    EXPECT_EQ(p->Get(2)->TimeLine, 0);
    EXPECT_EQ(p->Get(2)->FileName, u"c.wav");
    EXPECT_EQ(p->Duration, 7000);

    // The mixer takes the text with the stated length.
    TRef<TCompositeAudioSource> src = OpenCompositeSource(r->MusicMix, 0, 44100);
    // A null source has to stop the test here, since the next line reads its length.
    ASSERT_TRUE(src);
    EXPECT_EQ(src->DurationMs, 7000);
}

TEST(MusicOptionsReader, CrossFadesAndPauses)
{
    const std::string items =
        "  object A:TMusicItem\n   FileName=a.wav\n   Duration=10000\n  end\n"
        "  object B:TMusicItem\n   FileName=b.wav\n   Duration=6000\n   CrossMode=0\n"
        "   Cross=2000\n  end\n"
        "  object C:TMusicItem\n   FileName=c.wav\n   Duration=1000\n   CrossMode=1\n"
        "   Pause=1500\n  end\n";
    TRef<TIniFile> ini = IniDocFromText("[Main]\nobject Music:Music\n object T:TMusicTrack\n" +
                                        items + " end\nend\n");
    // No show model is needed as long as no item is linked to a slide.
    TRef<TMusicOptionsReader> r = New<TMusicOptionsReader>(nullptr);
    r->ReadMusic(MusicOf(ini.Get()), {}, false);
    TRef<TCompositeParams> p = Mix(r->MusicMix);
    ASSERT_EQ(p->Count(), 3);
    // B starts 2000 before A ends, fading in; A fades out under it.
    EXPECT_EQ(p->Get(1)->TimeLine, 8000);
    // Envelope times count from the item's own start and not from the start of the mix: B's ramp
    // begins at 0 although B is placed at 8000. A value of 1000 is full level.
    EXPECT_EQ(Env(*p, 1, 0), (Points{{0, 0}, {2000, 1000}}));
    EXPECT_EQ(Env(*p, 0, 0), (Points{{8000, 1000}, {10000, 0}}));
    // C starts 1500 after B's end.
    EXPECT_EQ(p->Get(2)->TimeLine, 14000 + 1500);
    // B runs from 8000 to 14000; the pause of 1500 and C's 1000 ms bring the end to 16500.
    EXPECT_EQ(r->MusicDuration, 16500);

    // The same B first in its track only fades in, from 0.
    TRef<TIniFile> first = IniDocFromText(
        "[Main]\nobject Music:Music\n object T:TMusicTrack\n"
        "  object B:TMusicItem\n   FileName=b.wav\n   Duration=6000\n   Cross=2000\n  end\n"
        " end\nend\n");
    // With no item before B there is nothing to overlap, so its start is not pulled back to -2000
    // and the whole 6000 ms count. This text has no CrossMode line, and the item still fades as
    // with CrossMode=0.
    r->ReadMusic(MusicOf(first.Get()), {}, false);
    p = Mix(r->MusicMix);
    ASSERT_EQ(p->Count(), 1);
    EXPECT_EQ(p->Get(0)->TimeLine, 0);
    EXPECT_EQ(Env(*p, 0, 0), (Points{{0, 0}, {2000, 1000}}));
    EXPECT_EQ(r->MusicDuration, 6000);
}

TEST(MusicOptionsReader, LinkedItemStartsWithItsSlideAndCutsTheOnesBefore)
{
    // Each opt_synchpos is the time at which its slide ends, so slide 3 starts at opt_synchpos2,
    // 9000. The slide's LinkedAudio is a run of ids in braces, and B's stands second in it, so a
    // lookup of the first id alone would miss the link.
    TRef<TIniFile> ini = IniDocFromText(
        "[Times]\nopt_slidescount=4\nopt_synchpos1=5000\nopt_synchpos2=9000\n"
        "opt_synchpos3=12000\nopt_synchpos4=20000\n"
        "[Slide3]\nLinkedAudio={x}{B-GUID}\n"
        "[Main]\nobject Music:Music\n object T:TMusicTrack\n"
        "  object A:TMusicItem\n   FileName=a.wav\n   Duration=30000\n  end\n"
        "  object B:TMusicItem\n   FileName=b.wav\n   Duration=4000\n   GUID={B-GUID}\n"
        "   Cross=1000\n  end\n"
        " end\nend\n");
    TRef<TMusicOptionsReader> r = New<TMusicOptionsReader>(ShowModelOf(ini.Get()).Get());
    // Slide indexes in the reader count from 0: the section Slide3 is index 2, and SlideStart
    // takes the same index.
    EXPECT_EQ(r->LinkedSlide(u"{B-GUID}"), 2);
    EXPECT_EQ(r->SlideStart(2), 9000);
    r->ReadMusic(MusicOf(ini.Get()), {}, false);
    TRef<TCompositeParams> p = Mix(r->MusicMix);
    ASSERT_EQ(p->Count(), 2);
    // Slide 3 starts at 9000; B's own cross-fade moves it 1000 earlier, and A ends there.
    EXPECT_EQ(p->Get(1)->TimeLine, 8000);
    // A's own 30000 ms would run far past the link, so it is cut to the 8000 ms before B starts. B
    // then plays its 4000 ms in full, which ends the music at 12000.
    EXPECT_EQ(p->Get(0)->Duration, 8000);
    EXPECT_EQ(r->MusicDuration, 12000);
}

TEST(MusicOptionsReader, SilentItemsKeepTheirTimeMutedTracksVanish)
{
    // A has volume 0 and is left out of the mix, yet its 3000 ms still push B to 3000. The muted
    // track M drops out altogether: had its 99000 ms counted, the music would not end at 3000 +
    // 2000 = 5000.
    TRef<TIniFile> ini = IniDocFromText(
        "[Main]\nobject Music:Music\n"
        " object T:TMusicTrack\n"
        "  object A:TMusicItem\n   FileName=a.wav\n   Duration=3000\n   Volume=0\n  end\n"
        "  object B:TMusicItem\n   FileName=b.wav\n   Duration=2000\n   Volume=50\n  end\n"
        " end\n"
        " object M:TMusicTrack\n  IsMute=1\n"
        "  object C:TMusicItem\n   FileName=c.wav\n   Duration=99000\n  end\n"
        " end\nend\n");
    TRef<TMusicOptionsReader> r = New<TMusicOptionsReader>(nullptr);
    r->ReadMusic(MusicOf(ini.Get()), {}, false);
    TRef<TCompositeParams> p = Mix(r->MusicMix);
    ASSERT_EQ(p->Count(), 1);
    EXPECT_EQ(p->Get(0)->FileName, u"b.wav");
    EXPECT_EQ(p->Get(0)->TimeLine, 3000);
    // Volume is a percentage, so 50 becomes a flat envelope at 500 of 1000 over B's whole length.
    EXPECT_EQ(Env(*p, 0, 0), (Points{{0, 500}, {2000, 500}}));
    EXPECT_EQ(r->MusicDuration, 5000);
}

TEST(MusicOptionsReader, RandomTracksShuffleTheSameWayPerReader)
{
    // Twelve items of equal length: whatever order the shuffle gives, the item in place i has to
    // start at 1000 * i, so the start times can be checked without knowing the order.
    std::string items;
    for (int i = 0; i < 12; ++i)
        items += "  object I" + std::to_string(i) + ":TMusicItem\n   FileName=" +
                 std::to_string(i) + ".wav\n   Duration=1000\n  end\n";
    TRef<TIniFile> ini =
        IniDocFromText("[Main]\nobject Music:Music\n object T:TMusicTrack\n  IsRandom=1\n" + items +
                       " end\nend\n");
    // Reads the same block again and returns the file names in playing order. The disable flag
    // goes to ReadMusic as its third argument and switches the shuffle off.
    auto order = [&](TMusicOptionsReader* r, bool disable) {
        r->ReadMusic(MusicOf(ini.Get()), {}, disable);
        TRef<TCompositeParams> p = Mix(r->MusicMix);
        std::vector<UnicodeString> names;
        for (int i = 0; i < p->Count(); ++i) {
            EXPECT_EQ(p->Get(i)->TimeLine, 1000 * i);
            names.push_back(p->Get(i)->FileName);
        }
        return names;
    };
    TRef<TMusicOptionsReader> r = New<TMusicOptionsReader>(nullptr);
    const auto first = order(r.Get(), false);
    // The order has to stay the same between two reads by one reader; a reader that drew new
    // random numbers on each read would fail here.
    EXPECT_EQ(order(r.Get(), false), first);
    // With the shuffle disabled the items keep the order of the text, 0.wav to 11.wav, even though
    // the track still says IsRandom=1.
    const auto plain = order(r.Get(), true);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(plain[size_t(i)], UTF8ToUnicode(std::to_string(i) + ".wav"));
    EXPECT_NE(first, plain);  // 1 in 12! to fail by chance
}

TEST(MusicOptionsReader, SoundCommentsAndExtras)
{
    TRef<TIniFile> ini = IniDocFromText(
        "[Slide1]\nobject Music:Music\n"
        " object S:TSoundComment\n  FileName=voice.wav\n  Pause=1000\n  Duration=5000\n"
        "  FadeIn=200\n end\n"
        "end\n");
    TRef<TMusicOptionsReader> r = New<TMusicOptionsReader>(nullptr);
    // The comment starts after its pause at 1000 and would end at 1000 + 5000 = 6000. The limit
    // cuts the stated length to 4000.
    r->CommentLimit = 4000;
    r->ReadMusic(MusicOf(ini.Get(), u"Slide1"), {}, false);
    // Sound comments go into CommentMix and CommentDuration only; they add nothing to the music's
    // length.
    EXPECT_EQ(r->MusicDuration, 0);
    EXPECT_EQ(r->CommentDuration, 4000);
    TRef<TCompositeParams> p = Mix(r->CommentMix);
    ASSERT_EQ(p->Count(), 1);
    EXPECT_EQ(p->Get(0)->TimeLine, 1000);
    EXPECT_EQ(Env(*p, 0, 0), (Points{{0, 0}, {200, 1000}}));

    // A comment inside a track counts too; extras are added after it.
    TRef<TIniFile> inTrack = IniDocFromText(
        "[Slide1]\nobject Music:Music\n object T:TMusicTrack\n"
        "  object S:TSoundComment\n   FileName=voice.wav\n   Duration=2000\n  end\n"
        " end\nend\n");
    // The extra starts at 3000, plays 2500 ms of its file from 500 on, at half level and
    // backwards. It ends at 3000 + 2500 = 5500, later than the comment's 2000, so it sets the
    // duration.
    const TMixSoundEntry extras[] = {{u"clip.mp4", 3000, 500, 2500, 0.5f, true}};
    // A limit of 0 means no limit, so the 5500 below is not cut. It also has to replace the 4000
    // left in this reader by the first half of the test.
    r->CommentLimit = 0;
    r->ReadMusic(MusicOf(inTrack.Get(), u"Slide1"), extras, false);
    EXPECT_EQ(r->CommentDuration, 5500);
    p = Mix(r->CommentMix);
    ASSERT_EQ(p->Count(), 2);
    EXPECT_EQ(p->Get(0)->FileName, u"voice.wav");
    EXPECT_EQ(p->Get(1)->BeginTime, 500);
    EXPECT_TRUE(p->Get(1)->Reverse);
    EXPECT_EQ(Env(*p, 1, 0), (Points{{0, 500}, {2500, 500}}));

    // No Music block: the extras alone.
    r->ReadMusic(nullptr, extras, false);
    EXPECT_EQ(r->CommentDuration, 5500);
    EXPECT_EQ(Mix(r->CommentMix)->Count(), 1);
}

// A comment's older point list follows its level envelope, shifted by where the file starts
// and cut at the comment's end.
TEST(MusicOptionsReader, ACommentsOldVolumeListFollowsItsFades)
{
    // The list's positions are samples at 44100 a second: 22050, 88200 and 220500 are 500, 2000
    // and 5000 ms into the file. Less the StartTime of 500 they become 0, 1500 and 4500. Levels
    // are out of 65536, so 32768 becomes 500 of 1000.
    TRef<TIniFile> ini = IniDocFromText(
        "[Slide1]\nobject Music:Music\n object S:TSoundComment\n  FileName=voice.wav\n"
        "  StartTime=500\n  Duration=3000\n  FadeIn=200\n"
        "  VolumeParams=22050:65536,88200:32768,220500:0\n end\nend\n");
    TRef<TMusicOptionsReader> r = New<TMusicOptionsReader>(nullptr);
    r->ReadMusic(MusicOf(ini.Get(), u"Slide1"), {}, false);
    TRef<TCompositeParams> p = Mix(r->CommentMix);
    ASSERT_EQ(p->Count(), 1);
    // The fade and the old list stay two separate envelopes, the fade first, and are not merged
    // into one.
    ASSERT_EQ(p->Get(0)->Volumes->Count(), 2);
    EXPECT_EQ(Env(*p, 0, 0), (Points{{0, 0}, {200, 1000}}));
    // The last point, level 0 at 4500, lies past the comment's end at 3000. The line from 500 at
    // 1500 down to 0 at 4500 is cut there, halfway, which gives 250.
    EXPECT_EQ(Env(*p, 0, 1), (Points{{0, 1000}, {1500, 500}, {3000, 250}}));
}

// Blocks that place no music give the text of an empty mix, as the mix writer makes it, and a
// reader that read music before forgets it.
TEST(MusicOptionsReader, NoMusicGivesAnEmptyMix)
{
    // The expected text comes from the mix writer itself, so this test does not depend on how the
    // format spells an empty mix. Duration is set to 0 to match what the reader states for no
    // music.
    TRef<TCompositeParams> none = New<TCompositeParams>();
    none->Duration = 0;
    const UnicodeString emptyText = none->SaveToText();
    // Four ways to have a Music block without music: only a sound comment, only a muted track,
    // only empty tracks, and only options.
    const char* blocks[] = {
        "object S:TSoundComment\n FileName=voice.wav\n Duration=2000\nend\n",
        ("object M:TMusicTrack\n IsMute=1\n object C:TMusicItem\n  FileName=c.wav\n"
         "  Duration=9000\n end\nend\n"),
        "object T:TMusicTrack\nend\nobject U:TMusicTrack\nend\n",
        "object O:TMusicOptions\n IsRepeat=1\nend\n",
    };
    TRef<TMusicOptionsReader> r = New<TMusicOptionsReader>(nullptr);
    TRef<TIniFile> music = IniDocFromText("[Main]\nobject Music:Music\n object I:TMusicItem\n"
                               "  FileName=a.wav\n  Duration=3000\n end\nend\n");
    for (const char* block : blocks) {
        SCOPED_TRACE(block);
        r->ReadMusic(MusicOf(music.Get()), {}, false);
        // Confirms that the reader really holds music before the empty block is read; otherwise
        // the checks below would pass on a fresh reader too.
        ASSERT_EQ(r->MusicDuration, 3000);
        TRef<TIniFile> ini =
            IniDocFromText(std::string("[Main]\nobject Music:Music\n") + block + "end\n");
        r->ReadMusic(MusicOf(ini.Get()), {}, false);
        EXPECT_EQ(r->MusicMix, emptyText);
        EXPECT_EQ(r->MusicDuration, 0);
        EXPECT_EQ(Mix(r->MusicMix)->Count(), 0);
    }
    r->ReadMusic(nullptr, {}, false);
    EXPECT_EQ(r->MusicMix, emptyText);
}

TEST(MusicOptionsReader, HostileNumbersGiveDefaultsOrSilence)
{
    // Covers a slide count far beyond the positions given, a negative and a non-numeric time,
    // infinite and huge volumes, negative lengths, and durations at the top of the int32_t range.
    TRef<TIniFile> ini = IniDocFromText(
        "[Times]\nopt_slidescount=2000000000\nopt_synchpos1=-5\nopt_synchpos2=nan\n"
        "[Slide1]\nLinkedAudio=garbage{A}\n"
        "[Main]\nobject Music:Music\n object T:TMusicTrack\n"
        "  object A:TMusicItem\n   FileName=a.wav\n   Duration=2147483647\n   Volume=inf\n"
        "   FadeIn=-4\n   Cross=-100\n  end\n"
        "  object B:TMusicItem\n   FileName=b.wav\n   Duration=2147483647\n   Pause=2147483647\n"
        "   CrossMode=1\n   Volume=1e300\n  end\n"
        "  object C:TMusicItem\n   FileName=c.wav\n   Duration=-7\n   StartTime=-3\n  end\n"
        " end\nend\n");
    TRef<TMusicOptionsReader> r = New<TMusicOptionsReader>(ShowModelOf(ini.Get()).Get());
    // The id run has to begin with a brace. The text before {A} ends the run at once, so no link
    // is recorded and the lookup gives -1.
    EXPECT_EQ(r->LinkedSlide(u"{A}"), -1);
    // Slide index 1 starts where slide 1 ends, and that time of -5 is raised to 0.
    EXPECT_EQ(r->SlideStart(1), 0);
    r->ReadMusic(MusicOf(ini.Get()), {}, false);
    // A alone already lasts the largest int32_t value. Adding B's pause and length must stay at
    // that value and not wrap round to a negative number.
    EXPECT_EQ(r->MusicDuration, 2147483647);
    TRef<TCompositeParams> p = Mix(r->MusicMix);
    // The infinite and the huge volume do not silence A and B, and C stays in the mix although its
    // length of -7 becomes 0.
    ASSERT_EQ(p->Count(), 3);
    EXPECT_EQ(p->Get(2)->Duration, 0);
    EXPECT_EQ(p->Get(2)->BeginTime, 0);
}

TEST(StrHashLookup, GuidRuns)
{
    struct Case {
        UnicodeString Text;
        // Result is 0 when the whole text was used, or else the position, counted from 1, of the
        // character that broke the run: in {a}x{b} that is x, the 4th. Ids before the break stay
        // added and later ones are ignored. A brace that is never closed takes the rest of the
        // text as its key.
        int32_t Result;
        std::vector<UnicodeString> Keys;
    };
    const Case cases[] = {
        {u"{a}{b}", 0, {u"{a}", u"{b}"}},
        {u"{a}x{b}", 4, {u"{a}"}},
        {u"x{a}", 1, {}},
        {u"{open", 0, {u"{open"}},
        {u"", 0, {}},
    };
    for (const Case& c : cases) {
        // A new table for each case, so that ids added by one text cannot satisfy the checks of
        // the next.
        TIntHashList t;
        t.Init();
        EXPECT_EQ(StrHashAddGuids(t, 7, c.Text), c.Result);
        for (const UnicodeString& k : c.Keys)
            EXPECT_EQ(StrHashGet(t, k, -1), 7);
        // Only the first case has two keys and so holds {b}. In the second, {b} stands after the
        // break, so there must be nothing to remove.
        EXPECT_EQ(StrHashRemove(t, u"{b}"), c.Keys.size() == 2);
    }
}

// MIDI-type extensions are refused whatever their case and with a folder in front, and so are an
// empty name and a lone @.
TEST(MusicOptionsReader, ConvertibleFiles)
{
    EXPECT_TRUE(IsConvertibleMusicFile(u"song.mp3"));
    EXPECT_FALSE(IsConvertibleMusicFile(u""));
    EXPECT_FALSE(IsConvertibleMusicFile(u"@"));
    EXPECT_FALSE(IsConvertibleMusicFile(u"tune.MID"));
    EXPECT_FALSE(IsConvertibleMusicFile(u"a/b.Kar"));
    EXPECT_FALSE(IsConvertibleMusicFile(u"x.rmi"));
}

}  // namespace
}  // namespace kov
