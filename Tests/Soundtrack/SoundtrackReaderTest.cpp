// The sound each slide's objects add: clips across slides, silent kinds, regions, repetition.
#include "IniTestDoc.h"
#include "KovTest.h"
#include "MusicConverterUtils.h"
#include "qxIni.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include <string>
#include <vector>

namespace kov {
namespace {

using test::IniDocFromText;

// The keys go straight before the closing "end", so they must be empty or finish with a line
// break. They may themselves be the result of Obj, which is how the tests nest objects in frames
// and key points.
std::string Obj(const std::string& name, const std::string& type, const std::string& keys)
{
    return "object " + name + ":" + type + "\n" + keys + "end\n";
}

// Four slides of 5 s each.
const std::string kTimes =
    "[Main]\nopt_repeat=stop\n"
    "[Times]\nopt_slidescount=4\nopt_synchpos1=5000\nopt_synchpos2=10000\n"
    "opt_synchpos3=15000\nopt_synchpos4=20000\n";

// Reads one slide, numbered from 1 as in its section name. The effect manager and the show model
// are built anew on each call, so a change to the document between two calls takes effect, and no
// clip index is shared.
TExtraMusicItemArray Read(TIniFile* ini, int32_t slide)
{
    TRef<TKOVEffectManager> effects = New<TKOVEffectManager>(new TIniEffectManagerData(ini));
    TExtraMusicItemArray items;
    CollectSlideClips(items, ShowModelOf(ini).Get(), effects.Get(),
                      ini->FindSectionNumbered(u"Slide", slide), 0, slide);
    return items;
}

TEST(SoundtrackReader, ClipAcrossSlidesSoundsOnceAtItsFirstSlide)
{
    const std::string user = "ClipGUID={C1}\n";
    // The clip is described once under Tracks, and the slides only point to it by ClipGUID. Slides
    // 2, 3 and 4 all use it, so its sound belongs to slide 2, the first of them.
    TRef<TIniFile> ini = IniDocFromText(
        kTimes + "[Tracks]\n" +
        Obj("Clip", "VideoClip",
            "ClipGUID={C1}\nFileName=film.mp4\nStartKOVTime=100.4\nStartVideoTime=2000\n"
            "Duration=14000\nVolume=80\n") +
        "[Slide1]\n[Slide2]\n" + Obj("V", "Video", user) + "[Slide3]\n" + Obj("V", "Video", user) +
        "[Slide4]\n" + Obj("V", "Video", user));
    const TExtraMusicItemArray at2 = Read(ini.Get(), 2);
    ASSERT_EQ(at2.size(), 1u);
    EXPECT_EQ(at2[0].FileName, u"film.mp4");
    // The start is rounded to whole milliseconds, 100.4 to 100. The length of 14000 is kept
    // although slide 2 lasts only 5000, because the clip goes on through slides 3 and 4.
    EXPECT_EQ(at2[0].StartTime, 100);
    EXPECT_EQ(at2[0].VideoStart, 2000);
    EXPECT_EQ(at2[0].Duration, 14000);
    EXPECT_FLOAT_EQ(at2[0].Volume, 0.8f);
    // The later slides use the same clip but must not add it again, or its sound would be doubled.
    EXPECT_TRUE(Read(ini.Get(), 3).empty());
    EXPECT_TRUE(Read(ini.Get(), 4).empty());
}

// One clip index shared by the readings of every slide (which notes the slides read in turn)
// gives each slide the clips a fresh index gives it, whatever the order of reading: clips in
// frames, behind key points, after a missing slide, repeated in one slide.
TEST(SoundtrackReader, ASharedClipIndexAgreesWithAFreshOne)
{
    // The id is written {c2} here and {C2} in the clip itself, so each use of the second clip also
    // checks that ids match ignoring case.
    const std::string c1 = "ClipGUID={C1}\n", c2 = "ClipGUID={c2}\n";
    TRef<TIniFile> ini = IniDocFromText(
        "[Main]\nopt_repeat=stop\n[Times]\nopt_slidescount=7\nopt_synchpos1=5000\n"
        "opt_synchpos2=10000\nopt_synchpos3=15000\nopt_synchpos4=20000\nopt_synchpos5=25000\n"
        "opt_synchpos6=30000\nopt_synchpos7=35000\n[Tracks]\n" +
        Obj("A", "VideoClip", "ClipGUID={C1}\nFileName=one.mp4\nDuration=9000\n") +
        Obj("B", "VideoClip", "ClipGUID={C2}\nFileName=two.mp4\nDuration=9000\n") +
        "[Slide1]\n" + Obj("F", "Frame", "") +
        "[Slide2]\n" + Obj("K", "KeyPoint", Obj("V", "Video", c2)) + Obj("A", "Audio",
            "FileName=fx.wav\nDuration=1000\n") +
        "[Slide3]\n" + Obj("F", "Frame", Obj("V", "Video", c1)) + Obj("W", "Video", c1) +
        "[Slide4]\n" + Obj("V", "Video", c1) + Obj("U", "Video", c2) +
        "[Slide5]\n" + Obj("U", "Video", c2) + "[Slide7]\n" + Obj("V", "Video", c1));
    // Returns each clip as its name and length, for example "one.mp4 9000", so that two readings
    // compare as plain lists. A null index makes CollectSlideClips work without a shared one.
    auto read = [&](int32_t slide, const TClipFirstSlides* shared) {
        TRef<TKOVEffectManager> effects =
            New<TKOVEffectManager>(new TIniEffectManagerData(ini.Get()));
        TExtraMusicItemArray items;
        CollectSlideClips(items, ShowModelOf(ini.Get()).Get(), effects.Get(),
                          ini->FindSectionNumbered(u"Slide", slide), 0, slide, shared);
        std::vector<std::string> r;
        for (const TExtraMusicItem& i : items)
            r.push_back(UnicodeToUTF8(i.FileName) + " " + std::to_string(i.Duration));
        return r;
    };
    // Forwards, backwards and two mixed orders: the index takes notes as slides are read, so a
    // result that depended on which slide came first would show up in one of these.
    const std::vector<int32_t> orders[] = {{1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1},
                                           {1, 2, 4, 3, 5, 7, 6}, {3, 1, 2, 4, 5, 6, 7}};
    for (const std::vector<int32_t>& order : orders) {
        // Each order starts with its own index; notes kept from the order before would hide a
        // wrong answer in this one.
        const TClipFirstSlides shared(ini.Get());
        for (const int32_t slide : order) {
            SCOPED_TRACE(slide);
            EXPECT_EQ(read(slide, &shared), read(slide, nullptr));
        }
        // Slide 3 uses the first clip both inside a frame and directly, and the use in a frame
        // counts. The second clip appears on slide 2 only inside a key point, which does not
        // count, so its first slide is 4.
        EXPECT_EQ(shared.FirstSlide(u"{c1}"), 3);
        EXPECT_EQ(shared.FirstSlide(u"{C2}"), 4) << "not behind the key point";
    }
    // Two uses of the clip on slide 3 give one entry, not two.
    EXPECT_EQ(read(3, nullptr), (std::vector<std::string>{"one.mp4 9000"}));
    // Slide 4 uses both clips, but the first one already sounded from slide 3, so only the second
    // is added.
    EXPECT_EQ(read(4, nullptr), (std::vector<std::string>{"two.mp4 9000"}));
    EXPECT_TRUE(read(7, nullptr).empty()) << "its first slide is slide 3";
}

TEST(SoundtrackReader, ObjectTypesMatchIgnoringCaseOnly)
{
    struct Case {
        const char* Type;
        bool Sounds;
    };
    // The type has to match as a whole word: one letter more or less is refused, and so is an
    // empty type. The last two cases have a two-byte UTF-8 letter in place of a plain one, which
    // ignoring case must not treat as equal.
    const Case cases[] = {
        {"Audio", true},   {"audio", true},  {"VIDEO", true},           {"Audios", false},
        {"Audi", false},   {"", false},      {"Audi\xC3\xB3", false},   {"Aud\xC3\xADo", false},
    };
    for (const Case& c : cases) {
        TRef<TIniFile> ini = IniDocFromText(kTimes + "[Slide1]\n" +
                                            Obj("A", c.Type, "FileName=a.wav\nDuration=1000\n"));
        EXPECT_EQ(Read(ini.Get(), 1).size(), c.Sounds ? 1u : 0u) << c.Type;
    }
    // What a key point holds, in any case of its type, is not the slide's own.
    TRef<TIniFile> ini = IniDocFromText(kTimes + "[Slide1]\nobject K:KEYPOINT\n" +
                             Obj("A", "Audio", "FileName=a.wav\nDuration=1000\n") + "end\n");
    EXPECT_TRUE(Read(ini.Get(), 1).empty());
}

TEST(SoundtrackReader, SilentKindsAndNames)
{
    // Name is read only when Sounds is true, so the silent cases leave it null.
    struct Case {
        const char* Keys;
        bool Sounds;
        const char16_t* Name;
    };
    // A changed speed, a mute, volume 0 and an animated picture's extension each silence an object
    // that would otherwise sound. LoadFromDisk keeps the sound but puts a prefix before the name.
    // Values that are not finite numbers count as not given, so the last case sounds.
    const Case cases[] = {
        {"FileName=a.wav\nDuration=1000\n", true, u"a.wav"},
        {"FileName=a.wav\nDuration=1000\nUseSpeeds=1\n", false, nullptr},
        {"FileName=a.wav\nDuration=1000\nFPSMultiplier=2\n", false, nullptr},
        {"FileName=a.wav\nDuration=1000\nMute=1\n", false, nullptr},
        {"FileName=a.wav\nDuration=1000\nVolume=0\n", false, nullptr},
        {"FileName=anim.GIF\nDuration=1000\n", false, nullptr},
        {"FileName=a.wav\nDuration=1000\nLoadFromDisk=1\n", true, u"LoadFromDisk:a.wav"},
        {"FileName=a.wav\nDuration=1000\nFPSMultiplier=nan\nVolume=inf\n", true, u"a.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keys);
        TRef<TIniFile> ini = IniDocFromText(kTimes + "[Slide1]\n" + Obj("A", "Audio", c.Keys));
        const TExtraMusicItemArray items = Read(ini.Get(), 1);
        // Stops the test on a wrong count, since the name check below reads the first item.
        ASSERT_EQ(items.size(), c.Sounds ? 1u : 0u);
        if (c.Sounds) {
            EXPECT_EQ(items[0].FileName, c.Name);
        }
    }
}

TEST(SoundtrackReader, RegionsCutObjectsAndReachIntoTheNextTransition)
{
    // Slide 2's region is its 5000 ms plus the 2000 ms transition into slide 3; an object
    // nested in a frame that starts 1000 ms before the region's end keeps 1000 ms.
    const std::string nested =
        Obj("F", "Frame", Obj("A", "Audio", "FileName=a.wav\nStartKOVTime=6000\nDuration=9000\n") +
                              Obj("K", "KeyPoint", Obj("X", "Audio", "FileName=x.wav\nDuration=5\n")));
    // The transition into a slide is stored in that slide's own section, so the region of slide 2
    // is lengthened by the 2000 ms found under Slide3.
    const std::string fade = Obj("TheEffect", "AnEffect", "ref=fade\ntime=2000\n");
    TRef<TIniFile> ini = IniDocFromText(kTimes + "[Slide1]\n" + fade + "[Slide2]\n" + fade +
                                        nested + "[Slide3]\n" + fade + "[Slide4]\n" + fade +
                                        Obj("B", "Audio", "FileName=b.wav\nDuration=99000\n"));
    TExtraMusicItemArray items = Read(ini.Get(), 2);
    // One item only: the sound in the frame's key point is left out, as it would be directly on a
    // slide.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].FileName, u"a.wav");
    EXPECT_EQ(items[0].Duration, 1000);

    // The last slide of a show that stops ends with the slide; repeating, it takes the
    // transition into slide 1.
    items = Read(ini.Get(), 4);
    ASSERT_EQ(items.size(), 1u);
    // The sound asks for 99000 ms and gets the slide's own 5000, since no transition follows the
    // last slide of a show that stops.
    EXPECT_EQ(items[0].Duration, 5000);
    // Changes the document in place. The next Read builds its show model from it again and sees a
    // repeating show, whose last slide runs on into slide 1's transition: 5000 + 2000 = 7000.
    ini->WriteString(u"Main", u"opt_repeat", u"Repeat");
    items = Read(ini.Get(), 4);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Duration, 7000);
}

}  // namespace
}  // namespace kov
