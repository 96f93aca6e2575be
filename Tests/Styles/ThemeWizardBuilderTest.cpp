// The theme builder: which styles a theme's entries give for a picture count (opening,
// closing, the middle walked until the pictures are placed), the same list for the same seed,
// and the joined project with "ThemeTimes" saying where each style's slides begin.
#include "StylesTestSupport.h"
#include "qxFileExts.h"
#include "qxIni.h"
#include "qxStyleThemes.h"
#include "qxStyleUtilsEx.h"
#include "qxTemplates.h"
#include "qxThemeWizardBuilder.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "qxKovEffects.h"
#include "qxKovEffectData.h"

namespace kov::test {
namespace {

// A one-slide style "{<name>}" in the user's store taking images pictures, its slide
// lasting 1000 ms per picture (at least 1000).
void WriteOneSlideStyle(const fs::path& store, const std::string& name, int images)
{
    // The name in braces serves as folder, style identifier and theme entry key at once, so
    // MakeTheme finds the style by wrapping the same name.
    const std::string guid = "{" + name + "}";
    std::string objects;
    // With images = 0 the loop adds nothing and the slide holds just its Title text, which is how
    // the "Empty" style comes to take no picture.
    for (int i = 1; i <= images; ++i)
        objects += "  object P" + std::to_string(i) + ":Image\n    ImageIndex=" +
                   std::to_string(i) + "\n    ImageName=TextWithSize:8:6\n  end\n";
    // The max keeps a slide without pictures from lasting 0 ms: 0 and 1 pictures both give 1000, 2
    // give 2000. The end times checked further down are sums of these lengths.
    const int ms = 1000 * std::max(images, 1);
    // The text property's identifier is "{T" + name + "}", "{TA}" for style A, and its subst key
    // points at the Title object. A test that gives this property a value therefore changes the
    // title of that one style.
    WriteBytes(store / guid / "style.xml",
               "<template name=\"" + name + "\" guid=\"" + guid +
                   "\" filename=\"source.kov\"><body><properties><prop guid=\"{T" + name +
                   "}\" subtype=\"text\"/></properties><slide repeat=\"False\">"
                   "<sectionlink section=\"Slide1\"/><subst><key guid=\"{T" + name +
                   "}\" name=\"Title:Text\"/></subst></slide></body></template>");
    // Title starts out as the style's own name, so a slide whose property got no value can still
    // be recognised. The minor version has to stay at 34 or the build may refuse the source, as it
    // does with 33.
    WriteBytes(store / guid / "source.kov",
               "[Main]\nglobalversion=1\nminorversion=34\n[Slide1]\nobject Container:Root\n" +
                   objects + "  object Title:Text\n    Text=" + name + "\n  end\nend\n"
                   "[Times]\nopt_slidescount=1\nopt_synchpos1=" + std::to_string(ms) + "\n");
}

// One line of a theme. The defaults describe a middle style with one copy per walk, so {"A"} is
// enough for the plain case.
struct TEntry {
    std::string Name;
    // How many copies of the style stand in a row on one walk: {"A", 2, 2} gives "A A". A random
    // theme draws a number from this range, and with Min = 0 the style can be absent from a walk.
    int Min = 1, Max = 1;
    bool First = false, Last = false;
};

// Turns the entries into a theme in the order given, which is the order a theme that is not random
// walks them. The group "G" and name "T" are the same for each theme made here.
TRef<TThemeItemEx> MakeTheme(const std::vector<TEntry>& entries, bool random = false)
{
    auto theme = New<TThemeItemEx>(u"G", u"T");
    theme->IsRandom = random;
    for (const TEntry& e : entries) {
        TStyleThemeItem* item = theme->AddStyle(U("{" + e.Name + "}"));
        item->Min = e.Min;
        item->Max = e.Max;
        item->IsFirst = e.First;
        item->IsLast = e.Last;
    }
    return theme;
}

// Joins the names of the chosen styles with spaces, so that a whole choice compares as one string.
// The loop relies on GetStyle giving null for the first index past the end.
std::string Chosen(TThemeWizardBuilder& b)
{
    std::string names;
    for (int i = 0; TKovTemplate* s = b.GetStyle(i); ++i)
        names += (names.empty() ? "" : " ") + S8(s->GetName());
    return names;
}

// Gives each test a store with six small styles. The pictures they take decide the expected lists:
// Open, B and Close take 1, A and Big take 2, Empty takes none.
class ThemeWizardBuilder : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteOneSlideStyle(Store.Store(), "Open", 1);
        WriteOneSlideStyle(Store.Store(), "A", 2);
        WriteOneSlideStyle(Store.Store(), "B", 1);
        WriteOneSlideStyle(Store.Store(), "Close", 1);
        WriteOneSlideStyle(Store.Store(), "Big", 2);
        WriteOneSlideStyle(Store.Store(), "Empty", 0);
    }
    // Makes a builder that is ready for Build. The count p goes to the constructor, which settles
    // the styles, and the same number of pictures is then added, so the two agree. Tests that look
    // just at the choice skip this and add no pictures.
    static TRef<TThemeWizardBuilder> Make(TThemeItemEx* theme, int p, int seed = 7)
    {
        auto b = New<TThemeWizardBuilder>(theme, p, false, seed);
        // Numbered from 1, so picture 3 is "/pics/p3.png" and its object in the built slide is
        // named "p3".
        for (int i = 1; i <= p; ++i) {
            TPictureInfo pic;
            pic.FileName = U("/pics/p" + std::to_string(i) + ".png");
            pic.Aspect = 4.0 / 3;
            b->AddPicture(pic);
        }
        return b;
    }
    TStoreFolder Store;
};

// The usual shape: an opening, two middle styles and a closing. One walk of the middle uses 3
// pictures.
const std::vector<TEntry> kClassic = {
    {"Open", 1, 1, true, false}, {"A"}, {"B"}, {"Close", 1, 1, false, true}};

// Covers how the count steers the choice. For 6 pictures Open takes 1, A 2 and B 1, which leaves
// 2; the second walk's A takes those, so its B is not reached and Close follows. When Big as the
// opening already takes both of 2 pictures, neither the middle nor the closing is added.
TEST_F(ThemeWizardBuilder, ChoosesStylesForThePictureCount)
{
    struct TCase {
        const char* Name;
        std::vector<TEntry> Entries;
        // Given to the builder as its picture count. A negative number stands for no fixed count
        // and yields one walk of the middle, repeats included.
        int Pictures;
        const char* Want;
    } cases[] = {
        {"P = 6", kClassic, 6, "Open A B A Close"},
        {"P = 0: no middle style", kClassic, 0, "Open Close"},
        {"a negative count walks the whole middle once", kClassic, -1, "Open A B Close"},
        {"a negative count with repeats and styles without pictures",
         {{"A", 2, 2}, {"Empty"}, {"B"}}, -1, "A A Empty B"},
        {"the opening covers P", {{"Big", 1, 1, true}, {"A"}, {"Close", 1, 1, false, true}}, 2,
         "Big"},
        {"a missing style is left out", {{"Gone", 1, 1, true}, {"B"}}, 2, "B B"},
        {"middle styles without pictures end the walks", {{"Empty"}}, 5, "Empty"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRef<TThemeItemEx> theme = MakeTheme(c.Entries);
        // No picture is added and nothing is prepared: the list of styles follows from the theme,
        // the count and the seed.
        auto b = New<TThemeWizardBuilder>(theme.Get(), c.Pictures, false, 7);
        EXPECT_EQ(Chosen(*b), c.Want);
    }
}

TEST_F(ThemeWizardBuilder, TheSameSeedGivesTheSameChoice)
{
    // Ranges wide enough for the draw to matter: B may be missing from a walk, and the others come
    // at least once when they are reached.
    const std::vector<TEntry> entries = {{"A", 1, 3}, {"B", 0, 2}, {"Big", 1, 2}};
    // One expected list per seed, for 9 pictures. Seed 1: three A take 6, two B make 8, and Big is
    // still added for the last picture although it has room for two. Seeds 2 and 3 show that the
    // order of the entries is drawn as well as the number of copies.
    const char* golden[] = {
        "A A A B B Big",  // A 3 copies, B 2, Big 1
        "A A A Big B",
        "Big A A Big B",  // B drew no copy on the first walk
    };
    for (int seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        TRef<TThemeItemEx> theme = MakeTheme(entries, true);
        auto first = New<TThemeWizardBuilder>(theme.Get(), 9, false, seed);
        auto again = New<TThemeWizardBuilder>(theme.Get(), 9, false, seed);
        // Two builders with equal seeds must agree within one run. The comparison with the golden
        // list below goes further and pins the drawn sequence itself, so a change to the random
        // numbers or to the order in which they are drawn shows up here.
        EXPECT_EQ(Chosen(*first), Chosen(*again));
        EXPECT_EQ(Chosen(*first), golden[seed - 1]);
    }
}

// Follows six pictures through Open, A, B, A and Close, five slides in all, and checks pictures,
// titles, start slides and the end time.
TEST_F(ThemeWizardBuilder, JoinsTheStylesAndRecordsWhereEachBegins)
{
    TRef<TThemeItemEx> theme = MakeTheme(kClassic);
    TRef<TThemeWizardBuilder> b = Make(theme.Get(), 6);
    auto props = New<TIniSection>();
    // Just A's property gets a value. Slide 2 must show it, while slide 3, from B, keeps the text
    // of its own source.
    TIniList::WriteString(props.Get(), u"{TA}", u"Theme title");
    b->SetThemeProps(props.Get());
    auto doc = New<TIniFile>();
    ASSERT_TRUE(b->Build(doc.Get()));
    EXPECT_EQ(doc->ReadInteger(u"Times", u"opt_slidescount", 0), 5);
    // Opening picture 1, A 2-3, B 4, A 5-6, and the closing style with no picture left.
    const char* want[][2] = {{"Slide1:Container:p1:ImageName", "/pics/p1.png"},
                             {"Slide2:Container:p3:ImageName", "/pics/p3.png"},
                             {"Slide3:Container:p4:ImageName", "/pics/p4.png"},
                             {"Slide4:Container:p5:ImageName", "/pics/p5.png"},
                             {"Slide5:Container:MainImage:ImageName", "TextWithSize:8:6:1"},
                             {"Slide2:Container:Title:Text", "Theme title"},
                             {"Slide3:Container:Title:Text", "B"},
                             {"ThemeTimes:{Open}", "0"},
                             {"ThemeTimes:{A}", "1"},
                             {"ThemeTimes:{B}", "2"},
                             {"ThemeTimes:{Close}", "4"}};
    // Each path is split at the colons into section, objects and key. The "ThemeTimes" values are
    // slide indexes from 0, and a style used twice keeps its first: A makes slides 2 and 4 and is
    // recorded as 1. The closing slide has no picture, so its placeholder shows the size text with
    // its own number, 1, appended.
    for (const auto& w : want)
        EXPECT_EQ(S8(TIniItem::GetValue(doc->ResolvePath(U(w[0]), u':', false))), w[1]) << w[0];
    // End times add up over the joined styles, so the fifth is the whole length, 7000 ms. A style
    // whose times were not moved behind those before it would break the sum.
    EXPECT_EQ(doc->ReadInteger(u"Times", u"opt_synchpos5", 0), 1000 + 2000 + 1000 + 2000 + 1000);
}

// Calls SetScaleTime but not SetThemeProps, so the scale has to reach the style without any theme
// properties. A's slide lasts 2000 ms for its two pictures, and the factor 2.0 makes that 4000.
TEST_F(ThemeWizardBuilder, TheSpeedHoldsWithoutPropertyValues)
{
    TRef<TThemeItemEx> theme = MakeTheme({{"A"}});
    TRef<TThemeWizardBuilder> b = Make(theme.Get(), 2);
    b->SetScaleTime(2.0);
    auto doc = New<TIniFile>();
    ASSERT_TRUE(b->Build(doc.Get()));
    EXPECT_EQ(doc->ReadInteger(u"Times", u"opt_synchpos1", 0), 4000);
}

// With no pictures the chosen list is still "Open Close", but Build leaves the opening out. Close
// is then the first slide, hence its start index 0.
TEST_F(ThemeWizardBuilder, WithoutPicturesOnlyTheClosingLastEntryIsBuilt)
{
    TRef<TThemeItemEx> theme = MakeTheme(kClassic);
    TRef<TThemeWizardBuilder> b = Make(theme.Get(), 0);
    auto doc = New<TIniFile>();
    ASSERT_TRUE(b->Build(doc.Get()));
    EXPECT_EQ(doc->ReadInteger(u"Times", u"opt_slidescount", 0), 1);
    EXPECT_EQ(S8(doc->ReadString(u"ThemeTimes", u"{Close}", u"")), "0");
    // The "-" default tells a key that is absent from one that is there with an empty value.
    EXPECT_EQ(S8(doc->ReadString(u"ThemeTimes", u"{Open}", u"-")), "-");

    // With just an opening style there is nothing to build. Build must return false and leave the
    // target as it found it, which the "keep" key written beforehand shows.
    TRef<TThemeItemEx> open = MakeTheme({{"Open", 1, 1, true}});
    TRef<TThemeWizardBuilder> none = Make(open.Get(), 0);
    auto untouched = New<TIniFile>();
    untouched->WriteString(u"Main", u"keep", u"1");
    EXPECT_FALSE(none->Build(untouched.Get()));
    EXPECT_EQ(S8(untouched->ReadString(u"Main", u"keep", u"")), "1");
}

// A style "{<name>}" of one slide per entry of images, each slide taking that many pictures
// (0: a title slide) and lasting a second.
void WriteSlidesStyle(const fs::path& store, const std::string& name,
                      const std::vector<int>& images)
{
    const std::string guid = "{" + name + "}";
    std::string xml = "<template name=\"" + name + "\" guid=\"" + guid +
                      "\" filename=\"source.kov\"><body>";
    std::string kov = "[Main]\nglobalversion=1\nminorversion=34\n";
    // Collected apart from the slides because "[Times]" is a section of its own and is appended
    // after the last slide section.
    std::string times = "[Times]\nopt_slidescount=" + std::to_string(images.size()) + "\n";
    for (size_t s = 1; s <= images.size(); ++s) {
        const std::string n = std::to_string(s);
        xml += "<slide repeat=\"False\"><sectionlink section=\"Slide" + n + "\"/></slide>";
        // The slide's Title is the style name with the slide number, such as "Four3". It tells
        // which slides of the source survived once some are dropped and the rest are renumbered.
        kov += "[Slide" + n + "]\nTitle=" + name + n + "\nobject Container:Root\n";
        // ImageIndex starts again at 1 on each slide: it numbers the places within a slide, not
        // the pictures of the show.
        for (int i = 1; i <= images[s - 1]; ++i)
            kov += "  object P" + std::to_string(i) + ":Image\n    ImageIndex=" +
                   std::to_string(i) + "\n    ImageName=TextWithSize:8:6\n  end\n";
        kov += "end\n";
        // These are end times counted from the start of the show, so 1000 * s makes each slide
        // last one second.
        times += "opt_synchpos" + n + "=" + std::to_string(1000 * s) + "\n";
    }
    WriteBytes(store / guid / "style.xml", xml + "</body></template>");
    WriteBytes(store / guid / "source.kov", kov + times);
}

// Pictures that run out inside a style: its slides left without one are not built (they would
// be grey stand-ins), those that take none stay, and the joined document is a project.
TEST_F(ThemeWizardBuilder, APictureRunningOutInsideAStyleDropsItsEmptySlides)
{
    // Needs four pictures in all, with a title slide in the middle. With 2 pictures, slides 4 and
    // 5 go but slide 3 stays; with 1 picture, slide 2 goes as well.
    WriteSlidesStyle(Store.Store(), "Four", {1, 1, 0, 1, 1});
    struct TCase {
        int Pictures;
        const char* Slides;  // each built slide's "Title" and what its pictures show
    } cases[] = {
        {4, "Four1 p1|Four2 p2|Four3|Four4 p3|Four5 p4"},
        {2, "Four1 p1|Four2 p2|Four3"},
        {1, "Four1 p1|Four3"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Pictures);
        // As the opening entry the style is placed once, whatever the count, so a shortage of
        // pictures falls inside it.
        TRef<TThemeItemEx> theme = MakeTheme({{"Four", 1, 1, true}});
        TRef<TThemeWizardBuilder> b = Make(theme.Get(), c.Pictures);
        auto doc = New<TIniFile>();
        ASSERT_TRUE(b->Build(doc.Get()));
        auto project = New<TKovProject>();
        project->NotificationsSuspended = true;
        auto copy = New<TIniFile>();
        // The project is loaded from a copy, so doc stays as Build wrote it.
        copy->Assign(doc.Get());
        ASSERT_TRUE(LoadProjectIni(copy.Get(), project.Get()));
        std::string slides;
        for (int32_t k = 0; k < project->Slides->GetCount(); ++k) {
            TSlide* slide = project->Slides->GetItem(k);
            slides += (k ? "|" : "") + S8(slide->ReadString(u"::Title:"));
            TIniObject* root = slide->GetSection()->FindObject(u"Container");
            for (TIniObject* o = root ? root->GetFirstObject() : nullptr; o;
                 o = root->GetNextObject(o)) {
                const std::string file = S8(TIniList::ReadString(o, u"ImageName", u""));
                // Cuts "/pics/p3.png" down to "p3". Without a slash rfind gives npos, and adding 1
                // wraps it to 0, so a placeholder text left in a slide would appear whole in the
                // result and fail the comparison.
                const size_t name = file.rfind('/') + 1;
                slides += " " + file.substr(name, file.rfind('.') - name);
            }
        }
        EXPECT_EQ(slides, c.Slides);
    }
}

// The custom transitions of the joined styles come along once by name, the first style's
// entry kept.
TEST_F(ThemeWizardBuilder, JoinedStylesBringTheirCustomTransitionsOnce)
{
    // Puts a "TheEffect" object into a style's source that SetUp has already written. The text
    // goes in straight after the "[Main]" line and so belongs to that section.
    const auto withTransitions = [&](const std::string& name, const std::string& effects) {
        const fs::path source = Store.Store() / ("{" + name + "}") / "source.kov";
        std::string text = ReadBytes(source);
        const std::string main = "[Main]\n";
        text.insert(text.find(main) + main.size(),
                    "object TheEffect:AnEffect\n" + effects + "end\n");
        WriteBytes(source, text);
    };
    // Both styles define a transition named x with different captions, so the caption in the
    // joined project tells whose entry was kept. y exists just in the second style and must still
    // arrive.
    withTransitions("Open", "  object x:custom\n    caption=first x\n  end\n");
    withTransitions("B", "  object x:custom\n    caption=second x\n  end\n"
                         "  object y:custom\n    caption=y\n  end\n");
    TRef<TThemeItemEx> theme = MakeTheme({{"Open", 1, 1, true}, {"B"}});
    TRef<TThemeWizardBuilder> b = Make(theme.Get(), 2);
    auto doc = New<TIniFile>();
    ASSERT_TRUE(b->Build(doc.Get()));
    EXPECT_EQ(doc->ReadInteger(u"Times", u"opt_slidescount", 0), 2);
    auto effects = New<TKOVEffectManager>(new TIniEffectManagerData(doc.Get()));
    std::vector<std::string> names;
    // Keeps the entries of kind "custom" and skips an index that yields no effect. The expected
    // list also fixes the order: the first style's entries, then what the next one adds.
    for (int32_t i = 0; i < effects->StoredCount(); ++i)
        if (TEffectProp* e = effects->GetEffect(i); e && e->GetKind() == u"custom")
            names.push_back(S8(e->GetName()) + ": " + S8(e->GetValue(u"caption")));
    EXPECT_EQ(names, (std::vector<std::string>{"x: first x", "y: y"}));
}

// A theme's own copy of a style is read from its folder under the store's "Themes" only: a group
// or name that walks out of it (from a hostile themes list or package) reads nothing.
TEST_F(ThemeWizardBuilder, AThemesOwnStyleIsReadOnlyFromItsFolder)
{
    // The same style in three places: the theme's own folder, one folder above "Themes" and
    // "Themes" itself; none is in the styles store.
    const fs::path store = Store.Store();
    WriteOneSlideStyle(Store.Root() / "Themes" / "G" / "T", "Own", 1);
    WriteOneSlideStyle(Store.Root() / "Outside", "Own", 1);
    WriteOneSlideStyle(Store.Root() / "Themes", "Own", 1);
    // If the style were in the styles store too, a successful load would not prove that it came
    // from the theme's folder.
    ASSERT_FALSE(fs::exists(store / "{Own}"));
    struct TCase {
        std::u16string Group, Name;
        bool Loads;
    };
    // The refused pairs would each reach one of the extra copies if simply joined to "Themes":
    // ".." with "Outside" leads to the folder beside it, "G" with ".." back to "Themes". A style
    // does exist there, so a refusal cannot be put down to a missing file.
    const TCase cases[] = {
        {u"G", u"T", true},
        {u"..", u"Outside", false},
        {u"G", u"..", false},
        {u".", u".", false},
        {u"G/../..", u"Outside", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(S8(UnicodeString(c.Group)) + " / " + S8(UnicodeString(c.Name)));
        auto theme = New<TThemeItemEx>(UnicodeString(c.Group), UnicodeString(c.Name));
        theme->AddStyle(u"{Own}");
        // LoadThemeStyle is static and needs no builder; an empty result means that nothing was
        // loaded.
        EXPECT_EQ(bool(TThemeWizardBuilder::LoadThemeStyle(theme.Get(), u"{Own}")), c.Loads);
    }
}

}  // namespace
}  // namespace kov::test
