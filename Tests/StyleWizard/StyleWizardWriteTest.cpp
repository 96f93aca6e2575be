// A new style written from the wizard's answers: free default names, the translated default
// name and a listed category stored untranslated, repeat flags from the fixed slides, the
// escaped note, and a stored source whose slides outside the range keep only their transition
// and "KFSD"; ranges outside the source write nothing.
#include "IniTestDoc.h"
#include "StyleWizardPages.h"
#include "StylesTestSupport.h"
#include "qxDOM.h"
#include "qxIni.h"
#include "qxKOVStyleStorage.h"
#include "qxLocal.h"
#include "TranslationScope.h"
#include <optional>
#include "qxXMLTemplates.h"
#include "qxXMLUtils.h"

namespace kov::test {
namespace {

// Feeds wizard answers through the two ways of building a style and checks the result in a
// temporary store. The fixture parses a generated six-slide show into Source and opens Store on
// the index path inside Folder. MakeWizardTemplate gives the tests the XML tree for inspection,
// while WriteWizardStyle puts a style folder on disk and returns its GUID, or an empty string when
// it refuses. The generated values carry the slide number, so slide 5 has KFSD 5 and an effect
// time of 500, and a mixed-up slide shows at once. Styles that must exist beforehand go through
// AddStyle, which replaces Store, so a reference to the earlier storage must not be kept across
// it.
std::string SixSlides()
{
    std::string k = "[Main]\nglobalversion=1\nminorversion=34\n";
    for (int i = 1; i <= 6; ++i)
        k += "[Slide" + std::to_string(i) + "]\nKFSD=" + std::to_string(i) +
             "\nobject TheEffect:AnEffect\n  ref=Fade\n  time=" + std::to_string(100 * i) +
             "\nend\nobject Root:Root\n  object P:Image\n    ImageIndex=1\n"
             "    ImageName=/pics/p" + std::to_string(i) + ".jpg\n  end\nend\n";
    k += "[Times]\nopt_slidescount=6\n";
    // The positions are running ends, not lengths: 1000, 2000 up to 6000 describe six slides of
    // 1000 each.
    for (int i = 1; i <= 6; ++i)
        k += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(i * 1000) + "\n";
    return k;
}

class StyleWizardWrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        Source = IniDocFromText(SixSlides());
        Store = New<TKOVStyleStorage>(Folder.IndexPath());
    }
    // Writes the style folder, appends its entry to the index text and opens the storage again,
    // because the storage made in SetUp was opened before this entry existed.
    void AddStyle(int n, const std::string& name)
    {
        TStyleSpec spec;
        spec.GuidText = Guid(n);
        spec.Name = name;
        spec.Subtype = "S" + std::to_string(n);
        WriteStyle(Folder.Store(), spec);
        std::string index;
        // The first call finds no index file yet, so the text starts empty; later calls must keep
        // the entries already there.
        if (fs::exists(Folder.Store() / "styles.ini"))
            index = ReadBytes(Folder.Store() / "styles.ini");
        WriteBytes(Folder.Store() / "styles.ini", index + IndexEntry(spec, Folder.Store()));
        Store = New<TKOVStyleStorage>(Folder.IndexPath());
    }
    // The defaults cover slides 2, 3 and 4, which leaves slides on both sides of the range to be
    // checked for trimming.
    TStyleWizardAnswers Answers(int start = 2, int count = 3)
    {
        TStyleWizardAnswers a;
        a.Name = u"Mine";
        a.Category = u"Cat";
        a.Start = start;
        a.Count = count;
        return a;
    }
    std::string Attr(TXMLElement* e, const char16_t* name)
    {
        const int32_t i = IndexOfAttribute(e, name);
        return i < 0 ? "<none>" : S8(GetAttributeAt(e, i).Value);
    }
    // Uses EXPECT because the fatal ASSERT macros need a function returning void; after a miss the
    // caller goes on with the info as FindStyle left it.
    TStyleInfo Info(const UnicodeString& guid)
    {
        TStyleInfo info;
        EXPECT_TRUE(Store->FindStyle(guid, info, kStyleKeyGUID)) << S8(guid);
        return info;
    }

    // Declared before Store, so it is destroyed after it and the folder outlives the storage
    // working in it.
    TStoreFolder Folder;
    TRef<TIniFile> Source;
    TRef<TKOVStyleStorage> Store;
};

TEST_F(StyleWizardWrite, NamesAndCategoriesAreStoredUntranslated)
{
    AddStyle(1, "My Style");
    AddStyle(2, "My Style 2");
    // Held in an optional so that the translation can be ended in the middle of the test, before
    // the style is written.
    std::optional<test::TTranslationScope> language(
        std::in_place, [](const UnicodeString& section, const UnicodeString& key,
                          const UnicodeString& def) -> UnicodeString {
            if (section == u"StyleName" && key == u"My_Style")
                return u"Mein Stil";
            return def;
        });
    // An empty name takes the first free default: "My Style" and "My Style 2" exist, so number 3
    // follows. "  MEIN stil " is trimmed, matches the translated default whatever its case, and
    // goes back to "My Style" even though that name is taken. Quotes, slashes and angle brackets
    // stay in the name as typed.
    struct TCase {
        const char16_t* Name;
        const char16_t* Category;
        const char* StoredName;
        const char* StoredCategory;
    } cases[] = {
        {u"", u"Cat", "My Style 3", "Cat"},
        {u"  MEIN stil ", u"Cat", "My Style", "Cat"},
        {u"  Spaced  ", u"benutzer", "Spaced", "User Styles"},
        {u"Other", u" Free text ", "Other", "Free text"},
        {u"a/b\\..\\\"<&>", u"x", "a/b\\..\\\"<&>", "x"},
    };
    for (const TCase& c : cases) {
        TStyleWizardAnswers a = Answers();
        a.Name = c.Name;
        a.Category = c.Category;
        // Items and keys are parallel lists: "benutzer" matches the second item, so the second
        // key, "User Styles", is stored. A category not listed, such as " Free text ", is just
        // trimmed.
        a.CategoryItems = {u"Alpha", u"Benutzer"};
        a.CategoryKeys = {u"Alpha", u"User Styles"};
        TRef<TXMLElement> t = MakeWizardTemplate(Store.Get(), a);
        EXPECT_EQ(S8(GetAttribute(t.Get(), u"name")), c.StoredName) << S8(c.Name);
        EXPECT_EQ(S8(GetAttribute(t.Get(), u"subtype")), c.StoredCategory) << S8(c.Name);
        EXPECT_TRUE(IsStyleGUIDText(GetAttribute(t.Get(), u"guid")));
    }
    // The loop above built templates without storing them, so "My Style 3" is still free for the
    // write that follows.
    language.reset();
    // The first free name is really free: the written style takes it.
    const UnicodeString guid = WriteWizardStyle(Store.Get(), ShowModelOf(Source.Get()).Get(), [&] {
        TStyleWizardAnswers a = Answers();
        a.Name.clear();
        return a;
    }());
    EXPECT_EQ(S8(Info(guid).Name), "My Style 3");
}

TEST_F(StyleWizardWrite, FixedSlidesDoNotRepeat)
{
    // FixedStart counts from the front of the range and FixedLast from its end. With five slides,
    // 1 and 2 give F, then TT, then FF; with four slides, 2 and 2 meet in the middle and leave
    // none to repeat.
    struct TCase {
        int Count, FixedStart, FixedLast;
        const char* Repeats;
    } cases[] = {
        {5, 1, 2, "FTTFF"}, {5, 0, 0, "TTTTT"}, {3, 3, 0, "FFF"}, {1, 0, 1, "F"}, {4, 2, 2, "FFFF"},
    };
    for (const TCase& c : cases) {
        TStyleWizardAnswers a = Answers(2, c.Count);
        a.FixedStart = c.FixedStart;
        a.FixedLast = c.FixedLast;
        TRef<TXMLElement> t = MakeWizardTemplate(Store.Get(), a);
        TXMLElement* body = FindChild(t.Get(), u"body");
        ASSERT_NE(body, nullptr);
        std::string repeats;
        int n = 0;
        for (int32_t i = 0; i < body->GetChildCount(); ++i) {
            TXMLElement* slide = body->GetChild(i);
            // Whatever is not the text "False" counts as T, a missing attribute included.
            repeats += Attr(slide, u"repeat") == "False" ? 'F' : 'T';
            // Answers starts the range at slide 2, so the child at position 0 must be named Slide2
            // and link to that section.
            EXPECT_EQ(Attr(slide, u"name"), "Slide" + std::to_string(2 + n));
            EXPECT_EQ(Attr(slide, u"settime"), "True");
            EXPECT_EQ(Attr(FindChild(slide, u"sectionlink"), u"section"),
                      "Slide" + std::to_string(2 + n));
            ++n;
        }
        EXPECT_EQ(repeats, c.Repeats) << c.Count << " " << c.FixedStart << " " << c.FixedLast;
    }
}

TEST_F(StyleWizardWrite, TheDescriptionAndTheTrimmedSourceAreStored)
{
    TStyleWizardAnswers a = Answers(2, 3);
    a.Note = u"first line\r\nsecond \"<&>\"";
    a.Author = u"Ann";
    a.SameAspect = true;
    a.AspectName = u"4:3";
    const UnicodeString guid = WriteWizardStyle(Store.Get(), ShowModelOf(Source.Get()).Get(), a);
    ASSERT_FALSE(guid.empty());
    const TStyleInfo info = Info(guid);
    EXPECT_EQ(S8(info.Author), "Ann");
    EXPECT_EQ(S8(info.Aspect), "4:3");
    const fs::path folder = Folder.Store() / S8(guid);
    const std::string xml = ReadBytes(folder / "style.xml");
    // Searches the raw bytes instead of a parsed value: line breaks must be written as character
    // references, since an XML parser would normalize a plain CR LF and the note would come back
    // changed.
    EXPECT_NE(xml.find("first line&#x0D;&#x0A;second &#x22;&#x3C;&#x26;&#x3E;&#x22;"),
              std::string::npos) << xml;
    EXPECT_NE(xml.find("type=\"Slide\""), std::string::npos);
    // Slides 1, 5 and 6 lie outside the range: their transition and KFSD stay, nothing else.
    auto stored = New<TIniFile>();
    // Reads the file from disk into a document of its own, so the checks don't touch the Source
    // that was passed in.
    ASSERT_TRUE(stored->LoadFromFile(U((folder / "source.kov").string())));
    for (int n : {1, 5, 6}) {
        TIniSection* s = stored->FindSectionNumbered(u"Slide", n);
        ASSERT_NE(s, nullptr) << n;
        EXPECT_EQ(S8(TIniList::ReadString(s, u"KFSD", u"")), std::to_string(n));
        ASSERT_NE(s->FindObject(u"TheEffect"), nullptr) << n;
        // The time shows that each slide kept its own transition: slide 5 must still say 500, not
        // the value of a neighbour.
        EXPECT_EQ(S8(TIniList::ReadString(s->FindObject(u"TheEffect"), u"time", u"")),
                  std::to_string(100 * n));
        EXPECT_EQ(s->FindObject(u"Root"), nullptr) << n;
    }
    for (int n : {2, 3, 4})
        EXPECT_NE(stored->FindSectionNumbered(u"Slide", n)->FindObject(u"Root"), nullptr) << n;
    // The wizard's own source stays as it was.
    EXPECT_NE(Source->FindSectionNumbered(u"Slide", 1)->FindObject(u"Root"), nullptr);
}

TEST_F(StyleWizardWrite, RangesOutsideTheSourceWriteNothing)
{
    // Slides count from 1, so a start of 0 is out. A start of 6 with two slides would need a slide
    // 7. The two rows with 2147483647 would overflow a 32-bit sum of start and count, so the range
    // check has to hold for them as well.
    struct TCase {
        int Start, Count;
    } cases[] = {{0, 1}, {1, 0}, {6, 2}, {7, 1}, {-5, 3}, {2, 2147483647}, {2147483647, 1}};
    TRef<TShowModel> show = ShowModelOf(Source.Get());
    for (const TCase& c : cases)
        EXPECT_EQ(WriteWizardStyle(Store.Get(), show.Get(), Answers(c.Start, c.Count)), u"")
            << c.Start << " " << c.Count;
    // The fixture writes nothing by itself, so an empty tree means that no style folder and no
    // index were left behind.
    EXPECT_TRUE(TreeOf(Folder.Store()).empty());
    EXPECT_EQ(WriteWizardStyle(Store.Get(), nullptr, Answers()), u"");
}

TEST_F(StyleWizardWrite, ARefusedOverwriteGivesNoGuid)
{
    // The first write must succeed, because its style is what the second write, with the same
    // answers, collides with.
    ASSERT_FALSE(WriteWizardStyle(Store.Get(), ShowModelOf(Source.Get()).Get(), Answers()).empty());
    const auto tree = TreeOf(Folder.Store());
    bool asked = false;
    // Returning false declines the overwrite; the flag proves that the empty result came through
    // this question and not from an earlier refusal.
    Store->OnConfirmOverwrite = [&](TKOVStyleStorage&, const UnicodeString&) {
        asked = true;
        return false;
    };
    EXPECT_EQ(WriteWizardStyle(Store.Get(), ShowModelOf(Source.Get()).Get(), Answers()), u"");
    EXPECT_TRUE(asked);
    EXPECT_EQ(TreeOf(Folder.Store()), tree);
}

}  // namespace
}  // namespace kov::test
