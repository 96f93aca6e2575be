// qxKovViewerLocal - the player's own texts: a small language table compiled into the program.
//
// The player carries no language files. The player's wiring installs TTrans::Translate as its
// base seam's translation; StartViewerLocal loads the table, whose texts of the language named
// by LanguageName (without its region) are used, else the English ones. Start-up and end on
// the main thread; the lookup only reads and may run on any thread in between.
#pragma once
#include "SysDefs.h"
#include <string_view>

namespace kov {

class TTrans {
public:
    TTrans() = delete;
    // The text of section:key in the current language, else in English; else def, except
    // that for the section "MNU" the key itself is the answer. Keys compare without case.
    // An empty section looks the key up alone. Before StartViewerLocal and after
    // FinishViewerLocal: def.
    static UnicodeString Translate(const UnicodeString& section, const UnicodeString& key,
                                   const UnicodeString& def);
};

// The table as stored in the program (UTF-8 INI text with a byte-order mark).
std::string_view ViewerLanguageTable();

// Loads the table and picks the language section of LanguageName.
void StartViewerLocal();
// Frees the table.
void FinishViewerLocal();

}  // namespace kov
