// StylePageSearch - what the Styles page's search box needs beside the page: the picture
// counts it offers as filters, their captions and the match of one style against a query.
//
// Pure functions over the stores' index entries; the filter pass itself is the page's
// (TFrameStyleHelper::ApplyStyleFilter). Main thread only (the text look-ups).
#pragma once
#include "qxSearchTextFolding.h"
#include "qyTypes.h"
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kov {

class TKOVStyleStorage;
struct TStyleInfo;

// The distinct picture counts of the styles of stores (nil entries skipped), ascending as
// numbers, joined by ","; "" when no store holds a style.
UnicodeString GetPictureCountValues(const std::vector<TKOVStyleStorage*>& stores);
// The caption of a picture-count filter value: "All" and the image counts through the
// program's language texts.
UnicodeString PictureCountCaption(const UnicodeString& value);
// Whether a field of info chosen by mask (1 name, 2 category, 4 author; names and categories
// through the style name texts) contains folded, a query already case- and accent-folded by
// rule. A query spanning two fields never matches.
//
// The folded pieces of a field (split at commas, translated for names and categories) are
// looked up in cache when one is given: they are made once per text and rule, as a filter pass
// over thousands of styles would otherwise fold every name again on every keystroke.
class TStyleFoldCache {
public:
    const std::vector<UnicodeString>& Pieces(const UnicodeString& field, bool translated,
                                             TSearchFoldRule rule);
    // After the texts behind the translations may have changed.
    void Clear();

private:
    std::unordered_map<UnicodeString, std::vector<UnicodeString>> FTranslated, FPlain;
    TSearchFoldRule FRule = TSearchFoldRule::None;
};
bool StyleTextMatches(const TStyleInfo& info, const UnicodeString& folded, uint8_t mask,
                      TSearchFoldRule rule, TStyleFoldCache* cache = nullptr);
// The query as StyleTextMatches wants it: case-folded, then accent-folded by rule.
UnicodeString FoldStyleQuery(const UnicodeString& text, TSearchFoldRule rule);

}  // namespace kov
