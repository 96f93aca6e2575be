// winLanguageNames - the English name of the user's system language and the locale's number
// and date formatting, installed into the program's locale state at start-up.
//
// Start-up only (main thread); the names and formatters it installs belong to qxLocal and
// qxDateUtils afterwards.
#pragma once
#include "KovLanguageList.h"

namespace kov {

// The name of the language locale ("Dutch (Belgian)"); def when the primary language has no
// name.
UnicodeString GetWindowsLanguageName(const UnicodeString& def);
UnicodeString GetWindowsLanguageNameOf(TLanguageLocale locale, const UnicodeString& def);

// Reads the language locale from the environment, sets LanguageName from it, and copies the
// decimal separator, the short and long date formats and the month and day names of the
// user's locale (nl_langinfo) into the locale state.
void StartLanguageNames();

// A strftime date format ("%d/%m/%Y") in the system's date format language ("DD/MM/YYYY").
UnicodeString DateFormatFromStrftime(std::string_view format);

}  // namespace kov
