// Slides: timing, removal, selection, mapped slide options and transition times.
#include "ProjectTestSupport.h"
#include "KovShowDocument.h"
#include "qxKovEffects.h"
#include "qyTypes.h"

namespace kov::test {
namespace {

// The environment is a member, so it exists before a test creates its project and outlives the
// project, which is a local of the test body.
class SlidesTest : public testing::Test {
protected:
    TProgramEnv Env;
};

TEST_F(SlidesTest, StartTimesAndTheTimesSection)
{
    auto p = ProjectWithSlides({5000, 3000, 4000});
    // A slide starts where the ones before it end: 0, then 5000, then 5000 + 3000 = 8000. The
    // show's length adds the last 4000.
    EXPECT_EQ(StartsOf(p->Slides), (std::vector<int32_t>{0, 5000, 8000}));
    EXPECT_EQ(p->Slides->GetShowLength(), 12000);
    TIniSection* times = p->Document()->ForceSection(u"Times");
    p->Slides->WriteTimes(times);
    EXPECT_EQ(KeyOf(times, u"opt_slidescount"), u"3");
    // The numbered keys hold end times, counted from 1: key 1 is the end of the first slide, and
    // the last key equals the show's length. The first start is 0 and is not stored.
    EXPECT_EQ(KeyOf(times, u"opt_synchpos1"), u"5000");
    EXPECT_EQ(KeyOf(times, u"opt_synchpos2"), u"8000");
    EXPECT_EQ(KeyOf(times, u"opt_synchpos3"), u"12000");
    // Durations come back from the section; a change in the middle moves later starts.
    p->Slides->GetItem(1)->SetDuration(1);
    // Durations are what counts and starts follow from them: with 1 for the middle slide, the
    // third starts at 5000 + 1.
    EXPECT_EQ(StartsOf(p->Slides), (std::vector<int32_t>{0, 5000, 5001}));
    // Each duration comes back as an end time less the one before: 5000 - 0, 8000 - 5000, 12000 -
    // 8000.
    p->Slides->ReadTimes(times, true);
    EXPECT_EQ(DurationsOf(p->Slides), (std::vector<int32_t>{5000, 3000, 4000}));
}

TEST_F(SlidesTest, HostileTimesGiveBoundedDurations)
{
    struct TCase {
        const char* Text;
        std::vector<int32_t> Durations;
        const char* Why;
    };
    // In the first case the differences are 4000, then 1000 - 4000, which becomes 0, then 9000 -
    // 1000 = 8000: the end before is taken as stored, even when out of order. In the last case the
    // middle difference is beyond 32 bits and stops at 2147483647. Ends that are not stored give
    // 0.
    const TCase kCases[] = {
        {"opt_slidescount=3\r\nopt_synchpos1=4000\r\nopt_synchpos2=1000\r\nopt_synchpos3=9000\r\n",
         {4000, 0, 8000}, "end times out of order give no negative duration"},
        {"opt_slidescount=2000000000\r\nopt_synchpos1=10\r\n", {10, 0, 0},
         "a count far above the slides reads only the slides there are"},
        {"opt_slidescount=-4\r\nopt_synchpos1=10\r\n", {7, 7, 7}, "a negative count reads none"},
        {"opt_slidescount=3\r\nopt_synchpos1=-2147483648\r\nopt_synchpos2=2147483647\r\n",
         {0, 2147483647, 0}, "extremes neither overflow nor go negative"},
    };
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.Why);
        // The starting value 7 occurs in no stored time, so durations that stay 7 prove that
        // nothing was read.
        auto p = ProjectWithSlides({7, 7, 7});
        LoadIniText(p->Document(), std::string("[Times]\r\n") + c.Text);
        p->Slides->ReadTimes(TIniFile::FindSection(p->Document(), u"Times"), true);
        EXPECT_EQ(DurationsOf(p->Slides), c.Durations);
        EXPECT_GE(p->Slides->GetShowLength(), 0);
    }
}

TEST_F(SlidesTest, RemovalKeepsOrAbsorbsTime)
{
    struct TCase {
        bool Detach;
        int32_t Index;
        std::vector<int32_t> Durations;
    };
    // In the first case 5000 + 3000 = 8000, so the show keeps its length of 12000. The first slide
    // has none before it to take its time, so there the show gets shorter.
    const TCase kCases[] = {
        {false, 1, {8000, 4000}},  // the slide before absorbs the removed time
        {false, 2, {5000, 3000}},  // the last slide: nothing absorbs it
        {false, 0, {3000, 4000}},
        {true, 1, {5000, 4000}},   // later slides move earlier
    };
    for (const TCase& c : kCases) {
        auto p = ProjectWithSlides({5000, 3000, 4000});
        // Both calls hand the slide back with its list cleared, and the caller then owns it, hence
        // the Free below.
        TSlide* s = c.Detach ? p->Slides->Detach(c.Index) : p->Slides->DeleteAt(c.Index);
        EXPECT_EQ(s->GetList(), nullptr);
        Free(s);
        EXPECT_EQ(DurationsOf(p->Slides), c.Durations);
        // Indexes are renumbered after a removal, whichever slide went and by whichever call.
        EXPECT_EQ(p->Slides->GetItem(1)->GetIndex(), 1);
    }
}

TEST_F(SlidesTest, ItemLookupAndInsertionChecks)
{
    auto p = ProjectWithSlides({1, 2, 3});
    // An index past the end gives null, while a negative one is a programming error and throws.
    EXPECT_EQ(p->Slides->GetItem(3), nullptr);
    EXPECT_THROW(p->Slides->GetItem(-1), EAssertionFailed);
    // The same call once more, this time to look at the message: it must name the method and show
    // the wrong index. Its lines are parted by a carriage return alone.
    try {
        p->Slides->GetItem(-1);
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(std::string(e.what()).find("AIndex in TSlides.GetItem out of range.\rAIndex: -1"),
                  std::string::npos);
    }
    // A slide that already stands in the list may not be inserted a second time.
    EXPECT_THROW(p->Slides->Insert(0, p->Slides->GetItem(0)), EAssertionFailed);
}

TEST_F(SlidesTest, DeletingSelectedSlidesMovesTheCurrentIndex)
{
    auto p = ProjectWithSlides({1000, 1000, 1000, 1000, 1000});
    // The current slide lies behind both slides to be deleted, so its index has to drop by two,
    // from 4 to 2.
    p->Slides->SetCurrentIndex(4, false);
    p->Slides->GetItem(1)->SetSelected(true);
    p->Slides->GetItem(3)->SetSelected(true);
    std::vector<int32_t> deleted;
    // Records the index given to each call. The deletion runs from the back, 3 and then 1, so an
    // index reported is still the one the slide had at the start.
    p->Slides->OnDelete = [&](TSlides*, int32_t index) { deleted.push_back(index); };
    EXPECT_TRUE(p->Slides->DeleteSelected());
    EXPECT_EQ(deleted, (std::vector<int32_t>{3, 1}));
    EXPECT_EQ(p->Slides->GetCount(), 3);
    EXPECT_EQ(p->Slides->GetCurrentIndex(), 2);
    // The deleted slides took the selection with them, so the current slide becomes the one
    // selected.
    EXPECT_TRUE(p->Slides->GetItem(2)->IsSelected());
    EXPECT_EQ(p->Slides->GetSelectedCount(), 1);
    EXPECT_EQ(p->Slides->GetShowLength(), 5000);  // time given to the slides before
    p->Slides->SetAllSelected(false);
    // With nothing selected the call does nothing and says so.
    EXPECT_FALSE(p->Slides->DeleteSelected());
}

TEST_F(SlidesTest, SelectionQueries)
{
    auto p = ProjectWithSlides({1, 1, 1, 1});
    // Both are left without a value because they are read after a call that returned true, never
    // after the failed one.
    int32_t f, l;
    EXPECT_FALSE(p->Slides->GetSelectionRange(f, l));
    p->Slides->GetItem(1)->SetSelected(true);
    p->Slides->GetItem(3)->SetSelected(true);
    // The range runs from the first selected slide to the last and says nothing about gaps: slide
    // 2 lies inside it but is not selected. The index list below gives the exact slides.
    EXPECT_TRUE(p->Slides->GetSelectionRange(f, l));
    EXPECT_EQ(f, 1);
    EXPECT_EQ(l, 3);
    std::vector<int32_t> indexes;
    EXPECT_EQ(p->Slides->GetSelectedIndexes(indexes), 2);
    EXPECT_EQ(indexes, (std::vector<int32_t>{1, 3}));
    auto empty = New<TKovProject>();
    // In an empty project there is nothing to select, so the call reports no change, and the
    // current index is -1, not 0.
    EXPECT_FALSE(empty->Slides->SetAllSelected(true));
    EXPECT_EQ(empty->Slides->GetCurrentIndex(), -1);
}

TEST_F(SlidesTest, TransitionTimeAfterTheLastSlideWrapsOnlyForRepeatingShows)
{
    struct TCase {
        const char16_t* Repeat;
        bool WithoutWrap;
        int32_t Expected;
    };
    constexpr TCase kCases[] = {
        {u"repeat", false, 700}, {u"REPEAT", false, 700}, {u"repeat", true, 0},
        {u"Close", false, 0},    {u"stop", false, 0},     {u"2", false, 0},
        // Empty, unknown and index 0 all repeat, as the show reads them.
        {u"", false, 700},       {u"loop", false, 700},   {u"0", false, 700},
    };
    for (const TCase& c : kCases) {
        auto p = ProjectWithSlides({1000, 1000});
        // The time is set on slide 0, the one a repeating show plays after its last slide. Asking
        // for index 2 in a list of two therefore gives 700 if the show wraps and 0 if it does not.
        ASSERT_TRUE(p->Slides->GetItem(0)->SetEffectTime(700, false));
        p->Document()->WriteString(u"Main", u"opt_repeat", c.Repeat);
        EXPECT_EQ(p->Slides->GetEffectTime(2, c.WithoutWrap), c.Expected);
        // A negative index does not wrap backwards, not even in a repeating show.
        EXPECT_EQ(p->Slides->GetEffectTime(-1, false), 0);
        // The catalogue's notion of a transition after the last slide agrees.
        EXPECT_EQ(p->Effects->Data->HasTransitionAfter(0, 1), c.Expected != 0 || c.WithoutWrap);
        // Between two slides there is a transition whatever the repeat setting says.
        EXPECT_TRUE(p->Effects->Data->HasTransitionAfter(0, 0));
    }
}

TEST_F(SlidesTest, TransitionTimeLimits)
{
    auto p = ProjectWithSlides({1000, 1000});
    TSlide* s = p->Slides->GetItem(1);
    // The longest time allowed is 100000 itself. One above is refused, not cut down to the limit.
    EXPECT_FALSE(s->SetEffectTime(100001, true));
    EXPECT_TRUE(s->SetEffectTime(100000, true));
    EXPECT_EQ(s->GetEffectTime(), 100000);
    // False also means that the value was the same already, so it does not by itself tell of a
    // refused time.
    EXPECT_FALSE(s->SetEffectTime(100000, true));  // unchanged
    // A slide's transition plays after the slide before it, so slide 1's time counts towards slide
    // 0: 1000 + 100000.
    EXPECT_EQ(p->Slides->GetItem(0)->GetFullDuration(), 101000);
    // A slide outside a list stores no transition time, and reading it gives 0.
    auto lone = New<TSlide>(nullptr, false);
    EXPECT_FALSE(lone->SetEffectTime(10, false));
    EXPECT_EQ(lone->GetEffectTime(), 0);
}

TEST_F(SlidesTest, NewSlideDefaultsAndMappedOptions)
{
    auto p = ProjectWithSlides({1000});
    TSlide* s = p->Slides->GetItem(0);
    TIniSection* section = s->GetSection();
    EXPECT_EQ(KeyOf(section, u"bcolorStyle"), u"1");
    // The key holds 1, yet the option path shows 0: the path goes through a mapping, while KeyOf
    // looks at the stored text. Keep the two apart when checking options.
    EXPECT_EQ(s->ReadString(u"::bcolorStyle:0"), u"0");
    EXPECT_EQ(KeyOf(section, u"bstyle"), u"0");
    EXPECT_EQ(KeyOf(section, u"KFSD"), u"0");
    EXPECT_EQ(KeyOf(section, u"ScaleMode"), u"1");
    EXPECT_EQ(KeyOf(section, u"CustomEffBg"), u"3");
    EXPECT_EQ(KeyOf(section, u"Pers_EndAction"), u"");

    // The options show the end action as its word's position and store the word; they show
    // what the show plays: a word in any case, none for an unknown one.
    struct TEndAction {
        const char16_t* Written;
        const char16_t* Stored;
        const char16_t* Read;
    };
    // Positions 1 to 3 stand for timer, pause and loop. Position 0, a number past the list and
    // text that is no number all store an empty word, which reads back as 0.
    constexpr TEndAction kActions[] = {
        {u"2", u"pause", u"2"}, {u"1", u"timer", u"1"}, {u"3", u"loop", u"3"},
        {u"0", u"", u"0"},      {u"4", u"", u"0"},       {u"x", u"", u"0"},
    };
    const TOptionBindingRef action = BindDocKeyPosition(DocKey::EndAction);
    for (const TEndAction& a : kActions) {
        action->WriteText(*s, a.Written);
        EXPECT_EQ(KeyOf(section, u"Pers_EndAction"), a.Stored);
        EXPECT_EQ(action->ReadText(*s), a.Read);
    }
    TIniList::WriteString(section, u"Pers_EndAction", u"Pause");
    EXPECT_EQ(action->ReadText(*s), u"2");
    EXPECT_EQ(s->ReadString(u"::Pers_EndAction:"), u"Pause") << "the store keeps the word";
    // An unknown word shows as position 0, the same as no end action.
    TIniList::WriteString(section, u"Pers_EndAction", u"wait");
    EXPECT_EQ(action->ReadText(*s), u"0");

    int32_t a, b, c;
    s->SetScaleTimes(1, 2, 3);
    s->GetScaleTimes(a, b, c);
    EXPECT_EQ((std::vector<int32_t>{a, b, c}), (std::vector<int32_t>{1, 2, 3}));
    // The three times are stored as one text parted by commas. A part that is no number, here x,
    // and a part that is absent, here the third, both read as 0.
    TIniList::WriteString(section, u"ScaleTimes", u"5,x");
    s->GetScaleTimes(a, b, c);
    EXPECT_EQ((std::vector<int32_t>{a, b, c}), (std::vector<int32_t>{5, 0, 0}));
    s->RemoveKey(u"::ScaleTimes:");
    // Removing takes the key away altogether and does not leave it behind with an empty value.
    EXPECT_EQ(TIniList::FindKey(section, u"ScaleTimes"), nullptr);
}

TEST_F(SlidesTest, SlideIdDefaultsToTheMainPictureName)
{
    // The start-up's hook finds the main picture: the image with the lowest number.
    auto p = ProjectWithSlides({1000});
    TSlide* s = p->Slides->GetItem(0);
    TIniObject* root = s->GetRootContainer();
    // The pictures are added in the opposite order to their numbers, and Sea comes first in the
    // slide. That Beach is found shows that ImageIndex decides, not the position.
    for (const auto& [name, index] : {std::pair{u"/pics/Sea.png", 2}, {u"/pics/Beach.jpg", 1}}) {
        TIniObject* image = TIniObject::Create(root, u"Image", u"Image");
        TIniList::WriteString(image, u"ImageName", name);
        TIniList::WriteString(image, u"ImageIndex", kov::IntToStr(index));
    }
    s->WriteString(u"::SlideID:", u"Beach");
    // Writing the name the slide would have anyway stores an empty text, so the name goes on
    // following the main picture.
    EXPECT_EQ(KeyOf(s->GetSection(), u"SlideID"), u"");
    EXPECT_EQ(s->ReadString(u"::SlideID:"), u"Beach");
    s->WriteString(u"::SlideID:", u"Holiday");
    EXPECT_EQ(s->ReadString(u"::SlideID:"), u"Holiday");
    // A slide index given to the display name puts its number in front, counted from 1. With -1,
    // as below, the name stands alone.
    EXPECT_EQ(s->GetDisplayName(0), u"1. Holiday");
    s->SetSlideID(u"");
    EXPECT_EQ(s->GetDisplayName(-1), u"Beach");
}

TEST_F(SlidesTest, ShownDurationFollowsTheProgramSetting)
{
    auto p = ProjectWithSlides({3000, 2000});
    // Slide 1's transition follows slide 0, so these 500 belong to slide 0's full duration.
    p->Slides->GetItem(1)->SetEffectTime(500, false);
    TSlide* s = p->Slides->GetItem(0);
    EXPECT_EQ(s->ReadString(u":virt:duration:"), u"3000");
    // With this setting on, the shown duration includes the transition: 3000 + 500. The stored
    // duration does not change.
    Env.Program()->WriteString(u":Main:sav_showfullslideduration:0", u"1");
    EXPECT_EQ(s->ReadString(u":virt:duration:"), u"3500");
    s->WriteString(u":virt:duration:", u"4500");
    // Writing goes the other way: the transition is taken off the shown time, 4500 - 500 = 4000.
    EXPECT_EQ(s->GetDuration(), 4000);
    s->WriteString(u":virt:duration:", u"400");  // below the transition: ignored
    EXPECT_EQ(s->GetDuration(), 4000);
    // Unlike the text option above, this call accepts a time shorter than the transition and sets
    // the smallest duration, 1.
    EXPECT_TRUE(s->SetShownDuration(100));
    EXPECT_EQ(s->GetDuration(), 1);
}

}  // namespace
}  // namespace kov::test

namespace kov::test {
namespace {

TEST(SlidesDelete, ASlideTakenOutOfTheListKeepsItsListButTouchesNoArray)
{
    TProgramEnv env;
    auto p = ProjectWithSlides({1000, 2000, 3000});
    TSlide* s = p->Slides->GetItem(2);
    // Delete differs from DeleteAt and Detach in the tests above, which clear the slide's list:
    // here the slide still points at the list it was taken from.
    p->Slides->Delete(2);
    EXPECT_EQ(s->GetList(), p->Slides);
    // The slide's old index is no longer valid in the list's arrays, so a change of its duration
    // must not reach them. The show stays at 1000 + 2000 = 3000, and the slide reports a start of
    // 0.
    s->SetDuration(50);
    EXPECT_EQ(s->GetStartTime(), 0);
    EXPECT_EQ(p->Slides->GetShowLength(), 3000);
    Free(s);  // the list's reference came to us
}

}  // namespace
}  // namespace kov::test
