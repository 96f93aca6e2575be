// The project options' rules without a dialog: the aspect presets, the sharpening presets, the
// quoting of the application run on exit, and the apply-to-all steps over a project's slides
// (the kept slide length, the comment text, the size and fit mode of the main picture, and
// which steps mark slides for undo).
#include "KovMainObjectUtils.h"
#include "KovProject.h"
#include "TextCommentsUtils.h"
#include "UnitProjectOptions.h"
#include "qxIni.h"
#include "qxIniUndo.h"
#include "qxKovEffects.h"
#include <gtest/gtest.h>
#include <set>

namespace kov {
namespace {

// Checks the option rules at two levels. The preset and quoting functions are called directly on
// tables of inputs. The apply-to-all tests build a small project with TApplyProject, fill a
// TApplyToAllValues, call ApplyToAllSlides and read the slides back. A value there takes effect
// only when its entry in Flags is set, so a test turns on just the steps it is about. The
// project's undo object is replaced by one that records the slide indexes it is told about, which
// shows the steps that mark slides.
TEST(ProjectOptionsRules, AspectPresetsGiveTheirSizes)
{
    struct TCase {
        const char16_t* Preset;
        bool Known;
        int32_t W, H;
    };
    const TCase cases[] = {
        {u"4-3", true, 1024, 768},   {u"16-10", true, 1920, 1200}, {u"16-9", true, 1920, 1080},
        {u"5-4", true, 1920, 1536},  {u"3-2", true, 1920, 1280},   {u"9-16", true, 1080, 1920},
        {u"1-1", true, 1080, 1080},  {u"Custom", false, 0, 0},     {u"", false, 0, 0},
        {u"16:9", false, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Preset, c.Preset + std::char_traits<char16_t>::length(c.Preset)));
        // Starting from -1 makes a preset that is reported as known but leaves the sizes unwritten
        // fail. For an unknown preset only the false answer is checked, not what the sizes hold.
        int32_t w = -1, h = -1;
        EXPECT_EQ(AspectPresetSize(c.Preset, w, h), c.Known);
        if (c.Known) {
            EXPECT_EQ(std::make_pair(w, h), std::make_pair(c.W, c.H));
        }
    }
}

TEST(ProjectOptionsRules, SharpeningAmountsPickTheirPreset)
{
    // A preset is picked only by its exact amount: 0, 70 and 30 give 0, 1 and 2. Everything else
    // here gives 3, including 69.5, which is not rounded to 70, and the amounts below 0 and above
    // 100.
    const std::pair<double, int32_t> cases[] = {{0, 0},  {70, 1}, {30, 2},  {55, 3},
                                                {-5, 3}, {200, 3}, {69.5, 3}};
    for (const auto& [amount, preset] : cases)
        EXPECT_EQ(SharpeningPresetOf(amount), preset) << amount;
}

TEST(ProjectOptionsRules, AnApplicationIsQuotedAndBareBesideThePublishedShow)
{
    struct TCase {
        const char16_t *Chosen, *Exe, *Want;
        const char* Why;
    };
    // The folder of the chosen program is compared with that of the published show. For
    // "/shows/run.sh" beside "/shows/out.exe" the folder is dropped and "run.sh" is quoted. A text
    // already in quotes gets no second pair, and an empty choice stays empty instead of becoming a
    // pair of quotes.
    const TCase cases[] = {
        {u"/shows/run.sh", u"/shows/out.exe", u"\"run.sh\"", "beside the show: the bare name"},
        {u"/Shows/run.sh", u"/shows/out.exe", u"\"run.sh\"", "the folder compared without case"},
        {u"/tools/run.sh", u"/shows/out.exe", u"\"/tools/run.sh\"", "elsewhere: the full path"},
        {u"/tools/run.sh", u"", u"\"/tools/run.sh\"", "no published show"},
        {u"\"/tools/a b\"", u"/shows/out.exe", u"\"/tools/a b\"", "quoted already"},
        {u"", u"/shows/out.exe", u"", "nothing chosen"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(RunAppCommandText(c.Chosen, c.Exe), c.Want);
    }
}

// Counts what the steps mark for undo.
class TMarkingUndo : public TDumbUndo {
public:
    // Keeps the indexes in the order of the calls, repeats included, so a slide marked twice would
    // show up in the comparison.
    void MarkSlideChanged(int32_t index) override { Marked.push_back(index); }
    std::vector<int32_t> Marked;
};

// A project with one slide per given transition time, plus readers for what the apply-to-all steps
// change.
struct TApplyProject {
    explicit TApplyProject(std::initializer_list<int32_t> effectTimes)
    {
        Project = New<TKovProject>();
        Project->Effects->AddCustomEffect()->SetChecked(kEffectChecked);
        for (int32_t t : effectTimes) {
            TSlide* s = Project->Slides->AddNew(false);
            // The tests apply 1000, so a slide still at 5000 is one that the duration step did not
            // touch.
            s->SetDuration(5000);
            s->SetEffectTimeRaw(t);
            // A main picture with one key point: the size and fit mode land on it.
            TIniObject* pic = TIniObject::Create(s->GetRootContainer(), u"Pic", u"Image");
            TIniObject::Create(pic, u"KeyPoint1", u"KeyPoint");
        }
        Undo = new TMarkingUndo();
        // SetUndo hands back the undo object it replaces, which is freed here. The exchange comes
        // after the slides are built, so building them leaves nothing in Marked.
        Free(Project->SetUndo(Undo));
    }
    TIniObject* Pic(int32_t i)
    {
        return Project->Slides->GetItem(i)->GetRootContainer()->FindObjectOfType(u"Pic", u"Image");
    }
    UnicodeString PicKey(int32_t i, const char16_t* key)
    {
        // The fallback text tells a key that was never written from one written as empty.
        return TIniList::ReadString(Pic(i), key, u"<missing>");
    }
    UnicodeString ScaleOf(int32_t i)
    {
        // The size is stored on the picture's key point, whereas the fit mode read by PicKey is on
        // the picture itself.
        return TIniList::ReadString(Pic(i)->FindObjectOfType(u"KeyPoint1", u"KeyPoint"),
                                    u"ScaleX", u"<missing>");
    }
    std::vector<int32_t> Durations()
    {
        std::vector<int32_t> v;
        for (int32_t i = 0; i < Project->Slides->GetCount(); ++i)
            v.push_back(Project->Slides->GetItem(i)->GetDuration());
        return v;
    }
    TRef<TKovProject> Project;
    TMarkingUndo* Undo = nullptr;
};

TEST(ProjectOptionsApplyToAll, KeepingTheSlideLengthTakesTheNextTransitionOff)
{
    struct TCase {
        bool Keep;
        const char16_t* Repeat;
        std::vector<int32_t> Want;
        const char* Why;
    };
    // With the setting on, the next slide's transition is taken off the typed length: 1000 - 3000
    // is -2000, which is raised to the minimum of 2. Under "Close" the last slide has no successor
    // and keeps 1000; under "Repeat" the first slide follows it, so it drops to 2 as well.
    const TCase cases[] = {
        {false, u"Close", {1000, 1000, 1000}, "without the setting: the duration as typed"},
        {true, u"Close", {2, 2, 1000}, "1 s less 3 s raised to 2 ms; the last has no next"},
        {true, u"Repeat", {2, 2, 2}, "a repeating show: the last is followed by the first"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TApplyProject p({3000, 3000, 3000});
        p.Project->WriteString(u"::opt_repeat:Close", c.Repeat);
        TApplyToAllValues v;
        v.Flags[paDuration] = true;
        v.DurationMs = 1000;
        v.KeepSlideDuration = c.Keep;
        ApplyToAllSlides(p.Project.Get(), v);
        EXPECT_EQ(p.Durations(), c.Want);
        EXPECT_TRUE(p.Undo->Marked.empty()) << "the duration step marks no slide";
    }
}

TEST(ProjectOptionsApplyToAll, AnEmptyDefaultCommentRemovesEveryComment)
{
    TApplyProject p({0, 0, 0});
    for (int32_t i = 0; i < 3; ++i)
        SetCommentByIndex(i, {u"Old comment"}, p.Project.Get());
    TApplyToAllValues v;
    // No default comment was stored in this new project, so the step runs with an empty text. That
    // clears the old comments rather than skipping the slides.
    v.Flags[paComment] = true;
    ApplyToAllSlides(p.Project.Get(), v);
    for (int32_t i = 0; i < 3; ++i) {
        std::vector<UnicodeString> lines;
        GetCommentLines(i, lines, p.Project.Get());
        EXPECT_TRUE(lines.empty()) << i;
    }
    // Removing a comment is a change to the slide, so each of the three is marked once, in slide
    // order.
    EXPECT_EQ(p.Undo->Marked, (std::vector<int32_t>{0, 1, 2}));
}

TEST(ProjectOptionsApplyToAll, TheDefaultCommentTextBecomesEverySlidesLines)
{
    TApplyProject p({0, 0});
    // Stored as the memo stores it: line breaks as "\n", backslashes doubled.
    p.Project->WriteString(u"::Comment_DefText:", u"First line\\nC:\\\\photos");
    TApplyToAllValues v;
    v.Flags[paComment] = true;
    ApplyToAllSlides(p.Project.Get(), v);
    for (int32_t i = 0; i < 2; ++i) {
        std::vector<UnicodeString> lines;
        GetCommentLines(i, lines, p.Project.Get());
        EXPECT_EQ(lines, (std::vector<UnicodeString>{u"First line", u"C:\\photos"})) << i;
    }
}

TEST(ProjectOptionsApplyToAll, SizeAndFitModeReachTheMainPicture)
{
    struct TCase {
        const char16_t* Size;
        const char16_t* WantScale;
        const char* Why;
    };
    // Only "50" reaches the key point. The other texts must leave ScaleX unwritten, not write 0,
    // while the fit mode, which has its own flag, is still applied in the same call.
    const TCase cases[] = {
        {u"50", u"50", "a size"},
        {u"0", u"<missing>", "zero applies nothing"},
        {u"big", u"<missing>", "a non-number applies nothing"},
        {u"", u"<missing>", "empty applies nothing"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TApplyProject p({0, 0, 0});
        TApplyToAllValues v;
        v.Flags[paSlideSize] = true;
        v.Flags[paSlideMode] = true;
        v.SlideSizeText = c.Size;
        v.Cover = true;
        ApplyToAllSlides(p.Project.Get(), v);
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(p.ScaleOf(i), c.WantScale) << i;
            EXPECT_EQ(p.PicKey(i, u"FitMode"), u"Cover") << i;
        }
    }
    TApplyProject p({0});
    TApplyToAllValues v;
    v.Flags[paSlideMode] = true;
    v.Cover = false;
    ApplyToAllSlides(p.Project.Get(), v);
    EXPECT_EQ(p.PicKey(0, u"FitMode"), u"PlaceInto");
}

TEST(ProjectOptionsApplyToAll, NoFlagChangesNothing)
{
    TApplyProject p({3000, 3000});
    TByteString before, after;
    p.Project->Document()->SaveToEscapedText(before);
    TApplyToAllValues v;
    // Both values are filled in but their flags stay off, so a step that looked at the value
    // instead of its flag would change the project.
    v.DurationMs = 1000;
    v.SlideSizeText = u"40";
    ApplyToAllSlides(p.Project.Get(), v);
    p.Project->Document()->SaveToEscapedText(after);
    // Comparing the whole saved document catches a stray key anywhere in it, not just in the
    // fields the other tests read. The strings are built with explicit lengths, so the comparison
    // does not depend on a terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(after.Data()), size_t(after.Length())),
              std::string(reinterpret_cast<const char*>(before.Data()), size_t(before.Length())));
    EXPECT_EQ(p.Durations(), (std::vector<int32_t>{5000, 5000}));
    EXPECT_TRUE(p.Undo->Marked.empty());
}

}  // namespace
}  // namespace kov
