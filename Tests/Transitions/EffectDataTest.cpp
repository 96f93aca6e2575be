// Catalogue data sources: slide sections, the root object, repeat and the hash list.
#include "KovTest.h"
#include "KovShowDocument.h"
#include "qxIni.h"
#include "qxKovEffectData.h"

namespace kov {
namespace {

// Checks the data source that catalogues read through: slide counts and sections, the root object,
// the repeat setting and the screen size, plus the case-ignoring hash list. Each document is built
// in memory, mostly by writing just the keys a case needs, and the source is then put over it. The
// source reads the document afresh when asked, so some tests change a key and query the same
// object again. Missing or odd values lead to defaults, and some of those are written back.
TEST(EffectData, DocumentWithoutTimesHasNoSlidesAndGainsTimes)
{
    TRef<TIniFile> ini = New<TIniFile>();
    TRef<TIniEffectManagerData> data = New<TIniEffectManagerData>(ini.Get());
    EXPECT_EQ(data->GetSlideCount(0), 0);
    EXPECT_NE(TIniFile::FindSection(ini.Get(), u"Times"), nullptr);
    EXPECT_EQ(data->GetSlideCount(1), 0);
}

TEST(EffectData, SlideSectionsAreNumberedFromOneOnTrackZeroOnly)
{
    // The same pointer is expected back below, so the source hands out the document's own section
    // and not a copy.
    TRef<TIniFile> ini = New<TIniFile>();
    TIniSection* slide1 = ini->ForceSection(u"Slide1");
    TRef<TIniEffectManagerData> data = New<TIniEffectManagerData>(ini.Get());
    EXPECT_EQ(data->GetSlideSection(0, 0), slide1);
    EXPECT_EQ(data->GetSlideSection(1, 0), nullptr);
    // Slide 1 would be Slide2, which the document lacks: the lookup gives null.
    EXPECT_EQ(data->GetSlideSection(0, 1), nullptr);
    EXPECT_EQ(data->GetSlideSection(0, -1), nullptr);
}

TEST(EffectData, ParsesSlideSectionNames)
{
    // A true result says only that the prefix matched. "Slides" has no number, which counts as 0
    // and gives slide 0 - 1 = -1, so the index needs its own check.
    struct Case {
        UnicodeString Name;
        bool Result;
        int32_t Slide;
        const char* Why;
    };
    const Case cases[] = {
        {u"slide12", true, 11, "any case, number minus one"},
        {u"Slides", true, -1, "no number counts as 0"},
        {u"Slide", true, -1, "only the prefix"},
        {u"Main", false, 0, "another section"},
        {u"Sli", false, 0, "shorter than the prefix"},
    };
    TRef<TIniFile> ini = New<TIniFile>();
    TRef<TIniEffectManagerData> data = New<TIniEffectManagerData>(ini.Get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // Starting from 7, a value no row expects, shows that both outputs are set even when the
        // name is rejected.
        int32_t track = 7, slide = 7;
        EXPECT_EQ(data->ParseSlideSectionName(c.Name, track, slide), c.Result);
        EXPECT_EQ(track, 0);
        EXPECT_EQ(slide, c.Slide);
    }
}

// With two slides, slide 0 is followed by slide 1 whatever the setting; slide 1 is followed by a
// transition only if the show goes round again.
TEST(EffectData, LastSlideHasATransitionAfterItOnlyWhenTheShowRepeats)
{
    struct Case {
        const char16_t* Repeat;  // nil: key missing
        bool Expected;
        const char* Why;
    };
    const Case cases[] = {
        {nullptr, true, "missing: repeats"},
        {u"Close", false, "the default of new projects"},
        {u"Stop", false, "stop"},
        {u"repeat", true, "repeat"},
        {u"Repeat", true, "any case"},
        {u"2", false, "index of stop"},
        {u"0", true, "index of repeat"},
        {u"", true, "empty: repeats"},
        {u"loop", true, "unknown word: repeats"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TIniFile> ini = New<TIniFile>();
        ini->WriteInteger(u"Times", u"opt_slidescount", 2);
        // Null leaves the key out altogether, which is a different case from the row with an empty
        // text.
        if (c.Repeat)
            ini->WriteString(u"Main", u"opt_repeat", c.Repeat);
        TRef<TIniEffectManagerData> data = New<TIniEffectManagerData>(ini.Get());
        EXPECT_TRUE(data->HasTransitionAfter(0, 0));
        EXPECT_EQ(data->HasTransitionAfter(0, 1), c.Expected);
    }
}

TEST(EffectData, RepeatModeReadsWordsInAnyCaseAndIndexes)
{
    struct Case {
        const char16_t* Text;
        int32_t Mode;
    };
    // Surrounding spaces are ignored, but the whole text must match: "closed" is not close, and
    // "12" is not read as 1. Whatever is neither a known word nor an index from 0 to 2 means
    // repeat.
    const Case cases[] = {
        {u"repeat", kRepeatModeRepeat}, {u"CLOSE", kRepeatModeClose}, {u"Stop", kRepeatModeStop},
        {u" close ", kRepeatModeClose}, {u"0", kRepeatModeRepeat},  {u"1", kRepeatModeClose},
        {u"2", kRepeatModeStop},        {u"3", kRepeatModeRepeat},   {u"-1", kRepeatModeRepeat},
        {u"12", kRepeatModeRepeat},     {u"", kRepeatModeRepeat},    {u"closed", kRepeatModeRepeat},
    };
    for (const Case& c : cases) {
        // The row's position is found by subtracting the array's start from its address.
        SCOPED_TRACE(testing::Message() << "text #" << (&c - cases));
        EXPECT_EQ(ParseDoc(c.Text, DocKey::Repeat), c.Mode);
    }
    // The two differ without a document: the mode falls back to repeat, yet the show does not
    // count as repeating.
    EXPECT_EQ(ReadRepeatMode(nullptr), kRepeatModeRepeat);
    EXPECT_FALSE(IsRepeatingShow(nullptr));
}

TEST(EffectData, RootIsMadeWithTheDefaultTime)
{
    TRef<TIniFile> ini = New<TIniFile>();
    TRef<TIniEffectManagerData> data = New<TIniEffectManagerData>(ini.Get());
    TIniObject* root = data->GetRootEffect();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Parent(), TIniFile::FindSection(ini.Get(), u"Main"));
    EXPECT_EQ(root->GetName(), u"TheEffect");
    EXPECT_EQ(TIniItem::GetValue(root), u"AnEffect");
    EXPECT_EQ(TIniList::ReadString(root, u"time", u""), u"2000");
    // A second call must find the object made by the first instead of adding another.
    EXPECT_EQ(data->GetRootEffect(), root);
}

TEST(EffectData, ScreenSizeDefaultsAndFixedSize)
{
    TRef<TIniFile> ini = New<TIniFile>();
    TRef<TIniEffectManagerData> data = New<TIniEffectManagerData>(ini.Get());
    EXPECT_EQ(data->GetScreenWidth(), 1920);
    EXPECT_EQ(data->GetScreenHeight(), 1080);
    // Only the width is written, after the defaults have been read once, so the new value must
    // show at once.
    ini->WriteInteger(u"Main", u"opt_scr_width", 640);
    EXPECT_EQ(data->GetScreenWidth(), 640);
    // The size given here wins over the document, which still says 640.
    TRef<TEffManagerData_Size> sized = New<TEffManagerData_Size>(ini.Get(), 320, 200);
    EXPECT_EQ(sized->GetScreenWidth(), 320);
    EXPECT_EQ(sized->GetScreenHeight(), 200);
}

TEST(EffectData, HugeSlideCountIsCapped)
{
    TRef<TIniFile> ini = New<TIniFile>();
    // Written as text to put an extreme count in the document; it is cut to kMaxShowSlides, and a
    // negative one becomes 0.
    ini->WriteString(u"Times", u"opt_slidescount", u"2000000000");
    TRef<TIniEffectManagerData> data = New<TIniEffectManagerData>(ini.Get());
    EXPECT_EQ(data->GetSlideCount(0), kMaxShowSlides);
    ini->WriteString(u"Times", u"opt_slidescount", u"-5");
    EXPECT_EQ(data->GetSlideCount(0), 0);
}

TEST(EffectData, HashListIgnoresCase)
{
    TRef<THashListIgnoreCase> list = New<THashListIgnoreCase>(251);
    list->GetOrAdd(u"Caption");
    EXPECT_TRUE(list->Exists(u"CAPTION"));
    EXPECT_TRUE(list->Exists(u"caption"));
    EXPECT_FALSE(list->Exists(u"captio"));
    // Names that differ only in case must hash alike or a lookup would miss them, and this holds
    // for letters outside ASCII too.
    EXPECT_EQ(list->Hash(u"\u00C4BC"), list->Hash(u"\u00E4bc"));
}

}  // namespace
}  // namespace kov
