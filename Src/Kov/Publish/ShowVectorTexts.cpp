// ShowVectorTexts - the vector-text renderings a published show carries.
#include "ShowVectorTexts.h"
#include "qxIni.h"
#include "qxParamText.h"
#include "qxTextImage.h"
#include "qxTextProducer2.h"
#include <algorithm>
#include <unordered_set>

namespace kov {

namespace {

// Documents built in memory are not bounded by the parser's nesting limit: the walk is.
constexpr int32_t kMaxTextDepth = 256;

void CollectTexts(TIniList* list, int32_t depth, std::vector<UnicodeString>& names)
{
    if (!list || depth >= kMaxTextDepth)
        return;
    for (TIniObject* o = list->GetFirstObject(); o; o = list->GetNextObject(o)) {
        if (TIniItem::ValueEquals(o, u"KeyPoint", false))
            continue;
        if (TIniItem::ValueEquals(o, u"Text", false) &&
            TIniItem::GetInteger(TIniList::FindKey(o, u"Rasterize"), 0) != 1) {
            TTextLines lines;
            QuotedTextToStrings(
                u"\"" + UnescapeIniText(TIniItem::GetRawValue(TIniList::FindKey(o, u"Text"))) +
                    u"\"",
                lines);
            if (std::all_of(lines.begin(), lines.end(), [](const auto& l) { return l.empty(); }))
                lines.assign(1, u" ");
            TTextParams params = DefaultTextParams;
            params.FontName = TIniList::ReadString(o, u"FontName", u"Arial");
            params.FontStyle = IniValueToFontStyle(TIniList::FindKey(o, u"FontStyle"));
            const UnicodeString name = TextNameToVectorTextName(
                TextParamsToImageName(EscapeUpperCase(lines), params, false));
            names.push_back(name);
        }
        CollectTexts(o, depth + 1, names);
    }
}

}  // namespace

std::vector<UnicodeString> GetVectorTextNames(TIniFile* ini)
{
    std::vector<UnicodeString> names;
    TSectionList* sections = ini ? ini->SectionList() : nullptr;
    for (int32_t s = 0; sections && s < sections->Count(); ++s) {
        TIniSection* section = sections->GetSection(s);
        const UnicodeString n = section->GetName();
        if (n.starts_with(u"Slide") || n.starts_with(u"dialog_"))
            CollectTexts(section, 0, names);
    }
    return names;
}

std::vector<UnicodeString> ShowVectorTextNames(TIniFile* ini)
{
    std::vector<UnicodeString> names;
    std::unordered_set<UnicodeString> seen;
    for (UnicodeString& name : GetVectorTextNames(ini))
        if (seen.insert(name).second)
            names.push_back(std::move(name));
    return names;
}

}  // namespace kov
