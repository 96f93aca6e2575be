// StylePageLists - what the category and style lists of the Styles page show.
#include "StylePageLists.h"
#include "StylePageItems.h"
#include "qxCaseFolding.h"
#include "qxKOVStyleStorage.h"
#include "qxTemplateIniUtils.h"
#include "qyStringUtils.h"
#include <algorithm>

namespace kov {

UnicodeString StyleCategoryCaption(const UnicodeString& category, bool builtIn)
{
    const UnicodeString key = TextToLangKey(category);
    return GetStyleText(builtIn ? u"harbel-" + key : key, category);
}

std::vector<TStyleListEntry> CollectStyleEntries(TKOVStyleStorage* store,
                                                 const UnicodeString& category)
{
    std::vector<TStyleListEntry> high, rest;
    for (int32_t i = 0; store && i < store->GetCount(); ++i) {
        const TStyleInfo& info = *store->StyleInfoAt(i);
        if (!SameText(info.Subtype, category))
            continue;
        TStyleListEntry e;
        e.Caption = GetStyleNameText(TextToLangKey(info.Name), info.Name);
        e.GUID = info.GUID;
        e.Name = info.Name;
        e.Index = i;
        e.HighPriority = info.HighPriority >= 1;
        if (e.HighPriority)
            high.insert(high.begin(), e);  // the last such style comes first before sorting
        else
            rest.push_back(e);
    }
    auto byCaption = [](const TStyleListEntry& a, const TStyleListEntry& b) {
        return CompareStr(a.Caption, b.Caption, true) < 0;
    };
    std::stable_sort(high.begin(), high.end(), byCaption);
    std::stable_sort(rest.begin(), rest.end(), byCaption);
    high.insert(high.end(), rest.begin(), rest.end());
    // Variants of one name follow each other now: they make one entry.
    std::vector<TStyleListEntry> entries;
    for (const TStyleListEntry& e : high)
        if (entries.empty() || !SameText(entries.back().Name, e.Name))
            entries.push_back(e);
    return entries;
}

}  // namespace kov
