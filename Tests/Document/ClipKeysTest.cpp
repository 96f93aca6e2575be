// The keys of clips: a clip's times and speed read alike by the player, the editor, the style
// builder and the soundtrack; the writers of whole ms keep a fraction the video times dialog
// stored; a music item's volume as the music editor keeps it; and the new-object writers storing
// what they stored before.
#include "KovDocClipKeys.h"
#include "KovTest.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include <string>

namespace kov {
namespace {

TEST(ClipKeys, ClipTimesAndSpeedsReadEveryStoredForm)
{
    const struct {
        const char* Value;  // nullptr: no key
        double Start;       // StartVideoTime, fractions kept
        int32_t StartMs;
        double Speed;       // FPSMultiplier
    } cases[] = {
        {nullptr, 0, 0, 1},
        {"", 0, 0, 1},
        {"1500", 1500, 1500, 1500},
        {"1500.5", 1500.5, 1501, 1500.5},
        {"1500.4", 1500.4, 1500, 1500.4},
        {"+20", 20, 20, 20},
        {"-40", -40, -40, -40},
        {"x", 0, 0, 1},
        {"INF", 0, 0, 1},
        {"NaN", 0, 0, 1},
        {"1e12", 1e12, 2147483647, 1e12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value ? c.Value : "(none)");
        auto doc = New<TIniFile>();
        TIniList* clip = doc->ForceSection(u"Clip");
        if (c.Value) {
            TIniList::WriteString(clip, DocKey::StartVideoTime.Name, UTF8ToUnicode(c.Value));
            TIniList::WriteString(clip, DocKey::FpsMultiplier.Name, UTF8ToUnicode(c.Value));
        }
        EXPECT_EQ(ReadClipNumber(clip, DocKey::StartVideoTime), c.Start);
        EXPECT_EQ(ReadClipMs(clip, DocKey::StartVideoTime), c.StartMs);
        EXPECT_EQ(ReadClipNumber(clip, DocKey::FpsMultiplier), c.Speed);
    }
    EXPECT_EQ(ReadClipNumber(nullptr, DocKey::FpsMultiplier), 1);
}

// A start the video times dialog stored with a fraction of a ms stays as stored when a writer
// of whole ms gives the ms it reads as (the main video's settings written back); another value
// is written whole, a missing key made.
TEST(ClipKeys, WholeMsWritersKeepAStoredFraction)
{
    const struct {
        const char* Stored;  // nullptr: no key
        int32_t Ms;
        const char16_t* After;
    } cases[] = {
        {nullptr, 0, u"0"},
        {nullptr, 1500, u"1500"},
        {"1500.4", 1500, u"1500.4"},
        {"1500.5", 1501, u"1500.5"},
        {"1500.5", 1500, u"1500"},
        {"2000", 2500, u"2500"},
        {"+2000", 2000, u"+2000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored ? c.Stored : "(none)");
        auto doc = New<TIniFile>();
        TIniList* clip = doc->ForceSection(u"Clip");
        TIniList::WriteString(clip, u"FileName", u"a.mp4");
        if (c.Stored)
            TIniList::WriteString(clip, DocKey::StartKovTime.Name, UTF8ToUnicode(c.Stored));
        WriteClipMs(clip, DocKey::StartKovTime, c.Ms);
        EXPECT_EQ(TIniList::ReadString(clip, DocKey::StartKovTime.Name, u"<missing>"), c.After);
        EXPECT_EQ(clip->NamedCount(), 2) << "one key, made once at the block's end";
    }
}

// The speed the video times dialog and the effect scaling store: a whole number as an integer,
// a fraction with up to 16 decimals, the key made at the end when missing.
TEST(ClipKeys, ClipNumbersWrittenAsTheTimesDialogStoresThem)
{
    auto doc = New<TIniFile>();
    TIniList* clip = doc->ForceSection(u"Clip");
    TIniList::WriteString(clip, u"FileName", u"a.mp4");
    const struct {
        double Value;
        const char16_t* Stored;
    } cases[] = {{2, u"2"}, {0.5, u"0.5"}, {1.0 / 3, u"0.3333333333333333"}, {-1, u"-1"}};
    for (const auto& c : cases) {
        WriteClipNumber(clip, DocKey::FpsMultiplier, c.Value);
        EXPECT_EQ(TIniList::ReadString(clip, DocKey::FpsMultiplier.Name, u""), c.Stored);
        EXPECT_EQ(ReadClipNumber(clip, DocKey::FpsMultiplier), c.Value);
    }
    EXPECT_EQ(clip->NamedCount(), 2);
}

TEST(ClipKeys, DeinterlaceTypeReadsItsWordsInAnyCase)
{
    const struct {
        const char* Value;  // nullptr: no key
        int32_t Position;
    } cases[] = {
        {nullptr, DocKey::kDeinterlaceAuto}, {"", DocKey::kDeinterlaceAuto},
        {"Auto", DocKey::kDeinterlaceAuto},  {"wave", DocKey::kDeinterlaceWave},
        {" BobEven ", DocKey::kDeinterlaceBobEven}, {"BOBODD", DocKey::kDeinterlaceBobOdd},
        {"2", DocKey::kDeinterlaceBobEven},  {"Bob", DocKey::kDeinterlaceAuto},
        {"nonsense", DocKey::kDeinterlaceAuto},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value ? c.Value : "(none)");
        auto doc = New<TIniFile>();
        TIniList* clip = doc->ForceSection(u"Clip");
        if (c.Value)
            TIniList::WriteString(clip, DocKey::DeinterlaceType.Name, UTF8ToUnicode(c.Value));
        EXPECT_EQ(ReadDoc(clip, DocKey::DeinterlaceType), c.Position);
    }
}

// What a new clip, a style's clip and the editor's rows were given before the keys were
// declared: the files they write stay as they were.
TEST(ClipKeys, NewClipValuesAreStoredAsBefore)
{
    EXPECT_EQ(DocText(DocKey::AutoRotate, true), u"1");
    EXPECT_EQ(DocText(DocKey::DeinterlaceType, DocKey::kDeinterlaceAuto), u"Auto");
    EXPECT_EQ(DocText(DocKey::FpsMultiplier, 1.0), u"1");
    EXPECT_EQ(DocText(DocKey::StartVideoTime, 0.0), u"0");
    EXPECT_EQ(DocText(DocKey::ClipMute, false), u"0");
    EXPECT_EQ(DocText(DocKey::StartSlideIdx, 3), u"3");
    EXPECT_EQ(DocText(DocKey::ChromaDelta, DocKey::kNewChromaDelta), u"0.05");
    EXPECT_EQ(DocText(DocKey::ClipVolume, DocKey::ClipVolume.Default), u"100");
}

// The soundtrack plays a music item's volume with its fraction; the music editor keeps whole
// percent: a fraction rounds rather than reading as full volume (which the editor then saved
// as no volume at all).
TEST(ClipKeys, AMusicVolumeReadsAsWholePercent)
{
    const struct {
        const char* Value;  // nullptr: no key
        int32_t Percent;
    } cases[] = {
        {nullptr, 100}, {"", 100},   {"40", 40},   {"40.4", 40},
        {"40.6", 41},   {"x", 100},  {"INF", 100}, {"-5", -5},
        {"1e12", 2147483647},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value ? c.Value : "(none)");
        auto doc = New<TIniFile>();
        TIniList* item = doc->ForceSection(u"Item");
        if (c.Value) {
            TIniList::WriteString(item, DocKey::MusicItemVolume.Name, UTF8ToUnicode(c.Value));
            TByteString raw;
            raw.SetUnicode(UTF8ToUnicode(c.Value));
            EXPECT_EQ(MusicVolumePercentOf(raw), c.Percent) << "the music list's scan";
        }
        EXPECT_EQ(ReadMusicVolumePercent(item), c.Percent);
    }
}

}  // namespace
}  // namespace kov
