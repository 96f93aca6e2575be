// StylePageSearch - what the Styles page's search box needs beside the page: the picture
// counts it offers as filters, their captions and the match of one style against a query.
//
// Pure functions over the stores' index entries; the filter pass itself is the page's
// (TFrameStyleHelper::ApplyStyleFilter). Main thread only (the text look-ups).
#pragma once
#include "qxSearchTextFolding.h"
#include "qyTypes.h"
#include <cstdint>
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
bool StyleTextMatches(const TStyleInfo& info, const UnicodeString& folded, uint8_t mask,
                      TSearchFoldRule rule);
// The query as StyleTextMatches wants it: case-folded, then accent-folded by rule.
UnicodeString FoldStyleQuery(const UnicodeString& text, TSearchFoldRule rule);

}  // namespace kov
