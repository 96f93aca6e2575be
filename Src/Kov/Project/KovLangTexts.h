// KovLangTexts - the user-interface texts of the authoring program from its language files.
//
// A language file is an INI document beside the program named after the language ("English.ini",
// "Nederlands 2.ini"): sections of keys whose values are the texts. A text is looked up in the
// current language's file, then in "English.ini", then the caller's default is returned. The
// program object loads the files (SetLanguage); everything here runs on the main thread. The
// documents live until FreeLanguageFiles.
#pragma once
#include "SysDefs.h"
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>

namespace kov {

class TIniSection;

// The text of section/key: current language, then English, then def. An empty value in a
// language file is a translation (no fallback). Empty section and key give the current
// language's name (def when none). Before the files are loaded and after they are freed: def.
// The studio's wiring installs it as the base seam's translation (TBaseSeam::Translate).
UnicodeString GetLangText(const UnicodeString& section, const UnicodeString& key,
                          const UnicodeString& def);
// GetLangText without its first "&" (of "&&" one "&" stays).
UnicodeString GetLangTextNoAmp(const UnicodeString& section, const UnicodeString& key,
                               const UnicodeString& def);
// Fills the placeholders "%1", "%2", ... of text with values[0], values[1], ... in one pass
// over the template: a "%" followed by digits is the placeholder of that whole number (so
// "%10" is never taken for "%1"), each placeholder's first occurrence only is replaced, and
// inserted values are never scanned again. Other text stays as it is.
UnicodeString FormatLangText(const UnicodeString& text,
                             std::initializer_list<UnicodeString> values);
UnicodeString FormatLangText(const UnicodeString& text, const UnicodeString* values,
                             size_t count);
// The section of the current language, else English's, else nil. Borrowed until the language
// changes.
TIniSection* FindLangSection(const UnicodeString& name);

// Loads the language files of programFolder for name (empty counts as "English"; a name
// without a file falls back to "English") and returns the language taken. "English.ini" is
// read on the first call only. A damaged file reads as empty.
UnicodeString LoadLanguageFiles(const UnicodeString& programFolder, const UnicodeString& name);
// Frees both documents; lookups return their defaults again.
void FreeLanguageFiles();
// The language of the loaded files; empty before.
UnicodeString CurrentLanguageName();

// GetLangText asks the back end's LangText instead of the files when it is set
// (ProjectBackEnd.h: tests and tools put their own).

// The most used captions and messages, filled once by the main window when it loads its texts
// and read by dialogs instead of looking the same keys up again.
struct TKovLngConsts {
    static constexpr size_t kCount = 109;
    std::array<UnicodeString, kCount> Texts;
};
extern TKovLngConsts KovLngConsts;

}  // namespace kov
