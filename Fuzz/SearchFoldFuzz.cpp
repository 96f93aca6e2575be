// Accent folding of search texts: the first byte picks an interface language, the rest, taken as
// UTF-16 units, is folded. Letter rules keep the length, touch only the letters they list and
// fold a folded text to itself; the German rule leaves no umlaut, ligature or sharp s behind and
// grows a text by at most one unit per sharp s.
#include "FuzzCommon.h"
#include "qxSearchTextFolding.h"
#include <cstdlib>

using namespace kov;

namespace {
const char16_t* const kLanguages[] = {
    u"English", u"Spanish", u"Portugese", u"Portugese (Brazilian)", u"French",
    u"French (Swiss)", u"Italian", u"German", u"German (Austrian)", u"Polish", u"Slovak",
    u"Czech", u"Finnish", u"Hungarian", u"Turkish", u"Russian", u"german", u""};
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const UnicodeString language = kLanguages[data[0] % std::size(kLanguages)];
    UnicodeString text;
    for (size_t i = 1; i + 1 < size; i += 2)
        text += char16_t(data[i] | data[i + 1] << 8);
    UnicodeString folded = text;
    FoldSearchText(folded, language);
    const TSearchFoldRule rule = SearchFoldRuleOf(language);
    if (rule == TSearchFoldRule::German) {
        size_t sharp = 0;
        for (char16_t c : text)
            sharp += c == u'\u00DF';
        if (folded.size() > text.size() + sharp)
            fuzz::FuzzFail("German folding grew more than its sharp s");
        for (char16_t c : folded)
            if (c == u'\u00E4' || c == u'\u00F6' || c == u'\u00FC' || c == u'\u00E6' ||
                c == u'\u0153' || c == u'\u00DF')
                fuzz::FuzzFail("German folding left a letter it folds");
        return 0;
    }
    if (folded.size() != text.size())
        fuzz::FuzzFail("a letter rule changed the length");
    for (size_t i = 0; i < text.size(); ++i)
        if (folded[i] != text[i] && (text[i] < 0x80 || (rule == TSearchFoldRule::None)))
            fuzz::FuzzFail("a unit the rule does not list changed");
    UnicodeString again = folded;
    FoldSearchText(again, language);
    if (again != folded)
        fuzz::FuzzFail("folding a folded text changed it");
    return 0;
}
