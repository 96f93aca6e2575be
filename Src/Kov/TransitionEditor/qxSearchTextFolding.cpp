// qxSearchTextFolding - accent folding of search texts.
#include "qxSearchTextFolding.h"
#include <array>
#include <string_view>

namespace kov {

namespace {

// Folds accented lower-case letters of a search text to plain ones, by a rule taken from a
// language name. The name is looked up in a list of languages, the rule it gives selects a letter
// table built at compile time, and the text is rewritten through that table in place. Russian
// bypasses the tables with one direct replacement, and German adds passes that can change the
// length. Nothing is kept between calls, so two texts compare as intended when both went through
// the same rule.
struct TFoldLanguage {
    std::u16string_view Name;
    TSearchFoldRule Rule;
};

// Names are matched whole, so a regional variant needs a row of its own: "German (Swiss)" folds
// because it is listed, not because it starts with "German".
constexpr TFoldLanguage kFoldLanguages[] = {
    {u"Spanish", TSearchFoldRule::Romance},
    {u"Portugese", TSearchFoldRule::Romance},
    {u"Portugese (Brazilian)", TSearchFoldRule::Romance},
    {u"French", TSearchFoldRule::Romance},
    {u"French (Belgian)", TSearchFoldRule::Romance},
    {u"French (Canadian)", TSearchFoldRule::Romance},
    {u"French (Luxembourg)", TSearchFoldRule::Romance},
    {u"French (Swiss)", TSearchFoldRule::Romance},
    {u"Italian", TSearchFoldRule::Romance},
    {u"Italian (Swiss)", TSearchFoldRule::Romance},
    {u"German", TSearchFoldRule::German},
    {u"German (Austrian)", TSearchFoldRule::German},
    {u"German (Swiss)", TSearchFoldRule::German},
    {u"German (Liechtenstein)", TSearchFoldRule::German},
    {u"German (Luxembourg)", TSearchFoldRule::German},
    {u"Polish", TSearchFoldRule::WestSlavic},
    {u"Slovak", TSearchFoldRule::WestSlavic},
    {u"Czech", TSearchFoldRule::WestSlavic},
    {u"Finnish", TSearchFoldRule::Finnish},
    {u"Hungarian", TSearchFoldRule::Hungarian},
    {u"Turkish", TSearchFoldRule::Turkish},
    {u"Russian", TSearchFoldRule::Russian},
};

// Every replaced letter lies below U+0180 except Russian's one; the tables cover that range.
constexpr char16_t kTableEnd = 0x180;
using TFoldTable = std::array<char16_t, kTableEnd>;

struct TFoldPair {
    std::u16string_view From;
    char16_t To;
};

// Evaluated at compile time for the tables below, so a From letter at or beyond kTableEnd would
// index outside the array and stop the build.
constexpr TFoldTable MakeTable(std::initializer_list<TFoldPair> pairs)
{
    TFoldTable t{};
    // Starting from the identity lets a table name just the letters it changes; the others map to
    // themselves.
    for (char16_t c = 0; c < kTableEnd; ++c)
        t[c] = c;
    for (const TFoldPair& p : pairs)
        for (char16_t c : p.From)
            t[c] = p.To;
    return t;
}

constexpr TFoldTable kTurkish = MakeTable({
    {u"ç", u'c'}, {u"ğ", u'g'}, {u"ı", u'i'}, {u"ö", u'o'}, {u"ş", u's'}, {u"ü", u'u'}});
constexpr TFoldTable kWestSlavic = MakeTable({
    {u"áäą", u'a'}, {u"ćč", u'c'}, {u"ď", u'd'}, {u"éęě", u'e'}, {u"í", u'i'},
    {u"ĺľł", u'l'}, {u"ńň", u'n'}, {u"óô", u'o'}, {u"ŕř", u'r'}, {u"śš", u's'},
    {u"ť", u't'}, {u"úů", u'u'}, {u"ý", u'y'}, {u"źżž", u'z'}});
constexpr TFoldTable kRomance = MakeTable({
    {u"àáâãæ", u'a'}, {u"ç", u'c'}, {u"èéêë", u'e'}, {u"ìíîï", u'i'}, {u"ñ", u'n'},
    {u"òóôõœ", u'o'}, {u"ùúûü", u'u'}});
// The sharp s is absent because a table gives one character for one; FoldGerman widens it to "ss"
// itself.
constexpr TFoldTable kGermanLetters = MakeTable({{u"äæ", u'a'}, {u"öœ", u'o'}, {u"ü", u'u'}});
constexpr TFoldTable kFinnish = MakeTable({{u"äå", u'a'}, {u"ö", u'o'}});
constexpr TFoldTable kHungarian = MakeTable({
    {u"á", u'a'}, {u"é", u'e'}, {u"í", u'i'}, {u"óöő", u'o'}, {u"úüű", u'u'}});

// The length stays the same. The bound check also guards the index: characters from kTableEnd up
// are left as they are.
void MapByTable(UnicodeString& text, const TFoldTable& table)
{
    for (char16_t& c : text)
        if (c < kTableEnd)
            c = table[c];
}

// Umlauts go first, then the "e" after a vowel, then the sharp s. "müller" becomes "muller" in the
// first pass; "mueller" loses the "e" after "u" in the second and keeps the one after "l", giving
// "muller" too. "größe" ends as "grosse".
void FoldGerman(UnicodeString& text)
{
    MapByTable(text, kGermanLetters);
    // "ae", "oe", "ue" lose their "e", typed or left by the umlauts above. Whether an "e" goes
    // depends on the character before it in the text as it was ("uee" keeps one "e"), as when
    // deleting from the end towards the start.
    size_t out = 0;
    bool growing = false;
    char16_t before = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool drop = c == u'e' && (before == u'a' || before == u'o' || before == u'u');
        before = c;
        if (drop)
            continue;
        growing |= c == u'\u00DF';
        // out is at most i, so compacting in place does not overwrite a character still to be
        // read.
        text[out++] = c;
    }
    text.resize(out);
    if (!growing)
        return;
    UnicodeString grown;
    // The 8 is spare room for some widened letters, not a limit; the string grows further when
    // needed.
    grown.reserve(text.size() + 8);
    for (char16_t c : text) {
        if (c == u'\u00DF')
            grown += u"ss";
        else
            grown += c;
    }
    text = std::move(grown);
}

}  // namespace

TSearchFoldRule SearchFoldRuleOf(const UnicodeString& language)
{
    for (const TFoldLanguage& l : kFoldLanguages)
        if (l.Name == std::u16string_view(language))
            return l.Rule;
    return TSearchFoldRule::None;
}

bool SearchFoldingApplies(const UnicodeString& language)
{
    return SearchFoldRuleOf(language) != TSearchFoldRule::None;
}

void FoldSearchText(UnicodeString& text, TSearchFoldRule rule)
{
    switch (rule) {
    case TSearchFoldRule::None:
        return;
    case TSearchFoldRule::Russian:
        // Touches the small letter alone; a capital one stays unless the text was case-folded
        // before.
        for (char16_t& c : text)
            if (c == u'\u0451')
                c = u'\u0435';
        return;
    case TSearchFoldRule::Turkish:
        MapByTable(text, kTurkish);
        return;
    case TSearchFoldRule::WestSlavic:
        MapByTable(text, kWestSlavic);
        return;
    case TSearchFoldRule::Romance:
        MapByTable(text, kRomance);
        return;
    case TSearchFoldRule::German:
        FoldGerman(text);
        return;
    case TSearchFoldRule::Finnish:
        MapByTable(text, kFinnish);
        return;
    case TSearchFoldRule::Hungarian:
        MapByTable(text, kHungarian);
        return;
    }
}

// Looks the name up at every call; a loop over many texts can fetch the rule once and use the
// other overload.
void FoldSearchText(UnicodeString& text, const UnicodeString& language)
{
    FoldSearchText(text, SearchFoldRuleOf(language));
}

}  // namespace kov
