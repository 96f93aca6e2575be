// qxSearchTextFolding - accent folding of search texts for the interface languages that ignore
// accents when a list is searched.
//
// A pure text function applied alike to a query and to every text it is compared with, after
// both were case-folded: with the German interface "Mull" finds "Müll", "Mueller" finds
// "Müller". Not case folding (the caller does that first) and not a collation. Any thread; no
// state.
#pragma once
#include "SysDefs.h"
#include <cstdint>

namespace kov {

// The folding rules; None leaves texts as they are.
enum class TSearchFoldRule : uint8_t {
    None, Russian, Turkish, WestSlavic, Romance, German, Finnish, Hungarian
};

// The rule of a language name, compared exactly (case-sensitive): "German", "German (Swiss)",
// "Portugese", "Czech" ...; None for every other name.
TSearchFoldRule SearchFoldRuleOf(const UnicodeString& language);
// Whether the language folds at all.
bool SearchFoldingApplies(const UnicodeString& language);
// Rewrites text in place by the rule of language (see SearchFoldRuleOf); the rules only name
// lower-case letters, so text should be case-folded already. German may grow the text (ß to
// "ss") and shorten it ("ue" to "u").
void FoldSearchText(UnicodeString& text, const UnicodeString& language);
void FoldSearchText(UnicodeString& text, TSearchFoldRule rule);

}  // namespace kov
