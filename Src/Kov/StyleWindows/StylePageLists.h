// StylePageLists - what the category and style lists of the Styles page show: a category's
// caption (the program's own categories through the "harbel-" texts) and the entries of one
// category of a store, one per style name.
//
// Plain functions over a store; the list controls fill themselves from them. Main thread only.
#pragma once
#include "qyTypes.h"
#include <vector>

namespace kov {

class TKOVStyleStorage;

// The caption of category: for the program's own store (builtIn) the text of "harbel-" and the
// category's language key, else the text of the key; the category itself when there is none.
UnicodeString StyleCategoryCaption(const UnicodeString& category, bool builtIn);

struct TStyleListEntry {
    UnicodeString Caption;  // the style name through the name look-up
    UnicodeString GUID;     // of the first variant after sorting: the entry's name
    UnicodeString Name;
    int32_t Index = -1;     // of that variant in the store (StyleInfoAt)
    bool HighPriority = false;
};

// The entries of category (compared without case) in store: styles with a high priority
// first, then the others, each block sorted by caption without regard to case; the aspect
// variants of one name make one entry.
std::vector<TStyleListEntry> CollectStyleEntries(TKOVStyleStorage* store,
                                                 const UnicodeString& category);

}  // namespace kov
