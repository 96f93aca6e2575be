// qxKovViewerLocal - the player's own texts: a small language table compiled into the program.
//
// The player carries no language files. StartViewerLocal loads the table and installs
// TTrans::Translate as the program's translation hook; the texts of the language named by
// LanguageName (without its region) are used, else the English ones. Start-up and end on the
// main thread; the lookup only reads and may run on any thread in between.
#pragma once
#include "SysDefs.h"
#include <string_view>

namespace kov {

class TTrans {
public:
    TTrans() = delete;
    // The text of section:key in the current language, else in English; else def, except
    // that for the section "MNU" the key itself is the answer. Keys compare without case.
    // An empty section looks the key up alone.
    static UnicodeString Translate(const UnicodeString& section, const UnicodeString& key,
                                   const UnicodeString& def);
};

// The table as stored in the program (UTF-8 INI text with a byte-order mark).
std::string_view ViewerLanguageTable();

// Loads the table, picks the language section of LanguageName and installs the hook.
void StartViewerLocal();
// Removes the hook (when it is still ours) and frees the table.
void FinishViewerLocal();

}  // namespace kov
