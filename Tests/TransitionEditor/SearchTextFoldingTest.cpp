// Accent folding of search texts per interface language.
#include "qxSearchTextFolding.h"
#include <gtest/gtest.h>

using namespace kov;

namespace {

// Checks the accent folding of search texts with a table of inputs and with direct calls.
// FoldSearchText changes the string it is given by the rule of the exact language name, and
// SearchFoldingApplies tells whether a name has a rule at all. Each text is folded on its own
// copy, so the order of the rows does not matter.
struct FoldCase {
    const char16_t* Language;
    const char16_t* Text;
    const char16_t* Folded;
    const char* Why;
};

// Several rows hold letters that a rule must leave alone. In German an e after u is dropped once:
// uee loses the first e and ends as ue. Sharp s makes the text longer, so two of them become four
// letters.
constexpr FoldCase kFoldCases[] = {
    {u"English", u"müller straße ёлка", u"müller straße ёлка", "English folds nothing"},
    {u"german", u"müller", u"müller", "names compare exactly: lower case is no language"},
    {u"German", u"", u"", "empty stays empty"},
    {u"Russian", u"", u"", "empty stays empty"},
    {u"Russian", u"ёлка é", u"елка é", "Russian: only yo, Latin accents kept"},
    {u"Turkish", u"ışık çğöşü", u"isik cgosu", "Turkish: dotless i and the five letters"},
    {u"Polish", u"áäą ćč ď éęě í ĺľł ńň óô ŕř śš ť úů ý źżž",
     u"aaa cc d eee i lll nn oo rr ss t uu y zzz", "West Slavic: every listed letter"},
    {u"Czech", u"öüœ", u"öüœ", "West Slavic keeps letters it does not list"},
    {u"Slovak", u"žlť", u"zlt", "Slovak shares the rule"},
    {u"Spanish", u"àáâãæ ç èéêë ìíîï ñ òóôõœ ùúûü", u"aaaaa c eeee iiii n ooooo uuuu",
     "Romance: every listed letter"},
    {u"French (Canadian)", u"äåö", u"äåö", "Romance leaves a-umlaut, a-ring, o-umlaut"},
    {u"Portugese (Brazilian)", u"ação", u"acao", "the Brazilian name as spelled in the list"},
    {u"Italian (Swiss)", u"città", u"citta", "Swiss Italian is Romance"},
    {u"German", u"müller", u"muller", "German step 1: umlaut"},
    {u"German", u"mueller", u"muller", "German step 2: typed ue"},
    {u"German", u"muller", u"muller", "German: plain u unchanged"},
    {u"German", u"straße", u"strasse", "German step 3: sharp s grows"},
    {u"German (Swiss)", u"blue", u"blu", "ue at the end"},
    {u"German (Austrian)", u"blü", u"blu", "umlaut at the end"},
    {u"German", u"æœäöü", u"aoaou", "ae and oe ligatures"},
    {u"German", u"e", u"e", "a lone e stays"},
    {u"German", u"uee", u"ue", "an e after a dropped e stays"},
    {u"German", u"ßß", u"ssss", "each sharp s grows by one"},
    {u"Finnish", u"äåöü", u"aaoü", "Finnish leaves u-umlaut"},
    {u"Hungarian", u"áéíóöőúüű", u"aeiooouuu", "Hungarian: every listed letter"},
    {u"Hungarian", u"ä", u"ä", "Hungarian leaves a-umlaut"},
};

TEST(SearchTextFolding, FoldsByTheInterfaceLanguagesRule)
{
    for (const FoldCase& c : kFoldCases) {
        SCOPED_TRACE(c.Why);
        // Folding works in place, so the constant text of the table is copied first.
        UnicodeString text = c.Text;
        FoldSearchText(text, UnicodeString(c.Language));
        EXPECT_EQ(text, UnicodeString(c.Folded));
    }
}

TEST(SearchTextFolding, GermanSpellingsOfOneNameFoldAlike)
{
    UnicodeString a = u"müller", b = u"mueller", c = u"muller";
    // The loop goes over pointers so that the three named strings are folded and not copies of
    // them.
    for (UnicodeString* t : {&a, &b, &c})
        FoldSearchText(*t, u"German");
    EXPECT_EQ(a, b);
    EXPECT_EQ(b, c);
}

TEST(SearchTextFolding, AppliesOnlyToTheListedNames)
{
    // Names must match to the letter: Portugese is listed here as the program spells it, and the
    // usual spelling is among the names without a rule below.
    const char16_t* folding[] = {u"Spanish", u"Portugese", u"Portugese (Brazilian)", u"French",
                                 u"French (Belgian)", u"French (Canadian)",
                                 u"French (Luxembourg)", u"French (Swiss)", u"Italian",
                                 u"Italian (Swiss)", u"German", u"German (Austrian)",
                                 u"German (Swiss)", u"German (Liechtenstein)",
                                 u"German (Luxembourg)", u"Polish", u"Slovak", u"Czech",
                                 u"Finnish", u"Hungarian", u"Turkish", u"Russian"};
    // The message shows the first three characters, Spa for Spanish, so a name added to this list
    // needs at least three.
    for (const char16_t* name : folding)
        EXPECT_TRUE(SearchFoldingApplies(name)) << std::string(name, name + 3);
    for (const char16_t* name : {u"English", u"", u"Portuguese", u"GERMAN", u"German "})
        EXPECT_FALSE(SearchFoldingApplies(name));
}

}  // namespace
