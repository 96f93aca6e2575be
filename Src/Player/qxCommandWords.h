// qxCommandWords - command lines taken apart: their command word, the words the system refuses
// to run, and the argument words.
//
// Pure functions; any thread.
#pragma once
#include "SysDefs.h"
#include <vector>

namespace kov {

// The command word of a command line: the program name without folder and extension, lower
// case; ">" when the line redirects anywhere.
UnicodeString GetCommandWord(const UnicodeString& commandLine);
// Whether the command word is refused.
bool IsProhibitedCommandWord(const UnicodeString& word);
// The words of a command line: blanks and tabs separate, double quotes group (and go).
std::vector<UnicodeString> SplitCommandArguments(const UnicodeString& commandLine);

// The message shown for a refused command line.
inline constexpr const char16_t* kProhibitedCommandText =
    u"Command line contains prohibited command and will not be performed.";

}  // namespace kov
