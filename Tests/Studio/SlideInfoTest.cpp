// The slide information of the status bar as texts: one slide selected (its position, file,
// size, durations and the replace button's caption), several, none, and the seconds' format.
#include "KovSlideInfo.h"
#include <gtest/gtest.h>
#include <map>

namespace kov {
namespace {

// Checks the status bar's slide texts by building selection states and comparing what
// SlideInfoTexts lists for them. AsMap turns the listed pairs into a map, so the checks go by id
// and not by order; a repeated id would keep its last text. An id listed with an empty text is
// different from an id not listed at all, and the cases test both.
std::map<std::string, UnicodeString> AsMap(const std::vector<std::pair<std::string, UnicodeString>>& v)
{
    std::map<std::string, UnicodeString> m;
    for (const auto& [id, text] : v)
        m[id] = text;
    return m;
}

TEST(SlideInfoTexts, SecondsKeepOneToThreeDecimals)
{
    // Milliseconds become seconds with trailing zeros dropped down to one decimal: 1230 gives 1.23
    // and 5000 gives 5.0. Zeros inside stay, as in 61.005, and so does the sign.
    const std::pair<int32_t, const char16_t*> cases[] = {
        {5000, u"5.0"}, {1500, u"1.5"}, {1234, u"1.234"}, {1230, u"1.23"},
        {0, u"0.0"},    {999, u"0.999"}, {61005, u"61.005"}, {-2500, u"-2.5"}};
    for (const auto& [ms, want] : cases) {
        SCOPED_TRACE(ms);
        EXPECT_EQ(FormatSlideSeconds(ms), want);
    }
    EXPECT_EQ(SlideDurationText(true, 5000), u"Duration with transition: 5.0 s");
    EXPECT_EQ(SlideDurationText(false, 1500), u"Duration: 1.5 s");
    // A negative duration gives an empty text, without even the label.
    EXPECT_EQ(SlideDurationText(false, -1), u"");
    EXPECT_EQ(MediaSizeText(1920, 1080), u"1920 x 1080");
    // One zero side is enough to empty the size, although the height is valid.
    EXPECT_EQ(MediaSizeText(0, 1080), u"");
}

TEST(SlideInfoTexts, OneSeveralOrNoSlideSelected)
{
    // Ids named in neither list are not checked, so a case states only what matters to it.
    struct Case {
        TSlideInfoState State;
        std::map<std::string, UnicodeString> Want;  // ids that must be listed with that text
        std::vector<std::string> Absent;            // ids that must be left alone
        const char* Why;
    };
    TSlideInfoState one;
    one.SlideCount = 10;
    one.SelectedCount = 1;
    // The index counts from zero, so 2 is shown as "Slide 3 of 10".
    one.CurrentIndex = 2;
    one.MainFile = u"/p/beach.jpg";
    one.FileSize = 2 * 1024 * 1024;
    // The two durations differ so that swapping them would show up in the texts.
    one.FullDuration = 5000;
    one.Duration = 6500;
    TSlideInfoState video = one;
    video.MainFile = u"/p/clip.mp4";
    video.MainIsVideo = true;
    // 900 bytes is under 1024, so the size is listed but empty.
    video.FileSize = 900;
    TSlideInfoState blank = one;
    blank.MainFile.clear();
    blank.FileSize = -1;
    TSlideInfoState three = one;
    // The file and durations stay set, so the empty texts expected for this state come from the
    // count alone.
    three.SelectedCount = 3;
    TSlideInfoState none = one;
    none.SelectedCount = 0;
    TSlideInfoState empty;
    const Case cases[] = {
        {one,
         {{"slidelabelinbar", u"Slide 3 of 10"},
          {"mediafilename", u"/p/beach.jpg"},
          {"mediafilesize", u"2 MB"},
          {"fullslideduration", u"Duration with transition: 5.0 s"},
          {"slideduration", u"Duration: 6.5 s"},
          {"changepicture", u"Replace &Picture..."}},
         {"mediasize", "addsound"},
         "one picture slide"},
        {video,
         {{"changepicture", u"Replace &Video..."}, {"mediafilesize", u""}},
         {},
         "a small video: no size below 1 KB"},
        {blank, {{"mediasize", u""}, {"mediafilename", u""}, {"mediafilesize", u""}}, {},
         "a slide without a main file"},
        {three,
         {{"mediafilename", u"Selected slides 3"},
          {"mediasize", u""},
          {"mediafilesize", u""},
          {"fullslideduration", u""},
          {"slideduration", u""}},
         {"slidelabelinbar", "changepicture"},
         "three selected"},
        {none,
         {{"mediafilename", u""}, {"mediasize", u""}, {"addsound", u"Add sound"},
          {"slideduration", u""}},
         {"slidelabelinbar"},
         "nothing selected"},
        {empty, {}, {"slidelabelinbar", "mediafilename", "addsound"}, "no slides: nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        const auto got = AsMap(SlideInfoTexts(c.State));
        for (const auto& [id, text] : c.Want) {
            // This must stop the test before the lookup below, because at() throws for a missing
            // id.
            ASSERT_TRUE(got.count(id)) << id;
            EXPECT_EQ(got.at(id), text) << id;
        }
        for (const std::string& id : c.Absent)
            EXPECT_FALSE(got.count(id)) << id;
    }
}

}  // namespace
}  // namespace kov
