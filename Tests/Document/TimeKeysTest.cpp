// How long a clip or a sound plays: one reading of every stored form for the music, the clips
// and the video times dialog, and the writer keeping what each writer stored before.
#include "KovDocTimeKeys.h"
#include "KovTest.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include <string>

namespace kov {
namespace {

TEST(TimeKeys, ClipDurationReadsEveryStoredForm)
{
    const struct {
        const char* Value;  // nullptr: no key
        double Ms;          // fractions kept
        int32_t WholeMs;
        double Given;       // with the reader's own 7000 for a missing or unreadable value
    } cases[] = {
        {nullptr, 0, 0, 7000},
        {"", 0, 0, 7000},
        {"56000", 56000, 56000, 56000},
        {"+1500", 1500, 1500, 1500},
        {"4000.5", 4000.5, 4001, 4000.5},
        {"0.4", 0.4, 0, 0.4},
        {"-5", 0, 0, 0},
        {"x", 0, 0, 7000},
        {"NaN", 0, 0, 7000},
        {"3000ms", 0, 0, 7000},
        {"99999999999", 2147483647.0, 2147483647, 2147483647.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value ? c.Value : "(none)");
        auto doc = New<TIniFile>();
        TIniList* item = doc->ForceSection(u"Item");
        if (c.Value)
            TIniList::WriteString(item, u"Duration", UTF8ToUnicode(c.Value));
        EXPECT_EQ(ReadClipDuration(item), c.Ms);
        EXPECT_EQ(ReadClipDurationMs(item), c.WholeMs);
        EXPECT_EQ(ReadClipDuration(item, 7000), c.Given);
        if (c.Value) {
            TByteString raw;
            raw.SetUnicode(UTF8ToUnicode(c.Value));
            EXPECT_EQ(ClipDurationMsOf(raw), c.WholeMs) << "the music list's scan";
        }
    }
    EXPECT_EQ(ReadClipDuration(nullptr, 5), 5);
}

TEST(TimeKeys, ClipDurationWrittenAsEveryWriterStoredIt)
{
    auto doc = New<TIniFile>();
    TIniList* clip = doc->ForceSection(u"Clip");
    TIniList::WriteString(clip, u"FileName", u"a.mp4");
    const struct {
        double Ms;
        const char16_t* Stored;
    } cases[] = {{5000, u"5000"}, {0, u"0"}, {4000.5, u"4000.5"}, {1.0 / 3, u"0.3333333333333333"}};
    for (const auto& c : cases) {
        WriteClipDuration(clip, c.Ms);
        EXPECT_EQ(TIniList::ReadString(clip, u"Duration", u""), c.Stored);
    }
    EXPECT_EQ(clip->NamedCount(), 2) << "one key, made once at the block's end";
}

}  // namespace
}  // namespace kov
