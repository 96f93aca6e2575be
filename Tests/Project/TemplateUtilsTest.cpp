// Key-point times and the template INI utilities.
#include "ProjectTestSupport.h"
#include "qxEffectProject.h"
#include "qxKovObjectProps.h"
#include "qxTemplateIniUtils.h"
#include "KovShowDocument.h"

namespace kov::test {
namespace {

// Turns each LF of the test text into CRLF before loading, so the cases can be written with plain
// \n; a text that already held CRLF would end up with a doubled CR. A failed load is only recorded
// as a failure, and the document is returned all the same.
TRef<TIniFile> Doc(std::string_view text)
{
    auto doc = New<TIniFile>();
    std::string crlf;
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    EXPECT_TRUE(LoadIniText(doc.Get(), crlf));
    return doc;
}

TEST(KeyPoints, TimesFromAndToOrigins)
{
    // The two last arguments are where the out effect begins and how long it lasts, so the slide
    // ends at 4000 + 1000 = 5000 and a time of -500 from there reads as 4500. The origin is
    // matched without regard to case.
    auto doc = Doc("[S]\nobject kp:KeyPoint\nTime=-500\nOrigin=slideend\nend\n");
    TIniObject* kp = TIniFile::FindSection(doc.Get(), u"S")->FindObject(u"kp");
    EXPECT_EQ(GetKeyPointTime(kp, 0, 4000, 1000), 4500);
    struct TCase {
        int32_t Time, Prev;
        const char16_t* Origin;
        const char16_t* Stored;
    };
    // The setter picks the origin from the time: the slide's end (5000) or the previous effect's
    // end is stored as that origin with time 0, and other times count from the slide's begin. The
    // third and fourth rows show that a time is not stored relative to a previous end it merely
    // differs from.
    constexpr TCase kCases[] = {
        {5000, 0, u"SlideEnd", u"0"},
        {1200, 1200, u"PrevEffectEnd", u"0"},
        {1200, 0, u"SlideBegin", u"1200"},
        {300, 1200, u"SlideBegin", u"300"},
    };
    // One key point serves all rows, so each call has to overwrite both keys the row before left.
    // Reading back with the same arguments must give the time that was set.
    for (const TCase& c : kCases) {
        SetKeyPointTime(c.Time, c.Prev, 4000, 1000, kp);
        EXPECT_EQ(KeyOf(kp, u"Origin"), c.Origin);
        EXPECT_EQ(KeyOf(kp, u"Time"), c.Stored);
        EXPECT_EQ(GetKeyPointTime(kp, c.Prev, 4000, 1000), c.Time);
    }
    // An unknown origin counts from the slide's begin, so 70 stays 70 whatever the other arguments
    // are. From NextEffectBegin it is 20 + 70 = 90.
    TIniList::WriteString(kp, u"Origin", u"nonsense");
    TIniList::WriteString(kp, u"Time", u"70");
    EXPECT_EQ(GetKeyPointTime(kp, 10, 20, 30), 70);
    TIniList::WriteString(kp, u"Origin", u"NextEffectBegin");
    EXPECT_EQ(GetKeyPointTime(kp, 10, 20, 30), 90);
}

// The style templates take a keyframe's time as the show does (the object model): a time with a
// fraction used to read as 0 here, moving the keyframe to its origin.
TEST(KeyPoints, TheTemplatesTakeAStoredTimeAsTheShowDoes)
{
    const char* cases[] = {
        "Time=1500",
        "Time=1500.7",
        "Time=-20.5\nOrigin=SlideEnd",
        "Time=12abc\nOrigin=PrevEffectEnd",
        "Time=99999999999",
        "Origin=nexteffectbegin\nTime=+30",
        "Origin=Elsewhere\nTime=8",
        "",
    };
    const TKovSlideTimes times{5000, 1000, 500};
    // The two readers are compared with each other, not with fixed numbers: a change made to both
    // alike passes here. The empty entry covers a key point with neither key.
    for (const char* keys : cases) {
        SCOPED_TRACE(keys);
        auto doc = Doc("[S]\nobject P:Image\nGUID={P}\nobject KeyPoint1:KeyPoint\n" +
                       std::string(keys) + "\nend\nend\n");
        TIniObject* object = TIniFile::FindSection(doc.Get(), u"S")->FindObject(u"P");
        auto props = New<TKovObjectProps>();
        props->LoadFromNode(object, times);
        // Get(0) below needs this keyframe. The assertion leaves the whole test, so the remaining
        // cases do not run after a failure.
        ASSERT_EQ(props->KeyFrames.Count(), 1);
        EXPECT_EQ(GetKeyPointTime(object->FindObject(u"KeyPoint1"), times.InEffect,
                                  times.Duration - times.OutEffect, times.OutEffect),
                  props->KeyFrames.Get(0)->Time);
    }
}

// A transition's slide shown at another length than it was made for: the keyframes that count
// from its begin move with the length, the show's reading of each kept.
TEST(KeyPoints, AnEffectSlidesKeyFramesScaleAsTheShowReadsThem)
{
    struct TCase {
        const char* Keys;
        const char16_t* Origin;  // afterwards; nil: none
        const char16_t* Time;
    };
    // With factor 2 and a previous effect ending at 1000, a time from PrevEffectEnd is first made
    // absolute and then scaled: (1000 + 100) * 2 = 2200, now from SlideBegin. A fraction is
    // dropped before scaling, so 700.9 gives 1400, not 1401. Times from SlideEnd and
    // NextEffectBegin stay.
    const TCase cases[] = {
        {"Origin=SlideBegin\nTime=700", u"SlideBegin", u"1400"},
        {"Origin=SlideBegin\nTime=700.9", u"SlideBegin", u"1400"},  // was 0
        {"Origin=slidebegin\nTime=5", u"slidebegin", u"10"},
        {"Origin=Elsewhere\nTime=5", u"Elsewhere", u"10"},  // was left at 5
        {"Time=300", nullptr, u"600"},                       // was left at 300
        {"Origin=PrevEffectEnd\nTime=100", u"SlideBegin", u"2200"},
        {"Origin=SlideEnd\nTime=-40", u"SlideEnd", u"-40"},
        {"Origin=NextEffectBegin\nTime=0", u"NextEffectBegin", u"0"},
        {"", nullptr, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Keys);
        auto doc = Doc("[S]\nobject P:Image\nobject KeyPoint1:KeyPoint\n" + std::string(c.Keys) +
                       "\nend\nend\n");
        TIniSection* s = TIniFile::FindSection(doc.Get(), u"S");
        ScaleEffectKeyPoints(s, 2, 1000);
        TIniObject* kp = s->FindObject(u"P")->FindObject(u"KeyPoint1");
        // Presence is checked apart from the value: scaling must not add an Origin or Time the key
        // point did not have.
        EXPECT_EQ(TIniList::FindKey(kp, u"Origin") != nullptr, c.Origin != nullptr);
        if (c.Origin) {
            EXPECT_EQ(KeyOf(kp, u"Origin"), c.Origin);
        }
        EXPECT_EQ(TIniList::FindKey(kp, u"Time") != nullptr, c.Time != nullptr);
        if (c.Time) {
            EXPECT_EQ(KeyOf(kp, u"Time"), c.Time);
        }
    }
}

TEST(KeyPoints, ResetAndAttachWalkTheTree)
{
    auto doc = Doc("[S]\nobject a:Image\n  object k1:KeyPoint\n  Time=0\n  Origin=SlideEnd\n  end\n"
                   "  object k2:KeyPoint\n  Time=5000\n  end\nend\n");
    TIniSection* s = TIniFile::FindSection(doc.Get(), u"S");
    // Reset rewrites k1 from SlideEnd with time 0 to the same moment from SlideBegin, 4000 + 1000
    // = 5000. Attach below finds that 5000 is the slide's end and restores SlideEnd.
    ResetKeyPointOrigins(s, 0, 4000, 1000);
    TIniObject* k1 = FindIniObjectByPath(s, u"a:k1");
    TIniObject* k2 = FindIniObjectByPath(s, u"a:k2");
    ASSERT_TRUE(k1 && k2);
    EXPECT_EQ(KeyOf(k1, u"Origin"), u"SlideBegin");
    EXPECT_EQ(KeyOf(k1, u"Time"), u"5000");
    // With a previous end of 0, k2's 5000 also falls on the slide's end, yet attaching must keep
    // an origin that is already PrevEffectEnd.
    TIniList::WriteString(k2, u"Origin", u"PrevEffectEnd");
    AttachKeyPointOrigins(s, 0, 4000, 1000);
    EXPECT_EQ(KeyOf(k1, u"Origin"), u"SlideEnd");
    EXPECT_EQ(KeyOf(k2, u"Origin"), u"PrevEffectEnd");  // left alone
}

TEST(TemplateUtils, WalksVisitChildrenFirstAndStop)
{
    auto doc = Doc("[S]\nobject a:T\n  object b:T\n  end\n  object c:X\n  end\nend\n"
                   "object d:t\nend\n");
    TIniSection* s = TIniFile::FindSection(doc.Get(), u"S");
    std::vector<UnicodeString> seen;
    // The result tells whether the callback stopped the walk: false here, as it ran to its end.
    // Types match without regard to case, and c is passed over for its type X.
    EXPECT_FALSE(ForEachObjectOfType(s, u"t", [&](TIniObject* o, bool&) {
        seen.push_back(o->GetName());
    }));
    EXPECT_EQ(seen, (std::vector<UnicodeString>{u"b", u"a", u"d"}));
    seen.clear();
    // Stopping at c ends the walk before its parent a is visited, since children come first.
    EXPECT_TRUE(ForEachObject(s, [&](TIniObject* o, bool& stop) {
        seen.push_back(o->GetName());
        stop = o->GetName() == u"c";
    }));
    EXPECT_EQ(seen, (std::vector<UnicodeString>{u"b", u"c"}));
    // Unlike the walks, this search stays on one level: after a comes d, and the nested b is not
    // found.
    EXPECT_EQ(FindNextObjectOfType(s, u"T", nullptr)->GetName(), u"a");
    EXPECT_EQ(FindNextObjectOfType(s, u"T", s->FindObject(u"a"))->GetName(), u"d");
    EXPECT_EQ(FindIniItemByPath(s, u"a:c:missing", false), nullptr);
    // With true, the missing last item is created under c; the same kind of lookup with false
    // gives null. An empty path gives the starting item itself.
    TIniItem* forced = FindIniItemByPath(s, u"a:c:made", true);
    ASSERT_NE(forced, nullptr);
    EXPECT_EQ(forced->Parent(), s->FindObject(u"a")->FindObject(u"c"));
    EXPECT_EQ(FindIniItemByPath(s, u"", false), s);
}

TEST(TemplateUtils, ValuesAndReferences)
{
    // Starting at -1 shows that a missing second number is written as 0, not left alone.
    int32_t a = -1, b = -1;
    EXPECT_TRUE(ParseReference(u"%reference%7", a, b));
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 0);
    EXPECT_TRUE(ParseReference(u"%REFERENCE%12,3", a, b));
    EXPECT_EQ(b, 3);
    EXPECT_FALSE(ParseReference(u"12,3", a, b));
    EXPECT_FALSE(ParseReference(u"%reference%x,3", a, b));
    EXPECT_FALSE(ParseReference(u"%reference%1,y", a, b));
    double r = 0;
    EXPECT_TRUE(ParseAspectRatio(u"16:9", r));
    EXPECT_DOUBLE_EQ(r, 16.0 / 9.0);
    // A failed parse still writes the result: r changes from 16:9 to the fallback 4:3.
    EXPECT_FALSE(ParseAspectRatio(u"16:0", r));
    EXPECT_DOUBLE_EQ(r, 4.0 / 3.0);
    EXPECT_FALSE(ParseAspectRatio(u"169", r));

    auto doc = Doc("[S]\n");
    TIniSection* s = TIniFile::FindSection(doc.Get(), u"S");
    double ratio = 9, v1 = 9, v2 = 9, v3 = 9;
    EXPECT_FALSE(ReadAspectParams(s, ratio, v1, v2, v3));
    // The ratio is stored as it is and the other three values as percentages, so 0.125 becomes
    // 12.5 and reads back as 0.125.
    WriteAspectParams(s, 1.5, 0.25, 0.125, 1);
    EXPECT_EQ(KeyOf(s, u"AspectParams"), u"1.5,25,12.5,100");
    EXPECT_TRUE(ReadAspectParams(s, ratio, v1, v2, v3));
    EXPECT_DOUBLE_EQ(v2, 0.125);
    TIniList::WriteString(s, u"AspectParams", u"2,3,4");  // not four: the values stay
    // True means here that the key exists, not that its values were taken.
    EXPECT_TRUE(ReadAspectParams(s, ratio, v1, v2, v3));
    EXPECT_DOUBLE_EQ(ratio, 1.5);

    // The times are slide ends and slides count from 1: slide 3 lasts 9000 - 4000 = 5000. Slide 2
    // would end before it begins (4000 - 5000), which gives 0 instead of a negative duration.
    const TShowTimes t{{5000, 4000, 9000}};
    EXPECT_EQ(GetSlideDurationFromTimes(t, 1), 5000);
    EXPECT_EQ(GetSlideDurationFromTimes(t, 2), 0);
    EXPECT_EQ(GetSlideDurationFromTimes(t, 3), 5000);
    EXPECT_EQ(GetSlideDurationFromTimes(t, 4), 0) << "past the slides";
    EXPECT_EQ(GetSlideDurationFromTimes(t, 0), 0);
    EXPECT_TRUE(IsPlainName(u"name"));
    EXPECT_FALSE(IsPlainName(u"\\name"));
    EXPECT_FALSE(IsPlainName(u"a:b"));
    EXPECT_FALSE(IsPlainName(u""));
}

TEST(TemplateUtils, TextHelpers)
{
    std::vector<UnicodeString> f;
    EXPECT_EQ(SplitColonFields(u"16:9", f, 5), 2);
    EXPECT_EQ(f, (std::vector<UnicodeString>{u"16", u"9"}));
    f.clear();
    // The returned count includes the empty field after the last colon, but the list does not hold
    // it.
    EXPECT_EQ(SplitColonFields(u"a:", f, 0), 2);
    EXPECT_EQ(f, (std::vector<UnicodeString>{u"a"}));
    f.clear();
    EXPECT_EQ(SplitCommaFields(u"a, \tb,,c", f, 10), 4);
    EXPECT_EQ(f, (std::vector<UnicodeString>{u"a", u"b", u"", u"c"}));
    // The list is replaced, not appended to, so no clear is needed here. A trailing empty entry is
    // dropped, while joining keeps an empty one in the middle.
    SplitBarList(u"a|b|", f);
    EXPECT_EQ(f, (std::vector<UnicodeString>{u"a", u"b"}));
    SplitBarList(u"", f);
    EXPECT_TRUE(f.empty());
    UnicodeString joined;
    JoinBarList(joined, {u"x", u"", u"y"});
    EXPECT_EQ(joined, u"x||y");
    // Positions count from 1. A missing character gives the length plus one here, but 0 from
    // PosCharFrom.
    EXPECT_EQ(FindChar(u"abc", u'c'), 3);
    EXPECT_EQ(FindChar(u"abc", u'z'), 4);
    EXPECT_EQ(PosCharFrom(u"abcabc", u'a', 2), 4);
    EXPECT_EQ(PosCharFrom(u"abc", u'a', 9), 0);
    UnicodeString trimmed;
    TrimControls(trimmed, u"\t x y\r\n");
    EXPECT_EQ(trimmed, u"x y");
    EXPECT_EQ(ReplaceDoubleHash(u"a ## b", u"X"), u"a X b");
    // A lone # ahead of the pair, or a run of three, leaves the text unchanged.
    EXPECT_EQ(ReplaceDoubleHash(u"a # b ## c", u"X"), u"a # b ## c");
    EXPECT_EQ(ReplaceDoubleHash(u"###", u"X"), u"###");
}

TEST(TemplateUtils, LangKeysRoundTrip)
{
    EXPECT_EQ(TextToLangKey(u"a b"), u"a_b");
    // An escape is & and four hex digits, with K to P written for ten to fifteen: ; is 003B, hence
    // 003L. The underscore needs one because a plain _ stands for a space. Reading also takes
    // ordinary hex letters, as in 003b.
    EXPECT_EQ(TextToLangKey(u";"), u"&003L");
    EXPECT_EQ(TextToLangKey(u"_"), u"&005P");
    EXPECT_EQ(LangKeyToText(u"&0041"), u"A");
    EXPECT_EQ(LangKeyToText(u"x&004"), u"x@");  // a digit past the end counts as 0
    EXPECT_EQ(LangKeyToText(u"&003b"), u";");
    for (const char16_t* text : {u"Tom & Jerry; [x]=_y", u"\x01\x1f", u"plain"})
        EXPECT_EQ(LangKeyToText(TextToLangKey(text)), text);
}

}  // namespace
}  // namespace kov::test
