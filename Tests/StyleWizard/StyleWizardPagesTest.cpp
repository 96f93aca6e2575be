// The create-style wizard's pages on a windowless tree: the range rules on a 10-slide source,
// the main-image count and duration of the range, the aspect name and the category list sorted
// by its translation; a source without slides takes no range and writes nothing.
#include "ControlLibTestUtil.h"
#include "IniTestDoc.h"
#include "StyleWizardPages.h"
#include "StyleWizardStores.h"
#include "StylesTestSupport.h"
#include "qxFrameCaption.h"
#include "qxFrameComboBox.h"
#include "qxFrameEdit.h"
#include "qxFrameGroupPanel.h"
#include "qxIni.h"
#include "qxKOVStyleStorage.h"
#include "qxLocal.h"
#include "TranslationScope.h"
#include "qxStdFrameControls.h"

namespace kov::test {
namespace {

// Ten one-second slides; slide 3 shows one file in two placeholders (and a third object
// that is no placeholder), slide 9 opens with a 700 ms transition.
std::string TenSlides(int width = 1024, int height = 768)
{
    // The size is a parameter for the aspect test, which also passes a height of 0.
    std::string k = "[Main]\nglobalversion=1\nminorversion=34\nopt_scr_width=" +
                    std::to_string(width) + "\nopt_scr_height=" + std::to_string(height) + "\n";
    for (int i = 1; i <= 10; ++i) {
        k += "[Slide" + std::to_string(i) + "]\n";
        // This transition opens slide 9 but counts towards a range that ends at slide 8: slides 4
        // to 8 last 5000 + 700 = 5700 ms.
        if (i == 9)
            k += "object TheEffect:AnEffect\n  ref=Fade\n  time=700\nend\n";
        k += "object Root:Root\n  object P:Image\n    ImageIndex=1\n    ImageName=/pics/p" +
             std::to_string(i) + ".jpg\n  end\n";
        // Q names the file of P in capitals, so the two count as one image only if case is
        // ignored. Fixed has no ImageIndex and is not counted.
        if (i == 3)
            k += "  object Q:Image\n    ImageIndex=2\n    ImageName=/PICS/P3.JPG\n  end\n"
                 "  object Fixed:Image\n    ImageName=/pics/other.jpg\n  end\n";
        k += "end\n";
    }
    k += "[Times]\nopt_slidescount=10\n";
    for (int i = 1; i <= 10; ++i)
        k += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(i * 1000) + "\n";
    return k;
}

class GuiStyleWizardPages : public ::testing::Test {
protected:
    // Builds host, wizard, stores and source from nothing; the start is counted from one here.
    // Stores, source and range are set before the pages are filled from them. A test that calls it
    // repeatedly calls TearDown in between.
    void Make(const std::string& source, int start, int count)
    {
        Host = HandToParent(new TFrameControl(Tree.Root->CreateChildFrame()), u"host");
        Host->SetSize(400, 300);
        Wizard = New<TStyleWizardHelper>(Host);
        // The stores are created here and not in a SetUp, so a test can write styles and an index
        // into the folder before calling Make.
        Stores = New<TStyleStorageHelper>(U((Folder.Root() / "builtin").string()),
                                          U(Folder.Store().string()), u"", u"12.0");
        Wizard->SetStorages(Stores.Get());
        Source = IniDocFromText(source);
        Wizard->SetSource(ShowModelOf(Source.Get()).Get());
        Wizard->SetRange(start, count);
        Wizard->Fill();
        Wizard->Refill();
    }
    // Also called by the tests between two cases. The framework calls it once more at the end, so
    // it has to work when Wizard is already empty.
    void TearDown() override { Wizard.Reset(); }
    // Setting the text triggers the same correction as typing, and it is finished on return: Range
    // can be read at once. The index is 0 for start, 1 for count, 2 for fixed start and 3 for
    // fixed last.
    void Type(int edit, const std::string& text) { Wizard->Slides->Edits[edit]->SetText(U(text)); }
    // Joins the four edits with single spaces. An empty edit therefore shows as two spaces in a
    // row, as in "4  0 0".
    std::string Range()
    {
        std::string s;
        for (int i = 0; i < 4; ++i)
            s += (i ? " " : "") + S8(Wizard->Slides->Edits[i]->GetText());
        return s;
    }

    TFixedTree Tree;
    TStoreFolder Folder;
    TFrameControl* Host = nullptr;
    TRef<TStyleWizardHelper> Wizard;
    TRef<TStyleStorageHelper> Stores;
    TRef<TIniFile> Source;
};

TEST_F(GuiStyleWizardPages, TheRangeStaysInsideTheSlides)
{
    // Steps of one case build on each other: each is typed into what the step before left.
    struct TStep {
        int Edit;
        const char* Text;
        const char* Range;  // start, count, fixed start, fixed last as shown
    };
    // The last edit typed wins and the other gives way. Start 9 of 10 leaves room for 10 - 9 + 1 =
    // 2 slides, so the count is cut; a count of 20 becomes 10, which fits only from slide 1, so
    // the start moves. Fixed start and last together stay below the count: with 4 slides, typing 3
    // beside 2 clears the other, and typing 4 shows 3.
    struct TCase {
        const char* Name;
        int Start, Count;
        std::vector<TStep> Steps;
        // What is shown before any typing. A range passed in is cut like a typed one: start 8 with
        // 5 slides keeps 3, and start 15 becomes 10 with 1.
        const char* Initial;
    } cases[] = {
        {"slides 4-8 selected", 4, 5, {}, "4 5 0 0"},
        {"count 0 shows 1", 4, 5, {{1, "0", "4 1 0 0"}}, "4 5 0 0"},
        {"count 20 shows 10 and moves the start", 4, 5, {{1, "20", "1 10 0 0"}}, "4 5 0 0"},
        {"start 9 with count 5", 1, 5, {{0, "9", "9 2 0 0"}}, "1 5 0 0"},
        {"start 0 shows 1", 4, 5, {{0, "0", "1 5 0 0"}}, "4 5 0 0"},
        {"start 12 shows 10", 4, 5, {{0, "12", "10 1 0 0"}}, "4 5 0 0"},
        {"fixed start and last", 1, 4,
         {{3, "2", "1 4 0 2"}, {2, "3", "1 4 3 0"}, {3, "4", "1 4 0 3"}}, "1 4 0 0"},
        {"a range past the end is cut", 8, 5, {}, "8 3 0 0"},
        {"a start past the end", 15, 2, {}, "10 1 0 0"},
        {"text being typed is left alone", 4, 5, {{1, "", "4  0 0"}}, "4 5 0 0"},
    };
    for (const TCase& c : cases) {
        Make(TenSlides(), c.Start, c.Count);
        EXPECT_EQ(Range(), c.Initial) << c.Name;
        for (const TStep& s : c.Steps) {
            Type(s.Edit, s.Text);
            EXPECT_EQ(Range(), s.Range) << c.Name << ": typed " << s.Text;
        }
        // Drops the wizard before the next Make builds a new host and wizard.
        TearDown();
    }
}

TEST_F(GuiStyleWizardPages, TheSummaryCountsDistinctImagesAndTheClosingTransition)
{
    Make(TenSlides(), 2, 2);
    // Slide 2 one picture, slide 3 one file twice: two main images.
    EXPECT_EQ(S8(Wizard->Slides->ImageCount->GetText()), "2");
    // Slide 3 alone: P and Q show the same file and the third object is no placeholder, which
    // leaves one image.
    EXPECT_EQ(WizardMainImageCount(Source.Get(), 3, 1), 1);
    // Slides 4-8: five seconds, and slide 9's transition closes the range.
    EXPECT_EQ(WizardRangeDuration(ShowModelOf(Source.Get()).Get(), 4, 5), 5700);
    // One slide fewer: slide 8 follows the range and has no transition, so nothing is added to the
    // four seconds.
    EXPECT_EQ(WizardRangeDuration(ShowModelOf(Source.Get()).Get(), 4, 4), 4000);
    // Start goes first: 4 fits with the present count of 2, and the count of 5 then fits from
    // slide 4, so neither step corrects the other.
    Type(0, "4");
    Type(1, "5");
    EXPECT_EQ(S8(Wizard->Slides->ImageCount->GetText()), "5");
    EXPECT_EQ(S8(Wizard->Slides->Duration->GetText()), "5.7 ?s");
}

TEST_F(GuiStyleWizardPages, TheAspectIsNamedOnlyForKnownRatios)
{
    struct TCase {
        int W, H;
        const char* Name;
    } cases[] = {{1024, 768, "4:3"}, {1920, 1080, "16:9"}, {1280, 1024, "5:4"},
                 {1000, 700, ""},    {1280, 800, "16:10"},
                 {1024, 0, "16:9"}};  // a height of 0 is no show's: the default size
    for (const TCase& c : cases) {
        Make(TenSlides(c.W, c.H), 1, 1);
        // The name is empty when the ratio is not a known one, as with 1000 x 700.
        EXPECT_EQ(S8(WizardAspectName(Source.Get())), c.Name) << c.W << "x" << c.H;
        EXPECT_EQ(S8(Wizard->Aspect->SameAspect->GetCaption()->GetText()),
                  "?Style used with project has same aspect") << "no \"##\" in the fallback";
        TearDown();
    }
    // The translation holds until the end of the test, so it may be installed only after the loop
    // above, which expects the untranslated caption.
    const test::TTranslationScope language([](const UnicodeString& section,
                                              const UnicodeString& key,
                                              const UnicodeString& def) -> UnicodeString {
        if (section == u"StyleWizardTexts" && key == u"StyleAspectCurrent")
            return u"Same aspect (##)";
        return def;
    });
    // One known and one unknown ratio: the "##" becomes "4:3" in the first, and nothing in the
    // second, which leaves empty brackets.
    for (const TCase& c : {cases[0], cases[3]}) {
        Make(TenSlides(c.W, c.H), 1, 1);
        EXPECT_EQ(S8(Wizard->Aspect->SameAspect->GetCaption()->GetText()),
                  "Same aspect (" + std::string(c.Name) + ")");
        TearDown();
    }
}

TEST_F(GuiStyleWizardPages, CategoriesAreSortedByWhatTheUserReads)
{
    for (const char* name : {"Zebra", "Alpha", "harbel-Wedding"}) {
        TStyleSpec spec;
        // The GUID is made from the first letter, so the names must begin with different letters
        // to stay separate styles.
        spec.GuidText = Guid(int(name[0]));
        spec.Subtype = name;
        spec.Name = name;
        WriteStyle(Folder.Store(), spec);
        // Each entry is appended to the index written so far; the first round finds no file and
        // starts from an empty text.
        std::string index;
        if (fs::exists(Folder.Store() / "styles.ini"))
            index = ReadBytes(Folder.Store() / "styles.ini");
        WriteBytes(Folder.Store() / "styles.ini", index + IndexEntry(spec, Folder.Store()));
    }
    // Must be in place before Make, which fills the category list. Alpha has no translation and
    // shows its own key.
    const test::TTranslationScope language([](const UnicodeString& section,
                                              const UnicodeString& key,
                                              const UnicodeString& def) -> UnicodeString {
        if (section == u"StyleCategory" && key == u"harbel-Wedding")
            return u"Marriage";
        if (section == u"StyleCategory" && key == u"Zebra")
            return u"Baby";
        return def;
    });
    Make(TenSlides(), 1, 1);
    TComboHelper* combo = ComboHelperOf(Wizard->Description->CategoryEdit);
    ASSERT_NE(combo, nullptr);
    std::vector<std::string> shown, keys;
    // The two lists run in parallel: position 1 shows "Baby" and stands for the key "Zebra".
    // Sorting by key would put Zebra elsewhere, so keys and shown texts must be moved together.
    for (const UnicodeString& s : combo->Items)
        shown.push_back(S8(s));
    for (const UnicodeString& s : Wizard->CategoryKeys)
        keys.push_back(S8(s));
    // "User Styles" is offered although none of the three styles has that category.
    EXPECT_EQ(shown, (std::vector<std::string>{"Alpha", "Baby", "Marriage", "User Styles"}));
    EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "Zebra", "harbel-Wedding", "User Styles"}));
}

TEST_F(GuiStyleWizardPages, ASourceWithoutSlidesTakesNoRange)
{
    // Neither the start nor the count can be valid here, as there is no slide to point at.
    Make("[Main]\nglobalversion=1\n[Times]\nopt_slidescount=0\n", 1, 0);
    EXPECT_FALSE(Wizard->CanCreate());
    EXPECT_FALSE(Wizard->Slides->Edits[0]->IsEnabled());
    const std::string before = Range();
    Type(0, "7");  // no valid start exists: nothing rewrites it
    Type(1, "3");
    EXPECT_EQ(S8(Wizard->Slides->Edits[0]->GetText()), "7");
    // Calls the creation directly although CanCreate is false: it returns an empty GUID, and not
    // even an index file appears in the store.
    EXPECT_EQ(Wizard->CreateStyle(), u"");
    EXPECT_TRUE(TreeOf(Folder.Store()).empty());
    (void)before;
}

}  // namespace
}  // namespace kov::test
