// KovLanguageList - the interface language a new user starts with, and the language locale.
//
// The locale is two Windows-style identifiers (primary language, sublanguage) that both
// programs key their language tables by; here they come from the POSIX locale (LANG and the
// LC_* variables). Read once at start-up on the main thread, then only read.
#pragma once
#include "SysDefs.h"
#include <cstdint>
#include <string_view>

namespace kov {

struct TLanguageLocale {
    uint16_t Primary = 9;  // English
    uint16_t Sub = 1;      // United States
};

// The current language locale (9, 1 until SetLanguageLocale or StartLanguageNames).
TLanguageLocale GetLanguageLocale();
void SetLanguageLocale(TLanguageLocale locale);
// The identifiers of a POSIX locale name ("nl_BE.UTF-8", "sr_RS@latin", "C"): language and
// territory looked up in our table; an unknown language or an empty name, "C" and "POSIX" give
// 9, 1; a known language in an unknown territory gives its first sublanguage (1).
TLanguageLocale LocaleFromPosixName(std::string_view name);
// The POSIX locale of the user's messages: LC_ALL, else LC_MESSAGES, else LANG.
std::string_view UserPosixLocaleName();

// name itself, or "English" for an empty name.
UnicodeString LanguageOrEnglish(const UnicodeString& name);
// The interface language of the language locale ("German", "Chinese Simplified"...).
UnicodeString DefaultUILanguage();
UnicodeString DefaultUILanguageOf(TLanguageLocale locale);

}  // namespace kov
