// ThemeEditorTexts - the texts of the theme editor and the theme dialog from the language file.
//
// ThemeText looks a key up in the language sections of the slide style and theme windows and
// answers the fallback unchanged when none has it; ThemeNameText does the same for names of
// styles, themes and categories. Main thread (the language files are the main thread's).
#pragma once
#include "SysObj.h"

namespace kov {

// Sections "SlideStyles", "SlideThemes", "StyleCategory", "StyleInstall", "StyleName",
// "StyleValue", "Themes", "Common", in that order.
UnicodeString ThemeText(const UnicodeString& key, const UnicodeString& fallback);
// Sections "StyleName", "ThemeName", "StyleCategory".
UnicodeString ThemeNameText(const UnicodeString& key, const UnicodeString& fallback);

}  // namespace kov
