// ThemeEditorTexts - the texts of the theme editor and the theme dialog.
#include "ThemeEditorTexts.h"
#include "KovLangTexts.h"
#include <initializer_list>

namespace kov {

namespace {

UnicodeString LookUpThemeText(std::initializer_list<const char16_t*> sections,
                              const UnicodeString& key, const UnicodeString& fallback)
{
    if (key.empty())
        return fallback;
    // A text no language file can hold: tells "not found" from an empty translation.
    const UnicodeString missing(1, u'\x01');
    for (const char16_t* section : sections) {
        UnicodeString text = GetLangText(section, key, missing);
        if (text != missing)
            return text;
    }
    return fallback;
}

}  // namespace

UnicodeString ThemeText(const UnicodeString& key, const UnicodeString& fallback)
{
    return LookUpThemeText({u"SlideStyles", u"SlideThemes", u"StyleCategory", u"StyleInstall",
                            u"StyleName", u"StyleValue", u"Themes", u"Common"},
                           key, fallback);
}

UnicodeString ThemeNameText(const UnicodeString& key, const UnicodeString& fallback)
{
    return LookUpThemeText({u"StyleName", u"ThemeName", u"StyleCategory"}, key, fallback);
}

}  // namespace kov
